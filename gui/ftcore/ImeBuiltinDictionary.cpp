/*
 * ImeBuiltinDictionary.cpp — the English dictionary compiled into the
 * library.
 * Their arrays are generated at build time from gui/ftcore/data/ (see
 * ftcore.cmake); sizes come from the arrays themselves.
 */
#include <cstdint>

#include "ImeEngine.h"
#include "ftcore/ImeContext.h"

extern const unsigned char kImeEnglishDictionary[];
extern const uint32_t kImeEnglishDictionarySize;

const void* ImeBuiltinEnglishDictionary(uint32_t* size) {
  if (size) *size = kImeEnglishDictionarySize;
  return kImeEnglishDictionary;
}

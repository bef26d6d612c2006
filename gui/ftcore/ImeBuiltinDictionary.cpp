/*
 * ImeBuiltinDictionary.cpp — the dictionaries compiled into the library.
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

extern const unsigned char kImeChineseDictionary[];
extern const uint32_t kImeChineseDictionarySize;

const void* ImeBuiltinChineseDictionary(uint32_t* size) {
  if (size) *size = kImeChineseDictionarySize;
  return kImeChineseDictionary;
}

/*
 * ImeChineseFixture.cpp — the Chinese character container built from
 * gui/ftcore/data/chinese.ftd, for the tests, benchmarks and imequery only.
 *
 * Its stroke sequences come from a package under the LGPL, so the container
 * is kept out of the GUI library (no copyleft data is compiled into a
 * library); the library's built-in Chinese dictionary waits for stroke data
 * under a licence that allows it.  The array is generated at build time
 * (ftcore.cmake); its size comes from the array itself.
 */
#include <cstdint>

#include "ImeEngine.h"
#include "ftcore/ImeContext.h"

extern const unsigned char kImeChineseDictionary[];
extern const uint32_t kImeChineseDictionarySize;

const void* ImeBuiltinChineseDictionary(uint32_t* size) {
  if (size) *size = kImeChineseDictionarySize;
  return kImeChineseDictionary;
}

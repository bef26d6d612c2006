/*
 * MSetString.cpp — owned string fields on the engine heap.
 */
#include "sde/MSetString.h"

#include <cstring>
#include <cwchar>

#include "sde/EngineHeap.h"

namespace sde {

namespace {

template <class T>
void SetOwned(T*& field, const T* text, size_t length) {
  T* copy = nullptr;
  if (text) {
    copy = static_cast<T*>(EngineHeapAlloc((length + 1) * sizeof(T)));
    if (copy) std::memcpy(copy, text, (length + 1) * sizeof(T));
  }
  // Freed after the copy: the text may be the field's own string.
  EngineHeapFree(field);
  field = copy;
}

}  // namespace

void MSetString(wchar_t*& field, const wchar_t* text) { SetOwned(field, text, text ? std::wcslen(text) : 0); }

void MSetString(char*& field, const char* text) { SetOwned(field, text, text ? std::strlen(text) : 0); }

}  // namespace sde

/*
 * EnginePath.cpp — see EnginePath.h.
 */
#include "foundation/io/EnginePath.h"

#include <cstring>
#include <cwchar>

#include "sde/EngineUtil.h"

namespace sde {

// Widens and joins paths into fixed buffers of kMaxEnginePath elements. Both functions empty the
// output first and fill it only once the whole result is known to fit.
bool MbPathToWide(const char* path, wchar_t (&out)[kMaxEnginePath]) {
  out[0] = 0;
  if (!path) return false;
  // One unit more than allowed: a conversion that fills it was cut.
  wchar_t wide[kMaxEnginePath + 1];
  if (CharToUnicode(path, wide, static_cast<int>(kMaxEnginePath + 1)) < 0) return false;
  const size_t n = std::wcslen(wide);
  if (n >= kMaxEnginePath) return false;
  std::wmemcpy(out, wide, n + 1);
  return true;
}

bool JoinEnginePath(char (&out)[kMaxEnginePath], const char* a, const char* b, const char* c) {
  out[0] = 0;
  const char* parts[3] = {a, b, c};
  size_t total = 0;
  for (const char* p : parts) total += p ? std::strlen(p) : 0;
  // A total of 259 bytes passes and leaves one for the NUL; 260 is refused. No part may point into
  // out, which is already emptied.
  if (total >= kMaxEnginePath) return false;
  size_t at = 0;
  for (const char* p : parts) {
    if (!p) continue;
    const size_t n = std::strlen(p);
    std::memcpy(out + at, p, n);
    at += n;
  }
  out[at] = 0;
  return true;
}

}  // namespace sde

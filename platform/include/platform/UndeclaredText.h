/*
 * UndeclaredText.h — the one rule for reading text bytes whose encoding no
 * one declared (names in GPX files of other programs that say nothing and
 * are not UTF-8), shared by the track library's and the engine's GPX readers
 * so both read a name the same way.
 *
 * The rule: UTF-8 when the bytes are UTF-8.  Otherwise code page 936 only
 * when every byte above 0x7F is one of a pair whose two bytes both lie in
 * 0xA1–0xFE (the GB2312 area, where Chinese text of such files lies) and
 * the pairs decode; an accented Latin letter followed by an ASCII letter
 * ("K\xf6ln") is a valid code page 936 pair but not one of that area.  Else
 * Windows-1252, with the bytes 1252 leaves undefined taken as Latin-1.
 * Every byte string thus gives text without U+FFFD, so a save (as UTF-8)
 * and a reload keep it.
 *
 * Header only, no state; any thread.
 */
#ifndef PLATFORM_UNDECLAREDTEXT_H
#define PLATFORM_UNDECLAREDTEXT_H

#include <cstddef>
#include <string>

#include "platform/Cp936.h"

namespace platform {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsUtf8Text(const std::string& s) {
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t more;
    unsigned long cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + more >= n) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}

// Every byte above 0x7F is one of a pair of bytes both in 0xA1–0xFE.
inline bool IsGb2312Pairs(const std::string& s) {
  auto area = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
    } else if (area(b) && i + 1 < s.size() && area(static_cast<unsigned char>(s[i + 1]))) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Windows-1252 (Latin-1 where 1252 defines nothing).
inline std::wstring Windows1252ToWide(const std::string& s) {
  static const wchar_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::wstring out;
  out.reserve(s.size());
  for (char ch : s) {
    const unsigned char b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : static_cast<wchar_t>(b));
  }
  return out;
}

// Text bytes of no declared encoding, by the rule above.
inline std::wstring UndeclaredTextToWide(const std::string& bytes) {
  if (IsUtf8Text(bytes)) return Utf8ToWide(bytes);
  if (IsGb2312Pairs(bytes)) {
    const std::wstring wide = Cp936ToWide(bytes);
    if (wide.find(L'\xFFFD') == std::wstring::npos) return wide;
  }
  return Windows1252ToWide(bytes);
}

}  // namespace platform

#endif  // PLATFORM_UNDECLAREDTEXT_H

/*
 * UndeclaredText.h — the one rule for reading text bytes whose encoding no
 * one declared (names in GPX files of other programs that say nothing and
 * are not UTF-8), shared by the track library's and the engine's GPX readers
 * so both read a name the same way.
 *
 * The rule: UTF-8 when the bytes are UTF-8.  Otherwise the text is judged
 * whole, never pair by pair.  It is read as code page 936 characters (GBK:
 * a lead byte 0x81–0xFE and a trail byte 0x40–0xFE but 0x7F); a byte above
 * 0x7F that starts no such character, or a character that does not decode,
 * makes it Windows-1252.  Then its runs of characters (characters with no
 * ASCII byte between them) are weighed:
 *  - a run of two characters or more reads as Chinese;
 *  - a character whose trail byte is an ASCII letter reads as Latin: an
 *    accented letter inside a word ("K\xf6ln", "Z\xfcrich"), where such
 *    characters of Chinese text are the rare ones outside GB2312;
 *  - a run of one character between two ASCII letters reads as Latin: two
 *    accented letters inside a word ("Gr\xf6\xdfe", "Esta\xe7\xe3o").
 * Code page 936 when the Chinese readings are at least as many as the
 * Latin ones (a name such as "A" + one character says nothing either way
 * and stays code page 936), else Windows-1252, with the bytes 1252 leaves
 * undefined taken as Latin-1.  A file's texts come from one writer in one
 * encoding, so a reader weighs the whole file (UndeclaredEvidence) and
 * decodes each of its names by that; a name that cannot be code page 936 is
 * 1252 whatever the file says.  Every byte string thus gives text without
 * U+FFFD, so a save (as UTF-8) and a reload keep it.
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

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the runs of a text (or of a whole file) say, by the rule above.
struct UndeclaredEvidence {
  size_t chinese = 0;
  size_t latin = 0;
  bool ReadsAsChinese() const { return chinese >= latin; }
};

// Reads s as code page 936 characters and adds its runs to `e`; false when
// a byte above 0x7F starts no character (in a file, the run counts as Latin
// and the reading goes on after it).
inline bool WeighUndeclaredText(const std::string& s, UndeclaredEvidence& e) {
  const size_t n = s.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto trail = [](unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
  bool whole = true;
  for (size_t i = 0; i < n;) {
    if (at(i) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    size_t characters = 0, letterTrails = 0;
    bool broken = false;
    while (i < n && at(i) >= 0x80) {
      if (at(i) == 0x80 || at(i) == 0xFF || i + 1 >= n || !trail(at(i + 1))) {
        broken = true;
        while (i < n && at(i) >= 0x80) ++i;
        break;
      }
      if (IsAsciiLetter(at(i + 1))) ++letterTrails;
      ++characters;
      i += 2;
    }
    if (broken) {
      whole = false;
      ++e.latin;
      continue;
    }
    e.latin += letterTrails;
    if (characters >= 2) {
      ++e.chinese;
    } else if (letterTrails == 0 && start > 0 && i < n && IsAsciiLetter(at(start - 1)) && IsAsciiLetter(at(i))) {
      ++e.latin;
    }
  }
  return whole;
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

// Text bytes of no declared encoding, by the rule above, as a name of a
// file whose runs gave `whole` (the name's own included).
inline std::wstring UndeclaredTextToWide(const std::string& bytes, const UndeclaredEvidence& whole) {
  if (IsUtf8Text(bytes)) return Utf8ToWide(bytes);
  UndeclaredEvidence own;
  if (whole.ReadsAsChinese() && WeighUndeclaredText(bytes, own)) {
    const std::wstring wide = Cp936ToWide(bytes);
    if (wide.find(L'\xFFFD') == std::wstring::npos) return wide;
  }
  return Windows1252ToWide(bytes);
}

// Text bytes of no declared encoding judged on their own.
inline std::wstring UndeclaredTextToWide(const std::string& bytes) {
  UndeclaredEvidence own;
  WeighUndeclaredText(bytes, own);
  return UndeclaredTextToWide(bytes, own);
}

}  // namespace platform

#endif  // PLATFORM_UNDECLAREDTEXT_H

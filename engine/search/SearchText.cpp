/*
 * SearchText.cpp — see SearchText.h.
 */
#include "search/SearchText.h"

#include <cwctype>

namespace sde {

namespace {

/* U+00C0..U+00FF: the base letters (two letters where a second follows). */
const char* const kLatin1[64] = {
    "a",  "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // C0
    "d",  "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  // D0 (D7 ×)
    "a",  "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0
    "d",  "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};  // F0 (F7 ÷)

/* U+0100..U+017F, Latin Extended-A: mostly pairs of capital and small. */
const char* const kLatinA[128] = {
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",     // 100
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",     // 110
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",     // 120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",  // 130
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",     // 140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",   // 150
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",     // 160
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s"};    // 170

}  // namespace

// ß is 0xDF, entry 31 of kLatin1, and gives s, s with a result of 2; Ä gives a single a.
int FoldChar(wchar_t c, wchar_t out[2]) {
  if (c == 0) return 0;
  const char* mapped = nullptr;
  if (c >= 0xC0 && c <= 0xFF)
    mapped = kLatin1[c - 0xC0];
  else if (c >= 0x100 && c <= 0x17F)
    mapped = kLatinA[c - 0x100];
  // × and ÷ have empty entries, so they fall through and pass on as ordinary characters.
  if (mapped && *mapped) {
    out[0] = static_cast<wchar_t>(mapped[0]);
    if (!mapped[1]) return 1;
    out[1] = static_cast<wchar_t>(mapped[1]);
    return 2;
  }
  if (c < 0x80) {
    // Handles ASCII without the locale, which std::towlower below follows for everything outside
    // the tables.
    out[0] = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return 1;
  }
  out[0] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return 1;
}

// Maß becomes mass with sources 0, 1, 2, 2, 3: both letters of ss point at the ß, and the last
// entry lets the end of a match be looked up like its start.
void FoldWithSource(const wchar_t* text, FoldedText& f) {
  f.text.clear();
  f.source.clear();
  int i = 0;
  // A null text gives no characters and the single source 0.
  for (; text && text[i]; ++i) {
    wchar_t out[2];
    const int n = FoldChar(text[i], out);
    for (int k = 0; k < n; ++k) {
      f.text.push_back(out[k]);
      f.source.push_back(i);
    }
  }
  f.source.push_back(i);
}

FoldedText FoldWithSource(const wchar_t* text) {
  FoldedText f;
  FoldWithSource(text, f);
  return f;
}

std::wstring FoldText(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* p = text; p && *p; ++p) {
    wchar_t two[2];
    const int n = FoldChar(*p, two);
    out.append(two, static_cast<size_t>(n));
  }
  return out;
}

bool IsWordChar(wchar_t c) {
  if (c < 0x80) return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  // 0x80 to 0xBF count as separators, and so do 0xD7 and 0xF7, the signs × and ÷.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// In "alt mass" the word "ma" is found at 4, after the space; "as" occurs at 5 behind a letter and
// gives -1. Both arguments must be folded already, since the comparison is exact.
int FindWordStart(std::wstring_view name, std::wstring_view word, size_t from) {
  // An empty word matches at from itself, up to and including the end of the name.
  if (word.empty()) return from <= name.size() ? static_cast<int>(from) : -1;
  for (size_t at = name.find(word, from); at != std::wstring::npos; at = name.find(word, at + 1)) {
    // CJK text has no spaces: any position starts a word there.
    if (at == 0 || !IsWordChar(name[at - 1]) || name[at] >= 0x2E80) return static_cast<int>(at);
  }
  return -1;
}

}  // namespace sde

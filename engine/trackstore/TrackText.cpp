/*
 * TrackText.cpp — UTF-8, track file names and UTF-16 fields (see
 * sde/TrackText.h).
 */
#include "sde/TrackText.h"

#include <cstring>
#include <cwchar>

#include "sde/EngineUtil.h"

namespace {

// Fits one wchar_t of 16 or 32 bits. DecodeOne gives it both for bad bytes and for a U+FFFD really
// present in the text, so the value alone does not prove an error.
const wchar_t kReplacement = 0xFFFD;
const size_t kPathLimit = 260;  // characters; a path must stay below

/* Decodes one character at s (not at the terminator); returns the bytes
 * taken (at least 1) and the character in c. */
size_t DecodeOne(const unsigned char* s, const unsigned char* end, uint32_t& c) {
  const unsigned char b = s[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start an overlong form of a character below
  // 0x80.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0Fu;
    // E0 followed by 80 to 9F would be an overlong form of a value below 0x800; F0 followed by 80
    // to 8F is refused below for the same reason.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07u;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0, C1 or F5 to FF. Taking exactly one byte lets decoding resume
    // at the next one.
    c = kReplacement;
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (s + i >= end) break;
    const unsigned char t = s[i];
    if (t < lo || t > hi) break;
    lo = 0x80, hi = 0xBF;  // only the second byte has narrower bounds
    c = (c << 6) | (t & 0x3Fu);
  }
  // The byte that broke the sequence is not consumed: E5 B1 41 gives one replacement with 2 bytes
  // taken, and 41 is then decoded as the letter A.
  if (i <= need) {
    c = kReplacement;  // the valid prefix read so far is one replacement
    return i;
  }
  return i;
}

/* Encodes c (already a valid scalar value) into out; returns the bytes. */
int EncodeOne(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

/* The next scalar value of wide text at i (pairs combined, lone surrogates
 * and values beyond Unicode replaced); advances i. */
uint32_t NextScalar(const wchar_t* text, size_t& i) {
  // Reading text[i] after the increment needs a terminator behind the last character; a zero is no
  // low surrogate, so the pair test ends there.
  uint32_t c = static_cast<uint32_t>(text[i++]);
  if (IsHigh(c) && IsLow(static_cast<uint32_t>(text[i]))) {
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i]) - 0xDC00);
    ++i;
  } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = kReplacement;
  }
  return c;
}

bool Representable(wchar_t c) {
  const wchar_t one[2] = {c, 0};
  char mb[8];
  return sde::UnicodeToChar(one, mb, sizeof mb) == 2;
}

}  // namespace

namespace sde {

// Returns the characters written, or -1 for null text. With no buffer or a limit of 0 or less it
// counts instead, terminator included: "ab" gives 3.
int Utf8ToUnicode(const char* text, wchar_t* out, int limit) {
  if (!text) return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = s + std::strlen(text);
  const bool counting = limit <= 0 || !out;
  int written = 0;
  while (s < end) {
    if (!counting && written >= limit) return written;
    uint32_t c;
    s += DecodeOne(s, end, c);
    if (!counting) out[written] = static_cast<wchar_t>(c);
    ++written;
  }
  if (counting) return written + 1;
  // The terminator is added and counted only if a slot is left. A result equal to limit can
  // therefore mean a text without one.
  if (written < limit) out[written++] = 0;
  return written;
}

int UnicodeToUtf8(const wchar_t* text, char* out, int limit) {
  if (!text) return -1;
  const bool counting = limit <= 0 || !out;
  int written = 0;
  size_t i = 0;
  char bytes[4];
  while (text[i]) {
    const int n = EncodeOne(NextScalar(text, i), bytes);
    if (!counting) {
      // A character is written whole or not at all. Two three-byte characters with a limit of 4
      // return 3, without a terminator.
      if (written + n > limit) return written;
      std::memcpy(out + written, bytes, static_cast<size_t>(n));
    }
    written += n;
  }
  if (counting) return written + 1;
  if (written < limit) out[written++] = 0;
  return written;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = s + text.size();
  while (s < end) {
    uint32_t c;
    // DecodeOne would hand back 0 here, which would end the result early for readers of c_str().
    if (*s == 0) {
      c = 0xFFFD;  // an embedded NUL ends no text here
      ++s;
    } else {
      s += DecodeOne(s, end, c);
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  char bytes[4];
  size_t i = 0;
  const wchar_t* p = text.c_str();
  while (i < text.size()) {
    // NULs are dropped, so the result can be passed on as a C string without being cut.
    if (p[i] == 0) {
      ++i;
      continue;
    }
    out.append(bytes, static_cast<size_t>(EncodeOne(NextScalar(p, i), bytes)));
  }
  return out;
}

bool IsValidUtf8(const char* text, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = s + length;
  while (s < end) {
    uint32_t c;
    const unsigned char* at = s;
    s += DecodeOne(s, end, c);
    // A replacement is accepted when it was spelled out as EF BF BD; from other bytes it marks
    // malformed input. Empty text is valid.
    if (c == kReplacement && !(s - at == 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] == 0xBD)) return false;
  }
  return true;
}

std::wstring TrackFileStem(const std::wstring& name) {
  std::wstring out;
  out.reserve(name.size());
  for (wchar_t c : name) {
    const bool bad = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || std::wcschr(L"\\/:*?\"<>|", c) != nullptr ||
                     (c >= 0x80 && !Representable(c));
    out += bad ? L'_' : c;
  }
  // Trimming comes after the replacement: "../../up" becomes ".._.._up" and then "_.._up". A name
  // of dots and spaces ends empty, which TrackFilePath refuses.
  size_t b = 0, e = out.size();
  while (b < e && (out[b] == L' ' || out[b] == L'.')) ++b;
  while (e > b && (out[e - 1] == L' ' || out[e - 1] == L'.')) --e;
  return out.substr(b, e - b);
}

std::wstring TrackFilePath(const std::wstring& folder, const std::wstring& name, const wchar_t* extension) {
  const std::wstring stem = TrackFileStem(name);
  if (stem.empty() || folder.empty()) return std::wstring();
  std::wstring path = folder;
  if (path.back() != L'/' && path.back() != L'\\') path += L'/';
  path += stem;
  if (extension) path += extension;
  // A path of 259 characters passes and one of 260 gives an empty string; cutting it could make
  // two names share a file.
  if (path.size() >= kPathLimit) return std::wstring();
  return path;
}

std::wstring FieldToWide(const uint16_t* units, size_t capacity) {
  std::wstring out;
  for (size_t i = 0; i < capacity && units[i]; ++i) {
    uint32_t c = units[i];
    // The look-ahead stays inside capacity, since a full field has no terminator. A lone surrogate
    // is kept as it is, unlike in NextScalar.
    if (IsHigh(c) && i + 1 < capacity && IsLow(units[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

void WideToField(const std::wstring& text, uint16_t* units, size_t capacity) {
  std::memset(units, 0, capacity * sizeof(uint16_t));
  size_t n = 0;
  for (wchar_t ch : text) {
    const uint32_t c = static_cast<uint32_t>(ch);
    if (c == 0) break;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // One slot stays free for the terminator from the memset. With a capacity of 8, a pair
      // arriving at n = 6 is dropped whole rather than split.
      if (n + 2 > capacity - 1) break;
      units[n++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[n++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      if (n + 1 > capacity - 1) break;
      units[n++] = static_cast<uint16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
}

}  // namespace sde

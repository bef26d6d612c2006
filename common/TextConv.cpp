/*
 * TextConv.cpp — code page 936 conversions over the tables of Cp936Table.
 */
#include "TextConv.h"

#include <cstdint>
#include <cstring>

#include "Cp936Table.h"

namespace {

constexpr size_t kUnbounded = static_cast<size_t>(-1);

// One conversion core for both xA2W forms.  cap: units dst may receive,
// terminator included; terminate: end the output with 0 when the source
// runs out (the sized form).
int A2W(const uint8_t* src, int count, wchar_t* dst, size_t cap, bool terminate) {
  if (!src || !dst || cap == 0) return 0;
  size_t n = 0;
  int i = 0;
  while (i < count) {
    if (terminate && n + 1 >= cap) break;
    const uint8_t b = src[i];
    uint16_t unit = b;
    if (cp936::HasLeadRow(b) && i + 1 < count && src[i + 1] != 0) {
      unit = cp936::ToUnicode(static_cast<uint16_t>(b << 8 | src[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    dst[n] = unit;
    if (unit == 0) return static_cast<int>(n);
    ++n;
  }
  if (terminate) dst[n] = 0;
  return static_cast<int>(n);
}

/* Code page 936 codes of U+0080..U+00FF (0 where it has none), found once
 * from the forward table, which holds the published mapping. */
struct Latin1Row {
  uint16_t code[128] = {};
  Latin1Row() {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const uint16_t pair = static_cast<uint16_t>(lead << 8 | trail);
        const uint16_t u = cp936::ToUnicode(pair);
        if (u >= 0x80 && u <= 0xFF && !code[u - 0x80]) code[u - 0x80] = pair;
      }
    }
  }
};

// Bytes of one unit: 1 or 2, 0 when the code page has no character for it.
int Encode(uint32_t w, uint8_t out[2]) {
  if (w < 0x80) {
    out[0] = static_cast<uint8_t>(w);
    return 1;
  }
  uint16_t code = 0;
  if (w <= 0xFF) {
    static const Latin1Row row;
    code = row.code[w - 0x80];
    // 0x80 and 0xFF are no lead bytes: alone they cannot pair with the next
    // byte, and they read back as the same units.
    if (!code && (w == 0x80 || w == 0xFF)) {
      out[0] = static_cast<uint8_t>(w);
      return 1;
    }
  } else if (w <= 0xFFFF && cp936::HasUnicodeRow(static_cast<uint8_t>(w >> 8))) {
    code = cp936::FromUnicode(static_cast<uint16_t>(w));
  }
  if (!code) return 0;
  out[0] = static_cast<uint8_t>(code >> 8);
  out[1] = static_cast<uint8_t>(code & 0xFF);
  return 2;
}

// One conversion core for both xW2A forms.  cap: bytes dst may receive;
// terminate: reserve and write a final NUL (the sized form).
int W2A(const wchar_t* src, int count, uint8_t* dst, size_t cap, bool terminate) {
  if (!src || !dst || cap == 0) return 0;
  const size_t room = terminate ? cap - 1 : cap;
  size_t n = 0;
  int i = 0;
  while (i < count) {
    const uint32_t w = static_cast<uint32_t>(src[i]);
    if (w == 0) break;
    int units = 1;
    uint8_t bytes[2];
    int length = Encode(w, bytes);
    if (length == 0) {
      // No character of the code page: one '?' for it, a surrogate pair
      // (a character beyond the Basic Multilingual Plane) included.
      if (w >= 0xD800 && w <= 0xDBFF && i + 1 < count) {
        const uint32_t next = static_cast<uint32_t>(src[i + 1]);
        if (next >= 0xDC00 && next <= 0xDFFF) units = 2;
      }
      bytes[0] = '?';
      length = 1;
    }
    if (n + static_cast<size_t>(length) > room) break;
    for (int k = 0; k < length; ++k) dst[n++] = bytes[k];
    i += units;
  }
  if (terminate) dst[n] = 0;
  return i;
}

size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }

void PutUtf8(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else {
    out[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  }
}

const uint8_t* U(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
uint8_t* U(char* p) { return reinterpret_cast<uint8_t*>(p); }

}  // namespace

int xA2W(const char* src, wchar_t* dst, int count) { return A2W(U(src), count, dst, kUnbounded, false); }
int xA2W(const unsigned char* src, wchar_t* dst, int count) {
  return A2W(src, count, dst, kUnbounded, false);
}
int xA2W_s(const char* src, int count, wchar_t* dst, size_t dstUnits) {
  return A2W(U(src), count, dst, dstUnits, true);
}
int xA2W_s(const unsigned char* src, int count, wchar_t* dst, size_t dstUnits) {
  return A2W(src, count, dst, dstUnits, true);
}

int xW2A(char* dst, const wchar_t* src, int count) { return W2A(src, count, U(dst), kUnbounded, false); }
int xW2A(unsigned char* dst, const wchar_t* src, int count) {
  return W2A(src, count, dst, kUnbounded, false);
}
int xW2A_s(const wchar_t* src, int count, char* dst, size_t dstBytes) {
  return W2A(src, count, U(dst), dstBytes, true);
}
int xW2A_s(const wchar_t* src, int count, unsigned char* dst, size_t dstBytes) {
  return W2A(src, count, dst, dstBytes, true);
}

int xA2U8(char* dst, int dstSize, const char* src, int srcLen) {
  if (!dst || dstSize <= 0) return 0;
  if (!src) {
    dst[0] = 0;
    return 0;
  }
  const uint8_t* s = U(src);
  const size_t len = srcLen > 0 ? static_cast<size_t>(srcLen) : std::strlen(src);
  const size_t room = static_cast<size_t>(dstSize) - 1;
  size_t n = 0;
  size_t i = 0;
  while (i < len) {
    const uint8_t b = s[i];
    if (b == 0) break;
    uint32_t cp = b;
    if (b >= 0x80) {
      const uint8_t next = i + 1 < len ? s[i + 1] : 0;
      if (cp936::HasLeadRow(b) && next != 0) {
        cp = cp936::ToUnicode(static_cast<uint16_t>(b << 8 | next));
        if (cp == 0) cp = 0xFFFD;  // undefined pair
      }
      i += 2;
    } else {
      ++i;
    }
    const size_t k = Utf8Length(cp);
    if (n + k > room) break;
    PutUtf8(cp, U(dst) + n);
    n += k;
  }
  dst[n] = 0;
  return static_cast<int>(n);
}

/*
 * EngineUtil.cpp — the engine's free utility functions.
 */
#include "sde/EngineUtil.h"

#include <zlib.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "../../common/Cp936Table.h"  // the table shared with the common utilities
#include "squeezel/Squeezel.h"

namespace sde {

namespace {

// Small helpers for numbers, map coordinates, angles, text encoding, byte buffers and paths, each
// callable on its own. The only shared state is a lookup row built on first use by the wide-to-GBK
// path. The public text converters just choose a capacity and pass on to the two Impl functions,
// which bound their writes and add the terminator. Map coordinates in the distance functions are
// degrees times 1e5, and Rounding and DifAngle reach int through Saturate.
constexpr double kPi = 3.14159265358979;
constexpr double kDegPerRad = 57.29577951308239;

// Casting NaN or an out-of-range double to int is undefined in C++, so those inputs are settled
// before the cast. Other values lose their fraction toward zero.
int Saturate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

/* GBK codes of the units U+0080..U+00FF (0 where GBK has none), found once
 * from the forward table, which holds the published mapping. */
struct Latin1Row {
  uint16_t code[128] = {};
  Latin1Row() {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const uint16_t pair = static_cast<uint16_t>(lead << 8 | trail);
        const uint16_t u = cp936::ToUnicode(pair);
        // The scan runs upward and a filled slot is kept, so the lowest pair wins when several map
        // to one unit.
        if (u >= 0x80 && u <= 0xFF && !code[u - 0x80]) code[u - 0x80] = pair;
      }
  }
};

// Returns 0 for units without a pair, and also for units below 0x80, which the caller has to
// handle itself.
uint16_t GbkOf(wchar_t unit) {
  if (unit >= 0x80 && unit <= 0xFF) {
    // Scanning the table is costly, so the row is built once, on the first unit in this range.
    static const Latin1Row row;
    return row.code[unit - 0x80];
  }
  if (unit > 0xFF && unit <= 0xFFFF && cp936::HasUnicodeRow(static_cast<uint8_t>(unit >> 8)))
    return cp936::FromUnicode(static_cast<uint16_t>(unit));
  return 0;
}

int CharToUnicodeImpl(const char* text, wchar_t* out, size_t capacity) {
  if (!text || !out || capacity == 0) return -1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const size_t len = std::strlen(text);
  size_t n = 0;
  // One place is held back for the terminator, so long text is cut rather than overrun.
  for (size_t i = 0; i < len && n + 1 < capacity; ++i) {
    const unsigned char b = s[i];
    // A lead byte at the very end has no partner and is copied as a single unit; pairing it would
    // swallow the terminator.
    if (cp936::HasLeadRow(b) && s[i + 1] != 0) {
      const uint16_t u = cp936::ToUnicode(static_cast<uint16_t>(b << 8 | s[i + 1]));
      // An unmapped pair ends the conversion, and what came before it is kept and terminated.
      if (u == 0) break;
      out[n++] = u;
      ++i;
    } else {
      out[n++] = b;
    }
  }
  out[n] = 0;
  return static_cast<int>(n + 1);
}

int UnicodeToCharImpl(const wchar_t* text, char* out, size_t capacity) {
  if (!text || !out || capacity == 0) return -1;
  const size_t len = std::wcslen(text);
  size_t n = 0;
  size_t used = 0;
  for (; used < len; ++used) {
    const wchar_t u = text[used];
    if (u > 0 && u < 0x80) {
      if (n + 1 >= capacity) break;
      out[n++] = static_cast<char>(u);
      continue;
    }
    const uint16_t code = GbkOf(u);
    if (code) {
      // A pair is written whole or not at all: two bytes plus the terminator must fit.
      if (n + 2 >= capacity) break;
      out[n++] = static_cast<char>(code >> 8);
      out[n++] = static_cast<char>(code & 0xFF);
    } else if (u == 0x80 || u == 0xFF) {
      // Units 0x80 and 0xFF go out as one byte when the table has no pair for them.
      if (n + 1 >= capacity) break;
      out[n++] = static_cast<char>(u);
    } else {
      break;
    }
  }
  out[n] = 0;
  // Counts input units plus one, not bytes: two double-byte characters give 3 although four bytes
  // precede the terminator.
  return static_cast<int>(used + 1);
}

}  // namespace

// Returns 1 when a number was read, 0 when none matched or text is null, and EOF for empty text.
// The value is written only in the first case.
int CharToInt(const char* text, int& value) { return text ? std::sscanf(text, "%d", &value) : 0; }
int CharToF32(const char* text, float& value) { return text ? std::sscanf(text, "%f", &value) : 0; }
int CharToF64(const char* text, double& value) { return text ? std::sscanf(text, "%lf", &value) : 0; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Rounding(float x) { return x > 0 ? Saturate(x + 0.5f) : Saturate(x - 0.5f); }
int Rounding(double x) { return x > 0 ? Saturate(x + 0.5) : Saturate(x - 0.5); }

// A byte yields at most one unit, so out must hold strlen + 1 units. Null text gives capacity 0
// and so -1.
int CharToUnicode(const char* text, wchar_t* out) {
  return CharToUnicodeImpl(text, out, text ? std::strlen(text) + 1 : 0);
}
int CharToUnicode(const char* text, wchar_t* out, int capacity) {
  return capacity < 1 ? -1 : CharToUnicodeImpl(text, out, static_cast<size_t>(capacity));
}
// Out must hold two bytes per unit plus the terminator, the worst case.
int UnicodeToChar(const wchar_t* text, char* out) {
  return UnicodeToCharImpl(text, out, text ? 2 * std::wcslen(text) + 1 : 0);
}
int UnicodeToChar(const wchar_t* text, char* out, int capacity) {
  return capacity < 1 ? -1 : UnicodeToCharImpl(text, out, static_cast<size_t>(capacity));
}

// Great-circle distance by the spherical law of cosines, with x as longitude and y as latitude.
// One degree along a meridian, 100000 units, gives about 111230.
double CalcDist(double x1, double y1, double x2, double y2) {
  const double k = 1e-5 * kPi * 0.005555555555555556;
  const double lon1 = x1 * k, lat1 = y1 * k, lon2 = x2 * k, lat2 = y2 * k;
  const double q = std::cos(lon2 - lon1) * std::cos(lat2) * std::cos(lat1) + std::sin(lat2) * std::sin(lat1);
  double angle;
  // Rounding can push the cosine slightly past 1 for equal points, and acos would then return NaN.
  if (q > 1)
    angle = 0;
  else if (q < -1)
    angle = kPi;
  else
    angle = std::acos(q);
  return std::fabs(angle * kDegPerRad * 111230.0);
}

// Great-circle distance through atan2. Latitude comes first in each pair here, the reverse of
// CalcDist.
double CalcDistV2(double a1, double b1, double a2, double b2) {
  const double k = 1e-5 * 0.017453292519943278;
  const float phi1 = static_cast<float>(a1 * k), lam1 = static_cast<float>(b1 * k);
  const float phi2 = static_cast<float>(a2 * k), lam2 = static_cast<float>(b2 * k);
  const float d = lam2 - lam1;
  const float kk = std::cos(phi2) * std::sin(d);
  const float j = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(d);
  const float i = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(d);
  const float s = std::sqrt(kk * kk + j * j);
  float angle = 0;
  if (!(s <= 1e-7f && std::fabs(i) <= 1e-7f)) angle = std::atan2(s, i);
  return angle * 6366707.019493715;
}

double CalcDistV3(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Direction from point 2 to point 1 in radians, from 0 up to 2 pi, measured from the positive x
// axis toward positive y. Coincident points give 0.
double CalcAngle(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2, dy = y1 - y2;
  if (std::fabs(dy * 1e-5) < 1e-299) return dx >= 0 ? 0.0 : kPi;
  if (std::fabs(dx * 1e-5) < 1e-299) return dy >= 0 ? kPi / 2 : 3 * kPi / 2;
  double a = std::atan2(dy, dx);
  if (a < 0) a += 2 * kPi;
  // Adding 2 pi to a tiny negative angle can round to exactly 2 pi, which must wrap to 0.
  if (a >= 2 * kPi) a -= 2 * kPi;
  return a;
}

float CalcAngle(int x1, int y1, int x2, int y2) {
  return static_cast<float>(CalcAngle(static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                                      static_cast<double>(y2)));
}

// Same direction in whole degrees, but turning the other way: y1 below y2 on one vertical gives
// 90. For (0,0) and (2,1), theta is 26.57 and 180 - theta truncates to 153.
int CalcAngleV2(int x1, int y1, int x2, int y2) {
  if (y1 == y2) return x1 < x2 ? 180 : 0;
  if (x1 == x2) return y1 < y2 ? 90 : 270;
  // Widened before subtracting, since the difference of two ints can overflow.
  const double dx = std::fabs(static_cast<double>(x1) - x2);
  const double dy = std::fabs(static_cast<double>(y1) - y2);
  const double theta = std::atan(dy / dx) * kDegPerRad;
  double a;
  if (x1 > x2)
    a = y1 > y2 ? 360 - theta : theta;
  else
    a = y1 > y2 ? 180 + theta : 180 - theta;
  const int r = static_cast<int>(a);
  return r >= 360 ? r - 360 : r;
}

// Smaller arc between two headings in degrees, 0 to 180: 350 and 20 differ by 330, which folds to
// 30.
int DifAngle(double a, double b) {
  int d = Saturate(std::fabs(a - b)) % 360;
  return d > 180 ? 360 - d : d;
}

// Puts minutes into the decimals: 30.5 becomes 30.30.
double DDDToDMM(double x) {
  const double d = std::trunc(x);
  return d + (x - d) * 60 * 0.01;
}

// Packs minutes and seconds as D.MMSS: 30.2625 has 15.75 minutes, so 15 minutes and 45 seconds,
// giving 30.1545.
double DDDToDMS(double x) {
  const double d = std::trunc(x);
  const double minutes = (x - d) * 60;
  const double m = std::trunc(minutes);
  // A hair of rounding error must not drop a whole ten-thousandth second.
  const double s = std::trunc((minutes - m) * 60 * 10000 + (x < 0 ? -1e-6 : 1e-6)) / 10000;
  return d + m * 0.01 + s * 0.0001;
}

// The factor is 100/60, undoing DDDToDMM: 30.30 becomes 30.5.
double DMMToDDD(double x) {
  const double d = std::trunc(x);
  return d + (x - d) * 1.6666666666666667;
}

double DMSToDDD(double x) {
  const double d = std::trunc(x);
  const double m = std::trunc((x - d) * 100);
  // Holds the seconds divided by 100, hence the factor 1/36 below: 30.1545 leaves 0.45, which adds
  // 0.0125 degrees.
  const double f = x * 100 - std::trunc(x * 100);
  return d + m * 0.016666666666666666 + f * 0.027777777777777776;
}

// Copies what is left when the buffer runs short, but returns whole items only. With 10 bytes
// left, three items of 4 copy 10 bytes, move pos to the end and return 2.
int Fread(const void* buffer, int bufferLength, int& pos, void* dest, int itemSize, int itemCount) {
  if (!buffer || !dest || itemSize <= 0 || itemCount <= 0 || pos < 0 || pos >= bufferLength) return 0;
  const int64_t want = static_cast<int64_t>(itemSize) * itemCount;
  const int64_t left = static_cast<int64_t>(bufferLength) - pos;
  const int64_t bytes = want < left ? want : left;
  std::memcpy(dest, static_cast<const char*>(buffer) + pos, static_cast<size_t>(bytes));
  pos += static_cast<int>(bytes);
  return static_cast<int>(bytes / itemSize);
}

// All or nothing, unlike the overload above: a short buffer copies nothing and leaves pos alone.
int Fread(const void* buffer, int bufferLength, int& pos, void* dest, int length) {
  if (!buffer || !dest || length < 0 || pos < 0 || pos > bufferLength || length > bufferLength - pos) return 0;
  std::memcpy(dest, static_cast<const char*>(buffer) + pos, static_cast<size_t>(length));
  pos += length;
  return 1;
}

// On entry destLength is the room in dest, on success the size produced; on failure it keeps its
// value.
int Zlib_uncompress(unsigned char* dest, unsigned long& destLength, const unsigned char* source,
                    unsigned long sourceLength) {
  if (!dest || !source) return 0;
  uLongf produced = destLength;
  if (uncompress(dest, &produced, source, sourceLength) != Z_OK) return 0;
  destLength = produced;
  return 1;
}

int Lzo_uncompress(unsigned char* dest, unsigned long& destLength, const unsigned char* source,
                   unsigned long sourceLength) {
  return Lzo_DecompToMem(dest, &destLength, source, sourceLength) == 1 ? 1 : 0;
}

void GetFileNameByPath(const char* path, char* out) {
  if (!path || !out) return;
  const char* slash = std::strrchr(path, '\\');
  const char* other = std::strrchr(path, '/');
  // Either separator may occur, and the later one starts the file name.
  if (!slash || (other && other > slash)) slash = other;
  const char* dot = std::strrchr(path, '.');
  // A dot before the last separator belongs to a directory, as in a.b/c, so out is left untouched.
  if (!dot || (slash && slash > dot)) return;
  const char* start = slash ? slash + 1 : path;
  std::memcpy(out, start, static_cast<size_t>(dot - start));
}

int MCmpRStr(const char* text, const char* suffix) {
  if (!text || !suffix) return 0;
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  // The suffix must be strictly shorter than the text, so equal strings do not match.
  if (m >= n) return 0;
  const char* tail = text + (n - m);
  for (size_t i = 0; i < m; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return 0;
  return 1;
}

const char* MStrRstr(const char* text, const char* part) {
  if (!text || !part) return nullptr;
  const char* last = nullptr;
  // Stepping by one finds overlapping matches: "aa" in "aaa" is found at 1. The test of *p keeps
  // an empty part from stepping past the terminator.
  for (const char* p = std::strstr(text, part); p; p = *p ? std::strstr(p + 1, part) : nullptr) last = p;
  return last;
}

void Mwstrcopy_s(wchar_t* dest, const wchar_t* src, int capacity) {
  if (!dest || !src || capacity < 1) return;
  const size_t n = std::wcslen(src);
  if (n < static_cast<size_t>(capacity)) {
    std::wmemcpy(dest, src, n + 1);
  } else {
    // Too long a source is cut to capacity - 1 units to leave room for the terminator.
    std::wmemcpy(dest, src, static_cast<size_t>(capacity) - 1);
    dest[capacity - 1] = 0;
  }
}

}  // namespace sde

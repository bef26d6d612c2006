/*
 * EngineUtil.h — the engine's free utility functions, used all over the
 * engine and by the libraries above it.
 *
 * Map coordinates here are longitude (x) and latitude (y) in units of 1e-5
 * degree (as in sde::ST_GEO_PTXY), passed as doubles or ints.  Multi-byte
 * text is code page 936 (GBK); wide text holds UTF-16 units in wchar_t.
 * Memory readers take untrusted offsets and never read past their buffer.
 *
 * Threads: every function is re-entrant.
 */
#ifndef SDE_ENGINEUTIL_H
#define SDE_ENGINEUTIL_H

#include <cstddef>

namespace sde {

/* ---- Parsing and rounding ------------------------------------------- */

/* Scan the text with "%d" / "%f" / "%lf"; return the count of converted
 * fields (1 on success; 0 or -1 otherwise, and 0 for a null text). */
int CharToInt(const char* text, int& value);
int CharToF32(const char* text, float& value);
int CharToF64(const char* text, double& value);

/* Rounds half away from zero; values beyond the int range saturate, NaN
 * gives 0. */
int Rounding(float x);
int Rounding(double x);

/* ---- Code page 936 ---------------------------------------------------- */

/* Multi-byte text to UTF-16 units: a lead byte 0x81..0xFE followed by a
 * non-zero byte converts as a pair through the GBK table, any other byte to
 * the unit of the same value; conversion ends at a pair the table lacks.
 * The output is NUL-terminated.  Returns the units written including the
 * NUL, or -1 for a null pointer.  The unbounded form needs room for
 * strlen(text) + 1 units; the bounded one writes at most `capacity` units
 * (capacity >= 1). */
int CharToUnicode(const char* text, wchar_t* out);
int CharToUnicode(const char* text, wchar_t* out, int capacity);

/* UTF-16 units to multi-byte text: 1..0x7F as one byte; a unit with a GBK
 * form as its two bytes (U+00B0, the degree sign, as 0xA1 0xE3); U+0080 and
 * U+00FF, which no GBK byte sequence claims, as one byte; any other unit
 * ends the conversion.  The output is NUL-terminated.  Returns the units
 * consumed plus one, or -1 for a null pointer.  The unbounded form needs
 * room for 2 × wcslen(text) + 1 bytes; the bounded one writes at most
 * `capacity` bytes (a pair that does not fit ends the conversion). */
int UnicodeToChar(const wchar_t* text, char* out);
int UnicodeToChar(const wchar_t* text, char* out, int capacity);

/* ---- Distances and directions ----------------------------------------- */

/* Great-circle distance in metres by the spherical law of cosines, 111230 m
 * per degree of arc. */
double CalcDist(double x1, double y1, double x2, double y2);
/* Great-circle distance in metres by the atan2 form in single precision,
 * earth radius 6366707.019 m.  Arguments: latitude 1, longitude 1,
 * latitude 2, longitude 2 (1e-5 degree). */
double CalcDistV2(double a1, double b1, double a2, double b2);
/* Plane distance in the input units. */
double CalcDistV3(double x1, double y1, double x2, double y2);
/* Plane direction of point 1 seen from point 2, radians counter-clockwise
 * from +x, in [0, 2π). */
double CalcAngle(double x1, double y1, double x2, double y2);
float CalcAngle(int x1, int y1, int x2, int y2);
/* Direction of point 1 seen from point 2 in whole degrees 0..359, clockwise
 * from +x (screen orientation), truncated. */
int CalcAngleV2(int x1, int y1, int x2, int y2);
/* Smallest difference of two directions in whole degrees, 0..180. */
int DifAngle(double a, double b);

/* ---- Degree forms ----------------------------------------------------- */
/* D.MM = degrees + minutes / 100; D.MMSSssss = degrees + minutes / 100 +
 * seconds / 10000.  Negative values keep their sign in every part. */
double DDDToDMM(double degrees);
double DDDToDMS(double degrees);
double DMMToDDD(double dmm);
double DMSToDDD(double dms);

/* ---- Reading from memory buffers -------------------------------------- */

/* Copies itemSize × itemCount bytes from buffer[pos] to dest, or only what
 * is left before bufferLength; advances pos by the bytes copied and returns
 * the whole items copied.  0 (nothing copied) for a null buffer or
 * destination, a position outside the buffer, or non-positive sizes. */
int Fread(const void* buffer, int bufferLength, int& pos, void* dest, int itemSize, int itemCount);
/* Copies exactly `length` bytes from buffer[pos] and advances pos; returns 1,
 * or 0 (nothing copied, pos unchanged) when the bytes are not all inside
 * the buffer. */
int Fread(const void* buffer, int bufferLength, int& pos, void* dest, int length);

/* ---- Decompression ---------------------------------------------------- */

/* zlib's one-call uncompress: 1 on success (destLength then holds the bytes
 * produced; on entry it is the destination's capacity), else 0. */
int Zlib_uncompress(unsigned char* dest, unsigned long& destLength, const unsigned char* source,
                    unsigned long sourceLength);
/* One LZO1X block through the platform's Lzo_DecompToMem; same contract. */
int Lzo_uncompress(unsigned char* dest, unsigned long& destLength, const unsigned char* source,
                   unsigned long sourceLength);

/* ---- Paths and strings ------------------------------------------------ */

/* Writes the file name without extension (after the last '\' or '/', up to
 * the last '.') to out, without a terminator (callers clear out first);
 * nothing when there is no '.' after the last separator.  out needs room
 * for strlen(path) bytes. */
void GetFileNameByPath(const char* path, char* out);
/* 1 when suffix is strictly shorter than text and equals its tail ignoring
 * ASCII letter case, else 0. */
int MCmpRStr(const char* text, const char* suffix);
/* The last occurrence of part in text, null when there is none. */
const char* MStrRstr(const char* text, const char* part);
/* Copies src into dest of `capacity` units, cutting it to capacity - 1
 * units and a NUL when it does not fit; nothing for null pointers or a
 * capacity below 1. */
void Mwstrcopy_s(wchar_t* dest, const wchar_t* src, int capacity);

}  // namespace sde

#endif  // SDE_ENGINEUTIL_H

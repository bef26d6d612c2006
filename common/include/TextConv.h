/*
 * TextConv.h — conversions between the system's multibyte text (code page
 * 936, GBK) and UTF-16 or UTF-8.
 *
 * Callers: every library that meets multibyte text — map names and engine
 * paths, track names, settings values, XML files.
 *
 * Encodings: the wide side holds UTF-16 units in wchar_t (GBK has only Basic
 * Multilingual Plane characters, so one unit is one character); the
 * multibyte side is code page 936, one byte below 0x80, two bytes for a
 * double-byte character.  The single-byte euro sign is not converted.
 *
 * Each conversion comes in a signed and an unsigned byte variant that behave
 * alike.  The plain forms keep the system's contract: the destination holds
 * whatever the source count can produce (xA2W: count units; xW2A: 2 × count
 * bytes).  The _s forms take the destination size, never write past it and
 * always terminate the output; prefer them wherever a buffer is fixed.
 *
 * No locks; any thread.
 */
#ifndef COMMON_TEXTCONV_H
#define COMMON_TEXTCONV_H

#include <cstddef>

/* Code page 936 to UTF-16.
 * src: at most count bytes are read; a NUL byte ends the text.
 * A lead byte 0x81..0xFE followed by a non-zero byte becomes that pair's
 * character; any other byte (also a lead byte followed by NUL or standing
 * last within count) becomes the unit of its own value.  A unit of value 0 —
 * a source NUL or a pair the code page does not define — is written and ends
 * the conversion.  No terminator is added when count runs out first.
 * Returns the units written, not counting a terminating 0. */
int xA2W(const char* src, wchar_t* dst, int count);
int xA2W(const unsigned char* src, wchar_t* dst, int count);

/* As xA2W, writing at most dstUnits units including a terminator that is
 * always written (dstUnits > 0); the conversion stops when only room for
 * the terminator is left. */
int xA2W_s(const char* src, int count, wchar_t* dst, size_t dstUnits);
int xA2W_s(const unsigned char* src, int count, wchar_t* dst, size_t dstUnits);

/* UTF-16 to code page 936.
 * At most count units are read.  A unit below U+0080 gives its byte; any
 * other character of the code page gives its two bytes (U+00B0 A1 E3, U+00E9
 * A8 A6: the Latin-1 letters it has too); U+0080 and U+00FF, which no byte
 * pair holds, give the single byte of their value.  A character the code
 * page does not have gives '?' and the conversion goes on; a surrogate pair
 * (a character beyond the Basic Multilingual Plane) is one such character.
 * U+0000 ends the conversion.  No terminator of its own: callers zero the
 * buffer.  Returns the units converted. */
int xW2A(char* dst, const wchar_t* src, int count);
int xW2A(unsigned char* dst, const wchar_t* src, int count);

/* As xW2A, writing at most dstBytes bytes including a terminating NUL that
 * is always written (dstBytes > 0); a character whose bytes do not fit
 * before the terminator ends the conversion. */
int xW2A_s(const wchar_t* src, int count, char* dst, size_t dstBytes);
int xW2A_s(const wchar_t* src, int count, unsigned char* dst, size_t dstBytes);

/* Code page 936 to UTF-8.
 * srcLen: bytes to read; 0 reads up to the source's NUL.  A byte below 0x80
 * is copied (a NUL ends the text); a byte from 0x80 up takes two source
 * bytes and stands for their double-byte character, or — when it is no lead
 * byte or is followed by NUL — for the code point of its own value.  A pair
 * the code page does not define gives U+FFFD.  A character is written only
 * while its bytes and the terminator fit in dstSize; the output always ends
 * with a NUL (dstSize > 0).  Returns the bytes written before the NUL. */
int xA2U8(char* dst, int dstSize, const char* src, int srcLen);

#endif  // COMMON_TEXTCONV_H

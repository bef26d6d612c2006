/*
 * Format.h — printf-style formatting with the device's conventions.
 *
 * The system's format strings are written for the device's C run time, which
 * differs from glibc's wide printf, so they are formatted here (never with
 * glibc's swprintf):
 *   - in a wide format %s and %c take a wide string / character, %S and %C a
 *     narrow one (code page 936, converted whatever the C locale); in a
 *     narrow format it is the other way round;
 *   - %hs %hc are always narrow, %ls %lc %ws %wc always wide;
 *   - I64 marks a 64-bit integer (%I64d %I64u %I64x), I32 a 32-bit one, I a
 *     pointer-sized one; also hh h l ll j z t;
 *   - flags "-+ #0", width and precision (also '*'), conversions
 *     d i u o x X e E f F g G a A p c C s S %;
 *   - %p prints the pointer as upper-case hex, zero-padded to its width;
 *   - a null string argument prints "(null)"; a '0' flag pads strings with
 *     zeros;
 *   - %n is refused: nothing is stored, formatting stops and the call
 *     reports failure (-1), so a format string can never write memory;
 *   - an unknown conversion is copied as it stands.
 * Floating-point exponents have at least two digits (not the device's three).
 *
 * Units: counts and sizes are in characters of the buffer's type (wchar_t or
 * char), including the terminating NUL where stated.
 * Threads: all functions are re-entrant.
 */
#ifndef PLATFORM_FORMAT_H
#define PLATFORM_FORMAT_H

#include <cstdarg>
#include <string>

#include "platform/Types.h"

/* Formats into buf of count characters.  Returns the number of characters
 * written without the NUL; -1 when the text with its NUL does not fit (buf
 * then holds the text cut to count - 1 characters and a NUL; with count 0
 * nothing is written) or when the format is refused (%n). */
PLATFORM_API int _vsnwprintf(wchar_t* buf, size_t count, const wchar_t* fmt, va_list args);
PLATFORM_API int _snwprintf(wchar_t* buf, size_t count, const wchar_t* fmt, ...);

/* Like the device's wsprintf: the buffer is taken to hold 1024 characters
 * (the device's limit for this function); longer text is cut to 1023 and a
 * NUL.  Returns the number of characters stored without the NUL (-1 when the
 * format is refused). */
#define WSPRINTF_BUFFER_CHARS 1024
PLATFORM_API int wsprintf(wchar_t* buf, const wchar_t* fmt, ...);
PLATFORM_API int wvsprintf(wchar_t* buf, const wchar_t* fmt, va_list args);

/* The run time's swprintf without a size, as TCHAR code calls it: the same
 * 1024-character limit as wsprintf. */
PLATFORM_API int _stprintf(wchar_t* buf, const wchar_t* fmt, ...);

/* Bounded forms: like _snwprintf, but count is the buffer size and the text
 * is always NUL-terminated; -1 when it does not fit. */
PLATFORM_API int swprintf_s(wchar_t* buf, size_t count, const wchar_t* fmt, ...);
PLATFORM_API int _stprintf_s(wchar_t* buf, size_t count, const wchar_t* fmt, ...);

/* Narrow forms (code page 936 text) with the same truncation rule as
 * _vsnwprintf. */
PLATFORM_API int _vsnprintf(char* buf, size_t count, const char* fmt, va_list args);
PLATFORM_API int _snprintf(char* buf, size_t count, const char* fmt, ...);

namespace platform {

/* The whole formatted text, any length (empty text when refused). */
PLATFORM_API std::wstring FormatW(const wchar_t* fmt, ...);
PLATFORM_API std::wstring VFormatW(const wchar_t* fmt, va_list args);
PLATFORM_API std::string FormatA(const char* fmt, ...);
PLATFORM_API std::string VFormatA(const char* fmt, va_list args);

}  // namespace platform

#endif  // PLATFORM_FORMAT_H

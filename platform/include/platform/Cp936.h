/*
 * Cp936.h — text conversions of the platform layer.
 *
 * Code page 936 (GBK, the system's multibyte text) ↔ Unicode through glibc's
 * iconv, and UTF-8 / UTF-16LE ↔ wchar_t, which every file or wire boundary
 * holding UTF-16 uses.  Other libraries keep their own tables for the
 * system's conversion functions but may use the UTF-8 and UTF-16LE helpers.
 *
 * Invalid input never fails: an undecodable byte or unit becomes U+FFFD, a
 * character without a code page 936 form becomes '?'.  Characters beyond
 * U+FFFF become surrogate pairs in UTF-16.  Conversions stop at nothing: an
 * embedded NUL is converted like any character.
 *
 * Threads: all functions are re-entrant (iconv descriptors are per thread).
 */
#ifndef PLATFORM_CP936_H
#define PLATFORM_CP936_H

#include <cstddef>
#include <string>

#include "platform/Types.h"

namespace platform {

PLATFORM_API std::wstring Cp936ToWide(const std::string& text);
PLATFORM_API std::string WideToCp936(const std::wstring& text);

PLATFORM_API std::wstring Utf8ToWide(const std::string& text);
PLATFORM_API std::string WideToUtf8(const std::wstring& text);

PLATFORM_API std::u16string WideToUtf16(const std::wstring& text);
PLATFORM_API std::wstring Utf16ToWide(const std::u16string& text);

/* UTF-16LE as bytes (2 per unit, low byte first), for files and records. */
PLATFORM_API std::string WideToUtf16Le(const std::wstring& text);
/* size in bytes; an odd last byte is ignored. */
PLATFORM_API std::wstring Utf16LeToWide(const void* data, size_t size);

}  // namespace platform

#endif  // PLATFORM_CP936_H

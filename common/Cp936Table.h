/*
 * Cp936Table.h — the code page 936 (GBK) double-byte tables.
 *
 * Used by the text conversions of the common utilities and compiled, as the
 * same source, into the map engine; it depends on nothing else.  Generated
 * from the C library's iconv by tools/cp936gen (see Cp936Table.cpp).
 *
 * Codes are two-byte values lead << 8 | trail; Unicode values are UTF-16
 * units of the Basic Multilingual Plane.  Only the double-byte characters are
 * held: the single-byte euro sign (0x80) is not, and the units U+0000..U+00FF
 * have no reverse row (they convert as single bytes).
 *
 * The symbols are hidden, so each library that compiles this file binds its
 * own copy.  Read-only data; any thread.
 */
#ifndef COMMON_CP936TABLE_H
#define COMMON_CP936TABLE_H

#include <cstdint>

#define CP936_LOCAL __attribute__((visibility("hidden")))

namespace cp936 {

// UTF-16 unit of the double-byte code; 0 when the lead byte has no row
// (below 0x81, 0xFF) or the pair is undefined.
CP936_LOCAL uint16_t ToUnicode(uint16_t code);

// Double-byte code of a UTF-16 unit; 0 when the unit's high byte has no row
// (U+00xx among them) or the unit has no double-byte character.
CP936_LOCAL uint16_t FromUnicode(uint16_t ucs);

// True for the lead bytes 0x81..0xFE, which have a forward row.
CP936_LOCAL bool HasLeadRow(uint8_t lead);

// True when some unit U+hhxx has a double-byte character.
CP936_LOCAL bool HasUnicodeRow(uint8_t high);

}  // namespace cp936

#endif  // COMMON_CP936TABLE_H

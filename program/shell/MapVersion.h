/*
 * MapVersion.h — the version of the installed map data set, read from the
 * header of its main file; the program's one reader of it.  Start-up runs
 * it once before the pages are made (the search menu's category table
 * follows g_bMapDataA11); the About screen shows its text.
 *
 * Candidates, in order: "DATA.a11", "DATA.a10", "DATA.a6", each first in
 * the configured map folder, then in "\ResidentFlash\Corvane\map"; device
 * paths resolve case-insensitively, so the compiler's "data.a11" is found.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_MAPVERSION_H
#define PROGRAM_SHELL_MAPVERSION_H

#include <string>

/* Set when the file found by the last read is a "DATA.a11" (the newest
 * format); clear after a read that found another file or none. */
extern bool g_bMapDataA11;

/* The fallback map folder. */
extern const wchar_t kFallbackMapFolder[];
/* A large-data companion above this many bytes sets the version's mark. */
constexpr long long kLargeMapDataBytes = 50000000;

/* text = "%d.%d.%d.%d.%d.%d.%d": the high and low halves of the header's
 * 32-bit words at 8 and 12, its 16-bit words at 16 and 18 (little-endian)
 * and the mark (1 when the found name with its last character turned into
 * '2' — DATA.a12, DATA.a2 — names a file larger than kLargeMapDataBytes).
 * A header shorter than 20 bytes counts its missing bytes as 0.  With no
 * candidate file text is empty and the result is 0, else 1. */
int ReadMapVersion(std::wstring& text);

#endif  // PROGRAM_SHELL_MAPVERSION_H

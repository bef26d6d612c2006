/*
 * TrackText.h — text helpers of the engine's track store: UTF-8 to wide and
 * back (GPX documents and the UTF-8 paths of the exported functions), the
 * one rule that turns a track name into a file name, and the UTF-16 name
 * and label fields of the track records.
 *
 * UTF-8: malformed or truncated sequences decode to U+FFFD, one per
 * maximal invalid subpart (as Python's "replace" handler), never reading
 * past the end; four-byte forms give one wide character.  Encoding combines
 * a surrogate pair in the input into one four-byte form; a lone surrogate
 * or a value above U+10FFFF is written as U+FFFD.
 *
 * File names: separators, ':', wildcards, reserved characters ("<>|), control
 * characters and characters the code page 936 cannot carry become '_';
 * leading and trailing dots and blanks are dropped; an empty result is
 * refused, and so is a joined path of 260 characters or more.  So a name
 * can never lead out of the folder its file is put in.
 *
 * Threads: pure functions.
 */
#ifndef SDE_TRACKTEXT_H
#define SDE_TRACKTEXT_H

#include <cstdint>
#include <string>

namespace sde {

/* Decodes NUL-terminated UTF-8 into at most limit wide characters.  Stops
 * at the limit (then without terminator) or at the end of the text (then
 * with a terminator when room is left).  Returns the characters written
 * including the terminator; with limit 0 (or a null output) nothing is
 * written and the characters needed including the terminator are returned.
 * -1 for a null text. */
int Utf8ToUnicode(const char* text, wchar_t* out, int limit);
/* Encodes NUL-terminated wide text into at most limit bytes; a character
 * is written only when it fits whole.  Terminator when room is left.
 * Returns the bytes written including the terminator; with limit 0 (or a
 * null output) the bytes needed including the terminator.  -1 for a null
 * text. */
int UnicodeToUtf8(const wchar_t* text, char* out, int limit);

/* std::string forms of the two above. */
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
/* True when the bytes are well-formed UTF-8. */
bool IsValidUtf8(const char* text, size_t length);

/* The file name stem for a track name by the rule above; empty when the
 * name is refused. */
std::wstring TrackFileStem(const std::wstring& name);
/* folder (ending in a separator, or not: one '/' is added) + the stem of
 * name + extension; empty when the name is refused or the path would reach
 * 260 characters. */
std::wstring TrackFilePath(const std::wstring& folder, const std::wstring& name, const wchar_t* extension);

/* A UTF-16 field of units (NUL-terminated within capacity) as wide text,
 * surrogate pairs combined. */
std::wstring FieldToWide(const uint16_t* units, size_t capacity);
/* Writes text into a UTF-16 field of capacity units: at most capacity - 1
 * units, a pair never split, the rest cleared. */
void WideToField(const std::wstring& text, uint16_t* units, size_t capacity);

}  // namespace sde

#endif  // SDE_TRACKTEXT_H

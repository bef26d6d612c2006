/*
 * TextUtil.h — small text helpers: trimming, file-name checks and SQL
 * quoting.
 *
 * Callers: the screens (names typed by the user), the track library (file
 * names), the navigation library (SQL text of the user database).
 * Text: wide strings holding Unicode.  No locks; any thread.
 */
#ifndef COMMON_TEXTUTIL_H
#define COMMON_TEXTUTIL_H

#include <string>

/* Removes the spaces (U+0020 only) at the end, then at the start; tabs and
 * other white space stay. */
void Trim(std::wstring& text);

/* 0 when name holds any of \ / : * ? " < > |, which no file name may hold;
 * else 1 (also for the empty name). */
int CheckName(const std::wstring& name);

/* The text with every apostrophe doubled, ready to stand between
 * apostrophes in an SQL statement.  Each call returns its own string, so
 * results of other calls or threads never overwrite it; keep it alive while
 * its c_str() is used.  Statements should bind their values instead: this
 * is for the few callers that must quote. */
std::wstring CaseSqlStr(const std::wstring& text);

#endif  // COMMON_TEXTUTIL_H

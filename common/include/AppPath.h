/*
 * AppPath.h — the running program's own path and version texts.
 *
 * Callers: every library that keeps files beside the program (logs, trip
 * file, state files) and the About screen.
 *
 * Paths are device paths ("\APP\Corvane.exe"; folders separated by '\').
 * The program's full name is read from the platform once, on first use, and
 * only read afterwards, so all functions may be called from any thread.
 *
 * The version texts come from a version record compiled into the program
 * (there are no version resources on this host): by default the record
 * built into this library from the project's version, which the program may
 * replace with SetExeVersionRecord at start-up, before other threads run.
 */
#ifndef COMMON_APPPATH_H
#define COMMON_APPPATH_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"

/* The device path of the running program's executable (at most 259
 * characters); "" when the platform cannot tell it. */
const wchar_t* GetApplicationFullName();

/* The full name up to, not including, its last '\'; "" when that '\' is
 * the first character or missing. */
const wchar_t* GetApplicationPath();

/* Writes the application path, '\' and fileName into dst (size in
 * characters, terminator included) and returns 1; returns 0 and writes
 * nothing when they do not fit. */
int GetGlobalFileName(const wchar_t* fileName, wchar_t* dst, int size);

/* A program's version record, as the device's version resources hold it:
 * the (language, code page) pairs of "\VarFileInfo\Translation" and the
 * string values by query path ("\StringFileInfo\080404b0\ProductName"). */
struct ExeVersionRecord {
  std::vector<std::pair<WORD, WORD>> translations;
  std::map<std::wstring, std::wstring> strings;
};

/* The record built into this library: translation 0x0804 / 0x04B0 with
 * ProductVersion (the project's version), CompanyName, LegalCopyright and
 * ProductName. */
const ExeVersionRecord* BuiltInExeVersionRecord();

/* Makes record the running program's version record (null: the program has
 * none).  The record must outlive every later GetExeVersion call. */
void SetExeVersionRecord(const ExeVersionRecord* record);

/* Empties productVersion, then fills the four texts from the first
 * translation's "ProductVersion", "CompanyName", "LegalCopyright" and
 * "ProductName"; a missing value leaves its text unchanged.  Returns 0 when
 * the program's path cannot be read or it has no version record or no
 * translation, else 1. */
int GetExeVersion(std::wstring& productVersion, std::wstring& companyName, std::wstring& legalCopyright,
                  std::wstring& productName);

#endif  // COMMON_APPPATH_H

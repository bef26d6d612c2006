/*
 * DeviceIdent.h — the device's own identification texts: the serial number
 * of "\APP\SN.txt" (read by the start-up's model detection and shown by
 * the About screen) and the system version the platform keeps in the
 * registry (HKEY_LOCAL_MACHINE "Ident", value "Desc").
 * Threads: any; no state of its own.
 */
#ifndef PROGRAM_SHELL_DEVICEIDENT_H
#define PROGRAM_SHELL_DEVICEIDENT_H

#include <cstddef>
#include <string>

/* At most maxBytes bytes of "\APP\SN.txt" as code page 936 text; only the
 * bytes read are converted (the file need not end in a NUL, and a NUL in it
 * ends the text).  Empty with no file or a failed read; ok (when given)
 * tells whether the file was read. */
std::wstring ReadSerialNumber(size_t maxBytes, bool* ok = nullptr);
/* The registry's "Ident"/"Desc" text (at most 260 characters); empty when
 * the key or the value is missing or not text. */
std::wstring ReadSystemVersion();

#endif  // PROGRAM_SHELL_DEVICEIDENT_H

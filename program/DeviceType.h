/*
 * DeviceType.h — the device-type step of the start-up: the backlight
 * driver's device information (receiver kind and device type), and, when
 * it has none, the serial-number file "\APP\SN.txt"; and the per-device
 * data files of the About screen.
 *
 * The results land in the device profile (DeviceProfile.h).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_DEVICETYPE_H
#define PROGRAM_DEVICETYPE_H

#include <cstddef>
#include <string>

#include "platform/DeviceDrivers.h"

/* The size of the backlight driver's device information
 * (IOCTL_BKL_DEVICE_INFO). */
constexpr DWORD kDeviceInfoSize = 60;

/* The reply of one request: ok is the call's success, returned the bytes
 * it reported.  A good reply (ok, exactly 60 bytes) stores its receiver
 * kind in g_gnssModuleKind; a device type 1-20 then tells the receiver
 * library its module type and is the result.  0 otherwise. */
int DeviceTypeFromReply(bool ok, const unsigned char* reply, DWORD returned);
/* Asks "BKL1:" for the device information; the type 1-20, or 0. */
int QueryDeviceType();
/* Fills the device profile: the driver's type, else the serial-number file. */
void DetectDeviceType();
/* Sets the device type and its model classes (type 1 or more). */
void ApplyDeviceType(int type);
/* The serial-number file's rows: reads at most 260 bytes of "\APP\SN.txt"
 * and compares the first four characters with the three model prefixes.
 * No file or a failed read leaves the profile as it is. */
void ApplySerialNumberFile();

/* The three serial-number prefixes (rows 1-3) and the per-device file
 * prefixes of device types 1-17. */
extern const wchar_t* const kSerialPrefixes[3];
extern const wchar_t* const kDeviceFilePrefixes[17];

/* out = program folder + "\" + device prefix + file, or the common data
 * path of file when no such file exists; out untouched when capacity is
 * smaller than the folder and the file name. */
void GetDeviceFilePath(const wchar_t* file, wchar_t* out, size_t capacity);

#endif  // PROGRAM_DEVICETYPE_H

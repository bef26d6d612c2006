/*
 * DeviceDrivers.h — device I/O control on stream drivers and the extended
 * power status of the battery gauge.
 *
 * The device's own drivers are simulated, each by a state file under the
 * device root; a driver exists while its file exists:
 *
 *   driver  state file             keys (plain "key=value" lines)
 *   BKL1:   \Drivers\BKL1.txt      Level, MaxLevel (default 10), PowerOff,
 *                                  GnssModule and DeviceType (device info)
 *   CPS1:   \Drivers\CPS1.txt      Heading (degrees, signed 16-bit)
 *   BAT1:   \Drivers\BAT1.txt      BatteryType, and the power status fields
 *                                  by their names in SYSTEM_POWER_STATUS_EX2
 *   KBD1:   \Drivers\KBD1.txt      KeyClick (1 on, 0 off)
 *
 * CreateFile("BKL1:" …) fails with ERROR_FILE_NOT_FOUND when the file is
 * missing, as a missing driver does.  Every request reads or updates its
 * file and appends one line to "\Drivers\requests.log":
 *
 *   BKL1 0x220010 in=58020000 out=
 *
 * (driver, code, input bytes and output bytes in hex, empty when none).
 * Codes:
 *   BKL1 0x220004 in 4 bytes level      set the level (0..MaxLevel); the
 *                                        desktop window dims with it
 *        0x220008 / 0x22000C             one level brighter / darker
 *        0x220010 in 4 bytes duration    sound the buzzer (logged only)
 *        0x1049C3C out 60 bytes          device information: bytes 32-35 the
 *                                        receiver kind (GnssModule), 56-59
 *                                        the device type (DeviceType), the
 *                                        rest 0, little-endian; fails with
 *                                        ERROR_NOT_SUPPORTED unless the file
 *                                        holds both keys
 *        0x220014                        power off: PowerOff=1 and a quit
 *                                        message to the calling thread,
 *                                        which ends the emulator's loop
 *   CPS1 0x1014E24 out 2 bytes           the heading
 *   BAT1 0x290554 in 4 bytes type        the battery type
 *   KBD1 0x220004 / 0x220008             key click on / off
 * Other codes fail with ERROR_NOT_SUPPORTED; a short buffer with
 * ERROR_INVALID_PARAMETER (input) or ERROR_INSUFFICIENT_BUFFER (output).
 *
 * Threads: requests take one internal lock; any thread may call.
 */
#ifndef PLATFORM_DEVICEDRIVERS_H
#define PLATFORM_DEVICEDRIVERS_H

#include "platform/Types.h"

#define IOCTL_BKL_SET_LEVEL 0x220004
#define IOCTL_BKL_LEVEL_UP 0x220008
#define IOCTL_BKL_LEVEL_DOWN 0x22000C
#define IOCTL_BKL_BEEP 0x220010
#define IOCTL_BKL_POWER_OFF 0x220014
#define IOCTL_BKL_DEVICE_INFO 0x1049C3C
#define IOCTL_CPS_GET_HEADING 0x1014E24
#define IOCTL_BAT_SET_TYPE 0x290554
#define IOCTL_KBD_CLICK_ON 0x220004
#define IOCTL_KBD_CLICK_OFF 0x220008

typedef struct _SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
} SYSTEM_POWER_STATUS_EX2, *PSYSTEM_POWER_STATUS_EX2;

/* Sends one control request to an open stream device.  TRUE on success
   with *returned the output bytes written; FALSE with the last error. */
PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                  DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped);
/* Fills status from the battery gauge's state file (fields missing there
   are 0; update is accepted and changes nothing).  Returns the bytes
   written, 0 when the gauge is missing or length is too small. */
PLATFORM_API DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update);

#endif /* PLATFORM_DEVICEDRIVERS_H */

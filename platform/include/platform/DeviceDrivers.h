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
 *   CPS1:   \Drivers\CPS1.txt      Heading (degrees, signed 16-bit), series,
 *                                  calib; CalibX/Y/Z (written)
 *   BMT1:   \Drivers\BMT1.txt      pressure (Pa, default 101325), series,
 *                                  fail
 *   GSR1:   \Drivers\GSR1.txt      series, sample, event, noevent, fail;
 *                                  Mode, CalibX/Y/Z, Prepared (written)
 *   BAT1:   \Drivers\BAT1.txt      BatteryType, and the power status fields
 *                                  by their names in SYSTEM_POWER_STATUS_EX2
 *   KBD1:   \Drivers\KBD1.txt      KeyClick (1 on, 0 off)
 *
 * CreateFile("BKL1:" …) fails with ERROR_FILE_NOT_FOUND when the file is
 * missing, as a missing driver does, and so when it is no regular file: a
 * named pipe, device or socket in the place of any of these files (series,
 * scripts and the request log too) is refused at once, never waited on.  Every
 * request reads or updates its file and appends one line to
 * "\Drivers\requests.log":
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
 *        0x1014E64 in 12 bytes X Y Z     calibration, stored as CalibX/Y/Z
 *        0x1014E5C                        start the calibration script
 *        0x1014E60                        go on with the upright rotation
 *                                        (logged only)
 *        0x1014E58                        end or cancel the script
 *   BMT1 0x1014E28 out 4 bytes           pressure in Pa (passed on as given,
 *                                        also out of range)
 *   GSR1 0x1012FD0 in 4 bytes mode       stored as Mode
 *        0x1012FD4 out 260 bytes         the event's name, UTF-16LE, ended
 *                                        by a 0 unit
 *        0x1012F8C out 12 bytes          one sample X, Y, Z
 *        0x1012FE8 in 12 bytes X Y Z     offsets, stored as CalibX/Y/Z
 *        0x1012FF8                        prepare a calibration: Prepared=1,
 *                                        and the event is signalled with
 *                                        event data 1
 *   BAT1 0x290554 in 4 bytes type        the battery type
 *   KBD1 0x220004 / 0x220008             key click on / off
 * Other codes fail with ERROR_NOT_SUPPORTED; a short buffer with
 * ERROR_INVALID_PARAMETER (input) or ERROR_INSUFFICIENT_BUFFER (output).
 *
 * Sensor values (BMT1 pressure, CPS1 heading, GSR1 sample): "series=FILE"
 * names a text file (a device path, or a name in "\Drivers") of lines
 * "SECONDS VALUE…"; a request takes the last line whose time has come,
 * counted on the platform clock from the handle's open.  Without a due
 * line the constant key holds (GSR1: "sample=X Y Z", "level" or "tilt";
 * level is 0 0 1000).  "fail=1" fails every request of the driver with
 * ERROR_READ_FAULT; "fail=CODE,CODE…" only those codes.  "delay=MS" holds
 * every request of a sensor driver that long (real time) before it runs.
 *
 * Compass calibration: "calib=FILE" names a script run on a thread of the
 * handle after 0x1014E5C: "horizontal N" / "vertical N" write
 * Calibration_Horizontal / _Vertical under HKLM "Drivers\BuiltIn\Compass"
 * at the start; then in order "progress N" sets the event data of the named
 * event "CPS_CALIBRATION" to N and signals it, "wait MS" pauses (real
 * time), "finish X Y Z" writes Calibration_X/Y/Z there and signals the event
 * with data 0x9999, "stall" waits until cancelled.  0x1014E58, a new start
 * or the handle's close ends the script.
 *
 * The G-sensor makes its auto-reset event ("event=NAME", default
 * "GSR1_EVENT") when a handle opens and closes it with the handle;
 * "noevent=1" leaves it out while the name is still delivered.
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
#define IOCTL_CPS_SET_CALIBRATION 0x1014E64
#define IOCTL_CPS_START_CALIBRATION 0x1014E5C
#define IOCTL_CPS_UPRIGHT_CALIBRATION 0x1014E60
#define IOCTL_CPS_END_CALIBRATION 0x1014E58
#define IOCTL_BMT_GET_PRESSURE 0x1014E28
#define IOCTL_GSR_SET_MODE 0x1012FD0
#define IOCTL_GSR_GET_EVENT_NAME 0x1012FD4
#define IOCTL_GSR_GET_SAMPLE 0x1012F8C
#define IOCTL_GSR_SET_CALIBRATION 0x1012FE8
#define IOCTL_GSR_PREPARE_CALIBRATION 0x1012FF8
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

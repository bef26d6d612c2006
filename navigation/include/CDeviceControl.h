/*
 * CDeviceControl.h — the application's access to the device's own drivers:
 * backlight (which also drives the buzzer and the power switch), compass,
 * battery gauge and keyboard, and the cached extended power status.
 *
 * Callers: the program (backlight at start-up and on its keys, beeps, power
 * off, power and battery handlers) and the settings facade (battery type,
 * key click).  Every operation opens its driver, sends one request and
 * closes it again; a driver that does not open gets no request, and the
 * operation yields its failure result (0).
 *
 * Threads: no lock.  The GUI thread calls every member; the reminder
 * service's thread calls Beep.  Only the GUI thread refreshes and reads the
 * cached power record.
 */
#ifndef NAVIGATION_CDEVICECONTROL_H
#define NAVIGATION_CDEVICECONTROL_H

#include "ConfigEnums.h"
#include "platform/DeviceDrivers.h"

class CDeviceControl {
 public:
  static CDeviceControl* Instance();
  static void ReleaseInstance();

  /* Backlight level, in the driver's own range. */
  void SetBKLightLevel(unsigned long level);
  void BKLightLevelINC();
  void BKLightLevelDEC();
  /* Sounds the buzzer for duration × 200 driver units; the second value is
   * not used.  1 when the driver took the request. */
  int Beep(unsigned long duration, unsigned long unused = 0);
  void SystemPowOff();
  /* Compass heading in degrees; 0 when the driver is missing or writes
   * nothing. */
  short GetCompassAngle();
  /* 1 when the battery gauge took the type. */
  int SetBatteryType(enSystemBatteryType type);
  /* Key click on or off; 1 when the keyboard driver took it. */
  int SetSoundKey(enOnOFF on);
  /* Refreshes the cached power status; 1 when the platform answered (the
   * cache is kept otherwise). */
  int UpdatePowerStatus();
  /* Copies the cached power status (as read at construction or by the last
   * successful UpdatePowerStatus); always 1. */
  int GetPowerStatus(SYSTEM_POWER_STATUS_EX2& status);

 private:
  CDeviceControl();
  SYSTEM_POWER_STATUS_EX2 m_power;
  static CDeviceControl* m_pInstance;
};

#endif  // NAVIGATION_CDEVICECONTROL_H

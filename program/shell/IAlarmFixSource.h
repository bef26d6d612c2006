/*
 * IAlarmFixSource.h — the current fix as the GNSS data hub hands it out,
 * and the hub's notification codes; what the alarm-point manager needs of
 * the hub, so neither header includes the other.
 */
#ifndef PROGRAM_SHELL_IALARMFIXSOURCE_H
#define PROGRAM_SHELL_IALARMFIXSOURCE_H

#include "GPSInfo.h"

/* Notification codes of the GNSS data hub. */
enum : unsigned long { GPSHUB_NOTIFY_FIX = 1035, GPSHUB_NOTIFY_NO_FIX = 1036 };

class IAlarmFixSource {
 public:
  virtual const GPSInfo& GetFix() = 0;

 protected:
  ~IAlarmFixSource() = default;
};

#endif  // PROGRAM_SHELL_IALARMFIXSOURCE_H

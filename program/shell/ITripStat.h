/*
 * ITripStat.h — what the shell reads of the trip statistics: odometer,
 * speeds and times of the trip computer.  The trip service installs itself
 * at start-up (CDataFieldCtrl::SetTripStat); until then this base answers
 * as a device without one: every value 0.
 *
 * Units: metres, m/s, seconds.  Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_ITRIPSTAT_H
#define PROGRAM_SHELL_ITRIPSTAT_H

class ITripStat {
 public:
  virtual ~ITripStat() = default;
  virtual double GetOdometer() { return 0; }
  virtual double GetMaxSpeed() { return 0; }
  virtual int GetMovingTime() { return 0; }
  virtual double GetMovingAvgSpeed() { return 0; }
  virtual int GetStoppedTime() { return 0; }
  virtual double GetTotalAvgSpeed() { return 0; }
  /* The current speed. */
  virtual double GetSpeed() { return 0; }
};

#endif  // PROGRAM_SHELL_ITRIPSTAT_H

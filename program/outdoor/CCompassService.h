/*
 * CCompassService.h — the compass service: a thread that hands the stored
 * calibration to the compass driver "CPS1:" (and the G-sensor's to
 * "GSR1:" on models that have one), then reads the driver's heading every
 * 300 ms and keeps the last value for the GNSS data hub and the compass
 * screens.  The driver computes the heading; the program only delivers
 * calibration offsets and polls.
 *
 * Calibration record: six little-endian 32-bit ints (compass X, Y, Z,
 * G-sensor X, Y, Z), from the Compass settings, or from the 24 bytes of
 * "\APP\compassval.txt" when the compass X key is missing.
 *
 * Ownership: the lock, the driver handle, the exit flag and the stop event
 * (the thread waits on it between readings) live in a state
 * shared by the service and its thread and freed by whichever lets go
 * last, so a Stop that gives up after 3 s frees nothing under the thread.
 *
 * Threads: the reading thread; the rest from the GUI thread, GetHeading
 * from any.
 */
#ifndef PROGRAM_OUTDOOR_CCOMPASSSERVICE_H
#define PROGRAM_OUTDOOR_CCOMPASSSERVICE_H

#include <memory>

#include "platform/Types.h"

class CCompassService {
 public:
  CCompassService();
  ~CCompassService();
  CCompassService(const CCompassService&) = delete;
  CCompassService& operator=(const CCompassService&) = delete;

  static CCompassService* Instance();
  /* Starts the reading thread once; a second call returns the running one. */
  HANDLE Start();
  /* Ends the thread (its wait between readings ends at once; waiting up
   * to 3000 ms for a reading under way); returns 1. */
  int Stop();
  /* The last heading in degrees (0 until the first reading); 0 and
   * degrees untouched without a service. */
  static BOOL GetHeading(int& degrees);
  /* The service's CPS1: handle (the calibration screen borrows it); null
   * without a service or before the thread opened it. */
  static HANDLE GetDeviceHandle();

  struct State;

 private:
  std::shared_ptr<State> m_state;
  HANDLE m_hThread = nullptr;
};

#endif  // PROGRAM_OUTDOOR_CCOMPASSSERVICE_H

/*
 * CBaroService.h — the barometer service: a thread that reads the pressure
 * sensor "BMT1:" once a second, turns it into an altitude, calibrates that
 * against the GNSS altitude or a value the user enters, and keeps the
 * history in barometer.db at 1 s, 10 s, 1 min and 10 min (BaroDB.h),
 * committed to the file every five samples, at a clear and when the
 * database closes (a killed program loses at most those seconds).  The
 * barometer screens read windows of it and the latest sample; the GNSS data
 * hub reads the calibrated altitude on every fix.
 *
 * Ownership: what the thread touches (the locks, the flags, the sensor
 * handle, the database reference) lives in a state shared by the service
 * and its thread and is freed by whichever lets go last, so a Stop that
 * gives up after 3 s never frees anything under a running thread.  The
 * window caches belong to the service (the GUI thread alone uses them).
 *
 * Clear: RequestClear marks the request; the thread empties the tables in
 * its next pass and counts a clear generation.  GetSamples answers an
 * empty list while a clear is pending and drops every cache filled before
 * the last clear.
 *
 * Threads: the sampling thread; everything else from the GUI thread, except
 * GetAltitude/GetLastSample/IsRecording, which any thread may call.
 */
#ifndef PROGRAM_OUTDOOR_CBAROSERVICE_H
#define PROGRAM_OUTDOOR_CBAROSERVICE_H

#include <functional>
#include <memory>
#include <vector>

#include "BaroDB.h"
#include "CFixHistory.h"
#include "GPSInfo.h"
#include "platform/Types.h"

class CBaroService {
 public:
  CBaroService();
  ~CBaroService();
  CBaroService(const CBaroService&) = delete;
  CBaroService& operator=(const CBaroService&) = delete;

  static CBaroService* Instance();

  /* Opens the sensor, takes a database reference and starts the thread;
   * the thread's handle, null when the sensor does not open. */
  HANDLE Start();
  /* Ends the thread (its pause between samples ends at once; waiting up
   * to 3000 ms for a pass under way) and drops the database reference;
   * returns 1. */
  int Stop();

  void GetLastSample(tagBaroSample& out);
  /* The calibrated altitude; 0 without a service or before a manual
   * calibration. */
  static BOOL GetAltitude(float& metres);
  void SetManualCalibration(float altitude);
  void SetAutoCalibration(int on);
  int IsRecording() const;
  void SetRecording(int on);
  /* Asks the thread to empty the history; shows the busy animation. */
  int RequestClear();
  /* Samples of [from, to) (local times) every step seconds, pointers into
   * the service's caches (valid until that cache is refilled or the
   * service goes). */
  BOOL GetSamples(int64_t from, int64_t to, int step, std::vector<const tagBaroSample*>& out);

  /* ---- Stepping without the thread (tests, the benchmark): Start with
   * thread = false opens and acquires as Start does; BeginSampling runs the
   * thread's start (trim, settings) and SamplePass one pass, returning the
   * pause in ms the thread would sleep. */
  HANDLE Start(bool thread);
  void BeginSampling();
  DWORD SamplePass();
  /* Samples stored since the start (each reaching the 1 s table), and how
   * many of them a commit has written to the file. */
  int StoredCount() const;
  int CommittedCount() const;

  /* Where the position of a sample comes from: the GNSS data hub's display
   * fix as last noted unless replaced (false: no fix). */
  using FixSource = std::function<bool(GPSInfo& fix)>;
  static void SetFixSource(FixSource source);
  /* The hub's display fix, handed over on the GUI thread on every fix (the
   * altitude provider does it), so the sampling thread never reads the
   * hub itself. */
  static void NoteDisplayFix(const ST_DisplayFix& shown);

  struct State;

 private:
  std::shared_ptr<State> m_state;
  HANDLE m_hThread = nullptr;
  BaroCache m_caches[4];
  unsigned m_cacheGeneration[4] = {0, 0, 0, 0};
};

#endif  // PROGRAM_OUTDOOR_CBAROSERVICE_H

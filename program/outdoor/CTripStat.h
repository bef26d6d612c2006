/*
 * CTripStat.h — the trip statistics: odometer, maximum speed, moving and
 * stopped time, current speed and the two average speeds, sampled from
 * the GNSS fix once a second on a thread of their own and kept in the trip
 * file so that they survive a restart.  The data fields of the shell read
 * them through the static getters (TripStatProvider installs them as the
 * shell's ITripStat); the trip computer screen resets them.
 *
 * Units: metres, m/s, seconds; positions in degrees.
 *
 * Trip file "\APP\Corvane.tra" (the program file's path with ".tra"), no
 * header, 24 bytes little-endian:
 *   offset 0  double  odometer, metres
 *          8  double  maximum speed, m/s
 *         16  int32   moving seconds
 *         20  int32   stopped seconds
 * The file is replaced atomically (unless it already holds the same
 * figures), from figures copied under the lock, and
 * saves are serialised, so a kill never tears it and a save racing Reset
 * never stores figures older than the other's.  Every save, the sampling
 * thread's too, reports a file that cannot be written (SaveReports.h).
 *
 * Ownership: the lock, the figures and the exit flag live in a state shared
 * by the object and its thread and freed by whichever lets go last, so a
 * Stop that gives up after 3 s frees nothing under a running thread.
 *
 * Threads: the sampling thread writes the figures; the getters and Reset
 * run on the GUI thread (any thread may call them); Start and Stop on the
 * GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_CTRIPSTAT_H
#define PROGRAM_OUTDOOR_CTRIPSTAT_H

#include <functional>
#include <memory>
#include <string>

#include "GPSInfo.h"
#include "platform/Types.h"

class CTripStat {
 public:
  /* Zeroes the figures, becomes the instance the getters read and loads
   * the trip file. */
  CTripStat();
  /* Stops the thread when it runs. */
  ~CTripStat();
  CTripStat(const CTripStat&) = delete;
  CTripStat& operator=(const CTripStat&) = delete;

  /* Starts the sampling thread once; a second call returns the running
   * one.  Null when the thread cannot be made. */
  HANDLE Start();
  /* Ends the thread (waiting up to 3000 ms) and saves the trip file;
   * 1, 0 when the file could not be written (reported).  1 when no thread
   * runs. */
  int Stop();

  /* Each copies one figure under the lock and returns 1; 0 with the output
   * untouched without an instance. */
  static int GetSpeed(double* out);
  static int GetMaxSpeed(double* out);
  static int GetOdometer(double* out);
  static int GetMovingTime(int* out);
  static int GetMovingAvgSpeed(double* out);
  static int GetStoppedTime(int* out);
  static int GetTotalAvgSpeed(double* out);
  /* Zeroes the trip (not the current speed or the last position) and
   * saves it; 0 without an instance. */
  static int Reset();

  /* Device path of the trip file. */
  static std::wstring FilePath();
  /* Reads the trip file; only exactly 24 bytes change the figures. */
  void LoadFile();
  /* Writes the 24 bytes of the current figures; false when the file could
   * not be replaced (the old one then stays; reported). */
  [[nodiscard]] bool SaveFile();

  /* What one sample needs of the hub: whether the receiver is on and the
   * fix record (mode 1: no fix). */
  struct Fix {
    bool gpsOn;
    GPSInfo info;
  };
  /* Where samples come from: false when there is no record (the tick is
   * skipped).  Null restores the default, the last record NoteHubFix
   * handed over. */
  using FixSource = std::function<bool(Fix& out)>;
  static void SetFixSource(FixSource source);
  /* The hub's record, handed over on the GUI thread on every hub update so
   * the sampling thread never reads the hub itself. */
  static void NoteHubFix(const GPSInfo& info, bool gpsOn);
  /* Forgets the noted record (tests, shutdown). */
  static void ForgetHubFix();

  /* One timer tick of the thread: a sample, and every 300th counted one a
   * save.  False when the tick had no record.  Tests step with it. */
  bool SamplePass();

  struct State;

 private:
  std::shared_ptr<State> m_state;
  HANDLE m_hThread = nullptr;
  DWORD m_threadId = 0;
};

#endif  // PROGRAM_OUTDOOR_CTRIPSTAT_H

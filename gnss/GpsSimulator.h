/*
 * GpsSimulator.h — made-up and replayed fixes in place of the receiver's.
 *
 * Two modes: a random walk from a fixed start point (demonstrations) and the
 * replay of a recorded NMEA file, epoch by epoch, in a loop.  The receiver
 * port's reader thread calls Step once per simulation tick and publishes the
 * record it returns; the controlling thread starts either mode.
 *
 * Units: as GPSInfo (degrees, metres, m/s).  Random integers in [lo, hi] are
 * hi − (rand() mod (hi − lo + 1)).
 *
 * Threads: every member takes m_lock, so a mode change on the controlling
 * thread never meets a step on the reader thread half way.  A step reads at
 * most about two passes over the replay file, so it always returns.
 *
 * Also here: the process-wide simulation flag, which the reader loop reads on
 * every pass.
 */
#ifndef GNSS_GPSSIMULATOR_H
#define GNSS_GPSSIMULATOR_H

#include <mutex>
#include <string>

#include "CNmeaParser.h"
#include "GPSInfo.h"

// Process-wide: a simulation (walk or replay) runs in place of the receiver.
bool GpsSimulationOn();
void SetGpsSimulation(bool on);

class GpsSimulator {
 public:
  enum { kBlockSize = 128 };

  static GpsSimulator& Instance();

  GpsSimulator();
  ~GpsSimulator();
  GpsSimulator(const GpsSimulator&) = delete;
  GpsSimulator& operator=(const GpsSimulator&) = delete;

  // Start point of the walk; the GPS group gets 12 random satellites.
  void InitWalk();
  // Opens a recorded NMEA file (device path) and reads up to its first
  // complete epoch; replay runs when there was one.  A missing, unreadable or
  // too short (< 128 bytes) file leaves the walk running from its last state.
  void OpenReplay(const std::wstring& path);
  // One simulation step (replay or walk); returns the simulated record.
  GPSInfo Step();

  bool ReplayOn();
  GPSInfo Record();

 private:
  static void OnReplayEpoch(GPSInfo* info, void* self);
  void CloseReplay();
  void WalkStep();
  void ReplayStep();
  // Feeds blocks until an epoch completes; false when none came (read error
  // or a pass over the whole file without one).
  bool ReadReplay(bool rewind);

  std::mutex m_lock;
  GPSInfo m_info;
  const double m_step = 30.0;  // metres per second, and per step
  CNmeaParser m_replayParser;
  bool m_replayOn = false;
  HANDLE m_file = nullptr;
  BYTE m_block[kBlockSize];
  bool m_epochReady = false;
  DWORD m_fileSize = 0;
  DWORD m_consumed = 0;
};

#endif  // GNSS_GPSSIMULATOR_H

/*
 * NmeaReplay.h — a serial port that plays a recorded NMEA log (internal).
 *
 * A port mapped to "nmea-replay:<device path>" opens a pseudo-terminal
 * whose other end a feeder thread writes: the log's first epoch at once,
 * then one epoch per second of the platform clock (a manual clock moves it
 * only when a test advances it), from the start again after the last.  An
 * epoch begins at each sentence of the type the log begins with.  What the
 * program writes to the port (receiver commands) is read and dropped.  The
 * feeder ends when the port's last handle is closed.  CORVANE_REPLAY_SPEED
 * (1-100) plays that many epochs a second instead, for tests that need a
 * drive speeded up.
 */
#ifndef PLATFORM_SRC_SERIAL_NMEAREPLAY_H
#define PLATFORM_SRC_SERIAL_NMEAREPLAY_H

#include <memory>
#include <string>
#include <vector>

#include "SerialPort.h"

namespace platform {
namespace serial {

constexpr const char* kReplayPrefix = "nmea-replay:";

/* The log's epochs, each a run of whole lines ending in "\r\n". */
PLATFORM_API std::vector<std::string> SplitEpochs(const std::string& log);

/* Opens the replay of the log at devicePath as port; null with *error
 * (ERROR_FILE_NOT_FOUND for a missing, empty or unreadable log, and for a
 * pipe, device or socket in its place, which is never waited on). */
std::shared_ptr<SerialPort> OpenReplayPort(int port, const std::string& devicePath, DWORD* error);

/* Every open replay has written the epochs its clock has reached and the
 * program has read them, its reader waiting on the port again (the key script's waits on the manual clock move on
 * only then, so each run sees the same fixes). */
PLATFORM_API bool ReplaysSettled();

/* A key script on the manual clock paces the replays itself: once on, a
 * replay writes the epochs of a clock time only after ReleaseReplays,
 * which the script calls once the timers due at that time have run and no
 * work holds the fixes (clock::Hold); a replay opened under a paced script
 * writes even its first epoch only at a release after it opened.  So a
 * tick always sees the fixes of the time before it, on any load; without
 * this the feeder and the program's reader could race the tick.  Off (the
 * default), the replays follow the platform clock. */
PLATFORM_API void PaceReplaysByScript(bool on);
PLATFORM_API void ReleaseReplays();

}  // namespace serial
}  // namespace platform

#endif  // PLATFORM_SRC_SERIAL_NMEAREPLAY_H

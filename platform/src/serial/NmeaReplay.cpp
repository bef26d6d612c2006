/*
 * NmeaReplay.cpp — see NmeaReplay.h.
 */
#include "NmeaReplay.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <cstdlib>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "../files/FileInternal.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"

namespace platform {
namespace serial {
namespace {

// One running replay, shared by its feeder and the settle check.
struct Replay {
  std::weak_ptr<SerialPort> port;
  std::atomic<uint64_t> start{0};
  std::atomic<uint64_t> sent{0};  // epochs written so far
  uint64_t perSecond = 1;         // epochs a second of the platform clock
  uint64_t releasesAtOpen = 0;    // the script's releases before the port opened
};

// Epochs a second: CORVANE_REPLAY_SPEED (1-100, for tests that need a
// drive speeded up), else 1.
uint64_t ReplaySpeed() {
  const char* v = std::getenv("CORVANE_REPLAY_SPEED");
  const long n = v ? std::strtol(v, nullptr, 10) : 1;
  return n >= 1 && n <= 100 ? static_cast<uint64_t>(n) : 1;
}

std::mutex g_replaysLock;
std::vector<std::weak_ptr<Replay>> g_replays;

std::atomic<bool> g_paced{false};
std::atomic<uint64_t> g_released{0};  // the clock time a paced replay may reach
std::atomic<uint64_t> g_releases{0};  // how many releases the script has made

// The time a replay has reached: the platform clock, or where the script
// released it to.
uint64_t ReplayNow() {
  const uint64_t now = clock::TickMs64();
  return g_paced.load() && clock::IsManual() ? std::min(now, g_released.load()) : now;
}

uint64_t DueEpochs(const Replay& r) {
  // Paced, not even the first epoch is written before the script releases
  // a time after the port opened: start-up work that holds the fixes (the
  // track list's load) ends before the first fix on any load.
  if (g_paced.load() && clock::IsManual() && g_releases.load() == r.releasesAtOpen) return 0;
  const uint64_t now = ReplayNow(), start = r.start.load();
  return (now > start ? now - start : 0) * r.perSecond / 1000 + 1;
}

// The sentence type of a line ("GGA" of "$GPGGA,..."), empty for none.
std::string TypeOf(const std::string& line) {
  if (line.size() < 6 || line[0] != '$') return std::string();
  return line.substr(3, 3);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    if (::poll(&p, 1, 50) < 0 && errno != EINTR) return false;
    if (p.revents & (POLLHUP | POLLERR)) return false;
  }
  return true;
}

// How long the feeder may wait for the port before it looks at the clock
// again: on the real clock until the next epoch is due (at most a quarter
// second), so a replay wakes a few times a second, not a hundred; on the
// manual clock, which a script moves in steps, 10 ms.
int PollMs(const Replay& r) {
  if (clock::IsManual()) return 10;
  const uint64_t now = clock::TickMs64(), start = r.start.load();
  const uint64_t due = start + (r.sent.load() * 1000 + r.perSecond - 1) / r.perSecond;
  return due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, 250));
}

// Writes the epochs to master as the platform clock passes their seconds,
// until the port is gone.
void Feed(int master, std::vector<std::string> epochs, std::shared_ptr<Replay> replay) {
  for (;;) {
    if (replay->port.expired()) break;
    const uint64_t due = DueEpochs(*replay);
    while (replay->sent.load() < due) {
      if (!WriteAll(master, epochs[replay->sent.load() % epochs.size()])) {
        ::close(master);
        return;
      }
      ++replay->sent;
    }
    struct pollfd p = {master, POLLIN, 0};
    const int n = ::poll(&p, 1, PollMs(*replay));
    if (n > 0 && (p.revents & POLLIN)) {
      char drop[256];
      while (::read(master, drop, sizeof drop) > 0) {
      }
    }
    if (n > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) break;
  }
  ::close(master);
}

}  // namespace

std::vector<std::string> SplitEpochs(const std::string& log) {
  std::vector<std::string> epochs;
  std::string first;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    const std::string type = TypeOf(line);
    if (first.empty()) first = type;
    if (epochs.empty() || (!type.empty() && type == first)) epochs.emplace_back();
    epochs.back() += line + "\r\n";
  }
  return epochs;
}

std::shared_ptr<SerialPort> OpenReplayPort(int port, const std::string& devicePath, DWORD* error) {
  std::string host;
  if (ResolveDevicePath(Utf8ToWide(devicePath), false, host) != ERROR_SUCCESS) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // A regular file only, opened without waiting: a pipe in the log's place
  // is a log that cannot be read, never a start-up held for its writer.
  std::string bytes;
  std::vector<std::string> epochs;
  if (files::ReadRegular(host, bytes) == 0) epochs = SplitEpochs(bytes);
  if (epochs.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  std::shared_ptr<SerialPort> obj = SerialPort::Open(port, name, error);
  if (!obj) {
    ::close(master);
    return nullptr;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  auto replay = std::make_shared<Replay>();
  replay->port = obj;
  replay->perSecond = ReplaySpeed();
  replay->start = clock::TickMs64();
  replay->releasesAtOpen = g_releases.load();
  {
    std::lock_guard<std::mutex> hold(g_replaysLock);
    g_replays.push_back(replay);
  }
  std::thread(Feed, master, std::move(epochs), replay).detach();
  return obj;
}

void PaceReplaysByScript(bool on) {
  g_released.store(clock::TickMs64());
  g_paced.store(on);
}

void ReleaseReplays() {
  g_released.store(clock::TickMs64());
  ++g_releases;
}

bool ReplaysSettled() {
  std::lock_guard<std::mutex> hold(g_replaysLock);
  for (auto it = g_replays.begin(); it != g_replays.end();) {
    std::shared_ptr<Replay> r = it->lock();
    std::shared_ptr<SerialPort> port = r ? r->port.lock() : nullptr;
    if (!port) {
      it = g_replays.erase(it);
      continue;
    }
    if (r->sent.load() < DueEpochs(*r)) return false;
    DWORD in = 0, out = 0;
    port->QueueStatus(in, out);
    if (in != 0 || !port->ReaderIdle()) return false;
    ++it;
  }
  return true;
}

}  // namespace serial
}  // namespace platform

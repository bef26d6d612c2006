/*
 * ProgramBench.h — what the benchmarks that run the device program as a
 * child share: the folder of the built programs, the demo device's root,
 * starting a child with extra environment entries and one boot timed from
 * exec to exit with its peak RSS.
 */
#ifndef CORVANE_BENCH_PROGRAMBENCH_H
#define CORVANE_BENCH_PROGRAMBENCH_H

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace programbench {

// The folder of the running benchmark, where the programs are built too.
inline std::string BinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// CORVANE_DEVICE_ROOT or the source tree's ./device, which ./run lays out.
inline std::string DeviceRoot() {
  const char* env = std::getenv("CORVANE_DEVICE_ROOT");
  return env ? env : BinDir() + "/../../device";
}

// Starts argv[0] (a path) with argv and the extra "NAME=value" entries;
// the child's pid, -1 when it could not be made.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct BootTimes {
  double firstPage = -1;  // seconds from exec to the texts (the first page, or the key); -1: none
  double exit = 0;        // seconds from exec to the end
  long rssKb = 0;         // the child's peak RSS (wait4)
  std::string texts;
};

// One run of argv to its end; false when the child could not be started or
// did not exit with status 0.  With `pipe` (a FIFO the child's key script
// writes its texts into), the texts are read as they come and the moment
// they arrive is firstPage.
inline bool Boot(const std::vector<std::string>& argv, const std::string& pipe, BootTimes* t) {
  const auto start = Clock::now();
  const pid_t pid = Spawn(argv);
  if (pid < 0) return false;
  int status = 0;
  struct rusage usage {};
  bool ended = false;
  const int fd = pipe.empty() ? -1 : open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  // Until the writer has come and gone (or the child ended without it).
  while (fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      if (t->firstPage < 0 && (p.revents & POLLIN)) t->firstPage = Since(start);
      char buf[4096];
      ssize_t got;
      while ((got = read(fd, buf, sizeof buf)) > 0) t->texts.append(buf, static_cast<size_t>(got));
      if (got == 0 && t->firstPage >= 0) break;  // the writer closed
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
  }
  if (fd >= 0) close(fd);
  if (!ended && wait4(pid, &status, 0, &usage) != pid) return false;
  t->exit = Since(start);
  t->rssKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace programbench

#endif  // CORVANE_BENCH_PROGRAMBENCH_H

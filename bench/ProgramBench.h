/*
 * ProgramBench.h — what the benchmarks that run the device program as a
 * child share: the folder of the built programs, the demo device's root,
 * starting a child with extra environment entries, one boot timed from
 * exec to exit with its peak RSS, and a run whose key script marks steps
 * with the resident set at each.
 */
#ifndef CORVANE_BENCH_PROGRAMBENCH_H
#define CORVANE_BENCH_PROGRAMBENCH_H

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What the child's key script wrote at one "texts" step into the pipe, and
// its resident set when the writing began.
struct Mark {
  long rssKb = 0;
  std::string texts;
};

// The process's VmRSS in kB; -1 when it cannot be read.
inline long RssKb(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!status) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(status);
  return kb;
}

// Runs argv to its end while reading `pipe` (a FIFO its key script writes
// its texts into, step after step): one mark a step.  The child's wait
// status; -1 when it could not be started.
inline int RunMarked(const std::vector<std::string>& argv, const std::string& pipe, std::vector<Mark>* marks) {
  const pid_t pid = Spawn(argv);
  if (pid < 0) return -1;
  int status = 0;
  bool ended = false, inMark = false;
  int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  while (!ended && fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[4096];
      ssize_t got;
      while ((got = read(fd, buf, sizeof buf)) > 0) {
        if (!inMark) marks->push_back({RssKb(pid), ""});  // the writer is at its texts
        inMark = true;
        marks->back().texts.append(buf, static_cast<size_t>(got));
      }
      if (got == 0 && inMark) {  // the writer closed: ready for the next step
        inMark = false;
        close(fd);
        fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      }
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (fd >= 0) close(fd);
  if (!ended) waitpid(pid, &status, 0);
  return status;
}

}  // namespace programbench

#endif  // CORVANE_BENCH_PROGRAMBENCH_H

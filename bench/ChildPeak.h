/*
 * ChildPeak.h — what the benchmarks that measure a piece of work's peak
 * memory share: the work run in a child process forked for it (so each
 * run starts from the same memory and its peak is its own), with the
 * child's answer, its peak resident set (wait4) and its time from fork to
 * exit, and the peak of a child that does nothing, to subtract.
 */
#ifndef CORVANE_BENCH_CHILDPEAK_H
#define CORVANE_BENCH_CHILDPEAK_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace childpeak {

// Runs work in a child; its answer comes back through a pipe.  peakKb: the
// child's peak resident memory.  False when the child could not run or
// did not end normally with its answer.
inline bool InChild(const std::function<long long()>& work, long long& answer, long& peakKb, double& seconds) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const long long value = work();
    const ssize_t ignored = write(fds[1], &value, sizeof value);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  answer = -2;
  const bool got = ::read(fds[0], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakKb = usage.ru_maxrss;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak resident memory of a child that does nothing (measured once; 0
// when it could not be): what every child has before its work.
inline long IdleChildKb() {
  static long kb = -1;
  if (kb < 0) {
    long long answer = 0;
    double seconds = 0;
    if (!InChild([] { return 0LL; }, answer, kb, seconds)) kb = 0;
  }
  return kb;
}

}  // namespace childpeak

#endif  // CORVANE_BENCH_CHILDPEAK_H

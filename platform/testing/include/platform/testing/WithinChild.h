// Test support: runs a piece of work in a forked child and waits for it a
// bounded time, so a fault that makes the work block for good (an open
// waiting on a named pipe's writer) fails the test instead of holding the
// suite until its time-out.
//
// Callers: tests of readers that must never wait on what is not a file.
// The child shares nothing back but its answer (0..255); gtest assertions
// belong in the parent.  Runs on the test's main thread.
#ifndef PLATFORM_TESTING_WITHINCHILD_H
#define PLATFORM_TESTING_WITHINCHILD_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace platform {
namespace testing {

// The work's answer, or -1 when the child did not end within ms (it is
// then killed) or did not end by itself.
inline int InChildWithin(int ms, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(work() & 0xFF);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_WITHINCHILD_H

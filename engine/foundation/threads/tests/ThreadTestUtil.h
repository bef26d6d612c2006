/*
 * ThreadTestUtil.h — waiting helpers for the engine's thread tests: every
 * wait is on a condition with a time-out, never a fixed sleep.
 */
#ifndef SDE_TESTS_THREADTESTUTIL_H
#define SDE_TESTS_THREADTESTUTIL_H

#include <chrono>
#include <functional>
#include <thread>

namespace sdetest {

/* Polls `done` until it holds or `timeoutMs` pass; true when it held. */
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace sdetest

#endif  // SDE_TESTS_THREADTESTUTIL_H

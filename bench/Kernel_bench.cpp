// Cost of the platform layer's synchronisation: uncontended critical
// sections and waits (all waitable objects share one lock), and an event
// round trip between two threads (the GNSS reader → GUI hand-off pattern).

#include <benchmark/benchmark.h>

#include "platform/Kernel.h"

namespace {

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSectionEnterLeave);

void BM_WaitSignalledManualEvent(benchmark::State& state) {
  // Manual-reset and created signalled, so a zero-timeout wait succeeds at once and leaves it set
  // for the next iteration.
  HANDLE ev = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(WaitForSingleObject(ev, 0));
  CloseHandle(ev);
}
// Runs with 1, 2 and 4 threads; each creates its own event, so what they contend for is the lock
// shared by all waitable objects.
BENCHMARK(BM_WaitSignalledManualEvent)->ThreadRange(1, 4);

void BM_MutexWaitRelease(benchmark::State& state) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_MutexWaitRelease);

struct PingPong {
  HANDLE ping, pong;
};

DWORD Ponger(LPVOID p) {
  auto* pp = static_cast<PingPong*>(p);
  // The stop request is tested only after a wake-up, so a blocked thread needs one more ping to
  // leave.
  while (WaitForSingleObject(pp->ping, INFINITE) == WAIT_OBJECT_0 && !platform::ThreadStopRequested())
    SetEvent(pp->pong);
  return 0;
}

void BM_EventRoundTrip(benchmark::State& state) {
  // Both events are auto-reset and start unsignalled: each wait consumes one signal, which keeps
  // the two threads in strict turns.
  PingPong pp{CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  HANDLE t = CreateThread(nullptr, 0, Ponger, &pp, 0, nullptr);
  for (auto _ : state) {
    SetEvent(pp.ping);
    WaitForSingleObject(pp.pong, INFINITE);
  }
  TerminateThread(t, 0);
  // Wakes Ponger from its infinite wait so it can see the stop; the join must precede closing the
  // handles, since it uses pp on this stack.
  SetEvent(pp.ping);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(pp.ping);
  CloseHandle(pp.pong);
}
BENCHMARK(BM_EventRoundTrip);

}  // namespace

BENCHMARK_MAIN();

// Threads, waits and synchronisation objects of the platform layer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Kernel.h"

namespace {

// Checks the Win32-style events, mutexes, semaphores, threads, critical sections and interlocked
// calls from platform/Kernel.h. Handle closes what a test creates, Start launches a routine on a
// platform thread, and WaitOn is the routine for threads that just block on one object. The usual
// path is to start a thread, signal the object it waits for, then wait on the thread's own handle,
// which becomes signalled when the routine ends. Results a thread leaves in a context struct are
// read once that wait has succeeded, so the plain fields need no lock.
constexpr DWORD kLong = 5000;  // generous bound for things that must happen

// Closes a handle at scope end.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    // Null is skipped, so the result of a failed create can be wrapped and then reported by the
    // test's own check.
    if (h) CloseHandle(h);
  }
  // Template deduction ignores this conversion, so calls to Start cast to HANDLE first. Ownership
  // stays here: copies in arrays such as both[] go stale when the Handle leaves scope.
  operator HANDLE() const { return h; }
};

// Starts fn on a platform thread; fn is a captureless callable taking the
// context pointer.
template <class Ctx>
HANDLE Start(DWORD (*fn)(LPVOID), Ctx* ctx, DWORD flags = 0, DWORD* id = nullptr) {
  HANDLE h = CreateThread(nullptr, 0, fn, ctx, flags, id);
  // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions returning
  // void.
  EXPECT_NE(h, nullptr);
  return h;
}

// The exit code becomes 1 for a satisfied wait and 0 for any other result. The wait has no time
// limit, so a test must signal the object to let the thread end.
DWORD WaitOn(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE) == WAIT_OBJECT_0 ? 1 : 0; }

TEST(KernelWait, TimesOutNoEarlierThanAsked) {
  // Nothing ever sets this event, so both waits below can only end by timing out.
  Handle ev(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(ev, 120), WAIT_TIMEOUT);
  auto waited = std::chrono::steady_clock::now() - t0;
  // The bound is one millisecond under the 120 asked, which tolerates rounding between two clocks.
  // There is no upper bound, as a busy machine may wake the thread late.
  EXPECT_GE(waited, std::chrono::milliseconds(119));
}

TEST(KernelWait, InvalidAndClosedHandlesFail) {
  // A raw handle, since the test closes it itself and a Handle would close it a second time.
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(ev));
  // Clearing the last error first proves that the code read afterwards was set by the failing call
  // and is not a leftover.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(ev));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(ev));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(KernelEvent, AutoResetWakesExactlyOneOfTwoWaiters) {
  Handle ev(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  Handle t1(Start(WaitOn, static_cast<HANDLE>(ev)));
  Handle t2(Start(WaitOn, static_cast<HANDLE>(ev)));
  HANDLE both[2] = {t1, t2};
  // It does not matter whether the threads are waiting yet: an auto-reset event stays set until
  // one wait takes it.
  ASSERT_TRUE(SetEvent(ev));
  DWORD first = WaitForMultipleObjects(2, both, FALSE, kLong);
  ASSERT_LT(first, WAIT_OBJECT_0 + 2);
  // Either thread may win. If first is index 0, 1 - 0 selects both[1]; if it is 1, both[0].
  HANDLE other = both[1 - (first - WAIT_OBJECT_0)];
  EXPECT_EQ(WaitForSingleObject(other, 100), WAIT_TIMEOUT) << "one SetEvent released both waiters";
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT) << "the released waiter did not reset the event";
  // Besides proving the event can be used again, this lets the second thread finish before its
  // event is closed.
  ASSERT_TRUE(SetEvent(ev));
  EXPECT_EQ(WaitForSingleObject(other, kLong), WAIT_OBJECT_0);
}

TEST(KernelEvent, ManualResetWakesAllAndStaysSet) {
  Handle ev(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  Handle t1(Start(WaitOn, static_cast<HANDLE>(ev)));
  Handle t2(Start(WaitOn, static_cast<HANDLE>(ev)));
  HANDLE both[2] = {t1, t2};
  // A thread that reaches its wait after this call still gets through, because a manual-reset
  // event stays set until ResetEvent.
  ASSERT_TRUE(SetEvent(ev));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(ev));
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
}

TEST(KernelEvent, PulseReleasesWaitersAndLeavesEventReset) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    Handle ev(CreateEvent(nullptr, manual, FALSE, nullptr));
    ASSERT_TRUE(PulseEvent(ev));  // nobody waiting: nothing is kept
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);

    // A pulse sent before this thread reaches its wait is lost, so a single pulse would make the
    // test depend on timing.
    Handle t(Start(WaitOn, static_cast<HANDLE>(ev)));
    // Pulse until the waiter has been caught waiting and released.
    DWORD r = WAIT_TIMEOUT;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
    while (r == WAIT_TIMEOUT && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(EventModify(ev, EVENT_PULSE));
      // The short wait paces the loop and also detects the release, since the thread ends as soon
      // as a pulse catches it.
      r = WaitForSingleObject(t, 5);
    }
    EXPECT_EQ(r, WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    // Code 1 shows that WaitOn saw WAIT_OBJECT_0 and did not end through a failed wait.
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
  }
}

TEST(KernelEvent, NamedEventIsSharedBetweenOpens) {
  Handle a(CreateEvent(nullptr, FALSE, FALSE, L"KernelTestNamed"));
  ASSERT_NE(a.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  Handle b(CreateEvent(nullptr, TRUE, TRUE, L"KernelTestNamed"));  // flags of the existing event apply
  ASSERT_NE(b.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // This open asked for an event that is already set. The timeout shows that the existing, unset
  // state was kept.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  Handle c(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"KernelTestNamed"));
  ASSERT_NE(c.h, nullptr);

  // The thread waits through b and is released through c, which works only if both handles name
  // one object.
  Handle t(Start(WaitOn, static_cast<HANDLE>(b)));
  ASSERT_TRUE(SetEvent(c));
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);

  SetLastError(0);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"KernelTestNoSuchEvent"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateMutex(nullptr, FALSE, L"KernelTestNamed"), nullptr) << "name taken by another kind";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(KernelEvent, NameIsFreedWhenLastHandleCloses) {
  // Created set, so if the name outlived its handle, the zero wait on b below would succeed
  // instead of timing out.
  HANDLE a = CreateEvent(nullptr, TRUE, TRUE, L"KernelTestTransient");
  ASSERT_TRUE(CloseHandle(a));
  Handle b(CreateEvent(nullptr, TRUE, FALSE, L"KernelTestTransient"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

struct MutexCtx {
  HANDLE mutex;
  HANDLE done;
  DWORD waitResult = 0;
  // Starts as TRUE, the opposite of what the first run expects, so the check passes only if the
  // thread really stored its result.
  BOOL released = TRUE;
  DWORD error = 0;
};

TEST(KernelMutex, OwnershipIsRecursiveAndOnlyTheOwnerReleases) {
  // Created already owned, which counts as one; the wait below makes it two, so two releases are
  // needed to free it.
  Handle m(CreateMutex(nullptr, TRUE, nullptr));
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner takes it again: count 2

  MutexCtx ctx{m, nullptr};
  // Releases first, while not the owner, and only then tries to take the mutex. If it gets it, it
  // gives it back, so the thread never ends as owner and abandons it.
  auto tryTakeAndRelease = [](LPVOID p) -> DWORD {
    auto* c = static_cast<MutexCtx*>(p);
    c->released = ReleaseMutex(c->mutex);
    // The last error is kept per thread, so it has to be read here, before the next call, and
    // handed back through the context.
    c->error = GetLastError();
    c->waitResult = WaitForSingleObject(c->mutex, 0);
    if (c->waitResult == WAIT_OBJECT_0) ReleaseMutex(c->mutex);
    return 0;
  };
  auto runOther = [&] {
    Handle t(Start(+tryTakeAndRelease, &ctx));
    ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  };

  runOther();
  EXPECT_FALSE(ctx.released);
  EXPECT_EQ(ctx.error, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(ctx.waitResult, WAIT_TIMEOUT);

  // The count goes from 2 to 1, so the other thread must still be shut out.
  ASSERT_TRUE(ReleaseMutex(m));
  runOther();
  EXPECT_EQ(ctx.waitResult, WAIT_TIMEOUT) << "one release of two freed the mutex";

  ASSERT_TRUE(ReleaseMutex(m));
  runOther();
  EXPECT_EQ(ctx.waitResult, WAIT_OBJECT_0);

  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(KernelMutex, OwnerThatEndsAbandonsIt) {
  struct Case {
    const char* legend;
    DWORD (*body)(LPVOID);
  };
  const Case cases[] = {
      {"returns", [](LPVOID p) -> DWORD { return WaitForSingleObject(p, 0) == WAIT_OBJECT_0 ? 5 : 0; }},
      {"calls ExitThread",
       [](LPVOID p) -> DWORD {
         // ExitThread does not return, so code 5 means the mutex was taken and the thread left
         // this way; 0 means the wait failed.
         if (WaitForSingleObject(p, 0) == WAIT_OBJECT_0) ExitThread(5);
         return 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Handle m(CreateMutex(nullptr, FALSE, nullptr));
    Handle t(Start(c.body, static_cast<HANDLE>(m)));
    ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(WaitForSingleObject(m, kLong), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m)) << "the thread that saw WAIT_ABANDONED owns the mutex";
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(ReleaseMutex(m));
  }

  // A thread not made by CreateThread abandons its mutexes too.
  Handle m(CreateMutex(nullptr, FALSE, nullptr));
  // The lambda never releases the mutex. join makes sure the thread has ended before the main
  // thread waits for it.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, kLong), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
}

TEST(KernelSemaphore, CountsUpToItsMaximum) {
  SetLastError(0);
  // An initial count of 3 above a maximum of 2 is refused, as is a maximum of 0 below.
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateSemaphore(nullptr, 0, 0, nullptr), nullptr);

  Handle s(CreateSemaphore(nullptr, 2, 3, nullptr));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

  LONG previous = -1;
  // Both units were taken above, so the previous count is 0 and the new one is 2.
  ASSERT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous)) << "2 + 2 passes the maximum of 3";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  ASSERT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2) << "a refused release changed the count";

  // A waiting thread is released by a post.
  Handle empty(CreateSemaphore(nullptr, 0, 1, nullptr));
  Handle t(Start(WaitOn, static_cast<HANDLE>(empty)));
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(ReleaseSemaphore(empty, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
}

TEST(KernelWait, WaitAnyTakesOnlyTheLowestSignalledObject) {
  // All three are auto-reset, so each successful wait uses up one event: index 1 first, then 2,
  // then nothing is left and the wait times out.
  Handle e0(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  Handle e1(CreateEvent(nullptr, FALSE, TRUE, nullptr));
  Handle e2(CreateEvent(nullptr, FALSE, TRUE, nullptr));
  HANDLE hs[3] = {e0, e1, e2};
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 2) << "e2 must still be set";
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 30), WAIT_TIMEOUT);

  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(0, hs, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(KernelWait, WaitAllTakesEverythingAtOnceOrNothing) {
  Handle a(CreateEvent(nullptr, FALSE, TRUE, nullptr));
  Handle s(CreateSemaphore(nullptr, 1, 1, nullptr));
  Handle late(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  HANDLE hs[3] = {a, s, late};
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 20), WAIT_TIMEOUT);
  // This check itself resets a, so it has to be set again before the thread's wait-all.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all consumed an object";
  ASSERT_TRUE(SetEvent(a));

  // Only a pointer to hs is passed, so the array in this frame must outlive the thread's wait; the
  // ASSERT below stops the test if the thread has not ended.
  struct Ctx {
    HANDLE* hs;
  } ctx{hs};
  Handle t(Start(+[](LPVOID p) -> DWORD {
                   return WaitForMultipleObjects(3, static_cast<Ctx*>(p)->hs, TRUE, INFINITE);
                 },
                 &ctx));
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(late));
  ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  // 99 cannot be mistaken for WAIT_OBJECT_0, so the check fails if no exit code was stored.
  DWORD code = 99;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // The successful wait-all reset the auto-reset event and took the semaphore's one unit, while
  // the manual-reset event stays set.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(late, 0), WAIT_OBJECT_0);

  // The same object twice in a wait-all is refused as a bad parameter.
  HANDLE dup[2] = {a, a};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, dup, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

struct ThreadCtx {
  HANDLE gate;
  DWORD seenId = 0;
  // Atomic because a test reads it while the thread still exists and has not finished.
  std::atomic<int> ran{0};
};

TEST(KernelThread, ExitCodeAndIdAndWaitOnHandle) {
  ThreadCtx ctx;
  Handle gate(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  ctx.gate = gate;
  DWORD id = 0;
  // The gate holds the routine open, so STILL_ACTIVE and the timeout below are seen while it is
  // certainly unfinished.
  Handle t(Start(+[](LPVOID p) -> DWORD {
                   auto* c = static_cast<ThreadCtx*>(p);
                   c->seenId = GetCurrentThreadId();
                   WaitForSingleObject(c->gate, INFINITE);
                   return 42;
                 },
                 &ctx, 0, &id));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  SetEvent(gate);
  ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ctx.seenId, id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST(KernelThread, CreatedSuspendedRunsOnlyAfterResume) {
  ThreadCtx ctx;
  Handle t(Start(+[](LPVOID p) -> DWORD { return ++static_cast<ThreadCtx*>(p)->ran; }, &ctx, CREATE_SUSPENDED));
  // Both calls return the count before the change. Created at 1, the thread goes to 2 here and
  // back to 1 on the first resume, so it stays stopped; the second resume returns 1, reaches 0 and
  // lets it run.
  EXPECT_EQ(SuspendThread(t), 1u);
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(ctx.ran.load(), 0);
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.ran.load(), 1);
  EXPECT_EQ(SuspendThread(t), 0xFFFFFFFFu) << "a thread that has run cannot be suspended";
}

TEST(KernelThread, TerminateIsACooperativeStop) {
  // The sleep has no end, so TerminateThread must both raise the stop request and wake the
  // sleeper; the loop then sees the request and the routine returns by itself.
  Handle t(Start(+[](LPVOID) -> DWORD {
                   while (!platform::ThreadStopRequested()) Sleep(INFINITE);
                   return 1;
                 },
                 static_cast<void*>(nullptr)));
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateThread(t, 99));
  ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 99u) << "the TerminateThread code replaces the routine's result";
  EXPECT_FALSE(platform::ThreadStopRequested()) << "only the target thread is asked to stop";

  // A suspended thread that is terminated never runs its routine.
  ThreadCtx ctx;
  Handle s(Start(+[](LPVOID p) -> DWORD { return ++static_cast<ThreadCtx*>(p)->ran; }, &ctx, CREATE_SUSPENDED));
  ASSERT_TRUE(TerminateThread(s, 7));
  ASSERT_EQ(WaitForSingleObject(s, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.ran.load(), 0);
  ASSERT_TRUE(GetExitCodeThread(s, &code));
  EXPECT_EQ(code, 7u);
}

TEST(KernelThread, PrioritiesAreRecorded) {
  Handle gate(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  Handle t(Start(WaitOn, static_cast<HANDLE>(gate)));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  // The eight relative priorities, 0 to 7, sit at 248 to 255 on the Windows CE scale, where lower
  // is more urgent. Normal is 3, giving 251, and lowest is 5, giving 253.
  EXPECT_EQ(CeGetThreadPriority(t), 251);
  ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(CeGetThreadPriority(t), 253);
  ASSERT_TRUE(CeSetThreadPriority(GetCurrentThread(), 100));
  EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 100);
  // 8 is one past the last relative priority, and 256 below is one past the end of the 0 to 255
  // scale.
  EXPECT_FALSE(SetThreadPriority(t, 8));
  EXPECT_FALSE(CeSetThreadPriority(t, 256));
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
}

TEST(KernelCriticalSection, RecursiveAndMutuallyExclusive) {
  struct Ctx {
    CRITICAL_SECTION cs;
    long counter = 0;  // plain on purpose: only the section protects it
  } ctx;
  InitializeCriticalSection(&ctx.cs);
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<HANDLE> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(Start(+[](LPVOID p) -> DWORD {
                              auto* c = static_cast<Ctx*>(p);
                              for (int r = 0; r < kRounds; ++r) {
                                EnterCriticalSection(&c->cs);
                                EnterCriticalSection(&c->cs);  // recursion must not deadlock
                                // The read and the write lie on either side of the inner leave. If
                                // that leave gave up the section, other threads could get in
                                // between and increments would be lost, leaving the total under 8
                                // × 20000 = 160000.
                                long v = c->counter;
                                LeaveCriticalSection(&c->cs);
                                c->counter = v + 1;  // still held once
                                LeaveCriticalSection(&c->cs);
                              }
                              return 0;
                            },
                            &ctx));
  }
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, 60000), WAIT_OBJECT_0);
  for (HANDLE h : threads) CloseHandle(h);
  EXPECT_EQ(ctx.counter, static_cast<long>(kThreads) * kRounds);

  // TryEnter: the owner gets in again, another thread does not.
  ASSERT_TRUE(TryEnterCriticalSection(&ctx.cs));
  EXPECT_TRUE(TryEnterCriticalSection(&ctx.cs));
  BOOL other = TRUE;
  // A separate thread is needed because the owner would simply enter again; join makes the result
  // safe to read.
  std::thread([&] { other = TryEnterCriticalSection(&ctx.cs); }).join();
  EXPECT_FALSE(other);
  // Two leaves match the two successful tries; after only one, the thread below would still be
  // refused.
  LeaveCriticalSection(&ctx.cs);
  LeaveCriticalSection(&ctx.cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&ctx.cs);
    if (other) LeaveCriticalSection(&ctx.cs);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&ctx.cs);
}

TEST(KernelInterlocked, ReturnValuesFollowTheDeviceConvention) {
  volatile LONG v = 5;
  // Increment and decrement return the new value, while the exchange calls return the old one:
  // adding 10 to 5 returns 5 and leaves 15, which the next exchange returns.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 15);
  // The new value comes before the comparand: v is 1, not 2, so 9 is not stored.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1) << "no match: unchanged, old value returned";
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
  int a = 0, b = 0;
  PVOID volatile p = &a;
  // p holds &a and the comparand is &b, so nothing is stored, and the exchange below still finds
  // &a.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(p, &b);
}

}  // namespace

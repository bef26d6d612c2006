/*
 * COSThread_test.cpp — starting, prioritising and joining a platform
 * thread.
 */
#include "sde/COSThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/Kernel.h"

namespace {

// A thread body that stops halfway. Stage 1 means it has started, and stage 2 that go was
// signalled or the ten-second wait ran out, so a test can tell whether Close really waited.
struct Job {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> stage{0};
  ~Job() { CloseHandle(go); }
  static unsigned int Run(void* p) {
    Job* job = static_cast<Job*>(p);
    job->stage = 1;
    WaitForSingleObject(job->go, 10000);
    job->stage = 2;
    return 0;
  }
};

TEST(COSThread, StartsPrioritisesAndWaitsForTheEnd) {
  Job job;
  sde::COSThread thread;
  EXPECT_EQ(thread.GetHandle(), nullptr);
  ASSERT_EQ(thread.Start(&Job::Run, &job), 1);
  EXPECT_EQ(thread.Start(&Job::Run, &job), 0) << "one thread at a time";

  struct {
    int level, priority;
  } levels[] = {{-1, THREAD_PRIORITY_BELOW_NORMAL},
                {1, THREAD_PRIORITY_ABOVE_NORMAL},
                {5, THREAD_PRIORITY_NORMAL},
                {0, THREAD_PRIORITY_NORMAL}};
  // The thread is still blocked on go, so its priority is read back while it is alive.
  for (const auto& l : levels) {
    EXPECT_EQ(thread.SetPriority(l.level), 1);
    EXPECT_EQ(GetThreadPriority(thread.GetHandle()), l.priority) << l.level;
  }

  // Must come before Close, which would otherwise sit out the body's ten-second wait.
  SetEvent(job.go);
  thread.Close();  // waits for the end
  EXPECT_EQ(job.stage.load(), 2);
  EXPECT_EQ(thread.GetHandle(), nullptr);
  thread.Close();  // nothing left to close

  // The destructor joins a thread still running.
  Job second;
  {
    sde::COSThread t2;
    ASSERT_EQ(t2.Start(&Job::Run, &second), 1);
    // Lets the body finish; the destructor at the end of this block then waits for it, so stage 2
    // is certain afterwards.
    SetEvent(second.go);
  }
  EXPECT_EQ(second.stage.load(), 2);
}

}  // namespace

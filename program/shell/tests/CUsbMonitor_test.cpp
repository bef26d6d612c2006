/*
 * CUsbMonitor_test.cpp — the USB monitor: the cable event posts 1086 with
 * lParam 1 and sets the flag; without the event, Stop ends the thread and
 * nothing is posted; a second Start does not start a second thread.
 */
#include "CUsbMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CSysMonitor.h"
#include "platform/Kernel.h"

namespace {

std::atomic<int> g_posts{0};
std::atomic<long> g_lParam{-1};

void CountPost(UINT message, WPARAM, LPARAM lParam) {
  if (message != UM_EXIT_PROGRAM) return;
  g_lParam.store(static_cast<long>(lParam));
  g_posts.fetch_add(1);
}

class UsbMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_posts = 0;
    g_lParam = -1;
    CSysMonitor::SetPoster(&CountPost);
  }
  void TearDown() override { CSysMonitor::SetPoster(nullptr); }
};

// Waits for a condition the monitor's thread makes true (bounded).
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST_F(UsbMonitorTest, CablePostsRestartAndSetsTheFlag) {
  CUsbMonitor usb;
  ASSERT_TRUE(usb.Start());
  ASSERT_TRUE(usb.Start()) << "a second start keeps the one thread";
  HANDLE cable = OpenEvent(0, FALSE, L"USB_PLUGIN_EVENT");
  ASSERT_NE(cable, nullptr);
  SetEvent(cable);
  ASSERT_TRUE(WaitFor([] { return g_posts.load() > 0; }));
  EXPECT_EQ(g_lParam.load(), 1);
  usb.Stop();
  EXPECT_TRUE(usb.IsUsbPlugged());
  EXPECT_EQ(g_posts.load(), 1);
  CloseHandle(cable);
}

TEST_F(UsbMonitorTest, StopWithoutCable) {
  CUsbMonitor usb;
  ASSERT_TRUE(usb.Start());
  usb.Stop();
  EXPECT_FALSE(usb.IsRunning());
  EXPECT_FALSE(usb.IsUsbPlugged());
  EXPECT_EQ(g_posts.load(), 0);
  usb.Stop();  // stopping twice is harmless
}

}  // namespace

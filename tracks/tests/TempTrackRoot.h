// Test helper for the saved-track tests: a fresh device root in a temporary
// folder (the root is its sub-folder "root"), the track folder made, and the
// platform clock frozen at 2015-04-10 01:58:24 UTC.
#ifndef TRACKS_TESTS_TEMPTRACKROOT_H
#define TRACKS_TESTS_TEMPTRACKROOT_H

#include <filesystem>

#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"

class TempTrackRoot : public platform::testing::DeviceRootTest {
 protected:
  TempTrackRoot() : DeviceRootTest("trailkeep-") {}

  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    SYSTEMTIME st{};
    st.wYear = 2015;
    st.wMonth = 4;
    st.wDay = 10;
    st.wHour = 1;
    st.wMinute = 58;
    st.wSecond = 24;
    platform::clock::SetUtc(st);
    platform::clock::SetManual(true);
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData/Track"));
  }
  void TearDown() override {
    DeviceRootTest::TearDown();
    platform::clock::Reset();
  }
};

#endif  // TRACKS_TESTS_TEMPTRACKROOT_H

// Test support of the shell's tests: a fresh device root per test with the
// settings facade released around it, so each test starts on the defaults.
#ifndef PROGRAM_SHELL_TESTS_SHELLTESTSUPPORT_H
#define PROGRAM_SHELL_TESTS_SHELLTESTSUPPORT_H

#include "CControlCenter.h"
#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"

namespace shelltest {

class ShellTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    CControlCenter::ReleaseInstance();
    device_.Put("ResidentFlash/UserData/Config/.keep", "");
  }
  void TearDown() override {
    CControlCenter::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  CControlCenter& Settings() { return *CControlCenter::Instance(); }
};

}  // namespace shelltest

#endif  // PROGRAM_SHELL_TESTS_SHELLTESTSUPPORT_H

// Test support: a GoogleTest fixture that runs each test in a fresh device
// root, with the file layer's injected faults cleared before and after.
//
// Callers: the file, registry and database tests of the platform and the
// engine. The device root is the sub-folder "root" of the temporary folder,
// so a test can keep files outside the device beside it (device_.base()).
// Runs on the test's main thread.
#ifndef PLATFORM_TESTING_DEVICEROOTTEST_H
#define PLATFORM_TESTING_DEVICEROOTTEST_H

#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"

namespace platform {
namespace testing {

class DeviceRootTest : public ::testing::Test {
 protected:
  // stem: the temporary folder's name before its six random characters.
  explicit DeviceRootTest(const std::string& stem = "corvane-dev-") : device_(stem, "root") {}

  void SetUp() override { platform::faults::Reset(); }
  void TearDown() override { platform::faults::Reset(); }

  TempDeviceRoot device_;
};

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_DEVICEROOTTEST_H

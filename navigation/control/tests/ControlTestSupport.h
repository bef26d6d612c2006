// Test support of the application-control tests: a fresh device root per
// test with the control singletons released around it, and UTF-16LE files.
#ifndef NAVIGATION_CONTROL_TESTS_CONTROLTESTSUPPORT_H
#define NAVIGATION_CONTROL_TESTS_CONTROLTESTSUPPORT_H

#include <string>

#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"

namespace controltest {

// UTF-16LE bytes with a byte-order mark; lines are joined with CR LF.
inline std::string Utf16File(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  for (wchar_t c : text) {
    if (c == L'\n') {
      out += std::string("\r\0\n\0", 4);
      continue;
    }
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

class ControlTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
  }
  void TearDown() override {
    CControlCenter::ReleaseInstance();
    CDeviceControl::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  // Writes a UTF-16 ini file below the device root.
  void PutIni(const std::string& rel, const std::wstring& text) { device_.Put(rel, Utf16File(text)); }
};

}  // namespace controltest

#endif  // NAVIGATION_CONTROL_TESTS_CONTROLTESTSUPPORT_H

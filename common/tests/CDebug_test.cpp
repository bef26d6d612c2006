// Tests of the debug log, in a temporary device root.
#include "CDebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Module.h"
#include "platform/testing/TempDeviceRoot.h"

namespace fs = std::filesystem;

namespace {

class CDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log lives beside the program: \APP\<program>.log.
    wchar_t name[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileName(nullptr, name, MAX_PATH), 0u);
    std::wstring device(name);
    const std::string program(device.begin() + device.rfind(L'\\') + 1, device.begin() + device.rfind(L'.'));
    m_log = fs::path(m_device.root()) / "APP" / (program + ".log");
  }
  void TearDown() override { CDebug::Stop(); }

  std::vector<unsigned char> LogBytes() const {
    std::ifstream in(m_log, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  platform::testing::TempDeviceRoot m_device{"cdebug_test_"};
  fs::path m_log;
};

}  // namespace

TEST_F(CDebugTest, WithoutInitNothingIsWritten) {
  fs::create_directories(fs::path(m_device.root()) / "APP");
  CDebug::LOG(L"never");
  CDebug::Stop();
  CDebug::Log_Rugtime_error(0);
  CDebug::Log_Rugtime_error(1);
  EXPECT_FALSE(fs::exists(m_log));
  EXPECT_TRUE(fs::is_empty(fs::path(m_device.root()) / "APP"));
}

TEST_F(CDebugTest, InitWritesMarkAndLogAppendsUtf16Units) {
  fs::create_directories(fs::path(m_device.root()) / "APP");
  std::ofstream(m_log) << "old contents that Init replaces";
  CDebug::Init();
  EXPECT_EQ(LogBytes(), (std::vector<unsigned char>{0xFF, 0xFE, 0x00, 0x00}));
  CDebug::LOG(L"a");
  CDebug::LOG(L"b");
  CDebug::LOG(nullptr);
  CDebug::LOG(L"");
  // Flushed at every call: readable while the log is open.
  EXPECT_EQ(LogBytes(), (std::vector<unsigned char>{0xFF, 0xFE, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}));

  // A Chinese character and one beyond U+FFFF (a surrogate pair).
  CDebug::LOG(L"\u5730\U0001F600");
  CDebug::Stop();
  CDebug::LOG(L"after stop");
  const std::vector<unsigned char> bytes = LogBytes();
  const std::vector<unsigned char> tail(bytes.begin() + 8, bytes.end());
  EXPECT_EQ(tail, (std::vector<unsigned char>{0x30, 0x57, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST_F(CDebugTest, FailedInitLeavesTheLogClosed) {
  // A folder stands where the log would be: the file cannot be created.
  fs::create_directories(m_log);
  CDebug::Init();
  CDebug::LOG(L"lost");
  EXPECT_TRUE(fs::is_directory(m_log));
  EXPECT_TRUE(fs::is_empty(m_log));
  // A later Init that can create the file works.
  fs::remove(m_log);
  CDebug::Init();
  CDebug::LOG(L"z");
  EXPECT_EQ(LogBytes(), (std::vector<unsigned char>{0xFF, 0xFE, 0x00, 0x00, 0x7A, 0x00}));
}

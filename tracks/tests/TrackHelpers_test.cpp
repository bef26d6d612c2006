// Tests of the track library's path and date-time helpers.
#include "TrackHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/TempDeviceRoot.h"

namespace fs = std::filesystem;

namespace {

// Checks how the path and text helpers treat ordinary, overlong and malformed input. The fixture
// gives the file-system tests a temporary device root holding one folder and one file, which must
// exist before the helpers look up device paths. The plain TrackHelpers tests work on strings
// alone and need no device.
class TrackHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_device.Host("ResidentFlash/UserData/Track"));
    m_device.Put("ResidentFlash/UserData/a.gpx", "x");
  }
  platform::testing::TempDeviceRoot m_device{"trackhelpers_test_"};
};

TEST_F(TrackHelpersTest, CheckDirectoryExist) {
  struct Case {
    const char* legend;
    std::wstring path;
    int result;
  } cases[] = {
      {"existing folder", L"\\ResidentFlash\\UserData\\Track", 1},
      {"other spelling", L"\\residentflash\\USERDATA", 1},
      {"a file", L"\\ResidentFlash\\UserData\\a.gpx", 0},
      {"missing", L"\\ResidentFlash\\Nothing", 0},
      {"260 characters", L"\\" + std::wstring(259, L'x'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(CheckDirectoryExist(c.path), c.result);
  }
}

TEST_F(TrackHelpersTest, PathsOfAnyLength) {
  EXPECT_EQ(GetInitGlobalPath(), L"\\APP");
  // The second argument picks the root: 0 gives \APP, 1 gives \SDMMC.
  EXPECT_EQ(FileAbsolutPath("Log.dat", 0), "\\APP\\Log.dat");
  EXPECT_EQ(FileAbsolutPath("Log.dat", 1), "\\SDMMC\\Log.dat");
  // Longer than the 64-byte buffers once used for it.
  const std::string longName(120, 'L');
  EXPECT_EQ(FileAbsolutPath(longName, 1), "\\SDMMC\\" + longName);
  EXPECT_EQ(FileAbsolutPathW(std::string("\xBA\xBD\xBC\xA3.dat"), 0), L"\\APP\\航迹.dat");
}

TEST(TrackHelpers, TextHelpers) {
  // The preset value shows that a name without a dot leaves the output untouched; with several
  // dots, the last one decides.
  std::wstring ext = L"old";
  EXPECT_EQ(GetFileExtName(L"\\T\\a.b.gpx", ext), 1);
  EXPECT_EQ(ext, L"gpx");
  ext = L"old";
  EXPECT_EQ(GetFileExtName(L"\\T\\noext", ext), 0);
  EXPECT_EQ(ext, L"old");

  std::wstring out;
  ChangeStringToCString(out, "\xBA\xBD\xBC\xA3 T1");
  EXPECT_EQ(out, L"航迹 T1");
  ChangeStringToCString(out, std::string(400, 'a'));
  // Output is cut at 259 characters, so 400 letters lose 141.
  EXPECT_EQ(out.size(), 259u);
}

TEST(TrackHelpers, DateTimeText) {
  SYSTEMTIME st{};
  st.wDayOfWeek = 4;
  // The text carries no milliseconds here, so 123 must survive the parse.
  st.wMilliseconds = 123;
  DTSTR2SYS(L"2014-05-01T08:30:15Z", st);
  EXPECT_EQ(st.wYear, 2014);
  EXPECT_EQ(st.wMonth, 5);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wHour, 8);
  EXPECT_EQ(st.wMinute, 30);
  EXPECT_EQ(st.wSecond, 15);
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wMilliseconds, 123);
  DTSTR2SYS(L"2015-06-02T09:31:16.250+08:00", st);
  EXPECT_EQ(st.wSecond, 16);
  const SYSTEMTIME before = st;
  // A space in place of the T is rejected, leaving year 2015 and hour 9 from the previous parse.
  DTSTR2SYS(L"2016-01-01 10:00:00", st);
  EXPECT_EQ(st.wYear, before.wYear);
  EXPECT_EQ(st.wHour, before.wHour);
}

}  // namespace

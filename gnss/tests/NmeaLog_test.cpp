// The raw receiver log.
#include "NmeaLog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"

#include "TempDevice.h"

namespace {

TEST(NmeaLogTest, WritesExactBytesAndFlushesAfter1024) {
  TempDevice dev;
  dev.Put("APP/Nmealog.txt", "old\n");
  ASSERT_TRUE(OpenNmeaLog(nullptr, false));
  std::string bytes;
  for (int i = 0; i < 1025; ++i) bytes += static_cast<char>(i * 7);
  WriteNmeaLog(reinterpret_cast<const BYTE*>(bytes.data()), 1000);
  EXPECT_EQ(NmeaLogUnflushedBytes(), 1000u);
  WriteNmeaLog(reinterpret_cast<const BYTE*>(bytes.data()) + 1000, 25);
  EXPECT_EQ(NmeaLogUnflushedBytes(), 0u);  // 1025 > 1024: flushed, count restarted
  WriteNmeaLog(reinterpret_cast<const BYTE*>("\r\n"), 2);
  EXPECT_EQ(NmeaLogUnflushedBytes(), 2u);
  CloseNmeaLog();
  EXPECT_EQ(dev.Read("APP/Nmealog.txt"), "old\n" + bytes + "\r\n");  // appended
  WriteNmeaLog(reinterpret_cast<const BYTE*>("x"), 1);  // closed: nothing
  EXPECT_EQ(dev.Read("APP/Nmealog.txt").size(), 4u + 1025u + 2u);
}

// The log reaches the disk once more than 1024 bytes wait: the flush is
// seen as a sync of the log file by the file layer, with every byte written
// in the file whether flushed or not.
TEST(NmeaLogTest, FlushesOnlyPastTheLimit) {
  struct Case {
    DWORD first, second;  // two writes
    int syncsAfterFirst, syncsAfterSecond;
  };
  const Case cases[] = {
      {1023, 0, 0, 0}, {1024, 0, 0, 0}, {1025, 0, 1, 1},
      {1000, 23, 0, 0}, {1000, 24, 0, 0}, {1000, 25, 0, 1},
      {1025, 1, 1, 1},  // the count restarts after a flush
  };
  std::string bytes;
  for (int i = 0; i < 2100; ++i) bytes += static_cast<char>('A' + i % 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
    TempDevice dev;
    ASSERT_TRUE(OpenNmeaLog(nullptr, false));
    platform::faults::Reset();
    WriteNmeaLog(reinterpret_cast<const BYTE*>(bytes.data()), c.first);
    EXPECT_EQ(platform::faults::SyncCount(L"\\APP\\Nmealog.txt"), c.syncsAfterFirst);
    EXPECT_EQ(dev.Read("APP/Nmealog.txt"), bytes.substr(0, c.first));
    WriteNmeaLog(reinterpret_cast<const BYTE*>(bytes.data()) + c.first, c.second);
    EXPECT_EQ(platform::faults::SyncCount(L"\\APP\\Nmealog.txt"), c.syncsAfterSecond);
    CloseNmeaLog();
    EXPECT_EQ(dev.Read("APP/Nmealog.txt"), bytes.substr(0, c.first + c.second));
    platform::faults::Reset();
  }
}

TEST(NmeaLogTest, NamesAndMarkerFile) {
  TempDevice dev;
  OpenNmeaLogByMarker();
  EXPECT_FALSE(NmeaLogIsOpen());
  dev.Put("SDMMC/test2.txt", "");
  OpenNmeaLogByMarker();
  ASSERT_TRUE(NmeaLogIsOpen());
  WriteNmeaLog(reinterpret_cast<const BYTE*>("$GP"), 3);
  EXPECT_TRUE(OpenNmeaLog(L"\\SDMMC\\gps_data.log", true));  // same name: stays open
  // A name longer than 29 characters is refused; the open log stays.
  EXPECT_TRUE(OpenNmeaLog(L"a-name-that-is-longer-than-29-chars.txt", false));
  EXPECT_FALSE(dev.Exists("APP/a-name-that-is-longer-than-29-chars.txt"));
  WriteNmeaLog(reinterpret_cast<const BYTE*>("GGA"), 3);
  EXPECT_TRUE(OpenNmeaLog(L"other.txt", false));
  WriteNmeaLog(reinterpret_cast<const BYTE*>("!"), 1);
  CloseNmeaLog();
  EXPECT_EQ(dev.Read("SDMMC/gps_data.log"), "$GPGGA");
  EXPECT_EQ(dev.Read("APP/other.txt"), "!");
  // The stored name is process-wide: give back the default.
  OpenNmeaLog(L"Nmealog.txt", false);
  CloseNmeaLog();
}

}  // namespace

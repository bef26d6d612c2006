// The raw receiver log.
#include "NmeaLog.h"

#include <gtest/gtest.h>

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

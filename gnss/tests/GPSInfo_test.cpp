// The fix record's helpers (its layout is checked at compile time).
#include "GPSInfo.h"

#include <gtest/gtest.h>

TEST(GPSInfoTest, ClearSatGroupsKeepsTheRest) {
  GPSInfo g;
  std::memset(&g, 0x5A, sizeof g);
  GPSClearSatGroups(g);
  EXPECT_EQ(g.gps.usedCount, 0);
  EXPECT_EQ(g.glonass.sats[19].snr, 0);
  EXPECT_EQ(g.beidou.usedPrn[19], 0);
  EXPECT_EQ(g.fixMode, 0x5A5A5A5A);  // outside the groups: untouched
  GPSClear(g);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&g);
  for (size_t i = 0; i < sizeof g; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(GPSInfoTest, FixTimeConvertsToHostCalendarRecord) {
  GPSTm t = {7, 6, 5, 4, 3, 2024, 0, 0, 0};
  struct tm h = GPSTmToTm(t);
  EXPECT_EQ(h.tm_sec, 7);
  EXPECT_EQ(h.tm_min, 6);
  EXPECT_EQ(h.tm_hour, 5);
  EXPECT_EQ(h.tm_mday, 4);
  EXPECT_EQ(h.tm_mon, 3);      // month 1–12 kept as is
  EXPECT_EQ(h.tm_year, 2024);  // full year kept as is
}

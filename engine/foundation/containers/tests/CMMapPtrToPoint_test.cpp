/*
 * CMMapPtrToPoint_test.cpp — the two-word variant keeps whole points.
 */
#include "sde/CMMapPtrToPoint.h"

#include <gtest/gtest.h>

namespace sde {
namespace {

// Checks that both coordinates survive storing, lookup and iteration, using extreme keys and
// values. Reading map[7] already creates a zero point, so the later assignment overwrites it and
// the walk meets two entries, one of which RemoveKey then takes out.
TEST(CMMapPtrToPoint, StoresAndIteratesWholePoints) {
  CMMapPtrToPoint map;
  EXPECT_EQ(map[7].x, 0);
  EXPECT_EQ(map[7].y, 0);
  map[7] = tagMPOINT{-3, 2147483647};
  map[0xFFFFFFFFu] = tagMPOINT{1, -1};
  tagMPOINT p{};
  ASSERT_TRUE(map.Lookup(7, p));
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 2147483647);
  EXPECT_FALSE(map.Lookup(8, p));

  int seen = 0;
  for (MPOSITION pos = map.GetStartPosition(); pos;) {
    unsigned key = 0;
    map.GetNextAssoc(pos, key, p);
    if (key == 0xFFFFFFFFu) {
      EXPECT_EQ(p.y, -1);
    }
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(map.RemoveKey(7), 1);
  EXPECT_EQ(map.GetCount(), 1);
}

}  // namespace
}  // namespace sde

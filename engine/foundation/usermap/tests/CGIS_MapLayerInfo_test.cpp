/*
 * CGIS_MapLayerInfo_test.cpp — layer drawing defaults and the strict scale
 * range tests.
 */
#include "sde/CGIS_MapLayerInfo.h"

#include <gtest/gtest.h>

namespace sde {
namespace {

TEST(CGIS_MapLayerInfo, Defaults) {
  CGIS_MapLayerInfo info;
  EXPECT_EQ(info.GetBrush()->clrFill, 0u);
  EXPECT_EQ(info.GetFont()->clrText, 0x000000u);
  EXPECT_EQ(info.GetFont()->clrOutline, 0xFFFFFFu);
  EXPECT_EQ(info.GetFont()->nSize, 22);
  EXPECT_EQ(info.GetFont()->nStyle, 32);
  EXPECT_EQ(info.GetLayerID(), -1);
  EXPECT_EQ(info.GetLayerName(), nullptr);
  const ST_GEO_PEN* pen = info.GetPen();
  EXPECT_EQ(pen->clrBorder, 0u);
  EXPECT_EQ(pen->clrLine, 0x0000FFu);
  EXPECT_EQ(pen->byScaleCount, 50);
  EXPECT_EQ(pen->byStyle, 0);
  // The pen has one width for each of its 50 scale levels, so the loop covers every entry and
  // stops at the first wrong one.
  for (int level = 0; level < 50; ++level) ASSERT_EQ(pen->byWidth[level], 2) << level;
}

TEST(CGIS_MapLayerInfo, ScaleRangesAreStrict) {
  CGIS_MapLayerInfo info;
  struct {
    // Both ends are exclusive: 0 itself is refused, and since 1e10 passes while 1e11 fails, the
    // default upper limit lies between them.
    float scale;
    int expect;
  } defaults[] = {{0.5f, 1}, {1.0e10f, 1}, {0.0f, 0}, {-1.0f, 0}, {1.0e11f, 0}};
  for (const auto& r : defaults) {
    EXPECT_EQ(info.EstimateARDrawCondition(r.scale), r.expect) << r.scale;
    EXPECT_EQ(info.EstimateGRDrawCondition(r.scale), r.expect) << r.scale;
  }
  // The two ranges are set differently to show that they are independent: scale 2 sits on the
  // lower limit of the first, which refuses it, but inside the second, 1 to 3, which accepts it.
  info.SetMinAScale(2.0f);
  info.SetMaxAScale(5.0f);
  info.SetMinGScale(1.0f);
  info.SetMaxGScale(3.0f);
  EXPECT_EQ(info.EstimateARDrawCondition(2.0f), 0);
  EXPECT_EQ(info.EstimateARDrawCondition(4.0f), 1);
  EXPECT_EQ(info.EstimateARDrawCondition(5.0f), 0);
  EXPECT_EQ(info.EstimateGRDrawCondition(2.0f), 1);
  EXPECT_EQ(info.EstimateGRDrawCondition(3.0f), 0);

  info.SetPen(MakeGeoPen(1, 2, 9, 4));
  // The third argument, 9, must reach the last of the 50 widths.
  EXPECT_EQ(info.GetPen()->byWidth[49], 9);
  info.SetLayerName(L"tracks");
  EXPECT_STREQ(info.GetLayerName(), L"tracks");
  info.SetLayerName(nullptr);
  EXPECT_EQ(info.GetLayerName(), nullptr);
}

}  // namespace
}  // namespace sde

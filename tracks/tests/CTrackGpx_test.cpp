/*
 * CTrackGpx_test.cpp — a CTrack saved to and loaded from a GPX track file:
 * what the track keeps of the file's head.
 */
#include <gtest/gtest.h>

#include "CTrack.h"
#include "TempTrackRoot.h"

namespace {

class CTrackGpxTest : public TempTrackRoot {};

TEST_F(CTrackGpxTest, LoadTakesHeadNameColourAndFileName) {
  CTrack t;
  t.SetName("abcdefghijklmnopqrstuvwxyz0123456789");  // 36 bytes
  t.SetColor(0x123456);                             // no track colour
  TckPt p{};
  p.latitude = 10;
  p.longitude = 20;
  p.time = 1398933015;
  t.AppendPt(p, 1);
  t.Calculate(1);
  ASSERT_EQ(t.Save("\\ResidentFlash\\UserData\\Track\\Long.gpx"), 1);
  CTrack back;
  ASSERT_EQ(back.Load("\\ResidentFlash\\UserData\\Track\\Long.gpx"), 1);
  EXPECT_EQ(back.GetName(), "Long");
  EXPECT_EQ(back.GetColor(), 0u);
  EXPECT_EQ(back.GetPtCount(), 1u);
  EXPECT_EQ(back.GetStartTime(), 1398933015);
  // The display name is cut to 32 bytes: seen through a fresh save.
  ASSERT_EQ(back.Save("\\ResidentFlash\\UserData\\Track\\Cut.gpx"), 1);
  EXPECT_NE(device_.Read("ResidentFlash/UserData/Track/Cut.gpx")
                .find("<name>abcdefghijklmnopqrstuvwxyz012345</name>"),
            std::string::npos);
  // A failed load leaves nothing but an emptied point list.
  EXPECT_EQ(back.Load("\\ResidentFlash\\UserData\\Track\\Missing.gpx"), 0);
  EXPECT_EQ(back.GetPtCount(), 0u);
  EXPECT_EQ(back.GetName(), "Long");
}

TEST_F(CTrackGpxTest, LoadReportsThePointsItLeftOut) {
  device_.Put("ResidentFlash/UserData/Track/Bad.gpx",
              "<gpx><trk><trkseg><trkpt lat='1' lon='2'/><trkpt lat='nan' lon='2'/><trkpt lat='' lon='2'/>"
              "<trkpt lat='3' lon='4'/></trkseg></trk></gpx>");
  CTrack t;
  ASSERT_EQ(t.Load("\\ResidentFlash\\UserData\\Track\\Bad.gpx"), 1);
  EXPECT_EQ(t.GetPtCount(), 2u);
  EXPECT_EQ(t.GetLoadDropped(), 2u);
  ASSERT_EQ(t.Load("\\ResidentFlash\\UserData\\Track\\Missing.gpx"), 0);
  EXPECT_EQ(t.GetLoadDropped(), 0u);
}

}  // namespace

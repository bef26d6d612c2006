// Track layers and the live track on the real user-map model: segments cut
// by the 30-minute gap, the first fix continuing the newest log slice, the
// 10000-point cap with overwrite on and off, identifiers restarting after a
// clear, layer 8 made and removed with its segments, saved tracks by
// visibility, and their display settings; a saved track of several segments
// drawn as one line a segment; a track the engine heap cannot hold left
// out and named; a track of very many lines added and deleted.
#include "CUserDataProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "CTrack.h"
#include "CTrackProxy.h"
#include "GPSInfo.h"
#include "TckPt.h"
#include "mapviews/UserDataShared.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "platform/DamagedFiles.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"

namespace {

using mapviewtest::MapViewsTest;
using mapviewtest::Registered;

const int64_t kT0 = 1700000000;  // 2023-11-14 22:13:20 UTC

GPSInfo Fix(int64_t t, double dLon = 0) {
  GPSInfo info = {};
  info.latitude = 47.141;
  info.longitude = 9.521 + dLon;
  const time_t secs = static_cast<time_t>(t);
  struct tm utc;
  gmtime_r(&secs, &utc);
  info.utc.tm_sec = utc.tm_sec;
  info.utc.tm_min = utc.tm_min;
  info.utc.tm_hour = utc.tm_hour;
  info.utc.tm_mday = utc.tm_mday;
  info.utc.tm_mon = utc.tm_mon + 1;
  info.utc.tm_year = utc.tm_year + 1900;
  info.fixMode = 3;
  return info;
}

void Feed(int64_t t, double dLon = 0) {
  GPSInfo info = Fix(t, dLon);
  CUserDataProxy::AddTmpTckPt(&info);
}

/* A track of n points one second apart ending at time last. */
CTrack Track(int n, int64_t last, const char* name = "walk", int visible = 1) {
  CTrack track;
  track.SetName(name);
  track.SetVisible(visible);
  track.SetColor(0x0000FF);
  for (int i = 0; i < n; ++i) {
    TckPt p = {};
    p.latitude = 47.14 + 0.00001 * i;
    p.longitude = 9.52;
    p.time = last - (n - 1 - i);
    track.AppendPt(p, 0);
  }
  return track;
}

class UserDataTracksTest : public MapViewsTest {
 protected:
  void SetUp() override {
    MapViewsTest::SetUp();
    Brow();
    proxy = CUserDataProxy::Instance();
  }
  std::vector<int> SegmentSizes() {
    std::vector<int> sizes;
    for (int i = 0; sde::CGIS_BaseFeaDLine* s = proxy->GetTempTrackByIndex(i); ++i) sizes.push_back(s->GetPointCount());
    return sizes;
  }
  CUserDataProxy* proxy = nullptr;
};

TEST_F(UserDataTracksTest, LiveSegmentsAreCutByTheThirtyMinuteGap) {
  struct Step {
    const char* legend;
    int64_t t;
    std::vector<int> sizes;
  } steps[] = {
      {"first fix starts a segment", kT0, {1}},
      {"29:59 later extends it", kT0 + 1799, {2}},
      {"30:00 later starts a second", kT0 + 1799 + 1800, {2, 1}},
      {"a clock 30:00 back starts a third", kT0 + 1799, {2, 1, 1}},
      {"one second on extends the newest", kT0 + 1800, {2, 1, 2}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    Feed(s.t);
    EXPECT_EQ(SegmentSizes(), s.sizes);
  }
  EXPECT_EQ(proxy->GetTempTrackByIndex(2)->GetId(), 3);
  sde::CGIS_MapLayer* layer = proxy->GetLayer(CUserDataProxy::kLiveLayer);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(Registered(layer));
  EXPECT_EQ(layer->GetDataList()->GetCount(), 3);
  // Layer 8 made by a fix: the pen of the track layers, the default font.
  EXPECT_EQ(layer->GetLayerInfo()->GetPen()->byWidth[10], 2);
  EXPECT_EQ(layer->GetLayerInfo()->GetPen()->byScaleCount, 27);
  EXPECT_NE(layer->GetLayerInfo()->GetFont()->nSize, 18);
}

TEST_F(UserDataTracksTest, FirstFixContinuesTheNewestLogSlice) {
  struct Case {
    const char* legend;
    int64_t gap;
    std::vector<int> sizes;
  } cases[] = {
      {"1799 s after the slice's last point", 1799, {5, 6}},
      {"1800 s after it", 1800, {5, 5, 1}},
  };
  // A clear keeps the time of the last live point: each case starts later.
  int64_t base = kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    proxy->ClearTmpTrack();
    base += 100000;
    CTrack older = Track(5, base - 5000), newest = Track(5, base);
    proxy->AddTempTrack(&older);
    proxy->AddTempTrack(&newest);
    EXPECT_EQ(newest.GetID(), 2);
    EXPECT_EQ(proxy->GetLayer(8)->GetLayerInfo()->GetFont()->nSize, 18) << "layer 8 made by a slice";
    Feed(base + c.gap);
    EXPECT_EQ(SegmentSizes(), c.sizes);
  }
}

TEST_F(UserDataTracksTest, TheLiveTrackHoldsAtMostTenThousandPoints) {
  struct Case {
    const char* legend;
    int overwrite;
    int fixes;
    std::vector<int> sizes;
  } cases[] = {
      {"overwrite on: each fix removes the oldest point", 1, 1, {1, 9998, 1}},
      {"overwrite on: a segment losing its last point goes", 1, 2, {9998, 2}},
      {"overwrite on: then the next segment's oldest points", 1, 4, {9996, 4}},
      {"overwrite off: the live track stops growing", 0, 3, {2, 9998}},
  };
  int64_t base = kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrackMangSet::Instance()->SetTrackOverWriteMode(c.overwrite);
    proxy->ClearTmpTrack();
    base += 1000000;
    CTrack a = Track(2, base - 100000), b = Track(9998, base);
    proxy->AddTempTrack(&a);
    proxy->AddTempTrack(&b);
    ASSERT_EQ(proxy->GetTempPointCount(), CUserDataProxy::kMaxLivePoints);
    for (int i = 0; i < c.fixes; ++i) Feed(base + 5000 + i);  // a new segment, then extending it
    EXPECT_EQ(SegmentSizes(), c.sizes);
    EXPECT_EQ(proxy->GetTempPointCount(), CUserDataProxy::kMaxLivePoints);
    EXPECT_EQ(proxy->GetLayer(8)->GetDataList()->GetCount(), static_cast<int>(c.sizes.size()));
  }
}

TEST_F(UserDataTracksTest, IdentifiersRestartAfterAClear) {
  CTrack t1 = Track(3, kT0), t2 = Track(3, kT0), t3 = Track(3, kT0);
  proxy->AddTrack(&t1);
  proxy->AddTrack(&t2);
  EXPECT_EQ(t1.GetID(), 1);
  EXPECT_EQ(t2.GetID(), 2);
  proxy->DeleteAllTrack();
  EXPECT_EQ(proxy->GetLayer(CUserDataProxy::kTrackLayer), nullptr);
  proxy->AddTrack(&t3);
  EXPECT_EQ(t3.GetID(), 1);

  Feed(kT0);
  Feed(kT0 + 4000);
  EXPECT_EQ(proxy->GetTempTrackByIndex(1)->GetId(), 2);
  proxy->ClearTmpTrack();
  EXPECT_EQ(proxy->GetLayer(CUserDataProxy::kLiveLayer), nullptr);
  Feed(kT0 + 4001);
  EXPECT_EQ(SegmentSizes(), std::vector<int>{1});
  EXPECT_EQ(proxy->GetTempTrackByIndex(0)->GetId(), 1);
}

TEST_F(UserDataTracksTest, RemovingTheOnlySegmentRemovesLayerEight) {
  Feed(kT0);
  sde::CGIS_MapLayer* layer = proxy->GetLayer(8);
  ASSERT_TRUE(Registered(layer));
  proxy->DeleteTmpTrack(5);  // out of range
  proxy->DeleteTmpTrack(-1);
  EXPECT_EQ(SegmentSizes(), std::vector<int>{1});
  proxy->DeleteTmpTrack(0);
  EXPECT_EQ(proxy->GetLayer(8), nullptr);
  EXPECT_FALSE(Registered(layer));
  Feed(kT0 + 1);
  EXPECT_TRUE(Registered(proxy->GetLayer(8)));
  EXPECT_EQ(SegmentSizes(), std::vector<int>{1});
}

TEST_F(UserDataTracksTest, SavedTracksByVisibilityWithTheirDisplaySettings) {
  CTrack hidden = Track(4, kT0, "hidden", 0), shown = Track(4, kT0, "Rheindamm");
  hidden.SetID(-1);
  proxy->AddTrack(&hidden);
  EXPECT_EQ(hidden.GetID(), -1) << "an invisible track is not added";
  EXPECT_EQ(proxy->GetTrackCount(), 0);
  proxy->AddTrack(&shown);
  sde::CGIS_BaseFeaDLine* fea = proxy->GetTrackByID(shown.GetID());
  ASSERT_NE(fea, nullptr);
  EXPECT_EQ(proxy->ExistTrack(shown.GetID()), 1);
  EXPECT_STREQ(fea->GetName(), L"Rheindamm");
  EXPECT_EQ(fea->GetPointCount(), 4);
  ASSERT_NE(fea->GetViewSet(), nullptr);
  EXPECT_EQ(fea->GetViewSet()->pen.clrLine, 0x0000FFu);
  EXPECT_EQ(fea->GetViewSet()->font.nSize, 20);
  EXPECT_EQ(proxy->GetLayer(4)->GetLayerInfo()->GetFont()->nSize, 18);
  proxy->DeleteTrackByID(-1);
  proxy->DeleteTrackByID(99);
  EXPECT_EQ(proxy->GetTrackCount(), 1);
  proxy->DeleteTrackByID(shown.GetID());
  EXPECT_EQ(proxy->GetTrackCount(), 0);
  EXPECT_EQ(proxy->GetLayer(4)->GetDataList()->GetCount(), 0);
}

TEST_F(UserDataTracksTest, LiveSegmentsTakeTheDefaultTrackColour) {
  CTrackMangSet::Instance()->SetTrackDefaultColor(0x00AA00);
  Feed(kT0);
  EXPECT_EQ(proxy->GetTempTrackByIndex(0)->GetViewSet()->pen.clrLine, 0x00AA00u);
  CTrackMangSet::Instance()->SetTrackDefaultColor(0x0000CC);
  proxy->OnTempTrackClrChange();
  EXPECT_EQ(proxy->GetTempTrackByIndex(0)->GetViewSet()->pen.clrLine, 0x0000CCu);
  EXPECT_EQ(proxy->GetTempTrackByIndex(0)->GetViewSet()->font.clrText, 0x00FF00u);
}

}  // namespace

// A saved track of two segments 15 km apart is drawn as one line a segment,
// from memory and from its file (simplified on the way): no line crosses
// the gap.  It still counts as one track, and restyling and removal take
// all its lines.
TEST_F(UserDataTracksTest, SavedTrackOfSeveralSegmentsDrawsNoLineAcrossTheGap) {
  CTrack whole = Track(4, kT0, "two parts");
  CTrack east;
  for (int i = 0; i < 3; ++i) {
    TckPt p = {};
    p.latitude = 47.14 + 0.00001 * i;
    p.longitude = 9.72;
    p.time = kT0 + 3600 + i;
    east.AppendPt(p, 0);
  }
  whole.AppendSegment(east);
  ASSERT_EQ(whole.GetSegmentStarts(), std::vector<uint32_t>{4});

  const int westEdge = userdata_map::ToMapPoint(9.52, 47.14).x, eastEdge = userdata_map::ToMapPoint(9.72, 47.14).x;
  ASSERT_GT(eastEdge - westEdge, 1000);
  // Each line on one side of the gap; the sides in segment order.
  auto sides = [&](int id) {
    std::vector<char> out;
    for (sde::CGIS_BaseFeaDLine* line : proxy->GetTrackLines(id)) {
      const sde::ST_GEO_PTXY* pts = line->GetPointList();
      const bool west = pts[0].x < (westEdge + eastEdge) / 2;
      for (int i = 0; i < line->GetPointCount(); ++i)
        EXPECT_EQ(pts[i].x < (westEdge + eastEdge) / 2, west) << "a line crosses the gap";
      out.push_back(west ? 'W' : 'E');
    }
    return out;
  };

  proxy->AddTrack(&whole);
  EXPECT_EQ(sides(whole.GetID()), (std::vector<char>{'W', 'E'}));
  std::vector<int> sizes;
  for (sde::CGIS_BaseFeaDLine* line : proxy->GetTrackLines(whole.GetID())) sizes.push_back(line->GetPointCount());
  EXPECT_EQ(sizes, (std::vector<int>{4, 3}));

  CTrackProxy saved(whole);
  ASSERT_TRUE(whole.IsSaveSus());
  saved.SetVisible(1);
  proxy->AddTrackProx(&saved);
  const int id = static_cast<int>(saved.GetID());
  EXPECT_EQ(sides(id), (std::vector<char>{'W', 'E'}));
  EXPECT_EQ(proxy->GetTrackCount(), 2);
  EXPECT_EQ(proxy->GetLayer(4)->GetDataList()->GetCount(), 4);

  saved.SetColor(0x00CC00);
  proxy->OnTrackSetChange(&saved);
  for (sde::CGIS_BaseFeaDLine* line : proxy->GetTrackLines(id)) EXPECT_EQ(line->GetViewSet()->pen.clrLine, 0x00CC00u);
  proxy->DeleteTrackProx(&saved);
  EXPECT_TRUE(proxy->GetTrackLines(id).empty());
  EXPECT_EQ(proxy->GetTrackCount(), 1);
  EXPECT_EQ(proxy->GetLayer(4)->GetDataList()->GetCount(), 2);
}

namespace {

// Every engine-heap allocation that drawing a saved track makes, refused in
// turn (the heap is a fixed space that a track of very many segments can
// spend): the track is left out whole, its file is named as a damaged file
// is and left as it was, and the tracks already drawn stay.
TEST_F(UserDataTracksTest, ASavedTrackTheEngineHeapCannotHoldIsLeftOutAndNamed) {
  CTrack other = Track(3, kT0, "other");
  proxy->AddTrack(&other);  // the layer, and a track that must stay
  ASSERT_EQ(proxy->GetTrackLines(other.GetID()).size(), 1u);

  CTrack whole = Track(4, kT0, "three parts");
  CTrack more = Track(3, kT0 + 3600, "x"), last = Track(2, kT0 + 7200, "y");
  whole.AppendSegment(more);
  whole.AppendSegment(last);
  CTrackProxy saved(whole);
  ASSERT_TRUE(whole.IsSaveSus());
  saved.SetVisible(1);
  const std::string file = device_.Read("ResidentFlash/UserData/Track/three parts.gpx");
  ASSERT_FALSE(file.empty());

  bool reachedTheEnd = false;
  for (unsigned n = 1; n < 200 && !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    platform::damaged::Clear();
    EngineHeapFailAllocation(n);
    proxy->AddTrackProx(&saved);
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    const int id = static_cast<int>(saved.GetID());
    const std::vector<platform::damaged::Report> told = platform::damaged::Take();
    if (reachedTheEnd) {
      EXPECT_EQ(proxy->GetTrackLines(id).size(), 3u) << "drawn whole once nothing is refused";
      EXPECT_TRUE(told.empty());
      proxy->DeleteTrackProx(&saved);
    } else {
      EXPECT_TRUE(proxy->GetTrackLines(id).empty());
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].action, platform::damaged::Action::NotShown);
      EXPECT_EQ(told[0].path, L"\\ResidentFlash\\UserData\\Track\\three parts.gpx");
    }
    EXPECT_EQ(proxy->GetLayer(CUserDataProxy::kTrackLayer)->GetDataList()->GetCount(), 1) << "the other track only";
    EXPECT_EQ(proxy->GetTrackLines(other.GetID()).size(), 1u);
  }
  EXPECT_TRUE(reachedTheEnd);
  EXPECT_EQ(device_.Read("ResidentFlash/UserData/Track/three parts.gpx"), file);
}

// The live track under the same refusals: a fix the heap has no room for
// is not drawn and leaves no empty segment or layer; the next one is.
TEST_F(UserDataTracksTest, ALiveFixTheEngineHeapRefusesIsNotDrawn) {
  bool reachedTheEnd = false;
  for (unsigned n = 1; n < 50 && !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    proxy->ClearTmpTrack();
    EngineHeapFailAllocation(n);
    Feed(kT0 + n);
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    if (reachedTheEnd) {
      EXPECT_EQ(SegmentSizes(), std::vector<int>{1});
    } else {
      EXPECT_TRUE(SegmentSizes().empty());
      sde::CGIS_MapLayer* layer = proxy->GetLayer(CUserDataProxy::kLiveLayer);
      EXPECT_TRUE(!layer || layer->GetDataList()->GetCount() == 0);
      Feed(kT0 + n + 1);
      EXPECT_EQ(SegmentSizes(), std::vector<int>{1});
    }
  }
  EXPECT_TRUE(reachedTheEnd);
}

// A track of 100 000 one-point segments is drawn and taken off the map in
// time linear in its lines (each line used to be searched for in the
// layer's list).  The bound only says "does not hang".
TEST_F(UserDataTracksTest, ATrackOfManySegmentsIsDrawnAndDeletedInLinearTime) {
  CTrack many = Track(100000, kT0, "many");
  std::vector<uint32_t> starts;
  for (uint32_t i = 1; i < 100000; ++i) starts.push_back(i);
  many.SetSegmentStarts(starts);
  CTrack other = Track(3, kT0, "other");
  const auto begin = std::chrono::steady_clock::now();
  proxy->AddTrack(&many);
  proxy->AddTrack(&other);
  EXPECT_EQ(proxy->GetTrackLines(many.GetID()).size(), 100000u);
  proxy->DeleteTrackByID(many.GetID());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
  EXPECT_TRUE(proxy->GetTrackLines(many.GetID()).empty());
  sde::CMPtrList* list = proxy->GetLayer(CUserDataProxy::kTrackLayer)->GetDataList();
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(static_cast<sde::CGIS_BaseFea*>(list->GetHead())->GetId(), other.GetID());
}

}  // namespace

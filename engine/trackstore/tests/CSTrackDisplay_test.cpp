/*
 * Track display: layers, ids, z values, features and points per layer for
 * saved, recording and user tracks; the line's view settings byte for
 * byte; live points; one view at a time; and live points appended from a
 * recording thread while the view shows, hides and draws.
 */
#include "sde/CSTrackDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TrackStoreFixture.h"
#include "sde/CMapView.h"
#include "sde/VL_TrackApi.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/state/CMapViewState.h"

namespace trackstore_test {
namespace {

using sde::CGIS_BaseFeaDLine;
using sde::CGIS_MapLayer;

const int32_t kX = 952100, kY = 4714100;

/* Points of a short walk, one a second from t. */
std::vector<tagSTrackPoint> Walk(size_t n, int32_t x0, uint32_t t) {
  std::vector<tagSTrackPoint> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(Pt((x0 + 30 * static_cast<int32_t>(i)) * 0.00001, (kY + 10 * static_cast<int32_t>(i)) * 0.00001,
                     t + static_cast<uint32_t>(i)));
  return out;
}

/* What a view shows: the registered layers by id. */
struct Shown {
  int32_t id;
  int z;
  int features;
  int points;  // of the first feature
};

std::vector<Shown> Registered() {
  std::vector<Shown> out;
  for (CGIS_MapLayer* l : sde::CDspUserMapLayer::Snapshot()) {
    Shown s{l->GetLayerInfo()->GetLayerID(), l->GetZValue(), 0, 0};
    sde::CMPtrList* list = l->GetDataList();
    for (sde::MPOSITION pos = list->GetHeadPosition(); pos;) {
      auto* f = static_cast<CGIS_BaseFeaDLine*>(list->GetNext(pos));
      if (s.features++ == 0) s.points = f->GetPointCount();
    }
    out.push_back(s);
  }
  return out;
}

class TrackDisplayTest : public TrackStoreTest {
 protected:
  void SetUp() override {
    TrackStoreTest::SetUp();
    sde::CMapView::Init();
    view_.reset(new sde::CMapView);
    other_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view_->AdjustBuf(&plot);
    view_->SetScale({kX, kY}, 3);
  }
  void TearDown() override {
    sde::CSTrackDisplay::ReleaseInstance();
    sde::CDspUserMapLayer::Unregister(nullptr);
    view_.reset();
    other_.reset();
    TrackStoreTest::TearDown();
  }
  /* Saved tracks in the archive before the manager starts. */
  void Archive(const std::string& name, size_t n, uint32_t color, uint32_t visible) {
    const std::wstring path = L"\\SDMMC/Track/Achieve/" + std::wstring(name.begin(), name.end()) + L".trk";
    ASSERT_TRUE(WriteTrack(path, std::wstring(name.begin(), name.end()), Walk(n, kX, 1000), color, visible));
  }
  /* The recording track with three segments of 10, 6 and 4 points. */
  void RecordThreeSegments() {
    const tagVLTrackRecordMode everySecond = {STRACK_RECORD_TIME, 1};
    ASSERT_EQ(VL_Trk_SetTrackRecordMode(&everySecond), 1);
    VL_Trk_SetTrackRecordOnOff(1);
    std::vector<tagSTrackPoint> all = Walk(10, kX, 5000);
    for (const tagSTrackPoint& p : Walk(6, kX + 1000, 9000)) all.push_back(p);
    for (const tagSTrackPoint& p : Walk(4, kX + 2000, 13000)) all.push_back(p);
    ASSERT_EQ(VL_Trk_SaveTrackPoint(all.data(), static_cast<int>(all.size())), 1);
    CSTrackEx* rec = CSTrackManager::PeekInstance()->GetTrackEx();
    ASSERT_EQ(rec->GetTrackExSegCount(), 3u);
  }
  void LiveFix(uint32_t t) {
    const tagSTrackPoint p = Pt((kX + 2200) * 0.00001, (kY + 500) * 0.00001, t);
    ASSERT_EQ(VL_Trk_SaveTrackPoint(&p, 1), 1);
  }
  std::unique_ptr<sde::CMapView> view_, other_;
};

TEST_F(TrackDisplayTest, LineWidthIsKeptInItsRange) {
  EXPECT_EQ(VL_Trk_GetLineWidth(), 2);
  const struct {
    uint16_t set, stored;
  } cases[] = {{0, 1}, {150, 99}, {99, 99}, {7, 7}, {1, 1}};
  for (const auto& c : cases) {
    VL_Trk_SetLineWidth(c.set);
    EXPECT_EQ(VL_Trk_GetLineWidth(), c.stored) << c.set;
  }
}

TEST_F(TrackDisplayTest, SavedTracksOfOneColourShareALayer) {
  Archive("a", 5, 0x0000FF, 1);
  Archive("b", 7, 0x0000FF, 1);
  Archive("c", 9, 0x00FF00, 1);
  Archive("hidden", 3, 0xFF0000, 0);
  Start();
  VL_Trk_SetLineWidth(5);
  ASSERT_EQ(VL_Trk_ShowTrackAll(view_.get()), 1);
  std::vector<Shown> shown = Registered();
  ASSERT_EQ(shown.size(), 2u) << "two colours, the hidden track left out";
  // Ids from 8193 on (8192 is the recording layer's), z 20000.
  EXPECT_EQ(shown[0].id, 8193);
  EXPECT_EQ(shown[1].id, 8194);
  for (const Shown& s : shown) EXPECT_EQ(s.z, sde::CSTrackDisplay::kLayerZ);
  int features = shown[0].features + shown[1].features;
  EXPECT_EQ(features, 3);

  // The line's view settings, byte for byte.
  const sde::TrackGroup& g = sde::CSTrackDisplay::GetInstance()->SavedGroups()[0];
  sde::tagFEAVIEWSET want;
  std::memset(&want, 0, sizeof want);
  want.font.nStyle = 12;
  want.pen.clrBorder = want.pen.clrLine = g.color;
  std::memset(want.pen.byWidth, 5, sizeof want.pen.byWidth);
  want.pen.byScaleCount = 25;
  ASSERT_NE(g.pairs[0].feature->GetViewSet(), nullptr);
  EXPECT_EQ(std::memcmp(g.pairs[0].feature->GetViewSet(), &want, sizeof want), 0);

  // Showing again on the shown view changes nothing; a single track on it
  // neither.
  EXPECT_EQ(VL_Trk_ShowTrackAll(view_.get()), 1);
  EXPECT_EQ(VL_Trk_ShowSingleTrack(view_.get(), 0), 1);
  EXPECT_EQ(Registered().size(), 2u);
  // After a hide the ids keep counting.
  ASSERT_EQ(VL_Trk_HideTrackAll(view_.get()), 1);
  EXPECT_TRUE(Registered().empty());
  ASSERT_EQ(VL_Trk_ShowSingleTrack(view_.get(), 2), 1);
  shown = Registered();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, 8195);
  EXPECT_EQ(VL_Trk_ShowSingleTrack(other_.get(), 9), 0) << "no saved track 9";
  EXPECT_EQ(VL_Trk_ShowTrackAll(nullptr), 0);
}

TEST_F(TrackDisplayTest, RecordingSegmentsAndLivePoints) {
  Start();
  RecordThreeSegments();
  // Segments of 10, 6 and 4 points; each live fix below joins the last.
  struct Case {
    int first, count;
    int result, points;
    bool live;
  } cases[] = {
      {0, 1, 1, 10, false},   // the first segment only: no live points
      {2, -1, 1, 4 + 1, true},    // the last segment: live points appended
      {-1, -1, 1, 20 + 2, true},  // the whole track
      {1, 2, 1, 6 + 4 + 3, true},
      {3, 1, 0, 0, false},    // no fourth segment
      {0, 0, 0, 0, false},    // an empty range
  };
  uint32_t t = 13004;  // right after the last segment's points
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
    ASSERT_EQ(VL_Trk_ShowTrackEx(view_.get(), c.first, c.count), c.result);
    if (!c.result) {
      EXPECT_TRUE(Registered().empty());
      continue;
    }
    std::vector<Shown> shown = Registered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, sde::CSTrackDisplay::kRecordingLayerId);
    EXPECT_EQ(shown[0].points, c.points);
    LiveFix(t++);
    EXPECT_EQ(Registered()[0].points, c.points + (c.live ? 1 : 0));
    ASSERT_EQ(VL_Trk_HideTrackEx(view_.get()), 1);
    EXPECT_TRUE(Registered().empty());
  }
}

TEST_F(TrackDisplayTest, OneViewAtATime) {
  Archive("a", 5, 0x0000FF, 1);
  Start();
  RecordThreeSegments();
  ASSERT_EQ(VL_Trk_SetVisible(-1, 1), 1);
  ASSERT_EQ(VL_Trk_ShowTrackAll(view_.get()), 1);
  std::vector<Shown> shown = Registered();
  ASSERT_EQ(shown.size(), 2u) << "the saved group and the recording track";
  EXPECT_TRUE(sde::CSTrackDisplay::GetInstance()->RecordingShown());
  // Another view takes the layers over; the first view's are gone first.
  ASSERT_EQ(VL_Trk_ShowTrackAll(other_.get()), 1);
  EXPECT_EQ(Registered().size(), 2u);
  EXPECT_EQ(sde::CSTrackDisplay::GetInstance()->ShownView(), other_.get());
  // A hide given the other view still takes the layers off.
  ASSERT_EQ(VL_Trk_HideTrackAll(view_.get()), 1);
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(sde::CSTrackDisplay::GetInstance()->ShownView(), nullptr);
}

TEST_F(TrackDisplayTest, UserTracksInOneColour) {
  Start();
  const std::string a = "\\SDMMC/u1.trk", b = "\\SDMMC/u2.trk";
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/u1.trk", L"U1", Walk(4, kX, 100)));
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/u2.trk", L"U2", Walk(6, kX, 100)));
  const char* paths[] = {a.c_str(), "\\SDMMC/missing.trk", b.c_str()};
  ASSERT_EQ(VL_Trk_User_Show(view_.get(), paths, 3, 0x123456, 0), 1);
  std::vector<Shown> shown = Registered();
  ASSERT_EQ(shown.size(), 1u) << "one colour, one layer; the missing file passed over";
  EXPECT_EQ(shown[0].id, sde::CSTrackDisplay::kUserLayerBase);
  EXPECT_EQ(shown[0].features, 2);
  EXPECT_EQ(sde::CSTrackDisplay::GetInstance()->UserGroups()[0].color, 0x123456u);

  // Count 0 without the live track: shown nothing, but the flag is set.
  ASSERT_EQ(VL_Trk_User_Show(view_.get(), nullptr, 0, 0x00FF00, 0), 1);
  EXPECT_TRUE(Registered().empty());
  EXPECT_TRUE(sde::CSTrackDisplay::GetInstance()->UserShown());

  // The user-recorded track takes live points.
  ASSERT_EQ(VL_Trk_User_Initialize(), 1);
  const tagSTrackPoint first = Pt(kX * 0.00001, kY * 0.00001, 100);
  ASSERT_EQ(VL_Trk_User_SaveTrackPoint(&first), 1);
  ASSERT_EQ(VL_Trk_User_Show(view_.get(), static_cast<const char*>(nullptr), 0xFF00FFu), 1);
  shown = Registered();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, sde::CSTrackDisplay::kUserLayerBase + 1);
  const int before = shown[0].points;
  const tagSTrackPoint next = Pt((kX + 500) * 0.00001, (kY + 500) * 0.00001, 200);
  ASSERT_EQ(VL_Trk_User_SaveTrackPoint(&next), 1);
  EXPECT_EQ(Registered()[0].points, before + 1);
  ASSERT_EQ(VL_Trk_User_Hide(other_.get()), 1) << "taken off the view that holds them";
  EXPECT_TRUE(Registered().empty());
}

/* Live points arrive from a recording thread while this thread shows,
 * draws and hides the recording track: each lands on a shown line or finds
 * none, and no line is freed under the appender (ASan). */
TEST_F(TrackDisplayTest, LivePointsWhileShowingAndHiding) {
  Start();
  RecordThreeSegments();
  sde::CSTrackDisplay* display = sde::CSTrackDisplay::GetInstance();
  std::atomic<bool> stop{false};
  std::atomic<int> landed{0}, tries{0};
  std::thread recorder([&] {
    int32_t i = 0;
    while (!stop.load()) {
      if (display->AddLivePoint(kX + 2200 + (i++ % 500), kY + 500, true)) ++landed;
      ++tries;
    }
  });
  for (int round = 0; round < 150; ++round) {
    ASSERT_EQ(VL_Trk_ShowTrackEx(view_.get(), round % 2 ? -1 : 2, -1), 1);
    view_->DrawMapThread(&view_->GetState()->m_framePicture);
    ASSERT_EQ(VL_Trk_HideTrackEx(view_.get()), 1);
  }
  while (tries.load() < 1000) std::this_thread::yield();
  stop = true;
  recorder.join();
  EXPECT_TRUE(Registered().empty());
  EXPECT_FALSE(display->AddLivePoint(kX, kY, true)) << "nothing shown, nothing appended";
}

}  // namespace
}  // namespace trackstore_test

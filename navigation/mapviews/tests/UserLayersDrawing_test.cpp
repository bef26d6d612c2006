// Real frames of the Liechtenstein demo set (headless) with user layers:
// each waypoint's icon is centred on its position, projected here from its
// WGS 84 degrees through the view's transform; the live track's pixels lie
// on the polyline through the projected fixes; a hidden layer leaves no
// pixel of its colour.  The data set and configuration folder are the
// demo data set made once for the build tree (its fixtures set.li and
// cfgimages); a test fails when it could not be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "CTrack.h"
#include "CTrackMangSet.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "GPSInfo.h"
#include "TckPt.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/MadeOnce.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CRutFullInfo.h"
#include "sde/CursorSelInfo.h"
#include "search/manager/CQueryMng.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

using mapviewtest::kHeight;
using mapviewtest::kWidth;
using mapviewtest::MapViewsTest;

class UserLayersDrawingTest : public MapViewsTest {
 protected:
  void SetUp() override {
    MapViewsTest::SetUp();
    ASSERT_TRUE(platform::testing::CopyDemoDataSet(device_.root())) << "the demo data set could not be made";
    control = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode code = sde::EN_ERR_NONE;
    ASSERT_TRUE(control->InitSDE("\\APP\\cfg2", code));
    control->SetMapPath("\\SDMMC\\Map", 1);
    auto* data = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(data, nullptr);
    for (int map = 0; map <= 3; ++map) data->GetMapSetting()->SetDspMap(map);
    ASSERT_TRUE(sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code));
    view = Brow(6, {952100, 4714100});
    view->SetShowCursor(0);
    view->SetShowScale(0);
    view->SetCompass({0, 0}, 0);
    proxy = CUserDataProxy::Instance();
  }
  void TearDown() override {
    wpts.clear();
    MapViewsTest::TearDown();
    if (control) control->UninitSDE();
  }
  /* The frame with the layers of mask shown or hidden. */
  std::vector<unsigned char> Frame(int show, int mask) {
    proxy->SetLayerVisible(show, mask);
    view->SetReDrawAll();
    view->DrawMap();
    return browPicture.bytes;
  }
  /* View pixel of a WGS 84 position, by the map's 1e-5 degree units. */
  void Project(double lat, double lon, double& vx, double& vy) {
    int x = 0, y = 0;
    MapViewTestAccess::Engine(view)->XyMapToView(static_cast<int>(lon * 1e5), static_cast<int>(lat * 1e5), x, y);
    vx = x;
    vy = y;
  }
  bool Differs(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x, int y) {
    const size_t at = static_cast<size_t>(y) * browPicture.draw.pitch + static_cast<size_t>(x) * 3;
    return a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
  }
  sde::CSDEControler* control = nullptr;
  CBrowMapView* view = nullptr;
  CUserDataProxy* proxy = nullptr;
  std::vector<std::unique_ptr<CWayPt>> wpts;
};

TEST_F(UserLayersDrawingTest, WaypointIconsAreCentredOnTheirPositions) {
  const double lat0 = 47.1410, lon0 = 9.5210;
  for (int i = 0; i < 6; ++i) {
    std::unique_ptr<CWayPt> w(new CWayPt);
    w->SetId(i + 1);
    w->SetName(L"");
    w->SetGpsPos(lat0 + 0.0022 * (i / 3) - 0.0011, lon0 + 0.0030 * (i % 3) - 0.0030, false);
    proxy->AddWpt(w.get());
    wpts.push_back(std::move(w));
  }
  const std::vector<unsigned char> without = Frame(0, 1), with = Frame(1, 1);
  for (const auto& w : wpts) {
    SCOPED_TRACE(w->GetId());
    double lat = 0, lon = 0, ex = 0, ey = 0;
    w->GetGpsPos(lat, lon);
    Project(lat, lon, ex, ey);
    ASSERT_TRUE(ex > 20 && ex < kWidth - 20 && ey > 20 && ey < kHeight - 20) << ex << "," << ey;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = static_cast<int>(ey) - 16; y <= ey + 16; ++y)
      for (int x = static_cast<int>(ex) - 16; x <= ex + 16; ++x)
        if (Differs(without, with, x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left) << "an icon is drawn";
    EXPECT_NEAR((left + right) / 2.0, ex, 1.0);
    EXPECT_NEAR((top + bottom) / 2.0, ey, 1.0);
  }
}

TEST_F(UserLayersDrawingTest, LiveTrackLiesOnThePolylineOfItsFixes) {
  const uint32_t colour = 0x00FF00FF;  // magenta: no colour of the base map
  CTrackMangSet::Instance()->SetTrackDefaultColor(colour);
  struct LatLon {
    double lat, lon;
  } fixes[] = {{47.1385, 9.5175}, {47.1395, 9.5190}, {47.1420, 9.5200}, {47.1440, 9.5240}, {47.1432, 9.5255}};
  int64_t t = 1700000000;
  for (const LatLon& f : fixes) {
    GPSInfo info = {};
    info.latitude = f.lat;
    info.longitude = f.lon;
    const time_t secs = static_cast<time_t>(t++);
    struct tm utc;
    gmtime_r(&secs, &utc);
    info.utc = {utc.tm_sec, utc.tm_min, utc.tm_hour, utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, 0, 0, 0};
    CUserDataProxy::AddTmpTckPt(&info);
  }
  // Inside the view: the engine's clipping of a line leaving the view is
  // not what is checked here.
  std::vector<double> px, py;
  for (const LatLon& f : fixes) {
    double x = 0, y = 0;
    Project(f.lat, f.lon, x, y);
    ASSERT_TRUE(x > 4 && x < kWidth - 4 && y > 4 && y < kHeight - 4) << x << "," << y;
    px.push_back(x);
    py.push_back(y);
  }
  auto distance = [&](double x, double y) {
    double best = 1e9;
    for (size_t i = 0; i + 1 < px.size(); ++i) {
      const double dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
      const double len2 = dx * dx + dy * dy;
      double u = len2 > 0 ? ((x - px[i]) * dx + (y - py[i]) * dy) / len2 : 0;
      u = std::max(0.0, std::min(1.0, u));
      best = std::min(best, std::hypot(x - px[i] - u * dx, y - py[i] - u * dy));
    }
    return best;
  };
  auto isColour = [&](const std::vector<unsigned char>& p, int x, int y) {
    const size_t at = static_cast<size_t>(y) * browPicture.draw.pitch + static_cast<size_t>(x) * 3;
    return p[at] == 0xFF && p[at + 1] == 0x00 && p[at + 2] == 0xFF;  // blue, green, red
  };
  const std::vector<unsigned char> without = Frame(0, 8), with = Frame(1, 8);
  const double halfWidth = 2 / 2.0;
  int changed = 0, coloured = 0, hiddenColoured = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (isColour(without, x, y)) ++hiddenColoured;
      if (isColour(with, x, y)) ++coloured;
      if (!Differs(without, with, x, y)) continue;
      ++changed;
      EXPECT_LE(distance(x + 0.5, y + 0.5), halfWidth + 1) << "pixel " << x << "," << y;
    }
  EXPECT_GT(changed, 100);
  EXPECT_GT(coloured, 50);
  EXPECT_EQ(hiddenColoured, 0) << "the hidden layer leaves no pixel of its colour";
}

// A saved track of two segments is drawn as two lines: every pixel the
// track layer changes lies on one of the segments, none on the way across
// the gap between them.
TEST_F(UserLayersDrawingTest, SavedTrackLeavesTheGapBetweenItsSegmentsBlank) {
  struct LatLon {
    double lat, lon;
  };
  const std::vector<std::vector<LatLon>> segments = {{{47.1385, 9.5175}, {47.1395, 9.5190}, {47.1400, 9.5180}},
                                                     {{47.1440, 9.5240}, {47.1432, 9.5255}}};
  CTrack track;
  track.SetName("");  // no label: only the lines are drawn
  track.SetVisible(1);
  track.SetColor(0xFF00FF);
  int64_t t = 1700000000;
  for (const auto& segment : segments) {
    CTrack part;
    for (const LatLon& f : segment) {
      TckPt p = {};
      p.latitude = f.lat;
      p.longitude = f.lon;
      p.time = t++;
      part.AppendPt(p, 0);
    }
    track.AppendSegment(part);
  }
  proxy->AddTrack(&track);
  std::vector<std::vector<std::pair<double, double>>> lines;
  for (const auto& segment : segments) {
    lines.emplace_back();
    for (const LatLon& f : segment) {
      double x = 0, y = 0;
      Project(f.lat, f.lon, x, y);
      ASSERT_TRUE(x > 4 && x < kWidth - 4 && y > 4 && y < kHeight - 4) << x << "," << y;
      lines.back().emplace_back(x, y);
    }
  }
  auto distance = [&](double x, double y) {
    double best = 1e9;
    for (const auto& line : lines)
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].first - line[i].first, dy = line[i + 1].second - line[i].second;
        const double len2 = dx * dx + dy * dy;
        double u = len2 > 0 ? ((x - line[i].first) * dx + (y - line[i].second) * dy) / len2 : 0;
        u = std::max(0.0, std::min(1.0, u));
        best = std::min(best, std::hypot(x - line[i].first - u * dx, y - line[i].second - u * dy));
      }
    return best;
  };
  const std::vector<unsigned char> without = Frame(0, 4), with = Frame(1, 4);
  int changed = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (!Differs(without, with, x, y)) continue;
      ++changed;
      EXPECT_LE(distance(x + 0.5, y + 0.5), 2 / 2.0 + 1) << "pixel " << x << "," << y;
    }
  EXPECT_GT(changed, 50);
}

}  // namespace

namespace {

// The road under the cursor after a frame: the cursor put on the middle of
// long segments of named roads of Vaduz (found by the search manager) until
// the cursor's first entry is a base-map road rather than a POI; the view
// then answers that road, by the name the cursor entry carries.
TEST_F(UserLayersDrawingTest, FocusRoadIsTheNamedRoadUnderTheCursor) {
  auto* search = static_cast<sde::CQueryMng*>(control->GetSysTool(sde::EN_TOOL_QUERY));
  ASSERT_NE(search, nullptr);
  view = Brow(2, {952100, 4714100});  // close in: fewer POIs around a road
  sde::vector<sde::CRutFullInfo*> roads;
  sde::vector<sde::CNetVtxForMatch*> nodes;
  ASSERT_TRUE(search->QueryRutFullInfo({952100, 4714100}, 2000, roads, nodes));
  std::vector<sde::tagMPOINT> spots;
  auto* engine = MapViewTestAccess::Engine(view);
  for (sde::CRutFullInfo* r : roads) {
    const char* text = r->GetAnnotation();
    for (int i = 0; text && *text && i + 1 < r->GetPtNum(); ++i) {
      int ax = 0, ay = 0, bx = 0, by = 0;
      engine->XyMapToView(r->GetPtList()[i].x, r->GetPtList()[i].y, ax, ay);
      engine->XyMapToView(r->GetPtList()[i + 1].x, r->GetPtList()[i + 1].y, bx, by);
      if (std::hypot(bx - ax, by - ay) >= 20 && std::min({ax, bx, ay, by}) >= 20 &&
          std::max(ax, bx) <= kWidth - 20 && std::max(ay, by) <= kHeight - 20)
        spots.push_back({(ax + bx) / 2, (ay + by) / 2});
    }
    sde::CRutFullInfo::DeleteFullInfo(r);
  }
  for (sde::CNetVtxForMatch* n : nodes) delete n;
  view->SetShowFocusRoute(1);
  int tried = 0;
  for (const sde::tagMPOINT& at : spots) {
    view->ButtonDown(at);
    view->SetReDrawAll();
    view->DrawMap();
    int selected = 0;
    sde::tagSTCURSORSELINFO* sel = engine->GetCurSelInfo(selected);
    sde::ST_FOCUS_RUT focus;
    if (!sel || selected < 1 || sel[0].nKind != sde::EN_CURSEL_BASE_ROAD) {
      EXPECT_EQ(view->GetFocusRut(focus), 0) << "no road first under the cursor";
      continue;
    }
    ++tried;
    wchar_t name[40];
    sde::CursorSelNameToWide(sel[0], name);
    ASSERT_EQ(view->GetFocusRut(focus), 1);
    EXPECT_EQ(std::wstring(focus.szName), std::wstring(name).substr(0, 31));
    if (tried == 3) break;
  }
  EXPECT_GT(tried, 0) << "a road first under the cursor at one of " << spots.size() << " spots";
}

}  // namespace

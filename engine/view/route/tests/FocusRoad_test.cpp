/*
 * FocusRoad_test.cpp — the road under the cursor over Vaduz on the
 * Liechtenstein set the compiler writes: a cursor entry naming a base-map
 * road finds that road through the search manager's road query within the
 * ground distance of 10 pixels, keeps it as the view's selected road and
 * strokes it green; another name, another kind of entry, a cursor too far
 * off or no search manager leave nothing drawn and nothing kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <filesystem>
#include <string>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CRutFullInfo.h"
#include "sde/CSDEControler.h"
#include "search/manager/CQueryMng.h"
#include "view/cursor/CCursorSelection.h"
#include "view/route/RouteOverlays.h"
#include "view/route/tests/OverlayView.h"

namespace {

namespace fs = std::filesystem;
using sde::ST_GEO_PTXY;

const ST_GEO_PTXY kVaduz = {952100, 4714100};
const unsigned long kGreen = 0x00FF00;

class FocusRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.root() + "/SDMMC");
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", root_.root() + "/SDMMC/Map",
             fs::copy_options::recursive);
    view_.reset(new overlaytest::OverlayView(kVaduz, 2));
    platform::SetDeviceRoot(root_.root());
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
  }
  void TearDown() override {
    view_.reset();
    if (control_) control_->UninitSDE();
  }

  /* One frame's focus road with `entry` first under the cursor at `at`:
   * the number of green pixels. */
  int Draw(const sde::tagSTCURSORSELINFO& entry, ST_GEO_PTXY at) {
    overlaytest::OverlayView& v = *view_;
    sde::CCursorSelection* sel = sde::GetCursorSelection(*v.view);
    sel->Select(*v.view, at.x, at.y);  // empties the list away from the map
    int count = 0;
    sel->GetList(count);
    EXPECT_EQ(count, 0);
    sel->Add(entry);
    v.S()->m_cursorMapPt = at;
    v.Begin();
    sde::DrawFocusRoad(*v.view);
    v.End();
    int green = 0;
    for (int y = 0; y < overlaytest::kH; ++y)
      for (int x = 0; x < overlaytest::kW; ++x) green += v.At(x, y) == kGreen;
    return green;
  }

  platform::testing::TempDeviceRoot root_{"focusroad_test."};
  std::unique_ptr<overlaytest::OverlayView> view_;
  sde::CSDEControler* control_ = nullptr;
};

sde::tagSTCURSORSELINFO Entry(const std::wstring& name, int kind) {
  sde::tagSTCURSORSELINFO e{};
  sde::SetCursorSelName(e, name.c_str());
  e.nId = -1;
  e.nKind = kind;
  return e;
}

TEST_F(FocusRoadTest, TheNamedRoadUnderTheCursorIsKeptAndDrawnGreen) {
  overlaytest::OverlayView& v = *view_;
  // No searchable data set yet: no search manager, no focus road.
  EXPECT_EQ(Draw(Entry(L"Städtle", sde::EN_CURSEL_BASE_ROAD), kVaduz), 0);
  EXPECT_EQ(v.view->GetSelectedRouteInfo(), nullptr);

  control_->SetMapPath("\\SDMMC\\Map", 1);
  auto* search = static_cast<sde::CQueryMng*>(control_->GetSysTool(sde::EN_TOOL_QUERY));
  ASSERT_NE(search, nullptr);
  // A named road near the centre with a segment long enough to stand on
  // away from its ends.
  sde::vector<sde::CRutFullInfo*> roads;
  sde::vector<sde::CNetVtxForMatch*> nodes;
  ASSERT_TRUE(search->QueryRutFullInfo(kVaduz, 400, roads, nodes));
  std::string name;
  ST_GEO_PTXY on{0, 0}, near{0, 0}, off{0, 0};
  for (sde::CRutFullInfo* r : roads) {
    const char* text = r->GetAnnotation();
    for (int i = 0; name.empty() && text && i + 1 < r->GetPtNum(); ++i) {
      const ST_GEO_PTXY a = r->GetPtList()[i], b = r->GetPtList()[i + 1];
      const sde::tagMPOINT pa = v.Pix(a), pb = v.Pix(b);
      const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
      if (len < 60 || pa.x < 20 || pa.x > 220 || pb.x < 20 || pb.x > 220 || pa.y < 20 || pa.y > 300 ||
          pb.y < 20 || pb.y > 300)
        continue;
      name = text;
      on = {(a.x + b.x) / 2, (a.y + b.y) / 2};
      // Points 5 and 20 pixels off the segment's middle, square to it.
      const double units = std::hypot(double(b.x) - a.x, double(b.y) - a.y), perPixel = units / len;
      const double ux = -(double(b.y) - a.y) / units, uy = (double(b.x) - a.x) / units;
      auto aside = [&](double pixels) {
        return ST_GEO_PTXY{on.x + int(std::lround(ux * pixels * perPixel)),
                           on.y + int(std::lround(uy * pixels * perPixel))};
      };
      near = aside(5);
      off = aside(20);
    }
    sde::CRutFullInfo::DeleteFullInfo(r);
  }
  for (sde::CNetVtxForMatch* n : nodes) delete n;
  ASSERT_FALSE(name.empty()) << "a named road segment in view";
  const std::wstring wide = platform::Cp936ToWide(name);

  // 5 pixels off, the road is still within the 10 pixels of the query.
  EXPECT_GT(Draw(Entry(wide, sde::EN_CURSEL_BASE_ROAD), near), 0);
  ASSERT_NE(v.view->GetSelectedRouteInfo(), nullptr);
  const int drawn = Draw(Entry(wide, sde::EN_CURSEL_BASE_ROAD), on);
  sde::CRutFullInfo* kept = v.view->GetSelectedRouteInfo();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(kept->GetAnnotation()), name);
  EXPECT_GT(drawn, 60 * 5) << "a line 10 pixels wide along the segment";
  const sde::tagMPOINT c = v.Pix(on);
  EXPECT_EQ(v.At(c.x, c.y), kGreen) << "under the cursor";
  for (int i = 0; i < kept->GetPtNum(); ++i) {
    const sde::tagMPOINT p = v.Pix(kept->GetPtList()[i]);
    if (p.x >= 0 && p.y >= 0 && p.x < overlaytest::kW && p.y < overlaytest::kH)
      EXPECT_EQ(v.At(p.x, p.y), kGreen) << "road point " << i;
  }

  const struct {
    const char* legend;
    sde::tagSTCURSORSELINFO entry;
    ST_GEO_PTXY at;
  } nothing[] = {
      {"another name", Entry(wide + L"x", sde::EN_CURSEL_BASE_ROAD), on},
      {"not a road entry", Entry(wide, sde::EN_CURSEL_BASE_POINT), on},
      {"20 pixels off the road", Entry(wide, sde::EN_CURSEL_BASE_ROAD), off},
  };
  for (const auto& n : nothing) {
    EXPECT_EQ(Draw(n.entry, n.at), 0) << n.legend;
    EXPECT_EQ(v.view->GetSelectedRouteInfo(), nullptr) << n.legend;
  }
}

}  // namespace

/*
 * RoadNamesOnMap_test.cpp — road names on frames of the Liechtenstein set
 * the compiler writes, as the navigation page shows them: Bergstrasse
 * climbs from Vaduz's Landstrasse to Triesenberg in hairpins, the first a
 * stone's throw from the Landstrasse, then a run of them below
 * Triesenberg.  At the page's first scale (252 m on the scale bar, 253 m
 * below Triesenberg), the map turned with the car's course all round, the
 * page's header, cells and vehicle marker over the view: no letter of a
 * road name overlaps another, none turns more than the limit from its
 * neighbour, and none lies under or beside the page's parts; Bergstrasse
 * is still named on its straighter stretches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/CSdeFont.h"
#include "sde/VL_MapDataApi.h"
#include "view/features/BlockFeatures.h"
#include "view/features/tests/RoadNameLetters.h"
#include "view/state/CMapViewState.h"

namespace {

namespace fs = std::filesystem;
using sde::ST_GEO_PTXY;

constexpr int kPageW = 240, kPageH = 320;
constexpr const char* kUiFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
/* The level whose scale bar reads 252 m. */
constexpr int kPageLevel = 7;

class RoadNamesOnMap : public platform::testing::DeviceRootTest {
 public:
  RoadNamesOnMap() : platform::testing::DeviceRootTest("corvane-road-names-") {}

  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    if (!fs::exists(kUiFontFile))
      GTEST_SKIP() << "UI font " << kUiFontFile << " is not installed (fonts-wqy-microhei)";
    const std::string set = compiledset::Set("--profile li --input " + compiledset::Extract());
    ASSERT_FALSE(set.empty());
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(set + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    fs::create_directories(device_.Host("cfg"));
    fs::copy_file(kUiFontFile, device_.Host("cfg/YH2312E.ttf"));
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    auto* data = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(data, nullptr);
    for (int map = 0; map <= 3; ++map) data->GetMapSetting()->SetDspMap(map);
    ASSERT_EQ(sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", error), 1);
    ASSERT_EQ(sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);
    view_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kPageW, kPageH};
    view_->AdjustBuf(&plot);
    view_->SetShowCursor(0);
    view_->SetShowScale(1);
    view_->SetShowScale(10, 254);
    view_->SetCompass({200, 60}, 1);
    // The car at the view's turning centre, three quarters down the map
    // above the cells.
    view_->SetZoomCenter({kPageW / 2, kPageVehicleY});
    view_->SetViewDir(sde::EN_VIEW_HEADUP);
  }
  void TearDown() override {
    view_.reset();
    sde::CSdeFont::UnInit();
    if (control_) control_->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  static constexpr int kPageVehicleY = 200;
  sde::CSDEControler* control_ = nullptr;
  std::unique_ptr<sde::CMapView> view_;
};

TEST_F(RoadNamesOnMap, NamesOnTheHairpinsReadAsWordsClearOfThePage) {
  // The page's header, its cells and the vehicle marker.
  const sde::tagRECT_I covered[3] = {
      {0, 0, kPageW - 1, 49},
      {0, 260, kPageW - 1, kPageH - 1},
      {kPageW / 2 - 12, kPageVehicleY - 12, kPageW / 2 + 12, kPageVehicleY + 12}};
  view_->SetCoveredParts(covered, 3);
  // The car on Bergstrasse's hairpins and the straighter stretches between
  // them, and on the Landstrasse below the first one where the demo drive
  // ends; the map turned with the car's course all round.
  const struct {
    const char* where;
    ST_GEO_PTXY car;
  } places[] = {
      {"the hairpins below Triesenberg", {953950, 4711280}},
      {"above the hairpins", {954200, 4711400}},
      {"the stretch below Rotenboden", {953200, 4713000}},
      {"the first hairpin", {952570, 4713970}},
      {"the Landstrasse", {952090, 4714120}},
  };
  int names = 0, bergstrasse = 0;
  for (const auto& p : places) {
    for (int course = 0; course < 360; course += 10) {
      SCOPED_TRACE(std::string(p.where) + ", course " + std::to_string(course));
      view_->SetMapAng(360 - course);
      view_->SetScale(p.car, kPageLevel);
      view_->SetReDrawAll();
      view_->DrawMapThread(&view_->GetState()->m_framePicture);
      const sde::CMPtrList& lines = view_->GetDrawer()->LineLabels();
      for (sde::MPOSITION pos = lines.GetHeadPosition(); pos;) {
        const auto* label = static_cast<const sde::ST_VIEW_LABEL*>(lines.GetNext(pos));
        if (label->count < 2) continue;
        ++names;
        bergstrasse += label->text == L"Bergstrasse";
        std::string text;
        for (const wchar_t* c = label->text; *c; ++c) text += *c < 128 ? static_cast<char>(*c) : '?';
        const std::vector<roadnames::LetterBox> letters = roadnames::Letters(*label);
        const double s = label->font.nSize;
        for (size_t i = 0; i < letters.size(); ++i) {
          for (size_t j = i + 1; j < letters.size(); ++j)
            EXPECT_FALSE(roadnames::Overlap(letters[i], letters[j]))
                << text << ": letters " << i << " and " << j;
          // The letter's own box (the font size square) two pixels off
          // every covered part.
          const double x = letters[i].x, y = letters[i].y;
          for (const sde::tagRECT_I& c : covered)
            EXPECT_TRUE(x + s / 2 + 2 < c.left || c.right + 2 < x - s / 2 || y + s / 2 + 2 < c.top ||
                        c.bottom + 2 < y - s / 2)
                << text << ": letter " << i << " at " << x << "," << y << " by a covered part";
        }
        EXPECT_LE(roadnames::LargestTurn(letters), sde::kRoadNameMaxTurn + 1) << text;
      }
    }
  }
  std::printf("%d road names, %d of them Bergstrasse\n", names, bergstrasse);
  EXPECT_GE(names, 50) << "the frames hold road names";
  EXPECT_GE(bergstrasse, 6) << "Bergstrasse named on straighter stretches";
}

}  // namespace

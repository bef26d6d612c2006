/*
 * FrameGolden_test.cpp — one whole 240 x 320 frame of a synthetic base map
 * (areas, a river, roads with their names, POIs with icons and names)
 * with the cursor, scale bar and compass, through the frame pipeline, the
 * per-block drawing, the labels and the UI font, against a golden picture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapView.h"
#include "sde/CSdeFont.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticScene.h"
#include "view/tests/ViewGolden.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};

TEST(FrameGolden, SyntheticBlocksWithLabelsCursorScaleAndCompass) {
  if (!fs::exists(kSystemFont)) GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
  platform::testing::TempDeviceRoot device("framegolden_test.");
  fs::create_directories(device.root() + "/cfg");
  fs::copy_file(kSystemFont, device.root() + "/cfg/YH2312E.ttf");
  platform::SetDeviceRoot(device.root());
  sde::CSdeFont::UnInit();
  ASSERT_EQ(sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);

  sde::CGIS_LoadForMapIcon icons{nullptr};
  const std::string poi = mapdata_test::Bmp(14, 14, 24, [](int x, int y) {
    return (x == 0 || y == 0 || x == 13 || y == 13) ? 0x202020u : 0xD04020u;
  });
  const std::string cursor = mapdata_test::Bmp(11, 11, 24, [](int x, int y) {
    return (x == 5 || y == 5) ? 0x000000u : 0xFF00FFu;
  });
  ASSERT_GE(icons.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(poi.data()), static_cast<int>(poi.size())),
            0);
  // The cursor comes from the program's configuration folder.
  fs::create_directories(device.root() + "/APP/cfg2/cursor");
  std::ofstream(device.root() + "/APP/cfg2/cursor/1.bmp", std::ios::binary) << cursor;

  viewtest::PrepareEngine();
  const sde::ST_FRAME_PARTS before = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
  {
    sde::CMapView view;
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view.AdjustBuf(&plot);
    view.SetViewDir(sde::EN_VIEW_NORTHUP);
    view.SetZoomCenter({120, 160});
    view.SetScale(kVaduz, 5);
    view.GetDrawer()->SetIconLoader(&icons);
    view.SetShowScale(1);
    view.SetShowScale(10, 290);
    view.SetCompass({190, 8}, 1);
    view.EnableFindCursor(1);
    sde::tagUIDRAW& picture = view.GetState()->m_framePicture;
    view.DrawMapThread(&picture);  // commits the transform the scene is laid out in
    viewtest::Scene scene(view);
    view.GetState()->m_cursorMapPt = scene.At(-60, -20);
    view.SetReDrawAll();
    view.DrawMapThread(&picture);

    viewtest::Bgr24 got;
    got.width = picture.width;
    got.height = picture.height;
    for (int y = 0; y < picture.height; ++y)
      got.pixels.insert(got.pixels.end(), picture.pixels + static_cast<size_t>(y) * picture.pitch,
                        picture.pixels + static_cast<size_t>(y) * picture.pitch + 3 * picture.width);
    EXPECT_TRUE(viewtest::MatchesGolden(got, CORVANE_SOURCE_DIR "/engine/view/frame/tests/data", "synthetic_frame"));

    // The cursor stands on the town hall: the frame's search found it.
    int n = 0;
    sde::tagSTCURSORSELINFO* found = view.GetCurSelInfo(n);
    ASSERT_GE(n, 1);
    wchar_t name[40];
    sde::CursorSelNameToWide(found[0], name);
    EXPECT_EQ(std::wstring(name), L"Rathaus");
  }
  sde::SetFrameParts(before);
  sde::CSdeFont::UnInit();
}

}  // namespace

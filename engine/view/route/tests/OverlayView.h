/*
 * OverlayView.h — a 240 x 320 map view for the overlay tests: committed
 * once by a frame without parts, its frame picture as the current target
 * (white), map points of view pixels, pixel reads, marker icons of solid
 * colours (the configuration folder's "wp" pictures, in a temporary device
 * root) and the UI font (when installed) for measured texts.
 */
#ifndef VIEW_ROUTE_TESTS_OVERLAYVIEW_H
#define VIEW_ROUTE_TESTS_OVERLAYVIEW_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"

namespace overlaytest {

constexpr int kW = 240, kH = 320;
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
/* Marker icons 0..4 (destination, via, start, exit, last exit). */
const unsigned long kMarkerColour[5] = {0x0000FF, 0x00C000, 0xFF0000, 0x00FFFF, 0x8000C0};

class OverlayView {
 public:
  explicit OverlayView(sde::ST_GEO_PTXY centre = {952100, 4714100}, int level = 5) {
    viewtest::PrepareEngine();
    m_before = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kW / 2, kH / 2});
    view->SetScale(centre, static_cast<unsigned long>(level));
    view->SetCurPt(centre);
    view->SetShowCursor(0);
    view->SetCompass({0, 0}, 0);
    view->EnableFindCursor(0);
    target = view->GetState()->m_framePicture;
    view->DrawMapThread(&target);
    namespace fs = std::filesystem;
    fs::create_directories(m_root.root() + "/APP/cfg2/wp");
    for (int i = 0; i < 5; ++i) {
      const unsigned long c = kMarkerColour[i];
      const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      const std::string bmp = mapdata_test::Bmp(9, 9, 24, [rgb](int, int) { return rgb; });
      std::ofstream(m_root.root() + "/APP/cfg2/wp/" + std::to_string(i + 1) + ".bmp", std::ios::binary) << bmp;
    }
    platform::SetDeviceRoot(m_root.root());
    view->GetDrawer()->SetIconLoader(&icons);
  }
  ~OverlayView() {
    view.reset();
    sde::SetFrameParts(m_before);
    if (m_font) sde::CSdeFont::UnInit();
  }
  /* The UI font as the engine's; false when it is not installed. */
  bool LoadFont() {
    if (!std::filesystem::exists(kSystemFont)) return false;
    std::filesystem::create_directories(m_root.root() + "/cfg");
    std::filesystem::copy_file(kSystemFont, m_root.root() + "/cfg/YH2312E.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    sde::CSdeFont::UnInit();
    m_font = sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf") == 1;
    return m_font;
  }

  sde::CMapViewState* S() const { return view->GetState(); }
  sde::CMapViewDrawer* D() const { return view->GetDrawer(); }
  /* Fills the target (white) and makes it current (the frame's commit
   * stays). */
  void Begin(unsigned long background = 0xFFFFFF) {
    sde::CMapViewState::FillPicture(&target, background);
    S()->m_pCurTarget = &target;
  }
  void End() { S()->m_pCurTarget = nullptr; }
  sde::ST_GEO_PTXY Map(int x, int y) const { return D()->ViewToMapDraw({x, y}); }
  sde::tagMPOINT Pix(const sde::ST_GEO_PTXY& m) const { return D()->MapToViewDraw(m); }
  unsigned long At(int x, int y) const {
    if (x < 0 || y < 0 || x >= target.width || y >= target.height) return 0xFFFFFFFF;
    const uint8_t* p = target.pixels + static_cast<size_t>(y) * target.pitch + 3 * x;
    return static_cast<unsigned long>(p[2]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[0]) << 16);
  }
  /* Which of the colours (0x00BBGGRR) lies nearest the pixel. */
  int Nearest(int x, int y, std::initializer_list<unsigned long> colours) const {
    const unsigned long p = At(x, y);
    int best = -1, i = 0;
    long bestD = 0;
    for (unsigned long c : colours) {
      long d = 0;
      for (int s = 0; s < 24; s += 8) d += std::labs(static_cast<long>((p >> s) & 0xFF) - static_cast<long>((c >> s) & 0xFF));
      if (best < 0 || d < bestD) best = i, bestD = d;
      ++i;
    }
    return best;
  }
  int CountNot(unsigned long colour) const {
    int n = 0;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) n += At(x, y) != colour;
    return n;
  }

  std::unique_ptr<sde::CMapView> view;
  sde::tagUIDRAW target{};
  sde::CGIS_LoadForMapIcon icons{nullptr};

 private:
  platform::testing::TempDeviceRoot m_root{"overlay_test."};
  bool m_font = false;
  sde::ST_FRAME_PARTS m_before{};
};

}  // namespace overlaytest

#endif  // VIEW_ROUTE_TESTS_OVERLAYVIEW_H

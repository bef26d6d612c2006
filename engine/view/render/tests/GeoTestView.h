/*
 * GeoTestView.h — a map view at Vaduz set up directly (no style file):
 * 240 × 320 plot, chosen scale level and scale value, committed transform
 * and draw rectangle; and a 24-bit picture with guard bytes.  Shared by the
 * tests of the geometry renderer, the label manager and the layer drawing.
 */
#ifndef VIEW_RENDER_TESTS_GEOTESTVIEW_H
#define VIEW_RENDER_TESTS_GEOTESTVIEW_H

#include <cstdint>
#include <memory>
#include <vector>

#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/state/CMapViewState.h"

namespace geotest {

constexpr int kW = 240, kH = 320;
const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};

struct TestView {
  std::unique_ptr<sde::CMapView> view;
  sde::CMapViewState* s = nullptr;

  explicit TestView(int level = 10, double scale = 10.0, sde::enViewMode mode = sde::EN_VIEW_NORTHUP,
                    int angle = 0) {
    view.reset(new sde::CMapView);
    s = view->GetState();
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    Set(level, scale, mode, angle);
  }
  void Set(int level, double scale, sde::enViewMode mode = sde::EN_VIEW_NORTHUP, int angle = 0) {
    s->m_viewMode = mode;
    s->m_perspective.Build(mode, kW / 2, kW, kH);
    s->m_nScaleLevel = level;
    s->m_dScale = scale;
    s->m_transform.SetZoomCenter(kW / 2, kH / 2);
    s->m_transform.SetAngle(angle);
    s->m_nMapAngle = s->m_nMapAngleDraw = angle;
    s->m_transform.SetScaleAndCenter(scale, kVaduz);
    s->m_transform.Commit();
    s->m_drawRect = s->m_transform.GetDrawRect();
    s->m_bStop.store(0);  // the resize cancelled a frame
  }
  sde::CMapView* operator->() { return view.get(); }
  sde::CMapView* get() { return view.get(); }
  /* The map point of a view pixel, and the pixel it projects back to. */
  sde::ST_GEO_PTXY Map(int x, int y) const { return view->GetDrawer()->ViewToMapDraw({x, y}); }
  sde::tagMPOINT Pix(sde::ST_GEO_PTXY m) const { return view->GetDrawer()->MapToViewDraw(m); }
};

/* A 24-bit top-down picture filled white, with guard bytes around it. */
struct Picture {
  static constexpr size_t kGuard = 256;
  int w, h;
  std::vector<uint8_t> mem;
  sde::tagUIDRAW target;
  Picture(int width = kW, int height = kH) : w(width), h(height), mem(kGuard * 2 + width * 3 * height, 0xEE) {
    std::fill(mem.begin() + kGuard, mem.end() - kGuard, 0xFF);
    target = {w, h, 24, w * 3, mem.data() + kGuard};
  }
  uint8_t* Pixels() { return mem.data() + kGuard; }
  const uint8_t* Pixels() const { return mem.data() + kGuard; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (mem[i] != 0xEE || mem[mem.size() - 1 - i] != 0xEE) return false;
    }
    return true;
  }
  bool Blank() const {
    for (size_t i = kGuard; i < mem.size() - kGuard; ++i) {
      if (mem[i] != 0xFF) return false;
    }
    return true;
  }
  /* 0x00BBGGRR at (x, y). */
  unsigned long At(int x, int y) const {
    const uint8_t* p = Pixels() + y * w * 3 + x * 3;
    return static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  bool operator==(const Picture& o) const { return mem == o.mem; }
  /* Pixels that differ from the other picture. */
  int Diff(const Picture& o) const {
    int n = 0;
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* a = Pixels() + 3 * i;
      const uint8_t* b = o.Pixels() + 3 * i;
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++n;
    }
    return n;
  }
};

}  // namespace geotest

#endif  // VIEW_RENDER_TESTS_GEOTESTVIEW_H

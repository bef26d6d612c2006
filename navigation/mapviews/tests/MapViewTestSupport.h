// Test support of the map-view tests: a fresh device root with the
// engine's view mutexes made, the map and user-data singletons released
// after each test, a 24-bit picture of the view's size, access to the
// views' engine views, and the engine's list of registered user layers.
#ifndef NAVIGATION_MAPVIEWS_TESTS_MAPVIEWTESTSUPPORT_H
#define NAVIGATION_MAPVIEWS_TESTS_MAPVIEWTESTSUPPORT_H

#include <algorithm>
#include <vector>

#include "CBrowMapView.h"
#include "CControlCenter.h"
#include "CNaviMapView.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CUserDataProxy.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMapView.h"

namespace sde {
// The engine's list of user layers as its frame reads it (exported by the
// engine library for the frame pipeline).
int GetUserMapLayerCount();
CGIS_MapLayer* GetUserMapLayer(int index);
}  // namespace sde

struct MapViewTestAccess {
  static sde::CMapView* Engine(CBrowMapView* view) { return view->m_pMapView; }
  static sde::CMapView* Engine(CNaviMapView* view) { return view->m_pMapView; }
  // Whether the singletons exist, without making them.
  static bool NaviExists() { return CNaviMapView::s_pInstance != nullptr; }
  static bool BrowExists() { return CBrowMapView::s_pInstance != nullptr; }
};

namespace mapviewtest {

const int kWidth = 240, kHeight = 320;
const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};

inline bool Registered(const sde::CGIS_MapLayer* layer) {
  if (!layer) return false;
  for (int i = 0; i < sde::GetUserMapLayerCount(); ++i)
    if (sde::GetUserMapLayer(i) == layer) return true;
  return false;
}

/* A 24-bit top-down picture of the view's size. */
struct Picture {
  std::vector<unsigned char> bytes;
  sde::tagUIDRAW draw;
  Picture(int width = kWidth, int height = kHeight) {
    const int pitch = (width * 3 + 3) & ~3;
    bytes.assign(static_cast<size_t>(pitch) * height, 0);
    draw = {width, height, 24, pitch, bytes.data()};
  }
  void Fill(unsigned char value) { std::fill(bytes.begin(), bytes.end(), value); }
  bool AllEqual(unsigned char value) const {
    return std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return b == value; });
  }
};

class MapViewsTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    sde::CMapView::Init();
  }
  void TearDown() override {
    CUserDataProxy::ReleaseInstance();
    CTrackMan::ReleaseInstance();
    CTrackMangSet::ReleaseInstance();
    CBrowMapView::ReleaseInstance();
    CNaviMapView::ReleaseInstance();
    CControlCenter::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
  /* The browse view initialised as the map browse screen does. */
  CBrowMapView* Brow(unsigned long level = 7, sde::ST_GEO_PTXY centre = kVaduz) {
    CBrowMapView* view = CBrowMapView::Instance();
    sde::tagRECT_I rect = {0, 0, kWidth, kHeight};
    EXPECT_EQ(view->InitMapView(&rect, centre, level, {200, 40}, &browPicture.draw), 1);
    return view;
  }
  CNaviMapView* Navi(unsigned long level = 7, sde::ST_GEO_PTXY centre = kVaduz) {
    CNaviMapView* view = CNaviMapView::Instance();
    sde::tagRECT_I rect = {0, 0, kWidth, kHeight};
    EXPECT_EQ(view->InitMapView(&rect, centre, level, {200, 60}, &naviPicture.draw), 1);
    return view;
  }
  Picture browPicture, naviPicture;
};

}  // namespace mapviewtest

#endif  // NAVIGATION_MAPVIEWS_TESTS_MAPVIEWTESTSUPPORT_H

// The user layers under three threads, as at start-up: the track loader
// puts 20 saved tracks on the map (InitTrack) while the GUI thread adds,
// updates and deletes waypoints and routes and a draw thread draws frames
// of the navigation view without pause.  After every round each list
// equals a model kept here, and so does each layer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CGeoLine.h"
#include "CTrack.h"
#include "CTrackMan.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "TckPt.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "sde/CGIS_BaseFea.h"

namespace {

using mapviewtest::MapViewsTest;

// Runs three threads against one CUserDataProxy and compares the result with plain id vectors
// after each round. A drawer thread renders the navigation view for the whole test, while a fresh
// loader thread per round refills the tracks as the main thread edits waypoints and routes. The
// models are changed in step with the proxy calls, and the comparison waits until the loader is
// joined. Order counts as well as content, since an updated object is expected at the end of its
// list.
const int kRounds = 200;
const int kTracks = 20;

class UserLayersConcurrencyTest : public MapViewsTest {
 protected:
  std::vector<int> LayerIds(CUserDataProxy* proxy, int layerId) {
    std::vector<int> ids;
    sde::CGIS_MapLayer* layer = proxy->GetLayer(layerId);
    if (!layer) return ids;
    // The drawer is still running when the lists are compared, so the walk over the list holds the
    // layer's lock.
    layer->Lock();
    sde::CMPtrList* list = layer->GetDataList();
    for (sde::MPOSITION pos = list->GetHeadPosition(); pos;)
      ids.push_back(static_cast<sde::CGIS_BaseFea*>(list->GetNext(pos))->GetId());
    layer->Unlock();
    return ids;
  }
};

std::unique_ptr<CWayPt> Wpt(int id) {
  std::unique_ptr<CWayPt> w(new CWayPt);
  w->SetId(id);
  w->SetName(L"wpt");
  // The two moduli keep every id within 0.05 degrees of the base point while neighbours differ: id
  // 178 gives steps 78 and 24, so 47.139 and 9.512.
  w->SetGpsPos(47.10 + 0.0005 * (id % 100), 9.50 + 0.0005 * (id % 77), false);
  return w;
}

std::unique_ptr<CRoute> Route(int id) {
  std::unique_ptr<CRoute> r(new CRoute);
  r->SetId(id);
  // release() gives up the waypoint, so the route is its owner from here on. Route 4 gets
  // waypoints 40, 41 and 42.
  for (int i = 0; i < 3; ++i) r->Insert(Wpt(id * 10 + i).release(), -1);
  return r;
}

TEST_F(UserLayersConcurrencyTest, LoaderGuiAndDrawThreadsLoseAndDoubleNothing) {
  CTrackMan* tracks = CTrackMan::Instance();
  for (int t = 0; t < kTracks; ++t) {
    CTrack track;
    track.SetName(("trk" + std::to_string(t)).c_str());
    track.SetVisible(1);
    for (int i = 0; i < 12; ++i) {
      TckPt p = {};
      p.latitude = 47.05 + 0.01 * t + 0.0003 * i;
      // The factor i % 3 makes a zigzag: points 0 to 3 lie 0, 0.0002, 0.0008 and 0 degrees east of
      // 9.50.
      p.longitude = 9.50 + 0.0002 * i * (i % 3);
      p.time = 1700000000 + i;
      track.AppendPt(p, 0);
    }
    ASSERT_EQ(tracks->AddTrack(track), 1) << t;
  }
  ASSERT_EQ(tracks->GetCnt(), static_cast<unsigned long>(kTracks));

  // Both views are initialised before a second thread exists. From the drawer's start until its
  // join, naviPicture belongs to that thread.
  Brow();
  CNaviMapView* navi = Navi();
  sde::CMapView* drawView = MapViewTestAccess::Engine(navi);
  CUserDataProxy* proxy = CUserDataProxy::Instance();

  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
  std::thread drawer([&] {
    while (!stop.load()) {
      drawView->DrawMapThread(&naviPicture.draw);
      frames.fetch_add(1);
    }
  });

  std::vector<int> wptModel, routeModel;
  std::vector<std::unique_ptr<CWayPt>> wpts;
  std::vector<std::unique_ptr<CRoute>> routes;
  int nextId = 1;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Empties the track list before the loader starts, so that InitTrack must bring back exactly
    // the 20 saved tracks.
    proxy->DeleteAllTrack();
    std::thread loader([&] { proxy->InitTrack(); });

    for (int k = 0; k < 3; ++k) {
      wpts.push_back(Wpt(nextId));
      proxy->AddWpt(wpts.back().get());
      wptModel.push_back(nextId++);
    }
    routes.push_back(Route(nextId));
    proxy->AddRoute(routes.back().get());
    routeModel.push_back(nextId++);
    // Update the oldest waypoint (it moves to the end), delete the second.
    const int updated = wptModel.front();
    // The replacement dies at the end of this statement, unlike the added objects, which wpts
    // keeps alive. Round 0 takes the model from 1, 2, 3 to 2, 3, 1, and the deletion below leaves
    // 3, 1.
    proxy->UpdateWpt(Wpt(updated).get());
    wptModel.erase(wptModel.begin());
    wptModel.push_back(updated);
    proxy->DelWpt(wptModel.front());
    wptModel.erase(wptModel.begin());
    // Odd rounds move the oldest route to the end; even rounds delete it once more than two exist.
    // Round 1 turns 4, 8 into 8, 4, and round 2 adds 12 and drops 8.
    if (round % 2) {
      proxy->UpdateRoute(Route(routeModel.front()).get());
      routeModel.push_back(routeModel.front());
      routeModel.erase(routeModel.begin());
    } else if (routeModel.size() > 2) {
      proxy->DelRoute(routeModel.front());
      routeModel.erase(routeModel.begin());
    }
    if (round % 50 == 49) {  // the layers go and come back under the loader
      proxy->DelAllWpts();
      wptModel.clear();
    }

    loader.join();
    ASSERT_EQ(LayerIds(proxy, CUserDataProxy::kWptLayer), wptModel);
    ASSERT_EQ(proxy->GetWptCount(), static_cast<int>(wptModel.size()));
    ASSERT_EQ(LayerIds(proxy, CUserDataProxy::kRouteLayer), routeModel);
    ASSERT_EQ(proxy->GetRouteCount(), static_cast<int>(routeModel.size()));
    std::vector<int> trackIds;
    for (int t = 1; t <= kTracks; ++t) trackIds.push_back(t);
    ASSERT_EQ(LayerIds(proxy, CUserDataProxy::kTrackLayer), trackIds);
    ASSERT_EQ(proxy->GetTrackCount(), kTracks);
  }
  // The flag must be set before the join, as the drawer's loop has no other end. After the join
  // both counters read below are final.
  stop.store(true);
  drawer.join();
  EXPECT_GT(frames.load(), 0);
  EXPECT_EQ(sde::CGIS_MapLayer::GetBusyDestroyCount(), 0u) << "no layer deleted while a frame held it";
}

}  // namespace

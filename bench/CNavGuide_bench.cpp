/*
 * CNavGuide_bench.cpp — the guidance refresh of one matched fix along a
 * route of 2 000 and of 50 000 path points, beside the least such a
 * refresh must do.
 *
 * Work per item: one fix.  /Guide refreshes the guidance snapshot through
 * the guidance interface (VL_Guide_CalGuideInfo under the navigation lock:
 * the guidance tool's per-fix update with entries, names, distances,
 * directions, road level, guide points and times, the voice-prompt state,
 * turn icon and tip) for a position beside the next path point, the
 * matcher's route position prepared; the fixes walk the route from its
 * start, and at its end the route is installed again (VL_Guide_RouteInfo,
 * counted in).  /PrefixSum, the peer, answers the
 * remaining distance of the same fixes from a prefix-sum table and the
 * distance to the next point.  The route: a straight road with a guidance
 * node and a turn entry at every tenth point.  Target: under 20 µs per
 * fix on both routes.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "PeerRatio.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "routing/CRoadMatcher.h"
#include "sde/CMiniLocation.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/VL_GuideApi.h"

namespace {

using namespace sde;

constexpr int kX = 950000, kY = 4710000, kStep = 30;  // about 23 m between points

struct Route {
  std::unique_ptr<CGIS_NetworkRoute> route{new CGIS_NetworkRoute};
  std::vector<float> prefix;  // path metres from the start to each point
  int n = 0;

  explicit Route(int points) : n(points) {
    CGIS_NetworkPath* path = route->GetNetworkPath();
    CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** pts = static_cast<CGIS_Pathpoint**>(pool->Alloc(points * sizeof(CGIS_Pathpoint*)));
    std::vector<ST_TURN_INFO*> turns;
    float since = 0, total = 0;
    for (int i = 0; i < points; ++i) {
      const ST_GEO_PTXY at = {kX + kStep * i, kY + (i % 7)};
      if (i > 0) {
        const ST_GEO_PTXY before = pts[i - 1]->GetPathpointPosition();
        const float d = static_cast<float>(CalcDist(before.x, before.y, at.x, at.y));
        since += d;
        total += d;
      }
      prefix.push_back(total);
      CGIS_Pathpoint* p;
      if (i == 0 || i == points - 1) {
        CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(i == 0 ? EN_PATHPT_START : EN_PATHPT_DEST);
        auto* wp = new CGIS_WayPoint;
        wp->SetWPPosition(at);
        route->AddWayPoint(wp);
        mark->SetWayPoint(wp);
        mark->SetLenToPreNode(since);
        p = mark;
      } else if (i % 10 == 5) {
        CGIS_PathpointNode* node = pool->AllocPathpointNode();
        node->SetRType(3);
        node->SetLenToPreNode(since);
        static wchar_t name[] = L"长安街";
        node->SetRutAnno(name);
        p = node;
      } else {
        p = pool->AllocPathpoint();
      }
      if (p->GetPathpointType() != EN_PATHPT_SHAPE) {
        if (i > 0) {
          ST_TURN_INFO* t = pool->AllocTurnInfo();
          t->nIndex = i;
          t->byKind = i == points - 1 ? 5 : 1;
          static wchar_t far[] = L"前方%s后左转驶入 长安街", mid[] = L"%s后左转驶入 长安街", near[] = L"请左转驶入 长安街";
          t->pFarText = far;
          t->pMidText = mid;
          t->pNearText = near;
          t->fLength = since;
          turns.push_back(t);
        }
        since = 0;
      }
      p->SetPathpointPosition(at);
      pts[i] = p;
    }
    auto** list = static_cast<ST_TURN_INFO**>(pool->Alloc(turns.size() * sizeof(ST_TURN_INFO*)));
    for (size_t k = 0; k < turns.size(); ++k) list[k] = turns[k];
    path->SetPathPoint(pts, points);
    path->SetTurnInfo(list, static_cast<int>(turns.size()));
    path->SetPathEffective(1);
  }
};

void BM_PerFix_Guide(benchmark::State& state) {
  Route r(static_cast<int>(state.range(0)));
  CSDEControler* control = CSDEControler::GetSDEControl();
  auto* loc = static_cast<CMiniLocation*>(control->GetSysTool(EN_TOOL_LOCATION));
  if (!loc || !control->GetSysTool(EN_TOOL_GUIDE)) {
    state.SkipWithError("no matching or guidance tool");
    return;
  }
  VL_Guide_RouteInfo(r.route.get(), MATCHROAD_ROUTE);
  int i = 0;
  for (auto _ : state) {
    if (i >= r.n - 2) {
      VL_Guide_RouteInfo(r.route.get(), MATCHROAD_ROUTE);
      i = 0;
    }
    // The match prepared: the route position the matcher would report.
    loc->GetMatcher()->m_nRoutePos = i;
    const ST_GEO_PTXY fix = {kX + kStep * i + 5, kY + 2};
    benchmark::DoNotOptimize(VL_Guide_CalGuideInfo(fix));
    benchmark::DoNotOptimize(VL_Guide_GetGuideInfo()->fDestDis);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
}
BENCHMARK(BM_PerFix_Guide)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_PerFix_PrefixSum(benchmark::State& state) {
  Route r(static_cast<int>(state.range(0)));
  CGIS_Pathpoint** pts = r.route->GetNetworkPath()->GetPathPointList();
  const float total = r.prefix.back();
  int i = 0;
  for (auto _ : state) {
    if (i >= r.n - 2) i = 0;
    const ST_GEO_PTXY fix = {kX + kStep * i + 5, kY + 2};
    const ST_GEO_PTXY next = pts[i + 1]->GetPathpointPosition();
    const float remaining = total - r.prefix[i + 1] + static_cast<float>(CalcDist(fix.x, fix.y, next.x, next.y));
    benchmark::DoNotOptimize(remaining);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerFix_PrefixSum)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Guide", "_PrefixSum"}}); }

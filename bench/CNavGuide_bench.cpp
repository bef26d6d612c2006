/*
 * CNavGuide_bench.cpp — the guidance refresh of one matched fix along a
 * route of 2 000, 10 000 and 50 000 path points, beside the least such a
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
 * distance to the next point, from where guidance takes the vehicle to be:
 * the matcher confirms no road here (it has no network), and a fix without
 * a confirmed match keeps the vehicle at the path point of the fix before.  The route: a straight road with a guidance
 * node and a turn entry at every tenth point.  Target: under 20 µs per
 * fix, the same on every route (the cost of a fix must not grow with the
 * route: the table ends with the 10 000 and 50 000 point runs beside the
 * 2 000 point run).
 *
 * Before timing, /Guide drives the whole route once and checks every fix
 * against the peer's answers: the manoeuvre ahead (the first turn entry
 * after the fix's point, as a pointer walking the turn list finds it) and
 * the distance to the destination (from a prefix sum in double, within
 * 0.5 m and a millionth of the route).  A mismatch stops the run with an
 * error and the program exits with status 1.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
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

bool g_failed = false;

struct Route {
  std::unique_ptr<CGIS_NetworkRoute> route{new CGIS_NetworkRoute};
  std::vector<float> prefix;  // path metres from the start to each point
  std::vector<double> exact;  // the same in double, for the check
  std::vector<int> turnAt;    // point index of each turn entry
  int n = 0;

  explicit Route(int points) : n(points) {
    CGIS_NetworkPath* path = route->GetNetworkPath();
    CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** pts = static_cast<CGIS_Pathpoint**>(pool->Alloc(points * sizeof(CGIS_Pathpoint*)));
    std::vector<ST_TURN_INFO*> turns;
    float since = 0, total = 0;
    double totalExact = 0;
    for (int i = 0; i < points; ++i) {
      const ST_GEO_PTXY at = {kX + kStep * i, kY + (i % 7)};
      if (i > 0) {
        const ST_GEO_PTXY before = pts[i - 1]->GetPathpointPosition();
        const float d = static_cast<float>(CalcDist(before.x, before.y, at.x, at.y));
        since += d;
        total += d;
        totalExact += d;
      }
      prefix.push_back(total);
      exact.push_back(totalExact);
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
          turnAt.push_back(i);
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

ST_GEO_PTXY FixAt(int i) { return {kX + kStep * i + 5, kY + 2}; }
/* Where guidance takes the vehicle at fix i (the walk's fix before). */
ST_GEO_PTXY VehicleAt(CGIS_Pathpoint* const* pts, int i) { return pts[i > 0 ? i - 1 : 0]->GetPathpointPosition(); }

/* Drives guidance over the whole route and compares every fix with the
 * peer's answers; the first difference, or an empty string. */
std::string CheckAgainstPeer(const Route& r, CMiniLocation* loc) {
  VL_Guide_RouteInfo(r.route.get(), MATCHROAD_ROUTE);
  CGIS_Pathpoint** pts = r.route->GetNetworkPath()->GetPathPointList();
  size_t turn = 0;  // the peer's pointer into the turn list
  std::string fault;
  for (int i = 0; i < r.n - 2 && fault.empty(); ++i) {
    loc->GetMatcher()->m_nRoutePos = i;
    const ST_GEO_PTXY fix = FixAt(i);
    if (!VL_Guide_CalGuideInfo(fix)) {
      fault = "no guidance at point " + std::to_string(i);
      break;
    }
    const ST_Guide_Info* g = VL_Guide_GetGuideInfo();
    while (turn < r.turnAt.size() && r.turnAt[turn] <= i) ++turn;
    const ST_GEO_PTXY next = pts[i + 1]->GetPathpointPosition(), at = VehicleAt(pts, i);
    const double remaining = r.exact.back() - r.exact[i + 1] + CalcDist(at.x, at.y, next.x, next.y);
    if (turn >= r.turnAt.size() || g->nTurnPos != static_cast<int>(turn) ||
        g->nGuideNodeIdx != r.turnAt[turn])
      fault = "manoeuvre at point " + std::to_string(i) + ": entry " + std::to_string(g->nTurnPos) + " at " +
              std::to_string(g->nGuideNodeIdx) + ", peer " + std::to_string(turn);
    else if (std::fabs(g->fDestDis - remaining) > 0.5 + 1e-6 * r.exact.back())
      fault = "destination distance at point " + std::to_string(i) + ": " + std::to_string(g->fDestDis) +
              " m, peer " + std::to_string(remaining) + " m";
  }
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
  return fault;
}

void BM_PerFix_Guide(benchmark::State& state) {
  Route r(static_cast<int>(state.range(0)));
  CSDEControler* control = CSDEControler::GetSDEControl();
  auto* loc = static_cast<CMiniLocation*>(control->GetSysTool(EN_TOOL_LOCATION));
  if (!loc || !control->GetSysTool(EN_TOOL_GUIDE)) {
    state.SkipWithError("no matching or guidance tool");
    g_failed = true;
    return;
  }
  const std::string fault = CheckAgainstPeer(r, loc);
  if (!fault.empty()) {
    state.SkipWithError(("guidance differs from the peer: " + fault).c_str());
    g_failed = true;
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
    const ST_GEO_PTXY fix = FixAt(i);
    benchmark::DoNotOptimize(VL_Guide_CalGuideInfo(fix));
    benchmark::DoNotOptimize(VL_Guide_GetGuideInfo()->fDestDis);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
}
BENCHMARK(BM_PerFix_Guide)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_PerFix_PrefixSum(benchmark::State& state) {
  Route r(static_cast<int>(state.range(0)));
  CGIS_Pathpoint** pts = r.route->GetNetworkPath()->GetPathPointList();
  const float total = r.prefix.back();
  int i = 0;
  for (auto _ : state) {
    if (i >= r.n - 2) i = 0;
    const ST_GEO_PTXY at = VehicleAt(pts, i);
    const ST_GEO_PTXY next = pts[i + 1]->GetPathpointPosition();
    const float remaining = total - r.prefix[i + 1] + static_cast<float>(CalcDist(at.x, at.y, next.x, next.y));
    benchmark::DoNotOptimize(remaining);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerFix_PrefixSum)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = peerratio::Main(
      argc, argv,
      {{"_Guide", "_PrefixSum"}, {"_Guide/10000", "_Guide/2000"}, {"_Guide/50000", "_Guide/2000"}});
  if (g_failed) {
    std::fprintf(stderr, "CNavGuide_bench: guidance could not be measured or differs from its peer\n");
    return 1;
  }
  return status;
}

/*
 * CRouteLegSearch.cpp — see sde/CRouteLegSearch.h.
 */
#include "sde/CRouteLegSearch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRutObject.h"
#include "sde/EngineUtil.h"
#include "sde/GeoLine.h"
#include "sde/RoadCost.h"

namespace sde {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr unsigned kSeedClosed = 2;  // search node state: closed
constexpr double kNotFound = 999999999.0;
// Planar leg length (1e-5 degree) below which a leg is a normal one.
constexpr double kNormalLeg = 600000.0;
constexpr int kFirstRadius = 50;
constexpr int kLastRadius = 20000;
// Roads whose projections lie this much farther than the nearest one
// (metres) are as near as it: the roads that meet at a junction.
constexpr double kEquallyNear = 1.0;

/* Metres from the foot on segment `seg` to the line's last point. */
uint32_t DistanceToEnd(const ST_GEO_PTXY* pts, int n, int seg, ST_GEO_PTXY foot) {
  if (n < 2 || seg < 0 || seg >= n - 1) return 0;
  double d = CalcDist(foot.x, foot.y, pts[seg + 1].x, pts[seg + 1].y);
  for (int k = seg + 1; k + 1 < n; ++k) d += CalcDist(pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y);
  return static_cast<uint32_t>(d);
}

uint32_t Axis(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  const int64_t dx = std::llabs(static_cast<int64_t>(a.x) - b.x),
                dy = std::llabs(static_cast<int64_t>(a.y) - b.y);
  const int64_t d = dx > dy ? dx : dy;
  return d > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

/* The road part from the projection to the exit node, in metres. */
uint32_t SeedMetres(const ST_NET_RUT& road, uint32_t toEnd, unsigned exitBit) {
  if (!exitBit) return toEnd;
  const int64_t d = static_cast<int64_t>(road.GetLength()) - toEnd;
  return static_cast<uint32_t>(d < 0 ? -d : d);
}

// The fields of a search node that tell how its road was entered.
constexpr uint32_t kEntryRoadBits = 0xFE000000u;  // border, turn, column, extra units
constexpr uint32_t kEntryAttrBits = 0xEF000000u;  // connection bits, light, node flag 12

ST_LEG_ROAD LegRoad(const ST_SEARCH_NODE* n, unsigned exitBit) {
  return ST_LEG_ROAD{static_cast<uint32_t>(n->nBlock) | static_cast<uint32_t>(n->nRoad) << 17, exitBit,
                     n->nRoadWord, n->nAttr};
}

/* The cost of seeds that meet: the two labels of one road, one of them
 * carried there (its cost the whole road) and counted up to the junction. */
uint32_t MeetCost(const ST_SEARCH_NODE* a, const ST_SEARCH_NODE* b) {
  const ST_SEARCH_NODE* carried = b->pParent ? b : a;
  const ST_SEARCH_NODE* other = carried == b ? a : b;
  return CostAdd(carried->pParent ? carried->pParent->GetCost() : 0u, other->GetCost());
}

}  // namespace

void AddPathSummary(const ST_LEG_PATH& path, ST_PATH_INFO& info, const double* driven) {
  if (!driven) {
    for (size_t i = 0; i < path.roads.size(); ++i) {
      const ST_LEG_ROAD& r = path.roads[i];
      const int32_t length = static_cast<int32_t>(r.nRoadWord & 0x3FFFFu);
      const unsigned cls = (r.nRoadWord >> 18) & 15u;
      const bool light = (r.nAttr >> 26) & 1u;
      info.nLength += length;
      (cls < 2 ? info.nMainLength : info.nOtherLength) += length;
      info.nTime += static_cast<int32_t>(length * 10 / BaseWeight(cls) + (light ? 5 : 0) +
                                         TurnPenalty((r.nRoadWord >> 26) & 7u, (r.nRoadWord >> 29) & 1u));
      info.nLights += light ? 1 : 0;
    }
    return;
  }
  // The driven metres are summed first and rounded once, so the leg's
  // length is that of its points, not of its roads rounded one by one.
  double total = 0, main = 0, time = 0;
  for (size_t i = 0; i < path.roads.size(); ++i) {
    const ST_LEG_ROAD& r = path.roads[i];
    const double metres = driven[i] > 0 ? driven[i] : 0.0;
    const unsigned cls = (r.nRoadWord >> 18) & 15u;
    const bool light = (r.nAttr >> 26) & 1u;
    total += metres;
    if (cls < 2) main += metres;
    time += metres * 10 / BaseWeight(cls) + (light ? 5 : 0) +
            TurnPenalty((r.nRoadWord >> 26) & 7u, (r.nRoadWord >> 29) & 1u);
    info.nLights += light ? 1 : 0;
  }
  const int32_t length = static_cast<int32_t>(std::lround(total));
  const int32_t mainLength = static_cast<int32_t>(std::lround(main));
  info.nLength += length;
  info.nMainLength += mainLength;
  info.nOtherLength += length - mainLength;
  info.nTime += static_cast<int32_t>(std::lround(time));
}

CRouteLegSearch::CRouteLegSearch(CGIS_NetworkLoadForRPData* loader, CGIS_NetworkMainDataContainer* container,
                                 CGIS_NetworkRoadCache* cache)
    : m_pLoader(loader), m_pContainer(container), m_pCache(cache), m_bSearchNeeded(1), m_bSameRoad(0) {}

int CRouteLegSearch::ProjectOnRoad(CGIS_WayPoint* wp, uint32_t id, const ST_GEO_PTXY* pts, int n, int tol,
                                   double& best, const wchar_t* name) {
  if (!pts || n < 2) return 0;
  double d = kNotFound;
  ST_GEO_PTXY foot{0, 0};
  int seg = -1;
  GetNearPoint(pts, n, wp->GetWPPosition(), d, foot, seg, tol);
  if (seg < 0 || d >= kNotFound) return 0;
  if (m_bCollect && d <= best + kEquallyNear &&
      !m_equallyNear.push_back(Projection{id, seg, foot, DistanceToEnd(pts, n, seg, foot), d}))
    m_bCollect = 0;
  if (d >= best) return 0;
  best = d;
  _tagOUID rid;
  rid.nValue = id;
  wp->SetRutID(rid);
  wp->SetWPProjPosition(foot);
  wp->SetWPProjPos(static_cast<uint16_t>(seg));
  wp->SetToEndVterxDis(DistanceToEnd(pts, n, seg, foot));
  wp->SetWPRutName(name ? name : L"");
  return 1;
}

int CRouteLegSearch::ProjectWayPoint(CGIS_WayPoint* wp, CGIS_NetworkPathInfo* settings,
                                     EnSysErrorCode& error) {
  m_equallyNear.clear();
  if (!wp || !m_pCache || !m_pLoader) {
    error = EN_ERR_ARGUMENT;
    return 0;
  }
  double best = kNotFound;
  // The road the vehicle is on, for the start.
  CRutObject* current = settings ? settings->GetCFRut() : nullptr;
  if (wp->GetWPType() == EN_WAYPOINT_START && current &&
      ProjectOnRoad(wp, current->GetRutIDValue().nValue, current->GetPtList(), current->GetPtNum(), 100, best,
                    nullptr)) {
    wchar_t name[CGIS_WayPoint::kMaxRutName + 1] = {0};
    const char* text = current->GetRoadText();
    if (text && std::strlen(text) < 32) CharToUnicode(text, name, CGIS_WayPoint::kMaxRutName + 1);
    wp->SetWPRutName(name);
    return 1;
  }
  // A road given with the way point.
  const _tagOUID given = wp->GetRutID();
  if (given.IsValid()) {
    const int block = static_cast<int>(given.nValue & 0x1FFFFu),
              number = static_cast<int>(given.nValue >> 17);
    if (m_pCache->EnsureRoad(block, number, error)) {
      ST_NET_RUTOBJ* obj = m_pCache->GetRoadObject(given.nValue, error);
      if (obj && ProjectOnRoad(wp, given.nValue, obj->GetPoints(), obj->GetPointCount(), 999999, best,
                               obj->GetName()))
        return 1;
    }
    if (error) return 0;
  }
  // The nearest road in growing squares.
  const ST_GEO_PTXY p = wp->GetWPPosition();
  const int blocks = m_pLoader->GetBlockCount();
  uint16_t ids[256];
  for (int r = kFirstRadius; r <= kLastRadius; r *= 2) {
    const ST_GEO_RECT square = {p.x - r, p.y + r, p.x + r, p.y - r};
    int found = 0;
    m_equallyNear.clear();
    m_bCollect = 1;
    if (!m_pLoader->SearchBlocksInRect(square, 0, ids, 256, found)) found = 0;
    if (found > 256) found = 256;
    uint32_t bestId = kNone;
    int bestBlock = -1, bestLevel = -1, bestIndex = -1;
    for (int i = 0; i < found; ++i) {
      int block = -1;
      for (int b = 0; b < blocks && block < 0; ++b)
        if (m_pLoader->GetBlockId(b) == ids[i]) block = b;
      if (block < 0) continue;
      for (int level = 0; level < CGIS_NetworkRoadCache::kLevels; ++level) {
        const ST_NET_LEVELHEAD* head = m_pLoader->GetLevelHeader(block, level);
        if (!head || head->nRoads == 0) continue;
        if (!m_pCache->EnsureLevel(block, level, error)) {
          if (error) return 0;
          continue;
        }
        for (int k = 0; k < head->nRoads; ++k) {
          ST_NET_RUTOBJ* obj = m_pCache->GetRoadObjectAt(block, level, k, error);
          if (!obj) {
            if (error) return 0;
            continue;
          }
          const ST_GEO_PTXY* pts = obj->GetPoints();
          const int n = obj->GetPointCount();
          if (!pts || n < 2) continue;
          ST_GEO_RECT box = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
          for (int j = 1; j < n; ++j) {
            if (pts[j].x < box.left) box.left = pts[j].x;
            if (pts[j].x > box.right) box.right = pts[j].x;
            if (pts[j].y > box.top) box.top = pts[j].y;
            if (pts[j].y < box.bottom) box.bottom = pts[j].y;
          }
          if (box.right < square.left || box.left > square.right || box.top < square.bottom ||
              box.bottom > square.top)
            continue;
          const uint32_t id = static_cast<uint32_t>(obj->nBlock) | static_cast<uint32_t>(obj->nRoad) << 17;
          if (ProjectOnRoad(wp, id, pts, n, r, best, nullptr)) {
            bestId = id;
            bestBlock = block, bestLevel = level, bestIndex = k;
          }
        }
      }
    }
    m_bCollect = 0;
    if (bestId != kNone) {
      // The roads as near as the one that won, that one first.
      vector<Projection> near;
      for (const Projection& q : m_equallyNear)
        if (q.id == bestId && near.empty() && !near.push_back(q)) near.clear();
      for (const Projection& q : m_equallyNear)
        if (q.id != bestId && q.metres <= best + kEquallyNear && !near.push_back(q)) break;
      m_equallyNear = near;
      // The name, read once for the road that won.
      if (m_pCache->EnsureLevel(bestBlock, bestLevel, error))
        if (ST_NET_RUTOBJ* obj = m_pCache->GetRoadObjectAt(bestBlock, bestLevel, bestIndex, error))
          wp->SetWPRutName(obj->GetName() ? obj->GetName() : L"");
      error = EN_ERR_NONE;
      return 1;
    }
  }
  m_equallyNear.clear();
  error = EN_ERR_FARFROMROAD;
  return 0;
}

int CRouteLegSearch::ApplyProjection(CGIS_WayPoint* wp, const Projection& at, EnSysErrorCode& error) {
  if (!wp || !m_pCache) return error = EN_ERR_ARGUMENT, 0;
  ST_NET_RUTOBJ* obj = m_pCache->GetRoadObject(at.id, error);
  if (!obj) {
    if (!error) error = EN_ERR_NETREAD;
    return 0;
  }
  _tagOUID rid;
  rid.nValue = at.id;
  wp->SetRutID(rid);
  wp->SetWPProjPosition(at.foot);
  wp->SetWPProjPos(static_cast<uint16_t>(at.segment));
  wp->SetToEndVterxDis(at.toEnd);
  wp->SetWPRutName(obj->GetName() ? obj->GetName() : L"");
  return 1;
}

int CRouteLegSearch::MakeSeeds(CGIS_WayPoint* wp, int side, CGIS_NetworkPathInfo* settings,
                               vector<Seed>& seeds, ST_SEARCH_NODE*& met, EnSysErrorCode& error) {
  seeds.clear();
  met = nullptr;
  Seed pair[2];
  int count = 0;
  const uint32_t id = wp->GetRutID().nValue;
  const int block = static_cast<int>(id & 0x1FFFFu), number = static_cast<int>(id >> 17);
  ST_NET_RUT road;
  ST_NET_VTX start, end;
  if (!m_pContainer->GetRoad(block, number, road, error) ||
      !m_pContainer->GetNode(block, road.GetStartNode(), start, error) ||
      !m_pContainer->GetNode(block, road.GetEndNode(), end, error)) {
    if (!error) error = EN_ERR_NETREAD;
    return 0;
  }
  wp->SetRutAttr((road.GetW12() >> 3) & 0xFFFFFFu);
  wp->SetRutDirection(static_cast<uint8_t>(road.GetDirection()));
  // The road's class, as the nodes of a path carry it: guidance reads the
  // two alike (its prompt distances depend on it).
  wp->SetWPRutLevel(static_cast<uint8_t>(road.GetClass()));
  unsigned exits[2];
  int n = 0;
  const unsigned dir = road.GetDirection();
  if (dir < 2) {
    exits[n++] = 1;
    exits[n++] = 0;
  } else if (dir == 2) {
    exits[n++] = side == CBiDirSearch::SIDE_FORWARD ? 0u : 1u;
  } else {
    exits[n++] = side == CBiDirSearch::SIDE_FORWARD ? 1u : 0u;
  }
  uint16_t weight = RoadWeight(road, settings->GetRoutePreference());
  if (weight == 0) weight = 1;
  // The direction of travel is along or against the current road's own
  // point order: it says nothing about another road, so it counts only for
  // a start that lies on the current road (a start elsewhere, or a matched
  // road kept from an earlier drive, would turn the route at random).
  const CRutObject* current = settings->GetCFRut();
  const bool onCurrent =
      current && wp->GetWPType() == EN_WAYPOINT_START && current->GetRutIDValue().nValue == id;
  for (int i = 0; i < n; ++i) {
    const unsigned exitBit = exits[i];
    uint32_t cost = SeedMetres(road, wp->GetToEndVterxDis(), exitBit) * 100u / weight;
    if (side == CBiDirSearch::SIDE_FORWARD && onCurrent && dir < 2) {
      // Setting out against the direction of travel is turning round where
      // the vehicle is: what the settings say that costs (by default the
      // vehicle is not sent back).
      if ((exitBit == 1 && settings->GetCFDType() == 1) || (exitBit == 0 && settings->GetCFDType() == 2))
        cost = CostAdd(cost, settings->GetBackStartCost());
    }
    if (side == CBiDirSearch::SIDE_FORWARD && onCurrent && settings->GetStartReach() > 0.0) {
      // The node ahead in the direction of travel, nearer than the driver
      // can stop for a turn there: no turn is asked there (on a
      // roundabout's ring no exit); the route goes on to the next.
      const bool ahead = dir < 2 ? (exitBit == 0 && settings->GetCFDType() == 1) ||
                                       (exitBit == 1 && settings->GetCFDType() == 2)
                                 : true;
      const ST_NET_VTX& at = exitBit == 0 ? end : start;
      if (ahead && SeedMetres(road, wp->GetToEndVterxDis(), exitBit) < settings->GetStartReach())
        settings->SetUnmakeableNode(road.GetId(), at.GetPosition());
    }
    ST_SEARCH_NODE* node = CBiDirSearch::GetSideNode(m_pContainer, side, block, number, exitBit, error);
    if (!node) return 0;
    // The other side's seeds were carried onto this road in the same
    // direction: the seeds meet.  (Its own seeds on the same road never do:
    // a destination behind the start on a one-way road needs a search.)
    ST_SEARCH_NODE* other =
        CBiDirSearch::GetSideNode(m_pContainer, 1 - side, block, number, 1u - exitBit, error);
    if (!other) return 0;
    const bool carried = other->nBlock != 0xFFFF && other->pParent;
    *node = ST_SEARCH_NODE();
    node->pParent = nullptr;
    node->nBlock = road.nBlock;
    node->nRoad = road.GetNumber();
    node->nRoadWord = road.GetLength() | (road.GetClass() & 15u) << 18 | ((road.GetW6() >> 10) & 3u) << 22;
    node->nAttr = (road.GetW12() >> 3) & 0xFFFFFFu;
    node->nHeapPos = -1;
    node->SetCost(cost);
    node->SetExitBit(exitBit);
    node->SetSide(static_cast<unsigned>(side));
    const Seed s = {node, (exitBit ? start : end).GetPosition()};
    if (carried) {
      met = other;
      seeds.clear();
      wp->SetBySVertex(static_cast<int>(exitBit));
      return seeds.push_back(s) ? 1 : (error = EN_ERR_MEMORY, 0);
    }
    // The cheaper of two seeds goes first.
    if (count == 1 && cost <= pair[0].node->GetCost()) {
      pair[1] = pair[0];
      pair[0] = s;
    } else {
      pair[count] = s;
    }
    ++count;
    wp->SetBySVertex(static_cast<int>(exitBit));
  }
  for (int i = 0; i < count; ++i)
    if (!seeds.push_back(pair[i])) return error = EN_ERR_MEMORY, 0;
  if ((road.GetW12() >> 3) & 0x10u) return CarrySeeds(side, seeds, met, error);
  return 1;
}

int CRouteLegSearch::CarrySeeds(int side, vector<Seed>& seeds, ST_SEARCH_NODE*& met, EnSysErrorCode& error) {
  // A way point on an inner link of a junction: its seeds are carried over
  // the junction onto the roads that may be entered at their exit nodes,
  // each carried road costing its own length.
  vector<Seed> work;
  if (!work.assign(seeds.begin(), seeds.end())) return error = EN_ERR_MEMORY, 0;
  seeds.clear();
  for (size_t next = 0; next < work.size(); ++next) {
    ST_SEARCH_NODE* x = work[next].node;
    x->SetState(kSeedClosed);
    ST_NET_RUT road;
    ST_NET_VTX node;
    if (!m_pContainer->GetRoad(x->nBlock, x->nRoad, road, error) ||
        !m_pContainer->GetNode(x->nBlock, x->GetExitBit() ? road.GetStartNode() : road.GetEndNode(), node,
                               error)) {
      if (!error) error = EN_ERR_NETREAD;
      return 0;
    }
    const int n = node.GetRoadCount() < ST_NET_VTX::kMaxRoads ? node.GetRoadCount() : ST_NET_VTX::kMaxRoads;
    for (int k = 0; k < n; ++k) {
      const uint32_t id = node.roads[k];
      if (id == kNone) continue;
      const int block = static_cast<int>(id & 0x1FFFFu), number = static_cast<int>(id >> 17);
      if (block == x->nBlock && number == x->nRoad) continue;
      ST_NET_RUT b;
      if (!m_pContainer->GetRoad(block, number, b, error)) {
        if (!error) error = EN_ERR_NETREAD;
        return 0;
      }
      if (!CGIS_NetworkMainDataContainer::IsEnterAllowed(node, b, side)) continue;
      // The end of b at the junction: its start there gives exit bit 0.
      const unsigned exitBit = b.nBlock == node.nBlock && b.GetStartNode() == node.GetNumber() ? 0u : 1u;
      ST_SEARCH_NODE* y = CBiDirSearch::GetSideNode(m_pContainer, side, block, number, exitBit, error);
      if (!y) return 0;
      if (y->nBlock != 0xFFFF) continue;  // already carried
      y->pParent = x;
      y->nBlock = b.nBlock;
      y->nRoad = b.GetNumber();
      y->nRoadWord = b.GetLength() | (b.GetClass() & 15u) << 18 | ((b.GetW6() >> 10) & 3u) << 22;
      y->nAttr = (b.GetW12() >> 3) & 0xFFFFFFu;
      y->nHeapPos = -1;
      y->nCost = 0;
      y->SetCost(b.GetLength());
      y->SetExitBit(exitBit);
      y->SetSide(static_cast<unsigned>(side));
      // The other side already holds the road in the same direction: the
      // seeds meet, and that road is the only seed.
      ST_SEARCH_NODE* other =
          CBiDirSearch::GetSideNode(m_pContainer, 1 - side, block, number, 1u - exitBit, error);
      if (!other) return 0;
      if (other->nBlock != 0xFFFF) {
        met = other;
        seeds.clear();
        const Seed only = {y, ST_GEO_PTXY{0, 0}};
        return seeds.push_back(only) ? 1 : (error = EN_ERR_MEMORY, 0);
      }
      ST_NET_VTX far;
      if (!m_pContainer->GetNode(block, exitBit ? b.GetStartNode() : b.GetEndNode(), far, error)) {
        if (!error) error = EN_ERR_NETREAD;
        return 0;
      }
      const Seed s = {y, far.GetPosition()};
      if (!((y->nAttr & 0x10u) ? work : seeds).push_back(s)) return error = EN_ERR_MEMORY, 0;
    }
  }
  return 1;
}

int CRouteLegSearch::SearchPath(CGIS_WayPoint* from, CGIS_WayPoint* to, CGIS_NetworkPathInfo* settings,
                                const std::atomic<int>* stop, ST_LEG_PATH& path, EnSysErrorCode& error) {
  path.roads.clear();
  path.nCost = 0;
  path.bSameRoad = 0;
  path.nExpansions = 0;
  if (!from || !to || !settings || !from->GetRutID().IsValid() || !to->GetRutID().IsValid()) {
    error = EN_ERR_ARGUMENT;
    return 0;
  }
  const ST_GEO_PTXY a = from->GetWPPosition(), b = to->GetWPPosition();
  settings->SetbCalNormal(CalcDistV3(a.x, a.y, b.x, b.y) < kNormalLeg ? 1 : 0);

  // Same road: no search when the destination lies ahead in the direction
  // of traffic (either way on a two-way road).
  m_bSameRoad = from->GetRutID().nValue == to->GetRutID().nValue;
  m_bSearchNeeded = 1;
  if (m_bSameRoad) {
    const uint32_t id = from->GetRutID().nValue;
    ST_NET_RUT road;
    if (!m_pContainer->GetRoad(static_cast<int>(id & 0x1FFFFu), static_cast<int>(id >> 17), road, error)) {
      if (!error) error = EN_ERR_NETREAD;
      return 0;
    }
    const unsigned dir = road.GetDirection();
    const int fs = from->GetWPProjPos(), ts = to->GetWPProjPos();
    const uint32_t fe = from->GetToEndVterxDis(), te = to->GetToEndVterxDis();
    const bool ahead = dir == 2 ? (ts > fs || (ts == fs && te <= fe)) : (ts < fs || (ts == fs && te >= fe));
    if (dir < 2 || ahead) {
      m_bSearchNeeded = 0;
      // Along the road: leaving towards its end when the destination is
      // nearer the end.
      const unsigned exitBit = te < fe || (te == fe && dir != 3) ? 0u : 1u;
      uint16_t w = RoadWeight(road, settings->GetRoutePreference());
      path.nCost = (fe > te ? fe - te : te - fe) * 100u / (w ? w : 1);
      path.bSameRoad = 1;
      settings->SetCalculateTimeSpot();
      const ST_LEG_ROAD r = {
          id, exitBit, road.GetLength() | (road.GetClass() & 15u) << 18 | ((road.GetW6() >> 10) & 3u) << 22,
          (road.GetW12() >> 3) & 0xFFFFFFu};
      return path.roads.push_back(r) ? 1 : (error = EN_ERR_MEMORY, 0);
    }
  }

  vector<Seed> forward, backward;
  ST_SEARCH_NODE *metForward = nullptr, *metBackward = nullptr;
  if (!MakeSeeds(from, CBiDirSearch::SIDE_FORWARD, settings, forward, metForward, error)) return 0;
  if (!MakeSeeds(to, CBiDirSearch::SIDE_BACKWARD, settings, backward, metBackward, error)) return 0;
  if (metBackward) {
    // The destination's seeds were carried onto a road the start's side
    // holds: the path is the seeds themselves.
    settings->SetCalculateTimeSpot();
    path.nCost = MeetCost(metBackward, backward[0].node);
    return Chains(metBackward, backward[0].node, path, error);
  }
  if (metForward) {
    settings->SetCalculateTimeSpot();
    path.nCost = MeetCost(metForward, forward[0].node);
    return Chains(forward[0].node, metForward, path, error);
  }
  if (forward.empty() || backward.empty()) return error = EN_ERR_NOROUTE, 0;
  ST_SEARCH_COST cost;
  cost.nNearest[0] = cost.nNearest[1] = Axis(forward[0].exit, backward[0].exit);
  m_pContainer->SetMinLevel(0);
  m_pContainer->SetGroupLoading(1);
  CBiDirSearch search(m_pContainer, settings, &cost, stop);
  if (settings->GetCFRut() && from->GetWPType() == EN_WAYPOINT_START) {
    search.SetOrigin(from->GetWPPosition());
    // The driver's own way from the cheaper seed: the way he drives (the
    // other is the start's U-turn).
    const Seed* own = &forward[0];
    for (const Seed& seed : forward)
      if (seed.node->GetCost() < own->node->GetCost()) own = &seed;
    search.PlanOwnWay(*own->node, m_pCache);
  }
  for (const Seed& seed : forward)
    if (!search.AddSeed(CBiDirSearch::SIDE_FORWARD, seed.node, seed.exit)) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  for (const Seed& seed : backward)
    if (!search.AddSeed(CBiDirSearch::SIDE_BACKWARD, seed.node, seed.exit)) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  const int found = search.Search(error);
  path.nExpansions = search.GetExpansionCount();
  m_pContainer->SetMinLevel(0);
  m_pContainer->SetGroupLoading(0);
  if (!found) return 0;
  path.nCost = search.GetBestCost();
  return Chains(search.GetForwardEnd(), search.GetBackwardEnd(), path, error);
}

int CRouteLegSearch::Chains(const ST_SEARCH_NODE* forwardEnd, const ST_SEARCH_NODE* backwardEnd,
                            ST_LEG_PATH& path, EnSysErrorCode& error) {
  // Forward chain back to the start, written reversed; then the backward
  // chain from the meeting road on (its first node repeats that road).
  vector<ST_LEG_ROAD> head;
  for (const ST_SEARCH_NODE* n = forwardEnd; n; n = n->pParent)
    if (!head.push_back(LegRoad(n, n->GetExitBit()))) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  for (size_t i = head.size(); i-- > 0;)
    if (!path.roads.push_back(head[i])) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  // A backward node's entry fields describe the junction after its road in
  // travel order: each road takes them from the node before it.
  const ST_SEARCH_NODE* before = backwardEnd;
  for (const ST_SEARCH_NODE* n = before ? before->pParent : nullptr; n; before = n, n = n->pParent) {
    // The backward side's exit is where the vehicle enters the road.
    ST_LEG_ROAD r = LegRoad(n, n->GetExitBit() ? 0u : 1u);
    r.nRoadWord = (r.nRoadWord & ~kEntryRoadBits) | (before->nRoadWord & kEntryRoadBits);
    r.nAttr = (r.nAttr & ~kEntryAttrBits) | (before->nAttr & kEntryAttrBits);
    if (!path.roads.push_back(r)) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  }
  return 1;
}

}  // namespace sde

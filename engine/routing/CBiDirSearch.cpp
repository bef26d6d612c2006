/*
 * CBiDirSearch.cpp — see sde/CBiDirSearch.h.
 */
#include "sde/CBiDirSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"

namespace sde {

namespace {

// Finds a route by growing one search from each end over road levels that coarsen step by step.
// Search runs the levels in order; RunLevel lets the two sides take turns, and each Expand takes
// the cheapest label off its side's queue and hands the roads beyond its node to Visit. Visit
// first tries to join the other side's label through Meet, then lets Relax store and queue a
// cheaper label of its own side. The sides share the best total and its join, which survive a
// change of level. Seeds go in through AddSeed before Search, and a plan made by PlanOwnWay
// affects only the steps costed after it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// States of a label: open while it waits in its side's queue, closed once Expand has taken it out.
// Relax does not touch a closed label again.
constexpr unsigned kOpen = 1, kClosed = 2;
// Each side keeps its own labels: the backward side's nodes are keyed with
// this bit on the road number (road numbers have 15 bits).
constexpr int kBackwardKey = 0x8000;

// Set A (preferences 1 and 3) and set B (0 and 2).
const ST_LEVEL_LIMIT kLimitsA[5] = {{10, 280, 6000, 3000},
                                    {5, 260, 15000, 2000},
                                    {5, 220, 60000, 4000},
                                    {5, 200, 100000, 8000},
                                    {200000, 10000000, 1000000000, 20000000}};
const ST_LEVEL_LIMIT kLimitsB[5] = {{10, 200, 5000, 3000},
                                    {5, 200, 10000, 2000},
                                    {5, 150, 30000, 4000},
                                    {5, 150, 50000, 10000},
                                    {200000, 10000000, 1000000000, 20000000}};

// A label counts as new until WriteRoadFields puts a block number over the 0xFFFF marker.
// GetSideNode can hand out such blank labels, so their cost must not be read before this test.
bool IsNew(const ST_SEARCH_NODE* n) { return n->nBlock == 0xFFFF; }
// Bits 4 to 6 of W6. Expand counts queued roads whose value is below m_nHighestRank, and that
// count drives the change of level.
unsigned Rank(const ST_NET_RUT& r) { return (r.GetW6() >> 4) & 7u; }
// The larger of the two coordinate differences, in map units and without scaling longitude: (0, 0)
// to (300, -500) gives 500. The 64-bit differences cannot overflow, and the result is capped to
// fit 32 bits.
uint32_t Axis(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  const int64_t dx = std::llabs(static_cast<int64_t>(a.x) - b.x),
                dy = std::llabs(static_cast<int64_t>(a.y) - b.y);
  const int64_t d = dx > dy ? dx : dy;
  return d > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

/* Exit bit, for search side `side`, of road `next` reached at `node` (or
 * the node it stands in for).  The end of the road that lies at the node
 * decides: its start there gives 0 (the vehicle leaves the node along it,
 * or on the backward side came in along it and entered it at its end), its
 * end 1.  A road with both ends at the node follows the entry's bit 4, the
 * end at which the vehicle leaves the road, as the compiler writes it; the
 * backward side enters it at the other end. */
unsigned ExitAtNode(const ST_NET_RUT& next, const ST_NET_VTX& node, const ST_NET_VTX& list, uint16_t entry,
                    int side) {
  const unsigned bit4 = (entry >> 4) & 1u;
  // With bit 4 of the entry set, side 1 (forward) gets 1 and side 0 (backward) gets 0.
  const unsigned fallback = side ? bit4 : 1u - bit4;
  if (next.GetStartNode() == next.GetEndNode() || next.nBlock != list.nBlock) return fallback;
  // Node numbers mean something only inside their block, so the node's number counts only when its
  // block is the road's. The list node's block has already been compared above.
  const auto at = [&](uint16_t n) {
    return (next.nBlock == node.nBlock && n == node.GetNumber()) || n == list.GetNumber();
  };
  if (at(next.GetStartNode())) return 0;
  if (at(next.GetEndNode())) return 1;
  return fallback;
}

/* The road a connection entry leads onto, from the node's road list (its
 * second list where the node has one); false when the entry names none. */
bool ConnectionRoad(const ST_NET_VTX& list, uint16_t entry, uint32_t& id) {
  // Flag bit 10 selects the second list. The low four bits of the entry are the index into
  // whichever list applies, so both the count and the array must be switched together.
  const bool second = (list.GetFlags() & (1u << 10)) != 0;
  const int listed = second ? list.nSecond : list.GetRoadCount();
  const int index = entry & 15;
  // The index is held against the stored count and also against the array's capacity, so a count
  // larger than the array cannot lead to a read past its end.
  if (index >= listed || index >= (second ? ST_NET_VTX::kMaxSecond : ST_NET_VTX::kMaxRoads)) return false;
  id = second ? list.second[index] : list.roads[index];
  return id != kNone;
}

/* Metres in a straight line between two map points. */
double Metres(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  // One unit (1e-5 degree) of latitude: an arc-minute is 1852 m.
  const double unit = 1852.0 * 60.0 * 1e-5, k = std::cos(a.y * 1e-5 * M_PI / 180.0);
  // Longitude differences shrink with the cosine of the latitude at `a`. One unit of latitude is
  // 1.1112 m, so 100 units north make 111.12 m.
  const double dx = (static_cast<double>(b.x) - a.x) * k * unit, dy = (static_cast<double>(b.y) - a.y) * unit;
  return std::sqrt(dx * dx + dy * dy);
}

/* The point 20 m along `road`'s shape from its end at `at` (its end when
 * shorter): the road's way out of the node as a driver sees it.  False
 * when the shape is not readable. */
bool WayOut(CGIS_NetworkRoadCache& shapes, const ST_NET_RUT& road, const ST_GEO_PTXY& at, ST_GEO_PTXY& far) {
  EnSysErrorCode error = EN_ERR_NONE;
  // The shape has to be loaded before GetRoadObject is asked for it.
  if (!shapes.EnsureRoad(road.nBlock, road.GetNumber(), error)) return false;
  const ST_NET_RUTOBJ* obj = shapes.GetRoadObject(road.nBlock, road.GetNumber(), error);
  if (!obj || obj->GetPointCount() < 2 || !obj->GetPoints()) return false;
  const ST_GEO_PTXY* pts = obj->GetPoints();
  const int n = obj->GetPointCount();
  // A shape may be stored in either direction, so the end nearer to `at` decides which way it is
  // walked; a tie takes the first point.
  const bool fromFirst = Metres(at, pts[0]) <= Metres(at, pts[n - 1]);
  const double kReach = 20.0;
  double walked = 0.0;
  ST_GEO_PTXY prev = pts[fromFirst ? 0 : n - 1];
  far = prev;
  for (int k = 1; k < n; ++k) {
    const ST_GEO_PTXY next = pts[fromFirst ? k : n - 1 - k];
    const double step = Metres(prev, next);
    if (walked + step >= kReach && step > 0.0) {
      // Interpolates inside the segment that crosses the 20 m mark: with 15 m walked and a 10 m
      // segment, t is 0.5. The test for a positive step keeps this division away from zero.
      const double t = (kReach - walked) / step;
      far = ST_GEO_PTXY{static_cast<int>(std::lround(prev.x + t * (next.x - prev.x))),
                        static_cast<int>(std::lround(prev.y + t * (next.y - prev.y)))};
      break;
    }
    walked += step;
    far = prev = next;
  }
  // A point within half a metre of the node gives no usable direction, for example when the whole
  // shape is that short.
  return Metres(at, far) > 0.5;
}

/* Degrees between the way in (from `a` to `p`) and the way out (from `p`
 * to `b`): 0 straight on, 180 back; negative when either has no length. */
double Degrees(const ST_GEO_PTXY& a, const ST_GEO_PTXY& p, const ST_GEO_PTXY& b) {
  // Both vectors are scaled by the same latitude cosine, and their unit cancels in the quotient
  // below, so no conversion to metres is needed.
  const double k = std::cos(p.y * 1e-5 * M_PI / 180.0);
  const double ix = (static_cast<double>(p.x) - a.x) * k, iy = static_cast<double>(p.y) - a.y;
  const double ox = (static_cast<double>(b.x) - p.x) * k, oy = static_cast<double>(b.y) - p.y;
  const double n = std::sqrt((ix * ix + iy * iy) * (ox * ox + oy * oy));
  if (n <= 0.0) return -1.0;
  // Rounding can push the quotient slightly past 1 or -1, where acos gives NaN, hence the clamp.
  // At the equator, going north and then east gives 90.
  return std::acos(std::max(-1.0, std::min(1.0, (ix * ox + iy * oy) / n))) * 180.0 / M_PI;
}

/* How a road was entered: over `node` by connection `entry`. */
void WriteEntryFields(ST_SEARCH_NODE* n, uint16_t entry, const ST_NET_VTX& node) {
  const uint16_t flags = node.GetFlags();
  // Keeps the low 25 bits, where the road fields lie, and replaces the rest: node flag bit 0 goes
  // to bit 25, entry bits 5 to 7 to bits 26 to 28, entry bit 8 to bit 29 and entry bits 14 and 15
  // to the top.
  n->nRoadWord = (n->nRoadWord & 0x01FFFFFFu) | ((flags & 1u) ? 1u : 0u) << 25 | ((entry >> 5) & 7u) << 26 |
                 ((entry >> 8) & 1u) << 29 | static_cast<uint32_t>(entry >> 14) << 30;
  // The low 24 bits are the road's type mask and stay. Everything above them is rebuilt from the
  // entry and the node flags, so nothing of an earlier entry remains.
  n->nAttr = (n->nAttr & 0x00FFFFFFu) | ((entry >> 10) & 3u) << 24 | ((flags >> 1) & 1u) << 26 |
             ((entry >> 9) & 1u) << 27 | ((flags >> 12) & 1u) << 29 | ((entry >> 12) & 3u) << 30;
}

/* The road fields of a search node: length, class, grade Q, type mask. */
void WriteRoadFields(ST_SEARCH_NODE* n, const ST_NET_RUT& r) {
  // This assigns both packed words whole and so wipes the entry and exit bits. It has to run
  // before SetExitBit and WriteEntryFields when a label is filled. The number is stored without
  // the side key.
  n->nBlock = r.nBlock;
  n->nRoad = r.GetNumber();
  n->nRoadWord = (r.GetLength() & 0x3FFFFu) | (r.GetClass() & 15u) << 18 | ((r.GetW6() >> 10) & 3u) << 22;
  n->nAttr = (r.GetW12() >> 3) & 0xFFFFFFu;
}

}  // namespace

// Row i of the result applies to level i. The `normal` option replaces only row 3, and `avoidToll`
// matters only together with it and set B.
void GetLevelLimits(int pref, int normal, int avoidToll, ST_LEVEL_LIMIT (&limits)[5]) {
  const bool setA = pref == EN_RUTPREF_SHORTEST || pref == EN_RUTPREF_ECONOMIC;
  for (int i = 0; i < 5; ++i) limits[i] = setA ? kLimitsA[i] : kLimitsB[i];
  if (normal && setA) limits[3] = ST_LEVEL_LIMIT{5000000, 40000000, 1000000000, 8000000};
  if (normal && !setA && avoidToll) limits[3] = ST_LEVEL_LIMIT{500000, 300000, 50000000, 10000000};
}

// The limits and the kind of queue are fixed here. Later changes to the route preference or to
// SetSortedOpenList do not reach this search, so one queue is never handled in both ways.
CBiDirSearch::CBiDirSearch(CGIS_NetworkMainDataContainer* container, CGIS_NetworkPathInfo* settings,
                           ST_SEARCH_COST* cost, const std::atomic<int>* stop)
    : m_nHighestRank(5),
      m_pCost(cost),
      m_pContainer(container),
      m_pSettings(settings),
      m_pStop(stop),
      m_join(),
      m_nBest(0),
      m_bMeeting(0),
      m_nLastCost{0, 0},
      m_nOrder(0),
      m_ptSeed{{0, 0}, {0, 0}},
      m_bSeeded{0, 0},
      m_pForwardEnd(nullptr),
      m_pBackwardEnd(nullptr),
      m_nTotalExpansions(0),
      m_bSortedList(s_bSortedList.load()) {
  GetLevelLimits(settings->GetRoutePreference(), settings->GetbCalNormal(),
                 settings->IsEviteInfo(EN_EVITE_TOLL), m_limits);
}

// The first seed of a side fixes the point from which Saturated measures the radius; later seeds
// are only queued. The label's cost must be set beforehand, because Push copies it. Returns 0 when
// the queue cannot grow.
int CBiDirSearch::AddSeed(int side, ST_SEARCH_NODE* node, ST_GEO_PTXY exitPosition) {
  side = side ? 1 : 0;
  if (!m_bSeeded[side]) {
    m_ptSeed[side] = exitPosition;
    m_bSeeded[side] = 1;
  }
  return Push(side, node);
}

std::atomic<int> CBiDirSearch::s_bSortedList{0};

// Takes effect for searches constructed afterwards, since the constructor copies the value.
void CBiDirSearch::SetSortedOpenList(int sorted) { s_bSortedList.store(sorted ? 1 : 0); }

// The queue entry holds a copy of the label's cost. To change the cost of a queued label, take it
// out with Remove, set the cost and push it again, as Relax does. The running number m_nOrder
// records the order of arrival.
int CBiDirSearch::Push(int side, ST_SEARCH_NODE* node) {
  vector<HeapEntry>& heap = m_open[side];
  if (m_bSortedList) {
    // Before the first entry of strictly higher cost.
    const HeapEntry e = {node->GetCost(), m_nOrder++, node};
    // Stepping over equal costs keeps them in order of arrival: 5 put into 3, 5, 5, 8 lands just
    // before the 8.
    HeapEntry* at = heap.begin();
    while (at != heap.end() && at->cost <= e.cost) ++at;
    if (!heap.insert(at, e)) return 0;
    node->SetState(kOpen);
    node->SetSide(static_cast<unsigned>(side));
    // In the sorted list this only marks the label as queued. It is not its index, which is why
    // Remove searches the list.
    node->nHeapPos = 0;
    return 1;
  }
  if (!heap.push_back(HeapEntry{node->GetCost(), m_nOrder++, node})) return 0;
  node->SetState(kOpen);
  node->SetSide(static_cast<unsigned>(side));
  // SiftUp updates positions only when it swaps, so an entry that stays at the bottom needs its
  // position set here.
  node->nHeapPos = static_cast<int>(heap.size() - 1);
  SiftUp(heap, heap.size() - 1);
  return 1;
}

// Returns null for an empty queue. The label's state is left as it was; Expand closes it.
ST_SEARCH_NODE* CBiDirSearch::Pop(int side) {
  vector<HeapEntry>& heap = m_open[side];
  if (heap.empty()) return nullptr;
  if (m_bSortedList) {
    ST_SEARCH_NODE* head = heap[0].node;
    heap.erase(heap.begin());
    head->nHeapPos = -1;
    return head;
  }
  ST_SEARCH_NODE* top = heap[0].node;
  // The last entry fills the hole at the root and then sinks to its place. With a single entry it
  // is copied onto itself and dropped by pop_back.
  heap[0] = heap[heap.size() - 1];
  heap[0].node->nHeapPos = 0;
  heap.pop_back();
  if (!heap.empty()) SiftDown(heap, 0);
  // This must come last: when the queue held one entry, the moved entry is `top` itself and has
  // just been given position 0.
  top->nHeapPos = -1;
  return top;
}

void CBiDirSearch::Remove(int side, ST_SEARCH_NODE* node) {
  vector<HeapEntry>& heap = m_open[side];
  if (m_bSortedList) {
    for (HeapEntry* e = heap.begin(); e != heap.end(); ++e)
      if (e->node == node) {
        heap.erase(e);
        break;
      }
    node->nHeapPos = -1;
    return;
  }
  const size_t at = static_cast<size_t>(node->nHeapPos);
  // The stored position is trusted only if that slot really holds this label; otherwise the heap
  // stays as it is.
  if (node->nHeapPos < 0 || at >= heap.size() || heap[at].node != node) return;
  heap[at] = heap[heap.size() - 1];
  heap[at].node->nHeapPos = static_cast<int>(at);
  heap.pop_back();
  if (at < heap.size()) {
    // The entry moved into the gap comes from the bottom and possibly from another branch, so it
    // may be smaller than its new parent or larger than its new children. Only one of the two
    // directions can apply.
    if (at > 0 && Less(heap[at], heap[(at - 1) / 2]))
      SiftUp(heap, at);
    else
      SiftDown(heap, at);
  }
  node->nHeapPos = -1;
}

// Parents lie at (at - 1) / 2, so entry 8 is compared with 3, then with 1 and 0. Each swap
// rewrites both labels' positions, which Remove relies on to find its entry without a scan.
void CBiDirSearch::SiftUp(vector<HeapEntry>& heap, size_t at) {
  while (at > 0) {
    const size_t up = (at - 1) / 2;
    if (!Less(heap[at], heap[up])) break;
    const HeapEntry t = heap[at];
    heap[at] = heap[up];
    heap[up] = t;
    heap[at].node->nHeapPos = static_cast<int>(at);
    heap[up].node->nHeapPos = static_cast<int>(up);
    at = up;
  }
}

// Swaps with the smaller of the two children, so that the one moved up is in order with its
// sibling as well.
void CBiDirSearch::SiftDown(vector<HeapEntry>& heap, size_t at) {
  const size_t n = heap.size();
  for (;;) {
    size_t best = at;
    const size_t l = 2 * at + 1, r = l + 1;
    if (l < n && Less(heap[l], heap[best])) best = l;
    if (r < n && Less(heap[r], heap[best])) best = r;
    if (best == at) break;
    const HeapEntry t = heap[at];
    heap[at] = heap[best];
    heap[best] = t;
    heap[at].node->nHeapPos = static_cast<int>(at);
    heap[best].node->nHeapPos = static_cast<int>(best);
    at = best;
  }
}

// Queues, labels and the best meeting carry over from one level to the next. Returns 1 with a
// route found, 0 otherwise.
int CBiDirSearch::Search(EnSysErrorCode& error) {
  for (int m = 0; m < CGIS_NetworkMainDataContainer::kLevels; ++m) {
    const int r = RunLevel(m, error);
    m_pSettings->SetCalculateTimeSpot();
    // The level's data is released whatever the result, so this comes before the returns.
    m_pContainer->ReleaseLevel(m);
    if (r == 1) return 1;
    if (r < 0) return 0;
    // RunLevel would have returned 1 had there been a meeting. With one side out of labels and no
    // meeting, the higher levels have nothing to grow from.
    if (m_open[0].empty() || m_open[1].empty()) {
      error = EN_ERR_NOROUTE;
      return 0;
    }
  }
  return 0;
}

/* 1 found, 0 go on with the next level, −1 failed. */
int CBiDirSearch::RunLevel(int level, EnSysErrorCode& error) {
  m_pContainer->SetMinLevel(level);
  // Falls from 5 on level 0 to 1 on level 4. Roads with a smaller rank count towards `higher`.
  m_nHighestRank = 5 - level;
  const ST_LEVEL_LIMIT& limit = m_limits[level];
  long expansions[2] = {0, 0};
  // Balance of queued labels whose roads rank below m_nHighestRank. It starts at 0 on each level
  // although labels may already be queued, so it can drop below zero.
  int higher[2] = {0, 0};
  int saturated[2] = {0, 0};
  ST_GEO_PTXY reached[2] = {m_ptSeed[0], m_ptSeed[1]};
  auto step = [&](int side) -> int {
    ++expansions[side];
    ++m_nTotalExpansions;
    const Step r = Expand(side, higher[side], reached[side], error);
    if (r == STEP_FOUND) return 1;
    if (r == STEP_ERROR) return -1;
    // A side whose queue has run dry keeps its old mark; the loop conditions deal with the empty
    // queue.
    if (!m_open[side].empty())
      saturated[side] = Saturated(limit, expansions[side], higher[side], reached[side], side);
    return 0;
  };
  // A saturated side rests while the other goes on. The level ends when both are saturated or
  // either queue is empty.
  while (!m_open[0].empty() && !m_open[1].empty() && !(saturated[0] && saturated[1])) {
    if (m_pStop && m_pStop->load()) {
      error = EN_ERR_STOPPED;
      return -1;
    }
    if (!saturated[SIDE_FORWARD]) {
      const int r = step(SIDE_FORWARD);
      if (r) return r;
    }
    // The forward step may have emptied its own queue. Leaving here avoids a backward step that
    // the loop condition would no longer allow.
    if (m_open[SIDE_FORWARD].empty()) break;
    if (saturated[SIDE_BACKWARD]) continue;
    const int r = step(SIDE_BACKWARD);
    if (r) return r;
  }
  // A side without labels cannot produce another meeting by expanding, so the best one found
  // stands. When both sides are merely saturated, the meeting is kept and the next level may still
  // improve it.
  if ((m_open[0].empty() || m_open[1].empty()) && m_bMeeting) return 1;
  return 0;
}

// Too many higher roads end the level at once. Otherwise three conditions must hold together:
// enough higher roads, more than the minimum number of expansions, and a last expanded node
// farther from the seed than the minimum radius.
int CBiDirSearch::Saturated(const ST_LEVEL_LIMIT& limit, long expansions, int higher, ST_GEO_PTXY reached,
                            int side) const {
  if (higher > static_cast<int64_t>(limit.nMaxCount)) return 1;
  if (higher < static_cast<int64_t>(limit.nMinCount) || expansions <= static_cast<long>(limit.nMinExpand))
    return 0;
  return Axis(m_ptSeed[side], reached) > limit.nMinRadius;
}

CBiDirSearch::Step CBiDirSearch::Expand(int side, int& higher, ST_GEO_PTXY& reached, EnSysErrorCode& error) {
  ST_SEARCH_NODE* x = Pop(side);
  if (!x) return STEP_GO_ON;
  m_nLastCost[side] = x->GetCost();
  // Each side takes its cheapest label first, so once the two latest costs together reach the best
  // total, further labels are not expected to beat it. Costs of 700 and 500 end a search whose
  // best is 1200. The sum is made in 64 bits so it cannot wrap.
  if (m_bMeeting && static_cast<uint64_t>(m_nLastCost[0]) + m_nLastCost[1] >= m_nBest) return STEP_FOUND;
  x->SetState(kClosed);
  x->SetSide(static_cast<unsigned>(side));
  CGIS_NetworkMainDataContainer& net = *m_pContainer;
  // A label left over from a lower level is closed without being expanded, because its level's
  // data has been released.
  if (net.GetLevelOfRoad(x->nBlock, x->nRoad) < net.GetMinLevel()) return STEP_GO_ON;
  ST_NET_RUT road;
  // A failed read without an error code only skips this label; with one it ends the search. The
  // reads below follow the same rule.
  if (!net.GetRoad(x->nBlock, x->nRoad, road, error)) return error ? STEP_ERROR : STEP_GO_ON;
  const unsigned exitBit = x->GetExitBit();
  ST_NET_VTX node;
  // Exit bit 1 means the search leaves the road at its start node, 0 at its end node.
  if (!net.GetNode(x->nBlock, exitBit ? road.GetStartNode() : road.GetEndNode(), node, error))
    return error ? STEP_ERROR : STEP_GO_ON;
  reached = node.GetPosition();
  const int rank = static_cast<int>(Rank(road));

  // At a block border the road goes on as its partner in the neighbouring block, and that is the
  // only step taken from here. An id keeps the block in its low 17 bits and the number above:
  // 393221 = 3 * 131072 + 5 is road 3 of block 5.
  if ((node.GetFlags() & 1u) && node.nPartner != kNone) {
    ST_NET_RUT partner;
    const int pb = static_cast<int>(node.nPartner & 0x1FFFFu), pn = static_cast<int>(node.nPartner >> 17);
    if (!net.GetRoad(pb, pn, partner, error)) return error ? STEP_ERROR : STEP_GO_ON;
    int direction = 0;
    net.GetBorderDirection(node, partner, direction, error);
    if (error) return STEP_ERROR;
    const uint16_t entry = static_cast<uint16_t>(direction << 4);
    int relaxed = 0;
    if (!Visit(side, x, road, node, entry, pb, pn, &partner, relaxed, error)) return STEP_ERROR;
    if (relaxed && static_cast<int>(Rank(partner)) < m_nHighestRank) ++higher;
    if (rank < m_nHighestRank) --higher;
    return STEP_GO_ON;
  }

  bool considered = false;
  // Turning round at the node: the same road with the opposite exit bit. Coming with exit bit 0,
  // `back` is 1 and the entry is 16 + 128 = 144, code 4 in bits 5 to 7.
  if (road.GetDirection() < 2) {
    const unsigned back = exitBit ? 0u : 1u;
    ST_SEARCH_NODE* own = GetSideNode(m_pContainer, side, x->nBlock, x->nRoad, back, error);
    if (!own) return STEP_ERROR;
    considered = own->GetState() != kClosed;
    const uint16_t entry = static_cast<uint16_t>(back << 4 | 4u << 5);
    int relaxed = 0;
    if (!Visit(side, x, road, node, entry, x->nBlock, x->nRoad, &road, relaxed, error)) return STEP_ERROR;
    if (relaxed && rank < m_nHighestRank) ++higher;
  }

  const ST_NET_VTX* list = &node;
  ST_NET_VTX substitute;
  // Such a node takes its connected roads from another node's list. If that node cannot be read
  // and no error is set, the node's own list serves.
  if ((node.GetFlags() & (1u << 11)) && node.nSubstitute != kNone) {
    if (!net.GetNode(static_cast<int>(node.nSubstitute & 0x1FFFFu), static_cast<int>(node.nSubstitute >> 17),
                     substitute, error)) {
      if (error) return STEP_ERROR;
    } else {
      list = &substitute;
    }
  }
  int count = 0;
  uint16_t entries[CGIS_NetworkMainDataContainer::kMaxConnections];
  if (!net.GetConnections(road, exitBit, side, count, entries, error) && error) return STEP_ERROR;
  bool relaxedAny = false;
  for (int k = 0; k < count; ++k) {
    const uint16_t e = entries[k];
    uint32_t id = kNone;
    if (!ConnectionRoad(*list, e, id)) continue;
    const int nb = static_cast<int>(id & 0x1FFFFu), nn = static_cast<int>(id >> 17);
    // Roads below the minimum level are joined but not relaxed: unless the
    // other side holds one of them, nothing is read, so the sections of a
    // level the search has left stay released.
    const bool below = net.GetLevelOfRoad(nb, nn) < net.GetMinLevel();
    // Both exit bits are tried, because the right one is known only after the road has been read,
    // which this test is meant to avoid.
    if (below && !FindSideNode(m_pContainer, 1 - side, nb, nn, 0) && !FindSideNode(m_pContainer, 1 - side, nb, nn, 1))
      continue;
    ST_NET_RUT next;
    if (!net.GetRoad(nb, nn, next, error)) {
      if (error) return STEP_ERROR;
      continue;
    }
    // The entry's bit 4 is replaced by the exit bit worked out for this side, which is where
    // Visit, Relax and Meet look for it. The other bits pass unchanged.
    const uint16_t entry =
        static_cast<uint16_t>((e & ~(1u << 4)) | ExitAtNode(next, node, *list, e, side) << 4);
    int relaxed = 0;
    if (!Visit(side, x, road, node, entry, nb, nn, below ? nullptr : &next, relaxed, error))
      return STEP_ERROR;
    if (!below) relaxedAny = true;
    if (relaxed && static_cast<int>(Rank(next)) < m_nHighestRank) ++higher;
  }
  // The label has left the queue, so it stops counting as a higher road. This is done only if some
  // onward road was open to relaxing, whether or not its cost improved.
  if ((considered || relaxedAny) && rank < m_nHighestRank) --higher;
  return STEP_GO_ON;
}

ST_SEARCH_NODE* CBiDirSearch::FindSideNode(const CGIS_NetworkMainDataContainer* container, int side, int block,
                                           int road, unsigned exitBit) {
  // Only looks up and gives null for a road this side has not reached, whereas GetSideNode makes
  // the label. Road 5 is looked up as 0x8005 on side 0 and as 5 on side 1.
  return container->FindSearchNode(block, side ? road : road | kBackwardKey, side, exitBit);
}

ST_SEARCH_NODE* CBiDirSearch::GetSideNode(CGIS_NetworkMainDataContainer* container, int side, int block,
                                          int road, unsigned exitBit, EnSysErrorCode& error) {
  return container->GetSearchNode(block, side ? road : road | kBackwardKey, side, exitBit, error);
}

// Returns 0 only on failure. Joining comes before relaxing, so a meeting is still examined when
// this side's own label is closed or already cheaper. A null `relaxRoad` asks for the join alone.
int CBiDirSearch::Visit(int side, ST_SEARCH_NODE* x, const ST_NET_RUT& road, const ST_NET_VTX& node,
                        uint16_t entry, int block, int number, const ST_NET_RUT* relaxRoad, int& relaxed,
                        EnSysErrorCode& error) {
  relaxed = 0;
  const unsigned exitBit = (entry >> 4) & 1u;
  // The other side's label of the same road and driving direction (none
  // made for a road that side has not reached).
  ST_SEARCH_NODE* other = FindSideNode(m_pContainer, 1 - side, block, number, exitBit ? 0u : 1u);
  if (other && !IsNew(other) && !Meet(side, x, road, node, entry, other, error)) return 0;
  if (!relaxRoad) return 1;
  ST_SEARCH_NODE* own = GetSideNode(m_pContainer, side, block, number, exitBit, error);
  if (!own) return 0;
  relaxed = Relax(side, x, road, node, entry, own, *relaxRoad, error);
  return error ? 0 : 1;
}

// Returns 1 only if the label was improved and queued; 0 with `error` unset means the step brought
// nothing. An equal cost keeps the earlier parent.
int CBiDirSearch::Relax(int side, ST_SEARCH_NODE* from, const ST_NET_RUT& fromRoad, const ST_NET_VTX& node,
                        uint16_t entry, ST_SEARCH_NODE* next, const ST_NET_RUT& nextRoad,
                        EnSysErrorCode& error) {
  const int vehicle = m_pSettings->GetVehicleType();
  if (vehicle < 0 || vehicle > 7) return 0;
  if (!IsNew(next) && next->GetState() == kClosed) return 0;
  ST_COST_STEP st = {&node, &fromRoad, entry, &nextRoad, side, GetTarget(side)};
  MarkOwnWay(st);
  const uint32_t cost = EnterCost(from->GetCost(), st, *m_pSettings, *m_pCost);
  if (!IsNew(next)) {
    if (cost >= next->GetCost()) return 0;
    // The label has to leave the queue before its cost changes, since its entry there still
    // carries the old one.
    Remove(side, next);
  }
  WriteRoadFields(next, nextRoad);
  next->pParent = from;
  next->nCost = 0;
  next->SetCost(cost);
  next->SetExitBit((entry >> 4) & 1u);
  next->SetSide(static_cast<unsigned>(side));
  WriteEntryFields(next, entry, node);
  if (!Push(side, next)) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  return 1;
}

int CBiDirSearch::Meet(int side, ST_SEARCH_NODE* from, const ST_NET_RUT& fromRoad, const ST_NET_VTX& node,
                       uint16_t entry, ST_SEARCH_NODE* other, EnSysErrorCode& error) {
  ST_NET_RUT road;
  // Masks off the side key, so the plain road number is used whether or not the label carries it.
  if (!m_pContainer->GetRoad(other->nBlock, other->nRoad & ~kBackwardKey, road, error)) return error ? 0 : 1;
  if (m_pSettings->IsEviteInfo(EN_EVITE_FERRY) && ((entry >> 5) & 7u) == 4) return 1;
  // A forbidden join is not a failure: it returns 1, and the search goes on with the meeting it
  // had.
  if (CGIS_NetworkMainDataContainer::IsTimeRestricted(fromRoad, road.GetId(), node.GetPosition(), side,
                                                      m_pSettings))
    return 1;
  ST_COST_STEP st = {&node, &fromRoad, entry, &road, side, GetTarget(side)};
  MarkOwnWay(st);
  const uint32_t join = JoinCost(from->GetCost(), st, *m_pSettings, *m_pCost);
  // The other label's cost covers the rest of the way: a join of 400 and a label of 650 make 1050,
  // which replaces a best of 1100 but not one of 1050.
  const uint32_t total = join + other->GetCost();  // both below 2^28: no wrap
  if (m_bMeeting && total >= m_nBest) return 1;
  // The join is a copy, because the other label must keep its own parent for its half of the
  // route. The copy supplies the road fields; entry, parent and cost are then set for this side.
  m_join = *other;
  // The join stands for the meeting junction on its own side.
  WriteEntryFields(&m_join, entry, node);
  m_join.pParent = from;
  m_join.nHeapPos = -1;
  m_join.SetCost(join);
  m_join.SetExitBit((entry >> 4) & 1u);
  m_join.SetSide(static_cast<unsigned>(side));
  m_join.SetState(kClosed);
  m_nBest = total;
  m_bMeeting = 1;
  // Both ends stand for the same road. Following pParent from each leads back to that side's seed.
  // The two pointers are set together, since m_join is reused by every better meeting.
  if (side == SIDE_FORWARD) {
    m_pForwardEnd = &m_join;
    m_pBackwardEnd = other;
  } else {
    m_pForwardEnd = other;
    m_pBackwardEnd = &m_join;
  }
  return 1;
}

// Follows the road straight ahead from the seed, taking the smallest turn at each node, and
// records the nodes passed for MarkOwnWay. A read failure merely ends the way early and is not
// reported. An old plan is cleared even when no new one is wanted.
void CBiDirSearch::PlanOwnWay(const ST_SEARCH_NODE& seed, CGIS_NetworkRoadCache* shapes) {
  m_ownWay.clear();
  if (!shapes || !m_bOrigin || !m_pSettings->GetCFRut() || !m_pSettings->GetTurnSurcharge()) return;
  CGIS_NetworkMainDataContainer& net = *m_pContainer;
  EnSysErrorCode error = EN_ERR_NONE;
  ST_NET_RUT road;
  if (!net.GetRoad(seed.nBlock, seed.nRoad, road, error)) return;
  unsigned exitBit = seed.GetExitBit();
  double along = -1.0;
  // A few dozen nodes at most within the reach; a loop ends the way.
  for (int guard = 0; guard < 64; ++guard) {
    ST_NET_VTX node;
    if (!net.GetNode(road.nBlock, exitBit ? road.GetStartNode() : road.GetEndNode(), node, error)) break;
    const ST_GEO_PTXY p = node.GetPosition();
    // Only the first node is measured in a straight line from the origin; after that, road lengths
    // are added. 120 at the first node and a road of length 80 put the second at 200.
    along = along < 0.0 ? Metres(m_ptOrigin, p) : along;
    if (along >= kOwnWayReach || (node.GetFlags() & 1u)) break;
    if (std::any_of(m_ownWay.begin(), m_ownWay.end(),
                    [&](const OwnWayNode& w) { return w.node == node.GetId(); }))
      break;
    const ST_NET_VTX* list = &node;
    ST_NET_VTX substitute;
    if ((node.GetFlags() & (1u << 11)) && node.nSubstitute != kNone &&
        net.GetNode(static_cast<int>(node.nSubstitute & 0x1FFFFu), static_cast<int>(node.nSubstitute >> 17),
                    substitute, error))
      list = &substitute;
    int count = 0;
    uint16_t entries[CGIS_NetworkMainDataContainer::kMaxConnections];
    ST_GEO_PTXY in;
    if (!net.GetConnections(road, exitBit, SIDE_FORWARD, count, entries, error) ||
        !WayOut(*shapes, road, p, in))
      break;
    // The road that turns least, as the driver sees the node.
    double least = 1e9;
    ST_NET_RUT best;
    unsigned bestExit = 0;
    for (int k = 0; k < count; ++k) {
      uint32_t id = kNone;
      ST_NET_RUT next;
      ST_GEO_PTXY out;
      // Skipping the road just driven keeps a turn back out of the choice.
      if (!ConnectionRoad(*list, entries[k], id) || id == road.GetId()) continue;
      if (!net.GetRoad(static_cast<int>(id & 0x1FFFFu), static_cast<int>(id >> 17), next, error)) continue;
      if (!WayOut(*shapes, next, p, out)) continue;
      const double turn = Degrees(in, p, out);
      if (turn < 0.0 || turn >= least) continue;
      least = turn;
      best = next;
      bestExit = ExitAtNode(next, node, *list, entries[k], SIDE_FORWARD);
    }
    // Angles do not exceed 180, so a larger value means no connection was usable and `best` is
    // still blank.
    if (least > 180.0) break;
    // The node is recorded before `road` moves on, since it needs the road driven in on as well as
    // the one chosen.
    m_ownWay.push_back(OwnWayNode{node.GetId(), road.GetId(), best.GetId(), along});
    road = best;
    exitBit = bestExit;
    along += road.GetLength();
  }
}

void CBiDirSearch::MarkOwnWay(ST_COST_STEP& step) const {
  if (m_ownWay.empty() || !step.node || !step.prev || !step.next) return;
  // In driving order: the backward side steps from the road driven after
  // the node to the one driven before it.
  const uint32_t in = step.side ? step.prev->GetId() : step.next->GetId();
  const uint32_t out = step.side ? step.next->GetId() : step.prev->GetId();
  const uint32_t at = step.node->GetId();
  for (const OwnWayNode& w : m_ownWay)
    if (w.node == at && w.in == in) {
      // Leaving the planned way stores how far along it the node lies. If the plan goes from A to
      // B, a step from A to C is marked, and one from A to B stays unmarked.
      if (w.out != out) step.ownWayLeft = w.along;
      return;
    }
}

}  // namespace sde

/*
 * CRoutePathBuilder.cpp — see sde/CRoutePathBuilder.h.
 */
#include "sde/CRoutePathBuilder.h"

#include <cstring>
#include <cwchar>

#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

// Road word: length 0–17, class 18–21, border 25, turn type 26–28, column
// 29, extra units 30–31.  Attribute word: type mask 0–23, connection bits
// 10–11 at 24–25, light 26, connection bit 9 at 27, node mark 29,
// connection bits 12–13 at 30–31.
uint32_t Length(const ST_LEG_ROAD& r) { return r.nRoadWord & 0x3FFFFu; }
// A road word of 0x10040064 reads as length 100, class 1 and turn type 4, with border, column and
// extra units all 0.
unsigned Class(const ST_LEG_ROAD& r) { return (r.nRoadWord >> 18) & 15u; }
unsigned Border(const ST_LEG_ROAD& r) { return (r.nRoadWord >> 25) & 1u; }
unsigned Turn(const ST_LEG_ROAD& r) { return (r.nRoadWord >> 26) & 7u; }
unsigned Column(const ST_LEG_ROAD& r) { return (r.nRoadWord >> 29) & 1u; }
unsigned Extra(const ST_LEG_ROAD& r) { return r.nRoadWord >> 30; }
uint32_t Mask(const ST_LEG_ROAD& r) { return r.nAttr & 0xFFFFFFu; }
unsigned Conn1011(const ST_LEG_ROAD& r) { return (r.nAttr >> 24) & 3u; }
// This is the bit listed above as connection bit 9; AddJunction passes it on as the toll flag of
// the node.
unsigned Toll(const ST_LEG_ROAD& r) { return (r.nAttr >> 27) & 1u; }
unsigned NodeMark(const ST_LEG_ROAD& r) { return (r.nAttr >> 29) & 1u; }
unsigned Conn12(const ST_LEG_ROAD& r) { return (r.nAttr >> 30) & 1u; }
unsigned Conn13(const ST_LEG_ROAD& r) { return (r.nAttr >> 31) & 1u; }
// A road id holds the block in its low 17 bits and the road number in the 15 bits above, so the
// number fits 16 bits. The id 0x60007 is road 3 of block 7.
uint16_t Number(const ST_LEG_ROAD& r) { return static_cast<uint16_t>(r.nId >> 17); }
int Block(const ST_LEG_ROAD& r) { return static_cast<int>(r.nId & 0x1FFFFu); }
bool Linked(const ST_LEG_ROAD& r) { return (r.nAttr & RUT_TYPE_LINKED) != 0; }

float Dist(ST_GEO_PTXY a, ST_GEO_PTXY b) { return static_cast<float>(CalcDist(a.x, a.y, b.x, b.y)); }

// A destination this near the junction where its road is entered is at the
// junction (metres).
constexpr float kAtJunction = 1.0f;

bool HasText(const wchar_t* s) { return s && s[0]; }

_tagSignInfo ToSign(const ST_NET_SIGN& s) {
  _tagSignInfo sign = {};
  sign.nCode = s.nCode;
  sign.byValue = s.nValue;
  sign.byLength = s.nLength;
  // Copies as many bytes as the target holds, so the text of the source must be at least that
  // large. The terminator is then forced, whatever was copied.
  std::memcpy(sign.szText, s.text, sizeof(sign.szText));
  sign.szText[_tagSignInfo::kMaxText] = 0;
  return sign;
}

/* The part of a lane block for leaving the road at its start node (u) or
 * its end node (t): its byte and where its data starts; false when the
 * block is too short. */
bool LanePart(const ST_NET_RUTOBJ& o, bool atStart, unsigned& v, size_t& at) {
  if (!o.pLanes || o.nLaneBytes < 2) return false;
  const unsigned u = o.pLanes[0];
  v = atStart ? u : o.pLanes[1];
  at = 2;
  // Each header byte holds the lane count in its high half and the number of entries in its low
  // half. The data is one byte per lane, then per entry a two-byte road number and again one byte
  // per lane. A start byte of 0x32 means 3 + 2 * (2 + 3) = 13 bytes, so the end node's part begins
  // at 2 + 13 = 15.
  if (!atStart && u > 15) at += (u >> 4) + (u & 15u) * (2 + (u >> 4));
  const size_t lanes = v >> 4;
  // A byte up to 15 has no lanes, so there is no data to check and the answer is true. Callers
  // therefore have to test the lane count themselves before reading at the offset.
  return v <= 15 || at + lanes + (v & 15u) * (2 + lanes) <= o.nLaneBytes;
}

}  // namespace

// The pool stays null until BuildLeg takes it from the path, so the methods that add points can
// run only within BuildLeg.
CRoutePathBuilder::CRoutePathBuilder(CGIS_NetworkPath* path, CGIS_NetworkRoadCache* cache,
                                     CGIS_LoadForPic* pictures)
    : m_pPath(path),
      m_pCache(cache),
      m_pPictures(pictures),
      m_pPool(nullptr),
      m_nUpLevel(5),
      m_nInnerLinks(0),
      m_nExitOrder(0),
      m_bInSequence(0),
      m_pPrevObject(nullptr),
      m_prevRoad(),
      m_bHasPrev(0),
      m_fLength(0.0f),
      m_bFirstRoad(1) {}

void CRoutePathBuilder::MakeVoiceRut(uint32_t roadWord, uint32_t attr, ST_VOICE_RUT& rut) {
  const unsigned cls = (roadWord >> 18) & 15u;
  // The first match wins: a tunnel that also carries type bit 3, 5 or 11 gets code 7 and not 33. A
  // class 1 road with none of these bits gets 8, 10, 13, 36 and 2.
  const uint32_t mask = attr & 0xFFFFFFu;
  if (mask & ((1u << 3) | (1u << 5) | (1u << 11)))
    rut.byCode[0] = 7;
  else if (mask & RUT_TYPE_TUNNEL)
    rut.byCode[0] = 33;
  else if (cls == 10)
    rut.byCode[0] = 34;
  else
    rut.byCode[0] = cls != 0 ? 8 : 6;
  rut.byCode[1] = (mask & RUT_TYPE_LINKED) ? 9 : 10;
  rut.byCode[2] = 13;
  rut.byCode[3] = 36;
  rut.byCode[4] = cls == 1 ? 2 : 0;
}

// Replaces each shortcut by the roads it stands for, followed by the shortcut's own last road. The
// list is built aside and swapped in at the end. If origin is given, it names for each output road
// the input road it came from: for A and B, with two items before B, it reads 0, 1, 1, 1.
int CRoutePathBuilder::ExpandShortcuts(vector<ST_LEG_ROAD>& roads, EnSysErrorCode& error,
                                       vector<size_t>* origin) {
  vector<ST_LEG_ROAD> out;
  if (origin) origin->clear();
  for (size_t i = 0; i < roads.size(); ++i) {
    const ST_LEG_ROAD& r = roads[i];
    // The items are looked up by the road before, so the first road of the list is not expanded.
    if (i > 0 && Extra(r)) {
      const ST_LEG_ROAD& parent = roads[i - 1];
      int count = 0;
      const ST_NET_EXPITEM* items =
          m_pCache->GetExpansion(Block(parent), Number(parent), Number(r), count, error);
      // No items and no error means there is nothing to insert; only a reported error ends the
      // expansion.
      if (!items && error) return 0;
      // Item 0 is the road just before r: the items go in reversed.
      for (int k = count - 1; k >= 0; --k) {
        const uint16_t f = items[k].nFlags;
        ST_LEG_ROAD c = r;
        c.nId = static_cast<uint32_t>(Block(parent)) | static_cast<uint32_t>(items[k].nRoad) << 17;
        c.nExit = f & 1u;
        // The item supplies exit, column, border and length; class, turn type and extra units stay
        // those of r. Flags of 0x325 give exit 1, column 0, border 1 and length 100.
        c.nRoadWord = (r.nRoadWord & ~(0x3FFFFu | 1u << 25 | 1u << 29)) | ((f >> 3) & 0x3FFu) |
                      ((f >> 2) & 1u) << 25 | ((f >> 1) & 1u) << 29;
        // The inner mark makes AddJunction treat the inserted road as a silent link.
        c.nAttr = r.nAttr | RUT_TYPE_INNER;
        if (!out.push_back(c) || (origin && !origin->push_back(i))) return error = EN_ERR_MEMORY, 0;
      }
    }
    if (!out.push_back(r) || (origin && !origin->push_back(i))) return error = EN_ERR_MEMORY, 0;
  }
  if (!roads.assign(out.begin(), out.end())) return error = EN_ERR_MEMORY, 0;
  return 1;
}

// Returns an object owned by the cache, with at least two points; the callers rely on this when
// they read point n - 1 and limit a segment to n - 2. The previous object is forgotten before the
// cache is asked, since it may be gone after the call.
ST_NET_RUTOBJ* CRoutePathBuilder::LoadRoad(const ST_LEG_ROAD& road, EnSysErrorCode& error) {
  // Switching blocks releases every object of the block before.
  if (m_pPrevObject && m_pPrevObject->nBlock != Block(road)) m_pPrevObject = nullptr;
  ST_NET_RUTOBJ* o = m_pCache->GetRoadObject(road.nId, error);
  if (!o || !o->GetPoints() || o->GetPointCount() < 2) {
    if (!error) error = EN_ERR_NETREAD;
    return nullptr;
  }
  return o;
}

ST_NET_RUTOBJ* CRoutePathBuilder::Previous() const { return m_pPrevObject; }

int CRoutePathBuilder::AddPoint(ST_GEO_PTXY at, vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error) {
  CGIS_Pathpoint* p = m_pPool->AllocPathpoint();
  if (!p || !points.push_back(p)) return error = EN_ERR_MEMORY, 0;
  p->SetPathpointPosition(at);
  return 1;
}

// The mark takes the length gathered since the last node or mark and sets the count back to zero.
// For a start mark that length is still 0.
int CRoutePathBuilder::AddMark(CGIS_WayPoint* wp, tagENPATHPOINTTYPE type, ST_GEO_PTXY at,
                               const ST_LEG_ROAD& road, vector<CGIS_Pathpoint*>& points,
                               EnSysErrorCode& error) {
  CGIS_PathpointMark* m = m_pPool->AllocPathpointMark();
  ST_VOICE_RUT* rut = m ? m->GetVRutInfo(m_pPool) : nullptr;
  if (!rut || !points.push_back(m)) return error = EN_ERR_MEMORY, 0;
  m->SetPathpointType(type);
  m->SetPathpointPosition(at);
  m->SetWayPoint(wp);
  MakeVoiceRut(road.nRoadWord, road.nAttr, *rut);
  m->SetLenToPreNode(m_fLength);
  m_fLength = 0.0f;
  return 1;
}

int CRoutePathBuilder::BuildSameRoad(CGIS_WayPoint* from, CGIS_WayPoint* to, const ST_LEG_ROAD& road,
                                     vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error) {
  ST_NET_RUTOBJ* o = LoadRoad(road, error);
  if (!o) return 0;
  const ST_GEO_PTXY* pts = o->GetPoints();
  const int n = o->GetPointCount();
  // A road of n points has n - 1 segments, numbered 0 to n - 2; segment s runs from point s to
  // point s + 1.
  auto clampSeg = [n](int s) { return s < 0 ? 0 : (s > n - 2 ? n - 2 : s); };
  const int sa = clampSeg(from->GetWPProjPos()), sb = clampSeg(to->GetWPProjPos());
  const ST_GEO_PTXY fa = from->GetWPProjPosition(), fb = to->GetWPProjPosition();
  m_fLength = 0.0f;
  // A via point already got its mark as the end of the leg before, so only a real start is marked
  // here.
  if (from->GetWPType() == EN_WAYPOINT_START && !AddMark(from, EN_PATHPT_START, fa, road, points, error))
    return 0;
  ST_GEO_PTXY last = fa;
  float length = 0.0f;
  if (road.nExit == 0) {
    // Only the points between the two projections are added. From segment 1 to segment 3 these are
    // points 2 and 3; driven the other way, from 3 to 1, the loop below adds 3 and then 2. Within
    // one segment no point is added, and the length is the distance between the projections.
    for (int v = sa + 1; v <= sb; ++v) {
      if (!AddPoint(pts[v], points, error)) return 0;
      length += Dist(last, pts[v]);
      last = pts[v];
    }
  } else {
    for (int v = sa; v > sb; --v) {
      if (!AddPoint(pts[v], points, error)) return 0;
      length += Dist(last, pts[v]);
      last = pts[v];
    }
  }
  m_fLength = length + Dist(last, fb);
  if (!m_driven.push_back(m_fLength)) return error = EN_ERR_MEMORY, 0;
  return AddMark(to, to->GetWPType() == EN_WAYPOINT_DEST ? EN_PATHPT_DEST : EN_PATHPT_VIA, fb, road, points,
                 error);
}

// Turns the roads of one leg into path points: the first road from the start's projection, each
// road between in full, the last up to the projection of the end. The state of the leg is reset on
// entry, so one builder could serve several legs. Points are appended to those of earlier legs.
int CRoutePathBuilder::BuildLeg(CGIS_WayPoint* from, CGIS_WayPoint* to, const ST_LEG_PATH& leg,
                                vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error) {
  if (!from || !to || !m_pPath || !m_pCache) return error = EN_ERR_ARGUMENT, 0;
  m_pPool = m_pPath->GetPathMemoryManage();
  if (!m_pPool) return error = EN_ERR_MEMORY, 0;
  m_nInnerLinks = 0;
  m_nExitOrder = 0;
  m_bInSequence = 0;
  m_silent.clear();
  m_pPrevObject = nullptr;
  m_bHasPrev = 0;
  m_fLength = 0.0f;
  m_bFirstRoad = 1;
  m_driven.clear();
  if (leg.bSameRoad && leg.roads.size() == 1) return BuildSameRoad(from, to, leg.roads[0], points, error);
  // One driven length per leg road is set up before the early return below, because the caller
  // compares the two sizes.
  for (size_t i = 0; i < leg.roads.size(); ++i)
    if (!m_driven.push_back(0.0)) return error = EN_ERR_MEMORY, 0;
  if (leg.roads.size() < 2) return 1;

  vector<ST_LEG_ROAD> roads;
  vector<size_t> origin;  // the leg road each road of the expanded list belongs to
  if (!roads.assign(leg.roads.begin(), leg.roads.end())) return error = EN_ERR_MEMORY, 0;
  if (!ExpandShortcuts(roads, error, &origin)) return 0;
  const size_t k = roads.size() - 1;
  // The pointer stays valid because m_driven does not grow after this.
  double* driven = m_driven.data();

  // The first road, from the start's projection to its exit node.
  ST_NET_RUTOBJ* o = LoadRoad(roads[0], error);
  if (!o) return 0;
  {
    const ST_GEO_PTXY* pts = o->GetPoints();
    const int n = o->GetPointCount();
    int seg = from->GetWPProjPos();
    seg = seg < 0 ? 0 : (seg > n - 2 ? n - 2 : seg);
    const ST_GEO_PTXY foot = from->GetWPProjPosition();
    if (from->GetWPType() == EN_WAYPOINT_START &&
        !AddMark(from, EN_PATHPT_START, foot, roads[0], points, error))
      return 0;
    ST_GEO_PTXY last = foot;
    float length = 0.0f;
    if (roads[0].nExit == 0) {
      for (int v = seg + 1; v <= n - 1; ++v) {
        // The end point of the road counts for the length but is not added: AddJunction places the
        // node of the next road there. With four points and a start on segment 1, point 2 is added
        // and the length runs on to point 3.
        if (v < n - 1 && !AddPoint(pts[v], points, error)) return 0;
        length += Dist(last, pts[v]);
        last = pts[v];
      }
    } else {
      for (int v = seg; v >= 0; --v) {
        if (v > 0 && !AddPoint(pts[v], points, error)) return 0;
        length += Dist(last, pts[v]);
        last = pts[v];
      }
    }
    m_fLength = length;
    // Inserted roads add their length to the leg road they were expanded from, so the driven
    // lengths match the unexpanded leg.
    driven[origin[0]] += length;
  }
  m_pPrevObject = o;
  m_prevRoad = roads[0];
  m_bHasPrev = 1;
  m_bFirstRoad = 0;

  for (size_t i = 1; i <= k; ++i) {
    const ST_LEG_ROAD& r = roads[i];
    o = LoadRoad(r, error);
    if (!o) return 0;
    const ST_GEO_PTXY* pts = o->GetPoints();
    const int n = o->GetPointCount();
    if (i < k) {
      // A road between: its entry, its inner points, and its whole length
      // along them.
      if (!AddJunction(m_prevRoad, r, o, points, error)) return 0;
      float length = 0.0f;
      if (r.nExit == 0) {
        for (int v = 1; v <= n - 1; ++v) {
          if (v < n - 1 && !AddPoint(pts[v], points, error)) return 0;
          length += Dist(pts[v - 1], pts[v]);
        }
      } else {
        for (int v = n - 2; v >= 0; --v) {
          if (v > 0 && !AddPoint(pts[v], points, error)) return 0;
          length += Dist(pts[v + 1], pts[v]);
        }
      }
      m_fLength += length;
      driven[origin[i]] += length;
      continue;
    }
    // The last road, from its entry to the next way point's projection.
    int seg = to->GetWPProjPos();
    seg = seg < 0 ? 0 : (seg > n - 2 ? n - 2 : seg);
    const ST_GEO_PTXY foot = to->GetWPProjPosition();
    ST_GEO_PTXY last = r.nExit ? pts[n - 1] : pts[0];
    float length = 0.0f;
    // The points are held back until it is known whether the junction is wanted at all, since its
    // node has to come before them in the list.
    vector<ST_GEO_PTXY> shape;
    if (r.nExit == 0) {
      for (int v = 1; v <= seg; ++v) {
        if (!shape.push_back(pts[v])) return error = EN_ERR_MEMORY, 0;
        length += Dist(last, pts[v]);
        last = pts[v];
      }
    } else {
      // Entered at its last point, the road is followed down to the point after the projection's
      // segment. With five points and segment 1, points 3 and 2 are taken.
      for (int v = n - 2; v > seg; --v) {
        if (!shape.push_back(pts[v])) return error = EN_ERR_MEMORY, 0;
        length += Dist(last, pts[v]);
        last = pts[v];
      }
    }
    length += Dist(last, foot);
    driven[origin[i]] += length;
    // A destination on the junction itself: the route ends there, with no
    // manoeuvre into a road it does not drive.
    const bool endsAtJunction = to->GetWPType() == EN_WAYPOINT_DEST && !Border(r) && shape.empty() &&
                                length < kAtJunction;
    if (!endsAtJunction) {
      if (!AddJunction(m_prevRoad, r, o, points, error)) return 0;
      for (const ST_GEO_PTXY& p : shape)
        if (!AddPoint(p, points, error)) return 0;
    }
    // Running length: not reset when the last road was entered over a
    // border, so the mark's length still covers the whole way.
    m_fLength += length;
    // When the route ends at the junction, the mark describes the last road really driven, as r is
    // not entered.
    if (!AddMark(to, to->GetWPType() == EN_WAYPOINT_DEST ? EN_PATHPT_DEST : EN_PATHPT_VIA, foot,
                 endsAtJunction ? m_prevRoad : r, points, error))
      return 0;
  }
  return 1;
}

// Has three outcomes: a border gives a plain point, an inner link gives a silent node, and any
// other road is completed by FillNode. m_prevRoad is left alone for inner links, so FillNode
// compares the roads on either side of a whole junction. The object must be the one loaded for b.
int CRoutePathBuilder::AddJunction(const ST_LEG_ROAD& a, const ST_LEG_ROAD& b, ST_NET_RUTOBJ* object,
                                   vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error) {
  const ST_GEO_PTXY* pts = object->GetPoints();
  // A road left at its start node was entered at its last point, and the other way round.
  const ST_GEO_PTXY entry = b.nExit ? pts[object->GetPointCount() - 1] : pts[0];
  if (Border(b)) {
    // A block border is no junction.  The road object before it belongs to
    // the other block, which the cache has let go: this road becomes the
    // road before the next junction.
    if (!AddPoint(entry, points, error)) return 0;
    m_pPrevObject = object;
    // Here a is a reference to m_prevRoad, so it must not be read after this. The running length
    // is kept, and the next node or mark covers the way across the border.
    m_prevRoad = b;
    return 1;
  }
  CGIS_PathpointNode* node = m_pPool->AllocPathpointNode();
  ST_VOICE_NODE* voice = node ? node->GetVNodeInfo(m_pPool) : nullptr;
  if (!voice || !points.push_back(node)) return error = EN_ERR_MEMORY, 0;
  node->SetPathpointPosition(entry);
  node->SetPBreadthID(static_cast<unsigned>(Block(b)));
  node->SetNextRutID(Number(b));
  voice->byCode[0] = 1;
  node->SetUpLevel(static_cast<uint8_t>(m_nUpLevel));
  node->SetRType(static_cast<uint8_t>(Class(b)));
  node->SetRutType(Mask(b));
  node->SetLenToPreNode(m_fLength);
  m_fLength = 0.0f;
  node->SetTollFlag(static_cast<uint8_t>(Toll(b)));
  if (const wchar_t* name = object->GetName()) {
    size_t len = std::wcslen(name);
    // The length is stored in one byte, so a name of 300 characters is cut to 255. The name is
    // copied into the path's pool because the road object is released with the cache after the
    // leg.
    if (len > 255) len = 255;
    wchar_t* copy = static_cast<wchar_t*>(m_pPool->Alloc(sizeof(wchar_t) * (len + 1)));
    if (!copy) return error = EN_ERR_MEMORY, 0;
    std::memcpy(copy, name, sizeof(wchar_t) * len);
    copy[len] = 0;
    node->SetRutAnno(copy);
    node->SetRutAnnoNum(static_cast<uint8_t>(len));
  }
  if (Mask(b) & RUT_TYPE_INNER) {
    // An inner link of a junction: silent until the junction's
    // representative is chosen at the next real road.
    if (!m_silent.push_back(Silent{node, Column(b)})) return error = EN_ERR_MEMORY, 0;
    node->SetVoiceValid(0);
    ++m_nInnerLinks;
    voice->byCode[6] = 26;
    // After a change of block there is no previous object; this inner link then takes its place,
    // so that lanes and signs can be looked up in its block.
    if (!m_pPrevObject) m_pPrevObject = object;
    return 1;
  }
  return FillNode(node, a, b, object, error);
}

// Fills in lanes, signs, picture and voice codes for the junction between a and b. Lanes and
// free-way signs go on the node itself; the sign text, picture and voice codes go on target, which
// is one of the silent nodes if the junction had inner links. prev may be null after a change of
// block, and each use allows for that.
int CRoutePathBuilder::FillNode(CGIS_PathpointNode* node, const ST_LEG_ROAD& a, const ST_LEG_ROAD& b,
                                ST_NET_RUTOBJ* object, EnSysErrorCode& error) {
  ST_NET_RUTOBJ* prev = Previous();
  ST_VOICE_NODE* voice = node->GetVNodeInfo(m_pPool);
  const uint16_t bn = Number(b), an = Number(a);
  const uint32_t mask = Mask(b);
  const unsigned ca = Class(a), cb = Class(b);
  const bool signed_ = (mask & RUT_TYPE_SIGNED) != 0;

  voice->byCode[0] = static_cast<uint8_t>(prev && prev->InFirstList(bn) ? 1 : Conn12(b));
  // Lane arrows of the road before, for the side it is left at.
  unsigned v = 0;
  size_t at = 0;
  if (prev && LanePart(*prev, a.nExit != 0, v, at) && (v >> 4)) {
    tagST_LANDINFO* lanes = static_cast<tagST_LANDINFO*>(m_pPool->Alloc(sizeof(tagST_LANDINFO)));
    if (!lanes) return error = EN_ERR_MEMORY, 0;
    std::memset(lanes, 0, sizeof(*lanes));
    // The count comes from four bits, so at most 15 bytes are copied into each lane array.
    const unsigned count = v >> 4;
    lanes->nLaneCount = count;
    std::memcpy(lanes->byLanes, prev->pLanes + at, count);
    at += count;
    for (unsigned e = 0; e < (v & 15u); ++e, at += 2 + count) {
      // The road number is stored low byte first: bytes 0x34 and 0x12 give 0x1234. Without an
      // entry for the next road, the second lane array stays zero.
      const uint16_t next = static_cast<uint16_t>(prev->pLanes[at] | prev->pLanes[at + 1] << 8);
      if (next == bn) {
        std::memcpy(lanes->byNextLanes, prev->pLanes + at + 2, count);
        break;
      }
    }
    node->SetLaneInfoDirect(lanes);
  }
  // Free-way sign between two roads of class 0 or 1.
  if (ca < 2 && cb < 2) {
    const ST_NET_SIGN* sign = nullptr;
    // A signed road looks for the sign that names it. Otherwise the first sign leading to neither
    // a nor b is taken.
    if (prev && signed_) {
      sign = prev->FindSign(bn);
    } else if (prev) {
      for (int i = 0; i < prev->GetSignCount() && !sign; ++i)
        if (prev->pSigns[i].nCode != an && prev->pSigns[i].nCode != bn) sign = &prev->pSigns[i];
    }
    if (sign && HasText(sign->text) && sign->nLength) {
      const _tagSignInfo s = ToSign(*sign);
      if (!node->SetSignFreeWayMode(&s, m_pPool)) return error = EN_ERR_MEMORY, 0;
    } else if (prev && prev->IndexInSecondList(bn) >= 0) {
      if (!node->SetSignToll(bn, m_pPool)) return error = EN_ERR_MEMORY, 0;
    } else if (Conn13(b)) {
      _tagSignInfo s = {};
      s.nCode = signed_ ? bn : 0xFFFFu;
      s.byLength = 3;
      std::memcpy(s.szText, L"\u670d\u52a1\u533a", 3 * sizeof(wchar_t));  // "service area"
      if (!node->SetSignFreeWayMode(&s, m_pPool)) return error = EN_ERR_MEMORY, 0;
    }
  }
  // A junction of inner links: one of its silent nodes takes the voice.
  const int innerLinks = m_nInnerLinks;
  CGIS_PathpointNode* target = node;
  if (!m_silent.empty()) {
    size_t chosen = 0;  // the bottom of the stack when no link has the column bit
    // Searches from the latest link back. With column bits 0, 1, 1, 0 the link at index 2 is
    // chosen; with none set, index 0 remains.
    for (size_t i = m_silent.size(); i-- > 0;)
      if (m_silent[i].column) {
        chosen = i;
        break;
      }
    target = m_silent[chosen].node;
    ST_VOICE_NODE* rv = target->GetVNodeInfo(m_pPool);
    if (!rv) return error = EN_ERR_MEMORY, 0;
    rv->byCode[0] = 0;
    target->SetVoiceValid(1);
    voice->byCode[0] = 1;
    node->SetVoiceValid(0);
    m_silent.clear();
    // From here on the codes are written to the chosen node, while the name is still read from the
    // node of the real road.
    voice = rv;
  }
  // Sign text.
  uint8_t signBit = 0;
  if (const ST_NET_SIGN* sign = prev ? prev->FindSign(bn) : nullptr) {
    const _tagSignInfo s = ToSign(*sign);
    if (!target->SetSignInfo(&s, m_pPool)) return error = EN_ERR_MEMORY, 0;
    // Later added to the fifth road code: a class 1 road has 2 there, which becomes 3 with this
    // bit.
    if (HasText(sign->text) && (cb < 2 || ((cb == 2 || cb == 3) && signed_))) signBit = 1;
  }
  // Exits of a chain of linked roads, counted at marked nodes.
  if (Linked(a) || Linked(b)) {
    if (!m_bInSequence) m_nExitOrder = 0;
    // Entering the chain from an unlinked road is not counted. With marks at the entry, at the
    // next link and at the way out, the orders are 0, 1 and 2.
    if (NodeMark(b) && (Linked(a) || !Linked(b))) ++m_nExitOrder;
    if (NodeMark(b)) target->SetRMOrder(static_cast<uint16_t>(m_nExitOrder));
  }
  // Junction picture, once per chain.
  if (!m_bInSequence) {
    _tagOUID in, out;
    in.nValue = a.nId;
    out.nValue = b.nId;
    const _tagstImgInfo* info = m_pPictures ? m_pPictures->GetImgInfo(in, out) : nullptr;
    int image = -1, arrow = -1;
    bool found = false;
    if (info) {
      target->SetCrossPos(0);
      image = static_cast<int>(info->nJunctionId);
      arrow = static_cast<int>(info->nArrowId);
      // A picture from the loader is preferred; the record of the road before is asked only when
      // the loader has none or is absent.
      found = true;
    } else if (const ST_NET_PICREC* rec = prev ? prev->FindRecord12(bn) : nullptr) {
      image = rec->nPicture;
      arrow = rec->nArrow;
      found = true;
    }
    if (found) {
      target->SetCrossImageID(image);
      target->SetCrossArrowID(arrow);
    }
    target->SetCrossStatus(found && image >= 0 ? EN_CROSS_IMAGE : EN_CROSS_NO_IMAGE);
  }
  // Set only after the exit count and the picture have used the former value, which tells them
  // whether the chain was already running.
  m_bInSequence = Linked(b) ? 1 : 0;
  // Voice codes of the next road and of the junction.
  ST_VOICE_RUT* rut = target->GetVRutInfo(m_pPool);
  if (!rut) return error = EN_ERR_MEMORY, 0;
  MakeVoiceRut(b.nRoadWord, b.nAttr, *rut);
  rut->byCode[4] = static_cast<uint8_t>(rut->byCode[4] | signBit);
  target->SetTurnAngle(static_cast<int>(Column(b)));
  const wchar_t* name = node->GetRutAnno();
  const wchar_t* prevName = prev ? prev->GetName() : nullptr;
  const bool hasName = HasText(name), hasPrevName = HasText(prevName);
  voice->byCode[1] = static_cast<uint8_t>(Turn(b) + 1);
  // Gives 11 when there is no previous object, when neither road has a name, or when the names are
  // equal. If only one is named, the code is 12.
  voice->byCode[2] =
      !prev || (!hasName && !hasPrevName) || (hasName && hasPrevName && std::wcscmp(name, prevName) == 0)
          ? 11
          : 12;
  static const uint8_t kKind[4] = {16, 15, 38, 37};
  voice->byCode[3] = kKind[Conn1011(b)];
  voice->byCode[4] = 21;
  voice->byCode[5] = 24;
  voice->byCode[6] = 26;
  voice->byCode[7] = Column(b) ? 28 : 27;
  voice->byCode[8] = 30;
  voice->byCode[11] = 20;
  // Bit 2 stands for a named next road, bit 3 for equal type masks and bit 4 for equal classes. A
  // named road of the same class but with another mask gives 4 + 16 = 20.
  voice->byCode[12] = static_cast<uint8_t>((hasName ? 1u << 2 : 0u) | (Mask(a) == mask ? 1u << 3 : 0u) |
                                           (ca == cb ? 1u << 4 : 0u));
  if (voice->byCode[1] == 5 && innerLinks > 0) voice->byCode[5] = 23;
  // Fills the two low bits between class 0 or 1 roads with turn type 0. A value of 20 becomes 21
  // for kind 15 and 22 for kind 37; kind 38 passes the test but changes nothing.
  if (ca < 2 && cb < 2 && voice->byCode[1] == 1 && voice->byCode[3] != 16 && !Linked(a) && !Linked(b) &&
      !(mask & RUT_TYPE_NO_KEEP)) {
    if (voice->byCode[3] == 15) voice->byCode[12] = static_cast<uint8_t>((voice->byCode[12] & ~3u) | 1u);
    if (voice->byCode[3] == 37) voice->byCode[12] = static_cast<uint8_t>((voice->byCode[12] & ~3u) | 2u);
  }
  // The signs of the road before, as the junction's sign list.
  if (prev && cb <= 1 && !Linked(a) && !Linked(b) && prev->GetSignCount() > 0) {
    // The count is handed over in one byte, so the list is limited to 255 signs.
    const int count = prev->GetSignCount() > 255 ? 255 : prev->GetSignCount();
    ST_SIGN_CROSS* list = static_cast<ST_SIGN_CROSS*>(m_pPool->Alloc(sizeof(ST_SIGN_CROSS) * count));
    if (!list) return error = EN_ERR_MEMORY, 0;
    for (int i = 0; i < count; ++i) {
      const ST_NET_SIGN& s = prev->pSigns[i];
      std::memset(&list[i], 0, sizeof(list[i]));
      std::memcpy(list[i].szText, s.text, sizeof(list[i].szText));
      list[i].szText[31] = 0;
      list[i].nValue = s.nValue;
      list[i].byNextRoad = s.nCode == bn && HasText(s.text) ? 1 : 0;
    }
    target->SetSignInfoList(list, static_cast<uint8_t>(count));
  }
  m_nInnerLinks = 0;
  m_pPrevObject = object;
  // As a may refer to m_prevRoad, this assignment has to stay behind the last use of a. Here the
  // road after the junction becomes the road before the next one.
  m_prevRoad = b;
  return 1;
}

}  // namespace sde

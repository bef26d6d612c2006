/*
 * CNavGuide.cpp — see sde/CNavGuide.h.
 *
 * The per-fix update in order: clear the per-fix values; take the fix's
 * path index (a fix not confirmed on the route keeps the previous
 * point's position); stop at the end; advance to the next turn entry
 * once the guide node (or the end of a composite manoeuvre) is passed;
 * road names; distances along the path; directions; the side of a way
 * point named in a joined text; road level; motorway service areas;
 * guide-point distances; times.
 *
 * Every walk over the path stops at its ends: a path whose points all
 * sit at one position gives no side rather than a read past the start.
 * What a fix needs of the path beyond its own stretch (metres and seconds
 * to the manoeuvre and to the end, the next way point) comes from the
 * path measured once per route, never from a walk to the end.
 */
#include "sde/CNavGuide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "PromptText.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CGuideVoice.h"
#include "sde/CMiniLocation.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/GeoLine.h"
#include "sde/VL_MapDataApi.h"

namespace sde {

namespace {

// Metres from a route's start within which a roundabout's entry is where
// the route sets out (the start's foot on the ring).
constexpr float kEntryAtStart = 5.0f;

// The points that carry a length to the one before them, so path lengths are summed over these
// alone. The start is not one of them.
bool IsStop(const CGIS_Pathpoint* p) {
  const tagENPATHPOINTTYPE t = p->GetPathpointType();
  return t == EN_PATHPT_NODE || t == EN_PATHPT_VIA || t == EN_PATHPT_DEST;
}
bool IsNode(const CGIS_Pathpoint* p) { return p->GetPathpointType() == EN_PATHPT_NODE; }
bool IsMark(const CGIS_Pathpoint* p) {
  const tagENPATHPOINTTYPE t = p->GetPathpointType();
  return t == EN_PATHPT_START || t == EN_PATHPT_VIA || t == EN_PATHPT_DEST;
}
// An unchecked cast, as is AsMark: test with IsNode or IsMark first.
const CGIS_PathpointNode* AsNode(const CGIS_Pathpoint* p) { return static_cast<const CGIS_PathpointNode*>(p); }
const CGIS_PathpointMark* AsMark(const CGIS_Pathpoint* p) { return static_cast<const CGIS_PathpointMark*>(p); }
float LenToPrev(const CGIS_Pathpoint* p) {
  if (IsNode(p)) return AsNode(p)->GetLenToPreNode();
  if (IsMark(p)) return AsMark(p)->GetLenToPreNode();
  return 0;
}
const CGIS_WayPoint* WayPointOf(const CGIS_Pathpoint* p) { return IsMark(p) ? AsMark(p)->GetWayPoint() : nullptr; }
/* Road class of a node, road level of a mark's way point. */
int ClassOf(const CGIS_Pathpoint* p) {
  if (IsNode(p)) return AsNode(p)->GetRType();
  const CGIS_WayPoint* wp = WayPointOf(p);
  // A mark without a way point counts as class 6, which is timed at 11 metres per second.
  return wp ? wp->GetWPRutLevel() : 6;
}
bool InTunnel(const CGIS_Pathpoint* p) { return IsNode(p) && AsNode(p)->IsRutType(15); }

/* Path metres from point a to point b: the nodes and marks after a up to b. */
float PathDistance(CGIS_Pathpoint* const* pts, int a, int b) {
  float d = 0;
  // Starts after a because a's own length lies behind it. With a at -1 the first point's length is
  // counted as well.
  for (int i = a + 1; i <= b; ++i)
    if (IsStop(pts[i])) d += LenToPrev(pts[i]);
  return d;
}

/* An entry's far text in a language with the length of its leg put in:
 * the spoken distance, "0米" for a leg shorter than 10 m. */
std::wstring FarWithLeg(const ST_TURN_INFO* t, int language) {
  const EN_VL_Language words = language == kPromptEnglish ? EN_VL_LANG_ENGLISH : EN_VL_LANG_CHINESE;
  const int metres = std::max(static_cast<int>(t->fLength), 1);
  const std::wstring leg = FormatVoiceDistance(metres, VL_CFG_GetDisUnit(), words);
  // args only borrows the characters, so leg has to outlive the substitution.
  const wchar_t* args[1] = {leg.c_str()};
  return SubstitutePrompt(TurnText(*t, 0, language), args, 1);
}

IGIS_Tool* CreateNavGuide(CSDEControler*) { return new CNavGuide; }

struct NavGuideRegistrar {
  NavGuideRegistrar() { CSDEControler::RegisterToolFactory(EN_TOOL_GUIDE, CreateNavGuide); }
};
const NavGuideRegistrar g_registrar;

}  // namespace

// Each entry is the inverse of a speed in metres per second, so 330 m on class 0 takes 10 s.
// Classes outside 0 to 11 are clamped to the nearest end.
float TravelSecondsPerMetre(int roadClass) {
  static const float kSpeed[12] = {1.0f / 33, 1.0f / 22, 1.0f / 22, 1.0f / 16, 1.0f / 13, 1.0f / 11,
                                   1.0f / 11, 1.0f / 8,  1.0f / 8,  1.0f / 8,  1.0f / 8,  1.0f / 8};
  if (roadClass < 0) roadClass = 0;
  if (roadClass > 11) roadClass = 11;
  return kSpeed[roadClass];
}

CNavGuide::CNavGuide() : m_pRoute(nullptr), m_measuredList(nullptr), m_measuredCount(0) {
  // Zeroed before ResetState, which reads bOnlyService in order to preserve it.
  std::memset(&m_freeway, 0, sizeof(m_freeway));
  ResetState();
}

CNavGuide::~CNavGuide() = default;

// Only stores the borrowed pointer. Progress along the former route stays until InitNavigate
// clears it and builds the guide points, so call that next.
void CNavGuide::SetRouteInfo(CGIS_NetworkRoute* route) {
  CNavLock lock;
  m_pRoute = route;
}

void CNavGuide::SetFreeWayOnlyService(int only) {
  CNavLock lock;
  m_freeway.bOnlyService = only;
}

float CNavGuide::GetDisToNextNode() const {
  CNavLock lock;
  return m_fDisToNextNode;
}

void CNavGuide::GetVoicePosition(int& current, int& guideNode) const {
  CNavLock lock;
  current = m_nCurIndex;
  guideNode = m_nGuideNode;
}

// Returns a path only if it has a point list with at least one point, so callers may index its
// last point. It is fetched anew each time because the route can be given another path.
CGIS_NetworkPath* CNavGuide::Path() const {
  CGIS_NetworkPath* path = m_pRoute ? m_pRoute->GetNetworkPath() : nullptr;
  return path && path->GetPathPointList() && path->GetPathPointCount() > 0 ? path : nullptr;
}

int CNavGuide::Language() {
  static_assert(kLanguages == kPromptLanguages, "one text per prompt language");
  return PromptLanguage();
}

void CNavGuide::ClearTexts() {
  for (int l = 0; l < kLanguages; ++l) {
    m_far[l].clear();
    m_mid[l].clear();
    m_near[l].clear();
  }
}

void CNavGuide::ResetState() {
  ClearTexts();
  m_curName.clear();
  m_nextName.clear();
  m_fNextBrakeDis = m_fDestDis = m_fRemainAfter = m_fDisToNextNode = 0;
  m_fNextBrakeAng = m_fDestAng = 0;
  m_nCurIndex = m_nNextNode = m_nGuideNode = m_nCompEnd = 0;
  m_nState = 0;
  // Stands before the first entry, so TakeNextEntry starts its search at entry 0.
  m_nTurnPos = -1;
  m_bCloseFollow = 0;
  m_byRoadLevel = m_byExitForm = m_byExitNum = 0;
  // The service-area filter is a caller's setting rather than progress, so it survives the reset.
  const int only = m_freeway.bOnlyService;
  std::memset(&m_freeway, 0, sizeof(m_freeway));
  m_freeway.bOnlyService = only;
  m_nStretchStart = m_nStretchEnd = 0;
  m_stretch.clear();
  m_guidePts.clear();
  m_fNextBrakeTime = m_fDestTime = m_fRemainTime = m_fTimeToGuide = 0;
  m_nTimeGuide = m_nTimeNode = 0;
  m_nextGuidePt = 0;
}

// Clears the progress and prepares the route's path. Measuring must come first, since the guide
// points and the times are read from the measured tables. A route without a usable path still
// returns 1; only a missing route returns 0.
int CNavGuide::InitNavigate() {
  CNavLock lock;
  if (!m_pRoute) return 0;
  ResetState();
  CGIS_NetworkPath* path = Path();
  if (path) {
    MeasurePath();
    BuildGuidePoints();
    m_fRemainTime = Seconds(0, path->GetPathPointCount() - 1);
    m_fDestTime = m_fRemainTime;
  }
  return 1;
}

// Collects toll stations and tunnel entrances in path order, an order the binary search in
// UpdateGuidePoints relies on. A tunnel spanning several nodes is listed once, at its first node.
// A node with both gives two entries of the same index, toll first.
void CNavGuide::BuildGuidePoints() {
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  bool prevTunnel = false;
  for (int i = 0; i < n; ++i) {
    const CGIS_Pathpoint* p = pts[i];
    if (p->GetPathpointType() == EN_PATHPT_START) {
      const CGIS_WayPoint* wp = WayPointOf(p);
      // A route that starts inside a tunnel does not announce that tunnel's entrance.
      prevTunnel = wp && wp->IsRutAttr(15);
      continue;
    }
    if (!IsNode(p)) continue;
    const CGIS_PathpointNode* node = AsNode(p);
    ST_GUIDE_PT_VOICE g{};
    // -1 marks a point without a current distance, until UpdateGuidePoints measures it.
    g.fDis = -1.0f;
    g.nIndex = i;
    if (node->GetTollFlag() == 1) {
      g.nType = 0;
      Mwstrcopy_s(g.szText, L"收费站", 32);
      m_guidePts.push_back(g);
    }
    const bool tunnel = node->IsRutType(15);
    if (tunnel && !prevTunnel) {
      g.nType = 1;
      Mwstrcopy_s(g.szText, node->GetRutAnno() ? node->GetRutAnno() : L"", 32);
      m_guidePts.push_back(g);
    }
    prevTunnel = tunnel;
  }
  // The last point has no successor and keeps 0. Writing k + 1 < size also avoids the unsigned
  // wrap of size - 1 on an empty list.
  for (size_t k = 0; k + 1 < m_guidePts.size(); ++k)
    m_guidePts[k].fToNext = Metres(m_guidePts[k].nIndex, m_guidePts[k + 1].nIndex);
}

// Builds running totals so that a distance or time between two points is one subtraction. If point
// 1 is a node with length 100, point 2 a shape point and point 3 a node with length 250, the
// metres are 0, 100, 100, 350, and Metres(1, 3) is 250. The index lists are filled in ascending
// order because later lookups use binary search.
void CNavGuide::MeasurePath() {
  m_metresAt.clear();
  m_secondsAt.clear();
  m_marks.clear();
  m_signs.clear();
  m_offMotorway.clear();
  m_measuredList = nullptr;
  m_measuredCount = 0;
  CGIS_NetworkPath* path = Path();
  if (!path) return;
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  m_metresAt.resize(n);
  m_secondsAt.resize(n);
  // Summed in double so that short legs are not lost to rounding late in a long route.
  double metres = 0, seconds = 0;
  for (int i = 0; i < n; ++i) {
    const CGIS_Pathpoint* p = pts[i];
    if (i > 0 && IsStop(p)) {
      const float len = LenToPrev(p);
      metres += len;
      seconds += static_cast<double>(len * TravelSecondsPerMetre(ClassOf(p)));
    }
    m_metresAt[i] = metres;
    m_secondsAt[i] = seconds;
    const tagENPATHPOINTTYPE t = p->GetPathpointType();
    if (t == EN_PATHPT_VIA || t == EN_PATHPT_DEST) m_marks.push_back(i);
    if (IsNode(p)) {
      // Nodes above class 1 end the motorway for FindFreeWay; signs are collected only from
      // classes up to 1.
      if (AsNode(p)->GetRType() > 1)
        m_offMotorway.push_back(i);
      else if (AsNode(p)->GetSignFreeWayMode())
        m_signs.push_back(i);
    }
  }
  // Recorded last, as the mark of which path the tables describe.
  m_measuredList = pts;
  m_measuredCount = n;
}

// Recognises a path by the address of its list and its point count, not by its contents.
bool CNavGuide::PathMeasured() const {
  const CGIS_NetworkPath* path = Path();
  return path && path->GetPathPointList() == m_measuredList && path->GetPathPointCount() == m_measuredCount;
}

// Returns 0 when b is not after a or either index is outside the tables, so callers may pass a
// guide node without checking it. Seconds follows the same rule.
float CNavGuide::Metres(int a, int b) const {
  if (a < 0 || a >= b || b >= static_cast<int>(m_metresAt.size())) return 0;
  return static_cast<float>(m_metresAt[b] - m_metresAt[a]);
}

float CNavGuide::Seconds(int a, int b) const {
  if (a < 0 || a >= b || b >= static_cast<int>(m_secondsAt.size())) return 0;
  return static_cast<float>(m_secondsAt[b] - m_secondsAt[a]);
}

// Takes any route, so it walks the points instead of using the tables, which describe the current
// route alone. A negative index gives the whole length, and the last index or beyond gives 0.
float CNavGuide::GetRouteLen(CGIS_NetworkRoute* route, int index) {
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || !path->GetPathPointList()) return 0;
  const int n = path->GetPathPointCount();
  if (index < 0) index = -1;
  return index >= n ? 0 : PathDistance(path->GetPathPointList(), index, n - 1);
}

// Unlike GetRouteLen it adjusts no index: unless 0 <= start < end < count, the result is 0.
float CNavGuide::GetRouteTime(CGIS_NetworkRoute* route, int start, int end) {
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || !path->GetPathPointList()) return 0;
  const int n = path->GetPathPointCount();
  if (!(start >= 0 && start < end && end < n)) return 0;
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  float t = 0;
  for (int i = start + 1; i <= end; ++i)
    if (IsStop(pts[i])) t += LenToPrev(pts[i]) * TravelSecondsPerMetre(ClassOf(pts[i]));
  return t;
}

void CNavGuide::DisToString(float metres, wchar_t* out, int capacity) {
  Mwstrcopy_s(out, FormatVoiceDistance(static_cast<int>(metres)).c_str(), capacity);
}

// Tells on which side of the route's final direction the last way point lies.
int CNavGuide::DestToRoad() const {
  CGIS_NetworkPath* path = Path();
  if (!path || m_pRoute->GetWayPointCount() <= 0) return 0;
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  const ST_GEO_PTXY last = pts[n - 1]->GetPathpointPosition();
  int j = n - 2;
  // Points lying on the end position are skipped, because a segment of zero length has no
  // direction. If the whole path sits on one position, the answer is 0.
  while (j >= 0) {
    const ST_GEO_PTXY p = pts[j]->GetPathpointPosition();
    if (p.x != last.x || p.y != last.y) break;
    --j;
  }
  if (j < 0) return 0;
  const ST_GEO_PTXY from = pts[j]->GetPathpointPosition();
  const ST_GEO_PTXY wp = m_pRoute->GetWayPointList()[m_pRoute->GetWayPointCount() - 1]->GetWPPosition();
  return PointSide(from.x, from.y, last.x, last.y, wp.x, wp.y);
}

// Returns the next guide point once a fix has given it a distance. Null means none has been
// measured yet or none is left ahead.
const ST_GUIDE_PT_VOICE* CNavGuide::GetGuidePtVoice() const {
  // Every guide point before the next one has been passed (-1).
  for (size_t k = m_nextGuidePt; k < m_guidePts.size(); ++k)
    if (m_guidePts[k].fDis >= 0) return &m_guidePts[k];
  return nullptr;
}

// The return value is a flag, not a count. first is set only when there are points, and it points
// into the list that InitNavigate rebuilds.
int CNavGuide::GetGuidePtVoiceList(const ST_GUIDE_PT_VOICE*& first, int) const {
  if (m_guidePts.empty()) return 0;
  first = &m_guidePts[0];
  return 1;
}

// Loads the next turn entry beyond index: its texts in each prompt language, its guide node,
// composite end and exit data. Texts of manoeuvres that follow quickly are joined on. When no
// entry is left, the last one stays in force.
void CNavGuide::TakeNextEntry(int index) {
  CGIS_NetworkPath* path = Path();
  ST_TURN_INFO** turns = path ? path->GetTurnInfoList() : nullptr;
  const int count = turns ? path->GetTurnInfoCount() : 0;
  auto take = [&](const ST_TURN_INFO* t) {
    for (int l = 0; l < kPromptLanguages; ++l) {
      const wchar_t* far = TurnText(*t, 0, l);
      const wchar_t* mid = TurnText(*t, 1, l);
      const wchar_t* nearText = TurnText(*t, 2, l);
      m_far[l] = far ? far : L"";
      m_mid[l] = mid ? mid : L"";
      m_near[l] = nearText ? nearText : L"";
    }
    m_nGuideNode = t->nIndex;
    m_nCompEnd = t->nEndIndex;
    m_byExitForm = t->byExitForm;
    // Stored one lower than in the entry: 3 becomes 2, while 0 stays 0.
    m_byExitNum = static_cast<uint8_t>(t->byExitNum ? t->byExitNum - 1 : 0);
  };
  // A lone entry is taken once without comparing its index. Later calls only move the position on,
  // which keeps it from being taken again.
  if (count == 1) {
    ++m_nTurnPos;
    if (m_nTurnPos == 0) {
      take(turns[0]);
      if (turns[0]->byExitNum) m_nState = EN_STATE_EXIT;
    }
    return;
  }
  // Entries already passed are skipped: with entries at points 5, 9 and 14, position 0 and index
  // 10, the one at 14 is chosen.
  int pos = m_nTurnPos + 1;
  while (pos < count && turns[pos]->nIndex <= index) ++pos;
  if (pos >= count) return;
  m_nTurnPos = pos;
  const ST_TURN_INFO* t = turns[pos];
  m_bCloseFollow = t->byCloseFollow ? 1 : 0;
  m_nState = m_bCloseFollow ? EN_STATE_CLOSE : EN_STATE_PLAIN;
  // An exit number outranks the close-follow state chosen just above.
  if (t->byExitNum) m_nState = EN_STATE_EXIT;
  take(t);

  const ST_TURN_INFO* next = pos + 1 < count ? turns[pos + 1] : nullptr;
  // The next entry's near text is appended to all three ranges, so whichever is spoken mentions
  // both manoeuvres. Returning here keeps the tunnel joining below from adding a second one.
  if (t->byKind != 5 && next && next->byCloseFollow) {
    for (int l = 0; l < kPromptLanguages; ++l) {
      const wchar_t* nearText = TurnText(*next, 2, l);
      const std::wstring join = JoinPrompt(l, PromptWordsOf(l).then, nearText ? nearText : L"");
      m_far[l] += join;
      m_mid[l] += join;
      m_near[l] += join;
    }
    return;
  }
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  auto pointOf = [&](const ST_TURN_INFO* e) { return e->nIndex >= 0 && e->nIndex < n ? pts[e->nIndex] : nullptr; };
  const CGIS_Pathpoint* at = pointOf(t);
  if (!at || !InTunnel(at)) return;
  // Out of a tunnel the next manoeuvre comes quickly: say it with this one.
  bool prevTunnel = true;
  // Looks for one later entry to join on. In a tunnel, an entry whose byNodeClass is not 16 is
  // joined if its leg is under 1000 m: 800 is joined, 1200 is not, and the search ends either way.
  // An entry of class 16 that is not a mark is passed over. Once the entry before lies outside the
  // tunnel, the limit is 300 m. A mark always ends the search.
  for (int k = pos + 1; k < count; ++k) {
    const ST_TURN_INFO* f = turns[k];
    const CGIS_Pathpoint* fp = pointOf(f);
    // The joint that says it with this one: 1 after the tunnel, 2 then.
    int joint = 0;
    bool stop = false;
    if (fp && IsMark(fp)) {
      if (f->fLength < 300 && !prevTunnel) joint = 1;
      stop = true;
    } else if (prevTunnel && f->byNodeClass != 16) {
      if (f->fLength < 1000) joint = 2;
      stop = true;
    } else if (!prevTunnel) {
      if (f->fLength < 300) joint = 1;
      stop = true;
    }
    for (int l = 0; joint && l < kPromptLanguages; ++l) {
      const PromptWords& words = PromptWordsOf(l);
      const std::wstring join = JoinPrompt(l, joint == 1 ? words.afterTunnel : words.then, FarWithLeg(f, l));
      m_far[l] += join;
      m_mid[l] += join;
      m_near[l] += join;
    }
    if (stop) break;
    // Carries over whether this entry lies in a tunnel, which selects the rule for the next one.
    prevTunnel = fp && InTunnel(fp);
  }
}

// Caches the straight segment lengths between the stops around index, so that a fix need not
// recompute them. With nodes at 4 and 8 and index 6, the stretch is 4 to 8 with four lengths,
// m_stretch[2] being 6 to 7. Needs a point after index.
void CNavGuide::RebuildStretch(int index) {
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  int start = index;
  while (start > 0) {
    const tagENPATHPOINTTYPE t = pts[start]->GetPathpointType();
    if (t == EN_PATHPT_NODE || t == EN_PATHPT_VIA || t == EN_PATHPT_START) break;
    --start;
  }
  int end = index + 1;
  while (end < n - 1 && !IsStop(pts[end])) ++end;
  if (end > n - 1) end = n - 1;
  m_nStretchStart = start;
  m_nStretchEnd = end;
  m_stretch.clear();
  for (int i = start; i < end; ++i) {
    const ST_GEO_PTXY a = pts[i]->GetPathpointPosition();
    const ST_GEO_PTXY b = pts[i + 1]->GetPathpointPosition();
    m_stretch.push_back(static_cast<float>(CalcDist(a.x, a.y, b.x, b.y)));
  }
}

// The current road's name is sought backwards from index and the next road's forwards from the
// guide node. Both names were cleared by the caller, so a nameless road leaves its name empty. Run
// it after the turn entry is settled, as it reads m_nGuideNode and m_nState.
void CNavGuide::FindNames(int index) {
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  for (int i = index; i >= 0; --i) {
    const CGIS_Pathpoint* p = pts[i];
    // Nodes of type 4 are passed over in favour of the road before them. The first other node ends
    // the search even if it has no name.
    if (IsNode(p) && !AsNode(p)->IsRutType(4)) {
      if (AsNode(p)->GetRutAnno()) m_curName = AsNode(p)->GetRutAnno();
      break;
    }
    if (IsMark(p)) {
      if (const CGIS_WayPoint* wp = WayPointOf(p)) m_curName = wp->GetWPRutName();
      break;
    }
  }
  for (int i = m_nGuideNode < 0 ? 0 : m_nGuideNode; i < n; ++i) {
    const CGIS_Pathpoint* p = pts[i];
    if (IsNode(p)) {
      const CGIS_PathpointNode* node = AsNode(p);
      if (node->IsRutType(3) || node->IsRutType(4) || node->IsRutType(5) || node->IsRutType(11)) continue;
      if (node->GetRutAnno()) m_nextName = node->GetRutAnno();
      break;
    }
    if (IsMark(p)) {
      // A start is named by its road, while a way point or destination is named by its own
      // annotation.
      if (const CGIS_WayPoint* wp = WayPointOf(p))
        m_nextName = p->GetPathpointType() == EN_PATHPT_START ? wp->GetWPRutName() : wp->GetWPAnnoation();
      break;
    }
  }
  if (m_nState == EN_STATE_INSIDE && m_curName.empty()) m_curName = PromptWordsOf(PromptLanguage()).roundabout;
}

// Puts right the side word when a joined text names a way point after another manoeuvre. The
// Chinese far text decides for each language: the word for "then" must come before the side mark.
// Running it again on a corrected text changes nothing, since the wrong word is gone.
void CNavGuide::CorrectSide(int index) {
  const std::wstring& chinese = m_far[kPromptChinese];
  const size_t then = chinese.find(L"然后");
  const size_t at = chinese.find(PromptWordsOf(kPromptChinese).sideMark);
  if (then == std::wstring::npos || at == std::wstring::npos || then > at) return;
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  const ST_GEO_PTXY cur = pts[index]->GetPathpointPosition();
  int k = index + 1;
  // Finds the first point at a different position, as the direction of travel needs two distinct
  // points.
  while (k < n) {
    const ST_GEO_PTXY p = pts[k]->GetPathpointPosition();
    if (p.x != cur.x || p.y != cur.y) break;
    ++k;
  }
  if (k >= n) return;
  const auto mark = std::lower_bound(m_marks.begin(), m_marks.end(), k);
  if (mark == m_marks.end() || !WayPointOf(pts[*mark])) return;
  const int m = *mark;
  const ST_GEO_PTXY ahead = pts[k]->GetPathpointPosition();
  const ST_GEO_PTXY wp = WayPointOf(pts[m])->GetWPPosition();
  const int side = PointSide(cur.x, cur.y, ahead.x, ahead.y, wp.x, wp.y);
  if (side == 0) return;
  for (int l = 0; l < kPromptLanguages; ++l) {
    const PromptWords& words = PromptWordsOf(l);
    // A negative side means left, so right-side words are replaced by left-side ones, and a
    // positive side does the opposite. A side of 0 has already returned with the texts untouched.
    const std::wstring from = side < 0 ? words.rightSide : words.leftSide;
    const std::wstring to = side < 0 ? words.leftSide : words.rightSide;
    for (std::wstring* t : {&m_far[l], &m_mid[l], &m_near[l]})
      for (size_t f = t->find(from); f != std::wstring::npos; f = t->find(from, f + to.size())) t->replace(f, from.size(), to);
  }
}

// Takes the level from the first node, start or via at or after index. If only the destination
// remains, the 0 set by GetNavigateVoice stands.
void CNavGuide::FindRoadLevel(int index) {
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  for (int i = index; i < n; ++i) {
    const CGIS_Pathpoint* p = pts[i];
    if (IsNode(p)) {
      m_byRoadLevel = AsNode(p)->GetRType();
      return;
    }
    const tagENPATHPOINTTYPE t = p->GetPathpointType();
    if (t == EN_PATHPT_START || t == EN_PATHPT_VIA) {
      if (const CGIS_WayPoint* wp = WayPointOf(p)) m_byRoadLevel = wp->GetWPRutLevel();
      return;
    }
  }
}

// Lists up to three motorway signs ahead, rebuilt from empty on each call. It needs m_nNextNode
// and m_fDisToNextNode from the current fix.
void CNavGuide::FindFreeWay() {
  m_freeway.nCount = 0;
  std::memset(m_freeway.entries, 0, sizeof(m_freeway.entries));
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  // The signs from the first node ahead up to the first node off the
  // motorway.
  const auto off = std::lower_bound(m_offMotorway.begin(), m_offMotorway.end(), m_nNextNode);
  const int end = off == m_offMotorway.end() ? path->GetPathPointCount() : *off;
  for (auto at = std::lower_bound(m_signs.begin(), m_signs.end(), m_nNextNode);
       at != m_signs.end() && *at < end && m_freeway.nCount < 3; ++at) {
    const CGIS_PathpointNode* node = AsNode(pts[*at]);
    const _tagSignInfo* sign = node->GetSignFreeWayMode();
    if (m_freeway.bOnlyService && !std::wcsstr(sign->szText, L"服务区")) continue;
    ST_FREEWAY_ENTRY& e = m_freeway.entries[m_freeway.nCount++];
    e.bSameRoad = sign->nCode == node->GetNextRutID() ? 1 : 0;
    // Vehicle to next node, plus next node to sign: 120 m and 2400 m give 2520 m.
    e.fDistance = m_fDisToNextNode + Metres(m_nNextNode, *at);
    Mwstrcopy_s(e.szText, sign->szText, 64);
  }
}

// Moves a cursor over the ordered guide points, so a forward fix touches only the points it passes
// and the next one. Run it after the distances, which the next point's value is built on.
void CNavGuide::UpdateGuidePoints(int index, bool back) {
  if (back) {
    // Those now ahead again were passed and hold -1.
    m_nextGuidePt =
        static_cast<size_t>(std::upper_bound(m_guidePts.begin(), m_guidePts.end(), index,
                                             [](int i, const ST_GUIDE_PT_VOICE& g) { return i < g.nIndex; }) -
                            m_guidePts.begin());
  }
  // A point at the index itself counts as passed.
  while (m_nextGuidePt < m_guidePts.size() && m_guidePts[m_nextGuidePt].nIndex <= index)
    m_guidePts[m_nextGuidePt++].fDis = -1.0f;
  if (m_nextGuidePt < m_guidePts.size()) {
    ST_GUIDE_PT_VOICE& g = m_guidePts[m_nextGuidePt];
    g.fDis = Metres(m_nNextNode, g.nIndex) + m_fDisToNextNode;
  }
}

// Undoes progress when the index has moved backwards. With entries at 5, 12 and 20, the last in
// force and index 8, the position becomes 0, so TakeNextEntry then picks the entry at 12.
void CNavGuide::StepBack(int index) {
  CGIS_NetworkPath* path = Path();
  ST_TURN_INFO** turns = path->GetTurnInfoList();
  const int count = turns ? path->GetTurnInfoCount() : 0;
  if (count > 1 && m_nTurnPos >= 0 && m_nTurnPos < count && index < m_nGuideNode) {
    // The manoeuvre ahead is the first entry after the index: taken again
    // (texts, state, composite end) by the update that follows.
    int pos = m_nTurnPos;
    while (pos > 0 && turns[pos - 1]->nIndex > index) --pos;
    m_nTurnPos = pos - 1;
    // A guide node of 0 with no composite end makes the check in GetNavigateVoice take an entry
    // within the same update.
    m_nGuideNode = 0;
    m_nCompEnd = 0;
    m_nState = EN_STATE_PLAIN;
  }
  // The times start over from the whole path's.
  m_fRemainTime = Seconds(0, path->GetPathPointCount() - 1);
  // With both time indices at 0, UpdateTimes again subtracts the stretch up to the guide node from
  // the full time.
  m_fTimeToGuide = 0;
  m_nTimeGuide = m_nTimeNode = 0;
}

// Splits the time into three parts: vehicle to a node ahead, that node to the guide node, and
// guide node to the end. With 600 s in all and a guide node at 90 s, 510 s remain after it; when
// the next one at 240 s takes over, 150 more are subtracted, leaving 360.
void CNavGuide::UpdateTimes() {
  CGIS_NetworkPath* path = Path();
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  float dist = m_fDisToNextNode;
  int node = m_nNextNode;
  const CGIS_Pathpoint* guide = m_nGuideNode >= 0 && m_nGuideNode < n ? pts[m_nGuideNode] : nullptr;
  const bool guideIsMark = guide && (guide->GetPathpointType() == EN_PATHPT_VIA ||
                                     guide->GetPathpointType() == EN_PATHPT_DEST);
  // Near the manoeuvre, or when it is a way point or the destination, the whole distance is timed
  // at the current road's speed. Setting node to the guide node makes the middle part 0, so
  // nothing is counted twice.
  if (guideIsMark || m_fNextBrakeDis < 100.0f) {
    dist = m_fNextBrakeDis;
    node = m_nGuideNode;
  }
  const float t0 = dist * TravelSecondsPerMetre(m_byRoadLevel);
  if (m_nGuideNode > m_nTimeGuide) {
    m_fTimeToGuide = Seconds(node, m_nGuideNode);
    m_fRemainTime -= Seconds(m_nTimeGuide, m_nGuideNode);
    m_nTimeGuide = m_nGuideNode;
    m_nTimeNode = node;
  } else if (node > m_nTimeNode) {
    m_fTimeToGuide -= Seconds(m_nTimeNode, node);
    m_nTimeNode = node;
  }
  m_fNextBrakeTime = m_fTimeToGuide + t0;
  m_fDestTime = m_fRemainTime + m_fNextBrakeTime;
}

// Updates guidance for one fix and returns 1 on success or arrival, 0 when there is no usable path
// or index. The per-fix values are cleared before the checks, so a failed call leaves no old
// distances. The prompt texts persist, as they change with the turn entry.
int CNavGuide::GetNavigateVoice(ST_GEO_PTXY position, int index, int matchState) {
  CNavLock lock;
  m_curName.clear();
  m_nextName.clear();
  m_fNextBrakeDis = m_fDestDis = m_fDisToNextNode = 0;
  m_fNextBrakeAng = m_fDestAng = 0;
  m_byRoadLevel = 0;

  CGIS_NetworkPath* path = Path();
  if (index < 0 || !path || index >= path->GetPathPointCount()) return 0;
  if (!PathMeasured()) MeasurePath();  // a path set without InitNavigate
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  // A fix not confirmed on the route stays where the vehicle was.
  if (matchState == 0 || matchState == 2)
    position = pts[m_nCurIndex < n ? m_nCurIndex : n - 1]->GetPathpointPosition();
  // Compared before m_nCurIndex is overwritten; the substitute position above likewise depends on
  // the previous index.
  const bool back = index < m_nCurIndex;
  m_nCurIndex = index;

  const ST_GEO_PTXY last = pts[n - 1]->GetPathpointPosition();
  // Arrived: on one of the last two points and within one coordinate unit of the end on both axes.
  // The distances stay at the 0 set above.
  if (index >= n - 2 && std::abs(position.x - last.x) <= 1 && std::abs(position.y - last.y) <= 1) return 1;

  // The last point has no segment ahead, and the code below reads the point after index.
  if (index == n - 1) return 0;
  // Must precede the guide node check, which acts on the values it resets.
  if (back) StepBack(index);
  bool newEntry = false;
  // With a guide node at 10 and a composite end at 14, indices 10 to 13 are inside the manoeuvre
  // and 14 takes the next entry. Without a composite end, reaching 10 takes it at once.
  if (index >= m_nGuideNode) {
    if (m_nCompEnd <= 0) {
      TakeNextEntry(index);
      newEntry = true;
    } else if (index < m_nCompEnd) {
      m_nState = EN_STATE_INSIDE;
    } else {
      m_nCompEnd = 0;
      m_nState = EN_STATE_PLAIN;
      TakeNextEntry(index);
      newEntry = true;
    }
  }
  if (m_nState == EN_STATE_INSIDE) ClearTexts();

  // Both bounds are 0 after a reset, so the first fix builds the stretch.
  if (index < m_nStretchStart || index >= m_nStretchEnd) RebuildStretch(index);
  FindNames(index);

  // A route that sets out on a roundabout's ring starts at its entry: the
  // vehicle is inside it already, and what lies ahead is the exit.
  const bool startsInside = newEntry && index == 0 && m_nState == EN_STATE_EXIT && m_nCompEnd > m_nGuideNode &&
                            Metres(0, m_nGuideNode) <= kEntryAtStart;
  // Inside a composite manoeuvre the distance runs to its end, otherwise to the guide node.
  const int target = (m_nState == EN_STATE_INSIDE || startsInside) && m_nCompEnd > 0 ? m_nCompEnd : m_nGuideNode;
  int stopped = target;
  // Adds up vehicle to next point, cached segments to the next stop, and measured metres to the
  // target: 40 + 60 + 500 gives 100 m to the next node and 600 m to the manoeuvre. If the target
  // is not ahead, the distances stay 0.
  if (index < target && target < n) {
    const ST_GEO_PTXY next = pts[index + 1]->GetPathpointPosition();
    float d = static_cast<float>(CalcDist(position.x, position.y, next.x, next.y));
    int j = index + 1;
    while (j < target && !IsStop(pts[j])) {
      const int seg = j - m_nStretchStart;
      if (seg >= 0 && seg < static_cast<int>(m_stretch.size())) d += m_stretch[seg];
      ++j;
    }
    m_nNextNode = j;
    m_fDisToNextNode = d;
    d += Metres(j, target);
    m_fNextBrakeDis = d;
    stopped = target;
  }
  // The length beyond the target changes only with a new entry or inside a composite manoeuvre, so
  // it is kept between fixes.
  if (newEntry || m_nState == EN_STATE_INSIDE) m_fRemainAfter = Metres(stopped, n - 1);
  m_fDestDis = m_fRemainAfter + m_fNextBrakeDis;

  m_fDestAng = CalcAngle(last.x, last.y, position.x, position.y);
  if (m_nGuideNode >= 0 && m_nGuideNode < n) {
    const ST_GEO_PTXY g = pts[m_nGuideNode]->GetPathpointPosition();
    m_fNextBrakeAng = CalcAngle(g.x, g.y, position.x, position.y);
  }

  CorrectSide(index);
  FindRoadLevel(index);
  if (m_byRoadLevel <= 1) FindFreeWay();
  // These last two steps need this fix's distances, and the times also use the road level found
  // above.
  UpdateGuidePoints(index, back);
  UpdateTimes();
  return 1;
}

}  // namespace sde

/*
 * CSTrackNavi.cpp — the follow-track singleton: follow-track navigation and
 * track replay.
 */
#include "sde/CSTrackNavi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "sde/CMapView.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/OffsetDatum.h"
#include "sde/TableTrig.h"
#include "sde/TrackText.h"

namespace sde {

// Replays tracks point by point and guides a user along a track, both from one lazily created
// object. For replay, TrackReplayInit fills a list of tracks, each TrackReplayRun moves a stored
// position on by one step, and TrackReplayUnInit empties the list. For guidance, BeginTrackNavi
// takes a buffer of track points as the route, then GetTrackNaviInfo is called for each position:
// it finds the nearest segment, fills the figures and swaps in a longer or shorter route when the
// user leaves or joins the track. The map view is given the route buffer itself, so buffers pass
// through Discard and HandTo. The VL_Trk_ functions at the end forward to the singleton.
CSTrackNavi* CSTrackNavi::s_instance = nullptr;

namespace {

// Lower bound for one replay step; TrackReplayRun raises smaller positive steps to it.
const float kMinStep = 2.0f;
const double kPiValue = 3.14159265358979323846;

/* Bearing of the vector from `from` to `to` (x, y in 1e-5 degree):
 * clockwise from north, 0..360. */
float Bearing(double toX, double toY, double fromX, double fromY) {
  const double angle = CalcAngle(toX, toY, fromX, fromY);
  // Turns the math angle into a compass one: east 0 gives 90, north 90 gives 0, west 180 gives
  // -90, which the loop below brings to 270.
  float b = static_cast<float>(90.0 - angle * 180.0 / kPiValue);
  while (b < 0) b += 360.0f;
  while (b >= 360.0f) b -= 360.0f;
  return b;
}

double Units(double degrees) { return degrees * 100000; }
// Cuts toward zero. Longitudes up to 180 degrees become at most 18,000,000, well within 32 bits.
int32_t Truncated(double degrees) { return static_cast<int32_t>(degrees * 100000); }

// Null both for a null track and for one without a point list, so callers need a single test.
STrackPointList* PointsOf(CSTrack* t) { return t ? t->GetTrackPointOriginal() : nullptr; }

/* C plus the offset to the nearest unit, halves away from zero (judged by
 * the first decimal).  Rounding follows the sum's sign, not the offset's:
 * a step west or south of a positive coordinate would otherwise land a
 * unit and a half off the track. */
int32_t Advance(int32_t c, double offset) {
  const double sum = c + offset;
  const double magnitude = std::fabs(sum);
  int32_t result = static_cast<int32_t>(sum);
  // Worked: 100 + 1.6 = 101.6 is cut to 101, the first decimal 6 adds one, giving 102. For 100 -
  // 1.6 = 98.4 the decimal is 4 and 98 stays. -100.7 is cut to -100 and goes on to -101.
  const int firstDecimal = static_cast<int>(std::floor(magnitude * 10)) % 10;
  if (firstDecimal >= 5) result += sum > 0 ? 1 : -1;
  return result;
}

/* ---- Follow-track geometry ---------------------------------------------- */

const double kPi = 3.14159265358979;
const float kDegPerRadF = static_cast<float>(180.0 / kPi);

/* Bearing of a math angle (radians counter-clockwise from east) in single
 * precision: clockwise from north, 0..360. */
float BearingOf(float angle) {
  float b = 90.0f - angle * kDegPerRadF;
  while (b < 0) b += 360.0f;
  while (b >= 360.0f) b -= 360.0f;
  return b;
}

double Dist(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return CalcDist(a.x, a.y, b.x, b.y); }

/* Truncating additions of metres, as the counters are kept. */
uint32_t AddUnsigned(uint32_t sum, double metres) { return static_cast<uint32_t>(sum + metres); }
int32_t AddSigned(int32_t sum, double metres) { return static_cast<int32_t>(sum + metres); }

// The caller owns the buffer and releases it with EngineHeapFree. Null means either no points or
// no memory.
ST_GEO_PTXY* NewPoints(uint32_t count) {
  if (count == 0) return nullptr;
  return static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(count * sizeof(ST_GEO_PTXY)));
}

}  // namespace

CSTrackNavi::~CSTrackNavi() {
  EngineHeapFree(m_route);
  EngineHeapFree(m_pending);
  // m_retired can name the same buffer as m_route, which must not be freed twice.
  if (m_retired != m_route) EngineHeapFree(m_retired);
}

CSTrackNavi* CSTrackNavi::GetInstance() {
  if (!s_instance) s_instance = new CSTrackNavi();
  return s_instance;
}

// Unlike GetInstance, this creates nothing and may return null.
CSTrackNavi* CSTrackNavi::PeekInstance() { return s_instance; }

void CSTrackNavi::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

// Ends the replay if it uses this track. The list holds plain pointers, so a replay that went on
// after a track was deleted would read freed memory. One match drops the whole list, not just that
// entry.
void CSTrackNavi::EndReplayOf(const CSTrack* track) {
  if (!s_instance || !track) return;
  for (CSTrack* t : s_instance->m_replayTracks) {
    if (t == track) {
      s_instance->TrackReplayUnInit();
      return;
    }
  }
}

void CSTrackNavi::TrackReplayUnInit() {
  m_replayTracks.clear();
  m_replayTrack = 0;
  m_replayPoint = 0;
  m_replayPos = ST_GEO_PTXY{0, 0};
}

// Index of the first track after `index` that has at least one point, or -1. Empty tracks are
// passed over, so callers may read point 0 of the result without a further test.
int CSTrackNavi::NextPlayable(uint32_t index) const {
  for (size_t i = static_cast<size_t>(index) + 1; i < m_replayTracks.size(); ++i) {
    const STrackPointList* pts = PointsOf(m_replayTracks[i]);
    if (pts && !pts->empty()) return static_cast<int>(i);
  }
  return -1;
}

// Places the replay on the first point of the first track that has one. m_replayPoint is not set
// here: it relies on the TrackReplayUnInit that both TrackReplayInit overloads run before filling
// the list. With no playable track the list is emptied again and the start fails.
bool CSTrackNavi::StartReplay() {
  for (size_t i = 0; i < m_replayTracks.size(); ++i) {
    const STrackPointList* pts = PointsOf(m_replayTracks[i]);
    if (pts && !pts->empty()) {
      m_replayTrack = static_cast<uint32_t>(i);
      m_replayPos = ST_GEO_PTXY{Truncated((*pts)[0]->x), Truncated((*pts)[0]->y)};
      return true;
    }
  }
  TrackReplayUnInit();
  return false;
}

bool CSTrackNavi::TrackReplayInit(const char* const* utf8Paths, uint32_t count) {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  // Tested before the reset below, so a call refused here leaves a running replay as it was.
  if (!m || !utf8Paths) return false;
  TrackReplayUnInit();
  for (uint32_t i = 0; i < count; ++i) {
    const std::wstring path = utf8Paths[i] ? Utf8ToWide(utf8Paths[i]) : std::wstring();
    // A null entry has become an empty path by now. Empty paths and those above 260 wide
    // characters count as not found, and one such entry fails the whole list.
    CSTrack* t = path.empty() || path.size() > 260 ? nullptr : m->GetTrackObj(path.c_str());
    // A failed initialisation leaves no partial list behind.
    if (!t || !m_replayTracks.push_back(t)) {
      TrackReplayUnInit();
      return false;
    }
  }
  return StartReplay();
}

bool CSTrackNavi::TrackReplayInit(const int* ids, uint32_t count) {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!m || !ids) return false;
  TrackReplayUnInit();
  for (uint32_t i = 0; i < count; ++i) {
    CSTrack* t = nullptr;
    m->GetTrackByID(ids[i], &t);
    // One unknown ID or a failed push_back ends the initialisation with an empty list.
    if (!t || !m_replayTracks.push_back(t)) {
      TrackReplayUnInit();
      return false;
    }
  }
  return StartReplay();
}

// Moves the replay on by `step` metres and reports the place reached. False means there is nothing
// to play or the step is not positive; `!(step > 0)` also catches NaN. `finished` becomes 1 only
// on the call after the one that reported the last point, and that call leaves `info` untouched.
bool CSTrackNavi::TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished) {
  if (m_replayTracks.empty() || !(step > 0) || m_replayTrack >= m_replayTracks.size()) return false;
  const STrackPointList* pts = PointsOf(m_replayTracks[m_replayTrack]);
  if (!pts || pts->empty() || m_replayPoint >= pts->size()) return false;
  finished = 0;
  if (step < kMinStep) step = kMinStep;

  // The previous call stopped on the last point of this track. This call only jumps to the first
  // point of the next playable track; its step is not used up on the way.
  if (m_replayPoint + 1 == pts->size()) {
    const int next = NextPlayable(m_replayTrack);
    if (next < 0) {
      finished = 1;
      return true;
    }
    m_replayTrack = static_cast<uint32_t>(next);
    m_replayPoint = 0;
    const STrackPointList& np = *PointsOf(m_replayTracks[m_replayTrack]);
    info.x = Truncated(np[0]->x);
    info.y = Truncated(np[0]->y);
    info.time = np[0]->time;
    // A one-point track has no direction of its own.
    info.heading = np.size() > 1 ? Bearing(Units(np[1]->x), Units(np[1]->y), Units(np[0]->x), Units(np[0]->y)) : 0.0f;
    m_replayPos = ST_GEO_PTXY{info.x, info.y};
    return true;
  }

  const STrackPointList& p = *pts;
  const size_t last = p.size() - 1;
  float rest = step;
  double qx = 0, qy = 0, d = 0;
  // Uses up whole legs while the step covers them. With step 10 and distances 4, 3 and 8 ahead,
  // the rest falls to 6, then 3; 8 is more than 3, so the loop ends and the position moves 3
  // metres into that leg. A point exactly `rest` away counts as reached.
  for (;;) {
    const tagSTrackPoint* q = p[m_replayPoint + 1];
    qx = Units(q->x);
    qy = Units(q->y);
    d = CalcDist(m_replayPos.x, m_replayPos.y, qx, qy);
    if (d > rest) break;
    rest = static_cast<float>(rest - d);
    ++m_replayPoint;
    m_replayPos = ST_GEO_PTXY{static_cast<int32_t>(qx), static_cast<int32_t>(qy)};
    // A step never runs past the end of a track: what is left of it is dropped, so the last point
    // is always reported.
    if (m_replayPoint == last) {
      info.x = m_replayPos.x;
      info.y = m_replayPos.y;
      info.time = q->time;
      const int next = NextPlayable(m_replayTrack);
      // At the end of a track the heading points to where the next one starts. Without a next
      // track info.heading keeps the value the caller passed in.
      if (next >= 0) {
        const tagSTrackPoint* f = (*PointsOf(m_replayTracks[static_cast<size_t>(next)]))[0];
        info.heading = Bearing(Units(f->x), Units(f->y), qx, qy);
      }
      return true;
    }
  }

  const ST_GEO_PTXY c = m_replayPos;
  const ST_GEO_PTXY qi{static_cast<int32_t>(qx), static_cast<int32_t>(qy)};
  const uint32_t t0 = p[m_replayPoint]->time;
  const uint32_t t1 = p[m_replayPoint + 1]->time;
  // Keeps the division by d below away from a distance of almost nothing; the position then stays
  // where it is.
  if (std::fabs(d) <= 0.01) {
    info.x = c.x;
    info.y = c.y;
    info.time = t0;
  } else {
    // The share rest/d of the way to the next point: with rest 2, d 10 and an x difference of 50
    // units the offset is 10 units. The loop ended with d > rest, so the share stays below one.
    const double ox = static_cast<float>(rest * static_cast<float>(qi.x - c.x)) / d;
    const double oy = static_cast<float>(rest * static_cast<float>(qi.y - c.y)) / d;
    info.x = Advance(c.x, ox);
    info.y = Advance(c.y, oy);
    // The time follows the share of the whole leg covered, so that a run
    // starting inside a leg never reports an earlier time than the last.
    const tagSTrackPoint* a = p[m_replayPoint];
    const double leg = CalcDist(Units(a->x), Units(a->y), qx, qy);
    // The part of the leg behind the old position plus this step: leg 10, d 6 and rest 2 give (10
    // - 6 + 2) / 10 = 0.6, so 6 of 10 time units are added to t0. The clamp absorbs rounding of
    // the stored position to whole units.
    const double covered = leg > 0 ? std::min(1.0, std::max(0.0, (leg - d + rest) / leg)) : 1.0;
    // Times that stand still or run backwards would make the unsigned difference useless; t0 is
    // reported instead.
    info.time = t0 < t1 ? t0 + static_cast<uint32_t>(static_cast<double>(t1 - t0) * covered) : t0;
  }
  info.heading = Bearing(qi.x, qi.y, c.x, c.y);
  m_replayPos = ST_GEO_PTXY{info.x, info.y};
  return true;
}

/* ---- Follow-track navigation -------------------------------------------- */

void CSTrackNavi::SetTrackNaviPara(uint32_t offTrackUnits, uint32_t turnDegrees) {
  m_offTrack = offTrackUnits;
  m_turnThreshold = turnDegrees;
}

// Gives up a route buffer without pulling it from under the view. A buffer the view does not hold
// is freed at once; the one it holds is parked in m_retired until HandTo gives the view something
// else. There is one parking place, so an earlier occupant is freed first. The caller must then
// overwrite or clear its own pointer.
void CSTrackNavi::Discard(ST_GEO_PTXY* points) {
  if (!points) return;
  if (points != m_viewRoute) {
    if (points != m_retired) EngineHeapFree(points);
    return;
  }
  if (m_retired && m_retired != points) EngineHeapFree(m_retired);
  m_retired = points;
}

// Every change of the view's route goes through here, so that m_viewRoute matches what the view
// was last given. The view is switched first and the parked buffer freed after, once nothing
// refers to it. A count of 0 takes the route away from the view.
void CSTrackNavi::HandTo(CMapView* view, ST_GEO_PTXY* points, uint32_t count) {
  view->SetTrackRouteInfo(count ? points : nullptr, static_cast<int>(count));
  m_viewRoute = count ? points : nullptr;
  if (m_retired && m_retired != m_viewRoute) {
    EngineHeapFree(m_retired);
    m_retired = nullptr;
  }
}

ST_GEO_PTXY* CSTrackNavi::RoutePoints(CSTrack* track, uint32_t& count) const {
  ST_GEO_PTXY* points = nullptr;
  count = 0;
  track->GetTrackPointCoordiante(&points, count, false);
  if (!points) count = 0;
  return points;
}

// Fetches the points for an ID: 0 and up names a stored track, for which `segment` is ignored, and
// -1 the track from GetTrackEx. For the latter, segment -1 spans from the first segment's start to
// the last one's end, and 0 up to count - 1 picks one segment. The buffer passes to the caller;
// null means failure.
ST_GEO_PTXY* CSTrackNavi::RoutePoints(int id, int segment, uint32_t& count) const {
  count = 0;
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!m || id < -1 || id >= static_cast<int>(m->GetTrackCount())) return nullptr;
  if (id >= 0) {
    CSTrack* t = nullptr;
    m->GetTrackByID(id, &t);
    return t ? RoutePoints(t, count) : nullptr;
  }
  CSTrackEx* rec = m->GetTrackEx();
  if (!rec) return nullptr;
  tagSTrackExSegInfo seg;
  rec->GetTrackExSegInfo(seg);
  // The reported count is checked against the vector before it is used as an index.
  if (seg.count == 0 || seg.segs.size() < seg.count) return nullptr;
  int first, last;
  if (segment == -1) {
    first = seg.segs[0].first;
    last = seg.segs[seg.count - 1].last;
  } else if (segment >= 0 && static_cast<uint32_t>(segment) < seg.count) {
    first = seg.segs[static_cast<size_t>(segment)].first;
    last = seg.segs[static_cast<size_t>(segment)].last;
  } else {
    return nullptr;
  }
  ST_GEO_PTXY* points = nullptr;
  rec->GetTrackPointCoordiante(first, last, &points, count, true);  // newest first: the way back
  if (!points) count = 0;
  return points;
}

// Takes ownership of `route` and resets the navigation state around it. If the nearest vertex lies
// beyond the off-track limit, a second buffer starting at the user's position replaces it.
void CSTrackNavi::StartWith(ST_GEO_PTXY* route, uint32_t count, int id, const ST_GEO_PTXY& s, int fromStart) {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  // Must come before the search below: the route has to be in its final coordinates when it is
  // compared with `s`, which is used as given.
  if (m && !m->IsEncrypt()) {
    for (uint32_t i = 0; i < count; ++i) {
      double lon = route[i].x / 100000.0, lat = route[i].y / 100000.0;
      ToChinaOffsetCoords(lon, lat, &lon, &lat);
      route[i].x = static_cast<int32_t>(lon * 100000);
      route[i].y = static_cast<int32_t>(lat * 100000);
    }
  }
  m_trackId = id;
  std::memset(&m_info, 0, sizeof m_info);
  m_position = ST_GEO_PTXY{0, 0};
  Discard(m_route);
  EngineHeapFree(m_pending);
  m_pending = nullptr;
  m_pendingCount = 0;
  m_routeChanged = 0;
  m_route = route;
  m_routeCount = count;
  m_trackPointCount = count;

  // The nearest vertex, with a running best that passes over points whose
  // either difference is already too large.
  double best = 1e8, best2 = 1e16;
  // Since `best` is the distance to the best vertex so far, a point whose x or y difference alone
  // reaches it cannot be nearer, and the squares need not be computed.
  int index = -1;
  for (uint32_t i = 0; i < m_trackPointCount; ++i) {
    const double dx = std::fabs(static_cast<double>(route[i].x) - s.x);
    const double dy = std::fabs(static_cast<double>(route[i].y) - s.y);
    if (!(dx < best) || !(dy < best)) continue;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best2) {
      best2 = d2;
      best = std::sqrt(d2);
      index = static_cast<int>(i);
    }
  }
  const double distance = index < 0 ? 0.0 : best;
  const bool far = distance > m_offTrack;
  m_prevOnTrack = far ? 0 : 1;
  if (!far) {
    BuildTables();
    return;
  }
  // A nonzero fromStart joins the track at its first point, otherwise at the nearest vertex. With
  // 10 points and nearest index 4, the new route holds the position and points 4 to 9: 10 - 4 + 1
  // = 7 entries.
  const uint32_t from = fromStart || index < 0 ? 0 : static_cast<uint32_t>(index);
  const uint32_t n = count - from + 1;
  ST_GEO_PTXY* joined = NewPoints(n);
  if (joined) {  // else the route stays the track
    joined[0] = s;
    // `route` is the same buffer as m_route, so the copy has to be made before Discard.
    std::memcpy(joined + 1, route + from, (count - from) * sizeof(ST_GEO_PTXY));
    Discard(m_route);
    m_route = joined;
    m_routeCount = n;
  }
  BuildTables();
}

bool CSTrackNavi::BeginTrackNavi(const ST_GEO_PTXY& position, int fromStart, int id, int segment) {
  uint32_t count = 0;
  // Nothing has been changed yet, so a failure here leaves a navigation already running as it was.
  ST_GEO_PTXY* route = RoutePoints(id, segment, count);
  if (!route) return false;
  StartWith(route, count, id, position, fromStart);
  return true;
}

bool CSTrackNavi::BeginTrackNavi(const ST_GEO_PTXY& position, int fromStart, const char* utf8Path) {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!m || !utf8Path) return false;
  const std::wstring path = Utf8ToWide(utf8Path);
  if (path.empty() || path.size() > 260) return false;
  CSTrack* t = m->GetTrackObj(path.c_str());
  if (!t) return false;
  uint32_t count = 0;
  ST_GEO_PTXY* route = RoutePoints(t, count);
  if (!route) return false;
  // There is no ID for a track opened by path. The value stored must differ from -2, which
  // GetTrackNaviInfo takes as stopped.
  StartWith(route, count, 32767, position, fromStart);
  return true;
}

// -2 marks navigation as stopped. A route still shown by the view is parked by Discard, not freed,
// and stays valid until the next DrawTrackRoute or ClearTrackRoute, or a route change, hands the
// view something else.
void CSTrackNavi::StopTrackNavi() {
  m_trackId = -2;
  Discard(m_route);
  m_route = nullptr;
  EngineHeapFree(m_pending);
  m_pending = nullptr;
  m_routeCount = m_pendingCount = 0;
  m_tablesRoute = nullptr;
  m_prevOnTrack = 1;
  m_routeChanged = 0;
}

// Prepares per-vertex tables so that an update need not walk the whole route: leg lengths, metres
// from each vertex to the end, and the next turn. m_tablesRoute is set only after the arrays are
// sized and summed, so a failed resize leaves it null. Must run again whenever m_route is
// replaced.
void CSTrackNavi::BuildTables() {
  m_tablesRoute = nullptr;
  const size_t n = m_routeCount;
  if (!m_route || n == 0) return;
  if (!m_legs.resize(n > 1 ? n - 1 : 0, 0.0) || !m_wholeSum.resize(n, 0u) || !m_nextTurnAt.resize(n, -1)) return;
  m_wholeSum[n - 1] = 0;
  // Runs from the end, as each sum builds on the one after it. Legs of 10.7 and 5.9 give 0 for the
  // last vertex, 5 for the middle one and 15 for the first.
  for (size_t j = n - 1; j-- > 0;) {
    m_legs[j] = Dist(m_route[j], m_route[j + 1]);
    m_wholeSum[j] = AddUnsigned(m_wholeSum[j + 1], m_legs[j]);
  }
  m_tablesRoute = m_route;
  m_tablesCount = m_routeCount;
  BuildTurns(static_cast<int>(n) - 1);
}

/* The next-turn table from vertex upTo down to 0 (the entries above stay). */
void CSTrackNavi::BuildTurns(int upTo) {
  const int n = static_cast<int>(m_routeCount);
  m_tablesTurn = m_turnThreshold;
  // Each entry holds the first turn at or after its vertex, or -1. Going backwards, a vertex that
  // is no turn copies its successor's answer. The two ends have a leg on one side only and are
  // never turns.
  for (int i = std::min(upTo, n - 1); i >= 0; --i) {
    const int32_t after = i + 1 < n ? m_nextTurnAt[static_cast<size_t>(i + 1)] : -1;
    m_nextTurnAt[static_cast<size_t>(i)] = i >= 1 && i <= n - 2 && IsTurnAt(i) ? i : after;
  }
}

// Needs m_legs and an inner vertex, 1 to n - 2. The legs tested for shortness are the outer ones,
// from i - 2 to i - 1 and from i + 1 to i + 2; both must be at most 20 metres.
bool CSTrackNavi::IsTurnAt(int i) const {
  const int n = static_cast<int>(m_routeCount);
  const ST_GEO_PTXY* r = m_route;
  if (i > 1 && i < n - 2 && m_legs[static_cast<size_t>(i - 2)] <= 20 && m_legs[static_cast<size_t>(i + 1)] <= 20)
    return IsTurn(r[i], r[i - 2], r[i + 2]);  // short legs: the wider angle
  return IsTurn(r[i], r[i - 1], r[i + 1]);
}

// Measures the angle at q between the directions to p1 and p2: 180 is straight on, and smaller
// means sharper. With a threshold of 30, angles up to 150 count as a turn.
bool CSTrackNavi::IsTurn(const ST_GEO_PTXY& q, const ST_GEO_PTXY& p1, const ST_GEO_PTXY& p2) const {
  const double ax = static_cast<double>(p1.x) - q.x, ay = static_cast<double>(p1.y) - q.y;
  const double bx = static_cast<double>(p2.x) - q.x, by = static_cast<double>(p2.y) - q.y;
  const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
  // A leg of no length has no direction: taken as straight on (180°).
  double c = lengths > 0 ? (ax * bx + ay * by) / lengths : -1.0;
  c = std::min(0.999, std::max(-0.999, c));
  // Maps the cosine to a table slot: 0 goes to 128, -0.999 to 0, and 0.999 would round to 256, so
  // it is held at 255. The arc cosine then follows as a quarter turn less the arc sine.
  const long index = std::min(255L, std::lround((c + 1) * 128));
  const int angle = static_cast<int>((kPi / 2 - AsinTable()[index]) * 180.0 / kPi);
  // The 64-bit cast lets a threshold above 180 give a negative limit; in unsigned arithmetic it
  // would wrap round.
  return angle <= 180 - static_cast<int64_t>(m_turnThreshold);
}

// Metres from p to the next turn, or -1 if none is found. Off the track, the bends at the joining
// point and at r[s] are tried first, since they depend on the user's position and cannot be in the
// table. After that the answer comes from the table, or from a walk along the route when there is
// none.
int32_t CSTrackNavi::NextTurn(int s, const ST_GEO_PTXY& p, const ST_GEO_PTXY& nearest, bool onTrack) {
  const int n = static_cast<int>(m_routeCount);
  const ST_GEO_PTXY* r = m_route;
  if (n <= 2 || s < 0 || s >= n - 2) return -1;
  int32_t offSum = 0;
  if (!onTrack) {
    const int32_t toJoin = static_cast<int32_t>(Dist(p, nearest));
    if (IsTurn(nearest, p, r[s])) return toJoin;
    offSum = AddSigned(toJoin, Dist(nearest, r[s]));
    if (IsTurn(r[s], nearest, r[s + 1])) return offSum;
  }
  const int32_t start = onTrack ? static_cast<int32_t>(Dist(p, r[s])) : offSum;
  if (HaveTables()) {
    // The table was built for one threshold; SetTrackNaviPara may have changed it since.
    if (m_tablesTurn != m_turnThreshold) BuildTurns(n - 1);
    // Vertex 0 has no leg leading to it, so the search starts at 1 at the earliest.
    const int32_t i = m_nextTurnAt[static_cast<size_t>(std::max(s, 1))];
    if (i < 0) return -1;
    // Whole metres per leg, as the step-by-step sum keeps them.
    return static_cast<int32_t>(static_cast<uint32_t>(start) + (m_wholeSum[static_cast<size_t>(s)] -
                                                                 m_wholeSum[static_cast<size_t>(i)]));
  }
  // Without tables: find the first turn from s on, then add up the legs before it with the same
  // cut to whole metres.
  for (int i = s; i < n - 1; ++i) {
    if (i == 0) continue;
    bool turn;
    if (i > 1 && i < n - 2 && Dist(r[i - 2], r[i - 1]) <= 20 && Dist(r[i + 1], r[i + 2]) <= 20)
      turn = IsTurn(r[i], r[i - 2], r[i + 2]);  // short legs: the wider angle
    else
      turn = IsTurn(r[i], r[i - 1], r[i + 1]);
    if (!turn) continue;
    int32_t sum = start;
    for (int k = s; k < i; ++k) sum = AddSigned(sum, Dist(r[k], r[k + 1]));
    return sum;
  }
  return -1;
}

// One position update. It fills m_info from the nearest segment, prepares a changed route in
// m_pending, copies the result out, and only then swaps the route. All figures of a call therefore
// refer to the route as it was on entry.
bool CSTrackNavi::GetTrackNaviInfo(CMapView* view, const ST_GEO_PTXY& p, float speed, tagSTrackNaviInfo* info,
                                   int heading) {
  if (!view || m_trackId == -2 || !m_route || m_routeCount == 0 || !info) return false;
  m_speed = speed;
  m_heading = heading;
  m_position = p;
  const int n = static_cast<int>(m_routeCount);
  ST_GEO_PTXY* r = m_route;
  const ST_GEO_PTXY& last = r[n - 1];

  // Nearest segment (the off-track prefix skipped); squares in 64 bits.
  const int first = m_prevOnTrack == 0 ? 2 : 0;
  // Only segments less than about 46,340 units away, the root of this limit, are taken up. Beyond
  // that bestIndex stays -1 and disToTrack reads 46340.
  int64_t best = std::numeric_limits<int32_t>::max();
  int bestIndex = -1;
  ST_GEO_PTXY nearest = last;  // no segment: the end stands in for the track
  for (int i = first; i + 1 < n; ++i) {
    const ST_GEO_PTXY& a = r[i];
    const ST_GEO_PTXY& b = r[i + 1];
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    // A segment of no length would divide by zero below.
    if (dx == 0 && dy == 0) continue;
    const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
    // Projects p onto the segment, with t the share of the way from a to b. For a = (0,0), b =
    // (10,0) and p = (4,3), t is 0.4, the foot is (4,0) and the squared distance 9. Outside 0..1
    // the nearer end is used.
    const float t = (static_cast<float>(static_cast<int64_t>(p.x) - a.x) * fdx +
                     static_cast<float>(static_cast<int64_t>(p.y) - a.y) * fdy) /
                    (fdx * fdx + fdy * fdy);
    ST_GEO_PTXY q;
    if (t <= 0) {
      q = a;
    } else if (t >= 1) {
      q = b;
    } else {
      q.x = static_cast<int32_t>(static_cast<float>(a.x) + t * fdx);
      q.y = static_cast<int32_t>(static_cast<float>(a.y) + t * fdy);
    }
    const int64_t ex = static_cast<int64_t>(p.x) - q.x, ey = static_cast<int64_t>(p.y) - q.y;
    const int64_t d2 = ex * ex + ey * ey;
    if (d2 < best) {
      best = d2;
      bestIndex = i;
      nearest = q;
    }
  }
  // Number of the nearest segment's end vertex, counted without the prefix. On the track, segment
  // 3 gives 4; with the prefix, segment 4 gives 4 - 2 + 1 = 3, which is entry 5 of r.
  const int s = bestIndex < 0 ? -1 : bestIndex - first + 1;
  const int32_t d = static_cast<int32_t>(std::sqrt(static_cast<float>(best)));

  tagSTrackNaviInfo& I = m_info;
  I.disToTrack = d;
  I.onTrack = static_cast<uint32_t>(d) <= m_offTrack ? 1 : 0;
  I.disToEnd = static_cast<float>(Dist(p, last));

  // Leaving or joining the track: the route gains or loses its prefix.
  if (I.onTrack != m_prevOnTrack) {
    EngineHeapFree(m_pending);
    m_pending = nullptr;
    m_pendingCount = 0;
    if (I.onTrack) {
      if (n > 2 && (m_pending = NewPoints(static_cast<uint32_t>(n - 2))) != nullptr) {
        // Joining the track drops the two leading entries that the search skipped while off it.
        std::memcpy(m_pending, r + 2, static_cast<size_t>(n - 2) * sizeof(ST_GEO_PTXY));
        m_pendingCount = static_cast<uint32_t>(n - 2);
      }
    } else if ((m_pending = NewPoints(static_cast<uint32_t>(n + 2))) != nullptr) {
      // Leaving puts two entries in front of the route: the user's position and the nearest point
      // of the track.
      m_pending[0] = p;
      m_pending[1] = nearest;
      std::memcpy(m_pending + 2, r, static_cast<size_t>(n) * sizeof(ST_GEO_PTXY));
      m_pendingCount = static_cast<uint32_t>(n + 2);
    }
    if (m_pending) m_routeChanged = 1;
    m_prevOnTrack = I.onTrack;
  } else if (!I.onTrack && first == 2) {
    r[0] = p;  // the leg to the track starts where the user is
    if (HaveTables() && n > 1) {
      // Only the first leg has changed length, so the sums from vertex 1 on still hold.
      m_legs[0] = Dist(r[0], r[1]);
      m_wholeSum[0] = AddUnsigned(m_wholeSum[1], m_legs[0]);
      BuildTurns(2);  // vertices 1 and 2 see the first point
    }
  }

  I.bearingToEnd = BearingOf(CalcAngle(last.x, last.y, p.x, p.y));
  I.bearingToTrack = BearingOf(CalcAngle(nearest.x, nearest.y, p.x, p.y));
  // Eighths of a circle counted counter-clockwise from east, from the route's first point to its
  // last: due north is 90, and (90 + 22) / 45 is cut to 2.
  I.directionSector =
      static_cast<int32_t>((CalcAngle(last.x, last.y, r[0].x, r[0].y) * kDegPerRadF + 22) / 45);

  if (s < 0) {
    I.remainDis = static_cast<uint32_t>(I.disToEnd);
  } else {
    uint32_t remain = 0;
    if (HaveTables()) {
      remain = m_wholeSum[static_cast<size_t>(s)];
    } else {
      // Adds up leg by leg with the same cut as BuildTables, so both ways give the same number.
      for (int j = s; j < n - 1; ++j) remain = AddUnsigned(remain, Dist(r[j], r[j + 1]));
    }
    if (!I.onTrack) {
      remain = AddUnsigned(remain, Dist(r[s], nearest));
      remain = AddUnsigned(remain, Dist(nearest, p));
    }
    I.remainDis = remain;
  }
  // Standing still would divide by zero; half a metre per second is assumed, so 100 metres take
  // 200 seconds.
  if (m_speed > -0.001f && m_speed < 0.001f) m_speed = 0.5f;
  const float seconds = static_cast<float>(I.remainDis) / m_speed;
  // 4294967040 is the largest float below 2^32. Anything from there on is reported as the maximum,
  // because converting a float too large for the type is undefined; a negative speed gives 0.
  I.remainTime = seconds > 0 ? (seconds < 4294967040.0f ? static_cast<uint32_t>(seconds) : 4294967295u) : 0;

  // The next route point's direction: its bearing less the heading.
  I.relativeDirection = 0;
  if (s >= 0) {
    // Off the track the prefix comes first; on the update that leaves the
    // track the route has no prefix yet, so the index stops at the end.
    const ST_GEO_PTXY& q = r[std::min(I.onTrack ? s : s + 2, n - 1)];
    double e = BearingOf(CalcAngle(q.x, q.y, p.x, p.y)) - static_cast<double>(heading);
    // Brings the difference into the range above -180 up to 180: bearing 10 with heading 350 gives
    // -340, then 20, a slight turn to the right.
    e = std::fmod(e, 360.0);
    if (e <= -180) e += 360;
    if (e > 180) e -= 360;
    I.relativeDirection = static_cast<int32_t>(e);
  }
  I.disToNextTurn = NextTurn(s, p, nearest, I.onTrack != 0);

  *info = I;
  if (m_routeChanged && m_pending && m_pendingCount >= 2) {
    ST_GEO_PTXY* old = m_route;
    m_route = m_pending;
    m_routeCount = m_pendingCount;
    m_pending = nullptr;
    m_pendingCount = 0;
    // The view gets the new route before the old one is given up, so the old buffer is no longer
    // in its hands and Discard can free it at once.
    HandTo(view, m_route, m_routeCount);
    Discard(old);
    BuildTables();
  } else {
    EngineHeapFree(m_pending);
    m_pending = nullptr;
    m_pendingCount = 0;
  }
  m_routeChanged = 0;
  return true;
}

bool CSTrackNavi::DrawTrackRoute(CMapView* view) {
  if (!view || !m_route || m_routeCount < 2) return false;
  HandTo(view, m_route, m_routeCount);
  return true;
}

// Only takes the line off the view; m_route stays, so navigation goes on and DrawTrackRoute can
// show it again.
void CSTrackNavi::ClearTrackRoute(CMapView* view) {
  if (!view) return;
  HandTo(view, nullptr, 0);
}

}  // namespace sde

// As in the other entry points, the bool becomes 1 or 0, and the singleton is created on first
// use.
int VL_Trk_TrackReplayInit(const char* const* utf8Paths, uint32_t count) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->TrackReplayInit(utf8Paths, count) ? 1 : 0;
}

int VL_Trk_TrackReplayInit(const int* ids, uint32_t count) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->TrackReplayInit(ids, count) ? 1 : 0;
}

int VL_Trk_TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->TrackReplayRun(step, info, finished) ? 1 : 0;
}

int VL_Trk_TrackReplayUnInit() {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  if (!n) return 0;
  n->TrackReplayUnInit();
  return 1;
}

void VL_Trk_SetTrackNaviPara(uint32_t offTrackUnits, uint32_t turnDegrees) {
  if (sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance()) n->SetTrackNaviPara(offTrackUnits, turnDegrees);
}

int VL_Trk_BeginTrackNavi(const sde::ST_GEO_PTXY& position, int fromStart, int id, int segment) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->BeginTrackNavi(position, fromStart, id, segment) ? 1 : 0;
}

int VL_Trk_BeginTrackNavi(const sde::ST_GEO_PTXY& position, int fromStart, const char* utf8Path) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->BeginTrackNavi(position, fromStart, utf8Path) ? 1 : 0;
}

void VL_Trk_StopTrackNavi() {
  if (sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance()) n->StopTrackNavi();
}

int VL_Trk_GetTrackNaviInfo(sde::CMapView* view, const sde::ST_GEO_PTXY& position, float speed,
                            tagSTrackNaviInfo* info, int heading) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->GetTrackNaviInfo(view, position, speed, info, heading) ? 1 : 0;
}

int VL_Trk_DrawTrackRoute(sde::CMapView* view) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  return n && n->DrawTrackRoute(view) ? 1 : 0;
}

int VL_Trk_ClearTrackRoute(sde::CMapView* view) {
  sde::CSTrackNavi* n = sde::CSTrackNavi::GetInstance();
  // ClearTrackRoute reports nothing back, so the view is tested here to be able to return 0.
  if (!n || !view) return 0;
  n->ClearTrackRoute(view);
  return 1;
}

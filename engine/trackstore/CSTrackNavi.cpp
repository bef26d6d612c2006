/*
 * CSTrackNavi.cpp — the follow-track singleton: track replay.
 */
#include "sde/CSTrackNavi.h"

#include <algorithm>
#include <cmath>

#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/TrackText.h"

namespace sde {

CSTrackNavi* CSTrackNavi::s_instance = nullptr;

namespace {

const float kMinStep = 2.0f;
const double kPiValue = 3.14159265358979323846;

/* Bearing of the vector from `from` to `to` (x, y in 1e-5 degree):
 * clockwise from north, 0..360. */
float Bearing(double toX, double toY, double fromX, double fromY) {
  const double angle = CalcAngle(toX, toY, fromX, fromY);
  float b = static_cast<float>(90.0 - angle * 180.0 / kPiValue);
  while (b < 0) b += 360.0f;
  while (b >= 360.0f) b -= 360.0f;
  return b;
}

double Units(double degrees) { return degrees * 100000; }
int32_t Truncated(double degrees) { return static_cast<int32_t>(degrees * 100000); }

STrackPointList* PointsOf(CSTrack* t) { return t ? t->GetTrackPointOriginal() : nullptr; }

/* C plus the offset to the nearest unit, halves away from zero (judged by
 * the first decimal).  Rounding follows the sum's sign, not the offset's:
 * a step west or south of a positive coordinate would otherwise land a
 * unit and a half off the track. */
int32_t Advance(int32_t c, double offset) {
  const double sum = c + offset;
  const double magnitude = std::fabs(sum);
  int32_t result = static_cast<int32_t>(sum);
  const int firstDecimal = static_cast<int>(std::floor(magnitude * 10)) % 10;
  if (firstDecimal >= 5) result += sum > 0 ? 1 : -1;
  return result;
}

}  // namespace

CSTrackNavi* CSTrackNavi::GetInstance() {
  if (!s_instance) s_instance = new CSTrackNavi();
  return s_instance;
}

CSTrackNavi* CSTrackNavi::PeekInstance() { return s_instance; }

void CSTrackNavi::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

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

int CSTrackNavi::NextPlayable(uint32_t index) const {
  for (size_t i = static_cast<size_t>(index) + 1; i < m_replayTracks.size(); ++i) {
    const STrackPointList* pts = PointsOf(m_replayTracks[i]);
    if (pts && !pts->empty()) return static_cast<int>(i);
  }
  return -1;
}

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
  if (!m || !utf8Paths) return false;
  TrackReplayUnInit();
  for (uint32_t i = 0; i < count; ++i) {
    const std::wstring path = utf8Paths[i] ? Utf8ToWide(utf8Paths[i]) : std::wstring();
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
    if (!t || !m_replayTracks.push_back(t)) {
      TrackReplayUnInit();
      return false;
    }
  }
  return StartReplay();
}

bool CSTrackNavi::TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished) {
  if (m_replayTracks.empty() || !(step > 0) || m_replayTrack >= m_replayTracks.size()) return false;
  const STrackPointList* pts = PointsOf(m_replayTracks[m_replayTrack]);
  if (!pts || pts->empty() || m_replayPoint >= pts->size()) return false;
  finished = 0;
  if (step < kMinStep) step = kMinStep;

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
  for (;;) {
    const tagSTrackPoint* q = p[m_replayPoint + 1];
    qx = Units(q->x);
    qy = Units(q->y);
    d = CalcDist(m_replayPos.x, m_replayPos.y, qx, qy);
    if (d > rest) break;
    rest = static_cast<float>(rest - d);
    ++m_replayPoint;
    m_replayPos = ST_GEO_PTXY{static_cast<int32_t>(qx), static_cast<int32_t>(qy)};
    if (m_replayPoint == last) {
      info.x = m_replayPos.x;
      info.y = m_replayPos.y;
      info.time = q->time;
      const int next = NextPlayable(m_replayTrack);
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
  if (std::fabs(d) <= 0.01) {
    info.x = c.x;
    info.y = c.y;
    info.time = t0;
  } else {
    const double ox = static_cast<float>(rest * static_cast<float>(qi.x - c.x)) / d;
    const double oy = static_cast<float>(rest * static_cast<float>(qi.y - c.y)) / d;
    info.x = Advance(c.x, ox);
    info.y = Advance(c.y, oy);
    // The time follows the share of the whole leg covered, so that a run
    // starting inside a leg never reports an earlier time than the last.
    const tagSTrackPoint* a = p[m_replayPoint];
    const double leg = CalcDist(Units(a->x), Units(a->y), qx, qy);
    const double covered = leg > 0 ? std::min(1.0, std::max(0.0, (leg - d + rest) / leg)) : 1.0;
    info.time = t0 < t1 ? t0 + static_cast<uint32_t>(static_cast<double>(t1 - t0) * covered) : t0;
  }
  info.heading = Bearing(qi.x, qi.y, c.x, c.y);
  m_replayPos = ST_GEO_PTXY{info.x, info.y};
  return true;
}

}  // namespace sde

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

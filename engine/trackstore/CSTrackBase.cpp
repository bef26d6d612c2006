/*
 * CSTrackBase.cpp — the base track model (see sde/CSTrackBase.h).
 */
#include "sde/CSTrackBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "sde/EngineUtil.h"
#include "sde/RingArea.h"

namespace {

const double kNearRadius = 0.00089832;            // degrees, about 100 m
const float kDegreesPerMetre = 8.9832e-6f;
const double kSameSpot2 = 3.2278813987e-10;       // (2 m in degrees)², squared planar
// Start value of the minimum searches. It stays as the result when nothing qualifies: minHeight
// for an empty list, minAscendSpeed when no pair climbs in time order.
const float kNoMinimum = 999999.0f;

/* Writes at most 7 UTF-16 units of label into a point's label, terminated;
 * a character outside the basic plane takes two units and is never split. */
void SetLabel(uint16_t* out, const wchar_t* label) {
  // Clearing all eight units first supplies the terminator and lets a null label erase the old
  // text.
  std::memset(out, 0, 8 * sizeof(uint16_t));
  int n = 0;
  for (; label && *label; ++label) {
    const uint32_t c = static_cast<uint32_t>(*label);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // With six units used a pair would need eight, so the label ends here even if shorter
      // characters follow.
      if (n + 2 > 7) break;
      // For U+1F600, taking off 0x10000 leaves 0xF600: the upper bits give 0xD83D, the lower ten
      // bits 0xDE00.
      out[n++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      if (n + 1 > 7) break;
      out[n++] = static_cast<uint16_t>(c);
    }
  }
}

// The block is zeroed, so a new point has no key-point id or label. Null when memory runs out;
// otherwise the caller owns it and frees it with EngineHeapFree.
tagSTrackPoint* NewPoint() {
  auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
  if (p) std::memset(p, 0, sizeof *p);
  return p;
}

void FreePoints(STrackPointList& list) {
  for (tagSTrackPoint* p : list) EngineHeapFree(p);
  list.clear();
}

// Written as a negation so that a speed that is not a number counts as moving and is not averaged
// into a run.
bool Moving(const tagSTrackPoint* p) { return !(p->speed < 0.05); }

bool WithinTwoMetres(const tagSTrackPoint* a, const tagSTrackPoint* b) {
  const double dx = a->x - b->x, dy = a->y - b->y;
  return dx * dx + dy * dy <= kSameSpot2;
}

/* A run of stationary points, summed as differences to its first one. */
struct Run {
  bool open = false;
  // Borrowed from the track's list, so that list must not be freed before the last call of Mean.
  const tagSTrackPoint* base = nullptr;
  // Counts the base as well, although its own difference of zero adds nothing to the sums.
  int k = 0;
  double sx = 0, sy = 0, sspeed = 0;
  float sh = 0;
  int64_t st = 0;

  void Start(const tagSTrackPoint* p) {
    *this = Run();
    open = true;
    base = p;
    k = 1;
  }
  void Add(const tagSTrackPoint* p) {
    sx += p->x - base->x;
    sy += p->y - base->y;
    sspeed += p->speed - base->speed;
    sh += p->height - base->height;
    // Both times are widened before subtracting, so a point earlier than the base gives a small
    // negative difference instead of wrapping.
    st += static_cast<int64_t>(p->time) - static_cast<int64_t>(base->time);
    ++k;
  }
  // Needs a run opened by Start, which makes k at least 1. Times 100, 101 and 105 sum to
  // differences of 6, and 6 / 3 gives 102. Fields not averaged stay zero, so a merged point
  // carries no key-point mark.
  tagSTrackPoint Mean() const {
    tagSTrackPoint m;
    std::memset(&m, 0, sizeof m);
    m.x = base->x + sx / k;
    m.y = base->y + sy / k;
    m.speed = base->speed + sspeed / k;
    m.height = base->height + sh / static_cast<float>(k);
    m.time = static_cast<uint32_t>(static_cast<int64_t>(base->time) + st / k);
    return m;
  }
};

/* Appends a copy of p; false when memory runs out. */
bool AppendCopy(STrackPointList& list, const tagSTrackPoint& p) {
  tagSTrackPoint* q = NewPoint();
  if (!q) return false;
  *q = p;
  if (list.push_back(q)) return true;
  // The list did not take the pointer, so nothing else would free it.
  EngineHeapFree(q);
  return false;
}

}  // namespace

CSTrackBase::CSTrackBase() : m_path(nullptr) {}

CSTrackBase::~CSTrackBase() { EngineHeapFree(m_path); }

CSTrackBase& CSTrackBase::operator=(const CSTrackBase& other) {
  // A source without a path copies nothing. The path is also the first thing replaced, so if that
  // allocation fails this track keeps its old header and points.
  if (this == &other || !other.m_path) return *this;
  if (!SetFullPath(other.m_path)) return *this;
  // The copy's statistics come from the source's points, whatever its
  // header held.
  tagSTrackInfo source = other.m_info;
  ComputeStatistics(other.m_points, source, kAllStatistics);
  sde::CopyTrackInfo(&m_info, &source);
  FreePoints(m_points);
  // Each point is duplicated, because both tracks free their own. When memory runs out the copy
  // ends with the points made so far.
  for (const tagSTrackPoint* p : other.m_points) {
    tagSTrackPoint* q = NewPoint();
    if (!q) break;
    sde::CopyTrackPoint(q, p);
    if (!m_points.push_back(q)) {
      EngineHeapFree(q);
      break;
    }
  }
  return *this;
}

// Header and path stay, so the points can be loaded again from the same file.
void CSTrackBase::UnloadTrackData() { FreePoints(m_points); }

bool CSTrackBase::SetFullPath(const wchar_t* path) {
  if (!path) return false;
  const size_t n = std::wcslen(path) + 1;
  auto* copy = static_cast<wchar_t*>(EngineHeapAlloc(n * sizeof(wchar_t)));
  if (!copy) return false;
  // The new copy is made before the old path is freed, so the argument may be m_path itself and a
  // failed allocation leaves the old path in place. Files on disk are not touched.
  std::wmemcpy(copy, path, n);
  EngineHeapFree(m_path);
  m_path = copy;
  return true;
}

// Hands the header and the whole point list to the track store for the file at m_path. The
// statistics are not refreshed here; a caller that changed points runs CalcTrackInfo first, as
// CSTrackExUser::SaveTrackPoint does.
bool CSTrackBase::UpdateToMemory() {
  if (!m_path) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  return store && store->SaveTrack(m_path, &m_info, &m_points);
}

// Every call walks all the points and overwrites the statistics in the header. With no points
// loaded they become those of an empty list, such as dist 0 and trackPointCount 0. The pointer
// leads to this track's own header.
tagSTrackInfo* CSTrackBase::GetTrackInfo() {
  CalcTrackInfo(kAllStatistics);
  return &m_info;
}

bool CSTrackBase::CalcTrackInfo(uint16_t flags) {
  ComputeStatistics(m_points, m_info, flags);
  return true;
}

// Each flag guards its own field, and fields whose flag is missing keep their old value. The
// height loop runs whatever the flags are; they only decide which of its results are stored.
void CSTrackBase::ComputeStatistics(const STrackPointList& points, tagSTrackInfo& info, uint16_t flags) {
  const size_t n = points.size();
  const tagSTrackPoint* const* p = points.data();
  if (flags & kDist) {
    float sum = 0;
    // Written as i + 1 < n because n is unsigned: n - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < n; ++i) {
      sum += static_cast<float>(sde::CalcDist(p[i]->x * 100000, p[i]->y * 100000, p[i + 1]->x * 100000,
                                              p[i + 1]->y * 100000));
    }
    info.dist = sum;
  }
  if (flags & kArea) {
    // The sphere of every ring measurer; the sign tells the turn (positive
    // counter-clockwise round the measured part).
    sde::CRingArea ring;
    for (size_t i = 0; i < n; ++i) ring.Add(p[i]->x, p[i]->y);
    info.area = static_cast<float>(ring.SignedArea(sde::kRingSquareMetresPerSquareDegree));
  }
  if (flags & kPointCount) info.trackPointCount = static_cast<uint32_t>(n);
  float descend = 0, ascend = 0, maxH = 0, minH = kNoMinimum;
  float descendH = 0, descendT = 0, ascendH = 0, ascendT = 0, maxDescend = 0, minAscend = kNoMinimum;
  for (size_t i = 0; i < n; ++i) {
    const float h = p[i]->height;
    if (h > maxH) maxH = h;
    if (h < minH) minH = h;
    // The last point counts for the height extremes but has no successor to form a pair with.
    if (i + 1 == n) break;
    const float h1 = p[i + 1]->height;
    // The speeds use only pairs whose time moves forward. Equal times would divide by zero, and
    // falling times would wrap in the unsigned difference.
    const bool later = p[i]->time < p[i + 1]->time;
    const float dt = static_cast<float>(p[i + 1]->time - p[i]->time);
    if (h > h1) {
      // Height totals take every pair, timed or not. Heights 100, 110, 105 at times 0, 5, 7 give
      // 10 up and 5 down, with average speeds 10 / 5 = 2 and 5 / 2 = 2.5.
      descend += h - h1;
      if (later) {
        descendH += h - h1;
        descendT += dt;
        const float v = (h - h1) / dt;
        if (v > maxDescend) maxDescend = v;
      }
    } else if (h < h1) {
      ascend += h1 - h;
      if (later) {
        ascendH += h1 - h;
        ascendT += dt;
        const float v = (h1 - h) / dt;
        if (v < minAscend) minAscend = v;
      }
    }
  }
  if (flags & kDescendDist) info.descendDistInTotal = descend;
  if (flags & kAscendDist) info.ascendDistInTotal = ascend;
  if (flags & kMaxHeight) info.maxHeight = maxH;
  if (flags & kMinHeight) info.minHeight = minH;
  // No qualifying pair: 0, not the NaN of 0/0, which would reach the file.
  if (flags & kAverageDescendSpeed) info.averageDescendSpeed = descendT > 0 ? descendH / descendT : 0.0f;
  if (flags & kAverageAscendSpeed) info.averageAscendSpeed = ascendT > 0 ? ascendH / ascendT : 0.0f;
  if (flags & kMaxDescendSpeed) info.maxDescendSpeed = maxDescend;
  if (flags & kMinAscendSpeed) info.minAscendSpeed = minAscend;
}

void CSTrackBase::SetVisible(bool visible) {
  m_info.visible = visible ? 1 : 0;
  // The result is dropped: the flag holds in memory even if the write fails.
  UpdateToMemory();
}

void CSTrackBase::SetColor(uint32_t color) {
  // An unchanged colour does not cost a rewrite of the whole file.
  if (color == m_info.color) return;
  m_info.color = color;
  UpdateToMemory();
}

void CSTrackBase::GetTrackBound(sde::ST_GEO_RECT& rect, int first, int count) const {
  const size_t n = m_points.size();
  // The sum is formed in size_t, so a large first and count cannot overflow int and slip past the
  // check. A bad range yields the all-zero rectangle.
  if (first < 0 || count < 1 || static_cast<size_t>(first) + static_cast<size_t>(count) > n) {
    rect = sde::ST_GEO_RECT{0, 0, 0, 0};
    return;
  }
  // Maxima start far below any coordinate so that tracks west of 0° or
  // south of the equator keep their own right and top edges.
  double minX = 1e10, minY = 1e10, maxX = -1e10, maxY = -1e10;
  for (int i = first; i < first + count; ++i) {
    const tagSTrackPoint* p = m_points[static_cast<size_t>(i)];
    minX = std::min(minX, p->x);
    minY = std::min(minY, p->y);
    maxX = std::max(maxX, p->x);
    maxY = std::max(maxY, p->y);
  }
  // Degrees become units of 1/100000 degree, cut towards zero: 116.5 gives 11650000. Top is the
  // largest latitude, so top is not below bottom.
  rect.left = static_cast<int32_t>(minX * 100000);
  rect.top = static_cast<int32_t>(maxY * 100000);
  rect.right = static_cast<int32_t>(maxX * 100000);
  rect.bottom = static_cast<int32_t>(minY * 100000);
}

void CSTrackBase::GetTrackPointCoordiante(int first, int last, sde::ST_GEO_PTXY** out, uint32_t& count,
                                          bool reverse) const {
  // A bad range leaves both *out and count untouched, so callers must set them beforehand, as
  // BuildTrackFeature does.
  if (!out || first < 0 || last < first || static_cast<size_t>(last) >= m_points.size()) return;
  count = static_cast<uint32_t>(last - first + 1);
  // An array from an earlier call is released here, so *out must hold null or an engine heap
  // block. The new array belongs to the caller.
  EngineHeapFree(*out);
  *out = static_cast<sde::ST_GEO_PTXY*>(EngineHeapAlloc(count * sizeof(sde::ST_GEO_PTXY)));
  if (!*out) {
    count = 0;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // With first 2 and last 4, reverse delivers points 4, 3, 2.
    const tagSTrackPoint* p = m_points[static_cast<size_t>(reverse ? last - static_cast<int>(i) : first + static_cast<int>(i))];
    (*out)[i].x = static_cast<int32_t>(p->x * 100000);
    (*out)[i].y = static_cast<int32_t>(p->y * 100000);
  }
}

void CSTrackBase::GetTrackPointCoordiante(sde::ST_GEO_PTXY** out, uint32_t& count, bool reverse) const {
  // For an empty track last becomes -1, which the range check of the other overload turns away.
  GetTrackPointCoordiante(0, static_cast<int>(m_points.size()) - 1, out, count, reverse);
}

bool CSTrackBase::GetTrackRecordTime(int first, int last, uint32_t& start, uint32_t& end) const {
  const size_t n = m_points.size();
  if (n < 2 || first < 0 || first > last || static_cast<size_t>(last) >= n) return false;
  start = m_points[static_cast<size_t>(first)]->time;
  end = m_points[static_cast<size_t>(last)]->time;
  // A track written by ReverseTrack holds its points with the times running backwards; the swap
  // still gives start <= end.
  if (start > end) std::swap(start, end);
  return true;
}

// Returns the index of the nearest point within kNearRadius, or -1. Distances are planar in
// degrees, and the strict comparison lets the first of several equally near points win.
int CSTrackBase::GetClosestTP(float x, float y, bool keyPointsOnly) const {
  double radius = kNearRadius;
  double best2 = kNearRadius * kNearRadius;
  int best = -1;
  for (size_t i = 0; i < m_points.size(); ++i) {
    const tagSTrackPoint* p = m_points[i];
    if (keyPointsOnly && p->keyPointId == 0) continue;
    const double dx = p->x - static_cast<double>(x), dy = p->y - static_cast<double>(y);
    // A cheap box test ahead of the squared distance. The box shrinks with each hit: after one at
    // 0.0003 degrees, a point 0.0004 away on one axis is skipped.
    if (!(std::fabs(dx) < radius) || !(std::fabs(dy) < radius)) continue;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best2) {
      best2 = d2;
      best = static_cast<int>(i);
      radius = std::sqrt(d2);
    }
  }
  return best;
}

bool CSTrackBase::MarkKeyPoint(int index, uint32_t id, const wchar_t* label, bool keepId) {
  // Catches the -1 of GetClosestTP when no point is near. Any other index must lie inside the
  // list.
  if (index < 0) return false;
  tagSTrackPoint* p = m_points[static_cast<size_t>(index)];
  if (keepId) {
    if (label) SetLabel(p->keyPointInfo, label);
  } else if (id != 0) {
    // A null label keeps the text the point already has; only id 0 erases it.
    if (label) SetLabel(p->keyPointInfo, label);
    p->keyPointId = static_cast<uint16_t>(id);
  } else {
    SetLabel(p->keyPointInfo, nullptr);
    p->keyPointId = 0;
  }
  return true;
}

bool CSTrackBase::SetKeyPoint(float x, float y, uint32_t id, const wchar_t* label) {
  return MarkKeyPoint(GetClosestTP(x, y, false), id, label, false);
}

bool CSTrackBase::ReplaceKeyPoint(float x, float y, uint32_t id, const wchar_t* label) {
  // The id 0xFFFFFFFF means that only the label changes. Id 0 clears the mark, and another id
  // replaces the old one. Unmarked points are not considered.
  return MarkKeyPoint(GetClosestTP(x, y, true), id, label, id == 0xFFFFFFFFu);
}

void CSTrackBase::RemoveKeyPoint(uint32_t id) {
  for (tagSTrackPoint* p : m_points) {
    // Id 0 stands for every marked point, here and in GetKeyPointList.
    if (p->keyPointId != 0 && (id == 0 || p->keyPointId == id)) {
      p->keyPointId = 0;
      SetLabel(p->keyPointInfo, nullptr);
    }
  }
}

void CSTrackBase::GetKeyPointList(sde::vector<tagSTrackPoint>& list, uint32_t id) const {
  for (const tagSTrackPoint* p : m_points) {
    if (p->keyPointId != 0 && (id == 0 || p->keyPointId == id)) {
      tagSTrackPoint copy;
      sde::CopyTrackPoint(&copy, p);
      // Copies are appended to what the list already holds; it is not emptied first.
      list.push_back(copy);
    }
  }
}

// Returns the squared distance, in square degrees, to the endless line through a and b. For p
// (1,1), a (0,0), b (2,0), cross is 2 and len2 is 4, giving 1.
double CSTrackBase::DistPointToLine(const tagSTrackPoint* p, const tagSTrackPoint* a, const tagSTrackPoint* b) {
  if (!p || !a || !b) return 0;
  const double ex = a->x - b->x, ey = a->y - b->y;
  const double len2 = ey * ey + ex * ex;
  if (len2 == 0) {
    // A closed loop: its ends coincide, and the distance to that one point
    // keeps the loop's shape.
    const double dx = p->x - a->x, dy = p->y - a->y;
    return dx * dx + dy * dy;
  }
  const double cross = p->x * ey - p->y * ex + a->x * b->y - b->x * a->y;
  return cross * cross / len2;
}

// Adds the indices to keep between first and last, in no sorted order and without the two ends,
// which the caller supplies. The tolerance must be squared degrees to match DistPointToLine.
void CSTrackBase::DouglasPeucker(int first, int last, double tolerance2, sde::vector<int>& keep) const {
  while (last - first > 1) {
    int index = -1;
    double best = 0;
    for (int i = first + 1; i < last; ++i) {
      const double d = DistPointToLine(m_points[static_cast<size_t>(i)], m_points[static_cast<size_t>(first)],
                                       m_points[static_cast<size_t>(last)]);
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (index < 0 || !(best > tolerance2)) return;
    keep.push_back(index);
    // The left part recurses and the right part continues in the loop, which saves stack depth.
    DouglasPeucker(first, index, tolerance2, keep);
    first = index;
  }
}

bool CSTrackBase::TrackPointFilt(double tolerance) {
  // The limit is the float 0.1, slightly above the double 0.1, so a tolerance of exactly 0.1 is
  // refused too.
  if (tolerance < static_cast<double>(0.1f)) return false;
  const size_t n = m_points.size();
  // Short tracks count as done and keep all their points.
  if (n < 10) return true;
  sde::vector<int> keep;
  keep.push_back(0);
  keep.push_back(static_cast<int>(n - 1));
  // 5.5 metres become about 4.94e-5 degrees, squared to about 2.44e-9.
  const double step = tolerance * static_cast<double>(kDegreesPerMetre);
  DouglasPeucker(0, static_cast<int>(n - 1), step * step, keep);
  std::sort(keep.begin(), keep.end());
  // Needs the sorted order. With 0, 4 and 9 kept, points 1 to 3 and 5 to 8 are freed, so no other
  // list may still refer to them. The null marks steer the compaction below.
  for (size_t k = 0; k + 1 < keep.size(); ++k) {
    for (int i = keep[k] + 1; i < keep[k + 1]; ++i) {
      EngineHeapFree(m_points[static_cast<size_t>(i)]);
      m_points[static_cast<size_t>(i)] = nullptr;
    }
  }
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    if (m_points[i]) m_points[w++] = m_points[i];
  }
  while (m_points.size() > w) m_points.pop_back();
  return true;
}

// Turns each run of stationary points into its mean and drops moving points within two metres of
// the last one kept. The result is built aside from copies, and the header statistics are not
// refreshed.
void CSTrackBase::RemoveRepeatPoint() {
  const size_t n = m_points.size();
  if (n < 5) return;
  STrackPointList merged;
  Run run;
  bool ok = true;
  const tagSTrackPoint* p0 = m_points[0];
  if (p0->speed > 0.05) {
    ok = AppendCopy(merged, *p0);
  } else {
    run.Start(p0);
  }
  for (size_t j = 1; ok && j < n; ++j) {
    const tagSTrackPoint* p = m_points[j];
    if (!Moving(p)) {
      // The unsigned difference makes a step back in time huge: 99 after 100 is not close.
      const bool close = p->time - m_points[j - 1]->time <= 2u;
      if (!run.open) {
        run.Start(p);
      } else if (close) {
        // Samples at most two time units apart join without a distance test. After a longer gap
        // the point must lie within two metres of the run's mean, or it begins a new run.
        run.Add(p);
      } else {
        const tagSTrackPoint mean = run.Mean();
        if (WithinTwoMetres(p, &mean)) {
          run.Add(p);
        } else {
          ok = AppendCopy(merged, mean);
          run.Start(p);
        }
      }
      continue;
    }
    if (run.open) {
      // The mean goes in before the moving point, which keeps the list in track order and makes it
      // the neighbour for the distance test.
      ok = AppendCopy(merged, run.Mean());
      run.open = false;
    }
    if (ok && (merged.empty() || !WithinTwoMetres(p, merged.back()))) ok = AppendCopy(merged, *p);
  }
  if (ok && run.open) ok = AppendCopy(merged, run.Mean());
  if (!ok) {  // out of memory: the track stays as it was
    FreePoints(merged);
    return;
  }
  // The merged list is never longer than the old one, so its pointers fit
  // the old storage without a new allocation.
  FreePoints(m_points);
  // The pointers move over to m_points, so merged must not be freed here.
  for (tagSTrackPoint* p : merged) m_points.push_back(p);
}

// CTrack's simplification: stationary-point merging, per-block duplicate,
// collinear and Douglas–Peucker reduction, and key-point selection.
// Geometry here is planar in degrees: x = longitude, y = latitude.
#include <cmath>

#include "CLineSimplifier.h"
#include "CTrack.h"

namespace {

// Thins a track's points in stages and picks key points from them. SimplifyPt takes the list apart
// by segment, lets EpurateLst merge points recorded while standing, passes blocks to
// SimplifyPtLst, and rebuilds the list with new segment starts. GetKeyPtList only reads the list
// and chooses by stops, turns and elapsed time. Distance limits are in degrees, so the same
// longitude difference covers less ground away from the equator.
constexpr double kSlowSpeed = 0.05;                    // m/s
constexpr double kNearDist2 = 3.2278813987328934e-10;  // (1.796630568239585e-05 degrees)²
constexpr int64_t kQuickGap = 2;                       // s
constexpr size_t kBlockSize = 60;
constexpr double kDuplicateLimit = 1e-8;  // degrees per coordinate
constexpr double kCollinearLimit = 1e-16;  // degrees², |cross product|
constexpr double kTolerance = 1.796630568239585e-05;  // degrees, about 2 m
constexpr float kTurnLimit = 6.0f;                    // degrees
constexpr double kReversalWindow = 1.0;               // degrees around 180
constexpr double kKeyDistance = 1e-5;                 // degrees, |dx| + |dy|
constexpr double kKeyInterval = 10.0;                 // s

double Dist2(const TckPt& p, const TckPt& q) {
  const double dx = p.longitude - q.longitude, dy = p.latitude - q.latitude;
  return dx * dx + dy * dy;
}

// A run of stationary points: base index, count, sums of differences to the base.
struct Run {
  size_t base = 0;
  int count = 0;
  TckPt sum{};
};

// The base counts as one point with difference zero, so count starts at 1 while the sums start at
// 0.
void StartRun(Run& r, size_t i) {
  r.base = i;
  r.count = 1;
  CTrack::SetPtValueToZero(r.sum);
}

void AddToRun(Run& r, const std::vector<TckPt>& p, size_t i) {
  const TckPt& b = p[r.base];
  const TckPt& c = p[i];
  r.sum.latitude += c.latitude - b.latitude;
  r.sum.longitude += c.longitude - b.longitude;
  r.sum.altitude += c.altitude - b.altitude;
  r.sum.time += c.time - b.time;
  r.sum.speed += c.speed - b.speed;
  r.count += 1;
}

}  // namespace

// The sums hold differences to the base, so the mean is base plus sum / n: times 100, 102 and 104
// give sum 6, n 3 and mean 102. n must not be zero.
TckPt CTrack::CalcuAvertPt(int n, const TckPt& sum, const TckPt& base) {
  TckPt a = base;  // the run's course is that of its base point
  const double f = 1.0 / n;
  a.latitude = sum.latitude * f + base.latitude;
  a.longitude = sum.longitude * f + base.longitude;
  a.altitude = sum.altitude * f + base.altitude;
  a.speed = sum.speed * f + base.speed;
  a.time = base.time + sum.time / n;
  return a;
}

// Replaces each run of slow points by its mean and drops moving points too close to the last one
// kept. When m_iEpurate is off, the points pass through by swap, which empties the input. A
// run.count of 0 means no run is open.
void CTrack::EpurateLst(std::vector<TckPt>& out, std::vector<TckPt>& in, int mode) {
  if (!m_iEpurate) {
    out.clear();
    out.swap(in);
    return;
  }
  out.clear();
  const std::vector<TckPt>& p = in;
  const size_t n = p.size();
  if (n == 0) return;
  Run run;
  auto mean = [&]() { return CalcuAvertPt(run.count, run.sum, p[run.base]); };
  if (p[0].speed > kSlowSpeed)
    out.push_back(p[0]);
  else
    StartRun(run, 0);
  for (size_t i = 1; i < n; ++i) {
    const TckPt& cur = p[i];
    if (cur.speed < kSlowSpeed) {
      // Mode 0 joins by time: a slow point up to 2 s after its predecessor enters the run wherever
      // it lies. Other modes want it near the last point put out. A point failing this test can
      // still join an open run if it is near that run's mean.
      const bool joins = mode == 0 ? cur.time - p[i - 1].time <= kQuickGap
                                   : (!out.empty() && Dist2(cur, out.back()) < kNearDist2);
      if (joins) {
        if (run.count == 0)
          StartRun(run, i);
        else
          AddToRun(run, p, i);
      } else if (run.count == 0) {
        StartRun(run, i);
      } else {
        const TckPt a = mean();
        if (Dist2(cur, a) > kNearDist2) {
          out.push_back(a);
          StartRun(run, i);
        } else {
          AddToRun(run, p, i);
        }
      }
    } else {
      if (run.count > 0) {
        out.push_back(mean());
        run.count = 0;
      }
      // A moving point must be more than about 2 m from the last one kept; a time of 0 lets it in
      // regardless.
      if (out.empty() || Dist2(cur, out.back()) > kNearDist2 || cur.time == 0) out.push_back(cur);
    }
  }
  if (run.count > 0) out.push_back(mean());
}

// Uses its input as scratch space, so the caller passes a copy. Both erasing loops run from the
// back, so an erase does not shift the points still to be visited, and of two duplicates the
// earlier stays.
void CTrack::SimplifyPtLst(std::vector<TckPt>& out, std::vector<TckPt>& in) {
  std::vector<TckPt>& l = in;
  if (l.empty()) return;
  for (size_t a = l.size() - 1; a >= 1; --a) {
    if (std::fabs(l[a].longitude - l[a - 1].longitude) <= kDuplicateLimit &&
        std::fabs(l[a].latitude - l[a - 1].latitude) <= kDuplicateLimit)
      l.erase(l.begin() + a);
  }
  // Collinear triples lose their middle point when it lies between the other
  // two, so a straight run keeps both of its ends; a point where the track
  // turns back along the same line stays.
  for (size_t b = l.size() >= 2 ? l.size() - 2 : 0; b >= 1 && b + 1 < l.size(); --b) {
    const TckPt& k = l[b - 1];
    const TckPt& m = l[b];
    const TckPt& e = l[b + 1];
    const double cross =
        (e.longitude - k.longitude) * (m.latitude - k.latitude) - (e.latitude - k.latitude) * (m.longitude - k.longitude);
    if (std::fabs(cross) > kCollinearLimit) continue;
    // The dot product of the steps k to m and m to e. On one line at 0, 1, 2 it is 1, so the
    // middle goes; at 0, 1, 0.5 it is -0.5, a turn back, and the point stays.
    const double forward =
        (m.longitude - k.longitude) * (e.longitude - m.longitude) + (m.latitude - k.latitude) * (e.latitude - m.latitude);
    if (forward >= 0) l.erase(l.begin() + b);
  }
  if (l.size() < 3) {
    out = l;
    return;
  }
  std::vector<double> xs(l.size()), ys(l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    xs[i] = l[i].longitude;
    ys[i] = l[i].latitude;
  }
  CLineSimplifier simplifier;
  simplifier.SetPoints(xs, ys);
  simplifier.SetTolerance(kTolerance);
  simplifier.Simplify();
  std::vector<int> keys;
  simplifier.GetKeyIndices(keys);
  out.clear();
  if (keys.size() < 2) return;
  // Whole points are copied by index, so time, speed and altitude survive although only
  // coordinates were judged.
  for (int k : keys) out.push_back(l[k]);
}

void CTrack::SimplifyPt(int mode) {
  if (m_ptList.empty()) return;
  // Each segment is thinned on its own, so no point of one is merged with,
  // or judged against, a point of another.
  std::vector<TckPt> all;
  all.swap(m_ptList);
  const std::vector<uint32_t> starts = m_segStarts;
  std::vector<uint32_t> newStarts;
  std::vector<TckPt> result;
  result.reserve(all.size());
  bool thinned = false;  // a segment was long enough to thin
  for (size_t k = 0; k <= starts.size(); ++k) {
    // The starts list leaves out the first segment's 0. With starts 100 and 250 and 300 points,
    // the ranges are 0-99, 100-249 and 250-299.
    const size_t begin = k == 0 ? 0 : starts[k - 1];
    const size_t end = k < starts.size() ? starts[k] : all.size();
    std::vector<TckPt> segment(all.begin() + begin, all.begin() + end);
    std::vector<TckPt> e;
    EpurateLst(e, segment, mode);
    if (e.empty()) continue;
    // Starts are counted in the thinned list. A segment left empty gets no entry, nor does the
    // first one that has points.
    if (!result.empty()) newStarts.push_back(static_cast<uint32_t>(result.size()));
    if (e.size() <= 2) {
      result.insert(result.end(), e.begin(), e.end());
      continue;
    }
    thinned = true;
    // 130 points give blocks of 60, 60 and 10. Blocks share no point, so neighbours on either side
    // of a boundary are not compared.
    for (size_t start = 0; start < e.size(); start += kBlockSize) {
      const size_t stop = std::min(e.size(), start + kBlockSize);
      std::vector<TckPt> work(e.begin() + start, e.begin() + stop);
      std::vector<TckPt> kept;
      SimplifyPtLst(kept, work);
      result.insert(result.end(), kept.begin(), kept.end());
    }
  }
  m_ptList.swap(result);
  m_segStarts.swap(newStarts);
  if (thinned) m_iVacuated = 1;
  m_bValuesCurrent = 0;
}

void CTrack::GetKeyPtList(std::vector<TckPt>& out) {
  const std::vector<TckPt>& p = m_ptList;
  const size_t n = p.size();
  if (n == 0) return;
  std::vector<size_t> keys;
  const TckPt* r = &p[0];
  bool stopped = false;
  // Captures r by reference, so each new key point moves the place that distances are measured
  // from.
  auto far = [&](const TckPt& cur) {
    return std::fabs(cur.longitude - r->longitude) + std::fabs(cur.latitude - r->latitude) > kKeyDistance;
  };
  for (size_t i = 1; i < n; ++i) {
    const TckPt& cur = p[i];
    if (!stopped && cur.speed == 0.0) {
      keys.push_back(i);
      stopped = true;
      r = &cur;
      continue;
    }
    if (stopped && cur.speed != 0.0) {
      keys.push_back(i);
      stopped = false;
      r = &cur;
      continue;
    }
    const float dc = std::fabs(cur.course - r->course);
    if (dc >= kTurnLimit) {
      // A course change between 179 and 181 degrees is passed over, and the interval test below is
      // skipped too.
      if (std::fabs(dc - 180.0) < kReversalWindow) continue;
      if (far(cur)) {
        keys.push_back(i);
        r = &cur;
        continue;
      }
    }
    if (static_cast<double>(cur.time - r->time) >= kKeyInterval && far(cur)) {
      keys.push_back(i);
      r = &cur;
    }
  }
  out.clear();
  out.push_back(p[0]);
  for (size_t k : keys) out.push_back(p[k]);
  // Adds the end point unless it is already the last key. With no keys, n > 1 keeps a single-point
  // track from listing its point twice.
  if (keys.empty() ? n > 1 : keys.back() != n - 1) out.push_back(p[n - 1]);
}

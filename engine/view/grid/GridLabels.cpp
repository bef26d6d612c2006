/*
 * GridLabels.cpp — the grid step and degree labels of the coordinate grid,
 * the direction-arrow walk along a route line and the compass needle.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "sde/CMapViewDrawer.h"
#include "sde/EngineUtil.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

// Chooses the spacing of grid lines, writes map coordinates as degree labels, places arrows along
// a polyline and turns the compass needle. Map coordinates are integers of 1e-5 degree, and grid
// steps come back in that unit as doubles. GridStep and FormatDegreeLabel only look up the label
// mode in the view state and hand it to their ForMode versions, so spacing and text follow the
// same mode. Those versions, the arrow walk and the needle work from their arguments alone and
// keep nothing between calls.
constexpr double kUnitsPerDegree = 100000.0;
constexpr int32_t kBreak = 0x7FFFFFFF;

/* Step of a table searched with a whole number and the "a bit more"
 * nudge: the entry before the first entry below key (from the second
 * on); the last entry when none is below. */
double SearchTable(const double* table, int count, double key) {
  for (int i = 1; i < count; ++i) {
    if (table[i] < key) return table[i - 1];
  }
  return table[count - 1];
}

// Without a state the mode falls back to EN_GRID_DMS, so a step or label can still be produced.
EN_GridLabelMode ModeOf(const CMapViewState* state) { return state ? state->m_gridLabelMode : EN_GRID_DMS; }

/* Copies a narrow ASCII label with the degree sign written as '\x01'. */
void Widen(const char* in, wchar_t* out, size_t size) {
  size_t i = 0;
  // Stops one short of size to leave room for the terminator; size must be at least 1, which the
  // label formatter checks before calling.
  for (; in[i] && i + 1 < size; ++i) out[i] = in[i] == '\x01' ? L'\u00B0' : static_cast<wchar_t>(in[i]);
  out[i] = 0;
}

}  // namespace

// Needs a descending table. The search starts at the second entry, so a value above the whole
// table gets the first one; the comparison is strict, so a value equal to an entry does not exceed
// it.
double CMapViewDrawer::PickStep(double value, const double* table, int count) {
  for (int i = 1; i < count; ++i) {
    if (value > table[i]) return table[i - 1];
  }
  return table[count - 1];
}

double CMapViewDrawer::GridStep(int min, int max, int divisions) const {
  return GridStepForMode(min, max, divisions, ModeOf(m_pState));
}

double CMapViewDrawer::GridStepForMode(int min, int max, int divisions, EN_GridLabelMode mode) {
  static const double kDegrees[] = {60, 30, 20, 15, 12, 10, 8, 5, 4, 2, 1};
  static const double kMinutes[] = {30, 20, 15, 10, 5, 2, 1};
  static const double kSeconds[] = {30, 20, 15, 10, 5, 2, 1};
  static const double kDecimalDegrees[] = {0.5,   0.2,   0.1,   0.05,   0.02,   0.01,
                                           0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001};
  static const double kDecimalMinutes[] = {0.5, 0.2, 0.1, 0.05, 0.02, 0.01};
  if (divisions < 1) divisions = 1;
  // Widening to double before subtracting avoids integer overflow, and the absolute value accepts
  // the ends in either order.
  const double span = std::fabs(static_cast<double>(max) - static_cast<double>(min));
  const double v = span / divisions * 0.00001;
  const double d = std::floor(v);
  const double f = v - d;
  if (d > 0) {
    // A remainder of up to a tenth is ignored: 2.05 degrees searches with 2 and gives 2, while 2.2
    // searches with 3 and gives 4.
    const double u = f > 0.1 ? 1 : 0;
    return SearchTable(kDegrees, 11, d + u) * kUnitsPerDegree;
  }
  if (f > 0.5) return kUnitsPerDegree;
  if (mode == EN_GRID_DEG) return PickStep(f, kDecimalDegrees, 12) * kUnitsPerDegree;
  const double m = f * 60;
  const double dm = std::floor(m);
  const double fm = m - dm;
  if (dm > 0) {
    const double u = fm > 0.1 ? 1 : 0;
    return SearchTable(kMinutes, 7, dm + u) * kUnitsPerDegree / 60;
  }
  if (fm > 0.5) return kUnitsPerDegree / 60;
  // Reached only below half a minute; from one whole minute up, this mode shares the whole-minute
  // table with EN_GRID_DMS.
  if (mode == EN_GRID_DM) return PickStep(fm, kDecimalMinutes, 6) * kUnitsPerDegree / 60;
  const double s = fm * 60;
  const double ds = std::floor(s);
  // One second is the floor here, so an empty span still yields a positive step.
  if (ds < 1) return kUnitsPerDegree / 3600;
  const double u = s - ds > 0.1 ? 1 : 0;
  return SearchTable(kSeconds, 7, ds + u) * kUnitsPerDegree / 3600;
}

int CMapViewDrawer::FormatDegreeLabel(int value, wchar_t* text, size_t size) const {
  return FormatDegreeLabelForMode(value, text, size, ModeOf(m_pState));
}

int CMapViewDrawer::FormatDegreeLabelForMode(int value, wchar_t* text, size_t size, EN_GridLabelMode mode) {
  if (!text || size == 0) return 1;
  // The magnitude is formed with the nudge that keeps 116.5 from reading
  // 116°29'59.99"; the sign goes once in front.
  const bool negative = value < 0;
  const double v = (std::fabs(static_cast<double>(value)) + 0.001) * 0.00001;
  char buf[64];
  // The first byte stays free so that a minus sign can be put in front without moving the text.
  char* out = buf + 1;
  const size_t room = sizeof(buf) - 1;
  int result = 1;
  if (mode == EN_GRID_DEG) {
    std::snprintf(out, room, "%.4f", v);
    // Zeros go first, then a bare point: 116.5000 becomes 116.5 and 116.0000 becomes 116. The
    // strip halts at the point, so the zero of 120 survives.
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == '0') out[--n] = 0;
    if (n > 0 && out[n - 1] == '.') out[--n] = 0;
    std::snprintf(out + n, room - n, "\x01");
  } else {
    const int d = static_cast<int>(v);
    const double m = (v - d) * 60;
    const int dm = static_cast<int>(m);
    bool done = false;
    if (mode == EN_GRID_DMS) {
      const double s = (m - dm) * 60;
      const int ds = static_cast<int>(s);
      // A fraction of at least a tenth of a second is printed and reported by result 0; a smaller
      // one is dropped.
      if (s - ds >= 0.1) {
        std::snprintf(out, room, "%d\x01%d'%f\"", d, dm, s);
        result = 0;
        done = true;
      } else if (ds != 0) {
        std::snprintf(out, room, "%d\x01%02d'%02d\"", d, dm, ds);
        done = true;
      }
    } else if (mode == EN_GRID_DM && m - dm > 0.005) {
      std::snprintf(out, room, "%d\x01%05.2f'", d, m);
      done = true;
    }
    if (!done) {
      if (dm != 0) {
        std::snprintf(out, room, "%d\x01%02d'", d, dm);
      } else {
        std::snprintf(out, room, "%d\x01", d);
      }
    }
  }
  // No "-0°" for a value too small to show.
  if (negative && std::strcmp(out, "0\x01") != 0) {
    *--out = '-';
  }
  Widen(out, text, size);
  return result;
}

void CMapViewDrawer::WalkArrowsAlongLine(const tagMPOINT* points, int count, const ArrowSink& draw) {
  if (!points || count < 2 || !draw) return;
  constexpr double kSpacing = 40;
  // Distance from the start of the current segment to the next arrow.
  double next = kSpacing;
  for (int i = 0; i + 1 < count; ++i) {
    const tagMPOINT p = points[i];
    const tagMPOINT q = points[i + 1];
    if ((p.x == kBreak && p.y == kBreak) || (q.x == kBreak && q.y == kBreak)) continue;
    const double l = CalcDistV3(p.x, p.y, q.x, q.y);
    const int angle = CalcAngleV2(q.x, q.y, p.x, p.y);
    // Strict, so an arrow due exactly at a segment's end is left to the next segment, and a
    // zero-length segment never reaches the division by l.
    while (next < l) {
      const double t = next / l;
      draw(static_cast<int>(p.x + (static_cast<double>(q.x) - p.x) * t),
           static_cast<int>(p.y + (static_cast<double>(q.y) - p.y) * t), angle);
      next += kSpacing;
    }
    // The loop leaves next at or beyond l, so the remainder carried over is never negative.
    next -= l;
  }
}

void CMapViewDrawer::RotateCompassNeedle(double angle, tagMPOINT out[4]) {
  static const tagMPOINT kNeedle[4] = {{21, 2}, {34, 37}, {21, 30}, {8, 37}};
  if (angle == 0) {
    for (int i = 0; i < 4; ++i) out[i] = kNeedle[i];
    return;
  }
  const double a = angle * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 4; ++i) {
    // The needle turns about (21, 21). With y growing downward, a positive angle turns it
    // clockwise on the screen.
    const double x = kNeedle[i].x - 21, y = kNeedle[i].y - 21;
    out[i] = {static_cast<int32_t>(21 + x * c - y * s), static_cast<int32_t>(21 + y * c + x * s)};
  }
}

}  // namespace sde

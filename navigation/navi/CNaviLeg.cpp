/*
 * CNaviLeg.cpp — the point and line leg strategies and their checkers.
 */
#include "navi/CNaviLeg.h"

#include <cmath>
#include <limits>

#include "CGeoLine.h"
#include "CTime64.h"
#include "GisCalc.h"
#include "PositionOffset.h"
#include "platform/Clock.h"

namespace navileg {

namespace {

const double kPi = 3.14159265358979;

// Seconds as a time record: truncated, held within the record's range (a
// crawl towards the target would otherwise overflow it).
std::uint32_t SecondsRecord(double seconds) {
  const double top = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  // The negated test also catches NaN and infinity, which must not reach the integer cast. For
  // example, 50000 m at 0.00001 m/s is 5e9 s, more than 32 bits hold, so the largest record value
  // is returned.
  if (!(seconds < top)) return std::numeric_limits<std::uint32_t>::max();
  return seconds > 0.0 ? static_cast<std::uint32_t>(seconds) : 0u;
}

// The part of the speed that points at the target: 10 m/s with a turn of 60 degrees gives 5. Past
// 90 degrees either way it is negative, which is why both Compute methods test it before dividing
// by it.
double VelocityMadeGood(double speed, float turn) { return speed * std::cos(turn / 180.0 * kPi); }

}  // namespace

void DistAz(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, double* dist, double* az) {
  // CalDistance takes y before x for each point, the reverse of the order in the structure's use
  // elsewhere here.
  CalDistance(a.y, a.x, b.y, b.x, 0.0, dist, az);
}

double TriangleHeight(double a, double b, double c) {
  const double s = (a + b + c) / 2.0;
  // s > a means b + c > a, so a position on the leg itself ends here. The test also keeps rounding
  // from putting a negative product under the root, and stops a = 0 (start equals target) before
  // the division. With sides 6, 5, 5: s = 8, the root is 12 and the height 4.
  if (!(s > a && s > b && s > c)) return 0.0;
  return 2.0 * std::sqrt(s * (s - a) * (s - b) * (s - c)) / a;
}

double NormaliseAngle(double x) {
  // One correction is enough for the difference of two azimuths: 350 - 10 = 340 becomes -20.
  // Exactly -180 goes to 180 and then back to -180, so for such input the result lies in [-180,
  // 180).
  if (x <= -180.0) x += 360.0;
  if (x >= 180.0) x -= 360.0;
  return x;
}

int SideOfLeg(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, const sde::ST_GEO_PTXY& p) {
  // Widening comes before the subtraction, since the difference of two ints may not fit an int.
  // Worked case: leg (0,0) to (0,10), point (5,5) gives a cross product of 0*5 - 10*5 = -50, so
  // the result is 1, right of a northbound leg.
  const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
  const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
  const std::int64_t px = static_cast<std::int64_t>(p.x) - a.x;
  const std::int64_t py = static_cast<std::int64_t>(p.y) - a.y;
  // Each difference needs 33 bits, each product 66: exact in 128 bits.
  const __int128 cross = static_cast<__int128>(dx) * py - static_cast<__int128>(dy) * px;
  if (cross < 0) return 1;  // clockwise from the leg: right
  if (cross > 0) return -1;
  return 0;
}

bool FixToMapPoint(double longitude, double latitude, sde::ST_GEO_PTXY* out) {
  int x = 0;
  int y = 0;
  // Without the offset library the fix is placed unconverted rather than
  // left at the previous (or initial zero) position.
  if (Gps2mapCord(longitude, latitude, &x, &y, 1) || Gps2mapCord(longitude, latitude, &x, &y, 0)) {
    out->x = x;
    out->y = y;
    return true;
  }
  return false;
}

}  // namespace navileg

using navileg::DistAz;

bool CArriveChecker::Test(const sde::ST_GEO_PTXY& position, const sde::ST_GEO_PTXY& target) const {
  double d = 0.0;
  double az = 0.0;
  DistAz(position, target, &d, &az);
  return d <= m_distance;
}

bool CDepartChecker::Test(const __CNaviData& data) const {
  // The magnitude is compared because CPointLeg stores a signed XTK. The value has to be set by
  // Compute earlier in the same Update.
  return data.XTK.IsValid() && m_distance <= std::fabs(data.XTK.GetValue());
}

bool CPassChecker::Test(const sde::ST_GEO_PTXY& position, const sde::ST_GEO_PTXY* points, int count,
                        int index) const {
  // The last point has no successor, so with 3 points only indices 0 and 1 can pass. This also
  // rejects an empty list.
  if (!points || index < 0 || index >= count - 1) return false;
  double toNext = 0.0;
  double toTarget = 0.0;
  double az = 0.0;
  DistAz(position, points[index + 1], &toNext, &az);
  DistAz(position, points[index], &toTarget, &az);
  return toNext < toTarget;
}

// ---------------------------------------------------------------------------
// CNaviLeg

CNaviLeg::CNaviLeg(CArriveChecker* arrive, CDepartChecker* depart)
    : m_state(0),
      m_position{0, 0},
      m_azimuth(0.0),
      m_speed(0.0),
      m_target{0, 0},
      m_arrive(arrive),
      m_depart(depart),
      m_arrived(0),
      m_offCourse(0),
      m_lastOffCourseTime(0),
      m_lastOffCourseTickMs(0) {}

CNaviLeg::~CNaviLeg() = default;

int CNaviLeg::Update(__CNaviData& data) {
  // The result is not checked: when the conversion fails, m_position keeps its former value and
  // the leg is computed from there.
  navileg::FixToMapPoint(data.Long, data.Lat, &m_position);
  m_azimuth = data.Azimuth;
  m_speed = data.Speed;
  // The order matters: Compute fills in the XTK that GetState judges, and GetState may move a line
  // leg to its next point. The values in the data block then still describe the point just
  // reached.
  Prepare(data);
  Compute(data);
  m_state = GetState(data);
  return m_state;
}

bool CNaviLeg::OffCourseDue() {
  // Before the first event the stored tick count means nothing, so the flag is tested first.
  if (!m_offCourse) return true;
  return platform::clock::TickMs64() - m_lastOffCourseTickMs >= navileg::kOffCourseRepeatMs;
}

void CNaviLeg::RecordOffCourse() {
  m_offCourse = 1;
  time_t now = 0;
  m_lastOffCourseTime = GetTime_t(&now);
  m_lastOffCourseTickMs = platform::clock::TickMs64();
}

// ---------------------------------------------------------------------------
// CPointLeg

CPointLeg::CPointLeg(CArriveChecker* arrive, CDepartChecker* depart)
    : CNaviLeg(arrive, depart), m_dest{0, 0}, m_start{0, 0} {}

CPointLeg::~CPointLeg() = default;

void CPointLeg::Init(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest, const wchar_t* name) {
  m_dest = dest;
  m_target = dest;
  m_start = start;
  // Clearing the flag lets the arrival at the new destination be reported.
  m_arrived = 0;
  m_name = name ? name : L"";
}

void CPointLeg::Compute(__CNaviData& data) {
  double c = 0.0;
  double bearing = 0.0;
  DistAz(m_position, m_target, &c, &bearing);
  const float brg = static_cast<float>(bearing);
  data.BRG.Set(brg);
  data.Dis.Set(c);
  data.NonceDis.Set(c);
  const float turn = static_cast<float>(navileg::NormaliseAngle(brg - m_azimuth));
  data.Turn.Set(turn);
  const double vmg = navileg::VelocityMadeGood(m_speed, turn);
  data.VMG.Set(vmg);
  // Standing still or moving away gives no meaningful time, so ETE is left as the caller passed
  // it. 1000 m at 4 m/s gives 250 s.
  if (vmg > 0.0) data.ETE.Set(navileg::SecondsRecord(c / vmg));

  double a = 0.0;
  double b = 0.0;
  double az = 0.0;
  // Side a is the fixed leg from start to target, and c from above closes the triangle. The height
  // is measured to the line through both ends, even where its foot lies beyond them.
  DistAz(m_start, m_target, &a, &az);
  DistAz(m_position, m_start, &b, &az);
  const double h = navileg::TriangleHeight(a, b, c);
  data.XTK.Set(h * navileg::SideOfLeg(m_start, m_target, m_position));
}

int CPointLeg::GetState(__CNaviData& data) {
  // Arrival is reported once per Init. Later fixes inside the arrive distance go on to the
  // off-course check.
  if (m_arrive->Test(m_position, m_target) && !m_arrived) {
    m_arrived = 1;
    return NAVI_STATE_ARRIVED;
  }
  if (m_depart->Test(data)) {
    if (!OffCourseDue()) return NAVI_STATE_NORMAL;
    RecordOffCourse();
    return NAVI_STATE_OFF_COURSE;
  }
  return NAVI_STATE_NORMAL;
}

// ---------------------------------------------------------------------------
// CLineLeg

CLineLeg::CLineLeg(CArriveChecker* arrive, CDepartChecker* depart)
    : CNaviLeg(arrive, depart),
      m_hasLineName(false),
      m_count(0),
      m_index(-1),
      m_pass(nullptr),
      m_start{0, 0} {}

CLineLeg::~CLineLeg() = default;

void CLineLeg::Init(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) {
  m_points.clear();
  m_pointNames.clear();
  m_pointHasName.clear();
  m_count = 0;
  if (line) {
    const int count = line->GetPointCount();
    const sde::ST_GEO_PTXY* pts = line->GetPointList();
    if (pts && count > 0) m_points.assign(pts, pts + count);
    m_count = static_cast<int>(m_points.size());
    const int named = line->GetGeoPtCount();
    for (int i = 0; i < m_count; ++i) {
      // The line may hold fewer named points than coordinates, so the bound keeps GetGeoPt within
      // its range. A missing name is remembered apart from an empty one, which lets GetCurDesName
      // return null for it.
      const wchar_t* name = i < named ? line->GetGeoPt(i)->GetName() : nullptr;
      m_pointNames.push_back(name ? name : L"");
      m_pointHasName.push_back(name ? 1 : 0);
    }
    m_hasLineName = line->GetName() != nullptr;
    m_lineName = m_hasLineName ? line->GetName() : L"";
  }
  // An empty line also ends with index 0. The m_count tests below then keep m_points from being
  // read, and the target falls back to the start.
  if (index < 0 || index >= m_count) index = 0;
  m_index = index;
  m_start = index > 0 ? m_points[index - 1] : start;
  m_target = m_count > 0 ? m_points[index] : start;
  m_legCourse.Invalidate();
  m_remaining.Invalidate();
  m_arrived = 0;
}

void CLineLeg::SetCurIndex(int index) {
  if (index < 0 || index >= m_count) return;
  m_index = index;
  m_target = m_points[index];
  // Both cached values belong to the old target; kept, they would give the wrong course and total
  // distance for the new one.
  m_legCourse.Invalidate();
  m_remaining.Invalidate();
}

const wchar_t* CLineLeg::GetCurDesName() {
  if (m_index < 0 || m_index >= m_count || !m_pointHasName[m_index]) return nullptr;
  return m_pointNames[m_index].c_str();
}

const sde::ST_GEO_PTXY& CLineLeg::LegStart() const { return m_index > 0 ? m_points[m_index - 1] : m_start; }

void CLineLeg::Prepare(__CNaviData& data) {
  (void)data;
  if (m_index == -1 && m_count > 0) {
    m_index = 0;
    m_target = m_points[0];
  }
}

void CLineLeg::Compute(__CNaviData& data) {
  // Without points the data block stays untouched, and GetState skips its arrival test for the
  // same reason.
  if (m_count == 0) return;
  double c = 0.0;
  double bearing = 0.0;
  DistAz(m_position, m_target, &c, &bearing);
  const float brg = static_cast<float>(bearing);
  data.BRG.Set(brg);
  data.NonceDis.Set(c);

  double az = 0.0;
  // The length from the target to the last point changes only with the index, so it is summed once
  // and reused at each fix. With 4 points and index 1 it covers 1-2 and 2-3; at the last point it
  // is 0.
  if (!m_remaining.IsValid()) {
    double sum = 0.0;
    for (int i = m_index; i + 1 < m_count; ++i) {
      double d = 0.0;
      DistAz(m_points[i], m_points[i + 1], &d, &az);
      sum += d;
    }
    m_remaining.Set(sum);
  }
  const double remaining = m_remaining.GetValue();
  data.Dis.Set(c + remaining);

  const float turn = static_cast<float>(navileg::NormaliseAngle(brg - m_azimuth));
  data.Turn.Set(turn);
  const double vmg = navileg::VelocityMadeGood(m_speed, turn);
  data.VMG.Set(vmg);

  if (!m_legCourse.IsValid()) {
    // The first leg runs from the given start point, like every later leg
    // from the point before its target (0 when the two coincide).
    double legLength = 0.0;
    double legAz = 0.0;
    DistAz(LegStart(), m_target, &legLength, &legAz);
    m_legCourse.Set(static_cast<float>(legAz));
  }
  data.Course = m_legCourse;

  if (vmg > 0.0) {
    // NonceETE is the time to the target, ETE the time to the end of the line, both at the present
    // closing speed. With c = 500 m, 1500 m remaining and 5 m/s they are 100 s and 400 s.
    data.NonceETE.Set(navileg::SecondsRecord(c / vmg));
    data.ETE.Set(navileg::SecondsRecord((c + remaining) / vmg));
  }

  double a = 0.0;
  double b = 0.0;
  DistAz(LegStart(), m_position, &b, &az);
  DistAz(LegStart(), m_target, &a, &az);
  data.XTK.Set(navileg::TriangleHeight(a, b, c));
  data.StartDis.Set(m_index > 0 ? b : c);
  if (data.BRG.IsValid() && data.Course.IsValid())
    data.CTS.Set(static_cast<float>(navileg::NormaliseAngle(data.BRG.GetValue() - data.Course.GetValue())));
}

int CLineLeg::GetState(__CNaviData& data) {
  if (m_count > 0 && m_arrive->Test(m_position, m_target)) {
    if (m_index == m_count - 1) {
      if (!m_arrived) {
        m_arrived = 1;
        return NAVI_STATE_ARRIVED;
      }
    } else {
      // The index moves before the code is returned, so whoever handles it already sees the new
      // target. At most one point is passed per fix, even when several lie within the arrive
      // distance.
      SetCurIndex(m_index + 1);
      return NAVI_STATE_POINT_REACHED;
    }
  }
  if (m_depart->Test(data) && OffCourseDue()) {
    RecordOffCourse();
    return NAVI_STATE_OFF_COURSE;
  }
  // This comes last, so an arrival or a due off-course event hides it. It only reports: the index
  // stays where it is. Without a pass checker the test is skipped.
  if (m_pass && m_pass->Test(m_position, m_points.data(), m_count, m_index)) return NAVI_STATE_NEXT_NEARER;
  return NAVI_STATE_NORMAL;
}

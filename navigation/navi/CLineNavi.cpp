/*
 * CLineNavi.cpp — the straight-line navigator: destination, per-fix
 * handling through its leg strategy, start, pause and stop.
 */
#include "CLineNavi.h"

#include <cmath>

#include "CControlCenter.h"
#include "CGeoLine.h"
#include "CTime64.h"
#include "GPSInfo.h"
#include "navi/CLineNaviOverlay.h"
#include "navi/CNaviLeg.h"

namespace {

// Guides along a straight line to a point or along the points of a line. SetNaviDest builds the
// leg object that does the measuring and gives the overlay the same geometry to draw. HandleData
// then fills m_data from each usable fix, lets the leg turn it into a state code and notifies the
// observers, the overlay among them. The checkers belong to the navigator and are lent to each
// leg, so they must outlive it. Without a leg, fixes are ignored and the queries answer with their
// "none" values.
double Setting(int (CControlCenter::*getter)(double&)) {
  double value = 20.0;
  CControlCenter* settings = CControlCenter::Instance();
  // Assigns the default again because a getter that fails may already have written to value.
  if (!settings || !(settings->*getter)(value)) value = 20.0;
  return value;
}

float Length(double dx, double dy) { return static_cast<float>(std::sqrt(dx * dx + dy * dy)); }

// Planar distance from q to the segment s1–s2, every length in single
// precision (map units).
float SegmentDistance(double qx, double qy, double s1x, double s1y, double s2x, double s2y) {
  const float q1 = Length(qx - s1x, qy - s1y);
  const float q2 = Length(qx - s2x, qy - s2y);
  const float l = Length(s2x - s1x, s2y - s1y);
  if (q2 <= 1e-5f || q1 <= 1e-5f) return 0.0f;
  // A segment without length has no direction, and l is a divisor below.
  if (l <= 1e-5f) return q2;
  // An angle of 90 degrees or more at s1 makes s1 the nearest point; the next test does the same
  // for s2. With s1 (0,0), s2 (4,0) and q (-3,0), 49 >= 9 + 16 gives 3.
  if (q2 * q2 >= q1 * q1 + l * l) return q1;
  if (q1 * q1 >= q2 * q2 + l * l) return q2;
  // Heron's formula gives the triangle's area, and twice the area over the base is the height.
  // Sides 5, 5 and base 6 give s = 8, product 144 and distance 4.
  const float s = (q1 + q2 + l) / 2.0f;
  // Rounding can leave the product a hair below zero for a point on the
  // segment's line.
  const float product = s * (s - q1) * (s - q2) * (s - l);
  return product > 0.0f ? 2.0f * std::sqrt(product) / l : 0.0f;
}

}  // namespace

CLineNavi::CLineNavi()
    : INavigation(NAVI_TYPE_LINE),
      m_overlay(nullptr),
      m_leg(nullptr),
      m_arrive(nullptr),
      m_pass(nullptr),
      m_depart(nullptr) {
  const double arrive = Setting(&CControlCenter::GetAlarmClosetoDis);
  m_pass = new CPassChecker();
  m_arrive = new CArriveChecker(arrive);
  m_depart = new CDepartChecker(Setting(&CControlCenter::GetAlarmYawDis));
  m_overlay = new CLineNaviOverlay();
  Attach(m_overlay);
  ResetNaviData();
}

CLineNavi::~CLineNavi() {
  // The leg goes first because it was built on the checkers deleted next.
  delete m_leg;
  delete m_arrive;
  delete m_pass;
  delete m_depart;
  // Detached before deletion, so that the subject keeps no pointer to a dead observer.
  Detach(m_overlay);
  delete m_overlay;
}

void CLineNavi::SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest,
                            const wchar_t* name) {
  auto* leg = new CPointLeg(m_arrive, m_depart);
  leg->Init(start, dest, name);
  m_overlay->SetPoint(start, dest);
  delete m_leg;
  m_leg = leg;
  SetDestType(NAVI_DEST_POINT);
}

// A null line or one with fewer than two points leaves the current destination in force. Index -1
// picks the end point of the nearest segment; another index outside the line falls back to point
// 0.
void CLineNavi::SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) {
  if (!line) return;
  const int count = line->GetPointCount();
  if (count < 2) return;
  if (index == -1) index = CalulateNearPart(start.x, start.y, line, 1);
  if (index < 0 || index >= count) index = 0;
  auto* leg = new CLineLeg(m_arrive, m_depart);
  leg->SetPassChecker(m_pass);
  leg->Init(start, line, index);
  m_overlay->SetLine(start, line, index);
  delete m_leg;
  m_leg = leg;
  SetDestType(NAVI_DEST_LINE);
}

// A rejected fix still clears the previous data, but changes no state and notifies nobody. The
// range test is written as a negated "inside" so that NaN coordinates are rejected too.
void CLineNavi::HandleData(const GPSInfo& fix) {
  ResetNaviData();
  if (!m_leg || fix.fixMode == 1) return;
  // A position off the globe (a damaged record) is no position: it would
  // otherwise be measured from the previous one, or from (0, 0).
  if (!(std::fabs(fix.latitude) <= 90.0 && std::fabs(fix.longitude) <= 180.0)) return;
  m_data.Long = fix.longitude;
  m_data.Lat = fix.latitude;
  m_data.Azimuth = fix.course;
  m_data.Speed = fix.speed;
  const tm utc = GPSTmToTm(fix.utc);
  time_t seconds = 0;
  m_data.Time = tm2timet(&utc, &seconds);
  const int code = m_leg->Update(m_data);
  SetNaviState(code);
  // Comes last because the overlay asks the navigator for its position during this call.
  Notify(static_cast<unsigned long>(code), nullptr);
}

// Keeps the leg and sends no notification, so the drawn lines stay and Start can resume.
void CLineNavi::Pause() {
  if (m_leg) m_leg->SetLegState(NAVI_STATE_STOPPED);
}

void CLineNavi::AidStop() {
  delete m_leg;
  m_leg = nullptr;
  ResetNaviData();
}

// AidStop drops the leg silently; the notification sent here is what makes the overlay clear its
// lines.
void CLineNavi::Stop() {
  AidStop();
  Notify(NAVI_STATE_STOPPED, nullptr);
}

void CLineNavi::Start() {
  if (m_leg) m_leg->SetLegState(NAVI_STATE_STARTED);
  time_t now = 0;
  m_startTime = GetTime_t(&now);
  Notify(NAVI_STATE_STARTED, nullptr);
}

int CLineNavi::isStart() { return m_leg && m_leg->GetLegState() != NAVI_STATE_STOPPED ? 1 : 0; }

int CLineNavi::GetNaviTo() { return m_leg ? m_leg->GetCurIndex() : -2; }

// Either pointer may be null. Without a leg the outputs stay untouched and the result is 0.
int CLineNavi::GetNaviTo(double* x, double* y) {
  if (!m_leg) return 0;
  if (x) *x = m_leg->GetTarget().x;
  if (y) *y = m_leg->GetTarget().y;
  return 1;
}

const wchar_t* CLineNavi::GetCurDesName() { return m_leg ? m_leg->GetCurDesName() : nullptr; }

bool CLineNavi::GetRouteToGo(double& metres) {
  // The line's leg keeps the legs after the target summed; the final
  // distance is that sum plus the way to the target.
  if (!m_leg || GetDestType() != NAVI_DEST_LINE || !m_data.Dis.IsValid()) return false;
  metres = m_data.Dis.GetValue();
  return true;
}

void CLineNavi::SetArriveDistance(double metres) { m_arrive->SetDistance(metres); }
double CLineNavi::GetArriveDistance() const { return m_arrive->GetDistance(); }
void CLineNavi::SetDepartDistance(double metres) { m_depart->SetDistance(metres); }
double CLineNavi::GetDepartDistance() const { return m_depart->GetDistance(); }

// Returns the index of the nearest segment's end point, so the result is at least 1. For points
// (0,0), (4,0), (4,4) and position (4,3) the distances are 3 and 0, which gives 2. Fewer than
// three points, or a first beyond the last point, give 1.
int CLineNavi::CalulateNearPart(double x, double y, CGeoLine* line, int first) {
  const int count = line ? line->GetPointCount() : 0;
  const sde::ST_GEO_PTXY* pts = line ? line->GetPointList() : nullptr;
  if (count < 3 || !pts) return 1;
  if (first < 1) first = 1;
  int best = 1;
  float bestDistance = 0.0f;
  bool found = false;
  for (int i = first; i < count; ++i) {
    const float d = SegmentDistance(x, y, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    // The strict comparison keeps the earlier segment on a tie.
    if (!found || d < bestDistance) {
      best = i;
      bestDistance = d;
      found = true;
    }
  }
  return best;
}

void CLineNavi::SetUserDataVisalbe(int visible) { CLineNaviOverlay::SetLayerVisible(visible); }

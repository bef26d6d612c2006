/*
 * CNaviLeg.h — the leg strategies of straight-line navigation and the three
 * event checkers they share.
 *
 * CLineNavi hands every fix to one strategy: CPointLeg for a destination
 * point, CLineLeg for the points of a line followed one after the other.
 * A strategy turns the fix into the navigation values of the data block and
 * into a state code: 1 normal, 2 route point reached, 3 destination
 * reached, 4 the point after the target is nearer, 6 off course.
 *
 *        A (leg start)                      T (target)
 *         o---------------------------------o
 *                \        | h (XTK)     /
 *               b \       |          / c
 *                  \      |       /
 *                         P (position)
 *
 * Distances and azimuths come from CalDistance on its sphere (1852 m per
 * arc minute) between map points; the cross-track distance h is the height
 * of the triangle of the three great-circle sides (Heron).
 *
 * Units: map points in 1e-5 degree (the fix is converted into the offset
 * map datum, as the map and the user points are); metres, m/s, seconds,
 * degrees.
 *
 * Clock: the off-course repeat interval runs on the platform's monotonic
 * tick count, so a clock set back or forward neither raises nor holds back
 * an alarm; the local time of the last event is kept beside it.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_NAVI_CNAVILEG_H
#define NAVIGATION_NAVI_CNAVILEG_H

#include <cstdint>
#include <string>
#include <vector>

#include "INavigation.h"
#include "sde/GeoTypes.h"

class CGeoLine;

namespace navileg {

/* Seconds between two off-course events while the course stays left. */
constexpr std::uint64_t kOffCourseRepeatMs = 300 * 1000;

/* Great-circle distance (metres) and azimuth (degrees, [0, 360)) from a to
 * b, the map points taken through single precision as CalDistance does. */
void DistAz(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, double* dist, double* az);
/* Heron height over side a of the triangle with sides a, b, c (metres);
 * 0 for a degenerate triangle (s not above every side). */
double TriangleHeight(double a, double b, double c);
/* x ≤ −180 → +360, then x ≥ 180 → −360. */
double NormaliseAngle(double x);
/* +1 when p lies right of the directed line a→b (x east, y north), −1
 * left, 0 on it; integer arithmetic. */
int SideOfLeg(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, const sde::ST_GEO_PTXY& p);
/* The fix in map units of the offset datum; without the offset library the
 * unconverted position.  false (nothing written) when it fits no int. */
bool FixToMapPoint(double longitude, double latitude, sde::ST_GEO_PTXY* out);

}  // namespace navileg

/* Has the target been reached: within the arrive distance. */
class CArriveChecker {
 public:
  explicit CArriveChecker(double distance) : m_distance(distance) {}
  bool Test(const sde::ST_GEO_PTXY& position, const sde::ST_GEO_PTXY& target) const;
  double GetDistance() const { return m_distance; }
  void SetDistance(double distance) { m_distance = distance; }

 private:
  double m_distance;
};

/* Has the course been left: the data's XTK is valid and at least the
 * depart distance in magnitude. */
class CDepartChecker {
 public:
  explicit CDepartChecker(double distance) : m_distance(distance) {}
  bool Test(const __CNaviData& data) const;
  double GetDistance() const { return m_distance; }
  void SetDistance(double distance) { m_distance = distance; }

 private:
  double m_distance;
};

/* Is the point after the target nearer than the target.  The position is
 * the leg's map point (same datum as the line's points). */
class CPassChecker {
 public:
  bool Test(const sde::ST_GEO_PTXY& position, const sde::ST_GEO_PTXY* points, int count, int index) const;
};

class CNaviLeg {
 public:
  CNaviLeg(CArriveChecker* arrive, CDepartChecker* depart);
  virtual ~CNaviLeg();
  CNaviLeg(const CNaviLeg&) = delete;
  CNaviLeg& operator=(const CNaviLeg&) = delete;

  virtual void Reserved() {}
  virtual void SetCurIndex(int index) { (void)index; }
  virtual int GetCurIndex() { return -1; }
  virtual const wchar_t* GetName() = 0;
  virtual const wchar_t* GetCurDesName() = 0;
  virtual void Prepare(__CNaviData& data) = 0;
  virtual void Compute(__CNaviData& data) = 0;
  virtual int GetState(__CNaviData& data) = 0;

  /* The one entry per fix: position from the data's Long and Lat, course
   * and speed copied, then Prepare, Compute, GetState; the code is stored
   * as the state and returned. */
  int Update(__CNaviData& data);

  int GetLegState() const { return m_state; }
  void SetLegState(int state) { m_state = state; }
  const sde::ST_GEO_PTXY& GetTarget() const { return m_target; }
  const sde::ST_GEO_PTXY& GetPosition() const { return m_position; }

 protected:
  /* Off-course bookkeeping shared by both strategies: true when an event
   * is due now (none yet, or the repeat interval has passed since the
   * last one); then records it. */
  bool OffCourseDue();
  void RecordOffCourse();

  int m_state;
  sde::ST_GEO_PTXY m_position;
  double m_azimuth;
  double m_speed;
  sde::ST_GEO_PTXY m_target;
  CArriveChecker* m_arrive;
  CDepartChecker* m_depart;
  int m_arrived;
  int m_offCourse;
  std::int64_t m_lastOffCourseTime;     // local seconds (GetTime_t)
  std::uint64_t m_lastOffCourseTickMs;  // platform tick count
};

class CPointLeg : public CNaviLeg {
 public:
  CPointLeg(CArriveChecker* arrive, CDepartChecker* depart);
  ~CPointLeg() override;

  /* Destination and target = dest; name copied (empty for null). */
  void Init(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest, const wchar_t* name);

  const wchar_t* GetName() override { return m_name.c_str(); }
  const wchar_t* GetCurDesName() override { return m_name.c_str(); }
  void Prepare(__CNaviData& data) override { (void)data; }
  void Compute(__CNaviData& data) override;
  int GetState(__CNaviData& data) override;

 private:
  sde::ST_GEO_PTXY m_dest;
  sde::ST_GEO_PTXY m_start;
  std::wstring m_name;
};

/* Follows the points of a line.  Init copies the points, their names and
 * the line's name, so the owner may edit or delete the line meanwhile. */
class CLineLeg : public CNaviLeg {
 public:
  CLineLeg(CArriveChecker* arrive, CDepartChecker* depart);
  ~CLineLeg() override;

  void SetPassChecker(CPassChecker* checker) { m_pass = checker; }
  /* index outside 0..count−1 becomes 0; the leg starts at the point before
   * the index, or at start for index 0. */
  void Init(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index);

  void SetCurIndex(int index) override;
  int GetCurIndex() override { return m_index; }
  const wchar_t* GetName() override { return m_hasLineName ? m_lineName.c_str() : nullptr; }
  const wchar_t* GetCurDesName() override;
  void Prepare(__CNaviData& data) override;
  void Compute(__CNaviData& data) override;
  int GetState(__CNaviData& data) override;

  int GetPointCount() const { return m_count; }

 private:
  const sde::ST_GEO_PTXY& LegStart() const;

  std::vector<sde::ST_GEO_PTXY> m_points;
  std::vector<std::wstring> m_pointNames;
  std::vector<char> m_pointHasName;
  std::wstring m_lineName;
  bool m_hasLineName;
  int m_count;
  int m_index;
  CPassChecker* m_pass;
  CValidVal<float> m_legCourse;
  CValidVal<double> m_remaining;
  sde::ST_GEO_PTXY m_start;
};

#endif  // NAVIGATION_NAVI_CNAVILEG_H

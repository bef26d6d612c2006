/*
 * INavigation.h — the common base of the two navigators (road navigation,
 * CRoadNavi, and straight-line navigation, CLineNavi), the navigation values
 * they compute on each fix, and the state codes they notify.
 *
 * Callers: the program's navigation controller creates one navigator at a
 * time, sets its destination, feeds it every fix, starts and stops it and
 * reads the values for the screens; observers attach through ISubject and
 * receive the state code of every navigation event (null data).
 *
 * Units: distances in metres, speeds in metres per second, times in seconds,
 * angles in degrees; positions of the data block in degrees (east and north
 * positive); map points (sde::ST_GEO_PTXY) in 1e-5 degree.
 *
 * Layouts: the value records and the data block are pointer-free and pinned
 * below.  The device's `unsigned long` is 32 bits, so the time records hold
 * std::uint32_t.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_INAVIGATION_H
#define NAVIGATION_INAVIGATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ISubject.h"
#include "sde/GeoTypes.h"

struct GPSInfo;
class CGeoLine;

/* The kind of navigator, fixed at construction. */
enum EnNaviType { NAVI_TYPE_ROAD = 1, NAVI_TYPE_LINE = 2 };

/* The kind of destination. */
enum EnNaviDestType { NAVI_DEST_NONE = 0, NAVI_DEST_POINT = 1, NAVI_DEST_LINE = 2 };

/* State codes: the navigation state's value and the code of every
 * notification.  No navigator produces 11. */
enum EnNaviState {
  NAVI_STATE_STARTED = 0,
  NAVI_STATE_NORMAL = 1,
  NAVI_STATE_POINT_REACHED = 2,
  NAVI_STATE_ARRIVED = 3,
  NAVI_STATE_NEXT_NEARER = 4,
  NAVI_STATE_STOPPED = 5,
  NAVI_STATE_OFF_COURSE = 6,
  NAVI_STATE_OFF_ROUTE = 7,
  NAVI_STATE_NO_ROAD = 8,
  NAVI_STATE_CALC_STARTED = 9,
  NAVI_STATE_CALC_FAILED = 10,
  NAVI_STATE_NEAR_PROMPT = 12,
  NAVI_STATE_IDLE = 13
};

/* A value and its validity: the value, then a 32-bit flag.  Readers test
 * IsValid before they show the value. */
template <typename T>
class CValidVal {
 public:
  CValidVal() : m_value(), m_valid(0) {}

  /* Stores the value and marks it valid. */
  void Set(const T& value) {
    m_value = value;
    m_valid = 1;
  }
  void Invalidate() { m_valid = 0; }
  const T& GetValue() const { return m_value; }
  int IsValid() const { return m_valid != 0; }

 private:
  T m_value;
  std::uint32_t m_valid;
};

/* The navigation values of the last handled fix (see the field notes). */
struct __CNaviData {
  double Long;                        // degrees, east positive (straight line only)
  double Lat;                         // degrees, north positive (straight line only)
  double Speed;                       // m/s, speed over ground of the fix
  double Azimuth;                     // degrees, course over ground (road: the matched road)
  std::int64_t Time;                  // UTC seconds of the fix (straight line only)
  int TurnMark;                       // turn symbol 0..12 of the next manoeuvre; −1 none
  CValidVal<double> Dis;              // to the final destination
  CValidVal<double> NonceDis;         // to the current target
  CValidVal<double> StartDis;         // from the start of the current leg
  CValidVal<double> XTK;              // cross-track distance from the current leg
  CValidVal<double> VMG;              // velocity made good towards the target
  CValidVal<std::uint32_t> ETE;       // time to the final destination
  CValidVal<std::uint32_t> NonceETE;  // time to the current target
  CValidVal<float> Turn;              // direction of travel to bearing, (−180, 180)
  CValidVal<float> BRG;               // bearing to the target, [0, 360)
  CValidVal<float> CTS;               // course to steer: bearing less leg course
  CValidVal<float> Course;            // course of the current leg
  CValidVal<float> TipDis;            // to the next manoeuvre (road); no getter
};

static_assert(sizeof(CValidVal<float>) == 8 && sizeof(CValidVal<int>) == 8, "value then 32-bit flag");
static_assert(sizeof(CValidVal<std::uint32_t>) == 8, "value then 32-bit flag");
static_assert(sizeof(CValidVal<double>) == 16, "value then 32-bit flag, padded");
static_assert(std::is_trivially_copyable<__CNaviData>::value, "the data block is a plain record");
static_assert(offsetof(__CNaviData, Time) == 32 && offsetof(__CNaviData, TurnMark) == 40,
              "data block layout");
static_assert(offsetof(__CNaviData, Dis) == 48 && offsetof(__CNaviData, VMG) == 112, "data block layout");
static_assert(offsetof(__CNaviData, ETE) == 128 && offsetof(__CNaviData, NonceETE) == 136,
              "data block layout");
static_assert(offsetof(__CNaviData, Turn) == 144 && offsetof(__CNaviData, TipDis) == 176,
              "data block layout");
static_assert(sizeof(__CNaviData) == 184, "data block layout");

class INavigation : public ISubject {
 public:
  explicit INavigation(EnNaviType type);
  ~INavigation() override;
  INavigation(const INavigation&) = delete;
  INavigation& operator=(const INavigation&) = delete;

  /* Along a line from the point `index` on (the points before are passed). */
  virtual void SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) = 0;
  /* To one point; name may be null. */
  virtual void SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest,
                           const wchar_t* name) = 0;
  virtual void HandleData(const GPSInfo& fix) = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Start() = 0;
  /* Nonzero while a navigation runs. */
  virtual int isStart() = 0;
  /* Index of the route point navigated to. */
  virtual int GetNaviTo() = 0;
  /* Progress of a route calculation, percent. */
  virtual int GetCalcTimeSpot() { return 0; }
  /* Name of the current target, or null. */
  virtual const wchar_t* GetCurDesName() = 0;
  /* Name of the road travelled, or null. */
  virtual const wchar_t* GetCurName() { return nullptr; }
  /* Metres to the next manoeuvre. */
  virtual float GetTipDis() { return 0.0f; }
  /* Prompt text of the next manoeuvre, or null. */
  virtual const wchar_t* GetTipStr() { return nullptr; }
  /* What to do at the next manoeuvre and the road it leads onto, without
   * a distance: from the manoeuvre's first prompt (at the latest from a
   * few hundred metres before it) until it is passed, while the last fix
   * was guided; else null. */
  virtual const wchar_t* GetTurnWords() { return nullptr; }
  /* Other roads the position could be matched to: up to maxCount names. */
  virtual int GetOtherMatchRut(std::vector<std::wstring>& names, int maxCount) {
    (void)names;
    (void)maxCount;
    return 0;
  }
  /* Switches to the road `index` of that list. */
  virtual int ChangeRutByMatch(int index) {
    (void)index;
    return 0;
  }
  /* The calculated route's length (metres) and the time to drive it
   * (seconds, estimated from its road classes); false without a route. */
  virtual bool GetRouteSummary(double& metres, int& seconds) {
    (void)metres;
    (void)seconds;
    return false;
  }
  /* Metres still to drive along the route from the matched position;
   * false until a fix was matched onto it. */
  virtual bool GetRouteToGo(double& metres) {
    (void)metres;
    return false;
  }
  /* The position matched onto the route by the last fix; false when that
   * fix was not on the route. */
  virtual bool GetMatchedPosition(sde::ST_GEO_PTXY& at) {
    (void)at;
    return false;
  }
  /* True while the vehicle is off the route heading away from where the
   * route starts: it has to turn round to follow it.  The road navigator
   * never says so without a route: where it must turn round, a new route's
   * first manoeuvre is the U-turn, with its distance. */
  virtual bool NeedsTurnAround() { return false; }

  EnNaviType GetType() const { return m_type; }
  EnNaviDestType GetDestType() const { return m_destType; }
  void SetDestType(EnNaviDestType type) { m_destType = type; }
  /* The last state code, whatever its flag. */
  int GetNaviState() const { return m_state.GetValue(); }
  const __CNaviData& GetNaviData() const { return m_data; }

  double GetLong() const { return m_data.Long; }
  double GetLat() const { return m_data.Lat; }
  double GetSpeed() const { return m_data.Speed; }
  double GetAzimuth() const { return m_data.Azimuth; }
  int GetTurnMark() const { return m_data.TurnMark; }
  const CValidVal<double>& GetDis() const { return m_data.Dis; }
  const CValidVal<double>& GetNonceDis() const { return m_data.NonceDis; }
  const CValidVal<double>& GetStartDis() const { return m_data.StartDis; }
  const CValidVal<double>& GetXTK() const { return m_data.XTK; }
  const CValidVal<double>& GetVMG() const { return m_data.VMG; }
  const CValidVal<std::uint32_t>& GetETE() const { return m_data.ETE; }
  const CValidVal<std::uint32_t>& GetNonceETE() const { return m_data.NonceETE; }
  const CValidVal<float>& GetTurn() const { return m_data.Turn; }
  const CValidVal<float>& GetBRG() const { return m_data.BRG; }
  const CValidVal<float>& GetCTS() const { return m_data.CTS; }
  const CValidVal<float>& GetCourse() const { return m_data.Course; }
  /* Local seconds (GetTime_t) of the last straight-line start; 0 before. */
  std::int64_t GetStartTime() const { return m_startTime; }

 protected:
  /* Zeroes the data block (every record invalid), sets the turn mark to −1
   * and clears the state's flag (its value stays). */
  void ResetNaviData();
  /* Stores the code as the state (valid). */
  void SetNaviState(int code) { m_state.Set(code); }

  __CNaviData m_data;
  std::int64_t m_startTime;
  EnNaviDestType m_destType;
  CValidVal<int> m_state;
  EnNaviType m_type;
};

#endif  // NAVIGATION_INAVIGATION_H

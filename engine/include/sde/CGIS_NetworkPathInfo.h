/*
 * CGIS_NetworkPathInfo.h — what a route calculation is told besides its
 * way points: preference, vehicle type, the five avoid switches, the roads
 * to avoid (the user's list, the detour set and the route set), the detour
 * distance, the road the vehicle is on, the progress, the start time and
 * place (for roads with time restrictions) and the traffic block values.
 *
 * The routing tool owns one and attaches it to every route it calculates;
 * the navigation library sets it up and reads the progress; the path
 * search reads it for every road it expands.
 *
 * Units: distances in metres, positions in map units (1e-5 degree),
 * progress in per cent.  Road identifiers: block number in the low 17
 * bits, road number in the high 15.
 *
 * Packed time (_tagVperiod::nTime), from the least significant bit:
 *
 *    0      12     16     21     26      32
 *    | year | mon  | day  | hour | minute |
 *    | 12   | 4    | 5    | 5    | 6      |
 *
 * and in the low byte of nWeek bit (day of week + 1), Sunday = 0.  Periods
 * stored in the road network file use the same layout.
 *
 * Threads: the progress is advanced by the search on the route worker's
 * thread and read from the GUI thread (atomic); everything else belongs to
 * the thread that sets up and runs the calculation.
 */
#ifndef SDE_CGIS_NETWORKPATHINFO_H
#define SDE_CGIS_NETWORKPATHINFO_H

#include <atomic>
#include <cstdint>

#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/RouteTypes.h"
#include "sde/_tagOUID.h"
#include "sde/vector.h"

namespace sde {

class CRutObject;

struct _tagVperiod {
  uint32_t nTime;
  uint32_t nWeek;
};

/* Packs a calendar time (full year, its low 12 bits kept; month 1..12; day
 * of week 0 = Sunday). */
_tagVperiod PackVperiod(int year, int month, int day, int hour, int minute, int dayOfWeek);
inline int VperiodYear(const _tagVperiod& p) { return p.nTime & 0xFFF; }
inline int VperiodMonth(const _tagVperiod& p) { return (p.nTime >> 12) & 0xF; }
inline int VperiodDay(const _tagVperiod& p) { return (p.nTime >> 16) & 0x1F; }
inline int VperiodHour(const _tagVperiod& p) { return (p.nTime >> 21) & 0x1F; }
inline int VperiodMinute(const _tagVperiod& p) { return (p.nTime >> 26) & 0x3F; }
/* Adds minutes through the calendar (days carry into month and year, leap
 * years counted; the weekday bit moves with the days).  Negative minutes
 * leave the time unchanged. */
void AddVperiodMinutes(_tagVperiod& period, long minutes);

/* Traffic block value of one road. */
struct ST_TMC_BLOCK {
  uint32_t nBreadth;  // low 17 bits of the road identifier
  uint32_t nRutNum;   // high 15 bits
  int32_t nValue;
};

/* What the traffic data tool (engine tool 3) offers the route settings:
 * the traffic block records of the calculation, an array the tool keeps
 * (the settings copy it).  0 when there are none. */
class ITmcBlockSource {
 public:
  virtual int GetCalcBlockData(const ST_TMC_BLOCK*& data, int& count) = 0;

 protected:
  ~ITmcBlockSource() {}
};

class CGIS_NetworkPathInfo : public CMHeapObject {
 public:
  CGIS_NetworkPathInfo();
  virtual ~CGIS_NetworkPathInfo();
  CGIS_NetworkPathInfo(const CGIS_NetworkPathInfo&) = delete;
  CGIS_NetworkPathInfo& operator=(const CGIS_NetworkPathInfo&) = delete;

  tagENROUTEPREFERENCE GetRoutePreference() const { return m_enPreference; }
  void SetRoutePreference(tagENROUTEPREFERENCE pref) { m_enPreference = pref; }
  tagENVEHICLETYPE GetVehicleType() const { return m_enVehicle; }
  void SetVehicleType(tagENVEHICLETYPE type) { m_enVehicle = type; }

  /* Type 0..4 sets that switch, 5 all of them; others are ignored. */
  void SetEviteInfo(int type, int value);
  /* The switch value; 0 for a type outside 0..4. */
  int IsEviteInfo(int type) const { return type >= 0 && type < kEviteTypeCount ? m_nEvite[type] : 0; }

  /* The user's avoid list (unsorted, duplicates kept). */
  void AddAvoidRutInfo(_tagOUID road);
  /* Removes the first entry equal to road. */
  void RemoveAtAvoidRut(_tagOUID road);
  void RemoveAllAVoidRut();
  int IsAvoidRut(_tagOUID road) const;
  int GetAvoidRutCount() const { return m_avoidList.GetCount(); }

  /* The two sorted sets (ascending by the identifier as a signed 32-bit
   * value, equal entries kept); Remove* empties a set. */
  void AddDetourAvoidRut(_tagOUID road) { InsertSorted(m_detourSet, road); }
  int IsDetourAvoidRut(_tagOUID road) const { return Contains(m_detourSet, road); }
  void RemoveDetourAvoidRut() { m_detourSet.clear(); }
  void AddRouteAvoidRut(_tagOUID road) { InsertSorted(m_routeSet, road); }
  int IsRouteAvoidRut(_tagOUID road) const { return Contains(m_routeSet, road); }
  void RemoveRouteAvoidRut() { m_routeSet.clear(); }
  const vector<int32_t>& GetDetourAvoidSet() const { return m_detourSet; }
  const vector<int32_t>& GetRouteAvoidSet() const { return m_routeSet; }

  void SetIsMultiRoutePlan(int flag) { m_bMultiRoute = flag; }
  int GetIsMultiRoutePlan() const { return m_bMultiRoute; }
  void SetDetourDis(uint32_t metres) { m_nDetourDis = metres; }
  uint32_t GetDetourDis() const { return m_nDetourDis; }

  /* The road the vehicle is on (not owned) and its direction; resets the
   * progress and drops the traffic block table. */
  void SetCFRInfo(CRutObject* road, int direction);
  CRutObject* GetCFRut() const { return m_pCFRut; }
  int GetCFDType() const { return m_nCFDirection; }
  /* What every U-turn of a route for the vehicle on its road costs more
   * (RoadCost.h: the driver drove past U-turns before); 0 unless set. */
  void SetUTurnSurcharge(uint32_t cost) { m_nUTurnSurcharge = cost; }
  uint32_t GetUTurnSurcharge() const { return m_nUTurnSurcharge; }
  /* What a turn near the start of such a route costs more (RoadCost.h:
   * the driver left routes without following them); 0 unless set. */
  void SetTurnSurcharge(uint32_t cost) { m_nTurnSurcharge = cost; }
  uint32_t GetTurnSurcharge() const { return m_nTurnSurcharge; }
  /* What setting out against the direction of travel on the current road,
   * where it is two-way, costs: the U-turn where the vehicle is, as a route
   * for a moving vehicle may ask it (RoadCost.h).  kCostPenalty unless set:
   * the vehicle is not sent back. */
  void SetBackStartCost(uint32_t cost) { m_nBackStartCost = cost; }
  uint32_t GetBackStartCost() const { return m_nBackStartCost; }
  /* Metres the vehicle covers before it can stop for a turn on a new route
   * (its driver's reaction and braking at its speed; 0 unless set).  The
   * route search marks the node ahead on the current road when it lies
   * nearer (SetUnmakeableNode): no turn is asked there, on a roundabout's
   * ring no exit (RoadCost.h). */
  void SetStartReach(double metres) {
    m_dStartReach = metres;
    m_nUnmakeableRoad = 0;
  }
  double GetStartReach() const { return m_dStartReach; }
  void SetUnmakeableNode(uint32_t road, const ST_GEO_PTXY& node) {
    m_nUnmakeableRoad = road;
    m_ptUnmakeable = node;
  }
  /* The current road's id (0: none marked) and the node ahead on it. */
  uint32_t GetUnmakeableRoad() const { return m_nUnmakeableRoad; }
  const ST_GEO_PTXY& GetUnmakeableNode() const { return m_ptUnmakeable; }

  /* Progress 0, start position and way-point count, and the local clock
   * as the start time. */
  void SetRouteStart(ST_GEO_PTXY start, int wayPointCount);
  ST_GEO_PTXY GetRouteStartPos() const { return m_ptStart; }
  _tagVperiod GetRouteStartTime() const { return m_tStart; }
  /* One step of progress: 2.5 with the multi-route flag, else 10 / (way
   * points − 1); never above 100. */
  void SetCalculateTimeSpot();
  /* The progress, truncated to whole per cent. */
  int GetCalculateTimeSpot() const { return static_cast<int>(m_fProgress.load()); }

  /* The window in which the vehicle is expected at `position`: the start
   * time plus m − k and m + k minutes, m and k from the distance band. */
  void GetCurTimeForLimit(_tagVperiod& period1, _tagVperiod& period2, ST_GEO_PTXY position) const;

  /* Traffic block value of a road, 0 when it has none (the table is
   * fetched from tool 3 on first need). */
  int GetBlockValue(_tagOUID road);
  void ReleaseTmcData();

  void SetbCalNormal(int flag) { m_bCalNormal = flag; }
  int GetbCalNormal() const { return m_bCalNormal; }

 private:
  static void InsertSorted(vector<int32_t>& set, _tagOUID road);
  static int Contains(const vector<int32_t>& set, _tagOUID road);
  void FetchTmcData();

  tagENROUTEPREFERENCE m_enPreference;
  tagENVEHICLETYPE m_enVehicle;
  int32_t m_nEvite[kEviteTypeCount];
  CMPtrList m_avoidList;  // identifiers stored in the pointer values
  vector<int32_t> m_detourSet;
  vector<int32_t> m_routeSet;
  int32_t m_bMultiRoute;
  uint32_t m_nDetourDis;
  CRutObject* m_pCFRut;
  int32_t m_nCFDirection;
  uint32_t m_nUTurnSurcharge;
  uint32_t m_nTurnSurcharge;
  uint32_t m_nBackStartCost;
  double m_dStartReach = 0.0;
  uint32_t m_nUnmakeableRoad = 0;
  ST_GEO_PTXY m_ptUnmakeable{0, 0};
  _tagVperiod m_tStart;
  ST_GEO_PTXY m_ptStart;
  std::atomic<float> m_fProgress;
  int32_t m_nWayPoints;
  ST_TMC_BLOCK* m_pTmc;
  int32_t m_nTmc;
  int32_t m_bCalNormal;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKPATHINFO_H

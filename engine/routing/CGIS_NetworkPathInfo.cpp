/*
 * CGIS_NetworkPathInfo.cpp — see sde/CGIS_NetworkPathInfo.h.
 */
#include "sde/CGIS_NetworkPathInfo.h"

#include <algorithm>
#include <cstdint>

#include "platform/Clock.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/IGIS_Tool.h"
#include "sde/RoadCost.h"

namespace sde {

namespace {

// Holds the settings and running state of a route calculation: road kinds and single roads to
// avoid, start time and place, progress, and traffic values. SetRouteStart must run before
// GetCurTimeForLimit, which turns the distance from the start into a window of likely arrival
// times. Traffic blocks are copied and sorted at the first GetBlockValue call and kept until
// SetCFRInfo or the destructor drops them. Avoided roads are stored as plain numbers in the list's
// pointer slots, so the list owns no memory behind them.
void* AsData(_tagOUID road) { return reinterpret_cast<void*>(static_cast<uintptr_t>(road.nValue)); }
uint32_t FromData(void* data) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)); }

bool IsLeap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(long year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12, as in an all-zero period, must not index the table.
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

/* Minutes m and margin k by the distance from the route start (metres). */
void TimeBand(long d, long& m, long& k) {
  // The divisors are metres per minute: 600 is 36 km/h and 1800 is 108 km/h, so longer trips
  // assume faster travel. Whole division drops part minutes.
  if (d < 10000) {
    m = d / 600, k = 10;
  } else if (d < 50000) {
    m = d / 600, k = 20;
  } else if (d < 200000) {
    m = d / 900, k = 40;
  } else if (d < 600000) {
    m = d / 1200, k = 60;
  } else {
    m = d / 1800, k = 100;
  }
}

bool TmcLess(const ST_TMC_BLOCK& a, const ST_TMC_BLOCK& b) {
  return a.nBreadth != b.nBreadth ? a.nBreadth < b.nBreadth : a.nRutNum < b.nRutNum;
}

}  // namespace

_tagVperiod PackVperiod(int year, int month, int day, int hour, int minute, int dayOfWeek) {
  _tagVperiod p;
  // From the lowest bit up: 12 bits of year, 4 of month, 5 of day, 5 of hour, 6 of minute.
  p.nTime = (static_cast<uint32_t>(year) & 0xFFF) | (static_cast<uint32_t>(month) & 0xF) << 12 |
            (static_cast<uint32_t>(day) & 0x1F) << 16 | (static_cast<uint32_t>(hour) & 0x1F) << 21 |
            (static_cast<uint32_t>(minute) & 0x3F) << 26;
  // Weekday 0 sets bit 1 and weekday 6 sets bit 7; any other value, such as -1, leaves the week
  // empty.
  p.nWeek = dayOfWeek >= 0 && dayOfWeek < 7 ? 1u << (dayOfWeek + 1) : 0u;
  return p;
}

void AddVperiodMinutes(_tagVperiod& period, long minutes) {
  // Time only moves forward; zero or negative minutes leave the period as it is, which
  // GetCurTimeForLimit relies on.
  if (minutes <= 0) return;
  long year = VperiodYear(period);
  int month = VperiodMonth(period);
  long day = VperiodDay(period);
  const long total = VperiodHour(period) * 60L + VperiodMinute(period) + minutes;
  long days = total / (24 * 60);
  const long inDay = total % (24 * 60);
  // Days carry through the calendar: month lengths, leap years, the year.
  const long dayCarry = days;
  day += days;
  // Adding 20 minutes to 31 December 2023, 23:50 gives 1450 minutes, so one day and 10 minutes;
  // day 32 becomes 1 January 2024, 00:10.
  while (day > DaysInMonth(year, month)) {
    day -= DaysInMonth(year, month);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  uint32_t weekBits = period.nWeek & 0xFE;
  int dayOfWeek = -1;
  for (int i = 0; i < 7; ++i)
    if (weekBits & (1u << (i + 1))) dayOfWeek = i;
  _tagVperiod out = PackVperiod(static_cast<int>(year), month, static_cast<int>(day), static_cast<int>(inDay / 60),
                                static_cast<int>(inDay % 60), -1);
  out.nWeek = period.nWeek & ~0xFEu;
  // The weekday wraps after seven: weekday 6 plus one day gives 0, which is bit 1. Week bits
  // outside 0xFE were carried over unchanged above.
  if (dayOfWeek >= 0) out.nWeek |= 1u << ((dayOfWeek + dayCarry) % 7 + 1);
  period = out;
}

CGIS_NetworkPathInfo::CGIS_NetworkPathInfo()
    : m_enPreference(EN_RUTPREF_FASTEST),
      m_enVehicle(EN_VEHICLE_CAR),
      m_nEvite(),
      m_avoidList(10),
      m_bMultiRoute(0),
      m_nDetourDis(1000),
      m_pCFRut(nullptr),
      m_nCFDirection(3),
      m_nUTurnSurcharge(0),
      m_nTurnSurcharge(0),
      m_nBackStartCost(kCostPenalty),
      m_tStart{0, 0},
      m_ptStart{0, 0},
      m_fProgress(0.0f),
      m_nWayPoints(2),
      m_pTmc(nullptr),
      m_nTmc(0),
      m_bCalNormal(0) {
  m_detourSet.set_step(1000);
  m_routeSet.set_step(1000);
}

CGIS_NetworkPathInfo::~CGIS_NetworkPathInfo() { ReleaseTmcData(); }

void CGIS_NetworkPathInfo::SetEviteInfo(int type, int value) {
  if (type == EN_EVITE_ALL) {
    for (int i = 0; i < kEviteTypeCount; ++i) m_nEvite[i] = value;
  } else if (type >= 0 && type < kEviteTypeCount) {
    m_nEvite[type] = value;
  }
}

void CGIS_NetworkPathInfo::AddAvoidRutInfo(_tagOUID road) { m_avoidList.AddTail(AsData(road)); }

void CGIS_NetworkPathInfo::RemoveAtAvoidRut(_tagOUID road) {
  for (MPOSITION pos = m_avoidList.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    // GetNext moves pos on, so the matching position has to be kept in at. Only the first match is
    // removed; a road added twice stays avoided.
    if (FromData(m_avoidList.GetNext(pos)) == road.nValue) {
      m_avoidList.RemoveAt(at);
      return;
    }
  }
}

void CGIS_NetworkPathInfo::RemoveAllAVoidRut() { m_avoidList.RemoveAll(); }

int CGIS_NetworkPathInfo::IsAvoidRut(_tagOUID road) const {
  for (MPOSITION pos = m_avoidList.GetHeadPosition(); pos;)
    if (FromData(m_avoidList.GetNext(pos)) == road.nValue) return 1;
  return 0;
}

void CGIS_NetworkPathInfo::InsertSorted(vector<int32_t>& set, _tagOUID road) {
  const int32_t value = static_cast<int32_t>(road.nValue);
  // Kept as an index, since push_back may move the storage. Values compare as signed here and in
  // Contains, and both must agree for the binary search to work.
  const size_t at = static_cast<size_t>(std::lower_bound(set.begin(), set.end(), value) - set.begin());
  if (!set.push_back(value)) return;
  for (size_t i = set.size() - 1; i > at; --i) set[i] = set[i - 1];
  set[at] = value;
}

int CGIS_NetworkPathInfo::Contains(const vector<int32_t>& set, _tagOUID road) {
  return std::binary_search(set.begin(), set.end(), static_cast<int32_t>(road.nValue)) ? 1 : 0;
}

void CGIS_NetworkPathInfo::SetCFRInfo(CRutObject* road, int direction) {
  m_pCFRut = road;
  m_nCFDirection = direction;
  m_fProgress = 0.0f;
  ReleaseTmcData();
}

void CGIS_NetworkPathInfo::SetRouteStart(ST_GEO_PTXY start, int wayPointCount) {
  m_fProgress = 0.0f;
  m_ptStart = start;
  m_nWayPoints = wayPointCount;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  m_tStart = PackVperiod(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wDayOfWeek);
}

void CGIS_NetworkPathInfo::SetCalculateTimeSpot() {
  // Worked out in a local and stored once, so a reader of m_fProgress never sees a value above the
  // cap. With three way points each call adds 5.
  float progress = m_fProgress.load();
  if (m_bMultiRoute)
    progress += 2.5f;
  else
    progress += 10.0f / static_cast<float>(m_nWayPoints - 1);  // one way point: +inf, held at 100
  if (!(progress <= 100.0f)) progress = 100.0f;
  m_fProgress = progress;
}

void CGIS_NetworkPathInfo::GetCurTimeForLimit(_tagVperiod& period1, _tagVperiod& period2,
                                              ST_GEO_PTXY position) const {
  const long d = static_cast<long>(CalcDist(m_ptStart.x, m_ptStart.y, position.x, position.y));
  long m = 0;
  long k = 0;
  TimeBand(d, m, k);
  period1 = m_tStart;
  period2 = m_tStart;
  // At 30000 m, m is 50 and k is 20, so the window runs from 30 to 70 minutes after the start. At
  // 3000 m, m - k is -5 and period1 stays at the start time.
  AddVperiodMinutes(period1, m - k);
  AddVperiodMinutes(period2, m + k);
}

void CGIS_NetworkPathInfo::FetchTmcData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  IGIS_Tool* tool = control ? control->GetSysTool(EN_TOOL_TMC) : nullptr;
  ITmcBlockSource* source = dynamic_cast<ITmcBlockSource*>(tool);
  const ST_TMC_BLOCK* data = nullptr;
  int count = 0;
  if (!source || !source->GetCalcBlockData(data, count) || !data || count <= 0) return;
  m_pTmc = static_cast<ST_TMC_BLOCK*>(EngineHeapAlloc(static_cast<size_t>(count) * sizeof(ST_TMC_BLOCK)));
  if (!m_pTmc) return;
  // The source's data is read-only, so sorting needs a copy of its own; GetBlockValue searches it
  // by the same order.
  std::copy(data, data + count, m_pTmc);
  std::sort(m_pTmc, m_pTmc + count, TmcLess);
  m_nTmc = count;
}

int CGIS_NetworkPathInfo::GetBlockValue(_tagOUID road) {
  if (!m_pTmc) FetchTmcData();
  if (!m_pTmc) return 0;
  // The low 17 bits of the road value and the 15 bits above them form the key. No data and no
  // matching block both give 0.
  const ST_TMC_BLOCK key = {road.nValue & 0x1FFFFu, road.nValue >> 17, 0};
  const ST_TMC_BLOCK* end = m_pTmc + m_nTmc;
  const ST_TMC_BLOCK* it = std::lower_bound(static_cast<const ST_TMC_BLOCK*>(m_pTmc), end, key, TmcLess);
  return it != end && !TmcLess(key, *it) ? it->nValue : 0;
}

void CGIS_NetworkPathInfo::ReleaseTmcData() {
  EngineHeapFree(m_pTmc);
  m_pTmc = nullptr;
  m_nTmc = 0;
}

}  // namespace sde

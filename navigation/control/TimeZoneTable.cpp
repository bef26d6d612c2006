/*
 * TimeZoneTable.cpp — the zone table of the time setting.  Rule dates are
 * day-of-week-in-month rules: month, day of week (0 Sunday), occurrence
 * (5 = last), hour; month 0 means no daylight saving.  Every zone has a
 * standard bias of 0 and a daylight bias of −60.
 */
#include "TimeZoneTable.h"

#include <cwchar>

namespace {

// Holds a fixed list of time zones and turns one entry, chosen by index, into the Windows
// TIME_ZONE_INFORMATION structure. GetTimeZoneRecord checks the index, copies bias and names, and
// has RuleDate convert both changeover rules. The data is constant, so there is no state and no
// order of calls to keep.
struct Rule {
  WORD month, dayOfWeek, occurrence, hour;
};

struct Zone {
  // Minutes to add to local time to get UTC, so zones east of Greenwich are negative: GMT+08:00 is
  // -480.
  LONG bias;
  const wchar_t* standardName;
  Rule standard;
  const wchar_t* daylightName;
  Rule daylight;
};

// Used for both dates of a zone, since Windows expects either both changeovers or none.
const Rule kNone = {0, 0, 0, 0};

// The position is the index callers pass, so rows must not be reordered: 0 to 13 run from GMT to
// GMT+13:00, 14 to 25 from GMT-01:00 to GMT-12:00. {10, 0, 5, 2} reads as the last Sunday of
// October at 2:00. The return to standard time is given in daylight time, so in the first row 2:00
// in October and 1:00 in March are both 1:00 UTC.
const Zone kZones[kTimeZoneCount] = {
    {0, L"(GMT) 格林威治平时标准时间", {10, 0, 5, 2}, L"(GMT) 格林威治平时夏季时间", {3, 0, 5, 1}},
    {-60, L"(GMT+01:00)西欧标准时间", {10, 0, 5, 3}, L"(GMT+01:00)西欧夏季时间", {3, 0, 5, 2}},
    {-120, L"(GMT+02:00)东欧标准时间", {10, 0, 5, 1}, L"(GMT+02:00)东欧夏季时间", {3, 0, 5, 0}},
    {-180, L"(GMT+03:00)阿拉伯标准时间", {10, 0, 1, 4}, L"(GMT+03:00)阿拉伯夏季时间", {4, 0, 1, 3}},
    {-240, L"(GMT+04:00)阿拉伯半岛标准时间", kNone, L"(GMT+04:00)阿拉伯半岛夏季时间", kNone},
    {-300, L"(GMT+05:00)叶卡捷琳堡标准时间", {10, 0, 5, 3}, L"(GMT+05:00)叶卡捷琳堡夏季时间", {3, 0, 5, 2}},
    {-360, L"(GMT+06:00)中亚北部标准时间", {10, 0, 5, 3}, L"(GMT+06:00)中亚北部夏季时间", {3, 0, 5, 2}},
    {-420, L"(GMT+07:00)北亚标准时间", {10, 0, 5, 3}, L"(GMT+07:00)北亚夏季时间", {3, 0, 5, 2}},
    {-480, L"(GMT+08:00)中国标准时间", kNone, L"(GMT+08:00)中国夏季时间", kNone},
    {-540, L"(GMT+09:00)东京标准时间", kNone, L"(GMT+09:00)东京夏季时间", kNone},
    {-600, L"(GMT+10:00)澳大利亚东部标准时间", kNone, L"(GMT+10:00)澳大利亚东部夏季时间", kNone},
    {-660, L"(GMT+11:00)太平洋中部标准时间", kNone, L"(GMT+11:00)太平洋中部夏季时间", kNone},
    {-720, L"(GMT+12:00)富士标准时间", kNone, L"(GMT+12:00)富士夏季时间", kNone},
    {-780, L"(GMT+13:00)汤加标准时间", kNone, L"(GMT+13:00)汤加夏季时间", kNone},
    {60, L"(GMT-01:00)佛得角群岛标准时间", kNone, L"(GMT-01:00)佛得角群岛夏季时间", kNone},
    {120, L"(GMT-02:00)中大西洋标准时间", {9, 0, 5, 2}, L"(GMT-02:00)中大西洋夏季时间", {3, 0, 5, 2}},
    {180, L"(GMT-03:00)格陵兰东部标准时间", {10, 0, 5, 2}, L"(GMT-03:00)格陵兰东部夏季时间", {4, 0, 1, 2}},
    {240, L"(GMT-04:00)大西洋标准时间", {10, 0, 5, 2}, L"(GMT-04:00)大西洋夏季时间", {4, 0, 1, 2}},
    {300, L"(GMT-05:00)东部标准时间", {10, 0, 5, 2}, L"(GMT-05:00)东部夏季时间", {4, 0, 1, 2}},
    {360, L"(GMT-06:00)墨西哥标准时间", {9, 0, 5, 2}, L"(GMT-06:00)墨西哥夏季时间", {5, 0, 1, 2}},
    {420, L"(GMT-07:00)墨西哥标准时间 2", {9, 0, 5, 2}, L"(GMT-07:00)墨西哥夏季时间 2", {5, 0, 1, 2}},
    {480, L"(GMT-08:00)太平洋标准时间", {10, 0, 5, 2}, L"(GMT-08:00)太平洋夏季时间", {4, 0, 1, 2}},
    {540, L"(GMT-09:00)阿拉斯加标准时间", {10, 0, 5, 2}, L"(GMT-09:00)阿拉斯加夏季时间", {4, 0, 1, 2}},
    {600, L"(GMT-10:00)夏威夷标准时间", kNone, L"(GMT-10:00)夏威夷夏季时间", kNone},
    {660, L"(GMT-11:00)萨摩亚群岛标准时间", kNone, L"(GMT-11:00)萨摩亚群岛夏季时间", kNone},
    {720, L"(GMT-12:00)日界线标准时间", kNone, L"(GMT-12:00)日界线夏季时间", kNone},
};

SYSTEMTIME RuleDate(const Rule& r) {
  // The year stays 0, which tells Windows to read wDay as the occurrence in the month and to
  // repeat the rule every year.
  SYSTEMTIME st = {};
  st.wMonth = r.month;
  st.wDayOfWeek = r.dayOfWeek;
  st.wDay = r.occurrence;
  st.wHour = r.hour;
  return st;
}

}  // namespace

// An index out of range returns false and leaves zone untouched.
bool GetTimeZoneRecord(int index, TIME_ZONE_INFORMATION& zone) {
  if (index < 0 || index >= kTimeZoneCount) return false;
  const Zone& z = kZones[index];
  // Clearing the record first also supplies the final zero of the 32-character names, because
  // wcsncpy adds none when it copies all 31 characters.
  zone = TIME_ZONE_INFORMATION{};
  zone.Bias = z.bias;
  std::wcsncpy(zone.StandardName, z.standardName, 31);
  zone.StandardDate = RuleDate(z.standard);
  zone.StandardBias = 0;
  std::wcsncpy(zone.DaylightName, z.daylightName, 31);
  zone.DaylightDate = RuleDate(z.daylight);
  // Added to the bias while daylight time is in force: -60 and -60 give -120, two hours ahead of
  // UTC. Zones with month 0 carry it too but have no date on which it would start.
  zone.DaylightBias = -60;
  return true;
}

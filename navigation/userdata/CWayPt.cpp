/*
 * CWayPt.cpp — waypoints (name split, time from the note) and alarm points.
 */
#include "CWayPt.h"

#include <cwchar>

#include "CTime64.h"
#include "platform/Clock.h"

namespace {

const sde::ST_GEO_FONT kWaypointFont = {0x804000, 0xFFFFFF, 18, 32};

// Trailing digits read for the name number: more would not fit an int.
constexpr size_t kMaxNumberDigits = 8;

}  // namespace

CWayPt::CWayPt() : m_altitude(0.0), m_distance(0.0), m_time(0), m_precision(0.0), m_nameNumber(-1) {
  SetId(-1);
  SetName(L"wpt");
  SetIcon(0);
  SetPoiAlarmRadius(0);
  SetDescribe(L"");
  SetFont(&kWaypointFont);
  m_resIcon = kDefaultResIcon;
  m_nameText.clear();
  m_nameNumber = -1;
}

CWayPt::~CWayPt() = default;

// A plain new point part (no font of its own), then assignment.
CWayPt::CWayPt(const CWayPt& other)
    : CGeoPt(), m_altitude(0.0), m_distance(0.0), m_time(0), m_precision(0.0), m_nameNumber(-1) {
  *this = other;
}

CWayPt& CWayPt::operator=(const CWayPt& other) {
  if (this == &other) return *this;
  SetId(other.GetId());
  m_resIcon = other.KnownResIcon();
  SetName(other.GetName());
  SetDescribe(other.GetDescribe());
  if (other.m_pFont) SetFont(other.m_pFont);
  SetPoint(other.GetPoint());
  SetIcon(other.GetIcon());
  SetPoiAlarmRadius(const_cast<CWayPt&>(other).GetPoiAlarmRadius());  // the getter changes nothing
  m_note = other.m_note;
  m_time = other.GetTime();
  m_precision = other.m_precision;
  m_latitude = other.m_latitude;
  m_longitude = other.m_longitude;
  m_altitude = other.m_altitude;
  m_distance = other.m_distance;
  return *this;
}

void CWayPt::SetName(const wchar_t* name) {
  const std::wstring text = name ? name : L"";
  m_nameText.clear();
  m_nameNumber = -1;
  sde::CGIS_BaseFea::SetName(text.c_str());
  if (text.empty()) return;
  size_t digitsAt = text.size();
  while (digitsAt > 0 && text[digitsAt - 1] >= L'0' && text[digitsAt - 1] <= L'9') --digitsAt;
  const size_t k = text.size() - digitsAt;
  if (k == 0) {
    m_nameText = text;
    return;
  }
  int n = 0;
  for (size_t i = 0; i < k && i < kMaxNumberDigits; ++i) n = n * 10 + (text[digitsAt + i] - L'0');
  m_nameNumber = n + 1;
  m_nameText = text.substr(0, digitsAt);
}

int CWayPt::GetTime() const {
  if (m_time != 0 || m_note.empty()) return m_time;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::swscanf(m_note.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d", &year, &month, &day, &hour, &minute,
               &second);
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  FILETIME localFile;
  FILETIME utcFile;
  SYSTEMTIME utc;
  if (year <= 0 || month <= 0 || day <= 0 || hour < 0 || minute < 0 || second < 0) return 0;
  if (!SystemTimeToFileTime(&local, &localFile) || !LocalFileTimeToFileTime(&localFile, &utcFile) ||
      !FileTimeToSystemTime(&utcFile, &utc)) {
    return 0;
  }
  time_t seconds = 0;
  if (SystemTimeToTimet(utc, &seconds) < 0) return 0;
  return static_cast<int>(seconds);
}

// ---- CAlarmPt ------------------------------------------------------------------

CAlarmPt::CAlarmPt() : m_extra(-1.0) {}

CAlarmPt::~CAlarmPt() = default;

CAlarmPt::CAlarmPt(const CAlarmPt& other) : CWayPt(other), m_extra(other.m_extra) {}

CAlarmPt& CAlarmPt::operator=(const CAlarmPt& other) {
  if (this == &other) return *this;
  CWayPt::operator=(other);
  m_extra = other.m_extra;
  return *this;
}

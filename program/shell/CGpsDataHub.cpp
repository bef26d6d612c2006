/*
 * CGpsDataHub.cpp — see CGpsDataHub.h.
 */
#include "CGpsDataHub.h"

#include <cstring>

#include "CControlCenter.h"
#include "CGeoPt.h"
#include "CTime64.h"
#include "CoordTransform.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "platform/Clock.h"

namespace {

// Turns each record of the receiver into the state the rest of the program reads. Update
// normalises the fix mode, chooses the course source, puts in the altitude, refreshes the display
// record and the clock, and notifies the observers last, so that they see finished state. The raw
// record follows each reading, while the display record keeps its position through a loss of fix
// and is stored when the hub is released, to serve as a later start position.
constexpr double kBuiltInLatitude = 39.9811111;
constexpr double kBuiltInLongitude = 116.504722;
constexpr int kGpsModeOff = 5;
constexpr int kGpsModeSimulation = 4;

CGpsDataHub* s_hub = nullptr;
CGpsDataHub::HeadingFn s_heading = nullptr;
CGpsDataHub::AltitudeFn s_altitude = nullptr;

int LibraryReadFix(GPSInfo& info) { return ReadGPS(info); }
int LibrarySystemMask() { return GetLocationSystemMask(); }

CGpsDataHub::ReadFixFn s_readFix = &LibraryReadFix;
CGpsDataHub::SystemMaskFn s_systemMask = &LibrarySystemMask;

int GpsMode() {
  enSystemGPSMode mode{};
  CControlCenter::Instance()->GetSystemGPSMode(mode);
  return static_cast<int>(mode);
}

bool HasFixMode(int mode) { return mode == 2 || mode == 3; }

}  // namespace

void CGpsDataHub::SetCompassProvider(HeadingFn fn) { s_heading = fn; }
void CGpsDataHub::SetBaroProvider(AltitudeFn fn) { s_altitude = fn; }
void CGpsDataHub::SetReceiver(ReadFixFn read, SystemMaskFn mask) {
  // Each argument falls back to the library on its own, so a null mask with a custom reader mixes
  // the two.
  s_readFix = read ? read : &LibraryReadFix;
  s_systemMask = mask ? mask : &LibrarySystemMask;
}

int CGpsDataHub::SystemMask() { return s_systemMask(); }

CGpsDataHub* CGpsDataHub::Instance() {
  if (!s_hub) s_hub = new CGpsDataHub();
  return s_hub;
}

void ReleaseGpsDataHub() {
  delete s_hub;
  s_hub = nullptr;
}

CGpsDataHub::CGpsDataHub() {
  double latitude = kBuiltInLatitude, longitude = kBuiltInLongitude;
  CControlCenter* settings = CControlCenter::Instance();
  double lon = 0, lat = 0;
  if (settings->GetDefaultPos(lon, lat)) {
    latitude = lat;
    longitude = lon;
  }
  // Later sources override earlier ones: the built-in position, the default, then the last stored
  // one.
  if (settings->GetLastPos(lat, lon)) {
    latitude = lat;
    longitude = lon;
  }
  GPSClear(m_raw);
  std::memset(&m_display, 0, sizeof m_display);
  m_display.info.latitude = latitude;
  m_display.info.longitude = longitude;
  m_raw.fixMode = 1;
  // The first position the program knows fixes the local grid's meridian.
  SetLocalGridOrigin(longitude);
  m_pPosition = new CGeoPt();
  LoadCompassSwitch();
}

CGpsDataHub::~CGpsDataHub() {
  // The settings are used here, so they must still be available when the hub is released.
  CControlCenter::Instance()->SetLastPos(m_display.info.latitude, m_display.info.longitude);
  delete m_pPosition;
}

void CGpsDataHub::LoadCompassSwitch() {
  CControlCenter* settings = CControlCenter::Instance();
  settings->GetCompassSwitchSpeed(m_nSwitchSpeed);
  settings->GetCompassSwitchTime(m_nSwitchTime);
}

bool CGpsDataHub::IsGpsOn() { return GpsMode() != kGpsModeOff; }

float CGpsDataHub::CompassCourse() {
  float heading = 0;
  return s_heading && s_heading(heading) ? heading : 0.0f;
}

// The call itself switches the source, and a mixed history keeps the current one. At a threshold
// of 10 km/h, 3 m/s gives 10.8 and counts as fast, 2.5 m/s gives 9 and counts as slow.
bool CGpsDataHub::UseCompassHeading() {
  // A reduced model ignores the settings: 1 km/h here and three entries in Update.
  const double threshold = IsReducedModel() ? 1.0 : m_nSwitchSpeed;
  if (m_bCompassCourse) {
    for (float s : m_speeds) {
      if (s * 3.6 < threshold) return true;
    }
    m_bCompassCourse = 0;
    return false;
  }
  for (float s : m_speeds) {
    if (s * 3.6 >= threshold) return false;
  }
  m_bCompassCourse = 1;
  return true;
}

void CGpsDataHub::Update() {
  s_readFix(m_raw);

  int& mode = m_raw.fixMode;
  // Quality 0 voids a fix except in simulation. This comes first because the steps below branch on
  // the mode.
  if (mode < 1 || mode > 5 || (m_raw.fixQuality == 0 && mode != kGpsModeSimulation)) mode = 1;
  // The 0 enters the speed history, so updates without a fix pull the course towards the compass.
  if (mode == 1) m_raw.speed = 0;

  m_speeds.push_back(m_raw.speed);
  const size_t n = static_cast<size_t>(IsReducedModel() ? 3 : (m_nSwitchTime > 0 ? m_nSwitchTime : 0));
  if (m_speeds.size() > n) m_speeds.pop_front();

  // Saved before the compass value can overwrite it in the record.
  m_receiverCourse = m_raw.course;
  if (UseCompassHeading()) m_raw.course = CompassCourse();

  float altitude = 0;
  if (s_altitude && s_altitude(altitude)) m_raw.altitude = altitude;

  if (mode == 1) {
    // Position, altitude and time stay those of the last fix.
    m_display.info.fixMode = 1;
    m_display.info.fixQuality = 0;
    m_display.info.horizontalAccuracy = 0;
    m_display.info.course = m_raw.course;
  } else {
    CopyFix(m_raw, m_display.info);
    m_display.valid = 1;
  }

  // Must run before m_bFixHeld is updated: UpdateClock reads it as the state of the previous
  // update to recognise a new acquisition.
  UpdateClock(m_raw);

  m_bPositionCurrent = 0;
  if (mode == 1) {
    m_bFixHeld = 0;
    Notify(kNotifyNoFix, nullptr);
  } else {
    m_bFixHeld = 1;
    Notify(kNotifyFix, nullptr);
  }
}

bool CGpsDataHub::IsValidFixTime(const GPSTm& utc) {
  if (utc.tm_year < 2012 || utc.tm_year > 2099) return false;
  SYSTEMTIME st;
  std::memset(&st, 0, sizeof st);
  struct tm t = GPSTmToTm(utc);
  tm2SystemTime(t, st);
  FILETIME checked;
  // Refuses month 13, day 31 of a 30-day month, hour 25 and the like.
  return SystemTimeToFileTime(&st, &checked) != FALSE;
}

bool CGpsDataHub::SetClockFrom(const GPSTm& utc) {
  if (!IsValidFixTime(utc)) return false;
  SYSTEMTIME st;
  std::memset(&st, 0, sizeof st);
  struct tm t = GPSTmToTm(utc);
  tm2SystemTime(t, st);
  return SetSystemTime(&st) != FALSE;
}

void CGpsDataHub::UpdateClock(const GPSInfo& fix) {
  const GPSTm& utc = fix.utc;
  const bool dated = utc.tm_year != 0;
  if (!m_bClockSettled) {
    // A damaged date is no date: the first-date check waits for a good one.
    if (dated && !m_bDateSeen && IsValidFixTime(utc)) {
      m_bDateSeen = 1;
      SYSTEMTIME now;
      GetSystemTime(&now);
      // The first good date corrects only a clock that stands before 2012.
      if (now.wYear < 2012) SetClockFrom(utc);
    }
    if (dated && !m_bSatelliteDate && fix.gps.usedCount > 0 && SetClockFrom(utc)) m_bSatelliteDate = 1;
    // An acquisition whose record had no good time is taken at the next
    // good one, so the minute check never runs on a stale time.
    if (HasFixMode(fix.fixMode) && (!m_bFixHeld || !m_bAcquired)) {
      m_bAcquired = SetClockFrom(utc) ? 1 : 0;
      if (m_bAcquired) m_acquisition = utc;
    }
    if (m_bFixHeld && m_bAcquired) {
      // Waits out the acquisition minute and the one after it: acquired at minute 59, minutes 59
      // and 0 do nothing, and minute 1 sets the clock and ends this stage.
      const int minute = utc.tm_min, first = m_acquisition.tm_min;
      const int second = first == 59 ? 0 : first + 1;
      if (minute != first && minute != second && SetClockFrom(utc)) {
        m_bClockSettled = 1;
        m_nUpdates = 0;
      }
    }
  }
  // Once the count is full, each update tries again until a mode 2 or 3 fix with a valid time sets
  // the clock.
  if (m_nUpdates < kClockPeriod) {
    ++m_nUpdates;
  } else if (HasFixMode(fix.fixMode) && SetClockFrom(utc)) {
    m_nUpdates = 0;
  }
}

const ST_DisplayFix& CGpsDataHub::GetDisplayFix() {
  // Worked out at each call, as the mode setting can change between updates.
  m_display.valid = IsGpsOn() && m_bFixHeld ? 1 : 0;
  return m_display;
}

const GPSInfo& CGpsDataHub::GetFix() {
  if (GpsMode() == kGpsModeOff) {
    GPSClear(m_raw);
    m_raw.fixMode = 1;
    m_raw.course = CompassCourse();
    return m_raw;
  }
  const int mask = s_systemMask();
  const bool gps = mask & 1, beidou = mask & 2;
  if (gps && !beidou) std::memset(&m_raw.beidou, 0, sizeof m_raw.beidou);
  // With both bits or neither set, both groups stay. Clearing works on m_raw itself, so a group
  // stays empty until the next Update.
  if (!gps && beidou && GpsMode() != kGpsModeSimulation) std::memset(&m_raw.gps, 0, sizeof m_raw.gps);
  return m_raw;
}

bool CGpsDataHub::GetPosition(sde::ST_GEO_PTXY& out) {
  if (!m_bPositionCurrent) {
    // Converted at most once per update; Update clears the flag.
    m_pPosition->SetGpsPos(m_display.info.latitude, m_display.info.longitude, true);
    m_bPositionCurrent = 1;
  }
  out = m_pPosition->GetPoint();
  return IsGpsOn() && m_bFixHeld;
}

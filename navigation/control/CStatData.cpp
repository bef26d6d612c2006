/*
 * CStatData.cpp — trip statistics and State.ini.
 */
#include "CStatData.h"

#include "CTime64.h"
#include "GisCalc.h"
#include "platform/Clock.h"

namespace {

const int32_t kDefaultLongitude = 11649932;
const int32_t kDefaultLatitude = 3997504;
const wchar_t kStat[] = L"StatData";

// GetSystemTime delivers UTC, so a change of the time zone does not look like a jump of the clock.
int64_t UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return SystemTimeToTimet(now, nullptr);
}

}  // namespace

CStatData* CStatData::s_instance = nullptr;

CStatData* CStatData::Instance() {
  if (!s_instance) s_instance = new CStatData();
  return s_instance;
}

void CStatData::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CStatData::CStatData()
    : m_journey(0),
      m_runTime(0),
      m_startTime(0),
      m_aveSpeed(0),
      m_totalAveSpeed(0),
      m_lastTime(0),
      m_totalTime(0),
      m_stopTime(0),
      m_maxSpeed(0),
      m_minStep(5),
      m_clockRef(0),
      m_ini(nullptr),
      m_realLongitude(kDefaultLongitude),
      m_realLatitude(kDefaultLatitude),
      m_realAngle(0),
      m_lastPos{0, 0},
      m_samples(0) {}

// Without Init there is no ini object and nothing is written, so an unused instance cannot
// overwrite a stored file with zeros.
CStatData::~CStatData() {
  if (m_ini) {
    UnInit();
    delete m_ini;
  }
}

// Clears the counters before loading, so a second call does not mix old and new values. A null
// folder counts as empty text. Always returns 1, even when no file could be opened and the
// statistics start from zero.
int CStatData::Init(const wchar_t* folder) {
  m_path = std::wstring(folder ? folder : L"") + L"\\State.ini";
  m_journey = 0;
  m_runTime = m_startTime = m_totalTime = m_lastTime = m_stopTime = 0;
  m_lastPos = {0, 0};
  m_maxSpeed = m_aveSpeed = m_totalAveSpeed = 0;
  m_realLongitude = kDefaultLongitude;
  m_realLatitude = kDefaultLatitude;
  m_realAngle = 0;
  m_samples = 0;
  m_clockRef = UtcNow();
  if (!LoadData()) ResetStatData();
  return 1;
}

int CStatData::UnInit() { return SaveData(); }

int CStatData::LoadData() {
  if (!m_ini) m_ini = new CIniFile();
  // Mode 1 is tried only after mode 3 has failed. If both fail the ini object still exists, so a
  // later SaveData goes ahead.
  if (!m_ini->Load(m_path.c_str(), 3) && !m_ini->Load(m_path.c_str(), 1)) return 0;
  // The file holds plain ints, so the 64-bit counters are read through an int, just as SaveData
  // narrows them.
  auto getInt64 = [&](const wchar_t* section, const wchar_t* key, int64_t& field) {
    int v = 0;
    m_ini->GetInt(section, key, v);
    field = v;
  };
  auto getInt32 = [&](const wchar_t* section, const wchar_t* key, int32_t& field) {
    int v = 0;
    m_ini->GetInt(section, key, v);
    field = v;
  };
  auto getDouble = [&](const wchar_t* key, double& field) {
    float v = 0;
    field = m_ini->GetFloat(kStat, key, v) ? v : 0.0;
  };
  getDouble(L"Journey", m_journey);
  getInt64(kStat, L"RunTime", m_runTime);
  // A file without a start (a freshly created one) starts the statistics now.
  int start = 0;
  // The stored start is taken when the key can be read, otherwise the present time.
  m_startTime = m_ini->GetInt(kStat, L"StartTime", start) ? start : UtcNow();
  getInt32(kStat, L"LastXY-X", m_lastPos.x);
  getInt32(kStat, L"LastXY-Y", m_lastPos.y);
  getInt64(kStat, L"LastTime", m_lastTime);
  getInt64(kStat, L"TotalTime", m_totalTime);
  getInt64(kStat, L"StopTime", m_stopTime);
  getDouble(L"MaxSpeed", m_maxSpeed);
  getDouble(L"TotalAveSpeed", m_totalAveSpeed);
  getDouble(L"AveSpeed", m_aveSpeed);
  // A file without the minimum step (a freshly created one) keeps 5 m.
  int minStep = 5;
  m_ini->GetInt(L"Condition", L"RunDis", minStep);
  m_minStep = minStep;
  getInt32(L"RealTimeData", L"RealTime_Longitude", m_realLongitude);
  // SaveData writes the key with this same spelling; changing it on one side alone would lose the
  // stored latitude.
  getInt32(L"RealTimeData", L"RealTime_Latitue", m_realLatitude);
  int angle = 0;
  m_ini->GetInt(L"RealTimeData", L"RealTime_Angle", angle);
  m_realAngle = angle;
  return 1;
}

// Starts the trip again from now. The minimum step is a setting and not a count, so it is kept.
void CStatData::ResetStatData() {
  m_aveSpeed = 0;
  m_journey = 0;
  m_runTime = 0;
  m_startTime = UtcNow();
  m_lastPos = {0, 0};
  m_totalTime = m_lastTime = m_stopTime = 0;
  m_maxSpeed = 0;
  m_totalAveSpeed = 0;
  m_realLongitude = kDefaultLongitude;
  m_realLatitude = kDefaultLatitude;
  m_realAngle = 0;
}

// Returns 0 before the first load, otherwise the result of Flush. The setters fill the ini object,
// so Flush has to come last.
int CStatData::SaveData() {
  if (!m_ini) return 0;
  auto i32 = [](int64_t v) { return static_cast<int>(static_cast<int32_t>(v)); };
  m_ini->SetFloat(kStat, L"Journey", static_cast<float>(m_journey));
  m_ini->SetInt(kStat, L"RunTime", i32(m_runTime));
  m_ini->SetInt(kStat, L"StartTime", i32(m_startTime));
  m_ini->SetInt(kStat, L"LastXY-X", m_lastPos.x);
  m_ini->SetInt(kStat, L"LastXY-Y", m_lastPos.y);
  m_ini->SetInt(kStat, L"LastTime", i32(m_lastTime));
  m_ini->SetInt(kStat, L"TotalTime", i32(m_totalTime));
  m_ini->SetInt(kStat, L"StopTime", i32(m_stopTime));
  m_ini->SetFloat(kStat, L"MaxSpeed", static_cast<float>(m_maxSpeed));
  m_ini->SetFloat(kStat, L"TotalAveSpeed", static_cast<float>(m_totalAveSpeed));
  m_ini->SetFloat(kStat, L"AveSpeed", static_cast<float>(m_aveSpeed));
  m_ini->SetInt(L"Condition", L"RunDis", m_minStep);
  m_ini->SetInt(L"RealTimeData", L"RealTime_Longitude", m_realLongitude);
  m_ini->SetInt(L"RealTimeData", L"RealTime_Latitue", m_realLatitude);
  m_ini->SetInt(L"RealTimeData", L"RealTime_Angle", m_realAngle);
  return m_ini->Flush();
}

// Adds the time since the previous fix either to running or to stop time, depending on the
// distance moved. With a minimum step of 5, a fix one second later and 12 m away adds 12 to the
// journey and 1 to the running time; one 3 m away adds 1 to the stop time only.
void CStatData::NewPos(sde::ST_GEO_PTXY position, SYSTEMTIME time) {
  if (position.x == 0 && position.y == 0) return;
  if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31) return;
  const int64_t t = SystemTimeToTimet(time, nullptr);
  if (t < 0) return;  // fields that form no date
  const int64_t dt = t - m_lastTime;
  // After Init or a reset m_lastTime can be 0, which makes dt huge, so the first fix lands here
  // and is not measured from position 0, 0.
  if (dt >= 10 || dt < 0) {
    // A gap, or the clock went back: a new segment, nothing counted.
    m_lastTime = t;
    m_lastPos = position;
    return;
  }
  const double d = GisCalcDist(position.x, position.y, m_lastPos.x, m_lastPos.y);
  if (d >= m_minStep) {
    m_journey += d;
    m_runTime += dt;
    // Plausibility: only against a maximum that has been set.
    if (m_maxSpeed > 0 && m_runTime > 0 && m_journey / m_runTime > m_maxSpeed) m_journey -= d;
  } else {
    m_stopTime += dt;
  }
  m_lastTime = t;
  m_lastPos = position;
  m_realLongitude = position.x;
  m_realLatitude = position.y;
  if (m_runTime > 0) m_aveSpeed = m_journey / m_runTime;
  // The total includes stops: 900 m in 60 s of running and 30 s of stopping give an average of 15
  // and a total average of 10.
  const int total = GetTotalTime();
  m_totalAveSpeed = total != 0 ? m_journey / total : 0.0;
  // Fixes that only open a new segment have returned above and do not count towards the next save.
  if (++m_samples >= kSaveEvery) {
    SaveData();
    m_samples = 0;
  }
}

// Not a plain getter: it refreshes m_totalTime and may move the start time. If the clock went
// back, the start is shifted so that the counted time still fits: 100 s counted and a clock now at
// 5000 give a start of 4900.
int CStatData::GetTotalTime() {
  const int64_t now = UtcNow();
  if (now < m_clockRef) {
    if (m_totalTime == 0) return 0;
    m_startTime = now - m_totalTime;
  }
  if (m_startTime > now) m_startTime = now;
  m_clockRef = now;
  m_totalTime = m_runTime + m_stopTime;
  return static_cast<int>(static_cast<int32_t>(m_totalTime));
}

// The maximum can only rise, and values above 60 are ignored: after 50, neither 40 nor 70 changes
// it. It is compared with journey divided by running time, so it is in metres per second.
void CStatData::SetMaxSpeed(double value) {
  if (value > m_maxSpeed && value <= 60.0) m_maxSpeed = value;
}

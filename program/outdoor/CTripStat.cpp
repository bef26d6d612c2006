/*
 * CTripStat.cpp — see CTripStat.h.
 */
#include "CTripStat.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "AppPath.h"
#include "GisCalc.h"
#include "SaveReports.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace {

constexpr DWORD kStopWaitMs = 3000;
constexpr UINT kTimerId = 300;
constexpr UINT kTimerMs = 1000;
constexpr int kSamplesPerSave = 300;
constexpr double kMovingSpeed = 1.0;  // m/s: at least this counts as moving
constexpr double kMaxStep = 2000.0;   // m: a longer step between samples is dropped
constexpr double kMaxSpeed = 2000.0;  // m/s: never a maximum from here up
constexpr size_t kFileSize = 24;

CTripStat* s_instance = nullptr;

std::mutex s_sourceLock;
CTripStat::FixSource s_source;
bool s_haveHubFix = false;
CTripStat::Fix s_hubFix;

void PutLe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetLe(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

struct CTripStat::State {
  std::mutex lock;      // the figures
  std::mutex saveLock;  // one save at a time, each from figures copied inside it
  std::atomic<int> exit{0};
  double prevLon = 0.0;
  double prevLat = 0.0;
  double speed = 0.0;
  double maxSpeed = 0.0;
  double odometer = 0.0;
  int32_t movingSec = 0;
  int32_t stoppedSec = 0;
  int32_t totalSec = 0;
  double movingAvg = 0.0;
  double totalAvg = 0.0;
  int samplesSinceSave = 0;  // the sampling thread's alone
};

namespace {

bool TakeFix(CTripStat::Fix& fix) {
  CTripStat::FixSource source;
  {
    std::lock_guard<std::mutex> g(s_sourceLock);
    if (!s_source) {
      if (!s_haveHubFix) return false;
      fix = s_hubFix;
      return true;
    }
    source = s_source;
  }
  return source(fix);
}

bool Save(CTripStat::State& st) {
  std::lock_guard<std::mutex> saving(st.saveLock);
  uint8_t bytes[kFileSize];
  {
    std::lock_guard<std::mutex> g(st.lock);
    uint64_t bits;
    std::memcpy(&bits, &st.odometer, 8);
    PutLe(bytes, bits, 8);
    std::memcpy(&bits, &st.maxSpeed, 8);
    PutLe(bytes + 8, bits, 8);
    PutLe(bytes + 16, static_cast<uint32_t>(st.movingSec), 4);
    PutLe(bytes + 20, static_cast<uint32_t>(st.stoppedSec), 4);
  }
  // A failed save is told (at once, or at the next start-up when it was
  // the power-off's), once until a save works again; the file keeps the
  // figures of the last save that worked.
  const std::wstring path = CTripStat::FilePath();
  if (!platform::ReplaceFileIfChanged(path, bytes, sizeof bytes)) {
    savereports::Report(path, platform::damaged::Action::NotWritten);
    return false;
  }
  savereports::Saved(path);
  return true;
}

bool Sample(CTripStat::State& st) {
  CTripStat::Fix fix;
  if (!TakeFix(fix)) return false;
  {
    std::lock_guard<std::mutex> g(st.lock);
    if (fix.gpsOn && fix.info.fixMode != 1) {
      // The first fix, and the first after a loss (speed 0 meanwhile), add
      // no distance: the step from the last position is not a travelled one.
      if (st.prevLon != 0.0 && st.speed >= kMovingSpeed) {
        double distance = 0.0, azimuth = 0.0;
        CalDistance(fix.info.latitude, fix.info.longitude, st.prevLat, st.prevLon, 0.0, &distance, &azimuth);
        if (distance < kMaxStep) st.odometer += distance;
      }
      st.prevLat = fix.info.latitude;
      st.prevLon = fix.info.longitude;
      st.speed = static_cast<double>(fix.info.speed);
      if (st.speed > st.maxSpeed && st.speed < kMaxSpeed && st.speed > 0) st.maxSpeed = st.speed;
    } else {
      st.speed = 0.0;
    }
    // Averages from the counts before this sample, in single precision.
    if (st.movingSec != 0) {
      st.movingAvg = static_cast<double>(static_cast<float>(st.odometer) / static_cast<float>(st.movingSec));
    }
    if (st.totalSec != 0) {
      st.totalAvg = static_cast<double>(static_cast<float>(st.odometer) / static_cast<float>(st.totalSec));
    }
    if (st.speed >= kMovingSpeed) {
      ++st.movingSec;
    } else {
      ++st.stoppedSec;
    }
    st.totalSec = st.movingSec + st.stoppedSec;
  }
  if (++st.samplesSinceSave >= kSamplesPerSave) {
    st.samplesSinceSave = 0;
    Save(st);
  }
  return true;
}

DWORD WINAPI SampleThread(LPVOID parameter) {
  std::unique_ptr<std::shared_ptr<CTripStat::State>> held(
      static_cast<std::shared_ptr<CTripStat::State>*>(parameter));
  CTripStat::State& st = **held;
  const UINT_PTR timer = SetTimer(nullptr, kTimerId, kTimerMs, nullptr);
  if (!timer) return 0;
  MSG msg;
  while (!st.exit.load()) {
    // Every message is fetched so that Stop's WM_QUIT ends the wait; only
    // this timer's ticks sample.
    if (GetMessage(&msg, nullptr, 0, 0) <= 0) break;
    if (st.exit.load()) break;
    if (msg.message != WM_TIMER || msg.wParam != timer) continue;
    Sample(st);
  }
  KillTimer(nullptr, timer);
  return 0;
}

}  // namespace

CTripStat::CTripStat() : m_state(std::make_shared<State>()) {
  s_instance = this;
  LoadFile();
}

CTripStat::~CTripStat() {
  if (s_instance == this) s_instance = nullptr;
  if (m_hThread) Stop();
}

std::wstring CTripStat::FilePath() {
  wchar_t path[MAX_PATH] = {};
  if (!GetGlobalFileName(L"Corvane.tra", path, MAX_PATH)) return L"\\APP\\Corvane.tra";
  return path;
}

HANDLE CTripStat::Start() {
  if (m_hThread) return m_hThread;
  m_state->exit.store(0);
  auto* share = new std::shared_ptr<State>(m_state);
  m_hThread = CreateThread(nullptr, 0, &SampleThread, share, 0, &m_threadId);
  if (!m_hThread) delete share;
  return m_hThread;
}

int CTripStat::Stop() {
  if (!m_hThread) return 1;
  m_state->exit.store(1);
  // WM_QUIT wakes the thread at once; until its queue exists (it makes it
  // with the timer) the post fails and is tried again.
  bool posted = false, ended = false;
  for (DWORD waited = 0; !ended && waited < kStopWaitMs; waited += 10) {
    if (!posted) posted = PostThreadMessage(m_threadId, WM_QUIT, 0, 0) != 0;
    ended = WaitForSingleObject(m_hThread, 10) == WAIT_OBJECT_0;
  }
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  const bool saved = SaveFile();
  if (!ended) {
    // The late thread keeps the old state; the figures go on in a copy.
    auto fresh = std::make_shared<State>();
    std::lock_guard<std::mutex> g(m_state->lock);
    fresh->prevLon = m_state->prevLon;
    fresh->prevLat = m_state->prevLat;
    fresh->speed = m_state->speed;
    fresh->maxSpeed = m_state->maxSpeed;
    fresh->odometer = m_state->odometer;
    fresh->movingSec = m_state->movingSec;
    fresh->stoppedSec = m_state->stoppedSec;
    fresh->totalSec = m_state->totalSec;
    fresh->movingAvg = m_state->movingAvg;
    fresh->totalAvg = m_state->totalAvg;
    m_state = fresh;
  }
  return saved ? 1 : 0;
}

// Each getter copies one figure under the lock.
#define CTRIPSTAT_GETTER(Name, Type, member) \
  int CTripStat::Name(Type* out) {           \
    if (!s_instance || !out) return 0;       \
    State& st = *s_instance->m_state;        \
    std::lock_guard<std::mutex> g(st.lock);  \
    *out = static_cast<Type>(st.member);     \
    return 1;                                \
  }

CTRIPSTAT_GETTER(GetSpeed, double, speed)
CTRIPSTAT_GETTER(GetMaxSpeed, double, maxSpeed)
CTRIPSTAT_GETTER(GetOdometer, double, odometer)
CTRIPSTAT_GETTER(GetMovingTime, int, movingSec)
CTRIPSTAT_GETTER(GetMovingAvgSpeed, double, movingAvg)
CTRIPSTAT_GETTER(GetStoppedTime, int, stoppedSec)
CTRIPSTAT_GETTER(GetTotalAvgSpeed, double, totalAvg)

#undef CTRIPSTAT_GETTER

int CTripStat::Reset() {
  if (!s_instance) return 0;
  State& st = *s_instance->m_state;
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.odometer = 0.0;
    st.maxSpeed = 0.0;
    st.movingSec = 0;
    st.stoppedSec = 0;
    st.totalSec = 0;
    st.movingAvg = 0.0;
    st.totalAvg = 0.0;
  }
  Save(st);
  return 1;
}

void CTripStat::LoadFile() {
  HANDLE file =
      CreateFile(FilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  uint8_t bytes[kFileSize] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  if (ok && got == 0) return;  // empty: nothing worth keeping
  double odometer = 0, maxSpeed = 0;
  uint64_t bits = GetLe(bytes, 8);
  std::memcpy(&odometer, &bits, 8);
  bits = GetLe(bytes + 8, 8);
  std::memcpy(&maxSpeed, &bits, 8);
  const int32_t moving = static_cast<int32_t>(GetLe(bytes + 16, 4));
  const int32_t stopped = static_cast<int32_t>(GetLe(bytes + 20, 4));
  if (!ok || got != kFileSize || !std::isfinite(odometer) || odometer < 0 || !std::isfinite(maxSpeed) ||
      maxSpeed < 0 || moving < 0 || stopped < 0) {
    // Damaged: kept aside before the next save writes zeros over it, and
    // the user is told.
    const std::wstring path = FilePath();
    std::wstring aside = path + L".damaged";
    for (int n = 2; GetFileAttributes(aside.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
      aside = path + L".damaged-" + std::to_wstring(n);
    if (MoveFile(path.c_str(), aside.c_str()))
      platform::damaged::Add(path, platform::damaged::Action::KeptDefaults, aside);
    else
      platform::damaged::Add(path, platform::damaged::Action::DefaultsOnly);
    return;
  }
  State& st = *m_state;
  std::lock_guard<std::mutex> g(st.lock);
  st.odometer = odometer;
  st.maxSpeed = maxSpeed;
  st.movingSec = moving;
  st.stoppedSec = stopped;
}

bool CTripStat::SaveFile() { return Save(*m_state); }

bool CTripStat::SamplePass() { return Sample(*m_state); }

void CTripStat::SetFixSource(FixSource source) {
  std::lock_guard<std::mutex> g(s_sourceLock);
  s_source = std::move(source);
}

void CTripStat::NoteHubFix(const GPSInfo& info, bool gpsOn) {
  std::lock_guard<std::mutex> g(s_sourceLock);
  s_hubFix.info = info;
  s_hubFix.gpsOn = gpsOn;
  s_haveHubFix = true;
}

void CTripStat::ForgetHubFix() {
  std::lock_guard<std::mutex> g(s_sourceLock);
  s_haveHubFix = false;
}

/*
 * CBaroService.cpp — see CBaroService.h.
 */
#include "CBaroService.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CTime64.h"
#include "platform/Clock.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int kTableSteps[4] = {1, 10, 60, 600};
constexpr DWORD kStopWaitMs = 3000;
// Samples gathered before one synced commit writes them to the file: a
// kill loses at most these seconds, and the file's journal is made,
// synced and deleted once per batch rather than every second.
constexpr int kBatchSamples = 5;

// The last object constructed is the one Instance and GetAltitude use; its destructor clears the
// pointer only if it is still that one.
CBaroService* s_instance = nullptr;
std::mutex s_fixLock;
CBaroService::FixSource s_fixSource;

// The hub's display fix as the hub last handed it over (the hub lives on
// the GUI thread; this thread never calls it).
bool s_noted = false;
ST_DisplayFix s_display;

bool HubFix(GPSInfo& fix) {
  std::lock_guard<std::mutex> g(s_fixLock);
  if (!s_noted || !s_display.valid) return false;
  fix = s_display.info;
  return true;
}

bool ReadFix(GPSInfo& fix) {
  CBaroService::FixSource source;
  {
    // The source is copied under the lock and called after it is released: HubFix takes the same
    // non-recursive mutex and would deadlock otherwise.
    std::lock_guard<std::mutex> g(s_fixLock);
    source = s_fixSource;
  }
  return source ? source(fix) : HubFix(fix);
}

}  // namespace

// What the sampling thread and the service share.
struct CBaroService::State {
  std::mutex service;  // flags, database use by the thread and GetSamples
  std::mutex sample;   // the latest sample
  int autoCalibEnabled = 1;
  int autoCalibrated = 0;
  std::atomic<int> manualCalibrated{0};
  float offset = 0;
  int autoGather = 1;
  std::atomic<int> recording{1};
  std::atomic<int> clearRequest{0};
  std::atomic<unsigned> clearGeneration{0};
  std::atomic<int> exit{0};
  // Set by Stop: ends the pause between two samples at once.
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE sensor = nullptr;
  bool dbHeld = false;
  tagBaroSample latest{};
  // Uncalibrated altitude of the last good reading, cut to whole metres; SetManualCalibration
  // derives the offset from it.
  int rawMetres = 0;
  int64_t lastStored = 0;  // UTC, 0 = none
  int calibCounter = 0;
  int counter = 0;
  std::atomic<int> stored{0};
  std::atomic<int> committed{0};
  int uncommitted = 0;

  ~State() {
    if (sensor) CloseHandle(sensor);
    if (dbHeld) BaroDB_Release();
    if (stop) CloseHandle(stop);
  }

  void Begin();
  DWORD Pass();
  void Commit();
  void AutoCalibrate(const GPSInfo& fix, bool haveFix, float raw);
};

void CBaroService::State::Begin() {
  {
    // The GUI thread may read windows on the same connection meanwhile.
    std::lock_guard<std::mutex> g(service);
    BaroDB_Trim(1200);
  }
  CControlCenter* settings = CControlCenter::Instance();
  int value = 0;
  std::lock_guard<std::mutex> g(service);
  // Both settings are stored inverted, 0 meaning on; a failed read keeps the present value.
  if (settings->GetBarosetAutoCalib(value)) autoCalibEnabled = value == 0;
  if (settings->GetBarosetAutoGatherData(value)) autoGather = value == 0;
  recording.store(autoGather);
  autoCalibrated = 0;
}

// Under the service lock.
void CBaroService::State::Commit() {
  if (BaroDB_Commit()) committed.store(stored.load());
  // Reset after a failure too, because BaroDB_Commit drops the failed batch and leaves nothing to
  // retry.
  uncommitted = 0;
}

// Needs two passes with fixMode 3: the first sets a provisional offset, the second settles it. A
// GNSS altitude of 120 m over a raw 95 m gives an offset of 25 m. If the second pair is out of
// range, calibCounter stays 1 and the next pass tries again.
void CBaroService::State::AutoCalibrate(const GPSInfo& fix, bool haveFix, float raw) {
  if (!autoCalibEnabled || autoCalibrated || manualCalibrated.load() || !haveFix || fix.fixMode != 3) return;
  const float gps = fix.altitude2;
  if (calibCounter < 1) {
    offset = gps - raw;  // provisional, whatever the values
    ++calibCounter;
  } else if (gps > -19999 && gps < 39999 && raw > -19999 && raw < 39999) {
    offset = gps - raw;
    calibCounter = 0;
    autoCalibrated = 1;
  }
}

// One round of the sampling loop; the result is the pause in ms before the next. A failed reading
// returns early without advancing counter, so the coarser tables count good passes, not seconds.
DWORD CBaroService::State::Pass() {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  if (utc.wYear < 2012) return 500;  // the clock is not set yet
  utc.wMilliseconds = 0;
  const int64_t t = CTime64::SystemTimetoINT64Time(utc);
  if (t == lastStored) return 300;
  const int64_t gap = std::llabs(t - lastStored) / kSecond;
  const bool catchUp = gap >= 3 && gap <= 20;
  // Catching up closes a short gap by 2 s per pass. With the last row at second 100 and the clock
  // staying on 105, the gap of 5 gives 102, then 3 gives 104, then 1 is under the limit and 105 is
  // taken. Gaps over 20 s jump straight to the clock.
  lastStored = catchUp ? lastStored + 2 * kSecond : t;

  std::lock_guard<std::mutex> g(service);
  if (exit.load()) return 0;  // power-off: no sample begun
  if (clearRequest.load()) {
    BaroDB_Clear();
    Commit();  // the history is gone from the file too
    // The generation rises before the request is dropped: GetSamples tests the request first
    // without the lock, so once it sees 0 it also sees the new generation and discards its old
    // cache.
    clearGeneration.fetch_add(1);
    clearRequest.store(0);
    StopBusyAnimation();
    counter = 0;
  }
  int32_t pressure = 0;
  DWORD got = 0;
  // Only a full 4-byte answer of 1 to 199999 Pa counts. The second is spent all the same, since
  // lastStored has moved already.
  if (!DeviceIoControl(sensor, IOCTL_BMT_GET_PRESSURE, nullptr, 0, &pressure, sizeof pressure, &got, nullptr) ||
      got != sizeof pressure || pressure < 1 || pressure > 199999)
    return 300;
  GPSInfo fix;
  std::memset(&fix, 0, sizeof fix);
  const bool haveFix = ReadFix(fix);
  tagBaroSample s{};
  s.time = CTime64::GetLocalTime64();
  s.pressure = pressure;
  if (haveFix) {
    s.longitude = fix.longitude;
    s.latitude = fix.latitude;
  }
  const float raw = static_cast<float>(PressureToAltitude(static_cast<float>(pressure)));
  // Kept up to date with recording off as well, so a manual calibration still starts from a
  // current reading.
  rawMetres = static_cast<int>(raw);
  AutoCalibrate(fix, haveFix, raw);
  if (recording.load()) {
    s.barometerHeight = offset + raw;
    {
      std::lock_guard<std::mutex> gs(sample);
      latest = s;
    }
    // latest keeps local time; the row gets UTC, which in catch-up is the second chosen above
    // instead of the clock.
    s.time = catchUp ? lastStored : CTime64::LocalTimeToSystemTime(s.time);
    BaroDB_Batch();
    BaroDB_Insert(s, 1);
    // Once power-off is asked for, the coarser tables take their next
    // sample at the next start.
    for (int step : {10, 60, 600})
      if (counter % step == 0 && !exit.load()) BaroDB_Insert(s, step);
    stored.fetch_add(1);
    if (++uncommitted >= kBatchSamples) Commit();
  } else {
    // A zero makes the next gap far larger than 20 s, so recording resumes at the clock without
    // catch-up rows.
    lastStored = 0;
    if (uncommitted) Commit();
  }
  // Wraps to 1, not 0: both 600 and 0 divide by every step, and two passes in a row would then
  // feed the coarser tables.
  if (++counter > 600) counter = 1;
  return 100;
}

namespace {

DWORD WINAPI SampleThread(LPVOID parameter) {
  // The thread's share of the state, let go when it ends.
  std::unique_ptr<std::shared_ptr<CBaroService::State>> held(
      static_cast<std::shared_ptr<CBaroService::State>*>(parameter));
  CBaroService::State& st = **held;
  st.Begin();
  while (!st.exit.load()) {
    const DWORD pause = st.Pass();
    if (st.exit.load() || WaitForSingleObject(st.stop, pause) == WAIT_OBJECT_0) break;
  }
  return 0;
}

}  // namespace

CBaroService::CBaroService() : m_state(std::make_shared<State>()) { s_instance = this; }

CBaroService::~CBaroService() {
  if (s_instance == this) s_instance = nullptr;
  if (m_hThread || m_state->dbHeld) Stop();
}

CBaroService* CBaroService::Instance() { return s_instance; }

void CBaroService::NoteDisplayFix(const ST_DisplayFix& shown) {
  std::lock_guard<std::mutex> g(s_fixLock);
  s_display = shown;
  s_noted = true;
}

void CBaroService::SetFixSource(FixSource source) {
  std::lock_guard<std::mutex> g(s_fixLock);
  s_fixSource = std::move(source);
}

HANDLE CBaroService::Start() { return Start(true); }

// The database reference is taken even when the sensor does not open, so stored history can still
// be read; a null result therefore still calls for a Stop, which the destructor makes if need be.
HANDLE CBaroService::Start(bool thread) {
  if (m_hThread || m_state->dbHeld) return m_hThread;
  m_state->exit.store(0);
  ResetEvent(m_state->stop);
  HANDLE sensor = CreateFile(L"BMT1:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  m_state->sensor = sensor == INVALID_HANDLE_VALUE ? nullptr : sensor;
  BaroDB_Acquire();
  m_state->dbHeld = true;
  if (!m_state->sensor) return nullptr;
  if (!thread) return m_state->sensor;
  // The thread owns and deletes this heap copy of the shared pointer; if no thread starts, it is
  // deleted here.
  auto* share = new std::shared_ptr<State>(m_state);
  m_hThread = CreateThread(nullptr, 0, &SampleThread, share, 0, nullptr);
  if (!m_hThread) delete share;
  return m_hThread;
}

int CBaroService::Stop() {
  bool ended = true;
  if (m_hThread) {
    m_state->exit.store(1);
    SetEvent(m_state->stop);
    ended = WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_OBJECT_0;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (ended) {
    if (m_state->dbHeld) BaroDB_Release();
    m_state->dbHeld = false;
    if (m_state->sensor) CloseHandle(m_state->sensor);
    m_state->sensor = nullptr;
  } else {
    // The thread still holds the old state and frees it (sensor, database
    // reference) when it ends; the service goes on with a fresh one.
    auto fresh = std::make_shared<State>();
    {
      std::lock_guard<std::mutex> g(m_state->service);
      fresh->autoCalibEnabled = m_state->autoCalibEnabled;
      fresh->manualCalibrated.store(m_state->manualCalibrated.load());
      fresh->offset = m_state->offset;
      fresh->recording.store(m_state->recording.load());
    }
    {
      std::lock_guard<std::mutex> g(m_state->sample);
      fresh->latest = m_state->latest;
    }
    // Both guards have ended by now. If the thread finished meanwhile, this assignment frees the
    // old state, and its mutexes must not be locked then.
    m_state = fresh;
  }
  return 1;
}

void CBaroService::GetLastSample(tagBaroSample& out) {
  std::lock_guard<std::mutex> g(m_state->sample);
  out = m_state->latest;
}

BOOL CBaroService::GetAltitude(float& metres) {
  CBaroService* service = s_instance;
  if (!service || !service->m_state->manualCalibrated.load()) return 0;
  std::lock_guard<std::mutex> g(service->m_state->sample);
  metres = service->m_state->latest.barometerHeight;
  return 1;
}

// Uses the truncated raw altitude: 150 m entered over a raw 132.7 m gives an offset of 150 - 132 =
// 18, and the same pressure then shows 150.7 m. latest takes the new offset with the next recorded
// sample.
void CBaroService::SetManualCalibration(float altitude) {
  std::lock_guard<std::mutex> g(m_state->service);
  m_state->manualCalibrated.store(1);
  m_state->offset = altitude - static_cast<float>(m_state->rawMetres);
}

// Without effect after a manual calibration or when nothing changes, so a repeated call does not
// reset a found offset. Switching off clears the offset; switching on lets AutoCalibrate settle a
// new one.
void CBaroService::SetAutoCalibration(int on) {
  std::lock_guard<std::mutex> g(m_state->service);
  if (m_state->manualCalibrated.load()) return;
  const int want = on ? 1 : 0;
  if (want == m_state->autoCalibEnabled) return;
  if (m_state->autoCalibEnabled) {
    m_state->offset = 0;
  } else {
    m_state->autoCalibrated = 0;
  }
  m_state->autoCalibEnabled = want;
}

int CBaroService::IsRecording() const { return m_state->recording.load(); }

void CBaroService::SetRecording(int on) {
  std::lock_guard<std::mutex> g(m_state->service);
  m_state->recording.store(on);
}

int CBaroService::RequestClear() {
  {
    std::lock_guard<std::mutex> g(m_state->service);
    m_state->clearRequest.store(1);
  }
  StartBusyAnimation(1, 30);
  return 1;
}

BOOL CBaroService::GetSamples(int64_t from, int64_t to, int step, std::vector<const tagBaroSample*>& out) {
  out.clear();
  if (m_state->clearRequest.load()) return 1;  // the history is about to go
  // Picks the coarsest table that is not coarser than step; the stride below skips the rest. Step
  // 30 reads the 10 s table and takes each third entry, step 5 reads the 1 s table and takes each
  // fifth.
  const int index = step >= 600 ? 3 : step >= 60 ? 2 : step >= 10 ? 1 : 0;
  const int tableStep = kTableSteps[index];
  BaroCache& cache = m_caches[index];
  if (m_cacheGeneration[index] != m_state->clearGeneration.load()) cache.clear();
  // The last cached sample may lie up to one step before the end: at step 60 and an end of
  // 12:00:00, one at 11:59:00 is enough.
  const bool serves = !cache.empty() && cache.front()->time <= from &&
                      cache.back()->time >= to - static_cast<int64_t>(step) * kSecond;
  if (!serves) {
    cache.clear();
    std::lock_guard<std::mutex> g(m_state->service);
    // Read under the lock that the clear also holds, so the number belongs to the rows read next.
    m_cacheGeneration[index] = m_state->clearGeneration.load();
    BaroDB_Select(from, to, tableStep, cache);
  }
  const size_t stride = static_cast<size_t>(std::max(1, step / tableStep));
  // Strides count from the start of the cache, not of the window. A zero-pressure entry is left
  // out but keeps its place, so the spacing holds.
  for (size_t i = 0; i < cache.size(); i += stride) {
    const tagBaroSample* s = cache[i].get();
    if (s->time >= to) break;
    if (s->time >= from && s->pressure != 0) out.push_back(s);
  }
  return 1;
}

void CBaroService::BeginSampling() { m_state->Begin(); }

DWORD CBaroService::SamplePass() { return m_state->Pass(); }

int CBaroService::StoredCount() const { return m_state->stored.load(); }

int CBaroService::CommittedCount() const { return m_state->committed.load(); }

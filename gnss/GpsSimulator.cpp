/*
 * GpsSimulator.cpp — the random walk and the replay of recorded NMEA files.
 */
#include "GpsSimulator.h"

#include <atomic>
#include <cstdlib>

#include "MathUtil.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

std::atomic<bool> g_simulating{false};

// hi − (r mod (hi − lo + 1)), so lo <= result <= hi.
int RandomIn(int lo, int hi) { return hi - std::rand() % (hi - lo + 1); }

// One arc-second in degrees of latitude, per metre of step at 30 m.
const double kDegreesPerStep = 9.259259259259259e-06;

}  // namespace

bool GpsSimulationOn() { return g_simulating.load(); }
void SetGpsSimulation(bool on) { g_simulating.store(on); }

GpsSimulator& GpsSimulator::Instance() {
  // Never destroyed: static objects go before the library's unload hook stops
  // a reader that may still be in a simulation step.
  static GpsSimulator* simulator = new GpsSimulator;
  return *simulator;
}

GpsSimulator::GpsSimulator() {
  GPSClear(m_info);
  m_replayParser.SetEpochCallback(&GpsSimulator::OnReplayEpoch, this);
}

GpsSimulator::~GpsSimulator() { CloseReplay(); }

void GpsSimulator::CloseReplay() {
  if (m_file) CloseHandle(m_file);
  m_file = nullptr;
}

void GpsSimulator::InitWalk() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_info.latitude = 39.9811111;
  m_info.longitude = 116.504722;
  m_info.altitude = m_info.altitude2 = 8.0f;
  m_info.speed = static_cast<float>(m_step);
  GPSSatGroup& gps = m_info.gps;
  gps.inViewCount = 12;
  gps.usedCount = 12;
  for (int i = 0; i < 12; ++i) {
    GPSSatInfo& sat = gps.sats[i];
    sat.prn = RandomIn(3 * i + 1, 3 * i + 3);
    sat.snr = RandomIn(32, 50);
    sat.elevation = RandomIn(0, 90);
    sat.azimuth = RandomIn(45 * i, 45 * i + 45);
    gps.usedPrn[i] = static_cast<unsigned char>(sat.prn);
  }
  m_info.fixMode = 4;
  m_replayOn = false;
}

void GpsSimulator::OnReplayEpoch(GPSInfo* info, void* self) {
  GpsSimulator* sim = static_cast<GpsSimulator*>(self);
  sim->m_info = *info;
  sim->m_epochReady = true;
}

void GpsSimulator::OpenReplay(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  CloseReplay();
  m_replayParser.SetEpochCallback(&GpsSimulator::OnReplayEpoch, this);
  // A missing file is refused, not created.
  HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  m_consumed = 0;
  m_replayOn = false;
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return;
  m_file = file;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return;
  m_fileSize = high ? 0xFFFFFFFFu : size;
  if (m_fileSize < kBlockSize) return;
  m_replayOn = ReadReplay(false);
}

bool GpsSimulator::ReadReplay(bool rewind) {
  m_epochReady = false;
  if (!m_file || m_fileSize == 0) return false;
  // Two passes over the file without an epoch: it holds none (any more).
  const uint64_t limit = 2ull * m_fileSize + kBlockSize;
  uint64_t fed = 0;
  while (!m_epochReady) {
    DWORD got = 0;
    if (!ReadFile(m_file, m_block, kBlockSize, &got, nullptr)) return false;
    m_consumed += got;
    fed += got;
    m_replayParser.Input(m_block, got);
    if (m_epochReady) break;
    if (m_consumed >= m_fileSize || got == 0) {
      // The file's end is the end of its last epoch.
      m_replayParser.Flush();
      if (!rewind) return m_epochReady;
      if (SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
      m_consumed = 0;
      if (got == 0) fed += kBlockSize;  // a file cut short still ends the search
      if (m_epochReady) break;
    }
    if (fed > limit) return false;
  }
  return true;
}

void GpsSimulator::ReplayStep() {
  if (!ReadReplay(true)) {
    // The file cannot be read any more: walk on from here.
    m_replayOn = false;
    return;
  }
  m_info.horizontalAccuracy = static_cast<float>(m_info.hdop * 6.0);
}

/*
 * One walk step: a random course, a step of one arc-second at most along it
 * (north component by the cosine, east by the sine), random dilutions and
 * altitude, and a little drift of the satellites' signals and positions.
 */
void GpsSimulator::WalkStep() {
  const int course = RandomIn(0, 360);
  m_info.course = static_cast<float>(course);
  m_info.pdop = static_cast<float>(RandomIn(10, 50) * 0.1);
  m_info.hdop = static_cast<float>(RandomIn(10, 50) * 0.1);
  m_info.vdop = static_cast<float>(RandomIn(20, 100) * 0.1);
  m_info.altitude = m_info.altitude2 = static_cast<float>(RandomIn(15, 25));
  m_info.latitude += m_step * kDegreesPerStep * map_cos(course);
  m_info.longitude += m_step * kDegreesPerStep * map_sin(course);

  GPSSatGroup& gps = m_info.gps;
  const int inView = gps.inViewCount < GPS_MAX_SATS ? gps.inViewCount : GPS_MAX_SATS;
  for (int i = 0; i < inView; ++i) {
    GPSSatInfo& sat = gps.sats[i];
    sat.snr += RandomIn(-1, 1);
    if (sat.snr > 52) sat.snr -= 1;
    if (sat.snr < 32) sat.snr = 42;
    sat.elevation += RandomIn(-10, 10) * 0.1;
    if (sat.elevation < 0) sat.elevation = 0;
    if (sat.elevation > 90) sat.elevation = 90;
    sat.azimuth += RandomIn(-20, 20) * 0.1;
    if (sat.azimuth < 0) sat.azimuth = 0;
    if (sat.azimuth > 360) sat.azimuth = 360;
  }
  m_info.horizontalAccuracy = m_info.hdop;
}

GPSInfo GpsSimulator::Step() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_replayOn) {
    ReplayStep();
  } else {
    WalkStep();
  }
  return m_info;
}

bool GpsSimulator::ReplayOn() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_replayOn;
}

GPSInfo GpsSimulator::Record() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_info;
}

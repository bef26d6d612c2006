/*
 * CCompassService.cpp — see CCompassService.h.
 */
#include "CCompassService.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "CControlCenter.h"
#include "DeviceProfile.h"
#include "GsrClient.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

// Keeps the latest compass heading at hand by polling the driver from a background thread. Start
// gives the thread its own reference to the shared state; the thread opens the driver, sends the
// calibration, then copies each successful reading into a file-wide variable that GetHeading
// returns under a lock. Stop raises both the exit flag and the stop event, so Start has to clear
// both before a new thread runs.
constexpr DWORD kPollMs = 300;
constexpr DWORD kStopWaitMs = 3000;

CCompassService* s_instance = nullptr;
std::mutex s_headingLock;  // the last heading, kept for the rest of the program
int s_lastHeading = 0;

// The calibration record: compass X, Y, Z, G-sensor X, Y, Z.
void ReadCalibration(int32_t (&record)[6]) {
  std::memset(record, 0, sizeof record);
  CControlCenter* settings = CControlCenter::Instance();
  int v = 0;
  // The X key alone decides the source: once it is present the file is not opened, and a missing
  // key among the other five leaves its value at the 0 set above.
  if (settings->GetCompassCalibX(v)) {
    record[0] = v;
    if (settings->GetCompassCalibY(v)) record[1] = v;
    if (settings->GetCompassCalibZ(v)) record[2] = v;
    if (settings->GetGsensorCaliX(v)) record[3] = v;
    if (settings->GetGsensorCaliY(v)) record[4] = v;
    if (settings->GetGsensorCaliZ(v)) record[5] = v;
    return;
  }
  // No compass keys: the file supplies all six values.
  HANDLE file = CreateFile(L"\\APP\\compassval.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  uint8_t bytes[24] = {};
  DWORD got = 0;
  if (ReadFile(file, bytes, sizeof bytes, &got, nullptr)) {
    // Only complete groups of four bytes count, so a 10-byte file fills two values and leaves four
    // at 0. Bytes E8 03 00 00 give 1000.
    for (DWORD i = 0; i + 4 <= got; i += 4) {
      record[i / 4] = static_cast<int32_t>(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                                           static_cast<uint32_t>(bytes[i + 3]) << 24);
    }
  }
  CloseHandle(file);
}

}  // namespace

struct CCompassService::State {
  std::atomic<HANDLE> device{nullptr};
  std::atomic<int> exit{0};
  // Set by Stop: ends the wait between two readings at once.
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);

  ~State() {
    if (HANDLE d = device.load()) CloseHandle(d);
    if (stop) CloseHandle(stop);
  }
};

namespace {

DWORD WINAPI ReadThread(LPVOID parameter) {
  // Takes over the heap-allocated reference made in Start, so every return below drops the
  // thread's hold on the state.
  std::unique_ptr<std::shared_ptr<CCompassService::State>> held(
      static_cast<std::shared_ptr<CCompassService::State>*>(parameter));
  CCompassService::State& st = **held;
  HANDLE device = CreateFile(L"CPS1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return 0;
  st.device.store(device);
  int32_t record[6];
  ReadCalibration(record);
  if (!g_modelClassB) {
    tagGsrClient* gsr = nullptr;
    if (GsrOpen(0, nullptr, nullptr, &gsr) == 0) GsrSetCalibration(gsr, record[3], record[4], record[5]);
    GsrClose(gsr);
  }
  DWORD n = 0;
  // Twelve bytes cover record[0] to record[2], the compass offsets; the G-sensor values are not
  // part of this call.
  DeviceIoControl(device, IOCTL_CPS_SET_CALIBRATION, record, 12, nullptr, 0, &n, nullptr);
  while (!st.exit.load()) {
    uint16_t heading = 0;
    // A failed read leaves the previous heading in place. The lock is taken only after the driver
    // has answered, so GetHeading does not wait for the device.
    if (DeviceIoControl(device, IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, sizeof heading, &n, nullptr)) {
      std::lock_guard<std::mutex> g(s_headingLock);
      s_lastHeading = heading;
    }
    if (st.exit.load() || WaitForSingleObject(st.stop, kPollMs) == WAIT_OBJECT_0) break;
  }
  return 0;  // the handle stays open for the calibration screen
}

}  // namespace

CCompassService::CCompassService() : m_state(std::make_shared<State>()) { s_instance = this; }

CCompassService::~CCompassService() {
  // An object built later may have replaced this one as the instance and must then stay
  // registered.
  if (s_instance == this) s_instance = nullptr;
  Stop();
}

CCompassService* CCompassService::Instance() { return s_instance; }

HANDLE CCompassService::Start() {
  if (m_hThread) return m_hThread;
  m_state->exit.store(0);
  // The event is manual-reset and the state is reused when the last thread ended in time; left
  // set, it would end the new thread after one reading.
  ResetEvent(m_state->stop);
  auto* share = new std::shared_ptr<State>(m_state);
  m_hThread = CreateThread(nullptr, 0, &ReadThread, share, 0, nullptr);
  if (!m_hThread) delete share;
  return m_hThread;
}

int CCompassService::Stop() {
  if (!m_hThread) return 1;
  m_state->exit.store(1);
  SetEvent(m_state->stop);
  // On a timeout the state is replaced below: reusing it would let the next Start clear the exit
  // flag that the late thread has yet to see.
  const bool ended = WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_OBJECT_0;
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  // A thread that has not ended keeps the old state and frees it itself.
  if (!ended) m_state = std::make_shared<State>();
  return 1;
}

BOOL CCompassService::GetHeading(int& degrees) {
  if (!s_instance) return 0;
  std::lock_guard<std::mutex> g(s_headingLock);
  degrees = s_lastHeading;
  return 1;
}

// The handle is only lent: the state's destructor closes it, so callers must not.
HANDLE CCompassService::GetDeviceHandle() { return s_instance ? s_instance->m_state->device.load() : nullptr; }

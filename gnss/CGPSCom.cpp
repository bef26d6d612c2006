/*
 * CGPSCom.cpp — the receiver port singleton and the simulation tick.
 */
#include "CGPSCom.h"

#include <mutex>

#include "CGPSFixHub.h"
#include "GpsSimulator.h"
#include "platform/Clock.h"

namespace {

std::mutex g_instanceLock;

// How often the reader looks for bytes while an epoch waits for its time-out.
const uint64_t kPendingPollMs = 10;
CGPSCom* g_instance = nullptr;

}  // namespace

CGPSCom* CGPSCom::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  if (!g_instance) g_instance = new CGPSCom;
  return g_instance;
}

CGPSCom* CGPSCom::Existing() {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  return g_instance;
}

void CGPSCom::Release() {
  CGPSCom* port;
  {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    port = g_instance;
    g_instance = nullptr;
  }
  delete port;
}

CGPSCom::CGPSCom() : CSerial(kReadBufferSize), m_parser(new CUbxNmeaParser) {
  m_parser->SetSendFunction(&CGPSCom::SendToReceiver, this);
  m_parser->SetEpochCallback(&CGPSFixHub::Publish, m_parser.get());
}

CGPSCom::~CGPSCom() {
  // The reader calls this object's overrides: it must end before they go.
  StopThread();
}

BOOL CGPSCom::SendToReceiver(void* self, const BYTE* bytes, DWORD count) {
  return static_cast<CGPSCom*>(self)->Write(bytes, count);
}

void CGPSCom::OnData(const BYTE* bytes, DWORD count) { m_parser->Input(bytes, count); }

void CGPSCom::ReadPort() {
  const CGPSFixHub::ReadBatch batch;
  // A frozen (test) clock never reaches a deadline: wait as usual there, the
  // next epoch's start publishes.
  uint64_t deadline = 0;
  if (!platform::clock::IsManual() && m_parser->PendingDeadline(&deadline)) {
    while (QueuedBytes() == 0) {
      if (GpsSimulationOn()) return;  // the reader simulates from now on
      const uint64_t now = platform::clock::TickMs64();
      if (now >= deadline) {
        m_parser->Expire(now);
        return;
      }
      const uint64_t left = deadline - now;
      if (!SleepUnlessStopped(static_cast<DWORD>(left < kPendingPollMs ? left : kPendingPollMs))) return;
    }
  }
  CSerial::ReadPort();
}

void CGPSCom::SetSimulationFactor(unsigned factor) {
  if (factor == 0) factor = 1;
  if (factor > 4) factor = 4;
  m_simFactor.store(factor);
}

DWORD CGPSCom::SimulationSleepMs(unsigned factor) {
  if (factor >= 2 && factor <= 4) return 900u >> factor;
  return 900;
}

void CGPSCom::OnSimTick() {
  // The receiver port is not read while simulating.  The flag is tested
  // under the port lock: GPSStart turns it off before reopening the port.
  EnterCriticalSection(&m_portLock);
  if (GpsSimulationOn()) ClosePortLocked();
  LeaveCriticalSection(&m_portLock);

  GPSInfo info = GpsSimulator::Instance().Step();
  CGPSFixHub::Publish(&info, m_parser.get());
  SleepUnlessStopped(SimulationSleepMs(m_simFactor.load()));
}

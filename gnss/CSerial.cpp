/*
 * CSerial.cpp — port opening, the reader thread and its stop.
 */
#include "CSerial.h"

#include "CDebug.h"
#include "GpsSimulator.h"
#include "NmeaLog.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Serial.h"

namespace {

// A reader whose serial wait fails (port closed or hung up) pauses this long
// before the next cycle, so a dead port does not spin the processor.
const DWORD kFailedWaitPauseMs = 100;
// Longest time StopThread holds up its caller. The reader's own pauses of 40 and 100 ms end early
// on the stop event, so they do not use up this time.
const DWORD kStopWaitMs = 2000;
// Lets a burst of bytes gather before the queue is read.
const DWORD kGatherMs = 40;

}  // namespace

// A size of 0 becomes 1, because ReadPort would otherwise request 0 bytes and never hand any data
// on.
CSerial::CSerial(DWORD readBufferSize)
    : m_buffer(new BYTE[readBufferSize ? readBufferSize : 1]), m_bufferSize(readBufferSize ? readBufferSize : 1) {
  m_portName[0] = L'\0';
  InitializeCriticalSection(&m_portLock);
  // Manual reset keeps a stop request visible to each later SleepUnlessStopped until Start resets
  // it.
  m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CSerial::~CSerial() {
  // Must come first: stopping uses both the event and the lock released below.
  StopThread();
  if (m_stopEvent) CloseHandle(m_stopEvent);
  DeleteCriticalSection(&m_portLock);
}

void CSerial::OnData(const BYTE*, DWORD) {}

void CSerial::OnSimTick() {}

int CSerial::OpenPort() {
  // The port is opened without sharing, so a handle still open on it would make the new CreateFile
  // fail.
  ClosePortLocked();
  _snwprintf(m_portName, sizeof m_portName / sizeof m_portName[0], L"COM%d:", m_portNumber);
  HANDLE h = CreateFile(m_portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Null is the only value that means closed in m_port, so INVALID_HANDLE_VALUE must not be stored
  // there.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
  m_port.store(h);

  DCB dcb;
  if (!GetCommState(h, &dcb)) {
    CDebug::LOG(L"GetCommState is failed!");
    return 0;
  }
  dcb.BaudRate = static_cast<DWORD>(m_baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  if (!SetCommState(h, &dcb)) {
    CDebug::LOG(L"SetCommState is failed!");
    return 0;
  }
  COMMTIMEOUTS timeouts;
  if (!GetCommTimeouts(h, &timeouts)) {
    CDebug::LOG(L"GetCommTimeouts is failed!");
    return 0;
  }
  // Only the constants change; the interval and multiplier values just read are kept.
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutConstant = 100;
  if (!SetCommTimeouts(h, &timeouts)) {
    CDebug::LOG(L"SetCommTimeouts is failed!");
    return 0;
  }
  if (!SetCommMask(h, EV_RXCHAR)) {
    CDebug::LOG(L"SetCommMask is failed!");
    return 0;
  }
  return 1;
}

void CSerial::ClosePortLocked() {
  // Swapping in null before closing means the handle is closed once and later loads see no port.
  HANDLE h = m_port.exchange(nullptr);
  if (h) CloseHandle(h);
}

void CSerial::ClosePort() {
  EnterCriticalSection(&m_portLock);
  ClosePortLocked();
  LeaveCriticalSection(&m_portLock);
}

int CSerial::Config(int port, int baud) {
  if (IsRunning()) {
    // The reader has to end before the port settings change; this also closes the port, so it is
    // always reopened here.
    StopThread();
    Sleep(10);
    m_portNumber = port;
    m_baud = baud;
    EnterCriticalSection(&m_portLock);
    OpenPort();
    LeaveCriticalSection(&m_portLock);
    Start();
  } else {
    // Compared before the members are overwritten. Repeating the current settings on an open port,
    // such as 7 and 38400, leaves it untouched.
    bool same = port == m_portNumber && baud == m_baud;
    m_portNumber = port;
    if (!same || !IsOpen()) {
      m_baud = baud;
      EnterCriticalSection(&m_portLock);
      OpenPort();
      LeaveCriticalSection(&m_portLock);
    }
  }
  return IsOpen() ? 1 : 0;
}

int CSerial::Start() {
  if (!GpsSimulationOn() && !IsOpen()) {
    EnterCriticalSection(&m_portLock);
    // The simulation may have been switched on meanwhile: it needs no port.
    if (!GpsSimulationOn() && !IsOpen()) OpenPort();
    LeaveCriticalSection(&m_portLock);
    if (!GpsSimulationOn() && !IsOpen()) {
      CDebug::LOG(L"Can not open Gps com !");
      return 0;
    }
  }
  if (m_thread) return 0;  // already running
  // The event and state are set before the thread exists; a new reader that saw state 0 would
  // leave its loop at once.
  ResetEvent(m_stopEvent);
  m_state.store(1);
  m_thread = CreateThread(nullptr, 0, &CSerial::ReaderThreadProc, this, 0, &m_threadId);
  if (!m_thread) {
    m_state.store(0);
    CDebug::LOG(L"Create thread Fail");
    return 0;
  }
  return 1;
}

DWORD CSerial::ReaderThreadProc(LPVOID param) {
  CSerial* self = static_cast<CSerial*>(param);
  while (self->m_state.load() == 1 && !platform::ThreadStopRequested()) {
    if (GpsSimulationOn()) {
      self->OnSimTick();
    } else {
      self->ReadPort();
    }
  }
  CDebug::LOG(L"The thread has been exit safely");
  return 0;
}

void CSerial::ReadPort() {
  HANDLE h = m_port.load();
  DWORD events = 0;
  if (!h || !WaitCommEvent(h, &events, nullptr)) {
    SleepUnlessStopped(kFailedWaitPauseMs);
    return;
  }
  // A SetCommMask call also completes the wait, but without EV_RXCHAR, so a wake or stop is not
  // mistaken for data.
  if (m_state.load() != 1 || !(events & EV_RXCHAR)) return;
  if (!SleepUnlessStopped(kGatherMs)) return;

  DWORD errors = 0;
  COMSTAT stat;
  if (!ClearCommError(h, &errors, &stat)) return;
  // The count is a snapshot; bytes arriving later wait for the next cycle. With 600 queued and a
  // 256-byte buffer, the reads are 256, 256 and 88.
  DWORD queued = stat.cbInQue;
  while (queued > 0) {
    DWORD toRead = queued < m_bufferSize ? queued : m_bufferSize;
    DWORD got = 0;
    if (!ReadFile(h, m_buffer.get(), toRead, &got, nullptr)) {
      PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT);
      return;
    }
    if (got == 0) return;  // the queue was emptied under us
    OnData(m_buffer.get(), got);
    WriteNmeaLog(m_buffer.get(), got);
    // Stops the unsigned count from wrapping below zero.
    queued = got < queued ? queued - got : 0;
  }
}

DWORD CSerial::QueuedBytes() {
  HANDLE h = m_port.load();
  DWORD errors = 0;
  COMSTAT stat;
  if (!h || !ClearCommError(h, &errors, &stat)) return 0;
  return stat.cbInQue;
}

bool CSerial::SleepUnlessStopped(DWORD ms) {
  // True only when the full time passed and the reader should still run; a failed wait counts as a
  // stop.
  return WaitForSingleObject(m_stopEvent, ms) == WAIT_TIMEOUT && m_state.load() == 1;
}

int CSerial::StopThread() {
  // Cleared before the reader is released, so whichever wait it leaves, it finds state 0. Call
  // this from another thread, since a reader would be waiting for itself.
  m_state.store(0);
  if (m_thread) {
    SetEvent(m_stopEvent);
    // Releases a reader blocked in the serial wait; nothing goes on the line.
    // Under the port lock: a simulation step may be closing the port.
    EnterCriticalSection(&m_portLock);
    HANDLE h = m_port.load();
    if (h) SetCommMask(h, 0);
    LeaveCriticalSection(&m_portLock);
    if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
      CDebug::LOG(L"the thread has be Terminate!");
      TerminateThread(m_thread, 0);
    } else {
      DWORD code = 0;
      if (GetExitCodeThread(m_thread, &code) && code == STILL_ACTIVE) {
        CDebug::LOG(L"The thread exit event has been waitted ,but exit code is STILL_ACTIVE!!");
      }
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
  }
  // Also runs when no reader exists, so a port opened by Config alone is closed too.
  ClosePort();
  m_state.store(0);
  return 1;
}

// The released ReadPort returns without reading, and the thread loop then checks the simulation
// flag again.
void CSerial::WakeReader() {
  EnterCriticalSection(&m_portLock);
  HANDLE h = m_port.load();
  // Setting the same mask again releases a pending wait without changing it.
  if (h && m_thread) SetCommMask(h, EV_RXCHAR);
  LeaveCriticalSection(&m_portLock);
}

BOOL CSerial::Write(const void* bytes, DWORD count) {
  BOOL ok = FALSE;
  EnterCriticalSection(&m_portLock);
  HANDLE h = m_port.load();
  if (h) {
    DWORD written = 0;
    // A write cut short by the time-out counts as failure, even though some bytes may have gone
    // out.
    ok = WriteFile(h, bytes, count, &written, nullptr) && written == count;
  }
  LeaveCriticalSection(&m_portLock);
  return ok;
}

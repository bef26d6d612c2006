/*
 * CSerial.h — a serial port with an optional reader thread.
 *
 * The receiver port (CGPSCom) and the forwarding output port of the parser
 * are CSerial objects.  Config/Start/StopThread/Write are called by the
 * controlling thread (the program's GUI thread); the reader thread runs
 * ReadPort or, while a simulation runs, OnSimTick, until it is stopped.
 *
 * Stopping: StopThread clears the running state and releases a reader blocked
 * in the serial wait through the port (SetCommMask) and a pending simulation
 * sleep through the stop event; nothing is sent to the receiver.  A reader
 * that has not ended after 2000 ms is asked to end (cooperative termination).
 *
 * Locks: m_portLock (critical section) around opening, closing and writing
 * the port; the reader takes it only to write (configuration commands) and,
 * in a simulation, to close the receiver port.  No other lock is taken while
 * it is held.
 *
 * Invariants:
 *   1. m_state is 1 exactly while a reader thread runs its loop.
 *   2. m_thread is not null from a successful Start until StopThread.
 */
#ifndef GNSS_CSERIAL_H
#define GNSS_CSERIAL_H

#include <atomic>
#include <memory>

#include "platform/Kernel.h"
#include "platform/Types.h"

class CSerial {
 public:
  enum { kDefaultPort = 7, kDefaultBaud = 38400 };

  // readBufferSize: bytes read from the port per ReadFile (at least 1).
  explicit CSerial(DWORD readBufferSize);
  virtual ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Bytes just read from the port (reader thread).
  virtual void OnData(const BYTE* bytes, DWORD count);
  // One read cycle: wait for received bytes, read them all, hand them on.
  virtual void ReadPort();
  // One simulation step (reader thread, while the simulation flag is on).
  virtual void OnSimTick();

  // Sets port (COM<port>:) and baud; reopens the port, restarting a running
  // reader.  1 when the port is open afterwards.
  int Config(int port, int baud);
  // Opens the port when needed (not while simulating) and starts the reader.
  // 1 when a new reader was started; 0 when the port cannot be opened, the
  // thread cannot be created or a reader already runs.
  int Start();
  // Stops the reader (if any) and closes the port.  1.
  int StopThread();
  // Releases a reader blocked waiting for received bytes so that it sees a
  // mode change (simulation on) at once; nothing is sent on the line.
  void WakeReader();
  // Writes all bytes under the port lock; TRUE only when all were written.
  BOOL Write(const void* bytes, DWORD count);

  bool IsOpen() const { return m_port.load() != nullptr; }
  bool IsRunning() const { return m_state.load() == 1; }
  int PortNumber() const { return m_portNumber; }
  int BaudRate() const { return m_baud; }

 protected:
  // Opens the port with 8N1 binary, 100 ms time-outs and the received-char
  // event.  Caller holds the port lock.  1 when every step succeeded.
  int OpenPort();
  // Closes the port (caller holds the port lock).
  void ClosePortLocked();
  // Closes the port under the port lock (reader thread, simulation).
  void ClosePort();
  // Sleeps up to ms; returns early (false) when a stop was requested.
  bool SleepUnlessStopped(DWORD ms);
  // Bytes waiting in the port's receive queue (0 without a port).
  DWORD QueuedBytes();

  CRITICAL_SECTION m_portLock;

 private:
  static DWORD ReaderThreadProc(LPVOID self);

  int m_portNumber = kDefaultPort;
  int m_baud = kDefaultBaud;
  wchar_t m_portName[10];
  std::unique_ptr<BYTE[]> m_buffer;
  DWORD m_bufferSize;
  std::atomic<int> m_state{0};
  std::atomic<HANDLE> m_port{nullptr};
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_stopEvent;  // manual reset; set while a stop is pending
};

#endif  // GNSS_CSERIAL_H

/*
 * SerialPort.h — the kernel object behind a serial port handle (internal).
 *
 * Wraps a host terminal device opened raw and non-blocking.  Blocking is done
 * with poll() on the device and on an eventfd that SetCommMask and the close
 * of the handle signal, so a thread in WaitCommEvent can always be released
 * without sending anything on the line.
 *
 * Threads: every member may be called from any thread.  m_stateLock guards
 * the settings (DCB, time-outs, mask, wake generation); m_readLock and
 * m_writeLock serialise reads and writes; the fd itself is fixed for the
 * object's life.
 *
 * Invariants:
 *   1. m_fd and m_wakeFd are open from construction to destruction.
 *   2. m_wakeGeneration grows by one for every release of the waiters; a wait
 *      ends when the generation it started with has changed.
 */
#ifndef PLATFORM_SRC_SERIAL_SERIALPORT_H
#define PLATFORM_SRC_SERIAL_SERIALPORT_H

#include <atomic>
#include <mutex>
#include <string>

#include "../files/StreamDevice.h"
#include "platform/Serial.h"

namespace platform {
namespace serial {

// Frees a port number for the next open (called when its handle is closed).
void ReleasePortNumber(int port);

class SerialPort : public StreamObject {
 public:
  // Opens hostDevice; on failure returns null and sets *error to a device
  // error code.
  static std::shared_ptr<SerialPort> Open(int port, const std::string& hostDevice, DWORD* error);
  ~SerialPort() override;

  void OnHandleClosed() override;

  int port() const { return m_port; }

  DWORD GetState(DCB& dcb);
  DWORD SetState(const DCB& dcb);
  void GetTimeouts(COMMTIMEOUTS& t);
  void SetTimeouts(const COMMTIMEOUTS& t);
  void SetMask(DWORD mask);
  DWORD GetMask();
  DWORD WaitEvent(DWORD& events);
  DWORD QueueStatus(DWORD& inQueue, DWORD& outQueue);
  // True while no reader has yet waited on the port, or one is waiting in
  // WaitEvent now: what it read before has been handled.  A replay counts
  // as read only then, so its fixes have reached the program.
  bool ReaderIdle() const { return m_waits.load() == 0 || m_waiting.load() > 0; }
  DWORD Purge(DWORD flags);
  // ReadFile / WriteFile on the port's handle.
  DWORD Read(void* buffer, DWORD size, DWORD* done) override;
  DWORD Write(const void* buffer, DWORD size, DWORD* done) override;

 private:
  SerialPort(int port, int fd, int wakeFd);
  DWORD ReadBytes(void* buffer, DWORD toRead, DWORD& read);
  DWORD WriteBytes(const void* buffer, DWORD toWrite, DWORD& written);
  void ReleaseWaiters();

  const int m_port;
  const int m_fd;
  const int m_wakeFd;
  std::mutex m_stateLock;
  std::mutex m_readLock;
  std::mutex m_writeLock;
  DCB m_dcb;
  COMMTIMEOUTS m_timeouts;
  DWORD m_mask = 0;
  unsigned long m_wakeGeneration = 0;
  std::atomic<unsigned long> m_waits{0};  // waits begun since the open
  std::atomic<int> m_waiting{0};          // threads in WaitEvent now
};

}  // namespace serial
}  // namespace platform

#endif  // PLATFORM_SRC_SERIAL_SERIALPORT_H

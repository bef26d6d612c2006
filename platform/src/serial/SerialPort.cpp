/*
 * SerialPort.cpp — serial ports over host terminal devices (termios, poll).
 */
#include "SerialPort.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace serial {
namespace {

struct BaudEntry {
  DWORD rate;
  speed_t speed;
};
const BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// Accepts exact table rates only: 9600 is found, 14400 is not and makes SetState fail.
bool SpeedOf(DWORD rate, speed_t& speed) {
  for (const BaudEntry& e : kBauds) {
    if (e.rate == rate) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

// The reverse lookup; 0 means the speed is not in the table, and the constructor then falls back
// to CBR_9600.
DWORD RateOf(speed_t speed) {
  for (const BaudEntry& e : kBauds) {
    if (e.speed == speed) return e.rate;
  }
  return 0;
}

// Monotonic, so a change of the wall clock neither shortens nor stretches a time-out.
uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Time left until deadline in ms for poll(): -1 = no deadline, 0 = passed.
int Remaining(uint64_t deadline) {
  if (deadline == 0) return -1;
  uint64_t now = NowMs();
  if (now >= deadline) return 0;
  uint64_t left = deadline - now;
  // Capped because poll() takes an int. The callers loop and ask again, so a longer wait simply
  // continues.
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Zero milliseconds gives deadline 0, which Remaining reads as no deadline: a zero total time-out
// means waiting without limit.
uint64_t DeadlineAfter(uint64_t ms) { return ms ? NowMs() + ms : 0; }

}  // namespace

std::shared_ptr<SerialPort> SerialPort::Open(int port, const std::string& hostDevice, DWORD* error) {
  // The descriptor stays non-blocking for its whole life: ReadBytes and WriteBytes try the
  // transfer first and do their waiting in poll(), where the time-outs apply.
  int fd = ::open(hostDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = (errno == EACCES || errno == EPERM || errno == EBUSY) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  struct termios tio;
  if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Binary line: no echo, no line editing, no translation, no flow control.
  ::cfmakeraw(&tio);
  // CLOCAL ignores the modem status lines, so a device without carrier still works; CREAD enables
  // the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at 0 a read returns at once even when no byte is queued, and ReadBytes treats a
  // result of 0 as "nothing yet", not as end of file.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // The second descriptor WaitEvent polls, so that another thread can end its wait.
  int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    ::close(fd);
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  std::shared_ptr<SerialPort> obj(new SerialPort(port, fd, wakeFd));
  return obj;
}

SerialPort::SerialPort(int port, int fd, int wakeFd)
    : StreamObject(Kind::Serial), m_port(port), m_fd(fd), m_wakeFd(wakeFd) {
  std::memset(&m_dcb, 0, sizeof m_dcb);
  m_dcb.DCBlength = sizeof(DCB);
  struct termios tio;
  DWORD rate = 0;
  if (::tcgetattr(fd, &tio) == 0) rate = RateOf(::cfgetospeed(&tio));
  // The reported rate starts as the one the line already has, when the table knows it, so GetState
  // matches the line before any SetState.
  m_dcb.BaudRate = rate ? rate : CBR_9600;
  m_dcb.fBinary = 1;
  m_dcb.fDtrControl = DTR_CONTROL_ENABLE;
  m_dcb.fRtsControl = RTS_CONTROL_ENABLE;
  m_dcb.fTXContinueOnXoff = 1;
  m_dcb.XonLim = 2048;
  m_dcb.XoffLim = 512;
  m_dcb.ByteSize = 8;
  m_dcb.Parity = NOPARITY;
  m_dcb.StopBits = ONESTOPBIT;
  m_dcb.XonChar = 0x11;
  m_dcb.XoffChar = 0x13;
  std::memset(&m_timeouts, 0, sizeof m_timeouts);
}

SerialPort::~SerialPort() {
  ::close(m_fd);
  ::close(m_wakeFd);
}

// The number is freed here and not in the destructor, because a call still running may hold a
// reference to the object. ReleaseWaiters then ends a WaitEvent that is blocked in such a call.
void SerialPort::OnHandleClosed() {
  ReleasePortNumber(m_port);
  ReleaseWaiters();
}

// The generation is what tells a waiter it was released; the eventfd only gets it out of poll()
// early. Both change under m_stateLock, so WaitEvent sees either both or neither when it starts.
void SerialPort::ReleaseWaiters() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  ++m_wakeGeneration;
  uint64_t one = 1;
  ssize_t n = ::write(m_wakeFd, &one, sizeof one);
  (void)n;
}

DWORD SerialPort::GetState(DCB& dcb) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  dcb = m_dcb;
  return ERROR_SUCCESS;
}

// Checks the arguments before touching the line, and stores the new DCB only after tcsetattr
// succeeded, so a refused call leaves GetState's answer as it was.
DWORD SerialPort::SetState(const DCB& dcb) {
  speed_t speed;
  if (!SpeedOf(dcb.BaudRate, speed)) return ERROR_INVALID_PARAMETER;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return ERROR_INVALID_PARAMETER;
  if (dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(m_stateLock);
  struct termios tio;
  if (::tcgetattr(m_fd, &tio) != 0) return ERROR_INVALID_HANDLE;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  // The range check above keeps the index within 0 to 3; ByteSize 7, for example, picks kSizes[2],
  // which is CS7.
  tio.c_cflag |= kSizes[dcb.ByteSize - 5];
  switch (dcb.Parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
    case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // termios has no setting for one and a half stop bits, so that choice gets two as well.
  if (dcb.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
  if (dcb.fParity && dcb.Parity != NOPARITY) {
    tio.c_iflag |= INPCK;
  } else {
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  }
  if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return ERROR_INVALID_PARAMETER;
  m_dcb = dcb;
  m_dcb.DCBlength = sizeof(DCB);
  m_dcb.fBinary = 1;
  return ERROR_SUCCESS;
}

void SerialPort::GetTimeouts(COMMTIMEOUTS& t) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  t = m_timeouts;
}

void SerialPort::SetTimeouts(const COMMTIMEOUTS& t) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_timeouts = t;
}

// The inner scope drops m_stateLock before ReleaseWaiters takes it again; the mutex is not
// recursive. A wait in progress ends with success and no events, even when the mask is set to the
// same value.
void SerialPort::SetMask(DWORD mask) {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_mask = mask;
  }
  ReleaseWaiters();
}

DWORD SerialPort::GetMask() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_mask;
}

DWORD SerialPort::WaitEvent(DWORD& events) {
  events = 0;
  unsigned long generation;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // With an empty mask no event could ever end the wait, so it is refused.
    if (m_mask == 0) return ERROR_INVALID_PARAMETER;
    ++m_waits;
    // Forget releases that happened before this wait began.
    uint64_t count;
    // The eventfd is non-blocking, so the loop ends once its counter is empty. Draining and
    // reading the generation under one lock means a later release changes both and cannot be
    // missed.
    while (::read(m_wakeFd, &count, sizeof count) > 0) {
    }
    generation = m_wakeGeneration;
  }
  // Counts this thread as waiting until the function returns, whichever return is taken.
  struct Waiting {
    std::atomic<int>& n;
    explicit Waiting(std::atomic<int>& c) : n(c) { ++n; }
    ~Waiting() { --n; }
  } waiting(m_waiting);
  for (;;) {
    struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // The bounded poll also covers a release signal consumed by a second
    // waiter on the same port.
    int n = ::poll(fds, 2, 200);
    if (n < 0 && errno != EINTR) return ERROR_INVALID_HANDLE;
    DWORD mask;
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      // Tested before the poll results, so a release wins over bytes that arrived at the same
      // time.
      if (generation != m_wakeGeneration) return ERROR_SUCCESS;  // released: events 0
      mask = m_mask;
    }
    if (n <= 0) continue;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // A hung-up line reports itself readable too; only queued bytes count.
      int queued = 0;
      // Bytes left from before the hang-up can still be reported; ERROR_BROKEN_PIPE comes once the
      // queue is empty or cannot be queried.
      if (::ioctl(m_fd, FIONREAD, &queued) != 0 || queued == 0) return ERROR_BROKEN_PIPE;
    }
    if ((fds[0].revents & POLLIN) && (mask & EV_RXCHAR)) {
      events = EV_RXCHAR;
      return ERROR_SUCCESS;
    }
    // Without this pause the queued bytes would make the main poll return at once every time, and
    // the loop would spin.
    if (fds[0].revents & POLLIN) {
      // Bytes are queued but the mask does not ask for them: wait for a release.
      struct pollfd wake = {m_wakeFd, POLLIN, 0};
      ::poll(&wake, 1, 200);
    }
  }
}

// A count the device cannot supply is reported as 0; the call itself does not fail.
DWORD SerialPort::QueueStatus(DWORD& inQueue, DWORD& outQueue) {
  int in = 0, out = 0;
  if (::ioctl(m_fd, FIONREAD, &in) != 0) in = 0;
  if (::ioctl(m_fd, TIOCOUTQ, &out) != 0) out = 0;
  inQueue = static_cast<DWORD>(in < 0 ? 0 : in);
  outQueue = static_cast<DWORD>(out < 0 ? 0 : out);
  return ERROR_SUCCESS;
}

DWORD SerialPort::Purge(DWORD flags) {
  // Abort and clear flags are treated alike: each discards the queued bytes of its direction. With
  // no flag set nothing is flushed and the call succeeds.
  bool rx = flags & (PURGE_RXCLEAR | PURGE_RXABORT);
  bool tx = flags & (PURGE_TXCLEAR | PURGE_TXABORT);
  if (rx && tx) {
    ::tcflush(m_fd, TCIOFLUSH);
  } else if (rx) {
    ::tcflush(m_fd, TCIFLUSH);
  } else if (tx) {
    ::tcflush(m_fd, TCOFLUSH);
  }
  return ERROR_SUCCESS;
}

DWORD SerialPort::Read(void* buffer, DWORD toRead, DWORD* done) {
  DWORD read = 0;
  DWORD error = ReadBytes(buffer, toRead, read);
  *done = read;
  return error;
}

DWORD SerialPort::ReadBytes(void* buffer, DWORD toRead, DWORD& read) {
  read = 0;
  COMMTIMEOUTS t;
  // Works on a copy of the time-outs, so SetTimeouts during a read affects only later reads.
  // m_readLock lets one reader in at a time and is separate from m_writeLock, so a blocked read
  // does not hold up writes.
  GetTimeouts(t);
  std::lock_guard<std::mutex> lock(m_readLock);
  BYTE* out = static_cast<BYTE*>(buffer);

  const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                            t.ReadTotalTimeoutConstant == 0;
  // MAXDWORD interval and multiplier with a constant: wait up to the constant
  // for the first byte, then return what is queued.
  const bool firstByteOnly = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                             t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  uint64_t total = 0;
  if (firstByteOnly) {
    total = t.ReadTotalTimeoutConstant;
  } else if (!returnAtOnce) {
    // For 100 bytes with multiplier 10 and constant 50 this is 1050 ms. The cast makes the product
    // 64-bit, so large values do not wrap.
    total = static_cast<uint64_t>(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant;
  }
  const uint64_t deadline = DeadlineAfter(total);
  // The interval has no gap meaning in the two special modes, where it is MAXDWORD; 0 turns the
  // gap test off.
  const DWORD interval = (returnAtOnce || firstByteOnly) ? 0 : t.ReadIntervalTimeout;
  uint64_t lastByte = 0;

  while (read < toRead) {
    ssize_t n = ::read(m_fd, out + read, toRead - read);
    if (n > 0) {
      read += static_cast<DWORD>(n);
      lastByte = NowMs();
      // That one read already took whatever was queued, up to toRead.
      if (firstByteOnly) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Hang-up of the other end (EIO on a pseudo-terminal) or a line error.
      return read ? ERROR_SUCCESS : ERROR_READ_FAULT;
    }
    // Must come before the deadline test: in this mode total is 0, which would otherwise mean
    // waiting without limit.
    if (returnAtOnce) break;
    int wait = Remaining(deadline);
    // A time-out is not an error: the caller gets success and the bytes read so far, possibly
    // none.
    if (wait == 0) break;
    // The gap between bytes counts only after the first one. With interval 20, the last byte at
    // 1000 and now 1005, 15 ms are left; the shorter of this and the total time-out is waited.
    if (interval && read > 0) {
      uint64_t until = lastByte + interval;
      uint64_t now = NowMs();
      if (now >= until) break;
      int left = static_cast<int>(until - now);
      if (wait < 0 || left < wait) wait = left;
    }
    struct pollfd fd = {m_fd, POLLIN, 0};
    int r = ::poll(&fd, 1, wait);
    if (r < 0 && errno != EINTR) return ERROR_READ_FAULT;
    // A hang-up with POLLIN still set is not the end yet: the loop goes on to read the remaining
    // bytes first.
    if (r > 0 && !(fd.revents & POLLIN) && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return read ? ERROR_SUCCESS : ERROR_READ_FAULT;
    }
  }
  return ERROR_SUCCESS;
}

// The count is stored on failure too, so the caller can tell how much went out before the error.
DWORD SerialPort::Write(const void* buffer, DWORD toWrite, DWORD* done) {
  DWORD written = 0;
  DWORD error = WriteBytes(buffer, toWrite, written);
  *done = written;
  return error;
}

DWORD SerialPort::WriteBytes(const void* buffer, DWORD toWrite, DWORD& written) {
  written = 0;
  COMMTIMEOUTS t;
  GetTimeouts(t);
  std::lock_guard<std::mutex> lock(m_writeLock);
  const BYTE* in = static_cast<const BYTE*>(buffer);
  // For 64 bytes with multiplier 1 and constant 100 the limit is 164 ms for the whole call; it
  // does not start again after a partial write.
  const uint64_t deadline =
      DeadlineAfter(static_cast<uint64_t>(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant);
  while (written < toWrite) {
    ssize_t n = ::write(m_fd, in + written, toWrite - written);
    if (n > 0) {
      written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ERROR_WRITE_FAULT;
    int wait = Remaining(deadline);
    if (wait == 0) break;  // time-out: success with the bytes sent so far
    struct pollfd fd = {m_fd, POLLOUT, 0};
    int r = ::poll(&fd, 1, wait);
    if (r < 0 && errno != EINTR) return ERROR_WRITE_FAULT;
    if (r > 0 && (fd.revents & (POLLERR | POLLNVAL))) return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

}  // namespace serial
}  // namespace platform

// Serial ports over pseudo-terminals: the test holds the master side and
// plays the device at the other end of the line.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Serial.h"

namespace {

using namespace std::chrono_literals;

// One pseudo-terminal mapped to COM<port>:.
class Pty {
 public:
  // A failure at any step leaves the port unmapped, and the test then stops at its check of the
  // opened handle. The grant and unlock must come first because the other side cannot be opened
  // before them.
  explicit Pty(int port) : m_port(port) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
    const char* name = ptsname(m_master);
    if (name) platform::serial::MapPort(port, name);
  }
  // Clears the mapping as well, so a later test can use the same port number afresh.
  ~Pty() {
    CloseMaster();
    platform::serial::MapPort(m_port, "");
  }
  // The assertion leaves only this helper, not the calling test. A write that takes fewer bytes
  // than given counts as a failure.
  void Send(const std::string& bytes) { ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Reads what the port sent, waiting up to `within` for `count` bytes.
  std::string Receive(size_t count, std::chrono::milliseconds within = 2000ms) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + within;
    // Polls in slices of 50 ms so that the deadline is noticed on a silent line. The result may be
    // shorter than count after a timeout, or longer, since one read takes up to 256 bytes.
    while (out.size() < count && std::chrono::steady_clock::now() < until) {
      struct pollfd fd = {m_master, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char buf[256];
      ssize_t n = read(m_master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void CloseMaster() {
    if (m_master >= 0) close(m_master);
    // Marks the descriptor as closed, so the destructor does not close it a second time after a
    // test has hung up early.
    m_master = -1;
  }
  std::wstring Name() const { return L"COM" + std::to_wstring(m_port) + L":"; }

 private:
  int m_port;
  int m_master = -1;
};

// Share mode 0 asks for sole use, and without the overlapped flag reads, writes and waits block
// the calling thread.
HANDLE OpenCom(const std::wstring& name) {
  return CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(SerialTest, PortNamesParse) {
  struct {
    const wchar_t* name;
    // -1 stands for a name that is no port. Numbers run from 0 to 255, case and the final colon do
    // not matter, and COM0001: is refused although its digits are worth 1.
    int port;
  } cases[] = {
      {L"COM1:", 1}, {L"com7:", 7}, {L"COM12", 12}, {L"COM255:", 255}, {L"COM0:", 0},
      {L"COM256:", -1}, {L"COM:", -1}, {L"COM1:x", -1}, {L"COMX:", -1}, {L"LPT1:", -1},
      {L"COM0001:", -1}, {L"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::serial::PortNumberOf(c.name), c.port) << c.name;
  EXPECT_EQ(platform::serial::PortNumberOf(nullptr), -1);
}

TEST(SerialTest, UnmappedPortDoesNotExist) {
  platform::serial::MapPort(9, "");
  // A port can be mapped by a call or by the environment, so both are cleared.
  unsetenv("CORVANE_COM9");
  EXPECT_EQ(OpenCom(L"COM9:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(SerialTest, EnvironmentMapsPort) {
  Pty pty(2);
  // Keeps the terminal's path, then drops the mapping the constructor made, so that only the
  // environment variable can lead to it.
  std::string host = platform::serial::HostDeviceOf(2);
  platform::serial::MapPort(2, "");
  setenv("CORVANE_COM2", host.c_str(), 1);
  EXPECT_EQ(platform::serial::HostDeviceOf(2), host);
  HANDLE h = OpenCom(L"COM2:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  unsetenv("CORVANE_COM2");
}

TEST(SerialTest, NonTerminalDeviceRefused) {
  // The device exists and can be opened but is no terminal; the caller sees the same error as for
  // an unmapped port.
  platform::serial::MapPort(3, "/dev/null");
  EXPECT_EQ(OpenCom(L"COM3:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  platform::serial::MapPort(3, "");
}

TEST(SerialTest, OneOpenPerPortUntilClosed) {
  Pty pty(4);
  HANDLE a = OpenCom(pty.Name());
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // The refused second open must not disturb the first: closing a still works and frees the port
  // for b.
  EXPECT_EQ(OpenCom(pty.Name()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(a));
  HANDLE b = OpenCom(pty.Name());
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(b));
}

TEST(SerialTest, StateAndTimeoutsRoundTrip) {
  Pty pty(5);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB dcb;
  // Filled from the port first, so the fields not changed below hold values that the port accepts.
  ASSERT_TRUE(GetCommState(h, &dcb));
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(h, &dcb));
  DCB back;
  ASSERT_TRUE(GetCommState(h, &back));
  EXPECT_EQ(back.BaudRate, (DWORD)CBR_115200);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.Parity, EVENPARITY);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_EQ(back.fBinary, 1u);

  // Starts from settings known to work, so the one altered field is the only cause for refusal:
  // first an unlisted baud rate, then 9 data bits.
  DCB bad = back;
  bad.BaudRate = 12345;
  EXPECT_FALSE(SetCommState(h, &bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  bad = back;
  bad.ByteSize = 9;
  EXPECT_FALSE(SetCommState(h, &bad));

  // Five different values, so two swapped fields would show in the comparison.
  COMMTIMEOUTS t = {1, 2, 3, 4, 5};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  COMMTIMEOUTS tb;
  ASSERT_TRUE(GetCommTimeouts(h, &tb));
  EXPECT_EQ(std::memcmp(&t, &tb, sizeof t), 0);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(SerialTest, ReceiveWaitQueueAndRead) {
  Pty pty(6);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Has to come before the wait, which fails while the mask is 0.
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  // The wait blocks, so it runs on its own thread while this one sends. Starting events at 0xFFFF
  // exposes a call that succeeds without writing it, and 0xDEAD marks a failed one.
  auto waiter = std::async(std::launch::async, [h] {
    DWORD events = 0xFFFF;
    BOOL ok = WaitCommEvent(h, &events, nullptr);
    return ok ? events : 0xDEADu;
  });
  // Binary bytes, CR/LF and NUL must arrive unchanged.
  std::string sent("$GPGGA\r\n\x00\xB5\x62\x7F\xFF\n\r", 15);
  // The string was given its length of 15, because the embedded NUL would otherwise end it after 8
  // bytes.
  pty.Send(sent);
  ASSERT_EQ(waiter.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), (DWORD)EV_RXCHAR);

  DWORD errors = 1;
  COMSTAT stat;
  auto until = std::chrono::steady_clock::now() + 2s;
  // The event may fire on the first byte, so the queue is polled until all 15 have arrived. Only
  // then can the single read below be expected to return everything.
  do {
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
  } while (stat.cbInQue < sent.size() && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.cbInQue, sent.size());

  COMMTIMEOUTS now = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &now));
  char buf[64];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), sent);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(SerialTest, ReadReturnsQueuedBytesAndTimesOut) {
  Pty pty(7);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Gives each read and each write 100 ms in total, whatever its length.
  COMMTIMEOUTS t = {0, 0, 100, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(h, &t));

  std::string sent("\x01\x02\r\n\x00xyz", 8);
  pty.Send(sent);
  std::string got;
  auto until = std::chrono::steady_clock::now() + 2s;
  while (got.size() < sent.size() && std::chrono::steady_clock::now() < until) {
    char buf[16];
    DWORD n = 0;
    // A read may return just part of the data, or time out with success and 0 bytes, so the pieces
    // are collected until complete or 2 seconds have passed.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    got.append(buf, n);
  }
  EXPECT_EQ(got, sent);

  // Nothing queued: the total time-out ends the read with 0 bytes.
  char buf[4];
  DWORD n = 99;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // Allows 10 ms less than the set 100 ms, so a slightly early timer does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);

  // MAXDWORD interval: return at once with what is there.  The other end
  // stays silent until the read has returned, so a read that waited for a
  // byte would never come back (a late byte then releases it).
  COMMTIMEOUTS now = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &now));
  n = 99;
  // The lambda writes to buf and n by reference, so neither may be used before get(). A future
  // from std::async also waits in its destructor, and a read stuck for good would hang the test
  // there.
  auto read = std::async(std::launch::async, [&] { return ReadFile(h, buf, sizeof buf, &n, nullptr); });
  const bool returnedWhileSilent = read.wait_for(30s) == std::future_status::ready;
  if (!returnedWhileSilent) pty.Send("!");
  EXPECT_TRUE(returnedWhileSilent) << "the read waited for data";
  EXPECT_TRUE(read.get());
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(SerialTest, WriteReachesOtherEndExactly) {
  Pty pty(8);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {0, 0, 100, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  // Holds NUL, CR and LF, which a terminal left in its text mode might alter on the way out;
  // adding a CR before the LF, for example, would break the comparison.
  std::string frame("\xB5\x62\x06\x3E\x00\x00\x44\xD2\n\r\x00", 11);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, frame.data(), (DWORD)frame.size(), &written, nullptr));
  EXPECT_EQ(written, frame.size());
  EXPECT_EQ(pty.Receive(frame.size()), frame);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(SerialTest, PurgeDiscardsQueuedInput) {
  Pty pty(1);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  pty.Send("stale bytes");
  COMSTAT stat;
  auto until = std::chrono::steady_clock::now() + 2s;
  do {
    ASSERT_TRUE(ClearCommError(h, nullptr, &stat));
  } while (stat.cbInQue < 11 && std::chrono::steady_clock::now() < until);
  ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT));
  ASSERT_TRUE(ClearCommError(h, nullptr, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

// A reader blocked in WaitCommEvent is released by SetCommMask or by closing
// the handle, without anything being sent on the line.
TEST(SerialTest, BlockedWaitIsReleased) {
  // Round 0 releases the waiter by clearing the mask, round 1 by closing the handle under it.
  for (int how = 0; how < 2; ++how) {
    Pty pty(2);
    HANDLE h = OpenCom(pty.Name());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    auto waiter = std::async(std::launch::async, [h] {
      DWORD events = 0xFFFF;
      BOOL ok = WaitCommEvent(h, &events, nullptr);
      return ok ? events : 0xDEADu;
    });
    // Still pending after 100 ms, so the release comes while the thread is blocked and not before.
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
    if (how == 0) {
      ASSERT_TRUE(SetCommMask(h, 0));
    } else {
      ASSERT_TRUE(CloseHandle(h));
    }
    ASSERT_EQ(waiter.wait_for(2s), std::future_status::ready) << "release " << how;
    // Both ways end the wait with success and no events; a failed call would give 0xDEAD here.
    EXPECT_EQ(waiter.get(), 0u);
    if (how == 0) {
      DWORD events;
      EXPECT_FALSE(WaitCommEvent(h, &events, nullptr));  // mask 0
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
      EXPECT_TRUE(CloseHandle(h));
    }
    // Also receives for 100 ms, to be sure that no byte was used to wake the waiter.
    EXPECT_EQ(pty.Receive(1, 100ms), "");  // nothing went out on the line
  }
}

TEST(SerialTest, HangUpEndsWait) {
  Pty pty(3);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  // Closing the master hangs up the line. As this happens before the wait, the call can be made on
  // this thread: it must fail at once with a broken pipe.
  pty.CloseMaster();
  DWORD events = 0;
  EXPECT_FALSE(WaitCommEvent(h, &events, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BROKEN_PIPE);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(SerialTest, InvalidHandlesFail) {
  DCB dcb;
  EXPECT_FALSE(GetCommState(nullptr, &dcb));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetCommMask(INVALID_HANDLE_VALUE, EV_RXCHAR));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // After the null and the invalid value comes a handle that was once good; closing it must make
  // it fail with the same error.
  Pty pty(4);
  HANDLE h = OpenCom(pty.Name());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

}  // namespace

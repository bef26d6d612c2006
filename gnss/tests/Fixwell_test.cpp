// The library's exports end to end: a pseudo-terminal plays the receiver,
// a window of the test thread gets the fix notifications.
#include "Fixwell.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CGPSCom.h"
#include "CGPSFixHub.h"
#include "CNmeaParser.h"
#include "NmeaTestUtil.h"
#include "TempDevice.h"
#include "platform/Serial.h"
#include "platform/Window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The far end of COM<port>: (the receiver, or the forwarding peer).
class Pty {
 public:
  explicit Pty(int port) : m_port(port) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(m_master, 0);
    grantpt(m_master);
    unlockpt(m_master);
    platform::serial::MapPort(port, ptsname(m_master));
  }
  ~Pty() {
    close(m_master);
    platform::serial::MapPort(m_port, "");
  }
  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  // Everything received within `within`, or until `enough` bytes arrived.
  std::string Receive(std::chrono::milliseconds within, size_t enough = SIZE_MAX) {
    std::string out;
    auto until = Clock::now() + within;
    while (out.size() < enough && Clock::now() < until) {
      struct pollfd fd = {m_master, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0) continue;
      char buf[512];
      ssize_t n = read(m_master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int m_port;
  int m_master;
};

LRESULT TestWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// A window of the test thread that collects fix notifications.
class FixWindow {
 public:
  FixWindow() {
    static WORD atom = [] {
      WNDCLASS wc = {};
      wc.lpfnWndProc = &TestWndProc;
      wc.lpszClassName = L"FixwellTestWindow";
      return RegisterClass(&wc);
    }();
    (void)atom;
    hwnd = CreateWindow(L"FixwellTestWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  ~FixWindow() { DestroyWindow(hwnd); }
  // Waits until `count` notifications have arrived in all, at most `within`.
  size_t WaitFor(size_t count, std::chrono::milliseconds within) {
    auto until = Clock::now() + within;
    while (Clock::now() < until) {
      MSG msg;
      while (PeekMessage(&msg, hwnd, WM_GPS_FIX_NOTIFY, WM_GPS_FIX_NOTIFY, PM_REMOVE)) got.push_back(msg);
      if (got.size() >= count) break;
      std::this_thread::sleep_for(2ms);
    }
    return got.size();
  }
  HWND hwnd;
  std::vector<MSG> got;
};

// Plays epochs into the port one by one, as a receiver would (faster).
void Play(Pty& pty, const std::string& log) {
  std::thread writer([&] {
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find("$GNGGA", pos + 1);
      if (end == std::string::npos) end = log.size();
      pty.Send(log.substr(pos, end - pos));
      pos = end;
      std::this_thread::sleep_for(80ms);
    }
  });
  writer.join();
}

// The record of second `second` of nmeatest::Log, worked out by hand from
// the sentences nmeatest::Epoch writes for it: position 39.9 + s·1e-4 N,
// 116.3 + s·1e-4 E (to the 1e-4 minute the sentences carry), 08:00:ss on
// 15 March 2024, altitude 50 + s mod 7 m, geoid −3.2 m, 12.5 kn =
// 6.4236 m/s (knots × 0.513888…), course 45°, variation 4.2° W, DOPs
// 1.6/0.9/1.3, a 3-D fix of quality 1, six GPS, four BeiDou and two GLONASS
// satellites used, 10/6/5 in view.
void ExpectLogEpoch(const GPSInfo& g, int second) {
  SCOPED_TRACE("second " + std::to_string(second));
  EXPECT_NEAR(g.latitude, 39.9 + second * 1e-4, 1e-6);
  EXPECT_NEAR(g.longitude, 116.3 + second * 1e-4, 1e-6);
  EXPECT_EQ(g.utc.tm_year, 2024);
  EXPECT_EQ(g.utc.tm_mon, 3);
  EXPECT_EQ(g.utc.tm_mday, 15);
  EXPECT_EQ(g.utc.tm_hour, 8);
  EXPECT_EQ(g.utc.tm_min, 0);
  EXPECT_EQ(g.utc.tm_sec, second);
  EXPECT_FLOAT_EQ(g.altitude, 50.0f + static_cast<float>(second % 7));
  EXPECT_FLOAT_EQ(g.geoidSeparation, -3.2f);
  EXPECT_NEAR(g.speed, 12.5 * 0.513888888888889, 1e-4);
  EXPECT_FLOAT_EQ(g.course, 45.0f);
  EXPECT_NEAR(g.magneticVariation, -4.2, 1e-9);
  EXPECT_FLOAT_EQ(g.pdop, 1.6f);
  EXPECT_FLOAT_EQ(g.hdop, 0.9f);
  EXPECT_FLOAT_EQ(g.vdop, 1.3f);
  EXPECT_EQ(g.fixMode, 3);
  EXPECT_EQ(g.fixQuality, 1);
  EXPECT_EQ(g.gps.usedCount, 6);
  const unsigned char gpsUsed[] = {2, 5, 7, 13, 15, 18};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.gps.usedPrn[i], gpsUsed[i]) << i;
  EXPECT_EQ(g.beidou.usedCount, 4);
  EXPECT_EQ(g.glonass.usedCount, 2);
  EXPECT_EQ(g.glonass.usedPrn[0], 65);
  EXPECT_EQ(g.glonass.usedPrn[1], 72);
  EXPECT_EQ(g.gps.inViewCount, 10);
  EXPECT_EQ(g.beidou.inViewCount, 6);
  EXPECT_EQ(g.glonass.inViewCount, 5);
}

class FixwellTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseGps();
    SetExportGps(0);
    CGPSCom::Release();
    ConfigGNSSModule(0);
    // The hub lives as long as the process: a repeated run starts from zero.
    CGPSFixHub::Instance().Clear();
  }
  TempDevice dev;
};

TEST_F(FixwellTest, ReceiverEndToEnd) {
  Pty receiver(3);
  FixWindow window;
  ConfigGNSSModule(1);
  ASSERT_EQ(ConfigGpsCom(3, 38400), 1);
  EXPECT_EQ(AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY), 1);
  EXPECT_EQ(AttachWnd(window.hwnd, 0x999), 0);  // the first message stays
  GPSInfo info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(ReadGPS(&info), 1);
  for (size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(reinterpret_cast<BYTE*>(&info)[i], 0) << "before any epoch";

  StartLogNmea();
  ASSERT_EQ(GPSStart(), 1);
  EXPECT_EQ(GPSStart(), 1);  // already running: no second reader

  // Six seconds: the last one too is published, at its last sentence.
  const std::string log = nmeatest::Log(6);
  Play(receiver, log);
  ASSERT_EQ(window.WaitFor(6, 5000ms), 6u);
  EXPECT_EQ(window.WaitFor(7, 300ms), 6u) << "one notification per epoch";
  for (const MSG& m : window.got) EXPECT_EQ(m.wParam, 0u);
  ASSERT_EQ(ReadGPS(info), 1);
  ExpectLogEpoch(info, 5);
  EXPECT_EQ(info.beidou.usedPrn[0], 201);

  // The receiver got its configuration: NMEA 4.1 and the constellation poll.
  const std::string commands = receiver.Receive(300ms);
  const std::string cfgNmea("\xB5\x62\x06\x17\x14\x00\x00\x41", 8);
  const std::string poll("\xB5\x62\x06\x3E\x00\x00\x44\xD2", 8);
  EXPECT_NE(commands.find(cfgNmea), std::string::npos);
  EXPECT_NE(commands.find(poll), std::string::npos);

  // Stopping while the receiver is silent ends the reader without waiting
  // for its next byte (none comes until the stop has returned; a late byte
  // releases a stop that waits) and sends nothing to the receiver.
  auto stop = std::async(std::launch::async, [] { return StopGps(); });
  const bool stoppedWhileSilent = stop.wait_for(30s) == std::future_status::ready;
  if (!stoppedWhileSilent) receiver.Send(nmeatest::SecondStart(7));
  EXPECT_TRUE(stoppedWhileSilent) << "the stop waited for the receiver";
  EXPECT_EQ(stop.get(), 0);
  EXPECT_EQ(StopGps(), 0);
  EXPECT_EQ(receiver.Receive(100ms), "");

  // Everything read was logged as received.
  EXPECT_EQ(dev.Read("APP/Nmealog.txt"), log);

  // Restart reopens the port and reads on.
  ASSERT_EQ(GPSStart(), 1);
  // The seventh and eighth seconds.
  const std::string more = nmeatest::Log(2, 6);
  Play(receiver, more);
  ASSERT_EQ(window.WaitFor(8, 5000ms), 8u);
  ReadGPS(info);
  EXPECT_EQ(info.utc.tm_sec, 7);
  EXPECT_EQ(DttachWnd(window.hwnd), 1);
  EXPECT_EQ(DttachWnd(window.hwnd), 0);
  EXPECT_NE(CloseGps(), 0);
}

// One read of the port may complete two seconds (one left waiting for the
// next one's start, and the next): their messages go out once the read is
// parsed, so a window handling the first already reads the newer second,
// whatever the threads' timing.  Another thread's epoch is not held back.
TEST_F(FixwellTest, ReadAnnouncesItsSecondsOnceParsed) {
  FixWindow window;
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  GPSInfo seconds[3];
  for (int i = 0; i < 3; ++i) {
    GPSClear(seconds[i]);
    seconds[i].utc.tm_sec = i + 1;
  }
  GPSInfo info;
  {
    const CGPSFixHub::ReadBatch read;
    CGPSFixHub::Publish(&seconds[0], nullptr);
    EXPECT_EQ(window.WaitFor(1, 50ms), 0u) << "announced in the middle of the read";
    CGPSFixHub::Publish(&seconds[1], nullptr);
    std::thread([&] { CGPSFixHub::Publish(&seconds[2], nullptr); }).join();
    ASSERT_EQ(window.WaitFor(1, 1000ms), 1u);
    ReadGPS(info);
    EXPECT_EQ(info.utc.tm_sec, 3);
  }
  ASSERT_EQ(window.WaitFor(3, 1000ms), 3u);
  EXPECT_EQ(window.WaitFor(4, 50ms), 3u) << "one message per second";
}

TEST_F(FixwellTest, ConstellationReadBackChangeReachesTheWindow) {
  Pty receiver(3);
  FixWindow window;
  ConfigGNSSModule(1);
  ASSERT_EQ(ConfigGpsCom(3, 9600), 1);
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  ASSERT_EQ(GPSStart(), 1);
  // A CFG-GNSS reply with GPS and BeiDou enabled, then an epoch.
  std::vector<BYTE> p = {0, 32, 32, 2, 0, 8, 16, 0, 1, 0, 1, 1, 3, 8, 16, 0, 1, 0, 1, 1};
  std::vector<BYTE> reply = CUbxNmeaParser::Frame(0x06, 0x3E, p.data(), static_cast<WORD>(p.size()));
  receiver.Send(std::string(reply.begin(), reply.end()) + nmeatest::Epoch(1, 1.0, 2.0) +
                nmeatest::SecondStart(2));
  ASSERT_EQ(window.WaitFor(1, 5000ms), 1u);
  EXPECT_EQ(window.got[0].wParam, 1u);
  EXPECT_EQ(GetLocationSystemMask(), 3);
}

TEST_F(FixwellTest, StartFailsWhenPortCannotBeOpened) {
  platform::serial::MapPort(8, "");
  unsetenv("CORVANE_COM8");
  EXPECT_EQ(ConfigGpsCom(8, 38400), 0);
  EXPECT_EQ(GPSStart(), 0);
  EXPECT_FALSE(CGPSCom::Instance()->IsRunning());
}

// Forwarding copies selected sentences exactly as received; a bad checksum
// never goes out.
TEST_F(FixwellTest, ForwardingCopiesSelectedSentences) {
  Pty receiver(4), output(5);
  ASSERT_EQ(ConfigGpsCom(4, 38400), 1);
  ASSERT_EQ(ConfigOutputCom(5, 4800), 1);
  EXPECT_EQ(SetExportGps(0x1), 0x1);
  EXPECT_EQ(IsNeedExport(0x400), 0);
  EXPECT_EQ(IsNeedExport(0x1), 1);
  ASSERT_EQ(GPSStart(), 1);
  std::string gga1 = nmeatest::Nmea("GNGGA,101010.00,3958.8667,N,11630.2833,E,1,09,1.1,43.5,M,-8.1,M,,");
  std::string gga2 = nmeatest::Nmea("GPGGA,101011.00,3958.8667,N,11630.2833,E,1,09,1.1,43.5,M,-8.1,M,,");
  std::string bad = gga2;
  bad[bad.size() - 3] = bad[bad.size() - 3] == '7' ? '8' : '7';
  receiver.Send(nmeatest::Nmea("GNRMC,101010.00,A,,,,,,,010124,,") + gga1 + bad +
                nmeatest::Nmea("GNVTG,,,,,,,,,N") + gga2);
  EXPECT_EQ(output.Receive(3000ms, gga1.size() + gga2.size()), gga1 + gga2);
  EXPECT_EQ(output.Receive(200ms), "");
}

TEST_F(FixwellTest, SimulationPublishesAndGpsStartLeavesIt) {
  Pty receiver(6);
  FixWindow window;
  ASSERT_EQ(ConfigGpsCom(6, 38400), 1);
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  SetMultipleOfSimulation(7);  // stored as 4: 56 ms a step
  EXPECT_EQ(CGPSCom::Instance()->SimulationFactor(), 4u);
  StartSimulation(0);
  // A step every 56 ms: a test thread held up by a loaded machine may find
  // more than three waiting.
  ASSERT_GE(window.WaitFor(3, 3000ms), 3u);
  GPSInfo info;
  ReadGPS(info);
  EXPECT_EQ(info.fixMode, 4);
  EXPECT_FALSE(CGPSCom::Instance()->IsOpen()) << "the receiver port is closed while simulating";

  // Back to the receiver: the same reader reads the reopened port.
  ASSERT_EQ(GPSStart(), 1);
  EXPECT_TRUE(CGPSCom::Instance()->IsOpen());
  window.got.clear();
  const std::string log = nmeatest::Log(2);
  Play(receiver, log);
  auto until = Clock::now() + 5000ms;
  do {
    window.WaitFor(window.got.size() + 1, 100ms);
    ReadGPS(info);
  } while (info.fixMode != 3 && Clock::now() < until);
  ASSERT_EQ(info.fixMode, 3);
  // Second 0 is published when second 1 starts, second 1 a receiver period
  // (80 ms here) after its start, about when Play returns: a test thread
  // held up that long reads second 1 first.  Either is the log's, whole.
  EXPECT_LE(info.utc.tm_sec, 1);
  ExpectLogEpoch(info, info.utc.tm_sec);
}

// A receiver that falls silent in the middle of a second: once a receiver
// period has passed, that second is published all the same.
TEST_F(FixwellTest, SecondCutShortIsPublishedAfterAPeriod) {
  Pty receiver(6);
  FixWindow window;
  ASSERT_EQ(ConfigGpsCom(6, 38400), 1);
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  ASSERT_EQ(GPSStart(), 1);
  const std::string fourth = nmeatest::Epoch(3, 39.9 + 3e-4, 116.3 + 3e-4);
  // Without its RMC, the sentence that closes the receiver's seconds.
  Play(receiver, nmeatest::Log(3) + fourth.substr(0, fourth.find("$GNRMC")));
  ASSERT_EQ(window.WaitFor(4, 5000ms), 4u);
  GPSInfo info;
  ReadGPS(info);
  EXPECT_FLOAT_EQ(info.altitude, 53.0f);
  EXPECT_EQ(info.fixMode, 3);
  EXPECT_EQ(window.WaitFor(5, 300ms), 4u) << "published once";
}

// A reader waiting on a silent receiver switches to the simulation at once,
// not at the receiver's next byte.
TEST_F(FixwellTest, SimulationStartsWhileReceiverIsSilent) {
  Pty receiver(6);
  FixWindow window;
  ASSERT_EQ(ConfigGpsCom(6, 38400), 1);
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  ASSERT_EQ(GPSStart(), 1);
  // One epoch, then silence: the reader is back waiting for the next byte.
  receiver.Send(nmeatest::Epoch(1, 1.0, 2.0) + nmeatest::SecondStart(2));
  ASSERT_EQ(window.WaitFor(1, 3000ms), 1u);
  SetMultipleOfSimulation(4);
  StartSimulation(0);
  // A step every 56 ms: a test thread held up by a loaded machine may find
  // more than three waiting.
  ASSERT_GE(window.WaitFor(3, 3000ms), 3u);
  GPSInfo info;
  ReadGPS(info);
  EXPECT_EQ(info.fixMode, 4);
}

TEST_F(FixwellTest, ReplayFromFileAndStopWithinBound) {
  dev.Put("SDMMC/trip.nmea", nmeatest::Log(4));
  FixWindow window;
  AttachWnd(window.hwnd, WM_GPS_FIX_NOTIFY);
  SetMultipleOfSimulation(1);  // 900 ms a step: a stop must not wait for it
  ASSERT_EQ(SimulationInitAndStartFromFile(L"\\SDMMC\\trip.nmea"), 1);
  ASSERT_EQ(window.WaitFor(1, 3000ms), 1u);
  GPSInfo info;
  ReadGPS(info);
  EXPECT_EQ(info.utc.tm_sec, 1);
  // The stop returns (a generous deadline, not a timing), and once it has
  // returned the replay publishes nothing more.
  auto close = std::async(std::launch::async, [] { return CloseGps(); });
  ASSERT_EQ(close.wait_for(30s), std::future_status::ready) << "the stop did not return";
  close.get();
  const size_t atStop = window.WaitFor(SIZE_MAX, 50ms);  // what was queued before it returned
  EXPECT_EQ(window.WaitFor(atStop + 1, 1500ms), atStop) << "an epoch after the stop";
}

TEST(CGPSComTest, SimulationSleepByFactor) {
  const struct {
    unsigned factor;
    DWORD ms;
  } cases[] = {{0, 900}, {1, 900}, {2, 225}, {3, 112}, {4, 56}, {5, 900}};
  for (const auto& c : cases) EXPECT_EQ(CGPSCom::SimulationSleepMs(c.factor), c.ms) << c.factor;
}

}  // namespace

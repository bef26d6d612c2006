// The start-up steps that work on the device root and the clock: log-file
// rotation, the wait for internal flash, the time-zone reconciliation and
// the USB program; and the trace line of the user data reaching the
// start-up log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "AppPath.h"
#include "CAppLog.h"
#include "CControlCenter.h"
#include "CReskeeper.h"
#include "CTimeSetWnd.h"
#include "CUserDataProxy.h"
#include "RealStartupPorts.h"
#include "Startup.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/DevicePath.h"
#include "platform/Gdi.h"
#include "platform/Shell.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/Dib.h"
#include "platform/testing/PngBytes.h"
#include "platform/testing/WithinChild.h"

namespace {

class StartupStepsTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    CControlCenter::ReleaseInstance();
    device_.Put("APP/.keep", "");
  }
  void TearDown() override {
    CControlCenter::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  std::string Log(int n) const { return "APP/Corvanelog.txt" + std::to_string(n); }
  void PutLogs(const std::set<int>& numbers) {
    for (int n : numbers) device_.Put(Log(n), "x");
  }
  std::set<int> Logs() const {
    std::set<int> out;
    for (int n = 1; n <= 40; ++n)
      if (device_.Exists(Log(n))) out.insert(n);
    return out;
  }
  static std::set<int> Range(int a, int b) {
    std::set<int> s;
    for (int n = a; n <= b; ++n) s.insert(n);
    return s;
  }
};

TEST_F(StartupStepsTest, LogRotation) {
  const struct {
    const char* name;
    std::set<int> before;
    int picked;
    std::set<int> after;
  } cases[] = {
      {"first start", {}, 1, {}},
      {"a gap is taken", {1, 2, 4}, 3, {1, 2, 4}},
      {"20 deletes 21-40", Range(1, 19), 20, Range(1, 19)},
      {"20 with later files", [] { auto s = Range(1, 19); s.insert(25); s.insert(40); return s; }(), 20, Range(1, 19)},
      {"40 deletes 1-20", Range(1, 39), 40, Range(21, 39)},
      {"none free: base name, 1-20 deleted", Range(1, 40), 0, Range(21, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= 40; ++n) std::remove(device_.Host(Log(n)).c_str());
    PutLogs(c.before);
    EXPECT_EQ(PickLogFileNumber(), c.picked);
    EXPECT_EQ(Logs(), c.after);
  }
}

TEST_F(StartupStepsTest, UserDataTraceLineGoesToTheStartupLog) {
  CAppLog::Instance()->Finish();
  CAppLog::SetFileName(L"\\APP\\tracetest.txt");
  {
    RealStartupPorts ports;
    CUserDataProxy::PFN_TRACE_LINE trace = CUserDataProxy::GetTraceLog();
    ASSERT_NE(trace, nullptr);
    ASSERT_TRUE(CAppLog::Instance()->IsOpen());
    trace("User data: probe");
  }
  EXPECT_EQ(CUserDataProxy::GetTraceLog(), nullptr) << "removed with the ports";
  CAppLog::Instance()->Finish();
  CAppLog::SetFileName(nullptr);
  std::string host;
  ASSERT_TRUE(platform::DeviceToHost(L"\\APP\\tracetest.txt", false, host));
  std::ifstream in(host);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" : User data: probe\r\n"), std::string::npos) << text.str();
}

TEST_F(StartupStepsTest, ResidentFlashPresentAnswersAtOnce) {
  device_.Put("ResidentFlash/.keep", "");
  const uint64_t t0 = platform::clock::TickMs64();
  EXPECT_EQ(WaitResidentFlash(), 1);
  EXPECT_LT(platform::clock::TickMs64() - t0, 1000u);
}

TEST_F(StartupStepsTest, ZoneIndexAndOffsets) {
  EXPECT_EQ(ZoneIndexOfBias(0), 0);
  EXPECT_EQ(ZoneIndexOfBias(-480), 8);
  EXPECT_EQ(ZoneIndexOfBias(-330), 5);  // UTC+5:30 truncates to 5
  EXPECT_EQ(ZoneIndexOfBias(300), 18);  // UTC-5
  EXPECT_EQ(ZoneIndexOfBias(720), 25);  // UTC-12
  EXPECT_EQ(ZoneOffsetHours(8), 8);
  EXPECT_EQ(ZoneOffsetHours(13), 13);
  EXPECT_EQ(ZoneOffsetHours(14), -1);
  EXPECT_EQ(ZoneOffsetHours(25), -12);
}

// The hours local time is ahead of UTC (whole hours; -12 to +13).
int LocalMinusUtcHours() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  FILETIME a, b;
  SystemTimeToFileTime(&utc, &a);
  SystemTimeToFileTime(&local, &b);
  const auto v = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  return static_cast<int>((v(b) - v(a)) / 36000000000LL);
}

// UTC stays where the platform has it (the true one) whatever zone the
// platform started in; the zone becomes the configured one, with its summer
// rule, so local time is UTC plus that zone's offset.
TEST_F(StartupStepsTest, TimeZoneReconciliationKeepsUtc) {
  const SYSTEMTIME winter{2026, 1, 0, 15, 12, 30, 0, 0}, summer{2026, 7, 0, 15, 12, 30, 0, 0};
  const struct {
    long bias;  // platform zone, minutes
    int zone;   // configured
    SYSTEMTIME start;
    int hours;  // local minus UTC afterwards
  } cases[] = {{0, 8, winter, 8},    {-480, 8, winter, 8}, {-480, 0, winter, 0}, {300, 8, winter, 8},
               {-60, 18, winter, -5}, {0, 1, summer, 2},    {-480, 2, summer, 3}, {0, 18, summer, -4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bias " << c.bias << " zone " << c.zone << " month " << c.start.wMonth);
    CControlCenter::ReleaseInstance();
    ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
    platform::clock::SetManual(true);
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = c.bias;
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
    platform::clock::SetUtc(c.start);

    ReconcileTimeZone(c.zone);

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wDay, c.start.wDay);
    EXPECT_EQ(utc.wHour, c.start.wHour);
    EXPECT_EQ(utc.wMinute, c.start.wMinute);
    EXPECT_EQ(LocalMinusUtcHours(), c.hours);
    TIME_ZONE_INFORMATION now{};
    GetTimeZoneInformation(&now);
    EXPECT_EQ(ZoneIndexOfBias(now.Bias), c.zone);
    platform::clock::Reset();
  }
}

// At boot, for every stored zone (and none), the clock becomes the one the
// selected zone entry names, summer hour included, and UTC stays the true
// one, on a fresh device (a platform zone without a summer rule) as on one
// whose platform started in another zone; choosing that entry again then
// moves nothing, and choosing "UTC+2" gives what its entry names.
TEST_F(StartupStepsTest, BootClockIsTheOneTheSelectedZoneEntryNames) {
  std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/RespackEn.rpk", std::ios::binary);
  device_.Put("APP/Language/RespackEn.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\RespackEn.rpk", true, true));
  const SYSTEMTIME winter{2026, 1, 0, 15, 8, 0, 0, 0}, summer{2026, 6, 0, 2, 8, 0, 0, 0};
  // The hours an entry's text names ("UTC+1, summer UTC+2") in winter or
  // summer.
  auto named = [](const std::string& entry, bool inSummer) {
    int standard = 99, summerHours = 99;
    const int fields = std::sscanf(entry.c_str(), "UTC%d, summer UTC%d", &standard, &summerHours);
    return fields == 2 && inSummer ? summerHours : standard;
  };
  EXPECT_EQ(named("UTC+1, summer UTC+2", true), 2);
  EXPECT_EQ(named("UTC+1, summer UTC+2", false), 1);
  EXPECT_EQ(named("UTC-10", true), -10);
  for (int stored = -1; stored < 26; ++stored) {
    for (const SYSTEMTIME& day : {winter, summer}) {
      for (const long platformBias : {0L, -480L}) {
        const bool inSummer = day.wMonth == 6;
        SCOPED_TRACE(testing::Message() << "stored " << stored << " month " << day.wMonth << " platform bias "
                                        << platformBias);
        CControlCenter::ReleaseInstance();
        device_.Put("ResidentFlash/UserData/Config/Config.xml", "<config version=\"1.0\">\n</config>\n");
        ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
        platform::clock::SetManual(true);
        if (stored >= 0) {
          enTimeZone z = static_cast<enTimeZone>(stored);
          ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(z), 1);
        }
        // The platform as a device starts: its zone without a rule.
        TIME_ZONE_INFORMATION fresh{};
        fresh.Bias = platformBias;
        ASSERT_TRUE(SetTimeZoneInformation(&fresh));
        platform::clock::SetUtc(day);

        // The boot's step: the stored zone, else the platform's.
        enTimeZone selected{};
        ASSERT_EQ(CControlCenter::Instance()->GetTimeZone(selected), 1);
        ReconcileTimeZone(selected);

        const int expectedZone = stored >= 0 ? stored : (platformBias == 0 ? 0 : 8);
        EXPECT_EQ(static_cast<int>(selected), expectedZone);
        const std::string entry = platform::WideToUtf8(CTimeSetWnd::ZoneText(selected));
        const int hours = named(entry, inSummer);
        SYSTEMTIME utc;
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wDay, day.wDay) << "UTC stays";
        EXPECT_EQ(utc.wHour, 8) << "UTC stays";
        EXPECT_EQ(LocalMinusUtcHours(), hours) << "at boot, " << entry;
        ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(selected), 1);
        EXPECT_EQ(LocalMinusUtcHours(), hours) << "the same entry chosen";
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wHour, 8) << "the same entry chosen";
        enTimeZone utc2 = static_cast<enTimeZone>(2);
        ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(utc2), 1);
        EXPECT_EQ(LocalMinusUtcHours(), inSummer ? 3 : 2) << "UTC+2 chosen";
        platform::clock::Reset();
      }
    }
  }
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

TEST_F(StartupStepsTest, AutorunParameters) {
  platform::shell::ClearLaunchLog();
  RunAutorun(true);
  RunAutorun(false);
  const auto log = platform::shell::LaunchLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], L"\\windows\\autorun.exe waitusb");
  EXPECT_EQ(log[1], L"\\windows\\autorun.exe");
  platform::shell::ClearLaunchLog();
}

/* A w × h RGBA PNG, every pixel opaque red, whose deflated rows go on for
 * `pad` zero bytes. */
std::string RedPng(uint32_t w, uint32_t h, unsigned long long pad) {
  std::string row(1, '\0');
  for (uint32_t x = 0; x < w; ++x) row += std::string("\xFF\0\0\xFF", 4);
  std::string rows;
  for (uint32_t y = 0; y < h; ++y) rows += row;
  return platform::testing::PaddedPng(w, h, std::string("\x08\x06\0\0\0", 5), rows, pad);
}

// The start-up picture is bounded as a picture of the screen: one whose
// data goes on after its rows for 7 GiB of zeros (a 7 MiB file) is drawn
// within a bound (a child's five seconds, for what takes a tenth of one)
// far below what inflating it takes (half a minute here); one larger
// than a start-up picture, by its size or its header, is refused unread.
// Each picture there that is not drawn is told as the start-up picture's,
// with why (a pipe or a link to a device as not read); none there tells
// nothing.
TEST_F(StartupStepsTest, TheStartupPictureIsBoundedAndItsRefusalTold) {
  using platform::damaged::Action;
  wchar_t path[MAX_PATH] = {};
  ASSERT_TRUE(GetGlobalFileName(L"back.png", path, MAX_PATH));
  std::string rel = platform::WideToUtf8(path).substr(1);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  const std::string host = device_.Host(rel);
  const std::string inflating = RedPng(64, 64, 7ull << 30);
  ASSERT_LT(inflating.size(), kMaxStartupPictureBytes);
  const struct {
    const char* legend;
    std::function<void()> put;
    bool drawn;
    int told;  // the action told + 1, 0 for none
  } cases[] = {
      {"inflating to 7 GiB", [&] { device_.Put(rel, inflating); }, true, 0},
      {"a screen's picture padded to 64 MiB",
       [&] {
         device_.Put(rel, RedPng(240, 320, 0));
         std::filesystem::resize_file(host, 64u << 20);
       },
       false, 1 + static_cast<int>(Action::NotShown)},
      {"declaring 4000 x 10", [&] { device_.Put(rel, RedPng(4000, 10, 0)); }, false,
       1 + static_cast<int>(Action::NotShown)},
      {"cut short", [&] { device_.Put(rel, RedPng(64, 64, 0).substr(0, 100)); }, false,
       1 + static_cast<int>(Action::NotUsed)},
      {"a folder", [&] { std::filesystem::create_directories(host); }, false,
       1 + static_cast<int>(Action::NotRead)},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(host.c_str(), 0644), 0); }, false, 1 + static_cast<int>(Action::NotRead)},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", host); }, false,
       1 + static_cast<int>(Action::NotRead)},
      {"a link to /dev/urandom", [&] { std::filesystem::create_symlink("/dev/urandom", host); }, false,
       1 + static_cast<int>(Action::NotRead)},
      {"none", [] {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove_all(host);
    c.put();
    // The child's answer: 1 drawn, 2 the screen's middle not red, the
    // action told (+ 1) times 4, 64 more than one report.
    const int answer = platform::testing::InChildWithin(5000, [] {
      platform::damaged::Clear();
      void* bits = nullptr;
      HBITMAP dib = platform::testing::MakeDib(240, 320, 16, &bits);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, dib);
      const bool drawn = DrawStartupPicture(dc, RECT{0, 0, 240, 320});
      const uint16_t middle = static_cast<const uint16_t*>(bits)[160 * 240 + 120];
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(dib);
      const std::vector<platform::damaged::Report> told = platform::damaged::Take();
      int answer = drawn ? 1 : 0;
      if (drawn && middle != 0xF800) answer |= 2;
      if (!told.empty()) {
        answer |= (1 + static_cast<int>(told[0].action)) * 4;
        if (told.size() > 1 || told[0].subject != platform::damaged::Subject::StartupPicture) answer |= 64;
      }
      return answer;
    });
    ASSERT_NE(answer, -1) << "not done within the bound";
    EXPECT_EQ(answer & 1, c.drawn ? 1 : 0);
    EXPECT_EQ(answer & 2, 0) << "drawn otherwise";
    EXPECT_EQ((answer >> 2) & 15, c.told);
    EXPECT_EQ(answer & 64, 0) << "told more, or not as the start-up picture";
  }
  std::filesystem::remove_all(host);
}

}  // namespace

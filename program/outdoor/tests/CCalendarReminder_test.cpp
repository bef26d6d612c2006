/*
 * CCalendarReminder_test.cpp — the reminder on the manual clock with a
 * capturing announcer in place of the main frame: an alarm fires once in
 * its minute, also after a short clock jump; one missed by days is skipped
 * without a box; the loading window; a reload after a schedule change; the
 * thread's start and bounded stop.
 */
#include "CCalendarReminder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "CCalendarDB.h"
#include "CTime64.h"
#include "CUnitFormat.h"
#include "OutdoorTestSupport.h"
#include "platform/Clock.h"

namespace {

using outdoortest::At;

int64_t Ticks(const SYSTEMTIME& t) { return CTime64::SystemTimetoINT64Time(t); }
bool IsNone(const SYSTEMTIME& t) {
  return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0;
}

class ReminderTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    SetLocal(At(2026, 5, 17, 7, 0));
    CCalendarReminder::SetAnnouncer([this](const std::wstring& title, const std::wstring& text) {
      std::lock_guard<std::mutex> g(lock_);
      boxes_.push_back(title + L"|" + text);
    });
    db_ = CCalendarDB::Acquire();
  }
  void TearDown() override {
    CCalendarDB::Release();
    CCalendarReminder::SetAnnouncer(nullptr);
    OutdoorTest::TearDown();
  }
  static void SetLocal(const SYSTEMTIME& t) { ASSERT_TRUE(SetLocalTime(&t)); }
  void Add(const SYSTEMTIME& when, const SYSTEMTIME& alarm, const std::wstring& title) {
    tagScheduleEntry e{when, alarm, title, L"", 0};
    ASSERT_EQ(1, db_->Insert(e));
  }
  std::vector<std::wstring> Boxes() {
    std::lock_guard<std::mutex> g(lock_);
    return boxes_;
  }
  static std::wstring Text(int month, int day, int h, int mi, const std::wstring& title) {
    std::wstring time;
    CUnitFormat::Instance()->FormatTimeOfDay(h, mi, time);
    wchar_t md[16];
    swprintf(md, 16, L"%02d-%02d ", month, day);
    return std::wstring(L"日程安排|") + md + time + L" " + title;
  }
  // Sets the clock and runs one check; whether a box came.
  bool CheckAt(CCalendarReminder& r, const SYSTEMTIME& t) {
    SetLocal(t);
    return r.CheckOnce();
  }

  CCalendarDB* db_ = nullptr;
  std::mutex lock_;
  std::vector<std::wstring> boxes_;
};

TEST_F(ReminderTest, FiresOnceInItsMinuteAndAgainAfterTheClockIsSetBack) {
  Add(At(2026, 5, 17, 8, 30), At(2026, 5, 17, 8, 30), L"Meeting");
  CCalendarReminder r;
  EXPECT_EQ(1, r.Reload());
  EXPECT_EQ(Ticks(At(2026, 5, 17, 8, 30)), Ticks(r.NextAlarm()));
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 8, 29, 57)));
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 17, 8, 30, 0)));
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 8, 30, 3)));
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 8, 31, 0)));
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ(Text(5, 17, 8, 30, L"Meeting"), Boxes()[0]);

  SetLocal(At(2026, 5, 17, 8, 0));
  r.Reload();
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 17, 8, 30, 40)));
  EXPECT_EQ(2u, Boxes().size());
}

TEST_F(ReminderTest, MissedAlarmsFireOnceOrAreSkippedWhenDaysOld) {
  Add(At(2026, 5, 17, 8, 30), At(2026, 5, 17, 8, 30), L"First");
  Add(At(2026, 5, 17, 8, 30), At(2026, 5, 17, 8, 30), L"Same minute");
  Add(At(2026, 5, 17, 9, 0), At(2026, 5, 17, 9, 0), L"Nine");
  Add(At(2026, 5, 19, 10, 0), At(2026, 5, 19, 10, 0), L"Tuesday");
  Add(At(2026, 5, 19, 11, 0), At(2026, 5, 19, 11, 0), L"Eleven");
  CCalendarReminder r;
  r.Reload();
  // Three minutes late: fires once; the other entry of that minute is skipped.
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 17, 8, 33)));
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 8, 33, 3)));
  EXPECT_EQ(Ticks(At(2026, 5, 17, 9, 0)), Ticks(r.NextAlarm()));
  // Two days later: Sunday's nine o'clock is skipped without a box; Tuesday's
  // ten o'clock, missed by half an hour, still fires.
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 19, 9, 0)));
  EXPECT_EQ(Ticks(At(2026, 5, 19, 10, 0)), Ticks(r.NextAlarm()));
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 19, 9, 59, 59)));
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 19, 10, 30)));
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 19, 11, 0)));
  const std::vector<std::wstring> boxes = Boxes();
  ASSERT_EQ(3u, boxes.size());
  EXPECT_NE(std::wstring::npos, boxes[0].find(L"08:30"));
  EXPECT_NE(std::wstring::npos, boxes[1].find(L"Tuesday"));
  EXPECT_NE(std::wstring::npos, boxes[2].find(L"Eleven"));
  EXPECT_TRUE(IsNone(r.NextAlarm()));
}

TEST_F(ReminderTest, LoadingWindow) {
  const struct {
    const char* legend;
    SYSTEMTIME now, end;
  } cases[] = {
      {"the 20th: the 15th of next month", At(2026, 5, 20, 7, 15), At(2026, 6, 15, 7, 15)},
      {"31 December: 15 January", At(2026, 12, 31, 23, 59), At(2027, 1, 15, 23, 59)},
      {"the 1st: the 1st of next month", At(2026, 1, 1, 0, 0), At(2026, 2, 1, 0, 0)},
      {"the 15th: the 1st", At(2026, 3, 15, 12, 0), At(2026, 4, 1, 12, 0)},
      {"the 16th: the 15th", At(2026, 3, 16, 12, 0), At(2026, 4, 15, 12, 0)},
      {"December 10th: 1 January", At(2026, 12, 10, 6, 0), At(2027, 1, 1, 6, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ticks(c.end), Ticks(CCalendarReminder::WindowEnd(c.now))) << c.legend;
  }
  // Both ends included: on the 20th the 15th of next month at this time is
  // loaded, the 16th is not (and nothing before now).
  SetLocal(At(2026, 5, 20, 7, 15));
  Add(At(2026, 6, 16, 7, 15), At(2026, 6, 16, 7, 15), L"Too far");
  CCalendarReminder r;
  r.Reload();
  EXPECT_TRUE(IsNone(r.NextAlarm()));
  Add(At(2026, 6, 15, 7, 15), At(2026, 6, 15, 7, 15), L"Last day");
  Add(At(2026, 5, 20, 7, 0), At(2026, 5, 20, 7, 0), L"Past");
  r.Reload();
  EXPECT_EQ(Ticks(At(2026, 6, 15, 7, 15)), Ticks(r.NextAlarm()));
}

TEST_F(ReminderTest, ReloadAfterAScheduleChangeFiresTheNewAlarm) {
  CCalendarReminder r;
  r.Reload();
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 7, 5)));
  Add(At(2026, 5, 17, 18, 0), At(2026, 5, 17, 17, 30), L"Dinner");
  EXPECT_EQ(1, r.Reload());
  EXPECT_FALSE(CheckAt(r, At(2026, 5, 17, 17, 29)));
  EXPECT_TRUE(CheckAt(r, At(2026, 5, 17, 17, 30)));
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ(Text(5, 17, 18, 0, L"Dinner"), Boxes()[0]);
}

TEST_F(ReminderTest, ThreadAnnouncesAndStopsWithinItsBound) {
  Add(At(2026, 5, 17, 7, 1), At(2026, 5, 17, 7, 1), L"Soon");
  CCalendarReminder r;
  EXPECT_EQ(&r, CCalendarReminder::GetInstance());
  const HANDLE thread = r.Start();
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(thread, r.Start());
  SetLocal(At(2026, 5, 17, 7, 1, 30));
  EXPECT_TRUE(outdoortest::WaitFor([&] { return !Boxes().empty(); }));
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(1, r.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2000));
  EXPECT_EQ(1, r.Stop());
  EXPECT_EQ(1u, Boxes().size());
}

}  // namespace

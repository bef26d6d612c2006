/*
 * CCalendarDB_test.cpp — the schedule store checked with the sqlite3 tool:
 * the table as created and the rows as written, the content match of
 * Update and Delete, Select's window and order, a closed store, hostile
 * texts, failures reported to the caller, and two threads sharing the
 * connection.
 */
#include "CCalendarDB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CTime64.h"
#include "OutdoorTestSupport.h"

namespace {

using outdoortest::At;

tagScheduleEntry Entry(SYSTEMTIME when, SYSTEMTIME alarm, const std::wstring& title,
                       const std::wstring& comment, int type = 0) {
  tagScheduleEntry e;
  e.calendarTime = when;
  e.alarmTime = alarm;
  e.title = title;
  e.comment = comment;
  e.alarmType = type;
  return e;
}

// Encodes one to three bytes, which covers characters below 0x10000; a larger value would spill
// out of the lead byte. U+4F1A, for example, becomes E4 BC 9A. It only serves failure messages.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | u >> 12);
      out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Holds one reference to the shared store for each test. Results are checked by the sqlite3 tool
// on the file itself, so a fault in the store's reading cannot hide one in its writing.
class CalendarDBTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    db_ = CCalendarDB::Acquire();
  }
  void TearDown() override {
    FreeScheduleList(list_);
    // db_ is null while a test has given back the fixture's reference itself; releasing again
    // would upset the count.
    if (db_) CCalendarDB::Release();
    OutdoorTest::TearDown();
  }
  // The statement is passed between double quotes on a command line, so it may hold single quotes
  // but no double ones. EXPECT is used because a fatal assertion cannot stand in a function that
  // returns a value.
  std::string Sql(const std::string& sql) {
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand(
                     "sqlite3 " + device_.Host("APP/calendar.db") + " \"" + sql + "\"", &out))
        << sql << out;
    return out;
  }
  int SelectAll(int mode = 1) {
    return db_->Select(At(1601, 1, 1, 0, 0), At(9999, 12, 31, 23, 59), list_, mode);
  }

  CCalendarDB* db_ = nullptr;
  ScheduleList list_;
};

TEST_F(CalendarDBTest, TableAndRowsAsWritten) {
  ASSERT_TRUE(db_->IsOpen());
  const SYSTEMTIME when = At(2026, 5, 17, 8, 30), alarm = At(2026, 5, 17, 8, 0);
  ASSERT_EQ(1, db_->Insert(Entry(when, alarm, L"Meeting", L"", 2)));
  // SQLite keeps the text of CREATE TABLE as it was given, tabs included, so even a change of
  // spacing in the store's statement fails here.
  EXPECT_EQ(
      "CREATE TABLE calendar ( \t\t\t\t id INTEGER PRIMARY KEY AUTOINCREMENT, \t\t\t\t calendartime INTEGER, "
      "\t\t\t\t "
      "title TEXT NOT NULL ,\t\t\t\t alarmtime INTEGER, \t\t\t\t comment TEXT,alarmtype INTEGER )\n",
      Sql("SELECT sql FROM sqlite_master WHERE name='calendar'"));
  // typeof shows that times are stored as integers. quote tells an empty comment from a missing
  // one: the first prints as '', the second would print as NULL.
  EXPECT_EQ(std::to_string(CTime64::SystemTimetoINT64Time(when)) + "|integer|Meeting|" +
                std::to_string(CTime64::SystemTimetoINT64Time(alarm)) + "|integer|''|text|2|integer\n",
            Sql("SELECT calendartime,typeof(calendartime),title,alarmtime,typeof(alarmtime),quote(comment),"
                "typeof(comment),alarmtype,typeof(alarmtype) FROM calendar"));
  ASSERT_EQ(1, SelectAll());
  ASSERT_EQ(1u, list_.size());
  EXPECT_EQ(CTime64::SystemTimetoINT64Time(when), CTime64::SystemTimetoINT64Time(list_[0]->calendarTime));
  EXPECT_EQ(CTime64::SystemTimetoINT64Time(alarm), CTime64::SystemTimetoINT64Time(list_[0]->alarmTime));
  EXPECT_EQ(L"Meeting", list_[0]->title);
  EXPECT_EQ(L"", list_[0]->comment);
  EXPECT_EQ(2, list_[0]->alarmType);
}

TEST_F(CalendarDBTest, ContentMatchWindowAndOrder) {
  const SYSTEMTIME t9 = At(2026, 5, 17, 9, 0), t10 = At(2026, 5, 17, 10, 0), t8 = At(2026, 5, 17, 8, 0);
  // Two rows of equal content: update and delete take the first SQLite returns.
  ASSERT_EQ(1, db_->Insert(Entry(t9, t8, L"Twin", L"c")));
  ASSERT_EQ(1, db_->Insert(Entry(t9, t8, L"Twin", L"c")));
  ASSERT_EQ(1, db_->Insert(Entry(t10, t9, L"Other", L"")));
  ASSERT_EQ(1, db_->Insert(Entry(t8, t10, L"Early", L"")));
  // Update finds its row by comparing content, not by id. Both twins match the old entry, yet only
  // one may change, here id 1, which the delete below then removes.
  ASSERT_EQ(1, db_->Update(Entry(t9, t8, L"Twin", L"c"), Entry(t9, t8, L"Twin", L"changed")));
  EXPECT_EQ("1|changed\n2|c\n", Sql("SELECT id,comment FROM calendar WHERE title='Twin' ORDER BY id"));
  ASSERT_EQ(1, db_->Delete(Entry(t9, t8, L"Twin", L"changed")));
  EXPECT_EQ("2|c\n", Sql("SELECT id,comment FROM calendar WHERE title='Twin'"));

  // Each entry differs in a single field from the twin that is left, id 2, so a field dropped from
  // the comparison would make one of them match. The title "twin" also checks that case counts.
  struct {
    const char* legend;
    tagScheduleEntry entry;
  } misses[] = {
      {"other alarm time", Entry(t9, t9, L"Twin", L"c")},     {"other title", Entry(t9, t8, L"twin", L"c")},
      {"other comment", Entry(t9, t8, L"Twin", L"")},         {"other type", Entry(t9, t8, L"Twin", L"c", 1)},
      {"other calendar time", Entry(t10, t8, L"Twin", L"c")},
  };
  for (const auto& m : misses) {
    EXPECT_EQ(0, db_->Update(m.entry, Entry(t9, t8, L"X", L""))) << m.legend;
    EXPECT_EQ(0, db_->Delete(m.entry)) << m.legend;
  }
  EXPECT_EQ("3\n", Sql("SELECT count(*) FROM calendar"));

  ASSERT_EQ(1, db_->Insert(Entry(t9, t10, L"Same time", L"")));
  // Mode 1 by calendar time, mode 2 by alarm time; from = to picks one instant.
  ASSERT_EQ(1, SelectAll(1));
  ASSERT_EQ(4u, list_.size());
  EXPECT_EQ(L"Early", list_[0]->title);
  EXPECT_EQ(L"Other", list_[3]->title);
  // Both have calendar time 9:00 and the order between equal times is not fixed, so either is
  // accepted.
  const std::wstring mid = list_[1]->title + L"," + list_[2]->title;
  EXPECT_TRUE(mid == L"Twin,Same time" || mid == L"Same time,Twin") << "equal times both listed";
  ASSERT_EQ(1, db_->Select(t9, t9, list_, 1));
  EXPECT_EQ(2u, list_.size());
  ASSERT_EQ(1, db_->Select(t9, t9, list_, 2));
  ASSERT_EQ(1u, list_.size());
  EXPECT_EQ(L"Other", list_[0]->title);
  // Both ends belong to the window: alarms at 8:00 and at 10:00 are found along with the one at
  // 9:00. The two at 10:00 come last, in no fixed order, so only the first two titles are checked.
  ASSERT_EQ(1, db_->Select(t8, t10, list_, 2));
  ASSERT_EQ(4u, list_.size());
  EXPECT_EQ(L"Twin", list_[0]->title);
  EXPECT_EQ(L"Other", list_[1]->title);
  // A window whose end lies before its start is no error; it succeeds and empties the list.
  // Sorting that empty list, however, returns 0.
  ASSERT_EQ(1, db_->Select(t10, t8, list_, 1));
  EXPECT_TRUE(list_.empty());
  EXPECT_EQ(0, CCalendarDB::Sort(list_, 1));

  // A closed store leaves the list as it was.
  ASSERT_EQ(1, SelectAll());
  db_->Close();
  // A failed Select must not clear the list first, so the four entries loaded before the close are
  // still there.
  EXPECT_EQ(0, SelectAll());
  EXPECT_EQ(4u, list_.size());
  EXPECT_EQ(0, db_->Insert(Entry(t9, t8, L"Closed", L"")));
  EXPECT_EQ(1, db_->Open());
  EXPECT_EQ(0, db_->Open()) << "already open";
}

// The texts hold quotes, a piece of SQL, 5001 characters, Chinese, control characters and printf
// directives. Each has to come back unchanged and must not act as part of a statement or format.
TEST_F(CalendarDBTest, HostileTextsRoundTripAndLeaveTheSchemaAlone) {
  const std::wstring texts[] = {
      L"It's 'quoted' \"twice\"",
      L"'); DROP TABLE calendar;--",
      std::wstring(5000, L'x') + L"'",
      L"会议 在 北京 — 日程安排",
      std::wstring(L"tab\there\nnew line\x01\x1f end"),
      L"%s %d %lld %n",
  };
  const std::string schema = Sql("SELECT sql FROM sqlite_master");
  for (const std::wstring& t : texts) {
    FreeScheduleList(list_);
    Sql("DELETE FROM calendar");
    const SYSTEMTIME when = At(2026, 5, 17, 9, 0);
    ASSERT_EQ(1, db_->Insert(Entry(when, when, t, t))) << Utf8(t).substr(0, 40);
    ASSERT_EQ(1, SelectAll());
    ASSERT_EQ(1u, list_.size());
    EXPECT_EQ(t, list_[0]->title);
    EXPECT_EQ(t, list_[0]->comment);
    // The entry as read back is the search key, so this succeeds only if the text also matches the
    // stored row, not just the literal above.
    ASSERT_EQ(1, db_->Update(*list_[0], Entry(when, when, t + L"2", t)));
    ASSERT_EQ(1, db_->Delete(Entry(when, when, t + L"2", t)));
    EXPECT_EQ("0\n", Sql("SELECT count(*) FROM calendar"));
  }
  EXPECT_EQ(schema, Sql("SELECT sql FROM sqlite_master"));
}

TEST_F(CalendarDBTest, FailedStatementsReachTheCaller) {
  const SYSTEMTIME when = At(2026, 5, 17, 9, 0);
  ASSERT_EQ(1, db_->Insert(Entry(when, when, L"Kept", L"")));
  // The table is dropped by another process while the store is open, so each later statement fails
  // in SQLite. The caller gets the same 0 as for an entry that matches no row.
  Sql("DROP TABLE calendar");
  EXPECT_EQ(0, db_->Insert(Entry(when, when, L"Lost", L"")));
  EXPECT_EQ(0, db_->Update(Entry(when, when, L"Kept", L""), Entry(when, when, L"New", L"")));
  EXPECT_EQ(0, db_->Delete(Entry(when, when, L"Kept", L"")));
  EXPECT_EQ(0, SelectAll());
}

TEST_F(CalendarDBTest, UnopenableFileLeavesTheStoreClosedAndALaterAcquireRetries) {
  // The fixture's reference has to go first, so that the store closes and the next Acquire opens
  // the file put in its place.
  CCalendarDB::Release();
  db_ = nullptr;
  device_.Put("APP/calendar.db", std::string(4096, 'z'));  // not a database
  // Acquire returns an object even when the file cannot be opened, so IsOpen has to be asked. That
  // reference counts too and needs its Release, or the later Acquire would not try again.
  CCalendarDB* db = CCalendarDB::Acquire();
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(0, db->Select(At(2026, 1, 1, 0, 0), At(2027, 1, 1, 0, 0), list_, 1));
  EXPECT_EQ(0, db->Insert(Entry(At(2026, 1, 1, 0, 0), At(2026, 1, 1, 0, 0), L"t", L"")));
  CCalendarDB::Release();
  std::remove(device_.Host("APP/calendar.db").c_str());
  db_ = CCalendarDB::Acquire();
  EXPECT_TRUE(db_->IsOpen());
}

TEST_F(CalendarDBTest, TwoThreadsShareTheConnection) {
  std::atomic<int> failures{0};
  std::thread reminder([&] {
    CCalendarDB* db = CCalendarDB::Acquire();
    ScheduleList list;
    for (int i = 0; i < 5000; ++i) {
      if (!db->Select(At(2026, 1, 1, 0, 0), At(2027, 1, 1, 0, 0), list, 2)) ++failures;
    }
    FreeScheduleList(list);
    CCalendarDB::Release();
  });
  // The GUI side: an entry written and removed again every twenty operations
  // (each write is a synced transaction), looked up in between.
  for (int i = 0; i < 5000; ++i) {
    // Each entry lives for twenty operations. For k = 1 it is inserted at i = 20, found at 21 to
    // 29, deleted at 30 and absent at 31 to 39. The last one goes at i = 4990, which leaves the
    // table empty.
    const int k = i / 20;
    const SYSTEMTIME t = At(2026, 6, 1 + k % 28, k % 24, k % 60);
    const tagScheduleEntry e = Entry(t, t, L"Entry " + std::to_wstring(k), L"");
    int ok = 1;
    if (i % 20 == 0) {
      ok = db_->Insert(e);
    } else if (i % 20 == 10) {
      ok = db_->Delete(e);
    } else {
      // From = to looks up just this entry's minute, so the list must hold one entry before the
      // delete and none after it.
      ok = db_->Select(t, t, list_, 1) && list_.size() == (i % 20 < 10 ? 1u : 0u);
    }
    if (!ok) ++failures;
  }
  // The join comes before the count is read, so that failures in the other thread's last
  // operations are included.
  reminder.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ("0\n", Sql("SELECT count(*) FROM calendar"));
}

}  // namespace

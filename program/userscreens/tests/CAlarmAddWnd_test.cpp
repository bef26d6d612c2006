/*
 * CAlarmAddWnd_test.cpp — the alarm radius screen over the real managers on
 * a temporary "User.data": the radius it opens with, the whole metres
 * stored from metre, foot and nautical-mile input (read back with the
 * sqlite3 shell), the 20-point and 3000-waypoint limits (the latter with a
 * search active in the list), and a store that fails: the notice, the
 * screen stays, the file is left as it was.
 */
#include "CAlarmAddWnd.h"

#include <gtest/gtest.h>

#include "CUnitDecimalInput.h"
#include "UserScreenTest.h"

namespace {

using userscreentest::RecordingScreen;

// Open puts a RecordingScreen underneath and the radius screen above it, as a real opener would.
// Type and PressOk then drive the fields and buttons by messages, and the tests read the result
// from the boxes shown, the parent's count of closes and the database.
class AlarmAddTest : public userscreentest::UserScreenTest {
 protected:
  // The radius screen opened from a parent screen with the waypoint.
  CAlarmAddWnd* Open(const CWayPt& wpt, int mode) {
    parent_ = dynamic_cast<RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
    if (!parent_) return nullptr;
    auto* screen = dynamic_cast<CAlarmAddWnd*>(parent_->OpenWnd(userscreens::kWndAlarmAdd, false));
    if (!screen) return nullptr;
    // The waypoint goes in before the switch, so the screen already holds it when it is shown.
    screen->SetWaypoint(wpt, mode);
    parent_->SwitchToWnd(userscreens::kWndAlarmAdd, false);
    // Taken from the manager instead of returning screen, so a test gets null when the switch did
    // not bring the radius screen to the top.
    return Active<CAlarmAddWnd>();
  }
  static CWayPt Stored(const wchar_t* name) {
    CWayPt w;
    // The result of the lookup is not checked, so a test must have stored the name before it calls
    // this.
    CWptMgr::Instance()->GetWptByName(name, w);
    return w;
  }
  // Types value into the radius field as a user does: edit, change, leave.
  static void Type(CAlarmAddWnd* screen, double value) {
    CUnitDecimalInput* field = screen->GetRadiusField();
    // The first Return starts the edit and the second ends it. SetVal has to fall between them to
    // count as typed input.
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    field->SetVal(value);
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
  // The answers are the replies to the boxes expected. The default, none, suits a press that
  // should succeed silently, and callers check the returned list for its size.
  std::vector<userscreentest::Box> PressOk(CAlarmAddWnd* screen, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] {
      TNotifyMessage ok{NM_BUTTON_PRESSED, screen->GetOkButton()->GetWidgetID(), 0, 0};
      screen->OnNotify(&ok);
    });
  }
  // Set anew by each Open. Closing this screen is how a test clears the way for the next round.
  RecordingScreen* parent_ = nullptr;
};

TEST_F(AlarmAddTest, StoresWholeMetresRoundedUpInEveryUnit) {
  struct {
    int unit;  // 0 metres, 1 nautical miles, 2 feet
    double typed;
    const wchar_t* stored;
  } cases[] = {
      {0, 12, L"12"},     {0, 50000, L"50000"}, {2, 40, L"13"},  // 12.192 m
      {2, 3281, L"1001"},                                        // 1000.0488 m
      {2, 100, L"31"},                                           // 30.48 m
      {1, 0.007, L"13"},                                         // 12.964 m
      {1, 1, L"1852"},    {1, 0, L"2"},                          // below the range: its minimum, 0.001 nm
  };
  Add(L"营地");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The unit is set before the screen opens, so that the field is built for it.
    ASSERT_TRUE(Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(c.unit)));
    CAlarmAddWnd* screen = Open(Stored(L"营地"), 1);
    ASSERT_NE(screen, nullptr);
    Type(screen, c.typed);
    EXPECT_TRUE(PressOk(screen).empty());
    EXPECT_EQ(parent_->closes, 1) << "closes after storing";
    // Exactly one row comes back in every round, which also proves that mode 1 changes the stored
    // waypoint and does not insert a second one.
    EXPECT_EQ(Sql("SELECT name, range FROM wpt"),
              std::vector<std::wstring>{std::wstring(L"营地|") + c.stored});
    mng_->CloseWnd(parent_->GetWidgetID());
  }
}

TEST_F(AlarmAddTest, OpensWithTwentyMetresOrTheRadiusAndAddsANewWaypointOnce) {
  // This waypoint is not in the store yet. Mode 2 has to insert it with its name, position and
  // radius together.
  CWayPt fresh;
  fresh.SetName(L"Camp2");
  fresh.SetGpsPos(47.1, 9.5, false);
  CAlarmAddWnd* screen = Open(fresh, 2);
  ASSERT_NE(screen, nullptr);
  double metres = 0;
  ASSERT_TRUE(screen->GetRadiusField()->GetValue(metres));
  EXPECT_EQ(metres, 20);
  // Nothing was typed, so the 20 found in the store below is the radius the screen opened with.
  EXPECT_TRUE(PressOk(screen).empty());
  EXPECT_EQ(Sql("SELECT name, latitude, longitude, range FROM wpt"),
            std::vector<std::wstring>{L"Camp2|47.1|9.5|20"});
  EXPECT_EQ(CAlarmPtMgr::Instance()->GetCount(), 1);

  // A waypoint that already has a radius must show that one, not the default of 20.
  Add(L"Far", 47, 9, 345);
  screen = Open(Stored(L"Far"), 1);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->GetRadiusField()->GetValue(metres));
  EXPECT_EQ(metres, 345);
}

// The limit is twenty: with nineteen stored, the twentieth is taken.
TEST_F(AlarmAddTest, TheTwentiethAlarmPointIsTaken) {
  // Nineteen points with a radius, A0 to A18, and one without. Storing Plain brings the count to
  // exactly 20, the last value allowed.
  for (int i = 0; i < 19; ++i) Add((L"A" + std::to_wstring(i)).c_str(), 47, 9, 10);
  Add(L"Plain");
  Reload();
  CAlarmAddWnd* screen = Open(Stored(L"Plain"), 1);
  ASSERT_NE(screen, nullptr);
  Type(screen, 99);
  EXPECT_TRUE(PressOk(screen).empty());
  EXPECT_EQ(Sql("SELECT range FROM wpt WHERE name = 'Plain'"), std::vector<std::wstring>{L"99"});
  EXPECT_EQ(CAlarmPtMgr::Instance()->GetCount(), 20);
}

TEST_F(AlarmAddTest, TwentyAlarmPointsRefuseAnotherAndAChange) {
  for (int i = 0; i < 20; ++i) Add((L"A" + std::to_wstring(i)).c_str(), 47, 9, 10);
  Add(L"Plain");
  Reload();
  const std::string before = FileBytes();
  // Plain would become the twenty-first alarm point. A3 already is one, so changing it would not
  // raise the count, yet the full store refuses it with the same box.
  for (const wchar_t* name : {L"Plain", L"A3"}) {
    CAlarmAddWnd* screen = Open(Stored(name), 1);
    ASSERT_NE(screen, nullptr);
    Type(screen, 99);
    const auto boxes = PressOk(screen, {MB_BUTTON_OK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(258));
    EXPECT_EQ(boxes[0].title, userscreens::PackText(157));
    EXPECT_EQ(ActiveType(), userscreens::kWndAlarmAdd) << "stays";
    double metres = 0;
    screen->GetRadiusField()->GetValue(metres);
    EXPECT_EQ(metres, 99) << "with the entered radius";
    // The refusal leaves the screen open, so the test closes it through the parent before the next
    // name.
    mng_->CloseWnd(parent_->GetWidgetID());
  }
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(AlarmAddTest, TheWaypointLimitCountsTheWholeStoreWhileTheListSearches) {
  // The recursive query writes w1 to w3000 straight into the table. The managers did not make
  // these rows, hence the Reload before they are used.
  SqlExec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO wpt (name, latitude, longitude) SELECT 'w' || i, 47, 9 FROM n;");
  Reload();
  // The search narrows what GetCount reports: the names beginning with w12 are w12, w120 to w129
  // and w1200 to w1299, 111 in all. A limit check built on that number would let the new waypoint
  // in.
  CWptMgr::Instance()->SetCondition(L"w12", ORDER_BY_NAME);
  ASSERT_LT(CWptMgr::Instance()->GetCount(), 3000);
  CWayPt fresh;
  fresh.SetName(L"New");
  CAlarmAddWnd* screen = Open(fresh, 2);
  ASSERT_NE(screen, nullptr);
  const auto boxes = PressOk(screen, {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(252));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"3000"});
}

TEST_F(AlarmAddTest, AFailedStoreSaysSoStaysAndLeavesTheFile) {
  Add(L"Hut");
  // The triggers come after Add, because refuse_insert would stop it as well. Both are needed: the
  // stored waypoint goes through an update, the new one through an insert.
  SqlExec(
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON wpt BEGIN SELECT RAISE(ABORT, 'refused'); END; "
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON wpt BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Reload();
  // Read only after the triggers exist, since creating them changes the file too.
  const std::string before = FileBytes();
  CWayPt fresh;
  fresh.SetName(L"New");
  struct {
    const CWayPt wpt;
    int mode;
  } cases[] = {{Stored(L"Hut"), 1}, {fresh, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CAlarmAddWnd* screen = Open(c.wpt, c.mode);
    ASSERT_NE(screen, nullptr);
    const auto boxes = PressOk(screen, {MB_BUTTON_OK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(9001));
    // PackText gives an empty string for a missing id, so the comparison above would also hold
    // between two empty texts. This line makes sure the user reads something.
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(ActiveType(), userscreens::kWndAlarmAdd);
    EXPECT_EQ(parent_->closes, 0);
    mng_->CloseWnd(parent_->GetWidgetID());
  }
  EXPECT_EQ(FileBytes(), before);
  // The alarm manager must not count a point that the database refused, or its list would run
  // ahead of the file.
  EXPECT_EQ(CAlarmPtMgr::Instance()->GetCount(), 0);
}

// A radius of 70 is typed first, so the 0 read back shows that leaving the field stores nothing by
// itself. 0 is the value of a waypoint without an alarm.
TEST_F(AlarmAddTest, CancelClosesWithoutStoring) {
  Add(L"Hut");
  CAlarmAddWnd* screen = Open(Stored(L"Hut"), 1);
  ASSERT_NE(screen, nullptr);
  Type(screen, 70);
  TNotifyMessage cancel{NM_BUTTON_PRESSED, screen->GetCancelButton()->GetWidgetID(), 0, 0};
  screen->OnNotify(&cancel);
  EXPECT_EQ(parent_->closes, 1);
  EXPECT_EQ(Sql("SELECT range FROM wpt"), std::vector<std::wstring>{L"0"});
}

}  // namespace

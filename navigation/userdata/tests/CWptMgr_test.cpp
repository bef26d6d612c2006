// Waypoint manager: the paged window, the in-memory filter after adds, the
// cache following only accepted changes, and the name checks.
#include "CWptMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "userdata/tests/UserDataTestSupport.h"

namespace {

class WptMgrTest : public userdatatest::UserDataTest {
 protected:
  void TearDown() override {
    CWptMgr::ReleaseInstance();
    UserDataTest::TearDown();
  }
  // Stores waypoints "w000" … so that name order is the order of creation.
  static void Fill(int count) {
    CWptPersistence store;
    for (int i = 0; i < count; ++i) {
      CWayPt w;
      w.SetName(Numbered(i).c_str());
      w.SetGpsPos(47.1 + i * 1e-4, 9.5, false);
      ASSERT_GE(store.AddWpt(&w), 0);
    }
  }
  static std::wstring Numbered(int i) {
    wchar_t name[16];
    std::swprintf(name, 16, L"w%03d", i);
    return name;
  }
  static int AddNamed(const wchar_t* name) {
    CWayPt w;
    w.SetName(name);
    return CWptMgr::Instance()->AddWpt(&w, 0);
  }
  // The name of the first cached row, which tells where the window starts.
  static std::wstring First() {
    CWayPt* w = CWptMgr::Instance()->GetWpt(0);
    return w ? w->GetName() : L"(none)";
  }
  // Makes the database refuse every statement of that kind on table, as a
  // full or failing disk would.
  void Refuse(const std::string& kind, const std::string& table) {
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " \"CREATE TRIGGER refuse_" + kind +
                                                   " BEFORE " + kind + " ON " + table +
                                                   " BEGIN SELECT RAISE(ABORT,'refused'); END;\"",
                                               &out))
        << out;
  }
  void Allow() {
    std::string out;
    ASSERT_EQ(0,
              platform::testing::RunCommand(
                  "sqlite3 " + DbHost() + " 'DROP TRIGGER refuse_UPDATE; DROP TRIGGER refuse_DELETE;'", &out))
        << out;
  }
  // The cache and the filtered database hold the same names in count.
  static void ExpectCacheMatchesStore() {
    CWptMgr* mgr = CWptMgr::Instance();
    std::wstring condition;
    OrderType order;
    mgr->GetCondition(condition, order);
    std::vector<CWayPt*> stored;
    mgr->GetWptList(stored, order, condition, -1, 0);
    EXPECT_EQ(stored.size(), mgr->GetWptList().size());
    for (CWayPt* w : stored) delete w;
  }
};

TEST_F(WptMgrTest, WindowMovesAroundTheRequestedRow) {
  Fill(250);
  CWptMgr* mgr = CWptMgr::Instance();
  EXPECT_EQ(250, mgr->GetWptList().size());
  struct {
    int index;
    const wchar_t* first;  // first cached row after the access
  } cases[] = {
      {120, L"w070"}, {150, L"w070"},  // inside the window: no reload
      {10, L"w000"},  {240, L"w150"}, {249, L"w150"}, {149, L"w099"}, {50, L"w000"},
      {51, L"w000"},  {160, L"w110"}, {199, L"w110"}, {210, L"w150"},
  };
  for (const auto& c : cases) {
    CWayPt* w = (*mgr)[c.index];
    ASSERT_NE(nullptr, w) << c.index;
    EXPECT_EQ(Numbered(c.index), w->GetName()) << c.index;
    EXPECT_EQ(c.first, First()) << c.index;
    EXPECT_EQ(100, static_cast<int>(mgr->GetWptList().size())) << c.index;
  }
  EXPECT_EQ(nullptr, (*mgr)[250]);
  EXPECT_EQ(nullptr, (*mgr)[-1]);

  // Exporting a window leaves the whole list reachable.
  ASSERT_EQ(1, mgr->ExportToGPX(L"\\window.gpx"));
  ASSERT_NE(nullptr, (*mgr)[20]);
  ASSERT_NE(nullptr, (*mgr)[240]);
  EXPECT_STREQ(L"w240", (*mgr)[240]->GetName());
}

TEST_F(WptMgrTest, SmallListsAlwaysStartAtTheFirstRow) {
  Fill(100);
  CWptMgr* mgr = CWptMgr::Instance();
  for (int index : {0, 50, 51, 99}) {
    ASSERT_NE(nullptr, (*mgr)[index]);
    EXPECT_EQ(Numbered(index), (*mgr)[index]->GetName());
    EXPECT_EQ(L"w000", First());
  }
  EXPECT_EQ(nullptr, (*mgr)[100]);
  EXPECT_EQ(nullptr, mgr->GetWpt(mgr->GetCount()));
}

TEST_F(WptMgrTest, AddsFollowTheFilterCaseSensitively) {
  CWptMgr* mgr = CWptMgr::Instance();
  mgr->SetCondition(L"ab", ORDER_BY_NAME);
  EXPECT_GE(AddNamed(L"xab"), 0);
  EXPECT_GE(AddNamed(L"Xy"), 0);
  ASSERT_EQ(1, mgr->GetCount());
  EXPECT_STREQ(L"xab", mgr->GetWpt(0)->GetName());
  EXPECT_EQ(1, mgr->WptExist(L"Xy"));

  mgr->SetCondition(L"AB", ORDER_BY_NAME);
  EXPECT_EQ(1, mgr->GetCount());  // the database ignores the case of Latin letters
  EXPECT_GE(AddNamed(L"ab"), 0);
  EXPECT_EQ(1, mgr->GetCount());  // the cache does not
  mgr->Update();
  EXPECT_EQ(2, mgr->GetCount());
  EXPECT_EQ(3, mgr->GetTotalCnt());
}

TEST_F(WptMgrTest, RefusedChangesLeaveTheCacheAsTheDatabase) {
  CWptMgr* mgr = CWptMgr::Instance();
  const int home = AddNamed(L"Home");
  ASSERT_GE(home, 0);
  ASSERT_GE(AddNamed(L"Lake"), 0);
  EXPECT_EQ(-1, AddNamed(L"Home"));  // name taken
  EXPECT_EQ(2, mgr->GetCount());
  ExpectCacheMatchesStore();

  // Updates and deletions the database refuses change no cached copy.
  Refuse("UPDATE", "wpt");
  Refuse("DELETE", "wpt");
  CWayPt renamed(*mgr->GetWpt(1));
  renamed.SetName(L"Lakeside");
  EXPECT_EQ(-1, mgr->UpdateWptToLib(&renamed, 0));
  EXPECT_STREQ(L"Lake", mgr->GetWpt(1)->GetName());
  EXPECT_GT(0, mgr->RemoveWptByID(home, 0));
  EXPECT_GT(0, mgr->RemoveWptByName(L"Lake", 0));
  EXPECT_EQ(2, mgr->GetCount());
  ExpectCacheMatchesStore();
  Allow();

  EXPECT_EQ(0, mgr->UpdateWptToLib(&renamed, 0));
  EXPECT_STREQ(L"Lakeside", mgr->GetWpt(1)->GetName());

  EXPECT_EQ(0, mgr->RemoveWptByID(home, 0));
  ASSERT_EQ(1, mgr->GetCount());
  EXPECT_EQ(0, mgr->RemoveWptByName(L"Lakeside", 0));
  EXPECT_EQ(0, mgr->GetCount());
  ExpectCacheMatchesStore();
}

TEST_F(WptMgrTest, NameChecksAndDeleteAll) {
  CWptMgr* mgr = CWptMgr::Instance();
  ASSERT_GE(AddNamed(L"Home"), 0);
  ASSERT_GE(AddNamed(L"Lake"), 0);
  CWayPt* home = mgr->GetWpt(0);
  EXPECT_EQ(0, mgr->IsNameExist(L"Home", home));  // its own name
  EXPECT_EQ(1, mgr->IsNameExist(L"Home", mgr->GetWpt(1)));
  EXPECT_EQ(1, mgr->IsNameExist(L"Home", nullptr));
  EXPECT_EQ(0, mgr->IsNameExist(L"Trip", nullptr));
  EXPECT_EQ(L"Lake", mgr->GetLastWptName());

  EXPECT_EQ(0, mgr->DeleteAll());
  EXPECT_EQ(0, mgr->GetCount());
  EXPECT_EQ(0, mgr->GetTotalCnt());
  EXPECT_EQ(nullptr, (*mgr)[0]);
}

}  // namespace

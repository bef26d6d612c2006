/*
 * CWptEditWnd_test.cpp — the waypoint edit and mark screen over the real
 * managers on a temporary "User.data": automatic names, marking with and
 * without a fix (rows read back with the sqlite3 shell), name validation,
 * saving twice, a refused store, the 3000 limit, the alarm point made from
 * a mark, and adding to a route with its report.
 */
#include "CWptEditWnd.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "CAlarmAddWnd.h"
#include "CGeoLine.h"
#include "CIconPickWnd.h"
#include "CNameInputBtn.h"
#include "CPopupListCtrl.h"
#include "CUnitDecimalInput.h"
#include "ControlContainer.h"
#include "CoordTransform.h"
#include "ListCtrl.h"
#include "UserScreenTest.h"
#include "platform/Cp936.h"
#include "platform/Format.h"
#include "sde/EngineHeap.h"
#include "tests/UserGridProj.h"

namespace {

using userscreentest::RecordingScreen;

class WptEditTest : public userscreentest::UserScreenTest {
 protected:
  // Marks through the main frame's hook (F5) over a parent screen.
  CWptEditWnd* Mark() {
    parent_ = dynamic_cast<RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
    CAppMainFrame::MarkWaypoint();
    return Active<CWptEditWnd>();
  }
  CWptEditWnd* Edit(const wchar_t* name) {
    parent_ = dynamic_cast<RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
    CWayPt w;
    CWptMgr::Instance()->GetWptByName(name, w);
    if (!userscreens::OpenWptEditWnd(parent_, CWptEditWnd::kEdit, &w)) return nullptr;
    return Active<CWptEditWnd>();
  }
  std::vector<userscreentest::Box> Press(CButton* button, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] {
      TNotifyMessage m{NM_BUTTON_PRESSED, button->GetWidgetID(), 0, 0};
      Active<CBaseWnd>()->OnNotify(&m);
    });
  }
  RecordingScreen* parent_ = nullptr;
};

TEST_F(WptEditTest, AutomaticNames) {
  // The plain step: the newest name's successor is free.
  Add(L"航点12");
  Reload();
  EXPECT_EQ(CWptEditWnd::AutoName(L"航点12"), L"航点13");
  Add(L"航点13");
  Reload();
  Add(L"Camp1");
  const std::wstring longName(300, L'x');
  struct {
    std::wstring newest;
    std::wstring name;
  } cases[] = {
      {L"航点12", L"航点14"},  // 航点13 exists
      {L"Camp", L"Camp2"},
      {L"abc007", L"abc8"},
      {L"42", L"43"},
      // Within the field's ten characters, the number kept whole.
      {L"Mareestrasse", L"Mareestra1"},
      {L"Mareestra9", L"Mareestr10"},
      {L"Camp999999999", L"1000000000"},
      {longName + L"7", std::wstring(9, L'x') + L"8"},
      // A number longer than the field starts again at 1.
      {L"x12345678901234567890", L"x121"},  // 18 digits form the number
      {L"n1999999999999999999", L"n11"},
      {L"x99999999999999999999", L"x991"},
  };
  for (const auto& c : cases) {
    const std::wstring name = CWptEditWnd::AutoName(c.newest);
    EXPECT_EQ(name, c.name) << platform::WideToUtf8(c.newest);
    EXPECT_LE(name.size(), CWptEditWnd::kMaxNameChars);
  }
  SqlExec("DELETE FROM wpt;");
  Reload();
  EXPECT_EQ(CWptEditWnd::AutoName(L""), L"航点1") << "an empty store";
}

TEST_F(WptEditTest, MarkWithoutAFixAsksAboutZeroCoordinatesThenStores) {
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetMode(), CWptEditWnd::kMark);
  EXPECT_EQ(edit->GetNameField()->GetText(), L"航点1");
  EXPECT_EQ(edit->GetTitleText(), userscreens::PackText(102));
  EXPECT_EQ(edit->GetFirstButton()->GetStateEnable(), 0) << "average needs a fix";

  auto boxes = Press(edit->GetOkButton(), {MB_BUTTON_CANCEL});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(1513));
  EXPECT_EQ(boxes[0].title, userscreens::PackText(102));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"0"});
  EXPECT_EQ(ActiveType(), userscreens::kWndWptEdit);

  boxes = Press(edit->GetOkButton(), {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Sql("SELECT name, latitude, longitude, icon FROM wpt"),
            std::vector<std::wstring>{L"航点1|0.0|0.0|499"});
  EXPECT_NE(ActiveType(), userscreens::kWndWptEdit) << "OK closes after storing";
}

TEST_F(WptEditTest, MarkWithAFixStoresThePositionAndSavingTwiceAddsOnce) {
  SetFix(true, 47.14, 9.52, 0, 431.5f);
  Add(L"Camp");
  Reload();
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetNameField()->GetText(), L"Camp1");
  EXPECT_EQ(edit->GetFirstButton()->GetStateEnable(), 1);
  edit->GetNoteField()->SetText(L"营地 note");
  EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_TRUE(edit->Save()); }).empty());
  EXPECT_EQ(edit->GetMode(), CWptEditWnd::kEdit);
  edit->GetNameField()->SetText(L"营地");
  EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_TRUE(edit->Save()); }).empty());
  EXPECT_EQ(edit->GetWaypoint().GetAltitude(), 431.5);
  EXPECT_EQ(Sql("SELECT name, latitude, longitude, elevation, icon, note, range FROM wpt "
                "WHERE name <> 'Camp'"),
            std::vector<std::wstring>{L"营地|47.14|9.52|431.5|499|营地 note|0"});
}

// With a grid the settings cannot make (a Transverse Mercator of scale 0)
// the mark screen shows no number where it showed the WGS 84 degrees, says
// once that the coordinate settings are invalid, and stores the position
// as the receiver gave it.
TEST_F(WptEditTest, AGridThatCannotBeMadeShowsNoNumberAndIsNamed) {
  testing_only::ForgetToldGrids();
  ST_UserGridParam grid;
  grid.projectionType = PROJ_TM, grid.centralMeridian = 9, grid.scaleFactor = 0, grid.falseEasting = 500000;
  ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), grid, true));
  SetFix(true, 47.14, 9.52, 0, 431.5f);
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  TWidgetTexts shown;
  edit->GetCoordField()->Describe(shown);
  EXPECT_EQ(shown.texts, (std::vector<std::wstring>{L"---", L"---"}));
  // Told at the next tick, once: a second filling of the same grid says
  // nothing more.
  double pair[2] = {9.52, 47.14};
  EXPECT_EQ(edit->GetCoordField()->SetCoordInputs(pair, 2, UNIT_COORD), 0);
  const auto told = WithBoxes({MB_BUTTON_OK}, [] { ShowGridSettingsNotice(); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find(L"---"), std::wstring::npos) << platform::WideToUtf8(told[0].text);
  EXPECT_TRUE(WithBoxes({}, [] { ShowGridSettingsNotice(); }).empty());
  // The position is stored as the receiver gave it.
  EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_TRUE(edit->Save()); }).empty());
  EXPECT_EQ(Sql("SELECT latitude, longitude FROM wpt"), std::vector<std::wstring>{L"47.14|9.52"});
}

TEST_F(WptEditTest, NameValidationRefusesAndRestoresTheName) {
  Add(L"Taken");
  Reload();
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  const std::wstring atOpen = edit->GetNameField()->GetText();
  struct {
    std::wstring name;
    int message;
  } cases[] = {{L"   ", 184}, {L"", 184}, {L" Taken ", 186}};
  std::vector<std::pair<std::wstring, int>> all;
  for (const auto& c : cases) all.push_back({c.name, c.message});
  for (wchar_t bad : std::wstring(L"\\/:*?\"<>|")) all.push_back({std::wstring(L"a") + bad + L"b", 185});
  for (const auto& c : all) {
    edit->GetNameField()->SetText(c.first.c_str());
    const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_FALSE(edit->Save()); });
    ASSERT_EQ(boxes.size(), 1u) << platform::WideToUtf8(c.first);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(c.second)) << platform::WideToUtf8(c.first);
    EXPECT_EQ(edit->GetNameField()->GetText(), atOpen);
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"1"});
}

TEST_F(WptEditTest, ARefusedStoreSaysSoAndKeepsTheMark) {
  SetFix(true);
  Add(L"Hut");
  SqlExec(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON wpt BEGIN SELECT RAISE(ABORT, 'refused'); END; "
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON wpt BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Reload();
  const std::string before = FileBytes();
  // A refused add (a mark) and a refused update (an edit) alike: the notice,
  // the screen kept in its mode with what was typed.
  for (const bool marking : {true, false}) {
    SCOPED_TRACE(marking ? "mark" : "edit");
    CWptEditWnd* edit = marking ? Mark() : Edit(L"Hut");
    ASSERT_NE(edit, nullptr);
    edit->GetNameField()->SetText(L"营地");
    const auto boxes = Press(edit->GetOkButton(), {MB_BUTTON_OK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(userscreens::kStrSaveFailed));
    EXPECT_EQ(boxes[0].title, userscreens::PackText(userscreens::kStrWarning));
    EXPECT_EQ(edit->GetMode(), marking ? CWptEditWnd::kMark : CWptEditWnd::kEdit);
    EXPECT_EQ(ActiveType(), userscreens::kWndWptEdit);
    EXPECT_EQ(edit->GetNameField()->GetText(), L"营地");
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(Sql("SELECT name FROM wpt"), std::vector<std::wstring>{L"Hut"});
}

TEST_F(WptEditTest, AFullStoreRefusesTheMarkButEditingWorks) {
  SqlExec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO wpt (name, latitude, longitude) SELECT 'w' || i, 47, 9 FROM n;");
  Reload();
  // Without a search, and with the list's search leaving a few rows: the
  // limit counts the whole store, and an edit saved under the search keeps
  // every other waypoint.
  const struct {
    const wchar_t* search;
    const wchar_t* edited;
    const wchar_t* renamed;
  } cases[] = {{L"", L"w7", L"seven"}, {L"w12", L"w12", L"twelve"}};
  int renamed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.search));
    CWptMgr::Instance()->SetCondition(c.search, ORDER_BY_NAME);
    if (*c.search) ASSERT_LT(CWptMgr::Instance()->GetCount(), 3000);
    CWptEditWnd* edit = Mark();
    ASSERT_NE(edit, nullptr);
    auto boxes = WithBoxes({MB_BUTTON_OK, MB_BUTTON_OK}, [&] { EXPECT_FALSE(edit->Save()); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, userscreens::PackText(252));
    mng_->CloseWnd(edit->GetWidgetID());
    mng_->CloseWnd(parent_->GetWidgetID());

    edit = Edit(c.edited);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetTitleText(), userscreens::PackText(1512));
    edit->GetNameField()->SetText(c.renamed);
    EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_TRUE(edit->Save()); }).empty());
    ++renamed;
    mng_->CloseWnd(edit->GetWidgetID());
    mng_->CloseWnd(parent_->GetWidgetID());
    EXPECT_EQ(Sql("SELECT COUNT(*), COUNT(DISTINCT name), SUM(name LIKE 'w%'), MIN(id), MAX(id) FROM wpt"),
              std::vector<std::wstring>{L"3000|3000|" + std::to_wstring(3000 - renamed) + L"|1|3000"});
    EXPECT_EQ(Sql("SELECT name, latitude, longitude FROM wpt WHERE name = '" +
                  platform::WideToUtf8(c.renamed) + "'"),
              std::vector<std::wstring>{std::wstring(c.renamed) + L"|47.0|9.0"});
    EXPECT_EQ(CWptMgr::Instance()->GetTotalCnt(), 3000);
  }
}

TEST_F(WptEditTest, AnAlarmPointMadeFromAMarkIsStoredOnceAndBothScreensClose) {
  SetFix(true);
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  edit->OnMenuCommand(CWptEditWnd::kCmdAlarm);
  auto* alarm = Active<CAlarmAddWnd>();
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->GetMode(), CWptEditWnd::kMark);
  EXPECT_TRUE(Press(alarm->GetOkButton()).empty());
  EXPECT_EQ(ActiveType(), 1) << "back where the mark started";
  EXPECT_EQ(Sql("SELECT name, range FROM wpt"), std::vector<std::wstring>{L"航点1|20"});
}

TEST_F(WptEditTest, AddToRouteAppendsOrMakesARouteAndReports) {
  SetFix(true);
  {
    CRoute full;
    full.SetName(L"Full");
    CRoute open;
    open.SetName(L"Open");
    for (int i = 0; i < 100; ++i) {
      const std::wstring name = L"p" + std::to_wstring(i);
      Add(name.c_str());
      auto* w = new CWayPt();
      CWptMgr::Instance()->GetWptByName(name.c_str(), *w);
      full.Insert(w, -1);
    }
    auto* first = new CWayPt();
    CWptMgr::Instance()->GetWptByName(L"p0", *first);
    open.Insert(first, -1);
    ASSERT_GE(CRouteMgr::Instance()->AddRoute(full, 0), 0);
    ASSERT_GE(CRouteMgr::Instance()->AddRoute(open, 0), 0);
  }
  Reload();
  // A new route manager caches the routes without their points.
  CRouteMgr::ReleaseInstance();
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  edit->GetNameField()->SetText(L"Hut");
  edit->OnMenuCommand(CWptEditWnd::kCmdAddToRoute);
  CPopupListCtrl* chooser = edit->GetRouteChooser();
  ASSERT_EQ(chooser->GetCount(), 3);
  EXPECT_EQ(edit->GetMode(), CWptEditWnd::kEdit) << "stored first";

  const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] {
    // Down past the full route to "Open", then Enter.
    chooser->MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
    chooser->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(204).c_str(), L"Hut", L"Open"));
  EXPECT_NE(boxes[0].text.find(L"Hut"), std::wstring::npos);
  EXPECT_EQ(
      Sql("SELECT w.name FROM routePts p JOIN wpt w ON w.id = p.wpt_id JOIN route r ON r.id = p.route_id "
          "WHERE r.name = 'Open' ORDER BY w.name"),
      (std::vector<std::wstring>{L"Hut", L"p0"}))
      << "the route keeps the point it had";
  EXPECT_NE(ActiveType(), userscreens::kWndWptEdit);
}

// Adding to a route whose points the engine heap cannot read is told as a
// failure and leaves the route as stored: read as none and stored back, it
// would hold the new point alone.
TEST_F(WptEditTest, AddingToARouteTheHeapCannotReadLeavesItAsStored) {
  SetFix(true);
  {
    CRoute open;
    open.SetName(L"Open");
    for (const wchar_t* name : {L"p0", L"p1"}) {
      Add(name);
      auto* w = new CWayPt();
      CWptMgr::Instance()->GetWptByName(name, *w);
      open.Insert(w, -1);
    }
    ASSERT_GE(CRouteMgr::Instance()->AddRoute(open, 0), 0);
  }
  Reload();
  CRouteMgr::ReleaseInstance();  // cached without points
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  edit->GetNameField()->SetText(L"Hut");
  edit->OnMenuCommand(CWptEditWnd::kCmdAddToRoute);
  EngineHeapRefuse(1, 1);  // the first point read
  const auto boxes =
      WithBoxes({MB_BUTTON_OK}, [&] { edit->GetRouteChooser()->MessageDispatch(WM_KEYUP, VK_RETURN, 0); });
  EXPECT_EQ(EngineHeapRefuse(0, 0), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(205).c_str(), L"Hut", L"Open"));
  EXPECT_EQ(Sql("SELECT w.name FROM routePts p JOIN wpt w ON w.id = p.wpt_id ORDER BY p.ord"),
            (std::vector<std::wstring>{L"p0", L"p1"}));
}

}  // namespace

namespace {

// Another process holds "User.data" under an exclusive lock while it lives.
class Locker {
 public:
  explicit Locker(const std::string& db) : fifo_(db + ".hold") {
    platform::testing::RunCommand("rm -f " + fifo_ + " && mkfifo " + fifo_);
    // sqlite3 reads the transaction from the pipe and keeps it open until
    // the pipe's writer goes.
    platform::testing::RunCommand("(sqlite3 " + db + " >/dev/null 2>&1 < " + fifo_ + " &) >/dev/null 2>&1");
    writer_ = std::fopen(fifo_.c_str(), "w");
    if (writer_) {
      // The busy time-out: a probe below may hold a read lock just then.
      std::fputs(".timeout 20000\nBEGIN EXCLUSIVE;\nCREATE TABLE IF NOT EXISTS hold(x);\n", writer_);
      std::fflush(writer_);
    }
    // Held once a reader is refused.
    for (int i = 0; i < 100; ++i) {
      if (platform::testing::RunCommand("sqlite3 " + db + " 'SELECT COUNT(*) FROM wpt' >/dev/null 2>&1") !=
          0) {
        held_ = true;
        break;
      }
      usleep(50000);
    }
  }
  ~Locker() {
    if (writer_) {
      std::fputs("ROLLBACK;\n", writer_);
      std::fclose(writer_);
    }
    usleep(200000);
    std::remove(fifo_.c_str());
  }
  bool held() const { return held_; }

 private:
  std::string fifo_;
  FILE* writer_ = nullptr;
  bool held_ = false;
};

TEST_F(WptEditTest, ALockedUserDatabaseGivesEmptyListsAndTheNoticeAndStaysAsItWas) {
  SetFix(true);
  Add(L"Kept");
  Reload();
  CWptMgr::ReleaseInstance();
  CWptPersisCreator::ReleaseInstance();
  CGisDataDB::ReleaseInstance();
  const std::string before = FileBytes();
  {
    Locker lock(DbHost());
    ASSERT_TRUE(lock.held());
    EXPECT_NE(CGisDataDB::LoadDB(), 0);
    EXPECT_EQ(CWptMgr::Instance()->GetCount(), 0) << "an empty list";
    CWptEditWnd* edit = Mark();
    ASSERT_NE(edit, nullptr);
    const auto boxes = Press(edit->GetOkButton(), {MB_BUTTON_OK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(userscreens::kStrSaveFailed));
    EXPECT_EQ(ActiveType(), userscreens::kWndWptEdit);
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    CWptMgr::ReleaseInstance();
    CWptPersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
  }
  EXPECT_EQ(FileBytes(), before) << "neither renamed nor rewritten";
  EXPECT_EQ(Sql("SELECT name FROM wpt"), std::vector<std::wstring>{L"Kept"});
}

// The folder bind-mounted read-only onto itself in a mount namespace of
// this thread's own, so that even root gets EROFS on every write there;
// unmounted again when it goes.  Root ignores file modes, so this is the
// one way a test here sees a read-only "User.data".
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& dir) : dir_(dir) {
    // Private propagation: the mount never shows outside this namespace.
    if (unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("private mounts: ") + std::strerror(errno);
    } else if (mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("bind mount: ") + std::strerror(errno);
    } else {
      mounted_ = true;
      if (mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        why_ = std::string("read-only remount: ") + std::strerror(errno);
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool held() const { return mounted_ && why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string dir_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(WptEditTest, AReadOnlyUserDatabaseListsItsRowsRefusesStoresAndStaysAsItWas) {
  SetFix(true);
  Add(L"Kept");
  Reload();
  CWptPersisCreator::ReleaseInstance();
  CGisDataDB::ReleaseInstance();
  const std::string before = FileBytes();
  const std::string folder = std::filesystem::path(DbHost()).parent_path().string();
  {
    ReadOnlyFolder readOnly(folder);
    if (!readOnly.held()) GTEST_SKIP() << "no read-only mount here (" << readOnly.why() << ")";
    ASSERT_NE(access(DbHost().c_str(), W_OK), 0) << "the mount is writable";
    CGisDataDB::LoadDB();
    EXPECT_EQ(CWptMgr::Instance()->GetTotalCnt(), 1) << "the stored rows still read";
    // A mark (an add) and an edit of the stored waypoint (an update): the
    // notice, the screen kept in its mode with what was typed.
    for (const bool marking : {true, false}) {
      SCOPED_TRACE(marking ? "mark" : "edit");
      CWptEditWnd* edit = marking ? Mark() : Edit(L"Kept");
      ASSERT_NE(edit, nullptr);
      edit->GetNameField()->SetText(L"营地");
      const auto boxes = Press(edit->GetOkButton(), {MB_BUTTON_OK});
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, userscreens::PackText(userscreens::kStrSaveFailed));
      EXPECT_EQ(edit->GetMode(), marking ? CWptEditWnd::kMark : CWptEditWnd::kEdit);
      EXPECT_EQ(ActiveType(), userscreens::kWndWptEdit);
      EXPECT_EQ(edit->GetNameField()->GetText(), L"营地");
      while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    }
    CWptMgr::ReleaseInstance();
    CWptPersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
  }
  EXPECT_EQ(FileBytes(), before) << "neither renamed nor rewritten";
  EXPECT_EQ(access(DbHost().c_str(), W_OK), 0) << "the mount is gone";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("User.data", 0) == 0) files.push_back(name);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"User.data"})) << "nothing set aside, no journal left";
  EXPECT_EQ(Sql("SELECT name FROM wpt"), std::vector<std::wstring>{L"Kept"});
}

}  // namespace

namespace {

TEST_F(WptEditTest, TheIconPickerHandsItsIconBackAndCloses) {
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  Press(edit->GetIconButton());
  auto* picker = Active<CIconPickWnd>();
  ASSERT_NE(picker, nullptr);
  picker->SelectIcon(CIconManage::Instance()->GetResIconIDByIndex(0, 0));
  picker->GetList()->SetCurIndex(3);
  const int chosen = CIconManage::Instance()->GetResIconIDByIndex(picker->GetGroup(), 3);
  {
    // As the frame dispatches: windows closed meanwhile go when it ends.
    CWndMng::DispatchScope scope(*mng_);
    picker->GetList()->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
  EXPECT_EQ(Active<CWptEditWnd>(), edit) << "the picker closed";
  EXPECT_EQ(edit->GetWaypoint().KnownResIcon(), chosen);
}

}  // namespace

namespace {

// F3 on each waypoint screen, through the frame as the device's key comes
// (the closed window goes when the dispatch ends): the screen below comes back,
// and every bitmap the closed screen requested has been given back.  Under
// the sanitizers a use after free or a screen never deleted fails here.
TEST_F(WptEditTest, F3LeavesEveryWaypointScreenAndGivesBackItsBitmaps) {
  SetFix(true);
  Add(L"Hut");
  Reload();
  parent_ = dynamic_cast<RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
  ASSERT_NE(parent_, nullptr);
  CWptEditWnd* mark = nullptr;  // the screens opened from a mark open over this one
  auto fromMark = [&](int command) { return [&mark, command] { mark->OnMenuCommand(command); }; };
  using userscreens::kWndWptEdit;
  const struct {
    const char* legend;
    std::function<void()> open;
    int type;
  } cases[] = {
      {"list",
       [&] {
         parent_->OpenWnd(userscreens::kWndWptList, false);
         parent_->SwitchToWnd(userscreens::kWndWptList, false);
       },
       userscreens::kWndWptList},
      {"edit",
       [&] {
         CWayPt w;
         CWptMgr::Instance()->GetWptByName(L"Hut", w);
         userscreens::OpenWptEditWnd(parent_, CWptEditWnd::kEdit, &w);
       },
       kWndWptEdit},
      {"mark", [] { CAppMainFrame::MarkWaypoint(); }, kWndWptEdit},
      {"information", fromMark(CWptEditWnd::kCmdInfo), userscreens::kWndWptInfo},
      {"averaging", [&] { Press(mark->GetFirstButton()); }, userscreens::kWndAverage},
      {"design (F3 stores)", fromMark(CWptEditWnd::kCmdDesign), userscreens::kWndDesign},
      // The mark closes with the radius screen it opened, whichever way
      // that one ends.
      {"alarm radius and its mark", fromMark(CWptEditWnd::kCmdAlarm), userscreens::kWndAlarmAdd},
  };
  std::map<size_t, int> beforeMark;  // held while the parent alone was open
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const bool overMark = c.type != userscreens::kWndWptList && c.type != kWndWptEdit;
    if (overMark && !mark) {
      beforeMark = HeldBitmaps();
      CAppMainFrame::MarkWaypoint();
      mark = Active<CWptEditWnd>();
      ASSERT_NE(mark, nullptr);
    }
    const bool closesMark = c.type == userscreens::kWndAlarmAdd;
    const int below = closesMark ? 1 : ActiveType();
    const auto held = closesMark ? beforeMark : HeldBitmaps();
    c.open();
    ASSERT_EQ(ActiveType(), c.type);
    EXPECT_TRUE(WithBoxes({}, [&] {
                  frame_->MainFrameProc(WM_KEYDOWN, VK_F3, 0);
                  frame_->MainFrameProc(WM_KEYUP, VK_F3, 0);
                }).empty());
    EXPECT_EQ(ActiveType(), below);
    EXPECT_EQ(HeldBitmaps(), held) << "bitmap references left";
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"2"}) << "only Hut and the design";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt WHERE name LIKE 'wpt%'"), std::vector<std::wstring>{L"1"})
      << "the design stored as it closed";
}

}  // namespace

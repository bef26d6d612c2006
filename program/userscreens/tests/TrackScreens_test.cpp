/*
 * TrackScreens_test.cpp — the track screens over the real track library in
 * a temporary device root with the manual clock: the manager's menu,
 * gauge, deletions, export and navigation; the slices screen's slices and
 * saves; the recording settings' layout, limits, restore and round trip
 * into the library and Config.xml; the settings of one track and what it
 * writes; and a track file that cannot be read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "BaseList.h"
#include "CAppMainFrame.h"
#include "CGeoLine.h"
#include "CGpxFile.h"
#include "CNameInputBtn.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CTrackMgrWnd.h"
#include "CTrackRecSetWnd.h"
#include "CTrackSetWnd.h"
#include "CTrackSliceWnd.h"
#include "CUnitDecimalInput.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "PopupMenu.h"
#include "Progress.h"
#include "Radio.h"
#include "SaveReports.h"
#include "Text.h"
#include "TrackScreenKit.h"
#include "UserScreenTest.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/EngineHeap.h"

namespace {

using userscreens::PackText;

// The trailing slash lets tests append a file name directly. A test that needs the folder's own
// name, to put a plain file in its place, has to cut the last character off first.
const std::string kTrackDir = "ResidentFlash/UserData/Track/";
const std::string kExtDir = "SDMMC/ExtTrack/";

// A session that also follows lines: what the track navigations hand it.
class LineSession : public userscreentest::RecordingSession, public userscreens::ILineNaviSession {
 public:
  // Counts the call, then hands it to the recording base, so a single-point navigation shows up
  // both in pointLines and in the base's own records such as starts and destKind. linePoints stays
  // at -1, which tells this path from a followed line.
  bool NaviToPointLine(double lat, double lon, const std::wstring& name) override {
    ++pointLines;
    return NaviToPoint(lat, lon, name);
  }
  // The session owns the line from here on, and it is destroyed when this returns, so the point
  // count and the name are copied out first. Nothing here touches starts or destKind; where a test
  // expects them to change for a line, they come from another call on the base session.
  bool NaviToRouteLine(std::unique_ptr<CGeoLine> line) override {
    linePoints = line->GetGeoPtCount();
    // A line without a name gives a null pointer, which a wide string must not be assigned from,
    // so it is recorded as an empty name.
    lineName = line->GetName() ? line->GetName() : L"";
    return true;
  }
  // The value -1 means that no line was handed over, which a line of 0 points could not be told
  // from if the count began at 0.
  int pointLines = 0, linePoints = -1;
  std::wstring lineName;
};

// Runs inside when the GUI thread's message loop (a menu's, say) reaches
// the message posted now.
void PostToProbe(std::function<void()> inside) {
  // Both are static because the window procedure is a lambda without captures and can reach
  // nothing else, and because the function has to outlive this call: it runs later, when some
  // message loop dispatches the post. There is a single slot, so a second call before the first
  // message is read replaces the function for both messages.
  static std::function<void()> s_inside;
  static HWND s_probe = nullptr;
  // The probe window is kept between calls and made again if it has been destroyed in the
  // meantime, as a handle from an earlier test may no longer name a window.
  if (!s_probe || !IsWindow(s_probe)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      // Everything but the private message goes to the default procedure, the creation messages
      // included; answering those with 0 would make CreateWindow fail.
      if (msg != WM_APP + 11) return DefWindowProc(hwnd, msg, w, l);
      if (s_inside) s_inside();
      return 0;
    };
    wc.lpszClassName = L"TrackScreensProbe";
    RegisterClass(&wc);
    s_probe = CreateWindow(L"TrackScreensProbe", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  // The function is stored before the message is posted, so the window procedure finds it whenever
  // the loop gets there. The caller must start that loop while the locals captured by reference
  // are still alive.
  s_inside = std::move(inside);
  PostMessage(s_probe, WM_APP + 11, 0, 0);
}

// Reads in binary mode, so comparisons are byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file; where that difference matters, the caller has to check
// it separately.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TrackScreensTest : public userscreentest::UserScreenTest {
 protected:
  // The base class sets up the temporary device first, since the folders made here lie inside it.
  // The clock, the folders and the navigation session all have to be in place before Boot, which
  // loads the library from those folders.
  void SetUp() override {
    UserScreenTest::SetUp();
    // 11 December 2025, 08:05:30. The time names expected later come from this moment,
    // T251211080530 being the first. The recorded points start at 1765440000, which is 08:00:00
    // UTC on the same day, five and a half minutes earlier.
    SYSTEMTIME st{};
    st.wYear = 2025;
    st.wMonth = 12;
    st.wDay = 11;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 30;
    platform::clock::SetUtc(st);
    // With the clock under manual control it stands still during a test, so two saves fall into
    // the same second and the names they get can be predicted.
    platform::clock::SetManual(true);
    std::filesystem::create_directories(device_.Host(kTrackDir));
    std::filesystem::create_directories(device_.Host("SDMMC"));
    std::filesystem::create_directories(device_.Host("APP"));
    // The windows get the address of the fixture's member. Tests therefore reset the session by
    // assigning a fresh value to lines_, which keeps the address valid.
    CBaseWnd::SetNaviSession(&lines_);
    Boot();
  }
  // The session pointer is cleared before the fixture's member goes away. The windows are then
  // closed from the top of the stack, before the library they display is released, and the base
  // class takes down the device last.
  void TearDown() override {
    CBaseWnd::SetNaviSession(nullptr);
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    CTrackMan::ReleaseInstance();
    CTrackMangSet::ReleaseInstance();
    UserScreenTest::TearDown();
  }
  // The track library as start-up leaves it: settings from Config.xml, the
  // log opened and the saved tracks listed.
  void Boot() {
    // Releasing both singletons drops what the library holds in memory, so whatever a test reads
    // afterwards came from Config.xml, the log and the track files. Pointers to the library, its
    // settings or its tracks taken before this call must be fetched again. The folders are set
    // before LoadData because that is where it looks, and WaitLoaded holds the test until the
    // listing is done. A failed assertion here leaves just this helper, not the test.
    CTrackMan::ReleaseInstance();
    CTrackMangSet::ReleaseInstance();
    CControlCenter::Instance()->GetTrackConfig();
    CTrackMangSet::Instance()->SetExtTrackPath(L"\\SDMMC\\ExtTrack");
    CTrackMangSet::Instance()->SetTrackPath(L"\\ResidentFlash\\UserData\\Track");
    CTrackMan* man = CTrackMan::Instance();
    man->LoadData();
    ASSERT_TRUE(man->WaitLoaded(10000));
  }
  // Points into the live log, one every step seconds, with a gap of gap
  // seconds before each run of runs.
  static void Record(const std::vector<int>& runs, int step, int gap, int64_t t0 = 1765440000) {
    // Builds the points in one list first. The step is added after every point and the gap on top
    // of it, so the distance in time between two runs is gap plus step: runs of 30 at 5 seconds
    // with a gap of 2700 end at t0+145 and go on at t0+2850, which is 2705 seconds later.
    std::vector<TckPt> pts;
    int64_t t = t0;
    // The latitude runs on across the runs, some 11 m a point, so a gap separates them in time
    // alone and there is no leap in position.
    double lat = 47.1;
    for (size_t r = 0; r < runs.size(); ++r) {
      if (r > 0) t += gap;
      for (int i = 0; i < runs[r]; ++i, t += step, lat += 0.0001) {
        TckPt p{};
        p.latitude = lat;
        p.longitude = 9.5 + (i % 2 ? 0.0003 : 0);  // a zigzag thinning keeps
        p.time = t;
        p.speed = 1;
        pts.push_back(p);
      }
    }
    // The log takes the points in batches of at most 9000. The cut goes by point count and not by
    // run, so a gap may lie inside a batch; the split into slices has to come from the points'
    // times, not from the calls.
    CTrackEx* log = CTrackMan::Instance()->GetLogTrack();
    for (size_t at = 0; at < pts.size(); at += 9000)
      ASSERT_EQ(log->AppendEx(std::vector<TckPt>(pts.begin() + at, pts.begin() + std::min(pts.size(), at + 9000))), 1);
  }
  // A saved track of n points named name: a straight line, or with loop a
  // ring around an area.
  static CTrackProxy* Saved(const char* name, int n, int visible = 1, unsigned long colour = 0xFF0000,
                            bool loop = false) {
    // The track is built in memory and added through the library, so it also gets its file. The
    // result is the library's last entry, which relies on AddTrack putting new tracks at the end;
    // it belongs to the library and is stale after the next Boot. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    CTrack t;
    t.SetName(name);
    t.SetColor(colour);
    t.SetVisible(visible);
    for (int i = 0; i < n; ++i) {
      TckPt p{};
      // Dividing by n keeps the ring from repeating its first point: with n = 6 the points stand
      // 60 degrees apart and the last one is at 300.
      const double turn = 6.283185307179586 * i / n;
      // At this latitude 0.001 degrees north is about 111 m and 0.0013 degrees east about 99 m, so
      // the loop is nearly round and encloses an area, while the straight line encloses none.
      p.latitude = loop ? 47.1 + 0.001 * std::sin(turn) : 47.1 + 0.001 * i;
      p.longitude = loop ? 9.5 + 0.0013 * std::cos(turn) : 9.5 + 0.0013 * i;
      p.time = 1765440000 + 10 * i;
      t.AppendPt(p, 1);
    }
    CTrackMan* man = CTrackMan::Instance();
    EXPECT_EQ(man->AddTrack(t), 1) << name;
    return man->GetTrack(man->GetCnt() - 1);
  }
  // The manager is opened from a window of type 1, which stays below it on the stack. Null comes
  // back if that window cannot be shown, so callers assert the result before using it.
  CTrackMgrWnd* OpenManager() {
    auto* parent = mng_->ShowWnd(1, nullptr, false);
    if (!parent) return nullptr;
    parent->OpenWnd(userscreens::kWndTrackMgr, false);
    parent->SwitchToWnd(userscreens::kWndTrackMgr, false);
    return Active<CTrackMgrWnd>();
  }
  template <class T>
  T* OpenOver(CBaseWnd* from, int type) {
    // OpenWnd and SwitchToWnd are called in this order on the window below, and the result is
    // whatever window is then active, as the type the test asks for.
    from->OpenWnd(type, false);
    from->SwitchToWnd(type, false);
    return Active<T>();
  }
  // The settings of track index, opened from the manager's row.
  CTrackSetWnd* OpenTrack(int index) {
    // A manager that is already active is used again, so the settings screen can be opened several
    // times over the same one. The index is the track's position in the library and the row in the
    // list alike. The list gets the focus and the row before Return, which acts on key-up.
    CTrackMgrWnd* w = Active<CTrackMgrWnd>() ? Active<CTrackMgrWnd>() : OpenManager();
    if (!w) return nullptr;
    w->GetList()->SetCurIndex(index, 0);
    w->SetActiveControl(w->GetList(), 0);
    w->GetList()->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    return Active<CTrackSetWnd>();
  }
  // One character per menu entry in menu order, 1 for disabled. The state is asked for at the
  // moment of the call, so a test can change the focus, the card or the recording and read the
  // effect without opening the menu.
  static std::string Disabled(CTrackMgrWnd* w) {
    int commands[CTrackMgrWnd::kMenuEntries], disabled[CTrackMgrWnd::kMenuEntries];
    w->MenuState(commands, disabled);
    std::string s;
    for (int d : disabled) s += d ? '1' : '0';
    return s;
  }
  // Sends the window the notification of a pressed button, with the widget ID as the sender. The
  // keys and the focus play no part, so this works whichever control is active.
  static void Press(CUWnd* w, CControl* button) {
    TNotifyMessage m{NM_BUTTON_PRESSED, button->GetWidgetID(), 0, 0};
    w->OnNotify(&m);
  }
  // The radio turned on as Return does it, and its notification.
  static void Radio(CTrackMgrWnd* w, int index) {
    // The check mark moves first and the notification follows, so the handler finds the radio
    // already in its new state.
    w->GetRadio()->SetCheckIndex(index);
    Choose(w, w->GetRadio(), index);
  }
  // Tells the window that a value was chosen but leaves the control itself as it was. Tests that
  // need a combo box to hold the value call SetSelected as well.
  static void Choose(CUWnd* w, CControl* from, int index) {
    TNotifyMessage m{NM_VALUE_CHANGED, from->GetWidgetID(), 0, static_cast<uintptr_t>(index)};
    w->OnNotify(&m);
  }
  // Reads the setting from the file on disk, so it proves that a value was written and not merely
  // kept in memory. A missing key gives an empty string, and the line end that xmllint prints is
  // cut off so results compare directly.
  std::string Xpath(const std::string& key) {
    std::string out;
    platform::testing::RunCommand("xmllint --xpath 'string(//TrackSet/" + key + ")' " +
                                      device_.Host("ResidentFlash/UserData/Config/Config.xml"),
                                  &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  std::string TrackFile(const std::string& name) { return device_.Host(kTrackDir + name + ".gpx"); }

  LineSession lines_;
};

// ---- Track manager

TEST_F(TrackScreensTest, ManagerMenuFollowsTracksRecordingFocusAndCard) {
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetRadio()->GetCheckIndex(), 0) << "recording is on by default";
  // In this string the first character is the entry for the recording settings, disabled while
  // recording runs. The other four need at least one track.
  EXPECT_EQ(Disabled(w), "11111") << "no tracks, recording on";
  Radio(w, 1);
  EXPECT_EQ(Disabled(w), "01111") << "no tracks, recording off";
  EXPECT_FALSE(CTrackMan::Instance()->isStart());
  EXPECT_EQ(Xpath("TrackSet_RecordOn"), "0");
  Saved("A", 3);
  Saved("B", 3);
  // The tracks were added behind the open manager, so it is closed and opened anew before the rows
  // are counted.
  mng_->CloseWnd(w->GetWidgetID());
  w = OpenManager();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetList()->GetItemCount(), 2);
  EXPECT_EQ(w->GetRadio()->GetCheckIndex(), 1) << "the stored state";
  // Tracks exist now, but the second to fourth entries act on a selected row and stay disabled
  // until the list has the focus. The fifth does not depend on the focus.
  EXPECT_EQ(Disabled(w), "01110") << "focus on the radio";
  w->SetActiveControl(w->GetList(), 0);
  EXPECT_EQ(Disabled(w), "00000");
  // With the card's folder gone the third entry alone changes, and at once, as the menu state is
  // worked out anew for each call. Switching recording on then disables the first entry as well,
  // which gives 10100.
  std::filesystem::remove_all(device_.Host("SDMMC"));
  EXPECT_EQ(Disabled(w), "00100") << "no storage card";
  Radio(w, 0);
  EXPECT_TRUE(CTrackMan::Instance()->isStart());
  EXPECT_EQ(Disabled(w), "10100");
}

// The menu opens on its first enabled entry, drawn selected, whether
// recording runs (its settings entry then disabled) or not: Return right
// after the menu key does what that entry says, and nothing else.
TEST_F(TrackScreensTest, ManagerMenuOpensOnItsFirstEnabledEntry) {
  Saved("A", 3);
  Saved("B", 3);
  // Each case pairs the recording state with the entry that must be current and what Return does
  // there. With recording off entry 0 is enabled and opens the settings. With recording on it is
  // disabled, so the menu starts on entry 1 and Return starts one navigation.
  const struct {
    const char* legend;
    int radio;    // 0 recording on, 1 off
    int current;  // the entry the menu opens on
    int navigations;
    bool settings;  // Return opened the recording settings
  } cases[] = {
      {"recording off: its settings", 1, 0, 0, true},
      {"recording on: navigate along the track", 0, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    CTrackMgrWnd* w = OpenManager();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetList()->GetItemCount(), 2);
    Radio(w, c.radio);
    w->SetActiveControl(w->GetList(), 0);
    // The second row is selected, so an export run by mistake would leave B.gpx in the external
    // folder, which is looked for further down.
    w->GetList()->SetCurIndex(1, 0);
    lines_ = LineSession();
    // The start value -2 remains if the posted function never ran; -3 means it ran with no menu
    // up, and -1 that the menu had no current entry. A failure thus shows which of the three
    // happened.
    int current = -2;
    // The menu is up when its loop reads the message posted: Return, or
    // Escape when no entry is current (Return would leave it open).
    PostToProbe([&] {
      current = w->GetMenuWnd() ? w->GetMenuWnd()->GetList()->GetCurIndex() : -3;
      // The key goes to the application's window, where the menu's own loop picks it up. Without
      // it ShowMenu would go on waiting and the test would not come back.
      PostMessage(app_->GetWnd(), WM_KEYUP, current >= 0 ? VK_RETURN : VK_ESCAPE, 0);
    });
    const auto boxes = WithBoxes({}, [&] { w->ShowMenu(); });
    EXPECT_EQ(current, c.current) << "the entry drawn selected, which Return acts on";
    EXPECT_EQ(lines_.starts, c.navigations);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(device_.Host("SDMMC/ExtTrack/B.gpx")));
    auto* top = dynamic_cast<CBaseWnd*>(mng_->GetActiveWnd());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetWndType() == userscreens::kWndTrackRecSet, c.settings);
  }
}

// The recording switch: the option drawn selected is the one the keys act
// on; Left and Right move between the two and stop at either end, Up on
// "On" stays there, Return checks the selected option and switches the
// recording to it.
TEST_F(TrackScreensTest, RecordingSwitchActsOnTheOptionDrawnSelected) {
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  // The switch is turned off and the manager opened again, so the steps begin on a screen that
  // took its state from the stored setting instead of a notification.
  Radio(w, 1);
  mng_->CloseWnd(w->GetWidgetID());
  w = OpenManager();  // opened with recording off
  ASSERT_NE(w, nullptr);
  CRadioGroup* radio = w->GetRadio();
  ASSERT_EQ(radio->GetCheckIndex(), 1);
  // The first step has no key and checks the screen as it opened. The selected option and the
  // recording state move apart on purpose: after Left the selection is 0 while recording is still
  // off, and Return is what brings the two together. The repeated Left and Right show that the
  // selection does not wrap round.
  const struct {
    WPARAM key;
    int selected;  // the option drawn selected and acted on
    bool recording;
  } steps[] = {
      {0, 1, false},         {VK_RETURN, 1, false}, {VK_LEFT, 0, false},  {VK_LEFT, 0, false},
      {VK_UP, 0, false},     {VK_RETURN, 0, true},  {VK_RIGHT, 1, true},  {VK_RIGHT, 1, true},
      {VK_RETURN, 1, false}, {VK_LEFT, 0, false},   {VK_RETURN, 0, true},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    if (s.key == VK_RETURN) {
      w->MessageProc(WM_KEYUP, VK_RETURN, 0);
    } else if (s.key) {
      // An arrow key is sent as a press and a release, and the pair must move the selection by one
      // at most.
      w->MessageProc(WM_KEYDOWN, s.key, 0);
      w->MessageProc(WM_KEYUP, s.key, 0);
    }
    EXPECT_EQ(w->GetActiveControl(), static_cast<CControl*>(radio)) << "the focus stays on the switch";
    EXPECT_EQ(radio->GetActiveIndex(), s.selected);
    // Exactly one option may be drawn active. Checking them all catches an option that stays lit
    // after the selection has moved on.
    for (int i = 0; i < radio->GetRadioNum(); ++i)
      EXPECT_EQ(radio->GetRadioAt(i)->GetStateActive() != 0, i == s.selected) << "option " << i;
    EXPECT_EQ(CTrackMan::Instance()->isStart() != 0, s.recording);
    // The check mark follows the recording and not the selection, so it must not move on the arrow
    // keys.
    EXPECT_EQ(radio->GetCheckIndex(), s.recording ? 0 : 1);
  }
}

// Up from either soft key enters the list on its last row (the list
// scrolled to show it); Up within the list goes on from there.
TEST_F(TrackScreensTest, UpFromTheSoftKeysReachesTheLastTrack) {
  const int count = 10;  // more than the list's page of eight
  for (int i = 0; i < count; ++i) Saved(("T" + std::to_string(i)).c_str(), 2);
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetList()->GetItemCount(), count);
  for (CControl* key :
       {static_cast<CControl*>(w->GetSaveButton()), static_cast<CControl*>(w->GetClearButton())}) {
    w->SetActiveControl(w->GetList(), 0);
    // The list is put back on its first row before each soft key is tried, so reaching the last
    // row cannot be left over from the pass before.
    w->GetList()->SetCurIndex(0, 0);
    w->SetActiveControl(key, 0);
    w->MessageProc(WM_KEYDOWN, VK_UP, 0);
    w->MessageProc(WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(w->GetActiveControl(), static_cast<CControl*>(w->GetList()));
    EXPECT_EQ(w->GetList()->GetCurIndex(), count - 1);
    EXPECT_EQ(w->GetRemembered(), count - 1);
    // A second Up now goes to the list instead of the soft key: from row 9 it moves to row 8.
    w->MessageProc(WM_KEYDOWN, VK_UP, 0);
    w->MessageProc(WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(w->GetList()->GetCurIndex(), count - 2);
  }
}

TEST_F(TrackScreensTest, GaugeShowsTheLogAndClearEmptiesItOnOk) {
  // The gauge moves by one for every 100 points here: 5000 points give 50, and the 100 added later
  // make it 51.
  Record({5000}, 1, 0);
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetGauge()->GetValue(), 50);
  Radio(w, 1);
  // These points start 10000 seconds after the first run's start, later than its last point, so
  // time does not run back in the log.
  Record({100}, 1, 0, 1765450000);
  TNotifyMessage tick{NM_TIMER, 0, 0, 0};
  // The gauge is brought up to date by the timer notification. Sending it by hand shows whether
  // the new points are taken over, without waiting for a real tick.
  w->OnNotify(&tick);
  EXPECT_EQ(w->GetGauge()->GetValue(), 50) << "frozen while recording is off";
  Radio(w, 0);
  w->OnNotify(&tick);
  EXPECT_EQ(w->GetGauge()->GetValue(), 51);

  const std::string log = device_.Host("APP/Log.dat");
  const std::string before = Slurp(log);
  auto boxes = WithBoxes({MB_BUTTON_CANCEL}, [&] { Press(w, w->GetClearButton()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, PackText(155));
  EXPECT_EQ(Slurp(log), before) << "Cancel changes nothing";
  boxes = WithBoxes({MB_BUTTON_OK}, [&] { Press(w, w->GetClearButton()); });
  EXPECT_EQ(w->GetGauge()->GetValue(), 0);
  EXPECT_EQ(CTrackMan::Instance()->GetLogTrack()->GetPtCount(), 0u);
  // The 108 bytes are what the log holds without any point; each point adds 48 bytes, as the slice
  // deletion test works out.
  EXPECT_EQ(std::filesystem::file_size(log), 108u) << "the log rewritten empty";
}

TEST_F(TrackScreensTest, DeletingRowsKeepsTheSelectionInsideTheList) {
  Saved("A", 2);
  Saved("B", 2);
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  w->SetActiveControl(w->GetList(), 0);
  // The path is copied before the delete because the track object is gone afterwards. It is a
  // device path, so its absence is checked through GetFileAttributesA and not through the host's
  // file system.
  const std::string first = CTrackMan::Instance()->GetTrack(0ul)->GetTrackPath();
  WithBoxes({MB_BUTTON_OK}, [&] { w->OnMenuCommand(CTrackMgrWnd::kCmdDeleteOne); });
  EXPECT_EQ(w->GetList()->GetItemCount(), 1);
  EXPECT_EQ(w->GetList()->GetCurIndex(), 0);
  EXPECT_EQ(CTrackMan::Instance()->GetCnt(), 1u);
  EXPECT_EQ(GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES) << "its file is gone";
  WithBoxes({MB_BUTTON_OK}, [&] { w->OnMenuCommand(CTrackMgrWnd::kCmdDeleteOne); });
  EXPECT_EQ(w->GetList()->GetItemCount(), 0);
  EXPECT_EQ(CTrackMan::Instance()->GetCnt(), 0u);
  // The first entry depends on the recording state and is left out. The remaining four have no
  // track to act on.
  EXPECT_EQ(Disabled(w).substr(1), "1111");
}

TEST_F(TrackScreensTest, ExportWritesWhatTheLibraryHoldsForEveryReader) {
  Saved("T251211160530", 25);
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  w->SetActiveControl(w->GetList(), 0);
  // The points are copied out before the export, so the file is compared with what the library
  // held at that moment.
  std::vector<TckPt> held = CTrackMan::Instance()->GetTrack(0ul)->GetTrack()->GetPtList();
  ASSERT_EQ(held.size(), 25u);
  std::string path;
  auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_TRUE(w->ExportSelected(&path)); });
  EXPECT_EQ(path, "\\SDMMC\\ExtTrack\\T251211160530.gpx");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"");
  EXPECT_EQ(boxes[0].text, PackText(259) + L"\\SDMMC\\ExtTrack\\T251211160530.gpx");
  const std::string file = device_.Host(kExtDir + "T251211160530.gpx");
  ASSERT_TRUE(std::filesystem::exists(file));

  // GPX 1.0 with the library's head extension, whose namespace has its own
  // schema (GPX 1.0 takes foreign elements through a strict wildcard).
  std::string out;
  EXPECT_EQ(0, platform::testing::RunCommand("xmllint --noout --nonet --schema '" + std::string(CORVANE_DATA_DIR) +
                                                 "/schema/gpx10-track-head.xsd' '" + file + "' 2>&1",
                                             &out))
      << out;
  // Every point's position to 1e-6 degrees and UTC time to the second, as
  // each reader sees them.
  std::string expected;
  // One line per point, latitude, longitude and seconds since 1970. Every reader's result is
  // brought into this same text, so rounding to six decimals is alike on both sides and plain
  // string comparison will do.
  for (const TckPt& p : held) {
    char line[80];
    std::snprintf(line, sizeof line, "%.6f %.6f %lld\n", p.latitude, p.longitude, static_cast<long long>(p.time));
    expected += line;
  }
  // Walks tracks, segments and points in file order and prints each point's position and UTC
  // second in the shape of the expected text.
  const std::string gpxpy =
      "import gpxpy,sys\n"
      "g=gpxpy.parse(open(sys.argv[1]))\n"
      "for q in [q for t in g.tracks for s in t.segments for q in s.points]:\n"
      " print('%.6f %.6f %d' % (q.latitude, q.longitude, q.time.timestamp()))\n";
  // The file goes through gpsbabel into CSV, whose date and time columns are turned back into
  // seconds. TZ is set to UTC for the child process, as a local time zone would shift every time
  // by its offset.
  const std::string babel =
      "import calendar,csv,os,subprocess,sys,datetime\n"
      "r=list(csv.DictReader(subprocess.run(['gpsbabel','-t','-i','gpx','-f',sys.argv[1],'-o','unicsv','-F','-'],"
      "capture_output=True,text=True,check=True,env=dict(os.environ,TZ='UTC')).stdout.splitlines()))\n"
      "t=lambda x: calendar.timegm(datetime.datetime.strptime(x['Date']+' '+x['Time'],'%Y/%m/%d %H:%M:%S').timetuple())\n"
      "for x in r: print('%.6f %.6f %d' % (float(x['Latitude']), float(x['Longitude']), t(x)))\n";
  for (const std::string* script : {&gpxpy, &babel}) {
    std::ofstream(device_.base() + "/read.py") << *script;
    EXPECT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + device_.base() + "/read.py '" + file + "'", &out))
        << out;
    EXPECT_EQ(out, expected);
  }
  // GDAL's GPX reader: every point as a feature of track_points (its time
  // and position), the track's name in the layer tracks.
  EXPECT_EQ(0, platform::testing::RunCommand(
                   "ogrinfo -ro -q '" + file + "' -sql 'SELECT time FROM track_points' 2>&1", &out))
      << out;
  // Groups 1 to 6 are the date and time. A WKT point names the longitude first, so group 7 is the
  // longitude and group 8 the latitude, and the line built below swaps them back.
  const std::regex feature(R"(time \(DateTime\) = (\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+)\+00\s+POINT \(([-\d.]+) ([-\d.]+)\))");
  std::vector<std::string> seen;
  for (std::sregex_iterator m(out.begin(), out.end(), feature), end; m != end; ++m) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0. timegm then takes the fields as UTC,
    // where mktime would apply the host's time zone.
    t.tm_year = std::stoi((*m)[1]) - 1900;
    t.tm_mon = std::stoi((*m)[2]) - 1;
    t.tm_mday = std::stoi((*m)[3]);
    t.tm_hour = std::stoi((*m)[4]);
    t.tm_min = std::stoi((*m)[5]);
    t.tm_sec = std::stoi((*m)[6]);
    char line[80];
    std::snprintf(line, sizeof line, "%.6f %.6f %lld\n", std::stod((*m)[8]), std::stod((*m)[7]),
                  static_cast<long long>(timegm(&t)));
    seen.push_back(line);
  }
  // The count has to match before front and back are read, which would be undefined on an empty
  // list. From this reader the number of points and the two ends are compared.
  ASSERT_EQ(seen.size(), held.size()) << out;
  const std::string first = expected.substr(0, expected.find('\n') + 1);
  // The text ends in a line break, so the search for the previous one begins two characters before
  // the end. In a text of two lines, a and b, it finds the break after a and yields b with its own
  // line break.
  const std::string last = expected.substr(expected.rfind('\n', expected.size() - 2) + 1);
  EXPECT_EQ(seen.front(), first);
  EXPECT_EQ(seen.back(), last);
  EXPECT_EQ(0, platform::testing::RunCommand("ogrinfo -ro -q '" + file + "' tracks 2>&1", &out)) << out;
  EXPECT_NE(out.find("name (String) = " + CTrackMan::Instance()->GetTrack(0ul)->GetName() + "\n"),
            std::string::npos)
      << out;
}

TEST_F(TrackScreensTest, ExportNamesStayInsideTheFolderOrAreRefused) {
  // Names that came with files dropped into the track folder: the export
  // takes the loaded track's name, the file's, through the library's rule.
  const struct {
    // Each file carries a track name that differs from its file name. A name that would leave the
    // folder or cannot serve as a file name gives way to the file's stem, so the track named with
    // two dots is exported as dots.gpx. In the last row the stem is no use either, and the export
    // is refused.
    const char* file;
    const char* name;
    bool written;
    const char* written_as;  // in the external folder
  } cases[] = {{"up", "../up", true, "up.gpx"},
               {"dots", "..", true, "dots.gpx"},
               {"sep", "a\\b", true, "sep.gpx"},
               {" .", "blank", false, nullptr}};  // " ..gpx": a stem of a blank and a dot
  for (const auto& c : cases)
    device_.Put(kTrackDir + c.file + ".gpx", std::string("<gpx version='1.0'><trk><name>") + c.name +
                                                 "</name><trkseg><trkpt lat='47.1' lon='9.5'/></trkseg></trk></gpx>");
  Boot();
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  w->SetActiveControl(w->GetList(), 0);
  CTrackMan* man = CTrackMan::Instance();
  for (const auto& c : cases) {
    // Tracks are looked up by the name inside the file, as the order in which the library lists
    // them is not known here.
    const int row = man->GetTrackSel(c.name);
    ASSERT_GE(row, 0) << c.name;
    w->GetList()->SetCurIndex(row, 0);
    std::string path;
    auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_EQ(w->ExportSelected(&path), c.written) << c.name; });
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    // A match at position 0 means that the text begins with the message; the path follows it, so
    // the whole text would not be equal.
    EXPECT_EQ(boxes[0].text.rfind(PackText(c.written ? 259 : 9002), 0), 0u) << c.name;
    if (c.written_as) {
      EXPECT_TRUE(std::filesystem::exists(device_.Host(kExtDir + c.written_as))) << c.name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(device_.Host("SDMMC/up.gpx")));
  std::vector<std::string> written;
  // Walks the whole card, not just the export folder, so a file written anywhere else would turn
  // up in the list. The four names include the folder itself, and sorting puts its capital letter
  // first.
  for (const auto& e : std::filesystem::recursive_directory_iterator(device_.Host("SDMMC")))
    written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"ExtTrack", "dots.gpx", "sep.gpx", "up.gpx"}));

  // A name typed on the track's settings screen goes into the file, not
  // into its file name, so the export keeps the saved file's name.
  CTrackSetWnd* s = OpenTrack(man->GetTrackSel("a\\b"));
  ASSERT_NE(s, nullptr);
  s->GetName()->SetText(L" .. ");
  Press(s, s->GetOk());
  // OK closed the settings screen, so the manager is fetched again as the active window before its
  // list is used.
  w = Active<CTrackMgrWnd>();
  ASSERT_NE(w, nullptr);
  const int renamed = man->GetTrackSel(" .. ");
  ASSERT_GE(renamed, 0);
  w->SetActiveControl(w->GetList(), 0);
  w->GetList()->SetCurIndex(renamed, 0);
  std::string path;
  WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_TRUE(w->ExportSelected(&path)); });
  EXPECT_EQ(path, "\\SDMMC\\ExtTrack\\sep.gpx");

  // A write that fails (a folder stands in the file's place) says so.
  std::filesystem::remove(device_.Host(kExtDir + "up.gpx"));
  // A directory under the target's name makes the write itself fail while the export folder stays
  // usable. The next case takes away the folder as a whole, and the box must read the same for
  // both.
  std::filesystem::create_directories(device_.Host(kExtDir + "up.gpx"));
  w->GetList()->SetCurIndex(man->GetTrackSel("../up"), 0);
  auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_FALSE(w->ExportSelected(nullptr)); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, PackText(157));
  EXPECT_EQ(boxes[0].text, PackText(9002) + L"\\SDMMC\\ExtTrack\\up.gpx\n" + PackText(2473));

  // The export folder cannot be made (a file stands in its place).
  std::filesystem::remove_all(device_.Host(kExtDir));
  device_.Put("SDMMC/ExtTrack", "a file");
  boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_FALSE(w->ExportSelected(nullptr)); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, PackText(9002) + L"\\SDMMC\\ExtTrack\\up.gpx\n" + PackText(2473));
  // The plain file in the folder's place must come through the failed export unchanged.
  EXPECT_EQ(Slurp(device_.Host("SDMMC/ExtTrack")), "a file");
}

// The box names the exported file from the root whichever way the folder
// setting spells it, and an export that writes nothing says why: more
// points than a file takes (a track that came from elsewhere), or a card
// that refuses the write.
TEST_F(TrackScreensTest, ExportBoxesNameTheFileAndSayWhyNothingWasWritten) {
  CTrackProxy* walk = Saved("Walk", 25);
  // The folder is set without its leading backslash. The box and the returned path must
  // nevertheless show the full form from the root.
  CTrackMangSet::Instance()->SetExtTrackPath(L"SDMMC\\ExtTrack");
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  w->SetActiveControl(w->GetList(), 0);
  const std::wstring shown = L"\\SDMMC\\ExtTrack\\Walk.gpx";
  const std::wstring failed = PackText(9002) + shown + L"\n";
  const std::wstring tooMany = platform::FormatW(PackText(2472).c_str(), static_cast<int>(kMaxGpxPoints));
  // The order of the cases matters, since the loaded track keeps growing: the first two need the
  // 25 saved points, and the last goes on from the 400 000 that the third one left in memory.
  const struct {
    const char* legend;
    size_t points;    // the loaded track's, 0: as saved
    bool cardFull;
    std::wstring text;
  } cases[] = {
      {"written", 0, false, PackText(259) + shown},
      {"the card full", 0, true, failed + PackText(2473)},
      {"400 000 points", 400000, false, failed + tooMany},
      {"1 000 000 points", 1000000, false, failed + tooMany},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.points) {
      CTrack* track = walk->GetTrack();
      ASSERT_NE(track, nullptr);
      // Starts from the last point and moves each new one by a millionth of a degree and one
      // second, so all points differ and time keeps rising.
      TckPt p = track->GetPtList().back();
      while (track->GetPtList().size() < c.points) {
        p.latitude += 1e-6;
        p.time += 1;
        track->AppendPt(p, 0);
      }
    }
    // Every write from the first on fails, as on a full card. The fault is taken back right after
    // the export so that it cannot reach the next case.
    if (c.cardFull) platform::faults::FailWritesFrom(1);
    std::string path;
    auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { w->ExportSelected(&path); });
    platform::faults::Reset();
    // The path is filled in whether or not the file was written, so the caller can name the target
    // in both situations.
    EXPECT_EQ(path, platform::WideToCp936(shown));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
  }
}

TEST_F(TrackScreensTest, NavigationFollowsTheTrackByItsPointCount) {
  for (int n : {1, 4, 2}) {
    CTrack t;
    t.SetName(("N" + std::to_string(n)).c_str());
    for (int i = 0; i < n; ++i) {
      TckPt p{};
      // The latitude swings to either side by a growing amount: 47.1, 47.11, 47.08, 47.13. With
      // such bends thinning keeps all the points, and the line handed to the session can be
      // expected to have exactly 4.
      p.latitude = 47.1 + 0.01 * i * (i % 2 ? 1 : -1);
      p.longitude = 9.5 + 0.01 * i;
      p.time = 1765440000 + 60 * i;
      t.AppendPt(p, 1);
    }
    ASSERT_EQ(CTrackMan::Instance()->AddTrack(t), 1);
  }
  // A listed track whose file no longer gives points.
  Boot();
  CTrackMan::Instance()->GetTrack(std::string("N2"))->GetName();
  // The file still carries the name the track is listed under, but its one segment is empty, so
  // loading it gives no point to navigate to.
  device_.Put(kTrackDir + "N2.gpx", "<gpx version='1.0'><trk><name>N2</name><trkseg/></trk></gpx>");
  struct {
    const char* name;
    bool running;
    int pointLines, linePoints, starts, kind;
    bool leaves;
  } cases[] = {
      {"N1", false, 1, -1, 1, 3, true},  // straight to the one point
      {"N4", false, 0, 4, 1, 3, true},   // along the line
      {"N2", false, 0, -1, 0, 0, false}, // nothing to follow
      {"N2", true, 0, -1, 0, 0, true},   // the running navigation is shown, unchanged
  };
  for (const auto& c : cases) {
    CTrackProxy* track = CTrackMan::Instance()->GetTrack(std::string(c.name));
    ASSERT_NE(track, nullptr) << c.name;
    // A fresh session for each case, optionally marked as already running towards another place.
    // The counters then show what this one call did, and a case that must not disturb the running
    // navigation expects starts to stay 0.
    lines_ = LineSession();
    lines_.started = c.running;
    lines_.destName = L"Elsewhere";
    CBaseWnd* from = static_cast<CBaseWnd*>(mng_->ShowWnd(1, nullptr, false));
    // When a navigation is running the user is asked first and the answer here is Yes; otherwise
    // no box may appear at all.
    auto boxes = WithBoxes(c.running ? std::vector<int>{MB_BUTTON_YES} : std::vector<int>{},
                           [&] { userscreens::NavigateAlongTrack(from, track, true); });
    EXPECT_EQ(boxes.size(), c.running ? 1u : 0u) << c.name;
    EXPECT_EQ(lines_.pointLines, c.pointLines) << c.name;
    EXPECT_EQ(lines_.linePoints, c.linePoints) << c.name;
    EXPECT_EQ(lines_.starts, c.starts) << c.name;
    EXPECT_EQ(lines_.destKind, c.kind) << c.name;
    // Window type 1 is where the call was made from, so any other active type means that the
    // screen moved on. The track without points stays there, unless a running navigation is shown
    // instead.
    EXPECT_EQ(ActiveType() != 1, c.leaves) << c.name;
    if (c.linePoints > 0) {
      EXPECT_EQ(lines_.lineName, L"N4");
    }
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
}

// A track of one-point segments along a straight way keeps every point
// when thinned by its segments.  Its navigation line refused by the engine
// heap at any allocation is made again from the track thinned as one line;
// a heap with no room for the line either way gets a box naming the track
// as too large, and the session is left as it was.  The file is only read.
TEST_F(TrackScreensTest, NavigationLineTheHeapCannotHoldIsThinnedOrRefused) {
  constexpr int kPoints = 120;
  CTrack t;
  t.SetName("Straight");
  std::vector<uint32_t> starts;
  for (int i = 0; i < kPoints; ++i) {
    TckPt p{};
    p.latitude = 47.1 + 0.0001 * i;
    p.longitude = 9.5 + 0.0001 * i;
    t.AppendPt(p, 1);
    // Every point but the first starts a segment. The start of the first segment is implied, so
    // the list holds 119 entries for 120 segments.
    if (i > 0) starts.push_back(static_cast<uint32_t>(i));
  }
  t.SetSegmentStarts(starts);
  ASSERT_EQ(CTrackMan::Instance()->AddTrack(t), 1);
  CTrackProxy* track = CTrackMan::Instance()->GetTrack(std::string("Straight"));
  ASSERT_NE(track, nullptr);
  const std::string file = Slurp(TrackFile("Straight"));
  mng_->ShowWnd(1, nullptr, false);  // a screen for the boxes

  bool reachedTheEnd = false;
  // The loop refuses the first allocation, then the second, and so on, until a call completes
  // without reaching the one marked. That last round proves that every allocation on the way was
  // tried; the limit of 10000 just keeps the loop from running for ever.
  for (unsigned n = 1; !reachedTheEnd && n < 10000; ++n) {
    SCOPED_TRACE(n);
    lines_ = LineSession();
    EngineHeapFailAllocation(n);
    const auto boxes = WithBoxes({}, [&] { userscreens::NavigateAlongTrack(nullptr, track, true); });
    // Asking with 0 disarms the failure and tells whether it was still waiting. If it was, nothing
    // was refused in this round, and the line must have all 120 points.
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(lines_.starts, 1);
    if (reachedTheEnd) {
      EXPECT_EQ(lines_.linePoints, kPoints) << "the line as the track is";
    } else {
      // The refused line is replaced by a thinned one. This track is straight, so as one line it
      // can lose points, but a line still needs its two ends.
      EXPECT_GE(lines_.linePoints, 2);
      EXPECT_LT(lines_.linePoints, kPoints) << "thinned as one line";
    }
    // One failing round would most likely repeat in all the following ones, so the loop stops at
    // the first and the report stays readable.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(reachedTheEnd);

  // No room for the line, nor for the thinned one: at the line's first
  // allocation and among its points.
  for (unsigned n : {1u, 40u}) {
    SCOPED_TRACE(n);
    lines_ = LineSession();
    // Two refusals are armed, one for the full line and one for its thinned replacement. Asking
    // with zeros afterwards gives the number actually refused, which proves that both attempts
    // were made.
    EngineHeapRefuse(n, 2);
    const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { userscreens::NavigateAlongTrack(nullptr, track, true); });
    EXPECT_EQ(EngineHeapRefuse(0, 0), 2u) << "both lines refused";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, platform::FormatW(PackText(userscreens::kStrTrackTooLarge).c_str(), L"Straight"));
    EXPECT_EQ(boxes[0].buttons, MB_BUTTON_OK);
    EXPECT_EQ(lines_.linePoints, -1) << "nothing handed on";
    EXPECT_EQ(lines_.starts, 0);
    EXPECT_EQ(lines_.destKind, 0);
    EXPECT_EQ(lines_.destId, -1);
  }
  EXPECT_EQ(Slurp(TrackFile("Straight")), file);
}

// ---- Track slices

TEST_F(TrackScreensTest, GapsOfHalfAnHourOrMoreSplitTheLiveTrack) {
  // Record adds the step to the gap, so the runs are 2705 and 1205 seconds apart. The limit of
  // 1800 lies between them, which gives two slices in one case and a single one in the other.
  struct {
    int gap, slices;
  } cases[] = {{45 * 60, 2}, {20 * 60, 1}};
  for (const auto& c : cases) {
    // The log is emptied because both cases record from the same start time; what the first one
    // left would otherwise add to the slices counted in the second.
    CTrackMan::Instance()->GetLogTrack()->ClearAllSliceTrace();
    Record({30, 30}, 5, c.gap);
    CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
    auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetList()->GetItemCount(), c.slices) << c.gap;
    EXPECT_NE(s->GetDetails().find(L"\n"), std::wstring::npos);
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
}

TEST_F(TrackScreensTest, SavesNameShowAndThinTheNewTracks) {
  Record({40, 40, 40}, 3, 3600);
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetList()->GetItemCount(), 3);
  CTrackMan* man = CTrackMan::Instance();
  CTrackMangSet::Instance()->SetTrackDefaultColor(0x8B008B);
  // The test asks for the next free name just before each save and expects the new track under it.
  // This holds because the clock stands still: 080530 is free at first, and once it is taken the
  // seconds count on to 080531.
  const std::string first = CTrackSliceWnd::FreeTimeName();
  EXPECT_EQ(first, "T251211080530") << "the local time";
  s->OnMenuCommand(CTrackSliceWnd::kCmdSaveOne);
  const std::string second = CTrackSliceWnd::FreeTimeName();
  EXPECT_EQ(second, "T251211080531") << "the clock stands; the name steps on";
  s->OnMenuCommand(CTrackSliceWnd::kCmdSaveOne);
  ASSERT_EQ(man->GetCnt(), 2u) << "two saves within one second give two tracks";
  ASSERT_NE(man->GetTrack(first), nullptr);
  ASSERT_NE(man->GetTrack(second), nullptr);
  const std::string third = CTrackSliceWnd::FreeTimeName();
  s->OnMenuCommand(CTrackSliceWnd::kCmdSaveAll);
  ASSERT_EQ(man->GetCnt(), 3u);
  CTrackProxy* all = man->GetTrack(third);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->VacuatedData(), 1);
  EXPECT_EQ(man->GetTrack(first)->VacuatedData(), 1) << "thinned: the missing key counts as on";
  // Saving all puts the three slices into one track, so even after thinning it has to hold more
  // than twice the points of a single slice.
  EXPECT_GT(all->GetPtCount(), 2 * man->GetTrack(first)->GetPtCount());
  EXPECT_EQ(man->GetLogTrack()->GetSliceNum(), 3) << "slices stay in the live track";
  EXPECT_EQ(man->GetTrack(first)->GetVisible(), 1);
  EXPECT_EQ(man->GetTrack(first)->GetColor(), 0x8B008Bu) << "the recording colour";

  // Shown while fewer than 10 are shown; saved hidden at 10.
  for (int i = 0; i < 7; ++i) Saved(("V" + std::to_string(i)).c_str(), 2);
  ASSERT_EQ(man->GetVisibleTrkCnt(), 10);
  const std::string hidden = CTrackSliceWnd::FreeTimeName();
  s->OnMenuCommand(CTrackSliceWnd::kCmdSaveOne);
  ASSERT_NE(man->GetTrack(hidden), nullptr);
  EXPECT_EQ(man->GetTrack(hidden)->GetVisible(), 0);
  while (man->GetCnt() < CTrackMan::kMaxTracks) Saved(("F" + std::to_string(man->GetCnt())).c_str(), 2, 0);
  // With the library filled to its maximum the save is refused with a box, and the number of
  // tracks stays where it was.
  auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdSaveAll); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, PackText(254));
  EXPECT_EQ(man->GetCnt(), CTrackMan::kMaxTracks);
}

// "Save all" of a recording whose receiver time went back twice (a replay
// that looped): each slice is a segment of the one track, so no segment
// runs back in time or leaps, and the head's length and end time are those
// of the points.
TEST_F(TrackScreensTest, SaveAllKeepsEachSliceASegmentOfItsOwn) {
  const int64_t t0 = 1765440000;
  std::vector<TckPt> pts;
  // Each run starts again at the same second and the same place. The time goes back twice, which
  // splits the 303 points into three slices, and joining them into one line would add jumps back
  // of up to about 1.6 km.
  for (int n : {142, 143, 18}) {
    for (int i = 0; i < n; ++i) {
      TckPt p{};
      p.latitude = 47.1 + i * 1e-4;  // some 11 m a second northwards, zigzagging
      p.longitude = 9.5 + (i % 2 ? 3e-5 : 0);
      p.time = t0 + i;
      p.speed = 11;
      pts.push_back(p);
    }
  }
  ASSERT_EQ(CTrackMan::Instance()->GetLogTrack()->AppendEx(pts), 1);
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetList()->GetItemCount(), 3);
  const std::string name = CTrackSliceWnd::FreeTimeName();
  s->OnMenuCommand(CTrackSliceWnd::kCmdSaveAll);
  const std::string doc = Slurp(TrackFile(name));
  ASSERT_FALSE(doc.empty());

  // The file read by hand (std::regex recurses per character of a match).
  auto between = [](const std::string& text, size_t from, const std::string& open, const std::string& close,
                    size_t limit) {
    // Looks for a value between two marks, starting at one point and stopping at the limit.
    // Without the limit a point lacking a time would be given the time of the next point.
    const size_t at = text.find(open, from);
    if (at == std::string::npos || at >= limit) return std::string();
    const size_t begin = at + open.size();
    return text.substr(begin, text.find(close, begin) - begin);
  };
  int segments = 0;
  double sum = 0;
  std::string lastTime;
  for (size_t seg = doc.find("<trkseg>"); seg != std::string::npos; seg = doc.find("<trkseg>", seg + 1)) {
    ++segments;
    const size_t segEnd = doc.find("</trkseg>", seg);
    ASSERT_NE(segEnd, std::string::npos);
    bool first = true;
    double lat0 = 0, lon0 = 0;
    int64_t time0 = 0;
    // When no further point is found the position is npos, the largest value there is, so the
    // comparison with the segment's end also ends the loop after the last point of the file.
    for (size_t pt = doc.find("<trkpt ", seg); pt < segEnd; pt = doc.find("<trkpt ", pt + 1)) {
      const size_t ptEnd = doc.find("</trkpt>", pt);
      const double lat = std::stod(between(doc, pt, "lat=\"", "\"", ptEnd));
      const double lon = std::stod(between(doc, pt, "lon=\"", "\"", ptEnd));
      const std::string text = between(doc, pt, "<time>", "</time>", ptEnd);
      int64_t time = 0;
      ASSERT_TRUE(CGpxFile::ParseTime(text.c_str(), text.size(), time)) << text;
      // The first point of a segment has nothing before it to compare with. As the flag is set
      // again for each segment, the jump from one segment to the next is neither checked nor added
      // to the sum.
      if (!first) {
        double step = 0, bearing = 0;
        GreatCircleDistance(lat0, lon0, lat, lon, 0, step, bearing);
        EXPECT_GE(time, time0) << "segment " << segments << " runs back in time at " << text;
        // The permitted distance grows with the time between the points. At least one second is
        // counted, so two points in the same second are still allowed some movement.
        EXPECT_LE(step, kMaxSegmentSpeed * std::max<int64_t>(1, time - time0))
            << "segment " << segments << " leaps at " << text;
        sum += step;
      }
      first = false;
      lat0 = lat;
      lon0 = lon;
      time0 = time;
      // This keeps the time of the last point in file order, not the latest one. The third run
      // covers just 18 seconds and ends before the first does, so the two differ, and the head
      // must carry the former.
      lastTime = text;
    }
  }
  EXPECT_EQ(segments, 3);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(doc, m, std::regex("<length>([0-9.]+)</length>")));
  EXPECT_NEAR(std::stod(m[1]), sum, 0.05) << "the sum of the segments' lengths";
  ASSERT_TRUE(std::regex_search(doc, m, std::regex("<endtime>([^<]+)</endtime>")));
  EXPECT_EQ(m[1].str(), lastTime) << "the last point's time";
  std::string out;
  EXPECT_EQ(0, platform::testing::RunCommand("xmllint --noout --nonet --schema '" + std::string(CORVANE_DATA_DIR) +
                                                 "/schema/gpx10-track-head.xsd' '" + TrackFile(name) + "'",
                                             &out))
      << out;
  // Listed with the same figures after the next start.
  Boot();
  CTrackProxy* saved = CTrackMan::Instance()->GetTrack(name);
  ASSERT_NE(saved, nullptr);
  EXPECT_NEAR(saved->GetLength(), sum, 0.05);
  CTrack* track = saved->GetTrack();
  ASSERT_NE(track, nullptr);
  // Two starts stand for three segments, as the first one at point 0 is not listed.
  EXPECT_EQ(track->GetSegmentStarts().size(), 2u);
}

TEST_F(TrackScreensTest, ASaveTheLibraryCannotWriteSaysSo) {
  Record({10}, 5, 0);
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
  ASSERT_NE(s, nullptr);
  // The folder is replaced by a plain file of the same name, so the library can neither write into
  // it nor create it again. Both save commands must then report the failure, and no track may be
  // listed without a file behind it.
  std::filesystem::remove_all(device_.Host(kTrackDir));
  device_.Put(kTrackDir.substr(0, kTrackDir.size() - 1), "a file");  // no folder can be made
  for (int command : {CTrackSliceWnd::kCmdSaveOne, CTrackSliceWnd::kCmdSaveAll}) {
    auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { s->OnMenuCommand(command); });
    ASSERT_EQ(boxes.size(), 1u) << command;
    EXPECT_EQ(boxes[0].text, PackText(9001)) << command;
  }
  EXPECT_EQ(CTrackMan::Instance()->GetCnt(), 0u);
}

TEST_F(TrackScreensTest, DeletingSlicesRewritesTheLogAndEmptiesTheMenu) {
  Record({10, 10}, 5, 4000);
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
  ASSERT_NE(s, nullptr);
  // Each delete asks first, naming the slice by its times; Cancel keeps it.
  const auto* start = static_cast<const wchar_t*>(s->GetList()->GetItemText(0, 1));
  const auto* end = static_cast<const wchar_t*>(s->GetList()->GetItemText(0, 2));
  ASSERT_TRUE(start && end);
  // The expected text is put together now because the two pointers lead into the list's own items,
  // which the deletes and refills below replace.
  const std::wstring first = platform::FormatW(PackText(2532).c_str(), (std::wstring(start) + L"-" + end).c_str());
  auto boxes = WithBoxes({MB_BUTTON_CANCEL}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdDeleteAll); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(PackText(2533).c_str(), 2));
  boxes = WithBoxes({MB_BUTTON_CANCEL}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdDeleteOne); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, first);
  // Fill reads the slices from the library again, so the count shows what the log holds and not
  // merely what the list happened to display.
  s->Fill();
  EXPECT_EQ(s->GetList()->GetItemCount(), 2) << "cancelled";
  WithBoxes({MB_BUTTON_OK}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdDeleteOne); });
  s->Fill();
  EXPECT_EQ(s->GetList()->GetItemCount(), 1);
  // One slice of 10 points is left: 108 bytes without points and 48 for each, 588 in all. The file
  // has been rewritten to this size, not just marked.
  EXPECT_EQ(std::filesystem::file_size(device_.Host("APP/Log.dat")), 108u + 48u * 10u);
  WithBoxes({MB_BUTTON_OK}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdDeleteOne); });
  s->Fill();
  EXPECT_EQ(s->GetList()->GetItemCount(), 0);
  EXPECT_TRUE(s->MenuDisabled());
  EXPECT_TRUE(s->GetDetails().empty());
}

// The delete question names the slice the keys selected, not the first.
TEST_F(TrackScreensTest, DeleteQuestionNamesTheSelectedSlice) {
  Record({10, 10, 10}, 5, 4000);
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* s = OpenOver<CTrackSliceWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackSlice);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetList()->GetItemCount(), 3);
  auto name = [&](int row) {
    const auto* start = static_cast<const wchar_t*>(s->GetList()->GetItemText(row, 1));
    const auto* end = static_cast<const wchar_t*>(s->GetList()->GetItemText(row, 2));
    return std::wstring(start ? start : L"") + L"-" + (end ? end : L"");
  };
  // The names have to differ, or the question could name the wrong slice and the test would not
  // notice.
  ASSERT_NE(name(0), name(1)) << "slices an hour apart";
  const std::wstring firstDetails = s->GetDetails();
  s->MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  s->MessageDispatch(WM_KEYUP, VK_DOWN, 0);
  ASSERT_EQ(s->GetList()->GetCurIndex(), 1);
  EXPECT_NE(s->GetDetails(), firstDetails) << "the details follow the selection";
  const auto boxes = WithBoxes({MB_BUTTON_CANCEL}, [&] { s->OnMenuCommand(CTrackSliceWnd::kCmdDeleteOne); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(PackText(2532).c_str(), name(1).c_str()));
  s->Fill();
  EXPECT_EQ(s->GetList()->GetItemCount(), 3) << "cancelled";
}

// ---- Recording settings

TEST_F(TrackScreensTest, RecordingSettingsLayoutLimitsAndRoundTrip) {
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* r = OpenOver<CTrackRecSetWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackRecSet);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetMode()->GetSelected(), 2) << "Config.xml's default";
  EXPECT_FALSE(r->GetInterval()->GetStateVisable());
  EXPECT_FALSE(r->GetIntervalLabel()->GetStateVisable());
  EXPECT_EQ(r->GetOverwrite()->GetChecked(), 1) << "a missing key shows as on";
  EXPECT_EQ(r->GetThinning()->GetChecked(), 1);

  // The interval field serves two modes: a distance in mode 0, whose bounds depend on the height
  // unit, and a time in mode 1, which goes from 1 to 600 whatever the unit.
  struct {
    int unit;  // height unit: 0 metres, 1 feet
    int mode;
    double low, high;
  } layouts[] = {{0, 0, 3, 9999}, {1, 0, 10, 9999}, {0, 1, 1, 600}};
  for (const auto& l : layouts) {
    // The unit changes while the screen is open, and the new bounds are taken up with the next
    // mode notification. That notification is sent before and after the combo box holds the mode,
    // and the range is read after the second.
    CControlCenter::Instance()->SetUnitHeight(static_cast<enUnitHeight>(l.unit));
    Choose(r, r->GetMode(), l.mode);
    r->GetMode()->SetSelected(l.mode);
    Choose(r, r->GetMode(), l.mode);
    EXPECT_TRUE(r->GetInterval()->GetStateVisable());
    double low = 0, high = 0;
    r->GetInterval()->GetRange(low, high);
    EXPECT_EQ(low, l.low) << l.unit << "/" << l.mode;
    EXPECT_EQ(high, l.high) << l.unit << "/" << l.mode;
  }
  r->GetMode()->SetSelected(2);
  Choose(r, r->GetMode(), 2);
  EXPECT_FALSE(r->GetInterval()->GetStateVisable()) << "the automatic mode hides the interval again";
  EXPECT_FALSE(r->GetIntervalLabel()->GetStateVisable());

  // Every control into the library and Config.xml.
  CControlCenter::Instance()->SetUnitHeight(static_cast<enUnitHeight>(0));
  r->GetMode()->SetSelected(0);
  Choose(r, r->GetMode(), 0);
  r->GetInterval()->SetValue(25, UNIT_LENGTH);
  r->GetOverwrite()->SetChecked(0);
  r->GetThinning()->SetChecked(0);
  // Entry 4 is stored as 0x0000FF. The lowest byte of such a colour value is red, which is why
  // Config.xml shows it as 255.
  r->GetColour()->SetSelected(4);
  r->Save();
  int mode = 0, distance = 0, time = 0;
  CTrackMangSet* set = CTrackMangSet::Instance();
  set->GetTrackRecordMode(mode, distance, time);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(distance, 25);
  EXPECT_EQ(set->GetTrackOverWriteMode(), 0);
  EXPECT_EQ(set->GetTrackCompressMode(), 0);
  EXPECT_EQ(set->GetTrackDefaultColor(), 0x0000FFu);
  EXPECT_EQ(Xpath("TrackSet_RecMode"), "0");
  EXPECT_EQ(Xpath("TrackSet_RecDisBrk"), "25");
  EXPECT_EQ(Xpath("TrackSet_OverWrite"), "0");
  EXPECT_EQ(Xpath("TrackSet_Compress"), "0");
  EXPECT_EQ(Xpath("TrackSet_Color"), "255");

  // Typed on the keypad: a distance in feet is stored as whole metres, and
  // a value stepped below the lower bound comes back to it.
  // Digits step without carry; rights moves the caret from the first digit.
  struct {
    int unit, stored, rights;
    WPARAM step;
    int expected;
  } typed[] = {
      {1, 20, 3, VK_DOWN, 19},  // 66 ft shown, 65 typed: 19.8 m
      {1, 3, 2, VK_DOWN, 3},    // 10 ft shown, 0 typed: the bound, 10 ft, 3.048 m
      {0, 3, 3, VK_DOWN, 3},    // 3 m shown, 2 typed: the bound
      {0, 3, 3, VK_UP, 4},
  };
  for (const auto& t : typed) {
    CControlCenter::Instance()->SetUnitHeight(static_cast<enUnitHeight>(t.unit));
    // The stored distance goes straight into the library, and the mode notification that follows
    // makes the field show it. This way each row begins from its own value instead of the result
    // of the previous one.
    set->SetTrackRecordMode(0, t.stored, 1);
    Choose(r, r->GetMode(), 0);
    CUnitDecimalInput* field = r->GetInterval();
    // The first Return starts the editing and the second ends it. The shown text is read in
    // between, before the bound is applied, so a failure message contains what was actually typed.
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    for (int i = 0; i < t.rights; ++i) field->MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0);
    field->MessageDispatch(WM_KEYDOWN, t.step, 0);
    const std::wstring shown = field->GetEditor()->GetText(0);
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    r->Save();
    set->GetTrackRecordMode(mode, distance, time);
    EXPECT_EQ(distance, t.expected) << t.unit << " " << t.stored << " shown " << platform::WideToUtf8(shown);
    EXPECT_EQ(Xpath("TrackSet_RecDisBrk"), std::to_string(t.expected));
  }
  r->GetMode()->SetSelected(1);
  Choose(r, r->GetMode(), 1);
  r->GetInterval()->SetValue(7, UNIT_TIME);
  mng_->CloseWnd(r->GetWidgetID());  // leaving saves
  EXPECT_EQ(Xpath("TrackSet_RecMode"), "1");
  EXPECT_EQ(Xpath("TrackSet_RecTmeBrk"), "7");

  // After a restart the library takes Config.xml's values.
  Boot();
  // The settings object is fetched again, since Boot released the one that was used before.
  set = CTrackMangSet::Instance();
  set->GetTrackRecordMode(mode, distance, time);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(time, 7);
  // The 4 comes from the last row typed above. It was kept while the screen stood on the time
  // mode, so the two intervals are stored independently of each other.
  EXPECT_EQ(distance, 4);
  EXPECT_EQ(set->GetTrackOverWriteMode(), 0);
  EXPECT_EQ(set->GetTrackDefaultColor(), 0x0000FFu);
}

TEST_F(TrackScreensTest, RestoreSavesTheDefaultsAtOnceAndTouchesNoTrack) {
  CTrackProxy* t = Saved("Keep", 5);
  ASSERT_NE(t, nullptr);
  const std::string path = TrackFile("Keep");
  const std::string file = Slurp(path);
  Record({20}, 1, 0);
  const std::string log = Slurp(device_.Host("APP/Log.dat"));
  // The colour is none of the list's entries. The combo box stays on entry 0 while the swatch
  // shows the real value, so opening the screen does not hide what is stored.
  CControlCenter::Instance()->SetTrackDefaultColor(0x123456);  // not a track colour
  CBaseWnd* from = mng_->ShowWnd(1, nullptr, false);
  auto* r = OpenOver<CTrackRecSetWnd>(static_cast<CBaseWnd*>(from), userscreens::kWndTrackRecSet);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetColour()->GetSelected(), 0) << "an unknown colour keeps the entry";
  EXPECT_EQ(r->GetSwatch()->GetStyle(STYLE_FILL_COLOR), 0x123456u);
  r->OnMenuCommand(CTrackRecSetWnd::kCmdRestore);
  // The defaults are recording by time, every second, in the colour of entry 1. The file is read
  // without Save being called or the screen closed, which proves that restoring writes at once.
  EXPECT_EQ(r->GetMode()->GetSelected(), 1);
  EXPECT_EQ(r->GetColour()->GetSelected(), 1);
  double seconds = 0;
  r->GetInterval()->GetValue(seconds);
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(Xpath("TrackSet_RecMode"), "1");
  EXPECT_EQ(Xpath("TrackSet_RecTmeBrk"), "1");
  EXPECT_EQ(Xpath("TrackSet_Color"), std::to_string(0xFF0000));
  EXPECT_EQ(CTrackMangSet::Instance()->GetExtTrackPath(), L"\\SDMMC\\ExtTrack") << "the folders stay";
  // The recording colour applies to what is saved from now on; neither the saved track's file nor
  // the log may change by a byte.
  EXPECT_EQ(Slurp(path), file);
  EXPECT_EQ(Slurp(device_.Host("APP/Log.dat")), log);
}

// ---- Settings of one track

using TrackSetTest = TrackScreensTest;

TEST_F(TrackSetTest, F3LeavesTheFileAndOnlyTheShowBoxStillRewritesIt) {
  Saved("Walk", 6);
  const std::string path = TrackFile("Walk");
  const std::string before = Slurp(path);
  CTrackSetWnd* s = OpenTrack(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetName()->GetText(), L"Walk");
  std::wstring count;
  s->GetCount()->GetTitle(count);
  EXPECT_EQ(count, L"6");
  // Three fields are changed and then left with F3, which must drop them all: the file stays
  // identical and the loaded track is still shown.
  s->GetName()->SetText(L"Other");
  s->GetColour()->SetSelected(5);
  s->GetShow()->SetChecked(0);
  s->MessageProc(WM_KEYUP, VK_F3, 0);
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(CTrackMan::Instance()->GetTrack(0ul)->GetVisible(), 1);

  s = OpenTrack(0);
  ASSERT_NE(s, nullptr);
  // Here the show box is the single change. A difference in the file therefore proves that this
  // flag alone is enough for OK to write.
  s->GetShow()->SetChecked(0);
  Press(s, s->GetOk());
  EXPECT_NE(Slurp(path), before);
  EXPECT_EQ(CTrackMan::Instance()->GetTrack(0ul)->GetVisible(), 0);
  Boot();
  ASSERT_EQ(CTrackMan::Instance()->GetCnt(), 1u);
  EXPECT_EQ(CTrackMan::Instance()->GetTrack(0ul)->GetVisible(), 0) << "read back from the file";
}

TEST_F(TrackSetTest, NameChecksRefuseAndPutTheOldNameBack) {
  Saved("Alpha", 2);
  Saved("Beta", 2);
  // The names are tried in order: empty, with a character that is refused, and twice the other
  // track's name in different case, as the comparison ignores case. The accepted name comes last
  // because it really renames the track.
  struct {
    const wchar_t* typed;
    int message;  // 0: accepted
  } cases[] = {{L"", 184}, {L"a/b", 185}, {L"ALPHA", 186}, {L"alpha", 186}, {L"Beta2", 0}};
  for (const auto& c : cases) {
    CTrackMan* man = CTrackMan::Instance();
    // The track to edit is looked up in each round, because the order of the library's entries is
    // not taken for granted.
    const int index = man->GetTrack(0ul)->GetName() == "Alpha" ? 1 : 0;  // the track that is not Alpha
    const std::string old = man->GetTrack(static_cast<unsigned long>(index))->GetName();
    CTrackSetWnd* s = OpenTrack(index);
    ASSERT_NE(s, nullptr);
    s->GetName()->SetText(c.typed);
    auto boxes = WithBoxes(c.message ? std::vector<int>{MB_BUTTON_OK} : std::vector<int>{},
                           [&] { Press(s, s->GetOk()); });
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, PackText(c.message));
      // After a refusal the field must hold the old name again. Names are kept in code page 936,
      // hence the conversion before comparing.
      EXPECT_EQ(s->GetName()->GetText(), platform::Cp936ToWide(old));
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(man->GetTrack(static_cast<unsigned long>(index))->GetName(), "Beta2");
    }
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
}

TEST_F(TrackSetTest, AnEleventhShownTrackIsRefusedAndStaysHidden) {
  for (int i = 0; i < 10; ++i) Saved(("S" + std::to_string(i)).c_str(), 2);
  Saved("Hidden", 2, 0);
  CTrackMan* man = CTrackMan::Instance();
  int index = -1;
  for (unsigned long i = 0; i < man->GetCnt(); ++i)
    if (man->GetTrack(i)->GetName() == "Hidden") index = static_cast<int>(i);
  const std::string before = Slurp(TrackFile("Hidden"));
  CTrackSetWnd* s = OpenTrack(index);
  ASSERT_NE(s, nullptr);
  s->GetShow()->SetChecked(1);
  // The colour is changed along with the show box, so the comparison of the file proves that the
  // refusal stops the entire save and not the flag alone.
  s->GetColour()->SetSelected(7);
  auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { Press(s, s->GetOk()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, PackText(189));
  EXPECT_EQ(man->GetVisibleTrkCnt(), 10);
  EXPECT_EQ(Slurp(TrackFile("Hidden")), before) << "nothing else is saved";
  EXPECT_NE(ActiveType(), userscreens::kWndTrackSet) << "the screen closes";
}

TEST_F(TrackSetTest, AReadOnlyFileAsksFirstAndKeepsItsMode) {
  Saved("Locked", 3);
  const std::string path = TrackFile("Locked");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = Slurp(path);
  CTrackSetWnd* s = OpenTrack(0);
  ASSERT_NE(s, nullptr);
  // A real change is needed here: OK on unchanged settings writes nothing, and the question about
  // the read-only file would not come up.
  s->GetColour()->SetSelected(2);
  auto boxes = WithBoxes({MB_BUTTON_CANCEL}, [&] { Press(s, s->GetOk()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, PackText(1452));
  EXPECT_EQ(boxes[0].title, L"");
  EXPECT_EQ(Slurp(path), before);

  s = OpenTrack(0);
  ASSERT_NE(s, nullptr);
  s->GetColour()->SetSelected(2);
  boxes = WithBoxes({MB_BUTTON_OK}, [&] { Press(s, s->GetOk()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(Slurp(path), before);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // None of the three write bits may be set, so the save must leave the file as protected as it
  // was found.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "still read-only";
  Boot();
  EXPECT_EQ(CTrackMan::Instance()->GetTrack(0ul)->GetColor(), 0x00FF00u);
}

// A track's settings that cannot be written are told at the next tick in
// the save-failure box naming the file; the file, the list and the map
// keep what the file held.
TEST_F(TrackSetTest, ASaveThatCannotBeWrittenIsToldAndTakenBack) {
  // With an area: no head value of 0 makes the proxy read its file again.
  ASSERT_GT(Saved("Walk", 6, 1, 0xFF0000, /*loop=*/true)->GetArea(), 0);
  const std::string before = Slurp(TrackFile("Walk"));
  CTrackSetWnd* s = OpenTrack(0);
  ASSERT_NE(s, nullptr);
  s->GetName()->SetText(L"Other");
  s->GetColour()->SetSelected(5);
  s->GetShow()->SetChecked(0);
  // Reports left by earlier steps are dropped, and then just the first write is made to fail. The
  // one box checked later therefore belongs to this save.
  platform::damaged::Clear();
  platform::faults::FailNthWrite(1);
  Press(s, s->GetOk());
  platform::faults::Reset();
  // All three changes have to be undone in memory too. A library that kept the new name or colour
  // would show something the file does not contain.
  EXPECT_EQ(Slurp(TrackFile("Walk")), before);
  CTrackProxy* track = CTrackMan::Instance()->GetTrack(0ul);
  EXPECT_EQ(track->GetName(), "Walk");
  EXPECT_EQ(track->GetColor(), 0xFF0000u);
  EXPECT_EQ(track->GetVisible(), 1);
  auto boxes = WithBoxes({MB_BUTTON_OK}, [] { ShowDamagedFiles(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"保存失败!");
  EXPECT_EQ(boxes[0].text.find(L"\\ResidentFlash\\UserData\\Track\\Walk.gpx"), 0u) << boxes[0].text;
  CTrackMgrWnd* w = Active<CTrackMgrWnd>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(static_cast<const wchar_t*>(w->GetList()->GetItemText(0, 2)), PackText(1181)) << "still shown";
  savereports::Acknowledge(L"\\ResidentFlash\\UserData\\Track\\Walk.gpx");
}

// ---- A track file that cannot be read

// A damaged file is set aside at the listing (kept byte for byte, named
// to the user); a listed track whose file turns bad later is never
// rewritten by the screens.
TEST_F(TrackScreensTest, AnUnreadableTrackIsSetAsideAndNeverRewritten) {
  Saved("Good", 3);
  const std::string good = Slurp(TrackFile("Good"));
  // One file is cut in the middle and so is not well-formed XML, the other is no XML at all. The
  // length is given because the text includes control bytes; 10 counts the two at the front, the
  // seven letters and the one at the end.
  const std::string broken = good.substr(0, good.size() / 2), noise("\x01\x02garbage\xff", 10);
  device_.Put(kTrackDir + "Broken.gpx", broken);
  device_.Put(kTrackDir + "Noise.gpx", noise);
  platform::damaged::Clear();
  Boot();
  CTrackMan* man = CTrackMan::Instance();
  CTrackMgrWnd* w = OpenManager();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetList()->GetItemCount(), static_cast<int>(man->GetCnt())) << "listed as the library reports";
  for (unsigned long i = 0; i < man->GetCnt(); ++i) {
    CTrackProxy* t = man->GetTrack(i);
    const std::string path = t->GetTrackPath();
    // The library gives device paths with backslashes. The part after the last one is the file
    // name, which is put onto the host's folder to read the bytes.
    const std::string host = device_.Host(kTrackDir + path.substr(path.rfind('\\') + 1));
    const std::string bytes = Slurp(host);
    const bool readable = t->GetTrack() != nullptr;
    // Drops the points loaded by the line above, so the screens have to read the file themselves.
    // The file stays, as the comparison of its bytes at the end of the round shows.
    t->DeleteTrack();
    w->SetActiveControl(w->GetList(), 0);
    w->GetList()->SetCurIndex(static_cast<int>(i), 0);
    const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_EQ(w->ExportSelected(nullptr), readable) << path; });
    ASSERT_EQ(boxes.size(), 1u) << path;
    EXPECT_EQ(boxes[0].text.rfind(PackText(readable ? 259 : 9002), 0), 0u) << path;
    userscreens::NavigateAlongTrack(nullptr, t, true);
    CTrackSetWnd* s = OpenTrack(static_cast<int>(i));
    ASSERT_NE(s, nullptr);
    Press(s, s->GetOk());  // nothing changed: nothing written
    EXPECT_EQ(Slurp(host), bytes) << path;
    ASSERT_EQ(Active<CTrackMgrWnd>(), w);
  }
  std::vector<std::string> told;
  // Goes through the reports of the last Boot and collects the contents of the files kept aside.
  // Both lists are sorted before comparing, as the order of the reports is not fixed, and equality
  // also means that there were exactly two.
  for (const platform::damaged::Report& r : platform::damaged::Take()) {
    EXPECT_EQ(r.action, platform::damaged::Action::KeptAside);
    const std::string kept = platform::WideToUtf8(r.keptAs);
    told.push_back(Slurp(device_.Host(kTrackDir + kept.substr(kept.rfind('\\') + 1))));
  }
  std::vector<std::string> damaged = {noise, broken};
  std::sort(told.begin(), told.end());
  std::sort(damaged.begin(), damaged.end());
  EXPECT_EQ(told, damaged) << "both kept as they were, and named";
  // The damaged files no longer stand under their old names, so the next listing does not come
  // across them again.
  EXPECT_FALSE(std::filesystem::exists(TrackFile("Broken")));
  EXPECT_FALSE(std::filesystem::exists(TrackFile("Noise")));

  // A listed track whose file turned to garbage after the listing.
  ASSERT_GE(man->GetCnt(), 1u);
  CTrackProxy* listed = man->GetTrack(0ul);
  const std::string path = listed->GetTrackPath();
  const std::string host = device_.Host(kTrackDir + path.substr(path.rfind('\\') + 1));
  // The track is listed already, so the listing cannot set this file aside any more. Export and
  // navigation each meet the damage on their own, and both have to leave the file as it is.
  device_.Put(kTrackDir + path.substr(path.rfind('\\') + 1), "garbage");
  listed->DeleteTrack();
  w->SetActiveControl(w->GetList(), 0);
  w->GetList()->SetCurIndex(0, 0);
  const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { EXPECT_FALSE(w->ExportSelected(nullptr)); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind(PackText(9002), 0), 0u);
  userscreens::NavigateAlongTrack(nullptr, listed, true);
  EXPECT_EQ(Slurp(host), "garbage");
  platform::damaged::Clear();
}

}  // namespace

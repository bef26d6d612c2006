/*
 * CDataFieldCtrl_test.cpp — the data field's texts for every kind, with
 * and without a navigation, in the three unit sets (the session, the trip
 * service and the receiver are fakes installed through the shell's
 * hooks); the title and value after a choice in the drop-down; the kind
 * list's selection; the value's font size; an installed formatter; every
 * kind's title, in both languages, whole in the narrowest field, and a
 * name too long for it shortened around "...".
 */
#include "CDataFieldCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CBaseWnd.h"
#include "CGpsDataHub.h"
#include "CUnitFormat.h"
#include "CReskeeper.h"
#include "Combox.h"
#include "GuiDraw.h"
#include "ITripStat.h"
#include "ShellTestSupport.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {

// Asks data fields for their texts while a fake session, trip service and receiver supply fixed
// metric values, so each expected text traces back to one source. Tests change session_ or g_fix
// and read KindValue again; a change to g_fix shows after the hub's next Update, because the hub
// keeps the record it last read. Later tests drive a real field and its drop-down with key
// messages, or paint it and inspect which texts were cut or shortened. The hooks hold pointers to
// members of the fixture, so TearDown has to take them back.
struct FakeSession : INaviSession {
  int GetState() override { return started ? 1 : 0; }
  bool IsStarted() override { return started; }
  double GetSpeed() override { return 10; }
  double GetCourse() override { return 123.7; }
  // The comma expression writes the distance even when valid is false, so code that ignored the
  // answer would show 1.500 km where N/A is expected. The other getters with an out parameter do
  // the same.
  bool GetTargetDistance(double& m) override { return m = 1500, valid; }
  bool GetTotalDistance(double& m) override { return m = 12345, valid; }
  bool GetRouteToGo(double& m) override { return m = 13870, valid; }
  bool GetStartDistance(double& m) override { return m = 250, valid; }
  bool GetOffCourse(double& m) override { return m = offCourse, valid; }
  bool GetTurnAngle(double& d) override { return d = turnAngle, valid; }
  bool GetTargetBearing(double& d) override { return d = 270.9, valid; }
  bool GetArrivalTime(int& s) override { return s = 3600, valid; }
  std::wstring GetDestName() override { return L"Hütte"; }
  std::wstring GetCurDesName() override { return L"山顶"; }
  bool started = false, valid = true;
  double offCourse = -35, turnAngle = 45.6;
};

// Metres, metres a second and seconds: 20 becomes 72.0km/h, 3725 becomes 01h:02m with its 5
// seconds dropped, 65 becomes 01m:05s. The speeds differ from one another and from the session's
// 10, so a kind that asks the wrong getter shows.
struct FakeTrip : ITripStat {
  double GetOdometer() override { return 5000; }
  double GetMaxSpeed() override { return 20; }
  int GetMovingTime() override { return 3725; }
  double GetMovingAvgSpeed() override { return 5; }
  int GetStoppedTime() override { return 65; }
  double GetTotalAvgSpeed() override { return 4; }
  double GetSpeed() override { return 3; }
};

GPSInfo g_fix;
int FakeRead(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int FakeMask() { return 7; }
// Gives the same course as the record, so the idle course is 45° whether the hub takes it from the
// compass or from the receiver.
bool FakeHeading(float& d) {
  d = g_fix.course;
  return true;
}

class DataFieldTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    GPSClear(g_fix);
    g_fix.fixMode = 3;
    g_fix.fixQuality = 1;
    g_fix.altitude = 455;
    g_fix.vdop = 1.24f;
    g_fix.course = 45;
    g_fix.speed = 20;
    g_fix.latitude = 47;
    g_fix.longitude = 9;
    CGpsDataHub::SetReceiver(&FakeRead, &FakeMask);
    CGpsDataHub::SetCompassProvider(&FakeHeading);
    // The first read must come after g_fix is filled and the receiver is installed; KindValue then
    // finds this record in the hub.
    CGpsDataHub::Instance()->Update();
    CBaseWnd::SetNaviSession(&session_);
    CDataFieldCtrl::SetTripStat(&trip_);
  }
  void TearDown() override {
    CBaseWnd::SetNaviSession(nullptr);
    CDataFieldCtrl::SetTripStat(nullptr);
    // Dropping the hub makes the next test's Instance start without this test's last record.
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    CGpsDataHub::SetCompassProvider(nullptr);
    ShellTest::TearDown();
  }
  // The expected time of day, built with the same formatter as the unit texts. The hour wraps at
  // midnight: 23 with one hour ahead gives 0.
  static std::wstring Now(int aheadHours) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    std::wstring out;
    CUnitFormat::Instance()->FormatTimeOfDay((t.wHour + aheadHours) % 24, t.wMinute, out);
    return out;
  }
  FakeSession session_;
  FakeTrip trip_;
};

TEST_F(DataFieldTest, EveryKindNavigatingOrNotInEveryUnitSet) {
  // Texts per unit set: metric, nautical, imperial (heights: metres, metres,
  // feet).  Null: the same text in every set.
  struct Row {
    int kind;
    const wchar_t* idle[3];
    const wchar_t* navigating[3];
  };
  // The sources are told apart by their values: kind 9 shows the trip service's 3 m/s (10.8km/h)
  // when idle and the session's 10 m/s (36.0km/h) when navigating; kind 11 goes from the fix's 45
  // to the session's 123.7, cut to 123° and not rounded. Kind 15 turns -35 into a length and the
  // letter L: 35 / 1852 gives 0.019 nm L. Kinds 12 and 18 depend on the clock and are checked
  // after the table.
  const Row rows[] = {
      {0, {L"5.000 km", L"2.700 nm", L"3.107 mi"}, {L"5.000 km", L"2.700 nm", L"3.107 mi"}},
      {1, {L"72.0km/h", L"38.9kn", L"44.7mi/h"}, {L"72.0km/h", L"38.9kn", L"44.7mi/h"}},
      {2, {L"01h:02m", nullptr, nullptr}, {L"01h:02m", nullptr, nullptr}},
      {3, {L"18.0km/h", L"9.7kn", L"11.2mi/h"}, {L"18.0km/h", L"9.7kn", L"11.2mi/h"}},
      {4, {L"01m:05s", nullptr, nullptr}, {L"01m:05s", nullptr, nullptr}},
      {5, {L"14.4km/h", L"7.8kn", L"8.9mi/h"}, {L"14.4km/h", L"7.8kn", L"8.9mi/h"}},
      {6, {L"455.0m", L"455.0m", L"1492.8ft"}, {L"455.0m", L"455.0m", L"1492.8ft"}},
      {7, {L"N/A", nullptr, nullptr}, {L"12.345 km", L"6.666 nm", L"7.671 mi"}},
      {8, {L"1.2", nullptr, nullptr}, {L"1.2", nullptr, nullptr}},
      {9, {L"10.8km/h", L"5.8kn", L"6.7mi/h"}, {L"36.0km/h", L"19.4kn", L"22.4mi/h"}},
      {10, {L"N/A", nullptr, nullptr}, {L"Hütte", nullptr, nullptr}},
      {11, {L"45°", nullptr, nullptr}, {L"123°", nullptr, nullptr}},
      {13, {L"N/A", nullptr, nullptr}, {L"山顶", nullptr, nullptr}},
      {14, {L"N/A", nullptr, nullptr}, {L"1.500 km", L"0.810 nm", L"0.932 mi"}},
      {15, {L"N/A", nullptr, nullptr}, {L"35.0 m L", L"0.019 nm L", L"114.8 ft L"}},
      {16, {L"N/A", nullptr, nullptr}, {L"45°R", nullptr, nullptr}},
      {17, {L"N/A", nullptr, nullptr}, {L"270°", nullptr, nullptr}},
      {19, {L"N/A", nullptr, nullptr}, {L"13.870 km", L"7.489 nm", L"8.618 mi"}},
      {20, {L"N/A", nullptr, nullptr}, {L"N/A", nullptr, nullptr}},
      {21, {L"N/A", nullptr, nullptr}, {L"N/A", nullptr, nullptr}},
      {22, {L"N/A", nullptr, nullptr}, {L"N/A", nullptr, nullptr}},
      {23, {L"N/A", nullptr, nullptr}, {L"250.0 m", L"0.135 nm", L"820.2 ft"}},
  };
  for (int units = 0; units < 3; ++units) {
    Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(units));
    // Height has a setting of its own, so the speed unit alone would not turn 455.0m into
    // 1492.8ft.
    Settings().SetUnitHeight(static_cast<enUnitHeight>(units == 2 ? 1 : 0));
    for (int started = 0; started < 2; ++started) {
      session_.started = started != 0;
      for (const Row& r : rows) {
        const wchar_t* const* texts = started ? r.navigating : r.idle;
        const wchar_t* want = texts[units] ? texts[units] : texts[0];
        EXPECT_EQ(CDataFieldCtrl::KindValue(r.kind), want)
            << "kind " << r.kind << ", units " << units << (started ? ", navigating" : ", idle");
      }
      EXPECT_EQ(CDataFieldCtrl::KindValue(18), Now(0));
      // The session's 3600 seconds to go are added to the local time, hence one hour ahead.
      EXPECT_EQ(CDataFieldCtrl::KindValue(12), started ? Now(1) : L"N/A") << "arrival an hour from now";
    }
  }
}

TEST_F(DataFieldTest, NavigatorValuesNotValidAndFixWithoutHeight) {
  session_.started = true;
  session_.valid = false;
  for (int kind : {7, 12, 14, 15, 16, 17, 23}) EXPECT_EQ(CDataFieldCtrl::KindValue(kind), L"N/A") << kind;
  EXPECT_EQ(CDataFieldCtrl::KindValue(10), L"Hütte") << "names need no valid record";
  session_.valid = true;
  const struct {
    double off, turn;
    // The sign becomes a letter: positive is R, negative is L, and zero has neither. The angle
    // loses its decimals, so -30.2 reads 30°L.
    const wchar_t *offText, *turnText;
  } sides[] = {{12.5, -30.2, L"12.5 m R", L"30°L"}, {0, 0, L"0.0 m", L"0°"}};
  for (const auto& s : sides) {
    session_.offCourse = s.off;
    session_.turnAngle = s.turn;
    EXPECT_EQ(CDataFieldCtrl::KindValue(15), s.offText);
    EXPECT_EQ(CDataFieldCtrl::KindValue(16), s.turnText);
  }
  g_fix.fixMode = 2;
  // Without this Update the hub would still hold the 3-D record and show 455.0m.
  CGpsDataHub::Instance()->Update();
  EXPECT_EQ(CDataFieldCtrl::KindValue(6), L"N/A") << "a 2-D fix has no height";
  EXPECT_EQ(CDataFieldCtrl::KindValue(8), L"N/A");
}

TEST_F(DataFieldTest, DropDownChoiceFormatterAndSizes) {
  CUWnd parent;
  CDataFieldCtrl field;
  field.Create(&parent, RECT{0, 230, 120, 290});
  unsigned long rows = 0;
  ASSERT_TRUE(field.GetCombo()->GetStyle(STYLE_COMBO_ROWS, rows));
  EXPECT_EQ(rows, 3u) << "a field from 220 to 249 shows three rows";
  // The kind is set before the list, so SetKindList has to find its row: 9 is at index 1 of {0, 9,
  // 11, 19}.
  field.SetKind(9, false);
  const int kinds[] = {0, 9, 11, 19};
  field.SetKindList(kinds, 4);
  EXPECT_EQ(field.GetCombo()->GetSelected(), 1) << "the current kind's row";
  const int others[] = {2, 3};
  field.SetKindList(others, 2);
  EXPECT_EQ(field.GetCombo()->GetSelected(), 0) << "the first when the kind is not offered";
  // The kind stayed 9 while it was not offered, so the first list brings row 1 back. The key steps
  // below rely on that: one Down leads to row 2, kind 11.
  field.SetKindList(kinds, 4);

  // Return opens the drop-down, Down and Return choose the next row.
  EXPECT_EQ(field.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(field.GetCombo()->IsOpen(), 1);
  field.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  field.MessageDispatch(WM_KEYUP, VK_DOWN, 0);
  // The release of Return acts by state: it opened the closed list above and here takes the
  // highlighted row and closes the list.
  field.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(field.GetCombo()->IsOpen(), 0);
  EXPECT_EQ(field.GetKind(), 11);
  EXPECT_EQ(field.GetTitle(), CDataFieldCtrl::KindTitle(11));
  EXPECT_EQ(field.GetValue(), L"45°");
  EXPECT_EQ(CDataFieldCtrl::KindTitle(19), L"剩余路程");
  EXPECT_TRUE(CDataFieldCtrl::KindTitle(24).empty());

  // An installed formatter replaces the built-in text. It answers for kind 11 and gives an empty
  // text for the others.
  field.SetFormatter([](int kind) { return kind == 11 ? std::wstring(L"北") : std::wstring(); });
  field.UpdateValue();
  EXPECT_EQ(field.GetValue(), L"北");
  field.SetKind(0, false);
  // The empty answer becomes N/A and does not fall back to the built-in 5.000 km of kind 0.
  // SetKind refreshes the value by itself, without UpdateValue.
  EXPECT_EQ(field.GetValue(), L"N/A") << "an empty text of the formatter";

  const struct {
    const wchar_t* value;
    // The smaller size goes to texts with characters from U+4E00 to U+9FAE, both ends included;
    // U+9FAF, plain digits and an empty text get 22.
    int size;
  } sizes[] = {{L"山顶", 18}, {L"\u4E00", 18}, {L"\u9FAE", 18}, {L"\u9FAF", 22}, {L"45°", 22}, {L"", 22}};
  for (const auto& s : sizes) EXPECT_EQ(CDataFieldCtrl::ValueFontSize(s.value), s.size);

  field.OnFocus();
  EXPECT_EQ(field.GetCombo()->GetStateActive(), 1);
  field.OnLostFocus();
  EXPECT_EQ(field.GetCombo()->GetStateActive(), 0);
}

// Turns a wide text into UTF-8 for the failure messages. It writes up to three bytes a character,
// which covers code points to U+FFFF: 山 (U+5C71) becomes E5 B1 B1.
std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

using PaintApp = shelltest::BareApp;

// Any kind can be chosen for any field, so each title must fit the
// narrowest field of the screens (the trip computer's and the route's
// half-width fields), drawn a step smaller at most: none is cut.
TEST_F(DataFieldTest, EveryTitleFitsTheNarrowestFieldInBothLanguages) {
  const char* font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed (fonts-wqy-microhei)";
  std::filesystem::create_directories(device_.Host("cfg"));
  std::filesystem::copy_file(font, device_.Host("cfg/YH2312E.ttf"));
  std::filesystem::create_directories(device_.Host("APP/Language"));
  auto* app = new PaintApp();
  ASSERT_EQ(app->Create(nullptr, L"t", L"DataFieldTitlesClass", nullptr), 1);
  IUMainFrame* frame = GetMainFrame();
  ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  for (const char* pack : {"Respack.rpk", "RespackEn.rpk"}) {
    SCOPED_TRACE(pack);
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/" + pack, device_.Host(std::string("APP/Language/") + pack));
    // The pack names are plain ASCII, so widening them char by char gives the device path of the
    // file just copied.
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll((L"\\APP\\Language\\" + std::wstring(pack, pack + std::strlen(pack))).c_str(),
                                                  true, true));
    CUWnd parent;
    for (int kind = 0; kind < CDataFieldCtrl::kKinds; ++kind) {
      CDataFieldCtrl field;
      field.Create(&parent, RECT{6, 33, 120, 87});
      field.SetKind(kind, false);
      field.Paint(frame->GetDC());
      // The message is built when the check fails, so back() is not called on an empty list.
      EXPECT_TRUE(field.GetCutTexts().empty()) << "kind " << kind << " cuts " << Narrow(field.GetCutTexts().back());
      for (const auto& d : field.GetDrawnTexts())
        EXPECT_EQ(d.text, d.whole) << "kind " << kind << " shortens " << Narrow(d.whole);
    }
    // A name longer than the cell: shortened around "...", never cut
    // without a sign.
    for (const wchar_t* name : {L"Park-Hotel Sonnenhof", L"Mauren Fallsgatter Nord",
                                L"列支敦士登瓦杜兹市政厅北区停车场"}) {
      CDataFieldCtrl field;
      field.Create(&parent, RECT{6, 33, 120, 87});
      // The formatter goes in before SetKind, so the value that SetKind fetches is already the
      // long name.
      field.SetFormatter([name](int) { return std::wstring(name); });
      field.SetKind(10, false);
      field.Paint(frame->GetDC());
      EXPECT_TRUE(field.GetCutTexts().empty()) << Narrow(name);
      // Stays false if the name is not drawn at all, so a missing text fails the test as well as
      // one without the dots.
      bool dots = false;
      for (const auto& d : field.GetDrawnTexts())
        if (d.whole == name) dots = d.text.find(L"...") != std::wstring::npos;
      EXPECT_TRUE(dots) << Narrow(name) << " is drawn shortened";
    }
  }
  // Moves the keeper off the last pack to a name this test did not put on the device, so the
  // result is not asserted.
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
  shelltest::EndApplication(app, frame);
}

}  // namespace

// The coordinate settings screen and its two parameter panels under the
// window manager, driven by keys: what Config.xml holds (read back with
// xmllint) after each kind of change, which values reach the disk only
// with the save, the panels' fields, focus and ranges, the UTM zone and
// Bonne's parallel, the old layout of the false northing, an unknown
// projection type, the restore; and the grids the screen sets up against
// PROJ's cs2cs built from the values read back from Config.xml.
#include "CCoordSetWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCoordParamPanels.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "Combox.h"
#include "CoordTransform.h"
#include "DecimalInput.h"
#include "GuiDraw.h"
#include "ListCtrl.h"
#include "Radio.h"
#include "SettingsScreensFixture.h"
#include "Text.h"
#include "UserGridProj.h"

namespace {

using platform::testing::HaveTool;
using settingstest::SettingsScreensTest;

// Drives the coordinate screen with key messages and compares what it shows with what the
// configuration file holds. A test seeds keys with Config, shows the screen with Open, works it
// through Press, Choose, Radio, OpenPanel or Type, goes out with Leave and then reads the file
// with Disk or OnDisk. The order matters because some values reach the file only with a save, so
// checks made before Leave test precisely that earlier state. The grid test goes on to feed the
// stored values to cs2cs and compares the program's conversions with its results.
const char kBase0[] = "Cordinate_Base0/";

// Helpers shared by the tests. An ASSERT inside one of them returns from that helper alone, so the
// test goes on after a failed Choose or Type and may report follow-up failures.
class CoordSetTest : public SettingsScreensTest {
 protected:
  // Focus is put on the reference list so that tests start from a known control. The result can be
  // null when the screen did not open.
  CCoordSetWnd* Open() {
    auto* w = Show<CCoordSetWnd>(34);
    if (w) w->SetActiveControl(w->GetBaseList(), 0);
    return w;
  }
  // Calls the window procedure directly with the down and the up of one key, so the handling is
  // done when this returns and no message loop has to run.
  static void Press(CUWnd* w, WPARAM key) {
    w->MessageProc(WM_KEYDOWN, key, 0);
    w->MessageProc(WM_KEYUP, key, 0);
  }
  // Focus on a list (inside a shown panel: already focused), Enter, move
  // to the entry, Enter.
  static void Choose(CUWnd* w, CCombox* list, int entry) {
    Press(w, VK_RETURN);
    ASSERT_TRUE(list->IsOpen());
    // Steps towards the entry from whichever side the cursor is on, and the bound of 30 keeps a
    // list that does not move from hanging the test. With the cursor already there no arrow is
    // sent, yet Enter still confirms, which is how tests choose the current row again.
    for (int i = 0; i < 30 && list->GetDropList()->GetCurIndex() != entry; ++i)
      Press(w, list->GetDropList()->GetCurIndex() < entry ? VK_DOWN : VK_UP);
    Press(w, VK_RETURN);
    ASSERT_EQ(list->GetSelected(), entry);
  }
  static void ChooseOn(CCoordSetWnd* w, CCombox* list, int entry) {
    // Enter goes to the active control, so the list must have the focus before Choose presses it.
    w->SetActiveControl(list, 0);
    Choose(w, list, entry);
  }
  // Enter on a radio of the kind group.
  static void Radio(CCoordSetWnd* w, int index) {
    w->SetActiveControl(w->GetKindGroup(), 0);
    // The index is set before the key, since it decides which radio of the group Enter acts on.
    w->GetKindGroup()->SetActiveIndex(index);
    Press(w, VK_RETURN);
  }
  static void OpenPanel(CCoordSetWnd* w, CLinkButton* button) {
    w->SetActiveControl(button, 0);
    Press(w, VK_RETURN);
  }
  // Types a value into the focused field with keys only: Enter, the caret
  // walked over the text and each cell stepped until it shows what the
  // field's own form of the value shows, Enter.
  static void Type(CUWnd* w, CDecimalInput* f, double value) {
    CDecimalEditor* e = f->GetEditor();
    // A second editor with the same method, width and precision formats the value, so the expected
    // text has the padding and decimals of the field and can be compared cell by cell.
    std::unique_ptr<CDecimalEditor> form(CDecimalEditor::Create(e->GetMethod()));
    form->SetWidthPrecision(e->GetWidth(), e->GetPrecision());
    ASSERT_EQ(form->SetValue(0, value), 1) << value;
    const std::wstring want = form->GetText(0);
    Press(w, VK_RETURN);
    ASSERT_TRUE(f->IsEditing());
    // The walk over the cells is repeated, at most three times, while the text still differs; a
    // cell that already matches is skipped.
    for (int round = 0; round < 3 && want != e->GetText(0); ++round)
      for (int cell = 0; cell < e->GetWidth(); ++cell) {
        if (e->GetText(0)[cell] == want[static_cast<size_t>(cell)]) continue;
        // Only Right is pressed, so a cell to the left of the caret is reached by running past the
        // end and round again. Twice the width is room enough for that and still ends the loop if
        // the caret is stuck.
        for (int i = 0; i < 2 * e->GetWidth() && e->GetCaret() != cell; ++i) Press(w, VK_RIGHT);
        // The shorter way round the digits (a sign cell flips either way).
        const int have = e->GetText(0)[cell] - L'0', digit = want[static_cast<size_t>(cell)] - L'0';
        // From 2 to 9 the difference is 7, more than 5, so Down is pressed three times instead of
        // Up seven times. A digit therefore needs five steps at most, well inside the bound of ten
        // below.
        const WPARAM step = (digit - have + 10) % 10 <= 5 ? VK_UP : VK_DOWN;
        for (int i = 0; i < 10 && e->GetText(0)[cell] != want[static_cast<size_t>(cell)]; ++i) Press(w, step);
      }
    ASSERT_EQ(std::wstring(e->GetText(0)), want);
    Press(w, VK_RETURN);
    EXPECT_FALSE(f->IsEditing());
  }
  static double Shown(CDecimalInput* field) {
    // Starting from NaN means that a GetVal which leaves the variable alone makes the comparison
    // fail, as NaN equals nothing.
    double v = NAN;
    field->GetVal(v);
    return v;
  }
  // A missing key gives NaN, which fails any EXPECT_EQ, so absence cannot pass for 0. Text that is
  // not a number makes std::stod throw.
  double Disk(const std::string& path) {
    const std::string s = OnDisk(path);
    return s.empty() ? NAN : std::stod(s);
  }
};

// Each row seeds the file, acts on the open screen, then leaves it, ends the program or does
// neither, and compares the listed keys at that moment. A new row has to say which of these three
// states it tests.
TEST_F(CoordSetTest, ScreenChangesReachConfigAsStated) {
  ASSERT_TRUE(HaveTool("xmllint"));
  struct Case {
    const char* legend;
    std::vector<std::pair<std::string, std::string>> config;
    std::function<void(CCoordSetWnd*)> act;
    bool leave;                                               // then F3 out of the screen
    std::vector<std::pair<std::string, std::string>> expect;  // path, text on disk ("" missing)
    bool powerOff = false;                                    // the program ends while it is shown
  };
  const std::vector<Case> cases = {
      {"reference switch stores the old one and writes Base at once",
       {{"Cordinate/Base", "0"}, {"Cordinate_Base0/Type", "0"}, {"Cordinate_Base2/Type", "1"}},
       [](CCoordSetWnd* w) {
         // The angle unit is changed before the reference, so a value that differs from the file
         // is on the screen when the switch happens. The row then expects that 2 under
         // Cordinate_Base0, the reference being left.
         ChooseOn(w, w->GetAngleList(), 2);
         ChooseOn(w, w->GetBaseList(), 2);
         EXPECT_EQ(w->GetKindGroup()->GetCheckIndex(), 1) << "reference 3 is projected";
         EXPECT_FALSE(w->GetAngleList()->GetStateVisable());
       },
       false,
       {{"Cordinate/Base", "2"}, {"Cordinate_Base0/Unit", "2"}, {"Cordinate_Base0/Type", "0"}}},
      {"projected radio on a projected reference writes the TM defaults",
       {{"Cordinate_Base0/Type", "1"},
        {"Cordinate_Base0/ProjectionType", "3"},
        {"Cordinate_Base0/North", "1"},
        {"Cordinate_Base0/Stand1", "12.5"},
        {"Cordinate_Base0/ScaleFactor", "0.5"}},
       [](CCoordSetWnd* w) { Radio(w, 1); },
       true,
       {{"Cordinate_Base0/ProjectionType", "7"},
        {"Cordinate_Base0/Stand1", "40.0"},
        {"Cordinate_Base0/Stand2", "50.0"},
        {"Cordinate_Base0/CentralMeridian", "117.0"},
        {"Cordinate_Base0/LaitudeOrgin", "0.0"},
        {"Cordinate_Base0/East", "500000.0"},
        {"Cordinate_Base0/FalseNorth", "0.0"},
        {"Cordinate_Base0/ScaleFactor", "1.0"},
        {"Cordinate_Base0/North", "1"},
        {"Cordinate_Base0/Type", "1"}}},
      {"geographic radio selects degrees on leaving",
       {{"Cordinate_Base0/Type", "1"}, {"Cordinate_Base0/Unit", "2"}},
       [](CCoordSetWnd* w) { Radio(w, 0); },
       true,
       {{"Cordinate_Base0/Type", "0"}, {"Cordinate_Base0/Unit", "0"}}},
      {"a double key reaches the disk only with the save",
       {{"Cordinate_Base0/Dx", "7.0"}},
       [](CCoordSetWnd* w) { ChooseOn(w, w->GetEllipsoidList(), 0); },
       false,
       {{"Cordinate_Base0/Dx", "7.0"}, {"Cordinate_Base0/EllipsoidType", "0"}}},
      {"the power key stores what the screen shows",
       {{"Cordinate_Base0/Type", "0"}, {"Cordinate_Base0/Unit", "0"}},
       [](CCoordSetWnd* w) { ChooseOn(w, w->GetAngleList(), 2); },
       false,
       {{"Cordinate_Base0/Unit", "2"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Config(c.config);
    CCoordSetWnd* w = Open();
    ASSERT_NE(w, nullptr);
    c.act(w);
    if (c.leave) Leave(w);
    // The exit message arrives while the screen is still open, so the value must be stored without
    // the usual way out.
    if (c.powerOff) w->MessageDispatch(UM_EXIT_PROGRAM, 0, 0);
    for (const auto& e : c.expect) {
      // An empty expectation means the key must be absent. The others are compared as numbers, so
      // 40.0 matches however many decimals the file writes.
      if (e.second.empty())
        EXPECT_EQ(OnDisk(e.first), "") << e.first;
      else
        EXPECT_EQ(Disk(e.first), std::stod(e.second)) << e.first;
    }
    // Screens still open are closed after the checks, since leaving saves as well and would hide a
    // value that had not been written in time.
    if (!c.leave) Leave(w);
  }
}

TEST_F(CoordSetTest, EllipsoidChoiceRewritesAxisAndClearsTheDatumShift) {
  const char* keys[] = {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz", "K"};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    std::vector<std::pair<std::string, std::string>> config = {
        {"Cordinate_Base0/EllipsoidType", std::to_string(row)}, {"Cordinate_Base0/LongAxle", "1.0"}};
    // The shifts start at 3.5 and the axis at 1.0, values that are wrong for every row, so the
    // expected results can come only from the choice itself.
    for (const char* k : keys) config.push_back({std::string(kBase0) + k, "3.5"});
    Config(config);
    CCoordSetWnd* w = Open();
    ChooseOn(w, w->GetEllipsoidList(), row);  // also the row already chosen
    Leave(w);
    EXPECT_EQ(Disk("Cordinate_Base0/LongAxle"), CCoordSetWnd::kEllipsoids[row].a);
    EXPECT_EQ(Disk("Cordinate_Base0/FlatRate"), CCoordSetWnd::kEllipsoids[row].rf);
    for (const char* k : keys) EXPECT_EQ(Disk(std::string(kBase0) + k), 0.0) << k;
  }
  // The loop compares with the same table the screen uses, so a wrong table would pass it. These
  // two lines pin entries to plain numbers.
  EXPECT_EQ(CCoordSetWnd::kEllipsoids[2].a, 6378245.0);
  EXPECT_EQ(CCoordSetWnd::kEllipsoids[3].rf, 298.257);
}

TEST_F(CoordSetTest, DatumPanelFocusFieldsAndSave) {
  // Row 4 is the user-defined ellipsoid, whose axis can be edited; 0 and 3 stand for the fixed
  // ones.
  for (int row : {0, 3, 4}) {
    SCOPED_TRACE(row);
    Config({{"Cordinate_Base0/EllipsoidType", std::to_string(row)}, {"Cordinate_Base0/Ry", "-2.5"}});
    CCoordSetWnd* w = Open();
    // Nothing has saved this 4.5 yet, so finding it on disk after the button is pressed shows that
    // the press itself saved.
    CControlCenter::Instance()->SetCordinateProjectionEast(4.5);  // in memory only
    OpenPanel(w, w->GetDatumButton());
    EXPECT_EQ(Disk("Cordinate_Base0/East"), 4.5) << "pressing a link button saves";
    CDatumParamPanel* p = w->GetDatumPanel();
    ASSERT_TRUE(p->GetStateVisable());
    CControl* active = p->GetContainer()->GetActiveControl();
    if (row == 4) {
      EXPECT_EQ(active, p->GetAxisField());
    } else {
      EXPECT_EQ(active, p->GetDxField());
      Press(w, VK_UP);
      EXPECT_EQ(p->GetContainer()->GetActiveControl(), p->GetDxField()) << "the axis cannot take the focus";
    }
    EXPECT_EQ(Shown(p->FieldOf(&CControlCenter::GetCordinateEllipsoidRy)), -2.5);
    // Set directly in the field, the value has to pass through two steps: F3 takes it out of the
    // panel without a save, and leaving the screen then writes it. The key was not seeded, so an
    // empty text in between means it has not reached the file.
    p->GetDxField()->SetVal(-123.25);
    Press(w, VK_F3);  // out of the panel, not the screen
    EXPECT_FALSE(p->GetStateVisable());
    EXPECT_EQ(ActiveType(), 34);
    EXPECT_EQ(OnDisk("Cordinate_Base0/Dx"), "") << "leaving the panel alone does not save";
    Leave(w);
    EXPECT_EQ(Disk("Cordinate_Base0/Dx"), -123.25);
    EXPECT_EQ(Disk("Cordinate_Base0/Ry"), -2.5);
    // The axis was not seeded and no ellipsoid was chosen from the list, which is what would
    // rewrite it. The panel therefore has to store the same number for all three rows.
    EXPECT_EQ(Disk("Cordinate_Base0/LongAxle"), 6378137.0) << "written back unchanged";
  }
}

TEST_F(CoordSetTest, FieldRangesAndFormats) {
  Config({{"Cordinate_Base0/Type", "1"}});
  CCoordSetWnd* w = Open();
  // Both panels are opened and closed once, so that each has been shown before its fields are
  // looked up.
  OpenPanel(w, w->GetDatumButton());
  Press(w, VK_F3);
  OpenPanel(w, w->GetProjectionButton());
  Press(w, VK_F3);
  CProjParamPanel* proj = w->GetProjectionPanel();
  using C = CControlCenter;
  struct Range {
    const char* legend;
    CCoordFieldPanel* panel;
    // The getter serves as the identity of a field: FieldOf finds the input that edits the value
    // this getter reads.
    CCoordFieldPanel::Getter key;
    double lo, hi;
    int method, width, precision;  // width -1: the editor's own
  };
  // One key can have two meanings. The central meridian is a zone number from 1 to 60 in the zone
  // sub-panel but a longitude from -180 to 180 degrees in the origin sub-panel, so the range
  // belongs to the panel and key together.
  const std::vector<Range> ranges = {
      {"axis", w->GetDatumPanel(), &C::GetCordinateEllipsoidLongAxle, 0.0, 9999999.0, DM_DECIMAL, 11, 2},
      {"inverse flattening", w->GetDatumPanel(), &C::GetCordinateEllipsoidFlatRate, 0.0, 999.0, DM_DECIMAL,
       14, 9},
      {"Dz", w->GetDatumPanel(), &C::GetCordinateEllipsoidDz, -1e7, 1e7, DM_DECIMAL, 10, 2},
      {"Rx", w->GetDatumPanel(), &C::GetCordinateEllipsoidRx, -1000.0, 1000.0, DM_DECIMAL, 11, 6},
      {"K", w->GetDatumPanel(), &C::GetCordinateEllipsoidK, -10.0, 10.0, DM_DECIMAL, 11, 8},
      {"zone", proj->GetZonePanel(), &C::GetCordinateProjectionCentralMeridian, 1.0, 60.0, DM_DECIMAL, 3, 0},
      {"origin meridian", proj->GetOriginPanel(), &C::GetCordinateProjectionCentralMeridian, -180.0, 180.0,
       DM_DEGREES, -1, -1},
      {"scale latitude", proj->GetScalePanel(), &C::GetCordinateProjectionLaitudeOrgin, -90.0, 90.0,
       DM_DEGREES, -1, -1},
      {"scale factor", proj->GetScalePanel(), &C::GetCordinateProjectionScaleFactor, -10.0, 10.0, DM_DECIMAL,
       12, 9},
      {"conic false northing", proj->GetConicPanel(), &C::GetCordinateProjectionNorth, -1e8, 1e8, DM_DECIMAL,
       13, 3},
      {"conic parallel", proj->GetConicPanel(), &C::GetCordinateProjectionStand2, -90.0, 90.0, DM_DEGREES, -1,
       -1},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.legend);
    CDecimalInput* f = r.panel->FieldOf(r.key);
    ASSERT_NE(f, nullptr);
    double lo = 0, hi = 0;
    ASSERT_EQ(f->GetRange(lo, hi), 1);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
    EXPECT_EQ(f->GetEditor()->GetMethod(), r.method);
    // Degree fields carry -1 here, and for them just the method and the range are checked.
    if (r.width >= 0) {
      EXPECT_EQ(f->GetEditor()->GetWidth(), r.width);
      EXPECT_EQ(f->GetEditor()->GetPrecision(), r.precision);
    }
  }
  Leave(w);
}

TEST_F(CoordSetTest, ProjectionChoiceWritesDefaultsAndShowsItsSubPanel) {
  struct Case {
    int type;
    int sub;  // 0 zone, 1 origin, 2 scale, 3 conic
    // Whether a last position is seeded. For type 8 the meridian key holds a zone: longitude 9.521
    // lies 189.521 degrees east of -180, which is 31.6 zones of 6 degrees and so zone 32. Without
    // a position, zone 1 is expected.
    bool lastPos;
    // The values expected after the reset. Meridian 117 and scale 1 are the common defaults; type
    // 8 replaces the meridian by a zone, and type 9 has a scale of 0.9996.
    double meridian, scale;
  };
  // Vaduz lies in UTM zone 32.
  const std::vector<Case> cases = {{0, 3, false, 117, 1}, {1, 1, false, 117, 1},     {2, 3, false, 117, 1},
                                   {3, 2, false, 117, 1}, {4, 3, false, 117, 1},     {5, 2, false, 117, 1},
                                   {6, 1, false, 117, 1}, {7, 2, false, 117, 1},     {8, 0, true, 32, 1},
                                   {8, 0, false, 1, 1},   {9, 2, false, 117, 0.9996}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::pair<std::string, std::string>> config = {
        {"Cordinate_Base0/Type", "1"},
        {"Cordinate_Base0/ProjectionType", std::to_string(c.type)},
        {"Cordinate_Base0/North", "2"},
        {"Cordinate_Base0/FalseNorth", "77.0"},
        {"Cordinate_Base0/Stand2", "3.0"}};
    // LastPosX holds the latitude and LastPosY the longitude, so the zone comes from the second
    // one.
    if (c.lastPos)
      config.insert(config.end(), {{"GPSSection/LastPosX", "47.141"}, {"GPSSection/LastPosY", "9.521"}});
    Config(config);
    CCoordSetWnd* w = Open();
    OpenPanel(w, w->GetProjectionButton());
    CProjParamPanel* p = w->GetProjectionPanel();
    ASSERT_EQ(p->GetSelector()->GetSelected(), c.type);
    Choose(w, p->GetSelector(), c.type);  // the type already chosen resets its parameters
    CProjSubPanel* subs[] = {p->GetZonePanel(), p->GetOriginPanel(), p->GetScalePanel(), p->GetConicPanel()};
    // Checks the hidden sub-panels as well as the shown one, since one left visible would overlap
    // it.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(subs[i]->GetStateVisable(), i == c.sub ? 1 : 0) << "sub-panel " << i;
    CProjSubPanel* shown = subs[c.sub];
    EXPECT_EQ(Shown(shown->FieldOf(&CControlCenter::GetCordinateProjectionCentralMeridian)), c.meridian);
    // Not every sub-panel has this field, and FieldOf gives null where it is missing. The
    // comparison with the file further down covers the scale factor for those types too.
    if (CDecimalInput* k = shown->FieldOf(&CControlCenter::GetCordinateProjectionScaleFactor))
      EXPECT_EQ(Shown(k), c.scale);
    if (CDecimalInput* fn = shown->FieldOf(&CControlCenter::GetCordinateProjectionNorth))
      EXPECT_EQ(Shown(fn), 0.0);
    Press(w, VK_F3);
    Leave(w);
    EXPECT_EQ(Disk("Cordinate_Base0/ProjectionType"), c.type);
    EXPECT_EQ(Disk("Cordinate_Base0/CentralMeridian"), c.meridian);
    EXPECT_EQ(Disk("Cordinate_Base0/ScaleFactor"), c.scale);
    EXPECT_EQ(Disk("Cordinate_Base0/Stand1"), 40.0);
    EXPECT_EQ(Disk("Cordinate_Base0/Stand2"), 50.0);
    EXPECT_EQ(Disk("Cordinate_Base0/FalseNorth"), 0.0);
    // Seeded as 2, the value must survive the reset of the projection parameters around it.
    EXPECT_EQ(OnDisk("Cordinate_Base0/North"), "2") << "the north base is no panel's";
  }
}

// Zones are 6 degrees wide and count from -180. Thus -174.01 is 5.99 degrees in and still zone 1,
// while -174.0 starts zone 2. At 180.0 the count would give 61, which is held at 60, and both NaN
// and a longitude below -180 fall back to 1.
TEST(UtmZone, OfLongitudesAcrossTheGlobe) {
  const struct {
    double lon;
    int zone;
  } cases[] = {{-180.0, 1}, {-174.01, 1}, {-174.0, 2}, {-0.13, 30}, {0.0, 31},  {9.52, 32},
               {116.4, 50}, {179.99, 60}, {180.0, 60}, {NAN, 1},    {-200.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(CProjParamPanel::UtmZoneOf(c.lon), c.zone) << c.lon;
}

TEST_F(CoordSetTest, OnlyTheShownSubPanelIsStoredAndBonneEditsItsParallel) {
  Config({{"Cordinate_Base0/Type", "1"},
          {"Cordinate_Base0/ProjectionType", "7"},
          {"Cordinate_Base0/Stand1", "40.0"},
          {"Cordinate_Base0/Stand2", "50.0"}});
  CCoordSetWnd* w = Open();
  OpenPanel(w, w->GetProjectionButton());
  CProjParamPanel* p = w->GetProjectionPanel();
  p->GetScalePanel()->FieldOf(&CControlCenter::GetCordinateProjectionLaitudeOrgin)->SetVal(-33.5);
  p->GetScalePanel()->FieldOf(&CControlCenter::GetCordinateProjectionNorth)->SetVal(10000000.0);
  // Type 7 shows the scale sub-panel, so this 11.0 goes into a field that is not on the screen and
  // must not replace the stored 40.0.
  p->GetConicPanel()->FieldOf(&CControlCenter::GetCordinateProjectionStand1)->SetVal(11.0);  // hidden
  Press(w, VK_F3);
  Leave(w);
  EXPECT_EQ(Disk("Cordinate_Base0/LaitudeOrgin"), -33.5);
  EXPECT_EQ(Disk("Cordinate_Base0/FalseNorth"), 10000000.0);
  EXPECT_EQ(Disk("Cordinate_Base0/Stand1"), 40.0) << "a hidden sub-panel stores nothing";

  // Bonne: the origin sub-panel's latitude is the standard parallel.
  Config({{"Cordinate_Base0/Type", "1"},
          {"Cordinate_Base0/ProjectionType", "1"},
          {"Cordinate_Base0/Stand1", "45.25"},
          {"Cordinate_Base0/LaitudeOrgin", "5.0"}});
  w = Open();
  OpenPanel(w, w->GetProjectionButton());
  // Field 1 of the origin sub-panel is its latitude. The two seeds differ, 45.25 and 5.0, so
  // showing 45.25 proves that the field reads Stand1 for Bonne.
  CDecimalInput* lat = w->GetProjectionPanel()->GetOriginPanel()->FieldAt(1);
  EXPECT_EQ(Shown(lat), 45.25);
  lat->SetVal(-12.5);
  Press(w, VK_F3);
  Leave(w);
  EXPECT_EQ(Disk("Cordinate_Base0/Stand1"), -12.5);
  // The latitude of origin has no field of its own for Bonne, so its seed must come through the
  // save untouched.
  EXPECT_EQ(Disk("Cordinate_Base0/LaitudeOrgin"), 5.0);
}

// The origin sub-panel's second label says what its field edits: the
// standard parallel for Bonne, the latitude of origin for the polyconic,
// whichever was shown before.
TEST_F(CoordSetTest, OriginLabelSaysWhatItsFieldEdits) {
  // The labels come from the string pack, so a real one has to be copied into the device folder
  // and loaded before the screen is built.
  std::filesystem::create_directories(device_.Host("APP/Language"));
  std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk",
                             device_.Host("APP/Language/Respack.rpk"));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
  Config({{"Cordinate_Base0/Type", "1"}, {"Cordinate_Base0/ProjectionType", "6"}});
  CCoordSetWnd* w = Open();
  OpenPanel(w, w->GetProjectionButton());
  CProjParamPanel* p = w->GetProjectionPanel();
  // Type 6 stands on both sides of type 1, so the label and its field have to change back as well
  // as forth.
  const struct {
    int type;
    const wchar_t* label;
    CCoordFieldPanel::Getter field;
  } cases[] = {{6, L"纬度原点", &CControlCenter::GetCordinateProjectionLaitudeOrgin},
               {1, L"标准纬线", &CControlCenter::GetCordinateProjectionStand1},
               {6, L"纬度原点", &CControlCenter::GetCordinateProjectionLaitudeOrgin}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Called directly instead of through the list, so the sub-panel changes without a choice being
    // made.
    p->ShowSubPanel(c.type);
    std::wstring label;
    p->GetOriginPanel()->GetLatitudeLabel()->GetTitle(label);
    EXPECT_EQ(label, c.label);
    // Looking the field up by its getter must give the same object as position 1; otherwise the
    // label would change while the input still edited the other value.
    EXPECT_EQ(p->GetOriginPanel()->FieldOf(c.field), p->GetOriginPanel()->FieldAt(1))
        << "the field it labels";
  }
  Press(w, VK_F3);
  Leave(w);
  // The keeper is shared by the whole process. Pointing it at a file that this test did not create
  // takes the strings away again, so that later tests do not see them.
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

// In other tests North holds a small number such as 1 or 2, the north base, and keeps it. Here
// 350000.5 has to be taken for a false northing: it is shown in that field, stored under
// FalseNorth on leaving, and North goes back to 0.
TEST_F(CoordSetTest, OldFalseNorthingInNorthIsShownAndMoved) {
  Config({{"Cordinate_Base0/Type", "1"},
          {"Cordinate_Base0/ProjectionType", "7"},
          {"Cordinate_Base0/North", "350000.5"}});
  CCoordSetWnd* w = Open();
  OpenPanel(w, w->GetProjectionButton());
  EXPECT_EQ(
      Shown(w->GetProjectionPanel()->GetScalePanel()->FieldOf(&CControlCenter::GetCordinateProjectionNorth)),
      350000.5);
  Press(w, VK_F3);
  Leave(w);
  EXPECT_EQ(Disk("Cordinate_Base0/FalseNorth"), 350000.5);
  EXPECT_EQ(Disk("Cordinate_Base0/North"), 0.0);
}

// The known types are 0 to 9, so 12 has neither a name nor a sub-panel. Opening and leaving must
// keep the 12 and the easting instead of putting defaults in their place.
TEST_F(CoordSetTest, UnknownProjectionTypeShowsNothingAndWritesNothing) {
  Config({{"Cordinate_Base0/Type", "1"},
          {"Cordinate_Base0/ProjectionType", "12"},
          {"Cordinate_Base0/East", "5.0"}});
  CCoordSetWnd* w = Open();
  // Starts as x, so an empty result shows that GetTitle really wrote the string.
  std::wstring name = L"x";
  w->GetProjectionName()->GetTitle(name);
  EXPECT_EQ(name, L"");
  OpenPanel(w, w->GetProjectionButton());
  CProjParamPanel* p = w->GetProjectionPanel();
  EXPECT_EQ(p->GetSelector()->GetSelected(), -1);
  for (int t = 0; t < 10; ++t) EXPECT_FALSE(p->SubPanelOf(t)->GetStateVisable());
  Press(w, VK_F3);
  Leave(w);
  EXPECT_EQ(OnDisk("Cordinate_Base0/ProjectionType"), "12");
  EXPECT_EQ(Disk("Cordinate_Base0/East"), 5.0);
}

// Each reference set with the keys, then the settings read anew from the
// disk (as a new boot does): every reference shows what was stored, and
// the one shown last is the active one.
TEST_F(CoordSetTest, EveryReferenceShowsWhatWasStoredAfterAReload) {
  // The projected references have unit 0 because the angle list is hidden for them and no unit can
  // be chosen.
  const struct { int kind, ellipsoid, unit; } refs[] = {{0, 1, 2}, {1, 2, 0}, {0, 4, 1}, {1, 3, 0}};
  Config({});
  CCoordSetWnd* w = Open();
  for (int b = 0; b < 4; ++b) {
    ChooseOn(w, w->GetBaseList(), b);
    // The kind comes before the angle unit, since it decides whether the angle list is shown at
    // all.
    Radio(w, refs[b].kind);
    ChooseOn(w, w->GetEllipsoidList(), refs[b].ellipsoid);
    if (refs[b].kind == 0) ChooseOn(w, w->GetAngleList(), refs[b].unit);
  }
  // Goes back to reference 2 after 3 was edited last, so the reload must restore the reference
  // that was shown last and not the one changed last.
  ChooseOn(w, w->GetBaseList(), 2);
  Leave(w);
  // Dropping the instance discards the values held in memory, so whatever Open shows next was read
  // from the file.
  CControlCenter::ReleaseInstance();
  w = Open();
  EXPECT_EQ(w->GetBaseList()->GetSelected(), 2);
  for (int b : {0, 1, 2, 3}) {
    SCOPED_TRACE(b);
    ChooseOn(w, w->GetBaseList(), b);
    EXPECT_EQ(w->GetKindGroup()->GetCheckIndex(), refs[b].kind);
    EXPECT_EQ(w->GetEllipsoidList()->GetSelected(), refs[b].ellipsoid);
    EXPECT_EQ(w->GetAngleList()->GetStateVisable(), refs[b].kind == 0 ? 1 : 0);
    if (refs[b].kind == 0) EXPECT_EQ(w->GetAngleList()->GetSelected(), refs[b].unit);
    // Choosing a reference writes Base at once, which is why it can be read here with the screen
    // still open.
    EXPECT_EQ(Disk("Cordinate/Base"), b);
  }
  Leave(w);
}

TEST_F(CoordSetTest, RestoreResetsAllFourReferences) {
  Config({{"Cordinate/Base", "2"},
          {"Cordinate_Base2/Type", "1"},
          {"Cordinate_Base1/EllipsoidType", "3"},
          {"Cordinate_Base3/Unit", "2"}});
  CCoordSetWnd* w = Open();
  // The answer that the recording ports give to the next question: 8 is Cancel and 1 is OK.
  ports_.answer = 8;
  w->OnMenuCommand(763);
  EXPECT_EQ(OnDisk("Cordinate/Base"), "2") << "cancelled";
  ports_.answer = 1;
  w->OnMenuCommand(763);
  EXPECT_EQ(w->GetBaseList()->GetSelected(), 0);
  EXPECT_EQ(w->GetKindGroup()->GetCheckIndex(), 0);
  EXPECT_EQ(w->GetEllipsoidList()->GetSelected(), 0);
  EXPECT_EQ(w->GetAngleList()->GetSelected(), 0);
  // The screen started on reference 2, which is projected and hides the angle list. The restore
  // moves it to reference 0 with type 0, so the list has to come back without the screen being
  // reopened.
  EXPECT_TRUE(w->GetAngleList()->GetStateVisable());
  EXPECT_EQ(OnDisk("Cordinate/Base"), "0");
  for (int b = 0; b < 4; ++b) {
    const std::string s = "Cordinate_Base" + std::to_string(b) + "/";
    EXPECT_EQ(OnDisk(s + "Type"), "0") << b;
    EXPECT_EQ(OnDisk(s + "EllipsoidType"), "0") << b;
    EXPECT_EQ(OnDisk(s + "Unit"), "0") << b;
  }
  Leave(w);
}

// Every ellipsoid row and projection type set up through the screen and
// its panels, the parameters typed with the keys; the shell's conversion
// of points in Liechtenstein, eastern China, the southern hemisphere and
// west of Greenwich against cs2cs built from the values Config.xml holds
// afterwards, both ways, and the waypoint screens' coordinate field.
TEST_F(CoordSetTest, GridsSetThroughTheScreenAgreeWithCs2cs) {
  if (!HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs missing";
  using C = CControlCenter;
  // One grid to set up and the points to convert with it. The datum and parameter lists hold just
  // what is typed; anything else keeps the value that the ellipsoid or projection choice wrote.
  struct Setup {
    const char* legend;
    int ellipsoid;
    std::vector<std::pair<CCoordFieldPanel::Getter, double>> datum;   // typed into the datum panel
    int projection;                                                   // -1 geographic
    std::vector<std::pair<CCoordFieldPanel::Getter, double>> params;  // typed into the shown sub-panel
    std::vector<std::pair<double, double>> points;                    // WGS 84 longitude, latitude
  };
  const std::vector<std::pair<double, double>> everywhere = {{9.52, 47.14}, {116.4, 39.9}, {-0.13, 51.5}};
  const std::vector<std::pair<double, double>> south = {{18.42, -33.92}, {-58.38, -34.6}, {115.86, -31.95}};
  const std::vector<Setup> setups = {
      {"WGS84 geographic", 0, {}, -1, {}, everywhere},
      {"CGCS2000 geographic", 1, {}, -1, {}, everywhere},
      {"Beijing 1954 seven parameters",
       2,
       {{&C::GetCordinateEllipsoidDx, -12.65},
        {&C::GetCordinateEllipsoidDy, -113.44},
        {&C::GetCordinateEllipsoidDz, -41.64},
        {&C::GetCordinateEllipsoidRx, 0.6},
        {&C::GetCordinateEllipsoidRy, -1.1},
        {&C::GetCordinateEllipsoidRz, 2.3},
        {&C::GetCordinateEllipsoidK, -3.5}},
       -1,
       {},
       everywhere},
      {"Xian 1980 geographic", 3, {{&C::GetCordinateEllipsoidDx, 24.0}}, -1, {}, everywhere},
      {"user ellipsoid",
       4,
       {{&C::GetCordinateEllipsoidLongAxle, 6378388.0},
        {&C::GetCordinateEllipsoidFlatRate, 297.0},
        {&C::GetCordinateEllipsoidDy, 50.0}},
       -1,
       {},
       everywhere},
      {"Albers",
       0,
       {},
       0,
       {{&C::GetCordinateProjectionStand1, 25.0},
        {&C::GetCordinateProjectionStand2, 47.0},
        {&C::GetCordinateProjectionLaitudeOrgin, -10.0},
        {&C::GetCordinateProjectionCentralMeridian, 105.0},
        {&C::GetCordinateProjectionEast, 1000000.0},
        {&C::GetCordinateProjectionNorth, 250000.0}},
       everywhere},
      {"Bonne",
       1,
       {},
       1,
       {{&C::GetCordinateProjectionCentralMeridian, 10.0},
        {&C::GetCordinateProjectionLaitudeOrgin, 45.0},
        {&C::GetCordinateProjectionEast, 200000.0},
        {&C::GetCordinateProjectionNorth, 100000.0}},
       everywhere},
      {"equidistant conic",
       2,
       {},
       2,
       {{&C::GetCordinateProjectionStand1, -20.0},
        {&C::GetCordinateProjectionStand2, -40.0},
        {&C::GetCordinateProjectionLaitudeOrgin, -30.0},
        {&C::GetCordinateProjectionCentralMeridian, 20.0}},
       south},
      {"Lambert one parallel",
       3,
       {},
       3,
       {{&C::GetCordinateProjectionLaitudeOrgin, 46.8},
        {&C::GetCordinateProjectionCentralMeridian, 9.0},
        {&C::GetCordinateProjectionScaleFactor, 0.99987742},
        {&C::GetCordinateProjectionEast, 600000.0},
        {&C::GetCordinateProjectionNorth, 2200000.0}},
       everywhere},
      {"Lambert two parallels (Belgian)",
       4,
       {},
       4,
       {{&C::GetCordinateProjectionStand1, 49.8333},
        {&C::GetCordinateProjectionStand2, 51.1667},
        {&C::GetCordinateProjectionLaitudeOrgin, 90.0},
        {&C::GetCordinateProjectionCentralMeridian, 4.367},
        {&C::GetCordinateProjectionEast, 150000.0},
        {&C::GetCordinateProjectionNorth, 5400000.0}},
       everywhere},
      {"Mercator",
       0,
       {},
       5,
       {{&C::GetCordinateProjectionLaitudeOrgin, 0.0},
        {&C::GetCordinateProjectionCentralMeridian, -60.0},
        {&C::GetCordinateProjectionScaleFactor, 0.9997}},
       south},
      {"polyconic",
       2,
       {},
       6,
       {{&C::GetCordinateProjectionCentralMeridian, 110.0}, {&C::GetCordinateProjectionLaitudeOrgin, 20.0}},
       {{116.4, 39.9}, {115.86, -31.95}}},
      {"transverse Mercator",
       1,
       {},
       7,
       {{&C::GetCordinateProjectionCentralMeridian, 117.0}, {&C::GetCordinateProjectionEast, 39500000.0}},
       {{116.4, 39.9}, {118.0, 24.5}}},
      {"UTM 32", 0, {}, 8, {{&C::GetCordinateProjectionCentralMeridian, 32.0}}, {{9.52, 47.14}, {8.0, 50.0}}},
      {"UTM 50",
       2,
       {},
       8,
       {{&C::GetCordinateProjectionCentralMeridian, 50.0}},
       {{116.4, 39.9}, {118.0, 24.5}}},
      {"user UTM south",
       0,
       {},
       9,
       {{&C::GetCordinateProjectionCentralMeridian, 21.0}, {&C::GetCordinateProjectionNorth, 10000000.0}},
       {{18.42, -33.92}, {23.0, -20.0}}},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.legend);
    // Reference 1 is made active, so the values have to land under Cordinate_Base1 and not under
    // the default reference.
    Config({{"Cordinate/Base", "1"}});
    CCoordSetWnd* w = Open();
    // The ellipsoid has to be chosen before the datum values are typed, because the choice
    // rewrites the axis and sets all seven shift parameters to 0.
    ChooseOn(w, w->GetEllipsoidList(), s.ellipsoid);
    if (s.projection >= 0) Radio(w, 1);
    if (!s.datum.empty()) {
      OpenPanel(w, w->GetDatumButton());
      for (const auto& d : s.datum) {
        CDecimalInput* f = w->GetDatumPanel()->FieldOf(d.first);
        w->GetDatumPanel()->SetActiveControl(f, 0);
        Type(w, f, d.second);
      }
      Press(w, VK_F3);
    }
    if (s.projection >= 0) {
      OpenPanel(w, w->GetProjectionButton());
      CProjParamPanel* p = w->GetProjectionPanel();
      // For the same reason the projection type comes before its parameters: choosing it resets
      // them to the defaults.
      Choose(w, p->GetSelector(), s.projection);
      for (const auto& d : s.params) {
        // Bonne's parallel sits in the latitude field of the origin sub-panel.
        CDecimalInput* f = p->SubPanelOf(s.projection)->FieldOf(d.first);
        // FieldOf finds no field for the latitude of origin under Bonne, as the input there edits
        // the standard parallel. The value is therefore typed into position 1 of the origin
        // sub-panel.
        if (!f && s.projection == 1 && d.first == &C::GetCordinateProjectionLaitudeOrgin)
          f = p->GetOriginPanel()->FieldAt(1);
        ASSERT_NE(f, nullptr);
        // Focus has two levels here: the panel must make the sub-panel active and the sub-panel
        // its field, or the keys sent by Type would go elsewhere.
        p->SetActiveControl(p->SubPanelOf(s.projection), 0);
        p->SubPanelOf(s.projection)->SetActiveControl(f, 0);
        Type(w, f, d.second);
      }
      Press(w, VK_F3);
    }
    Leave(w);

    // The record as Config.xml holds it.
    const std::string b = "Cordinate_Base1/";
    // Filled from the file and not from the setup table, so a value stored under a wrong key also
    // shows up as a wrong grid.
    ST_UserGridParam r;
    r.a = Disk(b + "LongAxle"), r.invFlattening = Disk(b + "FlatRate");
    r.dx = Disk(b + "Dx"), r.dy = Disk(b + "Dy"), r.dz = Disk(b + "Dz");
    r.rx = Disk(b + "Rx"), r.ry = Disk(b + "Ry"), r.rz = Disk(b + "Rz"), r.k = Disk(b + "K");
    const bool projected = OnDisk(b + "Type") == "1";
    ASSERT_EQ(projected, s.projection >= 0);
    // For a geographic setup the projection members keep their initial values, and ProjString is
    // told through its second argument which kind it is.
    if (projected) {
      r.projectionType = static_cast<int>(Disk(b + "ProjectionType"));
      r.standardParallel1 = Disk(b + "Stand1"), r.standardParallel2 = Disk(b + "Stand2");
      r.centralMeridian = Disk(b + "CentralMeridian"), r.latitudeOfOrigin = Disk(b + "LaitudeOrgin");
      r.falseEasting = Disk(b + "East"), r.falseNorthing = Disk(b + "FalseNorth");
      r.scaleFactor = Disk(b + "ScaleFactor");
    }
    // Each typed value sits under its own key (the false northing under
    // "FalseNorth", Bonne's parallel under "Stand1").
    const std::vector<std::pair<CCoordFieldPanel::Getter, double>> onDisk = {
        {&C::GetCordinateEllipsoidLongAxle, r.a},
        {&C::GetCordinateEllipsoidFlatRate, r.invFlattening},
        {&C::GetCordinateEllipsoidDx, r.dx},
        {&C::GetCordinateEllipsoidDy, r.dy},
        {&C::GetCordinateEllipsoidDz, r.dz},
        {&C::GetCordinateEllipsoidRx, r.rx},
        {&C::GetCordinateEllipsoidRy, r.ry},
        {&C::GetCordinateEllipsoidRz, r.rz},
        {&C::GetCordinateEllipsoidK, r.k},
        {&C::GetCordinateProjectionStand1, r.standardParallel1},
        {&C::GetCordinateProjectionStand2, r.standardParallel2},
        {&C::GetCordinateProjectionCentralMeridian, r.centralMeridian},
        {&C::GetCordinateProjectionLaitudeOrgin,
         s.projection == 1 ? r.standardParallel1 : r.latitudeOfOrigin},
        {&C::GetCordinateProjectionEast, r.falseEasting},
        {&C::GetCordinateProjectionNorth, r.falseNorthing},
        {&C::GetCordinateProjectionScaleFactor, r.scaleFactor}};
    // The typed values are collected and compared by getter, so a parameter left at its default is
    // not checked here. It still counts in the conversion below.
    auto typed = s.datum;
    typed.insert(typed.end(), s.params.begin(), s.params.end());
    for (const auto& d : typed)
      for (const auto& k : onDisk)
        if (k.first == d.first) EXPECT_EQ(k.second, d.second);
    EXPECT_EQ(OnDisk(b + "North"), "") << "no panel writes the north base";
    const std::string user = usergridtest::ProjString(r, projected);
    for (const auto& pt : s.points) {
      SCOPED_TRACE(usergridtest::Num(pt.first) + "," + usergridtest::Num(pt.second));
      double ex = pt.first, ey = pt.second, ez = 0;
      // Projected results are metres and get 6 decimals, geographic ones are degrees and get 12,
      // so the rounding of the text stays far below the tolerances used further down.
      ASSERT_TRUE(usergridtest::Cs2cs(usergridtest::kWgs84, user, projected ? "%.6f" : "%.12f", ex, ey, ez));
      // WgsToUserGrid replaces its arguments in place, so each conversion starts from fresh
      // copies.
      double x = pt.first, y = pt.second, z = 0;
      ASSERT_EQ(WgsToUserGrid(x, y, z), 1);
      // One millimetre for metres. For degrees, 1e-9 is about a tenth of a millimetre on the
      // ground.
      const double tol = projected ? 1e-3 : 1e-9;
      EXPECT_NEAR(x, ex, tol);
      EXPECT_NEAR(y, ey, tol);
      // The coordinate field of the waypoint screens shows cs2cs's numbers
      // in its own form (northing or latitude first).
      CUnitDecimalInput field;
      double pair[2] = {pt.first, pt.second};
      ASSERT_EQ(field.SetCoordInputs(pair, 2, UNIT_COORD), 1);
      std::unique_ptr<CDecimalEditor> form(CDecimalEditor::Create(field.GetEditor()->GetMethod()));
      // The pair was passed in longitude first, but the field shows the northing or latitude in
      // slot 0, hence ey before ex.
      ASSERT_EQ(form->SetValue(0, ey), 1);
      ASSERT_EQ(form->SetValue(1, ex), 1);
      EXPECT_EQ(std::wstring(field.GetEditor()->GetText(0)), std::wstring(form->GetText(0)));
      EXPECT_EQ(std::wstring(field.GetEditor()->GetText(1)), std::wstring(form->GetText(1)));

      // The way back starts from the numbers cs2cs gave, for both programs, so a small forward
      // difference does not add to the inverse one. The result is in degrees for projected grids
      // too, which is why the tolerance is 1e-9 for all setups.
      double bx = ex, by = ey, bz = ez;
      ASSERT_TRUE(usergridtest::Cs2cs(user, usergridtest::kWgs84, "%.12f", bx, by, bz));
      x = ex, y = ey, z = ez;
      ASSERT_EQ(UserGridToWgs(x, y, z), 1);
      EXPECT_NEAR(x, bx, 1e-9);
      EXPECT_NEAR(y, by, 1e-9);
    }
  }
}


// The controls of a container drawn focused, among those shown.
void Highlighted(CContainerControl* c, std::vector<CControl*>& out) {
  for (int i = 0; i < c->GetContainer()->GetControlNum(); ++i) {
    CControl* child = c->GetContainer()->GetControlAt(i);
    // A hidden container is skipped with everything in it, so a stale highlight inside a closed
    // sub-panel does not count.
    if (!child->GetStateVisable()) continue;
    // Containers are searched but not listed themselves, since an active sub-panel would otherwise
    // be counted next to its focused field.
    if (auto* inner = dynamic_cast<CContainerControl*>(child))
      Highlighted(inner, out);
    else if (child->GetStateActive())
      out.push_back(child);
  }
}

// In the projection panel, for a projection of each sub-panel (two that
// share the scale panel, after the panel was closed with a field focused):
// Down visits every field of the panel shown once, in order, Up goes back
// the same way to the projection list, and only the control that has the
// focus is drawn focused.  Return opens a field with the caret on its last
// digit, wherever an earlier edit left it.
TEST_F(CoordSetTest, PanelKeysVisitEveryFieldOnceWithOneHighlight) {
  Config({{"Cordinate_Base0/Type", "1"}, {"Cordinate_Base0/ProjectionType", "7"}});
  CCoordSetWnd* w = Open();
  OpenPanel(w, w->GetProjectionButton());
  CProjParamPanel* p = w->GetProjectionPanel();
  // Expects exactly one highlighted control and returns it, or null when there is none, so the
  // comparison by the caller fails instead of crashing. The text names the step in the failure
  // message.
  auto focused = [&](const char* step) {
    std::vector<CControl*> on;
    Highlighted(p, on);
    EXPECT_EQ(on.size(), 1u) << step;
    return on.empty() ? nullptr : on.front();
  };
  const struct {
    const char* legend;
    int type;
  } projections[] = {{"transverse Mercator", 7}, {"Lambert, one parallel", 3}, {"Lambert, two parallels", 4},
                     {"Bonne", 1}, {"UTM", 8}, {"user-defined UTM", 9}};
  for (const auto& pr : projections) {
    SCOPED_TRACE(pr.legend);
    Choose(w, p->GetSelector(), pr.type);
    EXPECT_EQ(focused("chosen"), p->GetSelector());
    CProjSubPanel* sub = p->SubPanelOf(pr.type);
    for (int i = 0; i < sub->FieldCount(); ++i) {
      Press(w, VK_DOWN);
      EXPECT_EQ(focused("down"), sub->FieldAt(i)) << "Down " << i + 1;
    }
    // One more Down on the last field must stay there and not wrap round to the list.
    Press(w, VK_DOWN);
    EXPECT_EQ(focused("down past the last"), sub->FieldAt(sub->FieldCount() - 1));
    // Starts at the last field but one because the focus is already on the last. With a single
    // field the loop does not run, and the next Up goes straight to the list.
    for (int i = sub->FieldCount() - 2; i >= 0; --i) {
      Press(w, VK_UP);
      EXPECT_EQ(focused("up"), sub->FieldAt(i)) << "Up to " << i;
    }
    Press(w, VK_UP);
    EXPECT_EQ(focused("up to the list"), p->GetSelector());

    // The caret: moved by an edit, it opens again at the end.
    Press(w, VK_DOWN);
    CDecimalEditor* e = sub->FieldAt(0)->GetEditor();
    // Cells count from 0, so the last digit of a field of width 11 is cell 10.
    const int end = e->GetWidth() - 1;
    Press(w, VK_RETURN);
    ASSERT_TRUE(sub->FieldAt(0)->IsEditing());
    EXPECT_EQ(e->GetCaret(), end);
    Press(w, VK_LEFT);
    EXPECT_NE(e->GetCaret(), end);
    // The first Return ends the edit with the caret moved, and the second opens it again, when the
    // caret must be back on the last cell.
    Press(w, VK_RETURN);
    Press(w, VK_RETURN);
    EXPECT_EQ(e->GetCaret(), end) << "opened again";
    Press(w, VK_F3);  // the edit cancelled, the field keeps the focus
    EXPECT_FALSE(sub->FieldAt(0)->IsEditing());

    // Closed with a field focused and opened again: only the list.
    if (sub->FieldCount() > 1) Press(w, VK_DOWN);
    // No edit is open now, so this F3 closes the panel, whereas the one above ended just the edit.
    Press(w, VK_F3);
    ASSERT_FALSE(p->GetStateVisable());
    OpenPanel(w, w->GetProjectionButton());
    EXPECT_EQ(focused("opened again"), p->GetSelector());
  }
  Press(w, VK_F3);
  Leave(w);
}

// The labels of the screen and of both panels, in both languages, are
// drawn whole: no label's ink reaches into a control below or beside it.
TEST_F(CoordSetTest, LabelsAreDrawnWhole) {
  const char* font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed (fonts-wqy-microhei)";
  std::filesystem::create_directories(device_.Host("cfg"));
  std::filesystem::copy_file(font, device_.Host("cfg/YH2312E.ttf"));
  std::filesystem::create_directories(device_.Host("APP/Language"));
  // The font must be set before anything is painted, because the check relies on the ink boxes of
  // real glyphs.
  ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  HDC dc = frame_->GetDC();
  // Every label of a tree against every other control of it.
  auto check = [&](std::vector<CControl*> controls, const std::string& where) {
    // Everything is painted first, since GetDrawnTexts reports the boxes of texts that have been
    // drawn.
    for (CControl* c : controls) c->Paint(dc);
    for (CControl* c : controls) {
      if (!dynamic_cast<CText*>(c)) continue;
      for (const auto& d : c->GetDrawnTexts())
        for (CControl* other : controls) {
          RECT r;
          other->GetRect(r);
          // Other labels are left out, which also keeps a label from being compared with itself,
          // and hidden controls cannot be overlapped.
          if (dynamic_cast<CText*>(other) || !other->GetStateVisable()) continue;
          // Right and bottom edges are exclusive, so touching is allowed: ink that ends at 48
          // above a control starting at 48 passes, while ink ending at 49 fails.
          EXPECT_FALSE(d.box.left < r.right && r.left < d.box.right && d.box.top < r.bottom && r.top < d.box.bottom)
              << where << ": a label's ink [" << d.box.top << ", " << d.box.bottom << ") reaches a control at "
              << r.top;
        }
    }
  };
  // Collects the visible controls inside the containers of a panel, without the containers, whose
  // rectangles enclose their own labels and would be reported as overlaps. The std::function gives
  // the inner lambda a name by which it can call itself.
  auto tree = [](CContainerControl* c, std::vector<CControl*>& out) {
    std::function<void(CContainerControl*)> add = [&](CContainerControl* k) {
      for (int i = 0; i < k->GetContainer()->GetControlNum(); ++i) {
        CControl* child = k->GetContainer()->GetControlAt(i);
        if (!child->GetStateVisable()) continue;
        if (auto* inner = dynamic_cast<CContainerControl*>(child))
          add(inner);
        else
          out.push_back(child);
      }
    };
    add(c);
  };
  // Label lengths differ between the languages, so every layout is checked with both string packs.
  for (const char* pack : {"Respack.rpk", "RespackEn.rpk"}) {
    SCOPED_TRACE(pack);
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/" + pack,
                               device_.Host(std::string("APP/Language/") + pack));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(
        (L"\\APP\\Language\\" + std::wstring(pack, pack + std::strlen(pack))).c_str(), true, true));
    for (int kind : {0, 1}) {
      Config({{"Cordinate_Base0/Type", std::to_string(kind)}, {"Cordinate_Base0/ProjectionType", "7"}});
      CCoordSetWnd* w = Open();
      std::vector<CControl*> screen;
      // Takes the direct controls of the window without going into containers; the panels are
      // collected separately below, once they are open.
      for (int i = 0; i < w->GetControlNum(); ++i)
        if (w->GetControlAt(i)->GetStateVisable()) screen.push_back(w->GetControlAt(i));
      check(screen, kind ? "projected screen" : "geographic screen");
      // The panels are opened on the projected screen alone, so they are checked once per language
      // and not once per kind.
      if (kind) {
        OpenPanel(w, w->GetDatumButton());
        std::vector<CControl*> datum;
        tree(w->GetDatumPanel(), datum);
        check(datum, "datum panel");
        Press(w, VK_F3);
        OpenPanel(w, w->GetProjectionButton());
        CProjParamPanel* p = w->GetProjectionPanel();
        for (int type : {8, 1, 7, 4}) {  // zone, origin, scale and conic
          // Switches the sub-panel without choosing a type in the list; the controls are then
          // collected afresh, because a different set is visible each time.
          p->ShowSubPanel(type);
          std::vector<CControl*> panel;
          tree(p, panel);
          check(panel, "projection panel, type " + std::to_string(type));
        }
        Press(w, VK_F3);
      }
      Leave(w);
    }
  }
}

}  // namespace

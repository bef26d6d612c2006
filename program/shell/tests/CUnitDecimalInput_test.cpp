/*
 * CUnitDecimalInput_test.cpp — the unit-aware field: untouched fields give
 * back the loaded value bit for bit over random values, kinds and unit
 * settings; touched fields convert back (and clamp to the range); the
 * distance precision by unit; coordinate pairs shown latitude first and
 * given back as loaded while untouched.
 */
#include "CUnitDecimalInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CoordTransform.h"
#include "ShellTestSupport.h"
#include "UserGridProj.h"
#include "platform/Window.h"

namespace {

class Field : public CUnitDecimalInput {
 public:
  // Into editing and out again, as the Return key does twice.
  void Touch() {
    OnKeyReturn();
    OnKeyReturn();
  }
};

class UnitDecimalInputTest : public shelltest::ShellTest {};

TEST_F(UnitDecimalInputTest, UntouchedGivesBackTheLoadedValueBitForBit) {
  std::mt19937_64 rng(114);
  std::uniform_real_distribution<double> any(-1e5, 1e5);
  for (int unit = -1; unit <= 3; ++unit) {
    // -1 and 3: settings outside the listed units, shown unconverted.
    Settings().SetUnitHeight(static_cast<enUnitHeight>(unit));
    Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(unit));
    for (int kind = 0; kind <= 5; ++kind) {
      for (int i = 0; i < 50; ++i) {
        Field f;
        const double v = any(rng);
        f.SetValue(v, kind);
        double back = 0;
        ASSERT_EQ(f.GetValue(back), 1);
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << "kind " << kind << " unit " << unit << " value " << v;
      }
    }
  }
}

TEST_F(UnitDecimalInputTest, TouchedFieldsConvertBack) {
  struct Case {
    const char* legend;
    int kind, heightUnit, distanceUnit;
    double loaded;
    double back;      // what a touched field gives back
    int precision;    // of the field, -1 unchecked
  } cases[] = {
      {"1234.5 m in feet", UNIT_LENGTH, 1, 0, 1234.5, 1234.5 * 3.280839895013123, -1},
      {"metres stay", UNIT_LENGTH, 0, 0, 12.25, 12.25, -1},
      {"seconds convert nothing", UNIT_TIME, 1, 2, 75, 75, -1},
      {"distance in nautical miles, three decimals", UNIT_DISTANCE, 0, 1, 3704, 3704 * 0.0005399568034557236, 3},
      {"distance in metres, no decimals", UNIT_DISTANCE, 0, 0, 1500, 1500, 0},
      {"distance in feet, no decimals", UNIT_DISTANCE, 0, 2, 100, 100 * 3.280839895013123, 0},
      {"km/h to knots", UNIT_SPEED, 0, 1, 18.52, 18.52 * 0.5399568034557235, -1},
      {"km/h to mi/h", UNIT_SPEED, 0, 2, 100, 100 * 0.6215040397762586, -1},
      {"area in square feet", UNIT_AREA, 1, 0, 1000, 1000 * 10.764262648008613, -1},
  };
  const double back[] = {0.3048, 1, 1, 1852, 1, 0.3048, 1.852, 1.609, 0.0929};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Settings().SetUnitHeight(static_cast<enUnitHeight>(c.heightUnit));
    Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(c.distanceUnit));
    Field f;
    f.SetValue(c.loaded, c.kind);
    if (c.precision >= 0) { EXPECT_EQ(f.GetEditor()->GetPrecision(), c.precision); }
    double shown = 0;
    ASSERT_EQ(f.GetVal(shown), 1);
    f.Touch();
    double got = 0;
    ASSERT_EQ(f.GetValue(got), 1);
    // The shown value (as many decimals as the field has) times the factor back.
    EXPECT_DOUBLE_EQ(got, shown * back[row]);
    EXPECT_NEAR(shown, c.back, 0.5);
    ++row;
  }
}

TEST_F(UnitDecimalInputTest, TouchedValueAboveTheRangeReadsAsTheMaximum) {
  Settings().SetUnitHeight(static_cast<enUnitHeight>(1));
  Field f;
  f.SetRange(0, 1000);
  f.SetValue(500, UNIT_LENGTH);  // 1640 ft shown, above the range
  f.Touch();
  double got = 0;
  ASSERT_EQ(f.GetValue(got), 1);
  EXPECT_DOUBLE_EQ(got, 1000 * 0.3048);
}

TEST_F(UnitDecimalInputTest, CoordinatePairs) {
  double values[3] = {9.5209, 47.1410, 455};
  Field f;
  ASSERT_EQ(f.SetCoordInputs(values, 3, UNIT_COORD), 1);
  double shown0 = 0, shown1 = 0;
  ASSERT_EQ(f.GetVal(0, shown0), 1);
  ASSERT_EQ(f.GetVal(1, shown1), 1);
  EXPECT_NEAR(shown0, 47.1410, 1e-6) << "latitude first";
  EXPECT_NEAR(shown1, 9.5209, 1e-6);
  EXPECT_EQ(values[2], 455) << "the height is not used";
  double out[2] = {0, 0};
  EXPECT_EQ(f.GetValues(out, 2), 0);
  EXPECT_EQ(out[0], 9.5209);
  EXPECT_EQ(out[1], 47.1410);
  f.Touch();
  EXPECT_EQ(f.GetValues(out, 2), 1);
  EXPECT_NEAR(out[0], 9.5209, 1e-6);
  EXPECT_NEAR(out[1], 47.1410, 1e-6);

  // Another kind keeps the pair and shows nothing.
  Field g;
  g.SetValue(7, UNIT_LENGTH);
  double pair[2] = {1, 2};
  EXPECT_EQ(g.SetCoordInputs(pair, 2, UNIT_LENGTH), 0);
  double shown = 0;
  ASSERT_EQ(g.GetVal(shown), 1);
  EXPECT_EQ(shown, 7);
  EXPECT_EQ(g.GetValues(pair, 2), 0);
  EXPECT_EQ(pair[0], 1);
  EXPECT_EQ(pair[1], 2);
}

// The texts the field shows, as a screen test reads them.
std::vector<std::wstring> Shown(CUnitDecimalInput& f) {
  TWidgetTexts texts;
  f.Describe(texts);
  return texts.texts;
}

// A Transverse Mercator grid the position converts in, then one value of
// it out of range at a time: the field shows no number (never the WGS 84
// degrees, never what it showed before), the grid is one that cannot be
// made (its settings are named invalid), and the loaded position comes
// back untouched.
TEST_F(UnitDecimalInputTest, AGridThatCannotBeMadeShowsNoNumber) {
  ST_UserGridParam good;
  good.projectionType = PROJ_TM;
  good.centralMeridian = 9, good.scaleFactor = 0.9996, good.falseEasting = 500000;
  struct Case {
    const char* name;
    void (*change)(ST_UserGridParam&);
  };
  const Case cases[] = {
      {"axis NaN", [](ST_UserGridParam& p) { p.a = std::nan(""); }},
      {"axis inf", [](ST_UserGridParam& p) { p.a = HUGE_VAL; }},
      {"axis 1e308", [](ST_UserGridParam& p) { p.a = 1e308; }},
      {"axis 0", [](ST_UserGridParam& p) { p.a = 0; }},
      {"flattening 1", [](ST_UserGridParam& p) { p.invFlattening = 1; }},
      {"inverse flattening NaN", [](ST_UserGridParam& p) { p.invFlattening = std::nan(""); }},
      {"dx 1e308", [](ST_UserGridParam& p) { p.dx = 1e308; }},
      {"rz inf", [](ST_UserGridParam& p) { p.rz = HUGE_VAL; }},
      {"ppm 1e308", [](ST_UserGridParam& p) { p.k = 1e308; }},
      {"scale 0", [](ST_UserGridParam& p) { p.scaleFactor = 0; }},
      {"scale NaN", [](ST_UserGridParam& p) { p.scaleFactor = std::nan(""); }},
      {"false easting 1e308", [](ST_UserGridParam& p) { p.falseEasting = 1e308; }},
      {"false northing inf", [](ST_UserGridParam& p) { p.falseNorthing = -HUGE_VAL; }},
      {"latitude of origin 1e308", [](ST_UserGridParam& p) { p.latitudeOfOrigin = 1e308; }},
      {"central meridian NaN", [](ST_UserGridParam& p) { p.centralMeridian = std::nan(""); }},
      {"unknown type", [](ST_UserGridParam& p) { p.projectionType = 10; }},
      {"UTM zone 0", [](ST_UserGridParam& p) { p.projectionType = PROJ_UTM, p.centralMeridian = 0; }},
      {"UTM zone 61", [](ST_UserGridParam& p) { p.projectionType = PROJ_UTM, p.centralMeridian = 61; }},
      {"Albers, parallels symmetric about the equator",
       [](ST_UserGridParam& p) {
         p.projectionType = PROJ_ALBERS, p.standardParallel1 = 30, p.standardParallel2 = -30;
       }},
      {"Belgian Lambert, parallels symmetric about the equator",
       [](ST_UserGridParam& p) {
         p.projectionType = PROJ_LAMBERT_BELGIUM, p.standardParallel1 = -45, p.standardParallel2 = 45;
       }},
      {"equidistant conic, parallels symmetric about the equator",
       [](ST_UserGridParam& p) {
         p.projectionType = PROJ_EQUIDISTANT, p.standardParallel1 = 20, p.standardParallel2 = -20;
       }},
  };
  ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), good, true));
  double values[2] = {9.5209, 47.1410};
  Field f;
  ASSERT_EQ(f.SetCoordInputs(values, 2, UNIT_COORD), 1);
  ASSERT_TRUE(UserGridUsable());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ST_UserGridParam p = good;
    c.change(p);
    ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), p, true));
    ASSERT_FALSE(UserGridUsable()) << "the settings took the value back";
    double pair[2] = {9.5209, 47.1410};
    EXPECT_EQ(f.SetCoordInputs(pair, 2, UNIT_COORD), 0);
    EXPECT_EQ(Shown(f), (std::vector<std::wstring>{L"---", L"---"}));
    double shown = 0;
    EXPECT_EQ(f.GetVal(0, shown), 0);
    EXPECT_EQ(pair[0], 9.5209);
    EXPECT_EQ(pair[1], 47.1410);
    double out[2] = {0, 0};
    f.Touch();  // nothing to edit
    EXPECT_EQ(f.IsEdited(), 0);
    EXPECT_EQ(f.GetValues(out, 2), 0);
    EXPECT_EQ(out[0], 9.5209);
    EXPECT_EQ(out[1], 47.1410);
    // Told once, however often the screen fills the field.
    testing_only::ForgetToldGrids();
    EXPECT_TRUE(TellUserGridSettingsInvalid());
    EXPECT_FALSE(TellUserGridSettingsInvalid());
  }
  // The grid made good again shows numbers again.
  ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), good, true));
  double pair[2] = {9.5209, 47.1410};
  EXPECT_EQ(f.SetCoordInputs(pair, 2, UNIT_COORD), 1);
  EXPECT_NE(Shown(f)[0], L"---");
}

// A grid that can be made but not for this position (85° from its central
// meridian) shows no number either; its settings are not named invalid.
// Grid numbers entered that read back as no position leave the loaded
// position (and say so: -1), never the numbers taken as degrees.
TEST_F(UnitDecimalInputTest, APositionOutsideTheGridShowsNoNumber) {
  ST_UserGridParam p;
  p.projectionType = PROJ_TM;
  p.centralMeridian = 0, p.scaleFactor = 1, p.falseEasting = 500000;
  ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), p, true));
  double far[2] = {85.0, 0.5};
  Field f;
  EXPECT_EQ(f.SetCoordInputs(far, 2, UNIT_COORD), 0);
  EXPECT_EQ(Shown(f), (std::vector<std::wstring>{L"---", L"---"}));
  EXPECT_TRUE(UserGridUsable());

  double near[2] = {9.5209, 47.1410};
  ASSERT_EQ(f.SetCoordInputs(near, 2, UNIT_COORD), 1);
  // An easting 30 000 km from the meridian, as the keys would leave it.
  ASSERT_EQ(f.SetVal(1, 500000 + 3e7), 1);
  f.Touch();
  double out[2] = {0, 0};
  EXPECT_EQ(f.GetValues(out, 2), -1);
  EXPECT_EQ(out[0], 9.5209);
  EXPECT_EQ(out[1], 47.1410);

  // Return ending such an edit shows the loaded position again (and tells
  // so in a box, which needs a screen).
  double easting = 0, again[2] = {9.5209, 47.1410};
  ASSERT_EQ(f.SetCoordInputs(again, 2, UNIT_COORD), 1);
  ASSERT_EQ(f.GetVal(1, easting), 1);
  f.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  ASSERT_EQ(f.IsEditing(), 1);
  ASSERT_EQ(f.GetEditor()->SetValue(1, 500000 + 3e7), 1);
  f.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(f.IsEditing(), 0);
  EXPECT_EQ(f.IsEdited(), 0);
  double shown = 0;
  ASSERT_EQ(f.GetVal(1, shown), 1);
  EXPECT_EQ(shown, easting);
}

}  // namespace

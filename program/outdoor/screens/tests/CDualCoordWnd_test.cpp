// The dual coordinates screen: every row against cs2cs run with the
// ellipsoid, datum shift and projection written out here from the same
// keys (each projection and the geographic kind on every ellipsoid, with
// and without a shift, in four regions), the texts against a Python model
// of the fields' forms; the rows' edge cases; showing the screen writes
// nothing, also when killed; changes made while it is hidden appear at the
// next show.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CDualCoordWnd.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CoordTransform.h"
#include "DecimalInput.h"
#include "OutdoorScreenTest.h"
#include "Text.h"
#include "UserGridProj.h"

extern char** environ;

namespace {

using outdoorscreentest::OutdoorScreenTest;
using usergridtest::Num;

constexpr int kDual = 52;

GPSInfo g_fix;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int Mask() { return 1; }

// The keys of one reference, as the coordinate settings write them.
struct Ref {
  int type = 0;  // 0 geographic, 1 projected
  int ellipsoid = 0;
  int unit = 0;
  int projection = 7;
  double a = 6378137.0, rf = 298.2572236;
  double dx = 0, dy = 0, dz = 0, rx = 0, ry = 0, rz = 0, k = 0;
  double sp1 = 40, sp2 = 50, lon0 = 117, lat0 = 0, fe = 500000, fn = 0, k0 = 1;
};

// The ellipsoid table of the settings: axis and inverse flattening.
const double kEllipsoids[5][2] = {
    {6378137.0, 298.2572236}, {6378137.0, 298.257222101}, {6378245.0, 298.3}, {6378140.0, 298.257},
    {6378388.0, 297.0}  // user defined: the international ellipsoid
};

std::string RefXml(int base, const Ref& r) {
  std::ostringstream x;
  x << "<Cordinate_Base" << base << "><Type>" << r.type << "</Type><EllipsoidType>" << r.ellipsoid
    << "</EllipsoidType><Unit>" << r.unit << "</Unit><ProjectionType>" << r.projection
    << "</ProjectionType><North>1</North><NorthAngle>12.5</NorthAngle><LongAxle>" << Num(r.a)
    << "</LongAxle><FlatRate>" << Num(r.rf) << "</FlatRate><Dx>" << Num(r.dx) << "</Dx><Dy>" << Num(r.dy)
    << "</Dy><Dz>" << Num(r.dz) << "</Dz><Rx>" << Num(r.rx) << "</Rx><Ry>" << Num(r.ry) << "</Ry><Rz>"
    << Num(r.rz) << "</Rz><K>" << Num(r.k) << "</K><Stand1>" << Num(r.sp1) << "</Stand1><Stand2>"
    << Num(r.sp2) << "</Stand2><CentralMeridian>" << Num(r.lon0) << "</CentralMeridian><LaitudeOrgin>"
    << Num(r.lat0) << "</LaitudeOrgin><East>" << Num(r.fe) << "</East><FalseNorth>" << Num(r.fn)
    << "</FalseNorth><ScaleFactor>" << Num(r.k0) << "</ScaleFactor></Cordinate_Base" << base << ">\n";
  return x.str();
}

// The record cs2cs is given, from the keys above (not from the screen).
ST_UserGridParam Record(const Ref& r) {
  ST_UserGridParam p;
  p.a = r.a, p.invFlattening = r.rf;
  p.dx = r.dx, p.dy = r.dy, p.dz = r.dz, p.rx = r.rx, p.ry = r.ry, p.rz = r.rz, p.k = r.k;
  p.projectionType = r.projection;
  p.standardParallel1 = r.sp1, p.standardParallel2 = r.sp2, p.centralMeridian = r.lon0;
  p.latitudeOfOrigin = r.lat0, p.falseEasting = r.fe, p.falseNorthing = r.fn, p.scaleFactor = r.k0;
  return p;
}

struct Region {
  const char* name;
  double lon, lat;
};
const Region kRegions[] = {
    {"Liechtenstein", 9.52, 47.14}, {"eastern China", 118.80, 32.06}, {"southern hemisphere", 18.42, -33.92},
    {"west of Greenwich", -3.70, 40.42}};

// A reference of kind (-1 geographic, else the projection type) suited to
// the region, on an ellipsoid row, with or without a datum shift.
Ref Make(int kind, int ellipsoid, bool shifted, const Region& g) {
  Ref r;
  r.ellipsoid = ellipsoid;
  r.a = kEllipsoids[ellipsoid][0], r.rf = kEllipsoids[ellipsoid][1];
  if (shifted) r.dx = 24, r.dy = -123, r.dz = -94, r.rx = 0.02, r.ry = -0.25, r.rz = -0.13, r.k = 1.1;
  const double lon0 = std::round(g.lon), lat0 = std::round(g.lat);
  const int zone = static_cast<int>(std::floor((g.lon + 180) / 6)) + 1;
  if (kind < 0) {
    r.unit = (ellipsoid + (shifted ? 1 : 0)) % 3;
    return r;
  }
  r.type = 1;
  r.projection = kind;
  r.lon0 = lon0;
  switch (kind) {
    case PROJ_ALBERS:
    case PROJ_EQUIDISTANT:
      r.sp1 = lat0 - 3, r.sp2 = lat0 + 3, r.lat0 = lat0 - 1, r.fn = 100000;
      break;
    case PROJ_BONNE:
      r.sp1 = lat0, r.lat0 = 0;
      break;
    case PROJ_LAMBERT_1SP:
      r.lat0 = lat0, r.k0 = 0.9999, r.fe = 200000, r.fn = 300000;
      break;
    case PROJ_LAMBERT_BELGIUM:
      r.sp1 = lat0 - 2, r.sp2 = lat0 + 2, r.lat0 = lat0 - 5, r.fe = 150000, r.fn = 500000;
      break;
    case PROJ_MERCATOR:
      r.lat0 = 0, r.k0 = 0.9996, r.fe = 0;
      break;
    case PROJ_POLYCONIC:
      r.lat0 = lat0, r.fe = 0;
      break;
    case PROJ_TM:
      r.lon0 = lon0 + 1;
      break;
    case PROJ_UTM:
      r.lon0 = zone, r.fe = 0;
      break;
    case PROJ_USER_UTM:
      r.lon0 = zone * 6 - 183, r.k0 = 0.9996, r.fn = g.lat < 0 ? 10000000 : 0;
      break;
  }
  return r;
}

// UTF-8 of a field's text.
std::string Utf8(const wchar_t* w) {
  std::string s;
  for (; *w; ++w) {
    const unsigned c = static_cast<unsigned>(*w);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// Half a unit of the last digit each form shows, in its value's unit.
double Resolution(int method) {
  switch (method) {
    case DM_DECIMAL_PAIR: return 0.005;
    case DM_LATLON_DEG: return 0.5e-6;
    case DM_LATLON_DEG_MIN: return 0.0005 / 60;
    default: return 0.005 / 3600;
  }
}

class DualCoordTest : public OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    std::memset(&g_fix, 0, sizeof g_fix);
    g_fix.fixMode = 1;
    CGpsDataHub::SetReceiver(&ReadFix, &Mask);
  }
  void TearDown() override {
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    OutdoorScreenTest::TearDown();
  }
  // Config.xml with four references, reference `active` selected.
  void Refs(const std::vector<Ref>& refs, int active = 0, const std::string& more = "") {
    std::string x = "<Cordinate><Base>" + std::to_string(active) + "</Base></Cordinate>\n" + more;
    for (size_t i = 0; i < refs.size(); ++i) x += RefXml(static_cast<int>(i), refs[i]);
    Config(x);
  }
  // A fix at the position, then the epoch message to the active screen.
  void Epoch(double lon, double lat, float altitude = 455.0f, int mode = 3) {
    g_fix.longitude = lon, g_fix.latitude = lat, g_fix.altitude = altitude, g_fix.fixMode = mode;
    g_fix.fixQuality = mode == 1 ? 0 : 1;
    CGpsDataHub::Instance()->Update();
    frame_->GetActiveWnd()->MessageProc(1035, 0, 0);
  }
  // What the row shows ("---" where it has no number).
  static std::string Text(CDualCoordWnd* w, int row, int index) {
    TWidgetTexts shown;
    w->GetField(row)->Describe(shown);
    return Utf8(shown.texts.at(static_cast<size_t>(index)).c_str());
  }
};

// One value a row shows, with the number cs2cs gives for it.
struct Expect {
  std::string legend;
  int method, index;
  double reference, tolerance;
  std::string text;
};

// Each projection and the geographic kind on every ellipsoid, with and
// without a shift; each kind meets the four regions in turn.  Four
// references a screen, sharing the region of their fix.
struct Screenful {
  const Region* region;
  std::vector<Ref> refs;
  double lon, lat;
};

std::vector<Screenful> Screenfuls() {
  std::vector<std::vector<Ref>> byRegion(4);
  for (int kind = -1; kind <= 9; ++kind)
    for (int e = 0; e < 5; ++e)
      for (int shifted = 0; shifted < 2; ++shifted) {
        const int region = (kind + 1 + e * 2 + shifted) % 4;
        byRegion[region].push_back(Make(kind, e, shifted != 0, kRegions[region]));
      }
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<Screenful> out;
  for (int region = 0; region < 4; ++region) {
    const std::vector<Ref>& refs = byRegion[region];
    for (size_t first = 0; first < refs.size(); first += 4) {
      Screenful s{&kRegions[region], {}, 0, 0};
      for (size_t i = 0; i < 4; ++i) s.refs.push_back(refs[first + i < refs.size() ? first + i : first]);
      s.lon = kRegions[region].lon + jitter(rng);
      s.lat = kRegions[region].lat + jitter(rng);
      out.push_back(s);
    }
  }
  return out;
}

TEST_F(DualCoordTest, EveryRowAgreesWithCs2csAndItsTextsWithTheFormModel) {
  if (!platform::testing::HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs missing";
  const std::vector<Screenful> screens = Screenfuls();
  // cs2cs of every row, three at a time (each run loads PROJ's database).
  std::ostringstream jobs;
  for (size_t s = 0; s < screens.size(); ++s)
    for (size_t r = 0; r < 4; ++r) {
      const bool projected = screens[s].refs[r].type == 1;
      jobs << "echo " << Num(screens[s].lon) << " " << Num(screens[s].lat) << " 0 | cs2cs -f "
           << (projected ? "%.6f " : "%.12f ") << usergridtest::kWgs84 << " +to "
           << usergridtest::ProjString(Record(screens[s].refs[r]), projected) << " > " << device_.Host("cs2cs")
           << "." << s << "." << r << "\n";
    }
  device_.Put("jobs.txt", jobs.str());
  ASSERT_EQ(0, platform::testing::RunCommand("xargs -P 3 -d '\\n' -I{} sh -c '{}' < " + device_.Host("jobs.txt")));

  std::vector<Expect> expects;
  for (size_t s = 0; s < screens.size(); ++s) {
    const Screenful& sc = screens[s];
    Refs(sc.refs, 3);
    auto* w = Show<CDualCoordWnd>(kDual);
    ASSERT_NE(w, nullptr);
    Epoch(sc.lon, sc.lat);
    for (int row = 1; row <= 4; ++row) {
      const Ref& r = sc.refs[row - 1];
      const bool projected = r.type == 1;
      const std::string legend =
          std::string(sc.region->name) + " " + usergridtest::ProjString(Record(r), projected);
      double x = 0, y = 0;
      std::istringstream(device_.Read("cs2cs." + std::to_string(s) + "." + std::to_string(row - 1))) >> x >> y;
      const int method = w->GetField(row)->GetEditor()->GetMethod();
      EXPECT_EQ(method, projected ? DM_DECIMAL_PAIR : DM_LATLON_DEG + r.unit) << legend;
      const double tol = projected ? 1e-3 : 1e-9;
      // Northing (latitude) first, then easting (longitude).
      const double want[2] = {y, x};
      for (int i = 0; i < 2; ++i) {
        double held = 0;
        ASSERT_EQ(w->GetField(row)->GetVal(i, held), 1) << legend;
        EXPECT_NEAR(w->GetShown(row, i), want[i], tol) << legend << " value " << i;
        EXPECT_NEAR(held, want[i], Resolution(method) + tol) << legend << " value " << i;
        // cs2cs prints 1e-6 m and 1e-12 degrees.
        expects.push_back({legend, method, i, want[i], projected ? 2e-6 : 1e-11, Text(w, row, i)});
      }
    }
    Leave(w);
  }
  ASSERT_EQ(expects.size(), screens.size() * 8);

  // The Python model formats cs2cs's numbers; the fields show the same (a
  // number within cs2cs's printed precision of a rounding step may show
  // either text).
  {
    std::ostringstream lines;
    for (const Expect& e : expects)
      lines << e.method << " " << e.index << " " << Num(e.reference) << " " << Num(e.tolerance) << "\n";
    device_.Put("forms.txt", lines.str());
  }
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " CORVANE_SOURCE_DIR
                                             "/program/outdoor/screens/tests/data/decimal_forms.py < '" +
                                                 device_.Host("forms.txt") + "'",
                                             &out));
  std::istringstream texts(out);
  for (const Expect& e : expects) {
    std::string line;
    ASSERT_TRUE(std::getline(texts, line));
    const size_t bar = line.find('|');
    const std::string low = line.substr(0, bar), high = bar == std::string::npos ? low : line.substr(bar + 1);
    EXPECT_TRUE(e.text == low || e.text == high)
        << e.legend << " value " << e.index << " " << Num(e.reference) << ": " << e.text << " vs " << line;
  }
}

// Type 4 is the Belgian Lambert: Belgian Lambert 72 on its own geographic
// system (the international ellipsoid, no shift) as PROJ knows it by code.
TEST_F(DualCoordTest, TwoParallelLambertIsTheBelgianLambert72) {
  if (!platform::testing::HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs missing";
  Ref belgian;
  belgian.type = 1, belgian.projection = PROJ_LAMBERT_BELGIUM, belgian.ellipsoid = 4;
  belgian.a = 6378388.0, belgian.rf = 297.0;
  belgian.sp1 = 49.8333333333333, belgian.sp2 = 51.1666666666667, belgian.lat0 = 90;
  belgian.lon0 = 4.35693972222222, belgian.fe = 150000.01256, belgian.fn = 5400088.4378;
  Refs({belgian, belgian, belgian, belgian});
  auto* w = Show<CDualCoordWnd>(kDual);
  std::mt19937 rng(31300);
  std::uniform_real_distribution<double> lon(2.6, 6.3), lat(49.6, 51.4);
  for (int n = 0; n < 5; ++n) {
    const double x0 = lon(rng), y0 = lat(rng);
    Epoch(x0, y0);
    // WGS 84 to the international ellipsoid without a shift, then the code.
    double x = x0, y = y0, z = 0;
    ASSERT_TRUE(usergridtest::Cs2cs(usergridtest::kWgs84, "+proj=longlat +a=6378388 +rf=297 +towgs84=0,0,0",
                                    "%.12f", x, y, z));
    double e = y, n2 = x, h = 0;  // the code's axes: latitude, longitude in; easting, northing out
    ASSERT_TRUE(usergridtest::Cs2cs("EPSG:4313", "EPSG:31300", "%.6f", e, n2, h));
    EXPECT_NEAR(w->GetShown(1, 0), n2, 1e-3);
    EXPECT_NEAR(w->GetShown(1, 1), e, 1e-3);
  }
}

// The Part's edge cases, one row each: what the four reference rows show
// against the WGS 84 row and against each other.
TEST_F(DualCoordTest, EdgeCases) {
  const Region& vaduz = kRegions[0];
  const Ref utm = Make(PROJ_UTM, 0, false, vaduz), geoDms = Make(-1, 2, true, vaduz);
  Ref zoneZero = utm, sphereUtm = utm, unknown = utm, minutes = geoDms, degrees = geoDms;
  zoneZero.lon0 = 0;
  sphereUtm.rf = 0;
  unknown.projection = 12;
  minutes.unit = 1, degrees.unit = 0;
  ASSERT_EQ(geoDms.unit, 0);
  struct Case {
    const char* legend;
    std::vector<Ref> refs;
    std::string more;  // further Config.xml elements
    int mode;          // the fix's mode
    // Row r shows: '-' no number ("---"), 'c' a conversion, '0' zeros,
    // 's' the same as the row above.
    const char* rows;
  };
  const std::vector<Case> cases = {
      {"projected and each angle form", {utm, geoDms, minutes, degrees}, "", 3, "cccc"},
      {"identical references", {utm, utm, geoDms, geoDms}, "", 3, "cscs"},
      {"no fix", {utm, geoDms, minutes, degrees}, "", 1, "0000"},
      {"receiver off", {utm, geoDms, minutes, degrees}, "<System><GPSMode>5</GPSMode></System>\n", 3, "0000"},
      {"cannot be built", {zoneZero, sphereUtm, unknown, utm}, "", 3, "---c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Refs(c.refs, 0, c.more);
    auto* w = Show<CDualCoordWnd>(kDual);
    ASSERT_NE(w, nullptr);
    Epoch(9.5209, 47.1410, 455.0f, c.mode);
    std::vector<std::string> texts;
    for (int row = 0; row < 5; ++row) texts.push_back(Text(w, row, 0) + " / " + Text(w, row, 1));
    // Another altitude changes no value.
    Epoch(9.5209, 47.1410, -8848.0f, c.mode);
    for (int row = 0; row < 5; ++row) EXPECT_EQ(texts[row], Text(w, row, 0) + " / " + Text(w, row, 1));
    EXPECT_EQ(Text(w, 0, 0), c.mode == 3 && c.more.empty() ? "N 47°08'27.60\"" : "N 00°00'00.00\"");
    for (int row = 1; row <= 4; ++row) {
      SCOPED_TRACE(row);
      const Ref& r = c.refs[row - 1];
      EXPECT_EQ(w->GetField(row)->GetEditor()->GetMethod(), r.type == 1 ? DM_DECIMAL_PAIR : DM_LATLON_DEG + r.unit);
      // A grid names its northing and easting; latitude and longitude
      // carry their hemisphere letters instead.
      for (int k = 0; k < 2; ++k) EXPECT_EQ(w->GetAxisLabel(row, k)->GetStateVisable(), r.type == 1 ? 1 : 0) << k;
      unsigned long sign = 9;
      ASSERT_TRUE(w->GetField(row)->GetStyle(STYLE_DEC_SHOW_SIGN, sign));
      EXPECT_EQ(sign, r.type == 1 ? 0u : 1u) << "a grid shows a sign only below zero";
      const double lat = w->GetShown(row, 0), lon = w->GetShown(row, 1);
      switch (c.rows[row - 1]) {
        case '0':
          EXPECT_EQ(lat, 0.0);
          EXPECT_EQ(lon, 0.0);
          break;
        case '-':
          // Never the WGS 84 degrees.
          EXPECT_TRUE(std::isnan(lat));
          EXPECT_TRUE(std::isnan(lon));
          EXPECT_EQ(texts[row], "--- / ---");
          break;
        case 's':
          EXPECT_EQ(texts[row], texts[row - 1]);
          EXPECT_EQ(lat, w->GetShown(row - 1, 0));
          EXPECT_EQ(lon, w->GetShown(row - 1, 1));
          break;
        case 'c':
          if (r.type == 1) {
            // Northing, then easting of UTM 32 in Vaduz.
            EXPECT_NEAR(lat, 5222000, 2000);
            EXPECT_NEAR(lon, 539700, 2000);
          } else {
            EXPECT_NEAR(lat, 47.141, 0.01);
            EXPECT_NE(lat, 47.1410);
          }
          break;
      }
    }
    Leave(w);
  }
}

// A grid's first value is its northing and its second its easting, and
// the axis names say so: with the program's own pack bound (the two names
// differ, 北 and 东; with no pack both are empty), on every grid row.
TEST_F(DualCoordTest, GridAxesNameTheNorthingThenTheEasting) {
  std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
  ASSERT_TRUE(pack.good());
  device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
  const Region& vaduz = kRegions[0];
  Refs({Make(PROJ_UTM, 0, false, vaduz), Make(PROJ_TM, 1, true, vaduz), Make(PROJ_LAMBERT_1SP, 2, false, vaduz),
        Make(PROJ_MERCATOR, 3, true, vaduz)});
  auto* w = Show<CDualCoordWnd>(kDual);
  ASSERT_NE(w, nullptr);
  Epoch(vaduz.lon, vaduz.lat);
  for (int row = 1; row <= 4; ++row) {
    SCOPED_TRACE(row);
    std::wstring first, second;
    w->GetAxisLabel(row, 0)->GetTitle(first);
    w->GetAxisLabel(row, 1)->GetTitle(second);
    EXPECT_EQ(first, L"\u5317");   // 北, beside the northing
    EXPECT_EQ(second, L"\u4E1C");  // 东, beside the easting
  }
  Leave(w);
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

// Five rows an epoch build no conversion after the first epoch, and give
// the values of a fresh build.
TEST_F(DualCoordTest, EpochsAfterTheFirstBuildNothing) {
  const Region& g = kRegions[1];
  const std::vector<Ref> refs = {Make(PROJ_UTM, 1, false, g), Make(PROJ_LAMBERT_BELGIUM, 2, true, g),
                                 Make(PROJ_TM, 3, true, g), Make(-1, 4, true, g)};
  Refs(refs, 2);
  // The settings' own conversion keeps the active reference among the four.
  double ax = g.lon, ay = g.lat, az = 0;
  ASSERT_EQ(WgsToUserGrid(ax, ay, az), 1);
  auto* w = Show<CDualCoordWnd>(kDual);
  Epoch(g.lon, g.lat);
  const int built = testing_only::UserGridBuildCount();
  for (int n = 1; n <= 5; ++n) {
    Epoch(g.lon + n * 0.01, g.lat - n * 0.01);
    for (int row = 1; row <= 4; ++row) {
      double x = g.lon + n * 0.01, y = g.lat - n * 0.01, z = 0;
      const ST_UserGridParam p = Record(refs[row - 1]);
      ASSERT_EQ(refs[row - 1].type == 1 ? WgsToCustomProj(x, y, z, p) : WgsToCustomGeog(x, y, z, p), 1);
      EXPECT_EQ(w->GetShown(row, 0), y);
      EXPECT_EQ(w->GetShown(row, 1), x);
    }
    ax = g.lon, ay = g.lat, az = 0;
    WgsToUserGrid(ax, ay, az);
  }
  EXPECT_EQ(testing_only::UserGridBuildCount(), built);
}

TEST_F(DualCoordTest, ShowingTheScreenWritesNothing) {
  const Region& g = kRegions[0];
  Refs({Make(PROJ_UTM, 0, false, g), Make(-1, 1, true, g), Make(PROJ_TM, 2, true, g), Make(-1, 4, false, g)}, 2);
  const std::string before = device_.Read(kConfig);
  for (int n = 0; n < 100; ++n) {
    auto* w = Show<CDualCoordWnd>(kDual);
    ASSERT_NE(w, nullptr);
    Epoch(g.lon, g.lat);
    Leave(w);
  }
  enCordinateBase base{};
  CControlCenter::Instance()->GetCordinateBase(base);
  EXPECT_EQ(base, 2);
  EXPECT_EQ(device_.Read(kConfig), before);
  // The settings' conversion still uses reference 3 (a projected one), not
  // the last one the screen read (geographic).
  double x = g.lon, y = g.lat, z = 0;
  ASSERT_EQ(WgsToUserGrid(x, y, z), 1);
  EXPECT_GT(std::fabs(x - g.lon), 1000.0) << "reference 3 is projected";
}

// Changes made to the keys while the screen is hidden appear at its next
// show, not at an epoch before it.
TEST_F(DualCoordTest, ChangesWhileHiddenAppearAtTheNextShow) {
  const Region& g = kRegions[0];
  std::vector<Ref> refs = {Make(PROJ_UTM, 0, false, g), Make(-1, 0, false, g), Make(PROJ_TM, 2, true, g),
                           Make(-1, 4, false, g)};
  Refs(refs);
  auto* w = Show<CDualCoordWnd>(kDual);
  Epoch(g.lon, g.lat);
  const std::string first = Text(w, 2, 0), firstGrid = Text(w, 3, 1);
  EXPECT_NEAR(w->GetShown(2, 0), w->GetShown(0, 0), 1e-8);
  // Another screen over it; reference 2 becomes degrees and minutes on
  // Beijing 1954, reference 3 moves its false easting.
  Show<CBaseWnd>(3);
  refs[1] = Make(-1, 2, true, g);
  refs[1].unit = 1;
  refs[2].fe += 1000;
  Refs(refs);
  w->Refresh();
  EXPECT_EQ(Text(w, 2, 0), first);
  EXPECT_EQ(Text(w, 3, 1), firstGrid);
  ASSERT_EQ(Show<CDualCoordWnd>(kDual), w);
  EXPECT_EQ(w->GetField(2)->GetEditor()->GetMethod(), DM_LATLON_DEG_MIN);
  EXPECT_NE(Text(w, 2, 0), first);
  double easting = 0, before = 0;
  ASSERT_EQ(w->GetField(3)->GetVal(1, easting), 1);
  std::istringstream(firstGrid) >> before;
  EXPECT_NEAR(easting - before, 1000.0, 0.011);
}

// The kill test's child: shows and leaves the screen in a loop on the
// parent's device, printing a line after each show.
TEST_F(DualCoordTest, DISABLED_KillChild) {
  const char* root = std::getenv("DUALCOORD_KILL_CHILD");
  if (!root) GTEST_SKIP() << "run by ActiveReferenceSurvivesAKill";
  CControlCenter::ReleaseInstance();
  platform::SetDeviceRoot(root);
  for (int i = 0;; ++i) {
    auto* w = Show<CDualCoordWnd>(kDual);
    Epoch(9.52 + i * 1e-5, 47.14);
    std::printf("shown %d\n", i);
    std::fflush(stdout);
    Leave(w);
  }
}

TEST_F(DualCoordTest, ActiveReferenceSurvivesAKill) {
  const Region& g = kRegions[0];
  Refs({Make(PROJ_UTM, 0, false, g), Make(-1, 1, true, g), Make(PROJ_TM, 2, true, g), Make(-1, 4, false, g)}, 1);
  CControlCenter::ReleaseInstance();
  const std::string before = device_.Read(kConfig);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::mt19937 rng(52);
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Everything the child needs is made before the fork: it only execs.
    const std::string env = "DUALCOORD_KILL_CHILD=" + device_.root();
    std::vector<char*> envp;
    envp.push_back(const_cast<char*>(env.c_str()));
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const char* filter = "--gtest_filter=DualCoordTest.DISABLED_KillChild";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execle(self, self, "--gtest_also_run_disabled_tests", filter, static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    close(fds[1]);
    std::string reported;
    char buf[4096];
    while (reported.find("shown ") == std::string::npos) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      reported.append(buf, static_cast<size_t>(n));
    }
    usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_NE(reported.find("shown "), std::string::npos) << "round " << round << ": the child showed nothing";
    EXPECT_EQ(OnDisk("Cordinate/Base"), "1") << "round " << round;
    EXPECT_EQ(device_.Read(kConfig), before) << "round " << round;
  }
}

}  // namespace

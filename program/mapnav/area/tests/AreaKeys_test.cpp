// The area screens in the running program, headless on the demo device
// (compiled Liechtenstein set, manual clock), driven by keypad keys only,
// with the receiver replaying a tools/drivesim walk around a block of Vaduz
// (with a stop).  Screens against goldens; values through the key script's
// texts, checked against the record that sqlite3 reads back from
// "User.data"; the stored area against a Python transcription of its
// formula and GeographicLib's Planimeter on the stored points, which are
// fixes of the replayed log in order.  And a small square walked without
// noise, whose length and area the screen shows (both languages, both
// unit systems).
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneArea_keys
// A mismatch leaves the shot as <build>/test-output/area_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "DesktopRun.h"
#include "ScreenTexts.h"
#include "platform/testing/ProgramRun.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using namespace platform::testing;
using json = nlohmann::json;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/area/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// Boot, then the main menu's "面积测量" (third row, second column).
const char kToMenu[] = "wait 3000\npress DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 500\n";
// From the area menu: "计算" or "读取".
const char kMeasure[] = "press RETURN\nwait 1000\n";
const char kRecords[] = "press DOWN\npress RETURN\nwait 1000\n";
// OK on the box that says a record was saved.
const char kCloseBox[] = "press RETURN\nwait 300\n";

// The menu entry at a position (1 the first; Down skips disabled entries).
std::string Menu(int position) {
  std::string keys = "press F4\nwait 300\n";
  for (int i = 1; i < position; ++i) keys += "press DOWN\n";
  return keys + "press RETURN\nwait 500\n";
}

using platform::testing::ReadAll;

// The demo device with the walk on the receiver's port: a block of about
// 60 m by 50 m, 1.3 m/s, 15 s standing on the second side, 0.3 m of noise
// (a receiver's positions move smoothly), made to read as a receiver sends
// it by receiver_walk.py; the compass gives the course only below 1 km/h,
// so the walker's course is the receiver's.
std::string Device(const std::string& dir) {
  if (!programtest::MakeDevice(dir)) return "";
  const std::string root = dir + "/device";
  WriteTextFile(dir + "/walk.txt",
                "47.14050 9.52150\n47.14050 9.52230\n47.14095 9.52230\n47.14095 9.52150\n47.14050 9.52150\n");
  if (!Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py walk --points " + dir +
             "/walk.txt --seed 11 --sigma 0.3 --stop 2:15 --nmea " + dir + "/walk.nmea --truth " + dir +
             "/walk.truth") ||
      !Shell("/usr/bin/python3 " + kData + "receiver_walk.py < " + dir + "/walk.nmea > " + root + "/SDMMC/walk.nmea"))
    return "";
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\walk.nmea\n");
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  if (!Shell("sed -i 's|</config>|<CompassSwitch><SwitchSpeed>1</SwitchSpeed></CompassSwitch>\\n</config>|' " +
             config))
    return "";
  return root;
}

int RunKeys(const std::string& dir, const std::string& root, const std::string& script) {
  return programtest::RunHeadless(kBin, root, dir, script);
}

std::string DbPath(const std::string& root) { return root + "/ResidentFlash/UserData/User.data"; }

// The records newest first, as area_record.py reads them.
std::vector<json> Records(const std::string& root, const std::string& nmea = "") {
  const std::string out = Capture("/usr/bin/python3 " + kData + "area_record.py " + DbPath(root) +
                                  (nmea.empty() ? "" : " --nmea " + nmea));
  std::vector<json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) records.push_back(json::parse(line));
  return records;
}

std::vector<std::string> Texts(const std::string& path) { return programtest::ScreenTexts(path); }

std::string After(const std::vector<std::string>& texts, const std::string& caption) {
  return programtest::TextAfter(texts, caption);
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

// The rows of the records list.
std::vector<std::string> Rows(const std::string& path) {
  std::vector<std::string> names;
  std::function<void(const json&)> walk = [&](const json& node) {
    if (node.contains("kind") && node["kind"] == "table" && node.contains("rows"))
      for (const auto& row : node["rows"])
        if (!row.empty()) names.push_back(row[0].get<std::string>());
    if (node.contains("children"))
      for (const auto& c : node["children"]) walk(c);
  };
  const std::string text = ReadAll(path);
  if (!text.empty()) walk(json::parse(text));
  return names;
}

std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

void ExpectGoldens(const std::string& dir, const std::string& prefix, const std::string& script) {
  for (const std::string& shot : programtest::ShotNames(script)) {
    const std::string name = prefix + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "area_" + name + ".png", kOutput, "area_" + name);
  }
}

// The stored area is the polygon formula (a Python transcription) on the
// fixes collected, unrounded (the exact figure is checked in the polygon's
// own tests), and within 0.5 % of GeographicLib's
// ellipsoidal area.  A record continued after a reload measured its first
// part on the stored float points: that one is within what float rounding
// (half a metre a point) moves the area of those points.
void ExpectAreaOfPoints(const std::string& dir, const json& record, bool continued = false) {
  const bool unrounded = !continued && record.contains("fixes");
  const json& points = unrounded ? record["fixes"] : record["points"];
  std::ostringstream lonlat, latlon;
  lonlat.precision(17);
  latlon << std::fixed;
  latlon.precision(12);
  for (const auto& p : points) {
    lonlat << p[0].get<double>() << ' ' << p[1].get<double>() << '\n';
    latlon << p[1].get<double>() << ' ' << p[0].get<double>() << '\n';
  }
  WriteTextFile(dir + "/lonlat.txt", lonlat.str());
  WriteTextFile(dir + "/latlon.txt", latlon.str());
  const double stored = record["area"].get<double>();
  const double reference =
      std::stod(Capture("/usr/bin/python3 " + kData + "area_reference.py < " + dir + "/lonlat.txt"));
  // Unrounded: the fixes read as the receiver library reads them
  // (area_record.py), so only the two transcriptions' arithmetic differs.
  EXPECT_NEAR(stored, reference, unrounded ? 1e-4 * reference : 0.5 * record["length"].get<double>());
  if (!HaveTool("Planimeter")) return;
  double count = 0, perimeter = 0, area = 0;
  ASSERT_EQ(std::sscanf(Capture("Planimeter < " + dir + "/latlon.txt").c_str(), "%lf %lf %lf", &count, &perimeter,
                        &area),
            3);
  EXPECT_NEAR(stored, std::fabs(area),
              0.005 * std::fabs(area) + (unrounded ? 0 : 0.5 * record["length"].get<double>()));
}

// A short measurement from boot: "开始", ms of walking, "保存"; the screen
// opened after delay ms more (records are named by the receiver's clock,
// which each boot replays from the start).
std::string Measure(int ms, int delay = 0) {
  return std::string(kToMenu) + (delay ? "wait " + std::to_string(delay) + "\n" : std::string()) + kMeasure + "press RETURN\nwait " +
         std::to_string(ms) + "\npress RETURN\nwait 1000\n" + kCloseBox + "press F7\n";
}

// The area menu; the track method through the walk: "开始", the record
// button (adds the position and pauses), "继续", "保存".
TEST(AreaKeys, TrackMethodWalk) {
  ScratchDir scratch("area_walk_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::string nmea = root + "/SDMMC/walk.nmea";
  const std::string walk = std::string(kToMenu) + "shot menu\ntexts " + dir + "/menu.json\n" + kMeasure +
                           "shot idle\npress RETURN\nwait 300\ntexts " + dir + "/started.json\n"
                           "wait 50000\nshot walking\ntexts " + dir + "/walking.json\n"
                           "press LEFT\npress RETURN\nwait 300\nshot paused\ntexts " + dir + "/paused.json\n"
                           "wait 5000\ntexts " + dir + "/still-paused.json\n"
                           "press RETURN\nwait 120000\ntexts " + dir + "/before-save.json\n"
                           "press RETURN\nwait 1000\n" + kCloseBox + "shot saved\ntexts " + dir + "/saved.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(walk, dir, "walk")), 0);
  ExpectGoldens(dir, "walk", walk);

  const std::vector<std::string> menu = Texts(dir + "/menu.json");
  EXPECT_TRUE(Has(menu, "长度/面积计算") && Has(menu, "计算") && Has(menu, "读取"));
  EXPECT_TRUE(Has(Texts(dir + "/started.json"), "暂停")) << "collecting: the record button pauses";
  const std::vector<std::string> paused = Texts(dir + "/paused.json"), still = Texts(dir + "/still-paused.json");
  EXPECT_TRUE(Has(paused, "继续"));
  EXPECT_EQ(After(paused, "面积"), After(still, "面积")) << "no point while paused";
  EXPECT_EQ(After(paused, "长度"), After(still, "长度"));
  EXPECT_NE(After(Texts(dir + "/walking.json"), "面积"), After(Texts(dir + "/before-save.json"), "面积"));

  const std::vector<json> records = Records(root, nmea);
  ASSERT_EQ(records.size(), 1u);
  const json& record = records[0];
  EXPECT_EQ(record["name"].get<std::string>().size(), 14u) << "named by the UTC clock";
  EXPECT_TRUE(record["fromLog"].get<bool>()) << "every point is a fix of the log, in order";
  EXPECT_GT(record["points"].size(), 60u);
  EXPECT_EQ(record["unit"], 0);
  EXPECT_GT(record["area"].get<double>(), 1500.0);
  EXPECT_LT(record["area"].get<double>(), 4000.0);
  ExpectAreaOfPoints(dir, record);
  const std::vector<std::string> saved = Texts(dir + "/saved.json");
  EXPECT_EQ(After(saved, "面积"), Fixed(record["area"].get<double>(), 2) + " m²") << "m² with two decimals";
  EXPECT_TRUE(Has(saved, "___")) << "a stopped record shows no count or accuracy";
}

// A square of 10 m a side walked briskly without noise (2 m/s): 8 s standing
// on its first corner (the screen opens and "开始" is pressed meanwhile),
// the four sides, then standing on that corner again while the screen's
// texts are read.  The length shown is the walk's 40 m and the area its
// 100 m², each within 1 %; in Chinese in metres, in English in feet.  The
// record is then saved (the figures stay) and, in English, the screen with
// its map zoomed in twice shot against a golden: the scale bar in feet,
// every grid label whole.
struct SquareRun {
  const char* name;
  int language;  // 0 Chinese, 1 English
  bool imperial;
  const char* lengthCaption;
  const char* areaCaption;
  double perMetre, perSquareMetre;  // the units shown
  const char* lengthUnit;
  const char* areaUnit;
};

// Test names show the run's name, so they stay the same from build to build
// (the bytes of the struct hold pointers).
void PrintTo(const SquareRun& run, std::ostream* os) { *os << run.name; }

class AreaSquare : public testing::TestWithParam<SquareRun> {};

// The number of a figure "<number> <unit>" when its unit is unit; NaN else.
double Figure(const std::string& text, const std::string& unit) {
  const size_t space = text.find(' ');
  if (space == std::string::npos || text.substr(space + 1) != unit) return NAN;
  return std::stod(text.substr(0, space));
}

TEST_P(AreaSquare, WalkedSquareShowsItsLengthAndArea) {
  const SquareRun& run = GetParam();
  ScratchDir scratch(std::string("area_square_") + run.name + "_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(programtest::MakeDevice(dir));
  // Corners on drivesim's sphere (1852 m an arc minute, east scaled at the
  // first corner), so each side is 10 m of its walk.
  const double lat = 47.14050, lon = 9.52150, side = 10.0, perDegree = 1852.0 * 60.0;
  const double north = lat + side / perDegree, east = lon + side / (perDegree * std::cos(lat * M_PI / 180.0));
  const std::string first = Fixed(lat, 9) + " " + Fixed(lon, 9) + "\n";
  std::string points;
  for (int i = 0; i < 9; ++i) points += first;  // standing 8 s
  points += Fixed(lat, 9) + " " + Fixed(east, 9) + "\n" + Fixed(north, 9) + " " + Fixed(east, 9) + "\n" +
            Fixed(north, 9) + " " + Fixed(lon, 9) + "\n";
  for (int i = 0; i < 11; ++i) points += first;  // back, standing 10 s
  WriteTextFile(dir + "/square.txt", points);
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py walk --points " + dir +
                    "/square.txt --seed 3 --sigma 0 --speed 2 --nmea " + dir + "/square.nmea --truth " + dir +
                    "/square.truth"));
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kData + "receiver_walk.py < " + dir + "/square.nmea > " + root +
                    "/SDMMC/square.nmea"));
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\square.nmea\n");
  programtest::UseLanguage(root, run.language);
  if (run.imperial) {
    const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
    std::string xml = ReadAll(config);
    xml.insert(xml.rfind("</config>"),
               "\t<Unit>\n\t\t<DisSpeeds>2</DisSpeeds>\n\t\t<Area>5</Area>\n\t</Unit>\n");
    WriteTextFile(config, xml);
  }
  // "开始" at about 3 s; the walker is back on the first corner at 28 s.
  // Then saved, and the map (which has the keys once the record stops)
  // zoomed in twice to show the square.
  const std::string script =
      std::string(kToMenu) + kMeasure + "press RETURN\nwait 28000\ntexts " + dir +
      "/walked.json\npress RETURN\nwait 1000\n" + kCloseBox + "press F1\npress F1\nwait 300\nshot walked\n"
      "texts " +
      dir + "/saved.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(script, dir, run.name)), 0);
  const std::vector<std::string> texts = Texts(dir + "/walked.json");
  const double length = Figure(After(texts, run.lengthCaption), run.lengthUnit);
  const double area = Figure(After(texts, run.areaCaption), run.areaUnit);
  EXPECT_NEAR(length, 4 * side * run.perMetre, 0.01 * 4 * side * run.perMetre)
      << After(texts, run.lengthCaption);
  EXPECT_NEAR(area, side * side * run.perSquareMetre, 0.01 * side * side * run.perSquareMetre)
      << After(texts, run.areaCaption);
  const std::vector<std::string> saved = Texts(dir + "/saved.json");
  EXPECT_EQ(After(saved, run.lengthCaption), After(texts, run.lengthCaption));
  EXPECT_EQ(After(saved, run.areaCaption), After(texts, run.areaCaption));
  if (run.language == 1) ExpectGoldens(dir, run.name, script);
}

INSTANTIATE_TEST_SUITE_P(Units, AreaSquare,
                         testing::Values(SquareRun{"square-zh", 0, false, "长度", "面积", 1.0, 1.0, "m",
                                                   "m²"},
                                         SquareRun{"square-en", 1, true, "Length", "Area", 1 / 0.3048,
                                                   1 / (0.3048 * 0.3048), "ft", "ft²"}),
                         [](const testing::TestParamInfo<SquareRun>& info) {
                           return info.param.imperial ? "imperial_en" : "metric_zh";
                         });

// The records screen; a record viewed (state 3, "___"); "单位" through the
// nine units, changing the area text only; "继续测量" and a second save
// under the same name; after a restart the same list, rows and texts.
TEST(AreaKeys, RecordsViewUnitsContinueRestart) {
  ScratchDir scratch("area_view_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::string nmea = root + "/SDMMC/walk.nmea";
  ASSERT_EQ(RunKeys(dir, root, Measure(60000)), 0);
  std::vector<json> records = Records(root, nmea);
  ASSERT_EQ(records.size(), 1u);
  json record = records[0];
  const std::string name = record["name"];

  const char* const units[] = {"m²", "km²", "mu", "ac", "ha", "ft²", "yd²", "mi²", "nm²"};
  // Square metres per unit, those of the area format.
  const double perUnit[] = {1, 1e6, 666.66667, 4046.8648, 1e4, 0.0929, 0.83612736, 2589998.11, 3429904.0};
  std::string view = std::string(kToMenu) + kRecords + "shot list\ntexts " + dir + "/list.json\n" + Menu(1) +
                     "shot viewed\ntexts " + dir + "/viewed.json\n";
  for (int u = 1; u < 9; ++u)
    view += Menu(4) + "press RETURN\nwait 300\npress DOWN\npress RETURN\nwait 500\ntexts " + dir + "/unit" +
            std::to_string(u) + ".json\n";
  view += "shot last-unit\n" + Menu(2) + "wait 20000\npress RETURN\nwait 1000\n" + kCloseBox + "texts " + dir +
          "/resaved.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(view, dir, "view")), 0);
  ExpectGoldens(dir, "view", view);
  EXPECT_EQ(Rows(dir + "/list.json"), std::vector<std::string>{name});
  const std::vector<std::string> viewed = Texts(dir + "/viewed.json");
  EXPECT_TRUE(Has(viewed, "___"));
  EXPECT_EQ(After(viewed, "面积"), Fixed(record["area"].get<double>(), 2) + " m²");
  const double m2 = record["area"].get<double>();
  for (int u = 1; u < 9; ++u) {
    SCOPED_TRACE(units[u]);
    const std::vector<std::string> t = Texts(dir + "/unit" + std::to_string(u) + ".json");
    const int decimals = (u == 1 || u == 7 || u == 8) ? 4 : (u >= 2 && u <= 4) ? 3 : 2;
    const std::string shown = After(t, "面积");
    ASSERT_NE(shown.find(' '), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.find(' ') + 1), units[u]);
    const std::string number = shown.substr(0, shown.find(' '));
    EXPECT_EQ(number.size() - number.find('.') - 1, static_cast<size_t>(decimals)) << shown;
    EXPECT_NEAR(std::stod(number), m2 / perUnit[u], std::pow(10.0, -decimals) * 0.51) << shown;
    EXPECT_EQ(After(t, "长度"), After(viewed, "长度")) << "only the area text changes";
  }
  records = Records(root, nmea);
  ASSERT_EQ(records.size(), 1u) << "the second save replaced the record";
  EXPECT_EQ(records[0]["name"], name);
  EXPECT_GT(records[0]["points"].size(), record["points"].size());
  EXPECT_EQ(records[0]["unit"], 0) << "continuing takes the unit setting again";
  EXPECT_TRUE(records[0]["fromLog"].get<bool>());
  ExpectAreaOfPoints(dir, records[0], true);
  record = records[0];
  const std::vector<std::string> resaved = Texts(dir + "/resaved.json");

  // Power off and boot again: the same list, rows and texts.
  const std::string again = std::string(kToMenu) + kRecords + "texts " + dir + "/list2.json\n" + Menu(1) +
                            "texts " + dir + "/viewed2.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, again), 0);
  EXPECT_EQ(Rows(dir + "/list2.json"), std::vector<std::string>{name});
  const std::vector<json> after = Records(root);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["sections"], record["sections"]);
  EXPECT_EQ(after[0]["area"], record["area"]);
  EXPECT_EQ(after[0]["unit"], record["unit"]);
  const std::vector<std::string> viewed2 = Texts(dir + "/viewed2.json");
  EXPECT_EQ(After(viewed2, "面积"), After(resaved, "面积"));
  EXPECT_EQ(After(viewed2, "长度"), After(resaved, "长度"));
}

// "保存到SD卡": "保存成功!", the KML validates against the OGC schema and
// reads in ogrinfo; a card root that refuses files disables the entry and
// keeps no probe file; "删除" and "删除全部", cancelled and confirmed.
TEST(AreaKeys, CardAndDeletes) {
  ScratchDir scratch("area_card_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(RunKeys(dir, root, Measure(30000)), 0);
  ASSERT_EQ(RunKeys(dir, root, Measure(30000, 40000)), 0);
  std::vector<json> records = Records(root);
  ASSERT_EQ(records.size(), 2u);
  const std::string newest = records[0]["name"], older = records[1]["name"];

  const std::string card = std::string(kToMenu) + kRecords + "texts " + dir + "/list.json\nshot list\n" + Menu(4) +
                           "wait 1000\nshot saved\ntexts " + dir + "/card.json\npress RETURN\nwait 300\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(card, dir, "card")), 0);
  ExpectGoldens(dir, "card", card);
  EXPECT_EQ(Rows(dir + "/list.json"), (std::vector<std::string>{newest, older})) << "newest first";
  EXPECT_TRUE(Has(Texts(dir + "/card.json"), "保存成功!"));
  const std::string kml = root + "/SDMMC/" + newest + ".kml";
  ASSERT_TRUE(std::filesystem::exists(kml));
  EXPECT_TRUE(Shell("xmllint --noout --schema " + std::string(CORVANE_DATA_DIR) + "/schema/ogckml22.xsd " + kml + " 2>/dev/null"));
  if (HaveTool("ogrinfo")) {
    const std::string info = Capture("ogrinfo -ro -al " + kml + " 2>&1");
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("POLYGON"), std::string::npos) << info;
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/SDMMC/sdcardtest.txt"));

  // The card root refuses new files (immutable, which holds for root too).
  const std::string sd = root + "/SDMMC";
  if (Shell("chattr +i " + sd + " 2>/dev/null")) {
    const std::string locked = std::string(kToMenu) + kRecords + "press F4\nwait 300\nshot locked-menu\n"
                               "press F3\nwait 300\npress F4\nwait 300\npress F3\nwait 300\npress F7\n";
    const int status = RunKeys(dir, root, programtest::WithShots(locked, dir, "card"));
    Shell("chattr -i " + sd);
    EXPECT_EQ(status, 0);
    ExpectGoldens(dir, "card", locked);
    EXPECT_FALSE(std::filesystem::exists(sd + "/sdcardtest.txt"));
  } else {
    ADD_FAILURE() << "chattr cannot lock the card root here";
  }

  // "删除": cancelled, then confirmed; "删除全部": cancelled, then confirmed.
  const std::string del = std::string(kToMenu) + kRecords + Menu(2) + "press RIGHT\npress RETURN\nwait 300\ntexts " +
                          dir + "/kept.json\n" + Menu(2) + "shot ask\npress LEFT\npress RETURN\nwait 300\nshot deleted\ntexts " +
                          dir + "/deleted.json\n" + Menu(3) + "press RIGHT\npress RETURN\nwait 300\ntexts " + dir +
                          "/kept-all.json\n" + Menu(3) + "press LEFT\npress RETURN\nwait 300\nshot all-deleted\ntexts " + dir +
                          "/all-deleted.json\npress F4\nwait 300\nshot empty-menu\npress F3\nwait 300\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(del, dir, "delete")), 0);
  ExpectGoldens(dir, "delete", del);
  EXPECT_EQ(Rows(dir + "/kept.json"), (std::vector<std::string>{newest, older}));
  EXPECT_EQ(Rows(dir + "/deleted.json"), std::vector<std::string>{older});
  EXPECT_EQ(Rows(dir + "/kept-all.json"), std::vector<std::string>{older});
  EXPECT_TRUE(Rows(dir + "/all-deleted.json").empty());
  EXPECT_TRUE(Records(root).empty());
}

// The feature-point method: "加点" at the corners, "点数:" counting them;
// F3 leaving at once with no point and asking "是否放弃采集？" with points
// (No stays, Yes leaves unsaved).
TEST(AreaKeys, FeaturePointsAndLeaving) {
  ScratchDir scratch("area_feature_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  // The walk passes its corners at about 0, 46, 99 and 134 s; the screen
  // opens at about 5 s.
  std::string feature = std::string(kToMenu) + kMeasure + Menu(2) + "shot feature-idle\n";
  const int marks[] = {2000, 44000, 53000, 35000};
  for (int i = 0; i < 4; ++i)
    feature += "wait " + std::to_string(marks[i]) + "\npress RETURN\nwait 300\ntexts " + dir + "/point" +
               std::to_string(i + 1) + ".json\n";
  feature += "shot feature-four\npress F3\nwait 300\nshot ask\npress RIGHT\npress RETURN\nwait 300\ntexts " + dir +
             "/stayed.json\npress F3\nwait 300\npress LEFT\npress RETURN\nwait 500\ntexts " + dir + "/left.json\n" + kMeasure +
             "press F3\nwait 500\ntexts " + dir + "/left-at-once.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(feature, dir, "feature")), 0);
  ExpectGoldens(dir, "feature", feature);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> t = Texts(dir + "/point" + std::to_string(i) + ".json");
    EXPECT_TRUE(Has(t, "点数:" + std::to_string(i)));
    EXPECT_TRUE(Has(t, "加点"));
  }
  EXPECT_EQ(After(Texts(dir + "/point2.json"), "面积"), "0.00 m²") << "two points enclose nothing";
  const std::string area = After(Texts(dir + "/point4.json"), "面积");
  EXPECT_GT(std::stod(area), 1500.0) << area;
  EXPECT_TRUE(Has(Texts(dir + "/stayed.json"), "点数:4")) << "No keeps the measurement";
  EXPECT_TRUE(Has(Texts(dir + "/left.json"), "长度/面积计算")) << "Yes leaves to the area menu";
  EXPECT_TRUE(Has(Texts(dir + "/left-at-once.json"), "长度/面积计算"));
  EXPECT_TRUE(Records(root).empty()) << "nothing saved";
}

// The button the dump names focused (the one drawn selected), "" for none.
std::string FocusedButton(const std::string& path) {
  std::string found;
  std::function<void(const json&)> walk = [&](const json& node) {
    if (node.contains("kind") && node["kind"] == "button" && node.value("focused", false) && !node["texts"].empty())
      found = node["texts"][0].get<std::string>();
    if (node.contains("children"))
      for (const auto& c : node["children"]) walk(c);
  };
  const std::string text = ReadAll(path);
  if (!text.empty()) walk(json::parse(text));
  return found;
}

// The receiver off (positioning mode 5): the map at 0°, 0° and the tip
// "GPS未定位"; a press only changes the state.  Measuring without a point,
// Return acts on the button drawn selected: "暂停" pauses; "保存" with
// nothing to save neither saves nor moves the record on.
TEST(AreaKeys, ReceiverOff) {
  ScratchDir scratch("area_off_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  // A multi-system receiver keeps "off" across a boot (a GPS-only one is
  // started as GPS).
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=7\nMaxLevel=10\nGnssModule=2\nDeviceType=1\n");
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  ASSERT_TRUE(Shell("sed -i 's|</config>|\\t<System>\\n\\t\\t<GPSMode>5</GPSMode>\\n\\t</System>\\n</config>|' " +
                    config));
  const std::string off = std::string(kToMenu) + kMeasure + "wait 2000\nshot off\ntexts " + dir +
                          "/off.json\npress RETURN\nwait 2000\ntexts " + dir + "/pressed.json\npress RETURN\nwait 500\n"
                          "texts " + dir + "/paused.json\npress RIGHT\nwait 300\ntexts " + dir + "/on-save.json\n"
                          "press RETURN\nwait 500\ntexts " + dir + "/saved-nothing.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(off, dir, "off")), 0);
  ExpectGoldens(dir, "off", off);
  EXPECT_TRUE(Has(Texts(dir + "/off.json"), "GPS未定位"));
  const std::vector<std::string> pressed = Texts(dir + "/pressed.json");
  EXPECT_TRUE(Has(pressed, "暂停")) << "the state moved on";
  EXPECT_EQ(After(pressed, "面积"), "0.00 m²") << "no point without a fix";
  EXPECT_EQ(FocusedButton(dir + "/pressed.json"), "暂停") << "nothing to save: Return is on the pause button";
  EXPECT_EQ(FocusedButton(dir + "/paused.json"), "继续") << "Return paused, as the button drawn selected says";
  EXPECT_EQ(FocusedButton(dir + "/on-save.json"), "保存");
  const std::vector<std::string> savedNothing = Texts(dir + "/saved-nothing.json");
  EXPECT_EQ(FocusedButton(dir + "/saved-nothing.json"), "保存");
  EXPECT_TRUE(Has(savedNothing, "继续")) << "Save without a point moves nothing on";
  EXPECT_FALSE(Has(savedNothing, "___")) << "nor stops the record";
  EXPECT_TRUE(Records(root).empty()) << "nothing saved";
}

// In both languages: before Start the key drawn selected is Start; after
// the first point, Save; Save says in a box that the record was saved, by
// its name, and leaves Continue drawn selected; Left and Right move between
// the two keys and Return on Continue measures the record further.
struct KeysRun {
  const char* name;
  int language;  // 0 Chinese, 1 English
  const char* start;
  const char* save;
  const char* resume;
  const char* pause;
  const char* saidSaved;  // words of the saved box beside the name
};

void PrintTo(const KeysRun& run, std::ostream* os) { *os << run.name; }

class AreaSaveKeys : public testing::TestWithParam<KeysRun> {};

TEST_P(AreaSaveKeys, SaveSaysSoAndLeavesAKeySelected) {
  const KeysRun& run = GetParam();
  ScratchDir scratch(std::string("area_keys_") + run.name + "_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  programtest::UseLanguage(root, run.language);
  auto texts = [&](const std::string& name) { return "texts " + dir + "/" + name + ".json\n"; };
  const std::string script = std::string(kToMenu) + kMeasure + "wait 1000\nshot idle\n" + texts("idle") +
                             "press RETURN\nwait 1000\nshot first-point\n" + texts("first") +
                             "wait 20000\npress RETURN\nwait 1000\nshot saved\n" + texts("box") + kCloseBox +
                             "shot after-save\n" + texts("after") + "press RIGHT\nwait 300\n" + texts("right") +
                             "press LEFT\nwait 300\n" + texts("left") + "press RETURN\nwait 1000\n" +
                             texts("continued") + "press F7\n";
  ASSERT_EQ(RunKeys(dir, root, programtest::WithShots(script, dir, run.name)), 0);
  ExpectGoldens(dir, run.name, script);

  const std::vector<json> records = Records(root);
  ASSERT_EQ(records.size(), 1u);
  const std::string name = records[0]["name"];
  EXPECT_EQ(FocusedButton(dir + "/idle.json"), run.start);
  EXPECT_EQ(FocusedButton(dir + "/first.json"), run.save) << "a point to save";
  bool said = false;
  for (const std::string& t : Texts(dir + "/box.json"))
    said = said || (t.find(name) != std::string::npos && t.find(run.saidSaved) != std::string::npos);
  EXPECT_TRUE(said) << "the box names the record saved";
  const std::vector<std::string> after = Texts(dir + "/after.json");
  EXPECT_TRUE(Has(after, "___")) << "stopped";
  EXPECT_EQ(FocusedButton(dir + "/after.json"), run.resume);
  EXPECT_EQ(FocusedButton(dir + "/right.json"), run.save);
  EXPECT_EQ(FocusedButton(dir + "/left.json"), run.resume);
  EXPECT_TRUE(Has(Texts(dir + "/continued.json"), run.pause)) << "Return on Continue measures further";
}

INSTANTIATE_TEST_SUITE_P(Languages, AreaSaveKeys,
                         testing::Values(KeysRun{"keys-zh", 0, "开始", "保存", "继续", "暂停", "已保存"},
                                         KeysRun{"keys-en", 1, "Start", "Save", "Continue", "Pause", "was saved"}),
                         [](const testing::TestParamInfo<KeysRun>& info) { return std::string(info.param.language ? "en" : "zh"); });

// A save the store cannot write ("User.data"'s folder refuses the journal,
// immutable, which holds for root too) says "保存失败!" and keeps the
// record collecting; the same save succeeds once the folder is writable.
TEST(AreaKeys, RefusedSaveKeepsTheRecord) {
  ScratchDir scratch("area_refused_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(RunKeys(dir, root, Measure(10000)), 0);
  ASSERT_EQ(Records(root).size(), 1u);
  const std::string folder = root + "/ResidentFlash/UserData";
  if (!Shell("chattr +i " + folder + " 2>/dev/null")) GTEST_SKIP() << "chattr cannot lock a folder here";
  const std::string marker = dir + "/refused.json";
  const std::string script = std::string(kToMenu) + "wait 30000\n" + kMeasure +
                             "press RETURN\nwait 20000\npress RETURN\nwait 1000\n"
                             "shot refused\npress RETURN\nwait 300\ntexts " + marker + "\n"
                             "wait 60000\npress RETURN\nwait 1000\n" + kCloseBox + "texts " + dir + "/saved.json\npress F7\n";
  WriteTextFile(dir + "/keys.txt", programtest::WithShots(script, dir, "refused"));
  Child program;
  ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                             dir + "/keys.txt"},
                            {"ASAN_OPTIONS=detect_leaks=0"}));
  // The folder becomes writable once the refusal has been seen.
  const bool seen = WaitFor([&] { return std::filesystem::exists(marker); }, 200000);
  Shell("chattr -i " + folder);
  EXPECT_EQ(program.Wait(240000), 0);
  ASSERT_TRUE(seen);
  ExpectGoldens(dir, "refused", script);
  const std::vector<std::string> refused = Texts(marker);
  EXPECT_TRUE(Has(refused, "暂停")) << "still collecting after the refusal";
  EXPECT_FALSE(Has(refused, "___"));
  EXPECT_TRUE(Has(Texts(dir + "/saved.json"), "___")) << "stopped after the save that succeeded";
  EXPECT_EQ(Records(root).size(), 2u);

  // A delete the store refuses keeps its row (and the record).
  ASSERT_TRUE(Shell("chattr +i " + folder));
  const std::string del = std::string(kToMenu) + kRecords + "texts " + dir + "/before.json\n" + Menu(2) +
                          "press RETURN\nwait 500\ntexts " + dir + "/after.json\npress F7\n";
  const int status = RunKeys(dir, root, del);
  Shell("chattr -i " + folder);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Rows(dir + "/before.json").size(), 2u);
  EXPECT_EQ(Rows(dir + "/after.json"), Rows(dir + "/before.json"));
  EXPECT_EQ(Records(root).size(), 2u);
}

// A record of 50 000 points (the most one holds): viewed, continued — the
// tip "数据已满" blinks on and off with the accepted fixes and no point is
// added — and saved again whole.
TEST(AreaKeys, FullRecordContinuedAndSaved) {
  ScratchDir scratch("area_full_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(RunKeys(dir, root, Measure(5000)), 0);
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kData + "area_record.py " + DbPath(root) + " --make full 50000 >/dev/null"));
  // Loading and saving 50 000 points take a while behind the progress box.
  std::string script =
      std::string(kToMenu) + kRecords + Menu(1) + "wait 10000\ntexts " + dir + "/viewed.json\n" + Menu(2);
  for (int i = 0; i < 6; ++i) script += "wait 1000\ntexts " + dir + "/fix" + std::to_string(i) + ".json\n";
  script += "press RETURN\nwait 10000\n" + std::string(kCloseBox) + "texts " + dir + "/saved.json\npress F7\n";
  ASSERT_EQ(RunKeys(dir, root, script), 0);
  EXPECT_TRUE(Has(Texts(dir + "/viewed.json"), "___"));
  int shown = 0;
  for (int i = 0; i < 6; ++i) shown += Has(Texts(dir + "/fix" + std::to_string(i) + ".json"), "数据已满");
  EXPECT_GT(shown, 0) << "the tip shows while the list is full";
  EXPECT_LT(shown, 6) << "and blinks";
  EXPECT_TRUE(Has(Texts(dir + "/saved.json"), "___"));
  const std::vector<json> records = Records(root);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["name"], "full");
  EXPECT_EQ(records[0]["points"].size(), 50000u);
  EXPECT_EQ(records[0]["sections"].size(), 25u);
}

// The same keys in the desktop window (SDL2 under Xvfb, grabbed with
// ImageMagick) show the headless pictures: the area menu, the collection
// screen, its menu, the records list with a record and its menu.  Both runs
// stand on the manual clock after the first wait, so only the keys change
// the screen.  Skipped where Xvfb cannot start.
TEST(AreaKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("area_desktop_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(RunKeys(dir, root, Measure(10000)), 0);
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  const std::vector<programtest::WindowStep> steps = {{"menu", "press DOWN\npress DOWN\npress RIGHT\npress RETURN\n"},
               {"collect", "press RETURN\n"},
               {"collect-menu", "press F4\n"},
               {"records", "press F3\npress F3\npress DOWN\npress RETURN\n"},
               {"records-menu", "press F4\n"}};
  ASSERT_EQ(RunKeys(dir, root, programtest::StepsScript(steps, dir) + "press F7\n"), 0);
  programtest::ExpectWindowShowsSteps(steps, kBin, fresh, dir, kOutput, "area_desktop");
}

}  // namespace

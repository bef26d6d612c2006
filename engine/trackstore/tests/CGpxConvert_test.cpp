/*
 * CGpxConvert_test.cpp — the GPX converter: time texts, track import edge
 * cases, round trips of tracks and way points, files of the older layout
 * and in other encodings, what outside readers (xmllint with the GPX 1.1
 * schema, gpsbabel, GDAL) make of written files and what we make of
 * theirs, and hostile input.
 */
#include "sde/CGpxConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildPeak.h"
#include "TrackStoreFixture.h"
#include "platform/testing/HostileXml.h"

namespace {

using namespace trackstore_test;
using platform::testing::HaveTool;
using platform::testing::RunCommand;

// GPX 1.1 with the schema of the engine's extension values.
const std::string kSchema = std::string(CORVANE_DATA_DIR) + "/schema/gpx11-engine-ext.xsd";

// Takes the low 16 bits of each character and adds no byte order mark: the text must stay within
// U+FFFF, and a caller wanting a mark puts U+FEFF first, which comes out as FF FE.
std::string Utf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

// The body goes in as it is, without escaping, so that tests can also pass broken markup, control
// characters and character references.
std::string Gpx11(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         body + "</gpx>\n";
}

/* A comma-separated file as rows of fields (no quoted commas in the files read here). */
std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream row(line);
    std::string field;
    while (std::getline(row, field, ',')) fields.push_back(field);
    // getline reports no empty field after a final comma: "1,2," would give two fields instead of
    // three. Without this, a row whose last column is empty would look one column short.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// Common ground of the converter tests. The converter is one shared instance that keeps the result
// of its last import, so a test may find an earlier call's list where the next call failed. Tracks
// built by Fill stay in memory and are exported from there; Validate and Babel then have outside
// programs judge the written file.
class CGpxConvertTest : public TrackStoreTest {
 protected:
  sde::CGpxConvert* gpx() { return sde::CGpxConvert::GetInstance(); }
  /* A track held in memory at a path, freed with the test. */
  struct Held : CSTrack {
    ~Held() override { UnloadTrackData(); }
  };
  // The ASSERT in here ends Fill, not the calling test; a test goes on with an unfilled track if
  // the path is refused.
  static void Fill(CSTrack& t, const std::wstring& path, const std::wstring& name, const std::vector<tagSTrackPoint>& pts,
                   uint32_t color = 0x00FF00, bool visible = false) {
    ASSERT_TRUE(t.SetFullPath(path.c_str()));
    for (const tagSTrackPoint& p : pts) {
      // Each point gets a block of its own from the engine heap, because the track's list holds
      // pointers and the track unloads its data when Held is destroyed.
      auto* q = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
      *q = p;
      t.GetTrackPointOriginal()->push_back(q);
    }
    tagSTrackInfo* info = t.GetTrackInfo();
    // The name field has 64 units, so a longer name is cut to 63 and a terminator.
    sde::WideToField(name, info->name, 64);
    info->color = color;
    info->visible = visible ? 1 : 0;
  }
  void Validate(const std::string& rel) {
    // Without xmllint the check is left out silently, and the rest of the test still counts.
    if (!HaveTool("xmllint")) return;
    std::string out;
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" + device_.Host(rel) + "'", &out), 0)
        << rel << ": " << out.substr(0, 2000);
  }
  /* gpsbabel's reading of a GPX file as lines "lat,lon,ele,time,name". */
  std::vector<std::string> Babel(const std::string& rel, const char* kind) {
    std::string out;
    // Each call writes the same file again, so the rows must be taken from the returned lines and
    // not from the file later.
    const std::string csv = device_.base() + "/babel.csv";
    // The option utc=0 has gpsbabel print times in UTC, which makes them comparable with
    // GetFormatTime on a machine in any time zone.
    EXPECT_EQ(RunCommand(std::string("gpsbabel ") + kind + " -i gpx -f '" + device_.Host(rel) +
                             "' -o unicsv,utc=0 -F '" + csv + "'",
                         &out),
              0)
        << out;
    std::ifstream in(csv);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The change covers the whole line, so a slash in a name column becomes a hyphen as well.
      for (char& c : line) c = c == '/' ? '-' : c;  // its dates are YYYY/MM/DD
      lines.push_back(line);
    }
    return lines;
  }
};

TEST(GpxTimeTest, TimeTextsAndTheirZones) {
  // The offset is subtracted to reach UTC: 07:08:09+08:00 is 23:08:09 of the day before, and
  // -05:30 gives 12:38:09. Fractions are dropped, and a text without a zone is taken as UTC. The
  // last accepted second is 4294967295, the largest value of 32 unsigned bits; one second more is
  // refused, as are a 29 February outside a leap year, month 13, hour 24 and a date without a
  // time.
  struct Case {
    const char* text;
    bool ok;
    const char* utc;  // as written back
  } cases[] = {
      {"2012-05-06T07:08:09Z", true, "2012-05-06T07:08:09Z"},
      {"2012-05-06T07:08:09.750+08:00", true, "2012-05-05T23:08:09Z"},
      {"2012-05-06T07:08:09-05:30", true, "2012-05-06T12:38:09Z"},
      {"2012-05-06T07:08:09+0800", true, "2012-05-05T23:08:09Z"},
      {"2012-05-06T07:08:09", true, "2012-05-06T07:08:09Z"},
      {"2012-05-06 07:08:09", true, "2012-05-06T07:08:09Z"},
      {"2012-02-29T00:00:00Z", true, "2012-02-29T00:00:00Z"},
      {"2106-02-07T06:28:15Z", true, "2106-02-07T06:28:15Z"},
      {"2013-02-29T00:00:00Z", false, nullptr},
      {"2012-13-01T00:00:00Z", false, nullptr},
      {"2012-05-06T24:00:00Z", false, nullptr},
      {"1969-12-31T23:59:59Z", false, nullptr},
      {"2106-02-07T06:28:16Z", false, nullptr},
      {"2012-05-06", false, nullptr},
      {"yesterday at noon, roughly", false, nullptr},
  };
  for (const auto& c : cases) {
    // Set to a value that is neither 0 nor a result, so the check below shows that a refused text
    // really resets it to 0.
    uint32_t t = 12345;
    EXPECT_EQ(sde::GetUtcTimeBaseFormatTime(c.text, t), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(t, 0u) << c.text;
      continue;
    }
    char back[32];
    sde::GetFormatTime(t, back);
    EXPECT_STREQ(back, c.utc) << c.text;
  }
  // Zero is formatted like other values here; leaving out the time of a point without one is the
  // export's task.
  char zero[32];
  sde::GetFormatTime(0, zero);
  EXPECT_STREQ(zero, "1970-01-01T00:00:00Z");
}

TEST_F(CGpxConvertTest, ImportNamesAndCoordinates) {
  CSTrackManager* m = Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // Four points, two of them usable. The first has more digits than the store keeps and a time
  // with a fraction and an offset; the second has no lat; the third has a longitude too large for
  // a double; the fourth has a height but no time.
  device_.Put("SDMMC/in/Hike.gpx",
              Gpx11("<trk><trkseg><trkpt lat=\"39.1234567\" lon=\"-0.000019\"><time>2012-05-06T07:08:09.750+08:00</time>"
                    "</trkpt><trkpt lon=\"1\"/><trkpt lat=\"39.2\" lon=\"1e400\"/><trkpt lat=\"39.3\" lon=\"116.3\">"
                    "<ele>55.5</ele></trkpt></trkseg></trk>"));
  // With no target folder the track joins the saved tracks. The file holds no name, so the track
  // takes the stem of the GPX file, "Hike".
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/Hike.gpx", nullptr, false));
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/Hike.gpx", nullptr, false));  // "Hike" is a saved track now
  ASSERT_EQ(m->GetTrackCount(), 1u);
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/Track/Achieve/Hike.trk", info, pts));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"Hike");
  // 65280 is 0x00FF00, the colour a track gets when its file gives none.
  EXPECT_EQ(info.color, 65280u);
  ASSERT_EQ(pts.size(), 2u);  // without lat, and beyond any longitude: skipped
  // The expected value is built by the same multiplication as the stored one, so exact comparison
  // works. It also shows that digits are cut: 39.1234567 becomes 3912345 units, where rounding
  // would give 3912346.
  EXPECT_EQ(pts[0].y, 3912345 * 0.00001);
  // -0.000019 degree is -1.9 units and is cut toward zero to -1, not down to -2.
  EXPECT_EQ(pts[0].x, -1 * 0.00001);
  char t[32];
  sde::GetFormatTime(pts[0].time, t);
  EXPECT_STREQ(t, "2012-05-05T23:08:09Z");
  EXPECT_EQ(pts[1].height, 55.5f);
  char** list = nullptr;
  uint32_t count = 0;
  // The list belongs to the converter and names the files its last successful import wrote.
  gpx()->GpxToTrackGetFileList(list, count);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0], "\\SDMMC/Track/Achieve/Hike.trk");

  // Into a folder: the track's own name gives the file; several tracks of
  // one file never share one.
  device_.Put("SDMMC/in/x.gpx", Gpx11("<trk><name>a:b</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"
                                      "<trk><name>a:b</name><trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>"
                                      "<trk><name>../../up</name></trk>"));
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/x.gpx", L"\\SDMMC/out", false));
  // The third track has no points at all and still gets a file. Its name "../../up" loses its
  // separators and leading dots, so it cannot leave the folder.
  EXPECT_EQ(FilesIn("SDMMC/out"), (std::vector<std::string>{"_.._up.trk", "a_b.trk", "a_b_2.trk"}));
  // The suffix belongs to the file alone: the name inside the second track is still "a:b".
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/a_b_2.trk", info, pts));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"a:b");
  EXPECT_EQ(pts[0].y, 300000 * 0.00001);
  EXPECT_EQ(m->GetTrackCount(), 1u);  // not added to the list
  // An import into a folder may replace its own files, unlike the import among the saved tracks
  // above, which refuses a name that is taken.
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/x.gpx", L"\\SDMMC/out", false));  // written again

  // Refused names of GPX files, and a file of way points only.
  device_.Put("SDMMC/in/a.gp", Gpx11("<trk/>"));
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/a.gp", L"\\SDMMC/out", false));
  EXPECT_FALSE(gpx()->GpxToTrack(L"x.gpx", L"\\SDMMC/out", false));
  device_.Put("SDMMC/in/wpts.gpx", Gpx11("<wpt lat=\"1\" lon=\"2\"/>"));
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/wpts.gpx", L"\\SDMMC/out", false));
  gpx()->GpxToTrackGetFileList(list, count);
  // Three failed imports lie between; none of them cleared the list of the three tracks.
  EXPECT_EQ(count, 3u);  // the previous import's list
}

TEST_F(CGpxConvertTest, TracksRoundTripThroughGpx) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  std::filesystem::create_directories(device_.Host("SDMMC/back"));
  // The points changed below are one special case each, the others stay plain, so a failure's
  // index tells which value got lost.
  std::vector<tagSTrackPoint> pts = Line(40);
  pts[3].keyPointId = 7;
  sde::WideToField(L"\x5C71\x9876<&>", pts[3].keyPointInfo, 8);
  pts[4].keyPointId = 9;  // without label
  pts[5].height = -12.25f;
  // A third has no short decimal form. It comes back equal only if the file carries enough digits
  // to restore the double.
  pts[6].speed = 1.0 / 3.0;
  // A time of 0 means that the point has none; it must come back as 0 without a time element that
  // claims 1970.
  pts[7].time = 0;
  pts[8].x = 17999999 * 0.00001;  // as an import stores it
  pts[8].y = -8999999 * 0.00001;
  Held t;
  // The name needs escaping in XML and holds characters a file name cannot take, so the file's
  // name and the track's name must differ afterwards.
  Fill(t, L"\\SDMMC/t.trk", L"\x5C71\x8DEF & <walk>", pts, 0x123456, true);
  ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  // The expected name in UTF-8: E5 B1 B1 is U+5C71 and E8 B7 AF is U+8DEF, and both angle brackets
  // have become underscores.
  const std::string file = "SDMMC/gpx/\xE5\xB1\xB1\xE8\xB7\xAF & _walk_.gpx";
  ASSERT_TRUE(device_.Exists(file));
  Validate(file);
  ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide("\\" + file).c_str(), L"\\SDMMC/back", false));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> back;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/back/\x5C71\x8DEF & _walk_.trk", info, back));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"\x5C71\x8DEF & <walk>");
  EXPECT_EQ(info.color, 0x123456u);
  EXPECT_EQ(info.visible, 1u);
  // An ASSERT, because the loop below indexes back by the length of pts.
  ASSERT_EQ(back.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // Exact comparison is possible because the coordinates lie on the 1e-5 degree grid, so the
    // import's cutting takes nothing away.
    EXPECT_EQ(back[i].x, pts[i].x) << i;
    EXPECT_EQ(back[i].y, pts[i].y) << i;
    EXPECT_EQ(back[i].time, pts[i].time) << i;
    EXPECT_EQ(back[i].height, pts[i].height) << i;
    EXPECT_EQ(back[i].speed, pts[i].speed) << i;
    EXPECT_EQ(back[i].keyPointId, pts[i].keyPointId) << i;
    EXPECT_EQ(sde::FieldToWide(back[i].keyPointInfo, 8), sde::FieldToWide(pts[i].keyPointInfo, 8)) << i;
  }
}

TEST_F(CGpxConvertTest, WrittenFilesValidateAndOutsideReadersAgree) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  Held empty, big, second;
  // A track without points must still give a document the schema accepts, with its head values in
  // place.
  Fill(empty, L"\\SDMMC/e.trk", L"Empty", {});
  ASSERT_TRUE(gpx()->TrackToGpx(&empty, L"\\SDMMC/gpx"));
  Validate("SDMMC/gpx/Empty.gpx");
  const std::vector<tagSTrackPoint> many = Line(50000);
  Fill(big, L"\\SDMMC/b.trk", L"Big", many);
  ASSERT_TRUE(gpx()->TrackToGpx(&big, L"\\SDMMC/gpx"));
  Validate("SDMMC/gpx/Big.gpx");
  // The extension values are checked too: one out of its type fails.
  if (HaveTool("xmllint")) {
    std::string doc = device_.Read("SDMMC/gpx/Empty.gpx");
    // The tag is 17 characters long, so at + 17 is the position of the 0 itself. It is replaced by
    // "no", which must make xmllint fail; this proves that the schema looks into the extensions
    // and does not skip them.
    const size_t at = doc.find("<vx:DisplayOrNot>0<");
    ASSERT_NE(at, std::string::npos);
    device_.Put("SDMMC/bad.gpx", doc.replace(at + 17, 1, "no"));
    EXPECT_NE(RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" + device_.Host("SDMMC/bad.gpx") + "'"), 0);
  }

  // Two track files into one document.
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/one.trk", L"One", Line(3)));
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/two.trk", L"\x4E8C", Line(4, 8.5, 46.5)));
  // The missing file stands between two good ones, to show that it is passed over without ending
  // the export or losing the track after it.
  const char* paths[] = {"\\SDMMC/one.trk", "\\SDMMC/missing.trk", "\\SDMMC/two.trk"};
  ASSERT_TRUE(gpx()->TrackToGpx(paths, 3, "\\SDMMC\\gpx\\both.gpx"));
  Validate("SDMMC/gpx/both.gpx");
  const char* none[] = {"\\SDMMC/missing.trk"};
  // With no readable track at all the export fails, and no empty document may be left behind.
  EXPECT_FALSE(gpx()->TrackToGpx(none, 1, "\\SDMMC\\gpx\\none.gpx"));
  EXPECT_FALSE(device_.Exists("SDMMC/gpx/none.gpx"));

  // The schema checks above have already run at this point; the skip only reports that the
  // comparison with other readers is missing.
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel not installed";
  const std::vector<std::string> rows = Babel("SDMMC/gpx/Big.gpx", "-t");
  ASSERT_EQ(rows.size(), many.size() + 1);  // a header line
  // Steps of 997 pick 51 of the 50000 points, spread from the start to near the end, so a drift or
  // a lost point in the middle shows without comparing them all.
  for (size_t i = 0; i < many.size(); i += 997) {
    std::istringstream row(rows[i + 1]);
    // The columns are read in the order of gpsbabel's header: number, latitude, longitude,
    // altitude, date, time.
    std::string no, lat, lon, alt, date, time;
    std::getline(row, no, ',');
    std::getline(row, lat, ',');
    std::getline(row, lon, ',');
    std::getline(row, alt, ',');
    std::getline(row, date, ',');
    std::getline(row, time, ',');
    // The tolerance is a tenth of the store's 1e-5 degree unit, enough for the rounding of the
    // printed digits but not for a shift by one unit.
    EXPECT_NEAR(std::stod(lat), many[i].y, 1e-6) << i;
    EXPECT_NEAR(std::stod(lon), many[i].x, 1e-6) << i;
    EXPECT_NEAR(std::stod(alt), many[i].height, 1e-3) << i;
    char t[32];
    sde::GetFormatTime(many[i].time, t);
    EXPECT_EQ(date + "T" + time + "Z", t) << i;
  }
  // Three points of the first track, four of the second and the header line.
  EXPECT_EQ(Babel("SDMMC/gpx/both.gpx", "-t").size(), 3u + 4u + 1u);

  // A plain return instead of a skip: the gpsbabel comparison has passed by now and should be
  // reported as such.
  if (!HaveTool("ogrinfo") || !HaveTool("ogr2ogr")) return;
  std::string out;
  // GDAL's GPX driver: every point of the big track, its position, height and time.
  const std::string csv = device_.base() + "/gdal.csv";
  // GEOMETRY=AS_XY puts the position first, so the columns are x, y, ele and time; longitude comes
  // before latitude, the other way round than in gpsbabel's rows.
  ASSERT_EQ(RunCommand("ogr2ogr -f CSV '" + csv + "' '" + device_.Host("SDMMC/gpx/Big.gpx") +
                           "' track_points -lco GEOMETRY=AS_XY -select ele,time",
                       &out),
            0)
      << out;
  const std::vector<std::vector<std::string>> gdal = CsvRows(csv);
  ASSERT_EQ(gdal.size(), many.size() + 1);
  for (size_t i = 0; i < many.size(); i += 499) {
    const std::vector<std::string>& r = gdal[i + 1];
    // Without all four columns the accesses below would reach past the row, hence the ASSERT.
    ASSERT_EQ(r.size(), 4u) << i;
    EXPECT_NEAR(std::stod(r[0]), many[i].x, 1e-6) << i;
    EXPECT_NEAR(std::stod(r[1]), many[i].y, 1e-6) << i;
    EXPECT_NEAR(std::stod(r[2]), many[i].height, 1e-3) << i;
    char t[32];
    sde::GetFormatTime(many[i].time, t);
    std::string when = r[3];  // "YYYY/MM/DD hh:mm:ss+00"
    for (char& c : when) c = c == '/' ? '-' : c == ' ' ? 'T' : c;
    // The first 19 characters are the date, the T and the time; the "+00" behind them is replaced
    // by the Z that GetFormatTime writes.
    EXPECT_EQ(when.substr(0, 19) + "Z", t) << i;
  }
  ASSERT_EQ(RunCommand("ogrinfo -ro -so '" + device_.Host("SDMMC/gpx/both.gpx") + "' track_points", &out), 0) << out;
  // 3 + 4 points; the tracks layer below must count 2, so the two files were not merged into one
  // track.
  EXPECT_NE(out.find("Feature Count: 7"), std::string::npos) << out;
  ASSERT_EQ(RunCommand("ogrinfo -ro -so '" + device_.Host("SDMMC/gpx/both.gpx") + "' tracks", &out), 0) << out;
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
}

// Here a namespace-aware Python reader looks up the extension values. It goes by the namespace's
// URI, so the prefix chosen in the file plays no part.
TEST_F(CGpxConvertTest, ExtensionValuesReadBackByNamespace) {
  if (RunCommand("/usr/bin/python3 -c 'import gpxpy'") != 0) GTEST_SKIP() << "python3-gpxpy not installed";
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  std::vector<tagSTrackPoint> pts = Line(2);
  pts[1].keyPointId = 42;
  sde::WideToField(L"\x5C71\x9876", pts[1].keyPointInfo, 8);
  Held t;
  Fill(t, L"\\SDMMC/t.trk", L"K", pts, 0x0000FF, true);
  ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  char tel[] = "+41 1";
  // The address is null while the telephone number is given, to check that an absent text leaves
  // no element at all.
  sde::WayPoint w[] = {{951234, 4712345, 0, 0, nullptr, 12, 7, tel, nullptr}};
  const sde::WayPoint* array = w;
  ASSERT_EQ(gpx()->WayPointToGpx(array, 1, "\\SDMMC\\gpx\\w.gpx"), sde::WPT_OK);
  // The script stands between double quotes on the shell's command line, so it may use single
  // quotes only. ext() walks through nested elements too and keeps those of the engine's
  // namespace, keyed by local name.
  const std::string script =
      "import gpxpy, sys\n"
      "ns = '{urn:x-valdrin:gpx-ext:1}'\n"
      "def ext(es):\n"
      "  out = {}\n"
      "  for e in es:\n"
      "    for x in [e] + list(e.iter()):\n"
      "      if x.tag.startswith(ns): out[x.tag[len(ns):]] = (x.text or '').strip()\n"
      "  return out\n"
      "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
      "t = g.tracks[0]\n"
      "h = ext(t.extensions)\n"
      "p = ext(t.segments[0].points[1].extensions)\n"
      "print(h['DisplayColor'], h['DisplayOrNot'], p['speed'], p['KeyPointId'], p['KeyPointInfo'])\n"
      "w = gpxpy.parse(open(sys.argv[2], encoding='utf-8')).waypoints[0]\n"
      "e = ext(w.extensions)\n"
      "print(e['icon'], e['linkId'], e['tel'], 'addr' in e)\n";
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + device_.Host("SDMMC/gpx/K.gpx") + "' '" +
                           device_.Host("SDMMC/gpx/w.gpx") + "'",
                       &out),
            0)
      << out;
  // First line: colour 0x0000FF as 255, the visible flag, the speed from Line, the point's id 42
  // and its label. Second line: icon, linkId and tel of the way point, then False because no addr
  // was written.
  EXPECT_EQ(out, "255 1 2.5 42 \xE5\xB1\xB1\xE9\xA1\xB6\n12 7 +41 1 False\n");
}

TEST_F(CGpxConvertTest, GpxOfOtherProgramsImports) {
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel not installed";
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // gpsbabel's own GPX 1.0 and 1.1 output of a track with times, heights and
  // segments, beside a way point and a route, and a foreign extension.
  device_.Put("src.gpx",
              Gpx11("<metadata><name>m</name></metadata><wpt lat=\"47.2\" lon=\"9.6\"><name>W</name></wpt>"
                    "<rte><rtept lat=\"47.3\" lon=\"9.7\"/></rte><trk><name>T</name>"
                    "<extensions><x:c xmlns:x=\"urn:other\">1</x:c></extensions><trkseg>"
                    "<trkpt lat=\"47.123456\" lon=\"9.5123456\"><ele>455.5</ele><time>2020-01-02T03:04:05Z</time></trkpt>"
                    "<trkpt lat=\"47.123556\" lon=\"9.5124456\"><ele>456</ele><time>2020-01-02T03:04:06Z</time></trkpt>"
                    "</trkseg><trkseg><trkpt lat=\"47.2\" lon=\"9.6\"><time>2020-01-02T04:00:00Z</time></trkpt></trkseg>"
                    "</trk>"));
  // Both versions write into the same folder, so the second round replaces T.trk of the first.
  for (const char* ver : {"1.0", "1.1"}) {
    const std::string rel = std::string("SDMMC/in/babel") + ver + ".gpx";
    std::filesystem::create_directories(device_.Host("SDMMC/in"));
    std::string out;
    ASSERT_EQ(RunCommand("gpsbabel -i gpx -f '" + device_.base() + "/root/src.gpx' -o gpx,gpxver=" + ver + " -F '" +
                             device_.Host(rel) + "'",
                         &out),
              0)
        << out;
    ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide("\\" + rel).c_str(), L"\\SDMMC/out", false)) << ver;
    tagSTrackInfo info;
    std::vector<tagSTrackPoint> pts;
    ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/T.trk", info, pts));
    const std::vector<std::string> rows = Babel(rel, "-t");
    // The header line is subtracted. gpsbabel's own count is the yardstick, which also shows that
    // the way point and the route did not become track points.
    ASSERT_EQ(pts.size(), rows.size() - 1) << ver;
    // 47.123456 is cut to 4712345 units and 9.5123456 to 951234.
    EXPECT_EQ(pts[0].y, 4712345 * 0.00001);
    EXPECT_EQ(pts[0].x, 951234 * 0.00001);
    EXPECT_EQ(pts[0].height, 455.5f);
    char t[32];
    // Point 2 is the first of the second segment: the segments follow each other in one list of
    // points.
    sde::GetFormatTime(pts[2].time, t);
    EXPECT_STREQ(t, "2020-01-02T04:00:00Z");
  }
}

// Files of other programs made from real data: a walk recorded as NMEA,
// converted by gpsbabel, and the ways of the OpenStreetMap extract written
// by GDAL as one track each.  Every imported point is the reference reader's
// point, cut to the 1e-5 degree grid the store keeps.
TEST_F(CGpxConvertTest, GpxMadeFromNmeaAndOsmDataImports) {
  if (!HaveTool("gpsbabel") || !HaveTool("ogr2ogr")) GTEST_SKIP() << "gpsbabel or ogr2ogr not installed";
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/in"));
  std::filesystem::create_directories(device_.Host("SDMMC/walk"));
  std::filesystem::create_directories(device_.Host("SDMMC/ways"));
  const std::string src = CORVANE_SOURCE_DIR;
  std::string out;
  ASSERT_EQ(RunCommand("gpsbabel -i nmea -f '" + src + "/program/shell/tests/data/alarm_walk.nmea' -o gpx -F '" +
                           device_.Host("SDMMC/in/walk.gpx") + "'",
                       &out),
            0)
      << out;
  // The SQL picks the named primary roads, and FORCE_GPX_TRACK has GDAL write lines as tracks
  // instead of routes.
  ASSERT_EQ(RunCommand("ogr2ogr -f GPX '" + device_.Host("SDMMC/in/ways.gpx") + "' '" + std::string(CORVANE_DATA_DIR) +
                           "/osm/liechtenstein-2013-08-03.osm.pbf' -sql \"SELECT name FROM lines WHERE "
                           "highway = 'primary' AND name IS NOT NULL\" -lco FORCE_GPX_TRACK=YES -nlt MULTILINESTRING",
                       &out),
            0)
      << out;

  // A minimum number of tracks for each file keeps the comparison below from passing on an import
  // that found almost nothing.
  struct Case {
    const char* file;
    const wchar_t* folder;
    size_t minTracks;
  } cases[] = {{"SDMMC/in/walk.gpx", L"\\SDMMC/walk", 1}, {"SDMMC/in/ways.gpx", L"\\SDMMC/ways", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide(std::string("\\") + c.file).c_str(), c.folder, false));
    char** paths = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(gpx()->GpxToTrackGetFileList(paths, count));
    ASSERT_GE(count, c.minTracks);
    // gpsbabel's points in document order, tracks one after the other.
    const std::vector<std::string> rows = Babel(c.file, "-t");
    ASSERT_FALSE(rows.empty());
    const std::string header = rows[0];
    EXPECT_EQ(header.rfind("No,Latitude,Longitude", 0), 0u) << header;
    // Runs on across the files and starts behind the header, since gpsbabel lists the points of
    // the tracks one after the other in a single table.
    size_t row = 1;
    std::vector<std::string> files;
    // The paths are copied into strings of the test, so the loop does not depend on the
    // converter's own list.
    for (uint32_t k = 0; k < count; ++k) files.push_back(paths[k]);
    for (const std::string& f : files) {
      tagSTrackInfo info;
      std::vector<tagSTrackPoint> pts;
      ASSERT_TRUE(ReadTrack(sde::Utf8ToWide(f), info, pts)) << f;
      for (const tagSTrackPoint& p : pts) {
        ASSERT_LT(row, rows.size()) << f;
        std::istringstream r(rows[row++]);
        std::string no, lat, lon;
        std::getline(r, no, ',');
        std::getline(r, lat, ',');
        std::getline(r, lon, ',');
        // Cutting can move a coordinate by almost one unit of 1e-5 degree; the tenth on top covers
        // the rounding of gpsbabel's printed digits.
        EXPECT_NEAR(p.y, std::stod(lat), 1.1e-5) << f;
        EXPECT_NEAR(p.x, std::stod(lon), 1.1e-5) << f;
      }
    }
    // The ASSERT_LT in the loop catches tracks with too many points, and this one catches points
    // that were lost.
    EXPECT_EQ(row, rows.size()) << "points gpsbabel reads that no track holds";
  }
}

TEST_F(CGpxConvertTest, GpxOfTheTrackRecordingLibraryImports) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // Opened as binary so the bytes reach the importer unchanged, line ends included.
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tracks/tests/data/three_points.gpx", std::ios::binary);
  device_.Put("SDMMC/in/three.gpx", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/three.gpx", L"\\SDMMC/out", false));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/Walk.trk", info, pts));
  EXPECT_EQ(info.color, 65280u);  // its head values are in a namespace of its own
  ASSERT_EQ(pts.size(), 3u);
  // Whole units times 0.00001 again, to match the stored double exactly.
  EXPECT_EQ(pts[0].y, 2254321 * 0.00001);
  EXPECT_EQ(pts[0].x, 11405432 * 0.00001);
  EXPECT_EQ(pts[0].height, 12.0f);
  EXPECT_EQ(pts[1].time, 0u);
  EXPECT_EQ(pts[2].height, -3.25f);
  char t[32];
  sde::GetFormatTime(pts[2].time, t);
  EXPECT_STREQ(t, "2014-05-01T08:30:35Z");
}

TEST_F(CGpxConvertTest, FilesOfTheOlderLayoutAndOtherEncodingsRead) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // GPX 1.0, un-namespaced extensions, a label in code page 936, a GPX 1.0
  // speed.
  device_.Put("SDMMC/in/old.gpx",
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<gpx version=\"1.0\" creator=\"x\" "
              "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><name>Old</name><extensions><TrackExtension>"
              "<DisplayColor>255xyz</DisplayColor><DisplayOrNot>1</DisplayOrNot></TrackExtension></extensions><trkseg>"
              "<trkpt lat=\"1\" lon=\"2\"><ele>3.000000</ele><time>2012-05-06T07:08:09Z</time><extensions>"
              "<speed>4.500000</speed><KeyPointId>65537</KeyPointId><KeyPointInfo>\xC9\xBD\xB6\xA5</KeyPointInfo>"
              "</extensions></trkpt><trkpt lat=\"1\" lon=\"2.1\"><speed>7.25</speed><magvar>12.5</magvar></trkpt>"
              "</trkseg></trk></gpx>");
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/old.gpx", L"\\SDMMC/out", false));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/Old.trk", info, pts));
  // The text is "255xyz": the number at its start counts and the rest is ignored.
  EXPECT_EQ(info.color, 255u);
  EXPECT_EQ(info.visible, 1u);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0].speed, 4.5);
  // The file says 65537, which is 0x10001; the point keeps the low 16 bits, so 1 remains.
  EXPECT_EQ(pts[0].keyPointId, 1u);
  // The label's four bytes are no UTF-8 although the file declares it; they are read as two
  // characters of code page 936.
  EXPECT_EQ(sde::FieldToWide(pts[0].keyPointInfo, 8), L"\x5C71\x9876");
  // In GPX 1.0 speed stands directly in the trkpt and not among the extensions; both places are
  // read.
  EXPECT_EQ(pts[1].speed, 7.25);
  EXPECT_EQ(pts[1].magvar, 12.5f);

  struct Case {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF<gpx><trk><name>\xE5\xB1\xB1</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>"},
      {"GB2312 declared", "<?xml version='1.0' encoding='GB2312'?><gpx><trk><name>\xC9\xBD</name><trkseg>"
                          "<trkpt lat='1' lon='2'/></trkseg></trk></gpx>"},
      {"UTF-16 by its mark", Utf16Le(L"\xFEFF<gpx><trk><name>\x5C71</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>")},
  };
  for (const Case& c : cases) {
    // The folder is emptied for each case, since the three files give the same track name and a
    // leftover would hide a failed import.
    std::filesystem::remove_all(device_.Host("SDMMC/out"));
    std::filesystem::create_directories(device_.Host("SDMMC/out"));
    device_.Put("SDMMC/in/enc.gpx", c.bytes);
    ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/enc.gpx", L"\\SDMMC/out", false)) << c.legend;
    ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/\x5C71.trk", info, pts)) << c.legend;
    EXPECT_EQ(pts.size(), 1u) << c.legend;
  }

  // Names in bytes of an encoding the file does not declare: code page 936
  // or Windows-1252 as the whole file reads (platform/UndeclaredText.h);
  // never U+FFFD, and a save and reload keep the name (the track reader's
  // rule).
  const struct {
    const char* legend;
    std::string bytes;
    std::wstring name;
  } undeclared[] = {
      {"code page 936", "\xC9\xBD\xB6\xA5", L"\x5C71\x9876"},
      {"code page 936 place", "\xB1\xB1\xBE\xA9\xCE\xF7\xC9\xBD", L"\x5317\x4EAC\x897F\x5C71"},
      {"odd 0x8C bytes", "Walk" + std::string(19, '\x8C'), L"Walk" + std::wstring(19, L'\x152')},
      {"accents before ASCII letters", "V\xE9zelay / Z\xFCrich", L"V\xE9zelay / Z\xFCrich"},
      {"umlaut before an ASCII letter", "K\xF6ln", L"K\xF6ln"},
      {"accent at the end", "Caf\xE9", L"Caf\xE9"},
      {"Latin-1 letters side by side", "Gr\xF6\xDF" "e Runde", L"Gr\xF6\xDF" L"e Runde"},
      {"Latin-1 \"Esta\xC3\xA7\xC3\xA3o\"", "Esta\xE7\xE3o", L"Esta\xE7\xE3o"},
      {"Latin-1 \"A\xC3\xB1\xC3\xB3n\"", "A\xF1\xF3n", L"A\xF1\xF3n"},
      {"Latin-1 \"cr\xC3\xA9\xC3\xA9" "e\"", "cr\xE9\xE9" "e", L"cr\xE9\xE9" L"e"},
      {"GBK beyond GB2312", "\xC5_\xB1\xB1", L"\x81FA\x5317"},
      {"one pair after a letter, the file's other text Latin-1",
       "A\xF1\xF3</name><desc>Gr\xF6\xDF" "e Runde</desc><name>", L"A\xF1\xF3"},
  };
  // Each name makes the trip twice: imported from the undeclared bytes and compared, then exported
  // and imported again. The last case closes the name element inside its own text to bring in a
  // desc, so that other text of the file takes part in choosing the encoding.
  for (const auto& c : undeclared) {
    std::filesystem::remove_all(device_.Host("SDMMC/out"));
    std::filesystem::create_directories(device_.Host("SDMMC/out"));
    device_.Put("SDMMC/in/enc.gpx",
                "<gpx><trk><name>" + c.bytes + "</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>");
    ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/enc.gpx", L"\\SDMMC/out", false)) << c.legend;
    const std::vector<std::string> files = FilesIn("SDMMC/out");
    // One file is expected, and its name is taken from the folder because the stem can differ from
    // the name, such as where a slash became an underscore.
    ASSERT_EQ(files.size(), 1u) << c.legend;
    ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/" + sde::Utf8ToWide(files[0]), info, pts)) << c.legend;
    EXPECT_EQ(sde::FieldToWide(info.name, 64), c.name) << c.legend;
    // Saved (as UTF-8) and read again.
    std::filesystem::remove_all(device_.Host("SDMMC/again"));
    std::filesystem::create_directories(device_.Host("SDMMC/again"));
    // Declared inside the loop so that the points of one case are unloaded before the next.
    Held t;
    Fill(t, L"\\SDMMC/t.trk", sde::FieldToWide(info.name, 64), pts, 0, true);
    ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/again")) << c.legend;
    const std::vector<std::string> saved = FilesIn("SDMMC/again");
    ASSERT_EQ(saved.size(), 1u) << c.legend;
    // Emptied again before the second import; otherwise the file of the first could be read and
    // the check would prove nothing.
    std::filesystem::remove_all(device_.Host("SDMMC/out"));
    std::filesystem::create_directories(device_.Host("SDMMC/out"));
    ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide("\\SDMMC/again/" + saved[0]).c_str(), L"\\SDMMC/out", false))
        << c.legend;
    ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/" + sde::Utf8ToWide(FilesIn("SDMMC/out")[0]), info, pts)) << c.legend;
    EXPECT_EQ(sde::FieldToWide(info.name, 64), c.name) << c.legend << ", after a save";
  }
}

// Files are decoded a piece of 64 KiB at a time: a character cut by a
// piece's end, in every multi-unit encoding, reads whole; points are read
// one by one, each to its own track, and only those of a trkseg of a trk.
TEST_F(CGpxConvertTest, CharactersAcrossDecodingPiecesAndPointsByTrack) {
  Start();
  // The literal holds the first character as one wchar_t, which takes a wchar_t of 32 bits; utf16
  // below splits it into a pair.
  const std::wstring name = L"\x1F600\x5C71";  // a pair in UTF-16, four bytes in GB18030
  // The document: the first track's name starts at `at` bytes, set so its
  // first character spans the end of the first piece.
  auto document = [](size_t pad, const std::string& nameText) {
    // The padding sits in a comment, where it shifts the name without adding data. The points at 9
    // and 8 degrees stand in an extensions element and directly in gpx, so neither belongs to a
    // track; the one with the prefix g: lies in a trkseg and counts.
    return "<gpx><!--" + std::string(pad, 'x') + "--><trk><name>" + nameText +
           "</name><trkseg><trkpt lat='1' lon='2'/><g:trkpt lat='1.5' lon='2'/></trkseg><trkseg>"
           "<trkpt lat='3' lon='4'><extensions><KeyPointId>7</KeyPointId><KeyPointInfo>K</KeyPointInfo>"
           "</extensions></trkpt></trkseg><extensions><trkpt lat='9' lon='9'/></extensions></trk>"
           "<trk><name>B</name><trkseg><trkpt lat='5' lon='6'/></trkseg></trk><trkpt lat='8' lon='8'/></gpx>";
  };
  auto utf16 = [](const std::string& ascii, const std::wstring& wide, bool be) {
    std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](uint32_t u) {
      out += static_cast<char>(be ? u >> 8 : u & 0xFF);
      out += static_cast<char>(be ? u & 0xFF : u >> 8);
    };
    // A byte 01 in the text marks where the wide name goes; the other characters are ASCII and
    // widen one to one.
    const size_t at = ascii.find("\x01");
    for (size_t i = 0; i < ascii.size(); ++i) {
      if (i != at) {
        unit(static_cast<unsigned char>(ascii[i]));
        continue;
      }
      for (wchar_t c : wide) {
        if (c >= 0x10000) {
          // The same split as in WideToField: 0x1F600 gives D83D and DE00.
          unit(0xD800 + ((c - 0x10000) >> 10));
          unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          unit(static_cast<uint32_t>(c));
        }
      }
    }
    return out;
  };
  // UTF-16: the mark, then the high surrogate as the first piece's last unit.
  const size_t padWide = (65536 - 2 - 2 * std::string("<gpx><!----><trk><name>").size()) / 2;
  const std::string gbHead = "<?xml version='1.0' encoding='GB18030'?>";
  // The text before the name comes to 65534 bytes, so two bytes of the four-byte character lie in
  // the first piece and two in the second.
  const size_t padGb = 65536 - 2 - gbHead.size() - std::string("<gpx><!----><trk><name>").size();
  const struct {
    const char* legend;
    std::string bytes;
  } files[] = {
      {"UTF-16LE, a pair cut", utf16(document(padWide, "\x01"), name, false)},
      {"UTF-16BE, a pair cut", utf16(document(padWide, "\x01"), name, true)},
      {"GB18030, a four-byte character cut", gbHead + document(padGb, "\x94\x39\xFC\x36\xC9\xBD")},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.legend);
    std::filesystem::remove_all(device_.Host("SDMMC/out"));
    std::filesystem::create_directories(device_.Host("SDMMC/out"));
    device_.Put("SDMMC/in/cut.gpx", f.bytes);
    ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/cut.gpx", L"\\SDMMC/out", false));
    const std::vector<std::string> made = FilesIn("SDMMC/out");
    ASSERT_EQ(made.size(), 2u);
    tagSTrackInfo info;
    std::vector<tagSTrackPoint> pts;
    for (const std::string& file : made) {
      ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/" + sde::Utf8ToWide(file), info, pts)) << file;
      // The tracks are told apart by name, so the order of the files in the folder does not
      // matter.
      if (sde::FieldToWide(info.name, 64) == L"B") {
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_NEAR(pts[0].y, 5.0, 1e-9);
        continue;
      }
      EXPECT_EQ(sde::FieldToWide(info.name, 64), name);
      // Points 1 and 1.5 of the first segment and 3 of the second; 9 and 8 must be missing, and 5
      // belongs to track B.
      ASSERT_EQ(pts.size(), 3u) << "the two segments' points, in order; none from elsewhere";
      EXPECT_NEAR(pts[0].y, 1.0, 1e-9);
      EXPECT_NEAR(pts[1].y, 1.5, 1e-9);
      EXPECT_NEAR(pts[2].y, 3.0, 1e-9);
      EXPECT_EQ(pts[2].keyPointId, 7u);
      EXPECT_EQ(sde::FieldToWide(pts[2].keyPointInfo, 8), L"K");
    }
  }
  // A point that does not parse fails the file, as the whole tree would.
  device_.Put("SDMMC/in/bad.gpx", "<gpx><trk><trkseg><trkpt lat='1' lon='2'><ele>1</trkpt></trkseg></trk></gpx>");
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/bad.gpx", L"\\SDMMC/out", false));
}

TEST_F(CGpxConvertTest, WayPointsRoundTrip) {
  char name[] = "\xE5\xB1\xB1 & <peak>", tel[] = "+41 1", addr[] = "Vaduz";
  // Coordinates are whole units of 1e-5 degree. The first way point fills all but linkId, the
  // second tests the far south-west corner with no texts, and the third has a height below sea
  // level and a linkId.
  sde::WayPoint in[] = {
      {951234, 4712345, 455.5f, 1336288089u, name, 12, 0, tel, addr},  // every field
      {-17999999, -8999999, 0.001f, 0, nullptr, 0, -1, nullptr, nullptr},  // none
      {0, 1, -20.0f, 1, nullptr, 0, 5, nullptr, nullptr},
  };
  const sde::WayPoint* array = in;
  ASSERT_EQ(gpx()->WayPointToGpx(array, 3, "\\SDMMC\\w.gpx"), sde::WPT_OK);
  Validate("SDMMC/w.gpx");
  const std::string text = device_.Read("SDMMC/w.gpx");
  EXPECT_NE(text.find("lat=\"-89.99999\" lon=\"-179.99999\""), std::string::npos);
  EXPECT_EQ(text.find("<ele>0.001"), std::string::npos);  // 0.001 and below: no ele
  // The search text cannot match a closing tag, which has a slash after its bracket. Three hits
  // mean that each way point has its own extensions, even the second, whose texts are null.
  size_t extensions = 0;
  for (size_t at = text.find("<extensions"); at != std::string::npos; at = text.find("<extensions", at + 1)) ++extensions;
  EXPECT_EQ(extensions, 3u);

  sde::WayPoint* out = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(gpx()->GpxToWayPoint("\\SDMMC\\w.gpx", out, count, false), sde::WPT_OK);
  ASSERT_EQ(count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].lon, in[i].lon) << i;
    EXPECT_EQ(out[i].lat, in[i].lat) << i;
    EXPECT_EQ(out[i].time, in[i].time) << i;
    EXPECT_EQ(out[i].icon, in[i].icon) << i;
    EXPECT_EQ(out[i].linkId, in[i].linkId) << i;
    for (auto pair : {std::make_pair(out[i].name, in[i].name), std::make_pair(out[i].tel, in[i].tel),
                      std::make_pair(out[i].addr, in[i].addr)}) {
      // A text that was null must come back as null and not as an empty string; the pointers are
      // therefore compared before the contents.
      EXPECT_EQ(pair.first == nullptr, pair.second == nullptr) << i;
      if (pair.first && pair.second) {
        EXPECT_STREQ(pair.first, pair.second) << i;
      }
    }
  }
  EXPECT_EQ(out[0].ele, 455.5f);
  EXPECT_EQ(out[1].ele, 0.0f);
  EXPECT_EQ(out[2].ele, 0.0f);  // at or below 0.001: not written

  if (HaveTool("gpsbabel")) {
    const std::vector<std::string> rows = Babel("SDMMC/w.gpx", "-w");
    // The header and three way points.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[1].find("47.123450,9.512340,"), std::string::npos) << rows[1];
    // The time 1336288089 seconds as gpsbabel prints it, with the slashes already turned into
    // hyphens by Babel.
    EXPECT_NE(rows[1].find(",455.5,2012-05-06,07:08:09"), std::string::npos) << rows[1];
  }

  // Texts that are not UTF-8 (or that XML cannot carry) write nothing.
  char cp936[] = "\xC9\xBD\xB6\xA5", control[] = "a\x01";
  // The first is a name in code page 936, which is not UTF-8; the second is valid UTF-8 but holds
  // a control character that XML does not allow.
  for (char* bad : {cp936, control}) {
    sde::WayPoint w = {1, 1, 0, 0, bad, 0, -1, nullptr, nullptr};
    const sde::WayPoint* one = &w;
    EXPECT_EQ(gpx()->WayPointToGpx(one, 1, "\\SDMMC\\bad.gpx"), sde::WPT_BAD_DOCUMENT);
    EXPECT_FALSE(device_.Exists("SDMMC/bad.gpx"));
  }
  const sde::WayPoint* null = nullptr;
  EXPECT_EQ(gpx()->WayPointToGpx(null, 1, "\\SDMMC\\bad.gpx"), sde::WPT_BAD_ARGUMENT);
  EXPECT_EQ(gpx()->WayPointToGpx(array, 0, "\\SDMMC\\bad.gpx"), sde::WPT_BAD_ARGUMENT);

  // A name UTF-8 by chance (GZ + U+057E) between names that are GBK, in a
  // file that declares nothing, is GBK: GZ站.
  device_.Put("SDMMC/gbk.gpx",
              "<gpx><wpt lat='1' lon='2'><name>\xB1\xB1\xBE\xA9\xCE\xF7\xD5\xBE</name></wpt>"
              "<wpt lat='1' lon='2'><name>GZ\xD5\xBE</name></wpt>"
              "<wpt lat='1' lon='2'><name>\xC9\xCF\xBA\xA3</name></wpt></gpx>");
  ASSERT_EQ(gpx()->GpxToWayPoint("\\SDMMC\\gbk.gpx", out, count, false), sde::WPT_OK);
  ASSERT_EQ(count, 3u);
  // The bytes D5 BE form a valid two-byte UTF-8 character as well as a GBK one. The neighbouring
  // names settle it for the whole file, and the result is the GBK character converted to UTF-8.
  EXPECT_STREQ(out[1].name, "GZ\xE7\xAB\x99");

  // A wpt without lat is skipped; a file without wpt keeps the last result.
  device_.Put("SDMMC/skip.gpx", Gpx11("<wpt lon=\"1\"/><wpt lat=\"2\" lon=\"3\"><name>x</name></wpt>"));
  ASSERT_EQ(gpx()->GpxToWayPoint("\\SDMMC\\skip.gpx", out, count, false), sde::WPT_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(out[0].name, "x");
  device_.Put("SDMMC/trk.gpx", Gpx11("<trk/>"));
  sde::WayPoint* again = nullptr;
  EXPECT_EQ(gpx()->GpxToWayPoint("\\SDMMC\\trk.gpx", again, count, false), sde::WPT_NO_WAYPOINT);
  // On failure the caller's pointer is left as it was.
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(sde::VL_Wpt_ReleaseForGpxToWayPoint(), sde::WPT_OK);
}

// GPX 1.1 takes -180 <= lon < 180: 180 east, or what rounds to it, is
// written as 180 west; an altitude that is no number, or none on earth
// (beyond 1e6 m either way), is left out, never written in all its digits;
// a point off the globe is left out; texts' line ends are written as
// references.  Every file stays valid.
TEST_F(CGpxConvertTest, LongitudesAltitudesAndLineEndsStayValid) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  // Longitudes are written with six decimals, and the wrap must act on the rounded value:
  // 179.9999996 would print as 180.000000 and so becomes -180, while 179.999999 stays. A height of
  // exactly 1e6 is still written; NaN, the infinities, 3.4e38 and -2e6 are not.
  struct Case {
    double x;
    float height;
    const char* lon;  // as written; nullptr: the point is left out
    const char* ele;  // nullptr: no ele
  } cases[] = {
      {180.0, 10.0f, "-180.000000", "<ele>10</ele>"},
      {179.9999996, NAN, "-180.000000", nullptr},
      {179.999999, INFINITY, "179.999999", nullptr},
      {-180.0, -INFINITY, "-180.000000", nullptr},
      {-179.9999996, 5.0f, "-180.000000", "<ele>5</ele>"},
      {10.0, 3.4e38f, "10.000000", nullptr},
      {10.0, -2e6f, "10.000000", nullptr},
      {10.0, 1e6f, "10.000000", "<ele>1000000</ele>"},
      {10.0, -430.5f, "10.000000", "<ele>-430.5</ele>"},
      {1e300, 10.0f, nullptr, nullptr},
      {NAN, 10.0f, nullptr, nullptr},
  };
  std::vector<tagSTrackPoint> pts;
  for (const Case& c : cases) pts.push_back(Pt(c.x, 47.1, 1300000000u, c.height));
  Held t;
  Fill(t, L"\\SDMMC/t.trk", L"Date\r\nline\r", pts);
  ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  // CR and LF are control characters to TrackFileStem, so each becomes an underscore in the file
  // name.
  Validate("SDMMC/gpx/Date__line_.gpx");
  const std::string text = device_.Read("SDMMC/gpx/Date__line_.gpx");
  EXPECT_NE(text.find("<name>Date&#13;&#10;line&#13;</name>"), std::string::npos) << text.substr(0, 800);
  size_t at = 0;
  for (const Case& c : cases) {
    // No element was written for these cases, so the search position must not move on, or the
    // later cases would be compared with the wrong points.
    if (!c.lon) continue;
    at = text.find("<trkpt", at);
    ASSERT_NE(at, std::string::npos);
    // Cut at the end of this point, so that a missing height is not hidden by the ele of a later
    // one.
    const std::string point = text.substr(at, text.find("</trkpt>", at) - at);
    EXPECT_NE(point.find(std::string("lon=\"") + c.lon + "\""), std::string::npos) << c.x << ": " << point;
    if (c.ele) {
      EXPECT_NE(point.find(c.ele), std::string::npos) << c.height << ": " << point;
    } else {
      EXPECT_EQ(point.find("<ele>"), std::string::npos) << c.height << ": " << point;
    }
    // One step past the match, or the next search would find the same trkpt again.
    ++at;
  }
  EXPECT_EQ(text.find("<trkpt", at), std::string::npos) << "points off the globe are left out";

  struct WptCase {
    int32_t lon;
    float ele;
    const char* text;
    // Applies to the height alone: all five way points are written, three of them without ele.
    bool written;  // the ele
  } wpts[] = {{18000000, 12.0f, "lon=\"-180.00000\"", true},
              {17999999, NAN, "lon=\"179.99999\"", false},
              {-18000000, INFINITY, "lon=\"-180.00000\"", false},
              {100000, 3.4e38f, "lon=\"1.00000\"", false},
              {200000, 999999.5f, "lon=\"2.00000\"", true}};
  char name[] = "two\r\nlines";
  std::vector<sde::WayPoint> in;
  for (const WptCase& c : wpts) in.push_back({c.lon, 4712345, c.ele, 0, name, 0, -1, nullptr, nullptr});
  const sde::WayPoint* array = in.data();
  ASSERT_EQ(gpx()->WayPointToGpx(array, static_cast<uint32_t>(in.size()), "\\SDMMC\\w.gpx"), sde::WPT_OK);
  Validate("SDMMC/w.gpx");
  const std::string wtext = device_.Read("SDMMC/w.gpx");
  at = 0;
  for (const WptCase& c : wpts) {
    // Searching on from the previous hit matters because the first and the third case print the
    // same longitude; the second lies between them and moves the position forward.
    at = wtext.find(c.text, at);
    ASSERT_NE(at, std::string::npos) << c.text;
    const std::string point = wtext.substr(at, wtext.find("</wpt>", at) - at);
    EXPECT_EQ(point.find("<ele>") != std::string::npos, c.written) << point;
    EXPECT_NE(point.find("<name>two&#13;&#10;lines</name>"), std::string::npos) << point;
  }
  // Looks through the whole file, so a NaN or an infinity printed anywhere else is caught as well.
  EXPECT_EQ(wtext.find("nan"), std::string::npos);
  EXPECT_EQ(wtext.find("inf"), std::string::npos);
}

// Points on the poles and the date line, every corner of the globe, are
// kept by import and export and read back where they were (180 east as 180
// west, the same meridian); so are those of a track an older import stored
// a hair beyond (whole 1e-5 units times 1e-5: 90.00000000000001).
TEST_F(CGpxConvertTest, PointsOnThePolesAndTheDateLineRoundTrip) {
  Start();
  // The exports and the tracks read back from them go to a second folder, so they cannot replace
  // the files they are made from.
  for (const char* f : {"SDMMC/out", "SDMMC/again"}) std::filesystem::create_directories(device_.Host(f));
  const struct {
    int lat, lon;
  } corners[] = {{90, 180}, {90, -180}, {-90, 180}, {-90, -180}, {90, 0},
                 {-90, 0},  {0, 180},   {0, -180},  {0, 0}};
  std::string points;
  std::vector<tagSTrackPoint> older;
  for (const auto& c : corners) {
    points += "<trkpt lat=\"" + std::to_string(c.lat) + "\" lon=\"" + std::to_string(c.lon) + "\"/>";
    // The multiplication is done in two steps on purpose: 90 * 100000 is an exact int, and the
    // product with 0.00001 may land just above 90, as the comment over the test says.
    older.push_back(Pt(c.lon * 100000 * 0.00001, c.lat * 100000 * 0.00001, 1300000000u));
  }
  device_.Put("SDMMC/in/Corners.gpx",
              "<?xml version=\"1.0\"?><gpx version=\"1.0\" creator=\"test\" "
              "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>" +
                  points + "</trkseg></trk></gpx>");
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/Corners.gpx", L"\\SDMMC/out", false));
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/out/Older.trk", L"Older", older));
  // Corners comes from decimal text through the import, Older is written as a track with the
  // slightly shifted doubles. From there both take the same way: export, validation, import,
  // comparison.
  for (const std::string stem : {"Corners", "Older"}) {
    SCOPED_TRACE(stem);
    const std::string trk = "\\SDMMC/out/" + stem + ".trk";
    const char* paths[] = {trk.c_str()};
    ASSERT_TRUE(gpx()->TrackToGpx(paths, 1, ("\\SDMMC\\again\\" + stem + ".gpx").c_str()));
    Validate("SDMMC/again/" + stem + ".gpx");
    ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide("\\SDMMC/again/" + stem + ".gpx").c_str(), L"\\SDMMC/again",
                                  false));
    tagSTrackInfo info;
    std::vector<tagSTrackPoint> back;
    ASSERT_TRUE(ReadTrack(sde::Utf8ToWide("\\SDMMC/again/" + stem + ".trk"), info, back));
    ASSERT_EQ(back.size(), std::size(corners));
    for (size_t i = 0; i < back.size(); ++i) {
      // Compared exactly, so a point that started a hair beyond the pole has to return as 90
      // itself.
      EXPECT_EQ(back[i].y, corners[i].lat) << i;
      // 180 east is written as -180, so that is what the next import reads; the other longitudes
      // return unchanged.
      EXPECT_EQ(back[i].x, corners[i].lon == 180 ? -180 : corners[i].lon) << i;
    }
  }
}

// A track point holds UTC seconds of 1970 to 2106: the import keeps no time
// outside them, and the export writes such a point without a time, never
// as 1970-01-01T00:00:00Z.
TEST_F(CGpxConvertTest, TimesATrackPointCannotHoldAreLeftOut) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  std::string points;
  // A time before the range, one inside and one after. All three points are alike otherwise, so
  // any difference in the export comes from the time.
  for (const char* t : {"1969-07-20T20:17:40Z", "2012-05-06T07:08:09Z", "2200-01-01T00:00:00Z"})
    points += std::string("<trkpt lat=\"1\" lon=\"2\"><time>") + t + "</time></trkpt>";
  device_.Put("SDMMC/in/Times.gpx", Gpx11("<trk><trkseg>" + points + "</trkseg></trk>"));
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/Times.gpx", L"\\SDMMC/out", false));
  const char* paths[] = {"\\SDMMC/out/Times.trk"};
  ASSERT_TRUE(gpx()->TrackToGpx(paths, 1, "\\SDMMC\\out\\back.gpx"));
  const std::string text = device_.Read("SDMMC/out/back.gpx");
  EXPECT_EQ(text.find("1970-01-01"), std::string::npos) << text;
  const size_t first = text.find("<time>");
  // 33 characters are the opening tag with 6, the time with 20 and the closing tag with 7.
  EXPECT_EQ(text.substr(first, 33), "<time>2012-05-06T07:08:09Z</time>");
  // A second time element would mean that one of the two times outside the range was kept in some
  // form.
  EXPECT_EQ(text.find("<time>", first + 1), std::string::npos) << text;
  Validate("SDMMC/out/back.gpx");
}

// A name's CR and LF, written as references by another program, come in
// and go out again as the same references, not as raw line ends.
TEST_F(CGpxConvertTest, NameLineEndsSurviveImportAndExport) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  device_.Put("SDMMC/in/r.gpx",
              Gpx11("<trk><name>A&#13;B&#10;C</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"));
  ASSERT_TRUE(gpx()->GpxToTrack(L"\\SDMMC/in/r.gpx", L"\\SDMMC/out", false));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/A_B_C.trk", info, pts));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"A\rB\nC");
  Held t;
  ASSERT_TRUE(t.SetFullPath(L"\\SDMMC/out/A_B_C.trk"));
  // This track is loaded from the imported file and not built with Fill, so the line ends must
  // also have survived in the stored track.
  ASSERT_TRUE(t.LoadTrackData());
  ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  Validate("SDMMC/gpx/A_B_C.gpx");
  const std::string text = device_.Read("SDMMC/gpx/A_B_C.gpx");
  EXPECT_NE(text.find("<name>A&#13;B&#10;C</name>"), std::string::npos) << text.substr(0, 800);
  // A raw CR in the output would be turned into LF by the next XML parser, and the name would
  // change.
  EXPECT_EQ(text.find("A\rB"), std::string::npos);
}

// A reference to a character XML refuses makes the document not
// well-formed: neither its tracks nor its way points are imported (never
// with a bent name: "A&#0;B" as "A"), as the track reader refuses it.
TEST_F(CGpxConvertTest, IllegalCharacterReferencesRefuseTheDocument) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  const struct {
    const char* legend;
    const char* name;
    const wchar_t* read;  // nullptr: refused
  } cases[] = {
      {"NUL", "A&#0;B", nullptr},
      {"a lone surrogate", "A&#xD800;B", nullptr},
      {"a pair as two references", "A&#xD83D;&#xDE00;B", nullptr},
      {"a control character", "A&#x1F;B", nullptr},
      {"legal references", "A&#x1F600;&#233;B", L"A\x1F600\xE9" L"B"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = "SDMMC/in/r" + std::to_string(++n) + ".gpx";
    // The same name goes into a way point and a track, so one file tests both imports.
    device_.Put(file, Gpx11(std::string("<wpt lat=\"1\" lon=\"2\"><name>") + c.name + "</name></wpt><trk><name>" +
                            c.name + "</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"));
    // Taken before the import, so a refused document can be shown to leave the folder as it was,
    // without even a partial file.
    const auto before = FilesIn("SDMMC/out");
    EXPECT_EQ(gpx()->GpxToTrack(sde::Utf8ToWide("\\" + file).c_str(), L"\\SDMMC/out", false), c.read != nullptr)
        << c.legend;
    sde::WayPoint* w = nullptr;
    uint32_t count = 0;
    const std::string cp936 = "\\" + file;
    // Read from the same file as the track import; both must agree on whether the document is
    // acceptable.
    const auto result = gpx()->GpxToWayPoint(cp936.c_str(), w, count, false);
    EXPECT_EQ(result == sde::WPT_OK, c.read != nullptr) << c.legend;
    if (!c.read) {
      EXPECT_EQ(FilesIn("SDMMC/out"), before) << c.legend;
      continue;
    }
    ASSERT_EQ(count, 1u) << c.legend;
    // The legal case shows that references as such are fine: one beyond U+FFFF and one in decimal
    // form both arrive as single characters.
    EXPECT_EQ(sde::Utf8ToWide(w[0].name), c.read) << c.legend;
  }
}

// A name is all the text of its element: text on both sides of a comment
// or a CDATA section is kept, in track and way point names alike.
TEST_F(CGpxConvertTest, NameTextAroundCommentsAndCdataIsWhole) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  const struct {
    const char* legend;
    const char* name;
    const wchar_t* read;
  } cases[] = {
      {"around a comment", "A<!-- x -->B", L"AB"},
      {"around CDATA", "A <![CDATA[<&>]]> B", L"A <&> B"},
      {"CDATA first", "<![CDATA[A]]>B<!--x-->C", L"ABC"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = "SDMMC/in/n" + std::to_string(++n) + ".gpx";
    device_.Put(file,
                Gpx11(std::string("<wpt lat=\"1\" lon=\"2\"><name>") + c.name + "</name></wpt><trk><name>" +
                      c.name + "</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"));
    std::filesystem::remove_all(device_.Host("SDMMC/out"));
    // Emptied for each case so that the one file found below is known to come from this import.
    std::filesystem::create_directories(device_.Host("SDMMC/out"));
    ASSERT_TRUE(gpx()->GpxToTrack(sde::Utf8ToWide("\\" + file).c_str(), L"\\SDMMC/out", false)) << c.legend;
    const std::vector<std::string> files = FilesIn("SDMMC/out");
    ASSERT_EQ(files.size(), 1u) << c.legend;
    tagSTrackInfo info;
    std::vector<tagSTrackPoint> pts;
    ASSERT_TRUE(ReadTrack(L"\\SDMMC/out/" + sde::Utf8ToWide(files[0]), info, pts)) << c.legend;
    EXPECT_EQ(sde::FieldToWide(info.name, 64), c.read) << c.legend;
    sde::WayPoint* w = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(gpx()->GpxToWayPoint(("\\" + file).c_str(), w, count, false), sde::WPT_OK) << c.legend;
    ASSERT_EQ(count, 1u) << c.legend;
    // The way point's name is UTF-8 and is widened here, so it can be compared with the same
    // expected text as the track's name.
    EXPECT_EQ(sde::Utf8ToWide(w[0].name), c.read) << c.legend;
  }
}

TEST_F(CGpxConvertTest, AFailedExportLeavesNoPartialFile) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/gpx"));
  Held t;
  Fill(t, L"\\SDMMC/t.trk", L"Walk", Line(100));
  ASSERT_TRUE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  const std::string before = device_.Read("SDMMC/gpx/Walk.gpx");
  // Changes the last point, so a new export would differ from the first; without that, an
  // overwritten file could pass for an untouched one.
  t.GetTrackPointOriginal()->back()->x = 10.0;
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(gpx()->TrackToGpx(&t, L"\\SDMMC/gpx"));
  // The earlier export must still be there byte for byte, because a failed one may not replace it.
  EXPECT_EQ(device_.Read("SDMMC/gpx/Walk.gpx"), before);
  // The folder lists that single file, so no temporary file was left either.
  EXPECT_EQ(FilesIn("SDMMC/gpx"), std::vector<std::string>{"Walk.gpx"});
}

TEST_F(CGpxConvertTest, HostileInputFailsCleanlyAndWritesOnlyInTheFolder) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // Names that try to climb out of the folder with both kinds of separator, a device name, a
  // control character and one of 300 characters. The text is also the source of the shortened
  // inputs below.
  const std::string good = Gpx11(
      "<trk><name>../../../escape</name><extensions><TrackExtension><DisplayColor>1</DisplayColor></TrackExtension>"
      "</extensions><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele><time>2012-05-06T07:08:09Z</time></trkpt>"
      "</trkseg></trk><trk><name>..\\..\\x</name></trk><trk><name>CON</name></trk>"
      "<trk><name>a\x01" "b</name></trk><trk><name>" + std::string(300, 'n') + "</name></trk>");
  std::vector<std::string> inputs = {good, "", "<gpx>", "not xml at all", "<a><gpx><trk/></gpx></a>"};
  for (size_t cut = 1; cut < good.size(); ++cut) {
    // Cutting behind each closing bracket gives documents that end between tags, with ever more
    // elements left open.
    if (good[cut - 1] == '>') inputs.push_back(good.substr(0, cut));
  }
  std::string noise(4096, '\0');
  // A fixed formula and no random source, so a failure can be repeated with the same bytes.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  inputs.push_back(noise);
  std::string deep = "<gpx>";
  // 100000 open levels: a parser that calls itself for each level would run out of stack here.
  for (int i = 0; i < 100000; ++i) deep += "<trk>";
  inputs.push_back(deep);
  // Levels hidden from a count that does not read as the parser does.
  inputs.push_back(platform::testing::QuoteInNameNesting("gpx", "trk", 300000));
  inputs.push_back(platform::testing::DoctypeSubsetNesting("gpx", "trk", 120000));
  // The set of files outside the target folder. Comparing it before and after an import shows a
  // file created or removed elsewhere, whatever its name.
  const auto outside = [&] {
    std::set<std::string> files;
    for (const std::string& f : AllFiles()) {
      if (f.rfind("root/SDMMC/out/", 0) != 0) files.insert(f);
    }
    return files;
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    device_.Put("SDMMC/in/h.gpx", inputs[i]);
    // Taken after the input file was put in place, so that the input is not counted as a change.
    const auto before = outside();
    // The result is not looked at, since some inputs are acceptable and others are not. What
    // counts is that the call returns and writes nothing outside.
    gpx()->GpxToTrack(L"\\SDMMC/in/h.gpx", L"\\SDMMC/out", false);
    sde::WayPoint* w = nullptr;
    uint32_t n = 0;
    gpx()->GpxToWayPoint("\\SDMMC\\in\\h.gpx", w, n, false);
    EXPECT_EQ(outside(), before) << "input " << i;
  }
  // The folder is not emptied between the inputs, so this is what all of them together left
  // behind. The track with the 300-character name has no file, and the others are held to plain
  // names in the folder.
  EXPECT_EQ(FilesIn("SDMMC/out"), (std::vector<std::string>{"CON.trk", "_.._.._escape.trk", "_.._x.trk", "a_b.trk"}));

  // A file over 64 MiB is refused before it is read.
  {
    std::ofstream(device_.Host("SDMMC/in/huge.gpx")) << Gpx11("<trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk>");
  }
  // Lengthened by the file system to one byte over the limit, without the test having to write 64
  // MiB.
  std::filesystem::resize_file(device_.Host("SDMMC/in/huge.gpx"), (64u << 20) + 1);
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/huge.gpx", L"\\SDMMC/out", false));
  // So is one whose text would be: TSCII's 0x82 is 12 bytes of UTF-8.
  device_.Put("SDMMC/in/huge.gpx", "<?xml version='1.0' encoding='TSCII'?><!--" +
                                       std::string((64u << 20) / 12 + 1, '\x82') +
                                       "--><gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>");
  // 5592406 bytes of 0x82 grow to 67108872 bytes of UTF-8, just over the limit of 67108864,
  // although the file itself is below 6 MiB. The limit must therefore hold for the decoded text
  // too.
  EXPECT_FALSE(gpx()->GpxToTrack(L"\\SDMMC/in/huge.gpx", L"\\SDMMC/out", false));
}

// A large file that holds only the other part: that part is read piece by
// piece too, so the import's peak memory stays within twice the file (a
// tree of its every point took about seven times) before it finds nothing
// to import.  Each import runs in a child of its own; its peak is taken
// above that of a child importing a file of a few such points, which
// touches the same code.
TEST_F(CGpxConvertTest, ImportOfTheOtherPartStaysWithinTwiceTheFile) {
  Start();
  std::filesystem::create_directories(device_.Host("SDMMC/out"));
  // Large enough for the points to outweigh the fixed memory of a process, so that the ratio to
  // the file size means something.
  const size_t kBytes = 12u << 20;
  const struct {
    const char* legend;
    const char* open;   // around the points
    const char* close;
    const char* point;  // %d: the point's number
    bool tracks;        // the track import, else the way-point import
  } cases[] = {
      {"way points of a track file", "<trk><name>Long</name><trkseg>\n", "</trkseg></trk>",
       "<trkpt lat=\"47.%06d\" lon=\"9.5\"><ele>412.5</ele><time>2025-12-11T08:00:00Z</time></trkpt>\n", false},
      {"tracks of a way-point file", "", "",
       "<wpt lat=\"47.%06d\" lon=\"9.5\"><ele>412.5</ele><name>Point %d</name></wpt>\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Repeats the case's point until the body reaches the wanted size and returns the size of the
    // finished file, which the limit below is measured by.
    auto write = [&c, this](const char* rel, size_t bytes) {
      std::string body = c.open;
      char point[200];
      for (int i = 0; body.size() < bytes; ++i) {
        // Both formats get two numbers. The track point uses one, and printf ignores the surplus
        // argument. The modulo keeps the fraction at six digits.
        std::snprintf(point, sizeof point, c.point, i % 1000000, i);
        body += point;
      }
      device_.Put(rel, Gpx11(body + c.close));
      return std::filesystem::file_size(device_.Host(rel));
    };
    write("SDMMC/in/small.gpx", 1000);
    const double size = static_cast<double>(write("SDMMC/in/large.gpx", kBytes));
    const bool tracks = c.tracks;
    // Builds the call that a child process will run, so that the memory of one import does not
    // count in the peak of the other.
    auto import = [this, tracks](const char* name) {
      return [this, tracks, name]() -> long long {
        const std::string path = std::string("\\SDMMC\\in\\") + name;
        if (tracks) return gpx()->GpxToTrack(std::wstring(path.begin(), path.end()).c_str(), L"\\SDMMC\\out", false);
        sde::WayPoint* w = nullptr;
        uint32_t n = 0;
        return gpx()->GpxToWayPoint(path.c_str(), w, n, false);
      };
    };
    // Neither file holds what is asked for, so the expected answer is a refusal: false as 0 from
    // the track import, WPT_NO_WAYPOINT from the other.
    const long long refused = tracks ? 0 : static_cast<long long>(sde::WPT_NO_WAYPOINT);
    long long answer = -1;
    long smallKb = 0, largeKb = 0;
    double seconds = 0;
    ASSERT_TRUE(childpeak::InChild(import("small.gpx"), answer, smallKb, seconds));
    // The small run has to take the same path to the same refusal, otherwise its peak would be no
    // fair base for the subtraction.
    ASSERT_EQ(answer, refused);
    ASSERT_TRUE(childpeak::InChild(import("large.gpx"), answer, largeKb, seconds));
    EXPECT_EQ(answer, refused);
    // The peaks are in KiB, the file size in bytes. The difference leaves what the larger file
    // itself cost.
    const double peak = static_cast<double>(largeKb - smallKb) * 1024.0;
    EXPECT_LE(peak, 2.0 * size) << "peak " << peak / (1 << 20) << " MiB for a file of " << size / (1 << 20) << " MiB";
  }
}

}  // namespace

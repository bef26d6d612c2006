/*
 * CAreaKml_test.cpp — KML area files: the written bytes against a golden
 * made by hand, validation against the OGC KML 2.2 schema, GDAL's reading
 * of the ring, the round trip, the number scan, files of other writers,
 * the exchange to the card, plots across the date line through a file and
 * a reopening, and damaged files.
 */
#include "CAreaKml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AreaTestSupport.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/testing/HostileXml.h"

namespace {

using areatest::AreaTest;

// The folder comes from a compile-time macro, so the golden is found whatever directory the tests
// run in. File names are appended directly, which is why the string must end in a slash.
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/program/mapnav/area/tests/data/";

// Both helpers call `RunWorker`, whose first argument picks the direction: true writes, false
// reads. `Write` takes a bare record name and lets the class build the path, while `Read` takes
// the whole device path with its backslashes and extension. A result of 1 means success and 0
// means refusal.
class AreaKmlTest : public AreaTest {
 protected:
  // Writes pts as a KML file named name on the card; the result flag.
  int Write(const wchar_t* name, const std::vector<ST_AREA_POINT>& pts) {
    CAreaPolygon polygon;
    areatest::Fill(polygon, pts);
    CAreaKml kml;
    // The folder has to be set before the write, since the tests look for the file under SDMMC/ on
    // the device. `Read` needs no such call because its path is already whole.
    kml.SetFolder(L"SDMMC");
    return kml.RunWorker(true, name, &polygon, nullptr);
  }
  // Reads the file at a device path; the result flag.
  int Read(const wchar_t* path, CAreaPolygon& polygon) {
    CAreaKml kml;
    const int result = kml.RunWorker(false, path, &polygon, nullptr);
    // This also runs for files that are refused, as `DamagedFilesGiveNothing` reads through this
    // helper, so progress must reach 1.0 on failure as well as on success.
    EXPECT_EQ(kml.GetProgress(), 1.0);
    return result;
  }
  // The ring GDAL reads from a host file: one number triple (or pair) a
  // vertex, from ogrinfo's WKT.
  std::vector<std::vector<double>> OgrRing(const std::string& host) {
    // Takes the text between "((" and "))", splits it at commas into vertices and each vertex at
    // blanks into numbers. "((9.5 47.1 400.5,9.52 47.1 401" thus starts with the vertex {9.5,
    // 47.1, 400.5}, longitude first. The length of a vertex tells whether GDAL saw an altitude.
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand("ogrinfo -al -q " + host, &out), 0) << out;
    std::vector<std::vector<double>> ring;
    const size_t open = out.find("((");
    const size_t close = out.find("))", open);
    // An empty ring is returned when no polygon is printed; the callers assert on the ring's size
    // before they index into it.
    if (open == std::string::npos || close == std::string::npos) return ring;
    EXPECT_EQ(out.find("POLYGON", close), std::string::npos) << "one polygon";
    // The two characters skipped are the opening brackets. With "((1 2))" the positions are 0 and
    // 5, so 5 - 0 - 2 = 3 characters, "1 2", are taken.
    std::istringstream vertices(out.substr(open + 2, close - open - 2));
    std::string vertex;
    while (std::getline(vertices, vertex, ',')) {
      std::istringstream numbers(vertex);
      std::vector<double> v;
      double x;
      while (numbers >> x) v.push_back(x);
      ring.push_back(v);
    }
    return ring;
  }
};

bool Have(const char* tool) { return platform::testing::HaveTool(tool); }

// The coordinates are whole multiples of 1/64 degree, for example 9.515625 = 9 + 33/64, so a float
// holds them exactly and six decimals print them without rounding. The golden file depends on
// these values, and the exchange test compares against it too, so a change here needs a new
// golden.
const std::vector<ST_AREA_POINT> kThree = {
    {9.5f, 47.125f, 450}, {9.515625f, 47.125f, 451}, {9.515625f, 47.140625f, 452}};

TEST_F(AreaKmlTest, ThreePointRecordMatchesTheGoldenAndTheSchema) {
  ASSERT_EQ(Write(L"20260101120000", kThree), 1);
  // Binary mode keeps line ends untranslated, as the comparison is byte for byte.
  std::ifstream golden(kData + "area-3pt.kml", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
  // This check stands before the skip, so the bytes are compared even on a machine without
  // xmllint.
  EXPECT_EQ(device_.Read("SDMMC/20260101120000.kml"), expected);
  if (!Have("xmllint")) GTEST_SKIP() << "xmllint missing";
  std::string out;
  EXPECT_EQ(platform::testing::RunCommand("xmllint --noout --schema " + areatest::KmlSchema() + " " +
                                              device_.Host("SDMMC/20260101120000.kml"),
                                          &out),
            0)
      << out;
}

TEST_F(AreaKmlTest, GdalReadsOneClosedRingAndOurReaderGetsThePointsBack) {
  const auto pts = areatest::Walk(120, 9.53, 47.15, 0.004, 0.003, 9);
  ASSERT_EQ(Write(L"20260102030405", pts), 1);
  // The tool checks are conditional blocks and not skips, because the round trip further down
  // needs no outside program.
  if (Have("xmllint")) {
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand("xmllint --noout --schema " + areatest::KmlSchema() + " " +
                                                device_.Host("SDMMC/20260102030405.kml"),
                                            &out),
              0)
        << out;
  }
  if (Have("ogrinfo")) {
    const auto ring = OgrRing(device_.Host("SDMMC/20260102030405.kml"));
    // A KML ring repeats its first vertex at the end, so 120 points make 121 vertices.
    ASSERT_EQ(ring.size(), pts.size() + 1);
    EXPECT_EQ(ring.front(), ring.back());
    // One vertex from inside the ring shows that order is kept and that longitude comes before
    // latitude; the comparison of front with back could not reveal a swap.
    EXPECT_NEAR(ring[7][0], pts[7].lon, 1e-6);
    EXPECT_NEAR(ring[7][1], pts[7].lat, 1e-6);
  }
  enUnitArea setting = static_cast<enUnitArea>(3);
  // The setting changes after the first write and before the second, so the unit found on reading
  // can only match if the file carries it.
  CControlCenter::Instance()->SetUnitArea(setting);
  ASSERT_EQ(Write(L"20260102030405", pts), 1);  // replaces the file, now with unit 3
  CAreaPolygon original, back;
  areatest::Fill(original, pts);
  ASSERT_EQ(Read(L"\\SDMMC\\20260102030405.kml", back), 1);
  // The closing vertex is not counted when one of our own files is read: 121 in the ring, 120
  // here. In files of other writers it does count, as the next test shows.
  ASSERT_EQ(back.GetPtCount(), 120);
  for (int i = 0; i < 120; ++i) {
    // Rounding to six decimals moves a coordinate by at most 5e-7, which leaves room inside the
    // tolerance of 1e-6.
    EXPECT_NEAR(back.GetPoints()[i].lon, pts[i].lon, 1e-6);
    EXPECT_NEAR(back.GetPoints()[i].lat, pts[i].lat, 1e-6);
    EXPECT_NEAR(back.GetPoints()[i].alt, pts[i].alt, 1e-6);
  }
  EXPECT_EQ(back.GetAreaUnit(), 3);
  // Six decimals keep a point to 0.1 m.
  EXPECT_NEAR(back.GetLength(), original.GetLength(), 0.1 * 120);
  // The area tolerance is relative, one part in ten thousand, because the effect of rounded
  // corners grows with the size of the plot.
  EXPECT_NEAR(back.GetArea(), original.GetArea(), 1e-4 * original.GetArea());
}

TEST_F(AreaKmlTest, FilesOfOtherWritersReadWithTheRingGdalReports) {
  // The expected values themselves come from GDAL here, so without its tools there is nothing to
  // compare and the whole test is skipped.
  if (!Have("ogr2ogr") || !Have("ogrinfo")) GTEST_SKIP() << "GDAL tools missing";
  device_.Put(
      "in2d.geojson",
      R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"field"},)"
      R"("geometry":{"type":"Polygon","coordinates":[[[9.5,47.1],[9.52,47.1],[9.52,47.12],[9.51,47.13],)"
      R"([9.5,47.1]]]}}]})");
  device_.Put("in3d.geojson",
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":)"
              R"({"type":"Polygon","coordinates":[[[9.5,47.1,400.5],[9.52,47.1,401],[9.52,47.12,402],)"
              R"([9.5,47.1,400.5]]]}}]})");
  for (const char* stem : {"in2d", "in3d"}) {
    std::string out;
    // ogr2ogr takes the destination before the source. The GeoJSON sources lie in the device root,
    // and only the KML results go to the card folder.
    ASSERT_EQ(platform::testing::RunCommand("ogr2ogr -f KML " +
                                                device_.Host(std::string("SDMMC/") + stem + ".kml") + " " +
                                                device_.Host(std::string(stem) + ".geojson"),
                                            &out),
              0)
        << out;
  }
  // Written by hand to mix what the other inputs lack: nested folders, an escaped ampersand in the
  // name, and tuples parted by CRLF, LF, tabs and runs of blanks.
  device_.Put(
      "SDMMC/hand.kml",
      "<?xml version=\"1.0\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Folder><Folder>"
      "<Placemark><name>a &amp; b</name><Polygon><outerBoundaryIs><LinearRing><coordinates>\r\n"
      "\t9.5,47.1,10\r\n\t9.52,47.1,11\n9.52,47.12,12\t  9.5,47.1,10\n</coordinates></LinearRing>"
      "</outerBoundaryIs></Polygon></Placemark></Folder></Folder></Document></kml>");
  // A ring whose text a comment and a CDATA section cut into pieces.
  device_.Put("SDMMC/split.kml",
              "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
              "<Polygon><outerBoundaryIs><LinearRing><coordinates>9.5,47.1 9.52,47.1<!-- east -->"
              " 9.52,47.12 <![CDATA[9.51,47.13]]> 9.5,47.1</coordinates></LinearRing></outerBoundaryIs>"
              "</Polygon></Placemark></Document></kml>");
  for (const char* name : {"in2d", "in3d", "hand", "split"}) {
    SCOPED_TRACE(name);
    const auto ring = OgrRing(device_.Host(std::string("SDMMC/") + name + ".kml"));
    // The smallest closed ring is a triangle with its first vertex repeated, so four. The check
    // also stops an empty ring from passing by comparing nothing.
    ASSERT_GE(ring.size(), 4u);
    CAreaPolygon polygon;
    ASSERT_EQ(Read((L"\\SDMMC\\" + std::wstring(name, name + std::strlen(name)) + L".kml").c_str(), polygon),
              1);
    // The repeated closing vertex counts as a point in these files: in2d gives 5 and in3d gives 4.
    ASSERT_EQ(polygon.GetPtCount(), static_cast<int>(ring.size()));
    for (size_t i = 0; i < ring.size(); ++i) {
      double lon, lat, alt;
      polygon.GetPointAt(static_cast<int>(i), lon, lat, alt);
      EXPECT_NEAR(lon, ring[i][0], 1e-5);
      EXPECT_NEAR(lat, ring[i][1], 1e-5);
      // A tuple without an altitude must read as altitude 0, which is what the pair-only inputs
      // in2d and split exercise.
      EXPECT_NEAR(alt, ring[i].size() > 2 ? ring[i][2] : 0.0, 1e-3);
    }
  }
}

TEST_F(AreaKmlTest, ExchangeWritesTheStoredRecordToTheCardRoot) {
  {
    CAreaPolygon polygon;
    areatest::Fill(polygon, kThree);
    ASSERT_EQ(CAreaDB::Instance()->RunWorker(true, L"20260101120000", &polygon, nullptr), 1);
    CAreaPolygon two;
    // Two points can be stored as a record but are no polygon; this record feeds the first refused
    // case below.
    areatest::Fill(two, {kThree[0], kThree[1]});
    ASSERT_EQ(CAreaDB::Instance()->RunWorker(true, L"20260101120001", &two, nullptr), 1);
  }
  std::vector<std::wstring> names;
  ASSERT_EQ(CAreaDB::Instance()->List(names), 1);
  ASSERT_EQ(CAreaKml::ExchangeWithCard(L"20260101120000"), 1);
  std::ifstream golden(kData + "area-3pt.kml", std::ios::binary);
  // The exchange must give the same bytes as a direct write of these points, so both tests share
  // one golden.
  EXPECT_EQ(device_.Read("SDMMC/20260101120000.kml"),
            std::string((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>()));
  // A `failWrite` of 1 makes the first write fail; the rows with 0 are refused for reasons in the
  // record itself.
  struct {
    const char* legend;
    const wchar_t* name;
    int failWrite;
    const char* file;
  } refused[] = {
      {"two points", L"20260101120001", 0, "SDMMC/20260101120001.kml"},
      {"not stored", L"20260101120002", 0, "SDMMC/20260101120002.kml"},
      {"write-protected card", L"20260101120000", 1, "SDMMC/20260101120000.kml"},
  };
  // The last refused case reuses the name exported above. Without this removal the earlier file
  // would still be there and the check for its absence would fail.
  std::filesystem::remove(device_.Host("SDMMC/20260101120000.kml"));
  for (const auto& c : refused) {
    SCOPED_TRACE(c.legend);
    platform::faults::FailNthWrite(c.failWrite);
    EXPECT_EQ(CAreaKml::ExchangeWithCard(c.name), 0);
    // The fault is cleared before the next case runs, so that it cannot reach into later writes.
    platform::faults::Reset();
    EXPECT_FALSE(device_.Exists(c.file));
  }
  // Looks through the whole device and not just the expected paths. Searching for ".kml" anywhere
  // in the name also catches a leftover that has a further suffix after it.
  for (const std::string& f : device_.AllFiles()) EXPECT_EQ(f.find(".kml"), std::string::npos) << f;
}

// Altitudes beyond any on earth, or no number, are left out of their
// tuples rather than written in all their digits (three of them used to
// overrun the writer's line and cut the coordinates); a name's line ends
// are written as references.  The file validates and reads back.
TEST_F(AreaKmlTest, AltitudesBeyondTheEarthAreLeftOutAndLineEndsEscaped) {
  // Each expected tuple ends in a blank, which pins where it stops: "9.515625,47.125000 " would
  // not match if an altitude followed the latitude. The last row shows that a large but finite
  // value such as -1000000 is still written.
  const struct {
    float alt;
    const char* tuple;
  } cases[] = {
      {450.0f, "9.500000,47.125000,450.000000 "}, {3.4e38f, "9.515625,47.125000 "},
      {-3.4e38f, "9.515625,47.140625 "},          {NAN, "9.531250,47.140625 "},
      {INFINITY, "9.531250,47.156250 "},          {-1e6f, "9.546875,47.156250,-1000000.000000 "},
  };
  const float lons[] = {9.5f, 9.515625f, 9.515625f, 9.53125f, 9.53125f, 9.546875f};
  const float lats[] = {47.125f, 47.125f, 47.140625f, 47.140625f, 47.15625f, 47.15625f};
  std::vector<ST_AREA_POINT> pts;
  for (size_t i = 0; i < 6; ++i) pts.push_back({lons[i], lats[i], cases[i].alt});
  ASSERT_EQ(Write(L"two\r\nlines", pts), 1);
  CAreaKml kml;
  kml.SetFolder(L"SDMMC");
  const std::wstring path = kml.FilePath(L"two\r\nlines");
  // The file name on the card differs from the record's name, since line ends cannot stay in it,
  // so it is taken from the path the class built, after the last backslash.
  const std::string host = "SDMMC/" + platform::WideToUtf8(path.substr(path.rfind(L'\\') + 1));
  const std::string text = device_.Read(host);
  for (const auto& c : cases) EXPECT_NE(text.find(c.tuple), std::string::npos) << c.tuple << "\n" << text;
  EXPECT_NE(text.find("<name>two&#13;&#10;lines</name>"), std::string::npos) << text;
  if (Have("xmllint")) {
    std::string out;
    // The path is quoted for the shell because it derives from an unusual name, and --nonet keeps
    // xmllint from fetching anything over the network.
    EXPECT_EQ(platform::testing::RunCommand("xmllint --noout --nonet --schema " + areatest::KmlSchema() +
                                                " '" + device_.Host(host) + "'",
                                            &out),
              0)
        << out;
  }
  CAreaPolygon back;
  ASSERT_EQ(Read(path.c_str(), back), 1);
  // Leaving out an altitude must not drop its point: all six come back.
  EXPECT_EQ(back.GetPtCount(), 6);
}

TEST_F(AreaKmlTest, NamesStayInsideTheCardFolder) {
  CAreaKml kml;
  kml.SetFolder(L"SDMMC");
  EXPECT_EQ(kml.FilePath(L"20260101120000"), L"\\SDMMC\\20260101120000.kml");
  // Each backslash becomes an underscore and the leading dots go, so "..\..\APP\x" ends as
  // "_.._APP_x". The dots left in the middle are part of one file name and no longer a step up.
  EXPECT_EQ(kml.FilePath(L"..\\..\\APP\\x"), L"\\SDMMC\\_.._APP_x.kml");
  // An empty path means the name is refused. A name of dots alone has nothing left to use, and one
  // of 300 characters is turned down and not shortened.
  EXPECT_EQ(kml.FilePath(L".."), L"");
  EXPECT_EQ(kml.FilePath(std::wstring(300, L'n').c_str()), L"");
  // Quote marks, angle brackets and the control character turn into underscores in the file name,
  // while the ampersand and blanks stay, giving "_a & _b___". Inside the file the same name must
  // still make well-formed XML, although XML 1.0 does not allow the character U+0001.
  const std::wstring odd = L"<a & \"b\">\x01";
  ASSERT_EQ(Write(odd.c_str(), kThree), 1);
  CAreaPolygon back;
  EXPECT_EQ(Read(kml.FilePath(odd.c_str()).c_str(), back), 1);
  if (Have("xmllint")) {
    std::string out;
    EXPECT_EQ(
        platform::testing::RunCommand("xmllint --noout '" + device_.Host("SDMMC/_a & _b___.kml") + "'", &out),
        0)
        << out;
  }
}

// A position off the globe, or a coordinate field that is empty or no
// number, refuses the file naming the Placemark and the point: the next
// number never takes an unreadable one's place.
TEST_F(AreaKmlTest, BadPositionsRefuseTheFileNamingThePlacemarkAndPoint) {
  // Puts the tested text third in an otherwise good ring, which is why the errors below speak of
  // point 3; points are counted from 1.
  const auto tuples = [](const std::string& third) {
    return "<?xml version=\"1.0\"?><kml><Document><Placemark><name>field 7</name><Polygon><outerBoundaryIs>"
           "<LinearRing><coordinates>9.5,47.1,0 9.52,47.1,0 " +
           third +
           " 9.5,47.1,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>";
  };
  // The rows fall into two kinds. Where each field reads as a number but the position is
  // impossible or not finite, the error shows the values, with 0 for an absent altitude; 1e999
  // overflows and shows as inf. Where a field is empty, malformed, missing or one too many, the
  // error says that it is no number.
  struct {
    const char* tuple;
    const char* shown;  // how the error shows the point
  } refused[] = {
      {"90910000000000000000001.0,1.0", "point 3 (9.091e+22, 1, 0)"},  // once split into 9.1e16 and 1.0
      {"180.5,47.1", "point 3 (180.5, 47.1, 0)"},
      {"-180.5,47.1", "point 3 (-180.5, 47.1, 0)"},
      {"9.5,-90.01", "point 3 (9.5, -90.01, 0)"},
      {"9.5,90.01", "point 3 (9.5, 90.01, 0)"},
      {"9.5,-nan", "point 3 (9.5, -nan, 0)"},
      {"9.5,47.1,+inf", "point 3 (9.5, 47.1, inf)"},
      {"9.5,1e999", "point 3 (9.5, inf, 0)"},
      {"nan,47.1,0", "point 3 (nan, 47.1, 0)"},
      {"9.5,nan", "point 3 (9.5, nan, 0)"},
      {"9.52,,47.12", "point 3 has a coordinate that is no number: \"9.52,,47.12\""},
      {",47.12,0", "point 3 has a coordinate that is no number"},
      {"9.52,47.12,", "point 3 has a coordinate that is no number"},
      {"9.52,4x7.12", "point 3 has a coordinate that is no number"},
      {"9.52", "point 3 has a coordinate that is no number"},
      {"9.52,47.12,0,1", "point 3 has a coordinate that is no number"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.tuple);
    device_.Put("SDMMC/far.kml", tuples(c.tuple));
    CAreaPolygon polygon;
    // `Read` is not used here because its reader is gone when it returns, and the error text has
    // to be asked of the same object.
    CAreaKml kml;
    EXPECT_EQ(kml.RunWorker(false, L"\\SDMMC\\far.kml", &polygon, nullptr), 0);
    // Two good points come before the bad one, so a count of 0 shows that they were dropped as
    // well.
    EXPECT_EQ(polygon.GetPtCount(), 0) << "nothing of a refused file is kept";
    EXPECT_NE(kml.GetError().find("Placemark \"field 7\""), std::string::npos) << kml.GetError();
    EXPECT_NE(kml.GetError().find(c.shown), std::string::npos) << kml.GetError();
  }
  // The edges of the globe are positions like any other.
  device_.Put("SDMMC/edge.kml", tuples("-180,-90,0 180,90,0"));
  CAreaPolygon polygon;
  CAreaKml kml;
  EXPECT_EQ(kml.RunWorker(false, L"\\SDMMC\\edge.kml", &polygon, nullptr), 1);
  // Two fixed points, the two on the edges and the closing vertex make five.
  EXPECT_EQ(polygon.GetPtCount(), 5);
  EXPECT_EQ(kml.GetError(), "");
}

// A square of about 1 km across the 180° meridian measures what the same
// square measures elsewhere, not the band the long way round the globe.
TEST_F(AreaKmlTest, AreaAcrossTheAntimeridianIsMeasuredUnwrapped) {
  // Goes round from the south-west corner by way of the south-east and back to the start.
  // Longitudes are passed as text so that they reach the file exactly as given. From 179.995 to
  // -179.995 is 0.01° across the meridian, but a plain subtraction would make it 359.99°.
  const auto square = [](const char* west, const char* east) {
    return std::string(
               "<?xml version=\"1.0\"?><kml><Document><Placemark><name>sq</name><Polygon><outerBoundaryIs>"
               "<LinearRing><coordinates>") +
           west + ",-16.5,0 " + east + ",-16.5,0 " + east + ",-16.49,0 " + west + ",-16.49,0 " + west +
           ",-16.5,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>";
  };
  device_.Put("SDMMC/across.kml", square("179.995", "-179.995"));
  device_.Put("SDMMC/away.kml", square("9.995", "10.005"));
  CAreaPolygon across, away;
  ASSERT_EQ(Read(L"\\SDMMC\\across.kml", across), 1);
  ASSERT_EQ(Read(L"\\SDMMC\\away.kml", away), 1);
  // 0.01° × 0.01° at 16.5° south.
  const double expected = 1e-4 * CAreaPolygon::kSquareMetresPerSquareDegree * std::cos(16.5 * M_PI / 180.0);
  EXPECT_NEAR(away.GetArea(), expected, expected * 0.005);
  EXPECT_NEAR(across.GetArea(), expected, expected * 0.005);
}

// Small plots across the 180° meridian, where a float longitude steps by
// 1.5e-5° (1.7 m at the equator): written to a file and read back they
// show the length and area they were measured with (the one that folds to
// nothing in floats read 0 m²), and a record reopened after its third
// corner and continued across the meridian measures what the walk did.
TEST_F(AreaKmlTest, PlotsAcrossTheDateLineKeepTheirFiguresThroughAFileAndAReopening) {
  const double M = sde::kRingMetresPerDegree;
  const struct {
    const char* legend;
    double lat;         // of the south side
    double wide, high;  // metres, the plot centred on 180°
  } cases[] = {
      {"1.2 m by 4 m at the equator: its float corners all fall on the meridian", 0.5, 1.2, 4},
      {"a strip of 3 m by 40 m", 0.5, 3, 40},
      {"30 m by 30 m at 60° S", -60, 30, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Metres become degrees of longitude by dividing by the cosine of the latitude: at 60° a
    // degree is half as long, so the same width takes twice the degrees. For the 1.2 m plot the
    // half width of 0.6 m is about 5.4e-6°, less than half a float step, so a float rounds it to
    // 180 exactly.
    const double halfLon = c.wide / 2 / (M * std::cos(c.lat * M_PI / 180)), north = c.lat + c.high / M;
    // The order is south-west, north-west, north-east, south-east. The meridian is crossed between
    // the second and third corner, so the three-point record already spans it before it is stored.
    const double corners[4][2] = {
        {180 - halfLon, c.lat}, {180 - halfLon, north}, {-180 + halfLon, north}, {-180 + halfLon, c.lat}};
    CAreaPolygon walked, firstThree;
    for (int i = 0; i < 4; ++i) {
      walked.AddPoint(areatest::Pt(corners[i][0], corners[i][1]), 1);
      if (i < 3) firstThree.AddPoint(areatest::Pt(corners[i][0], corners[i][1]), 1);
    }
    // Checks the starting figure against plain width times height first; otherwise the comparisons
    // below could agree on a wrong area.
    ASSERT_NEAR(walked.GetArea(), c.wide * c.high, 1e-3 * c.wide * c.high);

    CAreaKml kml;
    kml.SetFolder(L"SDMMC");
    // The walked polygon is handed over itself. The `Write` helper would build a new one from a
    // list of points and lose what the walk had measured.
    ASSERT_EQ(kml.RunWorker(true, L"plot", &walked, nullptr), 1);
    CAreaPolygon read;
    ASSERT_EQ(Read(L"\\SDMMC\\plot.kml", read), 1);
    EXPECT_NEAR(read.GetArea(), walked.GetArea(), 0.005) << "the file's area, two decimals";
    EXPECT_NEAR(read.GetLength(), walked.GetLength(), 0.005);

    CAreaDB* db = CAreaDB::Instance();
    ASSERT_EQ(db->RunWorker(true, L"plot", &firstThree, nullptr), 1);
    std::vector<std::wstring> names;
    ASSERT_EQ(db->List(names), 1);
    CAreaPolygon continued;
    ASSERT_EQ(db->RunWorker(false, L"plot", &continued, nullptr), 1);
    // Reopening must give the area back to within a few units in the last place, a far tighter
    // demand than the two decimals allowed for the KML file.
    EXPECT_DOUBLE_EQ(continued.GetArea(), firstThree.GetArea());
    // Only the fourth corner is added to the reopened record, so agreement with the full walk
    // shows that measuring resumes with the corners on their proper sides of the meridian.
    continued.AddPoint(areatest::Pt(corners[3][0], corners[3][1]), 1);
    EXPECT_NEAR(continued.GetArea(), walked.GetArea(), 1e-6 * walked.GetArea());
    EXPECT_NEAR(continued.GetLength(), walked.GetLength(), 1e-6 * walked.GetLength());
  }
}

TEST_F(AreaKmlTest, DamagedFilesGiveNothing) {
  ASSERT_EQ(Write(L"good", areatest::Walk(5, 9.5, 47.1, 0.001, 0.001)), 1);
  const std::string good = device_.Read("SDMMC/good.kml");
  std::vector<std::pair<std::string, std::string>> files;  // legend, bytes
  // Cuts the file after each line end in turn. The bound leaves out a line end that is the last
  // byte, as that would give the undamaged file, which reads well.
  for (size_t at = good.find('\n'); at != std::string::npos && at + 1 < good.size();
       at = good.find('\n', at + 1))
    files.emplace_back("cut after byte " + std::to_string(at), good.substr(0, at + 1));
  // Replaces every occurrence and resumes behind the inserted text, so a replacement that contains
  // the pattern cannot loop. If the writer's output changes and a pattern no longer occurs, the
  // bytes stay good, the read succeeds and the case fails visibly.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  // The good file states its number of points, here 5, in a value element. The four counts tried
  // are far too large, negative or too small for a polygon, and must not be believed over the
  // ring.
  files.emplace_back("count 10^9", replaced("<value>5</value>", "<value>1000000000</value>"));
  files.emplace_back("count -3", replaced("<value>5</value>", "<value>-3</value>"));
  files.emplace_back("count 1", replaced("<value>5</value>", "<value>1</value>"));
  files.emplace_back("count -1", replaced("<value>5</value>", "<value>-1</value>"));
  // The pattern without its opening bracket matches start and end tag alike, so the file stays
  // well-formed and is refused for the absent element, not for broken XML. The Placemark case
  // works the same way.
  files.emplace_back("no coordinates", replaced("coordinates>", "coords>"));
  files.emplace_back("no Placemark", replaced("Placemark>", "Mark>"));
  // 0xC3 opens a two-byte sequence, but 0x28 is a plain bracket and not a continuation byte.
  files.emplace_back("invalid UTF-8", replaced("<name>good", "<name>go\xC3\x28od"));
  files.emplace_back("reference to NUL in the name", replaced("<name>good", "<name>go&#0;od"));
  files.emplace_back("reference to a lone surrogate", replaced("<name>good", "<name>go&#xD800;od"));
  files.emplace_back(
      "nested 10 000 deep", "<kml>" + [] {
        std::string s;
        for (int i = 0; i < 10000; ++i) s += "<Document>";
        for (int i = 0; i < 10000; ++i) s += "</Document>";
        return s;
      }() + "</kml>");
  // Levels hidden from a count that does not read as the parser does.
  files.emplace_back("quote in a tag name, 300 000 levels",
                     platform::testing::QuoteInNameNesting("kml", "Document", 300000));
  files.emplace_back("DOCTYPE subset of end tags, 120 000 levels",
                     platform::testing::DoctypeSubsetNesting("kml", "Document", 120000));
  files.emplace_back("empty", "");
  files.emplace_back("not XML", std::string(1000, '\x01'));
  for (const auto& f : files) {
    SCOPED_TRACE(f.first);
    device_.Put("SDMMC/bad.kml", f.second);
    CAreaPolygon polygon;
    EXPECT_EQ(Read(L"\\SDMMC\\bad.kml", polygon), 0);
  }
  // Past 64 MiB the file is refused unread.
  {
    std::ofstream big(device_.Host("SDMMC/big.kml"), std::ios::binary);
    // The 13 characters are the length of the coordinates start tag, so the padding goes in just
    // ahead of the first tuple. Blanks are allowed there, which leaves size as the only fault: 65
    // chunks of 1 MiB exceed the limit of 64.
    big << good.substr(0, good.find("<coordinates>") + 13);
    const std::string chunk(1 << 20, ' ');
    for (int i = 0; i < 65; ++i) big << chunk;
    big << good.substr(good.find("<coordinates>") + 13);
  }
  CAreaPolygon polygon;
  EXPECT_EQ(Read(L"\\SDMMC\\big.kml", polygon), 0);
  EXPECT_EQ(polygon.GetPtCount(), 0);
  EXPECT_EQ(Read(L"\\SDMMC\\missing.kml", polygon), 0);
}

}  // namespace

// GPX export of the waypoint and route managers: a byte golden, texts that
// need escaping, shortening or replacing, schema validation and reading
// back with gpsbabel, and failures that must leave an older file alone.
#include "userdata/UserGpx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "CRouteMgr.h"
#include "CWptMgr.h"
#include "platform/Files.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

// Exports waypoints and routes to GPX on a test device and checks the result in three ways:
// against exact expected bytes, through xmllint, gpsbabel and ogrinfo, and under injected write
// failures. Most tests fill the waypoint manager through Add, copy its points into a route for the
// route manager, call ExportToGPX on each and fetch the files with Exported. Two go below the
// managers, to usergpx::ElementText and usergpx::Document. Csv and Field turn the outside tools'
// listings into values that can be compared. The managers are singletons, so TearDown must release
// them after each test.
class GpxTest : public userdatatest::UserDataTest {
 protected:
  // Faults go first, so that one still armed by a test that stopped early cannot strike file work
  // done while the managers and the base fixture shut down.
  void TearDown() override {
    platform::faults::Reset();
    CRouteMgr::ReleaseInstance();
    CWptMgr::ReleaseInstance();
    UserDataTest::TearDown();
  }
  // Returns the manager's last entry, which is the new one as long as AddWpt appends. A refused
  // waypoint is reported but does not stop the test, and the pointer is then not the waypoint
  // asked for.
  static CWayPt* Add(const std::wstring& name, const std::wstring& note, double lat, double lon, double ele) {
    CWayPt w;
    w.SetName(name.c_str());
    w.SetNote(note.c_str());
    w.SetGpsPos(lat, lon, false);
    w.SetAltitude(ele);
    EXPECT_GE(CWptMgr::Instance()->AddWpt(&w, 0), 0) << platform::WideToUtf8(name);
    return CWptMgr::Instance()->GetWpt(CWptMgr::Instance()->GetCount() - 1);
  }
  // Takes the path without the leading backslash that the export calls use: a file exported as
  // \wpt.gpx is read as wpt.gpx.
  std::string Exported(const std::string& rel) const { return device_.Read(rel); }
};

// Rows of CSV text, fields unquoted ("" inside quotes is one quote).
std::vector<std::vector<std::string>> Csv(const std::string& text) {
  // Starts with one empty row so that rows.back() is valid from the first character on.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one. In "b,""c""" the comma is kept
      // as text, each inner pair gives one quote and the last quote closes the field, which leaves
      // b,"c".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      // Opens the next row at once, so text ending in a line feed leaves an empty row behind,
      // which is dropped after the loop.
      rows.emplace_back();
    } else if (c != '\r') {
      // A carriage return is skipped outside quotes, so CRLF and LF rows parse alike; inside
      // quotes it is kept as part of the field.
      field += c;
    }
  }
  // Catches the last field of text that does not end in a line feed.
  if (!field.empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The values of one field in ogrinfo's listing, in feature order.
std::vector<std::string> Field(const std::string& listing, const std::string& label) {
  std::vector<std::string> values;
  // The label must carry ogrinfo's type as well, as in "ele (Real)", because the equals sign has
  // to follow it directly.
  const std::string key = "  " + label + " = ";
  size_t at = 0;
  while ((at = listing.find(key, at)) != std::string::npos) {
    at += key.size();
    // On a last line without a line feed, find gives npos and substr stops at the end of the text.
    values.push_back(listing.substr(at, listing.find('\n', at) - at));
  }
  return values;
}

const char kHeadStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> \r\n"
    " \t\t<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" \r\n";
// This is a printf format, so a literal percent sign added here would have to be doubled. The two
// %s take the indent of the second and third attribute lines; Head puts the first one in front by
// concatenation.
const char kHeadRest[] =
    "creator=\"Corvane 1.0.0\" \r\n"
    "%sxmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \r\n"
    "%sxsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.topografix.com/GPX/gpx_style/0/2 http://www.topografix.com/GPX/gpx_style/0/2/gpx_style.xsd "
    "http://www.topografix.com/GPX/gpx_overlay/0/2 "
    "http://www.topografix.com/GPX/gpx_overlay/0/2/gpx_overlay.xsd "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3 "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3/topografix.xsd\"> \r\n"
    " ";

std::string Head(const char* indent) {
  // snprintf cuts whatever does not fit, so a header grown past 1023 bytes would show up as a
  // golden mismatch, not as an overrun.
  char rest[1024];
  std::snprintf(rest, sizeof rest, kHeadRest, indent, indent);
  return std::string(kHeadStart) + indent + rest;
}

TEST_F(GpxTest, WaypointsAndRoutesAsTheGolden) {
  // The values exercise rounding: 39.9811111 becomes 39.981111 and 43.256 becomes 43.26. The next
  // waypoint's -1.005 becomes -1.00, not -1.01, because the nearest double lies slightly closer to
  // zero.
  Add(L"Home", L"", 39.9811111, 116.504722, 43.256);
  Add(L"Fish & <Chips>", L"2026-05-01 10:00:00", -33.5, -70.25, -1.005);
  ASSERT_EQ(1, CWptMgr::Instance()->ExportToGPX(L"\\wpt.gpx"));
  // The attribute indent differs by kind of file: a space and three tabs for waypoints, a space
  // and two tabs for routes. An empty note still yields an empty desc element.
  const std::string wpts = Head(" \t\t\t") +
                           "\t<wpt lat=\"39.981111\" lon=\"116.504722\">\r\n"
                           "\t\t\t\t\t<ele>43.26</ele>\r\n"
                           "\t\t\t\t\t<name>Home</name>\r\n"
                           "\t\t\t\t\t<desc></desc>\r\n"
                           "\t\t\t\t\t<sym>ardenfell:1</sym>\r\n"
                           "\t\t\t\t</wpt>\r\n"
                           "\t<wpt lat=\"-33.500000\" lon=\"-70.250000\">\r\n"
                           "\t\t\t\t\t<ele>-1.00</ele>\r\n"
                           "\t\t\t\t\t<name>Fish &amp; &lt;Chips&gt;</name>\r\n"
                           "\t\t\t\t\t<desc>2026-05-01 10:00:00</desc>\r\n"
                           "\t\t\t\t\t<sym>ardenfell:1</sym>\r\n"
                           "\t\t\t\t</wpt>\r\n"
                           "</gpx>";
  EXPECT_EQ(wpts, Exported("wpt.gpx"));

  CRoute route;
  route.SetName(L"Home-Fish");
  // The route is given heap copies, not the objects the waypoint manager holds; the test does not
  // delete them.
  for (unsigned i = 0; i < 2; ++i) route.Insert(new CWayPt(*CWptMgr::Instance()->GetWpt(i)), i);
  ASSERT_GE(CRouteMgr::Instance()->AddRoute(route, 0), 0);
  ASSERT_EQ(1, CRouteMgr::Instance()->ExportToGPX(L"\\rte.gpx"));
  const std::string rtes = Head(" \t\t") +
                           "\t<rte>\r\n"
                           "\t\t\t\t\t<name>Home-Fish</name>\r\n"
                           "\t\t\t<rtept lat=\"39.981111\" lon=\"116.504722\">\r\n"
                           "\t\t\t\t\t\t\t\t<ele>43.26</ele>\r\n"
                           "\t\t\t\t\t\t\t\t<name>Home</name>\r\n"
                           "\t\t\t\t\t\t\t\t<desc></desc>\r\n"
                           "\t\t\t\t\t\t\t\t<sym>ardenfell:1</sym>\r\n"
                           "\t\t\t\t\t\t\t</rtept>\r\n"
                           "\t\t\t<rtept lat=\"-33.500000\" lon=\"-70.250000\">\r\n"
                           "\t\t\t\t\t\t\t\t<ele>-1.00</ele>\r\n"
                           "\t\t\t\t\t\t\t\t<name>Fish &amp; &lt;Chips&gt;</name>\r\n"
                           "\t\t\t\t\t\t\t\t<desc>2026-05-01 10:00:00</desc>\r\n"
                           "\t\t\t\t\t\t\t\t<sym>ardenfell:1</sym>\r\n"
                           "\t\t\t\t\t\t\t</rtept>\r\n"
                           "\t</rte>\r\n"
                           "</gpx>";
  EXPECT_EQ(rtes, Exported("rte.gpx"));

  // A route whose points were never read has only its name.
  CRouteMgr::Instance()->Update();
  // Writes over the longer file of the first export, so the exact comparison also shows that none
  // of the old content remains.
  ASSERT_EQ(1, CRouteMgr::Instance()->ExportToGPX(L"\\rte.gpx"));
  EXPECT_EQ(Head(" \t\t") + "\t<rte>\r\n\t\t\t\t\t<name>Home-Fish</name>\r\n\t</rte>\r\n</gpx>",
            Exported("rte.gpx"));
}

TEST_F(GpxTest, TextsAreEscapedShortenedOnCharactersAndCleaned) {
  const std::wstring cjk200(200, L'\x8def');  // three bytes each in UTF-8
  // The limit counts bytes of the escaped UTF-8 result, and a unit that does not fit is dropped
  // whole. After 126 letters, &amp; would reach 131 of 127 bytes; after 123 letters, &#13; would
  // reach 128. The bell and esc literals are split because e is a hex digit and would otherwise be
  // read as part of the escape before it.
  struct {
    std::wstring text;
    size_t limit;
    std::string expected;
  } cases[] = {
      {L"a&b<c>d'e\"f", 127, "a&amp;b&lt;c&gt;d'e\"f"},
      {cjk200, 127, std::string(42 * 3 / 3, 'x')},                        // replaced below
      {std::wstring(126, L'a') + L"&", 127, std::string(126, 'a')},       // the entity does not fit
      {std::wstring(126, L'a') + L"\x00e9", 127, std::string(126, 'a')},  // nor the two-byte character
      {L"tab\tlf\ncr\r", 127, "tab\tlf&#10;cr&#13;"},
      {std::wstring(123, L'a') + L"\r", 127, std::string(123, 'a')},  // the reference does not fit
      {L"bell\x07"
       L"esc\x1b",
       127,
       "bell\xef\xbf\xbd"
       "esc\xef\xbf\xbd"},
      {L"\xfffe", 127, "\xef\xbf\xbd"},
      {std::wstring(600, L'n'), 511, std::string(511, 'n')},
      {L"", 127, ""},
  };
  // Index 1 is the cjk200 row, so a case inserted above it has to move this index too. The
  // expected text is 42 characters of three bytes, 126 in all; a 43rd would need 129.
  cases[1].expected.clear();
  for (int i = 0; i < 42; ++i) cases[1].expected += "\xe8\xb7\xaf";
  for (const auto& c : cases) EXPECT_EQ(c.expected, usergpx::ElementText(c.text.c_str(), c.limit));
  // A null text counts as an empty one.
  EXPECT_EQ("", usergpx::ElementText(nullptr, 127));
}

// The names that need care, exported and read back by outside readers.
TEST_F(GpxTest, ExportsValidateAndReadBack) {
  // The order matters: the expectations below patch index 4, the overlong name, and index 5, the
  // one with a control character.
  const std::vector<std::wstring> names = {
      L"\x5317\x4eac\x8def\x70b9",  L"Fish & Chips", L"a<b", L"O'Neil's",
      std::wstring(200, L'\x6e56'), L"bell\x07here",
  };
  // Position and elevation grow with the index, so swapped or repeated points fail the comparisons
  // below.
  for (size_t i = 0; i < names.size(); ++i)
    Add(names[i], L"note " + names[i], 47.14 + i * 0.001, 9.52 + i * 0.001, 455.25 + i);
  CRoute route;
  route.SetName(L"O'Neil & <Co>");
  for (unsigned i = 0; i < names.size(); ++i) route.Insert(new CWayPt(*CWptMgr::Instance()->GetWpt(i)), i);
  ASSERT_GE(CRouteMgr::Instance()->AddRoute(route, 0), 0);
  ASSERT_EQ(1, CWptMgr::Instance()->ExportToGPX(L"\\all.gpx"));
  ASSERT_EQ(1, CRouteMgr::Instance()->ExportToGPX(L"\\rte.gpx"));

  for (const char* file : {"all.gpx", "rte.gpx"}) {
    std::string out;
    // The schema is a local copy and --nonet keeps xmllint off the network. EXPECT rather than
    // ASSERT lets the second file be checked even when the first fails.
    EXPECT_EQ(0, platform::testing::RunCommand("xmllint --noout --nonet --schema " CORVANE_DATA_DIR
                                               "/schema/gpx11.xsd " +
                                                   device_.Host(file),
                                               &out))
        << out;
  }

  // What a reader must find: the names and notes as stored, the long name
  // cut on a character, the control character replaced.
  std::vector<std::string> names8, notes8;
  for (const std::wstring& n : names) {
    names8.push_back(platform::WideToUtf8(n));
    notes8.push_back("note " + platform::WideToUtf8(n));
  }
  names8[4] = platform::WideToUtf8(names[4].substr(0, 42));             // 126 of 127 bytes
  // The prefix takes 5 bytes and 168 characters take 504, which makes 509; one more character
  // would need 512.
  notes8[4] = "note " + platform::WideToUtf8(names[4].substr(0, 168));  // 509 of 511 bytes
  names8[5] = "bell\xef\xbf\xbdhere";
  notes8[5] = "note " + names8[5];

  // gpsbabel: waypoints with coordinates, names and notes; route points.
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand(
                   "gpsbabel -i gpx -f " + device_.Host("all.gpx") + " -o unicsv -F -", &out))
      << out;
  std::vector<std::vector<std::string>> rows = Csv(out);
  // The extra row holds gpsbabel's column titles, hence the i + 1 below.
  ASSERT_EQ(names.size() + 1, rows.size()) << out;
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& r = rows[i + 1];
    // Guards the indexing up to r[5]. Columns 1, 2, 3 and 5 are latitude, longitude, name and
    // description; elevation is checked through ogrinfo instead.
    ASSERT_GE(r.size(), 6u);
    // The tolerance matches the six decimals that the export writes.
    EXPECT_NEAR(47.14 + i * 0.001, std::stod(r[1]), 1e-6);
    EXPECT_NEAR(9.52 + i * 0.001, std::stod(r[2]), 1e-6);
    EXPECT_EQ(names8[i], r[3]);
    EXPECT_EQ(notes8[i], r[5]);
  }
  // With -r gpsbabel lists route points, one per row, so the same row count applies.
  ASSERT_EQ(0, platform::testing::RunCommand(
                   "gpsbabel -r -i gpx -f " + device_.Host("rte.gpx") + " -o unicsv -F -", &out))
      << out;
  rows = Csv(out);
  ASSERT_EQ(names.size() + 1, rows.size()) << out;
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names8[i], rows[i + 1][3]);

  // ogrinfo: elevations to the centimetre and the route's name.
  ASSERT_EQ(0,
            platform::testing::RunCommand("ogrinfo -al -q " + device_.Host("all.gpx") + " waypoints", &out))
      << out;
  std::vector<std::string> elevations = Field(out, "ele (Real)");
  ASSERT_EQ(names.size(), elevations.size()) << out;
  // Half a centimetre is the largest rounding error of an elevation written with two decimals.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_NEAR(455.25 + i, std::stod(elevations[i]), 0.005);
  EXPECT_EQ(names8, Field(out, "name (String)"));
  ASSERT_EQ(0, platform::testing::RunCommand("ogrinfo -al -q " + device_.Host("rte.gpx") + " routes", &out))
      << out;
  // Comparing the whole list also requires that exactly one route is found.
  EXPECT_EQ(std::vector<std::string>{"O'Neil & <Co>"}, Field(out, "name (String)"));
}

// GPX 1.1 takes -180 <= lon < 180: 180 east, or what rounds to it at six
// decimals, is written as 180 west; an altitude that is no number, or none
// on earth (beyond 1e6 m either way), is left out, never written in all its
// digits; a name's line ends are written as references.  Waypoints and
// route points alike, and every file valid.
TEST_F(GpxTest, LongitudesAltitudesAndLineEndsStayValid) {
  // Longitude comes first here, while SetGpsPos takes latitude first. The rows sit on both sides
  // of each limit: 179.9999996 rounds to 180.000000 and so turns into -180.000000, while
  // 179.999999 stays; 1e6 m is written, while a centimetre beyond -1e6 m is left out.
  struct Case {
    double lon, ele;
    const char* lonText;
    const char* eleText;  // nullptr: no ele
    std::wstring name = L"P";
    const char* nameText = "<name>P</name>";
  } cases[] = {
      {180.0, 12.0, "-180.000000", "<ele>12.00</ele>"},
      {179.9999996, NAN, "-180.000000", nullptr},
      {179.999999, INFINITY, "179.999999", nullptr},
      {-180.0, -INFINITY, "-180.000000", nullptr},
      {-179.9999996, 0.0, "-180.000000", "<ele>0.00</ele>"},
      {10.0, 1e111, "10.000000", nullptr},  // past the writer's 128-byte line
      {10.0, 3.4e38, "10.000000", nullptr},
      {10.0, -1e6 - 0.01, "10.000000", nullptr},
      {10.0, 1e6, "10.000000", "<ele>1000000.00</ele>"},
      {10.0, -430.5, "10.000000", "<ele>-430.50</ele>"},
      {10.0, 8848.86, "10.000000", "<ele>8848.86</ele>", L"two\r\nlines\rand\n", "<name>two&#13;&#10;lines&#13;and&#10;</name>"},
  };
  // The documents are built directly, without the managers, and the kind is fixed at construction,
  // so the same points go into two of them.
  usergpx::Document wpts(usergpx::Document::kWaypoints), rtes(usergpx::Document::kRoutes);
  CRoute route;
  route.SetName(L"Dateline");
  unsigned i = 0;
  for (const Case& c : cases) {
    CWayPt w;
    w.SetName(c.name.c_str());
    w.SetGpsPos(-16.5, c.lon, false);
    w.SetAltitude(c.ele);
    wpts.AddWaypoint(w);
    // The copy is needed because w ends with each pass of the loop.
    route.Insert(new CWayPt(w), i++);
  }
  rtes.AddRoute(route);
  ASSERT_TRUE(wpts.Save(L"\\wpt.gpx"));
  ASSERT_TRUE(rtes.Save(L"\\rte.gpx"));
  for (const char* file : {"wpt.gpx", "rte.gpx"}) {
    const std::string text = Exported(file);
    size_t at = 0;
    for (const Case& c : cases) {
      // The shortened tag matches both wpt and rtept, so one loop serves both files. Points are
      // expected in the order of the cases.
      at = text.find("pt lat=", at);
      ASSERT_NE(at, std::string::npos) << file;
      // Cuts the text at the point's closing tag, so that a value belonging to a later point
      // cannot satisfy the checks below.
      const std::string point = text.substr(at, text.find("pt>", at + 1) - at);
      EXPECT_NE(point.find(std::string("lon=\"") + c.lonText + "\""), std::string::npos) << file << ": " << point;
      if (c.eleText) {
        EXPECT_NE(point.find(c.eleText), std::string::npos) << file << ": " << point;
      } else {
        EXPECT_EQ(point.find("<ele>"), std::string::npos) << file << ": " << point;
      }
      EXPECT_NE(point.find(c.nameText), std::string::npos) << file << ": " << point;
      // Steps past the current match; otherwise the next search would find the same point again.
      ++at;
    }
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand("xmllint --noout --nonet --schema " CORVANE_DATA_DIR
                                               "/schema/gpx11.xsd " +
                                                   device_.Host(file),
                                               &out))
        << file << ": " << out;
  }
}

TEST_F(GpxTest, NothingToWriteAndFailedWrites) {
  device_.Put("old.gpx", "older export");
  // Both managers are still empty here. That counts as success, yet an existing file keeps its
  // content and a new one is not created.
  EXPECT_EQ(1, CWptMgr::Instance()->ExportToGPX(L"\\old.gpx"));
  EXPECT_EQ(1, CRouteMgr::Instance()->ExportToGPX(L"\\none.gpx"));
  EXPECT_EQ("older export", Exported("old.gpx"));
  EXPECT_FALSE(device_.Exists("none.gpx"));

  Add(L"Home", L"", 47.14, 9.52, 455);
  platform::faults::Reset();
  // Armed after Add, so that the fault meets the export and not file work done while adding the
  // waypoint.
  platform::faults::FailNthWrite(1);
  EXPECT_EQ(0, CWptMgr::Instance()->ExportToGPX(L"\\old.gpx"));
  platform::faults::Reset();
  // A failed sync has to be reported as failure too, even though the writes before it went
  // through.
  platform::faults::FailNthSync(1);
  EXPECT_EQ(0, CWptMgr::Instance()->ExportToGPX(L"\\old.gpx"));
  platform::faults::Reset();
  // No fault is armed now; the missing folder alone must make the export fail.
  EXPECT_EQ(0, CWptMgr::Instance()->ExportToGPX(L"\\missing\\folder.gpx"));
  // One comparison covers all three failed exports, since each of them aimed at or could have
  // disturbed the same device.
  EXPECT_EQ("older export", Exported("old.gpx"));
  // No partial or temporary file is left beside it.
  int leftovers = 0;
  for (const std::string& f : device_.AllFiles())
    if (f.find("UserData") == std::string::npos && f.find("old.gpx") == std::string::npos) ++leftovers;
  EXPECT_EQ(0, leftovers);

  // With the faults cleared the same call succeeds and replaces the older file, so the failures
  // above came from the injected faults and not from the target.
  EXPECT_EQ(1, CWptMgr::Instance()->ExportToGPX(L"\\old.gpx"));
  EXPECT_NE(std::string::npos, Exported("old.gpx").find("<name>Home</name>"));
}

}  // namespace

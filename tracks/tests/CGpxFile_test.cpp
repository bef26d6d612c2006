/*
 * CGpxFile_test.cpp — the GPX 1.0 track document: what is written (golden
 * file, schema, outside readers), what is read from files of other
 * programs, and how broken files fail.
 */
#include "CGpxFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>

#include "TempTrackRoot.h"
#include "platform/Cp936.h"
#include "platform/Kernel.h"
#include "platform/testing/Durability.h"

namespace {

using platform::testing::HaveTool;
using platform::testing::RunCommand;

// kFolder and kHostFolder name the same folder in two forms: kFolder is the device path that
// CGpxFile takes, kHostFolder the path that device_ takes, with '/' and no leading separator.
// Tests save through one and inspect through the other, so the two must change together. Both end
// in a separator because file names are appended directly.
constexpr const wchar_t* kFolder = L"\\ResidentFlash\\UserData\\Track\\";
const std::string kHostFolder = "ResidentFlash/UserData/Track/";

// Absolute, whatever folder the tests run in (a compiler cache may make
// __FILE__ relative).
std::string DataFile(const std::string& name) { return std::string(CORVANE_SOURCE_DIR) + "/tracks/tests/data/" + name; }

// GPX 1.0 with the schema of the track head extension.
const std::string kSchema = std::string(CORVANE_DATA_DIR) + "/schema/gpx10-track-head.xsd";

// Binary mode keeps line ends as they are, which a byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string; the golden test relies on that to tell a missing golden
// file from a differing one.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The braces zero every field not set here, so speed is 0 in each test point. Time is in seconds
// since 1970 and 0 stands for "no time"; an altitude of +0.0 likewise stands for "no altitude"
// when the point is written.
TckPt Pt(double lat, double lon, double ele, int64_t t) {
  TckPt p{};
  p.latitude = lat;
  p.longitude = lon;
  p.altitude = ele;
  p.time = t;
  return p;
}

// 2014-05-01T08:30:15Z
constexpr int64_t kT0 = 1398933015;

// Write saves a track and Load reads one back, each through a CGpxFile of its own, so nothing but
// the file on the device carries over from the save to the read. Both return or keep the raw 1 or
// 0 of CGpxFile, so tests can also expect failure.
class CGpxFileTest : public TempTrackRoot {
 protected:
  // Writes pts under name with the head values of the three-point sample.
  int Write(const std::wstring& name, const std::vector<TckPt>& pts, const char* trackName = "Walk",
            const std::vector<uint32_t>& segments = {}) {
    // GpxTrackData works on the vector it is given, not on one of its own: Load below gets its
    // points that way. As pts is const here, the writer gets a copy, declared before data so that
    // it outlives it.
    std::vector<TckPt> copy = pts;
    GpxTrackData data(copy);
    // Each entry is the index of the first point of a segment after the first; the start at 0 is
    // implied. {2, 5} with six points means the segments 0-1, 2-4 and 5, and an empty vector means
    // one single segment.
    data.segments = segments;
    // name is a fixed array: snprintf cuts a name that is too long and still terminates it.
    std::snprintf(data.name, sizeof data.name, "%s", trackName);
    data.count = static_cast<uint32_t>(pts.size());
    data.color = 0x0000FF;
    data.visible = 1;
    data.vacuated = 0;
    // A length other than 0 is written to the file, while the area of 0 below is left out; the
    // round-trip test depends on both.
    data.length = 12.5;
    data.area = 0;
    // front() and back() need at least one point, so a track without points gets 0, which means no
    // start and no end time.
    data.startTime = pts.empty() ? 0 : pts.front().time;
    data.endTime = pts.empty() ? 0 : pts.back().time;
    CGpxFile f;
    f.SetMetadata(CGpxFile::MakeTrackMetadata());
    f.SetTrackData(&data);
    return f.Save(kFolder + name);
  }

  // Plain copy of what one read delivered, usable after the GpxTrackData and CGpxFile of the read
  // are gone. After a failed read the other members are just what the read left behind, so tests
  // check ok first.
  struct Read {
    int ok = 0;
    std::vector<TckPt> pts;
    std::vector<uint32_t> segments;
    std::string name;
    uint32_t count = 0, color = 0, dropped = 0;
    int visible = 0, vacuated = 0;
    double length = 0, area = 0;
    int64_t start = 0, end = 0;
  };
  // The three reads of CGpxFile, which do not accept the same files: the head read refuses a track
  // without points and a file named just ".gpx", both of which the track read accepts. The name is
  // never expected from the points read.
  enum Mode { kTrack, kHead, kPoints };
  Read Load(const std::wstring& path, Mode mode = kTrack) {
    Read r;
    // data fills r.pts directly, so the points need no copying below as the other values do. r
    // must therefore exist before data and stay in place until the read is done.
    GpxTrackData data(r.pts);
    CGpxFile f;
    r.ok = mode == kTrack ? f.LoadTrack(path, data) : mode == kHead ? f.LoadHeadInfo(path, data)
                                                                     : f.LoadPoints(path, data);
    r.name = data.name;
    r.segments = data.segments;
    r.dropped = data.dropped;
    r.count = data.count;
    r.color = data.color;
    r.visible = data.visible;
    r.vacuated = data.vacuated;
    r.length = data.length;
    r.area = data.area;
    r.start = data.startTime;
    r.end = data.endTime;
    return r;
  }

  // Each point covers a different case: the first has everything, the second has neither altitude
  // (0.0) nor time (0), the third has a negative altitude with a fraction. First and last carry
  // times 20 seconds apart, so that start and end of the track can be told from each other.
  std::vector<TckPt> Sample() { return {Pt(22.54321, 114.054321, 12, kT0), Pt(22.5433, 114.0544, 0.0, 0),
                                        Pt(22.5434, 114.0545, -3.25, kT0 + 20)}; }
};

TEST_F(CGpxFileTest, ThreePointTrackMatchesGoldenFile) {
  ASSERT_EQ(Write(L"Walk.gpx", Sample()), 1);
  std::string written = device_.Read(kHostFolder + "Walk.gpx");
  const std::string golden = DataFile("three_points.gpx");
  // With this variable set the golden file is replaced by the current output, and the comparison
  // below then passes in any case. Such a run checks nothing; the change in the golden file itself
  // has to be examined.
  if (std::getenv("CORVANE_REGENERATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << written;
  }
  std::string expected = ReadFile(golden);
  ASSERT_FALSE(expected.empty()) << "missing golden " << golden << " (CORVANE_REGENERATE_GOLDEN=1 writes it)";
  EXPECT_EQ(written, expected);
}

// The document's name and time are written with "Z": they are the clock's
// UTC whatever zone the device shows, summer time or not.
TEST_F(CGpxFileTest, DocumentTimeIsUtcWhateverTheZone) {
  // Bias values are minutes to add to local time to get UTC, so zones east of Greenwich have
  // negative ones: -60 puts summer one hour ahead, -120 puts the second zone two hours ahead.
  TIME_ZONE_INFORMATION summer{};  // UTC+0, summer UTC+1 (last Sunday of March to last of October)
  summer.DaylightBias = -60;
  // With year 0 the date is a yearly rule: month, day of week (0 is Sunday), then which such day
  // of the month, where 5 means the last, then the hour. So summer time starts on the last Sunday
  // of March at 1:00 and ends on the last Sunday of October at 2:00.
  summer.DaylightDate = SYSTEMTIME{0, 3, 0, 5, 1, 0, 0, 0};
  summer.StandardDate = SYSTEMTIME{0, 10, 0, 5, 2, 0, 0, 0};
  TIME_ZONE_INFORMATION east{};  // UTC+2 all year
  east.Bias = -120;
  const struct {
    const char* zone;
    const TIME_ZONE_INFORMATION* tz;
    WORD localHour;
  } cases[] = {{"UTC+0, summer UTC+1", &summer, 9}, {"UTC+2", &east, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ASSERT_TRUE(SetTimeZoneInformation(c.tz));
    // 2 June lies within the summer time of the first zone, so 8:00:06 UTC is 9:00:06 there and
    // 10:00:06 in the second. The day of week is left at 0.
    platform::clock::SetUtc(SYSTEMTIME{2026, 6, 0, 2, 8, 0, 6, 0});
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // The local hour must differ from the UTC hour 8, or the checks below would also pass for
    // metadata made from local time.
    ASSERT_EQ(local.wHour, c.localHour) << "the zone is in effect";
    const GpxMetadata md = CGpxFile::MakeTrackMetadata();
    // Time and name come from a single MakeTrackMetadata call and carry the same text; the name
    // only has "track" in front.
    EXPECT_STREQ(md.time, "2026-06-02T08:00:06Z");
    EXPECT_STREQ(md.name, "track2026-06-02T08:00:06Z");
  }
}

TEST_F(CGpxFileTest, RoundTripKeepsHeadAndPoints) {
  ASSERT_EQ(Write(L"Walk.gpx", Sample()), 1);
  Read r = Load(kFolder + std::wstring(L"Walk.gpx"));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.name, "Walk");
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.color, 0x0000FFu);
  EXPECT_EQ(r.visible, 1);
  EXPECT_EQ(r.vacuated, 0);
  EXPECT_DOUBLE_EQ(r.length, 12.5);
  EXPECT_EQ(r.area, 0);  // not written, left as it was
  EXPECT_EQ(r.start, kT0);
  EXPECT_EQ(r.end, kT0 + 20);
  ASSERT_EQ(r.pts.size(), 3u);
  std::vector<TckPt> in = Sample();
  for (size_t i = 0; i < 3; ++i) {
    // 5e-7 degrees is half a unit of the sixth decimal: it allows for rounding to six decimals and
    // nothing coarser.
    EXPECT_NEAR(r.pts[i].latitude, in[i].latitude, 5e-7) << i;
    EXPECT_NEAR(r.pts[i].longitude, in[i].longitude, 5e-7) << i;
    // Compared in float precision, a few units in the last place, so digits that only a double
    // holds do not decide. The middle point has no altitude in the file and must come back as 0.
    EXPECT_FLOAT_EQ(static_cast<float>(r.pts[i].altitude), static_cast<float>(in[i].altitude)) << i;
    EXPECT_EQ(r.pts[i].time, in[i].time) << i;
    EXPECT_EQ(r.pts[i].speed, 0) << i;
  }
}

TEST_F(CGpxFileTest, ExtensionsAndNamesDecideWhatIsRead) {
  ASSERT_EQ(Write(L"seed.gpx", Sample()), 1);
  std::string doc = device_.Read(kHostFolder + "seed.gpx");
  // The same valid document is stored under each name, so the name alone decides. The extension
  // counts when wholly upper or wholly lower case, but not mixed. A file named just ".gpx" has an
  // extension but no base name: the track read takes it, the head and points reads do not.
  struct Case {
    const char* legend;
    const char* file;
    int track, head, points;
  } cases[] = {
      {"upper-case extension", "TRACK.GPX", 1, 1, 1},
      {"lower-case extension", "track.gpx", 1, 1, 1},
      {"mixed-case extension", "TRACK.Gpx", 0, 0, 0},
      {"no extension", "track", 0, 0, 0},
      {"other extension", "track.kml", 0, 0, 0},
      {"empty base name", ".gpx", 1, 0, 0},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + c.file, doc);
    std::wstring path = kFolder + platform::Utf8ToWide(c.file);
    EXPECT_EQ(Load(path, kTrack).ok, c.track) << c.legend;
    EXPECT_EQ(Load(path, kHead).ok, c.head) << c.legend;
    EXPECT_EQ(Load(path, kPoints).ok, c.points) << c.legend;
  }
}

TEST_F(CGpxFileTest, DocumentStructureDecidesWhatIsRead) {
  // Element names are case-sensitive, and a trk needs at least one trkseg. The two last rows show
  // where the reads part: an empty trkseg is a valid track with no points, but the head read wants
  // at least one point.
  struct Case {
    const char* legend;
    const char* body;
    int track, head;
  } cases[] = {
      {"upper-case root", "<GPX><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></GPX>", 0, 0},
      {"no trk", "<gpx><wpt lat='1' lon='2'/></gpx>", 0, 0},
      {"trk without trkseg", "<gpx><trk><name>x</name></trk></gpx>", 0, 0},
      {"empty trkseg", "<gpx><trk><trkseg/></trk></gpx>", 1, 0},
      {"one point", "<gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>", 1, 1},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + "s.gpx", c.body);
    EXPECT_EQ(Load(kFolder + std::wstring(L"s.gpx"), kTrack).ok, c.track) << c.legend;
    EXPECT_EQ(Load(kFolder + std::wstring(L"s.gpx"), kHead).ok, c.head) << c.legend;
  }
}

TEST_F(CGpxFileTest, HeadValuesDirectlyUnderTrkAndPointDefaults) {
  // One document with many tolerated forms: the values stand directly under trk without an
  // extensions element, numbers may have leading blanks, a plus sign or an exponent (1.5e3 is
  // 1500), and a fraction of a second is cut off (08:30:15.750 reads as 08:30:15). The second trk
  // must not disturb the first: the name stays "Hill".
  device_.Put(
      kHostFolder + "h.gpx",
      "<gpx><trk><name>Hill</name><number> 7x</number><color>65280</color><visible>0</visible>"
      "<vacuated>1</vacuated><length>1.5e3</length><area>  +20.25</area>"
      "<starttime>2014-05-01T08:30:15Z</starttime><endtime>2014-05-01T10:30:15+02:00</endtime>"
      "<trkseg><trkpt lat='10.5' lon='-20.25'><ele>100</ele><time>2014-05-01T08:30:15.750Z</time></trkpt>"
      "<trkpt lat=' 0 ' lon='0'><time></time></trkpt></trkseg></trk><trk><name>second</name></trk></gpx>");
  Read r = Load(kFolder + std::wstring(L"h.gpx"));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.name, "Hill");
  EXPECT_EQ(r.count, 2u) << "the points read, not trk's number element";
  EXPECT_EQ(r.color, 65280u);
  EXPECT_EQ(r.visible, 0);
  EXPECT_EQ(r.vacuated, 1);
  EXPECT_DOUBLE_EQ(r.length, 1500);
  EXPECT_DOUBLE_EQ(r.area, 20.25);
  EXPECT_EQ(r.start, kT0);
  EXPECT_EQ(r.end, kT0);  // +02:00 taken back to UTC
  ASSERT_EQ(r.pts.size(), 2u);
  EXPECT_EQ(r.pts[0].altitude, 100);
  EXPECT_EQ(r.pts[0].time, kT0);
  // A point after one with altitude and time, without either: altitude 0;
  // an empty time element is no time (not the clock's now).
  EXPECT_EQ(r.pts[1].latitude, 0);
  EXPECT_EQ(r.pts[1].longitude, 0);
  EXPECT_EQ(r.pts[1].altitude, 0);
  EXPECT_EQ(r.pts[1].time, 0);

  // Three ways to leave a time empty: a self-closing element, one that holds only a blank, and the
  // same in a point. Each must read as 0, the value for "no time".
  device_.Put(kHostFolder + "e.gpx",
              "<gpx><trk><starttime/><endtime> </endtime><trkseg><trkpt lat='1' lon='2'><time/></trkpt>"
              "</trkseg></trk></gpx>");
  r = Load(kFolder + std::wstring(L"e.gpx"));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.end, 0);
  EXPECT_EQ(r.pts[0].time, 0);
}

// A trkpt without a usable position is left out and counted, in every read.
TEST_F(CGpxFileTest, PointsWithoutAUsablePositionAreDroppedAndCounted) {
  // In each row exactly one coordinate is unusable: not a number, infinite, too large for a double
  // (1e400), empty, text, a number with text behind it (12abc), missing, or outside its range of
  // 90 or 180 degrees.
  const char* bad[] = {"lat='nan' lon='2'", "lat='1' lon='inf'", "lat='-INF' lon='2'", "lat='1e400' lon='2'",
                       "lat='' lon='2'",    "lat='north' lon='2'", "lat='12abc' lon='2'", "lon='2'",
                       "lat='1'",           "lat='90.5' lon='2'", "lat='1' lon='-180.01'"};
  for (const char* attrs : bad) {
    // The bad point stands between two good ones, which shows that reading goes on after it. The
    // last point also pins the limits: -90 and +180 are still valid, and blanks around a number
    // and a leading plus are accepted.
    device_.Put(kHostFolder + "p.gpx", std::string("<gpx><trk><trkseg><trkpt lat='1' lon='2'/><trkpt ") + attrs +
                                           "><ele>5</ele></trkpt><trkpt lat=' -90 ' lon='+180'/></trkseg></trk></gpx>");
    for (Mode m : {kTrack, kHead, kPoints}) {
      std::vector<TckPt> pts;
      GpxTrackData data(pts);
      CGpxFile f;
      const std::wstring path = kFolder + std::wstring(L"p.gpx");
      int ok = m == kTrack ? f.LoadTrack(path, data) : m == kHead ? f.LoadHeadInfo(path, data) : f.LoadPoints(path, data);
      // A dropped point does not fail the read: of three points two are counted as read and one as
      // dropped.
      ASSERT_EQ(ok, 1) << attrs;
      EXPECT_EQ(data.count, 2u) << attrs;
      EXPECT_EQ(data.dropped, 1u) << attrs;
      // The head read is asked only for the counts, so its vector is not looked at; the other two
      // must deliver the two good points in file order.
      if (m != kHead) {
        ASSERT_EQ(pts.size(), 2u) << attrs;
        EXPECT_EQ(pts[1].latitude, -90) << attrs;
        EXPECT_EQ(pts[1].longitude, 180) << attrs;
      }
    }
  }
}

// Times are whole 64-bit seconds both ways, before 1970 and after 2038.
TEST_F(CGpxFileTest, TimesBeyondThirtyTwoBitsRoundTrip) {
  // Pairs on both sides of each limit: the last second of signed 32-bit time and the next one,
  // then the last second of year 9999 and the first of 1601. An empty text marks a time outside
  // 1601 to 9999, for which FormatTime gives an empty string.
  struct Case {
    int64_t t;
    const char* text;
  } cases[] = {
      {2147483647LL, "2038-01-19T03:14:07Z"},  {2147483648LL, "2038-01-19T03:14:08Z"},
      {4102444800LL, "2100-01-01T00:00:00Z"},  {253402300799LL, "9999-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},            {-11644473600LL, "1601-01-01T00:00:00Z"},
      {253402300800LL, ""},                    {-11644473601LL, ""},
  };
  std::vector<TckPt> pts;
  for (const Case& c : cases) {
    EXPECT_EQ(CGpxFile::FormatTime(c.t), c.text) << c.t;
    pts.push_back(Pt(1, 2, 3, c.t));
  }
  ASSERT_EQ(Write(L"t.gpx", pts), 1);
  Read r = Load(kFolder + std::wstring(L"t.gpx"));
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(r.pts.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // The two rows without text are written without a time element, so those points are kept but
    // read back with time 0. The row for -1 must come back as -1: it is an ordinary time, one
    // second before 1970, not an error mark.
    EXPECT_EQ(r.pts[i].time, cases[i].text[0] ? cases[i].t : 0) << cases[i].t << " (beyond 9999: no time)";
  }
  EXPECT_EQ(r.start, 2147483647LL);
  // Write takes the end from the last row, -11644473601, one second before 1601. FormatTime has no
  // text for it, so the file gets no end time and 0 comes back.
  EXPECT_EQ(r.end, 0) << "an end beyond year 9999 is left out";
}

TEST_F(CGpxFileTest, ParseTimeAcceptsIsoFormsAndRefusesOthers) {
  // All accepted rows but one mean the same instant. An offset is subtracted: 16:30:15+08:00 and
  // 03:00:15-0530 are both 08:30:15 UTC. Without 'Z' or offset the time counts as UTC, leading
  // blanks and one-digit fields pass, and missing seconds are 0, hence kT0 - 15. A blank in place
  // of 'T' or a month 13 is refused.
  struct Case {
    const char* text;
    bool ok;
    int64_t t;
  } cases[] = {
      {"2014-05-01T08:30:15Z", true, kT0},
      {"  2014-05-01T08:30:15", true, kT0},
      {"2014-5-1T8:30:15Z", true, kT0},
      {"2014-05-01T08:30:15.999Z", true, kT0},
      {"2014-05-01T16:30:15+08:00", true, kT0},
      {"2014-05-01T03:00:15-0530", true, kT0},
      {"2014-05-01T08:30Z", true, kT0 - 15},
      {"2014-05-01 08:30:15", false, 0},
      {"2014-13-01T08:30:15Z", false, 0},
      {"yesterday", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int64_t t = 0;
    // Success is reported apart from the time, as every value of t, 0 and negative ones included,
    // may be a valid instant. After a refusal t is not examined.
    EXPECT_EQ(CGpxFile::ParseTime(c.text, std::strlen(c.text), t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t, c.t) << c.text;
    }
  }
  EXPECT_EQ(CGpxFile::FormatTime(kT0), "2014-05-01T08:30:15Z");
}

// The same track in the encodings and line ends other programs write.
TEST_F(CGpxFileTest, ReadsEncodingsAndLineEndsWithoutTouchingTheFile) {
  // The declaration names no encoding, so the reader has to go by the byte-order mark or by the
  // bytes themselves. The name starts with two CJK characters, so reading in a wrong encoding
  // shows in the name.
  const std::string body =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\">\n<trk>\n<name>\xE5\xA4\xA9\xE5\xB1\xB1 ridge</name>\n"
      "<trkseg>\n<trkpt lat=\"43.1\" lon=\"86.2\">\n<ele>4100.5</ele>\n</trkpt>\n"
      "<trkpt lat=\"43.2\" lon=\"86.3\"/>\n</trkseg>\n</trk>\n</gpx>\n";
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::wstring wide = platform::Utf8ToWide(body);
  std::string le = platform::WideToUtf16Le(wide);
  std::string be = le;
  // Swapping the bytes of each 16-bit unit turns little-endian text into big-endian. The bound i +
  // 1 stops before a single last byte.
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  struct Case {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"UTF-8, LF", body},
      {"UTF-8, CR LF", crlf},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + body},
      {"UTF-16LE with BOM", "\xFF\xFE" + le},
      {"UTF-16LE without BOM", le},
      {"UTF-16BE with BOM", "\xFE\xFF" + be},
      // An odd last byte is no unit: dropped, the file reads.
      {"UTF-16LE with BOM, odd length", "\xFF\xFE" + le + "\n"},
      {"UTF-16BE without BOM, odd length", be + "\n"},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + "enc.gpx", c.bytes);
    // Listing the files before the read shows afterwards whether the reader left a converted copy
    // beside the original; the comparison of the bytes alone would miss that.
    std::set<std::string> before = device_.AllFiles();
    Read r = Load(kFolder + std::wstring(L"enc.gpx"));
    ASSERT_EQ(r.ok, 1) << c.legend;
    EXPECT_EQ(r.name, "\xE5\xA4\xA9\xE5\xB1\xB1 ridge") << c.legend;
    ASSERT_EQ(r.pts.size(), 2u) << c.legend;
    EXPECT_DOUBLE_EQ(r.pts[0].altitude, 4100.5) << c.legend;
    EXPECT_DOUBLE_EQ(r.pts[1].longitude, 86.3) << c.legend;
    EXPECT_EQ(device_.Read(kHostFolder + "enc.gpx"), c.bytes) << c.legend << ": the file must stay as it was";
    EXPECT_EQ(device_.AllFiles(), before) << c.legend << ": reading writes no other file";
  }
}

// A name in bytes of another encoding that the file does not declare: code
// page 936 or Windows-1252 as the whole file reads (platform/UndeclaredText.h);
// never U+FFFD, and a save and reload keep the name (the engine's reader has
// the same rule).
TEST_F(CGpxFileTest, UndeclaredNameBytesAreReadAsCodePage936OrWindows1252) {
  // bytes is the name as it stands in the file, utf8 the name the reader must deliver. Some
  // literals are split, as in "\xDF" "e Runde", because a hex escape takes every hex digit that
  // follows: unsplit, the 'e' would become part of the number.
  const struct {
    const char* legend;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"code page 936", "\xCC\xEC\xC9\xBD ridge", "\xE5\xA4\xA9\xE5\xB1\xB1 ridge"},
      {"code page 936 place", "\xB1\xB1\xBE\xA9\xCE\xF7\xC9\xBD", "\xE5\x8C\x97\xE4\xBA\xAC\xE8\xA5\xBF\xE5\xB1\xB1"},
      {"odd 0x8C bytes: Windows-1252", "Walk" + std::string(19, '\x8C'), "Walk" + [] {
         // Builds the expected text: byte 0x8C is U+0152 in Windows-1252, which is C5 92 in UTF-8.
         // In the file there are 19 such bytes, an odd number, so they cannot all pair up as
         // two-byte characters of code page 936.
         std::string s;
         for (int i = 0; i < 19; ++i) s += "\xC5\x92";
         return s;
       }()},
      {"Latin-1 accents", "Caf\xE9 \xE0 l'\xEEle", "Caf\xC3\xA9 \xC3\xA0 l'\xC3\xAEle"},
      {"accents before ASCII letters", "V\xE9zelay / Z\xFCrich", "V\xC3\xA9zelay / Z\xC3\xBCrich"},
      {"umlaut before an ASCII letter", "K\xF6ln", "K\xC3\xB6ln"},
      {"accent at the end", "Caf\xE9", "Caf\xC3\xA9"},
      {"Windows-1252 quotes", "Joe\x92s \x93hill\x94", "Joe\xE2\x80\x99s \xE2\x80\x9Chill\xE2\x80\x9D"},
      {"Latin-1 letters side by side", "Gr\xF6\xDF" "e Runde", "Gr\xC3\xB6\xC3\x9F" "e Runde"},
      {"Latin-1 \"Esta\xC3\xA7\xC3\xA3o\"", "Esta\xE7\xE3o", "Esta\xC3\xA7\xC3\xA3o"},
      {"Latin-1 \"A\xC3\xB1\xC3\xB3n\"", "A\xF1\xF3n", "A\xC3\xB1\xC3\xB3n"},
      {"Latin-1 \"cr\xC3\xA9\xC3\xA9" "e\"", "cr\xE9\xE9" "e", "cr\xC3\xA9\xC3\xA9" "e"},
      {"GBK beyond GB2312", "\xC5_\xB1\xB1", "\xE8\x87\xBA\xE5\x8C\x97"},
      // Says nothing alone; the file's other text decides (below).
      {"one pair after a letter", "A\xF1\xF3", "A\xE8\x80\x8B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device_.Put(kHostFolder + "undeclared.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\"><trk><name>" + c.bytes +
                                                   "</name><trkseg><trkpt lat=\"43.1\" lon=\"86.2\"/>"
                                                   "<trkpt lat=\"43.2\" lon=\"86.3\"/></trkseg></trk></gpx>\n");
    Read r = Load(kFolder + std::wstring(L"undeclared.gpx"));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.name, c.utf8);
    // The decoded name is saved and read once more: what was guessed from the bytes the first time
    // must not be guessed again with another result.
    ASSERT_EQ(Write(L"again.gpx", r.pts, r.name.c_str()), 1);
    EXPECT_EQ(Load(kFolder + std::wstring(L"again.gpx")).name, r.name);
  }
  // The same name in a file whose other text is Latin-1 is Latin-1.
  device_.Put(kHostFolder + "undeclared.gpx",
              "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\"><trk><name>A\xF1\xF3</name>"
              "<desc>Gr\xF6\xDF" "e Runde</desc><trkseg><trkpt lat=\"43.1\" lon=\"86.2\"/>"
              "<trkpt lat=\"43.2\" lon=\"86.3\"/></trkseg></trk></gpx>\n");
  // The bytes F1 F3 after "A" were read as one two-byte character in the table above. Here the
  // desc holds bytes that read as Latin-1, and this decides for the name too: the encoding is
  // chosen for the file as a whole, not for each element.
  EXPECT_EQ(Load(kFolder + std::wstring(L"undeclared.gpx")).name, "A\xC3\xB1\xC3\xB3");
  // A name UTF-8 by chance (GZ + U+057E) in a file whose other text is GBK
  // is GBK: GZ站.
  device_.Put(kHostFolder + "undeclared.gpx",
              "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\"><trk><name>GZ\xD5\xBE</name>"
              "<desc>\xB1\xB1\xBE\xA9\xCE\xF7\xD5\xBE \xC9\xCF\xBA\xA3</desc><trkseg>"
              "<trkpt lat=\"43.1\" lon=\"86.2\"/><trkpt lat=\"43.2\" lon=\"86.3\"/></trkseg></trk></gpx>\n");
  EXPECT_EQ(Load(kFolder + std::wstring(L"undeclared.gpx")).name, "GZ\xE7\xAB\x99");
}

TEST_F(CGpxFileTest, BrokenFilesFailWithoutChangingThem) {
  ASSERT_EQ(Write(L"good.gpx", Sample()), 1);
  std::string good = device_.Read(kHostFolder + "good.gpx");
  std::string garbage;
  // A fixed pseudo-random pattern, the same in every run. As 7919 is odd, each stretch of 256
  // values holds every byte value once, zero bytes and '<' included; the first bytes are 0x0D and
  // 0xFC.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string deep = "<gpx><trk><trkseg>";
  // 200,000 elements opened inside each other and never closed. The read must end with a plain
  // failure; a parser that recurses for each level would run out of stack here.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  struct Case {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"truncated in the head", good.substr(0, good.size() / 4)},
      {"truncated in a point", good.substr(0, good.size() - 40)},
      {"binary garbage", garbage},
      {"unclosed attribute", "<gpx><trk><trkseg><trkpt lat=\"1"},
      {"mismatched tags", "<gpx><trk><trkseg></trk></trkseg></gpx>"},
      {"nested absurdly deep", deep},
      {"UTF-16 BOM only", "\xFF\xFE"},
      // Points and other elements are parsed one by one: a fault in any of
      // them still fails the document.
      {"mismatched tags in a later point",
       "<gpx><trk><trkseg><trkpt lat='1' lon='2'/><trkpt lat='1' lon='2'><ele>1</time></trkpt></trkseg></trk></gpx>"},
      {"broken attribute in a point", "<gpx><trk><trkseg><trkpt lat='1' lon=2/></trkseg></trk></gpx>"},
      {"mismatched tags in a waypoint",
       "<gpx><wpt lat='1' lon='2'><name>x</nam></wpt><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>"},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + "bad.gpx", c.bytes);
    // Each of the three reads must refuse the file, also those that could stop early: a fault in a
    // late point, or in a waypoint that no read delivers, still counts.
    for (Mode m : {kTrack, kHead, kPoints}) EXPECT_EQ(Load(kFolder + std::wstring(L"bad.gpx"), m).ok, 0) << c.legend;
    EXPECT_EQ(device_.Read(kHostFolder + "bad.gpx"), c.bytes) << c.legend;
  }
  // A file that does not exist fails like a broken one, with result 0.
  EXPECT_EQ(Load(kFolder + std::wstring(L"missing.gpx")).ok, 0);
}

// A character reference to a character XML refuses makes the document not
// well-formed: the file is refused whole and reported damaged (never read
// with a name the parser bent: "A&#0;B" as "A"), in every read, and a
// change in place refuses it too.  Legal references read as written.
TEST_F(CGpxFileTest, IllegalCharacterReferencesMakeTheFileDamaged) {
  // Two points are written so that the file remains a usable track in the rows with legal content.
  // lat is a parameter because one row puts the reference into an attribute instead of the name.
  auto doc = [](const std::string& name, const std::string& lat = "1") {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\"><trk><name>" + name +
           "</name><trkseg><trkpt lat=\"" + lat + "\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk></gpx>\n";
  };
  const struct {
    const char* legend;
    std::string bytes;
    const char* name;  // nullptr: refused as damaged
  } cases[] = {
      {"NUL", doc("A&#0;B"), nullptr},
      {"a lone surrogate", doc("A&#xD800;B"), nullptr},
      {"a pair as two references", doc("A&#xD83D;&#xDE00;B"), nullptr},
      {"past U+10FFFF", doc("A&#x110000;B"), nullptr},
      {"in a point's attribute", doc("A", "1&#0;"), nullptr},
      {"UTF-16 file", "\xFF\xFE" + platform::WideToUtf16Le(platform::Utf8ToWide(doc("A&#1;B"))), nullptr},
      {"legal references", doc("A&#x1F600;&#233;B"), "A\xF0\x9F\x98\x80\xC3\xA9" "B"},
      {"in a comment: no reference", doc("A<!-- &#0; -->B"), "AB"},
  };
  for (const auto& c : cases) {
    device_.Put(kHostFolder + "r.gpx", c.bytes);
    for (Mode m : {kTrack, kHead, kPoints}) {
      // The reads are spelled out instead of using Load because LastLoadDamaged has to be asked on
      // the same CGpxFile that did the reading, and Load drops its object on return.
      std::vector<TckPt> pts;
      GpxTrackData data(pts);
      CGpxFile f;
      const int ok = m == kTrack ? f.LoadTrack(kFolder + std::wstring(L"r.gpx"), data)
                                 : m == kHead ? f.LoadHeadInfo(kFolder + std::wstring(L"r.gpx"), data)
                                              : f.LoadPoints(kFolder + std::wstring(L"r.gpx"), data);
      EXPECT_EQ(ok, c.name ? 1 : 0) << c.legend;
      // The damage mark must agree with the result both ways: set after each refusal and clear
      // after a successful read.
      EXPECT_EQ(f.LastLoadDamaged(), !c.name) << c.legend;
      if (c.name && m != kPoints) {
        EXPECT_EQ(std::string(data.name), c.name) << c.legend;
      }
    }
    // Only the name is changed, as kUpdateName says, so the other values of want and its empty
    // vector do not matter.
    std::vector<TckPt> none;
    GpxTrackData want(none);
    std::snprintf(want.name, sizeof want.name, "%s", "New");
    EXPECT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"r.gpx"), want, CGpxFile::kUpdateName), c.name ? 1 : 0)
        << c.legend;
    // Only a refused change must leave the bytes as they were; in the rows with legal references
    // the file now holds the new name, and the next row writes it anew.
    if (!c.name) {
      EXPECT_EQ(device_.Read(kHostFolder + "r.gpx"), c.bytes) << c.legend;
    }
  }
}

// A name, as every text read, is all the text of its element: text on both
// sides of a comment or a CDATA section is kept, in every read.
TEST_F(CGpxFileTest, NameTextAroundCommentsAndCdataIsWhole) {
  // A comment or CDATA section splits the text of an element into several pieces in the parsed
  // document. Taking just the first piece would read "A" from the first row instead of "AB".
  // Inside CDATA, "<&>" is plain text and not markup.
  const struct {
    const char* legend;
    const char* name;
    const char* read;
  } cases[] = {
      {"around a comment", "A<!-- x -->B", "AB"},
      {"around CDATA", "A <![CDATA[<&>]]> B", "A <&> B"},
      {"CDATA first", "<![CDATA[A]]>B<!--x-->C", "ABC"},
  };
  for (const auto& c : cases) {
    device_.Put(kHostFolder + "n.gpx", std::string("<gpx><trk><name>") + c.name +
                                           "</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>");
    EXPECT_EQ(Load(kFolder + std::wstring(L"n.gpx")).name, c.read) << c.legend;
    EXPECT_EQ(Load(kFolder + std::wstring(L"n.gpx"), kHead).name, c.read) << c.legend;
  }
}

// The nesting guard counts levels as the parser does: closing tags hidden
// in a processing instruction, comment, CDATA section, DOCTYPE internal
// subset or behind a quote in an element name do not lower its count, and
// opening tags hidden there do not raise it.
TEST_F(CGpxFileTest, NestingGuardIsNotFooledByHiddenTags) {
  // Both depths are chosen around the guard's limit: 300 levels inside gpx, trk and trkseg make
  // 303 and are refused, 200 make 203 and pass. Counting the 300 hidden closers would bring the
  // depth back down and let the deep file through; counting the 300 hidden openers would push the
  // shallow file to about 500 and refuse it.
  std::string closers, openers, deep, shallow;
  for (int i = 0; i < 300; ++i) closers += "</a>";
  for (int i = 0; i < 300; ++i) openers += "<a>";
  for (int i = 0; i < 300; ++i) deep += "<x>";
  for (int i = 0; i < 300; ++i) deep += "</x>";
  for (int i = 0; i < 200; ++i) shallow += "<x>";
  for (int i = 0; i < 200; ++i) shallow += "</x>";
  // prolog goes before the root element, inGpx directly inside it before the track, nest beside
  // the point in the trkseg. The hidden tags thus always come before the real nesting, when a
  // wrong count does the most.
  auto doc = [](const std::string& prolog, const std::string& inGpx, const std::string& nest) {
    return "<?xml version=\"1.0\"?>" + prolog + "<gpx>" + inGpx +
           "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/>" + nest + "</trkseg></trk></gpx>";
  };
  struct Case {
    const char* legend;
    std::string bytes;
    int ok;
  } cases[] = {
      {"closers in a processing instruction", doc("<?pi " + closers + "?>", "", deep), 0},
      {"closers in a comment", doc("", "<!--" + closers + "-->", deep), 0},
      {"closers in CDATA", doc("", "<![CDATA[" + closers + "]]>", deep), 0},
      {"closers in a DOCTYPE subset", doc("<!DOCTYPE gpx [ <!ENTITY e \"" + closers + "\"> ]>", "", deep), 0},
      {"quote in an element name", doc("", "<q\">" + deep + "</q\">", ""), 0},
      {"openers in a processing instruction", doc("<?pi " + openers + "?>", "", shallow), 1},
      {"openers in a DOCTYPE subset", doc("<!DOCTYPE gpx [ <!ENTITY e '" + openers + "'> ]>", "", shallow), 1},
      {"openers in an attribute", doc("", "<w v='" + openers + "'/>", shallow), 1},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + "n.gpx", c.bytes);
    for (Mode m : {kTrack, kHead, kPoints}) EXPECT_EQ(Load(kFolder + std::wstring(L"n.gpx"), m).ok, c.ok) << c.legend;
    EXPECT_EQ(device_.Read(kHostFolder + "n.gpx"), c.bytes) << c.legend;
  }
}

// The XML declaration names the encoding of files without byte-order mark.
TEST_F(CGpxFileTest, ReadsTheDeclaredEncoding) {
  // An empty utf8 means that the read must fail: an unknown encoding, one with a conversion option
  // such as //IGNORE behind its name, which would tell iconv to skip invalid bytes, or bytes that
  // are invalid in the declared encoding. The name is placed in the file as raw bytes of that
  // encoding.
  struct Case {
    const char* declaration;
    std::string name;  // in that encoding
    const char* utf8;  // expected, empty: the read fails
  } cases[] = {
      {"encoding=\"GB2312\"", "\xCC\xEC\xC9\xBD", "\xE5\xA4\xA9\xE5\xB1\xB1"},
      {"encoding='gbk'", "\xCC\xEC\xC9\xBD\x81\x40", "\xE5\xA4\xA9\xE5\xB1\xB1\xE4\xB8\x82"},
      {"encoding=\"GB18030\"", "\xA2\xE3 \x81\x30\x81\x30", "\xE2\x82\xAC \xC2\x80"},
      {"encoding=\"GB2312\"", "\xA2\xE3", "\xE2\x82\xAC"},  // GB18030 text declared GB2312
      {"encoding=\"ISO-8859-1\"", "V\xE9zelay", "V\xC3\xA9zelay"},
      {"encoding=\"iso-8859-5\"", "\xBC\xDE\xE1\xDA\xD2\xD0", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"encoding=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
      {"encoding=\"UTF-8\"", "\xE5\xA4\xA9", "\xE5\xA4\xA9"},
      {"", "\xE5\xA4\xA9", "\xE5\xA4\xA9"},
      {"encoding=\"UTF-16\"", "\xE5\xA4\xA9", "\xE5\xA4\xA9"},  // mislabelled: the bytes are 8-bit
      {"encoding=\"x-no-such-set\"", "a", ""},
      {"encoding=\"UTF-8//IGNORE\"", "a", ""},
      {"encoding=\"GB2312\"", "\xFF\xFF", ""},
  };
  for (const Case& c : cases) {
    std::string bytes = std::string("<?xml version=\"1.0\" ") + c.declaration + "?>\r\n<gpx><trk><name>" + c.name +
                        "</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>";
    device_.Put(kHostFolder + "d.gpx", bytes);
    Read r = Load(kFolder + std::wstring(L"d.gpx"));
    // When the read has to fail no name is compared; the file's bytes are checked in both cases.
    EXPECT_EQ(r.ok, c.utf8[0] ? 1 : 0) << c.declaration;
    if (c.utf8[0]) {
      EXPECT_EQ(r.name, c.utf8) << c.declaration;
    }
    EXPECT_EQ(device_.Read(kHostFolder + "d.gpx"), bytes);
  }
}

// Files of other encodings are decoded where they lie, a piece at a time:
// documents far longer than a piece, whose characters straddle the pieces'
// ends and whose UTF-8 is longer than the file (CJK from UTF-16, Latin-1
// letters, four-byte GB18030), read as their UTF-8 twin does; a byte invalid
// in its encoding far into the file still fails the read.
TEST_F(CGpxFileTest, LongFilesOfOtherEncodingsReadAsTheirUtf8Twin) {
  // text: UTF-8; encode: to the file's bytes; head: the XML declaration.
  auto document = [](const std::string& text, const std::string& head) {
    std::string d = head + "<gpx version=\"1.0\">";
    // Names start with 0, 1 or 2 extra letters in turn, so the characters behind them shift
    // against any fixed piece length. Over 4000 waypoints some character is then likely to lie
    // across the end of a piece.
    for (int i = 0; i < 4000; ++i) d += "<wpt lat=\"1\" lon=\"2\"><name>" + std::string(i % 3, 'x') + text + "</name></wpt>";
    d += "<trk><name>" + text + "</name><trkseg>";
    // Altitude and latitude follow the index, so the last point is known exactly: altitude 299 and
    // latitude 40 + 299 * 0.001 = 40.299. The checks below use it to show that the document was
    // read to its end.
    for (int i = 0; i < 300; ++i)
      d += "<trkpt lat=\"" + std::to_string(40 + i * 0.001) + "\" lon=\"9.5\"><ele>" + std::to_string(i) + "</ele></trkpt>";
    return d + "</trkseg></trk></gpx>";
  };
  auto iconvTo = [](const char* to, const std::string& utf8) {
    // Four output bytes for each input byte are more than enough: no character takes more than
    // four bytes in the encodings used here, and the extra 16 cover a very short input. The string
    // is cut to the part really filled at the end.
    std::string out(utf8.size() * 4 + 16, '\0');
    iconv_t cd = iconv_open(to, "UTF-8");
    // iconv takes a pointer to non-const text for historic reasons but does not change the input,
    // so casting away const is harmless here.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = &out[0];
    size_t oLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    // iconv returns the largest size_t when a character has no place in the target encoding. The
    // test document would then be cut short, so this is reported here and not left to show up as a
    // reader failure.
    EXPECT_NE(rc, static_cast<size_t>(-1)) << to;
    out.resize(out.size() - oLeft);
    return out;
  };
  // Adds the byte-order mark that fits the chosen order, FE FF for big-endian and FF FE for
  // little-endian, since the declaration in the document names no encoding.
  auto utf16 = [](const std::string& utf8, bool be) {
    std::string u = platform::WideToUtf16Le(platform::Utf8ToWide(utf8));
    if (be) {
      for (size_t i = 0; i + 1 < u.size(); i += 2) std::swap(u[i], u[i + 1]);
    }
    return (be ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + u;
  };
  // Builds the long comments of the last two rows. 20,000 copies of cjk are 160,000 bytes in
  // UTF-16 but 240,000 in UTF-8; 400,000 accented letters are 400,000 bytes in ISO-8859-1 and
  // 800,000 in UTF-8. The decoded text thus outgrows the part of the file read so far from the
  // very start.
  auto Repeat = [](const std::string& t, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += t;
    return out;
  };
  const std::string cjk = "\xE5\xA4\xA9\xE5\xB1\xB1\xE5\x8C\x97\xE4\xBA\xAC";          // 4 characters
  const std::string emoji = "a\xF0\x9F\x98\x80" "b\xF0\x9F\x8F\x94";                      // pairs in UTF-16
  const std::string latin = "Col de l'Is\xC3\xA9ran \xC3\xA0 V\xC3\xA9zelay \xC3\xBC\xC3\x9F"; // é à é ü ß
  const std::string gb4 = "\xE2\x82\xAC\xC2\x80\xE5\xA4\xA9";                              // 4-byte GB18030
  const struct {
    const char* legend;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE, CJK", cjk + cjk, utf16(document(cjk + cjk, "<?xml version=\"1.0\"?>"), false)},
      {"UTF-16BE, CJK", cjk, utf16(document(cjk, "<?xml version=\"1.0\"?>"), true)},
      {"UTF-16LE, surrogate pairs", emoji, utf16(document(emoji, "<?xml version=\"1.0\"?>"), false)},
      {"ISO-8859-1", latin,
       iconvTo("ISO-8859-1", document(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"))},
      {"GB18030", gb4 + cjk, iconvTo("GB18030", document(gb4 + cjk, "<?xml version=\"1.0\" encoding=\"GB18030\"?>"))},
      // UTF-8 running ahead of the file from the start: half as long again
      // (UTF-16 CJK), and twice (Latin-1 letters), more than the room the
      // reader reserves behind the file.
      {"UTF-16LE, a long CJK comment first", cjk,
       utf16(document(cjk, "<?xml version=\"1.0\"?><!--" + Repeat(cjk, 20000) + "-->"), false)},
      {"ISO-8859-1, a long comment of letters first", latin,
       iconvTo("ISO-8859-1", document(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!--" +
                                                 Repeat("\xC3\xA9", 400000) + "-->"))},
  };
  for (const auto& c : cases) {
    // Guards the test data: each file must be longer than 3 * 64 KiB = 196,608 bytes, or it would
    // no longer cover reading across several pieces.
    ASSERT_GT(c.bytes.size(), 3u * 64 * 1024) << c.legend;
    device_.Put(kHostFolder + "e.gpx", c.bytes);
    Read r = Load(kFolder + std::wstring(L"e.gpx"));
    ASSERT_EQ(r.ok, 1) << c.legend;
    EXPECT_EQ(r.name, c.text) << c.legend;
    ASSERT_EQ(r.pts.size(), 300u) << c.legend;
    EXPECT_DOUBLE_EQ(r.pts[299].altitude, 299) << c.legend;
    EXPECT_NEAR(r.pts[299].latitude, 40.299, 1e-9) << c.legend;
  }
  // Invalid GB18030 in the last piece.
  std::string bad = iconvTo("GB18030", document(cjk, "<?xml version=\"1.0\" encoding=\"GB18030\"?>"));
  // 0xFF can start no character in GB18030. The two bytes sit 20 bytes before the end, when almost
  // everything has been decoded and parsed already: the read must still fail as a whole and not
  // return the points found so far.
  bad.insert(bad.size() - 20, "\xFF\xFF");
  device_.Put(kHostFolder + "e.gpx", bad);
  EXPECT_EQ(Load(kFolder + std::wstring(L"e.gpx")).ok, 0);
}

// The decoded text may be as long as a file may be, and not a byte more: a
// UTF-16 document (a CJK character is two bytes there, three in UTF-8) whose
// text comes to exactly the limit reads, one a byte longer is too large.
TEST_F(CGpxFileTest, DecodedTextOfExactlyTheLimitReads) {
  const std::string head = "<gpx version=\"1.0\"><trk><name>Edge</name><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
                           "</trkseg></trk></gpx><!--";
  const std::string tail = "-->";
  for (const size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(extra);
    const size_t text = kMaxGpxFileSize + extra;
    const size_t ascii = head.size() + tail.size();
    // Fills the comment to an exact UTF-8 length: three bytes for each CJK character and 0 to 2
    // ASCII letters for the rest. With 100 bytes to fill that gives 33 characters and 1 letter, 99
    // + 1.
    const size_t cjk = (text - ascii) / 3, pad = (text - ascii) % 3;
    std::string bytes = "\xFF\xFE";  // UTF-16LE
    bytes.reserve(2 + 2 * (ascii + cjk + pad));
    // In UTF-16LE an ASCII character is its own byte followed by a zero byte.
    auto ascii16 = [&](const std::string& a) {
      for (char c : a) bytes += {c, '\0'};
    };
    ascii16(head);
    // U+4E2D with its low byte first.
    for (size_t i = 0; i < cjk; ++i) bytes += "\x2D\x4E";  // U+4E2D
    ascii16(std::string(pad, 'x'));
    ascii16(tail);
    // The file itself stays below the limit, as the CJK characters take two bytes here and three
    // when decoded. A refusal can then come only from the length of the decoded text.
    ASSERT_LE(bytes.size(), kMaxGpxFileSize);
    device_.Put(kHostFolder + "edge.gpx", bytes);
    bytes = std::string();
    const Read r = Load(kFolder + std::wstring(L"edge.gpx"), kHead);
    EXPECT_EQ(r.ok, extra == 0 ? 1 : 0);
    if (extra == 0) {
      EXPECT_EQ(r.name, "Edge");
    }
  }
}

// Head values changed in place go where the reader looks for them, in
// whichever layout the file has; nothing else changes.
TEST_F(CGpxFileTest, HeadChangesInPlaceGoWhereTheReaderLooks) {
  const std::string ns = " xmlns=\"urn:x-trailkeep:gpx-track-head:1\"";
  // trkHead is what stands between name and trkseg before the change, expected what must stand
  // there after it. A new extensions element carries the namespace itself and gets vacuated too;
  // in an extensions element without that namespace each inserted value carries it. Elements of
  // others, like x:c, keep their place.
  struct Case {
    const char* legend;
    std::string trkHead, expected;
  } cases[] = {
      {"no extensions", "", "<extensions" + ns + "><color>255</color><visible>1</visible><vacuated>0</vacuated>"
                            "</extensions>"},
      {"empty extensions", "<extensions/>", "<extensions><color" + ns + ">255</color><visible" + ns +
                                                ">1</visible></extensions>"},
      {"foreign extensions", "<extensions><x:c xmlns:x='u'>1</x:c><visible>0</visible></extensions>",
       "<extensions><color" + ns + ">255</color><x:c xmlns:x='u'>1</x:c><visible>1</visible></extensions>"},
      {"own extensions", "<extensions" + ns + "><color>0</color><visible>0</visible><vacuated>0</vacuated>"
                         "<length>3.000000</length></extensions>",
       "<extensions" + ns + "><color>255</color><visible>1</visible><vacuated>0</vacuated></extensions>"},
      {"values in trk", "<color>1</color><visible>0</visible>", "<color>255</color><visible>1</visible>"},
  };
  for (const Case& c : cases) {
    auto doc = [](const std::string& head) {
      return "<gpx><trk><name>N</name>" + head + "<trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>";
    };
    device_.Put(kHostFolder + "h.gpx", doc(c.trkHead));
    std::vector<TckPt> none;
    GpxTrackData want(none);
    // Only color and visible are set. The length stays 0, which removes a length element from the
    // file, as the "own extensions" row shows with its 3.000000.
    want.color = 255;
    want.visible = 1;
    ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"h.gpx"), want, CGpxFile::kUpdateHead), 1) << c.legend;
    // Comparing the entire document proves that nothing outside the head values was touched; the
    // read after it proves that the reader finds the new values where they were put.
    EXPECT_EQ(device_.Read(kHostFolder + "h.gpx"), doc(c.expected)) << c.legend;
    Read r = Load(kFolder + std::wstring(L"h.gpx"));
    EXPECT_EQ(r.color, 255u) << c.legend;
    EXPECT_EQ(r.visible, 1) << c.legend;
    EXPECT_EQ(r.length, 0) << c.legend;
  }
}

// The writer never produces a file the reader refuses: a point never takes
// more than kMaxGpxPointBytes, and a longer track than kMaxGpxPoints is
// refused before anything is written.
TEST_F(CGpxFileTest, WriterRefusesWhatTheReaderCouldNotReadBack) {
  // A point as long as the writer can make it: both coordinates negative with all their digits and
  // six decimals, the lowest altitude that is still written, and a full time.
  const TckPt widest = Pt(-89.123456, -179.123456, -1e6, 4102444800LL);
  ASSERT_EQ(Write(L"one.gpx", {widest}), 1);
  ASSERT_EQ(Write(L"two.gpx", {widest, widest}), 1);
  const size_t one = device_.Read(kHostFolder + "one.gpx").size();
  const size_t two = device_.Read(kHostFolder + "two.gpx").size();
  // The two files differ by exactly one point, so the difference of their sizes is the length of
  // that point; everything around the points cancels out. The next check demands that the bound
  // exceeds it by 7 bytes at most.
  EXPECT_LE(two - one, kMaxGpxPointBytes);
  EXPECT_GT(two - one, kMaxGpxPointBytes - 8) << "the bound is close, so the limit is not wasted";

  const std::string old = device_.Read(kHostFolder + "one.gpx");
  std::vector<TckPt> pts(kMaxGpxPoints + 1, Pt(1, 2, 3, 4));
  // Cleared first, so that the code checked below must come from this save and not from an earlier
  // call.
  SetLastError(0);
  EXPECT_EQ(Write(L"one.gpx", pts), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_TRUE(device_.Read(kHostFolder + "one.gpx") == old) << "the old file stays";
  // Just one.gpx and two.gpx may exist: the refused save must not leave a temporary file either.
  EXPECT_EQ(device_.AllFiles().size(), 2u);
}

TEST_F(CGpxFileTest, SaveReportsFailureAndKeepsTheOldFile) {
  ASSERT_EQ(Write(L"keep.gpx", Sample()), 1);
  const std::string old = device_.Read(kHostFolder + "keep.gpx");
  // Two steps up from the Track folder would lead to \ResidentFlash\escape.gpx. The save is
  // refused, and the file count at the end of the test shows that nothing was created there.
  EXPECT_EQ(Write(L"..\\..\\escape.gpx", Sample()), 0);
  EXPECT_EQ(CGpxFile().Save(L"\\ResidentFlash\\UserData\\Track\\nodata.gpx"), 0) << "no track data";
  std::vector<TckPt> none;
  GpxTrackData data(none);
  // Here the track data is set, unlike in the call above, so the missing folder is what makes the
  // save fail.
  CGpxFile f;
  f.SetTrackData(&data);
  EXPECT_EQ(f.Save(L"\\NoSuchFolder\\x.gpx"), 0);
  // Makes the first write of the next save fail, when the old file already exists. Its content
  // must survive, which rules out writing straight into keep.gpx.
  platform::faults::FailNthWrite(1);
  EXPECT_EQ(Write(L"keep.gpx", {Pt(1, 2, 3, 4)}), 0);
  EXPECT_EQ(device_.Read(kHostFolder + "keep.gpx"), old);
  std::set<std::string> files = device_.AllFiles();
  EXPECT_EQ(files.size(), 1u) << "no temporary file is left behind";
}

// A saved track is synced before it replaces the old file and its folder
// after; a failed sync keeps the old file and is reported.
TEST_F(CGpxFileTest, SaveIsDurableAndAFailedSyncKeepsTheOldFile) {
  ASSERT_EQ(Write(L"keep.gpx", Sample()), 1);
  const std::string old = device_.Read(kHostFolder + "keep.gpx");
  // Reset comes before the fault is set, so that the first sync counted belongs to the save under
  // test and not to the one that created the file.
  platform::faults::Reset();
  platform::faults::FailNthSync(1);
  EXPECT_EQ(Write(L"keep.gpx", {Pt(1, 2, 3, 4)}), 0);
  EXPECT_EQ(device_.Read(kHostFolder + "keep.gpx"), old);
  EXPECT_EQ(device_.AllFiles().size(), 1u) << "no temporary file is left behind";
  // Removes the fault again. The same save must now succeed and replace the content, which shows
  // that the failure above came from the sync alone.
  platform::faults::Reset();
  ASSERT_EQ(Write(L"keep.gpx", {Pt(1, 2, 3, 4)}), 1);
  EXPECT_NE(device_.Read(kHostFolder + "keep.gpx"), old);
  EXPECT_TRUE(platform::testing::ReplacedDurably(kFolder + std::wstring(L"keep.gpx")));
}

TEST_F(CGpxFileTest, ChinesePathIsWrittenInPlace) {
  const std::wstring name = L"\x5929\x5c71.gpx";
  ASSERT_EQ(Write(name, Sample()), 1);
  // The file is looked up by the UTF-8 form of its wide name, so a name changed on the way to the
  // disk would not be found; the count of one file rules out a second copy under another name.
  EXPECT_TRUE(device_.Exists(kHostFolder + platform::WideToUtf8(name)));
  EXPECT_EQ(device_.AllFiles().size(), 1u);
  EXPECT_EQ(Load(kFolder + name).pts.size(), 3u);
}

TEST_F(CGpxFileTest, InvalidPositionsAndControlCharactersNeverReachTheFile) {
  std::vector<TckPt> pts = Sample();
  // Every insertion goes to index 1, so the three bad points end up between the first and the
  // second good one. First and last point stay good, and with them the start and end times that
  // Write takes from there.
  pts.insert(pts.begin() + 1, Pt(NAN, 1, 0, 0));
  pts.insert(pts.begin() + 1, Pt(91, 1, 0, 0));
  pts.insert(pts.begin() + 1, Pt(1, INFINITY, 0, 0));
  // The literal is split after each escape because 'b' and 'c' are hex digits and would be taken
  // into the number. The writer leaves out both control characters, as XML 1.0 does not allow
  // them, and "abc" remains.
  ASSERT_EQ(Write(L"v.gpx", pts, "a\x01" "b\x1f" "c"), 1);
  Read r = Load(kFolder + std::wstring(L"v.gpx"));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.pts.size(), 3u);
  EXPECT_EQ(r.name, "abc");
}

// Every trkseg of the track is read, each start after the first marked;
// the writer gives each segment its own trkseg.
TEST_F(CGpxFileTest, SegmentsAreWrittenAndReadEach) {
  // starts counts in points kept. An empty segment adds no start, so a track that begins with one
  // has none at all. The segment whose only point is dropped leaves no mark either: the next one
  // starts at 1, after the single point before it. A trkpt nested inside extensions is not a point
  // of the track.
  struct Case {
    const char* legend;
    const char* segs;
    size_t points;
    std::vector<uint32_t> starts;
    uint32_t dropped;
  } cases[] = {
      {"two segments", "<trkseg><trkpt lat='1' lon='2'/><trkpt lat='1' lon='3'/></trkseg>"
                       "<trkseg><trkpt lat='1' lon='4'/></trkseg>", 3, {2}, 0},
      {"an empty one first", "<trkseg/><trkseg><trkpt lat='1' lon='2'/></trkseg>", 1, {}, 0},
      {"one of dropped points only", "<trkseg><trkpt lat='1' lon='2'/></trkseg><trkseg><trkpt lat='x' lon='2'/>"
                                     "</trkseg><trkseg><trkpt lat='1' lon='5'/></trkseg>", 2, {1}, 1},
      {"other elements between", "<trkseg><trkpt lat='1' lon='2'/><extensions><trkpt lat='9' lon='9'/></extensions>"
                                 "</trkseg><!-- c --><trkseg><trkpt lat='1' lon='3'/></trkseg>", 2, {1}, 0},
  };
  for (const Case& c : cases) {
    device_.Put(kHostFolder + "s.gpx", std::string("<gpx><trk><name>S</name>") + c.segs + "</trk></gpx>");
    Read r = Load(kFolder + std::wstring(L"s.gpx"));
    ASSERT_EQ(r.ok, 1) << c.legend;
    EXPECT_EQ(r.pts.size(), c.points) << c.legend;
    EXPECT_EQ(r.segments, c.starts) << c.legend;
    EXPECT_EQ(r.dropped, c.dropped) << c.legend;
    // The head read must count the points of all segments too, not only those of the first.
    Read head = Load(kFolder + std::wstring(L"s.gpx"), kHead);
    EXPECT_EQ(head.count, c.points) << c.legend;
    EXPECT_EQ(head.name, "S") << c.legend;
  }

  // Written: one trkseg per segment, read back alike.
  std::vector<TckPt> pts;
  for (int i = 0; i < 6; ++i) pts.push_back(Pt(47 + i * 1e-3, 9.5, 0, kT0 + i));
  ASSERT_EQ(Write(L"w.gpx", pts, "W", {2, 5}), 1);
  const std::string doc = device_.Read(kHostFolder + "w.gpx");
  // Counts the opening tags in the text itself, so that a writer and a reader that were wrong in
  // the same way could not hide it.
  size_t segs = 0;
  for (size_t at = doc.find("<trkseg>"); at != std::string::npos; at = doc.find("<trkseg>", at + 1)) ++segs;
  EXPECT_EQ(segs, 3u);
  Read r = Load(kFolder + std::wstring(L"w.gpx"));
  EXPECT_EQ(r.pts.size(), 6u);
  EXPECT_EQ(r.segments, (std::vector<uint32_t>{2, 5}));

  // Reversed in place: the segments change places, each one's points their order.
  ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"w.gpx"), GpxTrackData(pts), CGpxFile::kReversePoints), 1);
  r = Load(kFolder + std::wstring(L"w.gpx"));
  ASSERT_EQ(r.pts.size(), 6u);
  EXPECT_EQ(r.segments, (std::vector<uint32_t>{1, 4}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.pts[i].time, kT0 + 5 - i);
}

// A name's own line ends come back from the file as they were, save after
// save; a file that holds them as plain CR LF reads them as XML does (LF).
TEST_F(CGpxFileTest, NameLineEndsSurviveSaveAndRead) {
  for (const char* name : {"a\nb", "a\r\nb", "a\rb", "\n\n", "x\n"}) {
    std::string current = name;
    // Several rounds, each starting from the name just read: a line end that is lost, doubled or
    // escaped twice would add up from save to save.
    for (int save = 0; save < 3; ++save) {
      ASSERT_EQ(Write(L"n.gpx", Sample(), current.c_str()), 1);
      const std::string doc = device_.Read(kHostFolder + "n.gpx");
      const size_t open = doc.find("<trk>");
      // The document has a name of its own before the track, so the search begins at <trk>. The 6
      // skips the tag "<name>" itself.
      const size_t from = doc.find("<name>", open) + 6;
      const std::string written = doc.substr(from, doc.find("</name>", from) - from);
      // An XML parser turns a raw CR or CR LF into LF, so a name holding them survives only if its
      // line ends are written in another form, such as character references.
      EXPECT_EQ(written.find_first_of("\r\n"), std::string::npos) << "no line end written raw inside the name";
      Read r = Load(kFolder + std::wstring(L"n.gpx"));
      ASSERT_EQ(r.ok, 1);
      EXPECT_EQ(r.name, name) << "save " << save;
      current = r.name;
    }
    // Renamed in place: the same.
    std::vector<TckPt> none;
    GpxTrackData want(none);
    std::snprintf(want.name, sizeof want.name, "%s", name);
    // The file starts with another name, so that the right name afterwards can come only from the
    // change in place.
    ASSERT_EQ(Write(L"n.gpx", Sample(), "old"), 1);
    ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"n.gpx"), want, CGpxFile::kUpdateName), 1);
    EXPECT_EQ(Load(kFolder + std::wstring(L"n.gpx")).name, name);
  }
  // Raw line ends follow the XML rule: the CR LF after "a" and the lone CR after "b" both become
  // LF. The reference &#13; is not a raw line end and stays a CR.
  device_.Put(kHostFolder + "crlf.gpx",
              "<gpx><trk><name>a\r\nb\rc&#13;d</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>");
  EXPECT_EQ(Load(kFolder + std::wstring(L"crlf.gpx")).name, "a\nb\nc\rd");
}

// 50,000 points: written, validated below, read back in full.
TEST_F(CGpxFileTest, LongTrackRoundTrip) {
  std::vector<TckPt> pts;
  // Position and time rise steadily, so the last point is recognisable: latitude 30.49999 and time
  // kT0 + 49999. Every 500th altitude is 0, so points with and without an altitude are mixed.
  for (int i = 0; i < 50000; ++i) pts.push_back(Pt(30 + i * 1e-5, 100 + i * 2e-5, i % 500, kT0 + i));
  ASSERT_EQ(Write(L"long.gpx", pts), 1);
  Read r = Load(kFolder + std::wstring(L"long.gpx"));
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(r.pts.size(), pts.size());
  EXPECT_NEAR(r.pts[49999].latitude, pts[49999].latitude, 5e-7);
  EXPECT_EQ(r.pts[49999].time, pts[49999].time);
}

// Reversed in place, the text between and around the points stays where it
// was: only the points and the segments change places.
TEST_F(CGpxFileTest, ReverseMovesOnlyPointsAndSegments) {
  // Comments, blanks, the line end between the segments and the extensions element stand between
  // the points, so any of them moving along with a point would show in the comparison.
  const std::string head = "<gpx><trk><name>R</name>";
  device_.Put(kHostFolder + "r.gpx", head +
                                         "<trkseg><trkpt lat='1' lon='1'/><!--a--><trkpt lat='1' lon='2'/>"
                                         "<extensions/> <trkpt lat='1' lon='3'/></trkseg>\n"
                                         "<trkseg> <trkpt lat='2' lon='1'/></trkseg><!--b--></trk></gpx>");
  std::vector<TckPt> none;
  // The vector is empty, yet the file is reversed: the order comes from the points in the file,
  // not from the data handed over. Each point moves as its own piece of text, so its attributes
  // keep their form, quotes included.
  ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"r.gpx"), GpxTrackData(none), CGpxFile::kReversePoints), 1);
  EXPECT_EQ(device_.Read(kHostFolder + "r.gpx"),
            head +
                "<trkseg> <trkpt lat='2' lon='1'/></trkseg>\n"
                "<trkseg><trkpt lat='1' lon='3'/><!--a--><trkpt lat='1' lon='2'/><extensions/> <trkpt lat='1' "
                "lon='1'/></trkseg><!--b--></trk></gpx>");
}

// Reversing a track takes time linear in its points and segments: 100 000
// one-point segments took most of a minute when each segment looked
// through the whole file for its points.  The bound only says "does not
// hang", under the sanitizers too.
TEST_F(CGpxFileTest, ReverseOfManySegmentsOrPointsIsLinear) {
  // All three rows have 100,000 points in total and differ only in how they are split, so both
  // many segments and many points in one segment are covered.
  struct Case {
    const char* legend;
    int segments;
    int pointsEach;
  } cases[] = {
      {"100 000 one-point segments", 100000, 1},
      {"one segment of 100 000 points", 1, 100000},
      {"1 000 segments of 100 points", 1000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const int n = c.segments * c.pointsEach;
    std::vector<TckPt> pts;
    std::vector<uint32_t> starts;
    for (int i = 0; i < n; ++i) {
      pts.push_back(Pt(47 + i * 1e-6, 9.5, 0, kT0 + i));
      // Index 0 is never listed. With 100 points in each of 1000 segments the starts are 100, 200
      // and so on up to 99900; with a single segment the list stays empty.
      if (i > 0 && i % c.pointsEach == 0) starts.push_back(static_cast<uint32_t>(i));
    }
    ASSERT_EQ(Write(L"many.gpx", pts, "Many", starts), 1);
    // Only the change in place is timed; creating the track and reading it back lie outside.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"many.gpx"), GpxTrackData(pts), CGpxFile::kReversePoints),
              1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    Read r = Load(kFolder + std::wstring(L"many.gpx"));
    ASSERT_EQ(r.pts.size(), static_cast<size_t>(n));
    EXPECT_EQ(r.segments, starts) << "equal segments: the same starts";
    bool reversed = true;
    // Collected in one flag that ends the loop at the first mismatch, so a wrong order gives one
    // failure and not up to 100,000.
    for (int i = 0; i < n && reversed; ++i) reversed = r.pts[static_cast<size_t>(i)].time == kT0 + n - 1 - i;
    EXPECT_TRUE(reversed);
  }
}

// ---- outside tools ---------------------------------------------------------

class CGpxFileToolsTest : public CGpxFileTest {
 protected:
  // Point 3 has no altitude and point 5 no time, so every longer track also covers points with
  // missing parts. The positions have seven decimals, so writing them with six really has to
  // round.
  std::vector<TckPt> Generated(int n) {
    std::vector<TckPt> pts;
    for (int i = 0; i < n; ++i) {
      pts.push_back(Pt(46.5 + 0.0001234 * i, 7.25 - 0.0002345 * i, i == 3 ? 0.0 : 500 + i * 1.5,
                       i == 5 ? 0 : kT0 + 7 * i));
    }
    return pts;
  }
};

TEST_F(CGpxFileToolsTest, WrittenFilesValidateAgainstTheGpx10Schema) {
  // Without the tool the test is skipped and not failed, so a run on such a machine says nothing
  // about the schema.
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  ASSERT_EQ(Write(L"a.gpx", Generated(40)), 1);
  // The rows here are the extremes: nothing at all, a name made of markup characters and CJK text,
  // and a name with a line end in a track of three segments (0-3, 4-8 and 9-11).
  ASSERT_EQ(Write(L"b.gpx", {}, ""), 1);  // no name, no points
  ASSERT_EQ(Write(L"c.gpx", Sample(), "<&\"'> \xE5\xA4\xA9"), 1);
  ASSERT_EQ(Write(L"d.gpx", Generated(12), "two\r\nlines", {4, 9}), 1);
  for (const char* f : {"a.gpx", "b.gpx", "c.gpx", "d.gpx"}) {
    std::string out;
    int rc = RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" +
                            device_.Host(kHostFolder + f) + "'",
                        &out);
    EXPECT_EQ(rc, 0) << f << ": " << out;
    // Proof that the check bites: a head value outside the extension fails.
    std::string doc = device_.Read(kHostFolder + f);
    // color directly under trk is not allowed by the schema, so the same check must now fail. If
    // it passed, the success above would prove nothing.
    size_t at = doc.find("<trkseg");
    ASSERT_NE(at, std::string::npos);
    device_.Put("broken.gpx", doc.substr(0, at) + "<color>1</color>" + doc.substr(at));
    EXPECT_NE(RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" +
                         device_.Host("broken.gpx") + "'"),
              0);
  }
}

// Altitudes are written with six decimals, or left out when they are none
// on earth (beyond 1e6 m either way, or no number) instead of in all their
// digits, which the schema's decimal refuses; each file validates.
TEST_F(CGpxFileToolsTest, AltitudesAreWrittenValidOrLeftOut) {
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  const struct {
    double ele;
    const char* written;  // nullptr: no ele
  } cases[] = {
      {3.4e38, nullptr},   {1e111, nullptr},     {-1e6 - 1, nullptr},  {NAN, nullptr},
      {1e6, "<ele>1000000.000000</ele>"},        {-430.5, "<ele>-430.500000</ele>"},
      {0.25, "<ele>0.250000</ele>"},             {0.0, nullptr},  // +0.0: no altitude
  };
  std::vector<TckPt> pts;
  // One point for each row in the same order, so the loop below can match points and rows by
  // position. Every point has a valid position and a time and is therefore written whatever its
  // altitude.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) pts.push_back(Pt(46.5 + i * 1e-3, 7.25, cases[i].ele, kT0 + i));
  ASSERT_EQ(Write(L"ele.gpx", pts), 1);
  const std::string doc = device_.Read(kHostFolder + "ele.gpx");
  size_t at = 0;
  for (const auto& c : cases) {
    // Moves from one point to the next: at is left on the start of the tag found, and the
    // increment at the end of the loop keeps the next search from finding the same tag again.
    at = doc.find("<trkpt", at);
    ASSERT_NE(at, std::string::npos);
    const std::string point = doc.substr(at, doc.find("</trkpt>", at) - at);
    if (c.written) {
      EXPECT_NE(point.find(c.written), std::string::npos) << c.ele << ": " << point;
    } else {
      EXPECT_EQ(point.find("<ele>"), std::string::npos) << c.ele << ": " << point;
    }
    ++at;
  }
  std::string out;
  EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" + device_.Host(kHostFolder + "ele.gpx") + "'",
                       &out),
            0)
      << out;
  // Leaving out an altitude must not cost the point: all eight are read back.
  EXPECT_EQ(Load(kFolder + std::wstring(L"ele.gpx")).pts.size(), pts.size());
}

// A file changed in place stays valid: head values replaced, removed and
// inserted keep the schema's order.
TEST_F(CGpxFileToolsTest, FilesChangedInPlaceStillValidate) {
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  ASSERT_EQ(Write(L"u.gpx", Generated(10)), 1);  // length 12.5, no area
  std::vector<TckPt> none;
  GpxTrackData want(none);
  // The name has markup characters and CJK text, so the change in place has to escape it just as a
  // full save does.
  std::snprintf(want.name, sizeof want.name, "%s", "Changed <&> \xE5\xA4\xA9");
  want.color = 0x00FF00;
  want.visible = 0;
  want.length = 0;       // removed
  want.area = 250.5;     // inserted between vacuated and starttime
  want.startTime = kT0;  // replaced
  want.endTime = 0;      // removed
  // The flags are combined, so name, head values and reversal go through one single change;
  // lengths shift in several places of the file at once.
  ASSERT_EQ(CGpxFile().UpdateTrack(kFolder + std::wstring(L"u.gpx"), want,
                                   CGpxFile::kUpdateName | CGpxFile::kUpdateHead | CGpxFile::kReversePoints),
            1);
  std::string out;
  EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema '" + kSchema + "' '" +
                           device_.Host(kHostFolder + "u.gpx") + "'",
                       &out),
            0)
      << out << device_.Read(kHostFolder + "u.gpx");
  Read r = Load(kFolder + std::wstring(L"u.gpx"));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.name, want.name);
  EXPECT_EQ(r.color, 0x00FF00u);
  EXPECT_EQ(r.length, 0);
  EXPECT_DOUBLE_EQ(r.area, 250.5);
  EXPECT_EQ(r.start, kT0);
  EXPECT_EQ(r.end, 0);
  ASSERT_EQ(r.pts.size(), 10u);
  // After the reversal the first point is the last one generated, index 9 of 10.
  EXPECT_NEAR(r.pts[0].latitude, Generated(10)[9].latitude, 5e-7);
}

// Points as an outside reader reports them: lat, lon, time text.
struct OutsidePoint {
  double lat, lon;
  std::string time;
};

// Splits at each comma and knows no quoting, which is enough for the numeric and time columns used
// here. The column numbers count from 0.
std::vector<OutsidePoint> ParseCsv(const std::string& csv, int latCol, int lonCol, int timeCol) {
  std::vector<OutsidePoint> out;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Starts with one empty column, so empty fields are kept in place: "a,,b" gives three columns.
    // That is how a point without a time arrives as an empty text.
    std::vector<std::string> cols(1);
    for (char ch : line) {
      if (ch == ',') {
        cols.emplace_back();
      } else {
        cols.back() += ch;
      }
    }
    // A row too short for the columns wanted is left out here. The callers compare the number of
    // points first, so it shows up there as a failure.
    if (static_cast<int>(cols.size()) <= std::max(latCol, std::max(lonCol, timeCol))) continue;
    out.push_back({std::atof(cols[latCol].c_str()), std::atof(cols[lonCol].c_str()), cols[timeCol]});
  }
  return out;
}

TEST_F(CGpxFileToolsTest, GpsbabelReadsTheSamePointsTimesAndName) {
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel not installed";
  std::vector<TckPt> pts = Generated(25);
  ASSERT_EQ(Write(L"g.gpx", pts, "Ridge walk"), 1);
  std::string csv;
  // gpsbabel reads the tracks, turns their points into waypoints, which unicsv lists one to a row,
  // and prints times in UTC.
  ASSERT_EQ(RunCommand("gpsbabel -t -i gpx -f '" + device_.Host(kHostFolder + "g.gpx") +
                           "' -x transform,wpt=trk -o unicsv,utc=0 -F -",
                       &csv),
            0)
      << csv;
  // unicsv columns: No,Latitude,Longitude,Name,Altitude,Date,Time (as present).
  std::istringstream in(csv);
  std::string header;
  std::getline(in, header);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  std::vector<std::string> cols;
  std::stringstream hs(header);
  // The columns that unicsv writes depend on the data, so their numbers are taken from the header
  // and not fixed.
  for (std::string c; std::getline(hs, c, ',');) cols.push_back(c);
  auto col = [&](const char* n) {
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i] == n) return static_cast<int>(i);
    return -1;
  };
  // col gives -1 for a name not found; this stops the test before such a number is used as an
  // index.
  ASSERT_GE(col("Latitude"), 0) << csv;
  ASSERT_GE(col("Time"), 0) << csv;
  std::vector<OutsidePoint> got = ParseCsv(csv, col("Latitude"), col("Longitude"), col("Time"));
  ASSERT_EQ(got.size(), pts.size()) << csv;
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(got[i].lat, pts[i].latitude, 1e-6) << i;
    EXPECT_NEAR(got[i].lon, pts[i].longitude, 1e-6) << i;
    if (pts[i].time != 0) {
      // Characters 11 to 18 of the time text are the time of day: "08:30:15" from
      // 2014-05-01T08:30:15Z. The point without a time is not compared.
      EXPECT_EQ(got[i].time, CGpxFile::FormatTime(pts[i].time).substr(11, 8)) << i;
    }
  }
  std::string name;
  // A second run has gpsbabel write GPX again and searches the output for the track name. The exit
  // status of the pipe is that of grep, so 0 means the name was found.
  ASSERT_EQ(RunCommand("gpsbabel -t -i gpx -f '" + device_.Host(kHostFolder + "g.gpx") +
                           "' -o gpx,gpxver=1.0 -F - | grep -m1 -A0 '<name>Ridge walk</name>'",
                       &name),
            0)
      << name;
}

TEST_F(CGpxFileToolsTest, OgrReadsTheSamePointsTimesAndName) {
  if (!HaveTool("ogr2ogr")) GTEST_SKIP() << "GDAL's ogr2ogr not installed";
  std::vector<TckPt> pts = Generated(25);
  ASSERT_EQ(Write(L"o.gpx", pts, "Ridge walk"), 1);
  std::string csv;
  // GEOMETRY=AS_XY puts the coordinates in front as X and Y, so longitude is column 0, latitude
  // column 1 and the selected time column 2.
  ASSERT_EQ(RunCommand("ogr2ogr -f CSV /vsistdout/ '" + device_.Host(kHostFolder + "o.gpx") +
                           "' track_points -lco GEOMETRY=AS_XY -select time",
                       &csv),
            0)
      << csv;
  std::vector<OutsidePoint> got = ParseCsv(csv, 1, 0, 2);  // X,Y,time
  ASSERT_EQ(got.size(), pts.size()) << csv;
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(got[i].lat, pts[i].latitude, 1e-6) << i;
    EXPECT_NEAR(got[i].lon, pts[i].longitude, 1e-6) << i;
    if (pts[i].time != 0) {
      std::string t = CGpxFile::FormatTime(pts[i].time);  // 2014-05-01T08:30:15Z → 2014/05/01 08:30:15+00
      std::string expect = t.substr(0, 4) + "/" + t.substr(5, 2) + "/" + t.substr(8, 2) + " " + t.substr(11, 8);
      // Only the part up to the seconds is compared, so the form in which ogr2ogr appends the zone
      // does not matter.
      EXPECT_EQ(got[i].time.substr(0, expect.size()), expect) << i;
    } else {
      EXPECT_EQ(got[i].time, "") << i;
    }
  }
  std::string tracks;
  ASSERT_EQ(
      RunCommand("ogrinfo -q -ro '" + device_.Host(kHostFolder + "o.gpx") + "' tracks -fields=YES -geom=NO",
                 &tracks),
      0);
  EXPECT_NE(tracks.find("name (String) = Ridge walk"), std::string::npos) << tracks;
}

TEST_F(CGpxFileToolsTest, ReadsWhatGpsbabelWrites) {
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel not installed";
  std::vector<TckPt> pts = Generated(30);
  std::string csv = "Latitude,Longitude,Altitude,Date,Time\n";
  for (const TckPt& p : pts) {
    // The point without a time is given kT0 in the CSV, and the check at the end expects kT0 for
    // it as well.
    std::string t = CGpxFile::FormatTime(p.time ? p.time : kT0);
    char line[200];
    // Latitude and longitude get seven decimals, finer than the 1e-6 allowed below, so the CSV
    // itself adds no error that matters.
    std::snprintf(line, sizeof line, "%.7f,%.7f,%.1f,%s,%s\n", p.latitude, p.longitude, p.altitude,
                  t.substr(0, 10).c_str(), t.substr(11, 8).c_str());
    csv += line;
  }
  device_.Put("in.csv", csv);
  std::string out;
  // Here the direction is reversed: the CSV rows arrive as waypoints, are made into a track and
  // deleted as waypoints, so the GPX file holds the points only as trkpt.
  ASSERT_EQ(RunCommand("gpsbabel -i unicsv,utc=0 -f '" + device_.Host("in.csv") +
                           "' -x transform,trk=wpt,del -x nuketypes,waypoints "
                           "-o gpx,gpxver=1.0 -F '" +
                           device_.Host(kHostFolder + "babel.gpx") + "'",
                       &out),
            0)
      << out;
  Read r = Load(kFolder + std::wstring(L"babel.gpx"));
  ASSERT_EQ(r.ok, 1) << device_.Read(kHostFolder + "babel.gpx");
  ASSERT_EQ(r.pts.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(r.pts[i].latitude, pts[i].latitude, 1e-6) << i;
    EXPECT_NEAR(r.pts[i].longitude, pts[i].longitude, 1e-6) << i;
    EXPECT_EQ(r.pts[i].time, pts[i].time ? pts[i].time : kT0) << i;
  }
  // The file written by gpsbabel must hold no CR after the read, so reading has not rewritten its
  // line ends.
  EXPECT_EQ(device_.Read(kHostFolder + "babel.gpx").find('\r'), std::string::npos)
      << "LF-only file stays LF-only";
}

}  // namespace

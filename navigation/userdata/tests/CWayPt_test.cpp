// User points: name splitting, the defaults of a new waypoint, icons, the
// two positions, the time kept in a note, and copies that own their texts.
#include "CWayPt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace {

// Sets up points through their setters and compares what the getters return with worked values, so
// the tables act as the contract for name splitting, map units and derived times. A name yields a
// text and a number, degrees yield a separate integer map point, and a note yields a time when
// none is stored. Later tests send filled points through copy construction, assignment and
// CloneMapPt, which do not all carry the same fields. The tests that read times from notes first
// need the local zone fixed by their fixture.
TEST(CWayPtTest, NameSplitsIntoTextAndNumber) {
  // The number is one more than the value of the digits ending the name, or -1 if the name does
  // not end in a digit. A007 gives 7 + 1 = 8, while a1b stays whole because its digit is not last.
  struct {
    const wchar_t* name;
    const wchar_t* text;
    int number;
  } cases[] = {
      {L"wpt", L"wpt", -1},
      {L"A007", L"A", 8},
      {L"123", L"", 124},
      {L"P1234567890", L"P", 12345679},  // only the first eight digits count
      {L"", L"", -1},
      {L"x9", L"x", 10},
      {L"a1b", L"a1b", -1},
      {L"\x8def\x70b9"
       L"05",
       L"\x8def\x70b9", 6},
      {L"99999999", L"", 100000000},
  };
  for (const auto& c : cases) {
    CWayPt w;
    w.SetName(c.name);
    EXPECT_STREQ(c.name, w.GetName());
    EXPECT_EQ(c.text, w.getNameStr()) << "name " << std::wstring(c.name).size();
    EXPECT_EQ(c.number, w.getNameNumber());
  }
}

TEST(CWayPtTest, NewWaypointDefaults) {
  CWayPt w;
  EXPECT_EQ(-1, w.GetId());
  EXPECT_STREQ(L"wpt", w.GetName());
  // The default name has not been split: after SetName(L"wpt") the text part would be "wpt", but
  // here it is still empty.
  EXPECT_EQ(L"", w.getNameStr());
  EXPECT_EQ(-1, w.getNameNumber());
  EXPECT_EQ(0, w.GetIcon());
  EXPECT_EQ(323, w.GetResIcon());
  EXPECT_STREQ(L"", w.GetDescribe());
  ASSERT_NE(nullptr, w.GetFont());
  EXPECT_EQ(0x804000u, w.GetFont()->clrText);
  EXPECT_EQ(0xFFFFFFu, w.GetFont()->clrOutline);
  EXPECT_EQ(18, w.GetFont()->nSize);
  EXPECT_EQ(32, w.GetFont()->nStyle);
  EXPECT_EQ(1, w.GetType());
  // The static type picks GetType: one object answers 1 as a CWayPt and 0 through this reference,
  // so a CGeoPt reference cannot tell a waypoint apart.
  CGeoPt& asPoint = w;
  EXPECT_EQ(0, asPoint.GetType());
  EXPECT_EQ(0, w.GetTime());
  CGeoPt plain;
  EXPECT_EQ(nullptr, plain.GetName());
  EXPECT_EQ(0, plain.GetType());
}

TEST(CWayPtTest, UnknownResourceIconBecomesTheFirstIcon) {
  CGeoPt pt;
  pt.SetResIcon(414);
  EXPECT_EQ(414, pt.GetResIcon());
  // An unknown id replaces the 414 set before with 323; the earlier icon is not kept.
  pt.SetResIcon(99999);
  EXPECT_EQ(323, pt.GetResIcon());
}

TEST(CWayPtTest, PositionsCutTowardZeroAndDegreesAlone) {
  // Map units are degrees times 100000, with longitude in x and latitude in y, the reverse of the
  // argument order. -70.6692655 becomes -7066926.55 and is cut to -7066926, where rounding down
  // would give -7066927.
  struct {
    double lat, lon;
    int x, y;
  } cases[] = {
      {39.9811111, 116.504722, 11650472, 3998111},
      {-33.8688197, -70.6692655, -7066926, -3386881},  // negative: toward zero, not down
      {0.0, 0.0, 0, 0},
  };
  for (const auto& c : cases) {
    CGeoPt pt;
    pt.SetGpsPos(c.lat, c.lon, 12.5, false);
    EXPECT_EQ(c.x, pt.GetPoint().x);
    EXPECT_EQ(c.y, pt.GetPoint().y);
    double lat, lon, h;
    pt.GetGpsPos(lat, lon, h);
    // Exact comparison is right here because the degrees are kept as given, apart from the cut map
    // point.
    EXPECT_EQ(c.lat, lat);
    EXPECT_EQ(c.lon, lon);
    EXPECT_EQ(12.5, h);
  }
  CGeoPt pt;
  pt.SetGpsPos(47.14, 9.52, false);
  // Changes the degrees but not the map point, so the two positions disagree until SetGpsPos runs
  // again: x stays 952000 from 9.52, not 200000 from 2.0.
  pt.SetLatiLongi(1.0, 2.0);
  double lat, lon;
  pt.GetGpsPos(lat, lon);
  EXPECT_EQ(1.0, lat);
  EXPECT_EQ(2.0, lon);
  EXPECT_EQ(952000, pt.GetPoint().x);
  EXPECT_EQ(4714000, pt.GetPoint().y);
  pt.SetGpsPos(1e300, 2.0, false);  // beyond map units: the map point stays
  // The longitude 2.0 alone would fit and give 200000, so one axis out of range leaves x alone
  // too.
  EXPECT_EQ(952000, pt.GetPoint().x);
}

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    TIME_ZONE_INFORMATION tz;
    // Zeroed transition dates mean no daylight saving, so the bias alone sets the offset. It
    // counts minutes to add to local time to reach UTC, hence -480 for UTC+8.
    std::memset(&tz, 0, sizeof tz);
    tz.Bias = -480;  // UTC+8
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
  }
  // The zone is state outside the fixture, so it is reset here, where gtest gets even after a
  // fatal failure in the test body.
  void TearDown() override { platform::clock::Reset(); }
};

TEST_F(LocalZone, TimeFromTheNoteIsLocalTimeTurnedIntoUtc) {
  // A stored time of 0 counts as none and lets the note decide. Local midnight of 2013-05-04 is
  // 16:00 UTC the day before: 1367625600 - 28800 = 1367596800.
  struct {
    const char* legend;
    const wchar_t* note;
    int stored;
    int expected;
  } cases[] = {
      {"note read as UTC+8", L"2013-05-04 08:09:10", 0, 1367626150},  // 2013-05-04 00:09:10 UTC
      {"stored time wins", L"2013-05-04 08:09:10", 42, 42},
      {"empty note", L"", 0, 0},
      {"date only: midnight local", L"2013-05-04", 0, 1367596800},
      {"not a date", L"hello", 0, 0},
      {"month 13", L"2013-13-04 08:09:10", 0, 0},
  };
  for (const auto& c : cases) {
    CWayPt w;
    w.SetNote(c.note);
    w.SetTime(c.stored);
    EXPECT_EQ(c.expected, w.GetTime()) << c.legend;
  }
  CWayPt w;
  w.SetNote(L"2013-05-04 08:09:10");
  CWayPt copy;
  copy = w;
  EXPECT_EQ(1367626150, copy.GetTime());
  // With the note gone, a time can only come from a stored number.
  copy.SetNote(L"");
  EXPECT_EQ(1367626150, copy.GetTime());  // the copy stores the number
  w.SetNote(L"");
  EXPECT_EQ(0, w.GetTime());  // the source never stored it
}

TEST(CWayPtTest, AssignmentCopiesWhatItShould) {
  CWayPt src;
  src.SetId(7);
  src.SetName(L"Hut12");
  src.SetDescribe(L"desc");
  src.SetGpsPos(47.1, 9.5, 800.0, false);
  src.SetResIcon(529);
  src.SetPoiAlarmRadius(25);
  src.SetNote(L"note");
  src.SetTime(1000);
  src.SetPrecision(3.5);
  src.SetAltitude(812.0);
  src.SetDistance(99.0);
  src.SetPoiOutType(4);
  src.SetFieldInt(L"k", 1);
  // A new waypoint has a font, so removing it separates the two ways to copy: construction takes
  // over the missing font, assignment does not.
  src.SetFont(nullptr);

  CWayPt constructed(src);
  EXPECT_EQ(nullptr, constructed.GetFont());
  EXPECT_EQ(25, constructed.GetPoiAlarmRadius());
  EXPECT_STREQ(L"Hut12", constructed.GetName());

  CWayPt dst;
  sde::ST_GEO_FONT own = {1, 2, 3, 4};
  dst.SetFont(&own);
  dst = src;
  EXPECT_EQ(7, dst.GetId());
  EXPECT_STREQ(L"Hut12", dst.GetName());
  EXPECT_EQ(L"Hut", dst.getNameStr());
  EXPECT_EQ(13, dst.getNameNumber());
  EXPECT_STREQ(L"desc", dst.GetDescribe());
  EXPECT_EQ(529, dst.GetResIcon());
  EXPECT_EQ(src.GetIcon(), dst.GetIcon());
  EXPECT_EQ(25, dst.GetPoiAlarmRadius());
  EXPECT_STREQ(L"note", dst.GetNote());
  EXPECT_EQ(1000, dst.GetTime());
  EXPECT_EQ(3.5, dst.GetPrecision());
  // Altitude and the height given to SetGpsPos are separate values: 812.0 arrives, while the 800.0
  // is dropped.
  EXPECT_EQ(812.0, dst.GetAltitude());
  EXPECT_EQ(99.0, dst.GetDistance());
  EXPECT_EQ(src.GetPoint().x, dst.GetPoint().x);
  ASSERT_NE(nullptr, dst.GetFont());  // the source has none: the target keeps its own
  EXPECT_EQ(1u, dst.GetFont()->clrText);
  double lat, lon, h;
  dst.GetGpsPos(lat, lon, h);
  EXPECT_EQ(47.1, lat);
  EXPECT_EQ(0.0, h);  // height is not copied
  EXPECT_EQ(0, dst.GetPoiOutType());
  // -1 is the answer for a field that is not there; the source holds 1 under this key.
  EXPECT_EQ(-1, dst.FieldAsInt(L"k"));

  CGeoPt plainSrc;
  plainSrc.SetResIcon(529);
  CGeoPt plainDst;
  plainDst.SetResIcon(414);
  plainDst = plainSrc;
  EXPECT_EQ(414, plainDst.GetResIcon());  // a plain point's assignment leaves the icon
}

TEST(CWayPtTest, CopiesOwnTheirTextsAndOutliveTheSource) {
  auto src = std::make_unique<CAlarmPt>();
  src->SetName(L"Alarm3");
  src->SetDescribe(L"d");
  src->SetExtra(2.0);
  src->SetPoiAlarmRadius(10);
  CAlarmPt alarmCopy(*src);
  // Copying an alarm point into a CGeoPt keeps only the base part, which must still own its name
  // and font.
  CGeoPt* pointCopy = new CGeoPt(*src);
  CWayPt assigned;
  assigned = *src;
  src.reset();  // freed: the copies must not point into it
  EXPECT_STREQ(L"Alarm3", alarmCopy.GetName());
  EXPECT_STREQ(L"d", alarmCopy.GetDescribe());
  EXPECT_EQ(18, alarmCopy.GetFont()->nSize);
  EXPECT_EQ(2.0, alarmCopy.GetExtra());
  EXPECT_STREQ(L"Alarm3", pointCopy->GetName());
  EXPECT_EQ(18, pointCopy->GetFont()->nSize);
  EXPECT_EQ(10, pointCopy->GetPoiAlarmRadius());
  EXPECT_EQ(323, pointCopy->KnownResIcon());  // the resource icon starts at 0, in no group
  EXPECT_STREQ(L"Alarm3", assigned.GetName());
  delete pointCopy;

  CPoi poi;
  poi.SetName(L"Inn");
  poi.SetAddress(L"Street 1");
  poi.SetTelephone(L"+423");
  poi.SetCategory(5);
  CPoi poiCopy(poi);
  EXPECT_EQ(2, poiCopy.GetType());
  EXPECT_STREQ(L"Inn", poiCopy.GetName());
  EXPECT_EQ(L"+423", poiCopy.GetTelephone());
  EXPECT_EQ(5, poiCopy.GetCategory());
  CCityPt city;
  city.SetAreaCode(9490);
  city.SetCityName("Vaduz");
  CCityPt cityCopy;
  cityCopy = city;
  EXPECT_EQ(3, cityCopy.GetType());
  EXPECT_EQ(9490, cityCopy.GetAreaCode());
  EXPECT_EQ("Vaduz", cityCopy.GetCityName());
}

TEST(CWayPtTest, CloneMapPtWritesAPlainEnginePoint) {
  CWayPt w;
  w.SetId(3);
  w.SetName(L"W");
  w.SetGpsPos(47.0, 9.0, false);
  w.SetResIcon(414);
  w.SetPoiAlarmRadius(30);
  sde::CGIS_BaseFeaPoint target;
  w.CloneMapPt(&target);
  EXPECT_EQ(3, target.GetId());
  EXPECT_STREQ(L"W", target.GetName());
  EXPECT_EQ(900000, target.GetPoint().x);
  EXPECT_EQ(w.GetIcon(), target.GetIcon());
  EXPECT_EQ(30, target.GetPoiAlarmRadius());
  ASSERT_NE(nullptr, target.GetFont());
  EXPECT_EQ(18, target.GetFont()->nSize);
  // Compares the addresses, not the characters, since both names read "W".
  EXPECT_NE(w.GetName(), target.GetName());  // its own copy
}

}  // namespace

// NMEA framing and decoding: byte-stream cases, each decoder's fields, the
// epoch rule and a golden receiver log.
#include "CNmeaParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NmeaTestUtil.h"

using nmeatest::Nmea;

namespace {

// A parser that keeps a copy of every published epoch.
class Collector {
 public:
  Collector() { parser.SetEpochCallback(&Collector::OnEpoch, this); }
  void Feed(const std::string& bytes) {
    parser.Input(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  CNmeaParser parser;
  std::vector<GPSInfo> epochs;

 private:
  static void OnEpoch(GPSInfo* info, void* self) { static_cast<Collector*>(self)->epochs.push_back(*info); }
};

// The four decoded sentences of one receiver second, with a marker in the
// GGA altitude so a published record shows which second it came from.
std::string MinimalEpoch(double altitude, int second = 0) {
  char gga[128], rmc[128];
  std::snprintf(gga, sizeof gga, "GPGGA,1200%02d.00,4807.038,N,01131.000,E,1,08,0.9,%.1f,M,46.9,M,,", second,
                altitude);
  std::snprintf(rmc, sizeof rmc, "GPRMC,1200%02d,A,4807.038,N,01131.000,E,010.0,084.4,230324,003.1,W", second);
  return Nmea(gga) + Nmea("GPGSA,A,3,04,05,,09,12,,,,,,,,2.5,1.3,2.1") +
         Nmea("GPGSV,1,1,02,04,40,083,46,05,10,150,") + Nmea(rmc);
}

// The first sentence of a later second: it ends the second before it.
std::string NextSecond(int second) {
  char gga[128];
  std::snprintf(gga, sizeof gga, "GPGGA,1200%02d.00,4807.038,N,01131.000,E,1,08,0.9,0.0,M,46.9,M,,", second);
  return Nmea(gga);
}

TEST(CNmeaParserTest, MinimalEpochPublishesOnceWithAllFields) {
  Collector c;
  c.Feed(MinimalEpoch(545.4));
  EXPECT_TRUE(c.epochs.empty()) << "the second is not over yet";
  c.Feed(NextSecond(1));
  ASSERT_EQ(c.epochs.size(), 1u);
  const GPSInfo& g = c.epochs[0];
  EXPECT_NEAR(g.latitude, 48.1173, 1e-9);
  EXPECT_NEAR(g.longitude, 11.0 + 31.0 / 60.0, 1e-9);
  EXPECT_FLOAT_EQ(g.altitude, 545.4f);
  EXPECT_FLOAT_EQ(g.altitude2, 545.4f);
  EXPECT_FLOAT_EQ(g.geoidSeparation, 46.9f);
  EXPECT_EQ(g.fixQuality, 1);
  EXPECT_EQ(g.fixMode, 3);
  EXPECT_FLOAT_EQ(g.pdop, 2.5f);
  EXPECT_FLOAT_EQ(g.hdop, 1.3f);  // GSA after GGA
  EXPECT_FLOAT_EQ(g.vdop, 2.1f);
  EXPECT_NEAR(g.speed, 5.138889, 1e-5);  // 10 knots × 0.5138…
  EXPECT_FLOAT_EQ(g.course, 84.4f);
  EXPECT_DOUBLE_EQ(g.magneticVariation, -3.1);
  EXPECT_EQ(g.utc.tm_year, 2024);  // two-digit year + 2000
  EXPECT_EQ(g.utc.tm_mon, 3);
  EXPECT_EQ(g.utc.tm_mday, 23);
  EXPECT_EQ(g.utc.tm_hour, 12);
  EXPECT_EQ(g.utc.tm_wday + g.utc.tm_yday + g.utc.tm_isdst, 0);
  EXPECT_EQ(g.gps.usedCount, 4);
  EXPECT_EQ(g.gps.usedPrn[0], 4);
  EXPECT_EQ(g.gps.usedPrn[2], 0);  // empty field
  EXPECT_EQ(g.gps.inViewCount, 2);
  EXPECT_EQ(g.gps.sats[1].prn, 5);
  EXPECT_EQ(g.gps.sats[1].snr, 0);  // empty SNR: not tracked
  EXPECT_DOUBLE_EQ(g.gps.sats[0].azimuth, 83.0);
  // The next second starts without the used satellites and fix mode of
  // this one; the sky stays until a new GSV cycle replaces it.
  const GPSInfo& w = c.parser.Working();
  EXPECT_EQ(w.gps.usedCount, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(w.gps.usedPrn[i], 0) << i;
  EXPECT_EQ(w.fixMode, 0);
  EXPECT_EQ(w.gps.inViewCount, 2);
  EXPECT_EQ(w.gps.sats[0].prn, 4);
}

// Each row is a byte stream, closed by the first sentence of a later second;
// the count of epochs it publishes and the GGA altitude in the last epoch
// tell what the framer did with it.
TEST(CNmeaParserTest, ByteStreams) {
  const std::string a = MinimalEpoch(1.0, 0), b = MinimalEpoch(2.0, 1);
  std::string gga = Nmea("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,7.0,M,46.9,M,,");
  std::string badSum = gga;
  badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
  // A GGA whose checksum has a letter digit, written in lower case.
  std::string lower;
  for (int alt = 0; lower.empty(); ++alt) {
    std::string s = Nmea("GPGGA,1,2,N,3,E,1,08,0.9," + std::to_string(alt) + ".5,M,1,M,,");
    size_t star = s.size() - 5;
    if (std::isalpha(static_cast<unsigned char>(s[star + 1])) || std::isalpha(static_cast<unsigned char>(s[star + 2]))) {
      s[star + 1] = static_cast<char>(std::tolower(s[star + 1]));
      s[star + 2] = static_cast<char>(std::tolower(s[star + 2]));
      lower = s;
    }
  }
  std::string noStar = gga.substr(0, gga.size() - 5) + "\r\n";
  // Unix line ends, as in replay files saved on a desktop.
  auto Lf = [](std::string s) {
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
  };
  std::string noise;
  for (int i = 0; i < 256; ++i) noise += static_cast<char>(i == '$' ? 0 : i);

  struct Case {
    const char* legend;
    std::string stream;
    size_t epochs;
    float lastAltitude;
  } cases[] = {
      {"two complete epochs", a + b, 2, 2.0f},
      {"binary noise between sentences", a + noise + b + noise, 2, 2.0f},
      {"a '$' inside a sentence restarts framing", a + "$GPGGA,1200" + b, 2, 2.0f},
      {"truncated sentence without line end", a + gga.substr(0, 30) + b, 2, 2.0f},
      {"bad checksum leaves the record unchanged", a + badSum + Nmea("GPGSA,A,3,,,,,,,,,,,,,1,1,1") +
                                                       Nmea("GPGSV,1,1,00") + Nmea("GPRMC,120001,A,,,,,,,010100,,"),
       2, 1.0f},
      {"over-long sentence dropped", a + "$GPGGA," + std::string(140, '9') + "\r\n", 1, 1.0f},
      {"missing checksum dropped", a + noStar, 1, 1.0f},
      {"unknown address ignored", a + Nmea("GPXXX,1,2,3") + Nmea("PUBX,00,1"), 1, 1.0f},
      {"sentence without fields", a + Nmea("GPGGA") + Nmea("GPRMC"), 2, 1.0f},
      {"CR without LF does not end a sentence", a + "$GPGGA,1,2\r" + b, 2, 2.0f},
      {"bare LF ends a sentence", Lf(a) + Lf(b), 2, 2.0f},
      {"CR LF and bare LF mixed", a + Lf(b), 2, 2.0f},
  };
  for (const Case& c : cases) {
    Collector col;
    col.Feed(c.stream + NextSecond(9));
    ASSERT_EQ(col.epochs.size(), c.epochs) << c.legend;
    EXPECT_FLOAT_EQ(col.epochs.back().altitude, c.lastAltitude) << c.legend;
  }
  {
    Collector col;
    col.Feed(a + lower);
    EXPECT_FLOAT_EQ(col.parser.Working().altitude, 1.0f) << "lower-case checksum digits fail";
  }
}

TEST(CNmeaParserTest, AnySplitOfTheStreamGivesTheSameEpochs) {
  const std::string log = nmeatest::Log(3) + nmeatest::SecondStart(3);
  Collector whole;
  whole.Feed(log);
  ASSERT_EQ(whole.epochs.size(), 3u);
  for (size_t chunk : {1u, 2u, 7u, 64u, 1000u}) {
    Collector split;
    for (size_t i = 0; i < log.size(); i += chunk) split.Feed(log.substr(i, chunk));
    ASSERT_EQ(split.epochs.size(), 3u) << chunk;
    for (int e = 0; e < 3; ++e) EXPECT_EQ(nmeatest::Dump(split.epochs[e]), nmeatest::Dump(whole.epochs[e])) << chunk;
  }
}

TEST(CNmeaParserTest, SentenceLengthLimitIs128BytesAllIncluded) {
  for (size_t total : {128u, 129u}) {
    // "$GPGGA," + filler + "*HH\r\n": pad the last field to reach the total.
    std::string body = "GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,33.0,M,46.9,M,,";
    std::string s = Nmea(body);
    body += std::string(total - s.size(), '0');
    s = Nmea(body);
    ASSERT_EQ(s.size(), total);
    Collector c;
    c.Feed(s);
    EXPECT_FLOAT_EQ(c.parser.Working().altitude, total == 128 ? 33.0f : 0.0f) << total;
  }
}

TEST(CNmeaParserTest, PositionFieldsAndHemispheres) {
  struct {
    const char* fields;
    double lat, lon;
  } cases[] = {
      {"3958.8667,N,11630.2833,W", 39.0 + 58.8667 / 60, -(116.0 + 30.2833 / 60)},
      {"3958.8667,S,00000.0000,E", -(39.0 + 58.8667 / 60), 0.0},
      {"4807.03812345,N,01131.0001234,E", 48.0 + 7.03812345 / 60, 11.0 + 31.0001 / 60},  // 7 minute chars
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea(std::string("GPGGA,1,") + c.fields + ",1,08,0.9,1,M,1,M,,"));
    EXPECT_NEAR(col.parser.Working().latitude, c.lat, 1e-9) << c.fields;
    EXPECT_NEAR(col.parser.Working().longitude, c.lon, 1e-9) << c.fields;
  }
  Collector w;
  w.Feed(Nmea("GPGGA,1,3930.0000,N,11630.2833,W,1,08,0.9,1,M,1,M,,"));
  EXPECT_NEAR(w.parser.Working().longitude, -116.5047, 1e-4);
}

// Numeric fields of any length a 128-byte sentence can hold decode to a
// finite value without reading past the parser's tables.
TEST(CNmeaParserTest, LongNumericFieldsDecodeSafely) {
  struct {
    const char* legend;
    std::string altitude;
    float expected;
  } cases[] = {
      {"many zeros after the point", "0." + std::string(80, '0') + "1", 0.0f},
      {"many fraction digits", "12.5" + std::string(80, '3'), 12.5333333f},
      {"a number too large for a float", std::string(80, '9'), 3.0e38f},
      {"a negative one", "-" + std::string(80, '9'), -3.0e38f},
  };
  for (const auto& c : cases) {
    Collector col;
    const std::string sentence = Nmea("GPGGA,1,,,,,1,08,0.9," + c.altitude + ",M,1,M,,");
    ASSERT_LE(sentence.size(), 128u) << c.legend;
    col.Feed(sentence);
    const float alt = col.parser.Working().altitude;
    EXPECT_TRUE(std::isfinite(alt)) << c.legend;
    EXPECT_NEAR(alt, c.expected, std::fabs(c.expected) * 1e-6) << c.legend;
  }
}

// Random damage to a receiver log (flipped, dropped and inserted bytes) never
// crashes the parser, and every record it publishes stays in range.
TEST(CNmeaParserTest, DamagedStreamsNeverCrash) {
  const std::string log = nmeatest::Log(40);
  std::srand(12345);
  for (int round = 0; round < 20; ++round) {
    std::string damaged;
    for (char ch : log) {
      int r = std::rand() % 400;
      if (r == 0) continue;                                       // dropped
      if (r == 1) ch = static_cast<char>(std::rand());            // flipped
      if (r == 2) damaged += static_cast<char>(std::rand() % 2 ? '$' : '*');  // inserted
      damaged += ch;
    }
    Collector c;
    c.Feed(damaged);
    EXPECT_GE(c.epochs.size(), 1u) << "resynchronises after damage, round " << round;
    for (const GPSInfo& g : c.epochs) {
      for (const GPSSatGroup* grp : {&g.gps, &g.beidou, &g.glonass}) ASSERT_LE(grp->inViewCount, 20);
      ASSERT_TRUE(std::isfinite(g.latitude) && std::isfinite(g.altitude) && std::isfinite(g.speed));
    }
  }
}

TEST(CNmeaParserTest, RmcKeepsEmptySpeedAndCourseAndZeroesEmptyVariation) {
  Collector c;
  c.Feed(Nmea("GPRMC,235959.99,A,,,,,012.0,270.5,311299,002.0,E"));
  EXPECT_NEAR(c.parser.Working().speed, 12.0 * 0.513888888888889, 1e-5);
  EXPECT_DOUBLE_EQ(c.parser.Working().magneticVariation, 2.0);
  EXPECT_EQ(c.parser.Working().utc.tm_sec, 59);  // fraction dropped
  EXPECT_EQ(c.parser.Working().utc.tm_year, 2099);
  c.Feed(Nmea("GPRMC,000001,A,,,,,,,010100,,"));
  EXPECT_NEAR(c.parser.Working().speed, 12.0 * 0.513888888888889, 1e-5);
  EXPECT_FLOAT_EQ(c.parser.Working().course, 270.5f);
  EXPECT_DOUBLE_EQ(c.parser.Working().magneticVariation, 0.0);
  EXPECT_EQ(c.parser.Working().utc.tm_hour, 0);
  EXPECT_EQ(c.parser.Working().utc.tm_sec, 1);
  EXPECT_EQ(c.parser.Working().utc.tm_year, 2000);
}

// Used PRNs of one to three digits count (SBAS 120–158, BeiDou above 200);
// empty, four-digit, non-numeric or out-of-range fields do not.
TEST(CNmeaParserTest, GsaPrnFields) {
  Collector c;
  c.Feed(Nmea("GPGSA,A,3,5,12,120,201,,1234,0x,256,07,,,,1.5,0.8,1.2"));
  const GPSSatGroup& g = c.parser.Working().gps;
  const unsigned char expected[12] = {5, 12, 120, 201, 0, 0, 0, 0, 7, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g.usedPrn[i], expected[i]) << i;
  EXPECT_EQ(g.usedCount, 5);
}

TEST(CNmeaParserTest, GnGsaGoesToTheGroupOfItsSystemId) {
  Collector c;
  c.Feed(Nmea("GNGSA,A,3,01,02,03,,,,,,,,,,1.1,0.6,0.9,1"));
  c.Feed(Nmea("GNGSA,A,3,201,202,,,,,,,,,,,1.1,0.6,0.9,4"));
  c.Feed(Nmea("GNGSA,A,3,65,,,,,,,,,,,,1.1,0.6,0.9,2"));
  const GPSInfo& w = c.parser.Working();
  EXPECT_EQ(w.gps.usedCount, 3);
  EXPECT_EQ(w.beidou.usedCount, 2);
  EXPECT_EQ(w.beidou.usedPrn[0], 201);
  EXPECT_EQ(w.glonass.usedCount, 1);
  EXPECT_EQ(w.glonass.usedPrn[0], 65);

  // Galileo (3): dilutions and mode stored, no group changed.
  c.Feed(Nmea("GNGSA,A,2,11,12,,,,,,,,,,,4.4,3.3,2.2,3"));
  EXPECT_EQ(w.fixMode, 2);
  EXPECT_FLOAT_EQ(w.pdop, 4.4f);
  EXPECT_EQ(w.gps.usedCount, 3);
  EXPECT_EQ(w.gps.usedPrn[0], 1);
}

// Without a system id (NMEA up to 4.0) each used PRN goes to the group its
// number belongs to; the sentences of one second add up.
TEST(CNmeaParserTest, GnGsaWithoutSystemIdGroupsByPrnRange) {
  Collector c;
  c.Feed(Nmea("GNRMC,120000,A,,,,,,,010124,,"));
  c.Feed(Nmea("GNGSA,A,3,02,33,120,158,65,96,201,237,401,437,97,300,1.0,1.0,1.0"));
  c.Feed(Nmea("GNGSA,A,3,31,70,,,,,,,,,,,1.0,1.0,1.0"));
  const GPSInfo& w = c.parser.Working();
  struct {
    const GPSSatGroup& group;
    std::vector<int> prns;
  } expected[] = {
      {w.gps, {2, 33, 120, 158, 31}},
      {w.glonass, {65, 96, 70}},
      {w.beidou, {201, 237, 201, 237}},  // 401–437 are BeiDou 1–37 too
  };
  for (const auto& e : expected) {
    ASSERT_EQ(e.group.usedCount, e.prns.size());
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(e.group.usedPrn[i], i < e.prns.size() ? e.prns[i] : 0) << i;
  }
  EXPECT_EQ(w.fixMode, 3);
}

TEST(CNmeaParserTest, GsvCyclesFillSlots) {
  struct {
    const char* legend;
    int inView;
    int expectedCount;
    int filled;
  } cases[] = {
      {"nine satellites in three messages", 9, 9, 9},
      {"fourteen satellites", 14, 14, 14},
      {"twenty-five announced: twenty slots", 25, 20, 20},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(nmeatest::GsvCycle("GL", c.inView, 65, 0));
    const GPSSatGroup& g = col.parser.Working().glonass;
    EXPECT_EQ(g.inViewCount, c.expectedCount) << c.legend;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(g.sats[i].prn, i < c.filled ? 65 + i : 0) << c.legend << " slot " << i;
  }
  // A new cycle clears the slots of the old one.
  Collector col;
  col.Feed(nmeatest::GsvCycle("GB", 9, 1, 0));
  col.Feed(nmeatest::GsvCycle("GB", 2, 30, 0));
  EXPECT_EQ(col.parser.Working().beidou.sats[1].prn, 31);
  EXPECT_EQ(col.parser.Working().beidou.sats[2].prn, 0);
  // Message number 0 stores nothing; numbers past the slots are dropped.
  col.Feed(Nmea("GBGSV,9,0,30,01,02,003,04") + Nmea("GBGSV,9,6,30,21,22,023,24"));
  EXPECT_EQ(col.parser.Working().beidou.sats[0].prn, 30);
}

// The epoch is the receiver's second: what a published record holds is of
// that second only.
TEST(CNmeaParserTest, EpochIsTheReceiversSecond) {
  Collector c;
  c.Feed(Nmea("GNRMC,000001,A,4807.038,N,01131.000,E,001.0,,010124,,") +
         Nmea("GNGGA,000001,4807.038,N,01131.000,E,1,,,5.0,M,,M,,") +
         Nmea("GNGSA,A,3,01,,,,,,,,,,,,1,1,1,1") + Nmea("GPGSV,1,1,01,01,10,100,30") +
         Nmea("GLGSV,1,1,01,70,10,100,31"));
  EXPECT_TRUE(c.epochs.empty());
  c.Feed(Nmea("GNRMC,000002,A,4807.038,N,01131.000,E,,,010124,,"));
  ASSERT_EQ(c.epochs.size(), 1u) << "a sentence of the next second ends the first";
  const GPSInfo& first = c.epochs[0];
  EXPECT_EQ(first.utc.tm_sec, 1);
  EXPECT_FLOAT_EQ(first.altitude, 5.0f);
  EXPECT_EQ(first.gps.usedCount, 1);
  EXPECT_EQ(first.gps.inViewCount, 1);
  EXPECT_EQ(first.glonass.inViewCount, 1);
  EXPECT_EQ(first.glonass.sats[0].snr, 31);

  // The second second has no GSA and no GSV: no used PRNs or dilutions of
  // the first, its fix mode from its GGA, the sky of the first kept.
  c.Feed(Nmea("GNGGA,000002,4807.038,N,01131.000,E,1,,,6.0,M,,M,,") + Nmea("GNRMC,000003,A,,,,,,,010124,,"));
  ASSERT_EQ(c.epochs.size(), 2u);
  const GPSInfo& second = c.epochs[1];
  EXPECT_EQ(second.utc.tm_sec, 2);
  EXPECT_FLOAT_EQ(second.altitude, 6.0f);
  EXPECT_FLOAT_EQ(second.pdop, 0.0f);
  EXPECT_EQ(second.fixMode, 3);
  for (const GPSSatGroup* g : {&second.gps, &second.beidou, &second.glonass}) {
    EXPECT_EQ(g->usedCount, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(g->usedPrn[i], 0) << i;
  }
  EXPECT_EQ(second.gps.inViewCount, 1);
  EXPECT_EQ(second.glonass.sats[0].snr, 31);
}

// A receiver without a clock yet sends empty times: each of its seconds is
// still an epoch (the next GGA starts the next one).
TEST(CNmeaParserTest, SecondsWithoutTimeArePublished) {
  Collector c;
  for (int s = 1; s <= 3; ++s) {
    c.Feed(Nmea("GPGGA,,,,,,0,00,99.99,,,,,,") + nmeatest::GsvCycle("GP", s, 1, 0) + Nmea("GPRMC,,V,,,,,,,,,,N"));
  }
  c.Feed(Nmea("GPGGA,,,,,,0,00,99.99,,,,,,"));
  ASSERT_EQ(c.epochs.size(), 3u);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(c.epochs[s - 1].gps.inViewCount, s);
}

// Receiver output cycles after the vendors' published sentence orders.  Each
// sentence carries the index k of its second: GGA altitude 100 + k, RMC
// course k, GSA PDOP k + 1, GSV SNR 20 + k.  Every published epoch must hold
// the position of its own second and the sky of one whole GSV cycle, every
// second must be published once, and once the receiver's cycle is learnt as
// soon as its last sentence is in.
namespace cycles {

struct Second {
  std::string text;
  bool rmc = false, gsa = false;
  int gpsInView = 0, gloInView = 0, bdsInView = 0;
};

// "hhmmss.ss" of second k, or of tenth k at 10 Hz.
std::string Time(int k, bool tenths) {
  char buf[32];
  if (tenths) {
    std::snprintf(buf, sizeof buf, "1200%02d.%d0", k / 10, k % 10);
  } else {
    std::snprintf(buf, sizeof buf, "1200%02d.00", k);
  }
  return buf;
}

std::string Gga(const char* talker, int k, const std::string& t) {
  return Nmea(std::string(talker) + "GGA," + t + ",4807.038,N,01131.000,E,1,08,0.9," + std::to_string(100 + k) +
              ".0,M,46.9,M,,");
}
std::string Rmc(const char* talker, int k, const std::string& t, const char* tail = ",A") {
  return Nmea(std::string(talker) + "RMC," + t + ",A,4807.038,N,01131.000,E,000.5," + std::to_string(k) +
              ".0,230324,,," + tail);
}
// Used PRNs, PDOP k + 1, and the system id when not empty.
std::string Gsa(const char* talker, int k, const std::string& prns, const std::string& system) {
  std::string body = std::string(talker) + "GSA,A,3," + prns;
  for (size_t fields = std::count(prns.begin(), prns.end(), ',') + 1; fields < 12; ++fields) body += ",";
  body += "," + std::to_string(k + 1) + ".0,0.9,1.3";
  if (!system.empty()) body += "," + system;
  return Nmea(body);
}
// A GSV cycle of n satellites from firstPrn; signal id appended when given.
std::string Gsv(const char* talker, int k, int n, int firstPrn, const char* signal = nullptr) {
  std::string out;
  const int messages = (n + 3) / 4;
  for (int m = 1; m <= messages; ++m) {
    std::string body = std::string(talker) + "GSV," + std::to_string(messages) + "," + std::to_string(m) + "," +
                       std::to_string(n);
    for (int i = 4 * (m - 1); i < n && i < 4 * m; ++i) {
      body += "," + std::to_string(firstPrn + i) + ",45,180," + std::to_string(20 + k);
    }
    if (signal) body += std::string(",") + signal;
    out += Nmea(body);
  }
  return out;
}
std::string Gll(const char* talker, const std::string& t) {
  return Nmea(std::string(talker) + "GLL,4807.038,N,01131.000,E," + t + ",A,A");
}

// NMEA 4.10 receiver, RMC first: RMC VTG GGA GSA×2 GPGSV GLGSV GLL.
Second RmcFirst(int k) {
  const std::string t = Time(k, false);
  Second s;
  s.text = Rmc("GN", k, t) + Nmea("GNVTG,,T,,M,0.5,N,0.9,K,A") + Gga("GN", k, t) +
           Gsa("GN", k, "02,05,07", "1") + Gsa("GN", k, "65,72", "2") + Gsv("GP", k, 7, 2, "1") +
           Gsv("GL", k, 3, 65, "1") + Gll("GN", t);
  s.rmc = s.gsa = true;
  s.gpsInView = 7;
  s.gloInView = 3;
  return s;
}
// NMEA 2.3 receiver, GGA first: GGA GLL GSA GSV RMC VTG, GPS talker.
Second GgaFirst(int k) {
  const std::string t = Time(k, false);
  Second s;
  s.text = Gga("GP", k, t) + Gll("GP", t) + Gsa("GP", k, "02,05,07,13", "") + Gsv("GP", k, 9, 2) +
           Rmc("GP", k, t, "") + Nmea("GPVTG,,T,,M,0.5,N,0.9,K");
  s.rmc = s.gsa = true;
  s.gpsInView = 9;
  return s;
}
// 10 Hz, GGA and RMC only.
Second TenHz(int k) {
  const std::string t = Time(k, true);
  Second s;
  s.text = Rmc("GN", k, t) + Gga("GN", k, t);
  s.rmc = true;
  return s;
}
// GSV every fifth second only: the sky of the last cycle is kept between.
Second GsvEveryFifth(int k) {
  const std::string t = Time(k, false);
  Second s;
  s.text = Rmc("GP", k, t) + Gga("GP", k, t) + Gsa("GP", k, "02,05", "");
  if (k % 5 == 0) s.text += Gsv("GP", k, 6, 2);
  s.gpsInView = 6;
  s.rmc = s.gsa = true;
  return s;
}
// NMEA 2.3 multi-system receiver: one $GNGSA per system without system id.
Second Nmea23Gngsa(int k) {
  const std::string t = Time(k, false);
  Second s;
  s.text = Gga("GN", k, t) + Gsa("GN", k, "02,05,07", "") + Gsa("GN", k, "65,72", "") + Gsv("GP", k, 5, 2) +
           Gsv("GL", k, 2, 65) + Rmc("GN", k, t, "");
  s.rmc = s.gsa = true;
  s.gpsInView = 5;
  s.gloInView = 2;
  return s;
}
// NMEA 4.11 receiver: GSA with system ids, GSV with signal ids.
Second Nmea411(int k) {
  const std::string t = Time(k, false);
  Second s;
  s.text = Rmc("GN", k, t, ",A,V") + Gga("GN", k, t) + Gsa("GN", k, "02,05,07", "1") +
           Gsa("GN", k, "65", "2") + Gsa("GN", k, "08,11", "4") + Gsv("GP", k, 6, 2, "1") +
           Gsv("GL", k, 2, 65, "1") + Gsv("GB", k, 5, 8, "1") + Gll("GN", t);
  s.rmc = s.gsa = true;
  s.gpsInView = 6;
  s.gloInView = 2;
  s.bdsInView = 5;
  return s;
}

}  // namespace cycles

TEST(CNmeaParserTest, ReceiverCyclesPublishEachSecondWhole) {
  struct {
    const char* legend;
    cycles::Second (*second)(int);
    int gsvEvery;  // seconds between GSV cycles, 0 for none
  } receivers[] = {
      {"RMC first", cycles::RmcFirst, 1},         {"GGA first", cycles::GgaFirst, 1},
      {"10 Hz GGA and RMC", cycles::TenHz, 0},    {"GSV every fifth second", cycles::GsvEveryFifth, 5},
      {"NMEA 2.3 GNGSA", cycles::Nmea23Gngsa, 1}, {"NMEA 4.11", cycles::Nmea411, 1},
  };
  const int kSeconds = 12;
  // Seconds whose publication may wait for the next one: the cycle is learnt
  // from two seconds ending alike (the third for a receiver whose first
  // second carries a GSV the next ones lack).
  const int kLearning = 3;
  for (const auto& r : receivers) {
    for (size_t chunk : {size_t{100000}, size_t{7}}) {
      Collector c;
      for (int k = 0; k < kSeconds; ++k) {
        const std::string text = r.second(k).text;
        for (size_t i = 0; i < text.size(); i += chunk) c.Feed(text.substr(i, chunk));
        if (k >= kLearning) {
          EXPECT_EQ(c.epochs.size(), static_cast<size_t>(k + 1)) << r.legend << ": second " << k << " waits";
        }
      }
      EXPECT_TRUE(c.parser.CycleKnown()) << r.legend;
      c.parser.Flush();
      ASSERT_EQ(c.epochs.size(), static_cast<size_t>(kSeconds)) << r.legend;
      for (int k = 0; k < kSeconds; ++k) {
        const GPSInfo& g = c.epochs[k];
        const cycles::Second s = r.second(k);
        SCOPED_TRACE(std::string(r.legend) + ", second " + std::to_string(k));
        EXPECT_FLOAT_EQ(g.altitude, 100.0f + k);
        if (s.rmc) {
          EXPECT_FLOAT_EQ(g.course, static_cast<float>(k));
        }
        EXPECT_FLOAT_EQ(g.pdop, s.gsa ? k + 1.0f : 0.0f);
        EXPECT_EQ(g.fixMode, 3) << "GSA or GGA";
        const int inView[3] = {s.gpsInView, s.bdsInView, s.gloInView};
        const GPSSatGroup* groups[3] = {&g.gps, &g.beidou, &g.glonass};
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(groups[i]->inViewCount, inView[i]) << "group " << i;
          // One cycle's satellites: of this second, or of a cycle sent
          // every few seconds, of one recent second.
          const int cycleSecond = inView[i] ? groups[i]->sats[0].snr - 20 : k;
          if (r.gsvEvery == 1) {
            EXPECT_EQ(cycleSecond, k) << "group " << i;
          } else {
            EXPECT_LE(k - cycleSecond, r.gsvEvery) << "group " << i;
          }
          for (int slot = 0; slot < 20; ++slot) {
            const GPSSatInfo& sat = groups[i]->sats[slot];
            if (slot < inView[i]) {
              EXPECT_EQ(sat.snr, 20 + cycleSecond) << "group " << i << " slot " << slot;
            } else {
              EXPECT_EQ(sat.prn, 0) << "group " << i << " slot " << slot;
            }
          }
        }
        const int gpsUsed = s.gsa ? (r.second == cycles::GgaFirst ? 4 : (r.second == cycles::GsvEveryFifth ? 2 : 3)) : 0;
        EXPECT_EQ(g.gps.usedCount, gpsUsed);
      }
    }
  }
}

// NMEA 4.10 and later end a GSV with a signal id: a message with fewer than
// four satellites, last or not, does not read it as one.
TEST(CNmeaParserTest, GsvSignalIdIsNotASatellite) {
  Collector c;
  c.Feed(Nmea("GPGSV,3,1,10,01,40,083,41,02,40,083,42,03,40,083,43,04,40,083,44,1") +
         Nmea("GPGSV,3,2,10,05,40,083,45,06,40,083,46,1") + Nmea("GPGSV,3,3,10,07,40,083,47,08,40,083,48,1"));
  const GPSSatGroup& g = c.parser.Working().gps;
  const int prns[20] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g.sats[i].prn, prns[i]) << i;
  EXPECT_EQ(g.sats[8].snr, 47);
  // Without a signal id, a last block missing its SNR still counts.
  c.Feed(Nmea("GPGSV,1,1,02,09,40,083,49,10,40,083"));
  EXPECT_EQ(g.sats[1].prn, 10);
}

// A position off the globe makes the GGA fail: nothing of it is stored.
TEST(CNmeaParserTest, GgaPositionOutOfRangeIsRefused) {
  struct {
    const char* position;
    bool accepted;
  } cases[] = {
      {"9000.0000,S,18000.0000,W", true},
      {"9000.0001,N,01131.000,E", false},
      {"4807.038,N,18000.0001,E", false},
      {"-99999999.9,N,01131.000,E", false},
      {"48999999999999999999999999999999,N,01131.000,E", false},
      {"4807.038,N,0119999999,E", false},
      {"4877.000,N,01131.000,E", false},  // minutes of 60 and more
      {"4807.038,N,01160.000,E", false},
      {"4807.038,N,01159.999,E", true},
      {"48,N,01131.000,E", false},  // degrees without minutes
      {"4,N,01131.000,E", false},   // not even the degrees
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea("GPGGA,120000,1000.000,N,02000.000,E,1,08,0.9,5.0,M,1,M,,"));
    col.Feed(Nmea(std::string("GPGGA,120001,") + c.position + ",2,09,1.0,7.0,M,1,M,,"));
    const GPSInfo& w = col.parser.Working();
    EXPECT_EQ(w.fixQuality, c.accepted ? 2 : 1) << c.position;
    EXPECT_FLOAT_EQ(w.altitude, c.accepted ? 7.0f : 5.0f) << c.position;
    if (!c.accepted) {
      EXPECT_DOUBLE_EQ(w.latitude, 10.0) << c.position;
      EXPECT_DOUBLE_EQ(w.longitude, 20.0) << c.position;
    }
    EXPECT_LE(std::fabs(w.latitude), 90.0) << c.position;
    EXPECT_LE(std::fabs(w.longitude), 180.0) << c.position;
  }
}

// Position fields are checked character by character: a field that is not
// well formed refuses the whole sentence (counted, nothing of it stored, the
// second without a fix); an empty coordinate is no position, not damage.
TEST(CNmeaParserTest, PositionFieldsAreCheckedAndDamagedSentencesRefused) {
  const char* rmcOk = "4807.038,N,01131.000,E";
  const struct {
    const char* legend;
    const char *ggaPosition, *rmcPosition;
    int rejected, mode;
  } cases[] = {
      {"well formed", "4807.038,N,01131.000,E", rmcOk, 0, 3},
      {"letter O for a zero", "48O7.038,N,01131.000,E", rmcOk, 1, 1},
      {"hemisphere X", "4807.038,X,01131.000,E", rmcOk, 1, 1},
      {"lower-case hemisphere", "4807.038,n,01131.000,E", rmcOk, 1, 1},
      {"hemisphere of two letters", "4807.038,NN,01131.000,E", rmcOk, 1, 1},
      {"two points", "4807.03.8,N,01131.000,E", rmcOk, 1, 1},
      {"a sign", "4807.038,N,-1131.000,E", rmcOk, 1, 1},
      {"a blank", "4807.038,N,0113 .000,E", rmcOk, 1, 1},
      {"a point among the degrees", "4.07038,N,01131.000,E", rmcOk, 1, 1},
      // Degrees and minutes have fixed widths: a field one digit short or
      // long is not shifted into place (each read so lay 70–100° off).
      {"latitude one degree digit short", "807.038,S,01131.000,E", rmcOk, 1, 1},
      {"longitude one degree digit short", "4807.038,N,1131.000,E", rmcOk, 1, 1},
      {"decimal degrees for a latitude", "48.12000,N,01131.000,E", rmcOk, 1, 1},
      {"three minute digits before the point", "48070.38,N,01131.000,E", rmcOk, 1, 1},
      {"minute digits past the width without a point", "480703,N,01131.000,E", rmcOk, 1, 1},
      // Minutes that would read below 60 if the width were not checked.
      {"a third minute digit without a point", "48012,N,01131.000,E", rmcOk, 1, 1},
      {"longitude: a third minute digit without a point", "4807.038,N,011312,E", rmcOk, 1, 1},
      {"a point before the minutes", "48.1,N,01131.000,E", rmcOk, 1, 1},
      {"a point after three digits", "807.,N,01131.000,E", rmcOk, 1, 1},
      {"longitude: a point before the minutes", "4807.038,N,011.5,E", rmcOk, 1, 1},
      {"RMC latitude one digit short", "4807.038,N,01131.000,E", "807.038,S,01131.000,E", 1, 3},
      {"whole minutes without a fraction", "4807,N,01131,E", rmcOk, 0, 3},
      {"south and east with leading zeros", "0807.038,S,01131.000,E", rmcOk, 0, 3},
      {"coordinate without hemisphere", "4807.038,,01131.000,E", rmcOk, 1, 1},
      {"GGA quality 1 with empty position", ",,,", rmcOk, 0, 1},
      {"empty longitude", "4807.038,N,,", rmcOk, 0, 1},
      {"RMC with a damaged position", "4807.038,N,01131.000,E", "4807.038,N,01131.000,Q", 1, 3},
      {"RMC with an empty position", "4807.038,N,01131.000,E", ",,,", 0, 1},
      {"RMC with an empty latitude", "4807.038,N,01131.000,E", ",N,01131.000,E", 0, 1},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea("GPGGA,120000,1000.000,N,02000.000,E,1,08,0.9,5.0,M,1,M,,") +
             Nmea("GPRMC,120000,A,1000.000,N,02000.000,E,001.0,010.0,230324,,"));
    col.Feed(Nmea(std::string("GPGGA,120001,") + c.ggaPosition + ",1,08,0.9,7.0,M,1,M,,") +
             Nmea(std::string("GPRMC,120001,A,") + c.rmcPosition + ",002.0,020.0,230324,,"));
    col.parser.Flush();
    ASSERT_EQ(col.epochs.size(), 2u) << c.legend;
    const GPSInfo& g = col.epochs[1];
    EXPECT_EQ(col.parser.RejectedSentences(), static_cast<unsigned>(c.rejected)) << c.legend;
    EXPECT_EQ(g.fixMode, c.mode) << c.legend;
    EXPECT_EQ(g.utc.tm_sec, 1) << c.legend << ": the second's own time";
    const std::string gga = c.ggaPosition;
    if (gga == "4807,N,01131,E") {
      EXPECT_NEAR(g.latitude, 48.0 + 7.0 / 60, 1e-9) << c.legend;
      EXPECT_NEAR(g.longitude, 11.0 + 31.0 / 60, 1e-9) << c.legend;
    } else if (gga == "0807.038,S,01131.000,E") {
      EXPECT_NEAR(g.latitude, -(8.0 + 7.038 / 60), 1e-9) << c.legend;
      EXPECT_NEAR(g.longitude, 11.0 + 31.0 / 60, 1e-9) << c.legend;
    } else if (gga == "4807.038,N,01131.000,E") {
      if (c.mode != 1) {
        EXPECT_NEAR(g.latitude, 48.1173, 1e-9) << c.legend;
      }
    } else {
      EXPECT_DOUBLE_EQ(g.latitude, 10.0) << c.legend << ": no part of the position taken";
    }
  }
}

// Every published second carries its own time: the RMC's, else its time of
// day with the last known date (none until one is known), moved on at
// midnight; a second with no time at all is no fix.
TEST(CNmeaParserTest, EverySecondCarriesItsOwnTime) {
  auto gga = [](const char* time) {
    return Nmea(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  };
  auto rmc = [](const char* time, const char* date) {
    return Nmea(std::string("GPRMC,") + time + ",A,4807.038,N,01131.000,E,001.0,010.0," + date + ",,");
  };
  struct Expect {
    int year, mon, mday, hour, min, sec, mode;
  };
  const struct {
    const char* legend;
    std::string stream;
    std::vector<Expect> epochs;
  } cases[] = {
      {"a lost RMC",
       gga("120001") + rmc("120001", "230324") + gga("120002") + gga("120003") + rmc("120003", "230324"),
       {{2024, 3, 23, 12, 0, 1, 3}, {2024, 3, 23, 12, 0, 2, 3}, {2024, 3, 23, 12, 0, 3, 3}}},
      {"an RMC off the clock",
       gga("120001") + rmc("120001", "230324") + gga("120002") + rmc("120060", "230324"),
       {{2024, 3, 23, 12, 0, 1, 3}, {2024, 3, 23, 12, 0, 2, 3}}},
      {"a receiver sending GGA only", gga("083015.00") + gga("083016.00"),
       {{0, 0, 0, 8, 30, 15, 3}, {0, 0, 0, 8, 30, 16, 3}}},
      {"midnight without an RMC", gga("235959") + rmc("235959", "311224") + gga("000000"),
       {{2024, 12, 31, 23, 59, 59, 3}, {2025, 1, 1, 0, 0, 0, 3}}},
      {"time stepping back is no new day", gga("120200") + rmc("120200", "290224") + gga("120000"),
       {{2024, 2, 29, 12, 2, 0, 3}, {2024, 2, 29, 12, 0, 0, 3}}},
      {"a second without a time", gga("120001") + rmc("120001", "230324") + gga(""),
       {{2024, 3, 23, 12, 0, 1, 3}, {0, 0, 0, 0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(c.stream);
    col.parser.Flush();
    ASSERT_EQ(col.epochs.size(), c.epochs.size()) << c.legend;
    for (size_t i = 0; i < c.epochs.size(); ++i) {
      const GPSTm& t = col.epochs[i].utc;
      const Expect& e = c.epochs[i];
      EXPECT_EQ(std::vector<int>({t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
                std::vector<int>({e.year, e.mon, e.mday, e.hour, e.min, e.sec}))
          << c.legend << ", epoch " << i;
      EXPECT_EQ(col.epochs[i].fixMode, e.mode) << c.legend << ", epoch " << i;
    }
  }
}

// The receiver log's published epochs, dumped as text, against epochs
// checked by hand (receiver.nmea.chk says how).
TEST(CNmeaParserTest, GoldenReceiverLog) {
  const std::string dir = std::string(FIXWELL_TEST_DATA) + "/";
  std::ifstream in(dir + "receiver.nmea", std::ios::binary);
  ASSERT_TRUE(in) << "missing receiver.nmea";
  std::stringstream bytes;
  bytes << in.rdbuf();
  Collector c;
  c.Feed(bytes.str());
  std::string actual;
  for (size_t i = 0; i < c.epochs.size(); ++i) actual += "epoch " + std::to_string(i + 1) + "\n" + nmeatest::Dump(c.epochs[i]);

  const std::string chk = dir + "receiver.nmea.chk";
  std::ifstream expectedIn(chk, std::ios::binary);
  ASSERT_TRUE(expectedIn) << "missing " << chk;
  std::string expected, line;
  while (std::getline(expectedIn, line)) {
    if (line.empty() || line[0] != '#') expected += line + "\n";
  }
  EXPECT_EQ(c.epochs.size(), 5u);
  EXPECT_EQ(actual, expected);
}

// A record always carries the position of its own second: the fix mode
// comes from the second's GSA, else from its GGA and RMC, and a second
// without an accepted GGA has no fix (the previous second's position stays
// in the record but must not count as this second's).
TEST(CNmeaParserTest, FixModeOfEachSecond) {
  const std::string rmcA = Nmea("GPRMC,120001,A,4807.038,N,01131.000,E,001.0,010.0,230324,,");
  const std::string rmcV = Nmea("GPRMC,120001,V,,,,,,,230324,,");
  const std::string rmcAEmptyLatitude = Nmea("GPRMC,120001,A,,N,01131.000,E,001.0,010.0,230324,,");
  const std::string gnrmcA = Nmea("GNRMC,120001,A,4807.038,N,01131.000,E,001.0,010.0,230324,,");
  auto gga = [](const char* position, const char* quality, const char* satellites, const char* altitude) {
    return Nmea(std::string("GPGGA,120001,") + position + "," + quality + "," + satellites + ",0.9," + altitude +
                ",M,46.9,M,,");
  };
  const char* here = "4807.038,N,01131.000,E";
  const struct {
    const char* legend;
    std::string second;
    int mode, quality;
  } cases[] = {
      {"GGA with altitude, RMC valid", gga(here, "1", "08", "545.4") + rmcA, 3, 1},
      {"differential", gga(here, "2", "08", "545.4") + rmcA, 3, 2},
      {"GGA alone", gga(here, "1", "", "545.4"), 3, 1},
      {"three satellites", gga(here, "1", "03", "545.4") + rmcA, 2, 1},
      {"four satellites: enough for 3D", gga(here, "1", "04", "545.4") + rmcA, 3, 1},
      {"no altitude", gga(here, "1", "08", "") + rmcA, 2, 1},
      {"quality 0", gga(",,,", "0", "00", "") + rmcV, 1, 0},
      {"RMC says void, without a position", gga(here, "1", "08", "545.4") + rmcV, 1, 0},
      {"GSA decides", gga(here, "1", "08", "545.4") + Nmea("GPGSA,A,2,04,05,09,,,,,,,,,,2.5,1.3,2.1") + rmcA, 2, 1},
      {"GSA without a mode", gga(here, "1", "08", "545.4") + Nmea("GPGSA,A,,04,05,09,12,,,,,,,,,2.5,1.3,2.1"), 3, 1},
      {"no GGA", rmcA + Nmea("GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1"), 1, 0},
      {"GGA refused", gga("4877.000,N,01131.000,E", "1", "08", "545.4") + rmcA +
                          Nmea("GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1"), 1, 0},
      {"GGA cut before its quality", Nmea("GPGGA,120001,4807.038,N,01131.000,E") + rmcA, 1, 0},
      // One talker without a position does not cancel another's fix of the
      // same second, whichever comes first.
      {"GNGGA fixed, then GPGGA without position",
       Nmea(std::string("GNGGA,120001,") + here + ",1,08,0.9,545.4,M,46.9,M,,") +
           Nmea("GPGGA,120001,,,,,0,00,99.99,,M,,M,,") + rmcA,
       3, 1},
      {"GPGGA without position, then GNGGA fixed",
       Nmea("GPGGA,120001,,,,,0,00,99.99,,M,,M,,") +
           Nmea(std::string("GNGGA,120001,") + here + ",1,08,0.9,545.4,M,46.9,M,,") + rmcA,
       3, 1},
      {"both talkers without position", Nmea("GNGGA,120001,,,,,0,00,99.99,,M,,M,,") +
                                            Nmea("GPGGA,120001,,,,,0,00,99.99,,M,,M,,") + rmcV,
       1, 0},
      // Nor does a talker without a position lend its fields to the fix.
      {"GPGGA without position but \"00\" satellites, then GNGGA fixed without a count",
       Nmea("GPGGA,120001,,,,,0,00,99.99,,M,,M,,") +
           Nmea(std::string("GNGGA,120001,") + here + ",1,,0.9,545.4,M,46.9,M,,") + rmcA,
       3, 1},
      {"GPGGA without position but an altitude, then GNGGA fixed without one",
       Nmea("GPGGA,120001,,,,,0,,99.99,123.0,M,,M,,") +
           Nmea(std::string("GNGGA,120001,") + here + ",1,08,0.9,,M,46.9,M,,") + rmcA,
       2, 1},
      // An RMC valid by its status but without a position gives no fix.
      {"RMC status A, latitude empty", gga(here, "1", "08", "545.4") + rmcAEmptyLatitude, 1, 0},
      // RMC twins as GGA twins: one without a position leaves the other's fix.
      {"GNRMC fixed, then GPRMC without position", gga(here, "1", "08", "545.4") + gnrmcA + rmcV, 3, 1},
      {"GPRMC without position, then GNRMC fixed", gga(here, "1", "08", "545.4") + rmcV + gnrmcA, 3, 1},
      {"GNRMC fixed, then GPRMC status A without position",
       gga(here, "1", "08", "545.4") + gnrmcA + rmcAEmptyLatitude, 3, 1},
      {"both RMC talkers without position",
       gga(here, "1", "08", "545.4") + Nmea("GNRMC,120001,V,,,,,,,230324,,") + rmcV, 1, 0},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea("GPGGA,120000,1000.000,N,02000.000,E,1,08,0.9,5.0,M,1,M,,") + rmcA.substr(0, 0));
    col.Feed(c.second);
    col.parser.Flush();
    ASSERT_EQ(col.epochs.size(), 2u) << c.legend;
    EXPECT_EQ(col.epochs[1].fixMode, c.mode) << c.legend;
    EXPECT_EQ(col.epochs[1].fixQuality, c.quality) << c.legend;
    if (c.mode != 1) {
      EXPECT_NEAR(col.epochs[1].latitude, 48.1173, 1e-9) << c.legend;
    }
    EXPECT_NE(col.epochs[1].altitude, 123.0f) << c.legend << ": the altitude of a GGA without a position";
  }
}

// What a record publishes as its altitude, HDOP and geoid separation: a GGA
// without a position (a talker of the receiver with no fix of its own)
// speaks for its second at most, never for a later second's fix; a 2-D fix,
// and a fix whose GGA gave no altitude, publish none (0), and a GGA without
// a geoid separation none, never the last second's.
// Second 0 is a 3-D fix at 5.0 m, HDOP 0.9, geoid 1; each row adds seconds 1 and 2
// (second 1 ends otherwise than second 0, so no closing sentence is learnt
// and second 2 is published whole).
TEST(CNmeaParserTest, AltitudeHdopAndGeoidBelongToTheirSecond) {
  const char* here = "4807.038,N,01131.000,E";
  auto gga = [&](const char* talker, int second, const char* rest) {
    return Nmea(std::string(talker) + ",12000" + std::to_string(second) + "," + rest);
  };
  auto rmc = [](int second) {
    return Nmea("GNRMC,12000" + std::to_string(second) + ",A,4807.038,N,01131.000,E,001.0,010.0,230324,,");
  };
  const std::string emptyWith9999 = gga("GPGGA", 1, ",,,,0,00,99.99,9999.0,M,,M,,");
  const std::string fix = std::string(here) + ",1,08,0.9,";
  const std::string second1 = gga("GPGGA", 1, (fix + "6.0,M,46.9,M,,").c_str()) + rmc(1);
  const struct {
    const char* legend;
    std::string seconds;
    int mode;
    float altitude, hdop, geoid;  // of second 2
  } cases[] = {
      {"empty GPGGA at 9999 alone, then a GNGGA fix without altitude",
       emptyWith9999 + gga("GNGGA", 2, (fix + ",M,46.9,M,,").c_str()) + rmc(2), 2, 0.0f, 0.9f, 46.9f},
      {"empty GPGGA at 9999, then a GSA 3-D fix whose GGA has no altitude",
       emptyWith9999 + gga("GNGGA", 2, (fix + ",M,46.9,M,,").c_str()) +
           Nmea("GNGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1") + rmc(2),
       3, 0.0f, 1.3f, 46.9f},
      {"empty GPGGA at 9999, then a fix cut short before its HDOP",
       emptyWith9999 + gga("GNGGA", 2, (std::string(here) + ",1,08").c_str()) + rmc(2), 2, 0.0f, 0.9f, 0.0f},
      {"empty GPGGA at 9999, then a 3-D fix of its own altitude",
       emptyWith9999 + gga("GNGGA", 2, (fix + "545.4,M,46.9,M,,").c_str()) + rmc(2), 3, 545.4f, 0.9f, 46.9f},
      {"2-D by three satellites after a 3-D second",
       gga("GPGGA", 1, (fix + "6.0,M,46.9,M,,").c_str()) + rmc(1) +
           gga("GPGGA", 2, (std::string(here) + ",1,03,0.8,7.0,M,,M,,").c_str()) + rmc(2),
       2, 0.0f, 0.8f, 0.0f},
      {"2-D by the GSA, the GGA with an altitude",
       gga("GPGGA", 1, (fix + "6.0,M,46.9,M,,").c_str()) + rmc(1) +
           gga("GPGGA", 2, (fix + "7.0,M,46.9,M,,").c_str()) +
           Nmea("GPGSA,A,2,04,05,09,,,,,,,,,,2.5,1.3,2.1") + rmc(2),
       2, 0.0f, 1.3f, 46.9f},
      {"3-D fixes keep theirs",
       gga("GPGGA", 1, (fix + "6.0,M,46.9,M,,").c_str()) + rmc(1) +
           gga("GPGGA", 2, (fix + "7.0,M,46.9,M,,").c_str()) + rmc(2),
       3, 7.0f, 0.9f, 46.9f},
      {"a fix whose GGA ends at its altitude after one with a geoid separation",
       gga("GPGGA", 1, (fix + "6.0,M,46.9,M,,").c_str()) + rmc(1) + gga("GPGGA", 2, (fix + "7.0,M").c_str()) +
           rmc(2),
       3, 7.0f, 0.9f, 0.0f},
      // Two talkers' fixes in one second: an altitude goes with its own
      // sentence's separation.
      {"a GNGGA fix with a separation, then a GPGGA fix without one",
       second1 +
           gga("GNGGA", 2, (fix + "545.4,M,46.9,M,,").c_str()) + gga("GPGGA", 2, (fix + "540.0,M,,M,,").c_str()) +
           rmc(2),
       3, 540.0f, 0.9f, 0.0f},
      {"a GNGGA fix without a separation, then a GPGGA fix with one but no altitude",
       second1 +
           gga("GNGGA", 2, (fix + "545.4,M,,M,,").c_str()) + gga("GPGGA", 2, (fix + ",M,47.5,M,,").c_str()) +
           rmc(2),
       3, 545.4f, 0.9f, 0.0f},
      {"a GPGGA fix without an altitude, then a GNGGA fix with both",
       second1 +
           gga("GPGGA", 2, (fix + ",M,47.5,M,,").c_str()) + gga("GNGGA", 2, (fix + "545.4,M,46.9,M,,").c_str()) +
           rmc(2),
       3, 545.4f, 0.9f, 46.9f},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea("GPGGA,120000,1000.000,N,02000.000,E,1,08,0.9,5.0,M,1,M,,"));
    col.Feed(c.seconds);
    col.parser.Flush();
    ASSERT_EQ(col.epochs.size(), 3u) << c.legend;
    const GPSInfo& g = col.epochs[2];
    EXPECT_EQ(g.fixMode, c.mode) << c.legend;
    EXPECT_FLOAT_EQ(g.altitude, c.altitude) << c.legend;
    EXPECT_FLOAT_EQ(g.altitude2, c.altitude) << c.legend;
    EXPECT_FLOAT_EQ(g.hdop, c.hdop) << c.legend;
    EXPECT_FLOAT_EQ(g.geoidSeparation, c.geoid) << c.legend;
  }
}

// A number field with a character no number holds is empty for its
// second, never its leading digits ("5x.0" is not 5, "1e3" not 1); a GGA
// quality that is no number makes a damaged sentence.
TEST(CNmeaParserTest, MalformedNumberFieldsAreEmpty) {
  const char* fix = "GPGGA,120000,4807.038,N,01131.000,E,";
  const struct {
    const char* legend;
    std::string sentence;
    float GPSInfo::*field;
    float expected;
  } cases[] = {
      {"separation with a letter", Nmea(std::string(fix) + "1,08,0.9,545.4,M,5x.0,M,,"),
       &GPSInfo::geoidSeparation, 0.0f},
      {"separation with an exponent", Nmea(std::string(fix) + "1,08,0.9,545.4,M,1e3,M,,"),
       &GPSInfo::geoidSeparation, 0.0f},
      {"separation with a blank", Nmea(std::string(fix) + "1,08,0.9,545.4,M, 46.9,M,,"),
       &GPSInfo::geoidSeparation, 0.0f},
      {"separation with two points", Nmea(std::string(fix) + "1,08,0.9,545.4,M,46.9.1,M,,"),
       &GPSInfo::geoidSeparation, 0.0f},
      {"a well-formed separation", Nmea(std::string(fix) + "1,08,0.9,545.4,M,-46.9,M,,"),
       &GPSInfo::geoidSeparation, -46.9f},
      {"altitude with a letter O", Nmea(std::string(fix) + "1,08,0.9,5O5.4,M,46.9,M,,"), &GPSInfo::altitude,
       0.0f},
      {"altitude with an exponent", Nmea(std::string(fix) + "1,08,0.9,1e3,M,46.9,M,,"), &GPSInfo::altitude,
       0.0f},
      {"altitude of a sign alone", Nmea(std::string(fix) + "1,08,0.9,-,M,46.9,M,,"), &GPSInfo::altitude,
       0.0f},
      {"HDOP with a letter", Nmea(std::string(fix) + "1,08,0.9x,545.4,M,46.9,M,,"), &GPSInfo::hdop, 0.0f},
      {"PDOP with a letter", Nmea("GPGSA,A,3,04,05,,09,12,,,,,,,,2.5x,1.3,2.1"), &GPSInfo::pdop, 0.0f},
      {"VDOP with an exponent", Nmea("GPGSA,A,3,04,05,,09,12,,,,,,,,2.5,1.3,2e1"), &GPSInfo::vdop, 0.0f},
      {"speed with a letter keeps the last", Nmea("GPRMC,120000,A,,,,,1x2.0,084.4,230324,,"), &GPSInfo::speed,
       0.0f},
      {"course with a letter keeps the last", Nmea("GPRMC,120000,A,,,,,012.0,8x4.4,230324,,"),
       &GPSInfo::course, 0.0f},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(c.sentence);
    EXPECT_FLOAT_EQ(col.parser.Working().*c.field, c.expected) << c.legend;
    EXPECT_EQ(col.parser.RejectedSentences(), 0u) << c.legend;
  }

  Collector rmc;
  rmc.Feed(Nmea("GPRMC,120000,A,,,,,012.0,084.4,230324,003.1,W"));
  rmc.Feed(Nmea("GPRMC,120001,A,,,,,1x2.0,8x4.4,230324,3e1,W"));
  EXPECT_NEAR(rmc.parser.Working().speed, 12.0 * 0.513888888888889, 1e-5);
  EXPECT_FLOAT_EQ(rmc.parser.Working().course, 84.4f);
  EXPECT_DOUBLE_EQ(rmc.parser.Working().magneticVariation, 0.0);

  Collector sky;
  sky.Feed(Nmea("GPGSV,1,1,02,04,4O,083,46,05,10,1e2,3x"));
  sky.Feed(Nmea("GPGSV,1x,1,02,06,40,083,46"));  // no cycle count: no cycle
  sky.parser.Flush();
  const GPSSatGroup& gps = sky.parser.Working().gps;
  ASSERT_EQ(gps.inViewCount, 2);
  EXPECT_EQ(gps.sats[0].prn, 4);
  EXPECT_EQ(gps.sats[0].elevation, 0);
  EXPECT_EQ(gps.sats[0].snr, 46);
  EXPECT_EQ(gps.sats[1].azimuth, 0);
  EXPECT_EQ(gps.sats[1].snr, 0);

  Collector quality;
  quality.Feed(Nmea(std::string(fix) + "1x,08,0.9,545.4,M,46.9,M,,"));
  EXPECT_EQ(quality.parser.RejectedSentences(), 1u);
  EXPECT_EQ(quality.parser.Working().latitude, 0.0);
}

// RMC times and dates off the clock or calendar do not become the record's
// time; sentences with such a time start no second of their own.
TEST(CNmeaParserTest, RmcTimeAndDateRanges) {
  const struct {
    const char *time, *date;
    bool taken;
  } cases[] = {
      {"235959", "311224", true}, {"240000", "010124", false}, {"126000", "010124", false},
      {"120060", "010124", false}, {"120000", "011324", false}, {"120000", "321224", false},
      // Days per month, leap years counted (two-digit years are 2000–2099).
      {"120000", "300224", false}, {"120000", "290224", true},  {"120000", "290223", false},
      {"120000", "280223", true},  {"120000", "290200", true},  {"120000", "310424", false},
      {"120000", "300424", true},  {"120000", "310824", true},  {"120000", "001224", false},
  };
  for (const auto& c : cases) {
    Collector col;
    col.Feed(Nmea("GPRMC,101010,A,,,,,,,020304,,"));
    col.Feed(Nmea(std::string("GPRMC,") + c.time + ",A,,,,,,," + c.date + ",,"));
    const GPSTm& t = col.parser.Working().utc;
    EXPECT_EQ(t.tm_hour == 10 && t.tm_mday == 2, !c.taken) << c.time << " " << c.date;
  }
}

// A GSA fills at most the twelve used entries of a group, and dilutions stay
// within what receivers write.
TEST(CNmeaParserTest, GsaCountsAndDilutionsStayInRange) {
  Collector c;
  c.Feed(Nmea("GNRMC,120000,A,,,,,,,010124,,"));
  c.Feed(Nmea("GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,1.0,1.0"));
  c.Feed(Nmea("GNGSA,A,3,13,14,15,16,17,18,19,20,21,22,23,24,-1.0,1234.5,0.9"));
  const GPSInfo& w = c.parser.Working();
  EXPECT_EQ(w.gps.usedCount, 12);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(w.gps.usedPrn[i], i < 12 ? i + 1 : 0) << i;
  EXPECT_FLOAT_EQ(w.pdop, 0.0f);
  EXPECT_FLOAT_EQ(w.hdop, 99.99f);
  EXPECT_FLOAT_EQ(w.vdop, 0.9f);
}

// The sky is that of the last complete GSV cycle: kept while no new one
// comes, never half a cycle, dropped when more than 10 s old; cycles of
// other signals in the same second add their satellites.
TEST(CNmeaParserTest, SkyIsKeptUntilReplacedOrOld) {
  auto second = [](int k) {
    char gga[128];
    std::snprintf(gga, sizeof gga, "GPGGA,1200%02d,4807.038,N,01131.000,E,1,08,0.9,5.0,M,1,M,,", k);
    return Nmea(gga);
  };
  Collector c;
  c.Feed(second(0) + Nmea("GPGSV,2,1,05,01,10,100,30,02,10,100,30,03,10,100,30,04,10,100,30") +
         Nmea("GPGSV,2,2,05,05,10,100,30"));
  c.Feed(second(1) + Nmea("GPGSV,2,1,07,11,10,100,30,12,10,100,30,13,10,100,30,14,10,100,30"));
  for (int k = 2; k <= 10; ++k) c.Feed(second(k));
  // Second 12's cycles come after its GGA, which closes the receiver's
  // cycle: the next second shows them.
  c.Feed(second(12) + Nmea("GPGSV,1,1,03,21,10,100,30,22,10,100,30,23,10,100,30,1") +
         Nmea("GPGSV,1,1,03,22,10,100,40,23,10,100,40,24,10,100,40,8"));
  c.Feed(second(13));
  c.parser.Flush();
  ASSERT_EQ(c.epochs.size(), 13u);
  for (size_t i = 0; i + 2 < c.epochs.size(); ++i) {
    const GPSSatGroup& g = c.epochs[i].gps;
    ASSERT_EQ(g.inViewCount, 5) << "second " << c.epochs[i].utc.tm_sec << ", epoch " << i;
    EXPECT_EQ(g.sats[4].prn, 5) << "epoch " << i;
    EXPECT_EQ(g.sats[5].prn, 0) << "epoch " << i;
  }
  EXPECT_EQ(c.epochs[11].gps.inViewCount, 0) << "12 s old";
  EXPECT_EQ(c.epochs[11].gps.sats[0].prn, 0);
  const GPSSatGroup& merged = c.epochs[12].gps;
  ASSERT_EQ(merged.inViewCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(merged.sats[i].prn, 21 + i) << i;
}

// A dual-band receiver sends each BeiDou sky twice a second: with strengths
// and signal id 1, then the same satellites with every strength and the
// signal id empty.  The second set never erases the first's strengths,
// whichever comes first; an empty id with strengths of its own is another
// signal, whose new satellites join the sky.  A set without strengths,
// numbered or not, leaves them to the second's later signals, and its
// satellites stay in view when a set with strengths follows it.
TEST(CNmeaParserTest, SecondSkyWithoutStrengthsKeepsTheFirstOnes) {
  const std::string withStrengths = Nmea("GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,27,1") +
                                    Nmea("GBGSV,3,2,10,13,53,084,23,16,25,190,17,19,41,040,16,24,62,301,35,1") +
                                    Nmea("GBGSV,3,3,10,26,18,130,17,29,07,065,31,1");
  const std::string without = Nmea("GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,,") +
                              Nmea("GBGSV,3,2,10,13,53,084,,16,25,190,,19,41,040,,24,62,301,,") +
                              Nmea("GBGSV,3,3,10,26,18,130,,29,07,065,,");
  const std::string otherSignal = Nmea("GBGSV,1,1,02,08,49,229,40,33,20,100,30,");
  const std::vector<int> sent = {0, 0, 0, 27, 23, 17, 16, 35, 17, 31};
  struct {
    const char* legend;
    std::string sets;
    std::vector<int> prns, snrs;
  } cases[] = {
      {"strengths, then the set without", withStrengths + without, {1, 3, 4, 8, 13, 16, 19, 24, 26, 29}, sent},
      {"the set without, then strengths", without + withStrengths, {1, 3, 4, 8, 13, 16, 19, 24, 26, 29}, sent},
      {"the set without alone is the sky sent", without, {1, 3, 4, 8, 13, 16, 19, 24, 26, 29},
       std::vector<int>(10, 0)},
      {"an empty id with strengths adds its satellites",
       withStrengths + otherSignal,
       {1, 3, 4, 8, 13, 16, 19, 24, 26, 29, 33},
       {0, 0, 0, 27, 23, 17, 16, 35, 17, 31, 30}},
      {"a later signal gives the strength the set without left empty",
       Nmea("GBGSV,1,1,01,08,49,229,30,1") + Nmea("GBGSV,1,1,02,08,49,229,,12,30,100,,") +
           Nmea("GBGSV,1,1,01,12,30,100,22,7"),
       {8, 12},
       {30, 22}},
      {"a satellite only the set without lists stays when strengths follow",
       Nmea("GBGSV,1,1,03,08,49,229,,12,30,100,,14,10,050,,") + Nmea("GBGSV,1,1,02,08,49,229,30,12,30,100,25,1"),
       {8, 12, 14},
       {30, 25, 0}},
      {"a numbered set without strengths first leaves them to a later signal",
       Nmea("GBGSV,1,1,02,08,49,229,,12,30,100,,1") + Nmea("GBGSV,1,1,02,08,49,229,33,12,30,100,27,7"),
       {8, 12},
       {33, 27}},
      {"a numbered set without strengths later leaves them to a later signal",
       Nmea("GBGSV,1,1,01,08,49,229,30,1") + Nmea("GBGSV,1,1,02,08,49,229,,12,30,100,,7") +
           Nmea("GBGSV,1,1,01,12,30,100,22,5"),
       {8, 12},
       {30, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Collector col;
    col.Feed(Nmea("GNGGA,120000,4807.038,N,01131.000,E,1,08,0.9,5.0,M,1,M,,") + c.sets);
    col.parser.Flush();
    ASSERT_EQ(col.epochs.size(), 1u);
    const GPSSatGroup& g = col.epochs[0].beidou;
    ASSERT_EQ(g.inViewCount, c.prns.size());
    for (size_t i = 0; i < c.prns.size(); ++i) {
      EXPECT_EQ(g.sats[i].prn, c.prns[i]) << i;
      EXPECT_EQ(g.sats[i].snr, c.snrs[i]) << "PRN " << c.prns[i];
    }
  }
}

// The set without strengths repeats only the sky of its own second: first
// in a second that follows another, it is the sky as sent, not a repeat of
// the second before (which a fresh parser, with no sky yet, cannot tell).
TEST(CNmeaParserTest, SetWithoutStrengthsFirstInItsSecondIsTheSkySent) {
  Collector c;
  c.Feed(Nmea("GNGGA,120000,4807.038,N,01131.000,E,1,08,0.9,5.0,M,1,M,,") +
         Nmea("GBGSV,1,1,02,08,49,229,30,12,30,100,25,1") +
         Nmea("GNGGA,120001,4807.038,N,01131.000,E,1,08,0.9,5.0,M,1,M,,") +
         Nmea("GBGSV,1,1,03,08,49,229,,12,30,100,,14,10,050,,"));
  c.parser.Flush();
  ASSERT_EQ(c.epochs.size(), 2u);
  EXPECT_EQ(c.epochs[0].beidou.sats[0].snr, 30);
  const GPSSatGroup& g = c.epochs[1].beidou;
  ASSERT_EQ(g.inViewCount, 3);
  const int prns[] = {8, 12, 14};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.sats[i].prn, prns[i]);
    EXPECT_EQ(g.sats[i].snr, 0) << "PRN " << prns[i];
  }
}

// Logs of two receivers, read epoch by epoch as they come: every second is
// published once, as soon as it is complete once the cycle is learnt, each
// with a 3-D fix, and with the sky of the last GSV cycle.
TEST(CNmeaParserTest, FixtureReceiversPublishEveryEpochOnTime) {
  const struct {
    const char* file;
    size_t epochs;
    int gpsInView, gloInView;
    float firstAltitude, altitudeStep;
  } logs[] = {
      {"gga-rmc-10hz.nmea", 30, 0, 0, 450.0f, 0.1f},
      {"gsv-every-5s.nmea", 12, 8, 2, 460.0f, 1.0f},
  };
  for (const auto& log : logs) {
    std::ifstream in(std::string(FIXWELL_TEST_DATA) + "/" + log.file, std::ios::binary);
    ASSERT_TRUE(in) << log.file;
    // Each epoch starts at an RMC.
    std::vector<std::string> epochs;
    for (std::string line; std::getline(in, line);) {
      if (line.compare(3, 3, "RMC") == 0) epochs.emplace_back();
      epochs.back() += line + "\n";
    }
    ASSERT_EQ(epochs.size(), log.epochs) << log.file;
    Collector c;
    for (size_t i = 0; i < epochs.size(); ++i) {
      c.Feed(epochs[i]);
      if (i >= 3) {
        EXPECT_EQ(c.epochs.size(), i + 1) << log.file << ": epoch " << i << " waits for the next";
      }
    }
    c.parser.Flush();
    ASSERT_EQ(c.epochs.size(), log.epochs) << log.file;
    for (size_t i = 0; i < c.epochs.size(); ++i) {
      const GPSInfo& g = c.epochs[i];
      EXPECT_EQ(g.fixMode, 3) << log.file << " " << i;
      EXPECT_EQ(g.fixQuality, 1) << log.file << " " << i;
      EXPECT_NEAR(g.altitude, log.firstAltitude + log.altitudeStep * i, 1e-3) << log.file << " " << i;
      EXPECT_EQ(g.gps.inViewCount, log.gpsInView) << log.file << " " << i;
      EXPECT_EQ(g.glonass.inViewCount, log.gloInView) << log.file << " " << i;
    }
  }
}

// An epoch waiting for its closing sentence is published once one receiver
// period (and a quarter) has passed since it began: the last epoch of a
// receiver that stops is not lost.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

TEST(CNmeaParserTest, WaitingEpochIsPublishedAfterOnePeriod) {
  g_now = 5000;
  Collector c;
  c.parser.SetClock(&FakeClock);
  auto tenth = [](int k) {
    char t[16];
    std::snprintf(t, sizeof t, "1200%02d.%d0", k / 10, k % 10);
    return Nmea(std::string("GNRMC,") + t + ",A,,,,,,,010124,,") +
           Nmea(std::string("GNGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,5.0,M,1,M,,");
  };
  uint64_t deadline = 0;
  c.Feed(tenth(0));
  ASSERT_TRUE(c.parser.PendingDeadline(&deadline));
  EXPECT_EQ(deadline, 5000u + 1250u) << "a period of a second until one is measured";
  for (int k = 1; k < 6; ++k) {
    g_now += 100;
    c.Feed(tenth(k));
  }
  EXPECT_EQ(c.parser.PeriodMs(), 100u);
  ASSERT_EQ(c.epochs.size(), 6u);
  EXPECT_FALSE(c.parser.PendingDeadline(&deadline)) << "published at its GGA";

  // The receiver stops after the RMC of the next epoch.
  g_now += 100;
  c.Feed(tenth(6).substr(0, tenth(6).find('\n') + 1));
  ASSERT_TRUE(c.parser.PendingDeadline(&deadline));
  EXPECT_EQ(c.parser.Expire(g_now + 124), 0);
  EXPECT_EQ(c.epochs.size(), 6u);
  EXPECT_EQ(c.parser.Expire(g_now + 125), 1);
  ASSERT_EQ(c.epochs.size(), 7u);
  EXPECT_EQ(c.epochs.back().fixMode, 1) << "no GGA of its own";
  EXPECT_EQ(c.parser.Flush(), 0) << "published once";
}

}  // namespace

// NMEA framing and decoding: byte-stream cases, each decoder's fields, the
// epoch rule and a golden receiver log.
#include "CNmeaParser.h"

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

// The four sentences that complete an epoch, with a marker in the GGA
// altitude so a published record shows which epoch it came from.
std::string MinimalEpoch(double altitude) {
  char gga[128];
  std::snprintf(gga, sizeof gga, "GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,%.1f,M,46.9,M,,", altitude);
  return Nmea(gga) + Nmea("GPGSA,A,3,04,05,,09,12,,,,,,,,2.5,1.3,2.1") +
         Nmea("GPGSV,1,1,02,04,40,083,46,05,10,150,") + Nmea("GPRMC,120000,A,4807.038,N,01131.000,E,010.0,084.4,230324,003.1,W");
}

TEST(CNmeaParserTest, MinimalEpochPublishesOnceWithAllFields) {
  Collector c;
  c.Feed(MinimalEpoch(545.4));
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
  // After publication only the counts are reset in the working record.
  EXPECT_EQ(c.parser.Working().gps.usedCount, 0);
  EXPECT_EQ(c.parser.Working().gps.inViewCount, 0);
  EXPECT_EQ(c.parser.Working().gps.sats[0].prn, 4);
}

// Each row is a byte stream; the count of epochs it publishes and the GGA
// altitude in the last epoch and in the working record tell what the framer
// did with it.
TEST(CNmeaParserTest, ByteStreams) {
  const std::string a = MinimalEpoch(1.0), b = MinimalEpoch(2.0);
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
                                                       Nmea("GPGSV,1,1,00") + Nmea("GPRMC,1,A,,,,,,,010100,,"),
       1, 1.0f},
      {"over-long sentence dropped", a + "$GPGGA," + std::string(140, '9') + "\r\n", 1, 1.0f},
      {"missing checksum dropped", a + noStar, 1, 1.0f},
      {"unknown address ignored", a + Nmea("GPXXX,1,2,3") + Nmea("PUBX,00,1"), 1, 1.0f},
      {"sentence without fields", a + Nmea("GPGGA") + Nmea("GPRMC"), 1, 1.0f},
      {"CR without LF does not end a sentence", a + "$GPGGA,1,2\r" + b, 2, 2.0f},
  };
  for (const Case& c : cases) {
    Collector col;
    col.Feed(c.stream);
    ASSERT_EQ(col.epochs.size(), c.epochs) << c.legend;
    EXPECT_FLOAT_EQ(col.epochs.back().altitude, c.lastAltitude) << c.legend;
    EXPECT_FLOAT_EQ(col.parser.Working().altitude, c.lastAltitude) << c.legend;
  }
  {
    Collector col;
    col.Feed(a + lower);
    EXPECT_FLOAT_EQ(col.parser.Working().altitude, 1.0f) << "lower-case checksum digits fail";
  }
}

TEST(CNmeaParserTest, AnySplitOfTheStreamGivesTheSameEpochs) {
  const std::string log = nmeatest::Log(3);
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
      {",,,", 0.0, 0.0},
      {"0100.00,s,00100.00,w", 1.0, 1.0},                       // only capital letters negate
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

  // Galileo (3): dilutions and mode stored, no group changed, no epoch.
  Collector g;
  g.Feed(MinimalEpoch(1.0));
  g.Feed(Nmea("GPGGA,1,,,,,1,08,0.9,2.0,M,1,M,,") + Nmea("GPGSV,1,1,00") + Nmea("GPRMC,1,A,,,,,,,010100,,"));
  g.Feed(Nmea("GNGSA,A,2,11,12,,,,,,,,,,,4.4,3.3,2.2,3"));
  EXPECT_EQ(g.epochs.size(), 1u);
  EXPECT_EQ(g.parser.Working().fixMode, 2);
  EXPECT_FLOAT_EQ(g.parser.Working().pdop, 4.4f);
  EXPECT_EQ(g.parser.Working().gps.usedPrn[0], 4);  // from the earlier GPGSA
  // The next decoded sentence completes it.
  g.Feed(Nmea("GPGSV,1,1,00"));
  EXPECT_EQ(g.epochs.size(), 2u);

  // Without a system id a GNGSA keeps nothing but mode and dilutions.
  Collector n;
  n.Feed(Nmea("GNGSA,A,3,01,02,,,,,,,,,,,1.0,1.0,1.0"));
  EXPECT_EQ(n.parser.Working().gps.usedCount, 0);
  EXPECT_EQ(n.parser.Working().fixMode, 3);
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

// In the usual receiver order the epoch completes at the first GSV; what
// follows counts towards the next epoch.
TEST(CNmeaParserTest, EpochCompletesAtFirstSentenceThatClosesTheSet) {
  Collector c;
  c.Feed(Nmea("GNRMC,000001,A,,,,,001.0,,010124,,") + Nmea("GNGGA,000001,,,,,1,,,5.0,M,,M,,") +
         Nmea("GNGSA,A,3,01,,,,,,,,,,,,1,1,1,1"));
  EXPECT_TRUE(c.epochs.empty());
  c.Feed(Nmea("GPGSV,1,1,01,01,10,100,30"));
  ASSERT_EQ(c.epochs.size(), 1u);
  EXPECT_EQ(c.epochs[0].gps.inViewCount, 1);
  c.Feed(Nmea("GLGSV,1,1,01,70,10,100,30") + Nmea("GNRMC,000002,A,,,,,,,010124,,") +
         Nmea("GNGGA,000002,,,,,1,,,6.0,M,,M,,"));
  EXPECT_EQ(c.epochs.size(), 1u);
  EXPECT_EQ(c.parser.Working().utc.tm_sec, 2);
  c.Feed(Nmea("GNGSA,A,3,01,,,,,,,,,,,,1,1,1,1"));
  ASSERT_EQ(c.epochs.size(), 2u);
  EXPECT_FLOAT_EQ(c.epochs[1].altitude, 6.0f);
}

// Golden: the receiver log's published epochs, dumped as text.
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
  if (std::getenv("FIXWELL_REGENERATE")) {
    std::ofstream(chk, std::ios::binary) << actual;
    GTEST_SKIP() << "regenerated " << chk;
  }
  std::ifstream expectedIn(chk, std::ios::binary);
  ASSERT_TRUE(expectedIn) << "missing " << chk << " (FIXWELL_REGENERATE=1 writes it)";
  std::stringstream expected;
  expected << expectedIn.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

}  // namespace

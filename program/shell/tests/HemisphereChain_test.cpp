/*
 * HemisphereChain_test.cpp — positions south of the equator and west of the
 * prime meridian through the whole chain from the receiver to the screen:
 * short receiver logs near Cape Town (south, east) and New York (north,
 * west), written by tools/hemisphere-logs/make_logs.py, replayed by the GNSS
 * library; the fixes recorded by the track recorder, the track's length,
 * its GPX file as gpsbabel reads it and as the track reads it back, the
 * coordinate fields and texts of the screens, and the user grids.  Expected
 * values come from the logs' own minutes, GeodSolve and cs2cs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CTimeSaveStragy.h"
#include "CTrack.h"
#include "CUnitDecimalInput.h"
#include "CUnitFormat.h"
#include "CoordTransform.h"
#include "Fixwell.h"
#include "ShellTestSupport.h"
#include "UserGridProj.h"
#include "platform/Clock.h"

namespace {

using platform::testing::HaveTool;
using platform::testing::RunCommand;

// One walk: the log, its first position in minutes with signs (south and
// west negative) and the signed step per second, and what the screens must
// show of its first fix.
struct Walk {
  const char* log;
  double lat0, lon0, dLat, dLon;  // arc-minutes
  double course;
  const wchar_t* shown[3][2];     // latitude and longitude field per angle unit
  const wchar_t* sunMoon[2];      // degrees and minutes, signed
  int utmZone;
  double userUtmNorthing;  // the false northing of the user's transverse Mercator grid
};

const Walk kWalks[] = {
    {"cape_walk.nmea",
     -(33 * 60 + 54.12340),
     18 * 60 + 24.56780,
     0.00540,
     0.00650,
     45.0,
     {{L"S 33.902057°", L"E018.409463°"}, {L"S 33°54.123'", L"E018°24.568'"},
      {L"S 33°54'07.40\"", L"E018°24'34.07\""}},
     {L"-33°54.123'", L"18°24.568'"},
     34,
     10000000},
    {"newyork_walk.nmea",
     40 * 60 + 42.34560,
     -(74 * 60 + 0.98760),
     -0.00540,
     -0.00650,
     225.0,
     {{L"N 40.705760°", L"W074.016460°"}, {L"N 40°42.346'", L"W074°00.988'"},
      {L"N 40°42'20.74\"", L"W074°00'59.26\""}},
     {L"40°42.346'", L"-74°00.988'"},
     18,
     0},
};
constexpr int kEpochs = 6;
// 2024-06-15 12:00:00 UTC, the logs' first second.
constexpr int64_t kStart = 1718452800;
// The sphere of the track's distances: 1852 m to the arc-minute.
constexpr char kTrackSphere[] = "6366707.019493715";

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/program/shell/tests/data/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

class HemisphereChainTest : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    CloseGps();
    ShellTest::TearDown();
  }

  // Replays the log through the GNSS library until every second of it has
  // been received and the replay has come round to its start again; the
  // records by second.  The record an earlier replay left is not taken.
  std::vector<GPSInfo> Receive(const Walk& w) {
    GPSInfo before;
    ReadGPS(before);
    device_.Put(std::string("SDMMC/") + w.log, ReadData(w.log));
    SetMultipleOfSimulation(4);
    const std::string log = w.log;
    EXPECT_EQ(SimulationInitAndStartFromFile((L"\\SDMMC\\" + std::wstring(log.begin(), log.end())).c_str()), 1);
    std::map<int, GPSInfo> seen;
    int last = -1;
    bool wrapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(wrapped && seen.size() == kEpochs) && std::chrono::steady_clock::now() < deadline) {
      GPSInfo info;
      ReadGPS(info);
      if (std::memcmp(&info, &before, sizeof info) != 0 && info.fixMode >= 2 && info.utc.tm_hour == 12 &&
          info.utc.tm_min == 0) {
        const int second = info.utc.tm_sec;
        wrapped = wrapped || (last >= 0 && second < last);
        last = second;
        seen[second] = info;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CloseGps();
    std::vector<GPSInfo> out;
    for (const auto& s : seen) out.push_back(s.second);
    return out;
  }

  // The screen's field for a position in the user's coordinate system: the
  // two texts it describes (latitude or northing first).
  static std::pair<std::wstring, std::wstring> Field(double lon, double lat) {
    double values[2] = {lon, lat};
    CUnitDecimalInput f;
    EXPECT_EQ(f.SetCoordInputs(values, 2, UNIT_COORD), 1);
    TWidgetTexts shown;
    f.Describe(shown);
    EXPECT_GE(shown.texts.size(), 2u);
    if (shown.texts.size() < 2) return {};
    return {shown.texts[0], shown.texts[1]};
  }
};

TEST_F(HemisphereChainTest, SouthAndWestFromTheReceiverToTheScreen) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.log);
    // The receiver: every second of the log, signs and all.
    const std::vector<GPSInfo> fixes = Receive(w);
    ASSERT_EQ(fixes.size(), static_cast<size_t>(kEpochs)) << "every second of the log received";
    for (int k = 0; k < kEpochs; ++k) {
      EXPECT_EQ(fixes[k].utc.tm_sec, k);
      EXPECT_NEAR(fixes[k].latitude, (w.lat0 + k * w.dLat) / 60, 1e-9) << k;
      EXPECT_NEAR(fixes[k].longitude, (w.lon0 + k * w.dLon) / 60, 1e-9) << k;
      EXPECT_FLOAT_EQ(fixes[k].course, static_cast<float>(w.course)) << k;
    }

    // The track recorder, one point a second: every fix as it came.
    platform::clock::SetManual(true);
    CTimeSaveStragy recorder(1);
    CTrack track;
    for (int k = 0; k < kEpochs; ++k) {
      SYSTEMTIME st{};
      st.wYear = 2024, st.wMonth = 6, st.wDay = 15, st.wHour = 12, st.wSecond = static_cast<WORD>(k);
      platform::clock::SetUtc(st);
      EXPECT_GE(recorder.AddGpsInfo(&fixes[k]), 1) << k;
    }
    std::vector<TckPt> points;
    recorder.GetPtList(points);
    ASSERT_EQ(points.size(), static_cast<size_t>(kEpochs));
    std::ostringstream pairs;
    pairs.precision(17);
    for (int k = 0; k < kEpochs; ++k) {
      EXPECT_EQ(points[k].latitude, fixes[k].latitude) << k;
      EXPECT_EQ(points[k].longitude, fixes[k].longitude) << k;
      EXPECT_EQ(points[k].time, kStart + k) << k;
      track.AppendPt(points[k], 1);
      if (k > 0) {
        pairs << points[k - 1].latitude << ' ' << points[k - 1].longitude << ' ' << points[k].latitude << ' '
              << points[k].longitude << '\n';
      }
    }
    // Its length: GeodSolve on the track's sphere.
    if (HaveTool("GeodSolve")) {
      device_.Put("pairs.txt", pairs.str());
      std::string out;
      ASSERT_EQ(RunCommand(std::string("GeodSolve -i -p 9 -e ") + kTrackSphere + " 0 < " + device_.Host("pairs.txt"),
                           &out),
                0)
          << out;
      std::istringstream in(out);
      double azi1, azi2, s12, sum = 0;
      int n = 0;
      while (in >> azi1 >> azi2 >> s12) sum += s12, ++n;
      ASSERT_EQ(n, kEpochs - 1) << out;
      EXPECT_NEAR(track.GetLength(), sum, 1e-6);
      EXPECT_GT(sum, 5 * 12.0) << "about 14 m a second";
    }

    // Its GPX file: what gpsbabel reads, and what the track reads back.
    device_.Put("ResidentFlash/UserData/Track/.keep", "");
    const std::string gpx = std::string("\\ResidentFlash\\UserData\\Track\\") + w.log + ".gpx";
    track.SetName("walk");
    ASSERT_EQ(track.Save(gpx), 1);
    if (HaveTool("gpsbabel")) {
      std::string csv;
      ASSERT_EQ(RunCommand("gpsbabel -t -i gpx -f '" + device_.Host(std::string("ResidentFlash/UserData/Track/") +
                                                                     w.log + ".gpx") +
                               "' -x transform,wpt=trk -o unicsv,utc=0 -F - | tail -n +2 | cut -d, -f2,3",
                           &csv),
                0)
          << csv;
      std::istringstream in(csv);
      int k = 0;
      for (std::string line; std::getline(in, line) && k < kEpochs; ++k) {
        const double lat = std::atof(line.c_str()), lon = std::atof(line.substr(line.find(',') + 1).c_str());
        EXPECT_NEAR(lat, (w.lat0 + k * w.dLat) / 60, 5e-7) << line;
        EXPECT_NEAR(lon, (w.lon0 + k * w.dLon) / 60, 5e-7) << line;
      }
      EXPECT_EQ(k, kEpochs) << csv;
    }
    CTrack back;
    ASSERT_EQ(back.Load(gpx), 1);
    ASSERT_EQ(back.GetPtList().size(), static_cast<size_t>(kEpochs));
    for (int k = 0; k < kEpochs; ++k) {
      EXPECT_NEAR(back.GetPtList()[k].latitude, fixes[k].latitude, 5e-7) << k;
      EXPECT_NEAR(back.GetPtList()[k].longitude, fixes[k].longitude, 5e-7) << k;
      EXPECT_EQ(back.GetPtList()[k].time, kStart + k) << k;
    }
    platform::clock::SetManual(false);

    // The screens' coordinate fields in each angle unit, and the signed
    // text of the sun and moon screen.
    const GPSInfo& first = fixes[0];
    ASSERT_EQ(Settings().SetCordinateType(static_cast<enCordinateType>(0)), 1);
    for (int unit = 0; unit < 3; ++unit) {
      ASSERT_EQ(Settings().SetCordinateUnit(static_cast<enUnitAngle>(unit)), 1);
      const auto shown = Field(first.longitude, first.latitude);
      EXPECT_EQ(Narrow(shown.first), Narrow(w.shown[unit][0])) << "unit " << unit;
      EXPECT_EQ(Narrow(shown.second), Narrow(w.shown[unit][1])) << "unit " << unit;
      if (unit == 1) {
        std::wstring lat, lon;
        CUnitFormat::Instance()->FormatCoord(first.latitude, lat);
        CUnitFormat::Instance()->FormatCoord(first.longitude, lon);
        EXPECT_EQ(Narrow(lat), Narrow(w.sunMoon[0]));
        EXPECT_EQ(Narrow(lon), Narrow(w.sunMoon[1]));
      }
    }

    // The user grids: the UTM zone by its number, and a transverse Mercator
    // grid on the zone's meridian with the southern false northing where it
    // applies; each against cs2cs, through the conversion and the field.
    if (!HaveTool("cs2cs")) continue;
    ST_UserGridParam utm;
    utm.projectionType = PROJ_UTM, utm.centralMeridian = w.utmZone;
    ST_UserGridParam tm;
    tm.projectionType = PROJ_USER_UTM, tm.centralMeridian = w.utmZone * 6 - 183, tm.scaleFactor = 0.9996;
    tm.falseEasting = 500000, tm.falseNorthing = w.userUtmNorthing;
    for (const ST_UserGridParam& p : {utm, tm}) {
      SCOPED_TRACE(p.projectionType == PROJ_UTM ? "UTM zone" : "user transverse Mercator");
      ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), p, true));
      double ex = first.longitude, ey = first.latitude, ez = 0;
      ASSERT_TRUE(usergridtest::Cs2cs(usergridtest::kWgs84, usergridtest::ProjString(p, true), "%.6f", ex, ey, ez));
      double x = first.longitude, y = first.latitude, z = 0;
      ASSERT_EQ(WgsToUserGrid(x, y, z), 1);
      EXPECT_NEAR(x, ex, 1e-3);
      EXPECT_NEAR(y, ey, 1e-3);
      // The field shows northing then easting, to the centimetre.
      const auto shown = Field(first.longitude, first.latitude);
      EXPECT_NEAR(std::wcstod(shown.first.c_str(), nullptr), ey, 0.006) << Narrow(shown.first);
      EXPECT_NEAR(std::wcstod(shown.second.c_str(), nullptr), ex, 0.006) << Narrow(shown.second);
    }
  }
}

}  // namespace

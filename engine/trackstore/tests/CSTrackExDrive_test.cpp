/*
 * The recording track fed a two-hour 1 Hz drive along the real roads of the
 * Liechtenstein extract, as NMEA parsed by the receiver library: what each
 * record mode keeps, the segments (cut at a gap of 1800 s, not at 1799 s),
 * their lengths and UTC names against tools/trkcheck/trkthin.py; the
 * statistics of the drive against trkstats.py; the archive's simplification
 * against trksimplify.py.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CNmeaParser.h"
#include "TrackStoreFixture.h"
#include "sde/VL_TrackApi.h"

namespace trackstore_test {
namespace {

/* The fixes of an NMEA log as the receiver library publishes them. */
std::vector<tagSTrackPoint> ParseLog(const std::string& path) {
  std::vector<tagSTrackPoint> out;
  CNmeaParser parser;
  parser.SetEpochCallback(
      [](GPSInfo* info, void* user) {
        std::tm t = GPSTmToTm(info->utc);
        t.tm_year -= 1900;  // the record holds the full year and month 1-12
        t.tm_mon -= 1;
        auto* pts = static_cast<std::vector<tagSTrackPoint>*>(user);
        pts->push_back(Pt(info->longitude, info->latitude, static_cast<uint32_t>(timegm(&t)), info->altitude,
                          info->speed));
      },
      &out);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  parser.Input(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  return out;
}

class RealDriveTest : public TrackStoreTest {
 protected:
  static std::string Python(const std::string& tool, const std::string& args) {
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand("python3 " + std::string(CORVANE_SOURCE_DIR) + tool + " " + args, &out), 0)
        << out;
    return out;
  }
};

TEST_F(RealDriveTest, ThinningSegmentsStatisticsAndArchiveOfARealDrive) {
  if (!platform::testing::HaveTool("python3") || !platform::testing::HaveTool("ogr2ogr"))
    GTEST_SKIP() << "python3 or ogr2ogr missing";
  const std::string log = device_.base() + "/drive.nmea";
  Python("/engine/trackstore/tests/real_drive.py",
         "'" + std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf' 7200 58 '" + log + "'");
  std::vector<tagSTrackPoint> drive = ParseLog(log);
  ASSERT_GT(drive.size(), 7100u);
  // Two stops: after the first a gap of 1800 s (a new segment), after the
  // second one of 1799 s (none).  The modes are fed the first hour (every
  // fix a batch, each batch recomputing the statistics); the statistics and
  // the archive take the whole drive.
  for (size_t i = 1200; i < drive.size(); ++i) drive[i].time += 1799;
  for (size_t i = 2400; i < drive.size(); ++i) drive[i].time += 1798;
  const std::vector<tagSTrackPoint> hour(drive.begin(), drive.begin() + 3600);

  ASSERT_EQ(VL_Trk_Init("\\SDMMC", 1, 0), 1);
  struct Mode {
    tagSTrackRecordModeEnum mode;
    uint32_t value;
  } modes[] = {{STRACK_RECORD_TIME, 1},  {STRACK_RECORD_TIME, 5}, {STRACK_RECORD_DIST, 10},
               {STRACK_RECORD_DIST, 50}, {STRACK_RECORD_AUTO, 0}, {STRACK_RECORD_AUTO, 2},
               {STRACK_RECORD_AUTO, 4}};
  VL_Trk_SetTrackRecordOnOff(1);
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::to_string(m.mode) + " " + std::to_string(m.value));
    VL_Trk_RemoveAll();
    const tagVLTrackRecordMode mode = {m.mode, m.value};
    ASSERT_EQ(VL_Trk_SetTrackRecordMode(&mode), 1);
    std::ostringstream script;
    script.precision(17);
    script << "mode " << m.mode << " " << m.value << "\n";
    for (const tagSTrackPoint& p : hour) {
      ASSERT_EQ(VL_Trk_SaveTrackPoint(&p, 1), 1);  // a fix at a time
      script << "point " << p.x << " " << p.y << " " << p.time << "\n";
    }
    // What the store kept, as indexes of the fixes fed (times are unique).
    CSTrackEx* rec = CSTrackManager::PeekInstance()->GetTrackEx();
    std::ostringstream ours;
    ours << "kept";
    size_t at = 0;
    for (const tagSTrackPoint* p : *rec->GetTrackPointOriginal()) {
      while (at < hour.size() && hour[at].time != p->time) ++at;
      ours << " " << at;
    }
    ours << "\n";
    tagSTrackExSegInfo seg;
    rec->GetTrackExSegInfo(seg);
    for (uint32_t s = 0; s < seg.count; ++s) {
      char name[64] = {};
      ASSERT_EQ(VL_Trk_GetTrackExSegName(s, name), 1);
      ours << "segment " << seg.segs[s].first << " " << seg.segs[s].last << " " << VL_Trk_GetTrackExSegLength(s)
           << " " << name << "\n";
    }
    if (m.mode == STRACK_RECORD_TIME && m.value == 1) {
      EXPECT_EQ(seg.count, 2u) << "cut at 1800 s, not at 1799 s";
    }
    const std::string in = device_.base() + "/thin.txt";
    std::ofstream(in) << script.str();
    EXPECT_EQ(ours.str(), Python("/tools/trkcheck/trkthin.py", "'" + in + "'"));
  }

  // The whole drive at one fix a second: the working file's statistics, and
  // the archive simplified from it.
  VL_Trk_RemoveAll();
  const tagVLTrackRecordMode everySecond = {STRACK_RECORD_TIME, 1};
  ASSERT_EQ(VL_Trk_SetTrackRecordMode(&everySecond), 1);
  ASSERT_EQ(VL_Trk_SaveTrackPoint(drive.data(), static_cast<int>(drive.size())), 1);
  VL_Trk_SaveToTrackExFile();
  const std::string work = device_.Host("SDMMC/Track/Current/TrackPoint.dat");
  const std::string before = device_.base() + "/before.trk";
  std::filesystem::copy_file(work, before);
  EXPECT_EQ(Python("/tools/trkcheck/trkstats.py", "'" + work + "'"), "ok 1\n");
  // The area against GeographicLib's Planimeter on the same sphere, signed
  // counter-clockwise positive, within the single precision the header
  // keeps.  Planimeter's edges are rhumb lines, the area's are straight in
  // longitude and sine of latitude: a long edge (the closing one) is handed
  // to it with a vertex every 1e-4° along the area's edge.
  if (platform::testing::HaveTool("Planimeter")) {
    const std::string check = device_.base() + "/area.py";
    std::ofstream(check) << "import math, subprocess, sys\n"
                            "sys.path.insert(0, sys.argv[1])\n"
                            "import trkcheck\n"
                            "t = trkcheck.read(open(sys.argv[2], 'rb').read())\n"
                            "pts = [(p['x'], p['y']) for p in t['points']]\n"
                            "text = ''\n"
                            "for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):\n"
                            "    s0, s1 = math.sin(math.radians(y0)), math.sin(math.radians(y1))\n"
                            "    n = max(1, math.ceil(max(abs(x1 - x0), abs(y1 - y0)) / 1e-4))\n"
                            "    for k in range(n):\n"
                            "        y = math.degrees(math.asin(s0 + k / n * (s1 - s0)))\n"
                            "        text += '%.12f %.12f\\n' % (y, x0 + k / n * (x1 - x0))\n"
                            "r = repr(30.9220807759 * 3600 * 180 / math.pi)\n"
                            "a = float(subprocess.run(['Planimeter', '-R', '-e', r, '0'], input=text,\n"
                            "          capture_output=True, text=True, check=True).stdout.split()[2])\n"
                            "h = t['header']['area']\n"
                            "print('ok' if abs(a - h) <= 1e-6 * abs(h) + 1 else 'area %r planimeter %r' % (h, a))\n";
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand("/usr/bin/python3 '" + check + "' '" + CORVANE_SOURCE_DIR +
                                                "/tools/trkcheck' '" + work + "'",
                                            &out),
              0)
        << out;
    EXPECT_EQ(out, "ok\n");
  }
  ASSERT_EQ(VL_Trk_Save(0), 1);
  const std::vector<std::string> archives = FilesIn("SDMMC/Track/Achieve");
  ASSERT_EQ(archives.size(), 1u);
  const std::string archive = device_.Host("SDMMC/Track/Achieve/" + archives[0]);
  EXPECT_EQ(Python("/tools/trkcheck/trksimplify.py", "dp 5.5 '" + before + "' '" + archive + "'"), "ok 1\n");
  EXPECT_EQ(Python("/tools/trkcheck/trkstats.py", "'" + archive + "'"), "ok 1\n");
}

}  // namespace
}  // namespace trackstore_test

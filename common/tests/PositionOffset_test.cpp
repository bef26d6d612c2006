// Tests of the position-offset binding: with the Encrypt library absent,
// without its export, and present.  The library handle lives for the whole
// process, so each scenario that loads runs in a child process of its own.
#include "PositionOffset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Module.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSentinel = -999.0;
constexpr int kIntSentinel = 0x5A5A5A5A;

// Runs scenario in a forked child; the scenario returns "" or what failed.
void RunIsolated(const std::function<std::string()>& scenario) {
  EXPECT_EXIT(
      {
        const std::string failure = scenario();
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        _exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

std::string MakeTempDir() {
  char pattern[] = "/tmp/offset_binding_XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "";
}

#define CHECK_OR_RETURN(cond, what)                          \
  do {                                                       \
    if (!(cond)) {                                           \
      std::ostringstream failure;                            \
      failure << "failed: " << #cond << " (" << what << ")"; \
      return failure.str();                                  \
    }                                                        \
  } while (0)

}  // namespace

TEST(PositionOffset, MapUnitsTruncateTowardZero) {
  const struct {
    const char* legend;
    double lon, lat;
    int x, y;
  } cases[] = {
      {"whole and half degrees, east and south", 1.5, -2.25, 150000, -225000},
      {"just below one unit, negative", -0.000009, 0.000009, 0, 0},
      {"one and nine tenths units", 0.000019, -0.000019, 1, -1},
      {"range ends", 180.0, -90.0, 18000000, -9000000},
  };
  for (const auto& c : cases) {
    int x = kIntSentinel;
    int y = kIntSentinel;
    EXPECT_EQ(Gps2mapCord(c.lon, c.lat, &x, &y, 0), 1) << c.legend;
    EXPECT_EQ(x, c.x) << c.legend;
    EXPECT_EQ(y, c.y) << c.legend;
  }
  // No int form: refused without writing.
  int x = kIntSentinel;
  int y = kIntSentinel;
  EXPECT_EQ(Gps2mapCord(std::numeric_limits<double>::quiet_NaN(), 0.0, &x, &y, 0), 0);
  EXPECT_EQ(Gps2mapCord(0.0, 1e9, &x, &y, 0), 0);
  EXPECT_EQ(x, kIntSentinel);
  EXPECT_EQ(y, kIntSentinel);
  EXPECT_EQ(Gps2mapCord(1.0, 1.0, nullptr, &y, 0), 0);
}

TEST(PositionOffset, AbsentLibraryPassesThroughAndIsLookedForAgain) {
  RunIsolated([]() -> std::string {
    const std::string dir = MakeTempDir();
    CHECK_OR_RETURN(!dir.empty(), "temporary folder");
    platform::SetProgramFolder(dir);
    for (int attempt = 0; attempt < 2; ++attempt) {
      double lon = kSentinel;
      double lat = kSentinel;
      CHECK_OR_RETURN(EncryptGpsPos(116.3, 39.9, &lon, &lat) == 0, "attempt " << attempt);
      CHECK_OR_RETURN(lon == 116.3 && lat == 39.9, "outputs hold the input");
      int x = kIntSentinel;
      int y = kIntSentinel;
      CHECK_OR_RETURN(Gps2mapCord(116.3, 39.9, &x, &y, 1) == 0, "attempt " << attempt);
      CHECK_OR_RETURN(x == kIntSentinel && y == kIntSentinel, "map outputs untouched");
    }
    // The library appears: the next call loads it.
    fs::copy_file(fs::path(CORVANE_BIN_DIR) / "libEncrypt.so", fs::path(dir) / "libEncrypt.so");
    double lon = kSentinel;
    double lat = kSentinel;
    CHECK_OR_RETURN(EncryptGpsPos(116.3, 39.9, &lon, &lat) == 1, "after the library appeared");
    CHECK_OR_RETURN(lon != 116.3 && lat != 39.9, "converted");
    fs::remove_all(dir);
    return "";
  });
}

TEST(PositionOffset, LibraryWithoutExportPassesThrough) {
  RunIsolated([]() -> std::string {
    platform::SetProgramFolder(std::string(CORVANE_BIN_DIR) + "/without-export");
    double lon = kSentinel;
    double lat = kSentinel;
    CHECK_OR_RETURN(EncryptGpsPos(121.47, 31.23, &lon, &lat) == 0, "no export");
    CHECK_OR_RETURN(lon == 121.47 && lat == 31.23, "outputs hold the input");
    int x = kIntSentinel;
    int y = kIntSentinel;
    CHECK_OR_RETURN(Gps2mapCord(121.47, 31.23, &x, &y, 1) == 0, "no export");
    CHECK_OR_RETURN(x == kIntSentinel, "map outputs untouched");
    return "";
  });
}

TEST(PositionOffset, PresentLibraryConvertsAndReportsItsFailures) {
  RunIsolated([]() -> std::string {
    platform::SetProgramFolder(CORVANE_BIN_DIR);
    // First calls from two threads at once.
    int results[2] = {0, 0};
    double outs[2][2] = {};
    std::thread a([&] { results[0] = EncryptGpsPos(116.397128, 39.916527, &outs[0][0], &outs[0][1]); });
    std::thread b([&] { results[1] = EncryptGpsPos(116.397128, 39.916527, &outs[1][0], &outs[1][1]); });
    a.join();
    b.join();
    CHECK_OR_RETURN(results[0] == 1 && results[1] == 1, "concurrent first calls");
    CHECK_OR_RETURN(outs[0][0] == outs[1][0] && outs[0][1] == outs[1][1], "same result");

    // The published formula of the offset datum evaluated outside this
    // project (python3, double precision), as in the transform's own tests;
    // the library answers in whole 1/1024 arc seconds, so within half of one.
    const double refLon = 116.403372494025;
    const double refLat = 39.917930749246;
    const double halfUnit = 0.5 / (3600.0 * 1024.0);
    CHECK_OR_RETURN(std::fabs(outs[0][0] - refLon) <= halfUnit && std::fabs(outs[0][1] - refLat) <= halfUnit,
                    std::setprecision(15) << "converted " << outs[0][0] << "," << outs[0][1] << " expected "
                                          << refLon << "," << refLat);

    int x = kIntSentinel;
    int y = kIntSentinel;
    CHECK_OR_RETURN(Gps2mapCord(116.397128, 39.916527, &x, &y, 1) == 1, "map units of a converted position");
    CHECK_OR_RETURN(x == 11640337 && y == 3991793, "x " << x << " y " << y);  // 1e-5 degree units, cut

    // Outside the covered region the library fails: reported, input kept.
    double lon = kSentinel;
    double lat = kSentinel;
    CHECK_OR_RETURN(EncryptGpsPos(2.35, 48.85, &lon, &lat) == 0, "outside the region");
    CHECK_OR_RETURN(lon == 2.35 && lat == 48.85, "outputs hold the input");
    x = y = kIntSentinel;
    // The map position is still placed, unconverted: outside the region the
    // offset datum is the receiver's.
    CHECK_OR_RETURN(Gps2mapCord(2.35, 48.85, &x, &y, 1) == 1 && x == 235000 && y == 4885000,
                    "outside the region placed unconverted, x " << x << " y " << y);
    // And the next call inside works again.
    CHECK_OR_RETURN(EncryptGpsPos(116.397128, 39.916527, &lon, &lat) == 1 && lon == outs[0][0], "recovered");
    CHECK_OR_RETURN(EncryptGpsPos(1.0, 1.0, nullptr, &lat) == 0, "null output");
    return "";
  });
}

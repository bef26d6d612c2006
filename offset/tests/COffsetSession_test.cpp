// Tests of the stateful transform core of the position-offset library.
#include "COffsetSession.h"

#include <gtest/gtest.h>

#include "OffsetTransform.h"

namespace {

// Held as a double, so that the products with degrees below stay in floating point until they are
// cut to an integer.
constexpr double kScale = COffsetSession::kUnitsPerDegree;

// Cuts the fraction off and does not round, so an input can lie up to one unit below the true
// position. At the 1/3686400 degree unit that the export header gives, 2.0 becomes 7372800.
// Degrees must not be negative: converting a negative double to an unsigned type is undefined.
uint32_t Fixed(double degrees) { return static_cast<uint32_t>(degrees * kScale); }

// The preset value would be about 1013 degrees in this unit, which no position reaches, so an
// output still holding it was never written.
struct Out {
  uint32_t lon = 0xDEADBEEF;
  uint32_t lat = 0xDEADBEEF;
};

}  // namespace

// Initialising hands the position back unshifted; the shift is seen only in the enConvert call
// that follows.
TEST(COffsetSession, InitialisationReturnsInputAndConversionMatchesSharedShift) {
  const struct {
    const char* legend;
    double lon, lat;
  } cases[] = {{"Beijing", 116.397128, 39.916527}, {"Chengdu", 104.066, 30.657}, {"on the west bound", 72.004, 40.0},
               {"on the north bound", 120.0, 55.8271}, {"reference meridian", 105.0, 35.0}};
  for (const auto& c : cases) {
    // A new session for each case, so that no reference position or time is carried from one city
    // to the next.
    COffsetSession session;
    Out init;
    ASSERT_EQ(session.Transform(COffsetSession::enInitialise, Fixed(c.lon), Fixed(c.lat), 0, 2000, 1000, init.lon,
                                init.lat),
              COffsetSession::enOk)
        << c.legend;
    EXPECT_EQ(init.lon, Fixed(c.lon)) << c.legend;
    EXPECT_EQ(init.lat, Fixed(c.lat)) << c.legend;

    Out conv;
    // The arguments after the position are the height in metres, the GPS week and the milliseconds
    // in that week; this call comes one second after the initialisation.
    ASSERT_EQ(session.Transform(COffsetSession::enConvert, Fixed(c.lon), Fixed(c.lat), 0, 2000, 2000, conv.lon,
                                conv.lat),
              COffsetSession::enOk)
        << c.legend;
    double lon = 0.0;
    double lat = 0.0;
    // The reference takes the untruncated degrees, hence the tolerance in the checks below.
    ASSERT_EQ(offsetdatum::ShiftToOffsetDatum(c.lon, c.lat, lon, lat), 0);
    // Input truncation and output rounding: two fixed-point units at most.
    EXPECT_NEAR(conv.lon, lon * kScale, 2.0) << c.legend;
    EXPECT_NEAR(conv.lat, lat * kScale, 2.0) << c.legend;
  }
}

// Conversion must be refused on a session that was never initialised, and again after each kind of
// failure.
TEST(COffsetSession, FailuresLeaveOutputsAndRequireNewInitialisation) {
  COffsetSession session;
  Out out;
  ASSERT_EQ(session.Transform(COffsetSession::enConvert, Fixed(116.0), Fixed(40.0), 0, 2000, 0, out.lon, out.lat),
            COffsetSession::enNotInitialised);

  const struct {
    const char* legend;
    double lon, lat;
    int height;
    COffsetSession::EnResult expected;
  } failures[] = {
      {"west of the region", 72.0, 40.0, 0, COffsetSession::enOutsideRegion},
      {"north of the region", 116.0, 56.0, 0, COffsetSession::enOutsideRegion},
      {"above the height limit", 116.0, 40.0, COffsetSession::kMaxHeightMetres + 1, COffsetSession::enHeightTooHigh},
  };
  for (const auto& f : failures) {
    // Both modes are tried because a failing initialisation must also drop the state that an
    // earlier good one left.
    for (auto mode : {COffsetSession::enInitialise, COffsetSession::enConvert}) {
      // Every pass ends with the session uninitialised. Without this call the enConvert pass would
      // get enNotInitialised in place of the expected failure.
      ASSERT_EQ(session.Transform(COffsetSession::enInitialise, Fixed(116.0), Fixed(40.0), 0, 2000, 0, out.lon,
                                  out.lat),
                COffsetSession::enOk);
      Out untouched;
      EXPECT_EQ(session.Transform(mode, Fixed(f.lon), Fixed(f.lat), f.height, 2000, 500, untouched.lon,
                                  untouched.lat),
                f.expected)
          << f.legend << " mode " << mode;
      EXPECT_EQ(untouched.lon, 0xDEADBEEFu) << f.legend;
      EXPECT_EQ(untouched.lat, 0xDEADBEEFu) << f.legend;
      EXPECT_FALSE(session.IsInitialised()) << f.legend;
      // The position is good and the time has moved on, so only the lost initialisation can make
      // this call fail.
      EXPECT_EQ(session.Transform(COffsetSession::enConvert, Fixed(116.0), Fixed(40.0), 0, 2000, 600, out.lon,
                                  out.lat),
                COffsetSession::enNotInitialised)
          << f.legend;
    }
  }
  // The height limit itself is accepted.
  ASSERT_EQ(session.Transform(COffsetSession::enInitialise, Fixed(116.0), Fixed(40.0),
                              COffsetSession::kMaxHeightMetres, 2000, 0, out.lon, out.lat),
            COffsetSession::enOk);
}

// Times here are milliseconds in the GPS week. The three parts each start with their own
// initialisation at t0.
TEST(COffsetSession, SpeedTestBetweenReferenceTimes) {
  const uint32_t lon = Fixed(116.0);
  const uint32_t lat = Fixed(40.0);
  const uint32_t week = 2100;
  const uint32_t t0 = 100000;
  // One second past the interval, so that the speed test is due at this time.
  const uint32_t afterInterval = t0 + static_cast<uint32_t>(COffsetSession::kSpeedIntervalSeconds * 1000) + 1000;
  // Two degrees in 61 s is far above the limit; a kilometre is not.
  const uint32_t jump = Fixed(2.0);
  // At latitude 40 this is about 850 m of longitude, while the jump of two degrees is about 170
  // km, or 2.8 km/s over 61 s.
  const uint32_t drive = Fixed(0.01);
  Out out;

  COffsetSession session;
  ASSERT_EQ(session.Transform(COffsetSession::enInitialise, lon, lat, 0, week, t0, out.lon, out.lat),
            COffsetSession::enOk);
  EXPECT_EQ(session.Transform(COffsetSession::enConvert, lon + drive, lat, 0, week, afterInterval, out.lon, out.lat),
            COffsetSession::enOk);
  EXPECT_EQ(session.Transform(COffsetSession::enConvert, lon + jump, lat, 0, week, afterInterval + 61000, out.lon,
                              out.lat),
            COffsetSession::enImplausibleSpeed);
  // A failed speed test drops the initialisation like the other failures, so the next part has to
  // initialise again.
  EXPECT_FALSE(session.IsInitialised());

  // A jump within the interval is not judged.
  ASSERT_EQ(session.Transform(COffsetSession::enInitialise, lon, lat, 0, week, t0, out.lon, out.lat),
            COffsetSession::enOk);
  EXPECT_EQ(session.Transform(COffsetSession::enConvert, lon + jump, lat, 0, week, t0 + 5000, out.lon, out.lat),
            COffsetSession::enOk);

  // A call whose time did not advance suspends the test until initialisation.
  ASSERT_EQ(session.Transform(COffsetSession::enInitialise, lon, lat, 0, week, t0, out.lon, out.lat),
            COffsetSession::enOk);
  EXPECT_EQ(session.Transform(COffsetSession::enConvert, lon, lat, 0, week, t0, out.lon, out.lat),
            COffsetSession::enOk);
  // The same jump over the same time would be judged if the call before it had not repeated the
  // time t0.
  EXPECT_EQ(session.Transform(COffsetSession::enConvert, lon + jump, lat, 0, week, afterInterval, out.lon, out.lat),
            COffsetSession::enOk);
}

// The generator's state moves with the calls, but it must not reach the converted position.
TEST(COffsetSession, ConversionIsRepeatableWhileTheGeneratorAdvances) {
  COffsetSession session;
  Out first;
  ASSERT_EQ(session.Transform(COffsetSession::enInitialise, Fixed(113.3), Fixed(23.1), 0, 2200, 12345, first.lon,
                              first.lat),
            COffsetSession::enOk);
  const double seeded = session.GeneratorState();
  ASSERT_EQ(session.Transform(COffsetSession::enConvert, Fixed(113.3), Fixed(23.1), 0, 2200, 12345, first.lon,
                              first.lat),
            COffsetSession::enOk);
  const double afterOne = session.GeneratorState();
  EXPECT_NE(afterOne, seeded);

  // Same position at other times and after more draws: same result.
  for (uint32_t ms : {12346u, 400000u, 604799999u}) {
    // The position stays put and the times rise, so the speed test has nothing to object to. The
    // last time, 604799999, is the final millisecond of a week of 604800 s.
    Out again;
    ASSERT_EQ(session.Transform(COffsetSession::enConvert, Fixed(113.3), Fixed(23.1), 0, 2200, ms, again.lon,
                                again.lat),
              COffsetSession::enOk);
    // Compared for equality, without a tolerance: even one unit of difference would mean that the
    // time or the generator leaks into the result.
    EXPECT_EQ(again.lon, first.lon);
    EXPECT_EQ(again.lat, first.lat);
  }
}

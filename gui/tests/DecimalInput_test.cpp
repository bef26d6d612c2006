// Degree conversions against exact rational values made by
// tools/degree-reference/make_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "DecimalInput.h"

namespace {

// Gap between |x| and the next double above it, the unit for the tolerance below. For 1.0 it is
// 2^-52, about 2.2e-16.
double Ulp(double x) {
  x = std::fabs(x);
  return std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
}

TEST(DegreeConversion, MatchesTheExactReference) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/gui/tests/data/degrees_reference.txt");
  ASSERT_TRUE(in) << "reference table missing";
  std::string line;
  int rows = 0, refused = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string kind;
    row >> kind;
    SCOPED_TRACE(line);
    ++rows;
    if (kind == "dm" || kind == "dms") {
      int d = 0, m = 0, ok = 0;
      double mr = 0, s = 0, expected = 0;
      if (kind == "dm")
        row >> d >> mr >> ok >> expected;
      else
        row >> d >> m >> s >> ok >> expected;
      // A refused row still needs a readable number in its expected column, because a failed
      // extraction ends the whole test here.
      ASSERT_TRUE(row) << "bad row";
      // The sentinel shows whether the call wrote its output, which the refused branch relies on.
      double got = -12345.0;
      const int r = kind == "dm" ? DM2Double(d, mr, &got) : DMS2Double(d, m, s, &got);
      EXPECT_EQ(r, ok);
      // The tolerance never drops below 4 * Ulp(1.0): an expected 0 would otherwise allow only a
      // few denormal steps.
      if (ok) {
        // Three roundings (the factor, the product, the sum) at most.
        EXPECT_LE(std::fabs(got - expected), 4 * Ulp(std::fmax(std::fabs(expected), 1.0)));
      } else {
        ++refused;
        EXPECT_EQ(got, -12345.0) << "a refused input leaves the result alone";
      }
    } else if (kind == "todm") {
      double deg = 0, m = 0;
      int d = 0;
      row >> deg >> d >> m;
      ASSERT_TRUE(row) << "bad row";
      int gd = -1;
      double gm = -1;
      Double2DM(deg, &gd, &gm);
      EXPECT_EQ(gd, d);
      EXPECT_EQ(gm, m) << "one rounding: exact";
    } else if (kind == "todms") {
      double deg = 0, s = 0;
      int d = 0, m = 0;
      row >> deg >> d >> m >> s;
      ASSERT_TRUE(row) << "bad row";
      int gd = -1, gm = -1;
      double gs = -1;
      Double2DMS(deg, &gd, &gm, &gs);
      EXPECT_EQ(gd, d);
      EXPECT_EQ(gm, m);
      // The minutes' rounding is carried into the seconds times 60.
      EXPECT_LE(std::fabs(gs - s), 1e-12);
    } else {
      // A blank line lands here too, since kind then stays empty.
      ADD_FAILURE() << "unknown row kind";
    }
  }
  // An empty or truncated table would pass the loop without checking much, so both counts have a
  // floor.
  EXPECT_GT(rows, 200);
  EXPECT_GE(refused, 6);
}

TEST(DegreeConversion, RefusesWhatCannotBeMinutesOrDegrees) {
  double out = 7.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(DM2Double(10, nan, &out), 0);
  EXPECT_EQ(DMS2Double(10, 5, nan, &out), 0);
  // This is INT_MIN, spelled as a difference because 2147483648 does not fit an int literal. Its
  // negation does not fit an int either.
  EXPECT_EQ(DMS2Double(10, -2147483647 - 1, 1.0, &out), 0);
  // One check covers all three calls, as out is not reset between them.
  EXPECT_EQ(out, 7.0);
  // Degrees no int holds give zeros rather than an undefined conversion.
  for (double deg : {nan, std::numeric_limits<double>::infinity(), -1e300, 3e9}) {
    // Nonzero starting values prove that the zeros were written. 3e9 is finite but above the
    // 32-bit limit of 2147483647.
    int d = 5, m = 5;
    double mm = 5, s = 5;
    Double2DM(deg, &d, &mm);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(mm, 0.0);
    Double2DMS(deg, &d, &m, &s);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0.0);
  }
}

}  // namespace

// Holes joined to their outer ring: the one ring the display files carry
// must fill the polygon and leave every hole empty under the non-zero rule
// the engine fills by (and the even-odd rule), whatever the turn of the
// rings given and however many holes there are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rings.h"

namespace mapmaker {
namespace {

using Ring = std::vector<Point>;

Ring Box(int x0, int y0, int x1, int y1, bool ccw) {
  Ring r = ccw ? Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}
               : Ring{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
  return r;
}

// The winding number of a closed ring round a point that lies on no edge
// (the test points are at half units).
int Winding(const Ring& ring, double x, double y) {
  int w = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[i + 1];
    const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
    if (a.y <= y && b.y > y && cross > 0) ++w;
    if (a.y > y && b.y <= y && cross < 0) --w;
  }
  return w;
}

bool InBox(const Ring& box, double x, double y) { return Winding(box, x, y) != 0; }

TEST(JoinHoles, HolesStayEmptyAndTheRestIsFilled) {
  // A notched outer ring (concave) so that a cut to the nearest vertex
  // can cross the ring.
  const Ring notched = {{0, 0}, {100, 0}, {100, 100}, {60, 100}, {60, 40}, {40, 40}, {40, 100}, {0, 100}, {0, 0}};
  struct Case {
    std::string name;
    Ring outer;
    std::vector<Ring> holes;
  };
  const std::vector<Case> cases = {
      {"one hole, rings given counter-clockwise", Box(0, 0, 100, 100, true), {Box(30, 30, 70, 70, true)}},
      {"one hole, rings given clockwise", Box(0, 0, 100, 100, false), {Box(30, 30, 70, 70, false)}},
      {"two holes side by side", Box(0, 0, 100, 100, true), {Box(10, 10, 40, 40, false), Box(60, 10, 90, 40, true)}},
      {"a hole behind another seen from the east", Box(0, 0, 100, 60, true),
       {Box(10, 20, 30, 40, true), Box(50, 10, 90, 50, true)}},
      {"holes on both sides of a notch", notched, {Box(10, 50, 30, 90, true), Box(70, 50, 90, 90, true)}},
      {"a hole touching the outer ring", Box(0, 0, 100, 100, true), {Box(0, 30, 40, 70, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ring joined = JoinHoles(c.outer, c.holes);
    ASSERT_GE(joined.size(), 4u);
    EXPECT_EQ(joined.front(), joined.back());
    EXPECT_GT(TwiceSignedArea(joined), 0);  // counter-clockwise overall
    for (int y = -5; y <= 105; y += 3)
      for (int x = -5; x <= 105; x += 3) {
        const double px = x + 0.5, py = y + 0.5;
        bool want = Winding(c.outer, px, py) != 0;
        for (const Ring& h : c.holes) want = want && !InBox(h, px, py);
        const int w = Winding(joined, px, py);
        ASSERT_EQ(w != 0, want) << "at " << px << "," << py;
        ASSERT_LE(std::abs(w), 1) << "at " << px << "," << py;  // so even-odd agrees
      }
  }
}

TEST(JoinHoles, DegenerateHolesAreSkippedAndOrientRingTurns) {
  const Ring outer = Box(0, 0, 10, 10, false);
  const Ring joined = JoinHoles(outer, {Ring{{2, 2}, {3, 3}, {2, 2}}});
  EXPECT_EQ(joined, Box(0, 0, 10, 10, true));
  Ring r = Box(0, 0, 10, 10, true);
  OrientRing(r, false);
  EXPECT_LT(TwiceSignedArea(r), 0);
  OrientRing(r, false);
  EXPECT_LT(TwiceSignedArea(r), 0);
}

}  // namespace
}  // namespace mapmaker

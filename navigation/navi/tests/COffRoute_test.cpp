// The road navigator's states off the route, walked fix by fix with the
// facts the navigator would gather: where the matcher's answer leaves the
// vehicle, the route said left and routed again, coming back onto a route,
// the roundabout, the driver's own U-turn, the U-turn a new route asks
// where the vehicle was, and the routes left unfollowed.
#include "COffRoute.h"

#include <gtest/gtest.h>

#include "navi/tests/NaviTestSupport.h"

namespace offroutetest {

using Action = COffRoute::Action;
using Hold = COffRoute::Hold;
using State = COffRoute::State;
using navitest::MapPt;

// A fix `east` metres along an east-west road.
COffRoute::Fix At(double east, double course = 90.0, double speed = 10.0) {
  return COffRoute::Fix{MapPt({east, 0.0}), course, speed};
}

COffRoute::Match Matched(int result, bool fixAlong = false, bool matchedAlong = false) {
  COffRoute::Match m;
  m.result = result;
  m.fixAlong = fixAlong;
  m.matchedAlong = matchedAlong;
  return m;
}

// The route goes on east from the road's start.
COffRoute::OffFacts WayEast() {
  COffRoute::OffFacts f;
  f.wayOn = true;
  f.wayFrom = MapPt({0.0, 0.0});
  f.wayTo = MapPt({30.0, 0.0});
  return f;
}

class OffRouteTest : public ::testing::Test {
 protected:
  struct Step {
    COffRoute::Placement placed;
    Action action = Action::kNothing;
  };
  // A route installed and guided, as the navigator starts one.
  void Route() {
    off_.RouteInstalled();
    off_.GuidanceStarted();
  }
  // One fix through both steps, the navigator's part done as it does it:
  // what it takes up is guided, a new route is asked.
  Step Fix(const COffRoute::Fix& fix, const COffRoute::Match& match, const COffRoute::OffFacts& facts = {}) {
    Step s;
    s.placed = off_.Place(fix, match);
    if (s.placed.off) s.action = off_.Off(fix, s.placed, facts);
    if (s.action == Action::kTakeBackKept) off_.KeptTakenBack();
    if (s.placed.result == 1 || s.action == Action::kTakeBackKept || s.action == Action::kResumeOwnTurn)
      off_.Guided(fix.at, fix);
    if (s.action == Action::kNewRoute || s.placed.hold == Hold::kPassed) off_.RouteAsked();
    return s;
  }
  // On the route, then said left at `east`.
  void Left(double east = 100.0) {
    Route();
    Fix(At(east - 20.0), Matched(1));
    ASSERT_EQ(Action::kSayLeft, Fix(At(east), Matched(3)).action);
  }
  // A new route asked at `east` for a driver at `speed`, installed: it sets
  // out back west, and its U-turn there is asked (the route's first
  // manoeuvre 120 m from its start).
  void UTurnAsked(double east, double speed) {
    Left(east - 10.0);
    ASSERT_EQ(Action::kNewRoute, Fix(At(east, 90.0, speed), Matched(3)).action);
    Route();
    ASSERT_TRUE(off_.SetsOutBack(MapPt({east, 0.0}), MapPt({east - 30.0, 0.0})));
    off_.AskUTurn(MapPt({east, 0.0}), MapPt({east - 30.0, 0.0}), 7, 120.0f);
    ASSERT_EQ(State::kUTurnAsked, off_.GetState());
  }

  COffRoute off_;
};

// Where the matcher's answer leaves a fix, on the route or said off it.
TEST_F(OffRouteTest, WhereTheMatchersAnswerLeavesTheFix) {
  struct Case {
    const char* name;
    bool left;  // the route said left before the fix
    int result;
    bool roadUnder, fixAlong;
    double speed;
    int placed;  // the result placed
    bool roadUnderPlaced, off;
  } cases[] = {
      {"on the route", false, 1, false, false, 10.0, 1, false, false},
      {"off it", false, 3, false, false, 10.0, 3, false, true},
      {"near it, the fix off it", false, 2, false, false, 10.0, 2, false, true},
      // The matcher lags at a junction the route turns at.
      {"near it, the fix along it", false, 2, false, true, 10.0, 0, true, false},
      {"near it, the fix along it, standing", false, 2, false, true, 0.5, 2, false, true},
      {"no road", false, 0, false, false, 10.0, 0, false, false},
      {"a road not confirmed yet", false, 0, true, false, 10.0, 0, true, false},
      {"said left: a road not confirmed yet", true, 0, true, false, 10.0, 0, true, true},
      {"said left: a road not confirmed yet, standing", true, 0, true, false, 0.5, 0, true, false},
      {"said left: the matcher has it on the route, not along", true, 1, false, false, 10.0, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    off_ = COffRoute();
    if (c.left) {
      ASSERT_NO_FATAL_FAILURE(Left());
    } else {
      Route();
    }
    COffRoute::Match m = Matched(c.result, c.fixAlong);
    m.roadUnder = c.roadUnder;
    const COffRoute::Placement p = off_.Place(At(120.0, 90.0, c.speed), m);
    EXPECT_EQ(c.placed, p.result);
    EXPECT_EQ(c.roadUnderPlaced, p.roadUnder);
    EXPECT_EQ(c.off, p.off);
  }
}

// The first fix off the route says so; the next one asks a new route from
// where the vehicle is, the way it drives (it may turn round there, and
// asks no turn within its stopping distance: 3 s at its speed, then braking
// at 2 m/s²); standing, with no course.  Until the new route comes the route left stays said left.
TEST_F(OffRouteTest, TheRouteLeftIsSaidThenANewRouteAsked) {
  for (const double speed : {10.0, 0.5}) {
    SCOPED_TRACE(speed);
    off_ = COffRoute();
    ASSERT_NO_FATAL_FAILURE(Left());
    EXPECT_EQ(State::kLeft, off_.GetState());
    EXPECT_TRUE(off_.RouteLeft());
    EXPECT_EQ(Action::kNewRoute, Fix(At(110.0, 45.0, speed), Matched(2)).action);
    EXPECT_EQ(State::kRouteAsked, off_.GetState());
    EXPECT_TRUE(off_.RouteLeft());
    const COffRoute::NewRoute& next = off_.NewRouteCourse();
    EXPECT_EQ(speed > 2.0, next.moving);
    EXPECT_DOUBLE_EQ(45.0, next.course);
    EXPECT_TRUE(next.turnRound);
    EXPECT_DOUBLE_EQ(speed * 3.0 + speed * speed / 4.0, next.reach);
    Route();
    EXPECT_EQ(State::kOnRoute, off_.GetState());
    EXPECT_FALSE(off_.RouteLeft());
  }
}

// Said left, the vehicle placed back along the route (by the matcher or by
// its fix alone) or along the route left before: nothing new for the first
// fix, the route taken up at the second (the first, right after the
// driver's own U-turn); a fix not along it in between asks a new route.
// A route kept that cannot be taken up leaves the other rules.
TEST_F(OffRouteTest, ComingBackOntoARouteTakesItUpFromTheSecondFixAlongIt) {
  struct Case {
    const char* name;
    COffRoute::Match match;
    bool keptAlong;
    double courseBefore;  // the course of the fix before
    int fixes;            // fixes along before it is taken up
    Action taken;
  } cases[] = {
      {"the matcher has it on the route", Matched(1, false, true), false, 90.0, 2, Action::kNothing},
      {"its fix lies along the route", Matched(2, true), false, 90.0, 2, Action::kNothing},
      {"along the route kept", Matched(3), true, 90.0, 2, Action::kTakeBackKept},
      {"after its own U-turn", Matched(2, true), false, 270.0, 1, Action::kNothing},
      {"after its own U-turn, the route kept", Matched(3), true, 270.0, 1, Action::kTakeBackKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    off_ = COffRoute();
    ASSERT_NO_FATAL_FAILURE(Left());
    COffRoute::OffFacts along;
    along.keptAlong = c.keptAlong;
    Fix(At(105.0, c.courseBefore), Matched(0));
    for (int k = 1; k < c.fixes; ++k) {
      const Step s = Fix(At(110.0), c.match, along);
      EXPECT_EQ(Action::kNothing, s.action);
      EXPECT_NE(1, s.placed.result);
      EXPECT_EQ(State::kComingBack, off_.GetState());
    }
    const Step s = Fix(At(120.0), c.match, along);
    EXPECT_EQ(c.taken, s.action);
    EXPECT_EQ(c.keptAlong ? 3 : 1, s.placed.result);
    EXPECT_EQ(c.match.result == 2, s.placed.resumeAtFix);
    EXPECT_EQ(State::kOnRoute, off_.GetState());
  }
  // Interrupted.
  off_ = COffRoute();
  ASSERT_NO_FATAL_FAILURE(Left());
  EXPECT_EQ(Action::kNothing, Fix(At(110.0), Matched(2, true)).action);
  EXPECT_EQ(Action::kNewRoute, Fix(At(120.0), Matched(3)).action);
  // A route kept the navigator could not take up.
  off_ = COffRoute();
  ASSERT_NO_FATAL_FAILURE(Left());
  COffRoute::OffFacts kept;
  kept.keptAlong = true;
  const COffRoute::Fix fix = At(110.0);
  EXPECT_EQ(Action::kNothing, Fix(fix, Matched(3), kept).action);
  const COffRoute::Placement p = off_.Place(fix, Matched(3));
  ASSERT_EQ(Action::kTakeBackKept, off_.Off(fix, p, kept));
  EXPECT_EQ(Action::kNewRoute, off_.PastKept(fix, p, {}));
}

// Off the route within 40 m of its last place on it, where the route's
// road there is a roundabout (or one it just left), a new route is asked
// at once, from the ring; farther, or off another road, the route left is
// said first.
TEST_F(OffRouteTest, OffTheRouteInItsRoundaboutANewRouteIsAskedAtOnce) {
  struct Case {
    double from;  // metres from the last place on the route
    bool onRing;
    double speed;
    Action action;
  } cases[] = {
      {30.0, true, 6.0, Action::kNewRoute},
      {50.0, true, 6.0, Action::kSayLeft},
      {30.0, false, 6.0, Action::kSayLeft},
      {30.0, true, 1.0, Action::kSayLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " m, ring " << c.onRing << ", " << c.speed << " m/s");
    off_ = COffRoute();
    Route();
    Fix(At(100.0, 90.0, c.speed), Matched(1));
    COffRoute::OffFacts ring;
    ring.onRing = c.onRing;
    EXPECT_EQ(c.action, Fix(At(100.0 + c.from, 90.0, c.speed), Matched(3), ring).action);
  }
}

// The course turned by more than 150 degrees within the last few moving
// fixes, against the way the route goes on: the driver's own U-turn,
// answered in its second, by a new route that sets out the way he now
// drives and does not turn him round again, or on the route itself where it
// comes back along the road.  Turned less (a sharp turn into a road), the
// route left is said first.
TEST_F(OffRouteTest, TheDriversOwnUTurnIsAnsweredInItsSecond) {
  struct Case {
    const char* name;
    double course;
    bool onRouteAlong;
    Action action;
  } cases[] = {
      {"turned round", 270.0, false, Action::kNewRoute},
      {"turned round onto the route coming back", 270.0, true, Action::kResumeOwnTurn},
      {"turned 140 degrees", 230.0, false, Action::kSayLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    off_ = COffRoute();
    Route();
    for (double east : {40.0, 60.0, 80.0}) Fix(At(east), Matched(1));
    off_.NextIsUTurn(true);
    COffRoute::OffFacts facts = WayEast();
    facts.onRouteAlong = c.onRouteAlong;
    const Step s = Fix(At(90.0, c.course), Matched(3), facts);
    EXPECT_EQ(c.action, s.action);
    if (c.action == Action::kNewRoute) {
      EXPECT_FALSE(off_.NewRouteCourse().turnRound);
      EXPECT_DOUBLE_EQ(c.course, off_.NewRouteCourse().course);
      EXPECT_EQ(0, off_.Unfollowed()) << "his own U-turn leaves the route's U-turn followed";
    }
  }
}

// A new route that sets out back the way the vehicle came asks its U-turn
// there.  Driving on along its road it stands (the matcher taking the
// vehicle onto a later stretch of the route is put back to the start),
// until the vehicle passes a junction far beyond where a driver stops:
// then a new route, for a driver who left one unfollowed.  Turned round,
// the route's first manoeuvre shows from where the vehicle is; on the
// route along its way for two fixes, it is followed; driven away again
// instead, the route was left.
TEST_F(OffRouteTest, AUTurnWhereTheVehicleWasStandsUntilPassedOrMade) {
  ASSERT_NO_FATAL_FAILURE(UTurnAsked(200.0, 10.0));
  EXPECT_TRUE(off_.UTurnStands());
  EXPECT_FALSE(off_.RouteLeft());
  EXPECT_FALSE(off_.SetsOutBack(MapPt({200.0, 0.0}), MapPt({230.0, 0.0}))) << "a route on ahead";
  COffRoute::Match m = Matched(2);
  m.road = 7;
  EXPECT_EQ(Hold::kUTurn, Fix(At(240.0), m).placed.hold);
  COffRoute::Match later = Matched(1, true, true);
  later.road = 7;
  const Step put = Fix(At(260.0), later);
  EXPECT_TRUE(put.placed.backToStart);
  EXPECT_EQ(Hold::kUTurn, put.placed.hold);
  m.road = 8;
  m.roadsMeeting = 3;
  const Step passed = Fix(At(400.0), m);
  EXPECT_EQ(Hold::kPassed, passed.placed.hold);
  EXPECT_EQ(State::kRouteAsked, off_.GetState());
  EXPECT_FALSE(off_.UTurnStands());
  EXPECT_EQ(1, off_.Unfollowed());

  for (const bool follows : {true, false}) {
    SCOPED_TRACE(follows ? "follows" : "drives away again");
    off_ = COffRoute();
    ASSERT_NO_FATAL_FAILURE(UTurnAsked(200.0, 10.0));
    Step s = Fix(At(220.0, 270.0), Matched(2));
    EXPECT_EQ(Hold::kFirst, s.placed.hold);
    EXPECT_EQ(State::kUTurnMade, off_.GetState());
    EXPECT_NEAR(140.0f, off_.FirstDistance(), 1.0f) << "the start 20 m back";
    if (follows) {
      s = Fix(At(195.0, 270.0), Matched(1, true));
      EXPECT_EQ(Hold::kFirst, s.placed.hold) << "one fix on the route is not enough";
      EXPECT_NEAR(115.0f, off_.FirstDistance(), 1.0f) << "5 m past the start";
      s = Fix(At(190.0, 270.0), Matched(1, true));
      EXPECT_EQ(1, s.placed.result);
      EXPECT_TRUE(s.placed.uTurnFollowed);
      EXPECT_EQ(State::kOnRoute, off_.GetState());
      EXPECT_TRUE(off_.Followed());
    } else {
      s = Fix(At(380.0, 90.0), Matched(2));
      EXPECT_EQ(Hold::kLeft, s.placed.hold);
      EXPECT_TRUE(s.placed.off);
      EXPECT_EQ(Action::kSayLeft, s.action);
    }
  }
}

// Where a driver who turns round for the U-turn stops: 3 s at his top
// speed since it was asked, then braking at 2 m/s^2 (55 m at 10 m/s, 160 m
// at 20 m/s).  A junction he passes within that is one he could not turn
// at: the U-turn stands; one beyond it ends the U-turn, with a new route.
TEST_F(OffRouteTest, AJunctionWithinTheDriversStoppingDistanceKeepsTheUTurn) {
  struct Case {
    double askedAt, speed;  // m/s when the U-turn was asked, and at the junction
    double junction;        // metres from the U-turn's place
    Hold hold;
  } cases[] = {
      {10.0, 10.0, 45.0, Hold::kUTurn},
      {10.0, 10.0, 90.0, Hold::kPassed},
      {20.0, 20.0, 150.0, Hold::kUTurn},
      {20.0, 20.0, 200.0, Hold::kPassed},
      {10.0, 20.0, 150.0, Hold::kUTurn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.junction << " m on at " << c.speed << " m/s");
    off_ = COffRoute();
    ASSERT_NO_FATAL_FAILURE(UTurnAsked(200.0, c.askedAt));
    COffRoute::Match m = Matched(2);
    m.road = 8;
    m.roadsMeeting = 3;
    EXPECT_EQ(c.hold, Fix(At(200.0 + c.junction, 90.0, c.speed), m).placed.hold);
  }
}

// The routes a driver left unfollowed are counted for the next route: one
// whose next manoeuvre is a U-turn, one made while driving left before any
// of its manoeuvres, the start's route stood on and left without driving
// on it.  A route followed past a manoeuvre, or a new destination, starts
// the count again.
TEST_F(OffRouteTest, RoutesLeftUnfollowedAreCounted) {
  // Left twice at the start's route: stood on, then driven on.
  for (const double speed : {0.5, 10.0}) {
    off_ = COffRoute();
    off_.NewDestination();
    Route();
    Fix(At(0.0, 90.0, speed), Matched(1));
    Fix(At(30.0), Matched(3));
    Fix(At(40.0), Matched(3));
    EXPECT_EQ(speed < 2.0 ? 1 : 0, off_.Unfollowed()) << speed << " m/s on the start's route";
  }
  // Every route made while driving and left before its manoeuvres.
  for (int k = 1; k <= 2; ++k) {
    Route();
    Fix(At(50.0), Matched(1));
    Fix(At(60.0), Matched(3));
    Fix(At(70.0), Matched(3));
    EXPECT_EQ(k, off_.Unfollowed());
  }
  off_.ManoeuvrePassed();
  EXPECT_EQ(0, off_.Unfollowed());
  // Followed past a manoeuvre, then left while the next one is a U-turn.
  Route();
  off_.ManoeuvrePassed();
  off_.NextIsUTurn(true);
  Fix(At(80.0), Matched(3));
  Fix(At(90.0), Matched(3));
  EXPECT_EQ(1, off_.Unfollowed());
  off_.NewDestination();
  EXPECT_EQ(0, off_.Unfollowed());
}

}  // namespace offroutetest

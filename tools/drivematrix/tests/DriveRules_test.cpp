/*
 * DriveRules_test.cpp — the drive matrix's judgement fed drives made up
 * for it: each rule with a drive that breaks it and one that just holds,
 * so a rule that can no longer fail (or fails what it should pass) is
 * seen; the prompts read in both languages; and the parts of the
 * instrument a new kind leans on (the car's queue, the hairpin bends).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DriveMeasures.h"
#include "DriveSites.h"
#include "Prompts.h"
#include "RoadGraph.h"
#include "Vehicle.h"
#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"

namespace {

using namespace drivematrix;

// A drive that holds every rule: the car drives north at 10 m/s along its
// route (generation 0, a left turn 500 m on); at 20 s it turns off east,
// the header says off the route at 21 (a bare second), a new route
// (generation 1) along the road east is made at 22 with a right turn
// 280 m on, counting down, followed from 24; a prompt at 25; the arrival
// at 50, the arrival time the same all along.
struct MadeUpDrive {
  DriveRecord rec;
  static constexpr int kLeave = 20, kEnd = 50;
  Pt turnOff;

  explicit MadeUpDrive(Driver driver = Driver::Follow) {
    rec.site.kind = Kind::WrongTurn;
    rec.driver = driver;
    const Pt start{952000, 4713000};
    turnOff = Move(start, 0.0, 10.0 * kLeave);
    RouteShape north, east;
    north.generation = 0;
    north.line.Append(start);
    north.line.Append(Move(start, 0.0, 1000.0));
    east.generation = 1;
    east.line.Append(turnOff);
    east.line.Append(Move(turnOff, 90.0, 1000.0));
    rec.routes = {north, east};
    for (int t = 0; t <= kEnd; ++t) {
      DriveSecond s;
      s.t = t;
      s.speed = 10.0;
      s.odometer = 10.0 * t;
      s.course = t < kLeave ? 0.0 : 90.0;
      s.truth = t < kLeave ? Move(start, 0.0, 10.0 * t) : Move(turnOff, 90.0, 10.0 * (t - kLeave));
      s.started = true;
      s.deviations = t >= kLeave;
      Screen& h = s.screen;
      h.fix = true;
      h.timeToGo = 500 - t;
      if (t <= kLeave) {
        Show(h, 0, 4, 500.0 - 10.0 * t, L"请左转驶入 Nord");
      } else if (t == kLeave + 1) {
        h.generation = 0;
        h.status = Screen::kOffRoute;
      } else {
        Show(h, 1, 7, 280.0 - 10.0 * (t - 22), L"请右转驶入 Ost");
        h.routes = t == 22;
      }
      rec.seconds.push_back(s);
    }
    rec.seconds[25].screen.spoken = {L"请右转驶入 Ost"};
    rec.seconds[kEnd].screen.arrived = true;
    Deviation dev;
    dev.second = kLeave;
    dev.odometer = 10.0 * kLeave;
    dev.generation = 0;
    dev.followFrom = 24;
    dev.ownMetres = 40.0;
    rec.deviations = {dev};
    rec.arrived = true;
    rec.arrival = kEnd;
    rec.arrivalOff = 20.0;
  }
  static void Show(Screen& h, int generation, int mark, double metres, const std::wstring& words) {
    h.generation = generation;
    h.turn = true;
    h.mark = mark;
    h.tip = std::max(0.0, metres);
    h.distance = std::to_wstring(static_cast<int>(h.tip)) + L"m";
    h.words = words;
  }
  Screen& At(int t) { return rec.seconds[t].screen; }
};

std::string Faults(const DriveMeasures& m) {
  std::string out = m.notRun.empty() ? "" : "not run: " + m.notRun + "\n";
  for (const Fault& f : m.faults) out += std::string(RuleName(f.rule)) + ": " + f.text + "\n";
  return out;
}

TEST(DriveRules, TheMadeUpDriveHoldsEveryRule) {
  MadeUpDrive drive;
  const DriveMeasures m = DriveMeasures::Of(drive.rec);
  EXPECT_TRUE(m.Passed()) << Faults(m);
  ASSERT_EQ(1u, m.deviations.size());
  EXPECT_EQ(1, m.deviations[0].sign);
  EXPECT_EQ(2, m.deviations[0].route);
  EXPECT_EQ(1, m.prompts);
}

// Each rule: a change to the made-up drive that breaks it, and one just
// short of that, which holds it.
TEST(DriveRules, EachRuleFailsTheDriveThatBreaksItAndNoOther) {
  using Change = std::function<void(MadeUpDrive&)>;
  auto bare = [](std::vector<int> seconds) {
    return [seconds](MadeUpDrive& d) {
      for (int t : seconds) d.At(t).turn = false;
    };
  };
  auto routesAt = [](int t) { return [t](MadeUpDrive& d) { d.At(t).routes = 1; }; };
  auto ownWay = [](double metres) {
    return [metres](MadeUpDrive& d) {
      d.rec.driver = Driver::Ignore;
      d.rec.deviations[0].ownMetres = metres;
      d.At(30).routes = 1;
    };
  };
  auto said = [](const wchar_t* text) { return [text](MadeUpDrive& d) { d.At(25).spoken = {text}; }; };
  // Shown further and further from 30 s on, for so many seconds.
  auto away = [](int seconds) {
    return [seconds](MadeUpDrive& d) {
      for (int k = 0; k < seconds; ++k) d.At(30 + k).tip = d.At(29).tip + 20.0 + 10.0 * k;
    };
  };
  // A U-turn asked now from 30 s on, a junction passed at `at` by a driver
  // on his own way (or one following the route, braking to turn round as
  // told), a route started at `routeAt` (0: none).
  auto uTurn = [](int at, int routeAt, bool following = false) {
    return [at, routeAt, following](MadeUpDrive& d) {
      d.rec.driver = Driver::Ignore;
      d.rec.deviations[0].ownMetres = 300.0;
      for (int t = 30; t <= 45; ++t) MadeUpDrive::Show(d.At(t), 1, Screen::kUTurnPicture, 0.0, L"请立即掉头");
      d.rec.seconds[at].junction = true;
      d.rec.seconds[at].junctionAt = d.rec.seconds[at].truth;
      d.rec.seconds[at].following = following;
      if (routeAt) d.At(routeAt).routes = 1;
    };
  };
  auto firstAt = [](double metres) { return [metres](MadeUpDrive& d) { d.At(22).tip = metres; }; };
  auto etaJump = [](int seconds) {
    return [seconds](MadeUpDrive& d) {
      for (int t = 30; t <= MadeUpDrive::kEnd; ++t) d.At(t).timeToGo += seconds;
    };
  };
  const struct Case {
    const char* legend;
    Rule rule;
    Change breaks, holds;
  } cases[] = {
      {"no arrival", Rule::Arrival, [](MadeUpDrive& d) { d.rec.arrived = false; }, nullptr},
      {"arrival 134 m off", Rule::Arrival, [](MadeUpDrive& d) { d.rec.arrivalOff = 134; },
       [](MadeUpDrive& d) { d.rec.arrivalOff = 133; }},
      {"the route left never said", Rule::Sign,
       [](MadeUpDrive& d) {
         d.rec.driver = Driver::Ignore;  // given no route, which a following one must be
         for (int t = 21; t <= MadeUpDrive::kEnd; ++t) d.At(t) = d.At(20);
       },
       nullptr},
      {"3 bare seconds in a row", Rule::BareRun, bare({22, 23}), bare({22})},
      {"4 bare seconds apart", Rule::BareTotal, bare({30, 33, 36}), bare({30, 33})},
      {"a following driver given two routes", Rule::RoutesFollow, routesAt(30), nullptr},
      {"two routes over 299 m on his own", Rule::RoutesOwn, ownWay(299), ownWay(300)},
      {"the route left shown again", Rule::OldRoute,
       [](MadeUpDrive& d) { MadeUpDrive::Show(d.At(35), 0, 4, 300, L"请左转驶入 Nord"); }, nullptr},
      {"a prompt of another side", Rule::PromptManoeuvre, said(L"请左转驶入 Ost"), nullptr},
      {"a prompt with no manoeuvre shown", Rule::PromptManoeuvre,
       [](MadeUpDrive& d) { d.At(21).spoken = {L"Turn right onto Ost"}; },
       [](MadeUpDrive& d) { d.At(21).spoken = {L"Navigation started, drive 1.2 miles to the destination"}; }},
      {"a far prompt said near", Rule::PromptBand, said(L"前方1.2公里后右转驶入 Ost"),
       said(L"250米后右转驶入 Ost")},
      {"a near prompt said far", Rule::PromptBand,
       [](MadeUpDrive& d) {
         d.At(22).tip = 400;
         d.At(22).spoken = {L"Turn right onto Ost"};
       },
       [](MadeUpDrive& d) {
         d.At(22).tip = 400;
         d.At(22).spoken = {L"In 0.2 miles, turn right onto Ost"};
       }},
      {"6 s drawing away", Rule::DrawAway, away(6), away(5)},
      {"a U-turn junction passed, answered 5 s on", Rule::UTurnJunction, uTurn(38, 43), uTurn(38, 42)},
      {"a U-turn junction passed, not turning round as told", Rule::UTurnJunction, uTurn(38, 0),
       uTurn(38, 0, true)},
      {"a U-turn junction passed within the stopping distance", Rule::UTurnJunction, uTurn(36, 0),
       uTurn(35, 0)},
      {"a first manoeuvre within 55 m at 10 m/s", Rule::FirstTooClose, firstAt(54), firstAt(56)},
      {"a U-turn first", Rule::FirstTooClose,
       [](MadeUpDrive& d) { MadeUpDrive::Show(d.At(22), 1, Screen::kUTurnPicture, 10.0, L"请掉头"); },
       [](MadeUpDrive& d) { MadeUpDrive::Show(d.At(22), 1, Screen::kUTurnPicture, 0.0, L"请立即掉头"); }},
      {"the arrival 121 s later in a second", Rule::ArrivalJump, etaJump(121), etaJump(120)},
      {"the arrival 121 s sooner in a second", Rule::ArrivalJump, etaJump(-121), etaJump(-120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    MadeUpDrive broken;
    c.breaks(broken);
    const DriveMeasures m = DriveMeasures::Of(broken.rec);
    EXPECT_TRUE(m.Broke(c.rule)) << RuleName(c.rule) << " not broken:\n" << Faults(m);
    for (const Fault& f : m.faults)
      if (f.rule != c.rule) ADD_FAILURE() << "another rule broken: " << RuleName(f.rule) << ": " << f.text;
    if (c.holds) {
      MadeUpDrive held;
      c.holds(held);
      const DriveMeasures h = DriveMeasures::Of(held.rec);
      EXPECT_FALSE(h.Broke(c.rule)) << Faults(h);
    }
  }
}

// A drive that is not what its kind says is not judged.
TEST(DriveRules, ADriveNotOfItsKindIsNotRun) {
  MadeUpDrive twice;
  twice.rec.site.kind = Kind::TwoWrongTurns;
  EXPECT_EQ("left its route 1 times of 2", DriveMeasures::Of(twice.rec).notRun);
  // Back on the route 10 s after leaving it, not told to.
  MadeUpDrive back;
  back.rec.deviations[0].followFrom = -1;
  back.rec.seconds[30].truth = Move(back.turnOff, 0.0, 50.0);
  back.rec.seconds[30].course = 0.0;
  EXPECT_EQ("deviation 1 did not leave the route", DriveMeasures::Of(back.rec).notRun);
  // One who turned back by himself is judged off it when he turned.
  back.rec.deviations[0].turnedBack = 25;
  EXPECT_EQ("", DriveMeasures::Of(back.rec).notRun);
}

// Prompts as the guidance words them, read as a driver hears them.
TEST(DriveRules, PromptsNameTheirManoeuvreAndDistance) {
  const struct Case {
    const wchar_t* text;
    Manoeuvre what;
    double metres;  // −1: none said
    bool now;
  } cases[] = {
      {L"前方1.2公里后右转驶入 Landstrasse", Manoeuvre::Right, 1200, false},
      {L"300米后向左前方行驶驶入 Im Rank", Manoeuvre::Left, 300, false},
      {L"请右转、然后请左转驶入 Stotz", Manoeuvre::Right, -1, false},
      {L"前方0.3英里后进入环岛，从第2出口驶出", Manoeuvre::Roundabout, 482.8, false},
      {L"500英尺后掉头驶入 Kirchstrasse", Manoeuvre::UTurn, 152.4, false},
      {L"请立即掉头", Manoeuvre::UTurn, -1, true},
      {L"前方300米后驶出隧道，左转驶入 Zollstrasse", Manoeuvre::Left, 300, false},
      {L"到达目的地", Manoeuvre::Arrive, -1, false},
      {L"开始导航，行驶5.2公里到达目的地", Manoeuvre::None, -1, false},
      {L"在听到下一提示前请直行", Manoeuvre::None, -1, false},
      {L"After 1 mile, turn sharp right onto Landstrasse", Manoeuvre::Right, 1609.3, false},
      {L"In 200 metres, enter the roundabout and take exit 1, then take exit 1", Manoeuvre::Roundabout, 200,
       false},
      {L"Keep left onto Rightweg, then turn right", Manoeuvre::Left, -1, false},
      {L"Turn right, then turn left onto Stotz", Manoeuvre::Right, -1, false},
      {L"In 12 kilometres, continue straight on onto A13", Manoeuvre::Straight, 12000, false},
      {L"Make a U-turn now", Manoeuvre::UTurn, -1, true},
      {L"In 1.5 nautical miles, arrive at the destination", Manoeuvre::Arrive, 2778, false},
      {L"You have arrived at your destination", Manoeuvre::None, -1, false},
      {L"Continue straight on until the next prompt", Manoeuvre::None, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.text));
    const Prompt p = ReadPrompt(c.text);
    EXPECT_EQ(ManoeuvreName(c.what), std::string(ManoeuvreName(p.what)));
    EXPECT_NEAR(c.metres, p.metres, 0.1);
    EXPECT_EQ(c.now, p.now);
  }
  // Keep and bear to a side agree with straight on; turning does not.
  EXPECT_TRUE(SameManoeuvre(ReadPrompt(L"Keep right onto A13"), 1));
  EXPECT_FALSE(SameManoeuvre(ReadPrompt(L"Turn right onto A13"), 1));
  EXPECT_TRUE(SameManoeuvre(ReadPrompt(L"请右转驶入 A13"), 8));
  EXPECT_FALSE(SameManoeuvre(ReadPrompt(L"请右转驶入 A13"), Screen::kUTurnPicture));
  // A distance within its rounding (0.1 mile) and a tenth of the header's
  // (25 m at least): 0.3 miles is 483 m.
  EXPECT_TRUE(InBand(ReadPrompt(L"In 0.3 miles, turn right"), 483 + 161 + 48));
  EXPECT_FALSE(InBand(ReadPrompt(L"In 0.3 miles, turn right"), 483 + 161 + 80));
  EXPECT_TRUE(InBand(ReadPrompt(L"请立即掉头"), 30));
  EXPECT_FALSE(InBand(ReadPrompt(L"请立即掉头"), 31));
}

// Every text of the set's two prompt tables, filled in as the guidance
// fills them, is read as naming a manoeuvre, and the Chinese and the
// English of a key name the same one.
TEST(DriveRules, BothPromptTablesNameTheSameManoeuvres) {
  const std::string set = compiledset::Set("--profile li --input " + compiledset::Extract());
  auto table = [&](const char* name) {
    std::map<std::string, std::wstring> texts;
    std::istringstream in(compiledset::ReadFile(set + "/map/" + name));
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos)
        texts[line.substr(0, colon)] = platform::Cp936ToWide(line.substr(colon + 1));
    }
    return texts;
  };
  const std::map<std::string, std::wstring> zh = table("data.v1"), en = table("data.v1.en");
  ASSERT_GT(zh.size(), 300u);
  ASSERT_EQ(zh.size(), en.size());
  auto fill = [](const std::wstring& text, const wchar_t* distance) {
    std::wstring out;
    bool first = true;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L's' || text[i + 1] == L'd')) {
        // The first "%s" of a far or mid text is the distance, the next the
        // road; a near text names the road only.
        const bool d = text[i + 1] == L'd';
        out += d ? L"2" : first && distance[0] ? distance : L"Zollstrasse";
        first = first && d;
        ++i;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  int differ = 0;
  for (const auto& [key, text] : zh) {
    // Far and mid texts hold the distance first.
    const bool far = key.find("-3-") == std::string::npos;
    const Prompt a = ReadPrompt(fill(text, far ? L"300米" : L"")),
                 b = ReadPrompt(fill(en.at(key), far ? L"1000 feet" : L""));
    if (a.what == Manoeuvre::None || a.what != b.what || (a.metres < 0) != (b.metres < 0))
      if (++differ <= 10)
        ADD_FAILURE() << key << ": " << ManoeuvreName(a.what) << " / " << ManoeuvreName(b.what) << " from "
                      << platform::WideToUtf8(text) << " / " << platform::WideToUtf8(en.at(key));
  }
  EXPECT_EQ(0, differ);
}

// The car in a queue: it brakes for the stop no harder than for any
// other, stands its seconds where the odometer says and drives on.
TEST(DriveRules, TheCarStopsInAQueueAndDrivesOn) {
  const Pt start{952000, 4713000};
  Polyline road;
  road.Append(start);
  road.Append(Move(start, 0.0, 2000.0));
  Vehicle car(start);
  car.SetPlan(road, {Vehicle::Piece{4, -1, -1}}, false);
  car.StopAt(300.0, 20);
  int stood = 0;
  double before = 0;
  for (int t = 0; t < 120; ++t) {
    car.Second();
    EXPECT_GE(car.Speed(), before - Vehicle::kBrake - 0.1) << "second " << t;
    before = car.Speed();
    if (car.Speed() == 0.0) {
      ++stood;
      EXPECT_NEAR(300.0, car.Odometer(), 0.5) << "second " << t;
    }
  }
  EXPECT_EQ(20, stood);  // the second it stops in and 19 more
  EXPECT_GT(car.Odometer(), 1000.0);
}

// Turning round on a route that comes back along the same road is no way
// off it: the car would drive the route's way back.
TEST(DriveRules, TurningRoundLeavesOnlyARouteThatDoesNotComeBack) {
  const Pt west{952000, 4713000}, east = Move(west, 90.0, 600.0);
  RoadGraph::Road road;
  road.id = 1;
  road.start = 1;
  road.end = 2;
  road.shape.Append(west);
  road.shape.Append(east);
  RoadGraph graph;
  graph.Build({road});
  const DriveSites sites(graph);
  // Turned round 300 m along it, heading west.
  const RoadGraph::Place back{RoadGraph::EdgeOf(0, true), 300.0, 0.0};
  RouteShape onward, comesBack;
  onward.line.Append(west);
  onward.line.Append(Move(west, 90.0, 500.0));
  comesBack.line = onward.line;
  comesBack.line.Append(Move(west, 90.0, 100.0));
  EXPECT_TRUE(sites.LeavesTurnedRound(back, onward));
  EXPECT_FALSE(sites.LeavesTurnedRound(back, comesBack));
}

// Hairpin bends: where the way over 60 m turns 140 degrees or more from
// the way over the 60 m before; a square corner is none.
TEST(DriveRules, HairpinBendsAreTheSharpOnes) {
  const Pt start{952000, 4713000};
  Polyline line;
  Pt p = start;
  line.Append(p);
  // North 200 m, a square corner, east 200 m, round a bend of 12 m radius
  // in 10 steps back west 200 m.
  line.Append(p = Move(p, 0.0, 200.0));
  line.Append(p = Move(p, 90.0, 200.0));
  for (int k = 1; k <= 10; ++k)
    line.Append(p = Move(p, 90.0 + 18.0 * k - 9.0, 2 * 12.0 * std::sin(M_PI / 20)));
  line.Append(Move(p, 270.0, 200.0));
  const std::vector<double> bends = DriveSites::Hairpins(line);
  ASSERT_EQ(1u, bends.size());
  EXPECT_NEAR(400.0 + 12.0 * M_PI / 2, bends[0], 1.0);
}

}  // namespace

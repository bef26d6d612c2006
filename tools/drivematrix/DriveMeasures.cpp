/*
 * DriveMeasures.cpp — see DriveMeasures.h.
 */
#include "DriveMeasures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Prompts.h"
#include "platform/Cp936.h"

namespace drivematrix {

namespace {

// How far the arrival may be from the destination: the guidance tells it
// within 100 m left along the route, plus a second at the top speed.
constexpr double kArrivalReach = 100.0 + 33.0;
constexpr int kBareRun = 2, kBarePerDeviation = 3;
constexpr double kIgnorePer = 300.0;
// Moving: the car's own speed.
constexpr double kMoving = 1.0;
// Drawing away: the manoeuvre shown this much further than at its nearest,
// for more than this many moving seconds in a row.
constexpr double kAwaySlack = 15.0;
constexpr int kAwaySeconds = 5;
// A U-turn at or behind a junction (within this of it) is passed there,
// and a new route started within so many seconds answers it (the fixes a
// turn off the route takes to be seen and answered).
constexpr double kUTurnAtJunction = 20.0;
constexpr int kUTurnAnswer = 4;
constexpr int kArrivalJump = 120;

std::string Count(int n, const char* unit) { return std::to_string(n) + " " + unit; }

// A header's manoeuvre as a driver reads it: picture and distance.
std::string Shown(const Screen& s) {
  if (!s.turn) return "no manoeuvre";
  return std::string(ManoeuvreName(PictureManoeuvre(s.mark))) + " " + platform::WideToUtf8(s.distance);
}

}  // namespace

const char* RuleName(Rule rule) {
  static const char* const names[] = {"arrival",       "sign",       "bare-run",        "bare-total",
                                      "routes-follow", "routes-own", "old-route",       "prompt-manoeuvre",
                                      "prompt-band",   "draw-away",  "u-turn-junction", "first-too-close",
                                      "arrival-jump"};
  static_assert(sizeof names / sizeof names[0] == kRules, "a name for every rule");
  return names[static_cast<int>(rule)];
}

double StoppingDistance(double speed) { return speed * 3.0 + speed * speed / (2.0 * 2.0); }

bool DriveMeasures::Broke(Rule rule) const {
  return std::any_of(faults.begin(), faults.end(), [&](const Fault& f) { return f.rule == rule; });
}

DriveMeasures DriveMeasures::Of(const DriveRecord& rec) {
  DriveMeasures m;
  const std::vector<DriveSecond>& sec = rec.seconds;
  if (!rec.error.empty()) m.notRun = rec.error;
  const int wanted = Deviations(rec.site.kind);
  if (m.notRun.empty() && static_cast<int>(rec.deviations.size()) < wanted)
    m.notRun =
        "left its route " + std::to_string(rec.deviations.size()) + " times of " + std::to_string(wanted);
  // The second each route first showed.
  std::map<int, int> madeAt;
  for (const DriveSecond& s : sec)
    if (s.screen.generation >= 0 && !madeAt.count(s.screen.generation)) madeAt[s.screen.generation] = s.t;
  // On a route: this second, or within two seconds of it (a car turning
  // onto the route is on it a fix or two after the navigator matched it).
  auto onRoute = [&](int generation, size_t t) {
    if (generation < 0 || generation >= static_cast<int>(rec.routes.size())) return false;
    const RouteShape& r = rec.routes[generation];
    for (size_t u = t >= 2 ? t - 2 : 0; u <= t + 2 && u < sec.size(); ++u)
      if (r.On(sec[u].truth, sec[u].course)) return true;
    return false;
  };
  const size_t end = sec.size();
  for (size_t k = 0; k < rec.deviations.size(); ++k) {
    const Deviation& dev = rec.deviations[k];
    const size_t from = static_cast<size_t>(dev.second);
    const size_t to = k + 1 < rec.deviations.size() ? static_cast<size_t>(rec.deviations[k + 1].second) : end;
    DeviationMeasures d;
    d.ownMetres =
        dev.followFrom >= 0 ? dev.ownMetres : (to > from ? sec[to - 1].odometer - dev.odometer : 0.0);
    int run = 0;
    for (size_t t = from; t < to; ++t) {
      const Screen& s = sec[t].screen;
      const int g = s.generation;
      const bool newer =
          g >= 0 && g != dev.generation && madeAt.count(g) && madeAt[g] >= static_cast<int>(from);
      if (d.sign < 0 && (s.OffSign() || s.routes > 0 || newer)) d.sign = static_cast<int>(t - from);
      const bool back = d.sign >= 0 && t > from + d.sign && g == dev.generation && onRoute(g, t);
      if (d.route < 0 && s.turn && (newer || back)) d.route = static_cast<int>(t - from);
      d.routes += s.routes;
      // Without a fix the header stands still: nothing to hold against it.
      if (sec[t].started && s.fix && sec[t].speed >= kMoving && !s.turn && !s.arrived) {
        d.bareTotal += 1;
        d.bareRun = std::max(d.bareRun, ++run);
      } else {
        run = 0;
      }
      if (s.UTurn()) ++d.uTurn;
      if (d.sign >= 0 && t > from + d.sign && s.turn && g == dev.generation && !onRoute(g, t)) ++d.old;
    }
    // Ten seconds on (or when the driver turned back by himself, if
    // sooner), a car that left its route is off it, unless the driver
    // already followed the navigator back.
    const size_t later =
        dev.turnedBack >= 0 ? std::min(from + 10, static_cast<size_t>(dev.turnedBack)) : from + 10;
    if (later < to && (dev.followFrom < 0 || dev.followFrom > static_cast<int>(later)) &&
        dev.generation >= 0 && dev.generation < static_cast<int>(rec.routes.size()))
      d.left = !rec.routes[dev.generation].On(sec[later].truth, sec[later].course);
    if (!d.left && m.notRun.empty())
      m.notRun = "deviation " + std::to_string(k + 1) + " did not leave the route";
    m.deviations.push_back(d);
  }
  m.arrived = rec.arrived;
  m.arrivalOff = rec.arrivalOff;
  m.shortest = rec.shortest;
  if (!rec.deviations.empty() && rec.arrived)
    m.driven = sec[rec.arrival].odometer - rec.deviations.front().odometer;

  // Over the whole drive.
  std::string promptElse, promptBand, away, junction, first, jump;
  int awayRun = 0;
  double least = 0, before = 0;
  std::set<int> firstSeen;
  for (size_t t = 0; t < sec.size(); ++t) {
    const Screen& s = sec[t].screen;
    const std::string at = " at " + std::to_string(t) + " s";
    if (!sec[t].started) continue;
    // What is said against what is shown.
    for (const std::wstring& said : s.spoken) {
      ++m.prompts;
      const Prompt p = ReadPrompt(said);
      const std::string quoted = "\"" + platform::WideToUtf8(said) + "\"" + at + " with " + Shown(s);
      if (!SameManoeuvre(p, s.turn ? s.mark : -1)) {
        if (!m.promptsElse++) promptElse = quoted;
      } else if (!InBand(p, s.turn ? s.tip : 0.0)) {
        if (!m.promptsBand++) promptBand = quoted;
      }
    }
    // Drawing away from the manoeuvre shown.
    const Screen* prev = t > 0 ? &sec[t - 1].screen : nullptr;
    const bool same = prev && prev->turn && s.turn && prev->generation == s.generation &&
                      prev->mark == s.mark && prev->words == s.words;
    if (!s.fix) {
      // The header stands still without a fix.
    } else if (!s.turn || s.OffSign() || !same) {
      awayRun = 0;
      least = before = s.tip;
    } else if (sec[t].speed >= kMoving) {
      if (s.tip > least + kAwaySlack && s.tip >= before - 1.0) {
        if (++awayRun > m.awayRun) {
          m.awayRun = awayRun;
          away = "from " + platform::WideToUtf8(s.words) + " (" + Shown(s) + ")" + at;
        }
      } else {
        awayRun = 0;
      }
      least = std::min(least, s.tip);
      before = s.tip;
    }
    // A U-turn standing at or behind a junction the car passes (but as it
    // brakes to turn round as told).
    if (t > 0 && sec[t].junction && s.fix && !sec[t].following && prev->UTurn() &&
        prev->tip <= Metres(sec[t - 1].truth, sec[t].junctionAt) + kUTurnAtJunction) {
      size_t shown = t - 1;
      double top = 0;
      while (shown > 0 && sec[shown - 1].screen.UTurn() &&
             sec[shown - 1].screen.generation == prev->generation)
        --shown;
      for (size_t u = shown; u <= t; ++u) top = std::max(top, sec[u].speed);
      const double there = sec[t - 1].odometer + Metres(sec[t - 1].truth, sec[t].junctionAt);
      bool answered = false;
      for (size_t u = t; u < sec.size() && u <= t + kUTurnAnswer; ++u)
        answered = answered || sec[u].screen.routes > 0;
      if (there - sec[shown].odometer >= StoppingDistance(top) && !answered && !m.uTurnJunctions++)
        junction = "at " + std::to_string(static_cast<long>(sec[t].junctionAt.x)) + "," +
                   std::to_string(static_cast<long>(sec[t].junctionAt.y)) + at + " (" + Shown(*prev) + ")";
    }
    // A route made while driving: its first manoeuvre shown.
    if (s.generation > 0 && s.turn && !firstSeen.count(s.generation)) {
      firstSeen.insert(s.generation);
      if (!(s.mark == Screen::kUTurnPicture && s.tip < 1.0)) {
        const double margin = s.tip - StoppingDistance(sec[t].speed);
        if (margin < m.firstMargin) {
          m.firstMargin = margin;
          first = Shown(s) + at + " at " + std::to_string(static_cast<int>(std::lround(sec[t].speed * 3.6))) +
                  " km/h, stopping in " + std::to_string(static_cast<int>(StoppingDistance(sec[t].speed))) +
                  " m";
        }
      }
    }
    // The arrival time from one second to the next.
    if (prev && s.fix && s.timeToGo >= 0 && prev->timeToGo >= 0) {
      const int moved = std::abs(s.timeToGo + 1 - prev->timeToGo);
      if (moved > m.arrivalJump) {
        m.arrivalJump = moved;
        jump = std::to_string(prev->timeToGo) + " s to go, then " + std::to_string(s.timeToGo) + " s" + at;
      }
    }
  }

  if (!m.notRun.empty()) return m;
  // The rules.
  auto fault = [&](Rule rule, double value, const std::string& text) {
    m.faults.push_back(Fault{rule, value, text});
  };
  if (!rec.arrived)
    fault(Rule::Arrival, 1e9, "no arrival");
  else if (rec.arrivalOff > kArrivalReach)
    fault(Rule::Arrival, rec.arrivalOff,
          "arrival " + std::to_string(static_cast<int>(rec.arrivalOff)) + " m from the destination");
  // On his own way: not following, or made to drive a stretch by himself.
  const bool ownWay = rec.driver != Driver::Follow || OwnStretch(rec.site.kind);
  for (size_t k = 0; k < m.deviations.size(); ++k) {
    const DeviationMeasures& d = m.deviations[k];
    const std::string at = m.deviations.size() > 1 ? " (deviation " + std::to_string(k + 1) + ")" : "";
    if (d.sign < 0) fault(Rule::Sign, 1, "the route left is never said" + at);
    if (d.bareRun > kBareRun)
      fault(Rule::BareRun, d.bareRun,
            Count(d.bareRun, "s") + " in a row moving without a manoeuvre and distance" + at);
    if (d.bareTotal > kBarePerDeviation)
      fault(Rule::BareTotal, d.bareTotal,
            Count(d.bareTotal, "s") + " moving without a manoeuvre and distance" + at);
    if (!ownWay && d.routes != 1)
      fault(Rule::RoutesFollow, d.routes, Count(d.routes, "routes") + " made (one wanted)" + at);
    const int allowed = 1 + static_cast<int>(std::floor(d.ownMetres / kIgnorePer));
    if (ownWay && d.routes > allowed)
      fault(Rule::RoutesOwn, d.routes - allowed,
            Count(d.routes, "routes") + " made over " + std::to_string(static_cast<int>(d.ownMetres)) +
                " m driven on (at most " + std::to_string(allowed) + ")" + at);
    if (d.old > 0) fault(Rule::OldRoute, d.old, "the route left shown again " + Count(d.old, "s") + at);
  }
  if (m.promptsElse > 0)
    fault(Rule::PromptManoeuvre, m.promptsElse,
          Count(m.promptsElse, "prompts") + " naming another manoeuvre, first " + promptElse);
  if (m.promptsBand > 0)
    fault(Rule::PromptBand, m.promptsBand,
          Count(m.promptsBand, "prompts") + " at another distance, first " + promptBand);
  if (m.awayRun > kAwaySeconds)
    fault(Rule::DrawAway, m.awayRun, Count(m.awayRun, "s") + " drawing away " + away);
  if (m.uTurnJunctions > 0)
    fault(Rule::UTurnJunction, m.uTurnJunctions,
          Count(m.uTurnJunctions, "junctions") + " passed under a U-turn without a new route, first " +
              junction);
  if (m.firstMargin < 0) fault(Rule::FirstTooClose, -m.firstMargin, "a first manoeuvre too close: " + first);
  if (m.arrivalJump > kArrivalJump)
    fault(Rule::ArrivalJump, m.arrivalJump,
          "the arrival time moved " + Count(m.arrivalJump, "s") + ": " + jump);
  return m;
}

}  // namespace drivematrix

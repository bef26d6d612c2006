/*
 * NaviRun.h — the road navigator of one drive, over the real engine and
 * map set, and what the navigation page's header shows after each fix.
 *
 * The navigator (CRoadNavi) gets every fix on this thread, the GUI thread.
 * A route calculation is handed over in the second its fix asked it, the
 * drive's clock standing meanwhile (Pace{}): in the program the page shows
 * the route at its next tick, within half a second of that fix, and the
 * calculation with its hand-over takes a few milliseconds
 * (docs/DRIVE-MATRIX.md).  Each one is timed on the steady clock, from the
 * fix that asked it to its route handled (LongestCalculation).  With a time
 * drawn for each (Pace{1, 4}, the model of a slow device this matrix had
 * first), the drive's seconds go on and their fixes reach the navigator
 * while it runs, and its completion is handed over only once that time has
 * passed, before that second's fix.
 *
 * The header, as the navigation page shows it:
 * - the turn cell: the manoeuvre's picture and its distance, while the
 *   navigator runs and has a turn mark of a picture (0 to 12), the distance
 *   written as the cell writes it (CNaviInfoItem::TurnDistance, in the
 *   language's unit);
 * - the status line, set by each state the navigator tells as the
 *   navigation session sets it (CNaviSession::SetStatusText): "off the
 *   route", "no road near", "calculating", "arrived"; none on the route.
 *   The header asks to turn round only as a route's U-turn, its picture
 *   with its distance;
 * - the time to go the page's arrival time is made of, kept as the
 *   navigation session keeps it (CTimeToGo, the one the session calls);
 * - the prompts spoken in the second, as the navigator hands them to the
 *   speech stand-in (PromptTap).
 *
 * Routes: every route installed gets the next generation number (0 the
 * first); a route taken up again keeps its own.  Their shapes are kept
 * (RouteShape) after the engine has let them go.
 *
 * Threads: the thread that made it, which must pump its messages only
 * here.  One run at a time per process: the navigator's route manager and
 * state are the process's.
 */
#ifndef TOOLS_DRIVEMATRIX_NAVIRUN_H
#define TOOLS_DRIVEMATRIX_NAVIRUN_H

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CTimeToGo.h"
#include "DriveKind.h"
#include "GPSInfo.h"
#include "Geometry.h"
#include "IObserver.h"
#include "PromptTap.h"
#include "RoadGraph.h"
#include "RouteShape.h"

class CRoadNavi;

namespace drivematrix {

// What the header shows after a second.
struct Screen {
  enum Status { kNone, kOffRoute, kNoRoad, kCalculating, kOffCourse, kFailed, kArrived, kOther };
  // The guidance's turn picture of a U-turn.
  static constexpr int kUTurnPicture = 9;
  int status = kNone;
  bool fix = false;        // the receiver gave a fix this second
  bool turn = false;       // the turn cell shows a picture and a distance
  int mark = -1;           // the turn picture
  double tip = -1;         // the turn cell's metres (−1 without a picture)
  std::wstring distance;   // the turn cell's distance text
  std::wstring words;      // the manoeuvre's words
  int generation = -1;     // the route current after the second (−1 none)
  int routes = 0;          // calculations started in the second
  bool arrived = false;    // arrival told in the second
  std::vector<int> codes;  // states told in the second, in order
  std::vector<std::wstring> spoken;  // prompts spoken in the second, in order
  int timeToGo = -1;                 // seconds to the destination the arrival time shows (−1 none)
  double speed = 0;                  // the speed cell, m/s
  // A state a driver reads as the route left: off the route, no road
  // near, calculating, off course.
  bool OffSign() const {
    return status == kOffRoute || status == kNoRoad || status == kCalculating || status == kOffCourse;
  }
  // The header asks to turn round: the U-turn's picture (with its distance).
  bool UTurn() const { return turn && mark == kUTurnPicture; }
};

// How long route calculations take: a whole number of seconds drawn
// from least to most for each (0 and 0: shown in the second asked).
struct Pace {
  int least = 0, most = 0;
  uint32_t seed = 0;
};

class NaviRun : public IObserver {
 public:
  NaviRun(const RoadGraph& graph, const Language& language, const Pace& pace = Pace());
  ~NaviRun();
  NaviRun(const NaviRun&) = delete;
  NaviRun& operator=(const NaviRun&) = delete;

  /* Routes from `start` to `dest` (map units) and waits for the route;
   * false with `error` when it is not guided. */
  bool Start(const Pt& start, const Pt& dest, std::string& error);
  /* Second `t` of the drive with its fix (null: the receiver gave none);
   * what the header shows after it.  `error` is set when a route
   * calculation did not end within the route manager's waits. */
  Screen Feed(int t, const GPSInfo* fix, std::string& error);
  /* The route of a generation. */
  const RouteShape& Route(int generation) const { return routes_.at(generation); }
  int Generations() const { return static_cast<int>(routes_.size()); }
  CRoadNavi& Navi() { return *navi_; }
  /* The longest a route calculation handed over in the second it was asked
   * took, in milliseconds of the steady clock, from the fix that asked it
   * to its route handled, over every run of the process. */
  static double LongestCalculation();

  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

 private:
  bool WaitForRoute();
  void ReadScreen(Screen& screen, bool calculated);
  void UpdateTimeToGo();

  // First: it stands in for the engine's port while the navigator lives.
  PromptTap tap_;
  const RoadGraph& graph_;
  Pace pace_;
  std::mt19937 paceDraws_;
  int readyAt_ = -1;  // the second the running calculation is handed over (−1 none)
  CTimeToGo timeToGo_;
  std::unique_ptr<CRoadNavi> navi_;
  std::vector<RouteShape> routes_;
  std::map<const void*, int> live_;  // installed route feature → generation
  const void* current_ = nullptr;
  int generation_ = -1;
  int status_ = Screen::kNone;
  std::vector<int> codes_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_NAVIRUN_H

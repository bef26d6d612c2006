/*
 * NaviRun.h — the road navigator of one drive, over the real engine and
 * map set, and what the navigation page's header shows after each fix.
 *
 * The navigator (CRoadNavi) gets every fix on this thread, the GUI thread:
 * a fix that starts a route calculation is answered as the device answers
 * it, the worker's completion pumped in before the next fix (the drive's
 * clock stands meanwhile, as in the drive tests).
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
 *   with its distance.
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

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DriveKind.h"
#include "GPSInfo.h"
#include "Geometry.h"
#include "IObserver.h"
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
  bool turn = false;       // the turn cell shows a picture and a distance
  int mark = -1;           // the turn picture
  std::wstring distance;   // the turn cell's distance text
  std::wstring words;      // the manoeuvre's words
  int generation = -1;     // the route current after the second (−1 none)
  int routes = 0;          // calculations started in the second
  bool arrived = false;    // arrival told in the second
  std::vector<int> codes;  // states told in the second, in order
  // A state a driver reads as the route left: off the route, no road
  // near, calculating, off course.
  bool OffSign() const {
    return status == kOffRoute || status == kNoRoad || status == kCalculating || status == kOffCourse;
  }
  // The header asks to turn round: the U-turn's picture (with its distance).
  bool UTurn() const { return turn && mark == kUTurnPicture; }
};

class NaviRun : public IObserver {
 public:
  NaviRun(const RoadGraph& graph, const Language& language);
  ~NaviRun();
  NaviRun(const NaviRun&) = delete;
  NaviRun& operator=(const NaviRun&) = delete;

  /* Routes from `start` to `dest` (map units) and waits for the route;
   * false with `error` when it is not guided. */
  bool Start(const Pt& start, const Pt& dest, std::string& error);
  /* One fix; what the header shows after it.  `error` is set when a route
   * calculation did not end within the route manager's waits. */
  Screen Feed(const GPSInfo& fix, std::string& error);
  /* The route of a generation. */
  const RouteShape& Route(int generation) const { return routes_.at(generation); }
  int Generations() const { return static_cast<int>(routes_.size()); }
  CRoadNavi& Navi() { return *navi_; }

  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

 private:
  bool WaitForRoute();
  void ReadScreen(Screen& screen, bool calculated);

  const RoadGraph& graph_;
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

/*
 * RoadEnginePort.h — everything road navigation asks of the engine and of
 * the two map views, gathered behind one interface: the route features of
 * the user map, the route calculation (engine tool 1), the matcher (tool
 * 2), the guidance (tool 4) with its snapshot, the navigation lock, the
 * views' route and navigation mode, and the speech stand-in.
 *
 * The route manager and the road navigator reach the engine only through
 * the installed port, so tests replace it with a fake whose calculation
 * they hold and whose matcher answers what the test says.  The default
 * port talks to the real engine and views; SetRoadEnginePort(nullptr)
 * restores it.
 *
 * Ownership: route features are made and deleted through the port.  The
 * port remembers the network route it last installed on the matcher and
 * the guidance; deleting that route's feature first uninstalls it under
 * the navigation lock, so no fix ever sees a deleted route.
 *
 * Threads: CanCalculate, PrepareCalculation, CalcRoute,
 * ReleaseRoadCopy and InstallCalculated run on the route worker; CalcStop
 * on any thread; the rest on the GUI thread.  NavLock/NavUnlock is the
 * engine's recursive navigation lock.
 */
#ifndef NAVIGATION_ROADENGINEPORT_H
#define NAVIGATION_ROADENGINEPORT_H

#include <cstdint>

#include "sde/GeoTypes.h"
#include "sde/GuideInfo.h"
#include "sde/IGIS_Tool.h"
#include "sde/RouteTypes.h"

namespace sde {
class CGIS_FeatureRoute;
class CGIS_NetworkRoute;
class CRutObject;
}  // namespace sde

struct tag_ST_WAYPOINT;

class IRoadEnginePort {
 public:
  virtual ~IRoadEnginePort() = default;

  // ---- Route features and the route calculation
  /* The engine controller and the routing tool exist. */
  virtual bool HasRouting() = 0;
  /* A new route feature with that id and its network route; null when
   * the user map or the routing tool is missing or the feature could not
   * be made. */
  virtual sde::CGIS_FeatureRoute* CreateRouteFeature(int id) = 0;
  /* Appends an engine way point for the record; false when it could not
   * be made. */
  virtual bool AddWayPoint(sde::CGIS_FeatureRoute* route, const tag_ST_WAYPOINT& wp) = 0;
  /* Deletes a feature (uninstalling its network route first when it is
   * the installed one); false, and nothing deleted, without the user map. */
  virtual bool DeleteRouteFeature(sde::CGIS_FeatureRoute* route) = 0;
  /* The calculation's progress value; 0 without path settings. */
  virtual int CalcProgress() = 0;

  /* Worker step 2: controller, guidance, routing and matching tools and
   * the route's network route exist. */
  virtual bool CanCalculate(sde::CGIS_FeatureRoute* route) = 0;
  /* Worker step 3: preference and the vehicle's road on the path
   * settings, which go to the route; the route becomes the routing
   * tool's current route.  Returns the road copy (may be null). */
  virtual sde::CRutObject* PrepareCalculation(sde::CGIS_FeatureRoute* route,
                                              sde::tagENROUTEPREFERENCE preference) = 0;
  virtual void ReleaseRoadCopy(sde::CRutObject* road) = 0;
  /* The whole-route calculation (mode 0); nonzero on success. */
  virtual int CalcRoute(sde::EnSysErrorCode& error) = 0;
  virtual void CalcStop() = 0;
  /* Worker step 7; the caller holds the navigation lock: the route goes
   * to the matcher, its state becomes 1, the guidance takes it and
   * prepares. */
  virtual void InstallCalculated(sde::CGIS_FeatureRoute* route) = 0;

  virtual void NavLock() = 0;
  virtual void NavUnlock() = 0;

  // ---- Guidance and matching (GUI thread)
  virtual bool HasGuidance() = 0;
  virtual bool HasMatcher() = 0;
  /* Path points of the route's active path; 0 without a path. */
  virtual int PathPointCount(sde::CGIS_FeatureRoute* route) = 0;
  /* The route's summary: its length in metres, and the part of it on
   * roads of class 0 and 1; false without a path. */
  virtual bool PathLength(sde::CGIS_FeatureRoute* route, double& metres, double& mainMetres) {
    (void)route;
    (void)metres;
    (void)mainMetres;
    return false;
  }
  /* The way the route goes on from where the vehicle was last placed on
   * it (its start before that): that path point and the first one at least
   * `metres` along from it (or the last); false without a path. */
  virtual bool WayAhead(sde::CGIS_FeatureRoute* route, double metres, sde::ST_GEO_PTXY& from,
                        sde::ST_GEO_PTXY& to) {
    (void)route;
    (void)metres;
    (void)from;
    (void)to;
    return false;
  }
  /* Whether the route's road where the vehicle was last placed on it is a
   * roundabout, or one the route left at most `metres` before that place
   * (the vehicle just passed its exit); false without a path. */
  virtual bool OnRoundabout(sde::CGIS_FeatureRoute* route, double metres) {
    (void)route;
    (void)metres;
    return false;
  }
  /* Where the vehicle at `at` (map units), moving on the bearing `course`
   * (degrees), lies on the route's path: 1 when a path segment passes
   * within `reach` metres of `at` along the course (within 30 degrees), −1
   * when one passes there against it, with `segment` (the segment runs from
   * that path point to the next) and the foot of `at` on it; 0 when none
   * does or the route has no path.  kOnPathReach for a matched position,
   * kFixReach for a fix (the receiver's noise). */
  static constexpr double kOnPathReach = 5.0, kFixReach = 20.0;
  virtual int PlaceOnPath(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& at, double course, double reach,
                          int& segment, sde::ST_GEO_PTXY& foot) {
    (void)route;
    (void)at;
    (void)course;
    (void)reach;
    (void)segment;
    (void)foot;
    return 0;
  }
  /* Guidance again on a route the vehicle drives on once more, placed on
   * its path segment `segment` at `at`; the matcher keeps what it knows of
   * the roads.  The caller holds the navigation lock. */
  virtual void ResumeGuidance(sde::CGIS_FeatureRoute* route, int segment, const sde::ST_GEO_PTXY& at) {
    (void)route;
    (void)segment;
    (void)at;
  }
  /* Guidance prepared for real navigation on the route (match mode 2). */
  virtual void StartGuidance(sde::CGIS_FeatureRoute* route) = 0;
  virtual void ClearNavMatchState(int mode) = 0;
  /* tagENMATCHROAD of the fix; matched and course are updated. */
  virtual int MatchRoad(const sde::ST_GEO_PTXY& fix, sde::ST_GEO_PTXY& matched, double speed, double& course,
                        int64_t time, double altitude, float hdop) = 0;
  /* After a MatchRoad that matched nothing: whether a road lies under the
   * fix all the same (the matcher could not confirm it yet, as on the
   * first fixes after a route was installed); under the navigation lock. */
  virtual bool RoadUnderFix() = 0;
  /* The next route calculation sets out from `at` (the fix) on the bearing
   * `course` (degrees): along or against the vehicle's road where that runs
   * along the course there, rather than the way the matcher last had it
   * drive (a driver's U-turn the matcher has not taken up yet), and
   * otherwise on the road there that runs along it (the matcher still
   * holds the vehicle on a road it turned off).  `turnRound`: on a two-way
   * road the route may set out back the way the vehicle came, turning round
   * where it is, at the cost of a U-turn in the middle of a road
   * (sde::kUTurnNow).  `reach`: metres the vehicle covers before it
   * can stop for a turn of the route; no turn at a node nearer is asked
   * (on a roundabout's ring no exit), the route goes on to the next. */
  virtual void SetStartCourse(const sde::ST_GEO_PTXY& at, double course, bool turnRound, double reach) {
    (void)at;
    (void)course;
    (void)turnRound;
    (void)reach;
  }
  /* The road the matcher has the vehicle on (its id; 0 for none), and how
   * many roads meet at the node two such roads share (0: none shared): a
   * junction passed, where 3 or more do. */
  virtual uint32_t MatchedRoad() { return 0; }
  virtual int RoadsMeeting(uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
    return 0;
  }
  /* The words of a route's U-turn `metres` ahead ("now" where the vehicle
   * is), in the prompt language and unit set now; null without them.  The
   * text lasts until the next call. */
  virtual const wchar_t* UTurnWords(int metres) {
    (void)metres;
    return nullptr;
  }
  /* The next route calculation is for a driver who left the last `count`
   * routes unfollowed (drove past a U-turn, turned off before any of a
   * route's manoeuvres): every U-turn costs more for each, and with any
   * the first minute keeps to the way he drives (RoadCost.h).  0: a route
   * as any made while driving. */
  virtual void SetRoutesUnfollowed(int count) { (void)count; }
  /* Refreshes the snapshot for the matched position. */
  virtual void CalGuideInfo(const sde::ST_GEO_PTXY& matched) = 0;
  /* Refreshes the snapshot for the start of the route just installed, as
   * for a vehicle there before any fix was matched on it; false when no
   * snapshot was made.  Under the navigation lock. */
  virtual bool CalGuideInfoAtStart() { return false; }
  /* The guidance makes its start prompt again at the next CalGuideInfo,
   * from the position matched then. */
  virtual void KeepStartPromptDue() {}
  /* The snapshot, or null; read under the navigation lock. */
  virtual const sde::ST_Guide_Info* GuideInfo() = 0;
  virtual int GetOtherMatchRut(sde::CRutObject* roads[3], int& count) = 0;
  virtual int ChangeRutReMatch(sde::CRutObject* road, sde::ST_GEO_PTXY& position, double& course) = 0;
  /* The road's name, code page 936, or null. */
  virtual const char* RoadAnnotation(sde::CRutObject* road) = 0;

  // ---- Map views and speech (GUI thread)
  /* Both views draw the route (null: none). */
  virtual void ShowRoute(sde::CGIS_FeatureRoute* route) = 0;
  virtual void SetViewsNavMode(int on) = 0;
  /* Both views: no route, no turn, navigation mode off, redrawn. */
  virtual void ClearViews() = 0;
  virtual void Speak(const wchar_t* text) = 0;
};

/* The installed port (the engine's unless a test installed another). */
IRoadEnginePort* RoadEnginePort();
/* Null restores the engine's port. */
void SetRoadEnginePort(IRoadEnginePort* port);

#endif  // NAVIGATION_ROADENGINEPORT_H

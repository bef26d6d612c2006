/*
 * INaviSession.h — what the shell reads of the navigation session: its
 * state and the values the navigation panel, the data fields and the
 * page cycle show.  The navigation logic installs its session at start-up
 * (CBaseWnd::SetNaviSession); until then, and in tests that install none,
 * this base answers as a device that never navigates: state 0, no value
 * valid, empty names, and the hub's own speed.
 *
 * Units: metres, m/s, degrees (clockwise from north), seconds.  A value
 * getter returns false when the navigator's record of it is not valid.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_INAVISESSION_H
#define PROGRAM_SHELL_INAVISESSION_H

#include <memory>
#include <string>

#include "CGeoLine.h"

class INaviSession {
 public:
  virtual ~INaviSession() = default;

  /* 1 while a navigation runs (the panel's layout), else 0. */
  virtual int GetState() { return 0; }
  /* A navigation has been started. */
  virtual bool IsStarted() { return false; }
  /* The navigator's speed while navigating, else the hub's. */
  virtual double GetSpeed();
  virtual double GetCourse() { return 0; }
  virtual bool GetTargetDistance(double& metres) { return (void)metres, false; }
  virtual bool GetTotalDistance(double& metres) { return (void)metres, false; }
  /* Road navigation: metres still to drive along the route. */
  virtual bool GetRouteToGo(double& metres) { return (void)metres, false; }
  virtual bool GetStartDistance(double& metres) { return (void)metres, false; }
  /* Signed: positive right of the course, negative left. */
  virtual bool GetOffCourse(double& metres) { return (void)metres, false; }
  /* Signed: positive to the right. */
  virtual bool GetTurnAngle(double& degrees) { return (void)degrees, false; }
  virtual bool GetTargetBearing(double& degrees) { return (void)degrees, false; }
  /* Seconds still to go to the destination. */
  virtual bool GetArrivalTime(int& seconds) { return (void)seconds, false; }
  /* The next turn's type 0-12, -1 for none. */
  virtual int GetTurnType() { return -1; }
  /* Distance to the next turn. */
  virtual double GetTipDis() { return 0; }
  virtual std::wstring GetTipStr() { return {}; }
  virtual std::wstring GetCurName() { return {}; }
  virtual std::wstring GetDestName() { return {}; }
  virtual std::wstring GetCurDesName() { return {}; }
  /* The started navigation's destination kind (1 waypoint, 2 route,
   * 3 track); 0 without one. */
  virtual int GetDestKind() { return 0; }
  /* The navigator of the started navigation (2: straight line). */
  virtual int GetNaviType() { return 0; }
  /* Calculates the started navigation again from the position. */
  virtual void Restart() {}

  /* ---- Starting a navigation from the user-point screens: destination
   * id and kind (1 waypoint, 2 route, 3 track), a new navigator to a point
   * (WGS 84 degrees) with its name, and the start.  The base starts
   * nothing: NaviToPoint and Start answer false. */
  virtual void SetDestId(int id) { (void)id; }
  virtual void SetDestKind(int kind) { (void)kind; }
  virtual bool NaviToPoint(double latitude, double longitude, const std::wstring& name) {
    return (void)latitude, (void)longitude, (void)name, false;
  }
  virtual bool Start() { return false; }
  /* Ends the running navigation (the compass screen's menu). */
  virtual void Stop() {}
  /* A new navigator along route (the session keeps it), from point start
   * (−1: the navigator chooses).  The base starts nothing: false. */
  virtual bool NaviToRoute(std::unique_ptr<CRoute> route, int start) { return (void)route, (void)start, false; }
  /* The route point navigated to, −1 without a route navigation. */
  virtual int GetNaviTo() { return -1; }
  /* Moves the route navigation's target to point index (wrapping past
   * either end). */
  virtual void SkipToRoutePoint(int index) { (void)index; }
};

/* A navigation session that can also follow a line of points straight
 * (the track navigations). */
class ILineNaviSession {
 public:
  virtual ~ILineNaviSession() = default;
  /* A straight-line navigator to one point (WGS 84 degrees). */
  virtual bool NaviToPointLine(double latitude, double longitude, const std::wstring& name) = 0;
  /* A straight-line navigator along the line's points; the session takes
   * the line. */
  virtual bool NaviToRouteLine(std::unique_ptr<CGeoLine> line) = 0;
};

#endif  // PROGRAM_SHELL_INAVISESSION_H

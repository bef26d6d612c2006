/*
 * CLineNavi.h — straight-line navigation: to one point, or along the points
 * of a line (a saved route or a track line) one after the other, by direct
 * bearing and distance, without the road network.
 *
 * Callers: the program's navigation controller creates it, sets the
 * destination, attaches itself, starts it and feeds it every fix.  Each
 * handled fix with a position notifies exactly one code (1, 2, 3, 4 or 6);
 * Start notifies 0 and Stop 5.  The destination overlay (the two lines on
 * the map views) is created here and attached as the first observer.
 *
 * Settings: the arrive distance (Alarm/ClosetoDis) and the depart distance
 * (Alarm/YawDis), metres, read once by the constructor.
 *
 * Units: map points in 1e-5 degree; metres, m/s, seconds, degrees.
 *
 * Threads: GUI thread only.
 */
#ifndef NAVIGATION_CLINENAVI_H
#define NAVIGATION_CLINENAVI_H

#include "INavigation.h"

class CArriveChecker;
class CDepartChecker;
class CPassChecker;
class CNaviLeg;
class CLineNaviOverlay;

class CLineNavi : public INavigation {
 public:
  CLineNavi();
  ~CLineNavi() override;

  /* Nothing for a line of fewer than 2 points (the previous destination
   * stays).  index −1: the end point of the leg nearest to start
   * (CalulateNearPart); any other index outside the line: 0.  Sets the
   * destination type to a line; neither starts nor notifies. */
  void SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) override;
  /* name may be null.  Sets the destination type to a point; neither starts
   * nor notifies. */
  void SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest, const wchar_t* name) override;
  /* Resets the values; without a destination, with fix mode 1 or with a
   * position outside ±90° / ±180° (or not a number) nothing more.
   * Otherwise computes the values, stores the code as the state and
   * notifies it. */
  void HandleData(const GPSInfo& fix) override;
  /* State 5 until the next handled fix; nothing notified. */
  void Pause() override;
  /* Drops the destination (AidStop) and notifies 5. */
  void Stop() override;
  /* State 0, start time now (local), notifies 0. */
  void Start() override;
  /* Nonzero with a destination whose state is not 5. */
  int isStart() override;
  /* −2 without a destination, −1 for a point, the target index of a line. */
  int GetNaviTo() override;
  /* Null without a destination; else the destination's or target point's
   * name (null for a point without one). */
  const wchar_t* GetCurDesName() override;
  /* Along a line: the distance to the target plus the legs after it, as
   * the last handled fix left it; false for a point destination (there is
   * no route) and before a fix was handled. */
  bool GetRouteToGo(double& metres) override;

  /* The target in map units (as doubles): 1, or 0 without a destination
   * (nothing written). */
  int GetNaviTo(double* x, double* y);

  void SetArriveDistance(double metres);
  double GetArriveDistance() const;
  void SetDepartDistance(double metres);
  double GetDepartDistance() const;

  /* Deletes the destination and resets the values; nothing notified. */
  void AidStop();

  /* The index (from first, at least 1) of the end point of the leg of the
   * line nearest to (x, y), by planar distance in map units computed in
   * single precision; ties go to the earlier leg.  1 for lines of fewer
   * than 3 points. */
  static int CalulateNearPart(double x, double y, CGeoLine* line, int first = 1);

  /* Shows (nonzero) or hides (0) the destination overlay in both map views;
   * nothing before any straight-line navigator has made the overlay. */
  static void SetUserDataVisalbe(int visible);

  /* The overlay (for the views' tests). */
  CLineNaviOverlay* GetOverlay() const { return m_overlay; }

 private:
  CLineNaviOverlay* m_overlay;
  CNaviLeg* m_leg;
  CArriveChecker* m_arrive;
  CPassChecker* m_pass;
  CDepartChecker* m_depart;
};

#endif  // NAVIGATION_CLINENAVI_H

/*
 * CGeoLine.h — ordered lists of user points that are at the same time engine
 * line features (CGeoLine), and saved routes, whose points are waypoints
 * (CRoute).
 *
 * Callers: the route store and manager, the GPX export, the user-data
 * layers, the straight-line navigation and the route, track and
 * area-measurement screens.
 *
 * Invariants:
 *   1. The engine point array holds, at each index, the map point that the
 *      point at the same index of the list had when it was inserted or last
 *      written through the line; every operation but SetPointList changes
 *      both together.
 *   2. A line owns the points it holds: a point passed to Insert is taken
 *      over (not copied) and deleted through its virtual destructor when it
 *      is removed, when the line is cleared and when the line goes.
 *
 * Units: map points in 1e-5 degree; lengths in metres and areas in square
 * metres from the waypoints' stored degrees.
 *
 * Threads: GUI thread; nothing is locked.
 */
#ifndef NAVIGATION_CGEOLINE_H
#define NAVIGATION_CGEOLINE_H

#include <vector>

#include "CGeoPt.h"
#include "CWayPt.h"
#include "TFields.h"
#include "sde/CGIS_BaseFea.h"

class CGeoLine : public sde::CGIS_BaseFeaDLine, public CFieldSet {
 public:
  CGeoLine();
  ~CGeoLine() override;
  /* A bare line is never copied; routes are (CRoute). */
  CGeoLine(const CGeoLine&) = delete;
  /* Clears this line, appends a CGeoPt copy of every source point in order
   * (derived kinds arrive as plain points; none when the engine heap cannot
   * hold them all), then copies id, name and description; not the fields. */
  CGeoLine& operator=(const CGeoLine& other);

  /* Places pt before the point at index when 0 <= index < count, else
   * appends it; the line takes the point over.  1 on success; 0 when the
   * engine array cannot grow (the point is then deleted). */
  int Insert(CGeoPt* pt, int index);
  /* Appends count points, the i-th made by make(i) (a std::unique_ptr to a
   * CGeoPt or a kind of it, made with sde::HeapMake: null when the engine
   * heap refuses).  All or none: false when a point is refused or the
   * engine array cannot grow, and the line then holds what it held before,
   * so a part never passes for the whole line. */
  template <class Make>
  bool AppendEach(size_t count, Make&& make);
  /* Deletes the point at index (0..count−1); other indexes change nothing.
   * Always −1. */
  int Remove(int index);
  /* Exchanges two different points in 0..count−1: 0; otherwise −1. */
  int Swap(int i, int j);
  void Reverse();
  /* Deletes every point and empties the engine array. */
  void ClearPts();
  /* Deletes the points from index count on; a shorter line is unchanged. */
  void TrimTo(size_t count);

  int GetGeoPtCount() const { return static_cast<int>(m_points.size()); }
  /* index in 0..count−1. */
  CGeoPt* GetGeoPt(int index) { return m_points[static_cast<size_t>(index)]; }
  int GetGeoPtID(int index) { return m_points[static_cast<size_t>(index)]->GetId(); }

  /* Gives target a copy of the engine point array (when there is a point),
   * then id, name and description. */
  void CloneDline(sde::CGIS_BaseFeaDLine* target);

 protected:
  std::vector<CGeoPt*> m_points;
};

template <class Make>
bool CGeoLine::AppendEach(size_t count, Make&& make) {
  const size_t before = m_points.size();
  for (size_t i = 0; i < count; ++i) {
    auto pt = make(i);
    if (!pt || !Insert(pt.release(), -1)) {
      TrimTo(before);
      return false;
    }
  }
  return true;
}

/* Whether a name or description set from wanted came through: the engine
 * heap may refuse its buffer and leave it empty (sde/MSetString.h). */
bool TextHeld(const wchar_t* held, const wchar_t* wanted);

class CRoute : public CGeoLine {
 public:
  /* Id −1, name "Route", not navigated. */
  CRoute();
  ~CRoute() override;
  /* An empty route followed by assignment. */
  CRoute(const CRoute& other);
  /* CopyFrom, its result left to GetWptCount. */
  CRoute& operator=(const CRoute& other);
  /* Clears this route, appends a CWayPt copy of every source waypoint in
   * order, then copies id, name, description, the navigation flag and the
   * count of lost points.
   * True when the copy is whole; false, with no waypoints left, when the
   * engine heap refused a waypoint or the text of its name or of the
   * route's name (a name it refuses reads as empty: stored back, it would
   * rename the route). */
  [[nodiscard]] bool CopyFrom(const CRoute& other);

  sde::tagENGEOOBJECTTYPE GetFeatureType() const override { return sde::EN_GEOOBJ_LINE; }

  int GetWptCount() const { return GetGeoPtCount(); }
  /* Null / −1 when index is not below the count. */
  CWayPt* GetWpt(unsigned index) const;
  int GetWptID(unsigned index) const;
  int Insert(CWayPt* wpt, int index) { return CGeoLine::Insert(wpt, index); }
  int Remove(int index) { return CGeoLine::Remove(index); }
  /* Assigns every waypoint with w's id from w and moves its engine point to
   * w's map point.  1. */
  int UpdateWptByID(CWayPt* w);
  /* Removes every waypoint with that id; a route named automatically after
   * its end points (CRouteMgr::IsNameAnalyzed) takes the name of its new
   * ones while it keeps a point. */
  void RemoveWptsByID(int id);

  /* Sum of the great-circle distances between consecutive waypoints on the
   * sphere on which one arc-minute is 1852 m; 0 below two waypoints.  Metres. */
  double CalRouteLength() const;
  /* Area of the polygon the waypoints outline (closed back to the first)
   * on the engine's one sphere and rule for rings (sde/RingArea.h: date
   * line crossed the shorter way, a ring round a pole the smaller part), as
   * the area screen and the track statistics measure; 0 below
   * three waypoints.  Square metres, never negative. */
  double CalRouteArea() const;

  int IsNaviOn() const { return m_naviOn; }
  void SetNaviOn(int on) { m_naviOn = on; }

  /* Stored points of the route whose waypoint is lost (a damaged file's
   * rows that could not be read): they have no position, so they are not
   * among the points drawn, measured or navigated to; the store keeps
   * them while this count does, and the route screens show them as lost. */
  int GetLostPts() const { return m_lostPts; }
  void SetLostPts(int count) { m_lostPts = count; }

 private:
  int m_naviOn;
  int m_lostPts = 0;
};

#endif  // NAVIGATION_CGEOLINE_H

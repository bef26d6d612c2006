/*
 * CAreaPolygon.h — one measured area: the collected points, the running
 * path length, the enclosed area, the extent, and the features that show it
 * on the area map (outline, rubber-band edge, closing edge, start marker);
 * CAreaCollectMethod, which decides which offered fixes become points.
 *
 * Callers: the area map overlay (live collection), the area record stores
 * (a record loaded from "User.data" or a KML file goes through the same
 * AddPoint, so length, area and extent are computed as for a measurement).
 *
 * Units and encodings:
 *   - collected points: longitude, latitude (degrees, east and north
 *     positive) and altitude (metres), each an IEEE single-precision float,
 *     12 bytes a point in that order: the stored record's layout, which
 *     keeps a point to about 0.4 m of latitude and 0.07 m of longitude at
 *     47° N, 9° E, but beyond ±128° of longitude to only 1.1 m (a plot of
 *     a few metres reloaded from it measures up to a quarter more or less,
 *     one on the date line may fold to nothing; a reopened record shows
 *     the figures it was saved with, KeepSavedFigures);
 *   - length in metres (great circle on the sphere of 1852 m per
 *     arc-minute), area in square metres on the engine's one sphere for
 *     rings (sde/RingArea.h: date line crossed the shorter way, an edge of
 *     exactly 180° as the map draws it, a ring round a pole the smaller
 *     part), both from the offered positions in double precision, never
 *     from the rounded stored points, so a collected plot measures as the
 *     route's area and the track statistics measure the same ring;
 *   - extent in map units (1e-5 degree integers of the points' map
 *     positions).
 *
 * Invariants:
 *   1. The point list keeps every collected point; the outline (the base
 *      line) keeps the first point and then only points more than the
 *      thinning threshold (one map pixel, in metres) from its last vertex.
 *   2. Length and area are updated incrementally: adding a point costs the
 *      same at 10 points as at 50 000.
 *   3. At most kMaxPoints points are collected (CAreaCollectMethod::Offer).
 *
 * Threads: no lock.  A polygon is filled on the GUI thread, or on a store's
 * worker thread while the GUI thread waits for that worker.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREAPOLYGON_H
#define PROGRAM_MAPNAV_AREA_CAREAPOLYGON_H

#include <cstdint>
#include <vector>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CValueCallback.h"
#include "ConfigEnums.h"
#include "sde/RingArea.h"

/* One collected point, the stored point layout. */
struct ST_AREA_POINT {
  float lon;
  float lat;
  float alt;
};
static_assert(sizeof(ST_AREA_POINT) == 12, "an area point is three 32-bit floats");

/* Bounding box in map units. */
struct ST_AREA_EXTENT {
  int32_t minX;
  int32_t minY;
  int32_t maxX;
  int32_t maxY;
};

class CAreaPolygon : public CGeoLine {
 public:
  /* The most points one area holds. */
  static constexpr int kMaxPoints = 50000;
  /* The start marker's icon: icon set 130, icon 1. */
  static constexpr int kStartIcon = (130 << 16) | 1;
  /* Square metres per square degree at the equator: the rings' sphere. */
  static constexpr double kSquareMetresPerSquareDegree = sde::kRingSquareMetresPerSquareDegree;

  CAreaPolygon();
  ~CAreaPolygon() override;
  CAreaPolygon(const CAreaPolygon&) = delete;
  CAreaPolygon& operator=(const CAreaPolygon&) = delete;

  /* Empties the points, the outline and both edges; length, area, sums and
   * extent to 0; the area unit back to the setting.  The start marker stays
   * where it was until the next first point. */
  void Clear();

  /* Offers a position: pt's geographic position (GetGpsPos) and map position
   * (GetPoint) must be set.  add 1 collects it; add 0 only shows it as the
   * current position (the edges follow it and the extent grows). */
  void AddPoint(const CGeoPt& pt, int add);

  /* The stored point at index, widened to doubles; 0 (outputs untouched)
   * when index is out of 0..count−1, else 1. */
  int GetPointAt(int index, double& longitude, double& latitude, double& altitude) const;

  double GetLength() const { return m_length; }
  double GetArea() const { return m_area; }
  enUnitArea GetAreaUnit() const { return m_areaUnit; }
  /* Shows the length and area a stored record was saved with (measured on
   * its unrounded positions) in place of what its float points give; the
   * difference stays added as points are collected after it, so a record
   * reopened and continued goes on from the figures it was saved with.
   * Ignored when the figures are farther from the points' own than the
   * rounding of the points can take them (negative, not finite, 0 for
   * "not measured").  textDegrees: how far the numbers the points were read
   * from may lie from the stored floats (half the last decimal of a file),
   * beyond the floats' own step. */
  void KeepSavedFigures(double length, double area, double textDegrees = 0);
  /* Metres the farthest stored point may lie from the position it stands
   * for: half a float step of its longitude and latitude, each widened by
   * textDegrees. */
  double RoundingRadius(double textDegrees = 0) const;
  /* The first and the last collected positions as offered (longitude,
   * latitude of each); false with fewer than one point. */
  bool GetEnds(double ends[4]) const;
  /* Takes the unrounded first and last positions of a stored record in
   * place of its float end points, so that a record reopened and continued
   * measures its new edges and its new closing edge from where the record
   * truly ended (the float points' rounding would move a small plot's area
   * by up to a quarter); the length and area shown stay.  Ignored unless
   * each lies within half a float step of its stored point. */
  void KeepSavedEnds(const double ends[4]);
  /* Changes only how this polygon's area is shown and the unit a save
   * records. */
  void SetAreaUnit(enUnitArea unit) { m_areaUnit = unit; }
  int GetPtCount() const { return static_cast<int>(m_pts.size()); }
  const std::vector<ST_AREA_POINT>& GetPoints() const { return m_pts; }
  const ST_AREA_EXTENT& GetExtent() const { return m_extent; }

  CGeoLine& GetLastEdge() { return m_lastEdge; }
  CGeoLine& GetClosingEdge() { return m_closingEdge; }
  CGeoPt& GetStartMarker() { return m_startMarker; }

  /* Takes over the callback that gives the ground distance of one map pixel
   * in metres (the outline's thinning threshold); null: 1 m. */
  void SetPixelDistance(CValueCallback* callback);

 private:
  void UpdateArea(bool added, double lon, double lat);
  /* The ring of the stored points with the given ends in place of theirs. */
  void RebuildRing(double firstLon, double firstLat, double lastLon, double lastLat);
  void UpdateLength(bool added, double lon, double lat);
  void UpdateExtent(const sde::ST_GEO_PTXY& pt);
  void Widen(const sde::ST_GEO_PTXY& pt);
  double Threshold();

  CGeoLine m_lastEdge;
  CGeoLine m_closingEdge;
  CGeoPt m_startMarker;
  double m_length;
  double m_area;
  ST_AREA_EXTENT m_extent;
  double m_runLength;
  double m_firstLon, m_firstLat;    // the first collected position, unrounded
  double m_lastLon, m_lastLat;      // the last collected position, unrounded
  double m_lengthBias, m_areaBias;  // saved figures less those of the float points
  sde::CRingArea m_ring;            // the collected positions, unrounded
  enUnitArea m_areaUnit;
  std::vector<ST_AREA_POINT> m_pts;
  CValueCallback* m_pPixelDistance;
};

/* The two ways of collecting: every fix, or only fixes marked by hand. */
enum enAreaCollectMethod { AREA_METHOD_TRACK = 0, AREA_METHOD_FEATURE = 1 };

class CAreaCollectMethod {
 public:
  /* Offer's results. */
  enum { kNotTaken = 0, kTaken = 1, kFull = 2 };

  /* A new object for method 0 or 1; null for any other number. */
  static CAreaCollectMethod* Create(int method);

  int GetMethod() const { return m_method; }
  /* Offers a fix to polygon.  kFull, polygon untouched, when it already
   * holds kMaxPoints points.  Track method: collected, kTaken.  Feature
   * method: collected and kTaken when manual is 1, otherwise only shown,
   * kNotTaken. */
  int Offer(const CGeoPt& pt, CAreaPolygon& polygon, int manual);

 private:
  explicit CAreaCollectMethod(int method) : m_method(method) {}
  int m_method;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREAPOLYGON_H

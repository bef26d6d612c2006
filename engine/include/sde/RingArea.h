/*
 * RingArea.h — the area a closed ring of geographic positions encloses on a
 * sphere, the one rule for every measurer of rings (the area screen, the
 * route's area, the track statistics).
 *
 * The rule: a shoelace sum over the longitude and the sine of the latitude
 * (Lambert's equal-area cylinder), so an edge along a parallel or a
 * meridian counts exactly and the result does not depend on the vertex the
 * ring starts from.  Each edge is the shorter way between its ends, so a
 * ring across the 180° meridian is measured unwrapped, not the long way
 * round.  An edge of exactly 180° of longitude has no shorter way; it runs
 * as the map draws it, without crossing the 180° meridian, whichever end
 * it starts from.  A ring whose steps east add up to ±360° circles a pole:
 * it parts the sphere in two, and the smaller part is measured.  A ring
 * that does not circle a pole measures the part it winds round.
 *
 * Units: degrees (east and north positive) in; the area comes out in
 * square metres for a sphere given by its square metres per square degree
 * at the equator ((metres per degree)²).
 *
 * Threads: a value; no locks.
 */
#ifndef SDE_RINGAREA_H
#define SDE_RINGAREA_H

namespace sde {

/* The one sphere of every measurer of rings: 30.9220807759 m per
 * arc-second (the radius 6 378 137 m), so the area screen, the route's area
 * and the track statistics give a ring one area. */
constexpr double kRingMetresPerDegree = 30.9220807759 * 3600.0;
constexpr double kRingSquareMetresPerSquareDegree = kRingMetresPerDegree * kRingMetresPerDegree;

/* A ring's area, built vertex by vertex: each Add costs the same whatever
 * the count, so a ring that grows point by point is measured as it grows. */
class CRingArea {
 public:
  /* Forgets every vertex. */
  void Clear() { *this = CRingArea(); }
  /* Appends a vertex; the ring closes from the last vertex to the first. */
  void Add(double lon, double lat);
  int Count() const { return m_count; }
  /* The area of the ring closed back to its first vertex, in square
   * metres: positive when the measured part lies to the left of the ring
   * (counter-clockwise round it), negative to the right.  0 below two
   * vertices. */
  double SignedArea(double squareMetresPerSquareDegree) const;

 private:
  int m_count = 0;
  double m_firstLon = 0, m_firstSine = 0;
  double m_lastLon = 0, m_lastSine = 0;
  double m_east = 0;  // the last vertex's longitude unwrapped, east of the first's
  double m_sum = 0;   // Σ step east × mean sine of latitude, over the edges added
};

}  // namespace sde

#endif  // SDE_RINGAREA_H

/*
 * Geoshift.h — the platform's coordinate-transformation library.
 *
 * SpatialReference describes one coordinate system (a geographic system,
 * optionally with a datum shift to WGS 84, and optionally a projection set
 * by one of the projection setters); CGeoshift owns a source and a target
 * SpatialReference and transforms points from the one into the other.
 * Called by the map engine's wrappers (sde::MSpatialReference,
 * sde::CMGeoshift) and the program's user grids.
 *
 * What it computes itself: geographic systems set by SetGeogCS (on the
 * Greenwich meridian, in degrees) or SetWellKnownGeogCS("WGS84"), with a
 * shift set by SetTOWGS84, each projected or not by any setter but SetMC,
 * between two systems on the same datum or both tied to WGS 84 — PROJ's
 * definitions, within a millimetre and 1e-9 degree of its answers (and
 * Bonne south of the equator undone, which PROJ refuses).  For anything
 * else (other well-known systems, Miller, a datum pair PROJ relates
 * otherwise, a degenerate parameter) both systems are handed, call for
 * call, to GDAL's OGR spatial references and coordinate transformations,
 * with PROJ underneath.  GDAL is opened then only: it pulls in about a
 * hundred libraries, which stay loaded for the rest of the process (some
 * 33 MB resident).
 *
 * Units and axis order: geographic coordinates are degrees, longitude (x)
 * first, latitude (y) second, whatever the axis order of the authority
 * (traditional GIS order); projected coordinates are metres, easting
 * first; heights are metres above the ellipsoid.  Angles given to the
 * setters are degrees, false eastings and northings metres.  Names passed
 * to SetGeogCS and SetWellKnownGeogCS are ASCII.
 *
 * Results: the setters return 0 on success and the library's non-zero
 * error code otherwise (OGRErr values); a setter computed here succeeds.
 * A system whose geographic part, shift or projection was last set by a
 * failed call (UTM zone 0, a degenerate parameter the library refuses)
 * transforms no point until that part is set again successfully: what was
 * set before it is never taken for what the caller asked.
 *
 * Threads: one object is used by one thread at a time; distinct objects may
 * be used on different threads.
 */
#ifndef GEOSHIFT_GEOSHIFT_H
#define GEOSHIFT_GEOSHIFT_H

#include <functional>

#define GEOSHIFT_API __attribute__((visibility("default")))

class OGRSpatialReference;
class OGRCoordinateTransformation;

class GEOSHIFT_API SpatialReference {
 public:
  SpatialReference();
  ~SpatialReference();
  // Owns a library object: copies would share it.
  SpatialReference(const SpatialReference&) = delete;
  SpatialReference& operator=(const SpatialReference&) = delete;

  // Geographic system from its parts.  semiMajor in metres, invFlattening
  // 0 for a sphere; pmOffset the prime meridian in degrees east of
  // Greenwich; angularUnits/toRadians the angular unit (null/0: degree).
  int SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName, double semiMajor,
                double invFlattening, const char* pmName = nullptr, double pmOffset = 0.0,
                const char* angularUnits = nullptr, double toRadians = 0.0);
  // "WGS84", "WGS72", "NAD27", "NAD83", "EPSG:n" (a geographic n).
  int SetWellKnownGeogCS(const char* name);
  // Helmert shift to WGS 84: dx, dy, dz in metres, rotations ex, ey, ez in
  // arc-seconds (position-vector convention), scale ppm.
  int SetTOWGS84(double dx, double dy, double dz, double ex = 0.0, double ey = 0.0, double ez = 0.0,
                 double ppm = 0.0);

  // Projections (the geographic system is kept or set later).
  // Transverse Mercator.
  int SetTM(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  // UTM zone 1..60, north (non-zero) or south hemisphere.
  int SetUTM(int zone, int north = 1);
  // Lambert conformal conic with two standard parallels.
  int SetLCC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
             double falseNorthing);
  // Lambert conformal conic with two standard parallels, Belgian variant
  // (the projection of the Belgian Lambert 72 grid).
  int SetLCCB(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
              double falseNorthing);
  // Lambert conformal conic with one standard parallel (centerLat) and scale.
  int SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  // Mercator (one standard parallel form, scale at the equator).
  int SetMercator(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  // Miller cylindrical.
  int SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing);
  // American polyconic.
  int SetPolyconic(double centerLat, double centerLong, double falseEasting, double falseNorthing);
  // Bonne.
  int SetBonne(double stdP1, double centralMeridian, double falseEasting, double falseNorthing);
  // Albers conic equal-area.
  int SetACEA(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
              double falseNorthing);
  // Equidistant conic.
  int SetEC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
            double falseNorthing);

  // True when nothing has been set yet.
  bool IsEmpty() const;
  // Counts every change; CGeoshift rebuilds its transformation when it moves.
  unsigned GetRevision() const { return m_revision; }
  // The library object, made (the calls so far replayed into it) on the
  // first request; null without the library.
  OGRSpatialReference* GetOGR();

 private:
  friend class CGeoshift;  // reads the definition
  struct Definition;

  // The three parts a setter sets; each fails or succeeds on its own.
  enum Part { kGeographic = 0, kShift = 1, kProjection = 2 };

  int Changed(int err);
  // Records whether the last setter of `part` failed; returns err.
  int Failed(Part part, int err);
  // A part's last setter failed.
  bool HasFailed() const;
  // Hands the system to the library from now on; false without it.
  bool UseLibrary();
  // One setter: recorded here when `computed` holds and the system is
  // still computed here, else made through the library by `call`.
  int Set(Part part, bool computed, const std::function<void(Definition&)>& record,
          const std::function<int(OGRSpatialReference*)>& call);

  OGRSpatialReference* m_srs;  // null until the library is needed
  Definition* m_def;           // what the setters said, and how to say it again
  unsigned m_revision;
};

class GEOSHIFT_API CGeoshift {
 public:
  // Creates two empty systems.  Throws std::bad_alloc when memory runs out.
  CGeoshift();
  ~CGeoshift();
  CGeoshift(const CGeoshift&) = delete;
  CGeoshift& operator=(const CGeoshift&) = delete;

  // The source and target systems, owned by this object.
  SpatialReference* GetSRSrc() { return m_src; }
  SpatialReference* GetSRTgt() { return m_tgt; }

  // One point from the source into the target system (units above).  False
  // when either system is empty, no transformation exists between them, or
  // the point lies outside the transformation's domain; the outputs are
  // then unchanged.  The inputs may alias the outputs.
  bool Transform(const double& x, const double& y, const double& z, double& x2, double& y2, double& z2);

 private:
  bool Prepare();

  struct Computed;

  SpatialReference* m_src;
  SpatialReference* m_tgt;
  Computed* m_computed;                       // the transformation computed here, or null
  OGRCoordinateTransformation* m_transform;  // the library's, or null
  unsigned m_srcRevision;                     // revisions the transformation was built for
  unsigned m_tgtRevision;
};

#endif  // GEOSHIFT_GEOSHIFT_H

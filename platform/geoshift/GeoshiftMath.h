/*
 * GeoshiftMath.h — the transformations Geoshift computes itself, without
 * opening GDAL: geographic systems on an ellipsoid with a seven-parameter
 * shift to WGS 84, and the projections of its setters but Miller's.  The
 * formulas are PROJ's (the library GDAL hands the work to): the same
 * definitions, within a millimetre and 1e-9 degree of its answers, and
 * the same domain (Transverse Mercator on an ellipsoid refuses points
 * beyond about 81° of longitude from its central meridian, as PROJ does).
 *
 * Units: degrees, longitude first; metres; shift rotations in arc-seconds
 * (position-vector convention), scale in ppm.
 * Threads: the objects are immutable once made; any thread.
 */
#ifndef PLATFORM_GEOSHIFT_GEOSHIFTMATH_H
#define PLATFORM_GEOSHIFT_GEOSHIFTMATH_H

#include <memory>

namespace geoshift {

/* A geographic system: its ellipsoid, and its shift to WGS 84 if it has one. */
struct Datum {
  double a = 0;
  double invFlattening = 0;  // 0: a sphere
  bool wgs84 = false;        // WGS 84 itself (no shift of its own)
  bool shifted = false;
  double shift[7] = {0, 0, 0, 0, 0, 0, 0};  // dx, dy, dz (m), ex, ey, ez (arc-seconds), ppm
};

enum class ProjectionKind {
  kNone,
  kTM,
  kUTM,  // Transverse Mercator with the zone's parameters
  kLCC,
  kLCC1SP,
  kMercator,
  kPolyconic,
  kBonne,
  kAlbers,
  kEquidistant
};

/* A projection's parameters (angles in degrees); which ones count
 * depends on the kind, as in the setters of SpatialReference. */
struct ProjectionDef {
  ProjectionKind kind = ProjectionKind::kNone;
  double lat0 = 0, lon0 = 0, scale = 1, falseEasting = 0, falseNorthing = 0, stdP1 = 0, stdP2 = 0;
};

/* Whether these parameters are ones computed here (finite, and none of
 * the degenerate cases PROJ refuses or treats apart). */
bool DatumComputed(double a, double invFlattening);
bool ProjectionComputed(const ProjectionDef& p);

/* Points from one system into another: each side a datum and, unless
 * kNone, a projection on it. */
class Pipeline {
 public:
  virtual ~Pipeline() = default;
  /* False (outputs untouched) when the point has no image. */
  virtual bool Transform(double x, double y, double z, double& x2, double& y2, double& z2) const = 0;
};

/* Null when the pair is not computed here: a datum pair neither equal nor
 * both tied to WGS 84 (WGS 84 itself, or with a shift), or a projection
 * whose set-up fails. */
std::unique_ptr<Pipeline> MakePipeline(const Datum& srcDatum, const ProjectionDef& srcProjection,
                                       const Datum& tgtDatum, const ProjectionDef& tgtProjection);

}  // namespace geoshift

#endif  // PLATFORM_GEOSHIFT_GEOSHIFTMATH_H

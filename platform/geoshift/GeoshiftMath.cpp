/*
 * GeoshiftMath.cpp — see GeoshiftMath.h.
 *
 * Transverse Mercator, the Lambert conformal conics and Albers come from
 * GeographicLib; Mercator, the polyconic, Bonne and the equidistant conic
 * are Snyder's ellipsoidal formulas (Map Projections: A Working Manual,
 * 1987) on GeographicLib's meridian distance.  The shift is PROJ's
 * "towgs84": geocentric coordinates, then a Helmert transformation with
 * the small-angle rotation matrix, undone through its transpose; the
 * systems are two-dimensional, so the height is kept as it came.
 */
#include "GeoshiftMath.h"

#include <GeographicLib/AlbersEqualArea.hpp>
#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LambertConformalConic.hpp>
#include <GeographicLib/Math.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <cmath>
#include <initializer_list>
#include <new>

namespace geoshift {
namespace {

using GeographicLib::Math;

constexpr double kDegree = M_PI / 180.0;
constexpr double kArcSecond = M_PI / 648000.0;
// Closer than this to a refused value (a pole, opposite parallels) counts as it.
constexpr double kAngleEps = 1e-10;
// Convergence of the iterations, radians.
constexpr double kIterationTol = 1e-14;
constexpr int kMaxIterations = 30;

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

double Flattening(double invFlattening) { return invFlattening == 0 ? 0 : 1 / invFlattening; }

// ---- projections ------------------------------------------------------------

class Projector {
 public:
  virtual ~Projector() = default;
  // Geographic degrees to metres with the false origin; false: no image.
  virtual bool Forward(double lon, double lat, double& x, double& y) const = 0;
  virtual bool Reverse(double x, double y, double& lon, double& lat) const = 0;
};

// GeographicLib's projections put the origin at a latitude of their own
// choice (the equator, the cone's minimum scale); y0 moves it to lat0.
template <typename Projection>
class Shifted : public Projector {
 public:
  Shifted(const Projection& projection, const ProjectionDef& p) : m_projection(projection), m_p(p) {
    double x0 = 0;
    ProjectXY(p.lon0, p.lat0, x0, m_y0);
  }
  bool Valid() const { return std::isfinite(m_y0); }
  bool Forward(double lon, double lat, double& x, double& y) const override {
    if (!(std::fabs(lat) <= 90)) return false;
    double px = 0, py = 0;
    ProjectXY(lon, lat, px, py);
    x = m_p.falseEasting + px;
    y = m_p.falseNorthing + py - m_y0;
    return std::isfinite(x) && std::isfinite(y);
  }
  bool Reverse(double x, double y, double& lon, double& lat) const override {
    Unproject(x - m_p.falseEasting, y - m_p.falseNorthing + m_y0, lon, lat);
    return std::isfinite(lon) && std::isfinite(lat);
  }

 private:
  void ProjectXY(double lon, double lat, double& x, double& y) const;
  void Unproject(double x, double y, double& lon, double& lat) const;
  Projection m_projection;
  ProjectionDef m_p;
  double m_y0 = 0;
};

// On an ellipsoid PROJ's Transverse Mercator answers only within about
// 150° of arc (2.623395162778 in easting over the scaled rectifying
// radius): about 81° of longitude from the central meridian at the
// equator.  Beyond it the series diverge (eastings up to 1e86 m), and an
// easting beyond it would read back as the central meridian ± 90°; both
// ways such points have no image.  On a sphere PROJ's formula has no
// such limit.
constexpr double kTmEastingLimit = 2.623395162778;

struct TransverseMercator {
  TransverseMercator(double a, double f, double k0)
      : projection(a, f, k0),
        circle(4 * k0 * GeographicLib::Ellipsoid(a, f).QuarterMeridian()),
        maxEasting(f == 0 ? HUGE_VAL : kTmEastingLimit * circle / (2 * M_PI)) {}
  GeographicLib::TransverseMercator projection;
  double circle;      // the northing of a whole meridian circle, metres
  double maxEasting;  // from the central meridian, metres
};

template <>
void Shifted<TransverseMercator>::ProjectXY(double lon, double lat, double& x, double& y) const {
  m_projection.projection.Forward(m_p.lon0, lat, lon, x, y);
  if (!(std::fabs(x) <= m_projection.maxEasting)) x = y = NAN;
  // The equator beyond the poles lies on the cut where northings meet the
  // meridian circle's ends: PROJ puts it at the northern one.
  if (lat == 0 && y < 0 && std::fabs(Math::AngDiff(m_p.lon0, lon)) > 90) y = -y;
}
template <>
void Shifted<TransverseMercator>::Unproject(double x, double y, double& lon, double& lat) const {
  if (!(std::fabs(x) <= m_projection.maxEasting)) {
    lon = lat = NAN;
    return;
  }
  // Northings repeat with the meridian circle, as PROJ reads them.
  m_projection.projection.Reverse(m_p.lon0, x, std::remainder(y, m_projection.circle), lat, lon);
}
template <>
void Shifted<GeographicLib::LambertConformalConic>::ProjectXY(double lon, double lat, double& x, double& y) const {
  // The pole on the side away from the cone's apex lies at infinity:
  // PROJ refuses it, and every latitude within kAngleEps radians of it
  // (answered, they lie 1e12 m and more away).
  const double apex = m_p.kind == ProjectionKind::kLCC1SP ? m_p.lat0 : m_p.stdP1 + m_p.stdP2;
  if (std::fabs(std::fabs(lat * kDegree) - M_PI / 2) < kAngleEps && lat * apex <= 0) {
    x = y = NAN;
    return;
  }
  double gamma = 0, k = 0;
  m_projection.Forward(m_p.lon0, lat, lon, x, y, gamma, k);
}
template <>
void Shifted<GeographicLib::LambertConformalConic>::Unproject(double x, double y, double& lon, double& lat) const {
  double gamma = 0, k = 0;
  m_projection.Reverse(m_p.lon0, x, y, lat, lon, gamma, k);
}
// A cone opening to the south is the mirror image of one opening to the
// north (GeographicLib places the former otherwise than PROJ).
struct Albers {
  Albers(double a, double f, double stdP1, double stdP2)
      : south(stdP1 + stdP2 < 0), cone(a, f, south ? -stdP1 : stdP1, south ? -stdP2 : stdP2, 1) {}
  bool south;
  GeographicLib::AlbersEqualArea cone;
};
template <>
void Shifted<Albers>::ProjectXY(double lon, double lat, double& x, double& y) const {
  double gamma = 0, k = 0;
  const double sign = m_projection.south ? -1 : 1;
  m_projection.cone.Forward(m_p.lon0, sign * lat, lon, x, y, gamma, k);
  y *= sign;
}
template <>
void Shifted<Albers>::Unproject(double x, double y, double& lon, double& lat) const {
  double gamma = 0, k = 0;
  const double sign = m_projection.south ? -1 : 1;
  m_projection.cone.Reverse(m_p.lon0, x, sign * y, lat, lon, gamma, k);
  lat *= sign;
  // A point beyond the cone's image (farther from its apex than a pole)
  // would read as that pole: PROJ refuses it, and so does a point that
  // does not come back where it was.
  double bx = 0, by = 0;
  ProjectXY(lon, lat, bx, by);
  if (!(std::hypot(bx - x, by - y) <= 1e-6 * (1 + std::hypot(x, y)))) lon = lat = NAN;
}

// What Snyder's ellipsoidal formulas share: the eccentricity, the meridian
// distance and its inverse, the longitude from the central meridian.
class Ellipsoidal : public Projector {
 protected:
  Ellipsoidal(double a, double f, const ProjectionDef& p)
      : m_a(a), m_e2(f * (2 - f)), m_ellipsoid(a, f), m_quarter(m_ellipsoid.QuarterMeridian()), m_p(p) {}
  // Meridian distance from the equator, metres.
  double M(double latDeg) const { return m_ellipsoid.MeridianDistance(latDeg); }
  // The latitude (degrees) of a meridian distance; false beyond a pole.
  bool LatitudeOf(double m, double& latDeg) const {
    const double mu = 90 * m / m_quarter;
    if (!(std::fabs(mu) <= 90)) return false;
    latDeg = m_ellipsoid.InverseRectifyingLatitude(mu);
    return true;
  }
  // cos φ / sqrt(1 - e² sin² φ)
  double Parallel(double latDeg) const {
    const double s = Math::sind(latDeg);
    return Math::cosd(latDeg) / std::sqrt(1 - m_e2 * s * s);
  }
  double Lambda(double lon) const { return Math::AngDiff(m_p.lon0, lon) * kDegree; }
  double Longitude(double lambda) const { return Math::AngNormalize(m_p.lon0 + lambda / kDegree); }

  double m_a, m_e2;
  GeographicLib::Ellipsoid m_ellipsoid;
  double m_quarter;
  ProjectionDef m_p;
};

class Mercator : public Ellipsoidal {
 public:
  Mercator(double a, double f, const ProjectionDef& p)
      : Ellipsoidal(a, f, p), m_es(f < 0 ? -std::sqrt(-m_e2) : std::sqrt(m_e2)), m_ka(p.scale * a) {}
  bool Forward(double lon, double lat, double& x, double& y) const override {
    if (!(std::fabs(lat) < 90)) return false;
    x = m_p.falseEasting + m_ka * Lambda(lon);
    y = m_p.falseNorthing + m_ka * std::asinh(Math::taupf(Math::tand(lat), m_es));
    return true;
  }
  bool Reverse(double x, double y, double& lon, double& lat) const override {
    lat = Math::atand(Math::tauf(std::sinh((y - m_p.falseNorthing) / m_ka), m_es));
    lon = Longitude((x - m_p.falseEasting) / m_ka);
    return true;
  }

 private:
  double m_es, m_ka;
};

class Polyconic : public Ellipsoidal {
 public:
  Polyconic(double a, double f, const ProjectionDef& p) : Ellipsoidal(a, f, p), m_m0(M(p.lat0)) {}
  bool Forward(double lon, double lat, double& x, double& y) const override {
    if (!(std::fabs(lat) <= 90)) return false;
    const double lambda = Lambda(lon);
    if (std::fabs(lat * kDegree) <= kAngleEps) {
      x = m_a * lambda;
      y = -m_m0;
    } else {
      // N cot φ, and E = Δλ sin φ.
      const double ncot = std::fabs(lat) < 90 ? m_a * Parallel(lat) / Math::sind(lat) : 0;
      const double e = lambda * Math::sind(lat);
      x = ncot * std::sin(e);
      y = M(lat) - m_m0 + ncot * (1 - std::cos(e));
    }
    x += m_p.falseEasting;
    y += m_p.falseNorthing;
    return true;
  }
  // Snyder's Newton iteration (18-17 to 18-22), in units of a.
  bool Reverse(double x, double y, double& lon, double& lat) const override {
    const double px = (x - m_p.falseEasting) / m_a, a = (y - m_p.falseNorthing + m_m0) / m_a;
    if (std::fabs(a) <= kAngleEps) {
      lat = 0;
      lon = Longitude(px);
      return true;
    }
    const double b = px * px + a * a;
    double phi = a;
    int i = 0;
    for (; i < kMaxIterations; ++i) {
      const double s = std::sin(phi), c = std::cos(phi);
      if (std::fabs(c) < kAngleEps) return false;
      const double w = std::sqrt(1 - m_e2 * s * s);
      const double cc = w * s / c;
      const double ma = M(phi / kDegree) / m_a;
      const double mp = (1 - m_e2) / (w * w * w);
      const double s2 = std::sin(2 * phi);
      const double step = (a * (cc * ma + 1) - ma - 0.5 * (ma * ma + b) * cc) /
                          (m_e2 * s2 * (ma * ma + b - 2 * a * ma) / (4 * cc) + (a - ma) * (cc * mp - 2 / s2) - mp);
      phi -= step;
      if (!std::isfinite(phi)) return false;
      if (std::fabs(step) <= kIterationTol) break;
    }
    if (i == kMaxIterations) return false;
    const double s = std::sin(phi);
    const double arg = px * std::sqrt(1 - m_e2 * s * s) * std::tan(phi);
    if (!(std::fabs(arg) <= 1)) return false;
    lat = phi / kDegree;
    lon = Longitude(std::asin(arg) / s);
    return true;
  }

 private:
  double m_m0;
};

class Bonne : public Ellipsoidal {
 public:
  Bonne(double a, double f, const ProjectionDef& p)
      : Ellipsoidal(a, f, p), m_m1(M(p.stdP1)), m_c(a * Parallel(p.stdP1) / Math::sind(p.stdP1)) {}
  bool Forward(double lon, double lat, double& x, double& y) const override {
    if (!(std::fabs(lat) <= 90)) return false;
    const double rho = m_c + m_m1 - M(lat);
    const double e = rho != 0 ? m_a * Parallel(lat) * Lambda(lon) / rho : 0;
    x = m_p.falseEasting + rho * std::sin(e);
    y = m_p.falseNorthing + m_c - rho * std::cos(e);
    return true;
  }
  bool Reverse(double x, double y, double& lon, double& lat) const override {
    const double px = x - m_p.falseEasting, py = m_c - (y - m_p.falseNorthing);
    // ρ takes the sign of the standard parallel.
    const double rho = std::copysign(std::hypot(px, py), m_p.stdP1);
    if (!LatitudeOf(m_c + m_m1 - rho, lat)) return false;
    const double m = Parallel(lat);
    lon = std::fabs(lat) < 90 && m > 0 && rho != 0
              ? Longitude(rho * std::atan2(px / rho, py / rho) / (m_a * m))
              : m_p.lon0;
    return true;
  }

 private:
  double m_m1, m_c;
};

class EquidistantConic : public Ellipsoidal {
 public:
  EquidistantConic(double a, double f, const ProjectionDef& p) : Ellipsoidal(a, f, p) {
    const double m1 = Parallel(p.stdP1), ml1 = M(p.stdP1) / a;
    if (std::fabs(p.stdP1 - p.stdP2) * kDegree >= kAngleEps)
      m_n = (m1 - Parallel(p.stdP2)) / (M(p.stdP2) / a - ml1);
    else
      m_n = Math::sind(p.stdP1);
    m_g = a * (m1 / m_n + ml1);
    m_rho0 = m_g - M(p.lat0);
  }
  bool Valid() const { return std::isfinite(m_n) && m_n != 0 && std::isfinite(m_rho0); }
  bool Forward(double lon, double lat, double& x, double& y) const override {
    if (!(std::fabs(lat) <= 90)) return false;
    const double rho = m_g - M(lat), theta = m_n * Lambda(lon);
    x = m_p.falseEasting + rho * std::sin(theta);
    y = m_p.falseNorthing + m_rho0 - rho * std::cos(theta);
    return true;
  }
  bool Reverse(double x, double y, double& lon, double& lat) const override {
    const double sign = m_n < 0 ? -1 : 1;
    const double px = x - m_p.falseEasting, py = m_rho0 - (y - m_p.falseNorthing);
    const double rho = sign * std::hypot(px, py);
    if (!LatitudeOf(m_g - rho, lat)) return false;
    lon = Longitude(std::atan2(sign * px, sign * py) / m_n);
    return true;
  }

 private:
  double m_n = 0, m_g = 0, m_rho0 = 0;
};

std::unique_ptr<Projector> MakeProjector(double a, double f, const ProjectionDef& p) {
  try {
    switch (p.kind) {
      case ProjectionKind::kUTM:
        // PROJ takes UTM on an ellipsoid only.
        if (f == 0) return nullptr;
        [[fallthrough]];
      case ProjectionKind::kTM: {
        auto s = std::make_unique<Shifted<TransverseMercator>>(TransverseMercator(a, f, p.scale), p);
        return s->Valid() ? std::move(s) : nullptr;
      }
      case ProjectionKind::kLCC:
      case ProjectionKind::kLCC1SP: {
        const GeographicLib::LambertConformalConic cone =
            p.kind == ProjectionKind::kLCC ? GeographicLib::LambertConformalConic(a, f, p.stdP1, p.stdP2, 1)
                                           : GeographicLib::LambertConformalConic(a, f, p.lat0, p.scale);
        auto s = std::make_unique<Shifted<GeographicLib::LambertConformalConic>>(cone, p);
        return s->Valid() ? std::move(s) : nullptr;
      }
      case ProjectionKind::kAlbers: {
        auto s = std::make_unique<Shifted<Albers>>(Albers(a, f, p.stdP1, p.stdP2), p);
        return s->Valid() ? std::move(s) : nullptr;
      }
      case ProjectionKind::kMercator:
        return std::make_unique<Mercator>(a, f, p);
      case ProjectionKind::kPolyconic:
        return std::make_unique<Polyconic>(a, f, p);
      case ProjectionKind::kBonne:
        return std::make_unique<Bonne>(a, f, p);
      case ProjectionKind::kEquidistant: {
        auto s = std::make_unique<EquidistantConic>(a, f, p);
        return s->Valid() ? std::move(s) : nullptr;
      }
      case ProjectionKind::kNone:
        break;
    }
  } catch (const GeographicLib::GeographicErr&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// ---- datums -----------------------------------------------------------------

// A shift to WGS 84 in geocentric coordinates: X' = T + s R X, R the
// position-vector rotation for small angles.
class Helmert {
 public:
  explicit Helmert(const double (&p)[7]) : m_t{p[0], p[1], p[2]}, m_s(1 + p[6] * 1e-6) {
    const double rx = p[3] * kArcSecond, ry = p[4] * kArcSecond, rz = p[5] * kArcSecond;
    const double r[3][3] = {{1, -rz, ry}, {rz, 1, -rx}, {-ry, rx, 1}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m_r[i][j] = r[i][j];
  }
  void ToWgs84(double v[3]) const {
    const double x[3] = {v[0], v[1], v[2]};
    for (int i = 0; i < 3; ++i) v[i] = m_t[i] + m_s * (m_r[i][0] * x[0] + m_r[i][1] * x[1] + m_r[i][2] * x[2]);
  }
  void FromWgs84(double v[3]) const {
    const double x[3] = {v[0] - m_t[0], v[1] - m_t[1], v[2] - m_t[2]};
    for (int i = 0; i < 3; ++i) v[i] = (m_r[0][i] * x[0] + m_r[1][i] * x[1] + m_r[2][i] * x[2]) / m_s;
  }

 private:
  double m_t[3], m_r[3][3], m_s;
};

bool SameDatum(const Datum& a, const Datum& b) {
  if (a.a != b.a || a.invFlattening != b.invFlattening || a.wgs84 != b.wgs84 || a.shifted != b.shifted) return false;
  for (int i = 0; i < 7; ++i)
    if (a.shifted && a.shift[i] != b.shift[i]) return false;
  return true;
}

// Tied to WGS 84: WGS 84 itself, or a system with its shift to it.
bool TiedToWgs84(const Datum& d) { return d.wgs84 != d.shifted; }

class ComputedPipeline : public Pipeline {
 public:
  ComputedPipeline(std::unique_ptr<Projector> srcProjection, std::unique_ptr<Projector> tgtProjection,
                   const Datum& src, const Datum& tgt)
      : m_srcProjection(std::move(srcProjection)),
        m_tgtProjection(std::move(tgtProjection)),
        m_same(SameDatum(src, tgt)),
        m_srcGeocentric(src.a, Flattening(src.invFlattening)),
        m_tgtGeocentric(tgt.a, Flattening(tgt.invFlattening)) {
    if (src.shifted) m_srcShift.reset(new Helmert(src.shift));
    if (tgt.shifted) m_tgtShift.reset(new Helmert(tgt.shift));
  }

  bool Transform(double x, double y, double z, double& x2, double& y2, double& z2) const override {
    double lon = x, lat = y, h = z;
    if (m_srcProjection && !m_srcProjection->Reverse(x, y, lon, lat)) return false;
    if (!m_same) {
      // Both systems are two-dimensional: the height takes part in the
      // shift and comes out as it went in.
      if (!(std::fabs(lat) <= 90)) return false;
      double v[3], shiftedHeight = 0;
      m_srcGeocentric.Forward(lat, lon, h, v[0], v[1], v[2]);
      if (m_srcShift) m_srcShift->ToWgs84(v);
      if (m_tgtShift) m_tgtShift->FromWgs84(v);
      m_tgtGeocentric.Reverse(v[0], v[1], v[2], lat, lon, shiftedHeight);
    }
    double ox = lon, oy = lat;
    if (m_tgtProjection && !m_tgtProjection->Forward(lon, lat, ox, oy)) return false;
    if (!AllFinite({ox, oy, h})) return false;
    x2 = ox;
    y2 = oy;
    z2 = h;
    return true;
  }

 private:
  std::unique_ptr<Projector> m_srcProjection, m_tgtProjection;
  bool m_same;
  GeographicLib::Geocentric m_srcGeocentric, m_tgtGeocentric;
  std::unique_ptr<Helmert> m_srcShift, m_tgtShift;
};

}  // namespace

bool DatumComputed(double a, double invFlattening) {
  return AllFinite({a, invFlattening}) && a > 0 && (invFlattening == 0 || invFlattening > 1);
}

bool ProjectionComputed(const ProjectionDef& p) {
  if (!AllFinite({p.lat0, p.lon0, p.scale, p.falseEasting, p.falseNorthing, p.stdP1, p.stdP2})) return false;
  const auto inside = [](double lat) { return std::fabs(lat) < 90 - kAngleEps; };
  const bool lat0 = std::fabs(p.lat0) <= 90;
  // Two parallels on either side of the equator at the same distance make no cone.
  const bool cone = inside(p.stdP1) && inside(p.stdP2) && std::fabs(p.stdP1 + p.stdP2) * kDegree > kAngleEps;
  switch (p.kind) {
    case ProjectionKind::kNone:
      return true;
    case ProjectionKind::kTM:
    case ProjectionKind::kUTM:
      return lat0 && p.scale > 0;
    case ProjectionKind::kLCC:
    case ProjectionKind::kAlbers:
    case ProjectionKind::kEquidistant:
      return lat0 && cone;
    case ProjectionKind::kLCC1SP:
      return inside(p.lat0) && std::fabs(p.lat0) * kDegree > kAngleEps && p.scale > 0;
    case ProjectionKind::kMercator:
      // A latitude of origin off the equator is taken as the true-scale
      // parallel in place of the scale: left to the library.
      return p.lat0 == 0 && p.scale > 0;
    case ProjectionKind::kPolyconic:
      return lat0;
    case ProjectionKind::kBonne:
      // On the equator Bonne is the sinusoidal projection: left to the library.
      return inside(p.stdP1) && std::fabs(p.stdP1) * kDegree > kAngleEps;
  }
  return false;
}

std::unique_ptr<Pipeline> MakePipeline(const Datum& srcDatum, const ProjectionDef& srcProjection,
                                       const Datum& tgtDatum, const ProjectionDef& tgtProjection) {
  if (!DatumComputed(srcDatum.a, srcDatum.invFlattening) || !DatumComputed(tgtDatum.a, tgtDatum.invFlattening) ||
      !ProjectionComputed(srcProjection) || !ProjectionComputed(tgtProjection))
    return nullptr;
  if (!SameDatum(srcDatum, tgtDatum) && !(TiedToWgs84(srcDatum) && TiedToWgs84(tgtDatum))) return nullptr;
  std::unique_ptr<Projector> src, tgt;
  if (srcProjection.kind != ProjectionKind::kNone) {
    src = MakeProjector(srcDatum.a, Flattening(srcDatum.invFlattening), srcProjection);
    if (!src) return nullptr;
  }
  if (tgtProjection.kind != ProjectionKind::kNone) {
    tgt = MakeProjector(tgtDatum.a, Flattening(tgtDatum.invFlattening), tgtProjection);
    if (!tgt) return nullptr;
  }
  try {
    return std::unique_ptr<Pipeline>(new ComputedPipeline(std::move(src), std::move(tgt), srcDatum, tgtDatum));
  } catch (const GeographicLib::GeographicErr&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace geoshift

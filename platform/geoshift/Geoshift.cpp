/*
 * Geoshift.cpp — spatial references and transformations, computed here
 * (GeoshiftMath) where Geoshift.h says so, else over OGR.
 *
 * Every system uses the traditional GIS axis order, so geographic points
 * are (longitude, latitude) whatever the authority says.  Library messages
 * are silenced: callers see only the result codes.
 *
 * The library is opened when a system first needs it, not when a program
 * starts: it pulls in about a hundred more libraries that are never
 * unloaded, and most programs and screens never need it.  Without the
 * library, what is computed here still works and every other setter fails.
 */
#include "geoshift/Geoshift.h"

#include <dlfcn.h>
#include <gdal/cpl_conv.h>
#include <gdal/cpl_error.h>
#include <gdal/ogr_srs_api.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "GeoshiftMath.h"

namespace {

// The library's C interface, looked up once.
#define GEOSHIFT_OGR_FUNCTIONS(X)                                                                          \
  X(OSRNewSpatialReference) X(OSRRelease) X(OSRSetAxisMappingStrategy) X(OSRExportToWkt) X(OSRSetGeogCS)   \
  X(OSRSetWellKnownGeogCS) X(OSRSetTOWGS84) X(OSRSetTM) X(OSRSetUTM) X(OSRSetLCC) X(OSRSetLCCB)            \
  X(OSRSetPolyconic) X(OSRSetLCC1SP) X(OSRSetMercator) X(OSRSetMC) X(OSRSetBonne) X(OSRSetACEA) X(OSRSetEC) \
  X(OCTNewCoordinateTransformation) X(OCTDestroyCoordinateTransformation) X(OCTTransform)                   \
  X(CPLPushErrorHandler) X(CPLPopErrorHandler) X(CPLQuietErrorHandler) X(VSIFree)

// A table of the library's functions, filled by the constructor. The pointers may be called only
// when ok is true; otherwise some or all of them are null.
struct Ogr {
  bool ok = false;
// The type comes from the library's own header, so a call with wrong arguments does not compile.
// The leading :: picks the global function, since the member has the same name.
#define GEOSHIFT_DECLARE(name) decltype(&::name) name = nullptr;
  GEOSHIFT_OGR_FUNCTIONS(GEOSHIFT_DECLARE)
#undef GEOSHIFT_DECLARE

  Ogr() {
    // Kept open for the life of the process.
    void* lib = dlopen(GEOSHIFT_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // Leaves ok false and every pointer null.
    if (!lib) return;
    // One missing name is enough to make the whole table unusable, so callers test ok once and not
    // each pointer.
    bool all = true;
#define GEOSHIFT_FIND(name)                                    \
  name = reinterpret_cast<decltype(name)>(dlsym(lib, #name)); \
  all = all && name;
    GEOSHIFT_OGR_FUNCTIONS(GEOSHIFT_FIND)
#undef GEOSHIFT_FIND
    ok = all;
  }
};

// The first call opens the library, and the language runs that initialisation once even with
// several threads. A failed open is remembered too and not tried again.
const Ogr& Lib() {
  static const Ogr lib;
  return lib;
}

OGRSpatialReferenceH H(OGRSpatialReference* srs) { return reinterpret_cast<OGRSpatialReferenceH>(srs); }

// Keeps the library's error messages off stderr for one call.
class QuietErrors {
 public:
  // Calls through the table, so an instance may be made only where the library is known to be
  // loaded: after UseLibrary succeeded, or where m_srs or m_transform is set.
  QuietErrors() { Lib().CPLPushErrorHandler(Lib().CPLQuietErrorHandler); }
  ~QuietErrors() { Lib().CPLPopErrorHandler(); }
  // A copy would pop the handler a second time for one push.
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

constexpr double kWgs84A = 6378137.0, kWgs84InvFlattening = 298.257223563;

// Fills a ProjectionDef from the setters' arguments. Kinds without standard parallels leave stdP1
// and stdP2 at 0.
geoshift::ProjectionDef Projection(geoshift::ProjectionKind kind, double lat0, double lon0, double scale,
                                   double falseEasting, double falseNorthing, double stdP1 = 0,
                                   double stdP2 = 0) {
  geoshift::ProjectionDef p;
  p.kind = kind;
  p.lat0 = lat0, p.lon0 = lon0, p.scale = scale;
  p.falseEasting = falseEasting, p.falseNorthing = falseNorthing;
  p.stdP1 = stdP1, p.stdP2 = stdP2;
  return p;
}

}  // namespace

// What the setters said while the system is computed here, and each call
// to say it again to the library.
struct SpatialReference::Definition {
  // Starts true and turns false when UseLibrary creates the library's object; nothing sets it
  // back.
  bool computed = true;
  // The parts whose last setter failed: the system has no transformation
  // until each is set again successfully, so a caller that does not look
  // at a setter's result never gets points of what was left set.
  bool failed[3] = {false, false, false};
  bool geographic = false;  // a geographic system was set
  geoshift::Datum datum;
  geoshift::ProjectionDef projection;
  // Kept in the order of the setters and replayed in that order. Each entry owns copies of its
  // arguments, because it may run long after the setter has returned.
  std::vector<std::function<int(OGRSpatialReference*)>> calls;
};

// ---- SpatialReference ------------------------------------------------------

SpatialReference::SpatialReference() : m_srs(nullptr), m_def(new Definition()), m_revision(0) {}

// Lib() is reached only when there is an object to release, so destroying a computed system does
// not open the library.
SpatialReference::~SpatialReference() {
  if (m_srs) Lib().OSRRelease(H(m_srs));
  delete m_def;
}

// Runs after a setter was applied to the library's object and needs m_srs. The revision rises even
// when err is a failure, since the setter may have altered the object before it failed.
int SpatialReference::Changed(int err) {
  ++m_revision;
  // Some setters rebuild the object's CRS; keep longitude first afterwards.
  Lib().OSRSetAxisMappingStrategy(H(m_srs), OAMS_TRADITIONAL_GIS_ORDER);
  return err;
}

// Moves the system over to the library: creates the object, replays the recorded setters on it and
// drops the record. Later calls return at once. m_revision stays as it is, so a pipeline CGeoshift
// has already built remains in use.
bool SpatialReference::UseLibrary() {
  if (m_srs) return true;
  // The definition is left untouched here, so a computed system goes on working without the
  // library.
  if (!Lib().ok) return false;
  m_srs = reinterpret_cast<OGRSpatialReference*>(Lib().OSRNewSpatialReference(nullptr));
  if (!m_srs) return false;
  Lib().OSRSetAxisMappingStrategy(H(m_srs), OAMS_TRADITIONAL_GIS_ORDER);
  QuietErrors quiet;
  for (const auto& call : m_def->calls) {
    call(m_srs);
    Lib().OSRSetAxisMappingStrategy(H(m_srs), OAMS_TRADITIONAL_GIS_ORDER);
  }
  m_def->calls.clear();
  m_def->computed = false;
  return true;
}

// Asking for the object moves the system to the library, and later setters then act on it
// directly. The object stays owned by this class, whose destructor releases it.
OGRSpatialReference* SpatialReference::GetOGR() { return UseLibrary() ? m_srs : nullptr; }

// The common path of the setters. The call is only recorded while this setter and all before it
// can be computed here; otherwise it goes to the library. For example, SetTM followed by SetMC
// records the first, then replays it on the new object and applies the second.
int SpatialReference::Set(Part part, bool computed, const std::function<void(Definition&)>& record,
                          const std::function<int(OGRSpatialReference*)>& call) {
  if (computed && m_def->computed) {
    record(*m_def);
    m_def->calls.push_back(call);
    // Tells CGeoshift that its cached pipeline no longer fits.
    ++m_revision;
    // Success clears an earlier failure of the same part.
    return Failed(part, OGRERR_NONE);
  }
  if (!UseLibrary()) return Failed(part, OGRERR_FAILURE);
  QuietErrors quiet;
  return Failed(part, Changed(call(m_srs)));
}

// Stores the outcome for one part and passes err through, so setters can return it directly.
int SpatialReference::Failed(Part part, int err) {
  // Must compare before the flag is overwritten. The revision rises only when the flag flips, so
  // repeating the same failure changes nothing.
  if (m_def->failed[part] != (err != OGRERR_NONE)) ++m_revision;
  m_def->failed[part] = err != OGRERR_NONE;
  return err;
}

// The Part values index the failed array, so a further part needs a larger array and a term here.
bool SpatialReference::HasFailed() const {
  return m_def->failed[kGeographic] || m_def->failed[kShift] || m_def->failed[kProjection];
}

// A system not yet handed to the library is empty when no setter has been recorded; a setter that
// failed for want of the library leaves no record.
bool SpatialReference::IsEmpty() const {
  if (!m_srs) return m_def->calls.empty();
  // The C interface has no emptiness test: an empty system writes no text.
  QuietErrors quiet;
  // Stays null if the export writes nothing, which counts as empty below.
  char* wkt = nullptr;
  const bool empty = Lib().OSRExportToWkt(H(m_srs), &wkt) != OGRERR_NONE || !wkt || !*wkt;
  // The text was allocated by the library, so it is the library's own function that frees it.
  Lib().VSIFree(wkt);
  return empty;
}

// The names play no part in choosing the path, but the units do: even degrees spelled out by name
// or factor go to the library.
int SpatialReference::SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName,
                                double semiMajor, double invFlattening, const char* pmName, double pmOffset,
                                const char* angularUnits, double toRadians) {
  // Computed here on the Greenwich meridian in degrees, and not over a shift
  // already set (the library's treatment of that is its own).
  const bool computed = geoshift::DatumComputed(semiMajor, invFlattening) && pmOffset == 0 && !angularUnits &&
                        toRadians == 0 && !m_def->datum.shifted;
  // Copies of the text, because the caller's pointers may be gone when the call is replayed.
  const std::string geog = geogName ? geogName : "", datum = datumName ? datumName : "",
                    ellipsoid = ellipsoidName ? ellipsoidName : "", pm = pmName ? pmName : "",
                    units = angularUnits ? angularUnits : "";
  // Remember which names were null, so that the replay passes null again and not an empty string.
  const bool hasGeog = geogName, hasDatum = datumName, hasEllipsoid = ellipsoidName, hasPm = pmName,
             hasUnits = angularUnits;
  return Set(
      kGeographic, computed,
      [=](Definition& d) {
        d.geographic = true;
        // Starts from a fresh datum, so that the wgs84 mark of an earlier SetWellKnownGeogCS does
        // not survive.
        d.datum = geoshift::Datum();
        d.datum.a = semiMajor;
        d.datum.invFlattening = invFlattening;
      },
      [=](OGRSpatialReference* srs) {
        return Lib().OSRSetGeogCS(H(srs), hasGeog ? geog.c_str() : nullptr, hasDatum ? datum.c_str() : nullptr,
                                  hasEllipsoid ? ellipsoid.c_str() : nullptr, semiMajor, invFlattening,
                                  hasPm ? pm.c_str() : nullptr, pmOffset, hasUnits ? units.c_str() : nullptr,
                                  toRadians);
      });
}

int SpatialReference::SetWellKnownGeogCS(const char* name) {
  // Must come before the string is built, since a std::string cannot be made from a null pointer.
  if (!name) return Failed(kGeographic, OGRERR_FAILURE);
  const std::string wanted = name;
  return Set(
      kGeographic, wanted == "WGS84" && !m_def->datum.shifted,
      [](Definition& d) {
        d.geographic = true;
        d.datum = geoshift::Datum();
        d.datum.a = kWgs84A;
        d.datum.invFlattening = kWgs84InvFlattening;
        // Makes a later SetTOWGS84 on this datum go to the library.
        d.datum.wgs84 = true;
      },
      [wanted](OGRSpatialReference* srs) { return Lib().OSRSetWellKnownGeogCS(H(srs), wanted.c_str()); });
}

// The order of calls matters: a shift is computed here only after a geographic system was set.
// Setting a geographic system after the shift takes the library path in turn.
int SpatialReference::SetTOWGS84(double dx, double dy, double dz, double ex, double ey, double ez, double ppm) {
  const double shift[7] = {dx, dy, dz, ex, ey, ez, ppm};
  bool computed = m_def->geographic && !m_def->datum.wgs84;
  // One infinite or NaN value is enough to send the call to the library.
  for (double v : shift) computed = computed && std::isfinite(v);
  return Set(
      kShift, computed,
      [=](Definition& d) {
        d.datum.shifted = true;
        std::memcpy(d.datum.shift, shift, sizeof shift);
      },
      [=](OGRSpatialReference* srs) { return Lib().OSRSetTOWGS84(H(srs), dx, dy, dz, ex, ey, ez, ppm); });
}

// Each projection setter records its projection when computed here.
#define GEOSHIFT_PROJECTION(def, libraryCall)                                                   \
  do {                                                                                          \
    const geoshift::ProjectionDef p = def;                                                      \
    return Set(                                                                                 \
        kProjection, geoshift::ProjectionComputed(p), [p](Definition& d) { d.projection = p; }, \
        [=](OGRSpatialReference* srs) { return Lib().libraryCall; });                           \
  } while (0)

using geoshift::ProjectionKind;

int SpatialReference::SetTM(double centerLat, double centerLong, double scale, double falseEasting,
                            double falseNorthing) {
  // The macro holds the return statement, so nothing may follow it in a setter.
  GEOSHIFT_PROJECTION(Projection(ProjectionKind::kTM, centerLat, centerLong, scale, falseEasting, falseNorthing),
                      OSRSetTM(H(srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetUTM(int zone, int north) {
  // The library takes zone 0 (central meridian -183); no such zone exists.
  if (zone < 1 || zone > 60) return Failed(kProjection, OGRERR_FAILURE);
  // The central meridian follows from the zone: zone 31 gives 31 * 6 - 183 = 3 degrees east, zone
  // 1 gives -177. South of the equator the false northing of 10000000 m keeps northings positive.
  GEOSHIFT_PROJECTION(Projection(ProjectionKind::kUTM, 0, zone * 6.0 - 183, 0.9996, 500000, north ? 0 : 10000000),
                      OSRSetUTM(H(srs), zone, north));
}

int SpatialReference::SetLCC(double stdP1, double stdP2, double centerLat, double centerLong,
                             double falseEasting, double falseNorthing) {
  // The two standard parallels fix the scale of the cone, so the recorded scale is 1.
  GEOSHIFT_PROJECTION(
      Projection(ProjectionKind::kLCC, centerLat, centerLong, 1, falseEasting, falseNorthing, stdP1, stdP2),
      OSRSetLCC(H(srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

// PROJ defines the Belgian variant as the plain two-parallel cone (the
// EPSG:31300 grid is that cone with its own parameters).
int SpatialReference::SetLCCB(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  // Recorded as the same kind as SetLCC; only the call kept for the library differs.
  GEOSHIFT_PROJECTION(
      Projection(ProjectionKind::kLCC, centerLat, centerLong, 1, falseEasting, falseNorthing, stdP1, stdP2),
      OSRSetLCCB(H(srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetPolyconic(double centerLat, double centerLong, double falseEasting,
                                   double falseNorthing) {
  GEOSHIFT_PROJECTION(Projection(ProjectionKind::kPolyconic, centerLat, centerLong, 1, falseEasting, falseNorthing),
                      OSRSetPolyconic(H(srs), centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting,
                                double falseNorthing) {
  // One parallel with a scale takes the place of two parallels, so stdP1 and stdP2 stay 0.
  GEOSHIFT_PROJECTION(Projection(ProjectionKind::kLCC1SP, centerLat, centerLong, scale, falseEasting, falseNorthing),
                      OSRSetLCC1SP(H(srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetMercator(double centerLat, double centerLong, double scale, double falseEasting,
                                  double falseNorthing) {
  GEOSHIFT_PROJECTION(
      Projection(ProjectionKind::kMercator, centerLat, centerLong, scale, falseEasting, falseNorthing),
      OSRSetMercator(H(srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

// Miller is the library's only.
int SpatialReference::SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing) {
  // Passing false makes Set skip the record function, which is therefore empty. It also moves the
  // whole system to the library, including a datum recorded earlier; without the library the
  // setter fails.
  return Set(
      kProjection, false, [](Definition&) {},
      [=](OGRSpatialReference* srs) {
        return Lib().OSRSetMC(H(srs), centerLat, centerLong, falseEasting, falseNorthing);
      });
}

int SpatialReference::SetBonne(double stdP1, double centralMeridian, double falseEasting,
                               double falseNorthing) {
  // The single standard parallel goes into stdP1, and the latitude of origin is recorded as 0
  // because the setter takes none.
  GEOSHIFT_PROJECTION(Projection(ProjectionKind::kBonne, 0, centralMeridian, 1, falseEasting, falseNorthing, stdP1),
                      OSRSetBonne(H(srs), stdP1, centralMeridian, falseEasting, falseNorthing));
}

int SpatialReference::SetACEA(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  GEOSHIFT_PROJECTION(
      Projection(ProjectionKind::kAlbers, centerLat, centerLong, 1, falseEasting, falseNorthing, stdP1, stdP2),
      OSRSetACEA(H(srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetEC(double stdP1, double stdP2, double centerLat, double centerLong,
                            double falseEasting, double falseNorthing) {
  GEOSHIFT_PROJECTION(
      Projection(ProjectionKind::kEquidistant, centerLat, centerLong, 1, falseEasting, falseNorthing, stdP1, stdP2),
      OSRSetEC(H(srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

#undef GEOSHIFT_PROJECTION

// ---- CGeoshift -------------------------------------------------------------

struct CGeoshift::Computed {
  // Prepare creates this struct only around a pipeline that exists, so a set m_computed can be
  // used without a further check.
  std::unique_ptr<geoshift::Pipeline> pipeline;
};

CGeoshift::CGeoshift()
    : m_src(nullptr), m_tgt(nullptr), m_computed(nullptr), m_transform(nullptr), m_srcRevision(0),
      m_tgtRevision(0) {
  m_src = new SpatialReference();
  // The destructor does not run for an object whose constructor threw, so m_src has to be freed
  // here.
  try {
    m_tgt = new SpatialReference();
  } catch (...) {
    delete m_src;
    throw;
  }
}

CGeoshift::~CGeoshift() {
  // The transformation goes before the two systems it was made from.
  if (m_transform) Lib().OCTDestroyCoordinateTransformation(reinterpret_cast<OGRCoordinateTransformationH>(m_transform));
  delete m_computed;
  delete m_tgt;
  delete m_src;
}

// Makes sure that one of m_computed and m_transform fits both systems as they are now. It reuses
// the last one while both revisions are unchanged, else tries a pipeline computed here and then
// the library.
bool CGeoshift::Prepare() {
  if ((m_computed || m_transform) && m_srcRevision == m_src->GetRevision() &&
      m_tgtRevision == m_tgt->GetRevision())
    return true;
  if (m_transform) {
    Lib().OCTDestroyCoordinateTransformation(reinterpret_cast<OGRCoordinateTransformationH>(m_transform));
    // Cleared at once, because the returns below would otherwise leave a pointer to a destroyed
    // transformation.
    m_transform = nullptr;
  }
  delete m_computed;
  m_computed = nullptr;
  // Nothing is cached at this point, so the next call tries again.
  if (m_src->IsEmpty() || m_tgt->IsEmpty()) return false;
  const SpatialReference::Definition& src = *m_src->m_def;
  const SpatialReference::Definition& tgt = *m_tgt->m_def;
  // Both sides must be computable: one system that has moved to the library, or has no geographic
  // part, takes the pair there.
  if (src.computed && tgt.computed && src.geographic && tgt.geographic) {
    std::unique_ptr<geoshift::Pipeline> pipeline =
        geoshift::MakePipeline(src.datum, src.projection, tgt.datum, tgt.projection);
    // A null pipeline or a failed allocation leaves m_computed null, and the library is tried
    // next.
    if (pipeline) m_computed = new (std::nothrow) Computed{std::move(pipeline)};
  }
  if (!m_computed) {
    // Either system may have to be the library's from now on.
    OGRSpatialReference* from = m_src->GetOGR();
    // Both systems are moved over even if only one of them needed it, since the library can
    // transform only between its own objects.
    OGRSpatialReference* to = m_tgt->GetOGR();
    if (!from || !to) return false;
    QuietErrors quiet;
    m_transform =
        reinterpret_cast<OGRCoordinateTransformation*>(Lib().OCTNewCoordinateTransformation(H(from), H(to)));
    if (!m_transform) return false;
  }
  // Stored only on success, so these revisions describe the transformation now held.
  m_srcRevision = m_src->GetRevision();
  m_tgtRevision = m_tgt->GetRevision();
  return true;
}

bool CGeoshift::Transform(const double& x, const double& y, const double& z, double& x2, double& y2,
                          double& z2) {
  // The failed parts are tested first, so a system with a failed setter is refused without
  // building anything or opening the library.
  if (m_src->HasFailed() || m_tgt->HasFailed() || !Prepare()) return false;
  // Work on copies: the outputs are written only on success, and a caller may pass the same
  // variables as input and output.
  double px = x, py = y, pz = z;
  if (m_computed) {
    if (!m_computed->pipeline->Transform(x, y, z, px, py, pz)) return false;
  } else {
    QuietErrors quiet;
    if (!Lib().OCTTransform(reinterpret_cast<OGRCoordinateTransformationH>(m_transform), 1, &px, &py, &pz))
      return false;
  }
  // A point the projection cannot represent may come back as infinity without an error code, so
  // the values are checked whichever path made them.
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return false;
  x2 = px;
  y2 = py;
  z2 = pz;
  return true;
}

/*
 * Geoshift.cpp — spatial references and transformations over OGR.
 *
 * Every system uses the traditional GIS axis order, so geographic points
 * are (longitude, latitude) whatever the authority says.  Library messages
 * are silenced: callers see only the result codes.
 *
 * The library is opened when the first system is made, not when a program
 * starts: it pulls in about a hundred more libraries, and most programs and
 * test programs that link this one never transform a point.  Without the
 * library every setter fails and no point is transformed.
 */
#include "geoshift/Geoshift.h"

#include <dlfcn.h>
#include <gdal/cpl_conv.h>
#include <gdal/cpl_error.h>
#include <gdal/ogr_srs_api.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The library's C interface, looked up once.
#define GEOSHIFT_OGR_FUNCTIONS(X)                                                                          \
  X(OSRNewSpatialReference) X(OSRRelease) X(OSRSetAxisMappingStrategy) X(OSRExportToWkt) X(OSRSetGeogCS)   \
  X(OSRSetWellKnownGeogCS) X(OSRSetTOWGS84) X(OSRSetTM) X(OSRSetUTM) X(OSRSetLCC) X(OSRSetLCCB)            \
  X(OSRSetPolyconic) X(OSRSetLCC1SP) X(OSRSetMercator) X(OSRSetMC) X(OSRSetBonne) X(OSRSetACEA) X(OSRSetEC) \
  X(OCTNewCoordinateTransformation) X(OCTDestroyCoordinateTransformation) X(OCTTransform)                   \
  X(CPLPushErrorHandler) X(CPLPopErrorHandler) X(CPLQuietErrorHandler) X(VSIFree)

struct Ogr {
  bool ok = false;
#define GEOSHIFT_DECLARE(name) decltype(&::name) name = nullptr;
  GEOSHIFT_OGR_FUNCTIONS(GEOSHIFT_DECLARE)
#undef GEOSHIFT_DECLARE

  Ogr() {
    // Kept open for the life of the process.
    void* lib = dlopen(GEOSHIFT_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    bool all = true;
#define GEOSHIFT_FIND(name)                                    \
  name = reinterpret_cast<decltype(name)>(dlsym(lib, #name)); \
  all = all && name;
    GEOSHIFT_OGR_FUNCTIONS(GEOSHIFT_FIND)
#undef GEOSHIFT_FIND
    ok = all;
  }
};

const Ogr& Lib() {
  static const Ogr lib;
  return lib;
}

OGRSpatialReferenceH H(OGRSpatialReference* srs) { return reinterpret_cast<OGRSpatialReferenceH>(srs); }

// Keeps the library's error messages off stderr for one call.
class QuietErrors {
 public:
  QuietErrors() { Lib().CPLPushErrorHandler(Lib().CPLQuietErrorHandler); }
  ~QuietErrors() { Lib().CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

}  // namespace

// ---- SpatialReference ------------------------------------------------------

SpatialReference::SpatialReference() : m_srs(nullptr), m_revision(0) {
  if (!Lib().ok) return;
  m_srs = reinterpret_cast<OGRSpatialReference*>(Lib().OSRNewSpatialReference(nullptr));
  if (!m_srs) throw std::bad_alloc();
  Lib().OSRSetAxisMappingStrategy(H(m_srs), OAMS_TRADITIONAL_GIS_ORDER);
}

SpatialReference::~SpatialReference() {
  if (m_srs) Lib().OSRRelease(H(m_srs));
}

int SpatialReference::Changed(int err) {
  ++m_revision;
  // Some setters rebuild the object's CRS; keep longitude first afterwards.
  Lib().OSRSetAxisMappingStrategy(H(m_srs), OAMS_TRADITIONAL_GIS_ORDER);
  return err;
}

bool SpatialReference::IsEmpty() const {
  if (!m_srs) return true;
  // The C interface has no emptiness test: an empty system writes no text.
  QuietErrors quiet;
  char* wkt = nullptr;
  const bool empty = Lib().OSRExportToWkt(H(m_srs), &wkt) != OGRERR_NONE || !wkt || !*wkt;
  Lib().VSIFree(wkt);
  return empty;
}

int SpatialReference::SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName,
                                double semiMajor, double invFlattening, const char* pmName, double pmOffset,
                                const char* angularUnits, double toRadians) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetGeogCS(H(m_srs), geogName, datumName, ellipsoidName, semiMajor, invFlattening, pmName,
                                  pmOffset, angularUnits, toRadians));
}

int SpatialReference::SetWellKnownGeogCS(const char* name) {
  if (!m_srs || !name) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetWellKnownGeogCS(H(m_srs), name));
}

int SpatialReference::SetTOWGS84(double dx, double dy, double dz, double ex, double ey, double ez, double ppm) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetTOWGS84(H(m_srs), dx, dy, dz, ex, ey, ez, ppm));
}

int SpatialReference::SetTM(double centerLat, double centerLong, double scale, double falseEasting,
                            double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetTM(H(m_srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetUTM(int zone, int north) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  // The library takes zone 0 (central meridian -183); no such zone exists.
  if (zone < 1 || zone > 60) return OGRERR_FAILURE;
  return Changed(Lib().OSRSetUTM(H(m_srs), zone, north));
}

int SpatialReference::SetLCC(double stdP1, double stdP2, double centerLat, double centerLong,
                             double falseEasting, double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetLCC(H(m_srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetLCCB(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetLCCB(H(m_srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetPolyconic(double centerLat, double centerLong, double falseEasting,
                                   double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetPolyconic(H(m_srs), centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting,
                                double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetLCC1SP(H(m_srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetMercator(double centerLat, double centerLong, double scale, double falseEasting,
                                  double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetMercator(H(m_srs), centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetMC(H(m_srs), centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetBonne(double stdP1, double centralMeridian, double falseEasting,
                               double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetBonne(H(m_srs), stdP1, centralMeridian, falseEasting, falseNorthing));
}

int SpatialReference::SetACEA(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetACEA(H(m_srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetEC(double stdP1, double stdP2, double centerLat, double centerLong,
                            double falseEasting, double falseNorthing) {
  if (!m_srs) return OGRERR_FAILURE;
  QuietErrors quiet;
  return Changed(Lib().OSRSetEC(H(m_srs), stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

// ---- CGeoshift -------------------------------------------------------------

CGeoshift::CGeoshift() : m_src(nullptr), m_tgt(nullptr), m_transform(nullptr), m_srcRevision(0), m_tgtRevision(0) {
  m_src = new SpatialReference();
  try {
    m_tgt = new SpatialReference();
  } catch (...) {
    delete m_src;
    throw;
  }
}

CGeoshift::~CGeoshift() {
  if (m_transform) Lib().OCTDestroyCoordinateTransformation(reinterpret_cast<OGRCoordinateTransformationH>(m_transform));
  delete m_tgt;
  delete m_src;
}

bool CGeoshift::Prepare() {
  if (m_transform && m_srcRevision == m_src->GetRevision() && m_tgtRevision == m_tgt->GetRevision()) return true;
  if (m_transform) {
    Lib().OCTDestroyCoordinateTransformation(reinterpret_cast<OGRCoordinateTransformationH>(m_transform));
    m_transform = nullptr;
  }
  if (m_src->IsEmpty() || m_tgt->IsEmpty()) return false;
  QuietErrors quiet;
  m_transform = reinterpret_cast<OGRCoordinateTransformation*>(
      Lib().OCTNewCoordinateTransformation(H(m_src->GetOGR()), H(m_tgt->GetOGR())));
  if (!m_transform) return false;
  m_srcRevision = m_src->GetRevision();
  m_tgtRevision = m_tgt->GetRevision();
  return true;
}

bool CGeoshift::Transform(const double& x, const double& y, const double& z, double& x2, double& y2,
                          double& z2) {
  if (!Prepare()) return false;
  double px = x, py = y, pz = z;
  int ok = 0;
  {
    QuietErrors quiet;
    ok = Lib().OCTTransform(reinterpret_cast<OGRCoordinateTransformationH>(m_transform), 1, &px, &py, &pz);
  }
  if (!ok || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return false;
  x2 = px;
  y2 = py;
  z2 = pz;
  return true;
}

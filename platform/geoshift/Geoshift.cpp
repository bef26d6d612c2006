/*
 * Geoshift.cpp — spatial references and transformations over OGR.
 *
 * Every system uses the traditional GIS axis order, so geographic points
 * are (longitude, latitude) whatever the authority says.  Library messages
 * are silenced: callers see only the result codes.
 */
#include "geoshift/Geoshift.h"

#include <gdal/cpl_error.h>
#include <gdal/ogr_spatialref.h>

#include <cmath>
#include <new>

namespace {

// Keeps the library's error messages off stderr for one call.
class QuietErrors {
 public:
  QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

}  // namespace

// ---- SpatialReference ------------------------------------------------------

SpatialReference::SpatialReference() : m_srs(new OGRSpatialReference()), m_revision(0) {
  m_srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
}

SpatialReference::~SpatialReference() { m_srs->Release(); }

int SpatialReference::Changed(int err) {
  ++m_revision;
  // Some setters rebuild the object's CRS; keep longitude first afterwards.
  m_srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return err;
}

bool SpatialReference::IsEmpty() const { return m_srs->IsEmpty() != 0; }

int SpatialReference::SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName,
                                double semiMajor, double invFlattening, const char* pmName, double pmOffset,
                                const char* angularUnits, double toRadians) {
  QuietErrors quiet;
  return Changed(m_srs->SetGeogCS(geogName, datumName, ellipsoidName, semiMajor, invFlattening, pmName,
                                  pmOffset, angularUnits, toRadians));
}

int SpatialReference::SetWellKnownGeogCS(const char* name) {
  QuietErrors quiet;
  if (!name) return OGRERR_FAILURE;
  return Changed(m_srs->SetWellKnownGeogCS(name));
}

int SpatialReference::SetTOWGS84(double dx, double dy, double dz, double ex, double ey, double ez, double ppm) {
  QuietErrors quiet;
  return Changed(m_srs->SetTOWGS84(dx, dy, dz, ex, ey, ez, ppm));
}

int SpatialReference::SetTM(double centerLat, double centerLong, double scale, double falseEasting,
                            double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetTM(centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetUTM(int zone, int north) {
  QuietErrors quiet;
  // The library takes zone 0 (central meridian -183); no such zone exists.
  if (zone < 1 || zone > 60) return OGRERR_FAILURE;
  return Changed(m_srs->SetUTM(zone, north));
}

int SpatialReference::SetLCC(double stdP1, double stdP2, double centerLat, double centerLong,
                             double falseEasting, double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetLCC(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetLCCB(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetLCCB(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetPolyconic(double centerLat, double centerLong, double falseEasting,
                                   double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetPolyconic(centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting,
                                double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetLCC1SP(centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetMercator(double centerLat, double centerLong, double scale, double falseEasting,
                                  double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetMercator(centerLat, centerLong, scale, falseEasting, falseNorthing));
}

int SpatialReference::SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetMC(centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetBonne(double stdP1, double centralMeridian, double falseEasting,
                               double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetBonne(stdP1, centralMeridian, falseEasting, falseNorthing));
}

int SpatialReference::SetACEA(double stdP1, double stdP2, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetACEA(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
}

int SpatialReference::SetEC(double stdP1, double stdP2, double centerLat, double centerLong,
                            double falseEasting, double falseNorthing) {
  QuietErrors quiet;
  return Changed(m_srs->SetEC(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing));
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
  if (m_transform) OGRCoordinateTransformation::DestroyCT(m_transform);
  delete m_tgt;
  delete m_src;
}

bool CGeoshift::Prepare() {
  if (m_transform && m_srcRevision == m_src->GetRevision() && m_tgtRevision == m_tgt->GetRevision()) return true;
  if (m_transform) {
    OGRCoordinateTransformation::DestroyCT(m_transform);
    m_transform = nullptr;
  }
  if (m_src->IsEmpty() || m_tgt->IsEmpty()) return false;
  QuietErrors quiet;
  m_transform = OGRCreateCoordinateTransformation(m_src->GetOGR(), m_tgt->GetOGR());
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
    ok = m_transform->Transform(1, &px, &py, &pz, nullptr, nullptr);
  }
  if (!ok || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return false;
  x2 = px;
  y2 = py;
  z2 = pz;
  return true;
}

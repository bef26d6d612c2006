/*
 * MSpatialReference.h — the engine's handle on one coordinate system of the
 * platform's transformation library (Geoshift's SpatialReference).  Handed
 * out by sde::CMGeoshift (GetSRSrc, GetSRTgt) so that a client of the engine
 * can describe a source and a target system without linking Geoshift.
 *
 * The handle does not own the system: copies are plain handles to the same
 * system, which lives as long as the CMGeoshift that made it.
 *
 * Each setter forwards its arguments unchanged to the SpatialReference
 * setter of the same name and returns its result (0 on success).  Units:
 * degrees for angles, metres for distances and false origins, arc-seconds
 * for the rotations and ppm for the scale of SetTOWGS84; geographic points
 * are longitude first.  A handle without a system returns -1.
 *
 * Threads: one thread uses a system at a time.
 */
#ifndef SDE_MSPATIALREFERENCE_H
#define SDE_MSPATIALREFERENCE_H

#include "sde/EngineHeap.h"

class SpatialReference;

namespace sde {

class MSpatialReference : public CMHeapObject {
 public:
  MSpatialReference() {}
  ~MSpatialReference() {}

  int SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName, double semiMajor,
                double invFlattening, const char* pmName, double pmOffset, const char* angularUnits,
                double toRadians);
  int SetWellKnownGeogCS(const char* name);
  int SetTOWGS84(double dx, double dy, double dz, double ex, double ey, double ez, double ppm);
  int SetACEA(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
              double falseNorthing);
  int SetBonne(double stdP1, double centralMeridian, double falseEasting, double falseNorthing);
  int SetEC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
            double falseNorthing);
  int SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  int SetLCC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
             double falseNorthing);
  int SetMercator(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  int SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing);
  int SetTM(double centerLat, double centerLong, double scale, double falseEasting, double falseNorthing);
  int SetUTM(int zone, int north);

  void SetOGRSR(SpatialReference* sr) { m_pSR = sr; }
  SpatialReference* GetOGRSR() const { return m_pSR; }

 private:
  SpatialReference* m_pSR = nullptr;
};

}  // namespace sde

#endif  // SDE_MSPATIALREFERENCE_H

/*
 * CMGeoshift.h — the engine's coordinate transformation between two
 * systems, over the platform's transformation library (Geoshift's
 * CGeoshift).  A client sets up the source and the target system through
 * GetSRSrc and GetSRTgt (sde::MSpatialReference) and transforms points.
 *
 * Ownership: the object owns its two handles and the library's
 * transformation object (all on the engine heap); the systems belong to the
 * transformation object.  It cannot be copied: a copy would share, and then
 * free twice, what it owns.
 *
 * Units: geographic points in degrees, longitude first; projected points
 * in metres, easting first; heights in metres.
 * Threads: one thread uses an object at a time.
 */
#ifndef SDE_CMGEOSHIFT_H
#define SDE_CMGEOSHIFT_H

#include "sde/EngineHeap.h"
#include "sde/MSpatialReference.h"

class CGeoshift;

namespace sde {

class CMGeoshift : public CMHeapObject {
 public:
  /* When memory runs out the missing parts stay null: GetSRSrc/GetSRTgt
   * may then return null, or handles without a system, and Transform
   * fails. */
  CMGeoshift();
  ~CMGeoshift();
  CMGeoshift(const CMGeoshift&) = delete;
  CMGeoshift& operator=(const CMGeoshift&) = delete;

  MSpatialReference* GetSRSrc() { return m_pSrc; }
  MSpatialReference* GetSRTgt() { return m_pTgt; }

  /* One point from the source into the target system; true when it was
   * transformed (outputs unchanged otherwise). */
  bool Transform(const double& x, const double& y, const double& z, double& x2, double& y2, double& z2);

 private:
  MSpatialReference* m_pSrc;
  MSpatialReference* m_pTgt;
  CGeoshift* m_pGeoshift;
};

}  // namespace sde

#endif  // SDE_CMGEOSHIFT_H

/*
 * CGIS_MapContainer.h — the map data manager's loader container: one
 * loader per kind, made on its first request and kept until the container
 * is deleted (with the map data manager).
 *
 *   kind  loader                      reads
 *   0     CGIS_LoadForRutName         road names data.r1, data.r2
 *   1     CGIS_LoadForPOIName         POI names data.p2
 *   2     CGIS_LoadForBreadthIndex    node tree of data.a11
 *   3     CGIS_LoadForDistrict        district blocks
 *   4     CGIS_LoadForRut             road records of data.a12
 *   5     CGIS_LoadForViewConfig      style file mapcfg.dat
 *   6     CGIS_LoadForTmcLoc          TMC tables data.t1, data.t2
 *   7     CGIS_LoadForPic             pictures data.j1, data.j2, data.a2
 *   8     CGIS_LoadForMapIcon         icon packs and vehicle icon sets
 *
 * Kinds 0, 1, 2, 3 and 6 are built in.  Kinds 4, 5, 7 and 8 belong to
 * later subsystems, which register a factory for their kind
 * (RegisterLoaderFactory); until one is registered GetLoader answers null
 * for that kind.
 *
 * Threads: GetLoader takes the container's lock, so loaders are made once
 * even when first asked for from two threads.
 */
#ifndef SDE_CGIS_MAPCONTAINER_H
#define SDE_CGIS_MAPCONTAINER_H

#include <mutex>

#include "sde/IGIS_MapContainer.h"

namespace sde {

class CMapDataMng;

enum EnMapLoader {
  EN_LOADER_RUTNAME = 0,
  EN_LOADER_POINAME = 1,
  EN_LOADER_BREADTHINDEX = 2,
  EN_LOADER_DISTRICT = 3,
  EN_LOADER_RUT = 4,
  EN_LOADER_VIEWCONFIG = 5,
  EN_LOADER_TMCLOC = 6,
  EN_LOADER_PIC = 7,
  EN_LOADER_MAPICON = 8,
  EN_LOADER_COUNT = 9
};

/* Makes a loader of a registered kind for the given map data manager;
 * null when it cannot. */
typedef IGIS_Tool* (*PFN_CREATE_LOADER)(CMapDataMng* owner);

class CGIS_MapContainer : public IGIS_MapContainer {
 public:
  explicit CGIS_MapContainer(CMapDataMng* owner);
  /* Deletes the loaders in kind order 0..8. */
  ~CGIS_MapContainer() override;

  /* The loader of that kind, made on first request; null for a kind above
   * 8, a kind without factory, or when it cannot be made (the next request
   * tries again). */
  IGIS_Tool* GetLoader(int kind) override;

  /* Sets (or, with null, removes) the factory of kind 4, 5, 7 or 8; 0 for
   * any other kind.  Registrations happen before the engine starts. */
  static int RegisterLoaderFactory(int kind, PFN_CREATE_LOADER factory);

 private:
  CMapDataMng* m_pOwner;
  std::mutex m_lock;
  IGIS_Tool* m_pLoaders[EN_LOADER_COUNT];
};

}  // namespace sde

#endif  // SDE_CGIS_MAPCONTAINER_H

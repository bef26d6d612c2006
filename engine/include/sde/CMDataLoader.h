/*
 * CMDataLoader.h — the loader of a data layer: fills its layer with the
 * features of a map rectangle and empties it again.  Implemented by the
 * shape-data loader and the grid manager; the view-layer registry calls
 * Load for each visible layer and UnLoad for each hidden one, once per
 * frame, on the drawing thread.  The base loads nothing and succeeds.
 *
 * Units: rectangles in 1e-5 degree; level is the map view's scale level.
 */
#ifndef SDE_CMDATALOADER_H
#define SDE_CMDATALOADER_H

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMDataLoader : public CMHeapObject {
 public:
  CMDataLoader() {}
  virtual ~CMDataLoader() {}
  CMDataLoader(const CMDataLoader&) = delete;
  CMDataLoader& operator=(const CMDataLoader&) = delete;

  /* 1 on success. */
  virtual int Load(ST_GEO_RECT rect, int level) {
    (void)rect;
    (void)level;
    return 1;
  }
  virtual int UnLoad() { return 1; }
  /* The numbers of the loaded blocks (the drawing walks GetObjects of each);
   * null and 0 here. */
  virtual void GetLoadBlock(int*& blocks, int& count) {
    blocks = nullptr;
    count = 0;
  }
};

}  // namespace sde

#endif  // SDE_CMDATALOADER_H

/*
 * CDspUserMapLayer.h — display layer 8: the user map layers (waypoints,
 * routes, tracks, areas of the other libraries) as the frame sees them.
 * The registered layers are one list for the whole engine, so a layer
 * registered through one view is drawn and searched by every view; Load
 * picks the layers a frame draws at its scale level.
 *
 * Threads: Register and Unregister run on the GUI thread, Load and the
 * readers on drawing threads; the registered list has a lock of its own,
 * and readers take a copy (Snapshot).
 */
#ifndef VIEW_CURSOR_CDSPUSERMAPLAYER_H
#define VIEW_CURSOR_CDSPUSERMAPLAYER_H

#include <vector>

#include "sde/CDspLayer.h"

namespace sde {

class CGIS_MapLayer;

class CDspUserMapLayer : public CDspLayer {
 public:
  /* Owns the drawer (may be null). */
  explicit CDspUserMapLayer(IDspDrawer* drawer);
  ~CDspUserMapLayer() override;

  /* Adds a layer unless it is registered already (null ignored). */
  static void Register(CGIS_MapLayer* layer);
  /* Removes a layer; null empties the list. */
  static void Unregister(CGIS_MapLayer* layer);
  /* The registered layers in registration order. */
  static std::vector<CGIS_MapLayer*> Snapshot();

  /* The visible list becomes every registered layer that is visible and
   * whose geometry or annotation range holds the request's scale level;
   * non-zero when any layer is registered. */
  int Load(const CDspLoadRequest& request, EnSysErrorCode& error) override;
  /* The drawer's Draw with the registered layers. */
  int Draw(void* target) override;
  /* The layers chosen by the last Load. */
  CMPtrList* GetDrawList() override { return &m_visible; }
  void ReleaseData() override { m_blocks.RemoveAll(); }

 private:
  CMPtrList m_visible{10};
};

/* A user layer passes the frame's scale test at a level (as a float). */
bool UserLayerShownAt(CGIS_MapLayer* layer, float level);

/* Installs the display-map factory of display map 8 (done when the engine
 * loads; tests that replace factories call it to restore). */
void RegisterUserMapLayerFactory();

}  // namespace sde

#endif  // VIEW_CURSOR_CDSPUSERMAPLAYER_H

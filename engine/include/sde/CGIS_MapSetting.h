/*
 * CGIS_MapSetting.h — the map data manager's map setting: the facade
 * through which the style file, the application and routing set up the
 * display maps (CDspLayer) in the view-layer registry (tool 6) and their
 * styles.  It keeps no state of its own: every call acts on tool 6 or on
 * the style-file loader (loader kind 5).
 *
 * All setters do nothing when the display map or the layer id is absent.
 * Layer ids of a display map: see CDspLayer.h.
 *
 * Threads: GUI thread; no lock (the registry's lock guards loading).
 */
#ifndef SDE_CGIS_MAPSETTING_H
#define SDE_CGIS_MAPSETTING_H

#include "sde/CDspLayer.h"
#include "sde/GeoStyle.h"
#include "sde/IGIS_BaseMap.h"

namespace sde {

class CSDEControler;
class CMapDataMng;
class CDspLayerMng;

class CGIS_MapSetting : public IGIS_BaseMap {
 public:
  CGIS_MapSetting(CSDEControler* controller, CMapDataMng* owner);

  /* Creates the display map with its style entries and registers it, when
   * tool 6 holds none with that id; nothing for values outside 0..8. */
  void SetDspMap(int dspMap);
  /* Geometry / annotation range of all eight data levels. */
  void SetShowGLevel(int dspMap, int layerId, unsigned char start, unsigned char end);
  void SetShowALevel(int dspMap, int layerId, unsigned char start, unsigned char end);
  /* The range of one data level (0..7). */
  void SetShowGLevel(int dspMap, int layerId, int dataLevel, unsigned char start, unsigned char end);
  void SetShowALevel(int dspMap, int layerId, int dataLevel, unsigned char start, unsigned char end);
  void SetDrawTool(int dspMap, int layerId, const ST_GEO_PEN& pen, const ST_GEO_BRUSH& brush, const ST_GEO_FONT& font);
  /* Copies min(count, 50) widths into the pen's width table (its width
   * count stays). */
  void SetWidth(int dspMap, int layerId, unsigned char count, const unsigned char* widths);
  /* The pen's width table and width count; null when absent. */
  unsigned char* GetWidth(int dspMap, int layerId, unsigned char& count);
  /* The style of a layer of a display map, or null. */
  CDspLayerStyle* GetLayerStyle(int dspMap, int layerId);

  void SetPyMap(int flag);
  /* The flag of display map 0 (0 without it). */
  int GetPyMap();
  void SetMapScale(unsigned char count, const float* values);
  void SetBackColor(unsigned long colour);

 private:
  CDspLayerMng* Registry() const;

  CSDEControler* m_pControl;
  CMapDataMng* m_pOwner;
};

}  // namespace sde

#endif  // SDE_CGIS_MAPSETTING_H

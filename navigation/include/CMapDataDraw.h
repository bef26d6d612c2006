/*
 * CMapDataDraw.h — overlay features: one temporary engine feature (a
 * polyline, or a highlighted point with its name) that a screen puts on
 * the map for a while.  A CMapDataBase subclass owns the feature; a
 * CMapDataDraw puts it, between BeginDraw and EndDraw, on a temporary layer
 * of its own in the overlay user map and registers that layer with the
 * engine's one list of user layers, so every view draws it.
 *
 * Identifiers: the overlay map and its layers take identifiers from one
 * counter starting after 2010 (the first map 2011, the first layer 2012),
 * which wraps back to 2010 before reaching 2147483647.
 *
 * Lifetime: a drawer is idle (no layer) or drawing (layer created, locked
 * and registered).  The layer only refers to the feature: the overlay
 * object must outlive the drawing.  A drawer destroyed while drawing ends
 * the drawing first (unlock, unregister, drop the layer).
 *
 * Units: map points in 1e-5 degree; colours 0x00BBGGRR; text UTF-16.
 *
 * Threads: the GUI thread only; the registry and the counter have no lock.
 * The temporary layer stays locked from BeginDraw to EndDraw (the lock is
 * the engine's re-entrant layer lock: a frame drawn on the GUI thread
 * includes the overlay, one on the engine's draw thread skips it).
 */
#ifndef NAVIGATION_CMAPDATADRAW_H
#define NAVIGATION_CMAPDATADRAW_H

#include "MapViewFocus.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {
class CGIS_BaseFea;
class CGIS_MapLayer;
}  // namespace sde

class CBrowMapView;
class CNaviMapView;

class CMapDataBase {
 public:
  CMapDataBase() : m_pFea(nullptr) {}
  virtual ~CMapDataBase() {}
  CMapDataBase(const CMapDataBase&) = delete;
  CMapDataBase& operator=(const CMapDataBase&) = delete;
  /* The engine feature (an sde::CGIS_BaseFea), or null. */
  virtual void* GetFea() { return m_pFea; }

 protected:
  sde::CGIS_BaseFea* m_pFea;
};

/* A polyline (sde::CGIS_BaseFeaLine), owned. */
class CMapDataLine : public CMapDataBase {
 public:
  CMapDataLine();
  ~CMapDataLine() override;
  void SetName(const wchar_t* name);
  void SetDescribe(const wchar_t* text);
  /* Copies count points. */
  void SetPointList(const sde::ST_GEO_PTXY* points, int count);
  void SetViewSet(const sde::tagFEAVIEWSET* viewSet);
};

/* A highlighted point (sde::CGIS_BaseFeaPoint), owned. */
class CMapDataPoint : public CMapDataBase {
 public:
  CMapDataPoint();
  ~CMapDataPoint() override;
  void SetName(const wchar_t* name);
  /* Clears the description, sets the label font (text 0x804000, outline
   * 0xFFFFFF, size 20, style 0x20), the icon, name and point of the record,
   * and output type 1. */
  void AddFocusPoi(sde::ST_FOCUS_PT focus);
};

/* Kinds that carry no feature: drawing one does nothing. */
class CMapDataRoute : public CMapDataBase {};
class CMapDataDLine : public CMapDataBase {};
class CMapDataPoly : public CMapDataBase {};

class CMapDataDraw {
 public:
  CMapDataDraw() : m_nLayerID(-1), m_pMapData(nullptr) {}
  explicit CMapDataDraw(CMapDataBase* data) : m_nLayerID(-1), m_pMapData(data) {}
  /* Ends a drawing still in progress. */
  virtual ~CMapDataDraw();
  CMapDataDraw(const CMapDataDraw&) = delete;
  CMapDataDraw& operator=(const CMapDataDraw&) = delete;

  void SetMapData(CMapDataBase* data) { m_pMapData = data; }
  /* Puts the feature on the drawer's layer (created on first need),
   * locks the layer and registers it through the view's engine view.
   * Nothing without map data or a feature. */
  void BeginDraw(CBrowMapView* view);
  void BeginDrawNaviMapView(CNaviMapView* view);
  /* Unlocks, unregisters and drops the layer (the feature stays the
   * overlay's); nothing on an idle drawer. */
  void EndDraw(CBrowMapView* view);
  void EndDrawNaviMapView(CNaviMapView* view);

  /* The temporary layer's identifier, −1 when idle. */
  int GetLayerID() const { return m_nLayerID; }
  /* The overlay map's identifier, 0 before it was made. */
  static int GetOverlayMapID();
  /* The temporary layer of an identifier, or null. */
  static sde::CGIS_MapLayer* GetOverlayLayer(int layerId);
  /* Sets the identifier counter (tests of the wrap). */
  static void SetNextIdBase(int value);

 private:
  void Begin(void* engineView);
  /* Null view: any existing engine view. */
  void End(void* engineView);
  static void* AnyEngineView();

  int m_nLayerID;
  CMapDataBase* m_pMapData;
};

#endif  // NAVIGATION_CMAPDATADRAW_H

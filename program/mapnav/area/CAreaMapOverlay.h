/*
 * CAreaMapOverlay.h — the small map of the area collection screen: an
 * engine map view of its own drawing into a 24-bit buffer (CAreaMapView),
 * with user map 1006 holding the measured polygon (layer 0) and its start
 * marker (layer 1); and the control around it (CAreaMapOverlay), which
 * holds the current record — its polygon, collection method, state and
 * name — takes the offered fixes, pans and zooms on keys and loads and
 * saves the record through CAreaDB behind the progress box.
 *
 * While a CAreaMapView exists the user-data layers (waypoints, routes,
 * tracks) are taken off the map views and the straight-line destination
 * line is hidden.  Its view draws no base map (its own switch; the other
 * views keep theirs), only the grid, the polygon, the marker, the
 * vehicle and the scale bar (in the distance unit setting).
 *
 * Units: map coordinates in 1e-5 degree; pixels; level widths in map
 * units (the width of the view at that level, less a sixth).
 *
 * Threads: the GUI thread; during a load or save the store's worker fills
 * or reads the polygon while the GUI thread waits in the progress box.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREAMAPOVERLAY_H
#define PROGRAM_MAPNAV_AREA_CAREAMAPOVERLAY_H

#include <memory>
#include <vector>

#include "CAreaPolygon.h"
#include "Widget.h"
#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

namespace sde {
class CMapView;
class CGIS_MapLayer;
}  // namespace sde

/* The collection state of the current record. */
enum enAreaCollectState { AREA_STATE_IDLE = 0, AREA_STATE_COLLECTING = 1, AREA_STATE_PAUSED = 2, AREA_STATE_STOPPED = 3 };

class CAreaMapView {
 public:
  static constexpr int kUserMapId = 1006;
  static constexpr int kPolygonLayerId = 0;
  static constexpr int kMarkerLayerId = 1;
  /* Pixels one arrow key moves the map. */
  static constexpr int kPanPixels = 10;

  /* Hides the user-data layers and the straight-line destination line. */
  CAreaMapView();
  /* Releases the view, then shows the layers and the line again. */
  ~CAreaMapView();
  CAreaMapView(const CAreaMapView&) = delete;
  CAreaMapView& operator=(const CAreaMapView&) = delete;

  /* Makes the view over rect (pixels, origin 0, 0), centred on (x, y) at
   * level, drawing into buffer (kept, not owned), makes and registers the
   * two layers and draws once.  1; 0 without an engine, a view or the
   * layers (the map then stays without view). */
  int Init(const sde::tagRECT_I& rect, int x, int y, int level, sde::tagUIDRAW* buffer);
  /* Empties and unregisters the layers and deletes the view.  0 without an
   * engine, else 1. */
  int ReleaseView();

  sde::CMapView* GetView() const { return m_pView; }
  sde::CGIS_MapLayer* GetPolygonLayer() const { return m_pPolygonLayer; }
  sde::CGIS_MapLayer* GetMarkerLayer() const { return m_pMarkerLayer; }
  const std::vector<double>& GetLevelWidths() const { return m_levelWidths; }
  double GetAspect() const { return m_aspect; }
  int GetLevel() const { return m_level; }

  /* Ground distance of one pixel in map units (the polygon's thinning
   * threshold); 1 without a view. */
  static double PixelDistance(CAreaMapView* map);

  /* Zooms out (never in) until the extent fits; no drawing. */
  void FitToExtent(const ST_AREA_EXTENT& extent);
  /* The level FitToExtent chooses: from start, one level up at a time
   * while below the last level of widths and that level's width is not
   * greater than needed. */
  static int FitLevel(const std::vector<double>& widths, int start, double needed);
  /* Remembers level, sets it at the view's current point, empties both
   * layers. */
  void ResetForRecord(int level);
  void PanLeft() { Pan(-1, 0); }
  void PanRight() { Pan(1, 0); }
  void PanUp() { Pan(0, 1); }
  void PanDown() { Pan(0, -1); }
  /* Draws the view into the buffer; nothing without a view. */
  void Draw();

  /* Puts a feature on a layer, or empties a layer, under its lock. */
  static void AddToLayer(sde::CGIS_MapLayer* layer, sde::CGIS_BaseFea* feature);
  static void EmptyLayer(sde::CGIS_MapLayer* layer);

 private:
  void Pan(int dx, int dy);

  sde::CMapView* m_pView = nullptr;
  sde::tagUIDRAW* m_pBuffer = nullptr;
  sde::CGIS_MapLayer* m_pPolygonLayer = nullptr;
  sde::CGIS_MapLayer* m_pMarkerLayer = nullptr;
  int m_x = 0, m_y = 0;
  sde::tagRECT_I m_rect{0, 0, 0, 0};
  std::vector<double> m_levelWidths;
  double m_aspect = 1.0;
  int m_level = 0;
};

class CAreaMapOverlay : public CControl {
 public:
  static constexpr int kBackBmp = 548;
  /* The frame around the map picture, each side. */
  static constexpr int kFrame = 3;
  static constexpr int kStartLevel = 3;
  static constexpr int kNameChars = 20;

  CAreaMapOverlay();
  ~CAreaMapOverlay() override;
  CAreaMapOverlay(const CAreaMapOverlay&) = delete;
  CAreaMapOverlay& operator=(const CAreaMapOverlay&) = delete;

  int Paint(HDC hdc) override;
  /* Arrows pan, F1 / F2 zoom (key down; consumed with their key up). */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Describe(TWidgetTexts& out) override;

  /* Once the control has its rectangle: the buffer (the rectangle less the
   * frame), the map at pos, and the polygon's features on its layer. */
  void InitMap(const sde::ST_GEO_PTXY& pos);

  /* Offers a fix (map and geographic position set): the method's result in
   * state 1 (the view then fits the polygon), else 0; in every state the
   * vehicle moves there and the map is drawn. */
  int OnFix(const CGeoPt& pt, double heading, int manual);

  /* A new record named by the UTC clock ("%04d%02d%02d%02d%02d%02d"). */
  void MakeAreaRecordName();
  void Resume();
  void Pause();
  void Stop();
  int GetState() const { return m_state; }
  const wchar_t* GetRecordName() const { return m_name; }

  void SetMethod(int method);
  int GetMethod() const { return m_pMethod ? m_pMethod->GetMethod() : AREA_METHOD_TRACK; }

  double GetLength() const { return m_pPolygon->GetLength(); }
  double GetArea() const { return m_pPolygon->GetArea(); }
  enUnitArea GetAreaUnit() const { return m_pPolygon->GetAreaUnit(); }
  void SetAreaUnit(enUnitArea unit) { m_pPolygon->SetAreaUnit(unit); }
  int GetPtCount() const { return m_pPolygon->GetPtCount(); }

  /* Loads the stored record name (state 3 whatever the outcome); 1 when it
   * loaded. */
  int LoadRecord(const wchar_t* name);
  /* Stores the polygon under the record name; the store's result (1 when
   * stored).  The state is not changed. */
  [[nodiscard]] int SaveRecord();

  CAreaMapView* GetMap() const { return m_pMap.get(); }
  CAreaPolygon* GetPolygon() const { return m_pPolygon.get(); }
  const sde::tagUIDRAW& GetBuffer() const { return m_buffer; }

 private:
  void ShowVehicle(int on);
  /* The outline, the last edge and the closing edge on the polygon layer. */
  void PutPolygonFeatures();

  std::unique_ptr<CAreaMapView> m_pMap;
  std::unique_ptr<CAreaPolygon> m_pPolygon;
  std::unique_ptr<CAreaCollectMethod> m_pMethod;
  sde::tagUIDRAW m_buffer{};
  std::vector<unsigned char> m_pixels;
  int m_state = AREA_STATE_IDLE;
  wchar_t m_name[kNameChars] = {};
  bool m_bBackBmp = false;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREAMAPOVERLAY_H

/*
 * CMapView.h — the engine's map view: what a map screen shows (scale,
 * centre, rotation, view mode, cursor, vehicle, route, overlays, options),
 * the conversion between map points and view pixels, two 24-bit pictures of
 * its own, and the drawing of a frame, synchronously on the caller's thread
 * (DrawMapThread, the path the screens use) or on the view's draw thread
 * after DrawMap.
 *
 * Units: map points in 1e-5 degree; view positions in pixels (y down);
 * angles in degrees; scale levels 1-based into the style file's scale table,
 * scale values that table's floats.  Pictures are 24 bits a pixel, bytes
 * blue, green, red, rows top-down, pitch 3 × width raised to a multiple of
 * 4.  Converting a picture for a 16-bit screen is the screen's job.
 *
 * Distances: GetDisFromPixel(n) is n × scale value, the map-unit measure
 * the drawing compares with map units.  A distance shown to the user (scale
 * bar, distance texts, screens) must come from GetGroundDisFromPixel, the
 * true ground distance of n pixels at the zoom centre in metres.
 *
 * Marks used below: "C" operations cancel a frame running on the draw
 * thread (remove pending redraw events, set the stop flag, then under the
 * redraw mutex clear redraw-pending and mark a full redraw); "D" operations
 * change position or rotation under the view mutex.
 *
 * Threads: every operation on the GUI thread (or a screen's start-up thread
 * while the GUI thread waits); the view's own draw thread is the only other
 * thread that touches it.  Lock order: redraw mutex, the process-wide frame
 * mutex, the view mutex.
 */
#ifndef SDE_CMAPVIEW_H
#define SDE_CMAPVIEW_H

#include <atomic>
#include <string>

#include "fonts/tagUIDRAW.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "sde/CursorSelInfo.h"
#include "sde/MapViewTypes.h"

namespace sde {

class CMapViewState;
class CMapViewDrawer;
class CGIS_MapLayer;
class CGIS_NetworkRoute;
class CRutFullInfo;

class CMapView : public CMHeapObject {
 public:
  CMapView();
  virtual ~CMapView();
  /* A copy would share, and free twice, the state and the drawer. */
  CMapView(const CMapView&) = delete;
  CMapView& operator=(const CMapView&) = delete;

  /* ---- Statics ---- */
  /* Creates the process-wide frame mutex once (engine start). */
  static void Init();
  static void InitMutex();
  static void UnInitMutex();
  /* Frees the calling thread's clipping scratch lists. */
  static void ReleaseBuffer();
  /* Base-map visibility (default 1), its z value (0) and the screen's dpi
   * (200), for every view. */
  static void SetVisible(int visible);
  static int GetVisible();
  /* This view's own base-map switch (default 1): a view draws the base map
   * only while both its own switch and the static one are on, so a view
   * can leave out roads and areas without taking them from the others. */
  void SetBaseMapVisible(int visible);
  int GetBaseMapVisible() const;
  static void SetZValue(int z);
  static int GetZValue();
  static void SetDpi(int dpi);
  static int GetDpi();
  /* A diagnostic flag; no effect on drawing. */
  static void MapTest_TraceMapDisplay(bool on);

  /* ---- Buffers and drawing ---- */
  /* C.  right, bottom: the view size; left, top: the view origin.  Keeps
   * the map point at the middle of the view across a resize. */
  void AdjustBuf(tagRECT_I* rect);
  /* One complete frame into target (the view's width, height, 24 bits and
   * pitch) on the calling thread. */
  void DrawMapThread(tagUIDRAW* target);
  /* The quick frame (no map layers) into target. */
  void DrawBaseFeature(tagUIDRAW* target);
  /* Asks the draw thread for a frame (quick frame first when nonzero). */
  void DrawMap(int quickFirst);
  void RegisterNotify(PFN_MAPVIEW_NOTIFY callback, void* userData);
  void StopDrawMap();
  void SetReDrawAll();
  /* Pan preview: the frame picture with the moved base layers, or null when
   * the view has no pixels. */
  tagUIDRAW* MoveMap(tagMPOINT offset);
  tagUIDRAW* KeyMoveCursor(tagMPOINT pos);
  void ButtonDown(tagMPOINT pos);
  /* Null (no change) for a move of at most 9 pixels in both axes or while
   * the pen is up or the view has no pixels. */
  tagUIDRAW* MouseMove(tagMPOINT pos, int quick);
  void ButtonUp(tagMPOINT pos);

  /* ---- Position, scale and rotation ---- */
  /* C; level clamped to 1..GetScaleCount(); nothing without a scale
   * table. */
  void SetScale(ST_GEO_PTXY point, unsigned long level);
  void ZoomIn();
  void ZoomOut();
  void ZoomIn(ST_GEO_PTXY point);
  void ZoomOut(ST_GEO_PTXY point);
  int ZoomMap(tagMPOINT pos, int level, int unused);
  int ZoomMap(tagMPOINT pos, double factor);
  int GetCurSLevel() const;
  double GetCurScale() const;
  int GetScaleCount() const;
  /* Scale value of a level; 0.0 outside 1..GetScaleCount(). */
  double GetSpeScale(int level) const;
  /* n × current scale value, in map units. */
  double GetDisFromPixel(int n) const;
  /* Ground distance in metres of n pixels at the zoom centre. */
  double GetGroundDisFromPixel(int n) const;
  void MoveToCenter(ST_GEO_PTXY point);
  void SetZoomCenter(tagMPOINT pos);
  tagMPOINT GetZoomCenter() const;
  void SetViewDir(enViewMode mode);
  enViewMode GetViewDir() const;
  void SetMapAng(int degrees);
  int GetMapAng() const;
  void SetCarAng(int degrees);
  int GetCarAng() const;
  void SetCurPt(ST_GEO_PTXY point);
  ST_GEO_PTXY GetCurPt() const;
  void SetRealPos(ST_GEO_PTXY point, int angle);
  ST_GEO_PTXY GetRealPt() const;
  int GetRealAngle() const;
  void SetRealPosVisible(int visible);
  void SetUseMapSlide(int on);
  int GetUseMapSlide() const;

  /* ---- Conversions ---- */
  void XyMapToView(int x, int y, int& vx, int& vy) const;
  void XyMapToView3D(int x, int y, int& vx, int& vy) const;
  void XyMapToView3D(ST_GEO_PTXY point, tagMPOINT& out) const;
  void XyViewToMap(tagMPOINT pos, ST_GEO_PTXY& out) const;
  void XyViewToMapDraw(tagMPOINT pos, ST_GEO_PTXY& out) const;
  tagRECT_I GetViewPlot() const;
  ST_GEO_RECT GetNewDrawRect() const;
  ST_GEO_RECT GetOldDrawRect() const;

  /* ---- Cursor, marks and options ---- */
  void SetShowCursor(int on);
  int GetShowCursor() const;
  tagMPOINT GetCursorPt() const;
  ST_GEO_PTXY GetCursorMapPt() const;
  ST_GEO_PTXY GetCenterMapPt();
  void SetShowCenter(int on);
  int GetShowCenter() const;
  void SetShowTip(int on);
  int GetShowTip() const;
  void EnableFindCursor(int on);
  int GetEnableFindCursor() const;
  void SetCursorFont(ST_GEO_FONT font);
  /* The objects found under the cursor by the last frame with the search
   * on (owned by the view, valid until the next frame); GetCurSorUserData
   * searches the named user points at the cursor now, nearest last. */
  tagSTCURSORSELINFO* GetCurSelInfo(int& count);
  tagSTCURSORSELINFO* GetCurSorUserData(int& count);
  /* The road under the cursor that the last frame drawing the focus road
   * found (the view keeps it until that frame's next turn); null when it
   * found none or the search manager does not exist. */
  CRutFullInfo* GetSelectedRouteInfo();
  void SetShowVehicle(int on);
  int GetShowVehicle() const;
  void SetCompass(tagMPOINT pos, int shown);
  /* The parts of the view a screen covers with its own parts (a title
   * bar, a header, data cells, a marker) or does not show at all: view
   * pixels, edges inclusive, at most four (the rest are ignored).  The
   * names of the user's points, the line labels and the road names keep
   * off them, and a symbol whose icon they cover, whole or in part, is not
   * drawn.  None until set; a count of 0 clears them. */
  void SetCoveredParts(const tagRECT_I* boxes, int count);
  /* The user's point symbols the last full frame placed, in drawing order:
   * the icon's box and, when named, the name's box (view pixels, edges
   * inclusive); placeable 0 when no place within the name's reach was
   * free of the plot's edge, the covered parts, the keep-out boxes and the
   * icons; the name's text and size (its box spans width + 1 by height + 1
   * pixels), named or not.  Fills at most max; returns how many there
   * are. */
  struct SymbolPlace {
    tagRECT_I icon;
    tagRECT_I name;
    int named;
    int placeable;
    std::wstring text;
    int width, height;
  };
  int GetSymbolPlaces(SymbolPlace* out, int max) const;
  /* The boxes of the line labels (the names of user routes and tracks
   * among them) the last full frame placed, view pixels, edges inclusive.
   * Fills at most max; returns how many there are. */
  int GetLineLabelBoxes(tagRECT_I* out, int max) const;
  /* The parts of the view the frame's own overlays drawn after the labels
   * covered in the last frame (the cursor's tip), which symbols, names and
   * line labels keep off.  Fills at most max; returns how many. */
  int GetOverlayCoveredParts(tagRECT_I* out, int max) const;
  /* The box the frame draws the cursor's icon in, which names and line
   * labels keep off; false where it draws none. */
  bool GetCursorBox(tagRECT_I* box) const;
  void SetShowScale(int on);
  int GetShowScale() const;
  void SetShowScale(int x, int y);
  /* Distance format of the scale bar: 0 metric, 1 feet and miles, 2
   * nautical miles. */
  void SetDisFormat(int format);
  void SetShowGrid(int on, int nx, int ny);
  void SetGridLabelMode(EN_GridLabelMode mode);
  void SetGridFont(unsigned long textColour, int size, unsigned long lineColour);
  void SetbDay(int day);
  int GetbDay() const;
  void SetbShowTmc(int on);
  int GetbShowTmc() const;
  void SetbShowTmcEvent(int on);
  int GetbShowTmcEvent() const;
  void SetMapMoveMode(enMapMoveMode mode);
  enMapMoveMode GetMapMoveMode() const;
  /* The user-layer registry is one for the engine: a layer registered
   * through one view is drawn by every view.  UnregistUserMapLayer returns
   * only once no frame of any view still draws the layer (it waits for the
   * frame mutex), so the caller may delete the layer next; the caller must
   * not hold a lock that a frame takes (a layer's lock). */
  void RegistUserMapLayer(CGIS_MapLayer* layer);
  void UnregistUserMapLayer(CGIS_MapLayer* layer);

  /* ---- Route and guidance ---- */
  void SetNetworkRoute(CGIS_NetworkRoute* route);
  /* The route's bounding rectangle, or null (no route, or its rectangle is
   * not known yet). */
  ST_GEO_RECT* GetRouteRect();
  void SetActiveRoute(int index);
  void SetbDrawNetWorkRoute(int on);
  void SetShowFocusRoute(int on);
  int GetShowFocusRoute() const;
  void SetbNav(int on);
  void SetTurnListIndex(int index);
  ST_GEO_ROUTE GetRoutePen() const;
  void SetRoutePen(ST_GEO_ROUTE pen);
  ST_ROUTE_ARROW GetRouteArrow() const;
  void SetRouteArrow(ST_ROUTE_ARROW arrow);
  void SetbLineG(int on);
  void SetLineGDest(ST_GEO_PTXY* points, int n);
  void SetLineRouteDst(ST_GEO_PTXY* points, int n);
  void SetTrackRouteInfo(ST_GEO_PTXY* points, int n);
  void SetLineDirInfo(unsigned long colour);
  void SetNavToDestLineShow(int on);
  void SetNavToDestLineWidth(int width);
  void SetNavToDestLineColor(unsigned long colour);
  void SetRAExitShow(int on);
  void SetRAExitMaxScaleL(int level);
  void SetRAExitFont(ST_GEO_FONT font);
  void SetGuideLineCtrl(int on, ST_GEO_SPEN* pen);
  void SetShowDisCenter(int on, ST_GEO_FONT* font);
  int GetShowDisCenter() const;

  /* ---- Engine side ---- */
  CMapViewState* GetState() const { return m_pState; }
  CMapViewDrawer* GetDrawer() const { return m_pDrawer; }

 private:
  CMapViewState* m_pState;
  CMapViewDrawer* m_pDrawer;
  /* Read by the draw thread. */
  std::atomic<int> m_baseMapVisible{1};
};

}  // namespace sde

#endif  // SDE_CMAPVIEW_H

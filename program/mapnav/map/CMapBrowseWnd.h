/*
 * CMapBrowseWnd.h — the map page of the page cycle (window type 16): the
 * browse map view over the whole screen with the data-cell strip at the
 * bottom, a cursor the arrows move with acceleration (pushing the map
 * along at the edges), a readout of distance and bearing from the
 * position (or the reference point while measuring) to the cursor, and
 * the vehicle following every fix.  Enter acts on what is under the
 * cursor: a waypoint editor, a point-of-interest detail, a choice list
 * when several are there, or the picked point for a screen waiting for
 * one.  The cursor's record keeps 39 UTF-16 units of a name: a waypoint is
 * the one nearest the cursor whose name starts so, a point of interest is
 * found by its position and the start of its name, and the choice list and
 * the navigation show the whole name.  Other
 * screens centre it on the position, show a search result or a history
 * point on it, and pick points with it.
 *
 * The map view draws its first frame on a platform thread started by the
 * constructor; the first centring (or Create) joins it.
 *
 * Threads: the GUI thread (the first-draw thread only draws the view).
 */
#ifndef PROGRAM_MAPNAV_MAP_CMAPBROWSEWND_H
#define PROGRAM_MAPNAV_MAP_CMAPBROWSEWND_H

#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CMapDataDraw.h"
#include "CMapDataStrip.h"
#include "CPopupListCtrl.h"
#include "MapViewFocus.h"
#include "sde/GeoTypes.h"

class CBrowMapView;
class CQueryProxy;
struct StUserWayPoint;
namespace sde {
class IQueryResultObject;
}

class CMapBrowseWnd : public CBaseWnd {
 public:
  static constexpr int kType = 16;
  static constexpr unsigned int kPickedPoint = 1059;  // notification to a pick client
  static constexpr int kMarginPx = 10, kEdgeShiftPx = 20, kMaxStep = 10, kFirstStep = 2;
  static constexpr int kStartLevel = 7;
  // Menu commands (each the id of its title string).
  enum : int {
    kCmdNavigate = 683, kCmdReadoutOn = 691, kCmdReadoutOff = 692, kCmdStopNavi = 850, kCmdHome = 851,
    kCmdMeasure = 1516, kCmdMeasureEnd = 1517, kCmdMapSettings = 1520
  };

  CMapBrowseWnd(CUWnd* parent, int type);
  ~CMapBrowseWnd() override;

  int Paint(HDC hdc) override;
  /* The title, then the cursor readout's title, distance and bearing as
   * last drawn, while the readout shows. */
  void Describe(TWidgetTexts& out) override;
  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long how) override;
  void OnHide(unsigned long how) override;
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* Joins the first draw; ends measuring and pick mode; centres the view
   * on the position at its level (7 when it has none); draws on request. */
  void CenterOnPosition(bool redraw);
  /* Shows the view's tip and puts the cursor at the centre of the map. */
  void CursorToCentre(bool redraw);
  /* Centres on a search result (or a history record) with its marker;
   * nothing when it has no position. */
  void ShowResult(sde::IQueryResultObject* result);
  void ShowHistoryPoint(const StUserWayPoint& record);
  /* The next Enter sends this window the cursor point (1059). */
  void SetPickClient(CUWnd* client) { m_pPickClient = client; }

  /* Distance and bearing texts of the readout: from the reference point
   * while measuring, else from the vehicle, to the cursor. */
  void FormatCursorReadout(std::wstring& distance, std::wstring& bearing);
  /* The bearing text from one point to another (1e-5 degree): the initial
   * great-circle azimuth, truncated, "%d°"; "0°" for equal points. */
  static std::wstring BearingText(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to);

  /* Hands a point-of-interest result to the detail screen (window 26),
   * installed by that screen; without one nothing is handed over. */
  using PoiDetailFn = void (*)(CBaseWnd* detail, sde::IQueryResultObject* poi);
  static void SetPoiDetailHook(PoiDetailFn fn);

  /* The page-cycle re-centring: centres the page on the position. */
  static void Recentre(CBaseWnd* page);

  // ---- Read by tests
  int GetCursorX() const { return m_cursor.x; }
  int GetCursorY() const { return m_cursor.y; }
  static int GetCursorStep();
  int GetMinLevel() const { return m_nMinLevel; }
  bool IsMeasuring() const { return m_bMeasuring != 0; }
  bool IsReadoutShown() const { return m_bReadout != 0; }
  CMapDataStrip& Strip() { return m_strip; }
  CPopupListCtrl& ChoiceList() { return m_choice; }
  sde::IQueryResultObject* GetPoi() const { return m_pPoi; }
  CBrowMapView* GetView() const { return m_pView; }
  const sde::tagUIDRAW& GetImage() const { return m_image; }

 private:
  void InitView();
  /* Tells the view which of its parts the readout band and the cells
   * cover, for the strip's height and the readout as they are. */
  void TellCoveredParts();
  void JoinFirstDraw();
  void MoveCursor(WPARAM key);
  void PressCursor();
  void ShiftMap(int dx, int dy);
  void RepaintNow();
  void Zoom(bool in);
  void UpdateVehicle();
  void PaintCursorReadout(HDC hdc);
  void ActAtCursor();
  /* The stored waypoint nearest the point (the cursor) whose name starts
   * with `name` (whole, or cut by the cursor's record), in its editor. */
  void EditWaypoint(const std::wstring& name, const sde::ST_GEO_PTXY& at);
  void OpenPoiDetail(const sde::ST_GEO_PTXY& position, const std::wstring& name);
  bool QueryPoiAt(const sde::ST_GEO_PTXY& position, const std::wstring& name);
  void NaviToCursor();
  void SetReferencePoint(bool end);
  void UpdateMeasureLine(const sde::ST_GEO_PTXY& cursor);
  void RemoveOverlay();
  void ShowMarker(const sde::ST_FOCUS_PT& focus);
  void ReleasePoi();
  std::wstring Text(int id) const;

  CBrowMapView* m_pView = nullptr;
  CMapDataDraw m_draw;
  CMapDataPoint* m_pPoint = nullptr;
  CMapDataLine* m_pLine = nullptr;
  int m_nMinLevel = 1;
  RECT m_mapRect{0, 0, 240, 320};
  sde::tagUIDRAW m_image{};
  std::vector<unsigned char> m_pixels;
  POINT m_cursor{120, 160};
  int m_bKeyHeld = 0;
  sde::ST_FOCUS_PT m_focus{};
  CUWnd* m_pPickClient = nullptr;
  int m_bReadout = 1;
  sde::ST_GEO_PTXY m_vehicle{};
  HANDLE m_hFirstDraw = nullptr;
  int m_bEdgeShift = 0;
  CQueryProxy* m_pProxy = nullptr;
  CPopupListCtrl m_choice;
  void* m_pSavedProxy = nullptr;
  bool m_bProxySaved = false;
  sde::IQueryResultObject* m_pPoi = nullptr;
  std::vector<sde::ST_GEO_PTXY> m_choicePositions;
  int m_bMeasuring = 0;
  CMapDataStrip m_strip{CMapDataStrip::Keys::Browse};
  CPaintMemo m_readoutMemo;  // the readout's darkened band and title
  std::vector<std::wstring> m_readoutTexts;  // as last drawn
  int m_bRedrawOnShow = 0;
  bool m_bCreated = false;
  int m_nBitmaps = 0;
};

/* Registers the browse screen as window type 16 and its page-cycle
 * re-centring. */
void RegisterMapBrowseWnd();

#endif  // PROGRAM_MAPNAV_MAP_CMAPBROWSEWND_H

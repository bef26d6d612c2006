/*
 * CNaviMapWnd.h — the navigation map page (window type 27): the
 * vehicle-centred navigation view full screen (course up unless the map
 * direction setting says north up) with compass and scale bar, the
 * navigation information panel, and the data-cell strip.  It follows the
 * position on every application tick; its menu stops the navigation,
 * switches road navigation to another road the position matches, opens the
 * map settings and configures the strip; an arrow key opens the browse
 * map centred on the position.
 *
 * The view is set up and drawn once on a first-draw thread started by the
 * constructor; Create waits for it (10 s at most, then it is still joined
 * by the destructor, which waits without a limit).  Until that thread has
 * finished, redraws and the show-time settings leave the view alone.
 *
 * Screens that may land later are reached through hooks: the browse map's
 * centring (type 16) and the map settings (type 43, through the factory).
 * Without them the step does nothing but write one trace line.
 *
 * Threads: the GUI thread, and the first-draw thread for the set-up.
 */
#ifndef PROGRAM_MAPNAV_MAP_CNAVIMAPWND_H
#define PROGRAM_MAPNAV_MAP_CNAVIMAPWND_H

#include <atomic>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CMapDataStrip.h"
#include "CNaviInfoPanel.h"
#include "PopupMenu.h"
#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

class CNaviMapView;

class CNaviMapWnd : public CBaseWnd {
 public:
  static constexpr int kType = 27;
  static constexpr int kBrowseType = 16;
  static constexpr int kMapSettingsType = 43;
  static constexpr int kStrTitle = 337;
  static constexpr int kCmdStop = 850;
  static constexpr int kCmdMapSettings = 1520;
  /* Other roads offered in the menu at most. */
  static constexpr int kOtherRoads = 3;
  static constexpr int kStartLevel = 7;

  /* Centres the browse map (just opened, not yet shown) on the position
   * and puts its cursor at the centre; installed with the browse screen. */
  using BrowseCentring = void (*)(CBaseWnd* browse, const sde::ST_GEO_PTXY& position);
  static void SetBrowseCentring(BrowseCentring centre);

  CNaviMapWnd(CUWnd* parent, int type);
  ~CNaviMapWnd() override;

  int Paint(HDC hdc) override;
  /* The base texts, and what the band says of damaged map files. */
  void Describe(TWidgetTexts& out) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  void OnShow(unsigned long how) override;
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* The menu's rows in order. */
  std::vector<MenuItem> MenuItems();
  /* Draws at the position with the controller's course (flags 0: only
   * while visible; bit 1: draw the view), then invalidates. */
  void Redraw(int flags);
  /* Saves the strip's kinds and two-areas flag. */
  int SaveDataAreas() { return m_strip.Save(); }

  CNaviMapView* GetView() const { return m_pView.load(); }
  int GetMinLevel() const { return m_nMinLevel; }
  int IsCourseUp() const { return m_bCourseUp; }
  CMapDataStrip& Strip() { return m_strip; }
  CNaviInfoPanel& Panel() { return m_panel; }
  const sde::tagUIDRAW* Image() const { return m_pImage; }
  /* Where the vehicle marker is drawn on the screen (its middle); false
   * before the view stands. */
  bool VehicleOnScreen(int& x, int& y);
  /* The marker's fill, a colour the map does not use. */
  static constexpr COLORREF kVehicleColour = RGB(255, 96, 0);
  /* Pixels from the marker's middle to its farthest point, and more. */
  static constexpr int kVehicleReach = 12;

 private:
  static DWORD WINAPI FirstDraw(LPVOID self);
  void InitView();
  /* Tells the view which of its parts the header, the cells and the
   * vehicle marker cover. */
  void TellCoveredParts(CNaviMapView* view);
  /* Waits for the first-draw thread (ms, INFINITE) and closes it when it
   * has ended. */
  void JoinFirstDraw(DWORD ms);
  void Repaint();
  void OpenBrowse();
  void PaintVehicle(HDC hdc);
  /* The application tick: follows the position, repaints on a change. */
  void OnTick();
  /* The texts of the cells and the panel, to tell whether a figure shown
   * changed. */
  std::wstring FiguresKey();

  CNaviInfoPanel m_panel;
  CMapDataStrip m_strip{CMapDataStrip::Keys::NaviMap};
  int m_nMinLevel = 1;
  int m_bCourseUp = 1;
  std::atomic<CNaviMapView*> m_pView{nullptr};
  RECT m_mapRect{0, 0, 0, 0};
  sde::ST_GEO_PTXY m_startPos{};
  CNaviMapView* m_pPendingView = nullptr;
  sde::tagUIDRAW* m_pImage = nullptr;
  HANDLE m_hFirstDraw = nullptr;
  int m_bRedrawOnShow = 0;
  int m_bCreated = 0;
  // What the last tick showed: the navigation state and turn, the figures.
  int m_nTickState = -1;
  std::wstring m_tickKey;
};

/* Registers the navigation map page with the window factory. */
void RegisterNaviMapWnd();

#endif  // PROGRAM_MAPNAV_MAP_CNAVIMAPWND_H

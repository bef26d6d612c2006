/*
 * CNaviMapWnd.cpp — see CNaviMapWnd.h.
 */
#include "CNaviMapWnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "CNaviMapView.h"
#include "CNaviSession.h"
#include "CWndMng.h"
#include "ImageRotate.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace {

CNaviMapWnd::BrowseCentring g_centring = nullptr;

constexpr int kWaitCreateMs = 10000;
// Screen rows of the navigation panel's header at the top (its cells are
// 50 pixels high).
constexpr int kHeaderHeight = 50;

using userscreens::PackText;

sde::ST_GEO_PTXY Position() {
  sde::ST_GEO_PTXY pos{};
  CGpsDataHub::Instance()->GetPosition(pos);
  return pos;
}

bool IsAppTick(const TNotifyMessage* msg) {
  return msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID);
}

}  // namespace

void CNaviMapWnd::SetBrowseCentring(BrowseCentring centre) { g_centring = centre; }

CNaviMapWnd::CNaviMapWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  SetStyle(STYLE_NO_BACKGROUND, 1);
  SetStateVisable(0);
  std::wcsncpy(GetTitle(), PackText(kStrTitle).c_str(), kTitleChars - 1);
  IUMainFrame* frame = GetMainFrame();
  const int width = frame ? frame->GetFrameWidth() : 240, height = frame ? frame->GetFrameHeight() : 320;
  ReSetRect(RECT{0, 0, width, height});
  // What the set-up needs of GUI-thread state is taken here.
  m_startPos = Position();
  m_pPendingView = CNaviMapView::Instance();
  // The first draw holds a test's manual clock until the picture stands.
  platform::clock::Hold();
  m_hFirstDraw = CreateThread(nullptr, 0, &CNaviMapWnd::FirstDraw, this, CREATE_SUSPENDED, nullptr);
  if (m_hFirstDraw) {
    SetThreadPriority(m_hFirstDraw, THREAD_PRIORITY_BELOW_NORMAL);  // a hint
    ResumeThread(m_hFirstDraw);
  } else {
    InitView();
    platform::clock::Release();
  }
}

CNaviMapWnd::~CNaviMapWnd() {
  // The set-up is never cut short: it only prepares the view and draws once.
  JoinFirstDraw(INFINITE);
  m_strip.Release();
  if (m_bCreated) DeleteControl(m_panel.GetWidgetID());
  if (m_pView.load()) CNaviMapView::ReleaseInstance();  // the view draws into the image freed below
  if (m_pImage) {
    delete[] m_pImage->pixels;
    delete m_pImage;
  }
}

DWORD WINAPI CNaviMapWnd::FirstDraw(LPVOID self) {
  const platform::clock::HoldTaken held;
  static_cast<CNaviMapWnd*>(self)->InitView();
  return 0;
}

void CNaviMapWnd::InitView() {
  CNaviMapView* view = m_pPendingView;
  RECT rect{};
  GetRect(rect);
  m_mapRect = rect;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int pitch = (width * 3 + 3) & ~3;
  m_pImage =
      new sde::tagUIDRAW{width, height, 24, pitch, new unsigned char[static_cast<size_t>(pitch) * height]()};
  sde::tagRECT_I viewRect = {0, 0, width, height};
  view->InitMapView(&viewRect, m_startPos, kStartLevel, sde::tagMPOINT{5, 160}, m_pImage);
  view->SetCompass(sde::tagMPOINT{static_cast<int>(rect.right - 40), static_cast<int>(rect.top + 60)}, 1);
  view->SetShowScale(1);
  view->SetShowScale(static_cast<int>(rect.left + 10), static_cast<int>(rect.bottom - 60));
  view->SetViewDir(sde::EN_VIEW_HEADUP);
  TellCoveredParts(view);
  view->DrawMap();
  m_pView.store(view);
}

void CNaviMapWnd::TellCoveredParts(CNaviMapView* view) {
  if (!view || !m_pImage) return;
  sde::tagRECT_I covered[3];
  int n = m_strip.CoveredParts(*m_pImage, kHeaderHeight, covered);
  // The vehicle marker PaintVehicle draws over the map, where the view
  // puts the vehicle now (the navigation keeps it there frame to frame).
  int x = 0, y = 0;
  if (view->VehicleOnView(x, y))
    covered[n++] = {x - kVehicleReach, y - kVehicleReach, x + kVehicleReach, y + kVehicleReach};
  view->SetCoveredParts(covered, n);
}

void CNaviMapWnd::JoinFirstDraw(DWORD ms) {
  if (!m_hFirstDraw) return;
  if (WaitForSingleObject(m_hFirstDraw, ms) != WAIT_OBJECT_0) return;
  CloseHandle(m_hFirstDraw);
  m_hFirstDraw = nullptr;
}

int CNaviMapWnd::Create(CWidget* owner, const RECT& rect) {
  (void)owner;
  (void)rect;
  RECT screen{};
  GetRect(screen);
  m_panel.Create(this, screen);
  AddControl(&m_panel);
  JoinFirstDraw(kWaitCreateMs);
  if (m_hFirstDraw) CAppLog::Instance()->WriteA("navigation map: the first draw is still running");
  m_strip.Setup(this);
  // The strip's height is known from here; a first draw still running
  // keeps the view to itself.
  if (!m_hFirstDraw) TellCoveredParts(m_pView.load());
  m_bCreated = 1;
  return 1;
}

void CNaviMapWnd::Describe(TWidgetTexts& out) {
  CBaseWnd::Describe(out);
  for (const std::wstring& t : CMapDataStrip::MapDamagedTexts()) out.texts.push_back(t);
}

bool CNaviMapWnd::VehicleOnScreen(int& x, int& y) {
  CNaviMapView* view = m_pView.load();
  if (!view || !m_pImage || !view->VehicleOnView(x, y)) return false;
  // The band copy puts image row strip-height / 2 at the top of the screen.
  y -= m_strip.Height() / 2;
  // Kept inside the map above the cells whatever the projection gives.
  const int bottom = m_pImage->height - m_strip.Height();
  x = std::min(std::max(x, kVehicleReach), m_pImage->width - kVehicleReach);
  y = std::min(std::max(y, kVehicleReach), bottom - kVehicleReach);
  return true;
}

void CNaviMapWnd::PaintVehicle(HDC hdc) {
  int x = 0, y = 0;
  if (!VehicleOnScreen(x, y)) return;
  // An arrow pointing where the vehicle heads, its middle on the position.
  static const double kShape[4][2] = {{0, -11}, {8, 9}, {0, 4}, {-8, 9}};
  const double a = m_pView.load()->VehicleAngle() * 3.14159265358979 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  POINT points[4];
  for (int i = 0; i < 4; ++i)
    points[i] = POINT{x + static_cast<LONG>(std::lround(kShape[i][0] * c - kShape[i][1] * s)),
                      y + static_cast<LONG>(std::lround(kShape[i][0] * s + kShape[i][1] * c))};
  FillOutlinedPolygon(hdc, points, 4, kVehicleColour, RGB(255, 255, 255), 2);
}

int CNaviMapWnd::Paint(HDC hdc) {
  if (m_pImage && m_pView.load()) {
    m_strip.CopyMapBand(hdc, *m_pImage);
    if (!platform::damaged::MapSetDamaged()) PaintVehicle(hdc);
  } else {
    m_strip.ClearUnderCells(hdc);
    m_strip.PaintMapDamaged(hdc);
  }
  return CUBaseWin::Paint(hdc);
}

void CNaviMapWnd::Repaint() { Invalidate(1); }

void CNaviMapWnd::Redraw(int flags) {
  if (flags == 0 && !GetStateVisable()) return;
  CNaviMapView* view = m_pView.load();
  if (view && (flags == 0 || (flags & 2))) {
    CNaviSession* session = CNaviSession::Instance();
    const int course = static_cast<int>(session->GetCourse());
    TellCoveredParts(view);
    if (!view->DrawMapForNavi(session->VehiclePosition(), course)) view->DrawMap();
  }
  Invalidate(1);
}

int CNaviMapWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool key = message == WM_KEYDOWN || message == WM_KEYUP;
  if (m_strip.Editing() && key) {
    // The cells have every key; the screen takes the F3 key-up, and F4 a
    // cell leaves opens the menu, whose entry saves the cells.
    const int r = CBaseWnd::MessageDispatch(message, wParam, lParam);
    if (m_strip.OnEditingKey(message, wParam)) {
      Repaint();
      return 1;
    }
    return r || wParam != VK_F4 ? 1 : 0;
  }
  CNaviMapView* view = m_pView.load();
  if (message == WM_KEYUP && (wParam == VK_F1 || wParam == VK_F2)) {
    if (view) {
      // The marker's box where the vehicle stands at the new scale.
      if (wParam == VK_F2) {
        view->ZoomOut();
        TellCoveredParts(view);
        view->DrawMap();
        Repaint();
      } else if (m_nMinLevel < view->GetCurSLevel()) {
        view->ZoomIn();
        TellCoveredParts(view);
        view->DrawMap();
        Repaint();
      }
    }
    return 1;
  }
  if (message == WM_KEYDOWN && wParam >= VK_LEFT && wParam <= VK_DOWN) {
    OpenBrowse();
    return 1;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CNaviMapWnd::OnNotify(TNotifyMessage* msg) {
  if (IsAppTick(msg)) OnTick();
  return CBaseWnd::OnNotify(msg);
}

std::wstring CNaviMapWnd::FiguresKey() {
  std::wstring key;
  for (int i = 0; i < CMapDataStrip::kCells; ++i)
    if (CDataFieldCtrl* cell = m_strip.Cell(i)) key += cell->GetValue() + L'\x1f';
  // The panel's layout follows the session: a cell shown or hidden since
  // the last paint changes the key as a figure does.
  m_panel.Refresh();
  for (int i = 0; i < CNaviInfoPanel::kCells; ++i) {
    CNaviInfoCell* cell = m_panel.GetCell(i);
    if (cell && cell->GetStateVisable() && cell->GetItem()) key += cell->GetItem()->Text() + L'\x1f';
    key += cell && cell->GetStateVisable() ? L'+' : L'-';
  }
  return key;
}

void CNaviMapWnd::OnTick() {
  m_strip.UpdateValues();
  CNaviMapView* view = m_pView.load();
  CNaviSession* session = CNaviSession::Instance();
  // The map is drawn again only when the vehicle moved or turned, or the
  // navigation's state changed (its route and marks may have); the screen
  // is painted again only when that or a figure shown changed.
  bool drawn = false;
  if (view) {
    TellCoveredParts(view);
    drawn = view->DrawMapForNavi(session->VehiclePosition(), static_cast<int>(session->GetCourse())) != 0;
    const int state = session->GetState() << 8 | (session->GetTurnType() & 0xFF);
    if (!drawn && state != m_nTickState) {
      view->DrawMap();
      drawn = true;
    }
    m_nTickState = state;
  }
  std::wstring key = FiguresKey();
  if (!drawn && key == m_tickKey) return;
  m_tickKey.swap(key);
  Invalidate(1);
}

void CNaviMapWnd::OpenBrowse() {
  CBaseWnd* browse = OpenWnd(kBrowseType, false);
  if (!browse) {
    CAppLog::Instance()->WriteA("navigation map: no browse map (type %d)", kBrowseType);
    return;
  }
  if (g_centring)
    g_centring(browse, Position());
  else
    CAppLog::Instance()->WriteA("navigation map: the browse map has no centring");
  SwitchToWnd(kBrowseType, true);
}

void CNaviMapWnd::OnShow(unsigned long how) {
  m_panel.OnShow(how);
  CNaviMapView* view = m_pView.load();
  if (view) {
    CControlCenter* settings = CControlCenter::Instance();
    enMapDetail detail{};
    if (settings->GetMapDetail(detail)) {
      switch (static_cast<int>(detail)) {
        case 0:
          m_nMinLevel = 1;
          break;
        case 1:
          m_nMinLevel = 3;
          break;
        case 2:
          m_nMinLevel = 5;
          break;
        default:
          break;  // a damaged value keeps the level
      }
    }
    if (view->GetCurSLevel() < m_nMinLevel)
      view->SetScale(view->GetCurPt(), static_cast<unsigned long>(m_nMinLevel));
    enMapDirection direction{};
    if (settings->GetMapDirection(direction)) {
      if (static_cast<int>(direction) == 0) {
        m_bCourseUp = 0;
        view->SetViewDir(sde::EN_VIEW_NORTHUP);
      } else if (static_cast<int>(direction) == 1) {
        m_bCourseUp = 1;
        view->SetViewDir(sde::EN_VIEW_HEADUP);
      } else if (static_cast<int>(direction) == 2) {
        // The perspective view, course up (set in the settings file only).
        m_bCourseUp = 1;
        view->SetViewDir(sde::EN_VIEW_PERSPECTIVE);
      }
    }
    enUnitDisSpeed unit{};
    settings->GetUnitDisSpeed(unit);
    view->SetDisFormat(CNaviMapView::DisFormatOfUnit(static_cast<int>(unit)));
    TellCoveredParts(view);
    view->DrawMap();
    if (m_bRedrawOnShow) {
      view->SetReDrawAll();
      m_bRedrawOnShow = 0;
    }
  }
  Redraw(3);
}

std::vector<MenuItem> CNaviMapWnd::MenuItems() {
  std::vector<MenuItem> items;
  CNaviSession* session = CNaviSession::Instance();
  const bool started = session->IsStarted();
  // Stopping ends the guidance at once, unasked: the menu opens on the
  // entry after it, as on a delete entry, and stopping is one key up.
  if (started) items.push_back(MenuItem{nullptr, PackText(kCmdStop), kCmdStop, 0, 1});
  items.push_back(MenuItem{nullptr, PackText(kCmdMapSettings), kCmdMapSettings, 0});
  const int fourTwo = m_strip.FourTwoCommand(), edit = m_strip.EditCommand();
  items.push_back(MenuItem{nullptr, PackText(fourTwo), fourTwo, 0});
  items.push_back(MenuItem{nullptr, PackText(edit), edit, 0});
  // The other roads, as many as the position matches now, come last, so
  // the fixed entries keep their places from one opening to the next.
  if (started) {
    std::vector<std::wstring> roads;
    session->GetOtherMatchRut(roads, kOtherRoads);
    for (size_t i = 0; i < roads.size() && i < static_cast<size_t>(kOtherRoads); ++i)
      items.push_back(MenuItem{nullptr, roads[i], static_cast<int>(i), 0});
  }
  return items;
}

int CNaviMapWnd::CreateMenu() {
  const std::vector<MenuItem> items = MenuItems();
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CNaviMapWnd::OnMenuCommand(unsigned int command) {
  CNaviMapView* view = m_pView.load();
  switch (static_cast<int>(command)) {
    case 0:
    case 1:
    case 2:
      CNaviSession::Instance()->ChangeRutByMatch(static_cast<int>(command));
      Repaint();
      return;
    case kCmdStop:
      CNaviSession::Instance()->Stop();
      if (view) {
        view->SetReDrawAll();
        view->DrawMap();
      }
      Repaint();
      return;
    case kCmdMapSettings:
      if (OpenWnd(kMapSettingsType, false)) {
        SwitchToWnd(kMapSettingsType, true);
        m_bRedrawOnShow = 1;
      } else {
        CAppLog::Instance()->WriteA("navigation map: no map settings screen (type %d)", kMapSettingsType);
      }
      return;
    default: {
      const int stripHeight = m_strip.Height();
      if (!m_strip.OnMenuCommand(command)) return;
      if (m_strip.Height() != stripHeight) {
        // The band moved: names go clear of the cells where they now are.
        TellCoveredParts(view);
        Redraw(2);
      } else {
        Repaint();
      }
      return;
    }
  }
}

void RegisterNaviMapWnd() {
  RegisterWndCreator(CNaviMapWnd::kType,
                     [](CUWnd* p, int type) -> CBaseWnd* { return new CNaviMapWnd(p, type); });
}

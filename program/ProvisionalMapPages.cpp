/*
 * ProvisionalMapPages.cpp — see ProvisionalMapPages.h.  PROVISIONAL: goes
 * with the map screens.
 */
#include "ProvisionalMapPages.h"

#include <cstring>

#include "CBaseWnd.h"
#include "CBrowMapView.h"
#include "CGpsDataHub.h"
#include "CMainMenuWnd.h"
#include "CNaviMapWnd.h"
#include "CUserDataProxy.h"
#include "CWndMng.h"
#include "OutdoorScreens.h"
#include "SettingsScreens.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "gnss/CGnssStatusWnd.h"
#include "platform/Gdi.h"
#include "platform/Window.h"

namespace {

constexpr int kWidth = 240, kHeight = 320;
constexpr int kStartLevel = 6;
constexpr int kPanStep = 40;

// A map page: the engine draws into a 24-bit picture that Paint copies onto
// the frame's surface.
class CMapPageBase : public CBaseWnd {
 public:
  CMapPageBase(CUWnd* parent, int type) : CBaseWnd(parent, type) {
    SetStyle(STYLE_FILL_COLOR, RGB(0, 0, 0));
    ReSetRect(RECT{0, 0, kWidth, kHeight});
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = kWidth;
    bmi.bmiHeader.biHeight = -kHeight;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hDib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_hDib && bits) {
      const int pitch = (kWidth * 3 + 3) & ~3;
      std::memset(bits, 0, static_cast<size_t>(pitch) * kHeight);
      m_picture = {kWidth, kHeight, 24, pitch, static_cast<unsigned char*>(bits)};
    }
  }
  ~CMapPageBase() override {
    if (m_hDib) DeleteObject(m_hDib);
  }
  int CreateMenu() override { return 0; }

  int Paint(HDC dc) override {
    if (!CUWnd::Paint(dc)) return 0;
    if (!m_hDib || !EnsureView()) return 1;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_hDib);
    BitBlt(dc, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return 1;
  }

  void OnShow(unsigned long how) override {
    CBaseWnd::OnShow(how);
    if (EnsureView()) Redraw();
  }

  int OnNotify(TNotifyMessage* msg) override {
    if (msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) {
      if (EnsureView()) OnTick();
      return 1;
    }
    return CUWnd::OnNotify(msg);
  }

 protected:
  static sde::ST_GEO_PTXY Position() {
    sde::ST_GEO_PTXY pos{};
    CGpsDataHub::Instance()->GetPosition(pos);
    return pos;
  }
  static int Course() { return static_cast<int>(CGpsDataHub::Instance()->GetFix().course); }
  // Makes the engine view on first use; false while it cannot be made.
  virtual bool EnsureView() = 0;
  virtual void Redraw() = 0;
  virtual void OnTick() = 0;
  void Show() { Invalidate(1); }

  HBITMAP m_hDib = nullptr;
  sde::tagUIDRAW m_picture{};
  bool m_bReady = false;
};

class CProvisionalBrowsePage : public CMapPageBase {
 public:
  using CMapPageBase::CMapPageBase;
  ~CProvisionalBrowsePage() override {
    if (m_bReady) CBrowMapView::Instance()->UninitMapView();
  }

  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!EnsureView()) return CBaseWnd::MessageDispatch(message, wParam, lParam);
    CBrowMapView* view = CBrowMapView::Instance();
    if (message == WM_KEYDOWN) {
      int dx = 0, dy = 0;
      switch (wParam) {
        case VK_LEFT: dx = -kPanStep; break;
        case VK_RIGHT: dx = kPanStep; break;
        case VK_UP: dy = -kPanStep; break;
        case VK_DOWN: dy = kPanStep; break;
        default: return CBaseWnd::MessageDispatch(message, wParam, lParam);
      }
      view->MoveMap({-dx, -dy});  // the map follows the key: content moves the other way
      Redraw();
      return 1;
    }
    if (message == WM_KEYUP && (wParam == VK_F1 || wParam == VK_F2)) {
      double scale = 0;
      const sde::tagMPOINT centre = {kWidth / 2, kHeight / 2};
      if (wParam == VK_F2)
        view->ZoomOut(centre, scale);
      else if (view->GetCurSLevel() > 1)
        view->ZoomIn(centre, scale);
      Redraw();
      return 1;
    }
    return CBaseWnd::MessageDispatch(message, wParam, lParam);
  }

  // Back as the next page of the cycle: centred on the position.
  static void Recentre(CBaseWnd* page) {
    auto* self = dynamic_cast<CProvisionalBrowsePage*>(page);
    if (!self || !self->EnsureView()) return;
    CBrowMapView* view = CBrowMapView::Instance();
    view->SetScale(Position(), static_cast<unsigned long>(view->GetCurSLevel()));
    self->Redraw();
  }

 protected:
  bool EnsureView() override {
    if (m_bReady || !m_picture.pixels) return m_bReady;
    sde::tagRECT_I rect = {0, 0, kWidth, kHeight};
    CBrowMapView* view = CBrowMapView::Instance();
    m_bReady = view->InitMapView(&rect, Position(), kStartLevel, {kWidth - 40, 60}, &m_picture) != 0;
    if (m_bReady) {
      view->SetShowCursor(0);
      view->SetShowTip(0);
      // The user layers made before the view existed (the user data and
      // the recording log, loaded at start-up) are registered now.
      CUserDataProxy::Instance()->SetLayerVisible(1, CUserDataProxy::kWptLayer | CUserDataProxy::kRouteLayer |
                                                         CUserDataProxy::kTrackLayer | CUserDataProxy::kLiveLayer);
    }
    return m_bReady;
  }
  void Redraw() override {
    CBrowMapView* view = CBrowMapView::Instance();
    view->SetCurPt(Position());
    view->SetCarAngel(Course());
    view->SetReDrawAll();
    view->DrawMap();
    Show();
  }
  void OnTick() override { Redraw(); }
};

}  // namespace

void RegisterProgramScreens() {
  RegisterWndCreator(WND_ID_MAIN, [](CUWnd* p, int type) -> CBaseWnd* { return new CMainMenuWnd(p, type); });
  RegisterWndCreator(WND_ID_MAP,
                     [](CUWnd* p, int type) -> CBaseWnd* { return new CProvisionalBrowsePage(p, type); });
  RegisterNaviMapWnd();
  CWndMng::SetRecentreHook(&CProvisionalBrowsePage::Recentre);
  RegisterSettingsScreens();
  RegisterOutdoorScreens();
  RegisterGnssScreens();
  // The waypoint screens.
  RegisterUserScreens();
}

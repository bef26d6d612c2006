/*
 * ProvisionalMapPages.cpp — see ProvisionalMapPages.h.  PROVISIONAL: goes
 * with the map screens.
 */
#include "ProvisionalMapPages.h"

#include <cstring>

#include "CBaseWnd.h"
#include "CGpsDataHub.h"
#include "CMapBrowseWnd.h"
#include "CMainMenuWnd.h"
#include "CNaviMapView.h"
#include "CWndMng.h"
#include "OutdoorScreens.h"
#include "SettingsScreens.h"
#include "UApplication.h"
#include "UserScreenKit.h"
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

class CProvisionalNaviPage : public CMapPageBase {
 public:
  using CMapPageBase::CMapPageBase;
  ~CProvisionalNaviPage() override {
    if (m_bReady) CNaviMapView::ReleaseInstance();
  }

  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYUP && (wParam == VK_F1 || wParam == VK_F2) && EnsureView()) {
      CNaviMapView* view = CNaviMapView::Instance();
      if (wParam == VK_F1)
        view->ZoomIn();
      else
        view->ZoomOut();
      Redraw();
      return 1;
    }
    return CBaseWnd::MessageDispatch(message, wParam, lParam);
  }

 protected:
  bool EnsureView() override {
    if (m_bReady || !m_picture.pixels) return m_bReady;
    sde::tagRECT_I rect = {0, 0, kWidth, kHeight};
    CNaviMapView* view = CNaviMapView::Instance();
    m_bReady = view->InitMapView(&rect, Position(), kStartLevel, {kWidth - 40, 60}, &m_picture) != 0;
    if (m_bReady) {
      view->SetShowScale(1);
      view->SetShowScale(10, kHeight - 60);
      view->SetViewDir(sde::EN_VIEW_HEADUP);
    }
    return m_bReady;
  }
  void Redraw() override {
    CNaviMapView* view = CNaviMapView::Instance();
    view->SetReDrawAll();
    if (!view->DrawMapForNavi(Position(), Course())) view->DrawMap();
    Show();
  }
  void OnTick() override {
    if (CNaviMapView::Instance()->DrawMapForNavi(Position(), Course())) Show();
  }
};

}  // namespace

void RegisterProgramScreens() {
  RegisterWndCreator(WND_ID_MAIN, [](CUWnd* p, int type) -> CBaseWnd* { return new CMainMenuWnd(p, type); });
  RegisterMapBrowseWnd();
  RegisterWndCreator(WND_ID_NAVIMAP,
                     [](CUWnd* p, int type) -> CBaseWnd* { return new CProvisionalNaviPage(p, type); });
  RegisterSettingsScreens();
  RegisterOutdoorScreens();
  // The waypoint screens.
  RegisterUserScreens();
}

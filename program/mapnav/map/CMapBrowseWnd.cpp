/*
 * CMapBrowseWnd.cpp — see CMapBrowseWnd.h.
 */
#include "CMapBrowseWnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CAppLog.h"
#include "CBrowMapView.h"
#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "CIconManage.h"
#include "CMainGroup.h"
#include "CNaviMapView.h"
#include "CNaviMapWnd.h"
#include "CNaviSession.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "CUserPointData.h"
#include "CWayPt.h"
#include "CWndMng.h"
#include "CWptMgr.h"
#include "GisCalc.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "sde/CMapView.h"
#include "sde/CursorSelInfo.h"
#include "sde/GeoStyle.h"
#include "sde/IQueryResultObject.h"

namespace {

constexpr int kTitleString = 106, kReadoutTitle = 693, kRefName = 1518, kRefIcon = 499;
constexpr int kNaviTitle = 1188, kNaviReplace = 768;
constexpr int kMapSettingsWnd = 43, kPoiDetailWnd = 26;
// This bounds how long the GUI thread may stand still in JoinFirstDraw. When it runs out, the
// thread handle is kept and a later call waits again.
constexpr DWORD kFirstDrawWaitMs = 10000;
// Bitmaps of the choice list, in the order the screen gives them back.
constexpr int kChoiceBmps[] = {581, 580, 564, 574, 586, 548};
// Rows of the choice list shown at once, so it fits above four data cells.
constexpr int kChoiceRows = 6;
constexpr int kCompassX = 5, kCompassY = 160;
// Screen rows of the cursor readout's band at the top.
constexpr int kReadoutHeight = 30;

// Process-wide, GUI thread only.
int g_cursorStep = CMapBrowseWnd::kFirstStep;
int g_compassToggle = 0;
// Null until SetPoiDetailHook is called. OpenPoiDetail then still opens and switches to the detail
// screen, but writes a log line instead of handing over the result.
CMapBrowseWnd::PoiDetailFn g_poiDetail = nullptr;

// The first draw holds a test's manual clock (taken before the thread
// starts) until the picture stands.
DWORD WINAPI FirstDraw(LPVOID view) {
  // Takes over the hold the constructor placed on the clock, so it ends with this function. Where
  // no thread could be started, the constructor gives the hold back itself.
  const platform::clock::HoldTaken held;
  static_cast<CBrowMapView*>(view)->DrawMap();
  return 0;
}

bool IsArrow(WPARAM key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

// The position starts zeroed, so a hub that writes nothing yields 0,0. Several callers treat a
// zero coordinate as no position.
sde::ST_GEO_PTXY HubPosition() {
  sde::ST_GEO_PTXY pos{};
  CGpsDataHub::Instance()->GetPosition(pos);
  return pos;
}

// An icon the view cannot draw (negative, or bit 15 set) is none.
int MarkerIcon(int icon) { return icon < 0 || (icon & 0x8000) ? -1 : icon; }

// The buffer holds the 39 UTF-16 units a cursor record can carry, plus the terminator.
std::wstring SelName(const sde::tagSTCURSORSELINFO& info) {
  wchar_t name[40];
  sde::CursorSelNameToWide(info, name);
  return name;
}

// The same test is written out on value1 and value2 of the choice rows in OnNotify and
// ActAtCursor, so a change here has to be made there too.
bool IsStoredWaypoint(const sde::tagSTCURSORSELINFO& info) {
  return info.nKind == sde::EN_CURSEL_USER_POINT && info.nPoiOutType == 0;
}

// The squared distance of two points on the plane tangent at their middle,
// in 1e-5 degree of latitude (east-west steps shrink with the latitude):
// which of two waypoints lies nearer.
double Apart(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  // The mean of the two latitudes goes from 1e-5 degree to radians. With both points at y =
  // 6000000 (60 degrees) the cosine is 0.5, so 100 units of longitude count as 50 and add 2500 to
  // the squared result.
  const double radians = (static_cast<double>(a.y) + b.y) * 0.5e-5 * M_PI / 180.0;
  const double dx = (static_cast<double>(a.x) - b.x) * std::cos(radians);
  const double dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// The stored waypoint the cursor found under `shown` at `at` (the entry's
// own position, or the cursor's).  The cursor's record holds at most 39
// UTF-16 units of a name, so a longer name arrives cut: the waypoint is the
// one nearest `at` among those whose name starts with what arrived (a whole
// name that equals the cut one of another waypoint does not win over the
// waypoint at `at`).
bool FindShownWaypoint(const std::wstring& shown, const sde::ST_GEO_PTXY& at, CWayPt& out) {
  // An empty text is the start of every name, so without this test the nearest waypoint of all
  // would be taken, whatever its name.
  if (shown.empty()) return false;
  std::vector<CWayPt*> found;
  // The list is filled with waypoint objects that belong to this function from here on; the loop
  // at the end deletes each one.
  CWptMgr::Instance()->GetWptList(found, ORDER_BY_NAME, shown, -1, 0);
  CWayPt* best = nullptr;
  size_t bestLength = 0;
  double bestApart = 0;
  for (CWayPt* w : found) {
    const wchar_t* own = w->GetName();
    const std::wstring name = own ? own : L"";
    // The start of the name is compared again here, so a name that the list let through on looser
    // terms does not count.
    if (name.compare(0, shown.size(), shown) != 0) continue;
    const double d = Apart(w->GetPoint(), at);
    // At equal distance the shorter name wins, as it is closer to what arrived: for "Camp", a
    // waypoint "Camp" beats "Camp 2" stored at the same place. If the lengths are equal too, the
    // first in the list stays.
    if (!best || d < bestApart || (d == bestApart && name.size() < bestLength)) {
      best = w;
      bestApart = d;
      bestLength = name.size();
    }
  }
  // The copy has to come before the deletion, because best points at one of the list's own
  // objects.
  if (best) out = *best;
  for (CWayPt* w : found) delete w;
  return best != nullptr;
}

// The name a cursor entry stands for: a stored waypoint's whole name (the
// one nearest `cursor`); a point of interest's whole name
// where the cursor's record may have cut it (38 or 39 UTF-16 units);
// otherwise the name as the cursor found it.
std::wstring WholeName(const sde::tagSTCURSORSELINFO& info, const sde::ST_GEO_PTXY& cursor) {
  const std::wstring shown = SelName(info);
  CWayPt wpt;
  if (IsStoredWaypoint(info)) {
    // A waypoint that is no longer found, or that has no name, still gets a label: the text the
    // cursor delivered.
    if (FindShownWaypoint(shown, cursor, wpt) && wpt.GetName()) return wpt.GetName();
    return shown;
  }
  const bool point = info.nKind == sde::EN_CURSEL_BASE_POINT || info.nKind == sde::EN_CURSEL_USER_POINT;
  // The query is made just for names long enough to have been cut. A shorter one is already
  // complete and costs no search.
  if (!point || !sde::CursorSelNameMayBeCut(shown.c_str())) return shown;
  sde::IQueryResultObject* poi = CQueryProxy::QueryPoiByXyAndName(info.pos, shown.c_str());
  if (!poi) return shown;
  const wchar_t* own = poi->GetName();
  // The name is copied into a string before the result is released, because the pointer comes from
  // the result object.
  const std::wstring whole = own ? own : shown;
  CQueryProxy::ReleaseResultObject(poi);
  return whole;
}

}  // namespace

void CMapBrowseWnd::SetPoiDetailHook(PoiDetailFn fn) { g_poiDetail = fn; }
int CMapBrowseWnd::GetCursorStep() { return g_cursorStep; }

// The first picture is drawn on a worker thread while the rest of the constructor goes on. If the
// view could not be set up, m_pView is null and no thread is started.
CMapBrowseWnd::CMapBrowseWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CMainGroup* group = CMainGroup::GetMainGroup()) m_pProxy = group->CreateQueryProxy();
  InitView();
  if (m_pView) {
    platform::clock::Hold();
    m_hFirstDraw = CreateThread(nullptr, 0, &FirstDraw, m_pView, 0, nullptr);
    // With no thread to take the hold over, it is released here; otherwise the clock would stay
    // held.
    if (!m_hFirstDraw) platform::clock::Release();
  }
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitleString, GetTitle(), kTitleChars);
  // This waits for the first draw before it touches the view, then draws again around the hub's
  // position.
  CenterOnPosition(true);
}

// The order matters. The drawing thread uses the view and the pixels, so it ends first. The
// overlay is ended before the point and line it draws are deleted, and the view is closed last
// because ending the overlay needs it.
CMapBrowseWnd::~CMapBrowseWnd() {
  // The first draw may still run when the screen was never centred: its
  // only work is one draw, so it is waited for, never cut short.
  if (m_hFirstDraw) {
    WaitForSingleObject(m_hFirstDraw, INFINITE);
    CloseHandle(m_hFirstDraw);
    m_hFirstDraw = nullptr;
  }
  ReleasePoi();
  m_choicePositions.clear();
  if (m_pProxy) {
    m_pProxy->ReleaseQuery();
    if (CMainGroup* group = CMainGroup::GetMainGroup()) group->DestroyQueryProxy(m_pProxy);
    m_pProxy = nullptr;
  }
  RemoveOverlay();
  delete m_pPoint;
  delete m_pLine;
  if (m_bCreated) DeleteControl(m_choice.GetWidgetID());
  m_strip.Release();  // saves the strip first
  // m_nBitmaps counts what Create requested, so a screen that was never created releases nothing.
  // The bitmaps go back in reverse order.
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (; m_nBitmaps > 0; --m_nBitmaps) keeper->ReleaseBmp(kChoiceBmps[m_nBitmaps - 1]);
  if (m_pView) m_pView->UninitMapView();
}

std::wstring CMapBrowseWnd::Text(int id) const { return userscreens::PackText(id); }

// Sets up the pixel buffer, the cursor and the view. A screen size that the system reports as zero
// or less is replaced by 240 by 320.
void CMapBrowseWnd::InitView() {
  const int width = GetSystemMetrics(SM_CXSCREEN) > 0 ? GetSystemMetrics(SM_CXSCREEN) : 240;
  const int height = GetSystemMetrics(SM_CYSCREEN) > 0 ? GetSystemMetrics(SM_CYSCREEN) : 320;
  m_mapRect = RECT{0, 0, width, height};
  ReSetRect(m_mapRect);
  m_pView = CBrowMapView::Instance();
  m_vehicle = HubPosition();
  // Each row of three bytes per pixel is rounded up to a multiple of four: 240 pixels give 720
  // bytes, while 241 give 723 and so a pitch of 724. The buffer starts out white.
  const int pitch = (width * 3 + 3) & ~3;
  m_pixels.assign(static_cast<size_t>(pitch) * height, 0xFF);
  // m_image does not own its pixels but points into m_pixels. The vector must not be resized
  // afterwards, or the view would draw into freed memory.
  m_image = sde::tagUIDRAW{width, height, 24, pitch, m_pixels.data()};
  m_cursor = POINT{width / 2, height / 2};
  if (!m_pView) return;
  sde::tagRECT_I rect{0, 0, width, height};
  if (!m_pView->InitMapView(&rect, m_vehicle, kStartLevel, sde::tagMPOINT{kCompassX, kCompassY}, &m_image)) {
    // A null view is how the whole screen notes that there is no map. The other methods test for
    // it, and the destructor then has nothing to close.
    m_pView = nullptr;
    return;
  }
  m_pView->SetShowCursor(1);
  m_pView->SetShowTip(0);
  TellCoveredParts();
  // The user layers loaded before the view existed are registered now.
  CUserDataProxy::Instance()->SetLayerVisible(1, CUserDataProxy::kWptLayer | CUserDataProxy::kRouteLayer |
                                                     CUserDataProxy::kTrackLayer | CUserDataProxy::kLiveLayer);
}

// Must run again whenever the strip's height or the readout changes, since the view places names
// by the areas last reported to it.
void CMapBrowseWnd::TellCoveredParts() {
  sde::CMapView* view = m_pView ? m_pView->GetMapView() : nullptr;
  if (!view) return;
  sde::tagRECT_I covered[2];
  // CoveredParts fills the array and returns how many entries it used. It runs before
  // SetCoveredParts is entered, because arguments are evaluated before the call.
  view->SetCoveredParts(covered, m_strip.CoveredParts(m_image, m_bReadout ? kReadoutHeight : 0, covered));
}

// A null handle means the first draw is over or was never started, so callers may call this as
// often as they like before using the view.
void CMapBrowseWnd::JoinFirstDraw() {
  if (!m_hFirstDraw) return;
  if (WaitForSingleObject(m_hFirstDraw, kFirstDrawWaitMs) != WAIT_OBJECT_0) {
    // Still drawing after the time allowed: keep the handle, the
    // destructor waits for the end.
    CAppLog::Instance()->WriteA("map page: the first draw is still running");
    return;
  }
  CloseHandle(m_hFirstDraw);
  m_hFirstDraw = nullptr;
}

int CMapBrowseWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  ReSetRect(m_mapRect);
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    const CPopupListCtrl::Bitmap which[] = {CPopupListCtrl::BMP_ROW,   CPopupListCtrl::BMP_SELECTED,
                                            CPopupListCtrl::BMP_THUMB, CPopupListCtrl::BMP_TRACK,
                                            CPopupListCtrl::BMP_BACK,  CPopupListCtrl::BMP_DISABLED};
    // The two arrays are matched by index, so their order has to stay the same. m_nBitmaps rises
    // with each request and tells the destructor how many to release.
    for (int i = 0; i < 6; ++i, ++m_nBitmaps) m_choice.SetBitmap(which[i], keeper->RequestBmp(kChoiceBmps[i]));
  }
  m_choice.Create(this, m_mapRect);
  // The list stays hidden until ActAtCursor fills it. MessageDispatch offers messages to an active
  // control while it is visible, so a hidden list takes no keys from the map.
  m_choice.SetStateVisable(0);
  m_choice.SetVisibleRows(kChoiceRows);
  AddControl(&m_choice);
  JoinFirstDraw();
  m_strip.Setup(this);
  TellCoveredParts();  // the strip's height is known from here
  m_bCreated = true;
  return 1;
}

// The view learns of m_cursor through a press and release at that pixel. Whoever moves the cursor
// or the map beneath it calls this before asking for the map point or the entries under it.
void CMapBrowseWnd::PressCursor() {
  if (!m_pView) return;
  const sde::tagMPOINT at{m_cursor.x, m_cursor.y};
  m_pView->ButtonDown(at);
  m_pView->ButtonUp(at);
}

// Besides moving the map, this ends measuring and drops a pending point pick. With redraw false
// nothing is drawn, and the caller has to draw once its own changes are made.
void CMapBrowseWnd::CenterOnPosition(bool redraw) {
  JoinFirstDraw();
  m_bMeasuring = 0;
  m_pPickClient = nullptr;
  RemoveOverlay();
  if (!m_pView) return;
  const sde::ST_GEO_PTXY pos = HubPosition();
  int level = m_pView->GetCurSLevel();
  // Level 0, or one beyond the view's scale count, is replaced by the start level; otherwise the
  // user's current zoom is kept.
  if (level == 0 || level > m_pView->GetScaleCount()) level = kStartLevel;
  m_pView->SetScale(pos, static_cast<unsigned long>(level));
  m_vehicle = pos;
  m_pView->SetCurPt(pos);
  enUnitDisSpeed unit{};
  CControlCenter::Instance()->GetUnitDisSpeed(unit);
  m_pView->SetDisFormat(CNaviMapView::DisFormatOfUnit(static_cast<int>(unit)));
  // The cursor keeps its pixel, but another part of the map now lies beneath it, so it is pressed
  // again.
  PressCursor();
  m_pView->SetReDrawAll();
  if (redraw) m_pView->DrawMap();
}

void CMapBrowseWnd::CursorToCentre(bool redraw) {
  if (!m_pView) return;
  m_pView->SetShowTip(1);
  // The middle of the map area, for example 120,160 on a 240 by 320 screen.
  m_cursor = POINT{(m_mapRect.left + m_mapRect.right) / 2, (m_mapRect.top + m_mapRect.bottom) / 2};
  PressCursor();
  if (redraw) m_pView->DrawMap();
}

void CMapBrowseWnd::Recentre(CBaseWnd* page) {
  // A page of another type, or a null one, fails the cast and is left alone.
  if (auto* self = dynamic_cast<CMapBrowseWnd*>(page)) self->CenterOnPosition(true);
}

// ---- Painting

void CMapBrowseWnd::Describe(TWidgetTexts& out) {
  CBaseWnd::Describe(out);
  for (const std::wstring& t : CMapDataStrip::MapDamagedTexts()) out.texts.push_back(t);
  // These are the texts of the last painted readout, reported under the same condition on which
  // Paint shows it.
  if (m_bReadout && !m_bEdgeShift)
    out.texts.insert(out.texts.end(), m_readoutTexts.begin(), m_readoutTexts.end());
}

int CMapBrowseWnd::Paint(HDC hdc) {
  // The map pixels go down first because the readout darkens what is already there. The strip's
  // controls come last and lie on top.
  m_strip.CopyMapBand(hdc, m_image);
  if (m_bReadout && !m_bEdgeShift) PaintCursorReadout(hdc);
  m_strip.PaintControls(hdc);
  return 1;
}

// Draws the map, paints into the frame's memory context and copies that to the screen at once,
// without waiting for a paint message. While the page is hidden, just the map image is brought up
// to date.
void CMapBrowseWnd::RepaintNow() {
  if (m_pView) m_pView->DrawMap();
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame || !GetStateVisable()) return;
  Paint(frame->GetDC());
  BitBlt(frame->GetScreenDC(), 0, 0, 240, 320, frame->GetDC(), 0, 0, SRCCOPY);
}

void CMapBrowseWnd::PaintCursorReadout(HDC hdc) {
  std::wstring distance, bearing;
  FormatCursorReadout(distance, bearing);
  FT_SetFontSize(18, 18);
  const COLORREF was = FT_SetTextColor(RGB(255, 255, 255));
  // The darkened band and the title depend only on the map pixels beneath
  // and the title's text: while the cursor moves over a still map they are
  // copied back rather than blended and laid out again.
  const std::wstring title = Text(kReadoutTitle);
  m_readoutMemo.Paint(hdc, RECT{0, 0, 240, kReadoutHeight}, title, [this, hdc, &title] {
    AlphaBlendColor(hdc, 0, 0, 240, kReadoutHeight, RGB(0, 0, 0), 170);
    DrawFittedText(hdc, title, RECT{0, 0, 80, kReadoutHeight}, 9, 18);
    // Fitting the title may leave another font size set, while the distance and bearing below are
    // drawn at 18.
    FT_SetFontSize(18, 18);
  });
  FT_DrawText(hdc, distance.c_str(), -1, RECT{80, 0, 160, 30}, 12);
  NoteDrawnText(distance);
  FT_DrawText(hdc, bearing.c_str(), -1, RECT{160, 0, 240, 30}, 12);
  NoteDrawnText(bearing);
  m_readoutTexts = {title, distance, bearing};
  FT_SetFontSize(17, 17);
  FT_SetTextColor(was);
  FT_SetTextColor(RGB(0, 0, 0));
}

std::wstring CMapBrowseWnd::BearingText(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to) {
  // Two equal points have no direction between them, so zero is given without a calculation.
  if (from.x == to.x && from.y == to.y) return L"0°";
  double metres = 0, azimuth = 0;
  // CalDistance takes latitude before longitude, y then x, unlike GisCalcDist in
  // FormatCursorReadout, which is given x first.
  CalDistance(static_cast<int>(from.y), static_cast<int>(from.x), static_cast<int>(to.y), static_cast<int>(to.x), 0,
              &metres, &azimuth);
  // The cast drops the fraction, so 89.7 shows as 89° and 359.9 as 359°, never 360° for an azimuth
  // below it.
  return platform::FormatW(L"%d°", static_cast<int>(azimuth));
}

void CMapBrowseWnd::FormatCursorReadout(std::wstring& distance, std::wstring& bearing) {
  // While measuring, distances run from the reference point, otherwise from the vehicle. Without a
  // view the target equals the start, which gives zero for both values.
  const sde::ST_GEO_PTXY from = m_bMeasuring ? m_focus.pt : m_vehicle;
  const sde::ST_GEO_PTXY to = m_pView ? m_pView->GetCursorMapPt() : from;
  const double metres = from.x == to.x && from.y == to.y
                            ? 0.0
                            : GisCalcDist(static_cast<double>(from.x), static_cast<double>(from.y),
                                          static_cast<double>(to.x), static_cast<double>(to.y));
  CUnitFormat::Instance()->FormatDistance(distance, metres, true);
  bearing = BearingText(from, to);
}

// ---- Keys and messages

int CMapBrowseWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages are offered in a fixed order: the visible active control, then the strip while it is
  // being edited, then the map. A control that returns 0 lets the message through to the next.
  CControl* active = GetActiveControl();
  if (active && active->GetStateVisable()) {
    if (const int r = CBaseWnd::MessageDispatch(message, wParam, lParam)) return r;
  }
  // During editing no message gets past this block, not even a position fix, so the map and
  // vehicle stand still until the editing ends.
  if (m_strip.Editing()) {
    if (m_strip.OnEditingKey(message, wParam)) {
      Invalidate(1);
      return 1;
    }
    return 0;
  }
  if (message == WM_KEYDOWN) {
    // Set for any key, even one refused on the next line. UpdateVehicle does nothing until the key
    // is released, so a fix does not redraw the map in the middle of a key press.
    m_bKeyHeld = 1;
    // The return key is consumed on the way down, but its action follows on release.
    if (!IsArrow(wParam) && wParam != VK_RETURN) return 0;
    if (IsArrow(wParam)) MoveCursor(wParam);
    // MoveCursor leaves out its repaint while measuring, so that the line is brought to the new
    // cursor first and one repaint shows both. During an edge shift the line waits for the key's
    // release.
    if (m_bMeasuring && !m_bEdgeShift && m_pView) {
      UpdateMeasureLine(m_pView->GetCursorMapPt());
      RepaintNow();
    }
    return 1;
  }
  if (message == WM_KEYUP) {
    m_bKeyHeld = 0;
    if (IsArrow(wParam)) {
      // While the key was held the map was merely shifted. Now it is redrawn in full, the cursor
      // is pressed to find its map point, and the measuring line is drawn to that point.
      if (m_bEdgeShift && m_pView) {
        m_bEdgeShift = 0;
        m_pView->SetReDrawAll();
        PressCursor();
        if (m_bMeasuring) UpdateMeasureLine(m_pView->GetCursorMapPt());
      }
      // The step grows with each repeat of a held key; releasing it starts the next movement
      // slowly again.
      g_cursorStep = kFirstStep;
      if (m_pView) m_pView->SetShowTip(1);
      RepaintNow();
      return 1;
    }
    if (wParam == VK_F1 || wParam == VK_F2) {
      Zoom(wParam == VK_F1);
      return 1;
    }
    if (wParam == VK_RETURN) {
      ActAtCursor();
      return 1;
    }
    return 0;
  }
  if (message == UM_GPS_FIX) {
    UpdateVehicle();
    m_strip.UpdateValues();
    return 0;
  }
  return 0;
}

int CMapBrowseWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_choice.GetWidgetID()) {
    // The list may have taken the key release that would have cleared this flag. Left set, it
    // would keep the vehicle from moving.
    m_bKeyHeld = 0;
    const int row = m_choice.GetSelected();
    const std::vector<PopupRow>& rows = m_choice.GetRows();
    if (row >= 0 && row < static_cast<int>(rows.size())) {
      const PopupRow& chosen = rows[static_cast<size_t>(row)];
      // Rows and positions were filled side by side in ActAtCursor, so one index serves both.
      if (row < static_cast<int>(m_choicePositions.size())) {
        const sde::ST_GEO_PTXY& at = m_choicePositions[static_cast<size_t>(row)];
        if (chosen.value1 == sde::EN_CURSEL_USER_POINT && chosen.value2 == 0)
          EditWaypoint(chosen.text, at);
        else if (chosen.value1 == sde::EN_CURSEL_BASE_POINT || chosen.value1 == sde::EN_CURSEL_USER_POINT)
          OpenPoiDetail(at, chosen.text);
      }
    }
    m_choicePositions.clear();
    return 1;
  }
  if (msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) {
    // With the receiver off the hub reports the compass heading as the
    // course: the vehicle follows it on every second tick.
    if (!CGpsDataHub::Instance()->IsGpsOn()) {
      // From 0 the toggle goes 1, 0, 1: the first and third ticks move the vehicle, the second
      // does not.
      g_compassToggle ^= 1;
      if (g_compassToggle) UpdateVehicle();
    }
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

void CMapBrowseWnd::MoveCursor(WPARAM key) {
  if (!m_pView) return;
  m_pView->SetShowTip(0);
  // The step is used first and raised at the end of the method, so between calls it can stand one
  // above kMaxStep. This line brings it back before use.
  g_cursorStep = std::min(g_cursorStep, static_cast<int>(kMaxStep));
  const int step = g_cursorStep;
  if (key == VK_LEFT) m_cursor.x -= step;
  if (key == VK_RIGHT) m_cursor.x += step;
  if (key == VK_UP) m_cursor.y -= step;
  if (key == VK_DOWN) m_cursor.y += step;
  // Half the strip's height is kept free at the top and at the bottom. With a 320-row map and a
  // strip of 80, the cursor stays between row 40 and row 280, less the margin at each end.
  const int half = m_strip.Height() / 2;
  const int left = m_mapRect.left + kMarginPx, right = m_mapRect.right - kMarginPx;
  const int top = m_mapRect.top + half + kMarginPx, bottom = m_mapRect.bottom - half - kMarginPx;
  // At an edge the cursor stops and the map moves the opposite way: going left pushes the picture
  // to the right, which brings in what lay beyond the left edge.
  if (key == VK_LEFT && m_cursor.x < left) {
    m_cursor.x = left;
    ShiftMap(kEdgeShiftPx, 0);
  } else if (key == VK_RIGHT && m_cursor.x > right) {
    m_cursor.x = right;
    ShiftMap(-kEdgeShiftPx, 0);
  } else if (key == VK_UP && m_cursor.y < top) {
    m_cursor.y = top;
    ShiftMap(0, kEdgeShiftPx);
  } else if (key == VK_DOWN && m_cursor.y > bottom) {
    m_cursor.y = bottom;
    ShiftMap(0, -kEdgeShiftPx);
  } else {
    PressCursor();
    // While measuring, MessageDispatch repaints after it has updated the line.
    if (!m_bMeasuring) RepaintNow();
  }
  ++g_cursorStep;
}

void CMapBrowseWnd::ShiftMap(int dx, int dy) {
  // Stays set until the arrow key is released. Meanwhile the readout is hidden and the measuring
  // line is not updated.
  m_bEdgeShift = 1;
  if (!m_pView) return;
  const sde::tagUIDRAW* shifted = m_pView->MoveMap(sde::tagMPOINT{dx, dy});
  // The view may return this screen's own buffer or another one. Copying is needed just for the
  // latter, and memcpy must not be given overlapping memory.
  if (shifted && shifted->pixels && shifted != &m_image && shifted->pixels != m_image.pixels) {
    const size_t bytes = std::min(m_pixels.size(), static_cast<size_t>(shifted->width) * shifted->height * 3);
    std::memcpy(m_pixels.data(), shifted->pixels, bytes);
  }
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame || !GetStateVisable()) return;
  // RepaintNow is not used here because it would draw the map anew, whereas this shows the shifted
  // picture as it is.
  Paint(frame->GetDC());
  BitBlt(frame->GetScreenDC(), m_mapRect.left, m_mapRect.top, m_mapRect.right - m_mapRect.left,
         m_mapRect.bottom - m_mapRect.top, frame->GetDC(), m_mapRect.left, m_mapRect.top, SRCCOPY);
}

void CMapBrowseWnd::Zoom(bool in) {
  if (!m_pView) return;
  // The lowest level allowed comes from the map detail setting read in OnShow. With a minimum of
  // 5, zooming in works from level 6 but not from 5.
  if (in && m_pView->GetCurSLevel() <= m_nMinLevel) return;  // refused silently
  double scale = 0;
  const sde::tagMPOINT centre{(m_mapRect.right - m_mapRect.left) / 2, (m_mapRect.bottom - m_mapRect.top) / 2};
  if (in)
    m_pView->ZoomIn(centre, scale);
  else
    m_pView->ZoomOut(centre, scale);
  // The zoom is made about the middle of the screen, not about the cursor, so the cursor is moved
  // there as well.
  CursorToCentre(true);
  RepaintNow();
}

void CMapBrowseWnd::UpdateVehicle() {
  // A fix skipped here is not stored; the vehicle moves at the next update that gets through.
  if (m_bKeyHeld || CMessagebox::IsVisible() || !m_pView) return;
  m_vehicle = HubPosition();
  m_pView->SetCurPt(m_vehicle);
  m_pView->SetCarAngel(static_cast<int>(CGpsDataHub::Instance()->GetFix().course));
  // Paint does not draw the choice list, so copying its output straight to the screen would wipe
  // the open list away. The page is invalidated instead.
  if (m_choice.GetStateVisable()) {
    m_pView->DrawMap();
    Invalidate(1);
  } else {
    RepaintNow();
  }
}

// ---- Acting at the cursor

void CMapBrowseWnd::ActAtCursor() {
  if (!m_pView) return;
  if (m_pPickClient) {
    CUWnd* client = m_pPickClient;
    // Cleared before anyone is notified, so a pick is delivered once. The cursor's point is read
    // before the parent is told to close this screen.
    m_pPickClient = nullptr;
    const sde::ST_GEO_PTXY pt = m_pView->GetCursorMapPt();
    NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(this));
    // Going through 32 bits keeps negative coordinates intact: -1 travels as 0xFFFFFFFF, and a
    // cast to a signed 32-bit value gives -1 again.
    TNotifyMessage picked{kPickedPoint, GetWidgetID(), static_cast<uintptr_t>(static_cast<uint32_t>(pt.x)),
                          static_cast<uintptr_t>(static_cast<uint32_t>(pt.y))};
    client->OnNotify(&picked);
    return;
  }
  if (m_bMeasuring) {
    // While measuring, the return key moves the reference point to the cursor instead of opening
    // what lies there.
    SetReferencePoint(false);
    return;
  }
  int count = 0;
  const sde::tagSTCURSORSELINFO* infos = m_pView->GetCurSelInfo(count);
  m_choicePositions.clear();
  if (!infos || count <= 0) return;
  // A stored waypoint is looked up by its name from the entry's own
  // position: each waypoint under the cursor has an entry of its own.
  if (count == 1) {
    const sde::tagSTCURSORSELINFO& one = infos[0];
    if (IsStoredWaypoint(one))
      EditWaypoint(SelName(one), one.pos);
    else if (one.nKind == sde::EN_CURSEL_USER_POINT || one.nKind == sde::EN_CURSEL_BASE_POINT)
      OpenPoiDetail(one.pos, SelName(one));
    return;
  }
  std::vector<PopupRow> rows;
  for (int i = 0; i < count; ++i) {
    const sde::tagSTCURSORSELINFO& info = infos[i];
    // Entries of other kinds are left out of both lists, so rows and positions keep the same
    // index. Three entries with one of another kind give two rows.
    if (info.nKind != sde::EN_CURSEL_BASE_POINT && info.nKind != sde::EN_CURSEL_USER_POINT) continue;
    m_choicePositions.push_back(info.pos);
    rows.push_back(PopupRow{WholeName(info, info.pos), info.nKind, info.nPoiOutType, 0});
  }
  // If the filter leaves a single entry, it is opened directly, as a list of one would offer no
  // choice.
  if (rows.size() == 1) {
    // The position is copied because the vector it stands in is emptied on the next line.
    const sde::ST_GEO_PTXY pos = m_choicePositions[0];
    m_choicePositions.clear();
    if (rows[0].value1 == sde::EN_CURSEL_USER_POINT && rows[0].value2 == 0)
      EditWaypoint(rows[0].text, pos);
    else
      OpenPoiDetail(pos, rows[0].text);
    return;
  }
  if (rows.size() < 2) return;
  m_choice.SetItems(static_cast<int>(rows.size()), rows.data(), m_mapRect.bottom - m_strip.Height());
  m_choice.Show(true);
  Invalidate(1);
}

void CMapBrowseWnd::EditWaypoint(const std::wstring& name, const sde::ST_GEO_PTXY& at) {
  CWayPt wpt;
  if (!FindShownWaypoint(name, at, wpt)) {
    // Gone from the store since the map drew it: nothing to edit.
    CAppLog::Instance()->WriteA("map page: the waypoint under the cursor is no longer stored");
    return;
  }
  // The editor takes its own copy of the waypoint.
  userscreens::OpenWptEditWnd(this, 1, &wpt);
}

bool CMapBrowseWnd::QueryPoiAt(const sde::ST_GEO_PTXY& position, const std::wstring& name) {
  if (!m_pView || !m_pProxy) return false;
  // One result is held at a time. It stays with this screen until the next query or the destructor
  // releases it.
  ReleasePoi();
  m_pPoi = CQueryProxy::QueryPoiByXyAndName(position, name.c_str());
  return m_pPoi != nullptr;
}

void CMapBrowseWnd::OpenPoiDetail(const sde::ST_GEO_PTXY& position, const std::wstring& name) {
  // The query searches by position and name together, so an entry without a name is not looked up.
  if (name.empty()) return;
  StartBusyAnimation(0, 30);
  const bool found = QueryPoiAt(position, name);
  // Stopped before the result is tested, so the animation also ends when nothing was found.
  StopBusyAnimation();
  if (!found) return;
  // The detail screen is created first, then given the result, and shown last. The hook borrows
  // m_pPoi: it remains this screen's to release.
  CBaseWnd* detail = OpenWnd(kPoiDetailWnd, false);
  if (!detail) return;
  if (g_poiDetail)
    g_poiDetail(detail, m_pPoi);
  else
    CAppLog::Instance()->WriteA("map page: no point-of-interest detail screen to show the result");
  CQueryProxy::SetQueryNearPt(m_vehicle);
  SwitchToWnd(kPoiDetailWnd, true);
}

void CMapBrowseWnd::ReleasePoi() {
  if (!m_pPoi) return;
  CQueryProxy::ReleaseResultObject(m_pPoi);
  m_pPoi = nullptr;
}

void CMapBrowseWnd::NaviToCursor() {
  if (!m_pView) return;
  CNaviSession* session = CNaviSession::Instance();
  // A running navigation is replaced only after the user agrees. Any answer other than yes leaves
  // it as it was.
  if (session->IsStarted()) {
    const std::wstring text = platform::FormatW(Text(kNaviReplace).c_str(), session->GetDestName().c_str());
    if (CMessagebox::ShowMessagebox(Text(kNaviTitle), text, MB_BUTTON_YES | MB_BUTTON_NO, -1, 1, 1) !=
        MB_BUTTON_YES)
      return;
  }
  int count = 0;
  const sde::tagSTCURSORSELINFO* infos = m_pView->GetCurSelInfo(count);
  const sde::ST_GEO_PTXY cursor = m_pView->GetCursorMapPt();
  // The destination is the cursor's own point; the first entry under it lends just its name. With
  // nothing there the name is empty.
  const std::wstring name = infos && count > 0 ? WholeName(infos[0], cursor) : std::wstring();
  session->SetDestKind(0);
  session->NaviToPoint(cursor, name.c_str());
  session->Start();
  OpenCompassOrNaviMap(true);
}

// ---- Measuring and markers

void CMapBrowseWnd::RemoveOverlay() {
  if (m_pView) m_draw.EndDraw(m_pView);
}

// Callers end the running overlay first, since the old point is deleted here: SetReferencePoint
// does so directly, ShowResult and ShowHistoryPoint through CenterOnPosition. A point without a
// name gets no marker.
void CMapBrowseWnd::ShowMarker(const sde::ST_FOCUS_PT& focus) {
  if (!m_pView || !focus.szName[0]) return;
  delete m_pPoint;
  m_pPoint = new CMapDataPoint();
  m_pPoint->AddFocusPoi(focus);
  m_draw.SetMapData(m_pPoint);
  m_draw.BeginDraw(m_pView);
}

// Clears the old marker and line in both cases. With end false, the cursor's position then becomes
// the new reference point, so measuring can be restarted from anywhere.
void CMapBrowseWnd::SetReferencePoint(bool end) {
  RemoveOverlay();
  // m_draw is made to forget its data before the point and line are deleted, so it keeps no
  // pointer to either.
  m_draw.SetMapData(nullptr);
  delete m_pPoint;
  m_pPoint = nullptr;
  delete m_pLine;
  m_pLine = nullptr;
  if (!end && m_pView) {
    m_focus = sde::ST_FOCUS_PT{};
    // The name is cut to fit the fixed array; the zeroed structure supplies the terminator.
    const std::wstring name = Text(kRefName).substr(0, 32);
    std::copy(name.begin(), name.end(), m_focus.szName);
    m_focus.nIcon = CIconManage::Instance()->ResourceIDToMapID(kRefIcon);
    m_focus.pt = m_pView->GetCursorMapPt();
    ShowMarker(m_focus);
  }
  RepaintNow();
}

void CMapBrowseWnd::UpdateMeasureLine(const sde::ST_GEO_PTXY& cursor) {
  if (!m_bMeasuring || !m_pView) return;
  // The line is built anew for each cursor position. The overlay has to end before the old line is
  // deleted, because it may still be drawing it.
  RemoveOverlay();
  delete m_pLine;
  m_pLine = new CMapDataLine();
  const sde::ST_GEO_PTXY points[2] = {m_focus.pt, cursor};
  m_pLine->SetPointList(points, 2);
  sde::tagFEAVIEWSET view{};
  view.font.nSize = 12;
  view.pen.clrBorder = 0xFF00;
  view.pen.clrLine = 0xFF00;
  // The same width is entered for every scale, so the line does not change thickness with the
  // zoom.
  std::fill(std::begin(view.pen.byWidth), std::end(view.pen.byWidth), 3);
  view.pen.byScaleCount = 25;
  m_pLine->SetViewSet(&view);
  m_draw.SetMapData(m_pLine);
  m_draw.BeginDraw(m_pView);
  m_pView->DrawMap();
}

void CMapBrowseWnd::ShowResult(sde::IQueryResultObject* result) {
  // Centring also ends the overlay, which is what allows the old marker to be deleted next.
  // Drawing is put off so that the map is drawn once, at the end.
  CenterOnPosition(false);
  delete m_pPoint;
  m_pPoint = nullptr;
  if (!result || !m_pView) return;
  const sde::ST_GEO_PTXY pos = result->GetGeoPtXy();
  // A zero in either coordinate is taken as no position, and no marker is set.
  if (pos.x == 0 || pos.y == 0) return;
  sde::ST_FOCUS_PT focus{};
  const wchar_t* name = result->GetName();
  const std::wstring text = std::wstring(name ? name : L"").substr(0, 31);
  std::copy(text.begin(), text.end(), focus.szName);
  const int type = static_cast<int>(result->GetObjectType());
  // For these four object types no icon is asked for. For the rest MarkerIcon filters the number:
  // 5 stays 5, while 0x8001 has bit 15 set and becomes -1.
  focus.nIcon = type == 2 || type == 3 || type == 4 || type == 8 ? -1 : MarkerIcon(result->GetObjId_Or_PoiICon());
  focus.pt = pos;
  m_focus = focus;
  // Passing the current level back moves the map to the result without changing the zoom.
  m_pView->SetScale(pos, static_cast<unsigned long>(m_pView->GetCurSLevel()));
  ShowMarker(focus);
  CursorToCentre(false);
  m_pView->DrawMap();
}

void CMapBrowseWnd::ShowHistoryPoint(const StUserWayPoint& record) {
  CenterOnPosition(false);
  delete m_pPoint;
  m_pPoint = nullptr;
  if (!m_pView) return;
  // Longitude goes into x and latitude into y. The rest follows ShowResult, with the icon taken
  // from the record's id.
  const sde::ST_GEO_PTXY pos{record.longitude, record.latitude};
  if (pos.x == 0 || pos.y == 0) return;
  sde::ST_FOCUS_PT focus{};
  const std::wstring text = record.name.substr(0, 39);
  std::copy(text.begin(), text.end(), focus.szName);
  focus.nIcon = MarkerIcon(record.id);
  focus.pt = pos;
  m_focus = focus;
  m_pView->SetScale(pos, static_cast<unsigned long>(m_pView->GetCurSLevel()));
  ShowMarker(focus);
  m_pView->SetShowTip(1);
  CursorToCentre(false);
  m_pView->DrawMap();
}

// ---- Menu, show and hide

int CMapBrowseWnd::CreateMenu() {
  // Each command id is also the id of its label text. The switching entries offer the way out of
  // the present state: while measuring, for instance, the entry is the one that ends it.
  const int commands[] = {kCmdHome,
                          m_bReadout ? kCmdReadoutOff : kCmdReadoutOn,
                          m_strip.FourTwoCommand(),
                          m_strip.EditCommand(),
                          CNaviSession::Instance()->IsStarted() ? kCmdStopNavi : kCmdNavigate,
                          m_bMeasuring ? kCmdMeasureEnd : kCmdMeasure,
                          kCmdMapSettings};
  std::vector<MenuItem> items;
  // Stopping a navigation ends it unasked: never the entry the menu opens on.
  for (int id : commands) items.push_back(MenuItem{nullptr, Text(id), id, 0, id == kCmdStopNavi ? 1 : 0});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CMapBrowseWnd::OnMenuCommand(unsigned int command) {
  // The height is read before the strip handles the command, so that a change of its rows can be
  // noticed afterwards.
  const int stripHeight = m_strip.Height();
  if (m_strip.OnMenuCommand(command)) {
    if (m_strip.Height() != stripHeight) {
      // The band moved: names go clear of the cells where they now are.
      TellCoveredParts();
      if (m_pView) m_pView->DrawMap();
    }
    Invalidate(1);
    return;
  }
  switch (static_cast<int>(command)) {
    case kCmdNavigate: NaviToCursor(); return;
    case kCmdReadoutOn:
    case kCmdReadoutOff:
      m_bReadout = command == kCmdReadoutOn ? 1 : 0;
      TellCoveredParts();
      RepaintNow();
      return;
    case kCmdStopNavi:
      CNaviSession::Instance()->Stop();
      if (m_pView) m_pView->SetReDrawAll();
      RepaintNow();
      return;
    case kCmdHome:
      // A zero longitude means the vehicle has no position yet, so there is nowhere to go.
      // Otherwise the map returns to it at the current zoom.
      if (m_vehicle.x == 0 || !m_pView) return;
      m_pView->SetScale(m_vehicle, static_cast<unsigned long>(m_pView->GetCurSLevel()));
      m_cursor = POINT{(m_mapRect.left + m_mapRect.right) / 2, (m_mapRect.top + m_mapRect.bottom) / 2};
      PressCursor();
      RepaintNow();
      return;
    case kCmdMeasure:
    case kCmdMeasureEnd:
      // The flag is set before SetReferencePoint because that repaints, and the readout uses the
      // flag to choose between reference point and vehicle.
      m_bMeasuring = command == kCmdMeasure ? 1 : 0;
      SetReferencePoint(command == kCmdMeasureEnd);
      return;
    case kCmdMapSettings:
      OpenWnd(kMapSettingsWnd, false);
      SwitchToWnd(kMapSettingsWnd, true);
      // What the settings change must show on return, so the next OnShow redraws the map in full.
      m_bRedrawOnShow = 1;
      return;
    default: return;
  }
}

void CMapBrowseWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  // A second OnShow with no OnHide in between must not store again, or the proxy remembered from
  // the first would be lost.
  if (m_pProxy && !m_bProxySaved) {
    m_pSavedProxy = m_pProxy->SetCurInstance(nullptr);
    m_bProxySaved = true;
  }
  enMapDetail detail{};
  CControlCenter::Instance()->GetMapDetail(detail);
  const int d = static_cast<int>(detail);
  // The detail setting fixes how far in the user may zoom: 1 gives level 3, 2 gives level 5,
  // anything else level 1. A view at level 4 under setting 2 is therefore moved out to 5 below,
  // centred on the vehicle.
  m_nMinLevel = d == 1 ? 3 : d == 2 ? 5 : 1;
  if (m_pView && m_pView->GetCurSLevel() < m_nMinLevel)
    m_pView->SetScale(m_vehicle, static_cast<unsigned long>(m_nMinLevel));
  // The unit setting may have changed while the screen was away.
  enUnitDisSpeed unit{};
  CControlCenter::Instance()->GetUnitDisSpeed(unit);
  if (m_pView) m_pView->SetDisFormat(CNaviMapView::DisFormatOfUnit(static_cast<int>(unit)));
  if (m_bRedrawOnShow && m_pView) {
    m_pView->SetReDrawAll();
    RepaintNow();
    m_bRedrawOnShow = 0;
  }
  if (m_pView) m_pView->DrawMap();
}

void CMapBrowseWnd::OnHide(unsigned long how) {
  // The remembered proxy goes back only while it is still on the proxy
  // stack; a proxy destroyed meanwhile has left it and the stack's top
  // stays current.
  if (m_bProxySaved && m_pProxy) {
    CQueryProxy::RestoreCurInstance(m_pSavedProxy);
    m_bProxySaved = false;
    m_pSavedProxy = nullptr;
  }
  // OnShow does not start the overlay again, so a marker or line is gone from the map until
  // something sets it anew.
  RemoveOverlay();
  CBaseWnd::OnHide(how);
}

// Other parts of the program reach this screen through the hooks set here. Each one checks the
// page's type first, so a different page is ignored.
void RegisterMapBrowseWnd() {
  RegisterWndCreator(CMapBrowseWnd::kType, [](CUWnd* p, int type) -> CBaseWnd* { return new CMapBrowseWnd(p, type); });
  CWndMng::SetRecentreHook(&CMapBrowseWnd::Recentre);
  userscreens::SetMapPageSteps(
      [](CBaseWnd* page, bool redraw) {
        if (auto* self = dynamic_cast<CMapBrowseWnd*>(page)) self->CenterOnPosition(redraw);
      },
      [](CBaseWnd* page, bool redraw) {
        if (auto* self = dynamic_cast<CMapBrowseWnd*>(page)) self->CursorToCentre(redraw);
      });
  CNaviMapWnd::SetBrowseCentring([](CBaseWnd* browse, const sde::ST_GEO_PTXY&) {
    if (auto* self = dynamic_cast<CMapBrowseWnd*>(browse)) {
      // The point handed in is not used: the map is centred on the hub's position. The first call
      // does not draw, so the map is drawn once, with the cursor already in the middle.
      self->CenterOnPosition(false);
      self->CursorToCentre(true);
    }
  });
}

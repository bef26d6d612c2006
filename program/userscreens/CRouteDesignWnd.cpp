/*
 * CRouteDesignWnd.cpp — see CRouteDesignWnd.h.
 */
#include "CRouteDesignWnd.h"

#include <algorithm>
#include <cstdint>

#include "CBusyAnimation.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "CWptMgr.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "CoordTransform.h"
#include "DecimalInput.h"
#include "Messagebox.h"
#include "Text.h"
#include "geoshift/Geoshift.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Builds a route from two picked waypoints and the points computed between them. An end button
// leads to PickEnd, which remembers the end and opens the waypoint list; the list's answer comes
// back through OnNotify to SetEnd, which keeps a copy. Calculate then reads the fields, works in
// plane coordinates, stores the new waypoints one by one and the route last. Nothing reaches the
// store before Calculate, and its refusals come before the first write.
constexpr int kStrTitle = 1560, kStrFirst = 1561, kStrLast = 1562, kStrChoose = 1563, kStrSpacing = 1564,
              kStrOption = 1565, kStrToLast = 1566, kStrGivenCount = 1567, kStrCount = 1568, kStrCalculate = 1569,
              kStrCancel = 1295, kStrNoEnds = 1570, kStrResult = 1571, kStrRoutesFull = 253;
constexpr int kBmpField = 581, kBmpFieldActive = 580, kBmpButton = 562, kBmpButtonActive = 563;
// Create uses these by index: 0 and 1 for entry fields and end buttons, 2 and 3 for the command
// buttons.
const int kSkin[] = {kBmpField, kBmpFieldActive, kBmpButton, kBmpButtonActive};
constexpr unsigned long kLabelGrey = 0x505050;
// The minimum above zero matters beyond the display, since Calculate divides the distance by the
// spacing.
constexpr double kInitialSpacing = 20, kMinSpacing = 0.1, kMaxSpacing = 999999.9;
// The field accepts up to 100, but Calculate cuts the number to kMaxGenerated, so 99 and 100 yield
// 98 at most.
constexpr double kInitialCount = 60, kMinCount = 1, kMaxCount = 100;

std::wstring NameOf(const CWayPt* point) {
  const wchar_t* name = point ? point->GetName() : nullptr;
  return name ? name : L"";
}

void ShowResult(const std::wstring& text) {
  CMessagebox::ShowMessagebox(PackText(kStrTitle), text, MB_BUTTON_OK, -1, 1, 1);
}

}  // namespace

CRouteDesignWnd::CRouteDesignWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pFirstLabel(new CText()),
      m_pFirst(new CButton()),
      m_pLast(new CButton()),
      m_pLastLabel(new CText()),
      m_pSpacingLabel(new CText()),
      m_pSpacing(new CUnitDecimalInput()),
      m_pOptionLabel(new CText()),
      m_pOption(new CCombox()),
      m_pCountLabel(new CText()),
      m_pCount(new CDecimalInput()),
      m_pCalculate(new CButton()),
      m_pCancel(new CButton()) {}

CRouteDesignWnd::~CRouteDesignWnd() {
  CControl* controls[] = {m_pTitle,  m_pFirstLabel,  m_pFirst,      m_pLast,  m_pLastLabel,
                          m_pSpacingLabel, m_pSpacing, m_pOptionLabel, m_pOption, m_pCountLabel,
                          m_pCount,  m_pCalculate,   m_pCancel};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  // Released after the combo box that uses the skin is gone. m_pStyler stays null unless Create
  // found a styler, so no created check is needed.
  if (m_pStyler) m_pStyler->ReleaseComboxSkin();
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CRouteDesignWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  CText* labels[] = {m_pFirstLabel, m_pLastLabel, m_pSpacingLabel, m_pOptionLabel, m_pCountLabel};
  const RECT places[] = {RECT{5, 32, 75, 58}, RECT{5, 68, 75, 94}, RECT{5, 100, 75, 126}, RECT{5, 164, 235, 192},
                         RECT{5, 226, 235, 256}};
  const int texts[] = {kStrFirst, kStrLast, kStrSpacing, kStrOption, kStrCount};
  // The three arrays run in parallel; a label added to one needs its entry in the others and a
  // higher bound here.
  for (int i = 0; i < 5; ++i) {
    SetupLabel(labels[i], this, places[i], texts[i]);
    labels[i]->SetStyle(STYLE_TEXT_COLOR, kLabelGrey);
  }

  CButton* ends[] = {m_pFirst, m_pLast};
  const RECT endPlaces[] = {RECT{80, 32, 235, 60}, RECT{80, 68, 235, 96}};
  for (int i = 0; i < 2; ++i) {
    SetupButton(ends[i], this, endPlaces[i], kStrChoose, skin[0], skin[1]);
    ends[i]->SetStyle(STYLE_TEXT_COLOR, 0);
    ends[i]->SetTabOrder(i, 0);
  }
  // Creation order: first button, last button, then the labels between.
  AddControl(m_pFirstLabel);
  AddControl(m_pFirst);
  AddControl(m_pLast);
  AddControl(m_pLastLabel);
  AddControl(m_pSpacingLabel);

  m_pSpacing->Create(this, RECT{5, 130, 235, 158});
  m_pSpacing->SetBackBMP(skin[0], skin[1]);
  m_pSpacing->SetWidthPrecision(9, 1, -1);
  m_pSpacing->SetRange(kMinSpacing, kMaxSpacing, -1);
  m_pSpacing->SetValue(kInitialSpacing, UNIT_LENGTH);
  m_pSpacing->SetStateVisable(1);
  m_pSpacing->SetStorFocus(1);
  m_pSpacing->SetTabOrder(2, 0);
  AddControl(m_pSpacing);
  AddControl(m_pOptionLabel);

  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  // The assignment inside the condition is intended: the styler is kept so that the destructor can
  // give the combo skin back. Without an application or frame the box is created unskinned.
  if (frame && (m_pStyler = frame->GetSkinStyler())) m_pStyler->ApplyComboxSkin(m_pOption);
  m_pOption->Create(this, RECT{5, 194, 235, 224});
  // The entries must be added in the order of kToLast and kGivenCount, because the selected index
  // is compared with those values.
  m_pOption->AddString(PackText(kStrToLast).c_str());
  m_pOption->AddString(PackText(kStrGivenCount).c_str());
  m_pOption->SetSelected(kToLast);
  m_pOption->SetStateVisable(1);
  m_pOption->SetStorFocus(1);
  m_pOption->SetTabOrder(3, 0);
  AddControl(m_pOption);
  AddControl(m_pCountLabel);

  m_pCount->Create(this, RECT{5, 252, 235, 282});
  m_pCount->SetBackBMP(skin[0], skin[1]);
  m_pCount->SetWidthPrecision(4, 0, -1);
  m_pCount->SetRange(kMinCount, kMaxCount, -1);
  m_pCount->SetVal(kInitialCount);
  m_pCount->SetStorFocus(1);
  m_pCount->SetTabOrder(4, 0);
  AddControl(m_pCount);

  SetupButton(m_pCalculate, this, RECT{0, 290, 120, 320}, kStrCalculate, skin[2], skin[3]);
  m_pCalculate->SetTabOrder(5, 0);
  AddControl(m_pCalculate);
  SetupButton(m_pCancel, this, RECT{120, 290, 240, 320}, kStrCancel, skin[2], skin[3]);
  m_pCancel->SetTabOrder(5, 1);
  AddControl(m_pCancel);
  EndUpdateControls();
  // Hides the count label and its field to match the preselected option; the count field gets its
  // visible state nowhere else in Create.
  SelectOption(kToLast);
  SetActiveControl(m_pFirst, 0);
  return 1;
}

// Runs from Create and on each change of the combo box. Any value other than kGivenCount hides the
// count controls, but the number entered stays in the field.
void CRouteDesignWnd::SelectOption(int option) {
  m_pOption->SetSelected(option);
  const int shown = option == kGivenCount ? 1 : 0;
  m_pCountLabel->SetStateVisable(shown);
  m_pCount->SetStateVisable(shown);
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

void CRouteDesignWnd::PickEnd(int end) {
  // The list answers with a waypoint index only, so the end it is meant for has to be remembered
  // here.
  m_nPicking = end;
  CBaseWnd* list = OpenWnd(kWndWptList, false);
  if (!list) return;
  list->SetWndMode(3);
  SwitchToWnd(kWndWptList, true);
}

void CRouteDesignWnd::SetEnd(int end, int wptIndex) {
  CWayPt* chosen = CWptMgr::Instance()->GetWpt(wptIndex);
  if (!chosen || (end != kFirst && end != kLast)) return;
  // A copy is kept, so later edits or removal of the stored waypoint do not reach the chosen end.
  // An index without a waypoint returns above and leaves the previous pick in place.
  m_ends[end] = std::make_unique<CWayPt>(*chosen);
  GetEndButton(end)->SetTitle(NameOf(chosen).c_str());
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

int CRouteDesignWnd::Calculate() {
  if (!m_ends[kFirst] || !m_ends[kLast]) {
    ShowResult(PackText(kStrNoEnds));
    return -1;
  }
  const int option = m_pOption->GetSelected();
  double spacing = kInitialSpacing;
  m_pSpacing->GetValue(spacing);
  CWptMgr* wpts = CWptMgr::Instance();
  CRouteMgr* routes = CRouteMgr::Instance();
  if (wpts->GetTotalCnt() >= kMaxWaypoints) {
    ShowResult(PackText(kStrStoreFull));
    return -1;
  }
  if (routes->GetCount() >= kMaxRoutes) {
    ShowResult(PackText(kStrRoutesFull));
    return -1;
  }
  // Started only after the checks that can refuse, so the early returns leave no animation
  // running.
  StartBusyAnimation(0, 0);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // x holds longitude and y latitude until TransformXY overwrites them in place with plane
  // coordinates. Distance, bearing and offsets below are all plane values.
  m_ends[kFirst]->GetGpsPos(y1, x1);
  m_ends[kLast]->GetGpsPos(y2, x2);
  std::unique_ptr<CGeoshift> toPlane(CreateTmFromWgs84Transform());
  TransformXY(x1, y1, toPlane.get());
  TransformXY(x2, y2, toPlane.get());
  double distance = 0, bearing = 0;
  PlanarDistAngle(x1, y1, x2, y2, distance, bearing);

  int n = 0;
  if (option == kGivenCount) {
    double entered = kInitialCount;
    m_pCount->GetVal(entered);
    n = static_cast<int>(entered);
  } else {
    // The last waypoint closes the line itself, hence the minus 1. A distance of 110 with spacing
    // 20 gives 4.5, cut to 4 points at 20, 40, 60 and 80, and a final leg of 30. Coinciding ends
    // give -1 and the loop does not run.
    n = static_cast<int>(distance / spacing - 1);
  }
  // Both limits apply to either option: the room left in the store, then 98, which makes 100 route
  // points with the two ends. With 2990 waypoints stored, at most 10 are generated.
  n = std::min(n, kMaxWaypoints - wpts->GetTotalCnt());
  n = std::min(n, kMaxGenerated);

  CRoute route;
  route.Insert(new CWayPt(*m_ends[kFirst]), -1);
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  std::unique_ptr<CGeoshift> toWgs(CreateWgs84FromTmTransform());
  // The counter runs on across the loop. With 12 waypoints stored the first try is wpt13; if that
  // is taken the point becomes wpt14 and the next one starts at wpt15.
  int number = wpts->GetTotalCnt() + 1;
  for (int i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    // Each offset is measured from the first end, not from the point before, so rounding does not
    // add up along the line.
    PlanarOffsetPoint(x1, y1, i * spacing, bearing, x, y);
    TransformXY(x, y, toWgs.get());
    CWayPt point;
    point.SetGpsPos(y, x, false);
    std::wstring name;
    do {
      name = platform::FormatW(L"wpt%d", number++);
    } while (wpts->WptExist(name.c_str()));
    point.SetName(name.c_str());
    point.SetResIcon(kDesignIcon);
    // A refused point is left out of the route and of the proxy, and the following ones keep their
    // own places on the line.
    if (wpts->AddWpt(&point, 0) == -1) continue;
    proxy->AddWpt(&point);
    route.Insert(new CWayPt(point), -1);
  }
  route.Insert(new CWayPt(*m_ends[kLast]), -1);
  std::wstring name = L"New Route";
  routes->SetAutoName(&route, name);
  route.SetName(name.c_str());
  const bool stored = routes->AddRoute(route, 0) >= 0;
  if (stored) proxy->AddRoute(&route);
  // Ended before either notice is shown, so the animation does not run behind a message box.
  StopBusyAnimation();
  // Turns the -1 of coinciding ends into 0, since -1 is the return value for a refusal.
  const int generated = std::max(n, 0);
  if (stored)
    ShowResult(platform::FormatW(PackText(kStrResult).c_str(), generated, NameOf(m_ends[kFirst].get()).c_str(),
                                 NameOf(m_ends[kLast].get()).c_str()));
  else
    Warn(kStrSaveFailed);
  // The screen closes whether or not the route was stored. The result is held in a local, so no
  // member is read after this call.
  Close();
  return generated;
}

void CRouteDesignWnd::Close() {
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CRouteDesignWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pFirst->GetWidgetID()) {
    PickEnd(kFirst);
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pLast->GetWidgetID()) {
    PickEnd(kLast);
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pCalculate->GetWidgetID()) {
    Calculate();
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pCancel->GetWidgetID()) {
    Close();
    return 1;
  }
  // Has to be tested before the next block, which takes any other value change with a non-zero p2
  // as the list's answer and reads p2 as a pointer to the waypoint index.
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pOption->GetWidgetID()) {
    SelectOption(m_pOption->GetSelected());
    return 1;
  }
  if (msg->code == NM_VALUE_CHANGED && msg->p2) {
    SetEnd(m_nPicking, *reinterpret_cast<const int*>(msg->p2));
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

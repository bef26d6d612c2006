/*
 * CRouteEditWnd.cpp — see CRouteEditWnd.h.
 */
#include "CRouteEditWnd.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "UApplication.h"
#include "CWptMgr.h"
#include "ControlContainer.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "PopupMenu.h"
#include "UserScreenKit.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Edits one route through two copies: m_route carries the changes and m_stored the state last
// accepted by the store. An edit changes m_route and calls Persist, which writes it and renews
// m_stored, or goes back to m_stored when refused; only after success does the edit redraw the
// rows. When a copy cannot be made whole, GiveUp empties both and asks the parent to close. The
// two data fields get their text from the static FieldText, which finds the screen through s_live.
constexpr int kStrTitle = 335, kStrNextPoint = 187, kStrPointsLost = 2549, kStrMap = 1187,
              kStrPointsFull = 255, kStrRoutesFull = 253;
constexpr int kBmpName = 581, kBmpNameActive = 580, kBmpListBack = 548, kBmpThumb = 564, kBmpHighlight = 580,
              kBmpField = 604, kBmpButton = 562, kBmpButtonActive = 563, kBmpNaviMark = 644;
// Create picks the bitmaps by position, up to index 8 for the navigation mark, so order here and
// indices there must change together.
const int kSkin[] = {kBmpName,  kBmpNameActive, kBmpListBack,     kBmpThumb,   kBmpHighlight,
                     kBmpField, kBmpButton,     kBmpButtonActive, kBmpNaviMark};
constexpr int kPageRows = 8, kMaxNameChars = 10;
constexpr int kDefaultLeft = 20, kDefaultRight = 21, kLastKind = 23;
const wchar_t* const kNotAvailable = L"N/A";
const wchar_t* const kNewRouteName = L"New Route";

// The kinds the screen computes from its route.
bool IsRouteKind(int kind) {
  return kind == CRouteEditWnd::kKindRouteDistance || kind == CRouteEditWnd::kKindLegDirection ||
         kind == CRouteEditWnd::kKindLegDistance;
}

std::wstring NameOf(const CRoute& route) {
  const wchar_t* name = route.GetName();
  return name ? name : L"";
}

}  // namespace

// The array is passed to SetKindList as a pointer, which before C++17 requires this definition
// outside the class.
constexpr int CRouteEditWnd::kKinds[7];
// The screen constructed last. The field formatter is static and has no object of its own to read
// the route from.
CRouteEditWnd* CRouteEditWnd::s_live = nullptr;

CRouteEditWnd::CRouteEditWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pName(new CNameInputBtn()),
      m_pList(new CBaseList()),
      m_pLeft(new CDataFieldCtrl()),
      m_pRight(new CDataFieldCtrl()),
      m_pNavigate(new CButton()),
      m_pMap(new CButton()) {
  // The id -1 marks a route that is not in the store.
  m_stored.SetId(-1);
  s_live = this;
}

CRouteEditWnd::~CRouteEditWnd() {
  // A newer screen may have taken over the pointer already, and it must keep it when an older one
  // goes.
  if (s_live == this) s_live = nullptr;
  CControl* controls[] = {m_pTitle, m_pName, m_pList, m_pLeft, m_pRight, m_pNavigate, m_pMap};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

// The low byte is the left field's kind, the next byte the right one's: 5396 = 21 * 256 + 20 gives
// 20 and 21. One kind above kLastKind resets both, and 0 counts as nothing saved, so a saved pair
// of kinds 0 and 0 comes back as the defaults. Higher bytes are ignored.
void CRouteEditWnd::DecodeKinds(int stored, int& left, int& right) {
  left = stored & 0xFF;
  right = (stored >> 8) & 0xFF;
  if (stored == 0 || left > kLastKind || right > kLastKind) {
    left = kDefaultLeft;
    right = kDefaultRight;
  }
}

int CRouteEditWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  // A borrowed handle: the reference belongs to the kSkin loop in the destructor and must not be
  // released a second time.
  m_naviMark = skin[8];
  m_bCreated = true;
  m_nextRowText = PackText(kStrNextPoint);

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pName->Create(this, RECT{6, 33, 235, 59});
  m_pName->SetMaxLength(kMaxNameChars);
  m_pName->SetBackBMP(skin[0], skin[1]);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 0);
  AddControl(m_pName);

  m_pList->SetPageRows(kPageRows);
  m_pList->Create(this, RECT{6, 60, 235, 233});
  m_pList->SetBackBMP(skin[2], nullptr);
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(skin[3]));
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(skin[4]));
  m_pList->SetStyle(STYLE_LIST_HEADER, 0);
  m_pList->SetStyle(STYLE_LIST_ICON, 1);
  m_pList->AddColumn(nullptr, L"", 200);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  m_pList->SetTabOrder(1, 0);
  AddControl(m_pList);

  int stored = 0, left = kDefaultLeft, right = kDefaultRight;
  CControlCenter::Instance()->GetRouteInfoDataType(stored);
  DecodeKinds(stored, left, right);
  const auto formatter = [](int kind) { return CRouteEditWnd::FieldText(kind); };
  CDataFieldCtrl* fields[2] = {m_pLeft, m_pRight};
  const RECT places[2] = {RECT{6, 236, 120, 289}, RECT{120, 236, 235, 289}};
  const int kinds[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    fields[i]->Create(this, places[i]);
    fields[i]->SetBackBMP(skin[5], nullptr);
    fields[i]->SetKind(kinds[i], false);
    fields[i]->SetKindList(kKinds, 7);
    fields[i]->SetFormatter(formatter);
    fields[i]->SetStateVisable(1);
    // The fields take no focus until EditFields turns it on, and SaveFields turns it off again.
    fields[i]->SetStorFocus(0);
    fields[i]->SetTabOrder(2, i);
    AddControl(fields[i]);
  }

  SetupButton(m_pNavigate, this, RECT{0, 294, 120, 320}, kStrNavigate, skin[6], skin[7]);
  m_pNavigate->SetTabOrder(3, 0);
  AddControl(m_pNavigate);
  SetupButton(m_pMap, this, RECT{120, 294, 240, 320}, kStrMap, skin[6], skin[7]);
  m_pMap->SetTabOrder(3, 1);
  AddControl(m_pMap);
  EndUpdateControls();
  // MenuState offers the commands for a single point only while the list is the active control, so
  // the screen starts there.
  SetActiveControl(m_pList, 0);
  RefreshPointList(0);
  return 1;
}

void CRouteEditWnd::SetOpenMode(int mode) {
  // Other modes leave the route alone; it arrives through SetRoute.
  if (mode != kNew) return;
  Forget();
  if (m_bCreated) RefreshPointList(0);
}

// Leaves both copies as the same empty, unstored route, so no remainder of the previous one can be
// written back later.
void CRouteEditWnd::Forget() {
  m_route = CRoute();
  m_route.SetId(-1);
  m_route.SetName(kNewRouteName);
  m_stored = m_route;
}

bool CRouteEditWnd::SetRoute(const CRoute& route) {
  // Both copies must succeed. Were only a part kept, the next edit would write that part over the
  // complete route in the store, so a failure of either one forgets both.
  const bool whole = m_route.CopyFrom(route) && m_stored.CopyFrom(route);
  if (!whole) Forget();
  if (m_bCreated) RefreshPointList(0);
  return whole;
}

void CRouteEditWnd::GiveUp() {
  // Read before Forget, which replaces the name with the default one. The stored copy's name steps
  // in when the working route has lost its own.
  const std::wstring name = NameOf(m_route).empty() ? NameOf(m_stored) : NameOf(m_route);
  Forget();
  WarnRouteTooLarge(name.c_str());
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

// Both conditions count: a running session may belong to another target, and the route's mark
// alone does not prove that a session is running.
bool CRouteEditWnd::Navigated() { return NaviSession().IsStarted() && m_route.IsNaviOn(); }

void CRouteEditWnd::RefreshPointList(int selectTarget) {
  if (!m_bCreated) return;
  // Remembered before RemoveAll clears the rows, so the selection can be put back at the end.
  int index = m_pList->GetCurIndex();
  const bool navigated = Navigated();
  const int target = navigated ? NaviSession().GetNaviTo() : -1;
  m_pName->SetText(NameOf(m_route).c_str());
  const int count = m_route.GetWptCount();
  // The points, a row telling points lost with a damaged file (they have
  // no place to show), and the row that adds a point.
  const int lost = m_route.GetLostPts();
  const int lostRows = lost > 0 ? 1 : 0;
  // Five whole points give 6 rows with the adding row; with lost points there are 7. While the
  // route is navigated the adding row is dropped, leaving 5 or 6.
  const int wanted = count + lostRows + (m_route.IsNaviOn() ? 0 : 1);
  // Rows are controls of their own: with the same number of rows (a passed
  // route point, a move) they are rewritten in place.
  const bool inPlace = m_pList->GetItemCount() == wanted;
  if (!inPlace) m_pList->RemoveAll(0);
  for (int i = 0; i < wanted; ++i) {
    std::wstring text;
    if (i < count) {
      const CWayPt* point = m_route.GetWpt(static_cast<unsigned>(i));
      const wchar_t* name = point ? point->GetName() : nullptr;
      text = name ? name : L"";
    } else {
      text = i < count + lostRows ? platform::FormatW(PackText(kStrPointsLost).c_str(), lost) : m_nextRowText;
    }
    HBITMAP icon = navigated && i == target ? m_naviMark : nullptr;
    if (!inPlace) {
      m_pList->AddItem(icon, text.c_str());
    } else {
      // Column 0 takes a bitmap handle in place of text. A null handle is written as well, so that
      // the mark leaves the row of the previous target.
      m_pList->SetItemText(i, 0, reinterpret_cast<const wchar_t*>(icon));
      m_pList->SetItemText(i, 1, text.c_str());
    }
    if (selectTarget && i == target) index = i;
  }
  const int rows = m_pList->GetItemCount();
  // Clamped because the list may have become shorter: index 6 with 6 rows becomes 5, and -1
  // becomes 0.
  if (rows > 0) m_pList->SetCurIndex(std::max(0, std::min(index, rows - 1)), 0);
  // Painted by the caller with the whole screen: every caller repaints (or
  // shows the screen) right after, so painting the fields here drew them twice.
  UpdateFieldValues();
}

void CRouteEditWnd::UpdateFields() {
  UpdateFieldValues();
  Repaint();
}

// The caller must pass a row below the point count, as the points are used without a null check.
// Leg and bearing are overwritten at each step and end as those of the last leg, while along adds
// up: legs of 300 and 500 give 800 along and a leg of 500 at row 2.
CRouteEditWnd::Walk CRouteEditWnd::WalkTo(int selected) const {
  Walk walk;
  walk.selected = selected;
  for (int i = 1; i <= selected; ++i) {
    double fromLat = 0, fromLon = 0, toLat = 0, toLon = 0;
    m_route.GetWpt(static_cast<unsigned>(i - 1))->GetGpsPos(fromLat, fromLon);
    m_route.GetWpt(static_cast<unsigned>(i))->GetGpsPos(toLat, toLon);
    // From the previous point towards this one: a leg due east reads 90°.
    CalDistance(fromLat, fromLon, toLat, toLon, 0, &walk.leg, &walk.bearing);
    walk.along += walk.leg;
  }
  return walk;
}

void CRouteEditWnd::UpdateFieldValues() {
  // Both fields read one walk along the route; it lives for these two
  // calls only, so it can never outlast a change of route or selection.
  const int selected = m_pList->GetCurIndex();
  // The walk costs one distance calculation per leg, so it is skipped when neither field shows a
  // route value or the row is not a point.
  const bool walked = IsRouteKind(m_pLeft->GetKind()) || IsRouteKind(m_pRight->GetKind());
  if (walked && selected >= 0 && selected < m_route.GetWptCount()) {
    m_walk = WalkTo(selected);
    m_bWalkValid = true;
  }
  m_pLeft->UpdateValue();
  m_pRight->UpdateValue();
  // Cleared so that a FieldText call from elsewhere walks the route afresh and does not use an old
  // result.
  m_bWalkValid = false;
}

void CRouteEditWnd::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

std::wstring CRouteEditWnd::FieldText(int kind) {
  if (!IsRouteKind(kind)) return CDataFieldCtrl::KindValue(kind);
  CRouteEditWnd* screen = s_live;
  if (!screen || !screen->m_bCreated) return kNotAvailable;
  const CRoute& route = screen->m_route;
  const int selected = screen->m_pList->GetCurIndex();
  // The adding row and the lost points' row lie past the last point and have no leg or distance to
  // show.
  if (selected < 0 || selected >= route.GetWptCount()) return kNotAvailable;
  // The kept walk is used only during UpdateFieldValues and for the same row; otherwise the route
  // is walked for this one value.
  const Walk walk =
      screen->m_bWalkValid && screen->m_walk.selected == selected ? screen->m_walk : screen->WalkTo(selected);
  if (kind == kKindLegDirection)
    return platform::FormatW(L"%d°", selected > 0 ? static_cast<int>(walk.bearing) : 0);
  std::wstring text;
  CUnitFormat::Instance()->FormatDistance(text, kind == kKindRouteDistance ? walk.along : walk.leg, true);
  return text;
}

void CRouteEditWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  RefreshPointList(0);
  // On the row that adds a point, or the last point while navigating.
  const int rows = m_route.IsNaviOn() ? m_route.GetWptCount() : m_pList->GetItemCount();
  if (rows > 0) m_pList->SetCurIndex(rows - 1, 0);
  // RefreshPointList computed the fields for the row selected before, so they are needed again
  // after the move to the last row.
  UpdateFields();
}

// True lets the caller go on and redraw. On false the route has already been restored and redrawn,
// or given up, and the edit must stop there.
bool CRouteEditWnd::Persist() {
  if (!Stored()) return true;  // stored by the next pick
  if (CRouteMgr::Instance()->UpdateRoute(m_route, 0) != 0) {
    Warn(kStrSaveFailed);
    if (!m_route.CopyFrom(m_stored)) {
      GiveUp();
      return false;
    }
    RefreshPointList(0);
    Repaint();
    return false;
  }
  // The proxy hears of the change only after the store has accepted it.
  CUserDataProxy::Instance()->UpdateRoute(&m_route);
  // Without a whole copy of what is now stored, a later refusal could
  // only go back to a part of it.
  if (!m_stored.CopyFrom(m_route)) {
    GiveUp();
    return false;
  }
  return true;
}

void CRouteEditWnd::Picked(int wptIndex) {
  const int count = m_route.GetWptCount();
  // Only inserting is limited, since a replacement leaves the number of points unchanged.
  if (m_nPickMode == kInsert && count >= kMaxRoutePoints) {
    Warn(kStrPointsFull);
    return;
  }
  CWayPt* chosen = CWptMgr::Instance()->GetWpt(wptIndex);
  if (!chosen) return;
  int at = m_pList->GetCurIndex();
  // The adding row, the lost points' row and a missing selection all mean the end of the route,
  // which Insert is given as -1.
  if (at < 0 || at > count) at = count;
  // The point goes in before a replaced one leaves: a point the engine
  // heap refuses changes nothing.
  std::unique_ptr<CWayPt> point = sde::HeapMake<CWayPt>(*chosen);
  if (point && !TextHeld(point->GetName(), chosen->GetName())) point.reset();
  if (!m_route.Insert(point.release(), at < count ? at : -1)) {
    WarnRouteTooLarge(NameOf(m_route).c_str());
    return;
  }
  // The new point has pushed the old one down by one. Replacing B in A B C at index 1 gives A X B
  // C, and removing index 2 leaves A X C.
  if (m_nPickMode == kReplace && at < count) m_route.Remove(at + 1);
  CRouteMgr* routes = CRouteMgr::Instance();
  // The name comes from the input field, not from the route, and is read back after SetAutoName,
  // which may change it.
  std::wstring name = m_pName->GetText();
  routes->SetAutoName(&m_route, name);
  m_route.SetName(name.c_str());
  // A name the engine heap refuses reads as empty, which is stored as an
  // automatic one.
  if (!TextHeld(m_route.GetName(), name.c_str())) {
    GiveUp();
    return;
  }
  if (Stored()) {
    Persist();
    return;
  }
  // Reached only by a route not stored so far. On either refusal below the picked point stays in
  // m_route, and the next pick tries to store the route again.
  if (routes->GetCount() >= kMaxRoutes) {
    Warn(kStrRoutesFull);
    return;
  }
  if (routes->AddRoute(m_route, 0) < 0) {
    // Resets any id the failed attempt may have left, so that the route still counts as not
    // stored.
    m_route.SetId(-1);
    Warn(kStrSaveFailed);
    return;
  }
  CUserDataProxy::Instance()->AddRoute(&m_route);
  if (!m_stored.CopyFrom(m_route)) GiveUp();
}

void CRouteEditWnd::Rename() {
  const std::wstring name = Trimmed(m_pName->GetText());
  CRouteMgr* routes = CRouteMgr::Instance();
  // An empty name skips the duplicate search and is judged by NameProblem alone.
  const int problem = NameProblem(name, !name.empty() && routes->IsNameExist(name, &m_route));
  if (problem) {
    m_pName->SetText(NameOf(m_route).c_str());
    m_pName->Invalidate(1);
    Warn(problem);
    return;
  }
  std::wstring stored = name;
  routes->SetAutoName(&m_route, stored);
  m_route.SetName(stored.c_str());
  if (!TextHeld(m_route.GetName(), stored.c_str())) {
    GiveUp();
    return;
  }
  if (!Persist()) return;
  // The field is written again because the stored name can differ from the typed one, by trimming
  // or by SetAutoName.
  m_pName->SetText(NameOf(m_route).c_str());
  m_pName->Invalidate(1);
}

void CRouteEditWnd::OpenPicker(int mode) {
  // The list returns only a waypoint index; Picked looks here to tell inserting from replacing.
  m_nPickMode = mode;
  CBaseWnd* list = OpenWnd(kWndWptList, false);
  if (!list) return;
  list->SetWndMode(3);
  SwitchToWnd(kWndWptList, true);
}

void CRouteEditWnd::MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]) {
  // The positions matter, as the entries are disabled by index below: 0 insert, 1 delete one, 2
  // delete all, 3 replace, 4 up, 5 down, 6 reverse, 7 the field entry.
  const int order[kMenuEntries] = {kCmdInsert, kCmdDeleteOne, kCmdDeleteAll, kCmdReplace,
                                   kCmdUp,     kCmdDown,      kCmdReverse,   m_bEditFields ? kCmdSaveFields
                                                                                           : kCmdEditFields};
  for (int i = 0; i < kMenuEntries; ++i) {
    commands[i] = order[i];
    disabled[i] = 0;
  }
  if (Navigated()) {
    // The navigated route must not change under the session, so only the field entry at index 7
    // stays usable.
    for (int i = 0; i < 7; ++i) disabled[i] = 1;
    return;
  }
  const int count = m_route.GetWptCount();
  if (count == 0) {
    // An empty route can still take a new point and have its fields changed.
    for (int i = 1; i <= 6; ++i) disabled[i] = 1;
    return;
  }
  const int selected = m_pList->GetCurIndex();
  // Without a selected point in the active list, deleting all, reversing and inserting remain,
  // since they need no particular point.
  if (selected < 0 || selected >= count || GetActiveControl() != m_pList) {
    disabled[1] = disabled[3] = disabled[4] = disabled[5] = 1;
    return;
  }
  // With a single point both tests apply, and neither up nor down is offered.
  if (selected == 0) disabled[4] = 1;
  if (selected == count - 1) disabled[5] = 1;
}

int CRouteEditWnd::CreateMenu() {
  int commands[kMenuEntries], disabled[kMenuEntries];
  MenuState(commands, disabled);
  MenuItem items[kMenuEntries];
  // Each command number is also the id of its text.
  for (int i = 0; i < kMenuEntries; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]};
  SetMenuData(items, kMenuEntries);
  return 1;
}

void CRouteEditWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdInsert:
      OpenPicker(kInsert);
      break;
    case kCmdDeleteOne:
      DeleteOne();
      break;
    case kCmdDeleteAll:
      DeleteAll();
      break;
    case kCmdReplace:
      // The selection is tested again here because Picked would turn a replacement on a row past
      // the points into an addition at the end.
      if (m_pList->GetCurIndex() >= 0 && m_pList->GetCurIndex() < m_route.GetWptCount()) OpenPicker(kReplace);
      break;
    case kCmdUp:
      Move(-1);
      break;
    case kCmdDown:
      Move(1);
      break;
    case kCmdReverse:
      Reverse();
      break;
    case kCmdEditFields:
      EditFields();
      break;
    case kCmdSaveFields:
      SaveFields();
      break;
    default:
      break;
  }
}

std::wstring CRouteEditWnd::PointName(int index) {
  const CWayPt* point = m_route.GetWpt(static_cast<unsigned>(index));
  const wchar_t* name = point ? point->GetName() : nullptr;
  return name ? name : L"";
}

void CRouteEditWnd::DeleteOne() {
  const int selected = m_pList->GetCurIndex();
  if (selected < 0 || selected >= m_route.GetWptCount()) return;
  if (!AskDelete(DeleteOneQuestion(kDeleteRoutePoint, PointName(selected)))) return;
  m_route.Remove(selected);
  // After a refusal Persist has already put the old points back on screen, so nothing more is
  // drawn here.
  if (!Persist()) return;
  RefreshPointList(0);
  Repaint();
}

void CRouteEditWnd::DeleteAll() {
  const int count = m_route.GetWptCount();
  if (!AskDelete(DeleteAllQuestion(kDeleteRoutePoint, count, count > 0 ? PointName(0) : L""))) return;
  m_route.ClearPts();
  m_route.SetLostPts(0);  // emptied whole, lost points too
  if (!Persist()) return;
  RefreshPointList(0);
  m_pList->SetCurIndex(m_pList->GetItemCount() - 1, 0);
  UpdateFields();
}

void CRouteEditWnd::Move(int delta) {
  const int selected = m_pList->GetCurIndex();
  const int other = selected + delta;
  // Both rows must be points, so a point cannot be swapped with the adding row or moved past
  // either end.
  if (selected < 0 || other < 0 || selected >= m_route.GetWptCount() || other >= m_route.GetWptCount()) return;
  m_route.Swap(selected, other);
  if (!Persist()) return;
  RefreshPointList(0);
  // The refresh keeps the row number, not the point. The selection is therefore moved after it,
  // and the fields are computed again for the new row: moving row 2 up selects row 1.
  m_pList->SetCurIndex(other, 0);
  UpdateFields();
}

void CRouteEditWnd::Reverse() {
  m_route.Reverse();
  if (!Persist()) return;
  RefreshPointList(0);
  Repaint();
}

void CRouteEditWnd::EditFields() {
  // While set, the menu offers saving in place of editing, a fix no longer repaints the screen,
  // and F3 ends the editing.
  m_bEditFields = true;
  m_pLeft->SetStorFocus(1);
  m_pRight->SetStorFocus(1);
  SetActiveControl(m_pLeft, 0);
  Repaint();
}

void CRouteEditWnd::SaveFields() {
  CControlCenter* settings = CControlCenter::Instance();
  // The counterpart of DecodeKinds: 20 on the left and 21 on the right give 20 + 21 * 256 = 5396.
  // Kinds must stay below 256, or the left one would spill into the right.
  settings->SetRouteInfoDataType(m_pLeft->GetKind() + m_pRight->GetKind() * 256);
  settings->SaveConfig();
  m_bEditFields = false;
  m_pLeft->SetStorFocus(0);
  m_pRight->SetStorFocus(0);
  SetActiveControl(m_pList, 0);
  UpdateFields();
}

void CRouteEditWnd::Navigate() {
  if (!NavigateAlongRoute(nullptr, m_route, false)) return;
  // Only in this case is the route marked as navigated, after which the refresh drops the adding
  // row and marks the current target.
  if (NaviSession().GetNaviType() == 2) {
    m_route.SetNaviOn(1);
    RefreshPointList(0);
  }
  OpenCompassOrNaviMap(true);
}

int CRouteEditWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GPS_FIX_NOTIFY) {
    bool changed = false;
    for (CDataFieldCtrl* field : {m_pLeft, m_pRight}) {
      // Route values depend on the points and the selection, not on the position, so a new fix
      // cannot change them.
      if (IsRouteKind(field->GetKind())) continue;
      field->UpdateValue();
      changed = true;
    }
    // The values are still updated while the fields are being edited; only the repaint is held
    // back.
    if (changed && !m_bEditFields) Repaint();
    return CBaseWnd::MessageDispatch(message, wParam, lParam);
  }
  const bool skipKey = wParam == VK_F1 || wParam == VK_F2;
  if (message == WM_KEYDOWN && skipKey && Navigated()) {
    INaviSession& session = NaviSession();
    // F1 goes back one point and F2 forward one. The refresh below passes 1, so the selection
    // follows the new target.
    session.SkipToRoutePoint(session.GetNaviTo() + (wParam == VK_F1 ? -1 : 1));
    // A screen that gave up is deleted after this dispatch (CWndMng.h).
    Persist();
    RefreshPointList(1);
    Repaint();
    return 1;
  }
  // The key press has been used up above, so its release is swallowed as well and the base class
  // does not act on half a key stroke.
  if (message == WM_KEYUP && skipKey && Navigated()) return 1;
  if (message == WM_KEYUP && wParam == VK_F3 && m_bEditFields) {
    // An open kind drop-down takes F3 itself.
    if (CBaseWnd::MessageDispatch(message, wParam, lParam)) return 1;
    SaveFields();
    return 1;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CRouteEditWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pNavigate->GetWidgetID()) {
    Navigate();
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pMap->GetWidgetID()) {
    // The map opens at the route's first point, whichever row is selected; an empty route has none
    // and nothing happens.
    if (m_route.GetWptCount() > 0) ShowWaypointOnMap(this, *m_route.GetWpt(0));
    return 1;
  }
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    // The row that adds a point is the last; the lost points' row opens nothing.
    if (m_pList->GetCurIndex() == m_pList->GetItemCount() - 1 && !m_route.IsNaviOn()) OpenPicker(kInsert);
    return 1;
  }
  if (msg->code == NM_ITEM_CHANGED && msg->sender == m_pList->GetWidgetID()) {
    UpdateFields();
    return 1;
  }
  // Any value change with a non-zero p2 is taken as the waypoint list's answer, with p2 pointing
  // to the chosen index. The sender is not compared.
  if (msg->code == NM_VALUE_CHANGED && msg->p2) {
    Picked(*reinterpret_cast<const int*>(msg->p2));
    return 1;
  }
  if (msg->code == NM_NAME_CHANGED && msg->sender == m_pName->GetWidgetID()) {
    Rename();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

void RoutePointPassed(CBaseWnd* routeEdit) {
  // Compared, never cast: only the live screen is touched, so a pointer to
  // a screen already gone is never followed.
  CRouteEditWnd* screen = CRouteEditWnd::Live();
  if (!screen || routeEdit != screen) return;
  // Passing 0 moves the mark to the new target but leaves the user's selection where it is.
  // Nothing is repainted here.
  screen->RefreshPointList(0);
}

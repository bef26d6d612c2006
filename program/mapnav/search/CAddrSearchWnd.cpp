/*
 * CAddrSearchWnd.cpp — see CAddrSearchWnd.h.
 */
#include "CAddrSearchWnd.h"

#include <map>

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "CSearchMenuWnd.h"
#include "CSearchResultWnd.h"
#include "CWndMng.h"
#include "ControlContainer.h"
#include "SearchRows.h"
#include "DecimalInput.h"
#include "Messagebox.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Format.h"
#include "platform/Window.h"
#include "sde/IQueryResultObject.h"

namespace {

// Runs a stepwise search in which the result chosen at one level limits the levels below it. A
// button press ends in PressLevel, which shows results already held, asks for a missing choice,
// offers an all-or-named popup, or starts a query; the popup can lead on to a name or number entry
// that starts it instead. SearchCallback posts the outcome to the GUI thread, where OnSearchMsg
// opens the result list, and the pick comes back through OnNotify to OnResultChosen. The idle flag
// is down only while a search runs, and m_nCurLevel tells the later steps which level was pressed.
constexpr int kResultListType = 24;
// Texts.
constexpr int kCategoryBase = 374;
// The first index is 1 for the crossing search and 0 for the address search; the second is the
// level.
constexpr int kPlaceholder[2][CAddrSearchWnd::kLevels] = {{551, 552, 553, 554}, {551, 552, 555, 556}};
constexpr int kPromptBase = 670, kPromptStreet1 = 673;
constexpr int kAllCities = 801, kNamedCity = 802, kAllStreets = 787, kNamedStreet = 788, kAllNumbers = 765,
              kNamedNumber = 766;
// Bitmaps, requested once each while the screen is created.
constexpr int kStatusBack = 548, kActive = 580, kThumb = 564, kNormal = 581, kTrack = 574, kPopupBack = 586;
// Create requests from this list and the destructor releases from it, so a bitmap added here stays
// balanced on both sides.
constexpr int kBitmaps[] = {kStatusBack, kActive, kThumb, kNormal, kTrack, kPopupBack};

constexpr int kNameChars = 260;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

// Gives {0, 0} when there is no data hub, because the position is zeroed before the hub is asked.
sde::ST_GEO_PTXY HubPosition() {
  sde::ST_GEO_PTXY pos{};
  if (CGpsDataHub* hub = CGpsDataHub::Instance()) hub->GetPosition(pos);
  return pos;
}

CMainGroup* Group() { return CMainGroup::GetMainGroup(); }

}  // namespace

// Atomic because the GUI thread sets and clears it while the search thread reads it.
std::atomic<CAddrSearchWnd*> CAddrSearchWnd::s_pCurrent{nullptr};

CAddrSearchWnd::CAddrSearchWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pStatus(new CResultListCtrl()),
      m_pPopup(new CPopupListCtrl()),
      m_pNumber(new CDecimalInput()),
      m_pName(new CNameInputBtn()) {
  // The loop variable is a reference to the pointer, so the new buttons land in m_pLevel itself.
  for (CButton*& button : m_pLevel) button = new CButton();
  s_pCurrent.store(this);
}

CAddrSearchWnd::~CAddrSearchWnd() {
  // No notice is posted from here on; the proxies below stop their tasks
  // (and wait for their threads), so no callback still reads this screen.
  CAddrSearchWnd* self = this;
  // Clears the pointer only if it still names this screen; a newer screen that has already stored
  // itself stays reachable for its own notices.
  s_pCurrent.compare_exchange_strong(self, nullptr);
  m_bIdle.store(true);
  for (int level = 0; level < kLevels; ++level) GiveBack(level);
  // Each control is taken out of the window by its id before it is deleted, as the id is read from
  // the control.
  DeleteControl(m_pStatus->GetWidgetID());
  DeleteControl(m_pName->GetWidgetID());
  DeleteControl(m_pNumber->GetWidgetID());
  DeleteControl(m_pPopup->GetWidgetID());
  for (CButton* button : m_pLevel) DeleteControl(button->GetWidgetID());
  DeleteControl(m_pTitle->GetWidgetID());
  delete m_pStatus;
  delete m_pName;
  delete m_pNumber;
  delete m_pPopup;
  for (CButton* button : m_pLevel) delete button;
  delete m_pTitle;
  // Without Create no title bar or bitmap was requested, so there is nothing to release.
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : kBitmaps) keeper->ReleaseBmp(id);
}

std::wstring CAddrSearchWnd::Text(int id) const { return userscreens::PackText(id); }

// The comparison serves as the row index: level 3 gives 554 for an address and 556 for a crossing,
// while levels 0 and 1 read the same in both.
int CAddrSearchWnd::PlaceholderId(int level) const { return kPlaceholder[m_nCategory == kCrossing][level]; }

// Builds all the controls up front and hides the popup and both entry fields, so later steps only
// switch visibility and focus. The category must be set by now, since the title and the
// placeholders depend on it.
int CAddrSearchWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  std::map<int, HBITMAP> bmp;
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : kBitmaps) bmp[id] = keeper->RequestBmp(id);
  // From here on the destructor releases the bitmaps and ResetAfter may retitle the buttons.
  m_bCreated = true;

  if (CReskeeper* keeper = CReskeeper::Instance())
    keeper->RequestString(m_nCategory + kCategoryBase, GetTitle(), kTitleChars);
  CreateTitleBar(this, m_pTitle, m_nCategory + kCategoryBase);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  for (int n = 0; n < kLevels; ++n) {
    CButton* button = m_pLevel[n];
    // Rows are 26 high with a step of 27: level 0 spans 32 to 58 and level 3 spans 113 to 139,
    // which ends just above the status list at 140.
    button->Create(this, RECT{6, 32 + 27 * n, 234, 58 + 27 * n});
    button->SetBackBMP(bmp[kNormal], bmp[kActive]);
    button->SetStyle(STYLE_TEXT_FLAGS, 12);
    button->SetTitle(Text(PlaceholderId(n)).c_str());
    button->SetTabOrder(n, 0);
    button->SetStateVisable(1);
    button->SetStateEnable(1);
    button->SetStorFocus(1);
    AddControl(button);
  }

  m_pStatus->Create(this, RECT{5, 140, 235, 318});
  m_pStatus->SetMode(3);
  m_pStatus->SetDone(1);
  m_pStatus->SetBitmap(CResultListCtrl::BMP_BACK, bmp[kStatusBack]);
  m_pStatus->SetBitmap(CResultListCtrl::BMP_TRACK, bmp[kTrack]);
  m_pStatus->SetBitmap(CResultListCtrl::BMP_THUMB, bmp[kThumb]);
  for (auto which : {CResultListCtrl::BMP_BAR, CResultListCtrl::BMP_BAR_FIRST, CResultListCtrl::BMP_BAR_LAST})
    m_pStatus->SetBitmap(which, bmp[kActive]);
  // Tab orders continue after the level buttons (0 to 3): status list 4, number entry 5, name
  // entry 6, popup 7.
  m_pStatus->SetTabOrder(kLevels, 0);
  m_pStatus->SetStorFocus(0);
  m_pStatus->SetStateVisable(1);
  // A damaged search file is named here, as on the other search screens,
  // rather than every level finding nothing without a word (in rows of the
  // POI list's height, so its text fits).
  if (AddDamagedSearchRow(m_pStatus)) m_pStatus->SetPageRows(7);
  AddControl(m_pStatus);

  m_pPopup->SetBitmap(CPopupListCtrl::BMP_BACK, bmp[kPopupBack]);
  m_pPopup->SetBitmap(CPopupListCtrl::BMP_ROW, bmp[kNormal]);
  m_pPopup->SetBitmap(CPopupListCtrl::BMP_SELECTED, bmp[kActive]);
  m_pPopup->SetBitmap(CPopupListCtrl::BMP_TRACK, bmp[kTrack]);
  m_pPopup->SetBitmap(CPopupListCtrl::BMP_THUMB, bmp[kThumb]);
  m_pPopup->Create(this, rect);
  m_pPopup->SetTabOrder(kLevels + 3, 0);
  m_pPopup->SetStateVisable(0);
  AddControl(m_pPopup);

  // The number and name entries share one rectangle, so no more than one of them should be
  // visible; OnPopupChoice shows the one its level needs.
  m_pNumber->SetStyle(STYLE_BACK_BMP, StyleBitmap(bmp[kNormal]));
  m_pNumber->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleBitmap(bmp[kActive]));
  m_pNumber->Create(this, RECT{60, 160, 180, 190});
  m_pNumber->SetMethod(DM_DECIMAL);
  m_pNumber->SetWidthPrecision(5, 0);
  m_pNumber->SetRange(0, 9999);
  m_pNumber->SetVal(0);
  m_pNumber->SetTabOrder(kLevels + 1, 0);
  m_pNumber->SetStateEnable(1);
  m_pNumber->SetStateVisable(0);
  m_pNumber->SetStorFocus(0);
  AddControl(m_pNumber);

  m_pName->Create(this, RECT{60, 160, 180, 190});
  m_pName->SetText(L"");
  m_pName->SetTabOrder(kLevels + 2, 0);
  m_pName->SetMaxLength(kNameChars);
  m_pName->SetStateEnable(1);
  m_pName->SetStateVisable(0);
  m_pName->SetStorFocus(0);
  AddControl(m_pName);

  SetActiveControl(m_pLevel[0], 0);
  return 1;
}

// ---- The search callback (search thread)

void CAddrSearchWnd::SearchCallback(uint32_t, uint32_t status) {
  // The pointer is loaded once, so the null test and the later reads concern the same screen. Idle
  // means nobody waits for a notice, and a status other than 0 or 1 is dropped.
  CAddrSearchWnd* screen = s_pCurrent.load();
  if (!screen || screen->m_bIdle.load() || status > 1) return;
  IUApplication* app = GetApplication();
  if (!app) return;
  // Posting leaves all work on controls and proxies to the GUI thread; OnSearchMsg compares the
  // number sent along with the current one.
  PostMessage(app->GetWnd(), kSearchMsg, static_cast<WPARAM>(screen->m_nSearch.load()),
              static_cast<LPARAM>(status));
}

// ---- Levels

bool CAddrSearchWnd::ShowsAgain(int level) const {
  return m_pProxy[level] && (level == 0 || (level == 3 && m_nCategory == kCrossing));
}

// Looks from the top down, so the user is sent to the highest gap: with only area and city chosen,
// level 3 yields 2. Returns -1 when nothing is missing, which is always so for level 0.
int CAddrSearchWnd::FirstMissing(int level) const {
  for (int k = 0; k < level; ++k)
    if (!m_pChoice[k]) return k;
  return -1;
}

// Gives 0 while no city is chosen.
uint32_t CAddrSearchWnd::CityId() const {
  return m_pChoice[1] ? static_cast<uint32_t>(m_pChoice[1]->GetObjId_Or_PoiICon()) : 0;
}

// The number goes up before the idle flag goes down, so a callback that finds the screen busy
// already reads the new number. The reference point is not set here; PressLevel did that before
// the popup or the query.
void CAddrSearchWnd::BeginSearch() {
  m_nSearch.fetch_add(1);
  m_bIdle.store(false);
  m_pStatus->SetDone(0);
}

// Also shuts out further notices, since both SearchCallback and OnSearchMsg drop them while idle.
void CAddrSearchWnd::SetIdle() {
  m_bIdle.store(true);
  m_pStatus->SetDone(1);
}

void CAddrSearchWnd::PressLevel(int n) {
  if (!Valid(n) || !m_bIdle.load()) return;
  // Stored before any branch, because the popup, the name entry and the result list read it later,
  // long after this call has returned.
  m_nCurLevel = n;
  // Held results are shown again without a query, so neither the reference point nor the choices
  // above matter on this path.
  if (ShowsAgain(n)) {
    SetIdle();
    OpenResultList();
    return;
  }
  // The address search always works around the current position, never
  // around a point picked on the map.
  CQueryProxy::SetQueryNearPt(HubPosition());
  const int missing = FirstMissing(n);
  if (missing >= 0) {
    Prompt(missing);
    return;
  }
  switch (n) {
    case 0:
      BeginSearch();
      m_pStatus->Invalidate(1);
      // A null proxy needs no branch of its own: MakeProxy has already made the screen idle again.
      if (CQueryProxy* proxy = MakeProxy(0)) {
        proxy->QueryForProvince(&SearchCallback, kProvincePage);
        Started(proxy);
      }
      break;
    case 1:
      OfferChoice(kAllCities, kNamedCity);
      break;
    case 2:
      OfferChoice(kAllStreets, kNamedStreet);
      break;
    // Only level 3 gets here, as Valid has limited n to 0 to 3.
    default:
      if (m_nCategory == kCrossing) {
        BeginSearch();
        m_pStatus->Invalidate(1);
        if (CQueryProxy* proxy = MakeProxy(3)) {
          proxy->QueryForCrossRoad(&SearchCallback, m_pChoice[2], L"", CityId(), kCrossPage);
          Started(proxy);
        }
      } else {
        OfferChoice(kAllNumbers, kNamedNumber);
      }
      break;
  }
}

// The order of the rows is a contract with OnPopupChoice: row 0 searches everything, row 1 asks
// for a name or number.
void CAddrSearchWnd::OfferChoice(int allId, int namedId) {
  const PopupRow rows[2] = {PopupRow{Text(allId), 0, 0, 0}, PopupRow{Text(namedId), 1, 0, 0}};
  m_pPopup->SetItems(2, rows, 0);
  SetIdle();
  m_pPopup->Show(true);
  Invalidate(1);
}

// The text id follows the level: a missing city gives 671 and a missing street 672. Only the
// crossing search differs, where a missing first street gives 673.
void CAddrSearchWnd::Prompt(int missingLevel) {
  SetIdle();
  const int id =
      (m_nCategory == kCrossing && missingLevel == 2) ? kPromptStreet1 : kPromptBase + missingLevel;
  CMessagebox::ShowMessagebox(Text(m_nCategory + kCategoryBase), Text(id), MB_BUTTON_OK, -1, 1, 1);
}

// Gives back the level's old proxy first, which also clears that level's choice, so a query may
// only use choices from the levels above. Returns null when there is no main group or it makes no
// proxy.
CQueryProxy* CAddrSearchWnd::MakeProxy(int level) {
  GiveBack(level);
  CMainGroup* group = Group();
  m_pProxy[level] = group ? group->CreateQueryProxy() : nullptr;
  if (!m_pProxy[level]) SetIdle();  // nothing can search: the buttons stay usable
  return m_pProxy[level];
}

void CAddrSearchWnd::Started(CQueryProxy* proxy) {
  if (proxy->GetTask()) return;
  // Nothing started (no search data, or a condition it refused): no notice
  // will come, so the search is over now and the buttons stay usable.
  SetIdle();
  m_pStatus->Invalidate(1);
}

// The choice is cleared along with the proxy because it points into that proxy's results. Both
// slots are emptied before the proxy is destroyed, so no member is left holding a dead pointer; a
// level without a proxy just loses its choice.
void CAddrSearchWnd::GiveBack(int level) {
  m_pChoice[level] = nullptr;
  CQueryProxy* proxy = m_pProxy[level];
  m_pProxy[level] = nullptr;
  if (!proxy) return;
  proxy->ReleaseQuery();
  if (CMainGroup* group = Group()) group->DestroyQueryProxy(proxy);
}

// Starts below k, so ResetAfter(level - 1) includes the level itself: k = 1 resets levels 2 and 3.
// A level with neither proxy nor choice is skipped, as its button still shows the placeholder.
void CAddrSearchWnd::ResetAfter(int k) {
  for (int level = k + 1; level < kLevels; ++level) {
    if (!m_pProxy[level] && !m_pChoice[level]) continue;
    GiveBack(level);
    if (m_bCreated) m_pLevel[level]->SetTitle(Text(PlaceholderId(level)).c_str());
  }
}

// ---- Notifications

int CAddrSearchWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED) {
    // A press during a running search is swallowed: it counts as handled but starts nothing.
    for (int n = 0; n < kLevels; ++n)
      if (msg->sender == m_pLevel[n]->GetWidgetID()) {
        if (m_bIdle.load()) PressLevel(n);
        return 1;
      }
  }
  if (msg->code == NM_LIST_CHOSEN && msg->sender == m_pPopup->GetWidgetID()) {
    OnPopupChoice(static_cast<int>(msg->p1));
    return 1;
  }
  // Changed or not, the name field is hidden again; only a changed name goes on to a search.
  if ((msg->code == NM_NAME_CHANGED || msg->code == NM_NAME_UNCHANGED) &&
      msg->sender == m_pName->GetWidgetID()) {
    m_pName->SetStateVisable(0);
    m_pName->SetStorFocus(0);
    SetActiveControl(m_pLevel[2], 0);
    if (msg->code == NM_NAME_CHANGED) OnNameEntered();
    Invalidate(1);
    return 1;
  }
  if (msg->code == NM_SEARCH_CHOSEN) {
    OnResultChosen(reinterpret_cast<CUWnd*>(msg->p1), reinterpret_cast<sde::IQueryResultObject*>(msg->p2));
    return 1;
  }
  if (msg->code == NM_NUMBER_DONE && msg->sender == m_pNumber->GetWidgetID()) {
    OnNumberEntered(msg->p2);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// Level 0 has no popup, hence the guard. Level 3 arrives here only in the address search, since
// the crossing search queries directly from PressLevel.
void CAddrSearchWnd::OnPopupChoice(int row) {
  const int level = m_nCurLevel;
  if (level < 1) return;
  if (row == 0) {
    const uint32_t city = (level >= 2) ? CityId() : 0;
    BeginSearch();
    m_pStatus->Invalidate(1);
    // Must precede MakeProxy: that call gives the level back without touching its button, and
    // ResetAfter would then find nothing to reset and leave the old title. The choices above stay,
    // so the queries below may use them.
    ResetAfter(level - 1);
    CQueryProxy* proxy = MakeProxy(level);
    if (!proxy) return;
    // The empty name and the null number stand where OnNameEntered and OnNumberEntered pass what
    // was typed.
    if (level == 1)
      proxy->QueryForCity(&SearchCallback, m_pChoice[0], L"", kCityPage);
    else if (level == 2)
      proxy->QueryForAllRoad(&SearchCallback, city, kRoadPage);
    else
      proxy->QueryForAddr(&SearchCallback, m_pChoice[2], city, kAddrPage, nullptr);
    Started(proxy);
    return;
  }
  // Cities and streets are entered by name, house numbers by digits. No search starts yet; it
  // waits for the entry's own notification.
  if (level <= 2) {
    m_pName->SetText(L"");
    m_pName->SetStateVisable(1);
    m_pName->SetStorFocus(1);
    SetActiveControl(m_pName, 0);
    m_pName->ShowInputWnd();
    return;
  }
  m_pNumber->SetVal(0);
  m_pNumber->SetStateVisable(1);
  m_pNumber->SetStorFocus(1);
  SetActiveControl(m_pNumber, 0);
  Invalidate(1);
}

void CAddrSearchWnd::OnNameEntered() {
  std::wstring text = m_pName->GetText().substr(0, kNameChars);
  // An empty name searches nothing; the screen stays idle with its
  // buttons working, as when the entry was left unchanged.
  if (text.empty()) return;
  const int level = m_nCurLevel == 1 ? 1 : 2;
  BeginSearch();
  ResetAfter(level - 1);
  CQueryProxy* proxy = MakeProxy(level);
  if (!proxy) return;
  if (level == 2)
    proxy->QueryForRoad(&SearchCallback, text.c_str(), CityId(), kRoadPage);
  else
    proxy->QueryForCity(&SearchCallback, m_pChoice[0], text.c_str(), kCityPage);
  Started(proxy);
}

// Gives focus back to the level 3 button, which had opened the entry; used both when the entry
// ends and when F3 cancels it.
void CAddrSearchWnd::HideNumberEntry() {
  m_pNumber->SetStateVisable(0);
  m_pNumber->SetStorFocus(0);
  m_pLevel[3]->SetStorFocus(1);
  SetActiveControl(m_pLevel[3], 0);
}

// The value is read before the entry is hidden. A key other than Return cancels, as does a missing
// street, and the results already held for level 3 are then kept.
void CAddrSearchWnd::OnNumberEntered(uintptr_t key) {
  double value = 0;
  m_pNumber->GetVal(value);
  HideNumberEntry();
  if (key != VK_RETURN || !m_pChoice[2]) {
    Invalidate(1);
    return;
  }
  // The query takes the number as text, without decimals: 12.0 becomes "12".
  const std::wstring number = platform::FormatW(L"%d", static_cast<int>(value));
  BeginSearch();
  Invalidate(1);
  ResetAfter(2);
  if (CQueryProxy* proxy = MakeProxy(3)) {
    proxy->QueryForAddr(&SearchCallback, m_pChoice[2], CityId(), kAddrPage, number.c_str());
    Started(proxy);
  }
}

// Stores a pick for levels 0 to 2 only. Choosing the same result again changes nothing, so the
// levels below keep their results; the list is hidden in either case.
void CAddrSearchWnd::OnResultChosen(CUWnd* list, sde::IQueryResultObject* result) {
  const int level = m_nCurLevel;
  if (result && level >= 0 && level <= 2 && result != m_pChoice[level]) {
    m_pChoice[level] = result;
    const wchar_t* name = result->GetName();
    // A town by its own name: the districts before it would push the
    // place out of the field.
    std::wstring place = name ? name : L"", within;
    if (result->GetObjectType() == sde::EN_OBJ_TOWN) SplitPlaceName(place, place, within);
    m_pLevel[level]->SetTitle(place.c_str());
    m_pLevel[level]->Invalidate(0);
    // The levels below were searched within the old choice, so their results no longer fit.
    ResetAfter(level);
    Invalidate(0);
  }
  if (list) HideChildWnd(list);
}

// ---- Messages

int CAddrSearchWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (const int r = CBaseWnd::MessageDispatch(message, wParam, lParam)) return r;
  // F3 cancels the number entry only while it is visible.
  if (m_pNumber->GetStateVisable() && message == WM_KEYUP && wParam == VK_F3) {
    HideNumberEntry();
    Invalidate(1);
    return 1;
  }
  if (message == kSearchMsg) {
    OnSearchMsg(wParam, lParam);
    return 1;
  }
  return 0;
}

void CAddrSearchWnd::OnSearchMsg(WPARAM number, LPARAM what) {
  // The first notice accepted makes the screen idle, so a later one from the same search is
  // dropped: once a page has opened the list, the "ended" notice does nothing.
  if (m_bIdle.load() || static_cast<unsigned>(number) != m_nSearch.load()) return;
  SetIdle();
  if (what == 0) {
    m_pStatus->Invalidate(1);
    return;
  }
  if (m_pProxy[m_nCurLevel]) OpenResultList();
}

// The list window is filled before it is switched to. It only borrows the proxy, which this screen
// still gives back in GiveBack.
void CAddrSearchWnd::OpenResultList() {
  CQueryProxy* proxy = m_pProxy[m_nCurLevel];
  if (!proxy) return;
  auto* list = dynamic_cast<CSearchResultWnd*>(OpenWnd(kResultListType, false));
  if (!list) return;
  list->SetProxy(proxy);
  list->SetCategory(m_nCategory);
  list->SetLevel(m_nCurLevel);
  SwitchToWnd(kResultListType, true);
}

// The category is set between construction and Create, which needs it; under a parent other than
// the search menu the default remains.
void RegisterAddrSearchWnd() {
  RegisterWndCreator(CAddrSearchWnd::kType, [](CUWnd* p, int type) -> CBaseWnd* {
    auto* screen = new CAddrSearchWnd(p, type);
    if (auto* menu = dynamic_cast<CSearchMenuWnd*>(p)) screen->SetCategory(menu->GetChosen());
    return screen;
  });
}

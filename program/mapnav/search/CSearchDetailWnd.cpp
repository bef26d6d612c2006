/*
 * CSearchDetailWnd.cpp — see CSearchDetailWnd.h.
 */
#include "search/CSearchDetailWnd.h"

#include "CMainGroup.h"
#include "CMapBrowseWnd.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "CUserPointData.h"
#include "CWndMng.h"
#include "ControlContainer.h"
#include "Messagebox.h"
#include "TextConv.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Format.h"
#include "sde/IQueryResultObject.h"
#include "search/SearchAsk.h"
#include "search/SearchDetail.h"
#include "search/SearchRows.h"

namespace {

// Shows one search result, or one stored record, as a single list row above two buttons. The
// opener hands over a borrowed pointer and a category through SetResult or SetRecord. Create
// builds the controls, and OnShow fills the row and writes a shown result into the history.
// OnNotify sends the buttons to ShowOnMap or Navigate, which read the same two pointers, so
// whatever was handed over must outlive the screen's use of it. RegisterSearchDetailWnd connects
// the screen to the window manager, the shared detail opener and the map screen.
constexpr int kStrPoiTitle = 1258, kStrCategoryBase = 374, kStrMap = 558, kStrNavigate = 559;
constexpr int kStrNaviTitle = 1188, kStrNaviReplace = 768;
constexpr int kBmpBack = 548, kBmpButton = 562, kBmpButtonActive = 563, kBmpStrip = 581;
// The order matters: Create fills its skin array in this order and picks bitmaps by position, so
// skin[3] is the strip. The destructor walks the same list to release them.
const int kSkin[] = {kBmpBack, kBmpButton, kBmpButtonActive, kBmpStrip};
constexpr unsigned long kStyleTextColour = 18;

// At most 63 bytes of code page 936 and the terminator, never splitting a
// double-byte character (a lone lead byte would pair with the terminator
// when the record is read back).
std::wstring Fit64(const wchar_t* text) {
  if (!text) return std::wstring();
  char bytes[64] = {};
  xW2A_s(text, static_cast<int>(wcslen(text)), bytes, sizeof bytes);
  return platform::Cp936ToWide(bytes);
}

// Category 1 has a title of its own, 1258; the others count up from 374, so category 3 gives
// string 377.
int TitleString(int category) {
  return category == CSearchDetailWnd::kCategoryPoi ? kStrPoiTitle : category + kStrCategoryBase;
}

}  // namespace

CSearchDetailWnd::CSearchDetailWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pTitle(new CMultiText()), m_pMap(new CButton()), m_pNavi(new CButton()) {}

CSearchDetailWnd::~CSearchDetailWnd() {
  // m_pList is still null when Create was not run, hence the check before its widget id is read.
  // Each control leaves the container before it is deleted.
  CControl* controls[] = {m_pTitle, m_pList, m_pMap, m_pNavi};
  for (CControl* c : controls)
    if (c) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  // The bitmaps and the title bar are obtained in Create, so there is nothing to give back before
  // that.
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

void CSearchDetailWnd::SetResult(int category, sde::IQueryResultObject* result) {
  m_nCategory = category;
  m_pResult = result;
}

void CSearchDetailWnd::SetRecord(int category, StUserWayPoint* record) {
  m_nCategory = category;
  m_pRecord = record;
}

int CSearchDetailWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  // Sized from kSkin, so a bitmap added to that list is requested here and released in the
  // destructor without further changes.
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, TitleString(m_nCategory));
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pList = new CResultListCtrl();
  m_pList->Create(this, RECT{5, 32, 235, 285});
  m_pList->SetMode(2);
  m_pList->SetPageRows(1);
  m_pList->SetDone(1);
  m_pList->SetBitmap(CResultListCtrl::BMP_BACK, skin[0]);
  m_pList->SetBitmap(CResultListCtrl::BMP_BUTTONS, skin[3]);
  m_pList->SetStorFocus(0);
  m_pList->SetStateVisable(1);
  AddControl(m_pList);

  // The two buttons split the 240 wide bottom strip in halves: 0 to 120 for the map, 120 to 240
  // for navigation.
  userscreens::SetupButton(m_pMap, this, RECT{0, 290, 120, 320}, kStrMap, skin[1], skin[2]);
  m_pMap->SetStyle(kStyleTextColour, 0xFFFFFF);
  m_pMap->SetTabOrder(0, 0);
  AddControl(m_pMap);
  userscreens::SetupButton(m_pNavi, this, RECT{120, 290, 240, 320}, kStrNavigate, skin[1], skin[2]);
  m_pNavi->SetStyle(kStyleTextColour, 0xFFFFFF);
  m_pNavi->SetTabOrder(0, 1);
  AddControl(m_pNavi);
  EndUpdateControls();
  SetActiveControl(m_pMap, 0);
  return 1;
}

bool CSearchDetailWnd::MakeHistoryRecord(sde::IQueryResultObject* result, StUserWayPoint& record) {
  if (!result) return false;
  // Starts from a default record, so nothing the caller had in it survives in fields that are not
  // set below, such as the road of a result that is not a point of interest.
  record = StUserWayPoint();
  record.name = Fit64(result->GetName());
  record.address = Fit64(result->GetAddress());
  if (const char* phone = result->GetFullPhone()) {
    // One element more than the 256 characters allowed for the conversion, which leaves room for
    // the terminator.
    wchar_t wide[257] = {};
    xA2W_s(phone, 256, wide, 257);
    record.telephone = wide;  // the list cuts it to its 13 bytes
  }
  const sde::ST_GEO_PTXY pos = result->GetGeoPtXy();
  record.longitude = pos.x;
  record.latitude = pos.y;
  const int type = static_cast<int>(result->GetObjectType());
  // These four kinds get -1 instead of the value from GetObjId_Or_PoiICon; other types keep that
  // value.
  const bool place = type == sde::EN_OBJ_PROVINCE || type == sde::EN_OBJ_CITY || type == sde::EN_OBJ_TOWN ||
                     type == sde::EN_OBJ_ROAD;
  record.id = place ? -1 : result->GetObjId_Or_PoiICon();
  if (type == sde::EN_OBJ_POI) record.road = result->GetSegmentID();
  return true;
}

void CSearchDetailWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  if (!m_pList) return;
  // The screen can be shown more than once; without clearing, each show would add another row.
  m_pList->RemoveAll();
  if (m_pResult) {
    // Create took its title from the category set at that time. SetResult may have changed it
    // since, so the title is written again.
    SetTitleBarText(m_pTitle, TitleString(m_nCategory));
    auto* row = new CResultRow();
    BuildResultRow(m_pResult, row);
    m_pList->AddRow(row);
    // Only a search result is added to the history. The branch for a stored record just displays
    // it, since it already comes from there.
    if (CUserHistoryManager* history = CMainGroup::GetMainGroup()->GetHistoryMng()) {
      StUserWayPoint record;
      if (MakeHistoryRecord(m_pResult, record)) history->Add(&record);
    }
  } else if (m_pRecord && m_nCategory == kCategoryHistory) {
    auto* row = new CResultRow();
    BuildHistoryRow(m_pRecord, row);
    m_pList->AddRow(row);
  }
}

int CSearchDetailWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pMap->GetWidgetID()) {
      ShowOnMap();
      return 1;
    }
    if (msg->sender == m_pNavi->GetWidgetID()) {
      Navigate();
      return 1;
    }
  }
  return CUWnd::OnNotify(msg);
}

void CSearchDetailWnd::ShowOnMap() {
  // The window is opened without switching, given its point, and only then brought up, so the
  // point is in place when the map appears. The switch happens even if there is nothing to mark.
  auto* map = dynamic_cast<CMapBrowseWnd*>(OpenWnd(WND_ID_MAP, false));
  if (map) {
    if (m_pResult)
      map->ShowResult(m_pResult);
    else if (m_pRecord)
      map->ShowHistoryPoint(*m_pRecord);
  }
  SwitchToWnd(WND_ID_MAP, true);
}

void CSearchDetailWnd::Navigate() {
  INaviSession& session = NaviSession();
  // A running guidance is replaced only after a clear yes. Any other answer returns before the
  // session is touched, so the present destination stays.
  if (session.IsStarted()) {
    const std::wstring text =
        platform::FormatW(userscreens::PackText(kStrNaviReplace).c_str(), session.GetDestName().c_str());
    if (searchscreens::Ask(userscreens::PackText(kStrNaviTitle), text, MB_BUTTON_YES | MB_BUTTON_NO) !=
        MB_BUTTON_YES)
      return;
  }
  bool haveDest = false;
  sde::ST_GEO_PTXY dest{0, 0};
  std::wstring name;
  // For category 3 the record supplies the destination, otherwise the result does. With neither,
  // haveDest stays false and the session is left alone, but the compass or map screen still opens.
  if (m_nCategory == kCategoryHistory && m_pRecord) {
    dest = sde::ST_GEO_PTXY{m_pRecord->longitude, m_pRecord->latitude};
    name = m_pRecord->name;
    haveDest = true;
  } else if (m_pResult) {
    dest = m_pResult->GetGeoPtXy();
    const wchar_t* n = m_pResult->GetName();
    name = n ? n : L"";
    haveDest = true;
  }
  if (haveDest) {
    session.SetDestKind(0);
    // Map points are whole numbers in 1e-5 degree with x as longitude, while the session takes
    // degrees with latitude first: x 11640000, y 3990000 becomes 39.9, 116.4.
    session.NaviToPoint(dest.y / 1e5, dest.x / 1e5, name);
    session.Start();
  }
  OpenCompassOrNaviMap(true);
}

void RegisterSearchDetailWnd() {
  RegisterWndCreator(CSearchDetailWnd::kType,
                     [](CUWnd* p, int type) -> CBaseWnd* { return new CSearchDetailWnd(p, type); });
  SetSearchDetailOpener([](CBaseWnd* opener, int category, sde::IQueryResultObject* result) {
    // The result must be set between opening and switching, because OnShow reads it to build the
    // row.
    auto* detail = dynamic_cast<CSearchDetailWnd*>(opener->OpenWnd(CSearchDetailWnd::kType, false));
    if (detail) detail->SetResult(category, result);
    opener->SwitchToWnd(CSearchDetailWnd::kType, true);
  });
  // The map screen's hook only hands over the point of interest under category 1; it does no
  // switching itself.
  CMapBrowseWnd::SetPoiDetailHook([](CBaseWnd* detail, sde::IQueryResultObject* poi) {
    if (auto* w = dynamic_cast<CSearchDetailWnd*>(detail)) w->SetResult(CSearchDetailWnd::kCategoryPoi, poi);
  });
}

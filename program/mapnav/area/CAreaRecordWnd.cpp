/*
 * CAreaRecordWnd.cpp — see CAreaRecordWnd.h.
 */
#include "CAreaRecordWnd.h"

#include <cstdint>

#include "AreaScreenKit.h"
#include "BaseList.h"
#include "CAreaCollectWnd.h"
#include "CAreaDB.h"
#include "CAreaKml.h"
#include "CControlCenter.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "DeleteQuestion.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "platform/Files.h"
#include "platform/Format.h"

using areascreens::PackText;

namespace {

constexpr int kTitle = 640, kStrSaved = 645, kStrSaveFailed = 646;
constexpr int kBmpListBack = 548, kBmpThumb = 564;
constexpr int kPageRows = 8;

}  // namespace

// The list object is made here, not in Create, so the other methods use m_pList without a null
// test.
CAreaRecordWnd::CAreaRecordWnd(CUWnd* parent, int type) : CBaseWnd(parent, type), m_pList(new CBaseList()) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// The list is taken off the window while its widget number can still be read, then freed. The two
// list bitmaps and the title bar's go back only when Create has run, since that is where they were
// requested.
CAreaRecordWnd::~CAreaRecordWnd() {
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  DeleteControl(m_pList->GetWidgetID());
  delete m_pList;
  if (!m_bCreated) return;
  // The bitmaps Create requested go back with the screen.
  ReleaseTitleBarBmp();
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    keeper->ReleaseBmp(kBmpListBack);
    keeper->ReleaseBmp(kBmpThumb);
  }
}

int CAreaRecordWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  m_bCreated = 1;

  m_pList->SetPageRows(kPageRows);
  m_pList->SetStyle(STYLE_LIST_HEADER, 0);
  m_pList->SetStyle(STYLE_LIST_ICON, 0);
  m_pList->Create(this, RECT{6, 47, 234, 314});
  m_pList->SetBackBMP(keeper ? keeper->RequestBmp(kBmpListBack) : nullptr, nullptr);
  // Style values are plain numbers, so the thumb bitmap's pointer is passed as one; without a
  // keeper the value is 0. The list goes on using the bitmap, so it is released only in the
  // destructor, after the list is gone.
  m_pList->SetStyle(STYLE_LIST_THUMB,
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(keeper ? keeper->RequestBmp(kBmpThumb)
                                                                                   : nullptr)));
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);

  AddControl(m_pTitleBar.get());
  AddControl(m_pList);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  return 1;
}

// The rows are read afresh from the store on every show, so records saved or deleted elsewhere are
// reflected. The current row is noted before the list is emptied and then fitted to the new count:
// row 4 with only four records left becomes row 3, and no selection (negative) becomes row 0. An
// empty list gets no selection at all.
void CAreaRecordWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  const int remembered = m_pList->GetCurIndex();
  m_pList->RemoveAll(0);
  std::vector<std::wstring> names;
  if (CAreaDB* store = CAreaDB::Instance()) store->List(names);
  for (const std::wstring& name : names) m_pList->AddItem(nullptr, name.c_str());
  const int count = m_pList->GetItemCount();
  if (count > 0) m_pList->SetCurIndex(remembered < 0 ? 0 : (remembered >= count ? count - 1 : remembered), 0);
}

void CAreaRecordWnd::OnHide(unsigned long flags) {
  m_pList->RemoveAll(0);
  CBaseWnd::OnHide(flags);
}

int CAreaRecordWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    ViewRecord(m_pList->GetCurIndex());
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// The record's name is the row's text in column 1, and it is also the key by which the store, the
// collection screen and the card export find the record. The result is a copy, so it stays valid
// when the row is removed; it is empty when no row is selected.
std::wstring CAreaRecordWnd::CurrentName() const {
  const int row = m_pList->GetCurIndex();
  if (row < 0 || row >= m_pList->GetItemCount()) return std::wstring();
  const auto* text = static_cast<const wchar_t*>(m_pList->GetItemText(row, 1));
  return text ? std::wstring(text) : std::wstring();
}

// The index only tells whether a row is selected; the record itself is found by CurrentName, so
// callers must pass the list's current row.
void CAreaRecordWnd::ViewRecord(int index) {
  if (index < 0) return;
  // The cast gives null both when no window came back and when it is of another class; in either
  // case there is nothing to show the record in.
  auto* screen = dynamic_cast<CAreaCollectWnd*>(SwitchToWnd(CAreaCollectWnd::kWndType, false));
  if (!screen) return;
  screen->ShowRecord(CurrentName().c_str());
  screen->Invalidate(1);
}

// Tests the card by opening a file for writing, which fails when the card is absent or
// write-protected. OPEN_ALWAYS accepts a file left over from an earlier test. The handle is closed
// before DeleteFile because it was opened without delete sharing, which would make the deletion
// fail.
bool CAreaRecordWnd::CardWritable() {
  CControlCenter* cc = CControlCenter::Instance();
  const wchar_t* root = cc ? cc->GetSDCardRootName() : nullptr;
  const std::wstring path = platform::FormatW(L"\\%s\\sdcardtest.txt", root ? root : L"");
  HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  DeleteFile(path.c_str());
  return true;
}

std::vector<int> CAreaRecordWnd::MenuCommands() const { return {kCmdView, kCmdDelete, kCmdDeleteAll, kCmdToCard}; }

// Entry i belongs to command i of MenuCommands, so both lists must keep the same length and order.
// With three records and no writable card the result is 0, 0, 0, 1; with no records all four are
// 1, and the card is then not touched because the test stops at empty.
std::vector<int> CAreaRecordWnd::MenuDisabled() const {
  const int empty = m_pList->GetItemCount() == 0 ? 1 : 0;
  return {empty, empty, empty, empty || !CardWritable() ? 1 : 0};
}

int CAreaRecordWnd::CreateMenu() {
  const std::vector<int> commands = MenuCommands();
  const std::vector<int> disabled = MenuDisabled();
  std::vector<MenuItem> items;
  // A command's number is also the number of its menu text, so a new command needs a text under
  // the same number.
  for (size_t i = 0; i < commands.size(); ++i)
    items.push_back(MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

// Viewing returns at once because ViewRecord repaints the screen it switched to. The other
// commands, cancelled ones included, reach the Invalidate at the end, which repaints this list
// after the message box.
void CAreaRecordWnd::OnMenuCommand(unsigned int command) {
  const int buttons = MB_BUTTON_OK | MB_BUTTON_CANCEL;
  switch (static_cast<int>(command)) {
    case kCmdView:
      ViewRecord(m_pList->GetCurIndex());
      return;
    case kCmdDelete: {
      const std::wstring question = deletequestion::DeleteOneQuestion(deletequestion::kDeleteArea, CurrentName());
      if (CMessagebox::ShowMessagebox(L"", question, buttons, -1, 1, 1) != MB_BUTTON_OK) break;
      // The row number is taken before the store is changed, so the row removed is the one whose
      // name was passed to Delete.
      const int row = m_pList->GetCurIndex();
      CAreaDB* store = CAreaDB::Instance();
      // The row goes only with its record: a refused delete keeps both.
      if (store && store->Delete(CurrentName().c_str()) == 1) m_pList->RemoveItem(row);
      break;
    }
    case kCmdDeleteAll: {
      // The first row's name goes into the question along with the count; an empty list gives
      // count 0 and an empty name.
      const int count = m_pList->GetItemCount();
      const auto* first = count > 0 ? static_cast<const wchar_t*>(m_pList->GetItemText(0, 1)) : nullptr;
      const std::wstring question =
          deletequestion::DeleteAllQuestion(deletequestion::kDeleteArea, count, first ? first : L"");
      if (CMessagebox::ShowMessagebox(L"", question, buttons, -1, 1, 1) != MB_BUTTON_OK) break;
      // As for one record: the rows go only when the records went.
      if (CAreaDB* store = CAreaDB::Instance())
        if (store->DeleteAll() == 1) m_pList->RemoveAll(0);
      break;
    }
    case kCmdToCard: {
      // Only a result of 1 counts as saved; any other value shows the failure text.
      const int written = CAreaKml::ExchangeWithCard(CurrentName().c_str());
      CMessagebox::ShowMessagebox(L"", PackText(written == 1 ? kStrSaved : kStrSaveFailed), MB_BUTTON_OK, -1, 1, 1);
      break;
    }
    default:
      break;
  }
  Invalidate(1);
}

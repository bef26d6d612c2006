/*
 * CTrackMgrWnd.cpp — see CTrackMgrWnd.h.
 */
#include "CTrackMgrWnd.h"

#include <algorithm>
#include <cstdint>

#include "BaseList.h"
#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CGpxFile.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CTrackSetWnd.h"
#include "CUserDataProxy.h"
#include "ControlContainer.h"
#include "Text.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "Progress.h"
#include "Radio.h"
#include "SaveReports.h"
#include "TrackHelpers.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Kernel.h"

using namespace userscreens;

namespace {

constexpr int kStrRecord = 393, kStrOn = 349, kStrOff = 396, kStrName = 333, kStrSave = 394, kStrClear = 395,
              kStrYes = 1181, kStrNo = 1182, kStrClearAsk = 155, kStrExported = 259;
constexpr int kBmpGaugeBack = 581, kBmpListBack = 548, kBmpThumb = 564, kBmpHighlight = 580, kBmpHeader = 585;
constexpr int kPageRows = 8;
constexpr COLORREF kGaugeColour = 0x00649600;  // red 0, green 150, blue 100

}  // namespace

// Building the object creates no controls: the control pointers stay null until Create has run,
// and the row to refresh starts at -1, which names no row.
CTrackMgrWnd::CTrackMgrWnd(CUWnd* parent, int type) : CTrackScreen(parent, type) {}

CTrackMgrWnd::~CTrackMgrWnd() = default;

// Builds the controls from top to bottom and reads no track data; OnShow fills the list, the
// switch and the gauge. The tab order runs in rows: the radios are 0, the list 1, and the two soft
// keys share row 2 as columns 0 and 1. The focus is set at the end, once the radios exist to take
// it.
int CTrackMgrWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  AddTitleBar(kStrTrack);
  // The caption over the two radios, left-aligned across the screen.
  AddLabel(RECT{6, 26, 235, 46}, kStrRecord)->SetStyle(STYLE_TEXT_FLAGS, 12 | 0x01);

  m_pRadio = new CRadioGroup();
  m_pRadio->Create(this, RECT{6, 50, 128, 67});
  const RECT radios[] = {{6, 50, 76, 67}, {88, 50, 158, 67}};
  const int titles[] = {kStrOn, kStrOff};
  // The order of the two options carries meaning: index 0 is on and index 1 is off. FullRefresh,
  // SwitchRecording, MenuState and the timer branch of OnNotify compare against these numbers, so
  // swapping the entries here would reverse them all.
  for (int i = 0; i < 2; ++i) {
    auto* radio = new CRadio();
    radio->Create(this, radios[i]);
    radio->SetTitle(PackText(titles[i]).c_str());
    radio->SetStateVisable(1);
    m_pRadio->AddRadio(radio);
  }
  m_pRadio->SetStateVisable(1);
  m_pRadio->SetStorFocus(1);
  m_pRadio->SetTabOrder(0, 0);
  Keep(m_pRadio);

  m_pGauge = new CProgress();
  m_pGauge->Create(this, RECT{6, 68, 235, 90});
  // SetGauge delivers a whole percentage, so the range has to stay 0 to 100.
  m_pGauge->SetRange(0, 100);
  m_pGauge->SetColor(kGaugeColour);
  m_pGauge->SetBackBMP(Bmp(kBmpGaugeBack), nullptr);
  m_pGauge->SetValue(0);
  m_pGauge->SetStateVisable(1);
  Keep(m_pGauge);

  m_pList = new CBaseList();
  m_pList->SetPageRows(kPageRows);
  m_pList->Create(this, RECT{6, 95, 235, 291});
  m_pList->SetBackBMP(Bmp(kBmpListBack), nullptr);
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(Bmp(kBmpThumb)));
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(Bmp(kBmpHighlight)));
  HBITMAP header = Bmp(kBmpHeader);
  m_pList->AddColumn(header, PackText(kStrName).c_str(), 138);
  m_pList->AddColumn(header, PackText(kStrShow).c_str(), 90);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  m_pList->SetTabOrder(1, 0);
  Keep(m_pList);

  m_pSave = AddButton(RECT{0, 294, 120, 320}, kStrSave);
  m_pSave->SetTabOrder(2, 0);
  m_pClear = AddButton(RECT{120, 294, 240, 320}, kStrClear);
  m_pClear->SetTabOrder(2, 1);
  EndUpdateControls();
  SetActiveControl(m_pRadio, 0);
  return 1;
}

// Cells 1 and 2 are the two columns added in Create, name and shown-on-map. The library holds
// names as CP936 bytes, so they are widened before they reach the list.
void CTrackMgrWnd::SetRow(int row, CTrackProxy* track) {
  const std::wstring name = platform::Cp936ToWide(track->GetName());
  m_pList->SetItemText(row, 1, name.c_str());
  m_pList->SetItemText(row, 2, PackText(track->GetVisible() ? kStrYes : kStrNo).c_str());
}

// Rebuilds the list from the library and puts the cursor back on the first row. Rows are added in
// library order, and that order matters: Selected, RowRefresh and OpenTrack hand a row number to
// the library as a track index.
void CTrackMgrWnd::FullRefresh() {
  m_pList->RemoveAll(0);
  // The radio index is the reverse of the stored state: recording (non-zero) checks option 0, not
  // recording checks option 1.
  const int checked = CControlCenter::Instance()->GetTrackRecordState() ? 0 : 1;
  m_pRadio->SetCheckIndex(checked);
  // Checking draws the checked option selected: the keys act on it too.
  if (GetActiveControl() == m_pRadio) ShowRadioFocus(checked);
  CTrackMan* man = CTrackMan::Instance();
  for (unsigned long i = 0, n = man->GetCnt(); i < n; ++i) {
    CTrackProxy* track = man->GetTrack(i);
    if (!track) continue;
    SetRow(m_pList->AddItem(nullptr, L""), track);
  }
  m_pList->SetCurIndex(0, 0);
  m_nRemembered = 0;
  SetGauge();
}

// Rewrites the one row whose track may have changed, leaving the cursor and the other rows as they
// are. With the remembered row at -1, as after DeleteAll, or past the end of the list, nothing is
// touched.
void CTrackMgrWnd::RowRefresh() {
  CTrackProxy* track = CTrackMan::Instance()->GetTrack(static_cast<unsigned long>(m_nRemembered));
  if (!track || m_nRemembered < 0 || m_nRemembered >= m_pList->GetItemCount()) return;
  SetRow(m_nRemembered, track);
  m_pList->Invalidate(1);
}

// The library gives the fill as a fraction and the gauge wants a percentage. The cast cuts off the
// decimals, so 0.995 becomes 99.5 and shows as 99.
void CTrackMgrWnd::SetGauge() {
  // The small margin keeps a whole percentage whole (0.29 × 100 is 28.99…).
  m_pGauge->SetValue(static_cast<int>(CTrackMan::Instance()->GetSpaceRate() * 100 + 1e-6));
}

// The flag chooses the refresh for one showing and is then set again, so a full rebuild is the
// normal case. OpenTrack and CreateMenu clear it to make the next showing reread just the
// remembered row, which keeps the user's place in the list.
void CTrackMgrWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  if (m_bFullRefresh)
    FullRefresh();
  else
    RowRefresh();
  m_bFullRefresh = true;
}

int CTrackMgrWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  // With the switch on off (index 1) the tick is consumed without asking the library for the fill.
  // While a menu window exists the new value is stored but the gauge is not redrawn.
  if (msg->code == NM_TIMER) {
    if (m_pRadio->GetCheckIndex() == 1) return 1;
    SetGauge();
    if (!GetMenuWnd()) m_pGauge->Invalidate(1);
    return 1;
  }
  // The second parameter of the message carries the index of the option now checked.
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pRadio->GetWidgetID()) {
    SwitchRecording(static_cast<int>(msg->p2));
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pSave->GetWidgetID()) {
    SaveSlices();
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pClear->GetWidgetID()) {
    ClearLive();
    return 1;
  }
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    OpenTrack(m_pList->GetCurIndex());
    return 1;
  }
  // Follows the cursor, so a later RowRefresh rereads the row the user was on.
  if (msg->code == NM_ITEM_CHANGED && msg->sender == m_pList->GetWidgetID()) {
    m_nRemembered = m_pList->GetCurIndex();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// Clears the selected look of all the options before giving it to one, so two can't be drawn
// selected together. This moves the keys' position and not the check mark: FullRefresh sets the
// check separately.
void CTrackMgrWnd::ShowRadioFocus(int index) {
  for (int i = 0; i < m_pRadio->GetRadioNum(); ++i) m_pRadio->GetRadioAt(i)->SetStateActive(0);
  m_pRadio->SetActiveIndex(index);
}

// Switches the library first, then records the state in the configuration and saves it at once.
// The option index is turned back into a state here: 0 gives 1, anything else gives 0.
void CTrackMgrWnd::SwitchRecording(int radio) {
  CTrackMan* man = CTrackMan::Instance();
  if (radio == 0)
    man->Start();
  else
    man->Stop();
  CControlCenter* cc = CControlCenter::Instance();
  cc->SetTrackRecordState(radio == 0 ? 1 : 0);
  cc->SaveConfig();
}

// The log is flushed before the slices screen opens, so that screen works on the flushed log.
// DoModal returns when the screen is done; its result must be read before CloseWnd. The list is
// rebuilt whatever the result, since slices may have been saved as new tracks.
void CTrackMgrWnd::SaveSlices() {
  CTrackMan::Instance()->FlushOut();
  CBaseWnd* slices = OpenWnd(kWndTrackSlice, false);
  if (!slices) return;
  const int result = slices->DoModal();
  m_bFullRefresh = result != 0;
  CloseWnd(slices->GetWidgetID());
  FullRefresh();
  m_pList->Invalidate(1);
}

// After the user agrees, the order is: flush, empty the log in memory, write the emptied log, then
// clear the live track held by the user-data proxy. Flushing first keeps pending points from
// reaching the log after it has been emptied. The gauge is set to 0 directly instead of waiting
// for the next timer tick.
void CTrackMgrWnd::ClearLive() {
  if (!AskOkCancel(PackText(kStrWarning), PackText(kStrClearAsk))) return;
  CTrackMan* man = CTrackMan::Instance();
  man->FlushOut();
  CTrackEx* log = man->GetLogTrack();
  log->ClearAllSliceTrace();
  log->SaveSliceData();
  CUserDataProxy::Instance()->ClearTmpTrack();
  m_pGauge->SetValue(0);
  m_pGauge->Invalidate(1);
}

// The screen is opened without being switched to, given its track index, and shown after that, so
// it never appears without a track. An index outside the library, or a window of another type,
// ends the call before anything is switched.
void CTrackMgrWnd::OpenTrack(int index) {
  if (index < 0 || index >= static_cast<int>(CTrackMan::Instance()->GetCnt())) return;
  m_nRemembered = index;
  auto* screen = dynamic_cast<CTrackSetWnd*>(OpenWnd(kWndTrackSet, false));
  if (!screen) return;
  screen->SetTrackIndex(index);
  SwitchToWnd(kWndTrackSet, true);
  m_bFullRefresh = false;
}

// The track under the cursor, or null when the list has no valid current row. ExportSelected and
// DeleteOne test for null before using it.
CTrackProxy* CTrackMgrWnd::Selected() {
  const int index = m_pList->GetCurIndex();
  if (index < 0 || index >= m_pList->GetItemCount()) return nullptr;
  return CTrackMan::Instance()->GetTrack(static_cast<unsigned long>(index));
}

// Fills two parallel arrays, where entry i of one belongs to entry i of the other. Example:
// recording on, three tracks, focus on the radios gives the flags 1, 1, 1, 1, 0, so only
// delete-all can be chosen. Settings are disabled while recording is on.
void CTrackMgrWnd::MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]) {
  const bool none = CTrackMan::Instance()->GetCnt() == 0;
  // Commands on a single track need the focus on the list, not just a current row, because the
  // list keeps its row when the focus moves to the radios or the soft keys.
  const bool rowOff = none || GetActiveControl() != m_pList;
  const bool noCard = !CheckDirectoryExist(CControlCenter::Instance()->GetSDCardRootName());
  const int order[kMenuEntries] = {kCmdSettings, kCmdNavigate, kCmdExport, kCmdDeleteOne, kCmdDeleteAll};
  const int off[kMenuEntries] = {m_pRadio->GetCheckIndex() == 0, rowOff, rowOff || noCard, rowOff, none};
  for (int i = 0; i < kMenuEntries; ++i) {
    commands[i] = order[i];
    disabled[i] = off[i];
  }
}

// Clears the refresh flag so that the next OnShow keeps the cursor where the command was meant.
// Command numbers are also string ids, which is why each one is passed to PackText for its
// caption.
int CTrackMgrWnd::CreateMenu() {
  m_bFullRefresh = false;
  int commands[kMenuEntries], disabled[kMenuEntries];
  MenuState(commands, disabled);
  MenuItem items[kMenuEntries];
  for (int i = 0; i < kMenuEntries; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]};
  SetMenuData(items, kMenuEntries);
  return 1;
}

int CTrackMgrWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // On the recording switch Left and Right move between the two options
  // and stop at either end; Up on the first option has nowhere to go, so
  // the focus stays on an option drawn selected, which Return checks.
  if (GetActiveControl() == m_pRadio && (message == WM_KEYDOWN || message == WM_KEYUP)) {
    const int at = m_pRadio->GetActiveIndex(), last = m_pRadio->GetRadioNum() - 1;
    // Here -1 means the key is not handled and goes on to the code below. With two options last is
    // 1: Right at 1 gives min(2, 1) = 1 and stays; Left at 0 gives max(-1, 0) = 0. With no active
    // option (-1), Left and Right both give 0.
    int to = -1;
    if (wParam == VK_LEFT)
      to = std::max(at - 1, 0);
    else if (wParam == VK_RIGHT)
      to = std::min(std::max(at + 1, 0), last);
    else if (wParam == VK_UP && at <= 0)
      to = 0;
    if (to >= 0) {
      // The selection moves on key-down alone, but the matching key-up is consumed too, so the
      // base class does not see half of a key press.
      if (message == WM_KEYDOWN && to != at) ShowRadioFocus(to);
      return 1;
    }
  }
  // Up from the soft keys enters the list at its last row, the one next to
  // them, as Down from the radios enters it at the top.
  if (message == WM_KEYDOWN && wParam == VK_UP && m_pList->GetItemCount() > 0) {
    const CControl* active = GetActiveControl();
    if (active == m_pSave || active == m_pClear) {
      // The cursor is placed before the base class handles the same key below; the message is not
      // consumed here, because moving the focus is left to the base class.
      m_pList->SetCurIndex(m_pList->GetItemCount() - 1, 0);
      m_nRemembered = m_pList->GetCurIndex();
    }
  }
  return CTrackScreen::MessageDispatch(message, wParam, lParam);
}

// Row commands get their track through Selected at this moment, so they act on the row under the
// cursor when the command arrives. Unknown commands are ignored.
void CTrackMgrWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdSettings:
      OpenWnd(kWndTrackRecSet, false);
      SwitchToWnd(kWndTrackRecSet, true);
      break;
    case kCmdNavigate:
      NavigateAlongTrack(this, Selected(), false);
      break;
    case kCmdExport:
      ExportSelected(nullptr);
      break;
    case kCmdDeleteOne:
      DeleteOne();
      break;
    case kCmdDeleteAll:
      DeleteAll();
      break;
    default:
      break;
  }
}

// Loads the track, builds the path, writes the file, releases the points and then shows one box
// with the outcome. Without a selection it returns false, shows nothing and leaves pathOut alone;
// otherwise pathOut is filled even when the export is refused.
bool CTrackMgrWnd::ExportSelected(std::string* pathOut) {
  CTrackProxy* proxy = Selected();
  if (!proxy) return false;
  StartBusyAnimation(0, 0);
  // A file that gives no track is named by its listed name and not written.
  CTrack* track = proxy->GetTrack();
  const bool loaded = track && !track->ITrack::GetName().empty();
  const std::string name = loaded ? track->ITrack::GetName() : std::string(proxy->GetName());
  const std::wstring folder = CTrackMangSet::Instance()->GetExtTrackPath();
  const std::string mbFolder = platform::WideToCp936(folder);
  // The file name follows the library's rule, so no name leads out of the
  // folder; a name it refuses is not written.
  const std::string file = CTrackProxy::MakeFileName(name);
  // A refused name still goes into the path, but just for the message: the branches below return
  // to the box without saving when file is empty.
  const std::string path = mbFolder + "\\" + (file.empty() ? name : file) + ".gpx";
  // Named as every box names a file: from the root, with its backslash.
  const std::wstring shown = savereports::DevicePath(platform::Cp936ToWide(path));
  if (pathOut) *pathOut = platform::WideToCp936(shown);
  // Why nothing was written, for the box.
  std::wstring why;
  // The reasons are tested in order, and the first that applies is reported. CreateDirectory makes
  // one level, so the parent of the track folder must already exist.
  bool written = false;
  if (!loaded) {
    why = PackText(kStrExportUnreadable);
  } else if (file.empty()) {
    why = PackText(kStrExportBadName);
  } else if (!CheckDirectoryExist(folder) && !CreateDirectory(folder.c_str(), nullptr)) {
    why = PackText(kStrExportNotWritten);
  } else {
    track->Calculate(0);
    written = track->Save(path) != 0;
    // The error code is read straight after Save, before another system call can replace it.
    if (!written)
      why = GetLastError() == ERROR_FILE_TOO_LARGE
                ? platform::FormatW(PackText(kStrExportTooLarge).c_str(), static_cast<int>(kMaxGpxPoints))
                : PackText(kStrExportNotWritten);
  }
  // The name and path were copied into strings earlier, so nothing after this point needs the
  // track.
  proxy->DeleteTrack();  // the points were loaded for the export only
  StopBusyAnimation();
  Repaint();
  if (written)
    CMessagebox::ShowMessagebox(L"", PackText(kStrExported) + shown, MB_BUTTON_OK, -1, 1, 1);
  else
    CMessagebox::ShowMessagebox(PackText(kStrWarning), PackText(kStrExportFailed) + shown + L"\n" + why,
                                MB_BUTTON_OK, -1, 1, 1);
  return written;
}

// The row number is taken before anything is removed. The user-data proxy is told first, while the
// track still exists, because DelTrack takes it out of the library. Removing the list row as well
// keeps row numbers equal to library indexes.
void CTrackMgrWnd::DeleteOne() {
  CTrackProxy* track = Selected();
  if (!track || !AskDelete(DeleteOneQuestion(kDeleteTrack, platform::Cp936ToWide(track->GetName())))) return;
  const int row = m_pList->GetCurIndex();
  CUserDataProxy::Instance()->DeleteTrackProx(track);
  CTrackMan::Instance()->DelTrack(static_cast<unsigned long>(row));
  m_pList->RemoveItem(row);
  // The cursor goes to the row above: deleting row 2 leaves it on 1. Deleting row 0 leaves it on
  // 0, now the next track.
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(row > 0 ? row - 1 : 0, 0);
  m_nRemembered = m_pList->GetCurIndex();
  Repaint();
}

// The first track is looked up for the question's text, and the null test covers a library that
// returns none. As in DeleteOne, the proxy goes before the library. The remembered row becomes -1
// because no row is left to reread.
void CTrackMgrWnd::DeleteAll() {
  CTrackMan* man = CTrackMan::Instance();
  const int count = static_cast<int>(man->GetCnt());
  CTrackProxy* first = man->GetTrack(0);
  if (count == 0 ||
      !AskDelete(DeleteAllQuestion(kDeleteTrack, count, first ? platform::Cp936ToWide(first->GetName()) : L"")))
    return;
  CUserDataProxy::Instance()->DeleteAllTrack();
  CTrackMan::Instance()->DelAllTrack();
  m_pList->RemoveAll(0);
  m_nRemembered = -1;
  Repaint();
}

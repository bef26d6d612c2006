/*
 * CTrackSliceWnd.cpp — see CTrackSliceWnd.h.
 */
#include "CTrackSliceWnd.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BaseList.h"
#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CTime64.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UserScreenKit.h"
#include "platform/Clock.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Lists the live log's slices and turns a chosen slice, or the whole log, into a saved track, or
// deletes from the log. Fill rebuilds the rows and picks the first, and a change of row brings the
// details up to date through ShowDetails. Both save commands build a fresh CTrack from copies of
// log slices and hand it to Store, which names it, adds it to the track manager and mirrors it in
// the user data. Deletes change the log, write it out, then mirror the change the same way. The
// rows are not refilled after a command, because OnMenuCommand ends the modal run.
constexpr int kStrTitle = 398, kStrStart = 403, kStrEnd = 404, kStrCount = 405, kStrDetails = 406;
constexpr int kBmpListBack = 548, kBmpThumb = 564, kBmpHighlight = 580, kBmpHeader = 585, kBmpDetails = 586;
constexpr int kPageRows = 8;

// Hands on the tm that Tmt2Localtm points to, not a copy. Both callers format it at once and keep
// no reference to it.
const tm& Local(int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  return *Tmt2Localtm(&t);
}

// The hour is not padded, so five past nine and seven seconds gives "9:05:07".
std::wstring ClockText(int64_t utcSeconds) {
  const tm& t = Local(utcSeconds);
  return platform::FormatW(L"%d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

std::wstring DateTimeText(int64_t utcSeconds) {
  const tm& t = Local(utcSeconds);
  return platform::FormatW(L"%d-%02d-%02d %d:%02d:%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                           t.tm_sec);
}

// Thinning on save: a missing key (2) counts as on.
bool ThinOnSave() { return CControlCenter::Instance()->GetTrackCompressMode() != 0; }

}  // namespace

CTrackSliceWnd::CTrackSliceWnd(CUWnd* parent, int type) : CTrackScreen(parent, type) {}

CTrackSliceWnd::~CTrackSliceWnd() = default;

// The list and the details text must both exist before Fill runs at the end, since Fill writes to
// both.
int CTrackSliceWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  AddTitleBar(kStrTitle);
  m_pList = new CBaseList();
  m_pList->SetPageRows(kPageRows);
  m_pList->Create(this, RECT{6, 33, 235, 229});
  m_pList->SetBackBMP(Bmp(kBmpListBack), nullptr);
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(Bmp(kBmpThumb)));
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(Bmp(kBmpHighlight)));
  HBITMAP header = Bmp(kBmpHeader);
  // The three widths add up to 228, which fits the list's 229 pixels from 6 to 235.
  m_pList->AddColumn(header, PackText(kStrStart).c_str(), 83);
  m_pList->AddColumn(header, PackText(kStrEnd).c_str(), 83);
  m_pList->AddColumn(header, PackText(kStrCount).c_str(), 62);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  Keep(m_pList);
  m_pDetails = new CText();
  m_pDetails->Create(this, RECT{6, 232, 235, 309});
  m_pDetails->SetBackBMP(Bmp(kBmpDetails), nullptr);
  m_pDetails->SetStyle(STYLE_TEXT_MULTILINE, 1);
  // Three lines, left aligned, inside the plate's wide frame.
  m_pDetails->SetStyle(STYLE_FONT_SIZE, 15);
  m_pDetails->SetStyle(STYLE_TEXT_FLAGS, 9);
  m_pDetails->SetStateVisable(1);
  Keep(m_pDetails);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  Fill();
  return 1;
}

// Columns 1 to 3 take start, end and point count; RowName reads columns 1 and 2 back, so the
// numbering must stay in step.
void CTrackSliceWnd::ListSlices(CTrackEx* log, CBaseList* list) {
  // The rows need only each slice's first and last time and its size: read
  // in place under the log's lock, nothing copied.
  log->Lock();
  for (int i = 0, n = log->GetSliceNum(); i < n; ++i) {
    const CTrack* slice = log->GetSliceTrace(i);
    // An empty slice has no first or last point to read. Skip it with continue, not return, so
    // that the Unlock below is still reached.
    if (!slice || slice->GetPtList().empty()) continue;
    const std::vector<TckPt>& points = slice->GetPtList();
    const int row = list->AddItem(nullptr, L"");
    list->SetItemText(row, 1, ClockText(points.front().time).c_str());
    list->SetItemText(row, 2, ClockText(points.back().time).c_str());
    list->SetItemText(row, 3, platform::FormatW(L"%d", static_cast<int>(points.size())).c_str());
  }
  // The slice pointer and the points reference lead into the log itself, so the lock is held until
  // the last row has been filled.
  log->Unlock();
}

// Clears the rows first so that a second call does not double them. The current row is set before
// ShowDetails, which reads it to choose the slice.
void CTrackSliceWnd::Fill() {
  m_pList->RemoveAll(0);
  ListSlices(CTrackMan::Instance()->GetLogTrack(), m_pList);
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(0, 0);
  ShowDetails();
  Repaint();
}

// Works on a copy of the slice. With no current row, or when the copy fails, the text stays empty
// and the old details are wiped from the plate. The pack's format takes three strings in this
// order: start, end, length.
void CTrackSliceWnd::ShowDetails() {
  m_details.clear();
  CTrack slice;
  const int index = m_pList->GetCurIndex();
  if (index >= 0 && CTrackMan::Instance()->GetLogTrack()->CopySliceTrace(index, slice)) {
    std::wstring length;
    CUnitFormat::Instance()->FormatDistance(length, slice.GetLength(), true);
    m_details = platform::FormatW(PackText(kStrDetails).c_str(), DateTimeText(slice.GetStartTime()).c_str(),
                                  DateTimeText(slice.GetEndTime()).c_str(), length.c_str());
  }
  m_pDetails->SetTitle(m_details.c_str());
}

int CTrackSliceWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHANGED && msg->sender == m_pList->GetWidgetID()) {
    ShowDetails();
    Repaint();
    return 1;
  }
  // Choosing a row is taken here with no action and does not reach CUWnd.
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) return 1;
  return CUWnd::OnNotify(msg);
}

bool CTrackSliceWnd::MenuDisabled() { return CTrackMan::Instance()->GetLogTrack()->GetSliceNum() <= 0; }

int CTrackSliceWnd::CreateMenu() {
  const int commands[kMenuEntries] = {kCmdSaveOne, kCmdSaveAll, kCmdDeleteOne, kCmdDeleteAll};
  const int off = MenuDisabled() ? 1 : 0;
  MenuItem items[kMenuEntries];
  // One number serves as both caption string and command: 399 is the text of the first entry and
  // the value OnMenuCommand receives for it.
  for (int i = 0; i < kMenuEntries; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], off};
  SetMenuData(items, kMenuEntries);
  return 1;
}

void CTrackSliceWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdSaveOne:
      SaveOne();
      break;
    case kCmdSaveAll:
      SaveAll();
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
  // Reached by each case, so a refused save or a delete answered with no ends the run as well.
  EndDialog(1);
}

// Tries the current second and then up to kMaxTracks further ones. That is one more name than a
// full store has tracks, so one of them is free. For example, 5 March 2024 at 14:07:09 gives
// T240305140709, and if that is taken, T240305140710.
std::string CTrackSliceWnd::FreeTimeName() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  now.wMilliseconds = 0;
  const int64_t base = CTime64::SystemTimetoINT64Time(now);
  CTrackMan* man = CTrackMan::Instance();
  std::string name;
  for (int step = 0; step <= static_cast<int>(CTrackMan::kMaxTracks); ++step) {
    SYSTEMTIME st;
    CTime64::INT64TimeToSystemTime(CTime64::AddSubTime(base, step, 1), st);
    char text[32];
    std::snprintf(text, sizeof text, "T%02d%02d%02d%02d%02d%02d", st.wYear % 100, st.wMonth % 100, st.wDay % 100,
                  st.wHour % 100, st.wMinute % 100, st.wSecond % 100);
    name = text;
    if (!man->GetTrack(name)) break;
  }
  return name;
}

// Changes the caller's track: name, colour and visibility are set on it before it is added.
void CTrackSliceWnd::Store(CTrack& track) {
  CTrackMan* man = CTrackMan::Instance();
  track.SetName(FreeTimeName().c_str());
  track.SetColor(CTrackMangSet::Instance()->GetTrackDefaultColor());
  // The new track is not in the count yet, so with a limit of 10 it is shown when 9 others are,
  // and hidden when 10 are.
  track.SetVisible(man->GetVisibleTrkCnt() < kMaxShownTracks ? 1 : 0);
  StartBusyAnimation(0, 0);
  const int added = man->AddTrack(track);
  if (added) {
    CUserDataProxy::Instance()->AddTrack(&track);
    // The new entry is looked up as the last one, which holds only until SortTrackFile runs. The
    // ID is read from track after the user data call and copied to that entry.
    if (CTrackProxy* newest = man->GetTrack(man->GetCnt() - 1))
      newest->SetID(static_cast<unsigned int>(track.GetID()));
    man->SortTrackFile();
  }
  StopBusyAnimation();
  // The warning waits until the busy animation has stopped.
  if (!added) Warn(kStrSaveFailed);
}

void CTrackSliceWnd::SaveOne() {
  CTrackMan* man = CTrackMan::Instance();
  if (man->IsFull()) {
    Warn(kStrTrackFull);
    return;
  }
  CTrackEx* log = man->GetLogTrack();
  if (log->GetPtCount() == 0) return;
  CTrack slice;
  if (!log->CopySliceTrace(m_pList->GetCurIndex(), slice)) return;
  CTrack track;
  // The points go into a fresh track, and thinning works on that, so the log keeps its full set of
  // points.
  track.AppendPt(slice);
  if (ThinOnSave()) track.SimplifyPt(0);
  Store(track);
}

void CTrackSliceWnd::SaveAll() {
  CTrackMan* man = CTrackMan::Instance();
  // One free place is enough however many slices there are, since they are joined into a single
  // track.
  if (man->IsFull()) {
    Warn(kStrTrackFull);
    return;
  }
  CTrackEx* log = man->GetLogTrack();
  if (log->GetPtCount() == 0) return;
  const bool thin = ThinOnSave();
  // Each slice stays a segment of its own: slices are split where the
  // receiver's time went back or the position leapt, and joined point to
  // point they would run back in time across the leap.
  CTrack track;
  for (int i = 0, n = log->GetSliceNum(); i < n; ++i) {
    CTrack slice;
    if (!log->CopySliceTrace(i, slice)) continue;
    // Thinned before joining, so that the thinning never works across the boundary between two
    // slices.
    if (thin) slice.SimplifyPt(0);
    track.AppendSegment(slice);
  }
  track.SetVacuatedData(1);
  Store(track);
}

std::wstring CTrackSliceWnd::RowName(int row) {
  const auto* start = static_cast<const wchar_t*>(m_pList->GetItemText(row, 1));
  const auto* end = static_cast<const wchar_t*>(m_pList->GetItemText(row, 2));
  return std::wstring(start ? start : L"") + L"-" + (end ? end : L"");
}

// The index is checked against the log before the question is asked. After a yes the log is
// changed first, then written, and the same index removes the slice from the user data.
void CTrackSliceWnd::DeleteOne() {
  const int index = m_pList->GetCurIndex();
  CTrackEx* log = CTrackMan::Instance()->GetLogTrack();
  if (index < 0 || index >= log->GetSliceNum()) return;
  if (!AskDelete(DeleteOneQuestion(kDeleteSlice, RowName(index)))) return;
  log->ClearSliceTrace(index);
  log->SaveSliceData();
  CUserDataProxy::Instance()->DeleteTmpTrack(index);
}

void CTrackSliceWnd::DeleteAll() {
  const int count = m_pList->GetItemCount();
  // The count is tested first, so RowName(0) is asked for only when there is a first row.
  if (count <= 0 || !AskDelete(DeleteAllQuestion(kDeleteSlice, count, RowName(0)))) return;
  CTrackEx* log = CTrackMan::Instance()->GetLogTrack();
  log->ClearAllSliceTrace();
  log->SaveSliceData();
  CUserDataProxy::Instance()->ClearTmpTrack();
}

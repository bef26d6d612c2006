/*
 * CAlarmPtMgr.cpp — alarm-point window and the fix test.
 */
#include "CAlarmPtMgr.h"

#include <algorithm>

#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CReskeeper.h"
#include "GisCalc.h"
#include "Messagebox.h"

namespace {

// LoadWindow caches at most kWindow points and puts kHalfWindow of them before the requested
// index, so scrolling either way from there stays within the cache for a while.
const int kWindow = 100;
const int kHalfWindow = 50;
const int kTitleString = 1128;
const int kQuestionString = 767;
// The texts of the resource pack, for a program running without one.
const wchar_t kTitleDefault[] = L"\u62a5\u8b66\u70b9";
const wchar_t kQuestionDefault[] =
    L"\u5df2\u7ecf\u8fdb\u5165\u62a5\u8b66\u70b9%s\u8303\u56f4\uff0c\u662f\u5426\u7ee7\u7eed\u62a5\u8b66\uff1f";

// A result of zero or less from RequestString selects the built-in text, so the caller gets a
// usable string even when the pack lacks the id.
std::wstring ResourceText(int id, const wchar_t* fallback) {
  wchar_t buffer[256];
  if (CReskeeper::Instance()->RequestString(id, buffer, 256) > 0) return buffer;
  return fallback;
}

// The question with the point's name in place of the first "%s".  The
// text comes from the resource pack, so it is never used as a format.
std::wstring Question(const std::wstring& name) {
  std::wstring text = ResourceText(kQuestionString, kQuestionDefault);
  const size_t at = text.find(L"%s");
  // Only the first marker is replaced and the result is not scanned again, so a point name that
  // itself contains "%s" stays as typed. A text without the marker is shown without the name.
  if (at != std::wstring::npos) text.replace(at, 2, name);
  return text;
}

bool HasFix(const GPSInfo& fix) { return fix.fixMode >= 2 && fix.fixMode <= 5; }

}  // namespace

CAlarmPtMgr* CAlarmPtMgr::m_pSelf = nullptr;

CAlarmPtMgr* CAlarmPtMgr::Instance() {
  if (!m_pSelf) m_pSelf = new CAlarmPtMgr();
  return m_pSelf;
}

void CAlarmPtMgr::ReleaseInstance() {
  delete m_pSelf;
  m_pSelf = nullptr;
}

CAlarmPtMgr::CAlarmPtMgr() : m_filterKind(ORDER_BY_NAME) {
  m_pStore = new CAlarmPersistence();
  // The count must come before LoadWindow, which uses m_nTotal to place the window.
  m_nTotal = m_pStore->GetAlarmListCount(m_filterKind, m_filter, -1, 0);
  LoadWindow(0);
}

CAlarmPtMgr::~CAlarmPtMgr() {
  delete m_pStore;
  m_pStore = nullptr;
  // Detaching here keeps the subject from notifying a deleted observer, so an attached subject
  // must still exist when the manager is released.
  AttachFixSource(nullptr, nullptr);
  FreeCache();
}

// The old subject is left before the new one is joined, so attaching the same subject again does
// not register the manager twice. Neither pointer is owned.
void CAlarmPtMgr::AttachFixSource(ISubject* subject, IAlarmFixSource* source) {
  if (m_pSubject) m_pSubject->Detach(this);
  m_pSubject = subject;
  m_pSource = source;
  if (m_pSubject) m_pSubject->Attach(this);
}

void CAlarmPtMgr::FreeCache() {
  for (CAlarmPt* p : m_cache) delete p;
  m_cache.clear();
}

// Centres the window on index and clamps it to both ends of the list. With 250 points, index 30
// starts it at 0, index 120 at 70 and index 230 at 150.
void CAlarmPtMgr::LoadWindow(int index) {
  if (m_nTotal <= kWindow || index <= kHalfWindow)
    m_nStart = 0;
  else if (index + kHalfWindow < m_nTotal)
    m_nStart = index - kHalfWindow;
  else
    m_nStart = m_nTotal - kWindow;
  // Every cached point is deleted here, so a GetAt that moves the window also invalidates pointers
  // returned earlier.
  FreeCache();
  if (m_pStore) m_pStore->GetAlarmList(m_cache, m_filterKind, m_filter, kWindow, m_nStart);
}

CAlarmPt* CAlarmPtMgr::GetAt(int index) {
  if (index < 0 || index >= m_nTotal) return nullptr;
  if (index < m_nStart || index >= m_nStart + kWindow) LoadWindow(index);
  const size_t slot = static_cast<size_t>(index - m_nStart);
  // The store may return fewer points than were counted, hence the check against the real cache
  // size.
  return slot < m_cache.size() ? m_cache[slot] : nullptr;
}

void CAlarmPtMgr::Reload() {
  m_nTotal = m_pStore ? m_pStore->GetAlarmListCount(m_filterKind, m_filter, -1, 0) : 0;
  // Passing the total as index selects the last window: 250 points give a start of 150.
  LoadWindow(m_nTotal);
}

int CAlarmPtMgr::Add(CWayPt* point) {
  const int result = m_pStore->SetAsAlarmPt(point);
  Reload();
  return result;
}

int CAlarmPtMgr::Remove(int id) {
  const int result = m_pStore->RemoveAlarmByID(id);
  Reload();
  return result;
}

int CAlarmPtMgr::RemoveAll() {
  const int result = m_pStore->DeleteAll();
  Reload();
  return result;
}

int CAlarmPtMgr::IsReported(int id) const {
  // Uses find, not operator[], so asking about an unknown id adds no entry.
  auto it = m_shown.find(id);
  return it != m_shown.end() && it->second ? 1 : 0;
}

int CAlarmPtMgr::CloseSeconds(int setting) {
  static const int kSeconds[] = {0, 5, 10, 15, 30, 60, 120};
  return setting >= 0 && setting <= 6 ? kSeconds[setting] : 0;
}

void CAlarmPtMgr::OnSubNotify(ISubject* /*subject*/, unsigned long code, void* /*data*/) {
  if (code != GPSHUB_NOTIFY_FIX || !m_pSource) return;
  const GPSInfo fix = m_pSource->GetFix();
  // Without a fix nothing is known about the position: every state stays.
  if (!HasFix(fix)) return;
  TestFix(fix);
  if (!m_entered.empty()) Alarm();
}

// Rebuilds m_entered from nothing at each fix; what lasts between fixes is m_shown, cleared once
// the point is outside its radius. A distance equal to the radius counts as inside.
void CAlarmPtMgr::TestFix(const GPSInfo& fix) {
  m_entered.clear();
  for (CAlarmPt* point : m_cache) {
    double latitude = 0, longitude = 0;
    point->GetGpsPos(latitude, longitude);
    double distance = 0;
    CalDistance(latitude, longitude, fix.latitude, fix.longitude, 0, &distance, nullptr);
    const int id = point->GetId();
    if (distance <= point->GetPoiAlarmRadius()) {
      if (std::find(m_entered.begin(), m_entered.end(), id) == m_entered.end()) m_entered.push_back(id);
    } else {
      // Matters only when an id occurs twice in the cache: the later entry then decides.
      m_entered.erase(std::remove(m_entered.begin(), m_entered.end(), id), m_entered.end());
      m_shown[id] = 0;
    }
  }
}

void CAlarmPtMgr::Alarm() {
  int newly = -1;
  // The id is copied out before Ask runs, because a nested fix test during the box rebuilds
  // m_entered.
  for (int id : m_entered) {
    if (!IsReported(id)) {
      newly = id;
      break;
    }
  }
  CControlCenter* settings = CControlCenter::Instance();
  enOnOFF sound = enON;
  enOnOFF alarms = enOFF;
  settings->GetSoundAlarm(sound);
  settings->GetAlarmPt(alarms);
  // Leaving before Ask keeps the point unreported, so switching the setting on while inside the
  // radius still brings the question.
  if (alarms != enON) return;
  if (newly >= 0) m_bBeepOff = 0;
  if (!m_bBeepOff && sound == enON) CDeviceControl::Instance()->Beep(1, 1);
  if (newly >= 0) Ask(newly);
}

void CAlarmPtMgr::Ask(int id) {
  CAlarmPt point;
  m_pStore->GetAlarmByID(id, point);
  const std::wstring title = ResourceText(kTitleString, kTitleDefault);
  const std::wstring text = Question(point.GetName() ? point.GetName() : L"");
  // A box already open (this question or another) keeps the point for a
  // later fix.
  if (CMessagebox::IsVisible()) return;
  // Marked before the box opens, so a nested fix test sees the point as reported and does not
  // switch the beeps back on for it.
  m_shown[id] = 1;
  enAlarmClose close = static_cast<enAlarmClose>(0);
  CControlCenter::Instance()->GetAlarmClose(close);
  // The manager can be released while the box waits, so afterwards m_pSelf is compared with this
  // before any member is touched.
  const int answer = CMessagebox::ShowMessagebox(title, text, MB_BUTTON_YES | MB_BUTTON_NO,
                                                 CloseSeconds(static_cast<int>(close)), 0, 1);
  // No, cancel and the time-out silence the beeps; Yes keeps them.  No box
  // at all (no window to show it on) asks nothing and changes nothing.
  if (answer != MB_BUTTON_YES && answer != 0 && m_pSelf == this) m_bBeepOff = 1;
}

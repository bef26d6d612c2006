// The track manager: live-track recording and the saved-track list.
#include "CTrackMan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "CDistSaveStragy.h"
#include "CDistTimeSaveStragy.h"
#include "CGpxFile.h"
#include "CTime64.h"
#include "CTimeSaveStragy.h"
#include "CTrackFileList.h"
#include "CTrackMangSet.h"
#include "TrackHelpers.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

// Records live GPS fixes into a log track and keeps the list of saved tracks. LoadData opens the
// log and starts a thread that builds a new list from the track folder and swaps it in under
// m_listLock; until that ends, SaveToTempTrack drops the fixes it is given. Between Start and Stop
// a save strategy gathers points, which go to the log in batches. Adding, replacing and deleting
// change the list and the stored data together, and a refused add or replace leaves its reason in
// m_iLastErr. SaveDayTrack stands apart and exports the last 24 hours from a database.
CTrackMan* CTrackMan::m_pInstance = nullptr;
// Starts at 1 so that no fix is recorded before a load has run to its end.
std::atomic<int> CTrackMan::m_bLoadingDataToMap{1};

namespace {

// Borrowed through SetDayTrackDB: nothing here closes or deletes it, so it must stay alive while
// SaveDayTrack runs.
CSqliteDB* g_pDayTrackDB = nullptr;
std::mutex g_instanceLock;

int64_t SystemNow() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return SystemTimeToTimet(st, nullptr);
}

std::string FoldLatin(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::wstring TrackFolder() {
  // Trailing separators go so that FreeTrackName can add exactly one; a bare root becomes empty
  // and still gives a path from the root.
  std::wstring folder = CTrackMangSet::Instance()->GetTrackPath();
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// A track file named as a device path from the root, however the folder
// setting reads.
std::wstring Rooted(const std::wstring& p) { return !p.empty() && p[0] != L'\\' ? L"\\" + p : p; }

// A damaged track file, or one too large to be read, goes out of the
// list's way under a name of its own (no longer "*.gpx"), kept byte for
// byte, and the user is told which it was, so it is never mistaken for a
// deleted track.
void SetAsideDamaged(const std::wstring& path, bool tooLarge) {
  using platform::damaged::Action;
  const std::wstring aside = platform::damaged::AsideName(path, tooLarge ? L".too-large" : L".damaged");
  // If the rename fails the file keeps its place, and the user is told so with a different action
  // and no second path.
  if (MoveFile(path.c_str(), aside.c_str()))
    platform::damaged::Add(Rooted(path), tooLarge ? Action::TooLargeAside : Action::KeptAside, Rooted(aside));
  else
    platform::damaged::Add(Rooted(path), tooLarge ? Action::NotShown : Action::NotUsed);
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------

CTrackMan* CTrackMan::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  if (!m_pInstance) m_pInstance = new CTrackMan();
  return m_pInstance;
}

void CTrackMan::ReleaseInstance() {
  // The destructor runs under this lock, so a concurrent Instance() waits and then builds a new
  // manager instead of returning the one being deleted.
  std::lock_guard<std::mutex> lock(g_instanceLock);
  delete m_pInstance;
  m_pInstance = nullptr;
}

CTrackMan::CTrackMan()
    : m_logTrack(10000),
      m_pStragy(nullptr),
      m_iInUse(0),
      m_hLoadThread(nullptr),
      m_bStopLoading(false),
      m_pMapCallback(nullptr) {
  GPSClear(m_lastFix);
  Init();
}

CTrackMan::~CTrackMan() {
  // The order matters: the loader uses this object, so it ends first; the last points still sit in
  // the strategy, so they are flushed before the log closes and the strategy is deleted.
  StopLoadDataToMapThread();
  FlushOut();
  m_logTrack.CloseEx();
  delete m_pStragy;
  m_pStragy = nullptr;
  ClearList();
}

void CTrackMan::Init() {
  m_iInUse = 0;
  ClearList();
  m_bLoadingDataToMap = 1;
  m_pMapCallback = nullptr;
}

void CTrackMan::ClearList() {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  // The list owns its proxies, so pointers handed out by GetTrack are dead after this.
  for (CTrackProxy* p : m_tracks) delete p;
  m_tracks.clear();
  m_foundFiles.clear();
}

void CTrackMan::InitSetting() {
  CTrackMangSet* set = CTrackMangSet::Instance();
  m_logTrack.clear();
  m_logTrack.SetOverWrt(set->GetTrackOverWriteMode());
  m_logTrack.SetFilePathEx(g_strLogFileName.c_str());
  // At most three tries, ending at the first success; the loop body is empty because OpenEx runs
  // in the condition.
  for (int attempt = 0; attempt < 3 && !m_logTrack.OpenEx(); ++attempt) {
  }
  CTrack::SetDefaultColor(set->GetTrackDefaultColor());
  m_logTrack.SetColor(set->GetTrackDefaultColor());
}

void CTrackMan::LoadData() {
  InitSetting();
  StartLoadDataToMapThread();
}

void CTrackMan::OnSubNotify(ISubject*, unsigned long, void*) {}

// ---- loader thread ----------------------------------------------------------

int CTrackMan::StartLoadDataToMapThread() {
  // An earlier loader must be gone before the stop flag is cleared, or it could miss the request
  // and run beside the new one.
  StopLoadDataToMapThread();
  m_bStopLoading = false;
  // The live track takes no fix while the list loads: a test's manual clock
  // and its replayed fixes wait for the load, so the same fixes make the
  // track on any load.
  platform::clock::Hold(/*fixesToo=*/true);
  m_hLoadThread = CreateThread(nullptr, 0, &CTrackMan::LoadThread, this, 0, nullptr);
  if (!m_hLoadThread) {
    // No thread exists to take over the hold made above, so it is given back here; otherwise the
    // clock would stay held.
    platform::clock::Release(/*fixesToo=*/true);
    return 0;
  }
  SetThreadPriority(m_hLoadThread, THREAD_PRIORITY_BELOW_NORMAL);
  return 1;
}

DWORD CTrackMan::LoadThread(LPVOID param) {
  const platform::clock::HoldTaken held(/*fixesToo=*/true);
  CTrackMan* self = static_cast<CTrackMan*>(param);
  self->RefreshFilelist();
  // A stopped load tells no observer and leaves m_bLoadingDataToMap at 1, so fixes stay blocked
  // until a later load completes.
  if (self->StopRequested()) return 1;
  // Observers are told while the flag is still 1, so the new list is announced before recording
  // can go on.
  self->Notify(1, nullptr);
  m_bLoadingDataToMap = 0;
  return 0;
}

bool CTrackMan::StopRequested() const { return m_bStopLoading.load() || platform::ThreadStopRequested(); }

int CTrackMan::StopLoadDataToMapThread() {
  if (!m_hLoadThread) return 1;
  m_bStopLoading = true;
  int result = 1;
  if (WaitForSingleObject(m_hLoadThread, kStopWaitMs) == WAIT_TIMEOUT) {
    // The thread leaves at its next check (one file at most); it uses this
    // object, so it must have left before the object can go.
    TerminateThread(m_hLoadThread, 1);
    WaitForSingleObject(m_hLoadThread, INFINITE);
    // 0 only says that the loader overran kStopWaitMs; it has ended by now all the same.
    result = 0;
  }
  CloseHandle(m_hLoadThread);
  m_hLoadThread = nullptr;
  return result;
}

bool CTrackMan::WaitLoaded(DWORD ms) {
  // Without a handle there is nothing to wait for. A finished thread's handle stays signalled
  // until StopLoadDataToMapThread closes it, so later calls return true as well.
  return !m_hLoadThread || WaitForSingleObject(m_hLoadThread, ms) == WAIT_OBJECT_0;
}

// ---- list build ---------------------------------------------------------------

void CTrackMan::RefreshFilelist() {
  m_bLoadingDataToMap = 1;
  // Both lists are built in locals without the lock, so callers go on reading the old list during
  // the slow file work.
  std::vector<FoundFile> found;
  std::vector<CTrackProxy*> list;
  RefreshFlash(found);
  // A stop request ends this early with the tracks loaded so far, and that shorter list is still
  // swapped in.
  LoadTrack(found, list);
  SortList(list);
  CheckTrackIsSameName(list);
  SortList(list);
  std::vector<CTrackProxy*> old;
  {
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    old.swap(m_tracks);
    m_tracks.swap(list);
    m_foundFiles.swap(found);
  }
  // The old proxies are deleted after the lock is released; pointers that GetTrack gave out before
  // the swap must not be used any more.
  for (CTrackProxy* p : old) delete p;
}

void CTrackMan::RefreshFlash(std::vector<FoundFile>& found) {
  found.clear();
  const std::wstring folder = CTrackMangSet::Instance()->GetTrackPath();
  auto isTrack = [](const std::wstring& path) {
    std::wstring ext;
    // Only all-lower-case or all-upper-case extensions pass: "a.Gpx" is left out even if the
    // pattern search returns it.
    return GetFileExtName(path, ext) && (ext == L"gpx" || ext == L"GPX");
  };
  // A link in a track's place is in no listing (no open takes it, as none
  // takes a pipe): told as a pipe is, never silently missing from the list.
  const std::wstring dir = !folder.empty() && folder.back() != L'\\' ? folder + L'\\' : folder;
  for (const std::wstring& name : platform::FindLinks(dir + L"*.gpx"))
    if (isTrack(dir + name)) platform::damaged::Add(Rooted(dir + name), platform::damaged::Action::NotRead);
  CTrackFileList files(folder, 0, L"*.gpx");
  for (int i = 0; i < files.GetFileCount() && !StopRequested(); ++i) {
    std::wstring name;
    files.GetFile(i, name);
    // The listing cut off just the folder's length, so the name still carries any separator that
    // followed it and plain joining restores the path.
    std::wstring path = folder + name;
    if (!isTrack(path)) continue;
    std::string mbPath = platform::WideToCp936(path);
    // The limit counts code page 936 bytes, not characters, and leaves room for a terminator: with
    // MAX_PATH at 260, 259 bytes pass and 260 are skipped.
    if (mbPath.size() >= MAX_PATH) continue;
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // A "*.gpx" that cannot be had (a pipe or socket in a track's place,
      // no read access) is told, never silently missing from the list; one
      // gone meanwhile or held by a writer is not.
      if (GetLastError() == ERROR_ACCESS_DENIED)
        platform::damaged::Add(Rooted(path), platform::damaged::Action::NotRead);
      continue;
    }
    FILETIME ft{};
    SYSTEMTIME st{};
    // A file whose time cannot be read is left out, since the list is sorted by that time.
    if (GetFileTime(h, nullptr, nullptr, &ft) && FileTimeToSystemTime(&ft, &st)) {
      found.push_back({mbPath, SystemTimeToTimet(st, nullptr)});
    }
    CloseHandle(h);
  }
}

void CTrackMan::LoadTrack(const std::vector<FoundFile>& found, std::vector<CTrackProxy*>& list) {
  int visible = 0;
  for (const FoundFile& f : found) {
    if (StopRequested()) return;
    std::unique_ptr<CTrackProxy> proxy(new CTrackProxy());
    proxy->SetTrackPath(f.path);
    proxy->SetLstWriteTime(f.lastWrite);
    if (!proxy->Load(nullptr)) {
      // The file is moved only when the proxy reports damage; after another kind of failure it
      // stays in place and is just not listed.
      if (proxy->FileDamaged()) SetAsideDamaged(platform::Cp936ToWide(f.path), proxy->FileTooLarge());
      continue;
    }
    if (proxy->GetVisible()) {
      // Tracks are counted in listing order, before the sort by time. One past the limit is hidden
      // but still listed.
      if (visible >= kMaxVisibleAfterLoad) {
        proxy->SetVisible(0);
      } else {
        ++visible;
      }
    }
    list.push_back(proxy.release());
  }
}

void CTrackMan::SortList(std::vector<CTrackProxy*>& list) {
  // Newest first. The stable sort keeps tracks with equal times in their former order, which a
  // plain sort would not promise.
  std::stable_sort(list.begin(), list.end(), [](CTrackProxy* a, CTrackProxy* b) {
    return a->GetLstWriteTime() > b->GetLstWriteTime();
  });
}

void CTrackMan::SortTrackFile() {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  SortList(m_tracks);
}

// Shortens the name and not the suffix, so the number survives, and cuts in wide characters so
// that no double-byte character is split. If the limit were 10, "MorningRun" with number 12 would
// become "Morning_12".
std::string CTrackMan::NumberedName(const std::string& name, int number) {
  const std::wstring suffix = L"_" + std::to_wstring(number);
  std::wstring stem = platform::Cp936ToWide(name);
  if (stem.size() + suffix.size() > kMaxNameChars)
    stem.resize(suffix.size() < kMaxNameChars ? kMaxNameChars - suffix.size() : 0);
  return platform::WideToCp936(stem + suffix);
}

// Expects the list newest first and works up from its end, so the oldest of several equal names
// keeps it and the newer ones get the lowest free number. Three tracks named "A" end up, in list
// order, as "A_2", "A_1" and "A".
void CTrackMan::CheckTrackIsSameName(std::vector<CTrackProxy*>& list) {
  for (size_t i = list.size(); i-- > 1;) {
    const std::string name = list[i]->GetName();
    for (size_t j = i; j-- > 0;) {
      if (list[j]->GetName() != name) continue;
      for (int a = 1;; ++a) {
        std::string candidate = NumberedName(name, a);
        bool taken = std::any_of(list.begin(), list.end(),
                                 [&](CTrackProxy* p) { return p->GetName() == candidate; });
        if (!taken) {
          list[j]->SetName(candidate.c_str());
          break;
        }
      }
    }
  }
}

// ---- recording ----------------------------------------------------------------

int CTrackMan::Start() {
  // A second Start keeps the running strategy with its pending points, so changed settings count
  // only after a Stop.
  if (m_pStragy) return 1;
  CTrackMangSet* set = CTrackMangSet::Instance();
  m_logTrack.SetOverWrt(set->GetTrackOverWriteMode());
  int mode, distance, seconds;
  set->GetTrackRecordMode(mode, distance, seconds);
  m_pStragy = CreateSaveStragy(mode, distance, seconds);
  return 1;
}

int CTrackMan::Stop() {
  if (m_pStragy) {
    // Pending points live in the strategy, so they must reach the log before it is deleted.
    FlushOut();
    delete m_pStragy;
    m_pStragy = nullptr;
  }
  return 1;
}

// The caller owns the result. An unknown mode gives null, which the recording methods treat as not
// recording.
ITrackSaveStragy* CTrackMan::CreateSaveStragy(int mode, int distance, int seconds) {
  switch (mode) {
    case 0:
      return new CDistSaveStragy(static_cast<double>(distance));
    case 1:
      return new CTimeSaveStragy(static_cast<unsigned>(seconds));
    case 2:
      return new CDistTimeSaveStragy(static_cast<double>(distance), static_cast<unsigned>(seconds));
    default:
      return nullptr;
  }
}

void CTrackMan::SaveToTempTrack(const GPSInfo& info) {
  if (!m_pStragy || m_bLoadingDataToMap.load()) return;
  m_lastFix = info;
  int r = m_pStragy->AddGpsInfo(&m_lastFix);
  // A result of 2 means a batch is due: its points go to the log, then the strategy is emptied so
  // that they are not written twice.
  if (r == 2) {
    std::vector<TckPt> batch;
    m_pStragy->GetPtList(batch);
    m_logTrack.AppendEx(batch);
    m_pStragy->ClearPtList();
  }
  // This does not wait for the batch, so a fix with a nonzero result reaches the map before its
  // points are written.
  if (r != 0 && m_pMapCallback) m_pMapCallback(&m_lastFix);
}

void CTrackMan::FlushOut() {
  if (!m_pStragy) return;
  std::vector<TckPt> batch;
  m_pStragy->GetPtList(batch);
  if (!batch.empty()) m_logTrack.AppendEx(batch);
  m_pStragy->ClearPtList();
}

// The log is constructed with 10000 points, so this is the share in use: 2500 points give 0.25.
double CTrackMan::GetSpaceRate() { return m_logTrack.GetPtCount() * 0.0001; }

// ---- saved tracks -------------------------------------------------------------

unsigned long CTrackMan::GetCnt() const {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  return static_cast<unsigned long>(m_tracks.size());
}

// The list keeps ownership. The lock ends with the call, so the pointer holds only until the track
// is deleted or replaced or the list is rebuilt.
CTrackProxy* CTrackMan::GetTrack(unsigned long index) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  return index < m_tracks.size() ? m_tracks[index] : nullptr;
}

// Ignores the case of A to Z, while GetTrackSel and AddTrack compare names exactly. The first
// match in list order wins; null means there is none.
CTrackProxy* CTrackMan::GetTrack(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  const std::string folded = FoldLatin(name);
  for (CTrackProxy* p : m_tracks) {
    if (FoldLatin(p->GetName()) == folded) return p;
  }
  return nullptr;
}

int CTrackMan::GetTrackSel(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    if (m_tracks[i]->GetName() == name) return static_cast<int>(i);
  }
  return -1;
}

int CTrackMan::GetVisibleTrkCnt() {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  int n = 0;
  for (CTrackProxy* p : m_tracks) n += p->GetVisible() ? 1 : 0;
  return n;
}

int CTrackMan::IsFull() const { return GetCnt() >= kMaxTracks ? 1 : 0; }

int CTrackMan::GetUseable() const {
  unsigned long n = GetCnt();
  // Loading applies no kMaxTracks limit, so the list may exceed it; the test keeps the unsigned
  // subtraction from wrapping.
  return n >= kMaxTracks ? 0 : static_cast<int>(kMaxTracks - n);
}

int CTrackMan::Refuse(int reason) {
  m_iLastErr = reason;
  return 0;
}

// Reads the thread's last error, so it must run before another call changes it. The callers set it
// to 0 before saving, so an older too-large error is not taken for this one.
int CTrackMan::WriteError() {
  return GetLastError() == static_cast<DWORD>(ERROR_FILE_TOO_LARGE) ? kTrackTooLarge : kTrackWriteFailed;
}

// Takes ownership only when it returns 1; after a 0 the proxy is still the caller's. The track
// goes to the end of the list, whatever its time.
int CTrackMan::AddTrack(CTrackProxy* proxy) {
  if (!proxy) return Refuse(kTrackNoName);
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  if (m_tracks.size() >= kMaxTracks) return Refuse(kTrackListFull);
  const std::string& name = proxy->GetName();
  for (CTrackProxy* p : m_tracks) {
    if (p->GetName() == name) return Refuse(kTrackNameTaken);
  }
  m_tracks.push_back(proxy);
  m_iLastErr = kTrackOk;
  return 1;
}

// The caller must hold m_listLock, as m_tracks is read here without it. A name must be free both
// in the list and on disk: with "A" listed and a file for "A_1" present, the result is "A_2". The
// track passed as skip does not count as listed. An empty result means that no file name could be
// made or that all 10000 candidates were taken.
std::string CTrackMan::FreeTrackName(const std::string& name, const CTrackProxy* skip) {
  const std::wstring folder = TrackFolder();
  for (int n = 0; n < 10000; ++n) {
    std::string candidate = n == 0 ? name : NumberedName(name, n);
    bool listed = std::any_of(m_tracks.begin(), m_tracks.end(), [&](CTrackProxy* p) {
      return p != skip && p->GetName() == candidate;
    });
    if (listed) continue;
    std::string stem = CTrackProxy::MakeFileName(candidate);
    if (stem.empty()) return std::string();
    std::wstring path = folder + L"\\" + platform::Cp936ToWide(stem) + L".gpx";
    if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) return candidate;
  }
  return std::string();
}

int CTrackMan::AddTrack(CTrack& track) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  // Cleared first, so that a set flag after the proxy is built speaks for this save and not for an
  // earlier one.
  track.SetIsSaveSus(0);
  if (m_tracks.size() >= kMaxTracks) return Refuse(kTrackListFull);
  const std::string name = track.ITrack::GetName();
  if (CTrackProxy::MakeFileName(name).empty()) return Refuse(kTrackNoName);
  std::string free = FreeTrackName(name, nullptr);
  if (free.empty()) return Refuse(kTrackNameTaken);
  // This renames the caller's own track, so the caller can read from it the name that was used.
  if (free != name) track.SetName(free.c_str());
  SetLastError(0);
  std::unique_ptr<CTrackProxy> proxy(new CTrackProxy(track));
  if (!track.IsSaveSus()) return Refuse(WriteError());
  if (!AddTrack(proxy.get())) {
    // The track was saved while the proxy was built, so a refusal by the list has to undo that
    // too; the unique_ptr then frees the object.
    proxy->DestoryData();
    return 0;
  }
  proxy.release();
  return 1;
}

// Saves track as a new entry and drops old, which must not be null but need not be listed. The new
// entry goes to the end of the list, not to the old one's place.
int CTrackMan::ReplaceTrack(CTrackProxy* old, CTrack& track) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  auto it = std::find(m_tracks.begin(), m_tracks.end(), old);
  const bool listed = it != m_tracks.end();
  track.SetIsSaveSus(0);
  // Replacing a listed track leaves the count unchanged, so a full list refuses only when old is
  // not in it.
  if (!listed && m_tracks.size() >= kMaxTracks) return Refuse(kTrackListFull);
  const std::string name = track.ITrack::GetName();
  if (CTrackProxy::MakeFileName(name).empty()) return Refuse(kTrackNoName);
  std::string free = FreeTrackName(name, old);
  if (free.empty()) return Refuse(kTrackNameTaken);
  if (free != name) track.SetName(free.c_str());
  SetLastError(0);
  std::unique_ptr<CTrackProxy> proxy(new CTrackProxy(track));
  if (!track.IsSaveSus()) return Refuse(WriteError());
  // The old data goes only once the new track is saved, so each refusal above leaves the old track
  // as it was.
  old->DestoryData();
  if (listed) {
    m_tracks.erase(it);
    // Only a listed proxy belongs to the list; an unlisted one is not deleted here and stays with
    // its owner.
    delete old;
  }
  m_tracks.push_back(proxy.release());
  m_iLastErr = kTrackOk;
  return 1;
}

int CTrackMan::DelTrack(unsigned long index) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  if (index >= m_tracks.size()) return 0;
  CTrackProxy* p = m_tracks[index];
  p->DestoryData();
  // Later entries move down by one, so an index taken before this call may now name another track.
  m_tracks.erase(m_tracks.begin() + static_cast<long>(index));
  delete p;
  return 1;
}

int CTrackMan::DelTrack(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    // The mutex is recursive, so the inner call can lock it again. Returning at once also ends the
    // walk over a list that the erase has changed.
    if (m_tracks[i]->GetName() == name) return DelTrack(static_cast<unsigned long>(i));
  }
  return 0;
}

int CTrackMan::DelAllTrack() {
  std::lock_guard<std::recursive_mutex> lock(m_listLock);
  for (CTrackProxy* p : m_tracks) {
    p->DestoryData();
    delete p;
  }
  m_tracks.clear();
  return 1;
}

std::string CTrackMan::GetUnusedName() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char name[32];
  // Each part is taken modulo 100 to stay at two digits, giving "T" and 12 digits; 9:07:02 ends in
  // "090702". The list is not consulted: AddTrack numbers a name that is taken.
  std::snprintf(name, sizeof name, "T%02d%02d%02d%02d%02d%02d", st.wYear % 100, st.wMonth % 100, st.wDay % 100,
                st.wHour % 100, st.wMinute % 100, st.wSecond % 100);
  return name;
}

// ---- day-track export -----------------------------------------------------------

void CTrackMan::SetDayTrackDB(CSqliteDB* db) { g_pDayTrackDB = db; }

int CTrackMan::SaveDayTrack(char* path) {
  if (!path) return 0;
  const int64_t windowEnd = SystemNow();
  // The window is half open: a row exactly 24 hours old is in, one stamped with the current second
  // is out.
  const int64_t windowStart = windowEnd - 24 * 3600;
  const DWORD began = GetTickCount();
  std::vector<TckPt> points;
  CSqliteDB* db = g_pDayTrackDB;
  if (db && db->IsOpen()) {
    // Rows are in time order by id: a halving search finds a row inside the
    // window, then the rows around it are read.
    int64_t total = 0, first = 0;
    {
      CSqliteTData d;
      if (db->SqlSearch(L"SELECT COUNT(*) FROM track;", d) && d.MoveToNext()) total = d.GetColInt64(0);
    }
    {
      CSqliteTData d;
      if (db->SqlSearch(L"SELECT id FROM track WHERE id>='0' order by id", d) && d.MoveToNext()) {
        first = d.GetColInt64(0);
      }
    }
    int64_t hit = -1;
    CSqliteTData probe;
    if (total > 0 && db->Prepare(L"SELECT id,time FROM track WHERE id>=?", probe)) {
      // Starts in the middle and moves by a quarter of s, which halves each round. With first 1
      // and total 1000 it probes id 501, then 251 or 751, then 125 further either way.
      int64_t d = first + total / 2;
      for (int64_t s = total;; s /= 2) {
        probe.BindInt64(1, d);
        // No row has an id this high, so the search ends without a hit.
        if (!probe.MoveToNext()) break;
        int64_t t = probe.GetColInt64(1);
        if (t >= windowStart && t < windowEnd) {
          hit = probe.GetColInt64(0);
          break;
        }
        // The next step would be too small to move the probe, so the search gives up.
        if (s / 2 <= 1) break;
        d += t < windowStart ? s / 4 : -(s / 4);
      }
    }
    if (hit >= 0) {
      const int64_t span = windowEnd - windowStart;
      CSqliteTData rows;
      if (db->Prepare(L"SELECT time,speed,direction,longitude,latitude,altitude from track "
                      L"WHERE id>=? and id<=? ORDER BY id",
                      rows)) {
        // The window's length in seconds serves as a distance in ids: 86400 either side of the hit
        // covers the window as long as rows come no faster than one a second.
        rows.BindInt64(1, std::max<int64_t>(hit - span, 0));
        rows.BindInt64(2, std::min<int64_t>(first + total - 1, hit + span));
        while (rows.MoveToNext()) {
          int64_t t = rows.GetColInt64(0);
          if (t < windowStart) continue;
          // Rows come in id order, which is also time order, so nothing after this one can fall
          // inside the window.
          if (t >= windowEnd) break;
          TckPt p{};
          p.time = t;
          p.speed = static_cast<double>(rows.GetColInt(1));
          p.course = static_cast<float>(rows.GetColFloat(2));
          p.longitude = rows.GetColFloat(3);
          p.latitude = rows.GetColFloat(4);
          p.altitude = static_cast<float>(rows.GetColFloat(5));
          points.push_back(p);
        }
      }
    }
  }
  char report[96];
  std::snprintf(report, sizeof report, "Load Data count %d from database cost %d\n", static_cast<int>(points.size()),
                static_cast<int>(GetTickCount() - began));
  std::fputs(report, stderr);
  GpxTrackData data(points);
  std::snprintf(data.name, sizeof data.name, "test");
  data.count = static_cast<uint32_t>(points.size());
  // These are the bounds of the window, not the times of the first and last point, and they are
  // set even when no point was found.
  data.startTime = windowStart;
  data.endTime = windowEnd;
  CGpxFile file;
  file.SetMetadata(CGpxFile::MakeTrackMetadata());
  file.SetTrackData(&data);
  const DWORD writeBegan = GetTickCount();
  int ok = file.Save(platform::Cp936ToWide(path));
  std::snprintf(report, sizeof report, "write to file cost %d\n", static_cast<int>(GetTickCount() - writeBegan));
  std::fputs(report, stderr);
  return ok;
}

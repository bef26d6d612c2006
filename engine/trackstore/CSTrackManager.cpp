/*
 * CSTrackManager.cpp — the track manager (see sde/CSTrackManager.h).
 */
#include "sde/CSTrackManager.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "sde/CGpxConvert.h"
#include "sde/CSTrackDisplay.h"
#include "sde/CSTrackNavi.h"
#include "sde/EngineUtil.h"
#include "sde/TrackText.h"

CSTrackManager* CSTrackManager::s_instance = nullptr;

namespace {

const wchar_t kUnmatched[] = L"Unmatched";

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates only the last level, so the parent must exist. A plain file of that name makes it fail.
bool EnsureFolder(const std::wstring& path) {
  return IsFolder(path) || (CreateDirectory(path.c_str(), nullptr) && IsFolder(path));
}

/* The plain files of folder whose names end in extension (no case), in
 * byte order of their UTF-8 names. */
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* extension) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFile((folder + L"*" + extension).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(found.cFileName);
  } while (FindNextFile(h, &found));
  FindClose(h);
  // Sorted so that track indexes do not depend on the order in which the file system lists its
  // entries.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return sde::WideToUtf8(a) < sde::WideToUtf8(b); });
  return names;
}

void CopyMultibyte(const std::wstring& path, char* out) {
  if (!out) return;
  // A path that cannot be converted comes out as an empty string, not a partial one.
  if (sde::UnicodeToChar(path.c_str(), out) < 0) out[0] = 0;
}

/* Whether a ".trk" stem belongs to the GPX file of base name stem: the same
 * stem, or the stem of a later track of it ("stem_2" …). */
bool IsTwin(const std::wstring& trkStem, const std::wstring& gpxStem) {
  if (gpxStem.empty()) return false;
  if (trkStem == gpxStem) return true;
  if (trkStem.size() <= gpxStem.size() + 1 || trkStem.compare(0, gpxStem.size(), gpxStem) != 0 ||
      trkStem[gpxStem.size()] != L'_') {
    return false;
  }
  for (size_t i = gpxStem.size() + 1; i < trkStem.size(); ++i) {
    if (trkStem[i] < L'0' || trkStem[i] > L'9') return false;
  }
  return true;
}

// Takes off exactly four characters. A name that is nothing but ".gpx" gives an empty stem, which
// IsTwin refuses.
std::wstring WithoutExtension(const std::wstring& name) {
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
}

void DeleteTrack(CSTrack* t) {
  if (!t) return;
  // A replay playing the track ends first, so it never reads a freed one.
  sde::CSTrackNavi::EndReplayOf(t);
  t->UnloadTrackData();
  delete t;
}

}  // namespace

CSTrackManager* CSTrackManager::GetInstance() {
  if (!s_instance) s_instance = new CSTrackManager();
  return s_instance;
}

// Unlike GetInstance, never creates the manager; the result may be null.
CSTrackManager* CSTrackManager::PeekInstance() { return s_instance; }

void CSTrackManager::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

// UnInit covers just the archived tracks and the recording track, so the user tracks and m_user
// have to be released separately.
CSTrackManager::~CSTrackManager() {
  UnInit();
  ReleaseUserTrackData();
  if (m_user) {
    delete m_user;
    m_user = nullptr;
  }
}

// The order matters: the folders must exist before the conversion reads them, and the conversion
// must be done before RefreshFilelist scans for tracks. m_archiveFolder is kept as a member
// because ArchiveFolder hands out a pointer into it.
bool CSTrackManager::Init(const wchar_t* root, int encrypt, int gpxConvert) {
  if (!root) return false;
  m_encrypt = encrypt != 0;
  m_gpxConvert = gpxConvert != 0;
  m_root = std::wstring(root) + L"/Track";
  m_archiveFolder = AchieveFolder();
  if (!CreateTrackFolder()) return false;
  if (m_gpxConvert) ConvertGpxToTrack();
  RefreshFilelist();
  return true;
}

bool CSTrackManager::CreateTrackFolder() {
  if (!EnsureFolder(m_root)) return false;
  // The root comes first, as EnsureFolder makes one level at a time. These folder names end in a
  // separator, which is cut off for the call.
  for (const std::wstring& f : {CurrentFolder(), AchieveFolder(), GpxFolder()}) {
    if (!EnsureFolder(f.substr(0, f.size() - 1))) return false;
  }
  return true;
}

// Leaves m_userTracks and m_user alone, so tracks obtained from GetTrackObj outlive a refresh.
void CSTrackManager::UnInit() {
  for (CSTrack* t : m_tracks) DeleteTrack(t);
  m_tracks.clear();
  if (m_trackEx) {
    m_trackEx->UnloadTrackData();
    delete m_trackEx;
    m_trackEx = nullptr;
  }
}

// Deletes and rebuilds the listed tracks, so pointers from GetTrackByID are invalid afterwards.
// When the recording track cannot be loaded, the archived tracks stay listed and m_trackEx is
// null.
bool CSTrackManager::RefreshFilelist() {
  UnInit();
  LoadTrackData();
  m_trackEx = new CSTrackEx(m_root.c_str());
  if (!m_trackEx) return false;
  // Lets the recording track report its live points and new archives to this manager and ask it
  // for the archive folder.
  m_trackEx->SetLinks(this);
  if (!m_trackEx->LoadTrackData()) {
    delete m_trackEx;
    m_trackEx = nullptr;
    return false;
  }
  if (!m_user) {
    m_user = new CSTrackExUser();
    if (m_user) m_user->SetFullPath((CurrentFolder() + L"UserTrackPoint.dat").c_str());
  }
  return true;
}

// Lists in name order, while AddToTrackList puts new archives in front. An index taken before a
// refresh may therefore mean another track after it.
void CSTrackManager::ScanTrackFile() {
  const std::wstring folder = AchieveFolder();
  for (const std::wstring& name : FilesIn(folder, L".trk")) {
    CSTrack* t = new CSTrack();
    if (t && (!t->SetFullPath((folder + name).c_str()) || !m_tracks.push_back(t))) delete t;
  }
}

void CSTrackManager::LoadTrackData() {
  ScanTrackFile();
  // A track whose file cannot be read stays listed with no points.
  for (CSTrack* t : m_tracks) t->LoadTrackData();
}

// Imports each GPX file, then moves the tracks without a GPX twin to the "Unmatched" folder. It
// ends with no tracks listed and no recording track, so RefreshFilelist has to follow, as it does
// in Init.
bool CSTrackManager::ConvertGpxToTrack() {
  const std::wstring archive = AchieveFolder();
  // Listed before the import, so tracks that the import creates are not candidates for setting
  // aside.
  const std::vector<std::wstring> before = FilesIn(archive, L".trk");
  UnInit();
  std::vector<std::wstring> gpxStems;
  sde::CGpxConvert* gpx = sde::CGpxConvert::GetInstance();
  for (const std::wstring& name : FilesIn(GpxFolder(), L".gpx")) {
    // Noted whether or not the import succeeds, so a GPX file that cannot be read still keeps its
    // old track in place.
    gpxStems.push_back(sde::TrackFileStem(WithoutExtension(name)));
    // A track is replaced only by a successful import of its twin.
    if (gpx) gpx->GpxToTrack((GpxFolder() + name).c_str(), nullptr, false);
  }
  // Tracks without a GPX twin are set aside, never deleted.
  for (const std::wstring& name : before) {
    const std::wstring stem = WithoutExtension(name);
    bool twin = false;
    for (const std::wstring& g : gpxStems) twin = twin || IsTwin(stem, g);
    if (twin) continue;
    const std::wstring aside = archive + kUnmatched;
    if (!EnsureFolder(aside)) continue;
    std::wstring target = aside + L"/" + name;
    // If "Walk.trk" is already there, "Walk_2.trk" is tried, then "Walk_3.trk", so an earlier file
    // set aside under the same name is kept.
    for (int n = 2; GetFileAttributes(target.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n) {
      target = aside + L"/" + stem + L"_" + std::to_wstring(n) + L".trk";
    }
    MoveFile((archive + name).c_str(), target.c_str());
  }
  UnInit();
  return true;
}

// No length is passed, so out must have room for the whole root path and its terminating zero.
void CSTrackManager::GetTrackRootPath(wchar_t* out) const {
  if (out) std::wmemcpy(out, m_root.c_str(), m_root.size() + 1);
}

void CSTrackManager::GetPathCurrent(char* out) const { CopyMultibyte(CurrentFolder(), out); }
void CSTrackManager::GetPathAchieve(char* out) const { CopyMultibyte(AchieveFolder(), out); }
void CSTrackManager::GetPathGPX(char* out) const { CopyMultibyte(GpxFolder(), out); }

void CSTrackManager::AddLivePoint(int32_t x, int32_t y) {
  // Without an existing display the point is dropped here; recording does not create one.
  if (sde::CSTrackDisplay* d = sde::CSTrackDisplay::PeekInstance()) d->AddLivePoint(x, y, true);
}

// A bad index leaves *out untouched, so the caller must set it to null first, as ExportSavedTrack
// does.
void CSTrackManager::GetTrackByID(int index, CSTrack** out) const {
  if (out && index >= 0 && static_cast<size_t>(index) < m_tracks.size()) *out = m_tracks[static_cast<size_t>(index)];
}

void CSTrackManager::GetUserTrackByID(int index, CSTrack** out) const {
  if (out && index >= 0 && static_cast<size_t>(index) < m_userTracks.size()) {
    *out = m_userTracks[static_cast<size_t>(index)];
  }
}

// On true the manager owns the track; on false it still belongs to the caller. The track goes to
// the front, moving the index of the others up by one. A failed load does not count as failure:
// the track is listed without points.
bool CSTrackManager::AddToTrackList(CSTrack* track) {
  if (!track) return false;
  if (m_tracks.empty() ? !m_tracks.push_back(track) : !m_tracks.insert(m_tracks.begin(), track)) return false;
  track->LoadTrackData();
  return true;
}

void CSTrackManager::AddToTrackList(const wchar_t* archivePath) {
  CSTrack* t = new CSTrack();
  if (t && (!t->SetFullPath(archivePath) || !AddToTrackList(t))) delete t;
}

// Null until Init has set the folder; CSTrackEx then falls back to its own root. The pointer is
// good until m_archiveFolder changes.
const wchar_t* CSTrackManager::ArchiveFolder() { return m_archiveFolder.empty() ? nullptr : m_archiveFolder.c_str(); }

// Writes the track to its own path and does not add it to the list.
bool CSTrackManager::AddTrack(const CSTrack* track) {
  if (!track || !track->GetFullPath()) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  CSTrack* t = const_cast<CSTrack*>(track);
  return store && store->SaveTrack(t->GetFullPath(), t->GetTrackInfo(), t->GetTrackPointOriginal());
}

bool CSTrackManager::IsFileExist(const wchar_t* name) {
  if (!name) return false;
  wchar_t held[64];
  for (CSTrack* t : m_tracks) {
    // Cleared for each track, so that a name left by the previous one cannot match.
    held[0] = 0;
    t->GetName(held);
    if (std::wcscmp(held, name) == 0) return true;
  }
  return false;
}

bool CSTrackManager::RemoveTrackByID(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_tracks.size()) return false;
  CSTrack* t = m_tracks[static_cast<size_t>(index)];
  if (!t->GetFullPath()) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  if (!store) return false;
  // With conversion on, a GPX file left behind would bring the track back at the next Init.
  if (m_gpxConvert) {
    wchar_t name[64] = {};
    t->GetName(name);
    const std::wstring gpx = sde::TrackFilePath(GpxFolder(), name, L".gpx");
    if (!gpx.empty()) DeleteFile(gpx.c_str());
  }
  // The track leaves the list only once its file is gone; after a failure it stays listed.
  if (!store->RemoveTrack(t->GetFullPath())) return false;
  m_tracks.erase(m_tracks.begin() + index);
  DeleteTrack(t);
  return true;
}

// Compares the paths as text, so two spellings of one file count as two tracks.
CSTrack* CSTrackManager::FindUserTrack(const wchar_t* path) const {
  for (CSTrack* t : m_userTracks) {
    if (t->GetFullPath() && std::wcscmp(t->GetFullPath(), path) == 0) return t;
  }
  return nullptr;
}

// Loads the track on first use and gives the same object for later calls. The manager owns it
// until ReleaseUserTrackData, so callers must not delete it. A failed load is not remembered, and
// the next call tries again.
CSTrack* CSTrackManager::GetTrackObj(const wchar_t* path) {
  if (!path || !*path) return nullptr;
  if (CSTrack* t = FindUserTrack(path)) return t;
  CSTrack* t = new CSTrack();
  if (!t) return nullptr;
  if (!t->SetFullPath(path) || !t->LoadTrackData() || !m_userTracks.push_back(t)) {
    DeleteTrack(t);
    return nullptr;
  }
  return t;
}

// A null path stands for m_user, which is null until RefreshFilelist has created it.
CSTrackBase* CSTrackManager::UserOrRecorded(const char* utf8Path) {
  if (!utf8Path) return m_user;
  return GetTrackObj(sde::Utf8ToWide(utf8Path).c_str());
}

bool CSTrackManager::GetUserTrackName(const char* utf8Path, char* out, uint32_t length) {
  if (!utf8Path || !out || length == 0) return false;
  CSTrack* t = GetTrackObj(sde::Utf8ToWide(utf8Path).c_str());
  if (!t) return false;
  wchar_t name[64] = {};
  t->GetName(name);
  const int n = sde::UnicodeToUtf8(name, out, static_cast<int>(length) - 1);
  // Ends the text whether or not the returned length counts a terminating zero. For "Run", both 3
  // and 4 put the zero at out[3]; a length of 0 or less gives an empty string.
  out[n > 0 ? (out[n - 1] == 0 ? n - 1 : n) : 0] = 0;
  return true;
}

bool CSTrackManager::SetUserTrackName(const char* utf8Path, const char* utf8Name) {
  if (!utf8Path || !utf8Name) return false;
  CSTrack* t = GetTrackObj(sde::Utf8ToWide(utf8Path).c_str());
  if (!t) return false;
  std::wstring name = sde::Utf8ToWide(utf8Name);
  // 63 units and the terminating zero fill the 64 that names have here.
  if (name.size() > 63) name.resize(63);
  t->SetbOperateFile(true);
  t->SetChangeFileNameState(false);
  return t->SetName(name.c_str());
}

bool CSTrackManager::GetUserTrackBound(const char* utf8Path, sde::ST_GEO_RECT& rect) {
  CSTrackBase* t = UserOrRecorded(utf8Path);
  // A missing m_user is no error and leaves rect untouched, while a path that cannot be loaded
  // gives false.
  if (!t) return utf8Path == nullptr;
  t->GetTrackBound(rect, 0, static_cast<int>(t->GetTrackPointOriginal()->size()));
  return true;
}

bool CSTrackManager::GetUserTrackInfo(const char* utf8Path, tagSTrackInfo& info) {
  CSTrackBase* t = UserOrRecorded(utf8Path);
  if (!t) return utf8Path == nullptr;
  info = *t->GetTrackInfo();
  return true;
}

bool CSTrackManager::GetUserTrackRecordTime(const char* utf8Path, uint32_t& start, uint32_t& end) {
  CSTrackBase* t = UserOrRecorded(utf8Path);
  // Here a missing m_user gives false, unlike in GetUserTrackBound and GetUserTrackInfo.
  if (!t) return false;
  const int n = static_cast<int>(t->GetTrackPointOriginal()->size());
  return t->GetTrackRecordTime(0, n - 1, start, end);
}

void CSTrackManager::ReleaseUserTrackData() {
  for (CSTrack* t : m_userTracks) DeleteTrack(t);
  m_userTracks.clear();
}

// Null entries and paths that are not loaded are skipped, and the result is still true.
// GetTrackObj holds a path only once, so the search stops at the first match.
bool CSTrackManager::ReleaseUserTrackData(const char* const* utf8Paths, uint32_t count) {
  if (!utf8Paths || count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!utf8Paths[i]) continue;
    const std::wstring path = sde::Utf8ToWide(utf8Paths[i]);
    for (size_t k = 0; k < m_userTracks.size(); ++k) {
      CSTrack* t = m_userTracks[k];
      if (t->GetFullPath() && path == t->GetFullPath()) {
        // Taken out of the list before it is deleted, so the list does not hold a freed track.
        m_userTracks.erase(m_userTracks.begin() + static_cast<std::ptrdiff_t>(k));
        DeleteTrack(t);
        break;
      }
    }
  }
  return true;
}

// A bad index leaves t null and gives false.
bool CSTrackManager::ExportSavedTrack(int index) {
  CSTrack* t = nullptr;
  GetTrackByID(index, &t);
  sde::CGpxConvert* gpx = sde::CGpxConvert::GetInstance();
  return t && gpx && gpx->TrackToGpx(t, GpxFolder().c_str());
}

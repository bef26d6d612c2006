/*
 * CSTrack.cpp — saved and user tracks (see sde/CSTrack.h).
 */
#include "sde/CSTrack.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "sde/CGpxConvert.h"
#include "sde/CSTrackDisplay.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/MFileSys.h"
#include "trackstore/PointHolderTrack.h"
#include "sde/TrackText.h"

namespace {

const double kSaveTolerance = 5.5;  // metres

/* The folder part of a path with its separator; empty when the path has
 * no separator after its first character. */
std::wstring FolderOf(const wchar_t* path) {
  if (!path) return std::wstring();
  const std::wstring p = path;
  const size_t at = p.find_last_of(L"/\\");
  if (at == std::wstring::npos || at == 0) return std::wstring();
  return p.substr(0, at + 1);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i] == L'\\' ? L'/' : a[i], y = b[i] == L'\\' ? L'/' : b[i];
    if (std::towlower(x) != std::towlower(y)) return false;
  }
  return true;
}

bool FileExists(const std::wstring& path) {
  std::string mb(2 * path.size() + 1, '\0');
  if (sde::UnicodeToChar(path.c_str(), &mb[0], static_cast<int>(mb.size())) != static_cast<int>(path.size()) + 1) {
    return true;  // a path the code page cannot carry is never written
  }
  return sde::MFileExists(mb.c_str()) != 0;
}

/* Points shared with another list: the holder never frees them. */
class BorrowedTrack : public CSTrackBase {
 public:
  ~BorrowedTrack() override { m_points.clear(); }
  bool LoadTrackData() override { return false; }
  void GetName(wchar_t*) override {}
  bool SetName(const wchar_t*) override { return true; }
  tagSTrackInfo& Info() { return m_info; }
  STrackPointList& Points() { return m_points; }
};

}  // namespace

CSTrack& CSTrack::operator=(const CSTrack& other) {
  if (this == &other) return *this;
  CSTrackBase::operator=(other);
  m_operateFile = other.m_operateFile;
  m_changeFileName = other.m_changeFileName;
  return *this;
}

bool CSTrack::LoadTrackData() {
  if (!m_path) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  return store && store->ReadTrackData(m_path, &m_info, &m_points, false);
}

void CSTrack::GetName(wchar_t* name) {
  if (!name) return;
  GetTrackInfo();
  const std::wstring n = sde::FieldToWide(m_info.name, 64);
  std::wmemcpy(name, n.c_str(), n.size() + 1);
}

bool CSTrack::SetName(const wchar_t* name) {
  if (!name || !*name) return false;
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  if (manager && manager->IsFileExist(name)) return false;
  uint16_t oldName[64];
  std::memcpy(oldName, m_info.name, sizeof oldName);
  sde::WideToField(name, m_info.name, 64);
  if (!m_changeFileName) {
    if (m_operateFile && !UpdateToMemory()) {
      std::memcpy(m_info.name, oldName, sizeof oldName);
      return false;
    }
    m_changeFileName = true;
    return true;
  }
  // The header keeps the new name when the file cannot follow it.
  const std::wstring folder = FolderOf(m_path);
  if (folder.empty()) return false;
  const std::wstring target = sde::TrackFilePath(folder, name, L".trk");
  if (target.empty()) return false;
  const std::wstring old = m_path;
  const bool same = SamePath(old, target);
  if (!same && FileExists(target)) return false;  // another track's file stays
  if (m_operateFile) {
    CSTrackFile* store = CSTrackFile::GetInstance();
    // The new file first: a failed write leaves the track where it was.
    if (!store || !store->SaveTrack(target.c_str(), &m_info, &m_points)) {
      std::memcpy(m_info.name, oldName, sizeof oldName);
      return false;
    }
    if (!same) store->RemoveTrack(old.c_str());
  }
  SetFullPath(target.c_str());
  m_changeFileName = true;
  return true;
}

bool CSTrack::ReverseTrack(const char* name) {
  if (!name || std::strlen(name) >= 260 || !m_path) return false;
  wchar_t wide[261];
  if (sde::CharToUnicode(name, wide, 261) <= 1) return false;
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  if (manager && manager->IsFileExist(wide)) return false;
  const std::wstring folder = FolderOf(m_path);
  if (folder.empty()) return false;
  const std::wstring target = sde::TrackFilePath(folder, wide, L".trk");
  if (target.empty() || FileExists(target)) return false;

  BorrowedTrack reversed;
  for (size_t i = m_points.size(); i-- > 0;) {
    if (!reversed.Points().push_back(m_points[i])) return false;
  }
  reversed.CalcTrackInfo(kAllStatistics);
  reversed.Info().color = m_info.color;
  reversed.Info().visible = m_info.visible;
  sde::WideToField(wide, reversed.Info().name, 64);
  CSTrackFile* store = CSTrackFile::GetInstance();
  if (!store || !store->SaveTrack(target.c_str(), &reversed.Info(), &reversed.Points())) return false;
  if (manager) {
    CSTrack* added = new CSTrack();
    if (!added || !added->SetFullPath(target.c_str()) || !manager->AddToTrackList(added)) {
      delete added;
      return true;  // the file is written; the next scan lists it
    }
    if (manager->IsGpxConvert()) manager->ExportSavedTrack(0);
  }
  return true;
}

void CSTrack::GetReverseTrackName(wchar_t* name) {
  if (!name) return;
  const size_t n = std::wcslen(name);
  std::wmemmove(name + 1, name, n + 1);
  name[0] = L'!';
}

CSTrackExUser::~CSTrackExUser() { ClearAllTrkPoint(); }

void CSTrackExUser::ClearAllTrkPoint() {
  // The pending points belong to the point list: freed once, with it.
  m_pending.clear();
  UnloadTrackData();
}

bool CSTrackExUser::Init() {
  if (!LoadTrackData()) return false;
  m_recordState = true;
  return true;
}

bool CSTrackExUser::LoadTrackData() {
  m_pending.clear();
  UnloadTrackData();
  if (!m_path) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  return store && store->ReadTrackData(m_path, &m_info, &m_points, true);
}

bool CSTrackExUser::SaveTrackPoint(const tagSTrackPoint* point) {
  if (!point) return false;
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  CSTrackEx* recording = manager ? manager->GetTrackEx() : nullptr;
  if (!recording) return false;
  auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
  if (!p) return false;
  sde::CopyTrackPoint(p, point);
  STrackPointList candidates;
  if (!candidates.push_back(p)) {
    EngineHeapFree(p);
    return false;
  }
  recording->FiltTrackPoint(candidates, &m_points);
  if (candidates.empty()) return true;  // thinned away
  if (!m_points.push_back(p)) {
    EngineHeapFree(p);
    return false;
  }
  if (sde::CSTrackDisplay* d = sde::CSTrackDisplay::PeekInstance())
    d->AddLivePoint(static_cast<int32_t>(p->x * 100000), static_cast<int32_t>(p->y * 100000), false);
  if (!m_pending.push_back(p)) m_pending.clear();  // still in the list; written with the next batch
  if (m_pending.size() >= kWriteEvery) {
    CalcTrackInfo(kAllStatistics);
    if (UpdateToMemory()) m_pending.clear();  // kept for the next try when the write fails
    if (m_points.size() >= kMemFull && m_memFull) m_memFull();
  }
  return true;
}

bool CSTrackExUser::Save(const char* utf8Path) {
  CalcTrackInfo(kAllStatistics);
  if (m_points.size() < 2) {
    sde::SetTrackErrorCode(1);
    return false;
  }
  if (!utf8Path || !*utf8Path || !m_path) return false;
  const bool recordState = m_recordState;
  m_recordState = false;

  const std::wstring target = sde::Utf8ToWide(utf8Path);
  sde::CPointHolderTrack copy;
  copy.Info() = m_info;
  const size_t at = target.find_last_of(L"/\\");
  if (at != std::wstring::npos && at > 0) {
    std::wstring name = target.substr(at + 1);
    name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
    sde::WideToField(name, copy.Info().name, 64);
  }
  bool ok = true;
  for (const tagSTrackPoint* p : m_points) ok = ok && copy.Add(p);
  // A simplified copy goes to the target; the track itself stays whole
  // until the copy is safely written.
  ok = ok && copy.TrackPointFilt(kSaveTolerance);
  copy.CalcTrackInfo(kAllStatistics);
  CSTrackFile* store = CSTrackFile::GetInstance();
  ok = ok && store && store->SaveTrack(target.c_str(), &copy.Info(), copy.GetTrackPointOriginal());
  if (ok) {
    store->RemoveTrack(m_path);
    m_info = tagSTrackInfo();
    ok = LoadTrackData();
    if (!ok) m_info = tagSTrackInfo();  // saved all the same; the working file comes back at the next Init
    ok = true;
  }
  m_recordState = recordState;
  return ok;
}

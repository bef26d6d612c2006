// One saved track: head values from its GPX file, points on demand.
#include "CTrackProxy.h"

#include <cmath>
#include <cstring>

#include "CGpxFile.h"
#include "CTime64.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "TextConv.h"
#include "TrackHelpers.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

// Represents a track file in three layers: its path, head values such as times, length and area,
// and a full CTrack in m_pTrack. Getters of times, length, area, count and visibility go through
// EnsureHead, which reads the file until one read succeeds. Point operations go through
// EnsureTrack, which loads the CTrack; it stays until a call such as GetPtList or Caculate drops
// it. SimplyTrack changes only those loaded points, so SaveTrackPtLst must follow before they are
// dropped. Narrow strings hold code page 936 and are widened for file calls.
const std::string CTrackProxy::g_strTrackFlag = "v-odadazu Trace H1.0";

namespace {

// Callers store 0 for a colour outside the trackColor palette, both when taking over a head and
// when writing one.
bool IsTrackColor(unsigned long color) {
  for (uint32_t c : trackColor) {
    if (c == color) return true;
  }
  return false;
}

int64_t NowUtc() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return SystemTimeToTimet(st, nullptr);
}

std::wstring W(const std::string& cp936) { return platform::Cp936ToWide(cp936); }

// Text between the last separator and the last '.'.
std::string BaseNameOf(const std::string& path) {
  // Without a separator the whole path is the name. Only the last dot counts: "Track\a.b.gpx"
  // gives "a.b".
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Cuts code page 936 text to at most maxBytes without splitting a character.
std::string CutCp936(const std::string& text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte takes the next byte with it. With maxBytes 63 and 62 single bytes before a
    // double-byte character, the cut falls at 62 and not inside that character.
    size_t n = (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    if (i + n > maxBytes) break;
    i += n;
  }
  return text.substr(0, i);
}

// Creates the folder and its missing parents.
bool EnsureFolder(const std::wstring& folder) {
  if (CheckDirectoryExist(folder)) return true;
  // Starting at 1 skips a leading backslash, which would give an empty part. For
  // "\ResidentFlash\UserData" the loop tests "\ResidentFlash" and then the full path.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == L'\\') {
      std::wstring part = folder.substr(0, pos);
      if (!CheckDirectoryExist(part) && !CreateDirectory(part.c_str(), nullptr)) return false;
    }
  }
  return CheckDirectoryExist(folder) != 0;
}

bool FileExists(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring TrackFolder() {
  std::wstring folder = CTrackMangSet::Instance()->GetTrackPath();
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // GpxPathIn adds its own backslash, so the trailing separators have to go first.
  return folder;
}

// "<folder>\<stem>.gpx"; empty when the path would exceed MAX_PATH - 1.
std::wstring GpxPathIn(const std::wstring& folder, const std::string& stem) {
  std::wstring path = folder + L"\\" + W(stem) + L".gpx";
  // MAX_PATH counts the terminating null, so 259 characters is the longest path that fits. Callers
  // must check for the empty result before they touch a file.
  return path.size() < MAX_PATH ? path : std::wstring();
}

}  // namespace

// ---- construction -----------------------------------------------------------

CTrackProxy::CTrackProxy() : m_tLastWrite(0) { Init(); }

// Stores the path without opening it; the head is read when a getter first needs it. Null becomes
// an empty path, on which LoadTrackData and EnsureTrack fail.
CTrackProxy::CTrackProxy(const char* path) : CTrackProxy() { m_strPath = path ? path : ""; }

// Saves a track as a new file and takes over its head. The outcome is read from track.IsSaveSus(),
// which is cleared before the checks so that each early return counts as a failure and leaves
// m_strPath empty.
CTrackProxy::CTrackProxy(CTrack& track) : CTrackProxy() {
  track.Calculate(0);
  const std::string name = track.ITrack::GetName();
  track.SetIsSaveSus(0);
  if (name.empty()) return;
  std::string stem = MakeFileName(name);
  const std::wstring folder = TrackFolder();
  if (stem.empty() || !EnsureFolder(folder)) return;
  std::wstring path = GpxPathIn(folder, stem);
  // Never overwrite another track's file: take the next free "_N" name.
  for (int n = 1; !path.empty() && FileExists(path); ++n) {
    // The suffix is added to the original name, so the tries run "Tour_1", "Tour_2" and not
    // "Tour_1_2". The track is renamed along with the stem, so the name saved inside carries the
    // same number.
    stem = MakeFileName(name + "_" + std::to_string(n));
    path = GpxPathIn(folder, stem);
    track.SetName((name + "_" + std::to_string(n)).c_str());
  }
  if (path.empty()) return;
  const std::string mbPath = platform::WideToCp936(path);
  track.SetIsSaveSus(track.Save(mbPath));
  if (!track.IsSaveSus()) return;
  m_strPath = mbPath;
  m_strName = stem;
  m_strGpxName = CutCp936(track.ITrack::GetName(), 63);
  m_strGpxNameInFile = m_strGpxName;
  TakeHeadOf(track);
  m_uId = static_cast<unsigned int>(track.GetID());
  m_tLastWrite = NowUtc();
}

// Takes over the head values, not the points. The source is not const because its getters may read
// its file. m_bHeadKnown is set so that the copied values survive: EnsureHead would otherwise load
// the file at the new path over them.
CTrackProxy& CTrackProxy::operator=(CTrackProxy& other) {
  if (this == &other) return *this;
  m_strName = MakeFileName(other.GetName());
  m_ulCount = other.GetPtCount();
  m_tStart = other.GetStartTime();
  m_tEnd = other.GetEndTime();
  m_dLength = other.GetLength();
  m_dArea = other.GetArea();
  // GetColor does not read the head itself, so this must come after the getters above that do.
  m_uColor = static_cast<uint32_t>(other.GetColor());
  m_iVisible = other.GetVisible();
  m_bHeadKnown = true;
  m_uId = 0xFFFFFFFFu;
  m_strGpxNameInFile.clear();
  m_strPath = m_strName.empty() ? std::string() : FileAbsolutPath(g_strTrackSubFolder + "\\" + m_strName + ".gpx", 0);
  m_pTrack.reset();
  return *this;
}

CTrackProxy::~CTrackProxy() = default;

// Leaves m_strPath, m_strGpxName and m_pTrack alone. Visibility -1 and colour 0 stand for "not
// set"; EnsureHead relies on them to tell a value set beforehand from an untouched one.
void CTrackProxy::Init() {
  m_iVacuated = 0;
  m_ulCount = 0;
  m_tStart = 0;
  m_tEnd = 0;
  m_dLength = 0;
  m_dArea = 0;
  m_uColor = 0;
  m_iVisible = -1;
  m_bHeadKnown = false;
  m_uId = 0xFFFFFFFFu;
  m_strName.clear();
}

void CTrackProxy::TakeHeadOf(CTrack& track) {
  m_ulCount = track.GetPtCount();
  m_tStart = track.GetStartTime();
  m_tEnd = track.GetEndTime();
  m_dLength = track.GetLength();
  m_dArea = std::fabs(track.GetArea());
  m_uColor = IsTrackColor(track.GetColor()) ? static_cast<uint32_t>(track.GetColor()) : 0;
  m_iVisible = track.GetVisible();
  m_iVacuated = track.VacuatedData();
  m_bHeadKnown = true;
}

void CTrackProxy::SetTrackPath(std::string path) { m_strPath = std::move(path); }

// ---- head values -------------------------------------------------------------

int64_t CTrackProxy::GetStartTime() {
  EnsureHead();
  return m_tStart;
}

int64_t CTrackProxy::GetEndTime() {
  EnsureHead();
  return m_tEnd;
}

double CTrackProxy::GetLength() {
  EnsureHead();
  return m_dLength;
}

double CTrackProxy::GetArea() {
  EnsureHead();
  return m_dArea;
}

unsigned long CTrackProxy::GetPtCount() {
  EnsureHead();
  return m_ulCount;
}

int CTrackProxy::GetVisible() {
  EnsureHead();
  return m_iVisible;
}

// Gives the name inside the GPX, where GetTrkFileName gives the file's stem. A loaded track is
// asked first, which saves opening the file; with neither track nor path the name stays empty. The
// reference is to the member itself, so later changes show through it.
const std::string& CTrackProxy::GetName() {
  if (m_strGpxName.empty()) {
    if (m_pTrack) {
      m_strGpxName = CutCp936(m_pTrack->ITrack::GetName(), 63);
    } else if (!m_strPath.empty()) {
      LoadTrackData();
    }
  }
  return m_strGpxName;
}

const std::string& CTrackProxy::GetTrkFileName() {
  if (m_strName.empty()) {
    if (m_pTrack) {
      m_strName = m_pTrack->ITrack::GetName();
    } else if (!m_strPath.empty()) {
      LoadTrackData();
    }
  }
  return m_strName;
}

void CTrackProxy::SetName(const char* name) { m_strGpxName = CutCp936(name ? name : "", 63); }

unsigned long CTrackProxy::GetColor() { return m_uColor; }

void CTrackProxy::SetColor(unsigned long color) { m_uColor = static_cast<uint32_t>(color); }

void CTrackProxy::SetVisible(int visible) { m_iVisible = visible; }

// Writes nothing and reports success; SaveTrackData stores the head and SaveTrackPtLst the points.
int CTrackProxy::Save(void*) { return 1; }

int CTrackProxy::Load(void*) { return LoadTrackData(); }

// ---- file operations ---------------------------------------------------------

int CTrackProxy::LoadTrackData() { return m_strPath.empty() ? 0 : LoadHeadInfo(m_strPath); }

// Reads the head alone; GpxTrackData is built on a point vector, so it gets an empty one. On
// failure the earlier head values stay as they were and the two flags carry the reader's reason.
int CTrackProxy::LoadHeadInfo(const std::string& path) {
  std::vector<TckPt> none;
  GpxTrackData head(none);
  CGpxFile file;
  m_bFileDamaged = m_bFileTooLarge = false;
  if (!file.LoadHeadInfo(W(path), head)) {
    m_bFileDamaged = file.LastLoadDamaged();
    m_bFileTooLarge = file.LastLoadTooLarge();
    return 0;
  }
  m_uColor = IsTrackColor(head.color) ? head.color : 0;
  m_iVisible = head.visible;
  m_iVacuated = head.vacuated;
  m_ulCount = head.count;
  m_dArea = head.area;
  m_dLength = head.length;
  m_tStart = head.startTime;
  m_tEnd = head.endTime;
  m_strName = BaseNameOf(path);
  // strnlen bounds the read in case the name fills its buffer without a terminator.
  std::wstring wide = platform::Utf8ToWide(std::string(head.name, strnlen(head.name, sizeof head.name)));
  if (wide.size() > 32) wide.resize(32);
  char name[33] = {};
  xW2A_s(wide.c_str(), static_cast<int>(wide.size()), name, sizeof name);
  // A file with no usable name goes by its stem. m_strGpxNameInFile then gets the same text, so
  // this fallback does not count as a change and SaveHeadInfo does not write it.
  m_strGpxName = name[0] ? std::string(name) : m_strName;
  m_strGpxNameInFile = m_strGpxName;
  m_bHeadKnown = true;
  return 1;
}

// Updates the head inside an existing file; the what argument adds further CGpxFile flags, such as
// kReversePoints. The members go out as they stand, so callers make sure of the head first.
int CTrackProxy::SaveHeadInfo(const std::string& path, unsigned what) {
  std::vector<TckPt> none;
  GpxTrackData data(none);
  // The name is written only when it was changed here: a name read from
  // the file that code page 936 cannot hold would not survive the way back.
  if (m_strGpxName != m_strGpxNameInFile) {
    xA2U8(data.name, sizeof data.name, m_strGpxName.c_str(), 0);
    what |= CGpxFile::kUpdateName;
  }
  data.visible = m_iVisible;
  data.vacuated = m_iVacuated;
  data.color = IsTrackColor(m_uColor) ? m_uColor : 0;
  data.length = m_dLength;
  data.area = std::fabs(m_dArea);
  data.startTime = m_tStart;
  data.endTime = m_tEnd;
  CGpxFile file;
  if (!file.UpdateTrack(W(path), data, what | CGpxFile::kUpdateHead)) return 0;
  // Set only after success: if the update fails, the two names still differ and the next call
  // writes the name again.
  m_strGpxNameInFile = m_strGpxName;
  return 1;
}

bool CTrackProxy::EnsureHead() {
  if (m_bHeadKnown) return true;
  // What was set before the head was read stays: it is newer than the file.
  const std::string name = m_strGpxName;
  const int visible = m_iVisible;
  const uint32_t color = m_uColor;
  // Loading overwrites name, visibility and colour, hence the copies above. m_strGpxNameInFile
  // keeps the file's own name, so a restored name that differs is written by the next
  // SaveHeadInfo. After a failed read m_bHeadKnown stays false and the next getter tries again.
  if (!LoadTrackData()) return false;
  if (!name.empty()) m_strGpxName = name;
  if (visible != -1) m_iVisible = visible;
  if (color != 0) m_uColor = color;
  return true;
}

int CTrackProxy::SaveTrackData() {
  // A head never read would write its "unknown" values over the file's.
  if (m_strPath.empty() || !EnsureHead() || !SaveHeadInfo(m_strPath, 0)) return 0;
  m_tLastWrite = NowUtc();
  return 1;
}

bool CTrackProxy::EnsureTrack() {
  if (m_pTrack) return true;
  if (m_strPath.empty()) return false;
  std::unique_ptr<CTrack> track(new CTrack());
  // A file that cannot be read leaves nothing loaded, so the next call
  // reads it again.
  if (!track->Load(m_strPath)) return false;
  m_pTrack = std::move(track);
  return true;
}

CTrack* CTrackProxy::GetTrack() { return EnsureTrack() ? m_pTrack.get() : nullptr; }

// Drops the loaded track once the points are copied, which frees its memory; the next call loads
// the file again. Unsaved changes from SimplyTrack show up in out but are lost with the track.
void CTrackProxy::GetPtList(std::vector<TckPt>& out) {
  out.clear();
  if (!EnsureTrack()) return;
  m_pTrack->GetPtList(out);
  m_pTrack.reset();
}

void CTrackProxy::GetPtList(std::vector<TckPt>& out, std::vector<uint32_t>& segmentStarts) {
  out.clear();
  segmentStarts.clear();
  if (!EnsureTrack()) return;
  // Starts and points come from the same loaded track, so the indices fit the list.
  segmentStarts = m_pTrack->GetSegmentStarts();
  m_pTrack->GetPtList(out);
  m_pTrack.reset();
}

void CTrackProxy::GetKeyPtList(std::vector<TckPt>& out) {
  out.clear();
  if (!EnsureTrack()) return;
  m_pTrack->GetKeyPtList(out);
  m_pTrack.reset();
}

void CTrackProxy::SimplyTrack(int mode) {
  if (EnsureTrack()) m_pTrack->SimplifyPt(mode);
}

void CTrackProxy::Caculate() {
  if (!EnsureTrack()) return;
  m_pTrack->Calculate(1);
  m_tStart = m_pTrack->GetStartTime();
  m_tEnd = m_pTrack->GetEndTime();
  m_dLength = m_pTrack->GetLength();
  m_dArea = std::fabs(m_pTrack->GetArea());
  m_ulCount = m_pTrack->GetPtCount();
  m_pTrack.reset();
}

void CTrackProxy::DeleteTrack() { m_pTrack.reset(); }

void CTrackProxy::DestoryData() {
  if (!m_strPath.empty()) DeleteFile(W(m_strPath).c_str());
}

// Renames the file on disk and moves it into the current track folder. The name inside the GPX is
// not touched.
int CTrackProxy::SetTrkFileName(const char* name) {
  const std::string stem = MakeFileName(name ? name : "");
  if (stem.empty() || m_strPath.empty()) return 0;
  const std::wstring target = GpxPathIn(TrackFolder(), stem);
  if (target.empty()) return 0;
  // MoveFile refuses an existing target, so another track's file is never
  // replaced; the proxy keeps its old path when the move fails.
  if (!MoveFile(W(m_strPath).c_str(), target.c_str())) return 0;
  m_strPath = platform::WideToCp936(target);
  m_strName = stem;
  return 1;
}

// Fails when no track is loaded instead of loading one, since a fresh load would hold no changed
// points to write. Calculate comes first so that Save and TakeHeadOf both work from the current
// points.
int CTrackProxy::SaveTrackPtLst() {
  if (!m_pTrack || m_strPath.empty()) return 0;
  m_pTrack->Calculate(0);
  if (!m_pTrack->Save(m_strPath)) return 0;
  m_strGpxName = CutCp936(m_pTrack->ITrack::GetName(), 63);
  m_strGpxNameInFile = m_strGpxName;
  TakeHeadOf(*m_pTrack);
  m_tLastWrite = NowUtc();
  return 1;
}

int CTrackProxy::Save(const char* name) {
  const std::string stem = MakeFileName(name ? name : "");
  if (stem.empty() || !EnsureTrack()) return 0;
  const std::wstring folder = FileAbsolutPathW(g_strTrackSubFolder, 0);
  if (!EnsureFolder(folder)) return 0;
  m_strName = stem;
  // The name cannot be null here: null gives an empty stem, which has already returned 0.
  m_pTrack->SetName(name);
  return m_pTrack->Save(platform::WideToCp936(folder + L"\\" + W(stem) + L".gpx"));
}

int CTrackProxy::ReverseTrack(const char* newName, int del) {
  if (!EnsureTrack() || !EnsureHead()) return 0;
  // Taken out of the member so that the track outlives this proxy if ReplaceTrack destroys it. It
  // also leaves nothing loaded, so the next point access reads the file afresh.
  std::unique_ptr<CTrack> track = std::move(m_pTrack);
  track->Reverse();
  m_tStart = track->GetStartTime();
  m_tEnd = track->GetEndTime();
  if (newName && *newName && GetTrkFileName() != newName) {
    track->SetName(newName);
    CTrackMan* man = CTrackMan::Instance();
    // With del, this proxy is destroyed inside ReplaceTrack: nothing of it
    // is touched afterwards.
    return del ? man->ReplaceTrack(this, *track) : man->AddTrack(*track);
  }
  // In the own file only the segments and their points change order (and
  // the times of the head); everything else in it stays as it was.
  if (m_strPath.empty() || !SaveHeadInfo(m_strPath, CGpxFile::kReversePoints)) return 0;
  m_tLastWrite = NowUtc();
  return 1;
}

// Turns a name into a file stem. Forbidden and control characters, and high bytes that form no
// valid pair, become '_'; then outer spaces and dots are stripped. "a/b:c." gives "a_b_c", while
// "..." gives an empty stem, which callers must check for.
std::string CTrackProxy::MakeFileName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    // A double-byte character: its trail byte may equal '\' (0x5C) or '|'
    // (0x7C) and must stay with its lead byte.
    if (c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
      out += name[i];
      out += name[i + 1];
      ++i;
      continue;
    }
    bool bad = c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr || c >= 0x80;
    out += bad ? '_' : static_cast<char>(c);
  }
  size_t b = 0, e = out.size();
  while (b < e && (out[b] == ' ' || out[b] == '.')) ++b;
  while (e > b && (out[e - 1] == ' ' || out[e - 1] == '.')) --e;
  return out.substr(b, e - b);
}

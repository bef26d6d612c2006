// The live track and its recording log.  See CTrackEx.h for the file layout,
// the write order that makes an append crash-safe, and the invariants.
#include "CTrackEx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CTrackDebug.h"
#include "SaveReports.h"
#include "TrackHelpers.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

constexpr unsigned kDefaultCapacity = 10000;
constexpr size_t kHeaderSize = 4;  // first, count
const uint8_t kInvalidHeader[kHeaderSize] = {0xFF, 0xFF, 0xFF, 0xFF};
// Largest valid log: head, header and 10000 records.
constexpr uint64_t kMaxLogSize = kTrackHeadSize + kHeaderSize + kTckPtFileSize * kMaxRecordPoints;
// Times a point can have: 1970-01-01 to 9999-12-31 23:59:59 UTC.  Anything
// else is a damaged record (a time near INT64_MIN once overflowed the gaps).
constexpr int64_t kEarliestTime = 0;
constexpr int64_t kLatestTime = 253402300799;
// Differences between ".right" and the log closer than this are written as
// one patch.
constexpr size_t kPatchJoinGap = 64;

void (*g_appendStepHook)(int) = nullptr;

void Step(int step) {
  if (g_appendStepHook) g_appendStepHook(step);
}

bool PlausibleTime(int64_t t) { return t >= kEarliestTime && t <= kLatestTime; }

// A slice ends where the next point could not follow it (CTrack.h).
bool StartsSlice(const TckPt& before, const TckPt& next) {
  return StartsNewSegment(before.time, before.latitude, before.longitude, next.time, next.latitude, next.longitude);
}

// "临时航迹文件内容非法!保存错误文件,恢复原来文件." in code page 936.
const char kDamagedText[] =
    "\xC1\xD9\xCA\xB1\xBA\xBD\xBC\xA3\xCE\xC4\xBC\xFE\xC4\xDA\xC8\xDD\xB7\xC7\xB7\xA8\x21\xB1\xA3\xB4\xE6\xB4\xED"
    "\xCE\xF3\xCE\xC4\xBC\xFE\x2C\xBB\xD6\xB8\xB4\xD4\xAD\xC0\xB4\xCE\xC4\xBC\xFE\x2E";

bool SeekTo(HANDLE h, uint64_t off) {
  LONG high = static_cast<LONG>(off >> 32);
  SetLastError(0);
  const DWORD low = SetFilePointer(h, static_cast<LONG>(off & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool WriteAt(HANDLE h, uint64_t off, const void* data, size_t size) {
  if (!SeekTo(h, off)) return false;
  DWORD written = 0;
  return size == 0 || (WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size);
}

// Reads up to size bytes; returns the number read.
size_t ReadAt(HANDLE h, uint64_t off, void* data, size_t size) {
  if (!SeekTo(h, off)) return 0;
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(h, static_cast<uint8_t*>(data) + done, static_cast<DWORD>(size - done), &got, nullptr) || got == 0)
      break;
    done += got;
  }
  return done;
}

uint64_t SizeOf(HANDLE h) {
  DWORD high = 0;
  SetLastError(0);
  const DWORD low = GetFileSize(h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

HANDLE OpenLog(const std::wstring& path, DWORD disposition) {
  return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole file, at most limit bytes; false when it is missing, larger or
// unreadable.
bool ReadWhole(HANDLE h, uint64_t limit, std::vector<uint8_t>& out) {
  const uint64_t size = SizeOf(h);
  if (size > limit) return false;
  out.resize(static_cast<size_t>(size));
  return ReadAt(h, 0, out.data(), out.size()) == out.size();
}

// The byte runs of `to` that differ from `from` (or lie beyond its end).
template <typename Patch>
std::vector<Patch> Difference(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
  std::vector<Patch> out;
  auto differs = [&](size_t i) { return i >= from.size() || from[i] != to[i]; };
  for (size_t i = 0; i < to.size();) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    size_t last = i;
    for (size_t j = i + 1; j < to.size() && j - last <= kPatchJoinGap; ++j)
      if (differs(j)) last = j;
    out.push_back(Patch{i, std::vector<uint8_t>(to.begin() + i, to.begin() + last + 1)});
    i = last + 1;
  }
  return out;
}

}  // namespace

CTrackEx::CTrackEx() : CTrackEx(kDefaultCapacity) {}

CTrackEx::CTrackEx(unsigned short capacity) : m_hFile(INVALID_HANDLE_VALUE), m_usCapacity(capacity) {}

CTrackEx::~CTrackEx() {
  CloseFile();
  DeleteSlices();
}

// ---- statistics over the slices ------------------------------------------

int64_t CTrackEx::GetStartTime() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int64_t first = 0;
  for (CTrack* s : m_slices) {
    const int64_t t = s->GetStartTime();
    if (t != 0 && (first == 0 || t < first)) first = t;
  }
  return first;
}

int64_t CTrackEx::GetEndTime() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int64_t last = 0;
  for (CTrack* s : m_slices) last = std::max(last, s->GetEndTime());
  return last;
}

double CTrackEx::GetLength() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  double sum = 0;
  for (CTrack* s : m_slices) sum += s->GetLength();
  return sum;
}

unsigned long CTrackEx::GetPtCount() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_uPointCount;
}

// ---- settings -------------------------------------------------------------

void CTrackEx::SetFilePathEx(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_strFileName = name ? name : "";
}

void CTrackEx::SetOverWrt(int overwrite) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_iOverWrite = overwrite;
}

std::wstring CTrackEx::LogPath() const { return FileAbsolutPathW(m_strFileName, 0); }

void CTrackEx::CloseFile() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_lHeadEnd = 0;
}

int CTrackEx::CloseEx() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_bOpenWanted = false;
  CloseFile();
  return 1;
}

// ---- opening --------------------------------------------------------------

int CTrackEx::CreateEmptyLog(const std::wstring& path) {
  m_hFile = OpenLog(path, CREATE_ALWAYS);
  m_lHeadEnd = 0;
  m_uFileFirst = m_uFileCount = 0;
  m_right = RightLag();
  return m_hFile != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CTrackEx::OpenDamaged(const std::wstring& path) {
  using platform::damaged::Action;
  CloseFile();
  CTrackDebug::LogTrack(kDamagedText, sizeof kDamagedText - 1);
  const std::wstring right = path + L".right";
  // Each damaged log keeps a copy of its own: a later damage never writes
  // over the points an earlier copy holds.
  const std::wstring aside = platform::damaged::AsideName(path, L".error");
  const bool kept = CopyFile(path.c_str(), aside.c_str(), TRUE) != FALSE;
  // The user is told once, with the outcome and the first copy (the log as
  // it was found); a ".right" that is damaged too is only kept.
  if (!m_iRestoreTried) m_strDamagedKept = kept ? aside : std::wstring();
  const bool restored = CopyFile(right.c_str(), path.c_str(), FALSE) != FALSE;
  if (!restored) {
    // Without a copy in ".error-…" the damaged log is the only holder of its
    // points: leave it for a later attempt.
    if (!kept) {
      m_iRestoreTried = 0;
      platform::damaged::Add(path, Action::NotUsed);
      return 0;
    }
    DeleteFile(right.c_str());
    return TellDamaged(path, Action::KeptNewEmpty, CreateEmptyLog(path));
  }
  if (!m_iRestoreTried) {
    m_iRestoreTried = 1;
    const int opened = OpenEx();
    // Still set: the restored copy opened without a second damage.
    if (m_iRestoreTried) return TellDamaged(path, Action::KeptRestored, opened);
    return opened;
  }
  DeleteFile(right.c_str());
  return TellDamaged(path, Action::KeptNewEmpty, CreateEmptyLog(path));
}

int CTrackEx::TellDamaged(const std::wstring& path, platform::damaged::Action action, int opened) {
  m_iRestoreTried = 0;
  platform::damaged::Add(path, m_strDamagedKept.empty() ? platform::damaged::Action::NotUsed : action,
                         m_strDamagedKept);
  return opened;
}

int CTrackEx::OpenEx() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_strFileName.empty()) return 0;
  m_bOpenWanted = true;
  CloseFile();
  m_right = RightLag();
  const std::wstring path = LogPath();
  HANDLE h = OpenLog(path, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) h = OpenLog(path, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return 0;
  m_hFile = h;
  const uint64_t size = SizeOf(h);
  if (size == 0) {
    m_uFileFirst = m_uFileCount = 0;
    NoteRightAgainst({});
    return 1;
  }

  uint8_t head[kTrackHeadSize];
  const size_t got = ReadAt(h, 0, head, sizeof head);
  long headEnd;
  if (HeadFlagMatches(head, got)) {
    headEnd = static_cast<long>(got);
    if (got == kTrackHeadSize) DecodeHead(head, got);
  } else {
    headEnd = static_cast<long>(std::min(got, kTrackFlagSize));
  }
  uint8_t header[kHeaderSize];
  if (ReadAt(h, headEnd, header, sizeof header) != sizeof header) return OpenDamaged(path);
  const unsigned first = tckpt::GetU16(header), count = tckpt::GetU16(header + 2);
  const unsigned limit = std::min<unsigned>(kMaxRecordPoints, m_usCapacity);
  const bool valid = first <= count && count <= limit && (first == 0 || count == m_usCapacity) &&
                     size == static_cast<uint64_t>(headEnd) + kHeaderSize + kTckPtFileSize * count;
  if (!valid) return OpenDamaged(path);

  std::vector<uint8_t> image;
  if (!ReadWhole(h, kMaxLogSize, image) || image.size() != size) return OpenDamaged(path);
  const uint8_t* records = image.data() + headEnd + kHeaderSize;
  for (unsigned i = 0; i < count; ++i)
    if (!PlausibleTime(static_cast<int64_t>(tckpt::GetU64(records + kTckPtFileSize * i + 24))))
      return OpenDamaged(path);
  m_lHeadEnd = headEnd;
  m_uFileFirst = first;
  m_uFileCount = count;
  LoadPtListInfo2(records, count, first);
  m_uPointCount = count;
  DoSlice();
  NoteRightAgainst(image);
  return 1;
}

void CTrackEx::NoteRightAgainst(const std::vector<uint8_t>& log) {
  m_right = RightLag();
  HANDLE h = CreateFile((LogPath() + L".right").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<uint8_t> right;
  const bool read = ReadWhole(h, kMaxLogSize, right);
  CloseHandle(h);
  if (!read) return;
  m_right.known = true;
  m_right.fromSize = right.size();
  m_right.toSize = log.size();
  m_right.patches = Difference<Patch>(right, log);
  // The log must be on disk before ".right" starts to change.
  if (!m_right.patches.empty() || right.size() != log.size()) FlushFileBuffers(m_hFile);
}

void CTrackEx::LoadPtListInfo2(const uint8_t* records, unsigned count, unsigned first) {
  m_ptList.clear();
  m_ptList.reserve(count);
  for (unsigned i = first; i < count; ++i) m_ptList.push_back(DecodeTckPt(records + kTckPtFileSize * i));
  for (unsigned i = 0; i < first && i < count; ++i) m_ptList.push_back(DecodeTckPt(records + kTckPtFileSize * i));
}

// ---- slices ---------------------------------------------------------------

void CTrackEx::DeleteSlices() {
  for (CTrack* s : m_slices) delete s;
  m_slices.clear();
  m_iSliceCount = 0;
}

void CTrackEx::InitData() {
  m_breaks.assign(m_ptList.size(), false);
  for (size_t i = 1; i < m_ptList.size(); ++i) m_breaks[i] = StartsSlice(m_ptList[i - 1], m_ptList[i]);
}

void CTrackEx::DoSlice() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  DeleteSlices();
  m_sliceStarts.clear();
  const size_t n = m_ptList.size();
  if (n > 0) {
    InitData();
    m_sliceStarts.push_back(0);
    for (size_t i = 1; i < n; ++i)
      if (m_breaks[i]) m_sliceStarts.push_back(static_cast<int>(i));
    m_sliceStarts.push_back(static_cast<int>(n));
    for (size_t s = 0; s + 1 < m_sliceStarts.size(); ++s) {
      CTrack* slice = new CTrack();
      for (int i = m_sliceStarts[s]; i < m_sliceStarts[s + 1]; ++i) slice->AppendPt(m_ptList[i], 0);
      slice->Calculate(1);
      m_slices.push_back(slice);
    }
  }
  m_iSliceCount = static_cast<int>(m_slices.size());
  m_ptList.clear();
}

int CTrackEx::GetSliceNum() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_iSliceCount;
}

const CTrack* CTrackEx::GetSliceTrace(int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index < 0 || index >= m_iSliceCount) return nullptr;
  return m_slices[index];
}

bool CTrackEx::CopySliceTrace(int index, CTrack& out) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index < 0 || index >= m_iSliceCount) return false;
  out = *m_slices[index];
  return true;
}

void CTrackEx::ClearSliceTrace(int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index < 0 || index >= m_iSliceCount) return;
  CTrack* s = m_slices[index];
  m_uPointCount -= std::min<unsigned>(m_uPointCount, s->GetPtCount());
  m_slices.erase(m_slices.begin() + index);
  delete s;
  m_iSliceCount -= 1;
}

void CTrackEx::ClearAllSliceTrace() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  DeleteSlices();
  m_uPointCount = 0;
}

void CTrackEx::AddPtLstToTrkLst(size_t added, const std::vector<TckPt>& pts, const TckPt* last, unsigned oldCount) {
  const unsigned cap = m_usCapacity;
  if (oldCount + added > cap && !m_iOverWrite) return;
  std::vector<size_t> starts;
  for (size_t i = 0; i < added; ++i) {
    bool breaks = false;
    if (i > 0)
      breaks = StartsSlice(pts[i - 1], pts[i]);
    else if (oldCount > 0 && last)
      breaks = StartsSlice(*last, pts[0]);
    if (breaks) starts.push_back(i);
  }
  starts.push_back(added);
  if (m_slices.empty()) m_slices.push_back(new CTrack());
  for (size_t i = 0; i < starts.front(); ++i) m_slices.back()->AppendPt(pts[i], 1);
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    CTrack* slice = new CTrack();
    for (size_t i = starts[s]; i < starts[s + 1]; ++i) slice->AppendPt(pts[i], 1);
    m_slices.push_back(slice);
  }
  if (oldCount + added > cap) {
    size_t drop = oldCount + added - cap;
    for (CTrack* s : m_slices) {
      if (drop == 0) break;
      const size_t take = std::min<size_t>(drop, s->GetPtCount());
      if (take > 0 && s->DeletePoint(0, static_cast<int>(take) - 1)) drop -= take;
    }
    size_t kept = 0;
    for (CTrack* s : m_slices) {
      if (s->GetPtCount() == 0)
        delete s;
      else
        m_slices[kept++] = s;
    }
    m_slices.resize(kept);
  }
  m_iSliceCount = static_cast<int>(m_slices.size());
  m_uPointCount = static_cast<unsigned>(std::min<size_t>(m_uPointCount + added, cap));
}

// ---- writing --------------------------------------------------------------

void CTrackEx::SavePtListInfo2(std::vector<uint8_t>& image) {
  m_uPointCount = std::min<unsigned>(m_uPointCount, m_usCapacity);
  const size_t at = image.size();
  image.resize(at + kHeaderSize + kTckPtFileSize * m_uPointCount, 0);
  tckpt::PutU16(image.data() + at, 0);
  tckpt::PutU16(image.data() + at + 2, static_cast<uint16_t>(m_uPointCount));
  size_t k = 0;
  for (CTrack* s : m_slices) {
    for (const TckPt& p : s->GetPtList()) {
      if (k == m_uPointCount) return;
      EncodeTckPt(p, image.data() + at + kHeaderSize + kTckPtFileSize * k++);
    }
  }
}

void CTrackEx::AidSaveFile(std::vector<uint8_t>& image) {
  image.assign(kTrackHeadSize, 0);
  EncodeHead(image.data());
  SavePtListInfo2(image);
}

int CTrackEx::SaveSliceData() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_strFileName.empty()) return 0;
  CloseFile();
  std::vector<uint8_t> image;
  AidSaveFile(image);
  const std::wstring path = LogPath();
  if (!platform::ReplaceFileAtomically(path, image.data(), image.size())) {
    savereports::Report(path, platform::damaged::Action::NotWritten);
    // The replace left the old log whole (a full card): it is opened again
    // and read back, so the recording goes on and no slice reads as cleared
    // while the file still holds it.
    DeleteSlices();
    m_uPointCount = 0;
    OpenEx();
    return 0;
  }
  savereports::Saved(path);
  m_hFile = OpenLog(path, OPEN_EXISTING);
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;
  m_lHeadEnd = static_cast<long>(kTrackHeadSize);
  m_uFileFirst = 0;
  m_uFileCount = m_uPointCount;
  m_right = RightLag();  // ".right" is copied whole at the next append
  return 1;
}

void CTrackEx::SetAppendStepHook(void (*hook)(int step)) { g_appendStepHook = hook; }

bool CTrackEx::CopyLogToRight() {
  std::vector<uint8_t> log;
  return ReadWhole(m_hFile, kMaxLogSize, log) &&
         platform::ReplaceFileAtomically(LogPath() + L".right", log.data(), log.size());
}

bool CTrackEx::SyncRight() {
  if (m_right.known) {
    HANDLE h = CreateFile((LogPath() + L".right").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // A ".right" of another size is not the one these patches belong to.
      bool ok = SizeOf(h) == m_right.fromSize;
      bool dirty = false;
      uint64_t end = m_right.fromSize;
      for (const Patch& p : m_right.patches) {
        ok = ok && WriteAt(h, p.offset, p.bytes.data(), p.bytes.size());
        end = std::max<uint64_t>(end, p.offset + p.bytes.size());
        dirty = true;
      }
      if (ok && end != m_right.toSize) {
        ok = SeekTo(h, m_right.toSize) && SetEndOfFile(h);
        dirty = true;
      }
      if (ok) Step(kRightWritten);
      ok = ok && (!dirty || FlushFileBuffers(h));
      CloseHandle(h);
      if (ok) {
        m_right.fromSize = m_right.toSize;
        m_right.patches.clear();
        Step(kRightSynced);
        return true;
      }
    }
  }
  m_right = RightLag();
  if (!CopyLogToRight()) return false;
  m_right.known = true;
  m_right.fromSize = m_right.toSize = SizeOf(m_hFile);
  Step(kRightWritten);
  Step(kRightSynced);
  return true;
}

void CTrackEx::RollBack(const std::vector<Patch>& undo, uint64_t oldSize, long headEnd) {
  // The records, the size, and the old header last (it was the marker).
  bool ok = true;
  for (size_t i = 0; i + 1 < undo.size(); ++i)
    ok = ok && WriteAt(m_hFile, undo[i].offset, undo[i].bytes.data(), undo[i].bytes.size());
  ok = ok && SeekTo(m_hFile, oldSize) && SetEndOfFile(m_hFile);
  if (!undo.empty()) {
    const Patch& header = undo.back();
    ok = ok && WriteAt(m_hFile, header.offset, header.bytes.data(), header.bytes.size());
  }
  if (ok && FlushFileBuffers(m_hFile)) {
    m_lHeadEnd = headEnd;
    return;
  }
  CloseFile();
}

int CTrackEx::AppendFailed() {
  if (!m_bAppendFailTold) {
    m_bAppendFailTold = true;
    savereports::Report(LogPath(), platform::damaged::Action::NotWritten);
  }
  return 0;
}

int CTrackEx::AppendEx(const std::vector<TckPt>& input) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_hFile == INVALID_HANDLE_VALUE) {
    // Closed by a write that failed (or never opened, the card full at
    // start-up): opened again, and read back, as soon as it can be.
    if (!m_bOpenWanted) return 0;
    if (OpenEx() != 1 || m_hFile == INVALID_HANDLE_VALUE) return AppendFailed();
  }
  // Step (a): ".right" becomes the log as it stands, before any byte of the
  // log changes; also for a batch that is then refused.
  if (!SyncRight()) return AppendFailed();

  const unsigned cap = m_usCapacity;
  if (input.empty() || input.size() >= cap) return 0;
  // A point whose time no fix can have would make the whole log read as
  // damaged at the next start: it is not stored.
  std::vector<TckPt> pts;
  pts.reserve(input.size());
  for (const TckPt& p : input)
    if (PlausibleTime(p.time)) pts.push_back(p);
  const size_t n = pts.size();
  if (n == 0) return 0;

  const long oldHeadEnd = m_lHeadEnd;
  const uint64_t oldSize =
      oldHeadEnd == 0 ? 0 : static_cast<uint64_t>(oldHeadEnd) + kHeaderSize + kTckPtFileSize * m_uFileCount;
  // The writes of this append in order (the 0xFFFF marker aside); ".right"
  // gets the same ones at the next append.
  std::vector<Patch> writes;
  long headEnd = oldHeadEnd;
  unsigned f = m_uFileFirst, k = m_uFileCount;
  if (headEnd == 0) {
    std::vector<uint8_t> image;
    AidSaveFile(image);
    headEnd = static_cast<long>(kTrackHeadSize);
    f = 0;
    k = tckpt::GetU16(image.data() + headEnd + 2);
    writes.push_back(Patch{0, std::move(image)});
  }
  // A full log without overwrite stores nothing: that is a failure.
  if (!m_iOverWrite && k >= cap) return 0;

  TckPt last;
  const bool haveLast = m_uPointCount != 0 && !m_slices.empty() && m_slices.back()->GetPtCount() > 0;
  if (haveLast) last = m_slices.back()->GetPtList().back();

  struct Run {
    unsigned record;
    size_t from, count;
  };
  std::vector<Run> runs;
  unsigned newFirst, newCount;
  size_t added;
  if (f == 0 && k + n <= cap) {
    newFirst = 0;
    newCount = static_cast<unsigned>(k + n);
    runs.push_back({k, 0, n});
    added = n;
  } else if (f == 0) {
    const size_t r = cap - k;
    newFirst = m_iOverWrite ? static_cast<unsigned>(k + n - cap) : 0;
    newCount = cap;
    runs.push_back({k, 0, r});
    if (m_iOverWrite) runs.push_back({0, r, n - r});
    added = m_iOverWrite ? n : r;
  } else if (f + n < cap) {
    newFirst = static_cast<unsigned>(f + n);
    newCount = cap;
    runs.push_back({f, 0, n});
    added = n;
  } else {
    const size_t r = cap - f;
    newFirst = static_cast<unsigned>(f + n - cap);
    newCount = cap;
    runs.push_back({f, 0, r});
    runs.push_back({0, r, n - r});
    added = n;
  }

  const uint64_t recordBase = static_cast<uint64_t>(headEnd) + kHeaderSize;
  const size_t firstRun = writes.size();
  for (const Run& run : runs) {
    if (run.count == 0) continue;
    Patch p{recordBase + kTckPtFileSize * run.record, std::vector<uint8_t>(kTckPtFileSize * run.count)};
    for (size_t i = 0; i < run.count; ++i) EncodeTckPt(pts[run.from + i], p.bytes.data() + kTckPtFileSize * i);
    writes.push_back(std::move(p));
  }
  const size_t headerAt = writes.size();
  writes.push_back(Patch{static_cast<uint64_t>(headEnd), std::vector<uint8_t>(kHeaderSize)});
  tckpt::PutU16(writes.back().bytes.data(), static_cast<uint16_t>(newFirst));
  tckpt::PutU16(writes.back().bytes.data() + 2, static_cast<uint16_t>(newCount));

  // The bytes these writes overwrite (ring records, then the header), to put
  // back if a write fails.
  std::vector<Patch> undo;
  for (size_t w = firstRun; w < headerAt; ++w) {
    const Patch& p = writes[w];
    if (p.offset >= oldSize) continue;
    const size_t len = static_cast<size_t>(std::min<uint64_t>(p.bytes.size(), oldSize - p.offset));
    Patch old{p.offset, std::vector<uint8_t>(len)};
    if (ReadAt(m_hFile, old.offset, old.bytes.data(), len) != len) return AppendFailed();
    undo.push_back(std::move(old));
  }
  if (oldSize > 0) {
    undo.push_back(Patch{static_cast<uint64_t>(headEnd), std::vector<uint8_t>(kHeaderSize)});
    tckpt::PutU16(undo.back().bytes.data(), static_cast<uint16_t>(m_uFileFirst));
    tckpt::PutU16(undo.back().bytes.data() + 2, static_cast<uint16_t>(m_uFileCount));
  }

  // Step (b): the log.  Until the real header is written its count word is
  // 0xFFFF, so a log cut short in between reads as damaged.
  bool ok = firstRun == 0 || WriteAt(m_hFile, 0, writes[0].bytes.data(), writes[0].bytes.size());
  ok = ok && WriteAt(m_hFile, headEnd, kInvalidHeader, sizeof kInvalidHeader);
  if (ok) Step(kMarkerWritten);
  for (size_t w = firstRun; ok && w < headerAt; ++w) {
    ok = WriteAt(m_hFile, writes[w].offset, writes[w].bytes.data(), writes[w].bytes.size());
    if (ok) Step(kRecordsWritten);
  }
  ok = ok && WriteAt(m_hFile, headEnd, writes[headerAt].bytes.data(), kHeaderSize);
  if (ok) Step(kHeaderWritten);
  ok = ok && FlushFileBuffers(m_hFile);
  if (!ok) {
    RollBack(undo, oldSize, oldHeadEnd);
    return AppendFailed();
  }
  Step(kLogSynced);
  if (m_bAppendFailTold) {
    m_bAppendFailTold = false;
    savereports::Saved(LogPath());  // a later failure is news again
  }

  m_lHeadEnd = headEnd;
  m_uFileFirst = newFirst;
  m_uFileCount = newCount;
  m_right.fromSize = oldSize;
  m_right.toSize = recordBase + kTckPtFileSize * newCount;
  m_right.patches = std::move(writes);
  if (added > 0) AddPtLstToTrkLst(added, pts, haveLast ? &last : nullptr, k);
  return 1;
}

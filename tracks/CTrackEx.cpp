// The live track and its recording log.  See CTrackEx.h for the file layout,
// the write order that makes an append crash-safe, and the invariants.
#include "CTrackEx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CTrackDebug.h"
#include "TrackHelpers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

constexpr unsigned kDefaultCapacity = 10000;
constexpr size_t kHeaderSize = 4;  // first, count
const uint8_t kInvalidHeader[kHeaderSize] = {0xFF, 0xFF, 0xFF, 0xFF};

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
  return m_slices.empty() ? 0 : m_slices.front()->GetStartTime();
}

int64_t CTrackEx::GetEndTime() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_slices.empty() ? 0 : m_slices.back()->GetEndTime();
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
  CloseFile();
  return 1;
}

// ---- opening --------------------------------------------------------------

int CTrackEx::CreateEmptyLog(const std::wstring& path) {
  m_hFile = OpenLog(path, CREATE_ALWAYS);
  m_lHeadEnd = 0;
  return m_hFile != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CTrackEx::OpenDamaged(const std::wstring& path) {
  CloseFile();
  CTrackDebug::LogTrack(kDamagedText, sizeof kDamagedText - 1);
  const std::wstring right = path + L".right";
  const bool kept = CopyFile(path.c_str(), (path + L".error").c_str(), FALSE) != FALSE;
  const bool restored = CopyFile(right.c_str(), path.c_str(), FALSE) != FALSE;
  if (!restored) {
    // Without a copy in ".error" the damaged log is the only holder of its
    // points: leave it for a later attempt.
    if (!kept) return 0;
    DeleteFile(right.c_str());
    return CreateEmptyLog(path);
  }
  if (!m_iRestoreTried) {
    m_iRestoreTried = 1;
    return OpenEx();
  }
  m_iRestoreTried = 0;
  DeleteFile(right.c_str());
  return CreateEmptyLog(path);
}

int CTrackEx::OpenEx() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_strFileName.empty()) return 0;
  CloseFile();
  const std::wstring path = LogPath();
  HANDLE h = OpenLog(path, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) h = OpenLog(path, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return 0;
  m_hFile = h;
  const uint64_t size = SizeOf(h);
  if (size == 0) return 1;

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

  std::vector<uint8_t> records(kTckPtFileSize * count);
  if (ReadAt(h, headEnd + kHeaderSize, records.data(), records.size()) != records.size()) return OpenDamaged(path);
  m_lHeadEnd = headEnd;
  LoadPtListInfo2(records.data(), count, first);
  m_uPointCount = count;
  DoSlice();
  return 1;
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
  m_gaps.assign(m_ptList.size(), 0.0);
  for (size_t i = 1; i < m_ptList.size(); ++i)
    m_gaps[i] = std::fabs(static_cast<double>(m_ptList[i].time - m_ptList[i - 1].time));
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
      if (m_gaps[i] >= s_iDiffTime) m_sliceStarts.push_back(static_cast<int>(i));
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
    double gap = 0;
    if (i > 0)
      gap = std::fabs(static_cast<double>(pts[i].time - pts[i - 1].time));
    else if (oldCount > 0 && last)
      gap = std::fabs(static_cast<double>(pts[0].time - last->time));
    if (gap >= s_iDiffTime) starts.push_back(i);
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
    for (size_t i = m_slices.size(); i-- > 0;) {
      if (m_slices[i]->GetPtCount() == 0) {
        delete m_slices[i];
        m_slices.erase(m_slices.begin() + i);
      }
    }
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
  if (!platform::ReplaceFileAtomically(path, image.data(), image.size())) return 0;
  m_hFile = OpenLog(path, OPEN_EXISTING);
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;
  m_lHeadEnd = static_cast<long>(kTrackHeadSize);
  return 1;
}

void CTrackEx::RollBack(const std::vector<uint8_t>& journal, long headEnd) {
  if (WriteAt(m_hFile, 0, journal.data(), journal.size()) && SeekTo(m_hFile, journal.size()) &&
      SetEndOfFile(m_hFile) && FlushFileBuffers(m_hFile)) {
    m_lHeadEnd = headEnd;
    return;
  }
  CloseFile();
}

int CTrackEx::AppendEx(const std::vector<TckPt>& pts) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;

  // The journal: the log as it stands, kept whole in ".right" before any
  // byte of the log changes.
  std::vector<uint8_t> journal(static_cast<size_t>(SizeOf(m_hFile)));
  if (ReadAt(m_hFile, 0, journal.data(), journal.size()) != journal.size()) return 0;
  if (!platform::ReplaceFileAtomically(LogPath() + L".right", journal.data(), journal.size())) return 0;

  const size_t n = pts.size();
  const unsigned cap = m_usCapacity;
  if (n == 0 || n >= cap) return 0;

  const long oldHeadEnd = m_lHeadEnd;
  if (m_lHeadEnd == 0) {
    std::vector<uint8_t> image;
    AidSaveFile(image);
    if (!WriteAt(m_hFile, 0, image.data(), image.size()) || !SeekTo(m_hFile, image.size()) ||
        !SetEndOfFile(m_hFile) || !FlushFileBuffers(m_hFile)) {
      RollBack(journal, oldHeadEnd);
      return 0;
    }
    m_lHeadEnd = static_cast<long>(kTrackHeadSize);
  }

  uint8_t header[kHeaderSize];
  if (ReadAt(m_hFile, m_lHeadEnd, header, sizeof header) != sizeof header) {
    RollBack(journal, oldHeadEnd);
    return 0;
  }
  const unsigned f = tckpt::GetU16(header), k = tckpt::GetU16(header + 2);
  // A full log without overwrite stores nothing: that is a failure.
  if (!m_iOverWrite && k >= cap) {
    if (oldHeadEnd == 0) RollBack(journal, oldHeadEnd);
    return 0;
  }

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

  const uint64_t recordBase = static_cast<uint64_t>(m_lHeadEnd) + kHeaderSize;
  bool ok = WriteAt(m_hFile, m_lHeadEnd, kInvalidHeader, sizeof kInvalidHeader) && FlushFileBuffers(m_hFile);
  for (const Run& run : runs) {
    if (!ok || run.count == 0) continue;
    std::vector<uint8_t> block(kTckPtFileSize * run.count);
    for (size_t i = 0; i < run.count; ++i) EncodeTckPt(pts[run.from + i], block.data() + kTckPtFileSize * i);
    ok = WriteAt(m_hFile, recordBase + kTckPtFileSize * run.record, block.data(), block.size());
  }
  ok = ok && FlushFileBuffers(m_hFile);
  uint8_t newHeader[kHeaderSize];
  tckpt::PutU16(newHeader, static_cast<uint16_t>(newFirst));
  tckpt::PutU16(newHeader + 2, static_cast<uint16_t>(newCount));
  ok = ok && WriteAt(m_hFile, m_lHeadEnd, newHeader, sizeof newHeader) && FlushFileBuffers(m_hFile);
  if (!ok) {
    RollBack(journal, oldHeadEnd);
    return 0;
  }
  if (added > 0) AddPtLstToTrkLst(added, pts, haveLast ? &last : nullptr, k);
  return 1;
}

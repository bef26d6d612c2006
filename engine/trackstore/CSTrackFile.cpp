/*
 * CSTrackFile.cpp — the ".trk" file store (see sde/CSTrackFile.h).
 */
#include "sde/CSTrackFile.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/Files.h"
#include "sde/CVlFile.h"
#include "sde/EngineUtil.h"
#include "sde/MFileSys.h"

namespace {

// A file is the 16 magic bytes, one tagSTrackInfo and then the point records, all as raw memory
// images. A change to the size or layout of either struct therefore changes the file format.
const unsigned long kHeaderEnd = 16 + sizeof(tagSTrackInfo);  // first point record
const int kWritePathMax = 259;                                 // multibyte bytes, without NUL
const int kReadPathMax = 511;

/* The code page 936 form of a wide path, no longer than limit bytes; empty
 * when the path is null, empty, too long or has a unit the code page
 * lacks. */
std::string Multibyte(const wchar_t* path, int limit) {
  if (!path || !*path) return std::string();
  const size_t units = std::wcslen(path);
  if (units > static_cast<size_t>(limit)) return std::string();  // every unit takes >= 1 byte
  // A unit takes at most two bytes here. The conversion must report every unit and the terminating
  // zero: a path of 10 units gets 21 bytes and must return 11, or it is refused.
  std::string out(2 * units + 1, '\0');
  const int consumed = sde::UnicodeToChar(path, &out[0], static_cast<int>(out.size()));
  if (consumed != static_cast<int>(units) + 1) return std::string();
  out.resize(std::strlen(out.c_str()));
  if (out.size() > static_cast<size_t>(limit)) return std::string();
  return out;
}

/* Owns one engine-heap block. */
struct HeapBuffer {
  // A size of zero still asks for one byte, so a null data pointer means that the allocation
  // failed.
  explicit HeapBuffer(size_t size) : data(static_cast<unsigned char*>(EngineHeapAlloc(size ? size : 1))) {}
  ~HeapBuffer() { EngineHeapFree(data); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  unsigned char* data;
};

}  // namespace

const unsigned char CSTrackFile::kMagic[16] = {'Q', 'E', 'L', 'S', 'D', 'E', 'T', 'R',
                                                'A', 'C', 'K', 'F', 'I', 'L', 'E', 0};
CSTrackFile* CSTrackFile::s_instance = nullptr;

namespace sde {

// The name is cut to 63 units and its tail zeroed, so no old text is left behind it. The rest goes
// over as one block from visible to the end, so a new member is copied only if it is declared
// after visible.
void CopyTrackInfo(tagSTrackInfo* dst, const tagSTrackInfo* src) {
  if (!dst || !src || dst == src) return;
  std::memset(dst->name, 0, sizeof dst->name);
  for (int i = 0; i < 63 && src->name[i]; ++i) dst->name[i] = src->name[i];
  std::memcpy(&dst->visible, &src->visible, sizeof(tagSTrackInfo) - offsetof(tagSTrackInfo, visible));
}

// Copies as one block only what is declared before keyPointInfo, then up to 7 units of that text;
// a member added behind it would be missed.
void CopyTrackPoint(tagSTrackPoint* dst, const tagSTrackPoint* src) {
  if (!dst || !src || dst == src) return;
  std::memcpy(dst, src, offsetof(tagSTrackPoint, keyPointInfo));
  std::memset(dst->keyPointInfo, 0, sizeof dst->keyPointInfo);
  for (int i = 0; i < 7 && src->keyPointInfo[i]; ++i) dst->keyPointInfo[i] = src->keyPointInfo[i];
}

}  // namespace sde

// Created on first use. ReleaseInstance deletes the object, so a pointer must not be kept across
// that call.
CSTrackFile* CSTrackFile::GetInstance() {
  if (!s_instance) s_instance = new CSTrackFile();
  return s_instance;
}

void CSTrackFile::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

// An empty list gives the range 0 to -1, which SaveTrackExSeg takes as no points and writes as a
// header alone.
bool CSTrackFile::SaveTrack(const wchar_t* path, const tagSTrackInfo* info, const STrackPointList* points) {
  if (!points) return false;
  tagSTrackExSegPos all = {0, static_cast<int32_t>(points->size()) - 1};
  return SaveTrackExSeg(path, info, points, &all);
}

// Builds the whole file in memory and swaps it in at the end, so a failure on the way leaves the
// old file as it was.
bool CSTrackFile::SaveTrackExSeg(const wchar_t* path, const tagSTrackInfo* info, const STrackPointList* points,
                                 const tagSTrackExSegPos* range) {
  if (!info || !points || !range) return false;
  if (Multibyte(path, kWritePathMax).empty()) return false;
  size_t count = 0;
  if (range->last >= range->first) {
    // A range reaching outside the list would write whatever lies beyond it.
    if (range->first < 0 || static_cast<size_t>(range->last) >= points->size()) return false;
    // Both ends are included: 3 to 5 gives three records.
    count = static_cast<size_t>(range->last) - static_cast<size_t>(range->first) + 1;
  }
  const size_t size = kHeaderEnd + count * sizeof(tagSTrackPoint);
  HeapBuffer buffer(size);
  if (!buffer.data) return false;
  std::memcpy(buffer.data, kMagic, sizeof kMagic);
  tagSTrackInfo header = *info;
  // The count comes from the range, not from the caller's header, which may describe the whole
  // track.
  header.trackPointCount = static_cast<uint32_t>(count);
  std::memcpy(buffer.data + 16, &header, sizeof header);
  unsigned char* out = buffer.data + kHeaderEnd;
  for (size_t i = 0; i < count; ++i, out += sizeof(tagSTrackPoint)) {
    const tagSTrackPoint* p = (*points)[static_cast<size_t>(range->first) + i];
    if (!p) return false;
    std::memcpy(out, p, sizeof *p);
  }
  return platform::ReplaceFileAtomically(path, buffer.data, size);
}

// Appends to points, so the caller empties the list first. info is written only on success. When
// memory or the file runs out midway, the points read so far are kept and the result is still
// true.
bool CSTrackFile::ReadTrackData(const wchar_t* path, tagSTrackInfo* info, STrackPointList* points,
                                bool createIfMissing) {
  if (!info || !points) return false;
  const std::string mb = Multibyte(path, kReadPathMax);
  if (mb.empty()) return false;
  // Both tests must fail before a file is created. One that exists but cannot be opened is thus
  // never replaced by an empty track.
  if (createIfMissing && !TrackExFileIsExist(mb.c_str()) && !sde::MFileExists(mb.c_str())) {
    // Creation goes through the write path, so it has the write limit.
    if (Multibyte(path, kWritePathMax).empty() || !CreateEmptyTrackExFile(path)) return false;
  }
  sde::CVlFile file;
  if (!file.Open(mb.c_str())) return false;
  const unsigned long length = file.GetFileLength();
  unsigned char magic[16];
  tagSTrackInfo header;
  if (length < kHeaderEnd || file.ReadFile(0, magic, sizeof magic) != sizeof magic ||
      std::memcmp(magic, kMagic, sizeof magic) != 0 || file.Read(&header, sizeof header) != sizeof header) {
    return false;
  }
  header.name[63] = 0;
  // Only whole records that are really there: neither a count claiming more
  // nor a trailing partial record is believed.
  const unsigned long present = (length - kHeaderEnd) / sizeof(tagSTrackPoint);
  // A header claiming 10 points over a file with room for two and a half records gives 2.
  const unsigned long wanted = header.trackPointCount < present ? header.trackPointCount : present;
  uint32_t appended = 0;
  points->reserve(wanted);  // one allocation, not one per 8 points
  for (unsigned long i = 0; i < wanted; ++i) {
    tagSTrackPoint* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    if (!p) break;
    // Reads go on from the cursor left behind the header, so the magic, the header and the points
    // must be read in this order.
    if (file.Read(p, sizeof *p) != sizeof *p || !points->push_back(p)) {
      EngineHeapFree(p);
      break;
    }
    ++appended;
  }
  header.trackPointCount = appended;
  *info = header;
  return true;
}

// Judged by whether the file is gone afterwards, so removing one that was never there counts as
// success.
bool CSTrackFile::RemoveTrack(const wchar_t* path) {
  const std::string mb = Multibyte(path, kWritePathMax);
  if (mb.empty()) return false;
  sde::MDeleteFile(mb.c_str());
  return !sde::MFileExists(mb.c_str());
}

bool CSTrackFile::CopyFileW(const char* source, const char* target) {
  if (!source || !target || !*target) return false;
  if (std::strlen(source) > static_cast<size_t>(kWritePathMax) || std::strlen(target) > static_cast<size_t>(kWritePathMax)) {
    return false;
  }
  wchar_t wideTarget[kWritePathMax + 1];
  const int converted = sde::CharToUnicode(target, wideTarget, kWritePathMax + 1);
  // A target the code page cannot carry both ways would land elsewhere.
  if (converted <= 0 || Multibyte(wideTarget, kWritePathMax) != target) return false;
  sde::CVlFile in;
  if (!in.Open(source)) return false;
  const unsigned long length = in.GetFileLength();
  HeapBuffer buffer(length + 1);
  if (!buffer.data || !in.SetCursorTo(0)) return false;
  if (length && in.Read(buffer.data, length) != length) return false;
  // Closed before the replacement, so that the source is not held open if both names mean the same
  // file.
  in.Close();
  return platform::ReplaceFileAtomically(wideTarget, buffer.data, length);
}

bool CSTrackFile::TrackExFileIsExist(const char* path) {
  sde::CVlFile file;
  return path && file.Open(path) != 0;
}

// The result is exactly kHeaderEnd bytes, the shortest file ReadTrackData accepts.
bool CSTrackFile::CreateEmptyTrackExFile(const wchar_t* path) {
  unsigned char bytes[kHeaderEnd];
  std::memcpy(bytes, kMagic, sizeof kMagic);
  const tagSTrackInfo header;
  std::memcpy(bytes + 16, &header, sizeof header);
  return platform::ReplaceFileAtomically(path, bytes, sizeof bytes);
}

/*
 * CSTrackEx.cpp — the recording track (see sde/CSTrackEx.h).
 */
#include "sde/CSTrackEx.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "platform/Files.h"
#include "sde/EngineUtil.h"
#include "sde/MFileSys.h"
#include "trackstore/PointHolderTrack.h"

namespace {

// One value for the whole process, not one per track. Save and WriteArchive set it to 1 when fewer
// than two points are left to archive; their other failure returns do not set it.
int g_trackErrorCode = 0;

// Indexed by m_autoType, so the limit of 4 in SetTrackRecordAutoType must follow the number of
// rows. FiltTrackPoint asks for both columns: with row 2, a point 4 s and 3 m after the last kept
// one is dropped, because 3 m is under 5.0.
const struct {
  uint32_t seconds;
  double metres;
} kAutoTable[5] = {{1, 2.0}, {2, 3.0}, {3, 5.0}, {5, 10.0}, {10, 20.0}};

const double kArchiveTolerance = 5.5;  // metres

// Scales x and y by 100000 for CalcDist, the same scale SaveTrackPoint uses for AddLivePoint.
double Metres(const tagSTrackPoint* a, const tagSTrackPoint* b) {
  return sde::CalcDist(a->x * 100000, a->y * 100000, b->x * 100000, b->y * 100000);
}

// Widens unit by unit up to the terminating zero, since wchar_t may be wider than 16 bits.
// Surrogate pairs are not joined.
std::wstring Wide(const uint16_t* units) {
  std::wstring s;
  for (; *units; ++units) s += static_cast<wchar_t>(*units);
  return s;
}

}  // namespace

namespace sde {
void SetTrackErrorCode(int code) { g_trackErrorCode = code; }
int GetTrackErrorCode() { return g_trackErrorCode; }
}  // namespace sde

// A null root counts as an empty string. m_root is the track's own copy on the engine heap; if
// that allocation fails it stays null, and WriteArchive then uses an empty root.
CSTrackEx::CSTrackEx(const wchar_t* root) {
  const std::wstring r = root ? root : L"";
  const size_t n = r.size() + 1;
  m_root = static_cast<wchar_t*>(EngineHeapAlloc(n * sizeof(wchar_t)));
  if (m_root) std::wmemcpy(m_root, r.c_str(), n);
  SetFullPath((r + L"/Current/TrackPoint.dat").c_str());
}

CSTrackEx::~CSTrackEx() { EngineHeapFree(m_root); }

// The unsigned cast makes a negative value fail the same test as one above 2. A refused value
// leaves the old mode in force.
bool CSTrackEx::SetTrackRecordMode(tagSTrackRecordModeEnum mode) {
  if (static_cast<uint32_t>(mode) > 2) return false;
  m_mode = mode;
  return true;
}

// The largest interval, 359999 s, is 99 h 59 min 59 s.
bool CSTrackEx::SetTrackRecordTimeInterval(uint32_t seconds) {
  if (seconds > 359999) return false;
  m_timeInterval = seconds;
  return true;
}

bool CSTrackEx::SetTrackRecordDistInterval(uint32_t metres) {
  if (static_cast<float>(metres) > 9999999.0f) return false;
  m_distInterval = metres;
  return true;
}

bool CSTrackEx::SetTrackRecordAutoType(tagSTRACK_RECORD_MODE_AUTO_TYPE type) {
  if (static_cast<uint32_t>(type) > 4) return false;
  m_autoType = type;
  return true;
}

void CSTrackEx::SetAutoSaveMode(bool on, uint32_t value) {
  m_autoSave = on;
  if (m_autoSaveValue != 0) m_autoSaveValue = value;
}

void CSTrackEx::GetAutoSaveMode(bool& on, uint32_t& value) const {
  on = m_autoSave;
  if (!m_autoSave) value = m_autoSaveValue;
}

// The old points are unloaded first because ReadTrackData appends to the list it is given. A
// missing file is created empty, so a first start also succeeds. Segments are not stored in the
// file and have to be worked out again after each load.
bool CSTrackEx::LoadTrackData() {
  if (!m_path) return false;
  CSTrackFile* store = CSTrackFile::GetInstance();
  if (!store) return false;
  UnloadTrackData();
  if (!store->ReadTrackData(m_path, &m_info, &m_points, true)) return false;
  CalcTrackExSegment();
  m_loaded = true;
  return true;
}

// Copies the batch, lets FiltTrackPoint free what is too close to the last kept point, and hands
// the survivors to m_points. Returns true even when the filter drops the whole batch; false means
// the batch was not taken at all.
bool CSTrackEx::SaveTrackPoint(const tagSTrackPoint* points, int count) {
  if (!m_loaded || !m_recordOn || count <= 0 || !points) return false;
  if (GetTrackInfo()->trackPointCount >= kCapacity) {
    // A full track takes the batch only when it has just been archived and
    // emptied; otherwise the batch is refused.
    if (!AutoSaveTrack()) return false;
  }
  STrackPointList candidates;
  for (int i = 0; i < count; ++i) {
    auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    if (!p) break;
    sde::CopyTrackPoint(p, &points[i]);
    if (!candidates.push_back(p)) {
      EngineHeapFree(p);
      break;
    }
  }
  FiltTrackPoint(candidates, &m_points);
  size_t kept = 0;
  for (tagSTrackPoint* p : candidates) {
    if (!m_points.push_back(p)) {
      EngineHeapFree(p);
      continue;
    }
    ++kept;
    // m_unsaved holds copies by value, so its entries stay valid when the points in m_points are
    // freed.
    m_unsaved.push_back(*p);
    if (m_links) m_links->AddLivePoint(static_cast<int32_t>(p->x * 100000), static_cast<int32_t>(p->y * 100000));
  }
  if (kept > 0) {
    CalcTrackExSegment();
    if (m_unsaved.size() >= kWriteEvery) {
      // Must run before the capacity test below, which reads trackPointCount from m_info.
      CalcTrackInfo(kAllStatistics);
      if (UpdateToMemory()) m_unsaved.clear();  // kept for the next try when the write fails
      if (m_info.trackPointCount >= kCapacity) AutoSaveTrack();
    }
  }
  return true;
}

// Each candidate is measured against the last kept point, not against its direct neighbour, so
// slow movement adds up until it passes. With a distance interval of 10 m and points at 4, 8 and
// 12 m from the last stored one, only the third is kept. With nothing stored there is no reference
// and the batch passes whole.
void CSTrackEx::FiltTrackPoint(STrackPointList& candidates, const STrackPointList* stored) const {
  if (!stored || stored->empty()) return;
  const tagSTrackPoint* ref = stored->back();
  size_t w = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    tagSTrackPoint* c = candidates[i];
    bool keep;
    const uint32_t dt = c->time - ref->time;
    switch (m_mode) {
      case STRACK_RECORD_DIST:
        keep = Metres(c, ref) >= static_cast<double>(m_distInterval);
        break;
      case STRACK_RECORD_TIME:
        keep = dt >= m_timeInterval;
        break;
      default:
        keep = dt >= kAutoTable[m_autoType].seconds && Metres(c, ref) >= kAutoTable[m_autoType].metres;
        break;
    }
    if (keep) {
      // Kept pointers are packed to the front; w never runs ahead of i, so no unread candidate is
      // overwritten. The slots from w on are then popped, as their pointers were freed or moved
      // forward.
      candidates[w++] = c;
      ref = c;
    } else {
      EngineHeapFree(c);
    }
  }
  while (candidates.size() > w) candidates.pop_back();
}

// Returns true only when the full track was archived and emptied, which is what SaveTrackPoint
// relies on to go on adding. With auto save off, m_buffFull is told instead and the track stays
// full.
bool CSTrackEx::AutoSaveTrack() {
  if (GetTrackInfo()->trackPointCount < kCapacity) return false;
  if (!m_autoSave) {
    if (m_buffFull) m_buffFull();
    return false;
  }
  if (!Save(true)) return false;
  if (m_autoSaved) {
    char name[260];
    // Save has left the final file name here, including any "_2" suffix. The callback gets this
    // bare name, without the folder.
    const std::wstring wide = Wide(m_fileName);
    if (sde::UnicodeToChar(wide.c_str(), name, sizeof name) > 0) m_autoSaved(name);
  }
  return true;
}

void CSTrackEx::GetFileName(wchar_t* out, int length) {
  if (!out) return;
  for (int i = 0; i < length; ++i) out[i] = 0;
  sde::tagMTIME t{};
  sde::MGetLocalTime(&t);
  wchar_t name[32];
  std::swprintf(name, 32, L"%04d-%02d-%02d %02d%02d%02d.trk", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  // "2024-05-01 083009.trk" has 21 characters, so 22 takes in the terminating zero.
  std::wcsncpy(out, name, 22);
  std::memset(m_fileName, 0, sizeof m_fileName);
  for (int i = 0; name[i]; ++i) m_fileName[i] = static_cast<uint16_t>(name[i]);
}

// Archives the points a to b, both included, and puts the path of the new file in path. The points
// in m_points are not removed here; both Save methods do that only after this has succeeded.
bool CSTrackEx::WriteArchive(int a, int b, wchar_t* path, int pathLength) {
  sde::CPointHolderTrack archive;
  for (int i = a; i <= b; ++i) {
    if (!archive.Add(m_points[static_cast<size_t>(i)])) return false;
  }
  // Simplified from a copy: the recording track keeps every point.
  archive.TrackPointFilt(kArchiveTolerance);
  archive.CalcTrackInfo(kAllStatistics);
  // Checked after the simplification, which can leave fewer points than the range had.
  if (archive.Size() < 2) {
    sde::SetTrackErrorCode(1);
    return false;
  }
  const wchar_t* linked = m_links ? m_links->ArchiveFolder() : nullptr;
  const std::wstring folder = linked ? std::wstring(linked) : std::wstring(m_root ? m_root : L"") + L"/Achieve/";
  _wmkdir(folder.c_str());  // usually there already
  wchar_t name[32];
  GetFileName(name, 32);
  std::wstring stem(name, std::wcslen(name) - 4);
  std::wstring chosen;
  // Names have a resolution of one second: a second archive within the same
  // second gets "_2", "_3" … and never replaces the first.
  for (int k = 1; k < 1000 && chosen.empty(); ++k) {
    const std::wstring candidate = k == 1 ? stem : stem + L"_" + std::to_wstring(k);
    const std::wstring full = folder + candidate + L".trk";
    // Two bytes for each character plus the terminating zero, the same sizing as Multibyte in the
    // file store.
    std::string mb(2 * full.size() + 1, '\0');
    if (sde::UnicodeToChar(full.c_str(), &mb[0], static_cast<int>(mb.size())) < 0) return false;
    if (!sde::MFileExists(mb.c_str())) {
      chosen = candidate;
      std::memset(m_fileName, 0, sizeof m_fileName);
      const std::wstring file = candidate + L".trk";
      for (size_t i = 0; i < file.size() && i < 63; ++i) m_fileName[i] = static_cast<uint16_t>(file[i]);
    }
  }
  if (chosen.empty()) return false;
  const std::wstring full = folder + chosen + L".trk";
  if (static_cast<int>(full.size()) >= pathLength) return false;
  std::wcscpy(path, full.c_str());

  tagSTrackInfo& h = archive.Info();
  std::memset(h.name, 0, sizeof h.name);
  for (size_t i = 0; i < chosen.size() && i < 63; ++i) h.name[i] = static_cast<uint16_t>(chosen[i]);
  h.color = m_info.color;
  h.visible = 0;  // a new archive starts hidden
  h.userData1 = m_info.userData1;
  h.userData2 = m_info.userData2;
  CSTrackFile* store = CSTrackFile::GetInstance();
  return store && archive.SetFullPath(path) && archive.UpdateToMemory();
}

void CSTrackEx::Announce(const wchar_t* path) {
  if (m_links) m_links->AddToTrackList(path);
}

// The archive is written and announced before anything is removed, so a failed write leaves the
// recording intact.
bool CSTrackEx::Save(bool remove) {
  CalcTrackInfo(kAllStatistics);
  if (m_points.size() < 2) {
    sde::SetTrackErrorCode(1);
    return false;
  }
  wchar_t path[600];
  if (!WriteArchive(0, static_cast<int>(m_points.size()) - 1, path, 600)) return false;
  Announce(path);
  if (remove) {
    RemoveAll();
  } else {
    CalcTrackExSegment();
  }
  // Comes after Announce, when CSTrackManager has already put the new archive at the front of its
  // list.
  if (m_links && m_links->GpxConversionOn()) m_links->ExportSavedTrack0();
  return true;
}

bool CSTrackEx::Save(uint32_t firstSeg, uint32_t segCount, bool remove) {
  // The sum is made in 64 bits. In 32 bits, firstSeg 4294967295 with segCount 2 would wrap to 0
  // and pass the test.
  if (segCount == 0 || static_cast<uint64_t>(firstSeg) + segCount - 1 >= m_seg.count) return false;
  const int a = m_seg.segs[firstSeg].first;
  const int b = m_seg.segs[firstSeg + segCount - 1].last;
  if (a >= b) {
    sde::SetTrackErrorCode(1);
    return false;
  }
  wchar_t path[600];
  if (!WriteArchive(a, b, path, 600)) return false;
  Announce(path);
  if (remove) {
    RemovePartial(static_cast<int>(firstSeg), static_cast<int>(segCount));
  } else {
    CalcTrackExSegment();
  }
  if (m_links && m_links->GpxConversionOn()) m_links->ExportSavedTrack0();
  return true;
}

void CSTrackEx::SaveToTrackExFile() {
  CalcTrackInfo(kAllStatistics);
  UpdateToMemory();
  m_unsaved.clear();
}

// Writes the emptied track back to its file; otherwise the next LoadTrackData would bring the
// removed points back. The header is reset as well, not just the point count.
void CSTrackEx::RemoveAll() {
  m_info = tagSTrackInfo();
  UnloadTrackData();
  UpdateToMemory();
  CalcTrackExSegment();
}

bool CSTrackEx::RemovePartial(int firstSeg, int segCount) {
  if (firstSeg < 0 || segCount < 1 || static_cast<int64_t>(firstSeg) + segCount - 1 >= m_seg.count) return false;
  const int a = m_seg.segs[static_cast<size_t>(firstSeg)].first;
  const int b = m_seg.segs[static_cast<size_t>(firstSeg + segCount - 1)].last;
  const int n = static_cast<int>(m_points.size());
  if (!(a <= b && b < n)) return false;
  for (int i = a; i <= b; ++i) EngineHeapFree(m_points[static_cast<size_t>(i)]);
  const int removed = b - a + 1;
  // Closes the hole left by the freed points. With 10 points and 3 to 5 removed, 6 to 9 move to 3
  // to 6, and the three stale slots at the end are popped.
  for (int i = b + 1; i < n; ++i) m_points[static_cast<size_t>(i - removed)] = m_points[static_cast<size_t>(i)];
  for (int i = 0; i < removed; ++i) m_points.pop_back();
  CalcTrackInfo(kAllStatistics);
  UpdateToMemory();
  CalcTrackExSegment();
  return true;
}

// Cuts the points into runs wherever neighbours are at least kSegmentGap apart in time. With five
// points and such a gap between points 2 and 3, the segments are {0, 2} and {3, 4}. Any change to
// m_points must be followed by this call, since the segment methods index m_points through these
// positions.
void CSTrackEx::CalcTrackExSegment() {
  m_seg.segs.clear();
  m_seg.count = 0;
  const size_t n = m_points.size();
  if (n == 0) return;
  int32_t first = 0;
  for (size_t i = 1; i < n; ++i) {
    const uint32_t t0 = m_points[i - 1]->time, t1 = m_points[i]->time;
    // Times are unsigned, so the smaller is taken from the larger; a clock set back does not wrap
    // to a huge gap.
    if ((t1 > t0 ? t1 - t0 : t0 - t1) >= kSegmentGap) {
      m_seg.segs.push_back(tagSTrackExSegPos{first, static_cast<int32_t>(i) - 1});
      first = static_cast<int32_t>(i);
    }
  }
  m_seg.segs.push_back(tagSTrackExSegPos{first, static_cast<int32_t>(n) - 1});
  m_seg.count = static_cast<uint32_t>(m_seg.segs.size());
}

void CSTrackEx::GetTrackExSegInfo(tagSTrackExSegInfo& out) const {
  out.count = m_seg.count;
  out.segs = m_seg.segs;
}

int CSTrackEx::GetTrackExSegTrackPointBegID(uint32_t seg) const {
  return seg < m_seg.count ? m_seg.segs[seg].first : -1;
}

uint32_t CSTrackEx::GetTrackCountBetweenSeg(uint32_t firstSeg, uint32_t lastSeg) const {
  if (!(firstSeg <= lastSeg && lastSeg < m_seg.count)) return 0;
  return static_cast<uint32_t>(m_seg.segs[lastSeg].last - m_seg.segs[firstSeg].first + 1);
}

// The sum is cut to whole metres after each leg: two legs of 1.6 m give 1, then 2.
uint32_t CSTrackEx::GetTrackExSegLength(uint32_t seg) const {
  if (seg >= m_seg.count) return 0;
  uint32_t length = 0;
  for (int i = m_seg.segs[seg].first; i < m_seg.segs[seg].last; ++i) {
    length = static_cast<uint32_t>(length + Metres(m_points[static_cast<size_t>(i)], m_points[static_cast<size_t>(i + 1)]));
  }
  return length;
}

// Times are in UTC. The text is 19 + 3 + 19 = 41 characters, so out must hold 42 with the
// terminating zero.
bool CSTrackEx::GetTrackExSegName(uint32_t seg, wchar_t* out) const {
  if (!out || seg >= m_seg.count) return false;
  std::tm a{}, b{};
  const time_t ta = m_points[static_cast<size_t>(m_seg.segs[seg].first)]->time;
  const time_t tb = m_points[static_cast<size_t>(m_seg.segs[seg].last)]->time;
  gmtime_r(&ta, &a);
  gmtime_r(&tb, &b);
  char text[260];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d ~ %04d-%02d-%02d %02d:%02d:%02d", a.tm_year + 1900,
                a.tm_mon + 1, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec, b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                b.tm_hour, b.tm_min, b.tm_sec);
  return sde::CharToUnicode(text, out, 42) > 0;
}

// Counts in thousandths of kCapacity: a half-full track gives 500, and the result stops at 1000.
uint32_t CSTrackEx::GetSavedWayPointPercentage() const {
  const uint64_t p = static_cast<uint64_t>(m_points.size()) * 1000 / kCapacity;
  return static_cast<uint32_t>(p < 1000 ? p : 1000);
}

/*
 * CTrack.h — the in-memory track: an ordered point list with cached
 * statistics (length, signed enclosed area, start and end time), display
 * attributes, the binary track record, and the simplification operations.
 *
 * Callers: the recording log (slices are CTracks), the saved-track proxy, the
 * navigation library's track layers (built from slices, then simplified), the
 * track screens.  The GPX form (Save/Load with a path) lives with the GPX
 * track files.
 *
 * Units: degrees for positions, metres for lengths and altitudes, square
 * metres for areas, seconds since 1970 for times, metres per second for
 * speeds.  Distances are on a sphere of radius 6366.707 km (one nautical mile
 * per arc minute).  Names are code page 936.
 *
 * Binary track record (little-endian), written from offset 0 of a stream:
 *   0   32  flag "v-odadazu Trace H1.0", zero-padded
 *   32  32  name, first 32 bytes, zero-padded (no terminator at 32 bytes)
 *   64  4   visible flag (i32)          68  4  colour (u32)
 *   72  8   start time (i64)            80  8  end time (i64)
 *   88  8   length (f64, m)             96  8  |area| (f64, m²)
 *   104 4   point count n (u32, ≤ 10000; absent when the track has more)
 *   108 48n points (TckPt.h)
 *
 * Invariants:
 *   1. While the values-current flag is 1, the cached length, area, start and
 *      end time are those of the point list (to rounding).
 *   2. Every change of the point list either keeps them current (AppendPt
 *      with update, DeletePoint) or clears the flag.
 *   3. The area is signed: positive for a counter-clockwise outline.
 *   4. Segments: the points may fall into segments (runs recorded apart,
 *      as the slices of the recording log a "save all" joins); the length
 *      is the sum of the segments' lengths (no step joins two segments),
 *      the start time the first segment's earliest point time and the end
 *      time the last segment's latest.  The area is that of the outline
 *      of all points.  The binary record holds no segments.
 *
 * No lock: a track is used by one thread at a time (the recording log locks
 * around its slices).
 */
#ifndef TRACKS_CTRACK_H
#define TRACKS_CTRACK_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ITrack.h"
#include "TckPt.h"

// The 17 track colours (0x00BBGGRR).  Only these survive a GPX round trip.
constexpr int kTrackColorCount = 17;
extern const uint32_t trackColor[kTrackColorCount];

// Points a binary record may hold.
constexpr unsigned kMaxRecordPoints = 10000;
// Bytes of the binary record's head (flag to area).
constexpr size_t kTrackHeadSize = 104;
constexpr size_t kTrackFlagSize = 32;

// Spherical distance and initial bearing from (lat1, lon1) to (lat2, lon2),
// degrees.  distance: metres on the sphere above, accurate to rounding of the
// double formula (about 1e-9 relative).  bearing: degrees in [0, 360) from
// north, clockwise, plus offset; 0 (plus offset) when the points are closer
// than 1e-7 rad (0.64 m) or antipodal.
void GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, double offset, double& distance,
                         double& bearing);

// Limits within which two successive fixes or points belong to one
// segment: the receiver's time runs forward by less than kSegmentGapSeconds,
// and the step is one some vehicle could make in the time between (at most
// kMaxSegmentSpeed, counting at least one second).  A receiver whose time
// steps back (a fault, a replay's loop) or whose position leaps starts a
// new segment, never a line across the leap.
constexpr int64_t kSegmentGapSeconds = 1800;
constexpr double kMaxSegmentSpeed = 600.0;  // m/s
bool StartsNewSegment(int64_t prevTime, double prevLat, double prevLon, int64_t time, double lat, double lon);

class CTrack : public ITrack {
 public:
  CTrack();
  CTrack(const CTrack& other);
  // Copies the name (not the GPX name), length, area, colour, visible flag and
  // the points; the other members keep their values.
  CTrack& operator=(const CTrack& other);
  ~CTrack() override;

  // ITrack.  The statistics getters return the cached value, recomputing it
  // first when the values-current flag is 0 or the cached value is exactly 0.
  int64_t GetStartTime() override;
  int64_t GetEndTime() override;
  double GetLength() override;
  double GetArea() override;  // absolute value of the signed area
  unsigned long GetPtCount() override;
  void SetName(const char* name) override;  // also sets the GPX track name
  unsigned long GetColor() override;
  void SetColor(unsigned long color) override;
  int GetVisible() override;
  void SetVisible(int visible) override;
  void GetKeyPtList(std::vector<TckPt>& out) override;
  int Save(void* stream) override;
  int Load(void* stream) override;
  void Init() override;

  // GPX 1.0 track file of the given multibyte path; defined with the GPX
  // track files.  A string literal argument picks these, not the stream forms.
  [[nodiscard]] int Save(const std::string& path);
  int Load(const std::string& path);
  [[nodiscard]] int Save(const char* path) { return Save(std::string(path ? path : "")); }
  int Load(const char* path) { return Load(std::string(path ? path : "")); }
  // Points the last GPX Load left out for a missing or invalid position.
  unsigned long GetLoadDropped() const { return m_ulLoadDropped; }

  // Brings the cached values up to date (force != 0: recompute all).
  void Calculate(int force);

  // Appends a point.  update != 0: length and area follow incrementally in
  // constant time and the cached values stay current.
  void AppendPt(const TckPt& pt, int update);
  // Appends the other track's points to the last segment; the cached values
  // are no longer current.
  void AppendPt(const CTrack& other);
  // Appends the other track's points (and its segments) as a segment of
  // their own; the cached values are no longer current.
  void AppendSegment(const CTrack& other);
  // Where each segment after the first begins: ascending indexes into the
  // point list, each in (0, count).  Empty for a track of one segment.
  const std::vector<uint32_t>& GetSegmentStarts() const { return m_segStarts; }
  // Takes starts as the segment starts (those out of order or range are
  // left out); the cached values are no longer current.
  void SetSegmentStarts(const std::vector<uint32_t>& starts);
  // Removes point i, keeping the statistics current in constant time.
  // 0 when i is out of range.
  int DeletePoint(int i);
  // Removes points first … last inclusive, in time linear in the points and
  // segments; 0 without change for an invalid pair.
  int DeletePoint(int first, int last);
  void Reverse();
  void clear();
  const std::vector<TckPt>& GetPtList() const { return m_ptList; }
  // Moves the points into out (out's old content is dropped); the track is
  // left without points or segments, the cached values as they were.
  void GetPtList(std::vector<TckPt>& out);

  void SetVacuatedData(int v) { m_iVacuated = v; }
  int VacuatedData() const { return m_iVacuated; }
  void SetIsSaveSus(int v) { m_iIsSaveSus = v; }
  int IsSaveSus() const { return m_iIsSaveSus; }
  void SetEpurate(int v) { m_iEpurate = v; }
  int bEpurate() const { return m_iEpurate; }
  void SetID(int id) { m_iId = id; }
  int GetID() const { return m_iId; }
  int IsFreeSpaceCanStoreData() const { return 1; }

  static void SetPtValueToZero(TckPt& pt);
  static void SetDefaultColor(unsigned long color) { s_ulDefaultColor = color; }

  // Simplification (mode 0: a track assembled from recording slices; 1: a
  // saved track).  See CTrackSimplify.cpp.
  void SimplifyPt(int mode);
  void EpurateLst(std::vector<TckPt>& out, std::vector<TckPt>& in, int mode);
  void SimplifyPtLst(std::vector<TckPt>& out, std::vector<TckPt>& in);
  // Mean point of a run of n points: base + sum / n (time: integer division).
  static TckPt CalcuAvertPt(int n, const TckPt& sum, const TckPt& base);

  // The 104-byte head in file form, from the cached values as they stand.
  void EncodeHead(uint8_t* out) const;
  // Reads a head: 0 when fewer than 32 bytes are given or the flag differs
  // (nothing changes); 0 when the flag matches but fewer than 104 bytes are
  // given; else takes name, visible, colour, times, length, area and returns 1.
  int DecodeHead(const uint8_t* in, size_t size);
  // 1 when the first 32 bytes (up to the first zero) equal the flag text.
  static bool HeadFlagMatches(const uint8_t* in, size_t size);

  static unsigned long s_ulDefaultColor;
  static const std::string g_strTrackFlag;

 protected:
  [[nodiscard]] int SaveHeadInfo(FILE* f);
  int LoadHeadInfo(FILE* f);
  [[nodiscard]] int SavePtListInfo(FILE* f);
  int LoadPtListInfo(FILE* f);

  static double CalTwoPointLength(const TckPt& a, const TckPt& b);
  static double CalTwoPointChaChen(const TckPt& a, const TckPt& b);
  double AidCalLength() const;
  double AidCalArea() const;
  // Earliest point time of the first segment and latest of the last (0 for
  // none), points without time left out.
  void TimeRange(int64_t& first, int64_t& last) const;
  // The point index range [begin, end) of segment k (0 … starts' count).
  size_t SegmentBegin(size_t k) const { return k == 0 ? 0 : m_segStarts[k - 1]; }
  size_t SegmentEnd(size_t k) const { return k < m_segStarts.size() ? m_segStarts[k] : m_ptList.size(); }
  // Keeps the segment starts right after the count points from i on were
  // removed.
  void SegmentsAfterErase(size_t i, size_t count = 1);
  // Signed area after appending q to the current points.
  double CalArea(const TckPt& q) const;
  // Brings length and area up to date when the flag is 0, without virtual calls.
  void RefreshShape();

  int m_iIsSaveSus = 0;
  int m_iId = 0;
  std::vector<TckPt> m_ptList;
  std::vector<uint32_t> m_segStarts;
  int m_bValuesCurrent = 0;
  double m_dLength = 0;
  double m_dArea = 0;
  int64_t m_tStart = 0;
  int64_t m_tEnd = 0;
  unsigned long m_ulColor = 0;
  int m_iVacuated = 0;
  int m_iVisible = 1;
  int m_iEpurate = 1;
  unsigned long m_ulLoadDropped = 0;
};

#endif  // TRACKS_CTRACK_H

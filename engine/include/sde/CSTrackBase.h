/*
 * CSTrackBase.h — the abstract base of every engine track (recording, saved
 * and user tracks): its file path, its header and its point list, and
 * everything that works on the points alone — statistics, bounds,
 * coordinate export, time range, nearest point, key points and the two
 * simplifications.
 *
 * Units: point coordinates in degrees (double); rectangles and exported
 * points in whole 1e-5 degree, truncated toward zero; heights in metres
 * (float); times in UTC seconds; distances in metres.  Labels are UTF-16
 * units in the records, wide strings at the interface.
 *
 * Invariants:
 *  1. The list holds no null entry outside a running simplification.
 *  2. The header's trackPointCount equals the list size right after any
 *     statistics computation.
 *  3. The destructor frees the path and the list storage, not the points:
 *     an owner calls UnloadTrackData before deleting a track.
 *
 * Threads: none; one thread at a time per track.
 */
#ifndef SDE_CSTRACKBASE_H
#define SDE_CSTRACKBASE_H

#include <cstdint>

#include "sde/CSTrackFile.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/STrackTypes.h"
#include "sde/vector.h"

class CSTrackBase : public sde::CMHeapObject {
 public:
  /* Statistics selectors of CalcTrackInfo. */
  enum : uint16_t {
    kDist = 0x001,
    kArea = 0x002,
    kPointCount = 0x004,
    kDescendDist = 0x008,
    kAscendDist = 0x010,
    kMaxHeight = 0x020,
    kMinHeight = 0x040,
    kAverageDescendSpeed = 0x080,
    kAverageAscendSpeed = 0x100,
    kMaxDescendSpeed = 0x200,
    kMinAscendSpeed = 0x400,
    kAllStatistics = 0xFFFF,
  };

  CSTrackBase();
  virtual ~CSTrackBase();
  CSTrackBase(const CSTrackBase&) = delete;
  /* Deep copy: nothing when other has no path; else its path, header (with
   * statistics recomputed from its points) and copies of its points. */
  CSTrackBase& operator=(const CSTrackBase& other);

  virtual bool LoadTrackData() = 0;
  /* Frees every point and empties the list; the header stays. */
  virtual void UnloadTrackData();
  virtual void GetName(wchar_t* name) = 0;
  virtual bool SetName(const wchar_t* name) = 0;

  /* Replaces the path with a copy; false for null or out of memory. */
  bool SetFullPath(const wchar_t* path);
  const wchar_t* GetFullPath() const { return m_path; }
  /* Writes header and all points to the path; false without a path or when
   * the write fails. */
  bool UpdateToMemory();
  /* Recomputes every statistic and returns the header. */
  tagSTrackInfo* GetTrackInfo();
  /* Recomputes the statistics selected by flags (bits above 0x400 are
   * ignored).  Averages with no qualifying pair of points are 0. */
  bool CalcTrackInfo(uint16_t flags);
  STrackPointList* GetTrackPointOriginal() { return &m_points; }

  bool GetVisible() const { return m_info.visible != 0; }
  /* Stores the flag and rewrites the file (a write failure is ignored). */
  void SetVisible(bool visible);
  uint32_t GetColor() const { return m_info.color; }
  /* Stores a changed colour and rewrites the file. */
  void SetColor(uint32_t color);
  int32_t GetUserData1() const { return m_info.userData1; }
  void SetUserData1(int32_t v) { m_info.userData1 = v; }
  int32_t GetUserData2() const { return m_info.userData2; }
  void SetUserData2(int32_t v) { m_info.userData2 = v; }

  /* Bounds of count points from first, in 1e-5 degree; all zero for a
   * range outside the track. */
  void GetTrackBound(sde::ST_GEO_RECT& rect, int first, int count) const;
  /* Allocates (engine heap) and fills *out with the points first..last,
   * reversed on request; *out is freed first.  Nothing changes for a range
   * outside the track; on allocation failure *out is null and count 0. */
  void GetTrackPointCoordiante(int first, int last, sde::ST_GEO_PTXY** out, uint32_t& count, bool reverse) const;
  void GetTrackPointCoordiante(sde::ST_GEO_PTXY** out, uint32_t& count, bool reverse) const;
  /* Times of two points, ordered; false unless 2 <= n, 0 <= first <= last < n. */
  bool GetTrackRecordTime(int first, int last, uint32_t& start, uint32_t& end) const;

  /* Marks (id != 0, low 16 bits) or clears (id 0) the point nearest to
   * x, y (degrees, within about 100 m); the label, when given, is cut to 7
   * units.  False when no point is near. */
  bool SetKeyPoint(float x, float y, uint32_t id, const wchar_t* label);
  /* The same among key points only; id 0xFFFFFFFF keeps the identifier. */
  bool ReplaceKeyPoint(float x, float y, uint32_t id, const wchar_t* label);
  /* Clears the key points with that identifier (every key point for 0). */
  void RemoveKeyPoint(uint32_t id);
  /* Appends copies of the key points with that identifier (all for 0). */
  void GetKeyPointList(sde::vector<tagSTrackPoint>& list, uint32_t id) const;

  /* Douglas-Peucker simplification in place with a tolerance in metres
   * (>= 0.1); tracks under 10 points are kept.  The header is not
   * recomputed. */
  bool TrackPointFilt(double tolerance);

 protected:
  int GetClosestTP(float x, float y, bool keyPointsOnly) const;
  void DouglasPeucker(int first, int last, double tolerance2, sde::vector<int>& keep) const;
  /* Squared distance in square degrees from p to the infinite line through
   * a and b; to a itself when a and b coincide; 0 for a null argument. */
  static double DistPointToLine(const tagSTrackPoint* p, const tagSTrackPoint* a, const tagSTrackPoint* b);
  /* Merges runs of stationary points into their mean. */
  void RemoveRepeatPoint();

  wchar_t* m_path;
  tagSTrackInfo m_info;
  STrackPointList m_points;

 private:
  static void ComputeStatistics(const STrackPointList& points, tagSTrackInfo& info, uint16_t flags);
  bool MarkKeyPoint(int index, uint32_t id, const wchar_t* label, bool keepId);
};

#endif  // SDE_CSTRACKBASE_H

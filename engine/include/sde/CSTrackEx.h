/*
 * CSTrackEx.h — the engine's recording track: the one growing track fed
 * with positions while recording is on.  It thins incoming positions by a
 * record mode, cuts the track into segments at time gaps of 1800 s or more,
 * keeps its points in the working file "<root>/Current/TrackPoint.dat"
 * (rewritten every 60 kept points) and archives the track, or a run of its
 * segments, as "<archive folder>/YYYY-MM-DD hhmmss.trk".
 *
 * The track manager owns the one instance and is reached through
 * ITrackExLinks (the saved-track list, the GPX export of saved track 0, the
 * live line of the track display, the archive folder); without links an
 * archive is written to "<root>/Achieve/" and nobody is told.
 *
 * Units: as CSTrackBase; intervals in seconds and metres; capacity 10000
 * points.  Threads: none; callbacks run inside SaveTrackPoint on the
 * caller's thread.
 */
#ifndef SDE_CSTRACKEX_H
#define SDE_CSTRACKEX_H

#include <cstdint>

#include "sde/CSTrackBase.h"

namespace sde {
/* The process-wide track error code (1: too few points to archive). */
void SetTrackErrorCode(int code);
int GetTrackErrorCode();
}  // namespace sde

enum tagSTrackRecordModeEnum : int32_t { STRACK_RECORD_DIST = 0, STRACK_RECORD_TIME = 1, STRACK_RECORD_AUTO = 2 };
typedef int32_t tagSTRACK_RECORD_MODE_AUTO_TYPE;  // row 0..4 of the automatic table

struct tagSTrackExSegInfo {
  uint32_t count = 0;
  sde::vector<tagSTrackExSegPos> segs;
};

typedef void (*STrackAutoSavedCallback)(const char* fileName);  // code page 936
typedef void (*STrackBuffFullCallback)();

/* What the recording track tells the track manager and the display. */
class ITrackExLinks {
 public:
  virtual ~ITrackExLinks() = default;
  /* A new archive: put first in the saved-track list and load it. */
  virtual void AddToTrackList(const wchar_t* archivePath) = 0;
  /* Whether a new archive is also exported as GPX, and the export of saved
   * track 0. */
  virtual bool GpxConversionOn() = 0;
  virtual void ExportSavedTrack0() = 0;
  /* A recorded position for the live line, in 1e-5 degree. */
  virtual void AddLivePoint(int32_t x, int32_t y) = 0;
  /* The archive folder with its trailing separator; null for the default. */
  virtual const wchar_t* ArchiveFolder() = 0;
};

class CSTrackEx : public CSTrackBase {
 public:
  static const uint32_t kCapacity = 10000;
  static const uint32_t kWriteEvery = 60;
  static const uint32_t kSegmentGap = 1800;

  /* root: the track root (device path without trailing separator). */
  explicit CSTrackEx(const wchar_t* root);
  ~CSTrackEx() override;
  CSTrackEx& operator=(const CSTrackEx&) = delete;

  bool LoadTrackData() override;
  void GetName(wchar_t*) override {}
  bool SetName(const wchar_t*) override { return true; }

  void SetLinks(ITrackExLinks* links) { m_links = links; }

  void SetTrackRecordOnOff(bool on) { m_recordOn = on; }
  bool GetTrackRecordOnOff() const { return m_recordOn; }
  bool SetTrackRecordMode(tagSTrackRecordModeEnum mode);
  tagSTrackRecordModeEnum GetTrackRecordMode() const { return m_mode; }
  bool SetTrackRecordTimeInterval(uint32_t seconds);
  uint32_t GetTrackRecordTimeInterval() const { return m_timeInterval; }
  bool SetTrackRecordDistInterval(uint32_t metres);
  uint32_t GetTrackRecordDistInterval() const { return m_distInterval; }
  bool SetTrackRecordAutoType(tagSTRACK_RECORD_MODE_AUTO_TYPE type);
  tagSTRACK_RECORD_MODE_AUTO_TYPE GetTrackRecordAutoType() const { return m_autoType; }
  void SetAutoSaveMode(bool on, uint32_t value);
  void GetAutoSaveMode(bool& on, uint32_t& value) const;
  void SetTrackAutoSavedCallback(STrackAutoSavedCallback f) {
    if (f) m_autoSaved = f;
  }
  void SetTrackBuffFullCallback(STrackBuffFullCallback f) {
    if (f) m_buffFull = f;
  }

  /* Records a batch: thinned, appended, shown; the working file every 60
   * kept points.  False when not loaded or not recording, for an empty
   * batch, or when the track is full and could not be archived. */
  [[nodiscard]] bool SaveTrackPoint(const tagSTrackPoint* points, int count);
  /* Thins candidates in place against the last stored point by the record
   * mode; dropped candidates are freed. */
  void FiltTrackPoint(STrackPointList& candidates, const STrackPointList* stored) const;

  /* Archives the whole track (simplified, 5.5 m), emptying it on request.
   * False with error code 1 for fewer than 2 points; false when the write
   * fails (the recording track unchanged). */
  [[nodiscard]] bool Save(bool remove);
  /* Archives segments firstSeg..firstSeg+segCount-1 likewise. */
  [[nodiscard]] bool Save(uint32_t firstSeg, uint32_t segCount, bool remove);
  void SaveToTrackExFile();
  void RemoveAll();
  bool RemovePartial(int firstSeg, int segCount);

  uint32_t GetTrackExSegCount() const { return m_seg.count; }
  void GetTrackExSegInfo(tagSTrackExSegInfo& out) const;
  int GetTrackExSegTrackPointBegID(uint32_t seg) const;
  uint32_t GetTrackCountBetweenSeg(uint32_t firstSeg, uint32_t lastSeg) const;
  /* Whole metres along the segment. */
  uint32_t GetTrackExSegLength(uint32_t seg) const;
  /* "YYYY-MM-DD hh:mm:ss ~ YYYY-MM-DD hh:mm:ss" in UTC; out holds >= 42. */
  bool GetTrackExSegName(uint32_t seg, wchar_t* out) const;
  /* Tenths of a percent of the capacity, at most 1000. */
  uint32_t GetSavedWayPointPercentage() const;
  /* Clears length characters of out and writes "YYYY-MM-DD hhmmss.trk" of
   * the local time (out holds >= 22). */
  void GetFileName(wchar_t* out, int length);

 private:
  void CalcTrackExSegment();
  /* The full-track step; true when the track was archived and emptied. */
  bool AutoSaveTrack();
  /* Writes the points a..b as an archive; the path chosen is in path. */
  [[nodiscard]] bool WriteArchive(int a, int b, wchar_t* path, int pathLength);
  void Announce(const wchar_t* path);
  void RemoveInvalidWayPoint() { TrackPointFilt(5.5); }

  bool m_recordOn = false;
  tagSTrackRecordModeEnum m_mode = STRACK_RECORD_AUTO;
  uint32_t m_timeInterval = 1;
  uint32_t m_distInterval = 3;
  tagSTRACK_RECORD_MODE_AUTO_TYPE m_autoType = 2;
  bool m_autoSave = true;
  uint32_t m_autoSaveValue = 172800;
  sde::vector<tagSTrackPoint> m_unsaved;
  tagSTrackExSegInfo m_seg;
  bool m_loaded = false;
  STrackAutoSavedCallback m_autoSaved = nullptr;
  STrackBuffFullCallback m_buffFull = nullptr;
  uint16_t m_fileName[64] = {};
  wchar_t* m_root = nullptr;
  ITrackExLinks* m_links = nullptr;
};

#endif  // SDE_CSTRACKEX_H

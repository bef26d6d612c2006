/*
 * CTrackProxy.h — one saved track, a GPX 1.0 file in the track folder, as
 * the track manager lists it.
 *
 * Callers: the track manager (one proxy per file, built on its loader
 * thread), the track screens and the navigation library's track layers (on
 * the GUI thread).  The head values (name, point count, times, length, area,
 * colour, visibility, simplified flag) are read from the file when first
 * asked for; the points are loaded into a CTrack only for the operations
 * that need them and released again where noted.
 *
 * Names: GetName/SetName are the GPX track name (the display name);
 * GetTrkFileName is the file name without folder and extension.  Both are
 * code page 936.  A name that becomes a file name passes through
 * MakeFileName, so no name can lead outside the track folder.
 *
 * Units: times seconds since 1970 UTC, length metres, area square metres,
 * colours 0x00BBGGRR (trackColor values, else 0).  Paths are device paths in
 * code page 936.
 *
 * Threads: no lock; the manager's list lock orders the loader thread's
 * build before any GUI-thread use.
 *
 * Invariants:
 *   1. A proxy never writes a file other than its own path or a new file in
 *      the track folder whose name was free.
 *   2. Every file it writes is a complete GPX document, replaced atomically.
 *   3. The loaded track, when present, is owned by the proxy.
 */
#ifndef TRACKS_CTRACKPROXY_H
#define TRACKS_CTRACKPROXY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CTrack.h"
#include "ITrack.h"

class CTrackProxy : public ITrack {
 public:
  CTrackProxy();
  explicit CTrackProxy(const char* path);
  // Saves track as a new GPX file in the track folder under its name and
  // takes its head values; the outcome is reported through
  // track.IsSaveSus().  A file name already taken gets the next free "_N"
  // suffix (the track is renamed to match); an existing file is never
  // overwritten.
  explicit CTrackProxy(CTrack& track);
  CTrackProxy(const CTrackProxy&) = delete;
  // Takes the other's head values (reading its file when needed); the path
  // becomes "<program folder>\Track\<name>.gpx", the id none.
  CTrackProxy& operator=(CTrackProxy& other);
  ~CTrackProxy() override;

  // ITrack.  The head is read from the file at the first request (values
  // set before it stay).
  int64_t GetStartTime() override;
  int64_t GetEndTime() override;
  double GetLength() override;
  double GetArea() override;
  unsigned long GetPtCount() override;
  const std::string& GetName() override;     // GPX track name
  void SetName(const char* name) override;   // in memory, at most 63 bytes
  unsigned long GetColor() override;
  void SetColor(unsigned long color) override;
  int GetVisible() override;
  void SetVisible(int visible) override;     // in memory
  void GetKeyPtList(std::vector<TckPt>& out) override;
  int Save(void* stream) override;           // nothing to do: 1
  int Load(void* stream) override;           // reads the head of the own file
  // After a failed Load: the file is damaged (CGpxFile::LastLoadDamaged).
  bool FileDamaged() const { return m_bFileDamaged; }
  // After a failed Load: the file is too large to be read
  // (CGpxFile::LastLoadTooLarge; FileDamaged is set too).
  bool FileTooLarge() const { return m_bFileTooLarge; }
  void Init() override;

  void SetTrackPath(std::string path);
  const char* GetTrackPath() const { return m_strPath.c_str(); }
  void SetID(unsigned int id) { m_uId = id; }
  unsigned int GetID() const { return m_uId; }
  void SetLstWriteTime(int64_t t) { m_tLastWrite = t; }
  int64_t GetLstWriteTime() const { return m_tLastWrite; }
  int VacuatedData() const { return m_iVacuated; }
  void SetVacuatedData(int v) { m_iVacuated = v; }

  // The file name without folder and extension.
  const std::string& GetTrkFileName();
  // Renames the file to "<track folder>\<name>.gpx".  1 on success; 0 when
  // the name is refused or another file has it (nothing changes then).
  [[nodiscard]] int SetTrkFileName(const char* name);

  // Rewrites the file's head values and, when changed by SetName, its track
  // name; every other part of the file stays as it was (other segments,
  // waypoints, routes, the encoding).  1 on success (last-write time = now);
  // 0 when the file cannot be read or written (the file is unchanged).
  [[nodiscard]] int SaveTrackData();
  // The loaded track (loading the file when none is); null when the file
  // cannot be read.  The track stays loaded.
  CTrack* GetTrack();
  // The points (loaded if needed), moved into out; the loaded track is
  // released.
  void GetPtList(std::vector<TckPt>& out);
  // The same, with where each segment after the first begins (as
  // CTrack::GetSegmentStarts); the loaded track is released.
  void GetPtList(std::vector<TckPt>& out, std::vector<uint32_t>& segmentStarts);
  // Simplifies the loaded track (mode as CTrack::SimplifyPt); stays loaded.
  void SimplyTrack(int mode);
  // Recomputes the statistics from the points; the loaded track is released.
  void Caculate();
  // Releases the loaded track; the file stays.
  void DeleteTrack();
  // Deletes the file (the proxy stays).
  void DestoryData();
  // Reverses the point order.  With a new name different from the file
  // name, the reversed track is added to the track manager as a new track
  // (and with del set, this proxy's track is removed from the list and its
  // file deleted — this proxy is then destroyed); otherwise the order of
  // the file's segments and of the points in each is reversed in place
  // (each keeps its own text) with the new start and end time, and nothing
  // else in the file changes.  1 on success.
  [[nodiscard]] int ReverseTrack(const char* newName, int del);
  // Writes the loaded track (statistics brought up to date) to the own file
  // as GPX and takes its head values.  1 on success.
  [[nodiscard]] int SaveTrackPtLst();
  // Writes the track as GPX to "<program folder>\Track\<name>.gpx".
  // 1 on success.
  [[nodiscard]] int Save(const char* name);

  // The file name for a track name: separators, drive or device colons,
  // wildcard and reserved characters and control characters become '_',
  // leading and trailing blanks and dots are dropped; double-byte
  // characters are kept whole.  Empty when nothing usable remains (a name
  // of dots, blanks or nothing).
  static std::string MakeFileName(const std::string& name);

  static const std::string g_strTrackFlag;

 private:
  int LoadTrackData();
  int LoadHeadInfo(const std::string& path);
  // Rewrites the head in the file (and what, CGpxFile::Update bits).
  [[nodiscard]] int SaveHeadInfo(const std::string& path, unsigned what);
  // Loads the track when none is loaded; false when the file cannot be read.
  bool EnsureTrack();
  // Reads the head when it was never read; false when it cannot be.
  bool EnsureHead();
  void TakeHeadOf(CTrack& track);

  int m_iVacuated;
  std::string m_strPath;
  std::unique_ptr<CTrack> m_pTrack;
  unsigned long m_ulCount;
  int64_t m_tStart;
  int64_t m_tEnd;
  double m_dLength;
  double m_dArea;
  uint32_t m_uColor;
  int m_iVisible;
  unsigned int m_uId;
  int64_t m_tLastWrite;
  // The GPX track name as the file holds it (as last read or written), so
  // that a head rewrite touches the name only when it was changed.
  std::string m_strGpxNameInFile;
  bool m_bFileDamaged = false;
  bool m_bFileTooLarge = false;
  // The head values are known (read, written or taken from a track): a
  // value of 0 (a straight track's area, a one-point track's length) is
  // then a value, not a reason to read the file over unsaved changes.
  bool m_bHeadKnown = false;
};

#endif  // TRACKS_CTRACKPROXY_H

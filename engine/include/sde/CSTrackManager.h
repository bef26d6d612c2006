/*
 * CSTrackManager.h — the engine's single owner of tracks.
 *
 * Folder layout under the track root T = <caller's root> + "/Track":
 *   T/Current/TrackPoint.dat       working file of the recording track
 *   T/Current/UserTrackPoint.dat   working file of the user-recorded track
 *   T/Achieve/<name>.trk           saved tracks
 *   T/Achieve/Unmatched/           tracks set aside by a rebuild from GPX
 *   T/GPX/<name>.gpx               GPX copies (the master copies when GPX
 *                                  conversion is on)
 *
 * Holds the saved-track list (index 0 is the most recently added; a scan
 * lists the archive in byte order of the file names), the recording track,
 * the user-recorded track and the user tracks opened by path, and two
 * options: whether stored coordinates are already in the map's offset datum
 * (IsEncrypt) and whether the GPX folder is the master copy (IsGpxConvert).
 *
 * Rebuild from GPX (Init with GPX conversion on): each GPX file of the GPX
 * folder is imported and replaces its twin ".trk" only when the import
 * succeeds; a ".trk" whose twin fails to import stays; one without a twin
 * is moved to T/Achieve/Unmatched/ (not listed, never deleted).
 *
 * Threads: none; one thread at a time.
 */
#ifndef SDE_CSTRACKMANAGER_H
#define SDE_CSTRACKMANAGER_H

#include <cstdint>
#include <string>

#include "sde/CSTrack.h"
#include "sde/CSTrackEx.h"
#include "sde/GeoTypes.h"

class CSTrackManager : public sde::CMHeapObject, private ITrackExLinks {
 public:
  static CSTrackManager* GetInstance();
  /* The instance when one exists, never creating it. */
  static CSTrackManager* PeekInstance();
  static void ReleaseInstance();

  /* Sets both flags and the root, makes the folders (the root itself must
   * exist), rebuilds from GPX when asked and lists the tracks.  False when a
   * folder cannot be made. */
  bool Init(const wchar_t* root, int encrypt, int gpxConvert);
  /* Unloads and deletes every saved track and the recording track. */
  void UnInit();
  /* Lists and loads the saved tracks and (re)creates the recording track;
   * false when the recording track cannot be created or loaded. */
  bool RefreshFilelist();

  void GetTrackRootPath(wchar_t* out) const;
  void GetPathCurrent(char* out) const;
  void GetPathAchieve(char* out) const;
  void GetPathGPX(char* out) const;
  /* Wide forms of the folders, with their trailing '/'. */
  std::wstring CurrentFolder() const { return m_root + L"/Current/"; }
  std::wstring AchieveFolder() const { return m_root + L"/Achieve/"; }
  std::wstring GpxFolder() const { return m_root + L"/GPX/"; }
  bool IsEncrypt() const { return m_encrypt; }
  bool IsGpxConvert() const { return m_gpxConvert; }

  uint32_t GetTrackCount() const { return static_cast<uint32_t>(m_tracks.size()); }
  void GetTrackByID(int index, CSTrack** out) const;
  CSTrackEx* GetTrackEx() const { return m_trackEx; }
  CSTrackExUser* GetTrackExUser() const { return m_user; }

  /* Puts the track in front of the saved-track list (taking ownership) and
   * loads it; false for null or when memory runs out (the caller keeps the
   * track then). */
  bool AddToTrackList(CSTrack* track);
  /* Writes the track (header and all points) to its own path. */
  bool AddTrack(const CSTrack* track);
  /* True when a saved track's name equals name. */
  bool IsFileExist(const wchar_t* name);
  /* Deletes the saved track's ".trk" (and with GPX conversion on its
   * ".gpx"), unloads it and takes it off the list. */
  bool RemoveTrackByID(int index);

  uint32_t GetUserTrackCount() const { return static_cast<uint32_t>(m_userTracks.size()); }
  void GetUserTrackByID(int index, CSTrack** out) const;
  /* The user track opened from path, opening it on first use; null when
   * the file cannot be read. */
  CSTrack* GetTrackObj(const wchar_t* path);
  bool GetUserTrackName(const char* utf8Path, char* out, uint32_t length);
  /* Renames the user track at the path in its own file; the rename's
   * result. */
  bool SetUserTrackName(const char* utf8Path, const char* utf8Name);
  bool GetUserTrackBound(const char* utf8Path, sde::ST_GEO_RECT& rect);
  bool GetUserTrackInfo(const char* utf8Path, tagSTrackInfo& info);
  bool GetUserTrackRecordTime(const char* utf8Path, uint32_t& start, uint32_t& end);
  void ReleaseUserTrackData();
  bool ReleaseUserTrackData(const char* const* utf8Paths, uint32_t count);

  /* Exports the saved track at index to the GPX folder, replacing the copy
   * of its name. */
  bool ExportSavedTrack(int index);

 private:
  CSTrackManager() = default;
  ~CSTrackManager();

  bool CreateTrackFolder();
  void ScanTrackFile();
  bool ConvertGpxToTrack();
  void LoadTrackData();
  CSTrack* FindUserTrack(const wchar_t* path) const;
  CSTrackBase* UserOrRecorded(const char* utf8Path);

  // What the recording track tells the manager.
  void AddToTrackList(const wchar_t* archivePath) override;
  bool GpxConversionOn() override { return m_gpxConvert; }
  void ExportSavedTrack0() override { ExportSavedTrack(0); }
  void AddLivePoint(int32_t x, int32_t y) override;
  const wchar_t* ArchiveFolder() override;

  CSTrackEx* m_trackEx = nullptr;
  sde::vector<CSTrack*> m_tracks;
  CSTrackExUser* m_user = nullptr;
  std::wstring m_root;
  std::wstring m_archiveFolder;
  bool m_encrypt = true;
  bool m_gpxConvert = false;
  sde::vector<CSTrack*> m_userTracks;

  static CSTrackManager* s_instance;
};

#endif  // SDE_CSTRACKMANAGER_H

/*
 * CSTrack.h — saved and user tracks.
 *
 * CSTrack: a track living in a ".trk" file of its own (every archive, every
 * track converted from GPX, every track file opened by path).  It can take
 * a new name, which moves it to a file named after it in the same folder,
 * and be reversed into a new saved track.
 *
 * CSTrackExUser: the user-recorded track, a second, simpler recording track
 * fed with single positions, thinned by the recording track's settings and
 * kept in the working file "<root>/Current/UserTrackPoint.dat" (rewritten
 * every 5 accepted points); Save copies a simplified form of it to a path
 * of the caller's choice and starts it again empty.
 *
 * File names come from track names by sde::TrackFileStem, so a name never
 * leads out of the track's folder; the header keeps the name as given (cut
 * to 63 units).  A file is written before the old one is deleted, so a
 * failed write loses nothing.
 *
 * Threads: none; the caller's thread only.
 */
#ifndef SDE_CSTRACK_H
#define SDE_CSTRACK_H

#include <cstdint>

#include "sde/CSTrackBase.h"

class CSTrack : public CSTrackBase {
 public:
  CSTrack() = default;
  ~CSTrack() override = default;
  CSTrack(const CSTrack&) = delete;
  /* The base's deep copy and both flags. */
  CSTrack& operator=(const CSTrack& other);

  /* Reads the track's file (never creating it) and appends its points;
   * false without a path or when the file cannot be read. */
  bool LoadTrackData() override;
  /* Copies the header's name (statistics recomputed first); a null buffer
   * is ignored.  The buffer holds 64 characters. */
  void GetName(wchar_t* name) override;
  /* Renames: false for null or empty, or when a saved track already has the
   * name (this one included).  With "change file name" the track moves to
   * <its folder>/<file stem of the name>.trk — false, with the new name kept
   * in the header, when the path has no folder part, the name gives no file
   * name or another file holds that path; with "operate file" the new file
   * is written first and the old one deleted after, so a failed write keeps
   * path, file and name as they were.  Without "change file name" the file
   * is rewritten in place. */
  bool SetName(const wchar_t* name) override;

  void SetbOperateFile(bool on) { m_operateFile = on; }
  bool GetbOperateFile() const { return m_operateFile; }
  void SetChangeFileNameState(bool on) { m_changeFileName = on; }

  /* Writes the points in reverse order as a new saved track named name
   * (code page 936) in this track's folder and adds it to the manager's
   * list (and to GPX when the manager mirrors).  False for null, 260 bytes
   * or more, a name already in use or a failed write; this track's file is
   * never touched. */
  bool ReverseTrack(const char* name);
  /* Puts "!" in front of the name in place (the buffer holds one more). */
  static void GetReverseTrackName(wchar_t* name);

 private:
  bool m_operateFile = true;
  bool m_changeFileName = true;
};

typedef void (*STrackMemFullCallback)();

class CSTrackExUser : public CSTrackBase {
 public:
  static const uint32_t kWriteEvery = 5;
  static const uint32_t kMemFull = 10000;

  CSTrackExUser() = default;
  ~CSTrackExUser() override;
  CSTrackExUser(const CSTrackExUser&) = delete;
  CSTrackExUser& operator=(const CSTrackExUser&) = delete;

  /* Loads the working file (creating it when missing); record state on. */
  bool Init();
  /* Frees the points, then reads the working file, creating it when
   * missing. */
  bool LoadTrackData() override;
  void GetName(wchar_t*) override {}
  bool SetName(const wchar_t*) override { return true; }

  void SetRecordState(int on) { m_recordState = on != 0; }
  bool GetRecordState() const { return m_recordState; }
  void SetMemFullCallback(STrackMemFullCallback f) { m_memFull = f; }

  /* Adds one position, thinned against the last point by the recording
   * track's settings; every 5th accepted point writes the working file and,
   * from 10000 points on, calls the memory-full callback.  False without a
   * recording track in the manager or when memory runs out; true also when
   * the point was thinned away. */
  [[nodiscard]] bool SaveTrackPoint(const tagSTrackPoint* point);
  /* Saves the track to a UTF-8 path: the header takes the path's file name
   * less its extension, a simplified copy (5.5 m) is written there and the
   * track starts again empty.  Error code 1 and false with fewer than 2
   * points; on any failure the track and its working file are unchanged. */
  [[nodiscard]] bool Save(const char* utf8Path);

 private:
  void ClearAllTrkPoint();

  bool m_recordState = true;
  sde::vector<tagSTrackPoint*> m_pending;
  STrackMemFullCallback m_memFull = nullptr;
};

#endif  // SDE_CSTRACK_H

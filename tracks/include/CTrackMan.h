/*
 * CTrackMan.h — the track library's central singleton: records the live
 * track from the fixes it is given, keeps the list of saved tracks (GPX
 * files in the track folder, at most 20) and tells its observers when that
 * list has been built.
 *
 * Callers: the program's shell feeds every fix (SaveToTempTrack) on the GUI
 * thread, attaches the user-data proxy and calls LoadData at start-up and
 * ReleaseInstance at shutdown; the navigation library registers its
 * live-track callback (SetMapCallFun) and starts recording; the track
 * screens list, add, delete, sort and name tracks.
 *
 * Notification: code 1, data null — the saved-track list has been built;
 * sent on the loader thread, after which fixes are recorded.
 *
 * Units: times seconds since 1970 UTC; GetSpaceRate is the fill level of the
 * 10000-point recording log (0 … 1).  Names and paths are code page 936.
 *
 * Threads and locks: the GUI thread does everything except the list build,
 * which runs on the loader thread (priority below normal).  The list and the
 * found files are guarded by m_listLock; the loader builds a new list
 * without the lock and swaps it in under it, so no reader ever sees a list
 * half built.  Proxy pointers handed out stay valid until that track is
 * deleted or the list is rebuilt.  The loader thread stops cooperatively:
 * it checks a stop flag between files; stopping waits 1500 ms, then asks
 * the platform to end the thread and waits for it to leave.
 *
 * The limit of 20 applies to adding: a refresh lists every readable track
 * file in the folder, also beyond 20 (the files are the user's; leaving some
 * out would make them unreachable from the screens while they still fill
 * the folder), and IsFull/GetUseable then report no room until enough are
 * deleted.  Every refused add says why in GetLastErr.
 *
 * Invariants:
 *   1. An add never takes the list above 20 proxies, and no two listed
 *      tracks share a GPX name after a refresh.
 *   2. No operation writes over the file of another track.
 *   3. m_bLoadingDataToMap is 1 from construction until the loader thread
 *      has notified the observers; SaveToTempTrack changes nothing while it
 *      is set.
 */
#ifndef TRACKS_CTRACKMAN_H
#define TRACKS_CTRACKMAN_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CTrackEx.h"
#include "CTrackProxy.h"
#include "GPSInfo.h"
#include "IObserver.h"
#include "ISubject.h"
#include "ITrackSaveStragy.h"
#include "platform/Types.h"

class CSqliteDB;

typedef void (*TrackMapCallback)(GPSInfo* info);

class CTrackMan : public IObserver, public ISubject {
 public:
  static constexpr unsigned long kMaxTracks = 20;
  /* Longest track name in characters (the name field's limit); names the
   * library numbers to make them unique stay within it. */
  static constexpr size_t kMaxNameChars = 13;
  /* name + "_" + number, name cut so that the whole fits kMaxNameChars
   * characters (code page 936 text, cut between characters). */
  static std::string NumberedName(const std::string& name, int number);
  static constexpr int kMaxVisibleAfterLoad = 10;
  static constexpr DWORD kStopWaitMs = 1500;

  // Why the last AddTrack or ReplaceTrack refused (GetLastErr); the screens
  // show a message for each.
  enum TrackError {
    kTrackOk = 0,           // the last add succeeded
    kTrackListFull = 1,     // the list already holds kMaxTracks tracks
    kTrackNoName = 2,       // the name is empty or leaves no file name
    kTrackNameTaken = 3,    // a listed track has exactly that name (or no free "_N" was found)
    kTrackTooLarge = 4,     // more points than a track file holds (kMaxGpxPoints)
    kTrackWriteFailed = 5,  // the file could not be written (folder, disk full …)
  };

  struct FoundFile {
    std::string path;   // full device path, code page 936
    int64_t lastWrite;  // seconds since 1970 UTC
  };

  static CTrackMan* Instance();
  static void ReleaseInstance();

  void Init();
  void InitSetting();
  void LoadData();
  void RefreshFilelist();
  int IsLoadingDataToMap() const { return m_bLoadingDataToMap.load(); }
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;
  void RefreshCard() {}

  // Recording.
  int Start();
  int Stop();
  int isStart() const { return m_pStragy != nullptr; }
  ITrackSaveStragy* CreateSaveStragy(int mode, int distance, int seconds);
  void SaveToTempTrack(const GPSInfo& info);
  void FlushOut();
  void SetMapCallFun(TrackMapCallback callback) { m_pMapCallback = callback; }
  CTrackEx* GetLogTrack() { return &m_logTrack; }
  double GetSpaceRate();

  // Saved tracks.
  unsigned long GetCnt() const;
  CTrackProxy* GetTrack(unsigned long index);
  // First track whose name equals name, Latin letters compared without case.
  CTrackProxy* GetTrack(const std::string& name);
  int GetTrackSel(const std::string& name);
  int GetVisibleTrkCnt();
  int IsFull() const;
  int GetUseable() const;
  // Appends the proxy (taking ownership): 0 when the list is full or a
  // listed track has exactly that name (the caller keeps the proxy; the
  // reason is in GetLastErr).
  [[nodiscard]] int AddTrack(CTrackProxy* proxy);
  // Saves the track as a new GPX file and lists it.  Refused (0) before
  // anything is written when the list is full or the track has no name; a
  // name that is listed or whose file exists gets the next free "_N" suffix
  // (the track is renamed to match).  0 when the file cannot be written
  // (the reason is in GetLastErr).
  [[nodiscard]] int AddTrack(CTrack& track);
  // Saves track as a new listed track and then deletes the listed proxy old
  // (its file too; old is destroyed when it was listed).  Nothing is deleted
  // when the new file cannot be written.
  [[nodiscard]] int ReplaceTrack(CTrackProxy* old, CTrack& track);
  // The reason of the last refused add, kTrackOk after a successful one.
  int GetLastErr() const { return m_iLastErr.load(); }
  int DelTrack(unsigned long index);
  int DelTrack(const std::string& name);
  int DelAllTrack();
  void SortTrackFile();
  std::string GetUnusedName();
  void SetInUse(int inUse) { m_iInUse = inUse; }
  int GetInUse() const { return m_iInUse; }

  // Writes the points of the last 24 hours of table "track" of the day-track
  // database (SetDayTrackDB) to a GPX file at path; 1 when written.
  [[nodiscard]] int SaveDayTrack(char* path);
  // The connection SaveDayTrack reads (not owned; null: no rows).
  static void SetDayTrackDB(CSqliteDB* db);

  // Waits up to ms for the loader thread to end; true when it has (or none
  // runs).  For shutdown and tests.
  bool WaitLoaded(DWORD ms);

  static CTrackMan* m_pInstance;
  static std::atomic<int> m_bLoadingDataToMap;

 private:
  CTrackMan();
  ~CTrackMan() override;
  CTrackMan(const CTrackMan&) = delete;
  CTrackMan& operator=(const CTrackMan&) = delete;

  int StartLoadDataToMapThread();
  static DWORD LoadThread(LPVOID param);
  int StopLoadDataToMapThread();
  bool StopRequested() const;

  // The steps of a refresh, on lists of the caller.
  void RefreshFlash(std::vector<FoundFile>& found);
  void LoadTrack(const std::vector<FoundFile>& found, std::vector<CTrackProxy*>& list);
  static void SortList(std::vector<CTrackProxy*>& list);
  static void CheckTrackIsSameName(std::vector<CTrackProxy*>& list);
  // A name for track that no listed track (except skip) has and whose file
  // does not exist; empty when none was found.
  std::string FreeTrackName(const std::string& name, const CTrackProxy* skip);
  void ClearList();
  // Records reason as the last error; returns 0.
  int Refuse(int reason);
  // The reason a track's file was not written.
  static int WriteError();

  mutable std::recursive_mutex m_listLock;
  std::vector<CTrackProxy*> m_tracks;
  CTrackEx m_logTrack;
  std::vector<FoundFile> m_foundFiles;
  ITrackSaveStragy* m_pStragy;
  GPSInfo m_lastFix;
  int m_iInUse;
  HANDLE m_hLoadThread;
  std::atomic<bool> m_bStopLoading;
  TrackMapCallback m_pMapCallback;
  std::atomic<int> m_iLastErr{kTrackOk};
};

#endif  // TRACKS_CTRACKMAN_H

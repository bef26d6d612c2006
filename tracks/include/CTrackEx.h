/*
 * CTrackEx.h — the live track: every recorded point, in memory as slices
 * (runs of points split where a point could not follow the one before:
 * 1800 s or more after it, earlier than it, or farther than any speed
 * reaches; StartsNewSegment in CTrack.h) and on disk in the recording log "Log.dat" beside the program, so
 * that it survives restarts.
 *
 * Callers: the track manager (opens the log at start-up, appends each batch
 * of the recording strategy, closes it at the end); the track-slice screen
 * (reads, deletes slices, rewrites the file); the navigation library's track
 * layers on the track-list loader thread (reads slices).
 *
 * Log file (little-endian):
 *   0    104   head of the binary track record (CTrack.h), the log's own values
 *   104  2     first: index of the oldest record (0 until the ring wraps)
 *   106  2     count: records held, at most the capacity (10000)
 *   108  48×count  records (TckPt.h); ring order: first … count−1, then 0 … first−1
 * Companions: "Log.dat.right", the log as it was before the latest append;
 * "Log.dat.error", a damaged log found when opening.
 *
 * ".right" is kept in step with the log by the same small writes, one append
 * behind: an append first gives ".right" the record and header writes of the
 * previous append (remembered in memory) and only then changes the log.  So
 * an append costs two syncs and 2 × 48 bytes a point plus 12 bytes of
 * headers, never a copy of the log.  ".right" is copied whole only when its
 * state is not known: the first append after the log was rewritten, or after
 * a failed write to ".right", or when it went missing.
 *
 * Invariants:
 *   1. The point count is the sum of the slices' point counts and never
 *      exceeds the capacity; it equals the file's count after every append.
 *   2. Every slice holds at least one point except transiently inside an
 *      append; no two consecutive points of a slice start a new segment
 *      (StartsNewSegment).
 *   3. Write order of an append: (a) ".right" gets the previous append's
 *      writes, synced, so it equals the log; (b) in the log the count word
 *      becomes 0xFFFF (an invalid log), then the records, then the real
 *      header, one sync.  A process killed during (a) leaves the log whole;
 *      one killed during (b) leaves an unchanged, an invalid or a complete log,
 *      and opening replaces an invalid one with ".right", which holds the
 *      state before the append.  Only after (b) is the append acknowledged.
 *   4. Opening a valid log compares ".right" with it and remembers the
 *      difference, which the next append writes in step (a): whichever copy
 *      is damaged is restored from the other.
 *   5. Rewriting the whole log replaces the file atomically (temporary file,
 *      sync, rename).
 *   6. A log is valid when first ≤ count ≤ min(10000, capacity), first is 0
 *      or count is the capacity, the size is head + 4 + 48 × count, and every
 *      record's time lies in [0, 253402300799] (1970 to the end of 9999).
 *      Appends never store a point with a time outside that range.
 *
 * Within (b) the log's pages reach the disk in any order on power loss; the
 * guarantee above is for a killed process (the page cache survives it).
 *
 * Threads: every operation takes the object's recursive lock.  A thread
 * other than the recording one reads slices between Lock() and Unlock(); a
 * pointer from GetSliceTrace stays valid while the lock is held (on the
 * recording thread: until the log next changes).
 */
#ifndef TRACKS_CTRACKEX_H
#define TRACKS_CTRACKEX_H

#include <mutex>
#include <string>
#include <vector>

#include "CTrack.h"
#include "platform/DamagedFiles.h"
#include "platform/Types.h"

class CTrackEx : public CTrack {
 public:
  CTrackEx();
  explicit CTrackEx(unsigned short capacity);
  ~CTrackEx() override;

  int64_t GetStartTime() override;  // earliest point time of all slices; 0 without slices
  int64_t GetEndTime() override;    // latest point time of all slices; 0 without slices
  double GetLength() override;      // sum of the slices' lengths, metres
  unsigned long GetPtCount() override;

  // Log file name relative to the program folder (code page 936).
  void SetFilePathEx(const char* name);
  // Nonzero: the log is a ring that drops its oldest points when full.
  void SetOverWrt(int overwrite);
  // Opens, validates and loads the log; a damaged log is kept as
  // ".error-<time stamp>" (a copy of its own each time) and replaced by
  // ".right" (or by an empty log).  1 on success.
  int OpenEx();
  // Appends a batch (1 … capacity − 1 points).  1 when the points (or, with
  // overwrite off, those that fit) were stored; 0 when nothing was stored.
  // A batch lost to a failed write (a full card) is reported once
  // (SaveReports.h) until an append is written again; the log keeps what it
  // held, and a log closed by the failure is opened again at a later append,
  // so recording goes on by itself once the card takes writes.
  int AppendEx(const std::vector<TckPt>& pts);
  // Rewrites the whole log from the slices.  1 on success; the file stays
  // open for appends.  A log that cannot be written keeps what it held
  // and is reported (SaveReports.h), so callers may leave the result; it
  // is then opened again and the slices read back from it, as OpenEx.
  int SaveSliceData();
  int CloseEx();

  void DoSlice();
  int GetSliceNum();
  const CTrack* GetSliceTrace(int index);
  // Copies slice index into out under the lock; false when out of range.
  bool CopySliceTrace(int index, CTrack& out);
  void ClearSliceTrace(int index);
  void ClearAllSliceTrace();

  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }

  // Steps of an append's writes, in order, for crash tests: a hook set with
  // SetAppendStepHook is called after each (kRecordsWritten once per run of
  // records).  Null: no hook.  Process-wide; set it before appending.
  enum AppendStep {
    kRightWritten = 1,  // ".right" brought to the log, not yet synced
    kRightSynced,
    kMarkerWritten,  // the log's count word is 0xFFFF
    kRecordsWritten,
    kHeaderWritten,
    kLogSynced,
  };
  static void SetAppendStepHook(void (*hook)(int step));

 protected:
  // The whole file as AidSaveFile writes it: head, header (0, count), records.
  void AidSaveFile(std::vector<uint8_t>& image);
  void SavePtListInfo2(std::vector<uint8_t>& image);
  // Staging list = count records in ring order from first.
  void LoadPtListInfo2(const uint8_t* records, unsigned count, unsigned first);
  void AddPtLstToTrkLst(size_t added, const std::vector<TckPt>& pts, const TckPt* last, unsigned oldCount);
  void InitData();

 private:
  std::wstring LogPath() const;
  int OpenDamaged(const std::wstring& path);
  // Reports the damaged log with what was done (the first kept copy) and
  // passes on the open's result.
  int TellDamaged(const std::wstring& path, platform::damaged::Action action, int opened);
  int CreateEmptyLog(const std::wstring& path);
  // A batch was not written: told once while the writes keep failing.  0.
  int AppendFailed();
  void CloseFile();
  // Bytes to write at a file offset.
  struct Patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  // What ".right" lacks to equal the log.
  struct RightLag {
    bool known = false;     // false: copy the log whole at the next append
    uint64_t fromSize = 0;  // size ".right" has
    uint64_t toSize = 0;    // size of the log
    std::vector<Patch> patches;
  };
  // Brings ".right" to the log as it stands and syncs it.  false when that
  // failed (".right" is then copied whole next time).
  bool SyncRight();
  bool CopyLogToRight();
  // Compares ".right" with the log's bytes and remembers the difference.
  void NoteRightAgainst(const std::vector<uint8_t>& log);
  // Puts the file back to the state before a failed append (undo holds the
  // overwritten bytes, the header last); closes it when that fails (opening
  // later restores ".right", which holds that state).
  void RollBack(const std::vector<Patch>& undo, uint64_t oldSize, long headEnd);
  void DeleteSlices();

  std::recursive_mutex m_lock;
  long m_lHeadEnd = 0;
  HANDLE m_hFile;
  std::string m_strFileName;
  std::vector<CTrack*> m_slices;
  std::vector<bool> m_breaks;  // point i starts a slice (InitData)
  std::vector<int> m_sliceStarts;
  int m_iSliceCount = 0;
  int m_iOverWrite = 0;
  unsigned short m_usCapacity;
  unsigned int m_uPointCount = 0;
  int m_iRestoreTried = 0;
  bool m_bOpenWanted = false;  // OpenEx was called and CloseEx was not
  bool m_bAppendFailTold = false;
  std::wstring m_strDamagedKept;  // the copy of the log as it was found damaged
  // The file's header (first, count) while it is open with a head.
  unsigned m_uFileFirst = 0;
  unsigned m_uFileCount = 0;
  RightLag m_right;
};

#endif  // TRACKS_CTRACKEX_H

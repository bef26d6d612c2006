/*
 * CSTrackFile.h — the engine's ".trk" file store: writes, reads, copies and
 * deletes track files.  Every track class goes through it for its files.
 *
 * File layout: 16 bytes of magic ("QELSDETRACKFILE" and a NUL), one
 * tagSTrackInfo (196 bytes), then trackPointCount tagSTrackPoint records
 * (56 bytes each), oldest first; nothing after the last point.
 *
 * Invariants of the store:
 *  1. A file it writes holds exactly 212 + 56 × N bytes and its header
 *     announces N, whatever count the caller's header held.
 *  2. A file is never rewritten in place: the new content goes to a
 *     temporary file in the same folder, is synced and renamed over the
 *     target (platform::ReplaceFileAtomically).  A failed write returns
 *     false and leaves the old file as it was.
 *  3. Reading never trusts the file: a wrong magic or a short header is
 *     refused with nothing changed; only whole point records are appended,
 *     and the returned header's trackPointCount is the number appended.
 *
 * Paths are wide device paths; their code page 936 form is limited to 259
 * bytes (511 when reading) and a longer or unconvertible path is refused.
 * Point lists hold pointers to points allocated one by one on the engine
 * heap; whoever holds the list owns them.
 *
 * Threads: no lock; two operations on the same path must not overlap.
 */
#ifndef SDE_CSTRACKFILE_H
#define SDE_CSTRACKFILE_H

#include "sde/EngineHeap.h"
#include "sde/STrackTypes.h"
#include "sde/vector.h"

typedef sde::vector<tagSTrackPoint*> STrackPointList;

class CSTrackFile : public sde::CMHeapObject {
 public:
  /* The one store, created on first use (null when memory runs out). */
  static CSTrackFile* GetInstance();
  static void ReleaseInstance();

  /* Writes the whole list; see SaveTrackExSeg. */
  [[nodiscard]] bool SaveTrack(const wchar_t* path, const tagSTrackInfo* info, const STrackPointList* points);
  /* Writes a complete file holding the points range->first..range->last
   * (an empty range writes magic and header only).  False for null
   * arguments, a range reaching outside the list, a null point in it or a
   * failed write. */
  [[nodiscard]] bool SaveTrackExSeg(const wchar_t* path, const tagSTrackInfo* info, const STrackPointList* points,
                      const tagSTrackExSegPos* range);
  /* Reads the file into *info and appends its points to *points (the list
   * is not cleared).  With createIfMissing a missing file is first created
   * holding the default header.  False, with *info and *points unchanged,
   * when the file is missing, unreadable, shorter than its header or starts
   * with another magic. */
  bool ReadTrackData(const wchar_t* path, tagSTrackInfo* info, STrackPointList* points,
                     bool createIfMissing);
  /* Deletes the file; true when no file is left at the path (also when
   * there was none). */
  bool RemoveTrack(const wchar_t* path);
  /* Copies a file byte for byte (code page 936 paths); an empty source gives
   * an empty target.  The target is replaced atomically. */
  bool CopyFileW(const char* source, const char* target);

  /* The 16 bytes every track file starts with. */
  static const unsigned char kMagic[16];

 private:
  CSTrackFile() = default;
  bool TrackExFileIsExist(const char* path);
  bool CreateEmptyTrackExFile(const wchar_t* path);

  static CSTrackFile* s_instance;
};

#endif  // SDE_CSTRACKFILE_H

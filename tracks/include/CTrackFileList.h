/*
 * CTrackFileList.h — the files (and sub-folders) of a track folder whose
 * names fit a pattern, as names relative to that folder.
 *
 * Called by the track manager's folder scan (pattern "*.gpx", no
 * recursion).  Built on Commonry's ffsco.  Each entry is the full path with
 * the first n characters removed, n being the length of the folder text as
 * passed: a folder given without its trailing backslash yields names that
 * begin with a backslash.
 *
 * Paths are device paths (wide strings).  No lock; one thread at a time.
 */
#ifndef TRACKS_CTRACKFILELIST_H
#define TRACKS_CTRACKFILELIST_H

#include <string>
#include <vector>

class CTrackFileList {
 public:
  // folder: the folder to list; recurse: nonzero descends into sub-folders;
  // pattern: "*.gpx" and the like (see ffsco::match).
  CTrackFileList(const std::wstring& folder, int recurse, const std::wstring& pattern);
  virtual ~CTrackFileList();

  int GetFileCount() const { return m_fileCount; }
  int GetDirCount() const { return m_dirCount; }
  // Copies the entry at index into out; 0 (out unchanged) for an index out
  // of range, else 1.
  int GetFile(int index, std::wstring& out) const;
  int GetDir(int index, std::wstring& out) const;

 private:
  int m_dirCount;
  std::vector<std::wstring> m_dirs;
  int m_fileCount;
  std::vector<std::wstring> m_files;
};

#endif  // TRACKS_CTRACKFILELIST_H

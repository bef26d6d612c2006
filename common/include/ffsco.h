/*
 * ffsco.h — lists the files and folders of a device folder whose names fit a
 * pattern, optionally descending into sub-folders, up to a result limit.
 *
 * The track library calls it without recursion and with "*.gpx" to find its
 * saved tracks.  Paths are device paths (wide strings, "\" separators); the
 * folder list holds folders ending in "\" and always begins with the searched
 * folder; the combined list is the folder list followed by the file list.
 *
 * match accepts a name whose extension (from its last "." on) equals the
 * pattern's extension, ignoring ASCII case; a pattern extension with "*" or
 * "?" is matched as a wildcard, and a pattern without "." is matched against
 * the whole name.  A derived class may replace it.
 *
 * Threads: an ffsco object is used by one thread at a time; no lock.
 */
#ifndef COMMON_FFSCO_H
#define COMMON_FFSCO_H

#include <string>
#include <vector>

class ffsco {
 public:
  typedef std::vector<std::wstring> typeT;

  static constexpr int kDefaultLimit = 65536;
  static constexpr int kMaxLimit = 1048575;

  ffsco();
  ffsco(const ffsco& other) = default;
  ffsco& operator=(const ffsco& other) = default;
  virtual ~ffsco();

  // <= 0: back to 65536; 1 … 1048575: taken; larger: limit unchanged.
  void limit(int n);
  int limit() const { return m_limit; }

  // Non-zero: find descends into sub-folders.
  void dirs(int recurse) { m_dirs = recurse; }
  int dirs() const { return m_dirs; }

  // Fills the lists from folder (with or without its trailing "\") and
  // pattern ("*" and "*.*" list everything); returns folders plus files.
  int find(std::wstring folder, std::wstring pattern);

  int count() const { return static_cast<int>(m_co.size()); }
  // Entry of the combined list; index must be below count().
  std::wstring get(int index) const { return m_co.at(static_cast<size_t>(index)); }

  typeT co() const { return m_co; }
  typeT co_dir() const { return m_dirList; }
  typeT co_file() const { return m_fileList; }

  // 1 when the path exists and is a folder (whatever other attributes it
  // has, read-only or hidden included), else 0.
  int dir(const std::wstring& path) const;

  // The name filter: 1 when name fits pattern (see above), else 0.
  virtual int match(std::wstring pattern, std::wstring name);

 private:
  static void _uppercase_(std::wstring& text);
  bool _limit_() const;

  int m_limit;
  int m_dirs;
  typeT m_fileList;
  typeT m_dirList;
  typeT m_co;
};

#endif  // COMMON_FFSCO_H

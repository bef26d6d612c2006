// The listing of a track folder.
#include "CTrackFileList.h"

#include "ffsco.h"

namespace {

// Lists a folder once, in the constructor, and keeps its directories and files as paths cut by the
// folder's length, so that GetFile and GetDir only read finished lists by index.
std::vector<std::wstring> Relative(const std::vector<std::wstring>& entries, size_t prefix) {
  std::vector<std::wstring> out;
  out.reserve(entries.size());
  for (const std::wstring& e : entries) out.push_back(e.size() > prefix ? e.substr(prefix) : std::wstring());
  return out;
}

}  // namespace

CTrackFileList::CTrackFileList(const std::wstring& folder, int recurse, const std::wstring& pattern) {
  ffsco finder;
  finder.dirs(recurse);
  finder.find(folder, pattern);
  m_dirs = Relative(finder.co_dir(), folder.size());
  m_files = Relative(finder.co_file(), folder.size());
  m_dirCount = static_cast<int>(m_dirs.size());
  m_fileCount = static_cast<int>(m_files.size());
}

CTrackFileList::~CTrackFileList() = default;

int CTrackFileList::GetFile(int index, std::wstring& out) const {
  // An index outside 0 to count - 1 returns 0 and leaves out as it was: with 3 files, index 3 is
  // refused.
  if (index < 0 || index >= m_fileCount) return 0;
  out = m_files[static_cast<size_t>(index)];
  return 1;
}

int CTrackFileList::GetDir(int index, std::wstring& out) const {
  if (index < 0 || index >= m_dirCount) return 0;
  out = m_dirs[static_cast<size_t>(index)];
  return 1;
}

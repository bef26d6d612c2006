// Test support: checks on the file layer's journal of syncs and renames
// (platform::faults::Journal) that a writer replaced a file so that a crash
// leaves either the old or the new copy: the new contents synced, renamed
// over the file, and the folder synced after the rename.
//
// Callers: the tests of every writer that replaces a file atomically.  Start
// the journal (platform::faults::Reset, done by DeviceRootTest) before the
// write under test.
#ifndef PLATFORM_TESTING_DURABILITY_H
#define PLATFORM_TESTING_DURABILITY_H

#include <gtest/gtest.h>

#include <cwctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace platform {
namespace testing {

inline bool SameDevicePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// The folder of a device path ("\A\b.txt" → "\A", "\b.txt" → "\").
inline std::wstring DeviceFolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash == 0) return L"\\";
  return path.substr(0, slash);
}

inline std::string DescribeJournal(const std::vector<platform::faults::Event>& journal) {
  std::ostringstream out;
  out << "journal (" << journal.size() << " events):";
  for (const auto& e : journal) {
    const char* kind = e.kind == platform::faults::EventKind::kWrite        ? "write"
                       : e.kind == platform::faults::EventKind::kFileSync   ? "file sync"
                       : e.kind == platform::faults::EventKind::kFolderSync ? "folder sync"
                                                                            : "rename";
    out << "\n  " << kind << " " << std::string(e.path.begin(), e.path.end());
    if (!e.target.empty()) out << " -> " << std::string(e.target.begin(), e.target.end());
    if (e.failed) out << " (failed)";
  }
  return out.str();
}

// Success when every rename of some file F onto devicePath in the journal
// follows a successful sync of F with no write to F after it, is followed by
// a sync of devicePath's folder, and there are `times` such renames.
inline ::testing::AssertionResult ReplacedDurably(const std::wstring& devicePath, int times = 1) {
  using platform::faults::EventKind;
  const std::vector<platform::faults::Event> journal = platform::faults::Journal();
  int found = 0;
  for (size_t r = 0; r < journal.size(); ++r) {
    const auto& rename = journal[r];
    if (rename.kind != EventKind::kRename || !SameDevicePath(rename.target, devicePath)) continue;
    bool synced = false;
    for (size_t s = r; s-- > 0;) {
      const auto& e = journal[s];
      if (e.kind == EventKind::kRename && SameDevicePath(e.target, rename.path))
        break;  // F came from elsewhere
      if (e.kind == EventKind::kWrite && SameDevicePath(e.path, rename.path))
        break;  // written after its sync
      if (e.kind == EventKind::kFileSync && SameDevicePath(e.path, rename.path)) {
        synced = !e.failed;
        break;
      }
    }
    if (!synced)
      return ::testing::AssertionFailure()
             << "no sync of the new copy before its rename onto "
             << std::string(devicePath.begin(), devicePath.end()) << "; " << DescribeJournal(journal);
    bool folderSynced = false;
    for (size_t s = r + 1; s < journal.size() && !folderSynced; ++s) {
      const auto& e = journal[s];
      folderSynced = e.kind == EventKind::kFolderSync && !e.failed &&
                     SameDevicePath(e.path, DeviceFolderOf(rename.target));
    }
    if (!folderSynced)
      return ::testing::AssertionFailure()
             << "no folder sync after the rename onto " << std::string(devicePath.begin(), devicePath.end())
             << "; " << DescribeJournal(journal);
    ++found;
  }
  if (found != times)
    return ::testing::AssertionFailure()
           << found << " replacement(s) of " << std::string(devicePath.begin(), devicePath.end())
           << ", expected " << times << "; " << DescribeJournal(journal);
  return ::testing::AssertionSuccess();
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_DURABILITY_H

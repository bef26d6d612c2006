// Test support: a temporary device root that lives as long as one object, and
// a runner for the outside tools some tests compare against.
//
// Callers: the test programs of every library and the benchmarks that need a
// device root. The object makes a fresh folder /tmp/<stem>XXXXXX, points
// the platform's device root at it (or at a sub-folder of it, for tests that
// also keep files outside the device) and removes the folder when it goes.
// Paths given to the helpers are relative to the device root, written with
// '/'; file contents are bytes, written and read unchanged.
//
// Threads: the device root is process-wide, so make and drop the object on the
// test's main thread, one at a time. Nothing here takes a lock.
#ifndef PLATFORM_TESTING_TEMPDEVICEROOT_H
#define PLATFORM_TESTING_TEMPDEVICEROOT_H

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/DevicePath.h"

namespace platform {
namespace testing {

class TempDeviceRoot {
 public:
  // stem: the temporary folder's name before its six random characters.
  // rootFolder: empty to make the temporary folder itself the device root,
  // or the name of a sub-folder to use as the root (made when the root is
  // set), so that the temporary folder also holds files beside the device.
  explicit TempDeviceRoot(const std::string& stem = "corvane-dev-", const std::string& rootFolder = "") {
    std::string pattern = "/tmp/" + stem + "XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    base_ = pattern;
    root_ = rootFolder.empty() ? base_ : base_ + "/" + rootFolder;
    platform::SetDeviceRoot(root_);
  }
  ~TempDeviceRoot() {
    // A test may leave its folder read-only; removal needs it writable.
    std::error_code ec;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(base_, ec);
  }
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

  // The temporary folder; the device root is this or a sub-folder of it.
  const std::string& base() const { return base_; }
  // Host folder of the device root.
  const std::string& root() const { return root_; }

  // Host path of a path below the device root.
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  // Writes a file below the device root; its folders are made as needed.
  void Put(const std::string& rel, const std::string& bytes) const {
    const std::filesystem::path p = Host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Contents of a file below the device root; empty when it cannot be read.
  std::string Read(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Whether an entry exists; a symbolic link counts itself, dangling or not.
  bool Exists(const std::string& rel) const {
    struct stat st;
    return lstat(Host(rel).c_str(), &st) == 0;
  }
  // Every regular file below the temporary folder, relative to it.
  std::set<std::string> AllFiles() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base_)) {
      if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), base_).string());
    }
    return out;
  }

 private:
  std::string base_;
  std::string root_;
};

// Runs a shell command with its standard error joined to its output; the
// status from pclose (0 when it succeeded, -1 when it could not start).
// output, when given, receives everything the command printed.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (output) *output = out;
  return rc;
}

// Whether a program of that name is on PATH.
inline bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null") == 0;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_TEMPDEVICEROOT_H

// Test helper for the saved-track tests: a fresh device root in a temporary
// folder, a frozen platform clock, and small host-file utilities.
#ifndef TRACKS_TESTS_TEMPTRACKROOT_H
#define TRACKS_TESTS_TEMPTRACKROOT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"

class TempTrackRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trailkeep-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    root_ = base_ + "/root";
    platform::SetDeviceRoot(root_);
    platform::faults::Reset();
    platform::clock::Reset();
    SYSTEMTIME st{};
    st.wYear = 2015;
    st.wMonth = 4;
    st.wDay = 10;
    st.wHour = 1;
    st.wMinute = 58;
    st.wSecond = 24;
    platform::clock::SetUtc(st);
    platform::clock::SetManual(true);
    std::filesystem::create_directories(root_ + "/ResidentFlash/UserData/Track");
  }
  void TearDown() override {
    platform::faults::Reset();
    platform::clock::Reset();
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void PutHost(const std::string& rel, const std::string& data) {
    std::filesystem::path p = Host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  std::string ReadHost(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool HostExists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }
  // Every file below the base folder (the root and beside it), relative.
  std::set<std::string> AllFiles() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base_)) {
      if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), base_).string());
    }
    return out;
  }
  // Runs a shell command; its exit status.
  static int Run(const std::string& command, std::string* output = nullptr) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (output) *output = out;
    return rc;
  }
  static bool HaveTool(const char* name) { return Run(std::string("command -v ") + name + " >/dev/null") == 0; }

  std::string base_;
  std::string root_;
};

#endif  // TRACKS_TESTS_TEMPTRACKROOT_H

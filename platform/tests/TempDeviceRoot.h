// Test helper: a fresh device root in a temporary folder for each test.
#ifndef PLATFORM_TESTS_TEMPDEVICEROOT_H
#define PLATFORM_TESTS_TEMPDEVICEROOT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/DevicePath.h"
#include "platform/Files.h"

class TempDeviceRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-dev-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    root_ = base_ + "/root";
    platform::SetDeviceRoot(root_);
    platform::faults::Reset();
  }
  void TearDown() override {
    platform::faults::Reset();
    std::error_code ec;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(base_, ec);
  }

  // Writes a host file below the root (folders created).
  void PutHost(const std::string& rel, const std::string& data) {
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  std::string ReadHost(const std::string& rel) {
    std::ifstream f(std::filesystem::path(root_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool HostExists(const std::string& rel) {
    struct stat st;
    return lstat((root_ + "/" + rel).c_str(), &st) == 0;
  }

  std::string base_;  // temporary folder; the root is base_/root, outside files go beside it
  std::string root_;
};

#endif  // PLATFORM_TESTS_TEMPDEVICEROOT_H

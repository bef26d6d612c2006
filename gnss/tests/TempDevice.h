// A temporary device root for one test, with the program's folder "\APP".
#ifndef GNSS_TESTS_TEMPDEVICE_H
#define GNSS_TESTS_TEMPDEVICE_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DevicePath.h"

class TempDevice {
 public:
  TempDevice() {
    char pattern[] = "/tmp/fixwell-test-XXXXXX";
    m_root = mkdtemp(pattern);
    std::filesystem::create_directories(m_root + "/APP");
    std::filesystem::create_directories(m_root + "/SDMMC");
    platform::SetDeviceRoot(m_root);
  }
  ~TempDevice() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  // Host path of a device-relative path written with '/'.
  std::string Host(const std::string& rel) const { return m_root + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }

 private:
  std::string m_root;
};

#endif  // GNSS_TESTS_TEMPDEVICE_H

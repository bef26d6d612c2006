// The device root the map demo's tests run on.
#ifndef TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H
#define TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H

#include <filesystem>
#include <string>

#include "platform/testing/ProgramRun.h"

namespace mapdemotest {

// <scratch>/device with the map set the compiler writes for profile, the
// configuration folder of tools/cfgimages and, with font, the UI font.
inline bool MakeDemoDeviceRoot(const std::string& scratch, const std::string& profile = "li", bool font = true) {
  using platform::testing::Shell;
  const std::string bin = CORVANE_BIN_DIR, source = CORVANE_SOURCE_DIR;
  const std::string root = scratch + "/device", stage = scratch + "/stage";
  if (!Shell(bin + "/mapmaker build --profile " + profile + " " + stage + " >/dev/null 2>&1")) return false;
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::rename(stage + "/map", root + "/SDMMC/Map");
  if (!Shell("/usr/bin/python3 " + source + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null"))
    return false;
  if (font) {
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", root + "/APP/cfg2/YH2312E.ttf", ec);
  }
  return true;
}

}  // namespace mapdemotest

#endif  // TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H

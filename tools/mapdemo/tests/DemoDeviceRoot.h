// The device root the map demo's tests run on.
#ifndef TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H
#define TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H

#include <filesystem>
#include <string>

#include "platform/testing/MadeOnce.h"
#include "platform/testing/ProgramRun.h"

namespace mapdemotest {

// <scratch>/device with the map set the compiler writes for profile, the
// configuration folder of tools/cfgimages and, with font, the UI font.
inline bool MakeDemoDeviceRoot(const std::string& scratch, const std::string& profile = "li", bool font = true) {
  const std::string root = scratch + "/device";
  if (!platform::testing::CopyCompiledMap("--profile " + profile, root + "/SDMMC/Map") ||
      !platform::testing::CopyMadeFolder(platform::testing::ConfigurationImages(), root + "/APP/cfg2"))
    return false;
  if (font) {
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", root + "/APP/cfg2/YH2312E.ttf", ec);
  }
  return true;
}

}  // namespace mapdemotest

#endif  // TOOLS_MAPDEMO_TESTS_DEMODEVICEROOT_H

// The demo device of the program's end-to-end tests, laid out in a
// scratch folder: the Liechtenstein map set, the configuration images, then
// scripts/device-tree.sh.
#ifndef CORVANE_PROGRAM_TESTS_DEMODEVICE_H
#define CORVANE_PROGRAM_TESTS_DEMODEVICE_H

#include <filesystem>
#include <string>

#include "platform/testing/ProgramRun.h"

namespace programtest {

// <dir>/device, built with the tools of binDir; false when a step failed.
inline bool MakeDevice(const std::string& dir, const std::string& binDir, const std::string& sourceDir) {
  using platform::testing::Shell;
  const std::string root = dir + "/device", stage = dir + "/stage";
  if (!Shell(binDir + "/mapmaker build --profile li " + stage + " >/dev/null 2>&1")) return false;
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::rename(stage + "/map", root + "/SDMMC/Map");
  return Shell("/usr/bin/python3 " + sourceDir + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null") &&
         Shell(sourceDir + "/scripts/device-tree.sh " + root + " " + binDir + " >/dev/null");
}

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_DEMODEVICE_H

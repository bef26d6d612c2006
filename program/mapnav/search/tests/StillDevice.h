// A device for the search key scripts: the compiled Liechtenstein set as
// its map folder and a receiver standing still in Vaduz (the replay
// vaduz-still.nmea), with the demo device's other files.
#ifndef CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H
#define CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H

#include <filesystem>
#include <string>

#include "platform/testing/ProgramRun.h"

namespace searchtest {

// The device's root below dir; empty when it could not be made.  set: the
// compiled set's build folder; data: this folder's test data (ending in
// '/'); source, bin: the source tree and the build's programs.
inline std::string StillDevice(const std::string& dir, const std::string& set, const std::string& data,
                               const std::string& source, const std::string& bin) {
  using platform::testing::Shell;
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/Drivers");
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::copy(set + "/out/map", root + "/SDMMC/Map", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(data + "vaduz-still.nmea", root + "/SDMMC/vaduz-still.nmea");
  platform::testing::WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\vaduz-still.nmea\n");
  if (!Shell("/usr/bin/python3 " + source + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null") ||
      !Shell(source + "/scripts/device-tree.sh " + root + " " + bin + " >/dev/null 2>&1"))
    return "";
  return root;
}

}  // namespace searchtest

#endif  // CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H

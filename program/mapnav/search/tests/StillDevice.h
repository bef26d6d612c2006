// A device for the search key scripts: a compiled set as its map folder
// and a receiver standing still (a replay of one epoch), with the demo
// device's other files.  The Liechtenstein set stands in Vaduz
// (vaduz-still.nmea).
#ifndef CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H
#define CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H

#include <filesystem>
#include <string>

#include "platform/testing/MadeOnce.h"
#include "platform/testing/ProgramRun.h"

namespace searchtest {

// The device's root below dir; empty when it could not be made.  map: the
// compiled set's map folder; replay: the NMEA file the receiver on COM6
// replays (copied to "\SDMMC"); source, bin: the source tree and the
// build's programs.
inline std::string StillDeviceOn(const std::string& dir, const std::string& map, const std::string& replay,
                                 const std::string& source, const std::string& bin) {
  using platform::testing::Shell;
  const std::string root = dir + "/device";
  const std::string name = std::filesystem::path(replay).filename().string();
  std::filesystem::create_directories(root + "/Drivers");
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::copy(map, root + "/SDMMC/Map", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(replay, root + "/SDMMC/" + name);
  platform::testing::WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\" + name + "\n");
  if (!platform::testing::CopyMadeFolder(platform::testing::ConfigurationImages(), root + "/APP/cfg2") ||
      !Shell(source + "/scripts/device-tree.sh " + root + " " + bin + " >/dev/null 2>&1"))
    return "";
  return root;
}

// The Liechtenstein set of the build folder set, standing in Vaduz; data:
// this folder's test data (ending in '/').
inline std::string StillDevice(const std::string& dir, const std::string& set, const std::string& data,
                               const std::string& source, const std::string& bin) {
  return StillDeviceOn(dir, set + "/out/map", data + "vaduz-still.nmea", source, bin);
}

}  // namespace searchtest

#endif  // CORVANE_PROGRAM_MAPNAV_SEARCH_TESTS_STILLDEVICE_H

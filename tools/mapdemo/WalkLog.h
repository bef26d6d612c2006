// WalkLog.h — a receiver log of the device root (NMEA, as tools/drivesim
// writes it) read through the receiver library's parser: the epochs with a
// fix, in order.
#ifndef TOOLS_MAPDEMO_WALKLOG_H
#define TOOLS_MAPDEMO_WALKLOG_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CNmeaParser.h"
#include "GPSInfo.h"
#include "platform/DevicePath.h"

namespace mapdemo {

/* Empty when the file is missing or holds no fix. */
inline std::vector<GPSInfo> ReadWalkLog(const wchar_t* devicePath) {
  std::vector<GPSInfo> fixes;
  std::string host;
  if (!platform::DeviceToHost(devicePath, false, host)) return fixes;
  std::ifstream in(host, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string log = bytes.str();
  CNmeaParser parser;
  parser.SetEpochCallback(
      [](GPSInfo* info, void* user) {
        // GGA quality 0: no fix in this epoch.
        if (info->fixQuality >= 1) static_cast<std::vector<GPSInfo>*>(user)->push_back(*info);
      },
      &fixes);
  parser.Input(reinterpret_cast<const BYTE*>(log.data()), static_cast<DWORD>(log.size()));
  return fixes;
}

}  // namespace mapdemo

#endif  // TOOLS_MAPDEMO_WALKLOG_H

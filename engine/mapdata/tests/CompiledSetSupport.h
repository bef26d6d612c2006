/* What the tests over the compiler's output share: where the OSM extract
 * lies, running a tool with its output kept for the failure message, and
 * reading a written file whole. */
#ifndef CORVANE_ENGINE_MAPDATA_TESTS_COMPILEDSETSUPPORT_H
#define CORVANE_ENGINE_MAPDATA_TESTS_COMPILEDSETSUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/MadeOnce.h"
#include "platform/testing/TempDeviceRoot.h"

namespace compiledset {

/* The OSM extract kept in the tree's data folder. */
inline std::string Extract() {
  return std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf";
}

/* Runs a command; a non-zero exit fails the test with its output. */
inline std::string Shell(const std::string& command) {
  std::string out;
  const int status = platform::testing::RunCommand(command, &out);
  if (status != 0) ADD_FAILURE() << command << " exited " << status << ":\n" << out;
  return out;
}

/* The compiled set of "mapmaker build <args>" and the file "mapmaker dump
 * <dumpArgs>" prints, both made once per build tree; the test fails when
 * either could not be made.  The set is shared: copy before changing it. */
inline std::string Set(const std::string& args) {
  const std::string set = platform::testing::CompiledMapSet(args);
  if (set.empty()) ADD_FAILURE() << "mapmaker build " << args << " failed";
  return set;
}
inline std::string Dump(const std::string& args) {
  const std::string dump = platform::testing::CompiledMapDump(args);
  if (dump.empty()) ADD_FAILURE() << "mapmaker dump " << args << " failed";
  return dump;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace compiledset

#endif

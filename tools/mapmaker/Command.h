// Running the outside tools the compiler drives (ogr2ogr, gdal_rasterize,
// etc1tool): quoting for the shell and a run that fails the build.
#ifndef MAPMAKER_COMMAND_H
#define MAPMAKER_COMMAND_H

#include <cstdlib>
#include <string>

#include "Model.h"

namespace mapmaker {

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command quietly; a non-zero exit is a build error.
inline void Run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw BuildError("command failed: " + cmd);
}

}  // namespace mapmaker

#endif

// From a plan to the files of a data set, and the dump of what they hold.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Plan.h"
#include "Writers.h"

namespace mapmaker {

struct OutFile {
  std::string path;  // relative to OUT, '/' separated
  Bytes bytes;
  bool synthetic = false;
  std::string what;
};

std::vector<OutFile> CompileDataSet(const DataSetPlan& plan);

// JSON of each file's content as the plan lays it out, keyed by the file's
// path relative to OUT; compared with the independent decoders' output.
nlohmann::json DumpDataSet(const DataSetPlan& plan, const Model& model);

}  // namespace mapmaker

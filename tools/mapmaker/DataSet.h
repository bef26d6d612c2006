// From a plan to the files of a data set, and the dump of what they hold.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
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

// The ids of the DSP layers the set's files hold that display map 0 styles
// (layer 0, the districts, has no style).
std::set<int> StyledLayerIds(const DataSetPlan& plan);

// JSON of each file's content as the plan lays it out, keyed by the file's
// path relative to OUT; compared with the independent decoders' output.
nlohmann::json DumpDataSet(const DataSetPlan& plan, const Model& model);

}  // namespace mapmaker

// The overview display layer "data.a4" (the li-a4 variant only: the file's
// presence marks an offset datum to the engine), the rich points
// "automap.rpi" (integer format, plus a float-format copy for the reader
// test) and the synthetic sea-map fixture "seamap.dat".
//
// data.a4 holds, over a root and one leaf per quarter of the extent:
//   type 9  the country (every municipality's outer rings, filled)
//   type 1  rivers (the waterways of layer 10)
//   type 2  administrative boundaries (the municipality rings, dashed)
//   type 3  railways (layer 3)
//   4..8    place labels (rules/overview.tsv): first text the OSM name,
//           second text name:zh where present; icon sub-code from the rules
// A feature goes to the leaf of its bounding box's centre; a leaf's
// rectangle is the union of its features' boxes.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "DataSet.h"
#include "Model.h"
#include "Text.h"
#include "Writers.h"

namespace mapmaker {

struct PlaceLabel {
  int64_t nodeId = 0;
  int type = 8;
  int subcode = 0;
  Point pos;
  std::wstring name;
  std::wstring nameZh;
};

struct OverviewFiles {
  Bytes a4;
  Bytes rpiInt;
  Bytes rpiFloat;
  Bytes seaMap;
  nlohmann::json a4Json;
  nlohmann::json rpiIntJson;
  nlohmann::json rpiFloatJson;
  nlohmann::json seaMapJson;
};

// Place nodes of the extract by rules/overview.tsv, ordered by node id.
std::vector<PlaceLabel> ReadPlaces(const std::string& osmFile, const std::string& rulesDir);

OverviewFiles CompileOverview(const Model& model, const std::vector<PlaceLabel>& places, Cp936Encoder& enc,
                              BuildLog& log);

// The overview files of the li-a4 set: map/data.a4, map/automap.rpi, the
// float copy map/automap-float.rpi (read by no engine path; for the
// reader test) and the synthetic sea map, kept apart in
// synthetic/seamap.dat.
void AddOverviewFiles(const OverviewFiles& files, std::vector<OutFile>& out);
nlohmann::json OverviewJson(const OverviewFiles& files);

// Map units as the single float (degrees) whose trunc(f × 100000), computed
// in single precision, gives the units back.
float DegreesFloat(int32_t units);

}  // namespace mapmaker

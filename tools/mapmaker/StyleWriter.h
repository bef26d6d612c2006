// The style file mapcfg.dat (F9): the scale table, the day element and the
// three detail elements, from rules/style.json.  The values are the
// producer's; the writer checks what the engine's reader needs.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "Writers.h"

namespace mapmaker {

struct StyleFile {
  Bytes bytes;               // the XML text (ASCII)
  nlohmann::json expansion;  // every value the engine ends up with, by display map and layer id
};

// rules/style.json of a rules folder.
nlohmann::json LoadStyleRules(const std::string& rulesDir);

// Writes mapcfg.dat.  Throws BuildError when a check fails: scale count
// 1..50 and positive values; widths per pen = scale count; names of 1..32
// letters, digits or '_'; display maps 0..4 with their layer ids; the day
// element has the group of display map 0; show levels 1-based within the
// scale table, or 0..0 (hidden); every layer id of the rules' "layers"
// table and of `usedLayerIds` has a day entry and an entry in every detail
// element (display map 0).
StyleFile WriteStyleFile(const nlohmann::json& rules, const std::set<int>& usedLayerIds);

}  // namespace mapmaker

namespace mapmaker {

// The README section that lists the style's values (ids with equal values
// grouped into ranges).
std::string StyleReadme(const nlohmann::json& expansion);

}  // namespace mapmaker

/*
 * Turns a data-set plan into the list of output files, and separately into a JSON description of
 * what those files hold. CompileDataSet and DumpDataSet branch alike: the first layout, then the
 * profile "li", then a base map with one folder per set. Both look up display files by name and
 * filter blocks by the sets' ownership lists. Nothing goes to disk here; the files come back as
 * paths with their bytes. A change to a file's content or to the condition for writing it has to
 * be made on both sides, or the dump no longer describes the file.
 */
#include "DataSet.h"

#include <algorithm>

#include "DisplayBlocks.h"
#include "PromptTable.h"
#include "Text.h"

namespace mapmaker {
namespace {

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The directories of a DSP file, one per block of the display file: the
// districts (layer 0) when asked for, then the display layers, then the POI
// locator; `only` limits them to a set's blocks.
std::vector<std::vector<DspLayer>> SheetLayers(const std::set<int>* only, bool districts, const DisplayFile& display,
                                               const PoiFile* pois = nullptr) {
  // One entry per block id, including blocks outside `only`: theirs stays empty, so a position in
  // the list is still the block's id.
  std::vector<std::vector<DspLayer>> layers(display.blocks.Count());
  for (int id = 0; id < display.blocks.Count(); ++id) {
    if (only && !only->count(id)) continue;
    const auto& records = display.districts[id];
    // Layer 0 goes in first, and only when the block has district records; a block without them
    // gets no empty layer 0.
    if (districts && !records.empty())
      layers[id].push_back(DspLayer{0, static_cast<uint32_t>(records.size()), WriteDistrictBlock(records)});
    for (DspLayer& l : DisplayLayers(display, id)) layers[id].push_back(std::move(l));
    // The POI locator last, in every sheet of a file with POIs.
    if (pois) {
      // A block without a POI section still gets a locator, with the value 0. DspJson reports the
      // same 0, so the two must change together.
      auto section = pois->sectionOf.find(static_cast<uint32_t>(id));
      layers[id].push_back(PoiLocator(section == pois->sectionOf.end() ? 0 : section->second));
    }
  }
  return layers;
}

// Returns a reference into plan.display, so the plan has to outlive the result. A missing name
// stops the build, which means the plan must hold every display file that its branch below asks
// for.
const DisplayFile& Display(const DataSetPlan& plan, const std::string& name) {
  for (auto& f : plan.display)
    if (f.name == name) return f;
  throw BuildError("no display file " + name);
}

// The block tree is written whole whatever `only` holds; the filter empties the layer lists of the
// other blocks. Files of different sets therefore share the same block ids.
Bytes Dsp(const DataSetPlan& plan, const DisplayFile& display, const std::set<int>* only, bool districts,
          const PoiFile* pois = nullptr) {
  return WriteDsp(plan.versions, display.tree, SheetLayers(only, districts, display, pois));
}

// A set's blocks of a display file: data.f1's level lists (file order level 2, 1, 0 = data.a8, data.a10, data.a11).
std::set<int> SetBlocks(const BaseMapSet& set, int level) {
  // The list becomes a set because SheetLayers and DspJson ask once per block whether an id
  // belongs to it.
  return std::set<int>(set.levels[level].begin(), set.levels[level].end());
}

// The order is minX, maxY, maxX, minY, the same in which the layer writers store a record's
// rectangle.
nlohmann::json RectJson(const Rect& r) { return {r.minX, r.maxY, r.maxX, r.minY}; }

// Describes the file that Dsp builds from the same arguments, working from the plan's structures
// and not from the written bytes. The layer ids are listed as SheetLayers orders them: 0 for
// districts, then the sorted display layers, then the locator.
nlohmann::json DspJson(const DataSetPlan& plan, const std::set<int>* only, bool withDistricts,
                       const DisplayFile& file, const PoiFile* pois = nullptr) {
  const DisplayFile* display = &file;
  nlohmann::json sheets = nlohmann::json::array();
  for (int id = 0; id < file.blocks.Count(); ++id) {
    nlohmann::json districts = nlohmann::json::array();
    // A block outside `only` still gets a sheet entry with its id and rectangle, but with empty
    // lists and a null locator.
    const bool owned = !only || only->count(id);
    bool has = withDistricts && !file.districts[id].empty() && owned;
    if (has)
      for (auto& d : file.districts[id]) {
        nlohmann::json ring = nlohmann::json::array();
        for (auto& p : d.ring) ring.push_back({p.x, p.y});
        districts.push_back({{"code", d.code}, {"rect", RectJson(d.rect)}, {"ring", ring}});
      }
    nlohmann::json layers = has ? nlohmann::json::array({0}) : nlohmann::json::array();
    nlohmann::json roads = nlohmann::json::array(), areas = nlohmann::json::array(), lines = nlohmann::json::array();
    if (display && owned) {
      areas = AreaJson(*display, id);
      lines = LineJson(*display, id);
      roads = DisplayJson(*display, id);
      std::vector<int> ids;
      for (auto* kind : {&areas, &lines, &roads})
        for (auto& l : *kind) ids.push_back(l["layer"].get<int>());
      // The ids were gathered kind by kind, areas, lines, then roads. Sorting gives the ascending
      // order DisplayLayers uses for the file; an id used by two kinds stays in the list twice, as
      // it does there.
      std::sort(ids.begin(), ids.end());
      for (int layer : ids) layers.push_back(layer);
    }
    // Null means no locator at all, because the file has no POIs or the block is not owned. 0
    // means a locator is there but the block has no section.
    nlohmann::json locator = nullptr;
    if (pois && owned) {
      auto section = pois->sectionOf.find(static_cast<uint32_t>(id));
      locator = section == pois->sectionOf.end() ? 0 : section->second;
      layers.push_back(93);
    }
    sheets.push_back({{"id", id},
                      {"rect", RectJson(file.blocks.BlockRect(id))},
                      {"layers", layers},
                      {"districts", districts},
                      {"areas", areas},
                      {"lines", lines},
                      {"roads", roads},
                      {"locator", locator}});
  }
  // Counts the nodes that are not leaves: a tree of 7 nodes with 4 leaves gives 3.
  size_t inner = 0;
  for (auto& n : file.tree) inner += n.leaf ? 0 : 1;
  return {{"head",
           {{"tag", "DSP"},
            {"version", Versions::kFormat},
            {"date", plan.versions.DateWord()},
            {"build", plan.versions.build},
            {"schema", Versions::kSchema},
            {"attribution", "(c) OpenStreetMap contributors, ODbL"}}},
          {"nodes", file.tree.size()},
          {"inner", inner},
          {"sheets", sheets}};
}

// Keeps the table's own order and pairs each text with its offset, the value by which other
// records refer to the name.
nlohmann::json NamesJson(const NameTable& t) {
  nlohmann::json e = nlohmann::json::array();
  for (auto& [offset, text] : t.entries) e.push_back({offset, WideToUtf8(text)});
  return {{"entries", e}};
}

// data.p2: the names and their initials.
nlohmann::json PoiNamesJson(const NameTable& t) {
  // Starts from the plain name dump and adds the initials as a second list of offset pairs, so the
  // "entries" part has the same form for road and POI names.
  nlohmann::json j = NamesJson(t), i = nlohmann::json::array();
  for (auto& [offset, letters] : t.initials) i.push_back({offset, letters});
  j["initials"] = i;
  return j;
}

nlohmann::json ShortNamesJson(const ShortNameTable& t) {
  nlohmann::json e = nlohmann::json::array();
  for (auto& [offset, bytes] : t.entries) {
    // The dump gives the code page 936 bytes as hex; the decoder converts them back.
    std::string hex;
    static const char* d = "0123456789abcdef";
    // Each byte gives two digits, high half first: 0xB0 becomes "b0". Reading it as unsigned keeps
    // bytes above 0x7F from becoming a negative index into the digits.
    for (unsigned char c : bytes) {
      hex += d[c >> 4];
      hex += d[c & 15];
    }
    e.push_back({offset, hex});
  }
  return {{"entries", e}};
}

}  // namespace

// The files are listed in the order they are pushed, and each entry carries finished bytes, so a
// writer that throws ends the build before the caller gets any list. The third value is true for
// the files whose content is made up for this data set, such as the style file, the TMC tables and
// the prompt texts.
std::vector<OutFile> CompileDataSet(const DataSetPlan& plan) {
  std::vector<OutFile> files;
  // Tested before the profile, so a first-layout plan takes this path whatever its profile says.
  // The early return leaves out the road names, route references, road network and style file.
  if (plan.firstLayout) {
    // Search-only: the sheet tree with its districts (the breadth index), no POI locator.
    files.push_back({"map/dg.ini", FromString(WriteDgIni(plan.devicePath)), false, "data-file table of the map folder"});
    files.push_back({"map/data.a11", Dsp(plan, Display(plan, "data.a11"), nullptr, true), false,
                     "sheet tree, districts (layer 0), areas, lines and roads"});
    files.push_back({"map/data.p2", WriteNameFile(plan.poiNames), false, "POI names and their initials"});
    files.push_back({"map/data.p4", plan.poiFile.bytes, false, "points of interest, old record format"});
    files.push_back({"map/data.ad", WriteDataAd(plan.recordSchema), false,
                     "record schema of the first search layout (rules/schema.json, rules/v23/schema.json)"});
    return files;
  }
  if (plan.profile == "li") {
    files.push_back({"map/dg.ini", FromString(WriteDgIni(plan.devicePath)), false, "data-file table of the map folder"});
    files.push_back({"map/data.a11", Dsp(plan, Display(plan, "data.a11"), nullptr, true, &plan.poiFile), false,
                     "sheet tree, districts (layer 0), areas, lines, roads and POI locators"});
    // These coarser files get neither districts nor POI locators; in this profile only data.a11
    // carries them.
    for (const char* name : {"data.a10", "data.a8", "data.a6"})
      files.push_back({std::string("map/") + name, Dsp(plan, Display(plan, name), nullptr, false), false,
                       "block tree and generalised areas, lines and roads"});
    files.push_back({"map/data.p2", WriteNameFile(plan.poiNames), false, "POI names and their initials"});
    files.push_back({"map/data.p4", plan.poiFile.bytes, false, "points of interest (classes: rules/poi.tsv)"});
    files.push_back({"map/data.r1", WriteNameFile(plan.roadNames), false, "road names"});
    files.push_back({"map/data.r2", WriteShortNameFile(plan.shortNames), false, "route references"});
    // An empty network leaves the file out instead of writing an empty one. DumpDataSet tests the
    // same condition, so the dump does not list a file that does not exist.
    if (!plan.roadNetwork.empty())
      files.push_back({"map/data.a12", plan.roadNetwork, false, "road network, levels 0-4 (rules/roads.tsv, road-tags.tsv)"});
    files.push_back({std::string("map/") + kTmcLinkFile, WriteTmcLinks(plan.tmcLinks), true,
                     "TMC link table, synthetic codes on the road network's road ids"});
    files.push_back({std::string("map/") + kTmcPointFile, WriteTmcLocations(plan.tmcLocations), true,
                     "TMC location table, synthetic codes"});
    files.push_back({"map/mapcfg.dat", plan.styleFile, true, "style file, values our own (rules/style.json)"});
    files.push_back({"map/data.ad", WriteDataAd(plan.recordSchema), false, "record schema of the search tables (rules/schema.json)"});
    files.push_back({"map/data.v1", WritePromptTable(), true, "turn prompt texts, one line per manoeuvre key (our own texts)"});
    files.push_back({"map/data.v1.en", WritePromptTable(true), true,
                     "turn prompt texts in English, the keys of data.v1 (our own texts)"});
  } else {
    // Any profile other than "li" ends up here. The shared folder takes what holds for every set:
    // the set list, names, styles and the coarsest display file. The loop below then adds one
    // folder per set.
    files.push_back({"map/basemap/data.f1", WriteDataSetList(plan.levelSlotCounts, plan.sets), false, "data-set list"});
    files.push_back({"map/basemap/data.a6", Dsp(plan, Display(plan, "data.a6"), nullptr, true), false,
                     "districts (layer 0) and generalised areas and roads of the base map"});
    files.push_back({"map/basemap/mapcfg.dat", plan.styleFile, true, "style file, values our own (rules/style.json)"});
    files.push_back({"map/basemap/data.r1", WriteNameFile(plan.roadNames), false, "road names of every set"});
    files.push_back({"map/basemap/data.r2", WriteShortNameFile(plan.shortNames), false, "route references of every set"});
    if (!plan.roadNetwork.empty())
      files.push_back({"map/basemap/data.a12", plan.roadNetwork, false,
                       "road network, levels 3-4 of every block (rules/roads.tsv, road-tags.tsv)"});
    for (auto& set : plan.sets) {
      std::string dir = "map/" + set.folder + "/";
      // The set's own POI file is passed, not plan.poiFile, because the locators have to refer to
      // sections of the data.p4 written into the same folder.
      files.push_back({dir + "data.a11", Dsp(plan, Display(plan, "data.a11"), &set.owned, true, &set.poiFile), false,
                       "global sheet tree; directories of the sheets the set owns"});
      for (const char* name : {"data.a10", "data.a8"}) {
        // `name` is a plain char pointer, so one side of the comparison is made a std::string; ==
        // on two pointers would compare addresses. data.a10 takes list 1 of the set's levels and
        // data.a8 list 0.
        const std::set<int> blocks = SetBlocks(set, name == std::string("data.a10") ? 1 : 0);
        files.push_back({dir + name, Dsp(plan, Display(plan, name), &blocks, false), false,
                         "global block tree; generalised areas, lines and roads of the blocks the set owns"});
      }
      files.push_back({dir + "data.p2", WriteNameFile(set.poiNames), false, "POI names of the set and their initials"});
      files.push_back({dir + "data.p4", set.poiFile.bytes, false, "points of interest of the sheets the set owns"});
      if (!set.roadNetwork.empty())
        files.push_back({dir + "data.a12", set.roadNetwork, false, "road network, levels 0-2 of the set's blocks"});
    }
  }
  return files;
}

// Collects ids from the plan's roads, areas and lines, and the set drops repeats. The districts
// sit in a member of their own that is not visited here, which keeps their layer 0 out.
std::set<int> StyledLayerIds(const DataSetPlan& plan) {
  std::set<int> ids;
  for (auto& file : plan.display) {
    for (auto& sheet : file.sheets)
      for (auto& layer : sheet) ids.insert(layer.first);
    for (auto& sheet : file.areas)
      for (auto& layer : sheet) ids.insert(layer.first);
    for (auto& sheet : file.lines)
      for (auto& layer : sheet) ids.insert(layer.first);
  }
  return ids;
}

// Reads the plan's structures and never the bytes from CompileDataSet, so comparing this dump with
// decoded files tests the binary writers too. The keys are the same paths that CompileDataSet
// gives its files.
nlohmann::json DumpDataSet(const DataSetPlan& plan, const Model& model) {
  nlohmann::json files;
  if (plan.firstLayout) {
    files["map/data.a11"] = DspJson(plan, nullptr, true, Display(plan, "data.a11"));
    files["map/data.p2"] = PoiNamesJson(plan.poiNames);
    files["map/data.p4"] = plan.poiFile.dump;
    files["map/data.ad"] = RecordSchemaJson(plan.recordSchema);
  } else if (plan.profile == "li") {
    std::string ini = WriteDgIni(plan.devicePath);
    nlohmann::json lines = nlohmann::json::array();
    size_t start = 0;
    // Cuts at each CR LF and keeps empty lines: "a\r\n\r\nb\r\n" gives a, an empty line and b.
    // Text after the last CR LF is not collected.
    for (size_t i; (i = ini.find("\r\n", start)) != std::string::npos; start = i + 2) lines.push_back(ini.substr(start, i - start));
    files["map/dg.ini"] = {{"lines", lines}};
    files["map/data.a11"] = DspJson(plan, nullptr, true, Display(plan, "data.a11"), &plan.poiFile);
    for (const char* name : {"data.a10", "data.a8", "data.a6"})
      files[std::string("map/") + name] = DspJson(plan, nullptr, false, Display(plan, name));
    files["map/data.p2"] = PoiNamesJson(plan.poiNames);
    files["map/data.p4"] = plan.poiFile.dump;
    files["map/data.r1"] = NamesJson(plan.roadNames);
    files["map/data.r2"] = ShortNamesJson(plan.shortNames);
    if (!plan.roadNetwork.empty()) files["map/data.a12"] = plan.roadNetworkJson;
    nlohmann::json links = nlohmann::json::array(), locs = nlohmann::json::array();
    for (auto& [key, recs] : plan.tmcLinks) {
      nlohmann::json r = nlohmann::json::array();
      for (auto& l : recs) r.push_back({{"code", l.code}, {"road", l.road}});
      links.push_back({{"key", key}, {"records", r}});
    }
    for (auto& [key, recs] : plan.tmcLocations) {
      nlohmann::json r = nlohmann::json::array();
      for (auto& l : recs) {
        nlohmann::json pts = nlohmann::json::array();
        for (auto& p : l.points) pts.push_back({p.x, p.y});
        r.push_back({{"code", l.code}, {"flag", l.flag}, {"points", pts}});
      }
      locs.push_back({{"key", key}, {"records", r}});
    }
    files[std::string("map/") + kTmcLinkFile] = {{"magic", "TMCLINKTABL"}, {"breadths", links}};
    files[std::string("map/") + kTmcPointFile] = {{"magic", "TMCDATAPT"}, {"breadths", locs}};
    files["map/mapcfg.dat"] = plan.styleExpansion;
    files["map/data.ad"] = RecordSchemaJson(plan.recordSchema);
    // Created as an object so that a table without lines dumps as {} and not as null. The prompts
    // are keyed, so their order in the table does not show in the dump.
    nlohmann::json prompts = nlohmann::json::object();
    for (const auto& [key, text] : PromptTableLines()) prompts[key] = WideToUtf8(text);
    files["map/data.v1"] = {{"lines", prompts}};
    nlohmann::json english = nlohmann::json::object();
    for (const auto& [key, text] : PromptTableLines(true)) english[key] = WideToUtf8(text);
    files["map/data.v1.en"] = {{"lines", english}};
  } else {
    nlohmann::json sets = nlohmann::json::array();
    for (auto& s : plan.sets) sets.push_back({{"id", s.id}, {"folder", s.folder}, {"levels", s.levels}});
    files["map/basemap/data.f1"] = {{"levels", plan.levelSlotCounts}, {"sets", sets}};
    files["map/basemap/data.a6"] = DspJson(plan, nullptr, true, Display(plan, "data.a6"));
    files["map/basemap/data.r1"] = NamesJson(plan.roadNames);
    files["map/basemap/data.r2"] = ShortNamesJson(plan.shortNames);
    files["map/basemap/mapcfg.dat"] = plan.styleExpansion;
    if (!plan.roadNetwork.empty()) files["map/basemap/data.a12"] = plan.roadNetworkJson;
    for (auto& s : plan.sets) {
      if (!s.roadNetwork.empty()) files["map/" + s.folder + "/data.a12"] = s.roadNetworkJson;
      // Takes the same ownership set and POI file as CompileDataSet does for this folder. With
      // another filter the sheets would list layers that the file does not have.
      files["map/" + s.folder + "/data.a11"] = DspJson(plan, &s.owned, true, Display(plan, "data.a11"), &s.poiFile);
      for (const char* name : {"data.a10", "data.a8"}) {
        // Must pick the same level list per file name as CompileDataSet does, 1 for data.a10 and 0
        // for data.a8.
        const std::set<int> blocks = SetBlocks(s, name == std::string("data.a10") ? 1 : 0);
        files["map/" + s.folder + "/" + name] = DspJson(plan, &blocks, false, Display(plan, name));
      }
      files["map/" + s.folder + "/data.p2"] = PoiNamesJson(s.poiNames);
      files["map/" + s.folder + "/data.p4"] = s.poiFile.dump;
    }
  }
  nlohmann::json divisions = nlohmann::json::array();
  // Divisions come from the model, not the plan, and sit beside the files because they describe
  // the input; "rings" counts outer rings only.
  for (auto& d : model.divisions)
    divisions.push_back({{"code", d.code}, {"name", WideToUtf8(d.name)}, {"official", d.official}, {"rings", d.outers.size()}});
  return {{"profile", plan.profile},
          {"grid", {{"c0", plan.grid.c0}, {"r0", plan.grid.r0}, {"cols", plan.grid.cols}, {"rows", plan.grid.rows}}},
          {"divisions", divisions},
          {"files", files}};
}

}  // namespace mapmaker

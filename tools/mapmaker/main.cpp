// mapmaker: the map-data compiler.  See docs/MAPDATA.md.
//
//   mapmaker build --profile <li|li-basemap|li-a4|li-scale|zh-fixture|zh-basemap|v23> [options] [--dump FILE] OUT
//   mapmaker dump  --profile <li|li-basemap|li-a4|li-scale|zh-fixture|zh-basemap|v23> [options] [--graph | --search]
//   mapmaker mutate FILE [FILE ...] OUT_DIR
//   mapmaker build --profile terrain --dem FILE [--intervals A,B,C] OUT.mimg
//   mapmaker dump  --profile terrain FILE.mimg
//   mapmaker country [--size KM] [--seed N] OUT
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "DataSet.h"
#include "FirstLayout.h"
#include "FrontEnds.h"
#include "Mutate.h"
#include "Overview.h"
#include "Pictures.h"
#include "RoadIds.h"
#include "RecordWriter.h"
#include "RoadGraph.h"
#include "SearchTables.h"
#include "Synthetic.h"
#include "SyntheticCountry.h"
#include "Sha256.h"
#include "GridWriter.h"
#include "ShapesWriter.h"
#include "StyleWriter.h"
#include "Terrain.h"

namespace mapmaker {
namespace {

constexpr const char* kVersion = "mapmaker 1";
constexpr const char* kExtractName = "liechtenstein-2013-08-03.osm.pbf";

// One flat set of options for all commands. Parse does not check that an option suits the command;
// a command simply leaves alone the fields it does not read.
struct Options {
  std::string command;
  std::string profile;
  std::string input;
  std::string rules = MAPMAKER_RULES_DIR;
  std::string symbols = MAPMAKER_SYMBOLS_DIR;  // the map symbols package's folder
  // The same day as in kExtractName; ParseDate turns it into the version fields.
  std::string date = "2013-08-03";
  uint32_t build = 1;
  std::string devicePath = "\\SDMMC\\Map";
  std::string dem;                        // terrain profile: the elevation model
  std::vector<int> intervals = {20, 50, 100};  // terrain profile: contour intervals in metres
  std::vector<std::string> positional;
  bool graph = false;  // dump: the road graph only
  bool geometry = false;  // dump --graph: with each road's points and end nodes
  bool search = false;  // dump: the search data manager's dictionaries only
  std::string dumpTo;  // build: also write what "dump" with the same options prints here
  CountryOptions country;  // country: size and seed
};

// True for folders as well as files; a stat that fails for any reason counts as absent.
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The extract kept in the tree's data folder.
std::string DefaultInput() {
  const std::string p = std::string(MAPMAKER_DATA_DIR) + "/osm/" + kExtractName;
  if (Exists(p)) return p;
  throw BuildError("cannot find the extract " + p + " (--input FILE names another)");
}

void Usage() {
  std::cerr << "usage: mapmaker build --profile <li|li-basemap|li-a4|li-scale|zh-fixture|zh-basemap|v23> [--input FILE] [--date YYYY-MM-DD] [--build N]\n"
               "                      [--device-path PATH] [--rules DIR]\n"
               "                      [--symbols DIR] [--dump FILE] OUT\n"
               "       mapmaker dump --profile <li|li-basemap|li-a4|li-scale|zh-fixture|zh-basemap|v23> [same options] [--graph [--geometry] | --search]\n"
               "       mapmaker mutate FILE [FILE ...] OUT_DIR\n"
               "       mapmaker build --profile terrain --dem FILE [--intervals 20,50,100] OUT.mimg\n"
               "       mapmaker dump --profile terrain FILE.mimg\n"
               "       mapmaker extra [--input FILE] OUT   (shapefiles and grid files into OUT/extra)\n"
               "       mapmaker records SCHEMA.json ROWS.json OUT_DIR [...]   (data.ad and record files)\n"
               "       mapmaker style [--rules DIR] OUT_FILE   (mapcfg.dat alone, and OUT_FILE.json its values)\n"
               "       mapmaker country [--size KM] [--seed N] OUT   (a synthetic road network: OUT/map, OUT/graph.bin)\n";
}

// The first argument is the command; after it, options and positional arguments may be mixed in
// any order. A repeated option overwrites the earlier value. How many positional arguments are
// right is left to each command.
Options Parse(int argc, char** argv) {
  Options o;
  if (argc < 2) throw BuildError("no command");
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference and moves it past the value, so the loop does not see the value as
    // an argument of its own. The value is taken as it stands, even if it begins with '-'.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw BuildError("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--profile") o.profile = value();
    else if (a == "--input") o.input = value();
    else if (a == "--graph") o.graph = true;
    else if (a == "--geometry") o.geometry = true;
    else if (a == "--search") o.search = true;
    else if (a == "--dump") o.dumpTo = value();
    else if (a == "--rules") o.rules = value();
    else if (a == "--symbols") o.symbols = value();
    else if (a == "--date") o.date = value();
    else if (a == "--build") {
      std::string v = value();
      // The order of the tests matters: five digits at most and nothing but digits means that
      // std::stoul can neither throw nor overflow when it is reached.
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoul(v) > 65535)
        throw BuildError("--build takes a number 0..65535");
      o.build = static_cast<uint32_t>(std::stoul(v));
    } else if (a == "--device-path" || a == "--device-root") o.devicePath = value();
    else if (a == "--dem") o.dem = value();
    else if (a == "--size" || a == "--seed") {
      // Nine digits give at most 999999999, which fits both the int and the uint32_t.
      const std::string v = value();
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        throw BuildError(a + " takes a number");
      if (a == "--size") o.country.sizeKm = std::stoi(v);
      else o.country.seed = static_cast<uint32_t>(std::stoul(v));
    }
    else if (a == "--intervals") {
      // A given list replaces the defaults 20, 50, 100 instead of adding to them.
      o.intervals.clear();
      const std::string v = value();
      // The bound is p <= size so that an empty value or a trailing comma still yields an empty
      // piece and is refused. "20,50" gives "20" with p moving to 3, then "50" with p moving to 6,
      // which ends the loop; "20," reaches an empty piece at p = 3.
      for (size_t p = 0; p <= v.size();) {
        // find returns npos for the last number; min turns that into the end of the string.
        const size_t q = std::min(v.find(',', p), v.size());
        const std::string n = v.substr(p, q - p);
        if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos)
          throw BuildError("--intervals takes up to three numbers separated by commas");
        o.intervals.push_back(std::stoi(n));
        p = q + 1;
      }
    }
    else if (!a.empty() && a[0] == '-') throw BuildError("unknown option " + a);
    else o.positional.push_back(a);
  }
  return o;
}

// Checks the date and joins it with the build number into the Versions that the file heads are
// written from.
Versions ParseDate(const std::string& date, uint32_t build) {
  Versions v;
  v.build = build;
  // sscanf alone would accept one-digit months and trailing text. The length test closes both: a
  // YYYY-M-D form has 8 characters, not 10.
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d", &v.year, &v.month, &v.day) != 3 || date.size() != 10 || v.year < 1970 ||
      v.year > 9999 || v.month < 1 || v.month > 12 || v.day < 1 || v.day > 31)
    throw BuildError("--date takes YYYY-MM-DD, not \"" + date + "\"");
  return v;
}

// Creates every missing folder along the path, one prefix at a time: "a/b" makes "a", then "a/b".
// Starting at 1 skips the empty prefix of an absolute path, and a folder that exists already is
// not an error.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') {
      std::string p = path.substr(0, i);
      if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) throw BuildError("cannot create the folder " + p);
    }
}

// Writes to a temporary name in the same folder and renames it over the target, so a failed write
// leaves the previous file as it was and a half-written file never stands under the final name.
void WriteFile(const std::string& path, const void* data, size_t n) {
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename. The flush comes before the test because
    // a full disk may only show when buffered bytes are written out.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    out.flush();
    if (!out) throw BuildError("cannot write " + path + " (disk full?)");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw BuildError("cannot replace " + path);
}

// A path that ends in '/' gives an empty string, so Build strips trailing slashes before it calls
// this.
std::string BaseName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// v23 is Chinese too: a few divisions, POIs and streets of the Chinese
// fixture (rules/v23/fixture.json) in the first search layout.
bool IsChinese(const Options& o) { return o.profile == "zh-fixture" || o.profile == "zh-basemap" || o.profile == "v23"; }

// Everything one compile produces, handed to both Build and Dump. The use counts are copied out
// because the encoder itself lives only inside Prepare. overviewFiles is filled only when
// `overview` is set.
struct Prepared {
  Model model;
  DataSetPlan plan;
  SearchTables search;
  std::map<wchar_t, int> translitUses;
  bool overview = false;  // profile li-a4: the li set with the overview files
  OverviewFiles overviewFiles;
};

// Runs the compile in the order its data depends on: rules, model, plan, road network, style,
// search tables, overview. The steps after the plan both read it and add to it, so they cannot be
// moved freely. One log and one encoder serve them all.
Prepared Prepare(const Options& o, BuildLog& log) {
  if (o.profile != "li" && o.profile != "li-basemap" && o.profile != "li-a4" && o.profile != "li-scale" && !IsChinese(o))
    throw BuildError("unknown profile \"" + o.profile + "\"");
  // li-a4 is the li set plus data.a4 and automap.rpi; li-scale the li set
  // plus synthetic POIs.  The Chinese fixture takes the layouts of li
  // (zh-fixture) and li-basemap (zh-basemap) with its own divisions, data
  // sets and name readings (rules/zh).
  const std::string profile = o.profile == "li-a4" || o.profile == "li-scale" || o.profile == "zh-fixture" || o.profile == "v23"
                                  ? "li"
                              : o.profile == "zh-basemap"                                                    ? "li-basemap"
                                                                                                             : o.profile;
  Rules rules = Rules::Load(o.rules);
  // This table is found through the source folder compiled into the tool, so --rules does not move
  // it.
  rules.LoadHanziReadings(std::string(MAPMAKER_SOURCE_DIR) + "/gui/ftcore/data/chinese-entries.txt");
  if (IsChinese(o)) rules.LoadChinese(o.rules + "/zh");
  const bool firstLayout = o.profile == "v23";
  // An explicit --input wins. Without one the Chinese profiles use their own fixture, and
  // DefaultInput, which throws if the extract is absent, is called only for the others.
  std::string input = !o.input.empty() ? o.input
                      : firstLayout    ? o.rules + "/v23/fixture.json"
                      : IsChinese(o)   ? o.rules + "/zh/fixture.json"
                                       : DefaultInput();
  // The suffix picks the reader. A name that is just ".json" does not count, as it must be longer
  // than five characters.
  bool json = input.size() > 5 && input.compare(input.size() - 5, 5, ".json") == 0;
  Prepared p;
  p.model = json ? ReadFixture(input, rules, log) : ReadOsm(input, rules, log);
  if (o.profile == "li-scale")
    log.Add(std::to_string(AddSyntheticPois(p.model, rules, kScalePois, kScaleSeed)) + " synthetic POIs added (seed " +
            std::to_string(kScaleSeed) + ")");
  // Shared by the plan, the roads, the search tables and the overview, so the use counts reported
  // in the README cover them together.
  Cp936Encoder enc(rules.translit, &log);
  const RecordSchemaDesc firstSchema = firstLayout ? LoadFirstLayoutSchema(o.rules) : RecordSchemaDesc{};
  p.plan = MakePlan(p.model, rules, enc, log, profile, ParseDate(o.date, o.build), o.devicePath,
                    firstLayout ? OldPoiRecordWriter(firstSchema) : PoiRecordWriter{});
  // PlainDump and Build test this flag to leave out the pictures, since the v23 plan is made with
  // the "li" layout name.
  p.plan.firstLayout = firstLayout;
  if (firstLayout) {
    // Search-only: no road network, style or pictures.
    p.plan.recordSchema = firstSchema;
    p.search = WriteSearchTables(p.plan, p.model, rules, enc, log);
    WriteFirstLayoutTables(p.plan, enc, p.search);
    p.translitUses = enc.Uses();
    return p;
  }
  // `profile` is the layout name here, not the option: li-a4, li-scale and zh-fixture also take
  // this branch, and zh-basemap takes the next one.
  if (profile == "li") {
    const RoadGraph graph = BuildRoadGraph(p.model, p.plan, enc, log, rules.divided);
    p.plan.roadNetwork = WriteNationalRoadNetwork(graph, p.plan.versions);
    p.plan.roadNetworkJson = RoadGraphJson(graph);
    ShareRoadIds(p.plan, graph, rules, log);
  } else if (profile == "li-basemap") {
    // The local layout: levels 3-4 in the base map's file, 0-2 in each set's.
    const RoadGraph local =
        LocalView(BuildRoadGraph(p.model, p.plan, enc, log, rules.divided), p.plan.sets, log);
    p.plan.roadNetwork = WriteBaseRoadNetwork(local, p.plan.versions);
    for (BaseMapSet& set : p.plan.sets) {
      // The set's level-2 breadth list selects its share of the network. The same list goes to the
      // JSON, so the dump covers what the file holds.
      set.roadNetwork = WriteSetRoadNetwork(local, p.plan.versions, set.levels.at(2));
      set.roadNetworkJson = SetRoadNetworkJson(local, set.levels.at(2));
    }
    p.plan.roadNetworkJson = RoadGraphJson(local);
    ShareRoadIds(p.plan, local, rules, log);
  }
  // The layers to style come from the plan, so the plan must exist first. Both results are moved
  // out, and `style` is not used again.
  StyleFile style = WriteStyleFile(LoadStyleRules(o.rules), StyledLayerIds(p.plan));
  p.plan.styleFile = std::move(style.bytes);
  p.plan.styleExpansion = std::move(style.expansion);
  p.plan.recordSchema = LoadRecordSchema(o.rules + "/schema.json");
  p.search = WriteSearchTables(p.plan, p.model, rules, enc, log);
  if (o.profile == "li-a4") {
    p.overview = true;
    // A JSON fixture is not an OSM extract that ReadPlaces could read, so it gets an empty place
    // list.
    p.overviewFiles = CompileOverview(p.model, json ? std::vector<PlaceLabel>{} : ReadPlaces(input, o.rules), enc, log);
  }
  // Taken last, so that replacements made by the search tables and the overview are counted too.
  p.translitUses = enc.Uses();
  return p;
}

// Goes into the README and into each file row of the manifest, so a change here changes both.
std::string Parameters(const Options& o) {
  return "profile=" + o.profile + " date=" + o.date + " build=" + std::to_string(o.build) + " device-path=" + o.devicePath;
}

// The Chinese fixture's README: rules/zh/README.md and the list of files.
std::string ChineseReadme(const Options& o, const std::vector<OutFile>& files, const BuildLog& log) {
  // Read from the rules folder in use, so --rules also selects the text of the README.
  const std::string path = o.rules + (o.profile == "v23" ? "/v23/README.md" : "/zh/README.md");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  s += "\n## Files (profile " + o.profile + ")\n\nCompiled by " + std::string(kVersion) + "; parameters: " + Parameters(o) +
       ".\n\n";
  for (auto& f : files) s += "- `" + f.path + "`: " + f.what + " (SYNTHETIC)\n";
  s += "\nThe build report (" + std::to_string(log.Lines().size()) + " lines) is in build.log.\n";
  return s;
}

// Needs the final file list and a finished log: it lists the files with their real or synthetic
// mark and states the number of log lines. Chinese profiles get a text of their own.
std::string Readme(const Options& o, const Prepared& p, const std::vector<OutFile>& files, const BuildLog& log) {
  if (IsChinese(o)) return ChineseReadme(o, files, log);
  std::string s;
  s += "# Map data set \"" + o.profile + "\"\n\n";
  if (o.profile == "li-scale")
    s += "SYNTHETIC: besides the points of interest of the extract this set holds " + std::to_string(kScalePois) +
         " invented ones (seed " + std::to_string(kScaleSeed) + "): names made of syllables, positions drawn inside the\n"
         "municipalities, every class in turn, a \"+423\" phone on every 50th.  They are not places of Liechtenstein;\n"
         "the set exists for the search benchmarks.  data.p4, data.p2 and the search indexes are marked synthetic.\n\n";
  s += "Compiled by " + std::string(kVersion) + " (tools/mapmaker; conventions in docs/MAPDATA.md) from " +
       BaseName(p.model.source) + ".\nParameters: " + Parameters(o) + ".\n\n";
  s += "## Licence\n\nContains information from OpenStreetMap, (c) OpenStreetMap contributors, available under the Open\n"
       "Database Licence (ODbL) 1.0.  The compiled set is a derivative database of the extract and is offered\n"
       "under the ODbL 1.0; the attribution is also written at byte 64 of every DSP file's head.\n\n";
  s += "## Real and synthetic content\n\n";
  for (auto& f : files) s += "- `" + f.path + "`: " + f.what + (f.synthetic ? " (SYNTHETIC)" : " (real, from the extract)") + "\n";
  s += "\nThe division codes are this project's own (province id 90; see below); the municipality polygons and names are\n"
       "real.  The TMC codes are invented test data: no traffic-message provider exists for them.\n\n";
  s += "## Producer choices (rules files of tools/mapmaker/rules)\n\n";
  s += "- `divisions.tsv`: division codes; 900000 Liechtenstein, 900100/900200 the two Wahlkreise, 9001xx/9002xx the\n"
       "  municipalities.  Official municipality numbers:\n";
  // Prints a division without an official number as "-", the same as the manifest does.
  for (auto& d : p.model.divisions)
    s += "  - " + std::to_string(d.code) + " " + WideToUtf8(d.name) + ": " + (d.official.empty() ? "-" : d.official) + " (" +
         std::to_string(d.outers.size()) + " ring(s))\n";
  s += "- `roads.tsv`: OSM highway values to road classes; classes 0-4 carry the synthetic TMC tables.\n";
  s += "- `road-tags.tsv`: surface and tracktype grades and the access values that close a road to motor vehicles.\n";
  s += "- `poi-keys.tsv`: the OSM node keys that make a named node a point of interest (its name goes into data.p2).\n";
  s += "- `poi.tsv`: the layer (class, icon) and data level of a point of interest by OSM tag (data.p4).\n";
  s += "- `features.tsv`: the land-cover and water areas, railways and waterways of the display files.\n";
  s += "- `translit.tsv`: replacements for characters code page 936 lacks; uses in this build:";
  if (p.translitUses.empty()) s += " none.\n";
  else {
    s += "\n";
    // One line per replaced character with its count, in code point order because the map is
    // sorted by character.
    for (auto& [c, n] : p.translitUses) s += "  - " + WideToUtf8(std::wstring(1, c)) + ": " + std::to_string(n) + "\n";
  }
  s += "- `basemap-sets.tsv`: the data sets of the base-map layout.\n";
  s += "- `classes.tsv`, `aliases.tsv`: the search's classes with our own Chinese names (data.s1) and their further\n"
       "  German, English and Chinese names (Action2Class.txt).\n";
  if (p.overview)
    s += "- `overview.tsv`: the place nodes of the overview layer (data.a4) by OSM place value, their point type\n"
         "  and icon; data.a4 marks an offset datum to the engine, so only this variant carries it.\n";
  s += "- `icons.tsv`: the icons of data.b0/data.i1 (SVG map symbols of Debian's openstreetmap-carto-common,\n"
       "  CC0 1.0, read from the package at build time);\n"
       "  junction pictures, expanded pictures and data.j1 are our own schematic drawings (synthetic).\n";
  s += StyleReadme(p.plan.styleExpansion);
  s += "- Sheets of 5' x 5' aligned to multiples of 5'; " + std::to_string(p.plan.grid.cols) + " x " +
       std::to_string(p.plan.grid.rows) + " sheets, ids row-major from the south-west.\n";
  s += "\nThe build report (" + std::to_string(log.Lines().size()) + " lines) is in build.log.\n";
  return s;
}

/* The terrain profile: one ".mimg" from a DEM. */
int BuildTerrainFile(const Options& o) {
  if (o.positional.size() != 1 || o.dem.empty()) throw BuildError("build --profile terrain takes --dem FILE and one output file");
  TerrainOptions options;
  options.intervals = o.intervals;
  // The model is built and laid out entirely in memory before anything is written, so a bad DEM or
  // interval leaves an existing output file alone.
  const Bytes bytes = WriteTerrainFile(BuildTerrain(o.dem, options));
  WriteFile(o.positional[0], bytes.data(), bytes.size());
  return 0;
}

int DumpTerrain(const Options& o) {
  if (o.positional.size() != 1) throw BuildError("dump --profile terrain takes one terrain file");
  std::ifstream in(o.positional[0], std::ios::binary);
  if (!in) throw BuildError("cannot read " + o.positional[0]);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Printed compactly on one line, unlike the indented dumps of the map profiles.
  std::cout << DumpTerrainFile(bytes).dump() << "\n";
  return 0;
}

// What "dump" prints without --graph or --search: every file's tables.
// pictures: the set's pictures when the caller compiled them already.
nlohmann::json PlainDump(const Options& o, const Prepared& p, const PictureFiles* pictures, BuildLog& log) {
  nlohmann::json dump = DumpDataSet(p.plan, p.model);
  // The search dump is keyed by bare file name; the prefix makes its keys match the paths in the
  // output folder, such as "map/data.s1".
  for (auto& [name, tables] : p.search.dump.items()) dump["files"]["map/" + name] = tables;
  if (p.overview) dump["files"].update(OverviewJson(p.overviewFiles));
  // Same condition as in Build. With no pictures passed in, they are compiled here just for their
  // dump, which may also add lines to the log.
  if (p.plan.profile == "li" && !p.plan.firstLayout)
    dump["files"].update(pictures ? pictures->dump : CompilePictures(o.rules, o.symbols, p.model, p.plan, log).dump);
  return dump;
}

// Checks the arguments, compiles everything in memory, marks synthetic files, then writes the
// files, followed by manifest, README, log and the optional dump. A compile error therefore leaves
// the output folder untouched; an error while writing leaves the files already replaced.
int Build(const Options& o) {
  if (o.profile == "terrain") return BuildTerrainFile(o);
  if (o.positional.size() != 1) throw BuildError("build takes one output folder");
  if (IsChinese(o)) {
    // Synthetic data sets say so in their folder's name.
    std::string name = o.positional[0];
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // With the slashes stripped, "out/zh-synthetic/" is judged by "zh-synthetic". The ending is 10
    // characters long, hence the comparison from size - 10.
    name = BaseName(name);
    if (name.size() < 10 || name.compare(name.size() - 10, 10, "-synthetic") != 0)
      throw BuildError("the Chinese fixture's output folder must end in \"-synthetic\", not \"" + name + "\"");
  }
  BuildLog log;
  Prepared p = Prepare(o, log);
  std::vector<OutFile> files = CompileDataSet(p.plan);
  // The `false` is the synthetic mark; the loops below set it where the profile calls for it.
  for (auto& f : p.search.files) files.push_back({"map/" + f.name, f.bytes, false, f.what});
  if (p.overview) AddOverviewFiles(p.overviewFiles, files);
  if (IsChinese(o))
    for (auto& f : files) f.synthetic = true;
  if (o.profile == "li-scale")
    for (auto& f : files)
      if (f.path == "map/data.p4" || f.path == "map/data.p2" ||
          (f.path.compare(0, 9, "map/data.") == 0 && p.search.dump.contains(f.path.substr(4))))
        f.synthetic = true;
  // Pictures join the list after the marking loops and so keep the marks that CompilePictures gave
  // them.
  PictureFiles pictures;
  const bool withPictures = p.plan.profile == "li" && !p.plan.firstLayout;
  if (withPictures) {
    pictures = CompilePictures(o.rules, o.symbols, p.model, p.plan, log);
    files.insert(files.end(), pictures.files.begin(), pictures.files.end());
  }
  std::string out = o.positional[0];
  std::string manifest = "# file\tsha256\tkind\tsource\tparameters\tcompiler\n";
  for (auto& f : files) {
    std::string path = out + "/" + f.path;
    // The path contains at least the '/' added above, so find_last_of finds one.
    MakeDirs(path.substr(0, path.find_last_of('/')));
    WriteFile(path, f.bytes.data(), f.bytes.size());
    // The hash is taken from the bytes in memory, not from the file on disk. Columns follow the
    // header line above, separated by tabs.
    manifest += f.path + "\t" + Sha256Hex(f.bytes) + "\t" + (f.synthetic ? "synthetic" : "real") + "\t" +
                BaseName(p.model.source) + " + rules/{" + "divisions,roads,poi-keys,poi,features,display,translit,basemap-sets,icons,classes,aliases,overview}.tsv + rules/style.json + openstreetmap-carto-common symbols\t" +
                Parameters(o) + "\t" + kVersion + "\n";
  }
  // Division rows begin with '#', like the header, which sets them apart from the file rows.
  for (auto& d : p.model.divisions)
    manifest += "# division\t" + std::to_string(d.code) + "\t" + WideToUtf8(d.name) + "\tofficial number " +
                (d.official.empty() ? "-" : d.official) + "\n";
  WriteFile(out + "/MANIFEST.tsv", manifest.data(), manifest.size());
  // Made after the last compile step, so the line count it states is that of the build.log written
  // next. Nothing between the two may add to the log.
  std::string readme = Readme(o, p, files, log);
  WriteFile(out + "/README.md", readme.data(), readme.size());
  std::string report;
  for (auto& l : log.Lines()) report += l + "\n";
  WriteFile(out + "/build.log", report.data(), report.size());
  // The dump of the same compile, for callers that need both (one compile
  // instead of two).
  if (!o.dumpTo.empty()) {
    // Passing the pictures spares a second compile of them. The dump comes after build.log, so
    // anything logged here would not be in the report.
    const std::string text = PlainDump(o, p, withPictures ? &pictures : nullptr, log).dump(1) + "\n";
    WriteFile(o.dumpTo, text.data(), text.size());
  }
  std::cerr << "mapmaker: wrote " << files.size() << " files of profile " << o.profile << " to " << out << "\n";
  return 0;
}

// The synthetic country: its road network alone in OUT/map (data.a12 and
// a dg.ini naming no other file), the graph listing in OUT/graph.bin.
int BuildCountry(const Options& o) {
  if (o.positional.size() != 1) throw BuildError("country takes one output folder");
  const std::string out = o.positional[0];
  BuildLog log;
  const RoadGraph graph = BuildSyntheticCountry(o.country, log);
  // The date and build options apply here too: the synthetic network carries the same version
  // fields as a real one.
  const std::vector<uint8_t> network = WriteNationalRoadNetwork(graph, ParseDate(o.date, o.build));
  const std::vector<uint8_t> listing = CountryGraphListing(graph);
  MakeDirs(out + "/map");
  WriteFile(out + "/map/data.a12", network.data(), network.size());
  // Only the section heading, with CR LF as in WriteDgIni.
  const std::string ini = "[map_data_path]\r\n";
  WriteFile(out + "/map/dg.ini", ini.data(), ini.size());
  WriteFile(out + "/graph.bin", listing.data(), listing.size());
  std::string readme = "# Synthetic country\n\nSYNTHETIC: an invented grid of motorways, arterials and streets (tools/mapmaker/"
                       "SyntheticCountry.h), no real place.\nParameters: size " +
                       std::to_string(o.country.sizeKm) + " km, seed " + std::to_string(o.country.seed) + "; " + kVersion +
                       ".\n\n- `map/data.a12`: the road network (national layout)\n- `map/dg.ini`: the data-file table\n"
                       "- `graph.bin`: the road-and-direction graph as 32-bit words\n";
  // There is no build.log for this command; the log is appended to the README and also printed to
  // stderr.
  std::string report;
  for (auto& l : log.Lines()) report += l + "\n";
  readme += "\n" + report;
  WriteFile(out + "/README.md", readme.data(), readme.size());
  std::cerr << "mapmaker: " << report;
  return 0;
}

// The outputs beside the map data set (OUT/extra): shapefiles for the
// shape-data layers, listed in OUT/extra/README.md.
int WriteExtra(const std::string& input, const std::string& out) {
  MakeDirs(out + "/extra/shapes");
  std::string readme = "# Extra outputs\n\nFrom " + BaseName(input) + " (OpenStreetMap, ODbL 1.0) and hand-written features.\n\n";
  for (const ShapeOutput& s : WriteShapes(input, out + "/extra/shapes"))
    readme += "- `shapes/" + s.name + ".shp`: " + s.what + (s.synthetic ? " (SYNTHETIC)" : " (real, from the extract)") + "\n";
  // WriteGrids is handed the shapes folder, so it has to stay behind the loop that fills it.
  for (const ShapeOutput& g : WriteGrids(out + "/extra/shapes", out + "/extra/grid"))
    readme += "- `grid/" + g.name + "`: " + g.what + (g.synthetic ? " (SYNTHETIC)" : " (real, from the extract)") + "\n";
  WriteFile(out + "/extra/README.md", readme.data(), readme.size());
  return 0;
}

// Goes through the same Prepare as Build, so it shows what a build with the same options would
// hold, but writes to stdout only. If both --graph and --search are given, --graph wins.
int Dump(const Options& o) {
  if (o.profile == "terrain") return DumpTerrain(o);
  BuildLog log;
  Prepared p = Prepare(o, log);
  if (o.graph) {
    nlohmann::json out = p.plan.roadNetworkJson;
    if (o.geometry && p.plan.profile == "li") {
      // Every road's polyline and end-node positions, by road id: the
      // oracle of the road queries' distances.
      Rules rules = Rules::Load(o.rules);
      Cp936Encoder enc(rules.translit, &log);
      // Prepare keeps only the network's bytes and its JSON, not the graph, so the graph is built
      // again from the same model and plan.
      const RoadGraph graph = BuildRoadGraph(p.model, p.plan, enc, log, rules.divided);
      nlohmann::json roads = nlohmann::json::array();
      for (const NetBlockRec& b : graph.blocks) {
        // Node numbers are looked up within one block, so the map starts empty for each. It is
        // filled from all levels before any road is read; at.at() throws if a road names a node
        // the block does not have.
        std::map<uint16_t, Point> at;
        for (const auto& level : b.nodes)
          for (const NetNodeRec& n : level) at[n.number] = n.pos;
        for (const auto& level : b.roads)
          for (const NetRoadRec& r : level) {
            nlohmann::json pts = nlohmann::json::array();
            for (const Point& q : r.points) pts.push_back({q.x, q.y});
            // The block id takes the low 17 bits and the road number the bits above, as << binds
            // tighter than |. Road 5 of block 3 gets 5 × 131072 + 3 = 655363.
            roads.push_back({{"id", b.id | uint32_t(r.number) << 17},
                             {"points", pts},
                             {"start", {at.at(r.start).x, at.at(r.start).y}},
                             {"end", {at.at(r.end).x, at.at(r.end).y}}});
          }
      }
      out["geometry"] = roads;
    }
    std::cout << out.dump(1) << "\n";
    return 0;
  }
  if (o.search) {
    std::cout << SearchDictionaries(p.plan, p.search).dump(1) << "\n";
    return 0;
  }
  std::cout << PlainDump(o, p, nullptr, log).dump(1) << "\n";
  return 0;
}

}  // namespace
}  // namespace mapmaker

// Runs one command and turns the result into the exit status: 0 for success, 1 for a BuildError
// with its message on stderr, 2 with the usage text for an unknown command. Calling the tool with
// no command at all is a BuildError from Parse, so it gives 1.
int main(int argc, char** argv) {
  using namespace mapmaker;
  try {
    Options o = Parse(argc, argv);
    if (o.command == "build") return Build(o);
    if (o.command == "dump") return Dump(o);
    if (o.command == "records") return RecordsCommand(o.positional);
    if (o.command == "country") return BuildCountry(o);
    if (o.command == "style") {
      if (o.positional.size() != 1) throw BuildError("style takes one output file");
      // No plan exists for this command, so the list of layer ids is empty and the style comes
      // from the rules alone.
      StyleFile style = WriteStyleFile(LoadStyleRules(o.rules), {});
      WriteFile(o.positional[0], style.bytes.data(), style.bytes.size());
      const std::string json = style.expansion.dump(1) + "\n";
      WriteFile(o.positional[0] + ".json", json.data(), json.size());
      return 0;
    }
    if (o.command == "extra") {
      if (o.positional.size() != 1) throw BuildError("extra takes one output folder");
      // DefaultInput is called only without --input, so a missing extract does not matter when
      // another file is named.
      return WriteExtra(o.input.empty() ? DefaultInput() : o.input, o.positional[0]);
    }
    if (o.command == "mutate") {
      // Several files in one run share the output folder: copies are named
      // after their file, so files of different names do not meet.
      if (o.positional.size() < 2) throw BuildError("mutate takes one or more files and an output folder");
      const std::string out = o.positional.back();
      MakeDirs(out);
      // The bound i + 1 < size leaves out the last argument, the output folder: with "a b out"
      // only a and b are read.
      for (size_t i = 0; i + 1 < o.positional.size(); ++i)
        for (auto& m : MutateFile(o.positional[i])) {
          std::string path = out + "/" + m.name;
          WriteFile(path, m.bytes.data(), m.bytes.size());
        }
      return 0;
    }
    Usage();
    return 2;
  } catch (const BuildError& e) {
    std::cerr << "mapmaker: error: " << e.what() << "\n";
    return 1;
  }
}

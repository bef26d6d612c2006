/*
 * Reads the tab-separated rule tables into one Rules value and stops the build with a BuildError
 * at the first row that breaks a table's form. Rows come through ReadTsv, which checks the field
 * count; numbers pass ParseUnsigned, and the loop for the table then checks ranges. Load must run
 * first, because it sets the folder in which LoadHanziReadings looks for its overrides.
 * LoadChinese replaces the divisions and data sets and fills the readings, which switches Initials
 * from working initials out to looking them up. Rows that are searched for a first match stay in
 * file order, so moving a line in a table can change the result.
 */
#include "Rules.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Model.h"
#include "PoiFile.h"
#include "Text.h"

namespace mapmaker {
namespace {

// Returns the data rows in file order, each with exactly `columns` fields, so callers can index
// the fields without checking.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path, size_t columns) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read the rules file " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The file is opened in binary mode, so a CRLF ending leaves its '\r' here; kept, it would
    // become part of the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    // getline yields no field after a final tab, so the empty last one is added by hand: "a<tab>"
    // splits into "a" alone and becomes two fields, "a" and "".
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    if (fields.size() != columns)
      throw BuildError(path + ":" + std::to_string(number) + ": expected " + std::to_string(columns) + " fields");
    rows.push_back(fields);
  }
  return rows;
}

// Takes plain digits only, so a sign, a space or an empty field fails. The limit of nine digits
// keeps the value at or below 999999999, which fits both uint32_t and the int that callers cast
// to.
uint32_t ParseUnsigned(const std::string& s, const std::string& where) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
    throw BuildError(where + ": \"" + s + "\" is not a number");
  return static_cast<uint32_t>(std::stoul(s));
}

std::vector<DivisionRule> ReadDivisions(const std::string& path) {
  std::vector<DivisionRule> out;
  for (auto& f : ReadTsv(path, 5)) {
    DivisionRule d;
    d.code = ParseUnsigned(f[0], "divisions.tsv");
    d.name = Utf8ToWide(f[1]);
    d.role = f[2];
    d.parent = ParseUnsigned(f[3], "divisions.tsv");
    d.official = f[4];
    if (d.code > 999999) throw BuildError("divisions.tsv: code " + f[0] + " has more than six digits");
    out.push_back(d);
  }
  return out;
}

std::vector<BaseMapSetRule> ReadBaseMapSets(const std::string& path) {
  std::vector<BaseMapSetRule> out;
  for (auto& f : ReadTsv(path, 3)) {
    BaseMapSetRule s;
    s.id = static_cast<int>(ParseUnsigned(f[0], "basemap-sets.tsv"));
    s.folder = f[1];
    s.city = ParseUnsigned(f[2], "basemap-sets.tsv");
    // The id must equal the number of sets read so far, so a set's id is also its index in the
    // vector.
    if (s.id != static_cast<int>(out.size())) throw BuildError("basemap-sets.tsv: set ids must be 0, 1, … in file order");
    out.push_back(s);
  }
  return out;
}

// Display ids of roads (road records) and of areas besides the POI layers.
bool IsRoadDisplay(int id) { return (id >= 4 && id <= 10) || (id >= 111 && id <= 127); }
bool IsAreaDisplay(int id) { return id == 1 || id == 2 || (id >= 102 && id <= 110); }

}  // namespace

// Names the ten tables that Load reads; a table added there has to be added here too. The files
// under zh are not listed.
std::vector<std::string> Rules::FileNames() {
  return {"divisions.tsv", "roads.tsv", "poi-keys.tsv", "poi.tsv", "features.tsv", "translit.tsv", "basemap-sets.tsv", "display.tsv", "road-tags.tsv", "road-display.tsv"};
}

Rules Rules::Load(const std::string& dir) {
  Rules r;
  r.dir = dir;
  r.divisions = ReadDivisions(dir + "/divisions.tsv");
  for (auto& f : ReadTsv(dir + "/roads.tsv", 3)) {
    r.roadClass[f[0]] = f[1] == "-" ? -1 : static_cast<int>(ParseUnsigned(f[1], "roads.tsv"));
    // With "-" no entry is made, so RoadDisplayOf returns 0 for this highway value unless a
    // road-display.tsv line matches first.
    if (f[2] == "-") continue;
    const int display = static_cast<int>(ParseUnsigned(f[2], "roads.tsv"));
    if (!IsRoadDisplay(display)) throw BuildError("roads.tsv: display id " + f[2] + " outside 4..10 and 111..127");
    r.roadDisplay[f[0]] = display;
  }
  for (auto& f : ReadTsv(dir + "/road-display.tsv", 4)) {
    const int display = static_cast<int>(ParseUnsigned(f[3], "road-display.tsv"));
    if (!IsRoadDisplay(display))
      throw BuildError("road-display.tsv: display id " + f[3] + " outside 4..10 and 111..127");
    r.roadDisplayTags.push_back({f[0], f[1], f[2], display});
  }
  for (auto& f : ReadTsv(dir + "/road-tags.tsv", 3)) {
    // The range tests sit in the same conditions as the keys, so an unknown key and a number out
    // of range both end in the final else: "divided metres 0" fails there just as a misspelt key
    // does.
    const int n = static_cast<int>(ParseUnsigned(f[2], "road-tags.tsv"));
    if (f[0] == "surface" && n <= 3) r.surfaceGrade[f[1]] = n;
    else if (f[0] == "tracktype" && n <= 7) r.trackGrade[f[1]] = n;
    else if (f[0] == "access" && n <= 1) r.motorAccess[f[1]] = n;
    else if (f[0] == "divided" && f[1] == "class" && n <= 9) r.divided.maxClass = n;
    else if (f[0] == "divided" && f[1] == "metres" && n > 0 && n <= 1000) r.divided.metres = n;
    else if (f[0] == "divided" && f[1] == "degrees" && n > 0 && n < 90) r.divided.degrees = n;
    else throw BuildError("road-tags.tsv: \"" + f[0] + "\" " + f[1] + " " + f[2] + ": surface 0..3, tracktype 0..7, access 0..1, divided class 0..9, metres 1..1000, degrees 1..89");
  }
  for (auto& f : ReadTsv(dir + "/poi-keys.tsv", 2)) r.poiKeys.emplace_back(f[0], f[1]);
  for (auto& f : ReadTsv(dir + "/poi.tsv", 4)) {
    PoiClassRule c{f[0], f[1], static_cast<int>(ParseUnsigned(f[2], "poi.tsv")),
                   static_cast<int>(ParseUnsigned(f[3], "poi.tsv"))};
    // Layers stay below 93, the POI locator; the header gives first and count.
    if (c.layer < r.poiFirstLayer || c.layer > r.poiLastLayer || c.level > 7)
      throw BuildError("poi.tsv: layer " + f[2] + " outside 11..68 or data level " + f[3] + " above 7");
    // ClassifyPoi returns at the first match, so a line with a specific value must stand before a
    // "*" line of the same key.
    r.poiClasses.push_back(c);
  }
  for (auto& f : ReadTsv(dir + "/features.tsv", 4)) {
    // Any kind but "area" gives area = false, lines and routes alike; the check below rejects
    // unknown kinds, and routes then go to a list of their own.
    FeatureRule rule{f[0] == "area", f[1], f[2], static_cast<int>(ParseUnsigned(f[3], "features.tsv"))};
    const bool ok = (f[0] == "area" && IsAreaDisplay(rule.layer)) ||
                    (f[0] == "line" && (rule.layer == 3 || rule.layer == 10)) ||
                    (f[0] == "route" && rule.layer >= 117 && rule.layer <= 127);
    if (!ok)
      throw BuildError("features.tsv: \"" + f[0] + "\" of layer " + f[3] +
                       ": areas are 1, 2 or 102..110, lines 3 or 10, routes 117..127");
    (f[0] == "route" ? r.routes : r.features).push_back(rule);
  }
  for (auto& f : ReadTsv(dir + "/translit.tsv", 2)) {
    std::wstring c = Utf8ToWide(f[0]);
    if (c.size() != 1) throw BuildError("translit.tsv: \"" + f[0] + "\" is not one character");
    // The replacement may be empty, when the line ends right after its tab; a character listed
    // twice keeps the later one.
    r.translit[c[0]] = Utf8ToWide(f[1]);
  }
  r.baseMapSets = ReadBaseMapSets(dir + "/basemap-sets.tsv");
  for (auto& f : ReadTsv(dir + "/display.tsv", 5)) {
    DisplayFileRule d;
    d.file = f[0];
    size_t start = 0;
    // Splits the comma list. For "1,2,103" start goes 0, 2, 4 and then 8, past the size of 7,
    // which ends the loop. The <= matters: after "1," start equals the size, so one more pass
    // reads an empty id and ParseUnsigned rejects it, as it does an empty list.
    while (start <= f[1].size()) {
      size_t comma = f[1].find(',', start);
      if (comma == std::string::npos) comma = f[1].size();
      const int id = static_cast<int>(ParseUnsigned(f[1].substr(start, comma - start), "display.tsv"));
      if (id < 1 || (id > 10 && id < 102) || id > 127)
        throw BuildError("display.tsv: layer " + std::to_string(id) + " outside 1..10 and 102..127");
      d.layers.push_back(id);
      start = comma + 1;
    }
    d.tolerance = static_cast<int>(ParseUnsigned(f[2], "display.tsv"));
    d.block = static_cast<int>(ParseUnsigned(f[3], "display.tsv"));
    if (d.block > 256) throw BuildError("display.tsv: a block side of more than 256 sheets");
    // "-" leaves both layers at 0, not carried; "2,3" puts the country on layer 2 and the
    // boundaries on layer 3.
    if (f[4] != "-") {
      const size_t comma = f[4].find(',');
      if (comma == std::string::npos) throw BuildError("display.tsv: divisions \"" + f[4] + "\" is not \"area,line\" or -");
      d.countryLayer = static_cast<int>(ParseUnsigned(f[4].substr(0, comma), "display.tsv"));
      d.boundaryLayer = static_cast<int>(ParseUnsigned(f[4].substr(comma + 1), "display.tsv"));
      // The layer of each must be free in the file and read as its kind.
      const bool taken = std::find(d.layers.begin(), d.layers.end(), d.countryLayer) != d.layers.end() ||
                         std::find(d.layers.begin(), d.layers.end(), d.boundaryLayer) != d.layers.end();
      if ((d.countryLayer != 1 && d.countryLayer != 2) || d.boundaryLayer != 3 || taken)
        throw BuildError("display.tsv: " + d.file + ": the country is an area layer 1 or 2 and the boundaries line layer 3, "
                         "neither among the file's layers");
    }
    r.displayFiles.push_back(d);
  }
  // The order is fixed, so displayFiles can be indexed by position, with data.a11 at 0. The line
  // number in the last message counts rows, without comments and blank lines.
  const char* files[] = {"data.a11", "data.a10", "data.a8", "data.a6"};
  if (r.displayFiles.size() == 4 && r.displayFiles[0].block != 1)
    throw BuildError("display.tsv: data.a11's blocks are the sheets (block 1)");
  if (r.displayFiles.size() != 4)
    throw BuildError("display.tsv: one line each for data.a11, data.a10, data.a8, data.a6");
  for (size_t i = 0; i < 4; ++i)
    if (r.displayFiles[i].file != files[i])
      throw BuildError("display.tsv: line " + std::to_string(i + 1) + " must be " + files[i]);
  return r;
}

// Call it on a loaded value, since Load returns a new one. Readings are added to those already
// held, so loading the same names twice fails as a duplicate.
void Rules::LoadChinese(const std::string& zhDir) {
  divisions = ReadDivisions(zhDir + "/divisions.tsv");
  baseMapSets = ReadBaseMapSets(zhDir + "/basemap-sets.tsv");
  for (auto& f : ReadTsv(zhDir + "/names.tsv", 3)) {
    const std::wstring name = Utf8ToWide(f[0]);
    if (f[1].size() > 255 || f[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      throw BuildError("names.tsv: the initials of \"" + f[0] + "\" are not capital letters A-Z");
    std::vector<std::wstring> words;
    std::stringstream ss(f[2]);
    for (std::string w; ss >> w;) words.push_back(Utf8ToWide(w));
    // Names are compared in their wide form, and a repeat fails even when both lines agree, so no
    // reading depends on line order.
    if (!readings.emplace(name, NameReading{f[1], words}).second) throw BuildError("names.tsv: \"" + f[0] + "\" listed twice");
  }
}

void Rules::LoadHanziReadings(const std::string& entries) {
  for (auto& f : ReadTsv(entries, 6)) {
    const std::wstring c = Utf8ToWide(f[1]);
    // Rows that are not primary are skipped before the checks, so they may hold several characters
    // or an empty reading.
    if (f[3] != "1") continue;
    if (c.size() != 1 || f[2].empty() || f[2][0] < 'a' || f[2][0] > 'z')
      throw BuildError(entries + ": \"" + f[1] + "\" " + f[2] + " is not one character with a reading");
    // Keeps the reading's first letter as a capital: "zhong" gives 'z' - 'a' + 'A' = 'Z'. A second
    // primary row for a character fails instead of replacing the first.
    if (!hanziInitials.emplace(c[0], static_cast<char>(f[2][0] - 'a' + 'A')).second)
      throw BuildError(entries + ": two primary readings of \"" + f[1] + "\"");
  }
  for (auto& f : ReadTsv(dir + "/zh/overrides.tsv", 2)) {
    if (f[1].empty() || f[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      throw BuildError("zh/overrides.tsv: the initials of \"" + f[0] + "\" are not capital letters A-Z");
    // Unlike the characters above, a word listed twice is no error: the later line wins.
    wordInitials[Utf8ToWide(f[0])] = f[1];
  }
}

std::string Rules::Initials(const std::wstring& name) const {
  // Once any reading is loaded, the character and word tables are no longer consulted, and a name
  // must match a listed one exactly.
  if (readings.empty()) return PoiInitials(name, hanziInitials, wordInitials);
  auto it = readings.find(name);
  if (it == readings.end()) throw BuildError("names.tsv: no reading of \"" + WideToUtf8(name) + "\"");
  return it->second.initials;
}

// Searches in file order, so the first of two equal codes is found; null when there is none. The
// pointer leads into `divisions` and must not be kept across LoadChinese, which replaces that
// vector.
const DivisionRule* Rules::DivisionByCode(uint32_t code) const {
  for (auto& d : divisions)
    if (d.code == code) return &d;
  return nullptr;
}

}  // namespace mapmaker

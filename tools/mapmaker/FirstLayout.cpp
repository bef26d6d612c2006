/*
 * Produces search tables in the first layout from data built earlier: the dumps of data.s1 and the
 * point records, and the plan's name table. The schema loader lays one schema file over another,
 * and the table writers turn rows keyed by field number into bytes through the merged schema. The
 * table step needs both dumps filled before it runs. It rewrites data.s1, gathers the roads of
 * each sub-city, writes the texts of data.s2 and then data.x1, whose rows hold offsets into
 * data.s2, so the texts must come first. The point record writer stands apart: it returns a
 * closure that encodes one record at a time.
 */
#include "FirstLayout.h"

#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "Text.h"

namespace mapmaker {
namespace {

using nlohmann::json;

json ReadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  // With exceptions switched off, a syntax error gives a discarded value, which is tested below so
  // that the error can name the path.
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) throw BuildError(path + " is not JSON");
  return j;
}

// The 16-bit city id of a division code: its first four digits, the
// province's two followed by 00 for a municipality (11, 12, 31, 50).
uint32_t CityId(uint32_t code) {
  // For example 110101 gives province 11 and so 1100, while 440305 gives 4403.
  const uint32_t province = code / 10000;
  if (province == 11 || province == 12 || province == 31 || province == 50) return province * 100;
  return code / 100;
}

// A name32 field: the code page 936 bytes, NUL-padded; a longer name is cut
// at a character boundary within 32 bytes (the reader then finds no NUL).
json Name32(Cp936Encoder& enc, const std::string& utf8, const char* what) {
  const std::string bytes = enc.Encode(Utf8ToWide(utf8), what);
  size_t keep = 0;
  // A byte of 0x80 or more counts as the first half of a two-byte character. One ASCII letter and
  // sixteen such characters make 33 bytes: the loop stops at 31, and the last byte stays zero
  // instead of holding half a character.
  while (keep < bytes.size()) {
    const size_t step = static_cast<unsigned char>(bytes[keep]) >= 0x80 ? 2 : 1;
    if (keep + step > 32) break;
    keep += step;
  }
  json out = json::array();
  for (size_t i = 0; i < 32; ++i) {
    // Bytes go into the row as signed values, so 0xD6 (214) becomes -42.
    const int b = i < keep ? static_cast<unsigned char>(bytes[i]) : 0;
    out.push_back(b >= 128 ? b - 256 : b);
  }
  return out;
}

std::vector<uint8_t> Rows(const RecordSchemaDesc& schema, unsigned table, unsigned key, const json& rows) {
  return WriteRecordRows(schema, table, key, rows);
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// t27, first form, from the second form's dump (classes and division tree).
std::vector<uint8_t> WriteT27First(const RecordSchemaDesc& schema, const json& s1, Cp936Encoder& enc) {
  // Built from the inside out, because each count field is the size of a list that must be
  // complete by then. A sub class or sub-city in the dump is an array with the code at 0 and the
  // name at 1.
  json bigs = json::array();
  for (auto& c : s1.at("classes")) {
    json subs = json::array();
    for (auto& s : c.at("subs"))
      subs.push_back({{"10359", Name32(enc, s[1].get<std::string>(), "sub class name")}, {"10360", s[0]}});
    bigs.push_back({{"10355", Name32(enc, c.at("name").get<std::string>(), "big class name")},
                    {"10356", c.at("code")},
                    {"10357", subs.size()},
                    {"10358", subs}});
  }
  // The division tree is flattened into three parallel lists, in the order of the dump. Rows carry
  // no link to their parent, only their code.
  json provinces = json::array(), cities = json::array(), subCities = json::array();
  for (auto& p : s1.at("provinces")) {
    // Only the province code is shortened, 440000 to 44; city and sub-city codes are written as
    // the dump has them.
    provinces.push_back({{"10369", p.at("code").get<uint32_t>() / 10000},
                         {"10370", Name32(enc, p.at("name").get<std::string>(), "province name")}});
    for (auto& c : p.at("cities")) {
      cities.push_back(
          {{"10371", c.at("code")}, {"10372", Name32(enc, c.at("name").get<std::string>(), "city name")}});
      for (auto& s : c.at("subs"))
        subCities.push_back(
            {{"10373", s[0]}, {"10374", Name32(enc, s[1].get<std::string>(), "sub-city name")}});
    }
  }
  const json nation = {{"10361", 86u},
                       {"10362", Name32(enc, "中国", "nation name")},
                       {"10363", provinces.size()},
                       {"10364", provinces},
                       {"10365", cities.size()},
                       {"10366", cities},
                       {"10367", subCities.size()},
                       {"10368", subCities}};
  const json head = {
      {"10351", bigs.size()}, {"10352", bigs}, {"10353", 1u}, {"10354", json::array({nation})}};
  return Rows(schema, 27, 1111, json::array({head}));
}

// A crossing of one road with another, named after the other road. The order covers name and
// position, so a set keeps two meetings with the same road at different points and drops exact
// repeats.
struct Crossing {
  std::wstring name;
  int32_t x = 0, y = 0;
  bool operator<(const Crossing& o) const { return std::tie(name, x, y) < std::tie(o.name, o.x, o.y); }
};

}  // namespace

// Overlays v23/schema.json on the base schema: a table with a known id replaces the base table
// whole, without merging fields, and a new id is appended. Parsing waits until the merge is done.
RecordSchemaDesc LoadFirstLayoutSchema(const std::string& rulesDir) {
  json base = ReadJson(rulesDir + "/schema.json");
  const json own = ReadJson(rulesDir + "/v23/schema.json");
  base["version"] = own.at("version");
  for (const json& t : own.at("tables")) {
    bool replaced = false;
    for (json& b : base.at("tables"))
      if (b.at("id") == t.at("id")) {
        b = t;
        replaced = true;
      }
    if (!replaced) base.at("tables").push_back(t);
  }
  return ParseRecordSchema(base);
}

PoiRecordWriter OldPoiRecordWriter(const RecordSchemaDesc& schema) {
  // The schema is captured by value, so the writer may outlive the argument it was made from.
  return [schema](const PoiRecord& r, Point base) -> Bytes {
    // Widened to 64 bits before subtracting, so that distant coordinates cannot overflow ahead of
    // the range check.
    const int64_t dx = int64_t{r.pos.x} - base.x, dy = int64_t{r.pos.y} - base.y;
    // Positions are stored as unsigned 16-bit distances from the base, so a point left of or below
    // it, or more than 65535 units away, stops the build.
    if (r.absolute || r.wideSegment || dx < 0 || dy < 0 || dx > 0xFFFF || dy > 0xFFFF)
      throw BuildError("data.p4 (first layout): a record needs an absolute position or a 32-bit segment");
    // The limits are 10 bits (1023) and 22 bits (4194303); a six-digit division code fits the
    // second.
    if (r.telArea > 0x3FF || r.areaCode > 0x3FFFFF)
      throw BuildError("data.p4 (first layout): area out of range");
    // Class codes below 0x8000 get the top bit set: 20000 (0x4E20) is stored as 52768 (0xCE20). A
    // negative value or phone is written as 0.
    const json row = {
        {"10030", r.classCode == 30000 ? 1u : 0u},
        {"10039", r.telArea},
        {"10040", r.areaCode},
        {"10041", r.gridIndex},
        {"10042", static_cast<uint64_t>(r.value < 0 ? 0 : r.value)},
        {"10043", r.road},
        {"10045", static_cast<uint32_t>(r.classCode < 0x8000u ? 0x8000u | r.classCode : r.classCode)},
        {"10046", static_cast<int32_t>(r.nameOffset)},
        {"10047", static_cast<int32_t>(r.initialsOffset)},
        {"10049", static_cast<uint64_t>(dx)},
        {"10050", static_cast<uint64_t>(dy)},
        {"10053", static_cast<uint64_t>(r.phone < 0 ? 0 : r.phone)}};
    return WriteRecordRows(schema, 22, 1016, json::array({row}));
  };
}

void WriteFirstLayoutTables(const DataSetPlan& plan, Cp936Encoder& enc, SearchTables& out) {
  const RecordSchemaDesc& schema = plan.recordSchema;
  const json& s1 = out.dump.at("data.s1");
  for (SearchFile& f : out.files)
    if (f.name == "data.s1") {
      f.bytes = WriteT27First(schema, s1, enc);
      f.what = "classes (rules/classes.tsv) and divisions, first form";
    }
  out.dump["data.s1"]["nation"] = "中国";

  // Roads of each sub-city from the street records of data.p4: a road is a
  // name within a district; its crossings are the crossing records under
  // any of its road records, each (other road, point) once.
  std::map<uint32_t, std::wstring> names;
  for (auto& [offset, text] : plan.poiNames.entries) names[offset] = text;
  std::map<uint32_t, const json*> byId;
  // Records of every layer are indexed, since a road refers to its children by id alone. The
  // pointers hold because the plan's dump is not changed here.
  for (auto& section : plan.poiFile.dump.at("sections"))
    for (auto& layer : section.at("layers"))
      for (auto& r : layer.at("pois")) byId[r.at("id").get<uint32_t>()] = &r;
  std::map<uint32_t, std::map<std::wstring, std::set<Crossing>>> roadsOf;  // sub-city → name → crossings
  for (auto& section : plan.poiFile.dump.at("sections"))
    for (auto& layer : section.at("layers")) {
      if (layer.at("layer").get<uint32_t>() != 0xFFFD) continue;
      for (auto& r : layer.at("pois")) {
        // The low 22 bits of the area select the sub-city. Indexing creates the road even when it
        // has no crossings, so it is still listed, and records with the same name in one area
        // share a single set.
        auto& crossings =
            roadsOf[r.at("area").get<uint32_t>() & 0x3FFFFF][names.at(r.at("name").get<uint32_t>())];
        for (auto& c : r.at("children")) {
          const json& child = *byId.at(c.get<uint32_t>());
          if (child.at("class").get<uint32_t>() != 20000) continue;
          crossings.insert({names.at(child.at("name").get<uint32_t>()), child.at("x").get<int32_t>(),
                            child.at("y").get<int32_t>()});
        }
      }
    }

  // t28: every road and crossing name once.
  std::map<std::wstring, uint32_t> textAt;
  // Names are collected first and get their offsets in the next loop, so a text used by several
  // roads or crossings is stored once, in sorted order.
  for (auto& [area, roads] : roadsOf)
    for (auto& [name, crossings] : roads) {
      textAt[name] = 0;
      for (auto& c : crossings) textAt[c.name] = 0;
    }
  std::vector<uint8_t> s2;
  json s2Dump = json::array();
  for (auto& [text, at] : textAt) {
    // The size before appending is the start of this row, which data.x1 refers to.
    at = static_cast<uint32_t>(s2.size());
    const std::string bytes = enc.Encode(text, "road name");
    Append(s2, Rows(schema, 28, 1156, json::array({{{"10414", bytes}}})));
    s2Dump.push_back({at, WideToUtf8(text)});
  }

  // t30: positions first (fixed record sizes), then the rows.
  struct City {
    uint32_t id = 0;
    std::vector<uint32_t> subs;
  };
  // This order of cities and sub-cities fixes the layout: the passes that compute positions and
  // those that write rows must walk it identically.
  std::vector<City> cities;
  for (auto& p : s1.at("provinces"))
    for (auto& c : p.at("cities")) {
      City city{CityId(c.at("code").get<uint32_t>()), {}};
      for (auto& s : c.at("subs")) city.subs.push_back(s[0].get<uint32_t>());
      cities.push_back(city);
    }
  const auto size = [&](unsigned key) {
    return static_cast<uint32_t>(schema.Find(30)->Find(key)->recordSize);
  };
  // Running end of the file as planned: all city rows, then the sub-city lists, then the road
  // lists.
  uint32_t pos = size(1151) * static_cast<uint32_t>(cities.size());
  std::vector<uint32_t> subListAt;
  for (auto& c : cities) {
    // A city without sub-cities takes no space; its offset equals that of the next list and its
    // count is 0.
    subListAt.push_back(pos);
    pos += size(1152) * static_cast<uint32_t>(c.subs.size());
  }
  if (pos > 0xFFFF) throw BuildError("data.x1: the sub-city lists pass the 16-bit offsets");
  std::map<uint32_t, uint32_t> roadListAt;
  for (auto& c : cities)
    for (uint32_t s : c.subs) {
      auto roads = roadsOf.find(s);
      // A sub-city without roads gets no list. Its row later holds offset 0, which cannot be
      // mistaken for a list because the city rows start there.
      if (roads == roadsOf.end() || roads->second.empty()) continue;
      roadListAt[s] = pos;
      // A road list is a 2-byte count followed by one fixed-size entry per road.
      pos += 2 + size(1154) * static_cast<uint32_t>(roads->second.size());
    }
  std::vector<uint8_t> x1;
  json cityRows = json::array(), cityDump = json::array();
  for (size_t i = 0; i < cities.size(); ++i)
    cityRows.push_back({{"10401", cities[i].id}, {"10402", subListAt[i]}, {"10403", cities[i].subs.size()}});
  Append(x1, Rows(schema, 30, 1151, cityRows));
  for (size_t i = 0; i < cities.size(); ++i) {
    json subs = json::array(), subDump = json::array();
    for (uint32_t s : cities[i].subs) {
      const auto at = roadListAt.find(s);
      const uint32_t roads = at == roadListAt.end() ? 0 : at->second;
      subs.push_back({{"10404", s}, {"10405", roads}});
      subDump.push_back({s, roads});
    }
    if (!subs.empty()) Append(x1, Rows(schema, 30, 1152, subs));
    cityDump.push_back({{"id", cities[i].id}, {"offset", subListAt[i]}, {"subs", subDump}});
  }
  json roadDump = json::array();
  // Crossing rows begin where the last road list ends. They are collected during the loop and
  // appended after it, so their offsets are known before any of them is written.
  uint32_t crossingAt = pos;
  std::vector<json> crossingRows;
  for (auto& c : cities)
    for (uint32_t s : c.subs) {
      if (!roadListAt.count(s)) continue;
      json entries = json::array(), entryDump = json::array();
      for (auto& [name, crossings] : roadsOf.at(s)) {
        if (crossings.size() > 0x3FF) throw BuildError("data.x1: a road with more than 1023 crossings");
        // The row stores the distance from the start of the sub-city's own road list, while the
        // dump keeps the file offset: a list at 1000 with crossings at 1600 stores 600.
        entries.push_back({{"10408", textAt.at(name)},
                           {"10410", crossings.size()},
                           {"10411", crossingAt - roadListAt.at(s)}});
        json points = json::array();
        for (auto& x : crossings) {
          crossingRows.push_back({{"10408", textAt.at(x.name)}, {"10412", x.x}, {"10413", x.y}});
          points.push_back({{"name", WideToUtf8(x.name)}, {"x", x.x}, {"y", x.y}});
        }
        entryDump.push_back({{"name", WideToUtf8(name)}, {"offset", crossingAt}, {"crossings", points}});
        crossingAt += size(1155) * static_cast<uint32_t>(crossings.size());
      }
      Append(x1, Rows(schema, 30, 1153, json::array({{{"10406", entries.size()}, {"10407", entries}}})));
      roadDump.push_back({{"area", s}, {"offset", roadListAt.at(s)}, {"roads", entryDump}});
    }
  // Everything up to the crossings must end exactly at the planned position; otherwise the offsets
  // already written would point to the wrong rows. The check has to come before the crossing rows
  // are appended.
  if (x1.size() != pos) throw BuildError("data.x1: the road lists moved while written");
  if (!crossingRows.empty()) Append(x1, Rows(schema, 30, 1155, crossingRows));

  out.files.push_back({"data.x1", x1, "cities, sub-cities and their roads with crossings (first layout)"});
  out.dump["data.x1"] = {{"cities", cityDump}, {"roads", roadDump}};
  out.files.push_back({"data.s2", s2, "road names (first layout)"});
  out.dump["data.s2"] = {{"entries", s2Dump}};
}

}  // namespace mapmaker

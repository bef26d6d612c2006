// `mapmaker dump --search`: the dictionaries the search data manager builds
// from the search tables, worked out from what the writers laid out (their
// dump), so that a reader's dictionaries can be compared whole.
#include <map>
#include <set>

#include "SearchTables.h"

namespace mapmaker {
namespace {

using nlohmann::json;

std::string Key(uint64_t n) { return std::to_string(n); }

// The tables of one block: data.p4's header and grid, and the indexes of
// data.p5, data.p3, data.p1, data.p6 and data.r3 under `prefix`.
json BlockTables(const json& poiDump, const json& files, const std::string& prefix) {
  json out;
  const json& h = poiDump.at("header");
  out["poi_header"] = {h.at("count"), h.at("first"), h.at("layers"), h.at("longest_name"), 0, h.at("longest_address")};
  json dir = json::array(), index = json::object();
  const json& grid = poiDump.at("grid");
  for (size_t i = 0; i < grid.size(); ++i) {
    dir.push_back(grid[i]);
    index[Key(grid[i][0].get<uint32_t>())] = i;
  }
  out["breadth_dir"] = dir;
  out["breadth_index"] = index;
  json initials = json::array();
  for (int k = 0; k < 676; ++k) initials.push_back({0, 0, 0});
  for (auto& p : files.at(prefix + "data.p5").at("pairs"))
    initials[p.at("index").get<size_t>()] = {p.at("ids").size(), p.at("id_offset"), p.at("word_offset")};
  out["initials"] = initials;
  json chars = json::object();
  for (auto& c : files.at(prefix + "data.p3").at("chars")) chars[Key(c[0].get<uint32_t>())] = {c[1], c[2]};
  out["chars"] = chars;
  json phones = json::object();
  for (auto& a : files.at(prefix + "data.p1").at("areas")) phones[Key(a.at("area").get<uint32_t>())] = a.at("offset");
  out["phone_areas"] = phones;
  json words = json::object();
  for (auto& g : files.at(prefix + "data.r3").at("groups"))
    words[Key(g.at("char").get<uint32_t>())] = {g.at("char"), g.at("size"), g.at("offset"), g.at("count")};
  out["words"] = words;
  json ranges = json::object();
  for (auto& c : files.at(prefix + "data.p6").at("classes")) ranges[Key(c[0].get<uint32_t>() & 0xFF)] = {c[1], c[2]};
  out["class_ranges"] = ranges;
  out["area_codes"] = {{"010", "北京"}, {"020", "广州"}, {"021", "上海"}, {"022", "天津"}, {"023", "重庆"},
                       {"024", "沈阳"}, {"025", "南京"}, {"027", "武汉"}, {"028", "成都"}, {"029", "西安"}};
  return out;
}

// Classes (data.s1 and the aliases) and divisions (data.s1, data.a1,
// data.c1) under `prefix`.
json Dictionaries(const json& files, const std::string& prefix) {
  json out;
  const json& s1 = files.at(prefix + "data.s1");
  json big = json::object(), sub = json::object();
  // Names to class codes: each sub class, then its big class, "其他"
  // never; the first name of a list keeps it, later ones append.
  std::map<std::string, std::vector<uint32_t>> byName;
  std::vector<std::string> order;
  auto add = [&](const std::string& name, uint32_t code) {
    if (name == "其他") return;
    byName[name].push_back(code);
  };
  for (auto& c : s1.at("classes")) {
    std::vector<uint32_t> codes;
    for (auto& s : c.at("subs")) {
      codes.push_back(s[0].get<uint32_t>());
      sub[Key(s[0].get<uint32_t>())] = s[1];
      add(s[1].get<std::string>(), s[0].get<uint32_t>());
    }
    big[Key(c.at("code").get<uint32_t>())] = {{"name", c.at("name")}, {"subs", codes}};
    for (uint32_t code : codes) add(c.at("name").get<std::string>(), code);
  }
  // An alias names what its class name names, unless it is a name already.
  for (auto& line : files.at(prefix + "Action2Class.txt").at("lines")) {
    const std::string alias = line[0].get<std::string>(), target = line[1].get<std::string>();
    auto it = byName.find(target);
    if (!alias.empty() && it != byName.end() && !byName.count(alias)) byName[alias] = it->second;
  }
  out["big_classes"] = big;
  out["sub_class_names"] = sub;
  out["class_by_name"] = byName;

  std::map<uint32_t, std::pair<int32_t, int32_t>> centres;
  for (auto& c : files.at(prefix + "data.a1").at("centres"))
    centres.emplace(c[0].get<uint32_t>(), std::make_pair(c[1].get<int32_t>(), c[2].get<int32_t>()));
  std::map<uint32_t, std::vector<uint32_t>> breadths;
  for (auto& a : files.at(prefix + "data.c1").at("areas"))
    breadths.emplace(a[0].get<uint32_t>(), a[1].get<std::vector<uint32_t>>());
  json provinces = json::object(), cities = json::object(), subCities = json::object(), order2 = json::array();
  json provinceByName = json::object(), cityByName = json::object(), subCityByName = json::object();
  auto centreOf = [&](uint32_t code, bool takes) -> json {
    auto it = centres.find(code);
    return takes && it != centres.end() ? json{it->second.first, it->second.second} : json{0, 0};
  };
  auto breadthsOf = [&](uint32_t code) -> json {
    auto it = breadths.find(code);
    return it == breadths.end() ? json(nullptr) : json(it->second);
  };
  for (auto& p : s1.at("provinces")) {
    const uint32_t code = p.at("code").get<uint32_t>();
    order2.push_back(code);
    bool anySub = false;
    std::set<uint32_t> cityCodes;
    for (auto& c : p.at("cities")) {
      const uint32_t city = c.at("code").get<uint32_t>();
      cityCodes.insert(city);
      std::set<uint32_t> subs;
      for (auto& s : c.at("subs")) {
        const uint32_t sc = s[0].get<uint32_t>();
        subs.insert(sc);
        anySub = true;
        subCities[Key(sc)] = {{"name", s[1]}, {"centre", centreOf(sc, true)}, {"breadths", breadthsOf(sc)}};
        if (!subCityByName.contains(s[1].get<std::string>())) subCityByName[s[1].get<std::string>()] = sc;
      }
      // A city takes the breadths of data.c1 unless a sub-city of its code holds them.
      cities[Key(city)] = {{"name", c.at("name")},
                           {"centre", centreOf(city, true)},
                           {"breadths", subs.count(city) ? json(nullptr) : breadthsOf(city)},
                           {"subs", subs}};
      if (!cityByName.contains(c.at("name").get<std::string>())) cityByName[c.at("name").get<std::string>()] = city;
    }
    // A province keeps a centre only when no city of it has sub-cities.
    provinces[Key(code)] = {{"name", p.at("name")}, {"centre", centreOf(code, !anySub)}, {"cities", cityCodes}};
    if (!provinceByName.contains(p.at("name").get<std::string>())) provinceByName[p.at("name").get<std::string>()] = code;
  }
  out["provinces"] = provinces;
  out["province_order"] = order2;
  out["cities"] = cities;
  out["sub_cities"] = subCities;
  out["province_by_name"] = provinceByName;
  out["city_by_name"] = cityByName;
  out["sub_city_by_name"] = subCityByName;
  return out;
}

}  // namespace

nlohmann::json SearchDictionaries(const DataSetPlan& plan, const SearchTables& tables) {
  const json& files = tables.dump;
  if (plan.profile == "li") {
    json out = Dictionaries(files, "");
    out["blocks"] = {{"-1", BlockTables(plan.poiFile.dump, files, "")}};
    return out;
  }
  json out = Dictionaries(files, "basemap/");
  json blocks = json::object();
  for (auto& set : plan.sets) blocks[set.folder] = BlockTables(set.poiFile.dump, files, set.folder + "/");
  out["blocks"] = blocks;
  return out;
}

}  // namespace mapmaker

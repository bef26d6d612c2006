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

// The first layout's divisions: provinces by their one-byte id, cities by
// their 16-bit id, sub-cities by code.  data.s1 makes the entries and links
// them; data.a1 gives a code that is a multiple of 100 to the city of its
// id, any other to the sub-city; data.x1 gives sub-cities their road lists
// and data.c1 every code of its list a sub-city entry with the sheets; both
// and data.a1 create the entries they name when absent.
json FirstLayoutDivisions(const json& files) {
  json out;
  const json& s1 = files.at("data.s1");
  std::map<uint32_t, json> provinces, cities, subCities;
  json order = json::array(), provinceByName = json::object(), cityByName = json::object(),
       subCityByName = json::object();
  auto city = [&](uint32_t id) -> json& {
    auto it = cities.find(id);
    if (it == cities.end()) it = cities.emplace(id, json{{"name", ""}, {"centre", {0, 0}}, {"subs", json::array()}}).first;
    return it->second;
  };
  auto subCity = [&](uint32_t code) -> json& {
    auto it = subCities.find(code);
    if (it == subCities.end())
      it = subCities.emplace(code, json{{"name", ""}, {"centre", {0, 0}}, {"roads", 0}, {"breadths", nullptr}}).first;
    return it->second;
  };
  auto cityId = [](uint32_t code) -> uint32_t {
    const uint32_t p = code / 10000;
    return p == 11 || p == 12 || p == 31 || p == 50 ? p * 100 : code / 100;
  };
  auto addSorted = [](json& list, uint32_t v) {
    std::set<uint32_t> s(list.begin(), list.end());
    s.insert(v);
    list = s;
  };
  for (auto& p : s1.at("provinces")) {
    const uint32_t id = p.at("code").get<uint32_t>() / 10000;
    provinces[id] = {{"name", p.at("name")}, {"cities", json::array()}};
    order.push_back(id);
    if (!provinceByName.contains(p.at("name").get<std::string>())) provinceByName[p.at("name").get<std::string>()] = id;
  }
  for (auto& p : s1.at("provinces"))
    for (auto& c : p.at("cities")) {
      const uint32_t id = cityId(c.at("code").get<uint32_t>());
      city(id)["name"] = c.at("name");
      auto& prov = provinces[id / 100];
      if (!prov.contains("name")) prov = {{"name", ""}, {"cities", json::array()}};
      addSorted(prov["cities"], id);
      if (!cityByName.contains(c.at("name").get<std::string>())) cityByName[c.at("name").get<std::string>()] = id;
    }
  for (auto& p : s1.at("provinces"))
    for (auto& c : p.at("cities"))
      for (auto& s : c.at("subs")) {
        const uint32_t code = s[0].get<uint32_t>();
        subCity(code)["name"] = s[1];
        addSorted(city(cityId(code))["subs"], code);
        if (!subCityByName.contains(s[1].get<std::string>())) subCityByName[s[1].get<std::string>()] = code;
      }
  for (auto& c : files.at("data.a1").at("centres")) {
    const uint32_t code = c[0].get<uint32_t>();
    json& e = code % 100 == 0 ? city(cityId(code)) : subCity(code);
    e["centre"] = {c[1], c[2]};
  }
  for (auto& c : files.at("data.x1").at("cities"))
    for (auto& s : c.at("subs")) subCity(s[0].get<uint32_t>())["roads"] = s[1];
  for (auto& a : files.at("data.c1").at("areas")) subCity(a[0].get<uint32_t>())["breadths"] = a[1];
  json p = json::object(), c = json::object(), s = json::object();
  for (auto& [k, v] : provinces) p[Key(k)] = v;
  for (auto& [k, v] : cities) c[Key(k)] = v;
  for (auto& [k, v] : subCities) s[Key(k)] = v;
  out["nation"] = s1.at("nation");
  out["provinces"] = p;
  out["province_order"] = order;
  out["cities"] = c;
  out["sub_cities"] = s;
  out["province_by_name"] = provinceByName;
  out["city_by_name"] = cityByName;
  out["sub_city_by_name"] = subCityByName;
  return out;
}

}  // namespace

nlohmann::json SearchDictionaries(const DataSetPlan& plan, const SearchTables& tables) {
  const json& files = tables.dump;
  if (plan.firstLayout) {
    json out = Dictionaries(files, "");
    const json divisions = FirstLayoutDivisions(files);
    for (auto& [key, value] : divisions.items()) out[key] = value;
    out["blocks"] = {{"-1", BlockTables(plan.poiFile.dump, files, "")}};
    return out;
  }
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

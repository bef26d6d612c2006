// Fixture front end: a JSON description, for data the extract lacks and
// for small test sets.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

#include "FrontEnds.h"

namespace mapmaker {

bool ParseTrunkPhone(const std::string& text, uint32_t& area, int64_t& local) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos || dash < 3 || dash > 4 || text[0] != '0') return false;
  const std::string a = text.substr(1, dash - 1), n = text.substr(dash + 1);
  if (a.find_first_not_of("0123456789") != std::string::npos || n.empty() || n.size() > 8 ||
      n.find_first_not_of("0123456789") != std::string::npos)
    return false;
  area = static_cast<uint32_t>(std::stoul(a));
  local = std::stoll(n);
  return area > 0 && area < 1024 && local > 0;
}

// The road network's details that the extract lacks (see FrontEnds.h).
void ReadNetworkExtras(const nlohmann::json& n, NetworkExtras& x) {
  auto ref = [](const nlohmann::json& o, const char* way, const char* node) {
    return NetRoadRef{o.at(way).get<int64_t>(), o.at(node).get<int64_t>()};
  };
  auto small = [](const nlohmann::json& o, const char* key, unsigned max) {
    const unsigned v = o.value(key, 0u);
    if (v > max) throw BuildError(std::string("network: \"") + key + "\" above " + std::to_string(max));
    return v;
  };
  auto codes = [](const nlohmann::json& list) {
    std::vector<uint8_t> out;
    for (auto& c : list) {
      const int v = c.get<int>();
      if (v < 0 || v > 255) throw BuildError("network: a lane code outside 0..255");
      out.push_back(static_cast<uint8_t>(v));
    }
    if (out.empty() || out.size() > 15) throw BuildError("network: a lane list of 1 to 15 codes");
    return out;
  };
  for (auto& w : n.value("inner", nlohmann::json::array())) x.innerWays.push_back(w.get<int64_t>());
  for (auto& s : n.value("substitutes", nlohmann::json::array()))
    x.substitutes.push_back({s.at(0).get<int64_t>(), s.at(1).get<int64_t>()});
  for (auto& s : n.value("second_lists", nlohmann::json::array())) {
    NetworkExtras::SecondList list{s.at("node").get<int64_t>(), {}};
    for (auto& w : s.at("ways")) list.ways.push_back(w.get<int64_t>());
    x.secondLists.push_back(std::move(list));
  }
  for (auto& t : n.value("turns", nlohmann::json::array()))
    x.turns.push_back({ref(t, "from", "via"), t.at("to").get<int64_t>(), small(t, "junction", 3),
                       small(t, "voice", 1), small(t, "service", 1), small(t, "extra", 3)});
  for (auto& e : n.value("expansions", nlohmann::json::array())) {
    NetworkExtras::Expansion exp{
        ref(e, "from", "via"), {e.at("to").get<int64_t>(), e.at("via").get<int64_t>()}, {}};
    for (auto& i : e.at("items"))
      exp.items.push_back(
          {ref(i, "way", "node"), small(i, "exit", 1), small(i, "column", 1), small(i, "border", 1)});
    x.expansions.push_back(std::move(exp));
  }
  for (auto& s : n.value("signs", nlohmann::json::array()))
    x.signs.push_back({ref(s, "on", "at"), s.at("to").get<int64_t>(), small(s, "value", 255),
                       Utf8ToWide(s.at("text").get<std::string>())});
  for (auto& p : n.value("pictures", nlohmann::json::array()))
    x.pictures.push_back({ref(p, "on", "at"), p.at("to").get<int64_t>(), p.at("picture").get<int32_t>(),
                          p.at("arrow").get<int32_t>()});
  for (auto& l : n.value("voice_list", nlohmann::json::array()))
    x.voiceList.push_back({ref(l, "on", "at"), l.at("to").get<int64_t>()});
  for (auto& l : n.value("toll_list", nlohmann::json::array()))
    x.tollList.push_back({ref(l, "on", "at"), l.at("to").get<int64_t>()});
  for (auto& l : n.value("lanes", nlohmann::json::array())) {
    NetworkExtras::Lanes lanes{ref(l, "on", "at"), codes(l.at("codes")), {}};
    for (auto& k : l.value("next", nlohmann::json::array())) {
      lanes.next.push_back({k.at("to").get<int64_t>(), codes(k.at("codes"))});
      if (lanes.next.back().second.size() != lanes.codes.size())
        throw BuildError("network: every next road of a lane list has as many codes as the road has lanes");
    }
    if (lanes.next.size() > 15) throw BuildError("network: more than 15 next roads in a lane list");
    x.lanes.push_back(std::move(lanes));
  }
}

Model ReadFixture(const std::string& path, const Rules& rules, BuildLog& log) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read the fixture " + path);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw BuildError("fixture " + path + ": " + e.what());
  }
  Model model;
  model.source = path;
  auto point = [&](const nlohmann::json& lon, const nlohmann::json& lat) {
    Point p{UnitsFromDegrees(lon.get<double>()), UnitsFromDegrees(lat.get<double>())};
    model.Extend(p);
    return p;
  };
  try {
    for (auto& d : j.value("divisions", nlohmann::json::array())) {
      Division div;
      div.code = d.at("code").get<uint32_t>();
      div.name = Utf8ToWide(d.at("name").get<std::string>());
      if (const DivisionRule* rule = rules.DivisionByCode(div.code)) div.official = rule->official;
      for (auto& r : d.at("rings")) {
        std::vector<Point> ring;
        for (auto& pt : r) ring.push_back(point(pt.at(0), pt.at(1)));
        if (!NormaliseRing(ring)) throw BuildError("fixture " + path + ": a ring of " + std::to_string(div.code) + " has fewer than three points");
        div.outers.push_back(std::move(ring));
      }
      model.divisions.push_back(std::move(div));
    }
    for (auto& r : j.value("roads", nlohmann::json::array())) {
      Road road;
      road.wayId = r.at("id").get<int64_t>();
      road.highway = r.at("highway").get<std::string>();
      auto it = rules.roadClass.find(road.highway);
      if (it == rules.roadClass.end()) {
        log.Add("fixture road " + std::to_string(road.wayId) + ": highway " + road.highway + " not in roads.tsv; skipped");
        continue;
      }
      road.roadClass = it->second;
      road.name = Utf8ToWide(r.value("name", std::string()));
      road.ref = Utf8ToWide(r.value("ref", std::string()));
      road.oneway = r.value("oneway", 0);
      {
        const nlohmann::json tags = r.value("tags", nlohmann::json::object());
        std::map<std::string, std::string> values;
        for (auto& [k, v] : tags.items()) values[k] = v.get<std::string>();
        ReadRoadTags(rules, [&](const char* key) -> const char* {
          auto it = values.find(key);
          return it == values.end() ? nullptr : it->second.c_str();
        }, road);
        if (road.roundabout && road.oneway == 0 && !r.contains("oneway")) road.oneway = 1;
      }
      for (auto& n : r.at("nodes")) {
        road.nodeIds.push_back(n.at(0).get<int64_t>());
        road.points.push_back(point(n.at(1), n.at(2)));
      }
      if (road.points.size() < 2) throw BuildError("fixture road " + std::to_string(road.wayId) + " has fewer than two nodes");
      model.roads.push_back(std::move(road));
    }
    for (auto& t : j.value("restrictions", nlohmann::json::array())) {
      TurnRestriction rest;
      rest.relationId = t.at("id").get<int64_t>();
      rest.kind = t.at("restriction").get<std::string>();
      rest.only = rest.kind.compare(0, 5, "only_") == 0;
      if (!rest.only && rest.kind.compare(0, 3, "no_") != 0)
        throw BuildError("fixture restriction " + std::to_string(rest.relationId) + ": neither no_* nor only_*");
      rest.fromWay = t.at("from").get<int64_t>();
      rest.toWay = t.at("to").get<int64_t>();
      rest.viaNode = t.value("via", int64_t(0));  // 0: over a way
      if (t.contains("periods")) {
        rest.timed = true;
        for (auto& p : t.at("periods"))
          rest.periods.push_back({p.at(0).get<uint32_t>(), p.at(1).get<uint32_t>(), p.at(2).get<uint32_t>(),
                                  p.at(3).get<uint32_t>()});
      }
      model.restrictions.push_back(rest);
    }
    if (j.contains("network")) ReadNetworkExtras(j.at("network"), model.network);
    for (const char* key : {"signals", "tolls"})
      for (auto& n : j.value(key, nlohmann::json::array()))
        (key[0] == 's' ? model.trafficSignals : model.tollBooths).push_back(n.get<int64_t>());
    for (auto& p : j.value("pois", nlohmann::json::array())) {
      Poi poi;
      poi.nodeId = p.at("id").get<int64_t>();
      poi.name = Utf8ToWide(p.value("name", std::string()));
      poi.pos = point(p.at("lon"), p.at("lat"));
      poi.parentNodeId = p.value("parent", int64_t{0});
      const nlohmann::json tags = p.value("tags", nlohmann::json::object());
      std::map<std::string, std::string> values;
      for (auto& [k, v] : tags.items()) values[k] = v.get<std::string>();
      auto tag = [&](const char* key) -> const char* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : it->second.c_str();
      };
      // A fixture POI without a class tag is named and of the last layer.
      if (values.empty() && !poi.name.empty()) {
        poi.layer = rules.poiLastLayer;
        poi.level = 3;
      } else if (!rules.ClassifyPoi(tag, !poi.name.empty(), poi.layer, poi.level)) {
        continue;
      }
      if (const char* phone = tag("phone")) {
        uint32_t area = 0, local = 0;
        if (!ParsePhone(phone, area, local))
          throw BuildError("fixture " + path + ": POI " + std::to_string(poi.nodeId) + ": phone \"" + phone +
                           "\" is not a Liechtenstein number");
        poi.telArea = area;
        poi.phone = local;
      }
      if (p.contains("phone")) {
        const std::string text = p.at("phone").get<std::string>();
        if (!ParseTrunkPhone(text, poi.telArea, poi.phone))
          throw BuildError("fixture " + path + ": POI " + std::to_string(poi.nodeId) + ": phone \"" + text +
                           "\" is not of the form 0AREA-NUMBER");
      }
      model.pois.push_back(std::move(poi));
    }
    for (auto& a : j.value("addresses", nlohmann::json::array()))
      model.addresses.push_back(Address{a.at("id").get<int64_t>(), Utf8ToWide(a.at("number").get<std::string>()),
                                        Utf8ToWide(a.at("street").get<std::string>()), point(a.at("lon"), a.at("lat"))});
    // Areas (closed rings) and lines, classified by their tags.
    for (const char* kind : {"areas", "lines"}) {
      const bool area = kind[0] == 'a';
      for (auto& f : j.value(kind, nlohmann::json::array())) {
        std::map<std::string, std::string> values;
        for (auto& [k, v] : f.at("tags").items()) values[k] = v.get<std::string>();
        Feature feature;
        feature.osmId = f.at("id").get<int64_t>();
        feature.layer = rules.FeatureLayer(
            [&](const char* key) -> const char* {
              auto it = values.find(key);
              return it == values.end() ? nullptr : it->second.c_str();
            },
            area);
        if (!feature.layer) continue;
        feature.name = Utf8ToWide(f.value("name", std::string()));
        for (auto& pt : f.at("points")) feature.points.push_back(point(pt.at(0), pt.at(1)));
        if (area ? !NormaliseRing(feature.points) : feature.points.size() < 2)
          throw BuildError("fixture " + path + ": feature " + std::to_string(feature.osmId) + " has too few points");
        (area ? model.areas : model.lines).push_back(std::move(feature));
      }
    }
    if (j.contains("extent")) {
      auto& e = j.at("extent");
      model.extent = Rect{UnitsFromDegrees(e.at(0).get<double>()), UnitsFromDegrees(e.at(3).get<double>()),
                          UnitsFromDegrees(e.at(2).get<double>()), UnitsFromDegrees(e.at(1).get<double>())};
      model.hasExtent = true;
    }
  } catch (const BuildError&) {
    throw;
  } catch (const std::exception& e) {
    throw BuildError("fixture " + path + ": " + e.what());
  }
  std::sort(model.divisions.begin(), model.divisions.end(), [](const Division& a, const Division& b) { return a.code < b.code; });
  std::sort(model.roads.begin(), model.roads.end(), [](const Road& a, const Road& b) { return a.wayId < b.wayId; });
  std::sort(model.pois.begin(), model.pois.end(), [](const Poi& a, const Poi& b) { return a.nodeId < b.nodeId; });
  std::sort(model.addresses.begin(), model.addresses.end(),
            [](const Address& a, const Address& b) { return a.osmId < b.osmId; });
  std::sort(model.restrictions.begin(), model.restrictions.end(),
            [](const TurnRestriction& a, const TurnRestriction& b) { return a.relationId < b.relationId; });
  std::sort(model.trafficSignals.begin(), model.trafficSignals.end());
  std::sort(model.tollBooths.begin(), model.tollBooths.end());
  auto byId = [](const Feature& a, const Feature& b) { return a.osmId < b.osmId; };
  std::stable_sort(model.areas.begin(), model.areas.end(), byId);
  std::stable_sort(model.lines.begin(), model.lines.end(), byId);
  return model;
}

}  // namespace mapmaker

// Fixture front end: a JSON description, for data the extract lacks and
// for small test sets.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "FrontEnds.h"

namespace mapmaker {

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
      for (auto& n : r.at("nodes")) {
        road.nodeIds.push_back(n.at(0).get<int64_t>());
        road.points.push_back(point(n.at(1), n.at(2)));
      }
      if (road.points.size() < 2) throw BuildError("fixture road " + std::to_string(road.wayId) + " has fewer than two nodes");
      model.roads.push_back(std::move(road));
    }
    for (auto& p : j.value("pois", nlohmann::json::array())) {
      Poi poi;
      poi.nodeId = p.at("id").get<int64_t>();
      poi.name = Utf8ToWide(p.value("name", std::string()));
      poi.pos = point(p.at("lon"), p.at("lat"));
      if (!poi.name.empty()) model.pois.push_back(std::move(poi));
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
  return model;
}

}  // namespace mapmaker

// OSM front end: two passes over the extract (relations first, for the
// area assembler), node locations kept in memory.
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "FrontEnds.h"
#include "Rings.h"

namespace mapmaker {
namespace {

using LocationIndex = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
using LocationHandler = osmium::handler::NodeLocationsForWays<LocationIndex>;

Point ToPoint(const osmium::Location& l) { return Point{UnitsFromE7(l.x()), UnitsFromE7(l.y())}; }

class Collector : public osmium::handler::Handler {
 public:
  Collector(const Rules& rules, Model& model, BuildLog& log) : rules_(rules), model_(model), log_(log) {}

  void node(const osmium::Node& n) {
    if (!n.location().valid()) return;
    Point p = ToPoint(n.location());
    model_.Extend(p);
    const char* highway = n.tags()["highway"];
    if (highway && !std::strcmp(highway, "traffic_signals")) model_.trafficSignals.push_back(n.id());
    const char* barrier = n.tags()["barrier"];
    if (barrier && !std::strcmp(barrier, "toll_booth")) model_.tollBooths.push_back(n.id());
    AddressOf(n.tags(), n.id(), p);
    const char* name = n.tags()["name"];
    const bool named = name && *name;
    Poi poi;
    if (!rules_.ClassifyPoi([&](const char* key) { return n.tags()[key]; }, named, poi.layer, poi.level)) return;
    poi.nodeId = n.id();
    poi.pos = p;
    if (named) poi.name = Utf8ToWide(name);
    Phone(n.tags(), n.id(), poi);
    const char* natural = n.tags()["natural"];
    const char* ele = n.tags()["ele"];
    if (ele && natural && (!std::strcmp(natural, "peak") || !std::strcmp(natural, "volcano")))
      poi.elevation = ParseElevation(ele);
    model_.pois.push_back(std::move(poi));
  }

  void Phone(const osmium::TagList& tags, int64_t id, Poi& poi) {
    const char* phone = tags["phone"];
    if (!phone) phone = tags["contact:phone"];
    if (!phone) return;
    uint32_t area = 0, local = 0;
    if (ParsePhone(phone, area, local)) {
      poi.telArea = area;
      poi.phone = local;
    } else {
      log_.Add("node " + std::to_string(id) + ": phone \"" + phone + "\" is not a Liechtenstein number; left out");
    }
  }

  // A house number with its street, at a node or at a polygon's label point.
  void AddressOf(const osmium::TagList& tags, int64_t id, Point pos) {
    const char* number = tags["addr:housenumber"];
    const char* street = tags["addr:street"];
    if (!number || !*number || !street || !*street) return;
    model_.addresses.push_back(Address{id, Utf8ToWide(number), Utf8ToWide(street), pos});
  }

  void way(const osmium::Way& w) {
    wayIds_.insert(w.id());
    const char* highway = w.tags()["highway"];
    if (!highway) {
      Line(w);
      return;
    }
    auto it = rules_.roadClass.find(highway);
    if (it == rules_.roadClass.end()) return;
    Road r;
    r.wayId = w.id();
    r.highway = highway;
    r.roadClass = it->second;
    r.display = rules_.RoadDisplayOf(r.highway, [&](const char* key) { return w.tags()[key]; });
    if (const char* name = w.tags()["name"]) r.name = Utf8ToWide(name);
    if (const char* ref = w.tags()["ref"]) r.ref = Utf8ToWide(ref);
    const char* oneway = w.tags()["oneway"];
    const char* junction = w.tags()["junction"];
    if (oneway && (!std::strcmp(oneway, "yes") || !std::strcmp(oneway, "1") || !std::strcmp(oneway, "true")))
      r.oneway = 1;
    else if (oneway && !std::strcmp(oneway, "-1"))
      r.oneway = -1;
    else if (junction && !std::strcmp(junction, "roundabout") && !(oneway && !std::strcmp(oneway, "no")))
      r.oneway = 1;
    ReadRoadTags(rules_, [&](const char* key) { return w.tags()[key]; }, r);
    for (auto& nr : w.nodes()) {
      if (!nr.location().valid()) {
        log_.Add("way " + std::to_string(w.id()) + ": node " + std::to_string(nr.ref()) +
                 " has no location (outside the extract); way cut there");
        break;
      }
      r.nodeIds.push_back(nr.ref());
      r.points.push_back(ToPoint(nr.location()));
    }
    if (r.points.size() >= 2) model_.roads.push_back(std::move(r));
  }

  // Turn restrictions: from way, via node or way, to way.  Multipolygons:
  // their outer ways, for the closed ways drawn twice.  Routes: the ways of
  // an overlay (hiking routes).
  void relation(const osmium::Relation& rel) {
    const char* type = rel.tags()["type"];
    if (type && !std::strcmp(type, "multipolygon")) {
      const int layer = rules_.FeatureLayer([&](const char* key) { return rel.tags()[key]; }, true);
      TaggedRelation tagged{layer, {}, 0, 0};
      for (const osmium::RelationMember& m : rel.members()) {
        if (m.type() != osmium::item_type::way) continue;
        ++tagged.members;
        if (!wayIds_.count(m.ref())) ++tagged.missing;
        if (!std::strcmp(m.role(), "inner")) continue;
        if (layer)
          tagged.outers.push_back(m.ref());
        else
          untaggedOuters_[rel.id()].push_back(m.ref());
      }
      if (layer) taggedRelations_.emplace(rel.id(), std::move(tagged));
      return;
    }
    if (type && !std::strcmp(type, "route")) {
      if (const int layer = rules_.RouteLayer([&](const char* key) { return rel.tags()[key]; }))
        for (const osmium::RelationMember& m : rel.members())
          if (m.type() == osmium::item_type::way) model_.routeWays.emplace(m.ref(), layer);
      return;
    }
    if (!type || std::strcmp(type, "restriction")) return;
    const char* value = rel.tags()["restriction"];
    if (!value) value = rel.tags()["restriction:motorcar"];
    if (!value) return;
    TurnRestriction t;
    t.relationId = rel.id();
    t.kind = value;
    t.only = !std::strncmp(value, "only_", 5);
    if (!t.only && std::strncmp(value, "no_", 3)) {
      log_.Add("restriction " + std::to_string(rel.id()) + ": \"" + t.kind + "\" is neither no_* nor only_*; dropped");
      return;
    }
    bool viaWay = false;
    for (const osmium::RelationMember& m : rel.members()) {
      const std::string role = m.role();
      if (role == "from" && m.type() == osmium::item_type::way) t.fromWay = m.ref();
      else if (role == "to" && m.type() == osmium::item_type::way) t.toWay = m.ref();
      else if (role == "via" && m.type() == osmium::item_type::node) t.viaNode = m.ref();
      else if (role == "via" && m.type() == osmium::item_type::way) viaWay = true;
    }
    if (!t.fromWay || !t.toWay || (!t.viaNode && !viaWay)) {
      log_.Add("restriction " + std::to_string(rel.id()) + ": members incomplete; dropped");
      return;
    }
    if (viaWay) t.viaNode = 0;
    model_.restrictions.push_back(t);
  }

  // Railways and waterways (rules/features.tsv), cut where a node lies
  // outside the extract.
  void Line(const osmium::Way& w) {
    const int layer = rules_.FeatureLayer([&](const char* key) { return w.tags()[key]; }, false);
    if (!layer) return;
    Feature f;
    f.osmId = w.id();
    f.layer = layer;
    if (const char* name = w.tags()["name"]) f.name = Utf8ToWide(name);
    for (auto& nr : w.nodes()) {
      if (!nr.location().valid()) break;
      f.points.push_back(ToPoint(nr.location()));
    }
    if (f.points.size() >= 2) model_.lines.push_back(std::move(f));
  }

  // Land cover, land use, water and buildings: one feature per outer ring,
  // its holes joined to it so that they stay unfilled.
  void Surface(const osmium::Area& a, int layer, std::vector<Feature>& out) {
    if (!a.from_way()) assembled_.insert(a.orig_id());
    const char* name = a.tags()["name"];
    for (auto& outer : a.outer_rings()) {
      Feature f;
      f.osmId = a.orig_id();
      f.fromWay = a.from_way();
      f.layer = layer;
      if (name) f.name = Utf8ToWide(name);
      for (auto& nr : outer) f.points.push_back(ToPoint(nr.location()));
      if (!NormaliseRing(f.points)) continue;
      std::vector<std::vector<Point>> holes;
      for (auto& inner : a.inner_rings(outer)) {
        std::vector<Point> hole;
        for (auto& nr : inner) hole.push_back(ToPoint(nr.location()));
        if (NormaliseRing(hole)) holes.push_back(std::move(hole));
      }
      f.points = JoinHoles(std::move(f.points), std::move(holes));
      out.push_back(std::move(f));
    }
  }

  // A closed way that is an outer member of a multipolygon of its own kind
  // is drawn as part of the relation only: on its own it would fill the
  // relation's holes (the tags set on both the relation and its outer way).
  // A multipolygon tagged the old way takes the kind of its outer way's
  // own area, which it then replaces.  A multipolygon that was not
  // assembled (members missing from the extract, rings that do not close)
  // replaces nothing: its outer ways tagged alike stay areas of their own,
  // and the log names it.
  size_t DropOuterWayAreas() {
    std::map<int64_t, int> wayLayer;
    for (const Feature& f : model_.areas)
      if (f.fromWay) wayLayer.emplace(f.osmId, f.layer);
    for (const auto& [id, rel] : taggedRelations_) {
      if (assembled_.count(id)) {
        for (int64_t way : rel.outers) outerWays_[way].push_back(rel.layer);
        continue;
      }
      std::string drawn;
      for (int64_t way : rel.outers) {
        auto it = wayLayer.find(way);
        if (it != wayLayer.end() && it->second == rel.layer) drawn += (drawn.empty() ? "" : ", ") + std::to_string(way);
      }
      log_.Add("multipolygon " + std::to_string(id) + ": " +
               (rel.missing ? std::to_string(rel.missing) + " of its " + std::to_string(rel.members) +
                                  " member ways missing from the extract"
                            : std::string("its rings do not close")) +
               "; " + (drawn.empty() ? std::string("not drawn") : "drawn from its outer ways " + drawn + " alone"));
    }
    for (Feature& f : untaggedAreas_) {
      auto members = untaggedOuters_.find(f.osmId);
      if (members == untaggedOuters_.end()) continue;
      for (int64_t way : members->second) {
        auto it = wayLayer.find(way);
        if (it == wayLayer.end()) continue;
        f.layer = it->second;
        break;
      }
      if (!f.layer) continue;
      for (int64_t way : members->second) outerWays_[way].push_back(f.layer);
      model_.areas.push_back(std::move(f));
    }
    const size_t before = model_.areas.size();
    model_.areas.erase(std::remove_if(model_.areas.begin(), model_.areas.end(),
                                      [&](const Feature& f) {
                                        if (!f.fromWay) return false;
                                        auto it = outerWays_.find(f.osmId);
                                        return it != outerWays_.end() &&
                                               std::count(it->second.begin(), it->second.end(), f.layer) > 0;
                                      }),
                       model_.areas.end());
    return before - model_.areas.size();
  }

  // The label point of a polygon: the middle of its first outer ring's box
  // when the ring holds it, else the ring's first point.
  static Point LabelPoint(const std::vector<Point>& ring) {
    Rect box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (auto& p : ring) {
      box.minX = std::min(box.minX, p.x);
      box.maxX = std::max(box.maxX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxY = std::max(box.maxY, p.y);
    }
    const Point mid{box.minX + (box.maxX - box.minX) / 2, box.minY + (box.maxY - box.minY) / 2};
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const Point& u = ring[i];
      const Point& v = ring[j];
      if ((u.y > mid.y) == (v.y > mid.y)) continue;
      const double lhs = (double(mid.x) - u.x) * (double(v.y) - u.y), rhs = (double(v.x) - u.x) * (double(mid.y) - u.y);
      if (v.y > u.y ? lhs < rhs : lhs > rhs) in = !in;
    }
    return in ? mid : ring[0];
  }

  // A point inside a polygon for a POI (`rings`: an outer ring, then its
  // holes): the middle of the outer ring's box when the polygon holds it
  // (even-odd over every ring), else the middle of the widest piece of the
  // polygon on the line half a unit above the box's middle (between grid
  // rows, so it meets no vertex): a U-shaped building, say, whose middle
  // lies in its yard, or a castle round a courtyard.
  static Point InnerPoint(const std::vector<std::vector<Point>>& rings) {
    const std::vector<Point>& outer = rings.front();
    int32_t minX = outer[0].x, maxX = outer[0].x, minY = outer[0].y, maxY = outer[0].y;
    for (auto& p : outer) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // Where the edges of every ring cross the line at height y, ascending.
    auto crossings = [&](double y) {
      std::vector<double> xs;
      for (const auto& ring : rings)
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
          const Point& u = ring[i];
          const Point& v = ring[j];
          if ((u.y > y) == (v.y > y)) continue;
          xs.push_back(u.x + (y - u.y) * (double(v.x) - u.x) / (double(v.y) - u.y));
        }
      std::sort(xs.begin(), xs.end());
      return xs;
    };
    const Point mid{minX + (maxX - minX) / 2, minY + (maxY - minY) / 2};
    const std::vector<double> atMid = crossings(mid.y);
    const size_t left = std::count_if(atMid.begin(), atMid.end(), [&](double x) { return x < mid.x; });
    if (left % 2 == 1) return mid;
    const double y = mid.y + 0.5;
    const std::vector<double> xs = crossings(y);
    double best = -1, at = outer[0].x;
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      if (xs[i + 1] - xs[i] > best) {
        best = xs[i + 1] - xs[i];
        at = (xs[i] + xs[i + 1]) / 2;
      }
    if (best < 0) return outer[0];
    return Point{static_cast<int32_t>(std::lround(at)), mid.y};
  }

  // An area tagged as a POI (a school's grounds, a car park) becomes a POI
  // at a point inside its largest outer ring, with the id of the area
  // negated (areas of ways and of relations have distinct ids, and the
  // synthetic POIs' small negative ids stay far below).
  void AreaPoi(const osmium::Area& a) {
    const char* name = a.tags()["name"];
    const bool named = name && *name;
    Poi poi;
    if (!rules_.ClassifyPoi([&](const char* key) { return a.tags()[key]; }, named, poi.layer, poi.level)) return;
    std::vector<std::vector<Point>> largest;  // the largest outer ring and its holes
    long double largestArea = -1;
    for (auto& outer : a.outer_rings()) {
      std::vector<Point> ring;
      for (auto& nr : outer) ring.push_back(ToPoint(nr.location()));
      if (!NormaliseRing(ring)) continue;
      long double twice = 0;
      for (size_t i = 0; i + 1 < ring.size(); ++i)
        twice += static_cast<long double>(ring[i].x) * ring[i + 1].y - static_cast<long double>(ring[i + 1].x) * ring[i].y;
      if (std::fabs(twice) <= largestArea) continue;
      largestArea = std::fabs(twice);
      largest = {std::move(ring)};
      for (auto& inner : a.inner_rings(outer)) {
        std::vector<Point> hole;
        for (auto& nr : inner) hole.push_back(ToPoint(nr.location()));
        if (NormaliseRing(hole)) largest.push_back(std::move(hole));
      }
    }
    if (largest.empty()) return;
    poi.nodeId = -static_cast<int64_t>(a.id());
    poi.pos = InnerPoint(largest);
    if (named) poi.name = Utf8ToWide(name);
    Phone(a.tags(), poi.nodeId, poi);
    model_.pois.push_back(std::move(poi));
  }

  void area(const osmium::Area& a) {
    AreaPoi(a);
    if (a.tags()["addr:housenumber"] && a.tags()["addr:street"])
      for (auto& outer : a.outer_rings()) {
        std::vector<Point> ring;
        for (auto& nr : outer) ring.push_back(ToPoint(nr.location()));
        if (NormaliseRing(ring)) AddressOf(a.tags(), -a.orig_id(), LabelPoint(ring));
        break;
      }
    if (const int layer = rules_.FeatureLayer([&](const char* key) { return a.tags()[key]; }, true)) {
      Surface(a, layer, model_.areas);
      return;
    }
    // A multipolygon whose kind is tagged on its outer way only (the old
    // tagging): kept until the relation's members are known.
    if (!a.from_way() && !a.tags()["boundary"]) Surface(a, 0, untaggedAreas_);
    const char* level = a.tags()["admin_level"];
    const char* name = a.tags()["name"];
    if (!level || std::string(level) != "8" || !name) return;
    std::wstring wname = Utf8ToWide(name);
    const DivisionRule* rule = nullptr;
    for (auto& d : rules_.divisions)
      if (d.role == "sub-city" && d.name == wname) rule = &d;
    if (!rule) {
      log_.Add(std::string("admin_level 8 boundary \"") + name + "\" has no code in divisions.tsv; skipped");
      return;
    }
    auto& div = divisions_[rule->code];
    div.code = rule->code;
    div.name = wname;
    div.official = rule->official;
    if (const char* official = a.tags()["bfs:OBJECTVAL"]) {
      if (!rule->official.empty() && rule->official != official)
        log_.Add(std::string("municipality ") + name + ": the extract's number " + official +
                 " differs from divisions.tsv's " + rule->official);
    }
    div.osmId = a.orig_id();
    for (auto& outer : a.outer_rings()) {
      // Holes are not written: a district record is one ring.  An enclave of
      // another municipality is found first because its ring is smaller.
      for (auto& inner : a.inner_rings(outer)) {
        std::vector<Point> hole;
        for (auto& nr : inner) hole.push_back(ToPoint(nr.location()));
        if (NormaliseRing(hole)) div.holes.push_back(std::move(hole));
      }
      std::vector<Point> ring;
      for (auto& nr : outer) ring.push_back(ToPoint(nr.location()));
      if (NormaliseRing(ring))
        div.outers.push_back(std::move(ring));
      else
        log_.Add(std::string("municipality ") + name + ": a degenerate ring dropped");
    }
  }

  std::map<uint32_t, Division> divisions_;

 private:
  // A multipolygon tagged with a kind of area: its layer, its outer ways,
  // its member ways and how many of them the extract lacks.
  struct TaggedRelation {
    int layer;
    std::vector<int64_t> outers;
    int members, missing;
  };
  std::unordered_set<int64_t> wayIds_;                 // every way of the extract
  std::map<int64_t, TaggedRelation> taggedRelations_;  // relation id → its members
  std::unordered_set<int64_t> assembled_;              // multipolygons the assembler made areas of
  std::map<int64_t, std::vector<int>> outerWays_;  // way id → the layers of the multipolygons it bounds
  std::map<int64_t, std::vector<int64_t>> untaggedOuters_;  // untagged multipolygon → its outer ways
  std::vector<Feature> untaggedAreas_;                      // their rings, layer 0 until known
  const Rules& rules_;
  Model& model_;
  BuildLog& log_;
};

}  // namespace

Model ReadOsm(const std::string& path, const Rules& rules, BuildLog& log) {
  Model model;
  model.source = path;
  try {
    osmium::io::File file{path};
    osmium::area::Assembler::config_type config;
    osmium::TagsFilter filter{false};
    filter.add_rule(true, "boundary", "administrative");
    filter.add_rule(true, osmium::TagMatcher{osmium::StringMatcher{"addr:housenumber"}});
    filter.add_rule(true, "type", "multipolygon");  // the old tagging: tags on the outer way
    for (const FeatureRule& f : rules.features)
      if (f.area) {
        if (f.value == "*")
          filter.add_rule(true, osmium::TagMatcher{osmium::StringMatcher{f.key}});
        else
          filter.add_rule(true, f.key, f.value);
      }
    // Areas tagged as POIs (rules/poi.tsv, and rules/poi-keys.tsv for named ones).
    for (const PoiClassRule& c : rules.poiClasses) {
      if (c.value == "*")
        filter.add_rule(true, osmium::TagMatcher{osmium::StringMatcher{c.key}});
      else
        filter.add_rule(true, c.key, c.value);
    }
    for (auto& [key, value] : rules.poiKeys) {
      if (value == "*")
        filter.add_rule(true, osmium::TagMatcher{osmium::StringMatcher{key}});
      else
        filter.add_rule(true, key, value);
    }
    osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config, filter};
    osmium::relations::read_relations(file, manager);

    LocationIndex index;
    LocationHandler locations{index};
    locations.ignore_errors();
    Collector collector(rules, model, log);
    osmium::io::Reader reader{file, osmium::io::read_meta::no};
    osmium::apply(reader, locations, collector, manager.handler([&](osmium::memory::Buffer&& buffer) {
      osmium::apply(buffer, collector);
    }));
    // The grid covers the extract's own bounding box when its header gives one.
    const osmium::io::Header header = reader.header();
    for (auto& box : header.boxes()) {
      if (!box.valid()) continue;
      model.extent = Rect{UnitsFromE7(box.bottom_left().x()), UnitsFromE7(box.top_right().y()),
                          UnitsFromE7(box.top_right().x()), UnitsFromE7(box.bottom_left().y())};
      model.hasExtent = true;
      log.Add("extent from the extract's header box");
      break;
    }
    reader.close();
    if (const size_t dropped = collector.DropOuterWayAreas())
      log.Add(std::to_string(dropped) + " closed ways drawn only as part of their multipolygon (outer ways of the same kind)");
    for (auto& [code, div] : collector.divisions_) model.divisions.push_back(std::move(div));
  } catch (const BuildError&) {
    throw;
  } catch (const std::exception& e) {
    throw BuildError("cannot read the OSM extract " + path + ": " + e.what());
  }
  for (auto& d : rules.divisions) {
    if (d.role != "sub-city") continue;
    bool found = std::any_of(model.divisions.begin(), model.divisions.end(),
                             [&](const Division& x) { return x.code == d.code && !x.outers.empty(); });
    if (!found) throw BuildError("municipality " + WideToUtf8(d.name) + " (" + std::to_string(d.code) + ") has no boundary polygon in " + path);
  }
  std::sort(model.roads.begin(), model.roads.end(), [](const Road& a, const Road& b) { return a.wayId < b.wayId; });
  std::sort(model.pois.begin(), model.pois.end(), [](const Poi& a, const Poi& b) { return a.nodeId < b.nodeId; });
  std::sort(model.addresses.begin(), model.addresses.end(),
            [](const Address& a, const Address& b) { return a.osmId < b.osmId; });
  std::sort(model.restrictions.begin(), model.restrictions.end(),
            [](const TurnRestriction& a, const TurnRestriction& b) { return a.relationId < b.relationId; });
  std::sort(model.trafficSignals.begin(), model.trafficSignals.end());
  std::sort(model.tollBooths.begin(), model.tollBooths.end());
  // Areas arrive in the assembler's order: sort them (stable: the rings of
  // one object keep their order) by id, multipolygons after closed ways.
  auto byId = [](const Feature& a, const Feature& b) { return a.osmId < b.osmId; };
  std::stable_sort(model.areas.begin(), model.areas.end(), byId);
  std::stable_sort(model.lines.begin(), model.lines.end(), byId);
  return model;
}

bool ParsePhone(const std::string& text, uint32_t& area, uint32_t& local) {
  std::string digits;
  bool plus = false;
  for (char c : text.substr(0, text.find(';'))) {
    if (c == '+' && digits.empty() && !plus) {
      plus = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!std::strchr(" -/().", c)) {
      return false;
    }
  }
  if (!plus && digits.compare(0, 2, "00") == 0) digits.erase(0, 2);
  else if (!plus) return false;
  if (digits.size() != 10 || digits.compare(0, 3, "423") != 0 || digits[3] == '0') return false;
  area = 423;
  local = static_cast<uint32_t>(std::stoul(digits.substr(3)));
  return true;
}

int64_t HouseNumberKey(const std::wstring& number) {
  int64_t n = 0;
  size_t i = 0;
  for (; i < number.size() && number[i] >= L'0' && number[i] <= L'9' && n < 1000000; ++i) n = n * 10 + (number[i] - L'0');
  if (i == 0) return -1;
  while (i < number.size() && number[i] == L' ') ++i;
  int letter = 0;
  if (i < number.size()) {
    const wchar_t c = number[i] >= L'A' && number[i] <= L'Z' ? number[i] - L'A' + L'a' : number[i];
    if (c >= L'a' && c <= L'z') letter = c - L'a' + 1;
  }
  return n * 100 + letter;
}

int ParseElevation(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double metres = std::strtod(start, &end);
  if (end == start || !(metres >= 0 && metres <= 9000)) return -1;
  std::string rest(end);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (!rest.empty() && rest != "m") return -1;
  return static_cast<int>(std::lround(metres));
}

bool NormaliseRing(std::vector<Point>& ring) {
  std::vector<Point> out;
  for (auto& p : ring)
    if (out.empty() || out.back() != p) out.push_back(p);
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  if (out.size() < 3) return false;
  out.push_back(out.front());
  ring = std::move(out);
  return true;
}

}  // namespace mapmaker

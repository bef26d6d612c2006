// The producer's choices, read from the TSV files of tools/mapmaker/rules
// (one topic a file; '#' starts a comment line; fields separated by tabs).
// Nothing the data set contains by choice is written in code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mapmaker {

struct DivisionRule {
  uint32_t code = 0;
  std::wstring name;
  std::string role;  // province, city, sub-city
  uint32_t parent = 0;
  std::string official;
};

struct BaseMapSetRule {
  int id = 0;
  std::string folder;
  uint32_t city = 0;
};

// One display file's share of the roads (rules/display.tsv).
struct DisplayFileRule {
  std::string file;         // "data.a11" …
  std::vector<int> layers;  // display ids (1..10, 102..127) it holds
  int tolerance = 0;        // simplification tolerance, map units
  int block = 1;            // sheets per block side; 0: one block over the whole grid
  // The layers of the country's area (1 or 2) and of the administrative
  // boundaries (3) derived from the division rings; 0: not carried.
  int countryLayer = 0;
  int boundaryLayer = 0;
};

// One line of rules/poi.tsv: the tag that gives a POI its layer and data level.
struct PoiClassRule {
  std::string key;
  std::string value;  // "*": any value
  int layer = 0;      // 11..68: sub-class, style entry and icon index
  int level = 0;      // data level 0..7
};

// One line of rules/features.tsv: the OSM tag that makes an area (layers 1,
// 2) or a line (3 railways, 10 waterways) of the display files.
struct FeatureRule {
  bool area = false;
  std::string key;
  std::string value;
  int layer = 0;
};

// A name's pinyin initials and its words (rules/zh/names.tsv).
struct NameReading {
  std::string initials;
  std::vector<std::wstring> words;
};

struct Rules {
  std::string dir;
  std::vector<DivisionRule> divisions;
  std::map<std::string, int> roadClass;  // highway value → class, -1 outside the network
  std::map<std::string, int> roadDisplay;  // highway value → display id 4..10 or 111..127, absent: not drawn
  // rules/road-display.tsv: a way's display id by one of its tags, before
  // roads.tsv's (a track by its grade); the first matching line wins.
  struct RoadDisplayRule {
    std::string highway, key, value;  // value "*": any value
    int display = 0;
  };
  std::vector<RoadDisplayRule> roadDisplayTags;
  // features.tsv "route" lines: a route relation's tag that draws its ways
  // once more, at this display id, over the trails (hiking routes).
  std::vector<FeatureRule> routes;
  int majorMaxClass = 4;
  std::vector<std::pair<std::string, std::string>> poiKeys;  // key, value or "*"
  std::vector<PoiClassRule> poiClasses;
  std::vector<FeatureRule> features;
  int poiFirstLayer = 11, poiLastLayer = 68;  // the layer range of the POI header
  std::map<wchar_t, std::wstring> translit;
  std::vector<BaseMapSetRule> baseMapSets;
  std::vector<DisplayFileRule> displayFiles;  // data.a11, data.a10, data.a8, data.a6
  // rules/road-tags.tsv: surface → grade Q, tracktype → grade P, access value → 1 open / 0 closed.
  std::map<std::string, int> surfaceGrade, trackGrade, motorAccess;
  // rules/road-tags.tsv "divided": which one-way roads are divided carriageways
  // (type bit 2); maxClass -1: none.
  struct Divided {
    int maxClass = -1;
    double metres = 0, degrees = 0;
  } divided;

  // The Chinese fixture's names (rules/zh/names.tsv): empty for the other
  // profiles, whose initials follow PoiInitials and whose words are the
  // runs of letters and digits.
  std::map<std::wstring, NameReading> readings;
  // Otherwise Chinese characters read as the input method's dictionary
  // reads them first (its listing, gui/ftcore/data/chinese-entries.txt),
  // and the words of zh/overrides.tsv as listed there; empty until
  // LoadHanziReadings.
  std::map<wchar_t, char> hanziInitials;
  std::map<std::wstring, std::string> wordInitials;

  static Rules Load(const std::string& dir);
  // The Chinese fixture's divisions, data sets and name readings from
  // `zhDir`, in place of the Liechtenstein divisions and data sets.
  void LoadChinese(const std::string& zhDir);
  // A name's initials: its reading when names.tsv is loaded (a name missing
  // there fails the build), else PoiInitials.
  std::string Initials(const std::wstring& name) const;
  // The first letters of the primary readings of the listing `entries`
  // (lines "entry, character, reading, primary flag, …", tab-separated)
  // and the words of `dir`/zh/overrides.tsv.
  void LoadHanziReadings(const std::string& entries);
  // The files read, for the manifest and the README.
  static std::vector<std::string> FileNames();
  const DivisionRule* DivisionByCode(uint32_t code) const;
  // The display layer of a closed way or multipolygon (`area`) or of a way,
  // by the first matching line of features.tsv; 0 when none matches.
  template <typename TagFn>
  int RouteLayer(TagFn tag) const {
    for (const FeatureRule& f : routes) {
      const char* v = tag(f.key.c_str());
      if (v && (f.value == "*" || f.value == v)) return f.layer;
    }
    return 0;
  }
  // The display id of a highway way: road-display.tsv by its tags, else
  // roads.tsv by its highway value; 0 when it is not drawn.
  template <typename TagFn>
  int RoadDisplayOf(const std::string& highway, TagFn tag) const {
    for (const RoadDisplayRule& r : roadDisplayTags) {
      if (r.highway != highway) continue;
      const char* v = tag(r.key.c_str());
      if (r.value == "*" ? v != nullptr || r.key == "*" : (v && r.value == v)) return r.display;
    }
    auto it = roadDisplay.find(highway);
    return it == roadDisplay.end() ? 0 : it->second;
  }
  template <typename TagFn>
  int FeatureLayer(TagFn tag, bool area) const {
    for (const FeatureRule& f : features) {
      if (f.area != area) continue;
      const char* v = tag(f.key.c_str());
      if (v && (f.value == "*" || f.value == v)) return f.layer;
    }
    return 0;
  }
  // The class of a node by its tags (`tag` gives a value or null): the first
  // line of poi.tsv that matches; else, for a named node with a key of
  // poi-keys.tsv, the last layer ("other", data level 3); else null.
  template <typename TagFn>
  bool ClassifyPoi(TagFn tag, bool named, int& layer, int& level) const {
    for (const PoiClassRule& c : poiClasses) {
      const char* v = tag(c.key.c_str());
      if (v && (c.value == "*" || c.value == v)) {
        layer = c.layer;
        level = c.level;
        return true;
      }
    }
    if (!named) return false;
    for (auto& [key, value] : poiKeys) {
      const char* v = tag(key.c_str());
      if (v && (value == "*" || value == v)) {
        layer = poiLastLayer;
        level = 3;
        return true;
      }
    }
    return false;
  }
};

}  // namespace mapmaker

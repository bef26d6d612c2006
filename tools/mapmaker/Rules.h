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
  std::vector<int> layers;  // display ids (4..10) it holds
  int tolerance = 0;        // simplification tolerance, map units
};

struct Rules {
  std::string dir;
  std::vector<DivisionRule> divisions;
  std::map<std::string, int> roadClass;  // highway value → class, -1 outside the network
  std::map<std::string, int> roadDisplay;  // highway value → display id 4..10, absent: not drawn
  int majorMaxClass = 4;
  std::vector<std::pair<std::string, std::string>> poiKeys;  // key, value or "*"
  std::map<wchar_t, std::wstring> translit;
  std::vector<BaseMapSetRule> baseMapSets;
  std::vector<DisplayFileRule> displayFiles;  // data.a11, data.a10, data.a8, data.a6

  static Rules Load(const std::string& dir);
  // The files read, for the manifest and the README.
  static std::vector<std::string> FileNames();
  const DivisionRule* DivisionByCode(uint32_t code) const;
};

}  // namespace mapmaker

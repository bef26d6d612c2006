// Steps M10 and M12 (search part): the search tables of a data set, laid
// out from the POIs of data.p4 (their ids are their record offsets), the
// names of data.p2, the divisions and the sheet grid.  Little-endian;
// offsets are absolute in their file.
//
//   data.s1 (t27)  u8 big count, u32 big list, u8 province count, u32 province list;
//                  big {u8 code, text name, u8 n, u32 sub list}, sub {u8 code, text name};
//                  province {u32 code, text, u8 n, u32 city list}, city {u32, text, u8 n,
//                  u32 sub-city list}, sub-city {u32, text}; the sub-city lists last
//   data.a1 (t5)   {u32 code, i32 x, i32 y} per province, city and sub-city
//   data.c1 (t16)  u32 n, n × {u32 code, u32 count, u32 offset}, the u32 sheet lists
//   data.p1 (t19)  u32 0 (no phone areas yet)
//   data.p3 (t21)  u32 n, n × {u16 character, u32 count, u32 offset}, ascending u32 id lists
//   data.p5 (t23)  {i16 0, u32 first}, {i16 0, u32 second}, at first u32 676 + 676 ×
//                  {i16 k, u32 count, u32 id list}, at second u32 676 + 676 × {i16 k,
//                  u32 count, u32 word list}, then per pair its u32 ids and u16 words
//   data.p6 (t24)  u32 n, n × {u16 class, u16 ranges, u32 offset}, the 8-byte ranges last
//   data.r3 (t40)  u32 group bytes, groups {u16 first character, u16 s, u32 offset,
//                  u32 count}, word records of s bytes {u16 × (s − 8)/2 rest of the word,
//                  zero-padded, u32 count, u32 offset}, u32 id lists
//   Action2Class.txt  code page 936 lines "alias=class name" (rules/aliases.tsv)
//
// Profile li: all of them in map/.  Profile li-basemap: data.s1, data.a1,
// data.c1, Action2Class.txt and data.ad in basemap/; data.p1, data.p3,
// data.p5, data.p6 and data.r3 of each set's POIs in its folder.
//
// Class names: rules/classes.tsv.  Chosen content (docs/MAPDATA.md): a
// character is indexed for every name that holds it (spaces excepted); a
// word is a maximal run of letters and digits of two characters or more;
// the initials are PoiInitials of the name, each letter pair listed with
// the position of its first letter (from 1) and the letter after it (31 at
// the end), positions above 63 left out.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Plan.h"
#include "Rules.h"
#include "Text.h"

namespace mapmaker {

struct SearchFile {
  std::string name;  // path inside the map folder
  std::vector<uint8_t> bytes;
  std::string what;
};

struct SearchTables {
  std::vector<SearchFile> files;
  nlohmann::json dump;  // per path, what the tables hold
};

// The dictionaries the search data manager builds from the tables (classes,
// names to codes, divisions with centres and breadths; per block the POI
// header, breadth directory and indexes), as `mapmaker dump --search`
// prints them: integer keys as decimal text, blocks by set folder (−1 in
// the national layout).
nlohmann::json SearchDictionaries(const DataSetPlan& plan, const SearchTables& tables);

SearchTables WriteSearchTables(const DataSetPlan& plan, const Model& model, const Rules& rules, Cp936Encoder& enc,
                               BuildLog& log);

}  // namespace mapmaker

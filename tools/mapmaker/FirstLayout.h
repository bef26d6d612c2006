// Profile v23: the first layout of the search data (record schema version
// 0x20003, 0), a search-only fixture.  What differs from the second layout:
//
//   data.ad  rules/schema.json with the tables of rules/v23/schema.json in
//            place of its own (22 with the old POI record, 27 first form,
//            28 and 30 added)
//   data.p4  the sections of the second layout; records of the old format
//            {u32 address flag, u32 telephone area << 22 | area, u16 grid
//            index, u32 record value, u16 road index, u16 icon code (0x8000 |
//            class below 0x8000), u32 name, u32 initials, u16 dx, u16 dy,
//            u32 phone (0: none)}; the address flag marks house numbers
//   data.s1  (t27) u32 big count, big {name32, u8 code, u32 n, n × {name32,
//            u8 code}}, u32 1, nation {i16 86, name32, u32 n, n × {i16
//            province id, name32}, u32 n, n × {u32 city code, name32}, u32 n,
//            n × {u32 sub-city code, name32}}; name32 = 32 bytes of code page
//            936, NUL-padded
//   data.x1  (t30) per city of data.s1 {i16 city id, u16 offset of its
//            sub-city list, u8 n}; the lists {u32 code, u32 offset of its
//            roads}; per sub-city {u16 n, n × {u32 name (data.s2), u32
//            crossings, u32 offset of the crossings from the road list}};
//            the crossings {u32 name of the other road, i32 x, i32 y}
//   data.s2  (t28) {u8 L, L bytes of code page 936} per road name
//
// The display tree (data.a11) keeps its districts for the breadth index but
// no POI locator: the old records are not display records.
#pragma once

#include <string>

#include "PoiFile.h"
#include "RecordWriter.h"
#include "SearchTables.h"

namespace mapmaker {

RecordSchemaDesc LoadFirstLayoutSchema(const std::string& rulesDir);

// Writes one record of sub-table 1016 of `schema` (the old format).
PoiRecordWriter OldPoiRecordWriter(const RecordSchemaDesc& schema);

// Replaces data.s1 by its first form and adds data.x1 and data.s2 (data.ad
// comes with the data set from the plan's schema).
void WriteFirstLayoutTables(const DataSetPlan& plan, Cp936Encoder& enc, SearchTables& out);

// The first-layout dictionaries of `mapmaker dump --search`.
nlohmann::json FirstLayoutDictionaries(const DataSetPlan& plan, const SearchTables& tables);

}  // namespace mapmaker

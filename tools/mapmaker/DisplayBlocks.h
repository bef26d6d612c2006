// The display blocks of the DSP files: roads cut at the sheet edges,
// simplified per file (rules/display.tsv), their layer data, and the dump
// of what a sheet holds.
//
// Road layer data (ids 4..10; waterways at 10 with road id 0xFFFFFFFF), inflated:
//
//   records  n × 36 bytes: +0 u32 road id, +4 rectangle, +20 u16 point
//            count p, +22 u8 k | direction << 6, +23 u8 label bytes m,
//            +24 u32 offset of the geometry, +28 i32 x, +32 i32 y of the
//            first point
//   geometry per road, in record order: p − 1 × (i16 dx, i16 dy), k × u32
//            data.r1 offsets, k × u32 data.r2 offsets, m label bytes
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "Plan.h"
#include "Writers.h"

namespace mapmaker {

// The four display files of a model; names and references must be in the
// tables already.
std::vector<DisplayFile> MakeDisplayFiles(const Model& model, const Rules& rules, const SheetGrid& grid,
                                          const NameTable& roadNames, const ShortNameTable& shortNames,
                                          Cp936Encoder& enc, BuildLog& log);

// The pieces of a polyline inside a rectangle (edges included); points on
// the edges rounded to the nearest unit.  Pieces have two or more points.
std::vector<std::vector<Point>> ClipToRect(const std::vector<Point>& line, const Rect& rect);
// A closed ring clipped to a rectangle (Sutherland-Hodgman; points rounded
// to the nearest unit inside the rectangle), closed; empty when nothing is
// left.  A ring that crosses the rectangle several times gives one ring with
// edges along the rectangle's sides.
std::vector<Point> ClipRingToRect(const std::vector<Point>& ring, const Rect& rect);
// Douglas-Peucker with `tolerance` map units (0 removes repeated points only).
std::vector<Point> Simplify(const std::vector<Point>& line, int tolerance);

Bytes WriteRoadLayer(const std::vector<DisplayRoad>& roads);
// Areas: n × 32 bytes {+0 rectangle, +16 u16 points, +18 u8 name 1 units,
// +19 u8 name 2 bytes, +20 u32 points offset, +24 u32 name 1 offset, +28
// u32 name 2 offset}, then per area its points (i32 x, i32 y), name 1
// (UTF-16LE) and name 2 (code page 936).
Bytes WriteAreaLayer(const std::vector<DisplayArea>& areas);
// Lines: n × 24 bytes {+0 rectangle, +16 u16 points, +18 u16 0, +20 u32
// points offset}, then the points.
Bytes WriteLineLayer(const std::vector<DisplayLine>& lines);

// The directory layers of a sheet of a display file in ascending id: areas,
// lines, roads.
std::vector<DspLayer> DisplayLayers(const DisplayFile& file, int sheet);
// {"layer": id, "records": [{id, dir, rect, points, long, short, label (hex)}]} per road layer.
nlohmann::json DisplayJson(const DisplayFile& file, int sheet);
// {"layer": id, "records": [{rect, points, name, name2 (hex)}]} per area layer.
nlohmann::json AreaJson(const DisplayFile& file, int sheet);
// {"layer": 3, "records": [{rect, points}]}.
nlohmann::json LineJson(const DisplayFile& file, int sheet);

}  // namespace mapmaker

// One writer per format.  Each returns the file's bytes; limits of the
// engine's readers are checked here and fail the build with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Plan.h"

namespace mapmaker {

using Bytes = std::vector<uint8_t>;

// zlib compress2 at level 9.
Bytes Compress(const Bytes& raw);

// One layer of a leaf's directory, uncompressed.
struct DspLayer {
  uint16_t id = 0;
  uint32_t items = 0;
  Bytes data;
  bool stored = false;  // written as it is (the POI locator), not compressed
};

// The POI locator (layer 93): one unread byte, then the sheet's section
// offset in data.p4 (0: none).
DspLayer PoiLocator(uint32_t section);

// DSP file: 128-byte first head, 104-byte second head, node array,
// directories (leaf order), compressed layer data.  layersBySheet[id] is
// the directory of sheet id (empty: an empty sheet).
Bytes WriteDsp(const Versions& versions, const std::vector<TreeNode>& tree,
               const std::vector<std::vector<DspLayer>>& layersBySheet);

// Layer 0: K district records of 36 bytes, then their rings.
Bytes WriteDistrictBlock(const std::vector<DistrictRecord>& records);

// data.p2 / data.r1: {u8 L, L UTF-16LE units} at the table's offsets, then
// (data.p2) the initials {u8 L, L bytes}.
Bytes WriteNameFile(const NameTable& table);
// data.r2: {u8 L, L bytes}, offset 0 the empty entry.
Bytes WriteShortNameFile(const ShortNameTable& table);

// TMC location table ("TMCDATAPT") and link table ("TMCLINKTABL").
Bytes WriteTmcLocations(const std::map<uint32_t, std::vector<TmcLocation>>& byBreadth);
Bytes WriteTmcLinks(const std::map<uint32_t, std::vector<TmcLink>>& byBreadth);

// dg.ini of the national layout (CR LF lines, code page 936 = ASCII here).
std::string WriteDgIni(const std::string& devicePath);

// data.f1 of the base-map layout.
Bytes WriteDataSetList(const std::vector<uint16_t>& levelSlotCounts, const std::vector<BaseMapSet>& sets);

}  // namespace mapmaker

// Profile "country": a plainly synthetic road network of a square country,
// made without any input, for the route benchmarks at scale.
//
// A grid of lines every 200 m in both directions over `sizeKm` × `sizeKm`
// kilometres from (10° E, 46° N):
//
//   line index k   every    level  class  roads
//   k % 100 == 0   20 km      4      0    motorway, two-way
//   k % 50 == 0    10 km      3      3    arterial, two-way
//   k % 10 == 0     2 km      2      4    arterial, two-way
//   k % 2 == 0    400 m       1      5    street, two-way
//   otherwise     200 m       0      7    street, one-way (seeded direction per line)
//
// Every crossing is a junction except where a motorway passes a street of
// level 0-1 (a bridge: neither line stops there), so a motorway meets the
// grid every 2 km.  Roads are split at the 5' sheet edges into border-node
// pairs as the compiler's road graph does; the sheets are the blocks.
// Seeded: the one-way directions and the traffic lights (a quarter of the
// crossings of two roads of level 1-3).  A street grid of one-way lines
// between two-way ones keeps every level set strongly connected.
//
// Sizes: 150 km gives 751 lines each way, 1,134,189 roads in 408 blocks
// (24 x 17 sheets), made in about 12 s; data.a12 is 86 MB and the listing
// of the graph (CountryGraphListing) 101 MB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RoadGraph.h"

namespace mapmaker {

struct CountryOptions {
  int sizeKm = 150;     // side of the square, 1..400 km
  uint32_t seed = 4040;
};

// The country's road graph, laid out for WriteNationalRoadNetwork.
RoadGraph BuildSyntheticCountry(const CountryOptions& options, BuildLog& log);

// The road-and-direction graph of `graph` as little-endian 32-bit words, for
// peers that must not read data.a12 through the engine:
//   R, then R × {road id, start node id, end node id, direction (W6 bits 12-13)}
//   C, then C × {from road, exit bit, to road, junction node id, entry (the
//                connection entry as stored: to-exit bit 4, turn 5-7,
//                column 8, toll 9, junction type 10-11, extra 14-15)}
//   B, then B × {border node id, partner road id}
// Ids are block | number << 17.  A connection of exit bit 1 leaves the road
// at its start node, 0 at its end node.
std::vector<uint8_t> CountryGraphListing(const RoadGraph& graph);

}  // namespace mapmaker

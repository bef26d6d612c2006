/*
 * RoadNetworkGolden.h — a one-block road network file written out byte by
 * byte from the file format, piece by piece, with the value of every field
 * in the comment above it.  The engine's readers decode it
 * (RoadNetworkFormat_test) and the compiler's writer must reproduce it
 * (tools/mapmaker/tests/NetworkWriter_test).
 */
#ifndef ROUTING_TESTS_ROADNETWORKGOLDEN_H
#define ROUTING_TESTS_ROADNETWORKGOLDEN_H

#include <string>

namespace network_golden {

inline std::string Hex(const std::string& text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// Network header at 128: N = 1 at +20, B = 1 at +24, block table at 228 (+52).
inline const char* kNetHeader =
    "00000000 00000000 00000000 00000000 00000000 01000000 01000000 00000000"
    "00000000 00000000 00000000 00000000 00000000 e4000000 00000000";
// At 188: group lists at 592.
inline const char* kGroupOffset = "50020000";
// Quadtree node at 192: rect (0, 1000, 1000, 0), leaf mask 1, child 0 = entry at 228.
inline const char* kTreeNode = "00000000 e8030000 e8030000 00000000 01 000000 e4000000 00000000 00000000 00000000";
// Block entry (40) at 228: id 7, rect, level headers at 268, 288, 308, 328, 348.
inline const char* kBlockEntry40 =
    "0700 0000 00000000 e8030000 e8030000 00000000 0c010000 20010000 34010000 48010000 5c010000";
// Level 4 header at 348: 1 road, 2 nodes, network 376 (115 bytes), geometry 491 (71 bytes).
inline const char* kLevelHeader4 = "0100 0200 78010000 73000000 eb010000 47000000";
// Expansion directory at 368: 30 bytes at 562.
inline const char* kExpansionDir = "1e000000 32020000";
// Road 0 at 376: nodes 0 → 1; W6 class 3, rank 1, P 2, Q 3, one way (0x2d13);
// W8 1234 m, vehicle bit 7 (0x020004d2); W12 kind 1, tunnel, bit 27 (0x08040001);
// variable part at 52.
inline const char* kRoad = "0000 0000 0100 132d d2040002 01000408 34000000";
// Node 0: flags one road, substitute, second list, partner (0x0c05), (100, 200), part at 100.
// Node 1: one road and a traffic light (0x0006), (300, 200), part at 113.
inline const char* kNodes = "0000 050c 64000000 c8000000 64000000  0100 0600 2c010000 c8000000 71000000";
// Road part: H = one entry in each list, one forward restriction (0x01041041);
// lists c1 (turn 2, column 1), c0 (next exit bit), c3 (turning back, toll), c2 (one extra unit);
// restriction: partner 0, two periods 07:00–09:00 and 16:00–18:30.
inline const char* kRoadPart =
    "41100401 4001 1000 8002 0040"
    "0000 00 02 0000e000 00000000 00000002 00000000 00002001 00000000 0000407a 00000000";
// Node 0 part: substitute node 5 of block 0, second list {0}, partner road 9 of
// block 3, road list {0}; node 1 part: road list {0}.
inline const char* kNodeParts = "00000a00 01 0000 03001200 0000  0000";
// Geometry record at 491: road 0, 3 points, G = name block, 3-byte short name,
// one sign, one picture, one entry in each u16 list, lanes (0x80888099),
// first point (100, 200), data at 20.
inline const char* kGeometry = "0000 0300 99808880 64000000 c8000000 14000000";
// Data: deltas (100, 50), (100, −50); name offset 16; "B28"; sign {road 0,
// value 5, "Ab"}; picture {road 0, 12, 34}; lists {0}, {0}; lanes u = 0x21
// (two lanes, one entry), t = 0: codes 1 2, entry {road 0, codes 3 4}.
inline const char* kGeometryData =
    "6400 3200 6400 ceff 10000000 00000000 423238 0000 05 02 4100 6200 00000000 0c000000 22000000 0000 0000"
    "21 00 01 02 0000 03 04";
// Expansion table at 562: keys (0, 0) → 2 items at 18, (0, 1) → 1 item at 26.
inline const char* kExpansion = "0200 0000 0000 02120000 0000 0100 011a0000 0000 0900 0000 1600 0000 0100";
// Group lists at 592: one group per level.
inline const char* kGroups = "0100 0000 0100 0000 0100 0000 0100 0000 0100 0000";

// The local layout's pieces for the same block.  A base file with one
// tree node: its 28-byte entry at 228 names the level headers of levels 3
// and 4 at 256 and 276.  A data set's file (no tree): its 32-byte entry at
// 192 names those of levels 0, 1, 2 at 224, 244, 264.
inline const char* kBlockEntry28 = "0700 0000 00000000 e8030000 e8030000 00000000 00010000 14010000";
inline const char* kBlockEntry32 = "0700 0000 00000000 e8030000 e8030000 00000000 e0000000 f4000000 08010000";
// Base file group lists, one byte after the stored offset: four counts of
// one group (levels 1-4), each list the block 0.
inline const char* kLocalGroups = "00 0100 0100 0100 0100 0000 0000 0000 0000";
// The head's version words at 8: format 0x00030000, date word 2013 << 16 |
// 803 (3 August), build 1, schema 1; the rest of the 128 bytes is zero.
inline const char* kHeadWords = "00000000 00000000 00000300 2303dd07 0100 0100";

inline std::string GoldenFile() {
  std::string f(128, '\0');
  f += Hex(kNetHeader) + Hex(kGroupOffset) + Hex(kTreeNode) + Hex(kBlockEntry40);
  f += std::string(80, '\0') + Hex(kLevelHeader4) + Hex(kExpansionDir);
  f += Hex(kRoad) + Hex(kNodes) + Hex(kRoadPart) + Hex(kNodeParts);
  f += Hex(kGeometry) + Hex(kGeometryData) + Hex(kExpansion) + Hex(kGroups);
  return f;
}

}  // namespace network_golden

#endif  // ROUTING_TESTS_ROADNETWORKGOLDEN_H

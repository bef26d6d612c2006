/*
 * Lays out a road network file in memory from blocks, a quadtree and group lists. WriteNetworkFile
 * first has CheckNetworkBlock examine each block, then builds the variable-size sections as
 * separate byte vectors, gives them absolute offsets, and finally writes head, tree, tables and
 * sections in that same order. The offsets are right only while the order and sizes of the writes
 * match the sums made before them. Within a section, fixed records and variable parts are
 * collected by two writers and joined, so offsets stored there count from the section's start. A
 * broken rule throws BuildError and no bytes are returned.
 */
#include "NetworkWriter.h"

#include "ByteWriter.h"

namespace mapmaker {
namespace {

// A connection entry names a road by its low four bits, which reach 16 places.
constexpr size_t kMaxNodeRoads = 16;
// Fits the four bits that each direction's count has in the road part head.
constexpr size_t kMaxLimits = 12;
constexpr size_t kMaxPeriods = 12;
constexpr size_t kMaxSecond = 32;
constexpr size_t kMaxExpansionItems = 32;
// The largest value of the six-bit counts in the road part head.
constexpr size_t kMaxConnections = 63;
constexpr size_t kMaxNumbers = 32767;
constexpr size_t kMaxPoints = 8191;
// 0x3FFFF, the largest value of the 18 bits that hold the length in W8.
constexpr uint32_t kMaxLength = 262143;

// The order returned is the order of the level headers and sections in the file. The base and set
// kinds divide the national file's five levels between them.
std::vector<int> LevelsOf(NetworkFileKind kind) {
  switch (kind) {
    case NetworkFileKind::kNational: return {0, 1, 2, 3, 4};
    case NetworkFileKind::kBase: return {3, 4};
    case NetworkFileKind::kSet: return {0, 1, 2};
  }
  return {};
}

// 20 bytes for id, padding and rectangle plus a 4-byte header offset per level: 20 + 5 * 4 = 40,
// 20 + 2 * 4 = 28, 20 + 3 * 4 = 32. A change in LevelsOf needs a change here.
uint32_t EntrySize(NetworkFileKind kind) {
  return kind == NetworkFileKind::kNational ? 40 : kind == NetworkFileKind::kBase ? 28 : 32;
}

void Fail(const std::string& where, const std::string& what) { throw BuildError(where + ": " + what); }

std::vector<uint8_t> NetworkSection(const std::vector<NetRoadRec>& roads, const std::vector<NetNodeRec>& nodes) {
  ByteWriter fixed, var;
  // The variable parts begin after the 20-byte road and 16-byte node records: with 3 roads and 2
  // nodes the first part is at 60 + 32 = 92.
  const size_t base = 20 * roads.size() + 16 * nodes.size();
  for (const NetRoadRec& r : roads) {
    const bool hasPart = !(r.c0.empty() && r.c1.empty() && r.c2.empty() && r.c3.empty() && r.forward.empty() &&
                           r.backward.empty());
    fixed.U16(r.number, "road number");
    fixed.U16(r.start, "start node");
    fixed.U16(r.end, "end node");
    fixed.U16(r.w6, "W6");
    fixed.U32(r.w8, "W8");
    fixed.U32(r.w12, "W12");
    // 0 can mean "no part", since a real part always lies behind at least this road's own record.
    fixed.U32(hasPart ? base + var.Size() : 0, "road part offset");
    if (!hasPart) continue;
    // Six bits for each connection count and four for each restriction count; two entries in c0
    // and one in c1 give 2 | 1 << 6 = 66.
    var.U32(r.c0.size() | r.c1.size() << 6 | r.c2.size() << 12 | r.c3.size() << 18 | r.forward.size() << 24 |
                uint64_t(r.backward.size()) << 28,
            "road part head");
    // The lists are stored as c1, c0, c3, c2, which is not the order of their counts in the head.
    for (const auto* list : {&r.c1, &r.c0, &r.c3, &r.c2})
      for (uint16_t e : *list) var.U16(e, "connection");
    for (const auto* limits : {&r.forward, &r.backward})
      for (const NetRestriction& l : *limits) {
        var.U16(l.partner, "restriction partner");
        var.U8(0, "unused");
        var.U8(l.periods.size(), "period count");
        // All starts come before all ends, hence two passes; an entry with two periods takes 4 +
        // 16 + 16 = 36 bytes.
        for (const NetPeriod& p : l.periods) var.U32(p.start, "period"), var.U32(p.startQualifier, "qualifier");
        for (const NetPeriod& p : l.periods) var.U32(p.end, "period"), var.U32(p.endQualifier, "qualifier");
      }
  }
  for (const NetNodeRec& n : nodes) {
    // Bits 0, 2 to 6, 10 and 11 describe what the node part holds, so the caller's values are
    // dropped and the bits set from the data; the other bits pass through. Three roads give 3 << 2
    // = 12.
    uint16_t flags = static_cast<uint16_t>((n.flags & ~(0x7Cu | 1u | 1u << 10 | 1u << 11)) | n.roads.size() << 2);
    if (n.partner != kNoId) flags |= 1;
    if (!n.second.empty()) flags |= 1u << 10;
    if (n.substitute != kNoId) flags |= 1u << 11;
    fixed.U16(n.number, "node number");
    fixed.U16(flags, "node flags");
    fixed.I32(n.pos.x);
    fixed.I32(n.pos.y);
    fixed.U32(base + var.Size(), "node part offset");
    // The flags set above tell a reader which of these optional items precede the road list, so
    // the order here is part of the format.
    if (n.substitute != kNoId) var.U32(n.substitute, "substitute");
    if (!n.second.empty()) {
      var.U8(n.second.size(), "second list count");
      for (uint16_t r : n.second) var.U16(r, "second list road");
    }
    if (n.partner != kNoId) var.U32(n.partner, "partner");
    for (uint16_t r : n.roads) var.U16(r, "node road");
  }
  std::vector<uint8_t> out = fixed.Bytes();
  out.insert(out.end(), var.Bytes().begin(), var.Bytes().end());
  return out;
}

std::vector<uint8_t> GeometrySection(const std::vector<NetRoadRec>& roads) {
  ByteWriter fixed, data;
  const size_t base = 20 * roads.size();
  for (const NetRoadRec& r : roads) {
    // CheckNetworkBlock's limits are the widths of these fields: 15 for the short name, pictures
    // and first list, 255 for signs, 7 for the second list. A larger count would spill into its
    // neighbour. Three signs give 3 << 7 = 384.
    const uint64_t g = (r.nameOffset >= 0 ? 1u : 0u) | r.shortName.size() << 3 | r.signs.size() << 7 |
                       r.pictures.size() << 15 | r.firstList.size() << 19 | r.secondList.size() << 23 |
                       uint64_t(r.lanes.empty() ? 0 : 1) << 31;
    fixed.U16(r.number, "road number");
    fixed.U16(r.points.size(), "point count");
    fixed.U32(g, "geometry flags");
    fixed.I32(r.points.empty() ? 0 : r.points[0].x);
    fixed.I32(r.points.empty() ? 0 : r.points[0].y);
    fixed.U32(base + data.Size(), "geometry data offset");
    // Only the first point is stored in full, in the fixed record; the others are steps from their
    // predecessor, subtracted in 64 bits so that the difference cannot overflow.
    for (size_t k = 1; k < r.points.size(); ++k) {
      data.I16(int64_t(r.points[k].x) - r.points[k - 1].x, "point step");
      data.I16(int64_t(r.points[k].y) - r.points[k - 1].y, "point step");
    }
    // Name offset 0 is valid, so a negative value stands for no name.
    if (r.nameOffset >= 0) {
      data.U32(uint64_t(r.nameOffset), "name offset");
      data.Zeros(4);
    }
    data.Raw(r.shortName.data(), r.shortName.size());
    for (const NetSign& s : r.signs) {
      data.U16(s.code, "sign code");
      data.U8(s.value, "sign value");
      // Counts 16-bit units, not bytes.
      data.U8(s.text.size(), "sign text");
      for (char16_t c : s.text) data.U16(c, "sign text");
    }
    for (const NetPicture& p : r.pictures) {
      data.U32(p.nextRoad, "picture road");
      data.I32(p.picture);
      data.I32(p.arrow);
    }
    // Neither list carries its own count; the counts are in the geometry flags.
    for (uint16_t v : r.firstList) data.U16(v, "first list");
    for (uint16_t v : r.secondList) data.U16(v, "second list");
    data.Raw(r.lanes.data(), r.lanes.size());
  }
  std::vector<uint8_t> out = fixed.Bytes();
  out.insert(out.end(), data.Bytes().begin(), data.Bytes().end());
  return out;
}

std::vector<uint8_t> ExpansionTable(const std::vector<NetExpansion>& entries) {
  ByteWriter head, data;
  const size_t base = 2 + 8 * entries.size();
  head.U16(entries.size(), "expansion entries");
  for (const NetExpansion& e : entries) {
    head.U16(e.first, "expansion key");
    head.U16(e.second, "expansion key");
    // The low 8 bits hold the item count and the upper 24 the offset, hence the 0xFFFFFF limit. A
    // single entry with 3 items gives 3 | 10 << 8 = 2563.
    head.U32(e.items.size() | CheckedUnsigned(base + data.Size(), 0xFFFFFF, "expansion item offset") << 8,
             "expansion value");
    for (auto& [road, flags] : e.items) data.U16(road, "expansion road"), data.U16(flags, "expansion flags");
  }
  std::vector<uint8_t> out = head.Bytes();
  out.insert(out.end(), data.Bytes().begin(), data.Bytes().end());
  return out;
}

}  // namespace

// Throws at the first broken rule. The first pass checks numbering and sizes and adds up the
// totals; the second needs those totals to check the references between roads and nodes.
void CheckNetworkBlock(const NetBlockRec& b, const std::string& where) {
  size_t roads = 0, nodes = 0;
  for (int level = 4; level >= 0; --level) {
    for (size_t i = 0; i < b.roads[level].size(); ++i) {
      const NetRoadRec& r = b.roads[level][i];
      const std::string at = where + " road " + std::to_string(r.number);
      // A number is the road's position counted from level 4 downwards: after five roads on level
      // 4, the first road of level 3 must be number 5.
      if (r.number != roads + i) Fail(at, "road numbers must run through levels 4 to 0 without gaps");
      if (r.c0.size() > kMaxConnections || r.c1.size() > kMaxConnections || r.c2.size() > kMaxConnections ||
          r.c3.size() > kMaxConnections)
        Fail(at, "more than 63 connections in one list");
      if (r.forward.size() > kMaxLimits || r.backward.size() > kMaxLimits) Fail(at, "more than 12 restriction entries");
      for (const auto* limits : {&r.forward, &r.backward})
        for (const NetRestriction& l : *limits)
          if (l.periods.size() > kMaxPeriods) Fail(at, "more than 12 periods in a restriction entry");
      if (r.points.empty() || r.points.size() > kMaxPoints) Fail(at, "point count outside 1..8191");
      const uint32_t length = r.w8 & 0x3FFFF;
      if (length == 0 || length > kMaxLength) Fail(at, "length outside 1..262143 m");
      if (r.shortName.size() > 15) Fail(at, "short name over 15 bytes");
      if (r.signs.size() > 255 || r.pictures.size() > 15 || r.firstList.size() > 15) Fail(at, "too many guidance items");
      if (r.secondList.size() > 7) Fail(at, "more than 7 roads in the second list");
      for (const NetSign& s : r.signs)
        if (s.text.size() > 31) Fail(at, "sign text over 31 units");
    }
    for (size_t i = 0; i < b.nodes[level].size(); ++i) {
      const NetNodeRec& n = b.nodes[level][i];
      const std::string at = where + " node " + std::to_string(n.number);
      if (n.number != nodes + i) Fail(at, "node numbers must run through levels 4 to 0 without gaps");
      if (n.roads.size() > kMaxNodeRoads) Fail(at, "more than 16 roads meet");
      if (n.second.size() > kMaxSecond) Fail(at, "more than 32 roads in the second list");
    }
    roads += b.roads[level].size();
    nodes += b.nodes[level].size();
  }
  if (roads > kMaxNumbers || nodes > kMaxNumbers) Fail(where, "more than 32767 roads or nodes");
  // As the node numbers have been shown to run without gaps in this order, the index in this list
  // is the node number.
  std::vector<const NetNodeRec*> byNumber;
  for (int level = 4; level >= 0; --level)
    for (const NetNodeRec& n : b.nodes[level]) byNumber.push_back(&n);
  for (int level = 0; level < 5; ++level) {
    for (const NetRoadRec& r : b.roads[level]) {
      // Must come before the lookups below, which use start and end as indices.
      if (r.start >= nodes || r.end >= nodes) Fail(where, "road " + std::to_string(r.number) + " ends at no node");
      // An entry indexes the exit node's road list, or its second list when it has one.
      for (int end = 0; end < 2; ++end) {
        const NetNodeRec& n = *byNumber[end ? r.end : r.start];
        const size_t listed = n.second.empty() ? n.roads.size() : n.second.size();
        // c1 and c0 belong to the start node, c3 and c2 to the end node. An entry 0x23 has index 3
        // and needs at least four listed roads.
        for (const std::vector<uint16_t>* list : end ? std::vector{&r.c3, &r.c2} : std::vector{&r.c1, &r.c0})
          for (uint16_t e : *list)
            if ((e & 15u) >= listed)
              Fail(where, "road " + std::to_string(r.number) +
                              ": a connection indexes past the list of node " + std::to_string(n.number));
      }
    }
    for (const NetNodeRec& n : b.nodes[level])
      for (uint16_t road : n.roads)
        if (road >= roads) Fail(where, "node " + std::to_string(n.number) + " lists no road");
  }
  for (size_t k = 0; k < b.expansion.size(); ++k) {
    if (b.expansion[k].items.size() > kMaxExpansionItems) Fail(where, "more than 32 expansion items");
    // Both halves are compared as one 32-bit key, so (1, 5) comes before (2, 0) and an equal pair
    // fails too.
    if (k > 0 && (uint32_t(b.expansion[k - 1].first) << 16 | b.expansion[k - 1].second) >=
                     (uint32_t(b.expansion[k].first) << 16 | b.expansion[k].second))
      Fail(where, "expansion keys not ascending");
  }
}

std::vector<uint8_t> WriteNetworkFile(NetworkFileKind kind, const std::vector<NetBlockRec>& blocks,
                                      const std::vector<NetTreeNode>& tree,
                                      const std::array<std::vector<uint16_t>, 5>& groups, const NetworkHead& head) {
  // Files of the set kind have no tree, expansion tables or group lists; arguments given for them
  // are not written.
  const bool main = kind != NetworkFileKind::kSet;
  const std::vector<int> levels = LevelsOf(kind);
  const uint64_t entry = EntrySize(kind);
  const uint64_t nodes = main ? tree.size() : 0;
  const uint64_t count = CheckedUnsigned(blocks.size(), 0x1FFFF, "block count");
  // Blocks are checked over all five levels even when the kind stores fewer, because the numbers
  // run through all of them.
  for (size_t k = 0; k < blocks.size(); ++k) CheckNetworkBlock(blocks[k], "data.a12 block " + std::to_string(k));

  // A tree node takes 36 bytes: 16 for the rectangle, 4 for mask and padding, 16 for four
  // children.
  const uint64_t table = 192 + 36 * nodes;
  const uint64_t levelHeaders = table + entry * count;
  // A national file with one tree node and two blocks has its table at 228, level headers at 228 +
  // 80 = 308 and its first section at 308 + 200 + 16 = 524.
  uint64_t at = levelHeaders + 20 * levels.size() * count + (main ? 8 * count : 0);
  std::vector<std::vector<uint8_t>> net, geo;
  for (int level : levels)
    for (const NetBlockRec& b : blocks) {
      // A level with nodes but no roads still gets a network section, but no geometry.
      const bool empty = b.roads[level].empty() && b.nodes[level].empty();
      net.push_back(empty ? std::vector<uint8_t>() : NetworkSection(b.roads[level], b.nodes[level]));
      geo.push_back(b.roads[level].empty() ? std::vector<uint8_t>() : GeometrySection(b.roads[level]));
    }
  std::vector<uint64_t> netAt, geoAt, expAt;
  // Network sections, geometry and expansion tables are placed in this order and must be written
  // in it below.
  for (auto& s : net) netAt.push_back(at), at += s.size();
  for (auto& s : geo) geoAt.push_back(at), at += s.size();
  std::vector<std::vector<uint8_t>> expansion;
  for (const NetBlockRec& b : blocks) {
    expansion.push_back(main && !b.expansion.empty() ? ExpansionTable(b.expansion) : std::vector<uint8_t>());
    expAt.push_back(at);
    at += expansion.back().size();
  }
  const uint64_t groupsAt = at;

  ByteWriter w;
  // The head must come to 192 bytes, where the tree starts, so the version words have to fill 12:
  // 8 + 12 + 108 = 128, then 64 more.
  w.Zeros(8);
  w.Raw(head.versionWords.data(), head.versionWords.size());
  w.Zeros(128 - 20);
  w.Zeros(20);
  w.U32(nodes, "tree node count");
  w.U32(count, "block count");
  w.Zeros(24);
  w.U32(table, "block table offset");
  w.Zeros(4);
  w.U32(main ? groupsAt : 0, "group list offset");
  for (uint64_t k = 0; k < nodes; ++k) {
    const NetTreeNode& t = tree[k];
    w.I32(t.rect.minX);
    w.I32(t.rect.maxY);
    w.I32(t.rect.maxX);
    w.I32(t.rect.minY);
    w.U8(t.leafMask, "leaf mask");
    w.Zeros(3);
    for (int c = 0; c < 4; ++c) {
      const bool leaf = (t.leafMask >> c) & 1;
      if (leaf && t.child[c] >= count) Fail("data.a12 tree", "leaf names no block");
      if (!leaf && t.child[c] != kNoId && t.child[c] >= nodes) Fail("data.a12 tree", "child names no node");
      // A leaf child becomes the file offset of its block table entry, an inner child that of its
      // tree node: child 2 gives 192 + 72 = 264. A missing child is 0, which no node can have as
      // its offset.
      w.U32(leaf ? table + entry * t.child[c] : t.child[c] == kNoId ? 0 : 192 + 36ull * t.child[c], "tree child");
    }
  }
  for (uint64_t k = 0; k < count; ++k) {
    w.U16(blocks[k].id, "block id");
    w.Zeros(2);
    w.I32(blocks[k].rect.minX);
    w.I32(blocks[k].rect.maxY);
    w.I32(blocks[k].rect.maxX);
    w.I32(blocks[k].rect.minY);
    // Headers are grouped by level, then by block: with two blocks, the second level's header for
    // block 1 is 20 * (2 + 1) = 60 bytes in.
    for (size_t i = 0; i < levels.size(); ++i) w.U32(levelHeaders + 20 * (count * i + k), "level header offset");
    // Comes to zero for the three present kinds.
    w.Zeros(entry - 20 - 4 * levels.size());
  }
  for (size_t i = 0; i < levels.size(); ++i)
    for (uint64_t k = 0; k < count; ++k) {
      // The sections were collected level by level in the same way, so this index finds them too.
      const size_t s = count * i + k;
      w.U16(blocks[k].roads[levels[i]].size(), "road count");
      w.U16(blocks[k].nodes[levels[i]].size(), "node count");
      w.U32(net[s].empty() ? 0 : netAt[s], "network offset");
      w.U32(net[s].size(), "network size");
      w.U32(geo[s].empty() ? 0 : geoAt[s], "geometry offset");
      w.U32(geo[s].size(), "geometry size");
    }
  if (main)
    for (uint64_t k = 0; k < count; ++k) {
      w.U32(expansion[k].size(), "expansion size");
      w.U32(expansion[k].empty() ? 0 : expAt[k], "expansion offset");
    }
  for (auto& s : net) w.Raw(s.data(), s.size());
  for (auto& s : geo) w.Raw(s.data(), s.size());
  for (auto& s : expansion) w.Raw(s.data(), s.size());
  if (main) {
    // The lists hold block positions in strictly ascending order, so a repeated block is refused.
    for (int level = 0; level < 5; ++level)
      for (size_t k = 0; k < groups[level].size(); ++k)
        if (groups[level][k] >= count || (k > 0 && groups[level][k] <= groups[level][k - 1]))
          Fail("data.a12 groups", "level " + std::to_string(level) + " list not ascending below the block count");
    if (kind == NetworkFileKind::kNational) {
      for (int level = 0; level < 5; ++level) {
        // Here each count stands directly before its own list, for all five levels.
        w.U16(groups[level].size(), "group count");
        for (uint16_t v : groups[level]) w.U16(v, "group");
      }
    } else {
      // One byte after the stored offset, four counts, then the lists; level
      // 0 has one group per block.
      w.Zeros(1);
      for (int level = 1; level < 5; ++level) w.U16(groups[level].size(), "group count");
      for (int level = 1; level < 5; ++level)
        for (uint16_t v : groups[level]) w.U16(v, "group");
    }
  }
  return w.Bytes();
}

}  // namespace mapmaker

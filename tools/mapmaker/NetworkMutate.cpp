// Damaged copies of a national data.a12 (see Mutate.h): every table's
// counts and offsets set past the file, truncations at each section, a
// quadtree cycle, a leaf past the block table, a node claiming 31 roads and
// a block claiming 40,000 roads.
#include "NetworkWriter.h"
#include "Mutate.h"

namespace mapmaker {
namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0;
}
uint16_t Get16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0; }

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<Mutation> MutateNetworkBytes(const std::string& base, const Bytes& b) {
  std::vector<Mutation> out;
  if (b.size() < 192) return out;
  auto with = [&](const std::string& what, size_t at, size_t width, uint32_t v) {
    if (at + width > b.size()) return;
    Bytes c = b;
    if (width == 4) Put32(c, at, v);
    else if (width == 2) Put16(c, at, static_cast<uint16_t>(v));
    else c[at] = static_cast<uint8_t>(v);
    out.push_back({base + "." + what, std::move(c)});
  };
  auto cut = [&](const std::string& what, size_t len) {
    if (len < b.size()) out.push_back({base + ".trunc-" + what, Bytes(b.begin(), b.begin() + len)});
  };
  const uint32_t nodes = Get32(b, 148), blocks = Get32(b, 152), table = Get32(b, 180), groups = Get32(b, 188);
  const uint32_t levels = table + 40 * blocks, expansion = levels + 100 * blocks;
  // The first non-empty level header: its sections.
  uint32_t header = 0;
  for (uint32_t k = 0; k < 5 * blocks && !header; ++k)
    if (Get16(b, levels + 20 * k) != 0) header = levels + 20 * k;
  const uint32_t net = header ? Get32(b, header + 4) : 0, geo = header ? Get32(b, header + 12) : 0;

  cut("tree", 192 + 18);
  cut("table", table + 20);
  cut("levels", levels + 30);
  cut("expansion", expansion + 4);
  if (net) cut("network", net + 30);
  if (geo) cut("geometry", geo + 10);
  cut("groups", groups + 3);
  with("node-count-overflow", 148, 4, 0xFFFFFFFFu);
  with("block-count-overflow", 152, 4, 0xFFFFFFFFu);
  with("block-count-past-ids", 152, 4, 0x20000);
  with("table-offset-overflow", 180, 4, 0xFFFFFFF0u);
  with("group-offset-overflow", 188, 4, 0xFFFFFFF0u);
  with("group-count-overflow", groups, 2, 0xFFFF);
  with("expansion-offset-overflow", expansion + 4, 4, 0xFFFFFFF0u);
  with("expansion-size-overflow", expansion, 4, 0xFFFFFFFFu);
  with("entry-level-offset-overflow", table + 20, 4, 0xFFFFFFF0u);
  if (header) {
    with("road-count-overflow", header, 2, 0xFFFF);
    with("node-count-overflow-level", header + 2, 2, 0xFFFF);
    with("network-offset-overflow", header + 4, 4, 0xFFFFFFF0u);
    with("network-size-overflow", header + 8, 4, 0xFFFFFFFFu);
    with("geometry-offset-overflow", header + 12, 4, 0xFFFFFFF0u);
    const uint32_t roads = Get16(b, header);
    with("road-part-overflow", net + 16, 4, 0xFFFFFFF0u);
    with("node-31-roads", net + 20 * roads + 2, 2, (Get16(b, net + 20 * roads + 2) & ~0x7Cu) | 31u << 2);
    with("node-part-overflow", net + 20 * roads + 12, 4, 0xFFFFFFF0u);
    with("points-overflow", geo + 2, 2, 0x1FFF);
    with("geometry-data-overflow", geo + 16, 4, 0xFFFFFFF0u);
    // A block of 40,000 roads: two of its levels claim 20,000 each over
    // zeros appended to the file.
    if (blocks > 0) {
      Bytes c = b;
      const uint32_t region = static_cast<uint32_t>(c.size());
      c.resize(c.size() + 20 * 20000 + 16, 0);
      for (uint32_t level : {3u, 4u}) {
        const size_t h = levels + 20 * (blocks * level);
        Put16(c, h, 20000);
        Put32(c, h + 4, region);
        Put32(c, h + 8, 20 * 20000);
        Put32(c, h + 12, region);
        Put32(c, h + 16, 20 * 20000);
      }
      out.push_back({base + ".block-40000-roads", std::move(c)});
    }
  }
  // The root's first inner child points back at the root; a leaf names the
  // entry just past the block table.
  for (uint32_t k = 0; k < nodes && k < 64; ++k) {
    const size_t at = 192 + 36 * size_t(k);
    const uint8_t mask = b[at + 16];
    for (int c = 0; c < 4; ++c) {
      if (!(mask & (1u << c)) && k == 0 && Get32(b, at + 20 + 4 * c) >= 192) {
        with("cycle", at + 20 + 4 * c, 4, 192);
        k = nodes;
        break;
      }
    }
  }
  for (uint32_t k = 0; k < nodes; ++k) {
    const size_t at = 192 + 36 * size_t(k);
    if (b[at + 16] & 1u) {
      with("leaf-past-table", at + 20, 4, table + 40 * blocks);
      break;
    }
  }
  return out;
}

}  // namespace mapmaker

// Damaged copies of the overview files (data.a4, automap.rpi, seamap.dat)
// beyond the generic truncations and bit flips: counts and offsets set past
// the file or their group, a node table that is no whole number of nodes,
// and a tree whose root lists itself as a child.
#include "Mutate.h"

namespace mapmaker {
namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0;
}

struct Copies {
  const std::string& base;
  const Bytes& original;
  std::vector<Mutation> out;
  void Set(const std::string& what, size_t at, uint32_t v, int width = 4) {
    if (at + width > original.size()) return;
    Bytes b = original;
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    out.push_back({base + "." + what, std::move(b)});
  }
};

}  // namespace

std::vector<Mutation> MutateOverviewBytes(const std::string& baseName, const Bytes& b) {
  Copies c{baseName, b, {}};
  const uint32_t size = static_cast<uint32_t>(b.size());
  if (baseName == "data.a4" && b.size() >= 256) {
    const uint32_t table = Get32(b, 152);
    c.Set("table-past-file", 152, size);
    c.Set("table-not-whole-nodes", 152, table + 1);
    c.Set("root-lists-itself", 200 + 24, 0);
    c.Set("children-past-table", 200 + 21, 255, 1);
    c.Set("groups-past-file", 228 + 24, 0xFFFFFF00u);
    c.Set("group-count-255", 228 + 21, 255, 1);
    const size_t group = 200 + size_t(table) + Get32(b, 228 + 24);
    c.Set("records-overflow", group + 4, 0xFFFFFFFFu);
    c.Set("group-data-past-file", group + 8, size);
    c.Set("group-size-overflow", group + 12, 0xFFFFFFFFu);
    c.Set("points-past-group", size_t(Get32(b, group + 8)) + 20, 0x7FFFFFFFu);
  } else if ((baseName == "automap.rpi" || baseName == "automap-float.rpi") && b.size() >= 50) {
    c.Set("count-overflow", 32, 0xFFFFFFFFu);
    c.Set("name-past-end", 36 + 13, 255, 1);
    c.Set("tag-unknown", 0, 0x6E6B6E75u);
  } else if (baseName == "seamap.dat" && b.size() >= 188) {
    c.Set("count-overflow", 36, 0xFFFFFFFFu);
    c.Set("records-past-file", 40, size);
    c.Set("points-past-file", size_t(Get32(b, 40)) + 20, size);
    c.Set("name-past-file", size_t(Get32(b, 32 + 10 * 12 + 8)) + 12, size);
  }
  return c.out;
}

}  // namespace mapmaker

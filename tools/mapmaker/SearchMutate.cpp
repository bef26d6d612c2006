// Damaged copies of the search tables and of the class alias file: counts
// and offsets set past the file, truncations at the start of each list,
// the initials arrays with 675 and 677 entries, NUL bytes in the alias
// text and an alias line of a megabyte without "=".
#include <string>

#include "Mutate.h"

namespace mapmaker {
namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0;
}

struct Copies {
  const std::string& base;
  const Bytes& b;
  std::vector<Mutation> out;

  void Set32(const std::string& what, size_t at, uint32_t v) {
    if (at + 4 > b.size()) return;
    Bytes c = b;
    for (int i = 0; i < 4; ++i) c[at + i] = static_cast<uint8_t>(v >> (8 * i));
    out.push_back({base + "." + what, std::move(c)});
  }
  void Set16(const std::string& what, size_t at, uint16_t v) {
    if (at + 2 > b.size()) return;
    Bytes c = b;
    c[at] = static_cast<uint8_t>(v);
    c[at + 1] = static_cast<uint8_t>(v >> 8);
    out.push_back({base + "." + what, std::move(c)});
  }
  void Set8(const std::string& what, size_t at, uint8_t v) {
    if (at >= b.size()) return;
    Bytes c = b;
    c[at] = v;
    out.push_back({base + "." + what, std::move(c)});
  }
  void Cut(const std::string& what, size_t n) {
    if (n < b.size()) out.push_back({base + "." + what, Bytes(b.begin(), b.begin() + n)});
  }
};

}  // namespace

bool IsSearchFile(const std::string& baseName) {
  for (const char* n : {"data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p5", "data.p6", "data.r3",
                        "Action2Class.txt", "data.x1", "data.s2"})
    if (baseName == n) return true;
  return false;
}

std::vector<Mutation> MutateSearchBytes(const std::string& baseName, const Bytes& b) {
  Copies m{baseName, b, {}};
  const uint32_t size = static_cast<uint32_t>(b.size());
  if (baseName == "data.s1") {
    m.Set32("big-list-past-end", 1, size);
    m.Set32("province-list-past-end", 6, size + 100);
    m.Set8("big-count-overflow", 0, 255);
    m.Set8("province-count-overflow", 5, 255);
    m.Cut("cut-at-big-list", Get32(b, 1) + 1);
    m.Cut("cut-at-province-list", Get32(b, 6) + 2);
  } else if (baseName == "data.x1") {
    // First layout: {u16 city, u16 sub-city list, u8 n} ...; the first list's
    // {u32 code, u32 road list}; a road list {u16 n, {u32 name, u32 crossings, u32 offset}}.
    const uint32_t list = b.size() >= 4 ? uint32_t(b[2]) | uint32_t(b[3]) << 8 : 0;
    const uint32_t roads = Get32(b, list + 4);
    m.Set16("sub-city-list-past-end", 2, 0xFFFF);
    m.Set8("sub-city-count-overflow", 4, 255);
    m.Set32("road-list-past-end", list + 4, size + 10);
    if (roads) {
      m.Set16("road-count-overflow", roads, 0xFFFF);
      m.Set32("crossing-count-overflow", roads + 6, 0x3FF);
      m.Set32("crossing-offset-overflow", roads + 10, 0xFFFFFFF0);
      m.Cut("cut-in-road-list", roads + 8);
    }
  } else if (baseName == "data.s2") {
    m.Set8("text-past-end", 0, 255);
  } else if (baseName == "data.a1") {
    m.Cut("cut-in-record", 20);
  } else if (baseName == "data.c1") {  // u32 n, {u32 code, u32 count, u32 offset}
    m.Set32("count-overflow", 0, 0x7FFFFFFF);
    m.Set32("list-count-overflow", 8, 0x7FFFFFF0);
    m.Set32("list-offset-overflow", 12, 0xFFFFFFF0);
  } else if (baseName == "data.p3") {  // u32 n, {u16 character, u32 count, u32 offset}
    m.Set32("count-overflow", 0, 0x7FFFFFFF);
    m.Set32("list-count-overflow", 6, 0x7FFFFFF0);
    m.Set32("list-offset-overflow", 10, 0xFFFFFFF0);
  } else if (baseName == "data.p6") {  // u32 n, {u16 class, u16 ranges, u32 offset}
    m.Set32("count-overflow", 0, 0x7FFFFFFF);
    m.Set32("range-offset-overflow", 8, 0xFFFFFFF0);
  } else if (baseName == "data.p1") {
    m.Set32("count-overflow", 0, 0x7FFFFFFF);
  } else if (baseName == "data.p5") {
    m.Set32("first-offset-overflow", 2, size);
    m.Set32("second-offset-overflow", 8, 0x7FFFFFFF);
    m.Set32("entries-675", Get32(b, 2), 675);
    m.Set32("entries-677", Get32(b, 2), 677);
    m.Set32("second-entries-675", Get32(b, 8), 675);
    m.Cut("cut-in-first-array", Get32(b, 2) + 3000);
    m.Cut("cut-in-second-array", Get32(b, 8) + 3000);
  } else if (baseName == "data.r3") {
    m.Set32("group-length-overflow", 0, size);
    m.Set32("group-length-0", 0, 0);
    m.Set32("group-length-odd", 0, 13);
  } else if (baseName == "Action2Class.txt") {
    Bytes nul = b;
    for (size_t at = 0; at < nul.size(); at += 7) nul[at] = 0;
    m.out.push_back({baseName + ".nul-bytes", nul});
    Bytes line(1 << 20, 'x');
    m.out.push_back({baseName + ".megabyte-line", line});
  }
  return m.out;
}

}  // namespace mapmaker

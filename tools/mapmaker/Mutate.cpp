/*
 * Turns one compiled file into a list of named, damaged copies. MutateFile reads the bytes and
 * passes them to MutateBytes, which adds the cuts and bit flips for whatever format it gets and
 * then takes at most one format branch, chosen by leading magic bytes first and by base name after
 * that. The format functions follow counts and offsets read from the undamaged bytes, so one
 * mutation never steers the next. They can do so without checking every offset, because the Get
 * helpers return 0 past the end and the Mutator's setters add nothing there.
 */
#include "Mutate.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Model.h"
#include "TerrainWriter.h"
#include "Writers.h"

#include <zlib.h>

namespace mapmaker {
namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24 : 0;
}

class Mutator {
 public:
  Mutator(std::string base, const Bytes& original) : base_(std::move(base)), original_(original) {}

  // A copy with a 32-bit (or 16-bit) field replaced; skipped when the field lies outside the file.
  void Set32(const std::string& what, size_t at, uint32_t v) {
    if (at + 4 > original_.size()) return;
    Bytes b = original_;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    out.push_back({base_ + "." + what, std::move(b)});
  }
  void Set16(const std::string& what, size_t at, uint16_t v) {
    if (at + 2 > original_.size()) return;
    Bytes b = original_;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    out.push_back({base_ + "." + what, std::move(b)});
  }
  void Set8(const std::string& what, size_t at, uint8_t v) {
    if (at >= original_.size()) return;
    Bytes b = original_;
    b[at] = v;
    out.push_back({base_ + "." + what, std::move(b)});
  }

  const std::string& Base() const { return base_; }
  std::vector<Mutation> out;

 private:
  std::string base_;
  // Held by reference, so the original bytes must outlive the Mutator and stay unchanged while
  // copies are made from them.
  const Bytes& original_;
};

void MutateDsp(Mutator& m, const Bytes& b) {
  // The node count sits at 144, and the node records of 28 bytes start at 232; both places are
  // used throughout this function.
  uint32_t n = Get32(b, 128 + 16);
  m.Set32("count-overflow", 128 + 16, 0xFFFFFFFFu);
  m.Set32("size-overflow", 128 + 24, 0xFFFFFFFCu);
  // One record more than the count: with n = 10 this claims 308 bytes where ten records take 280.
  m.Set32("size-mismatch", 128 + 24, 28 * n + 28);
  m.Set32("inner-above-count", 128 + 28, n + 1);
  // 260 is 232 + 28, so the root record is complete. A zero at +20 marks an inner node, whose
  // field at +24 names its first child; in a leaf the same field leads to directory records.
  if (b.size() >= 260 && b[232 + 20] == 0) {
    m.Set32("cycle", 232 + 24, 0);  // the root's first child is the root
    m.Set32("child-offset-overflow", 232 + 24, 0xFFFFFFF0u);
    m.Set8("child-count-overflow", 232 + 21, 255);
  }
  // The first leaf with a directory: its offset past the file, its count at the maximum,
  // and its first directory record's data fields past the file.
  for (uint32_t i = 0; i < n && 232 + 28 * (i + 1) <= b.size(); ++i) {
    // The count comes from the file and may be far too large, so the loop condition also stops at
    // the last complete record.
    size_t node = 232 + 28 * i;
    if (b[node + 20] == 0 || b[node + 21] == 0) continue;
    m.Set32("leaf-offset-overflow", node + 24, 0xFFFFFFF0u);
    m.Set8("leaf-count-overflow", node + 21, 255);
    // A leaf's offset counts from the end of the node table: with n = 10 and a stored offset of 48
    // the directory record is at 232 + 280 + 48 = 560.
    size_t dir = 232 + 28 * size_t(n) + Get32(b, node + 24);
    m.Set32("data-offset-overflow", dir + 8, 0xFFFFFFF0u);
    m.Set32("item-count-overflow", dir + 4, 0x10000000u);
    m.Set32("inflated-size-short", dir + 16, 8);
    m.Set32("compressed-size-overflow", dir + 20, 0x7FFFFFFFu);
    break;
  }
}

void MutateTmc(Mutator& m, const Bytes& b, bool locations) {
  m.Set32("count-overflow", 20, 0xFFFFFFFFu);
  m.Set32("record-offset-overflow", 24 + 4, 0xFFFFFFF0u);
  m.Set32("record-count-overflow", 24 + 8, 0x7FFFFFFFu);
  if (locations) {
    // Offsets are absolute here. The first table entry leads to the first record, whose field at
    // +4 leads to a point list with its 16-bit count after one leading byte.
    size_t first = Get32(b, 24 + 4);
    m.Set32("point-offset-overflow", first + 4, 0xFFFFFFF0u);
    size_t list = Get32(b, first + 4);
    m.Set16("point-count-overflow", list + 1, 0xFFFF);
  }
}

void MutateDataSetList(Mutator& m, const Bytes& b) {
  uint32_t levels = b.size() >= 4 ? uint32_t(b[2]) | uint32_t(b[3]) << 8 : 0;
  // The set entries follow the 4-byte head and 4 bytes per level, so with three levels the first
  // entry is at 16.
  size_t entry = 4 + 4 * size_t(levels);
  m.Set16("set-count-overflow", 0, 0xFFFF);
  m.Set16("set-count-99", 0, 99);
  m.Set16("no-levels", 2, 0);
  m.Set16("id-not-position", entry, 7);
  m.Set32("level-record-overflow", entry + 4, 0xFFFFFFF0u);
  m.Set8("folder-parent", entry + 8, '.');
  if (entry + 10 < b.size()) {
    // Three neighbouring bytes must change in the same copy and no setter has that width, so the
    // copy is built by hand.
    Bytes c = b;
    c[entry + 8] = '.';
    c[entry + 9] = '.';
    c[entry + 10] = '/';
    m.out.push_back({"data.f1.folder-escape", c});
  }
  size_t rec = Get32(b, entry + 4);
  // 0xFFFF is -1 to a reader that takes the count as signed, while 0x7FFF below stays positive and
  // is the largest such count.
  m.Set16("negative-count", rec + 2, 0xFFFF);
  m.Set16("count-overflow", rec + 2, 0x7FFF);
  m.Set32("list-offset-overflow", rec + 4, 0xFFFFFFF0u);
}

// Picture and icon packs: the head and the first entry's fields, and a
// first picture whose BMP (or PNG) head claims a huge width, recompressed
// and appended so the pack frame stays valid.
void MutatePack(Mutator& m, const Bytes& b) {
  m.Set32("count-overflow", 0, 0xFFFFFFFFu);
  m.Set32("data-offset-overflow", 4 + 8, 0xFFFFFFF0u);
  m.Set32("compressed-size-overflow", 4 + 12, 0x7FFFFFFFu);
  m.Set32("inflated-size-short", 4 + 16, 8);
  m.Set32("inflated-size-1gib", 4 + 16, 1u << 30);
  const uint32_t offset = Get32(b, 4 + 8), packed = Get32(b, 4 + 12), size = Get32(b, 4 + 16);
  // The remaining mutation needs a first picture that can be unpacked. The 16 MiB limit keeps a
  // wrong size field from causing a huge allocation, and the 64-bit sum cannot wrap around.
  if (Get32(b, 0) == 0 || size > (16u << 20) || uint64_t(offset) + packed > b.size()) return;
  Bytes picture(size);
  uLongf n = size;
  // 24 bytes cover the last width byte of both formats, 18 + 3 = 21 for BMP and 16 + 3 = 19 for
  // PNG.
  if (uncompress(picture.data(), &n, b.data() + offset, packed) != Z_OK || n != size || size < 24) return;
  // BMP: width at 18; PNG: width at 16 (big-endian).
  const size_t at = picture[0] == 'B' ? 18 : 16;
  // Both branches write the width 0x7FFFFFFF, as FF FF FF 7F for the little-endian BMP and 7F FF
  // FF FF for the big-endian PNG.
  for (int i = 0; i < 4; ++i) picture[at + i] = picture[0] == 'B' ? (i == 3 ? 0x7F : 0xFF) : (i == 0 ? 0x7F : 0xFF);
  const Bytes again = Compress(picture);
  Bytes c = b;
  // The old compressed bytes stay where they are, so the offsets of the other entries remain
  // right; only the first entry is pointed at the end of the file.
  const uint32_t where = static_cast<uint32_t>(c.size());
  c.insert(c.end(), again.begin(), again.end());
  // The inflated size at +16 needs no update, because the picture was changed in place and kept
  // its length.
  for (int i = 0; i < 4; ++i) {
    c[4 + 8 + i] = static_cast<uint8_t>(where >> (8 * i));
    c[4 + 12 + i] = static_cast<uint8_t>(again.size() >> (8 * i));
  }
  m.out.push_back({m.Base() + ".huge-width", std::move(c)});
}

uint16_t Get16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0; }

// data.p4: the head's count, the first section's entry count, its first
// list's offset, count and size, and the first record's flags with the
// child list and the address claimed.
void MutatePoiFile(Mutator& m, const Bytes& b) {
  m.Set32("count-overflow", 0, 0xFFFFFFFFu);
  const uint32_t count = Get32(b, 0);
  for (uint32_t i = 0; i < count && 18 + 16 * size_t(i + 1) <= b.size(); ++i) {
    const size_t record = 18 + 16 * size_t(i);
    const uint32_t section = Get32(b, record + 4);
    // Offset 0 means no section; following it would put the section's mutations into the file
    // head.
    if (section == 0) continue;
    m.Set32("section-offset-overflow", record + 4, 0xFFFFFFF0u);
    m.Set16("entry-count-overflow", section, 0xFFFF);
    m.Set32("list-offset-overflow", section + 4, 0xFFFFFFF0u);
    const uint32_t list = Get32(b, section + 4);
    m.Set32("poi-count-overflow", list, 0x7FFFFFFFu);
    m.Set32("list-size-overflow", list + 4, 0x7FFFFFFFu);
    // OR keeps the flags already set. A record without a child list or address then claims one
    // that its bytes do not hold.
    m.Set16("record-children", list + 8, Get16(b, list + 8) | 0x0002);
    m.Set16("record-address", list + 8, Get16(b, list + 8) | 0x0004);
    break;
  }
}

// The smallest initials offset the POI records of data.p4 hold (where
// data.p2's initials begin), or the size of data.p2 when none or unreadable.
size_t FirstInitials(const Bytes& p4, size_t p2Size) {
  size_t first = p2Size;
  const uint32_t count = Get32(p4, 0);
  for (uint32_t i = 0; i < count && 18 + 16 * size_t(i + 1) <= p4.size(); ++i) {
    const uint32_t section = Get32(p4, 18 + 16 * size_t(i) + 4);
    if (section == 0) continue;
    const uint16_t k = Get16(p4, section);
    for (uint16_t e = 0; e < k; ++e) {
      // Section entries are 6 bytes after a 2-byte count, with the list offset at +2 in the entry;
      // entry 0 therefore has it at section + 4, the field MutatePoiFile changes.
      const uint32_t list = Get32(p4, section + 2 + 6 * size_t(e) + 2);
      const uint32_t n = Get32(p4, list);
      size_t at = list + 8;
      const size_t end = std::min<size_t>(p4.size(), list + 8 + size_t(Get32(p4, list + 4)));
      // 24 bytes is the smallest record (flags 0: 16 before the initials, 4 for them, 4 after). As
      // the position grows by at least that much, a wrong count cannot keep the loop running past
      // the list.
      for (uint32_t r = 0; r < n && at + 24 <= end; ++r) {
        const uint16_t flags = Get16(p4, at);
        // The optional fields before the initials offset move it: flags 0 put it at +16, flags
        // 0x108 at +22.
        size_t q = at + 8 + (flags & 0x100 ? 4 : 0) + (flags & 0x8 ? 4 : 2) + 2 + 4;
        const uint32_t initials = Get32(p4, q);
        // 0xFFFFFFFF stands for no initials and must not take part in the minimum.
        if (initials != 0xFFFFFFFFu) first = std::min<size_t>(first, initials);
        q += 4;
        // From here the sum only serves to find the next record, so the parts must be skipped in
        // file order with their exact sizes: one wrong size would misread the rest of the list.
        if (flags & 0x4) q += 1 + 2 * size_t(q < p4.size() ? p4[q] : 0);
        q += flags & 0x1 ? 8 : 4;
        if (flags & 0x40) q += 4;
        if (flags & 0x2) q += 2 + 4 * size_t(Get16(p4, q));
        if (flags & 0x200) q += flags & 0x400 ? 8 : 4;
        at = q;
      }
    }
  }
  return first;
}

// A file that cannot be opened gives empty bytes and no error; MutateBytes then treats the whole
// of data.p2 as names.
Bytes ReadSibling(const std::string& path, const std::string& name) {
  const size_t s = path.find_last_of('/');
  std::ifstream in((s == std::string::npos ? std::string() : path.substr(0, s + 1)) + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The junction index after its 128-byte head: counts and offsets past the end.
void MutateJunctionIndex(Mutator& m, const Bytes& b) {
  m.Set32("block-count-overflow", 128, 0x7FFFFFFFu);
  m.Set32("road-count-overflow", 128 + 4 + 4, 0x7FFFFFFFu);
  m.Set32("road-offset-overflow", 128 + 4 + 8, 0xFFFFFFF0u);
  const uint32_t roads = Get32(b, 128 + 4 + 8);
  // The road offset counts from the end of the 128-byte head, not from the start of the file.
  m.Set32("info-offset-overflow", 128 + size_t(roads) + 4, 0xFFFFFFFFu);
}

}  // namespace

std::vector<Mutation> MutateBytes(const std::string& baseName, const Bytes& b, const Bytes& p4) {
  Mutator m(baseName, b);
  // Truncations.
  for (size_t len : {size_t(0), size_t(1), size_t(24), size_t(128), size_t(232), b.size() / 2, b.size() - 1})
    if (len < b.size()) {
      // For an empty file b.size() - 1 wraps to the largest size_t, which the length test above
      // turns away.
      std::string what = "trunc-" + std::to_string(len);
      bool dup = false;
      // Lengths can coincide, as for a file of 48 bytes, whose half is the fixed length 24; names
      // must stay unique.
      for (auto& x : m.out) dup |= x.name == baseName + "." + what;
      if (!dup) m.out.push_back({baseName + "." + what, Bytes(b.begin(), b.begin() + len)});
    }
  // Single bit flips at fixed pseudo-random places (a linear congruential sequence seeded by the size).
  uint64_t x = b.size() * 2654435761u + 1;
  for (int k = 0; k < 8 && !b.empty(); ++k) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a sequence repeat after short periods, so the place comes from bit 33
    // upwards and the bit number from bits 20 to 22. Files of equal size get the same flips.
    size_t at = (x >> 33) % b.size();
    Bytes c = b;
    c[at] ^= static_cast<uint8_t>(1u << ((x >> 20) & 7));
    m.out.push_back({baseName + ".flip-" + std::to_string(at), std::move(c)});
  }
  if (b.size() >= 48 && b[0] == 'C' && b[1] == 'O' && b[2] == 'N' && b[3] == 'D') {
    for (auto& t : MutateTerrainBytes(baseName, b)) m.out.push_back(std::move(t));
  } else if (b.size() >= 232 && b[0] == 'D' && b[1] == 'S' && b[2] == 'P' && b[3] == 0) MutateDsp(m, b);
  else if (b.size() >= 24 && std::string(reinterpret_cast<const char*>(b.data()), 9) == "TMCDATAPT") MutateTmc(m, b, true);
  else if (b.size() >= 24 && std::string(reinterpret_cast<const char*>(b.data()), 11) == "TMCLINKTABL") MutateTmc(m, b, false);
  else if (baseName == "data.f1") MutateDataSetList(m, b);
  else if (baseName == "data.b0" || baseName == "data.i1" || baseName == "data.j2" || baseName == "data.a2")
    MutatePack(m, b);
  else if (baseName == "data.j1") MutateJunctionIndex(m, b);
  else if (baseName == "data.p4") MutatePoiFile(m, b);
  else if (baseName == "data.a12")
    for (auto& n : MutateNetworkBytes(baseName, b)) m.out.push_back(std::move(n));
  else if (IsSearchFile(baseName))
    for (auto& n : MutateSearchBytes(baseName, b)) m.out.push_back(std::move(n));
  else if (baseName == "data.a4" || baseName == "automap.rpi" || baseName == "automap-float.rpi" ||
           baseName == "seamap.dat")
    for (auto& n : MutateOverviewBytes(baseName, b)) m.out.push_back(std::move(n));
  else if (baseName == "data.p2" || baseName == "data.r1" || baseName == "data.r2") {
    // The last name entry's length runs past the end (data.p2 without the
    // initials that follow its names); for data.r2 also a length of 120.
    const size_t names = baseName == "data.p2" && !p4.empty() ? FirstInitials(p4, b.size()) : b.size();
    size_t last = 0;
    // Finds the last entry by stepping over length bytes: a length of 5 moves on by 6 in data.r2,
    // which counts bytes, and by 11 in the others, which count two-byte units.
    for (size_t at = 0; at < names;) {
      last = at;
      at += 1 + (baseName == "data.r2" ? b[at] : 2 * size_t(b[at]));
    }
    if (last < b.size()) {
      // The copy ends with the names; otherwise the enlarged length could still land inside the
      // initials instead of past the end.
      Bytes c(b.begin(), b.begin() + std::min(names, b.size()));
      c[last] = 255;
      m.out.push_back({baseName + ".length-past-end", std::move(c)});
    }
    if (baseName == "data.r2") m.Set8("length-120", last, 120);
  } else if (baseName == "dg.ini") {
    Bytes c;
    for (uint8_t ch : b)
      if (ch != '\r') c.push_back(ch);
    m.out.push_back({baseName + ".lf-only", c});
    // No key data.a1 exists here, yet a plain text search for it matches inside data.a10, data.a11
    // and one value.
    std::string trap = "[map_data_path]\r\ndata.a10=/x/data.a10\r\ndata.a11=/x/data.a1.old\r\n[tmp_data_path]\r\n";
    m.out.push_back({baseName + ".key-substrings", Bytes(trap.begin(), trap.end())});
  }
  return m.out;
}

std::vector<Mutation> MutateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t s = path.find_last_of('/');
  const std::string base = s == std::string::npos ? path : path.substr(s + 1);
  return MutateBytes(base, b, base == "data.p2" ? ReadSibling(path, "data.p4") : Bytes());
}

}  // namespace mapmaker

/*
 * Lays out the set's binary files, and dg.ini as text, front to back. Heads and record tables come
 * first and variable-length data after them; an offset field is either computed beforehand from
 * fixed record sizes or reserved and patched once its target's position is known. The writers do
 * not sort or renumber: name offsets, set ids and TMC codes must arrive in file order, and a
 * mismatch throws BuildError. Changing the size of a record therefore means changing the constants
 * that compute offsets too.
 */
#include "Writers.h"

#include <zlib.h>

#include <algorithm>

#include "ByteWriter.h"

namespace mapmaker {
namespace {

constexpr char kAttribution[] = "(c) OpenStreetMap contributors, ODbL";

// The corner (minX, maxY) comes first, then (maxX, minY).
void PutRect(ByteWriter& w, const Rect& r) {
  w.I32(r.minX);
  w.I32(r.maxY);
  w.I32(r.maxX);
  w.I32(r.minY);
}

}  // namespace

// compressBound gives the worst-case size, so the buffer is large enough for any input; compress2
// then overwrites `size` with the real length and the resize trims the rest.
Bytes Compress(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), raw.size(), 9) != Z_OK) throw BuildError("zlib compress2 failed");
  out.resize(size);
  return out;
}

Bytes WriteDsp(const Versions& versions, const std::vector<TreeNode>& tree,
               const std::vector<std::vector<DspLayer>>& layersBySheet) {
  ByteWriter w;
  // First head.
  w.Raw("DSP", 4);
  w.Zeros(4);
  w.U32(Versions::kFormat, "format version");
  w.U32(versions.DateWord(), "date word");
  w.U16(versions.build, "build number");
  w.U16(Versions::kSchema, "schema revision");
  // The fields so far take 20 bytes, so 44 zeros follow and the attribution starts at byte 64.
  w.Zeros(64 - w.Size());
  w.FixedText(kAttribution, 64, "attribution");
  // Second head.
  size_t inner = std::count_if(tree.begin(), tree.end(), [](const TreeNode& n) { return !n.leaf; });
  w.Zeros(16);
  w.U32(tree.size(), "node count");
  w.Zeros(4);
  // A node is 28 bytes: id 4, rectangle 16, flag and count 2, padding 2, offset 4. The child
  // offsets below use the same figure.
  w.U32(uint64_t(28) * tree.size(), "node array size");
  w.U32(inner, "inner node count");
  // Padding up to byte 232 is where the 128-byte and 104-byte heads end and the node array begins.
  w.Zeros(232 - w.Size());
  // Directory offsets (from the end of the node array), in leaf order.
  std::vector<uint32_t> dirOffset(layersBySheet.size(), 0);
  uint64_t dirBytes = 0;
  for (size_t id = 0; id < layersBySheet.size(); ++id) {
    // The directory count is a single byte in the leaf node.
    if (layersBySheet[id].size() > 255) throw BuildError("sheet " + std::to_string(id) + ": more than 255 layers");
    if (!layersBySheet[id].empty()) dirOffset[id] = static_cast<uint32_t>(CheckedUnsigned(dirBytes, 0xFFFFFFFF, "directory offset"));
    // A directory entry is 44 bytes, as written further down. Sheets with 2, 0 and 3 layers get
    // offsets 0, 0 and 88; the empty one keeps 0.
    dirBytes += 44 * layersBySheet[id].size();
  }
  for (auto& n : tree) {
    w.I32(n.id);
    PutRect(w, n.rect);
    if (n.leaf) {
      if (n.id < 0 || static_cast<size_t>(n.id) >= layersBySheet.size()) throw BuildError("leaf id outside the sheets");
      w.U8(1, "leaf flag");
      w.U8(layersBySheet[n.id].size(), "directory count");
      w.Zeros(2);
      w.U32(dirOffset[n.id], "directory offset");
    } else {
      w.U8(0, "leaf flag");
      w.U8(n.childCount, "child count");
      w.Zeros(2);
      // firstChild is an index into the node array; index 3 becomes byte offset 84.
      w.U32(uint64_t(n.firstChild) * 28, "child offset");
    }
  }
  // Directories with back-patched data offsets, then the data.
  std::vector<std::pair<size_t, Bytes>> pending;
  for (auto& layers : layersBySheet) {
    for (auto& layer : layers) {
      // For a stored layer both size fields below come out equal.
      Bytes z = layer.stored ? layer.data : Compress(layer.data);
      w.U16(layer.id, "layer id");
      w.Zeros(2);
      w.U32(layer.items, "item count");
      size_t at = w.ReserveU32();
      w.Zeros(4);
      w.U32(layer.data.size(), "uncompressed size");
      w.U32(z.size(), "compressed size");
      w.Zeros(20);
      pending.emplace_back(at, std::move(z));
    }
  }
  for (auto& [at, z] : pending) {
    // Unlike the directory offsets, a data offset counts from the start of the file.
    w.PatchU32(at, w.Size(), "data offset");
    w.Raw(z.data(), z.size());
  }
  return w.Bytes();
}

DspLayer PoiLocator(uint32_t section) {
  ByteWriter w;
  w.U8(0, "locator byte");
  w.U32(section, "POI section offset");
  return DspLayer{93, 1, w.Bytes(), true};
}

Bytes WriteDistrictBlock(const std::vector<DistrictRecord>& records) {
  ByteWriter w;
  // Rings start behind the 36-byte records, at 8 bytes a point. Two records with rings of 5 and 4
  // points put them at 72 and 112.
  uint64_t ringOffset = 36 * records.size();
  for (auto& r : records) {
    PutRect(w, r.rect);
    w.U16(r.ring.size(), "district ring points");
    w.Zeros(2);
    w.U32(ringOffset, "district ring offset");
    w.Zeros(8);
    w.U32(r.code, "district code");
    ringOffset += 8 * r.ring.size();
  }
  for (auto& r : records)
    for (auto& p : r.ring) {
      w.I32(p.x);
      w.I32(p.y);
    }
  return w.Bytes();
}

Bytes WriteNameFile(const NameTable& table) {
  ByteWriter w;
  for (auto& [offset, text] : table.entries) {
    // Other files refer to names by these offsets, so each entry must land exactly there. A name
    // of 3 units takes 7 bytes.
    if (w.Size() != offset) throw BuildError("name table offsets out of step");
    auto units = Utf16Units(text);
    w.U8(units.size(), "name length");
    for (uint16_t u : units) w.U16(u, "UTF-16 unit");
  }
  for (auto& [offset, letters] : table.initials) {
    if (w.Size() != offset) throw BuildError("initials offsets out of step");
    w.U8(letters.size(), "initials length");
    w.Raw(letters.data(), letters.size());
  }
  return w.Bytes();
}

Bytes WriteShortNameFile(const ShortNameTable& table) {
  ByteWriter w;
  for (auto& [offset, bytes] : table.entries) {
    if (w.Size() != offset) throw BuildError("short name offsets out of step");
    if (bytes.size() >= 120) throw BuildError("data.r2: an entry of 120 bytes or more");
    w.U8(bytes.size(), "short name length");
    w.Raw(bytes.data(), bytes.size());
  }
  return w.Bytes();
}

namespace {

// Common frame of both TMC files: magic, count, 12 bytes per breadth (key, record offset, record
// count), the records, then whatever putTail adds. Records need a `code` member.
template <typename Record, typename PutRecord, typename PutTail>
Bytes WriteTmcFrame(const char* magic, const std::map<uint32_t, std::vector<Record>>& byBreadth, PutRecord putRecord,
                    PutTail putTail) {
  ByteWriter w;
  w.FixedText(magic, 20, "TMC magic");
  w.U32(byBreadth.size(), "TMC breadth count");
  std::vector<size_t> offsetFields;
  for (auto& [key, records] : byBreadth) {
    w.U32(key, "TMC breadth key");
    offsetFields.push_back(w.ReserveU32());
    w.U32(records.size(), "TMC record count");
  }
  size_t i = 0;
  for (auto& [key, records] : byBreadth) {
    w.PatchU32(offsetFields[i++], w.Size(), "TMC record offset");
    uint32_t last = 0;
    for (size_t k = 0; k < records.size(); ++k) {
      // Strictly ascending, so duplicates fail as well; the k > 0 test lets the first code be 0.
      if (k > 0 && records[k].code <= last) throw BuildError("TMC records of a breadth must have ascending codes");
      last = records[k].code;
      putRecord(w, records[k]);
    }
  }
  putTail(w);
  return w.Bytes();
}

}  // namespace

Bytes WriteTmcLocations(const std::map<uint32_t, std::vector<TmcLocation>>& byBreadth) {
  // Pairs each reserved offset field with its location. The pointers go into byBreadth, which must
  // stay unchanged until the tail has written the point lists.
  std::vector<std::pair<size_t, const TmcLocation*>> lists;
  return WriteTmcFrame(
      "TMCDATAPT", byBreadth,
      [&](ByteWriter& w, const TmcLocation& loc) {
        w.U32(loc.code, "TMC location code");
        lists.emplace_back(w.ReserveU32(), &loc);
      },
      [&](ByteWriter& w) {
        for (auto& [at, loc] : lists) {
          w.PatchU32(at, w.Size(), "TMC point list offset");
          w.U8(loc->flag, "TMC location flag");
          w.U16(loc->points.size(), "TMC point count");
          for (auto& p : loc->points) {
            w.I32(p.x);
            w.I32(p.y);
          }
        }
      });
}

Bytes WriteTmcLinks(const std::map<uint32_t, std::vector<TmcLink>>& byBreadth) {
  return WriteTmcFrame(
      "TMCLINKTABL", byBreadth,
      [](ByteWriter& w, const TmcLink& link) {
        w.U32(link.code, "TMC link code");
        w.U32(link.road, "TMC road id");
      },
      [](ByteWriter&) {});
}

std::string WriteDgIni(const std::string& devicePath) {
  if (devicePath.empty() || devicePath.find_first_of("\r\n=[") != std::string::npos ||
      std::any_of(devicePath.begin(), devicePath.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7E || c < ' '; }))
    throw BuildError("dg.ini: the device path \"" + devicePath + "\" must be plain ASCII without '=', '[' or line ends");
  std::string base = devicePath;
  // back() needs a non-empty string, which the check above ensures.
  if (base.back() != '\\') base += '\\';
  std::vector<std::string> lines = {"[map_data_path]", "[tmp_data_path]", std::string("data.t1=") + base + kTmcLinkFile,
                                    std::string("data.t2=") + base + kTmcPointFile, "[ThematicMap_Path]", "[user_data]"};
  std::string out;
  for (auto& l : lines) {
    // The limit is tested before CR LF is added.
    if (l.size() > 259) throw BuildError("dg.ini: a line of more than 259 bytes: " + l);
    out += l + "\r\n";
  }
  return out;
}

Bytes WriteDataSetList(const std::vector<uint16_t>& levelSlotCounts, const std::vector<BaseMapSet>& sets) {
  if (sets.size() > 98) throw BuildError("data.f1: more than 98 data sets");
  size_t levels = levelSlotCounts.size();
  ByteWriter w;
  w.U16(sets.size(), "data set count");
  w.U16(levels, "level count");
  for (uint16_t n : levelSlotCounts) {
    w.Zeros(2);
    w.U16(n, "level slot count");
  }
  std::vector<size_t> recordFields;
  for (size_t k = 0; k < sets.size(); ++k) {
    // The id is written from the position k, so a set out of order would be mislabelled.
    if (sets[k].id != static_cast<int>(k)) throw BuildError("data.f1: a set's id must equal its position");
    w.U16(k, "data set id");
    w.Zeros(2);
    recordFields.push_back(w.ReserveU32());
    w.FixedText(sets[k].folder, 32, "data set folder");
  }
  std::vector<std::pair<size_t, const std::vector<uint32_t>*>> lists;
  for (size_t k = 0; k < sets.size(); ++k) {
    if (sets[k].levels.size() != levels) throw BuildError("data.f1: a set without a record for every level");
    w.PatchU32(recordFields[k], w.Size(), "level record offset");
    for (size_t r = 0; r < levels; ++r) {
      auto& ids = sets[k].levels[r];
      w.Zeros(2);
      w.I16(static_cast<int64_t>(ids.size()), "breadth list count");
      lists.emplace_back(w.ReserveU32(), &ids);
      for (uint32_t id : ids)
        if (id >= levelSlotCounts[r]) throw BuildError("data.f1: a breadth index beyond its level's slot count");
    }
  }
  // The lists come last. With 5 levels and 2 sets, the set table starts at 24, the 8-byte level
  // records at 104 and 144, and the first list at 184.
  for (auto& [at, ids] : lists) {
    w.PatchU32(at, w.Size(), "breadth list offset");
    for (uint32_t id : *ids) w.U32(id, "breadth index");
  }
  return w.Bytes();
}

}  // namespace mapmaker

/*
 * Lays out the point-of-interest file data.p4 in memory and derives the letter initials of names.
 * WritePoiFile keeps a copy of its input and hands the work to LayOutAll, which turns child keys
 * into record offsets by calling LayOut twice when there are such keys. LayOut writes header, grid
 * records and sections in one forward pass, reserving offsets and sizes it does not know yet and
 * patching them later. It takes record bytes from the caller's writer or from WritePoiRecord and
 * builds a JSON dump alongside. The initials functions stand apart from the layout.
 */
#include "PoiFile.h"

#include <algorithm>

#include "ByteWriter.h"
#include "Text.h"

namespace mapmaker {
namespace {

constexpr uint16_t kLevelPresent = 0x8000;
constexpr uint16_t kDisplayAbsolute = 0x0400;
constexpr uint16_t kDisplayPresent = 0x0200;
constexpr uint16_t kValuePresent = 0x0100;
constexpr uint16_t kPhonePresent = 0x0040;
constexpr uint16_t kWideSegment = 0x0008;
constexpr uint16_t kAddressPresent = 0x0004;
constexpr uint16_t kChildrenPresent = 0x0002;
constexpr uint16_t kAbsolute = 0x0001;

// A relative position is stored unsigned, so the base must not lie above or to the right of the
// point. With base x 1000, x 66535 is stored as 65535, while 999 and 66536 fail the build. An
// absolute position ignores the base.
void PutPosition(ByteWriter& w, Point p, bool absolute, Point base, const char* what) {
  if (absolute) {
    w.I32(p.x);
    w.I32(p.y);
    return;
  }
  // Widened first, because the difference of two far-apart coordinates may not fit 32 bits and
  // could then slip past the range check.
  const int64_t dx = int64_t(p.x) - base.x, dy = int64_t(p.y) - base.y;
  if (dx < 0 || dy < 0 || dx > 0xFFFF || dy > 0xFFFF)
    throw BuildError(std::string(what) + " (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                     ") lies outside 0..65535 units of its base point");
  w.U16(static_cast<uint64_t>(dx), what);
  w.U16(static_cast<uint64_t>(dy), what);
}

uint16_t FlagsOf(const PoiRecord& r) {
  uint16_t f = 0;
  // Level 0 is a real level and still sets the presence bit, giving 0x8000; level 5 gives 0x8000 |
  // 0x5000 = 0xD000.
  if (r.level >= 0) f |= kLevelPresent | static_cast<uint16_t>((r.level & 7) << 12);
  if (r.hasDisplay) f |= kDisplayPresent | (r.displayAbsolute ? kDisplayAbsolute : 0);
  if (r.value >= 0) f |= kValuePresent;
  if (r.phone >= 0) f |= kPhonePresent;
  if (r.wideSegment) f |= kWideSegment;
  if (!r.address.empty()) f |= kAddressPresent;
  if (r.hasChildren) f |= kChildrenPresent;
  if (r.absolute) f |= kAbsolute;
  return f;
}

nlohmann::json RecordJson(const PoiRecord& r, uint32_t id, uint32_t sheet, size_t length) {
  uint32_t segment = 0xFFFFFFFF;
  // A wide record already holds the finished number. Otherwise the sheet takes the low 17 bits and
  // the road index those above: sheet 5 with road 3 gives 3 * 131072 + 5 = 393221. A record
  // without a road keeps all ones.
  if (r.wideSegment)
    segment = r.road;
  else if (r.road != 0xFFFF)
    segment = (sheet & 0x1FFFF) | r.road << 17;
  const Point at = r.hasDisplay ? r.display : r.pos;
  return {{"id", id},
          {"level", r.level},
          {"area", r.telArea << 22 | r.areaCode},
          {"block", r.gridIndex},
          {"value", r.value},
          {"segment", segment},
          {"class", r.classCode},
          {"name", r.nameOffset},
          {"initials", r.initialsOffset},
          {"address", WideToUtf8(r.address)},
          {"x", at.x},
          {"y", at.y},
          {"phone", r.phone < 0 ? 0 : r.phone},
          {"children", r.hasChildren ? r.children : std::vector<uint32_t>()},
          {"length", length}};
}

}  // namespace

Bytes WritePoiRecord(const PoiRecord& r, Point base) {
  // Checked up front because the packing below would hide the excess: FlagsOf keeps three bits of
  // the level, and a large area code would run into the telephone area's bits.
  if (r.level > 7 || r.telArea > 0x3FF || r.areaCode > 0x3FFFFF)
    throw BuildError("POI record: data level, telephone area or area code out of range");
  ByteWriter w;
  w.U16(FlagsOf(r), "POI flags");
  w.U32(uint64_t(r.telArea) << 22 | r.areaCode, "POI area");
  w.U16(r.gridIndex, "POI grid index");
  // The optional parts must follow the same conditions as FlagsOf, since the flags word alone
  // tells which of them are present.
  if (r.value >= 0) w.U32(static_cast<uint64_t>(r.value), "POI record value");
  if (r.wideSegment)
    w.U32(r.road, "POI segment");
  else
    w.U16(r.road, "POI road index");
  w.U16(r.classCode, "POI class code");
  w.U32(r.nameOffset, "POI name offset");
  w.U32(r.initialsOffset, "POI initials offset");
  if (!r.address.empty()) {
    const std::vector<uint16_t> units = Utf16Units(r.address);
    w.U8(units.size(), "POI address length");
    for (uint16_t u : units) w.U16(u, "POI address");
  }
  PutPosition(w, r.pos, r.absolute, base, "POI position");
  if (r.phone >= 0) w.U32(static_cast<uint64_t>(r.phone), "POI phone");
  if (r.hasChildren) {
    w.U16(r.children.size(), "POI child count");
    for (uint32_t c : r.children) w.U32(c, "POI child offset");
  }
  if (r.hasDisplay) PutPosition(w, r.display, r.displayAbsolute, base, "POI display position");
  return w.Bytes();
}

char LatinInitial(wchar_t c) {
  // U+00C0..U+00FF (× and ÷ are no letters), then U+0100..U+017F.
  static const char kLatin1[] =
      "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTS"
      "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTY";
  static const char kLatinA[] =
      "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIIIJJKKKLLLLLLL"
      "LLLNNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
  if (c >= L'A' && c <= L'Z') return static_cast<char>(c);
  if (c >= L'a' && c <= L'z') return static_cast<char>(c - L'a' + 'A');
  // Capitals and small letters lie 0x20 apart and have one table row each: é (U+00E9) is index 41,
  // place 9 of the second row, which gives E.
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return kLatinA[c - 0x100];
  return 0;
}

// A digit or space ends a run, and runs are tracked inside parentheses too: "A1b (Cd) Ef" gives
// "ABE".
std::string PoiInitials(const std::wstring& name) {
  std::string out;
  int depth = 0;
  bool inRun = false;
  for (wchar_t c : name) {
    // The depth rises before the test and falls after it, so both brackets count as inside. A
    // stray closing bracket is ignored, and an unclosed opening one silences the rest of the name.
    if (c == L'(') ++depth;
    const char initial = LatinInitial(c);
    const bool letter = initial != 0;
    if (letter && !inRun && depth == 0) out += initial;
    inRun = letter;
    if (c == L')' && depth > 0) --depth;
  }
  return out;
}

std::string PoiInitials(const std::wstring& name, const std::map<wchar_t, char>& hanzi,
                        const std::map<std::wstring, std::string>& words) {
  size_t longest = 0;
  for (auto& [word, letters] : words) longest = std::max(longest, word.size());
  std::string out;
  int depth = 0;
  bool inRun = false;
  for (size_t i = 0; i < name.size();) {
    const wchar_t c = name[i];
    if (c == L'(') ++depth;
    if (depth == 0 && c >= 0x4E00 && c <= 0x9FFF) {
      size_t taken = 1;
      std::string letters;
      // Longest candidate first, cut at the end of the name, so the first hit wins. Words of one
      // character are never looked up, which lets taken == 1 mean that no word matched.
      for (size_t n = std::min(longest, name.size() - i); n >= 2; --n) {
        auto w = words.find(name.substr(i, n));
        if (w != words.end()) {
          letters = w->second;
          taken = n;
          break;
        }
      }
      if (taken == 1) {
        auto r = hanzi.find(c);
        if (r != hanzi.end()) letters = std::string(1, r->second);
      }
      out += letters;
      // A Chinese character ends a Latin run: with 歌 read as G, "K歌King" gives "KGK".
      inRun = false;
      i += taken;
      continue;
    }
    const char initial = LatinInitial(c);
    const bool letter = initial != 0;
    if (letter && !inRun && depth == 0) out += initial;
    inRun = letter;
    if (c == L')' && depth > 0) --depth;
    ++i;
  }
  return out;
}

namespace {

// One layout of the file; `ids` gets the id of every keyed record.
PoiFile LayOut(std::vector<PoiSheet>& sheets, int firstLayer, int layerCount, std::map<int64_t, uint32_t>& ids,
               const PoiRecordWriter& writer) {
  PoiFile file;
  ByteWriter w;
  // The longest address is measured before anything is written; the longest name is gathered on
  // the way and patched into the header at the end.
  size_t longestName = 0, longestAddress = 0;
  for (auto& s : sheets)
    for (auto& [layer, records] : s.layers)
      for (auto& r : records) longestAddress = std::max(longestAddress, Utf16Units(r.address).size());
  w.U32(sheets.size(), "grid record count");
  w.U8(layerCount, "POI layer count");
  w.U8(firstLayer, "first POI layer");
  const size_t nameField = w.ReserveU32();
  w.U32(0, "reserved");
  w.U32(longestAddress, "longest address");
  std::vector<size_t> sectionFields;
  for (auto& s : sheets) {
    w.U32(s.sheet, "grid sheet id");
    sectionFields.push_back(w.ReserveU32());
    w.I32(s.base.x);
    w.I32(s.base.y);
  }
  nlohmann::json grid = nlohmann::json::array(), sections = nlohmann::json::array();
  for (size_t g = 0; g < sheets.size(); ++g) {
    PoiSheet& s = sheets[g];
    size_t nonEmpty = 0;
    // Empty layers get no directory entry, and a sheet without records gets no section and no
    // entry in sectionOf.
    for (auto& [layer, records] : s.layers) nonEmpty += records.empty() ? 0 : 1;
    uint32_t section = 0;
    if (nonEmpty) {
      section = static_cast<uint32_t>(CheckedUnsigned(w.Size(), 0xFFFFFFFF, "section offset"));
      w.PatchU32(sectionFields[g], section, "section offset");
      file.sectionOf[s.sheet] = section;
      w.U16(nonEmpty, "section entry count");
      std::vector<std::pair<int, size_t>> listFields;
      for (auto& [layer, records] : s.layers) {
        if (records.empty()) continue;
        w.U16(layer, "section layer id");
        listFields.emplace_back(layer, w.ReserveU32());
      }
      nlohmann::json layers = nlohmann::json::array();
      for (auto& [layer, field] : listFields) {
        const uint32_t list = static_cast<uint32_t>(w.Size());
        w.PatchU32(field, list, "POI list offset");
        auto& records = s.layers[layer];
        w.U32(records.size(), "POI count");
        const size_t sizeField = w.ReserveU32();
        const size_t start = w.Size();
        nlohmann::json pois = nlohmann::json::array();
        for (PoiRecord& r : records) {
          // The index is the sheet's place in the input, whatever the caller had set; LayOutAll's
          // limit of 65535 sheets keeps the cast exact.
          r.gridIndex = static_cast<uint16_t>(g);
          // The id is the offset before the record is written. With one sheet and one layer the
          // first is 18 + 16 + 8 + 8 = 50 (header, grid record, section directory, list head);
          // after a 24-byte record without optional parts the next is 74.
          const uint32_t id = static_cast<uint32_t>(CheckedUnsigned(w.Size(), 0xFFFFFFFF, "POI id"));
          if (r.key >= 0 && !ids.emplace(r.key, id).second)
            throw BuildError("data.p4: record key " + std::to_string(r.key) + " given twice");
          const Bytes bytes = writer ? writer(r, s.base) : WritePoiRecord(r, s.base);
          w.Raw(bytes.data(), bytes.size());
          pois.push_back(RecordJson(r, id, s.sheet, bytes.size()));
          longestName = std::max(longestName, r.nameLength);
        }
        w.PatchU32(sizeField, w.Size() - start, "POI list size");
        layers.push_back({{"layer", layer}, {"offset", list}, {"pois", pois}});
      }
      sections.push_back({{"sheet", s.sheet}, {"offset", section}, {"layers", layers}});
    }
    grid.push_back({s.sheet, section, s.base.x, s.base.y});
  }
  w.PatchU32(nameField, longestName, "longest name");
  file.bytes = w.Bytes();
  file.dump = {{"header",
                {{"count", sheets.size()},
                 {"layers", layerCount},
                 {"first", firstLayer},
                 {"longest_name", longestName},
                 {"longest_address", longestAddress}}},
               {"grid", grid},
               {"sections", sections}};
  return file;
}

}  // namespace

namespace {

PoiFile LayOutAll(std::vector<PoiSheet> sheets, int firstLayer, int layerCount, const PoiRecordWriter& writer);

}  // namespace

PoiFile WritePoiFile(std::vector<PoiSheet> sheets, int firstLayer, int layerCount, const PoiRecordWriter& writer) {
  // Copied before the layout, because LayOutAll fills in children; the copy keeps the sheets as
  // given, ready for another layout.
  std::vector<PoiSheet> kept = sheets;
  PoiFile file = LayOutAll(std::move(sheets), firstLayer, layerCount, writer);
  file.sheets = std::move(kept);
  file.firstLayer = firstLayer;
  file.layerCount = layerCount;
  file.writer = writer;
  return file;
}

namespace {

PoiFile LayOutAll(std::vector<PoiSheet> sheets, int firstLayer, int layerCount, const PoiRecordWriter& writer) {
  if (sheets.size() > 0xFFFF) throw BuildError("data.p4: more than 65535 grid records");
  // Record sizes depend on the number of children only: a first layout with
  // zero offsets gives every keyed record its id, the second writes them.
  bool keyed = false;
  for (auto& s : sheets)
    for (auto& [layer, records] : s.layers)
      for (auto& r : records)
        if (!r.childKeys.empty()) {
          // Child keys replace any child offsets the caller gave; the zeros hold their place so
          // that both layouts have equal sizes.
          r.hasChildren = true;
          r.children.assign(r.childKeys.size(), 0);
          keyed = true;
        }
  std::map<int64_t, uint32_t> ids;
  if (!keyed) return LayOut(sheets, firstLayer, layerCount, ids, writer);
  std::vector<PoiSheet> first = sheets;
  LayOut(first, firstLayer, layerCount, ids, writer);
  for (auto& s : sheets)
    for (auto& [layer, records] : s.layers)
      for (auto& r : records)
        for (size_t k = 0; k < r.childKeys.size(); ++k) {
          auto it = ids.find(r.childKeys[k]);
          if (it == ids.end())
            throw BuildError("data.p4: child key " + std::to_string(r.childKeys[k]) + " names no record of the file");
          r.children[k] = it->second;
        }
  // A fresh map, since LayOut would take every key already in ids for a duplicate.
  std::map<int64_t, uint32_t> again;
  PoiFile file = LayOut(sheets, firstLayer, layerCount, again, writer);
  // A caller's writer whose record size depended on the child offsets would shift the records, and
  // the ids stored in the second layout would then point to the wrong places.
  if (again != ids) throw BuildError("data.p4: record ids moved between the two layouts");
  return file;
}

}  // namespace

}  // namespace mapmaker

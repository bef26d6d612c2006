/*
 * Builds the search tables of a map data set, for classes, divisions, phone numbers and the
 * characters, words and initials of names, and beside them a JSON dump of the same content.
 * WriteSearchTables picks the folder layout from the profile, then DivisionTables and PoiTables
 * append to one SearchTables. PoiTables starts from the flat POI list that CollectPois makes.
 * Offsets are either reserved and patched once their target is reached, or computed beforehand
 * from fixed record sizes; in the second case the loops that write the lists must run in the same
 * order as the loops that gave out the offsets.
 */
#include "SearchTables.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "ByteWriter.h"

namespace mapmaker {
namespace {

using nlohmann::json;

// Tab-separated lines of a rules file, '#' comments and blank lines skipped.
std::vector<std::vector<std::string>> Tsv(const std::string& path, size_t columns) {
  std::ifstream in(path);
  if (!in) throw BuildError("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return goes first, so that a line holding nothing else still counts as blank
    // and the last field of a CRLF file stays clean.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    // Empty cells between tabs are kept, but getline yields no cell after a final tab:
    // "5<tab>x<tab>" gives two fields and fails a check for three.
    for (std::string cell; std::getline(s, cell, '\t');) f.push_back(cell);
    if (f.size() != columns) throw BuildError(path + ": expected " + std::to_string(columns) + " fields: " + line);
    rows.push_back(f);
  }
  return rows;
}

// A big class with its sub classes as (code, name) pairs, which LoadClasses leaves sorted by code.
struct ClassRule {
  uint32_t code = 0;
  std::wstring name;
  std::vector<std::pair<uint32_t, std::wstring>> subs;
};

// rules/classes.tsv: code, name, big class (0 for a big class itself).
std::vector<ClassRule> LoadClasses(const std::string& dir, const Rules& rules) {
  // Sub class lines wait in their own list until the whole file is read, so a sub class may stand
  // above its big class. A big class listed twice keeps the later line.
  std::map<uint32_t, ClassRule> bigs;
  std::vector<std::vector<std::string>> subs;
  for (auto& f : Tsv(dir + "/classes.tsv", 3)) {
    const uint32_t code = static_cast<uint32_t>(std::stoul(f[0])), big = static_cast<uint32_t>(std::stoul(f[2]));
    if (big == 0)
      bigs[code] = ClassRule{code, Utf8ToWide(f[1]), {}};
    else
      subs.push_back(f);
  }
  std::set<uint32_t> seen;
  for (auto& f : subs) {
    const uint32_t code = static_cast<uint32_t>(std::stoul(f[0])), big = static_cast<uint32_t>(std::stoul(f[2]));
    if (!bigs.count(big)) throw BuildError("classes.tsv: sub class " + f[0] + " names no big class");
    // The insert into `seen` runs last in the condition, so only codes within the layer range are
    // recorded. A code may appear once in the whole file, even under different big classes.
    if (static_cast<int>(code) < rules.poiFirstLayer || static_cast<int>(code) > rules.poiLastLayer || !seen.insert(code).second)
      throw BuildError("classes.tsv: sub class " + f[0] + " outside the POI layers or listed twice");
    bigs[big].subs.emplace_back(code, Utf8ToWide(f[1]));
  }
  std::vector<ClassRule> out;
  // The map yields the big classes in ascending code, whatever the order of the file; WriteT27 and
  // the dump both take this order over.
  for (auto& [code, c] : bigs) {
    std::sort(c.subs.begin(), c.subs.end());
    out.push_back(c);
  }
  return out;
}

// One POI as the search tables see it.
struct PoiRef {
  // The record's offset in data.p4, which the indexes store to refer to the POI.
  uint32_t id = 0;
  uint32_t classCode = 0;
  std::wstring name;
  uint32_t telArea = 0;
  uint32_t phone = 0;  // 0: none
};

// The class-range code of a layer: the POI layers their own, the street
// record layers 0xFFFD, 0xFFFE, 0xFFFF their low byte (253 roads, 254 house
// numbers, 255 crossings).
uint32_t RangeCode(uint32_t layer) { return layer >= 0xFFFD ? layer & 0xFF : layer; }

// A layer list of data.p4: [first record, end of the list).
struct ListRange {
  uint32_t layer = 0;
  uint32_t start = 0, end = 0;
};

// Flattens the sections and layers of the dump into one POI list sorted by id, and notes one range
// for each layer that has records. A layer found in several sections gives several ranges, which
// PoiTables gathers under one class.
void CollectPois(const PoiFile& poiFile, const NameTable& poiNames, std::vector<PoiRef>& pois,
                 std::vector<ListRange>& lists) {
  std::map<uint32_t, std::wstring> names;
  for (auto& [offset, text] : poiNames.entries) names[offset] = text;
  for (auto& section : poiFile.dump.at("sections"))
    for (auto& layer : section.at("layers")) {
      const auto& records = layer.at("pois");
      if (records.empty()) continue;
      const uint32_t first = records.front().at("id").get<uint32_t>();
      const auto& last = records.back();
      // The end is the last record's id plus its length: a last record at 500 of 40 bytes ends the
      // list at 540. This needs the records of a layer to be in offset order.
      lists.push_back({RangeCode(layer.at("layer").get<uint32_t>()), first,
                       last.at("id").get<uint32_t>() + last.at("length").get<uint32_t>()});
      for (auto& r : records) {
        PoiRef p;
        p.id = r.at("id").get<uint32_t>();
        p.classCode = r.at("class").get<uint32_t>();
        const uint32_t offset = r.at("name").get<uint32_t>();
        // 0xFFFFFFFF marks a POI without a name, which keeps an empty string. Another offset must
        // be in the name table, else at() throws.
        if (offset != 0xFFFFFFFF) p.name = names.at(offset);
        // The telephone area is the top ten bits of the area field: 0x00C00000 gives 3.
        p.telArea = r.at("area").get<uint32_t>() >> 22;
        p.phone = r.at("phone").get<uint32_t>();
        pois.push_back(p);
      }
    }
  std::sort(pois.begin(), pois.end(), [](const PoiRef& a, const PoiRef& b) { return a.id < b.id; });
}

// Letters and digits of a word: ASCII ones, the Latin letters with marks
// (U+00C0 to U+024F but × and ÷) and the CJK ideographs.
bool IsWordUnit(uint16_t u) {
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  // Surrogate halves lie above this range, so a character beyond U+FFFF ends a word, as do Greek
  // and Cyrillic letters.
  return u >= 0x4E00 && u <= 0x9FFF;
}

std::vector<uint8_t> Vec(const ByteWriter& w) { return w.Bytes(); }

// ---- t27 -------------------------------------------------------------------

struct Area {
  uint32_t code = 0;
  std::wstring name;
  std::vector<Area> children;
};

// Hangs the flat division list into a tree of provinces, cities and sub-cities, one level per
// pass, since a level can only be attached once its parents exist. Siblings keep the order of the
// rules, and a division whose parent is not in the tree is left out.
std::vector<Area> DivisionTree(const Rules& rules) {
  std::vector<Area> provinces;
  for (auto& d : rules.divisions)
    if (d.role == "province") provinces.push_back({d.code, d.name, {}});
  for (Area& p : provinces)
    for (auto& d : rules.divisions)
      if (d.role == "city" && d.parent == p.code) p.children.push_back({d.code, d.name, {}});
  for (Area& p : provinces)
    for (Area& c : p.children)
      for (auto& d : rules.divisions)
        if (d.role == "sub-city" && d.parent == c.code) c.children.push_back({d.code, d.name, {}});
  return provinces;
}

// The length byte counts encoded bytes, not characters: two Chinese characters in code page 936
// give a length of 4.
void Text8(ByteWriter& w, Cp936Encoder& enc, const std::wstring& text, const char* what) {
  const std::string bytes = enc.Encode(text, what);
  w.U8(bytes.size(), what);
  w.Raw(bytes.data(), bytes.size());
}

// Writes the tree level by level: all records of one level stand together, each with a reserved
// offset that is patched when its child list begins. The order in which offsets are reserved must
// match the order in which the lists are written.
std::vector<uint8_t> WriteT27(const std::vector<ClassRule>& classes, const std::vector<Area>& provinces,
                              Cp936Encoder& enc) {
  ByteWriter w;
  w.U8(classes.size(), "big class count");
  const size_t bigList = w.ReserveU32();
  w.U8(provinces.size(), "province count");
  const size_t provinceList = w.ReserveU32();
  // The header takes 1 + 4 + 1 + 4 bytes, so the big class list starts at 10.
  w.PatchU32(bigList, w.Size(), "big class list");
  std::vector<size_t> subLists;
  for (auto& c : classes) {
    w.U8(c.code, "big class code");
    Text8(w, enc, c.name, "big class name");
    w.U8(c.subs.size(), "sub class count");
    subLists.push_back(w.ReserveU32());
  }
  for (size_t i = 0; i < classes.size(); ++i) {
    w.PatchU32(subLists[i], w.Size(), "sub class list");
    for (auto& [code, name] : classes[i].subs) {
      w.U8(code, "sub class code");
      Text8(w, enc, name, "sub class name");
    }
  }
  w.PatchU32(provinceList, w.Size(), "province list");
  std::vector<size_t> cityLists;
  for (auto& p : provinces) {
    w.U32(p.code, "province code");
    Text8(w, enc, p.name, "province name");
    w.U8(p.children.size(), "city count");
    cityLists.push_back(w.ReserveU32());
  }
  // Keeps pointers into `provinces`, which stay valid because the tree does not change while the
  // file is written.
  std::vector<std::pair<size_t, const Area*>> subCityLists;
  for (size_t i = 0; i < provinces.size(); ++i) {
    w.PatchU32(cityLists[i], w.Size(), "city list");
    for (auto& c : provinces[i].children) {
      w.U32(c.code, "city code");
      Text8(w, enc, c.name, "city name");
      w.U8(c.children.size(), "sub-city count");
      subCityLists.emplace_back(w.ReserveU32(), &c);
    }
  }
  for (size_t i = 0; i < subCityLists.size(); ++i) {
    w.PatchU32(subCityLists[i].first, w.Size(), "sub-city list");
    const size_t start = w.Size();
    for (auto& s : subCityLists[i].second->children) {
      w.U32(s.code, "sub-city code");
      Text8(w, enc, s.name, "sub-city name");
    }
    // The reader takes count × 54 bytes, cut at the end of the file.
    const size_t span = 54 * subCityLists[i].second->children.size();
    // A record is 4 bytes of code, one length byte and the name, so names may average 49 bytes:
    // two sub-cities have 108 bytes between them. The last list is exempt because the end of the
    // file bounds it, which is why nothing may be written after the sub-city lists.
    if (w.Size() - start > span && i + 1 < subCityLists.size())
      throw BuildError("data.s1: the sub-city list of " + std::to_string(subCityLists[i].second->code) +
                       " is longer than 54 bytes a record");
  }
  return Vec(w);
}

// ---- t5, t16 ------------------------------------------------------------

Rect Union(const Rect& a, const Rect& b) {
  // The smallest box around both. Y grows upwards here, and the braces fill the fields in the
  // order minX, maxY, maxX, minY.
  return {std::min(a.minX, b.minX), std::max(a.maxY, b.maxY), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY)};
}

// Classes, divisions, centres, area sheets and aliases into `prefix`.
void DivisionTables(const DataSetPlan& plan, const Model& model, const Rules& rules, Cp936Encoder& enc,
                    const std::string& prefix, SearchTables& out) {
  const std::vector<ClassRule> classes = LoadClasses(rules.dir, rules);
  const std::vector<Area> provinces = DivisionTree(rules);
  // t27
  {
    json big = json::array(), prov = json::array();
    for (auto& c : classes) {
      json subs = json::array();
      for (auto& [code, name] : c.subs) subs.push_back({code, WideToUtf8(name)});
      big.push_back({{"code", c.code}, {"name", WideToUtf8(c.name)}, {"subs", subs}});
    }
    for (auto& p : provinces) {
      json cities = json::array();
      for (auto& c : p.children) {
        json subs = json::array();
        for (auto& s : c.children) subs.push_back({s.code, WideToUtf8(s.name)});
        cities.push_back({{"code", c.code}, {"name", WideToUtf8(c.name)}, {"subs", subs}});
      }
      prov.push_back({{"code", p.code}, {"name", WideToUtf8(p.name)}, {"cities", cities}});
    }
    out.files.push_back({prefix + "data.s1", WriteT27(classes, provinces, enc), "classes (rules/classes.tsv) and divisions"});
    out.dump[prefix + "data.s1"] = {{"classes", big}, {"provinces", prov}};
  }

  // Sheets and extents of each division, from the district records.
  std::map<uint32_t, std::set<uint32_t>> sheetsOf;
  std::map<uint32_t, Rect> boxOf;
  for (size_t sheet = 0; sheet < plan.districts.size(); ++sheet)
    for (auto& d : plan.districts[sheet]) {
      // The sheet's index in plan.districts serves as its id in data.c1. The set keeps a sheet
      // once even if a division has several records on it.
      sheetsOf[d.code].insert(static_cast<uint32_t>(sheet));
      // Looked up once: the map's [] on the left may run before the count
      // on the right and grow the box from a zero rectangle.
      auto box = boxOf.find(d.code);
      if (box == boxOf.end())
        boxOf.emplace(d.code, d.rect);
      else
        box->second = Union(box->second, d.rect);
    }
  // A sub-city's centre: the place node of its name, else the middle of
  // its rings' box; a city's and the province's: the middle of their
  // sub-cities' boxes.
  std::map<uint32_t, Point> centre;
  // Adds half the width to the lower bound instead of halving a sum, so two large coordinates are
  // never added together.
  auto middle = [](const Rect& r) { return Point{r.minX + (r.maxX - r.minX) / 2, r.minY + (r.maxY - r.minY) / 2}; };
  for (auto& p : provinces) {
    // The flags tell whether a box holds anything yet. Joining with an untouched Rect would pull
    // in a corner that belongs to no division.
    bool provinceBox = false;
    Rect pbox;
    for (auto& c : p.children) {
      bool cityBox = false;
      Rect cbox;
      for (auto& s : c.children) {
        auto box = boxOf.find(s.code);
        // A sub-city without district records gets no centre, even if a place node bears its name,
        // and adds nothing to its city's box.
        if (box == boxOf.end()) continue;
        cbox = cityBox ? Union(cbox, box->second) : box->second;
        cityBox = true;
        centre[s.code] = middle(box->second);
        // The first POI of layer 11 with exactly this name wins. City and province centres still
        // come from the boxes, not from these nodes.
        for (auto& poi : model.pois)
          if (poi.layer == 11 && poi.name == s.name) {
            centre[s.code] = poi.pos;
            break;
          }
      }
      // A city none of whose sub-cities has a box gets no centre and does not count towards the
      // province.
      if (!cityBox) continue;
      centre[c.code] = middle(cbox);
      pbox = provinceBox ? Union(pbox, cbox) : cbox;
      provinceBox = true;
      // A city touches all sheets of its sub-cities, added to those of its own district records.
      for (auto& s : c.children) sheetsOf[c.code].insert(sheetsOf[s.code].begin(), sheetsOf[s.code].end());
    }
    if (provinceBox) centre[p.code] = middle(pbox);
  }
  {
    ByteWriter w;
    json centres = json::array();
    // Records come out in ascending code, not in tree order, and divisions without a centre are
    // absent.
    for (auto& [code, pt] : centre) {
      w.U32(code, "centre code");
      w.I32(pt.x);
      w.I32(pt.y);
      centres.push_back({code, pt.x, pt.y});
    }
    out.files.push_back({prefix + "data.a1", Vec(w), "centres of the province, cities and sub-cities"});
    out.dump[prefix + "data.a1"] = {{"centres", centres}};
  }
  {
    ByteWriter w;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> areas;
    for (auto& p : provinces)
      for (auto& c : p.children) {
        // Looking up a code without sheets creates an empty set, so such a division is still
        // listed, with count 0.
        std::vector<uint32_t> ids(sheetsOf[c.code].begin(), sheetsOf[c.code].end());
        areas.emplace_back(c.code, ids);
        for (auto& s : c.children)
          areas.emplace_back(s.code, std::vector<uint32_t>(sheetsOf[s.code].begin(), sheetsOf[s.code].end()));
      }
    w.U32(areas.size(), "area count");
    // The lists follow a 4-byte count and 12 bytes per area. With two areas of 3 and 1 sheets the
    // offsets are 28 and 40.
    size_t at = 4 + 12 * areas.size();
    json dump = json::array();
    for (auto& [code, ids] : areas) {
      w.U32(code, "area code");
      w.U32(ids.size(), "breadth count");
      w.U32(at, "breadth list");
      at += 4 * ids.size();
      dump.push_back({code, ids});
    }
    for (auto& a : areas)
      for (uint32_t id : a.second) w.U32(id, "breadth id");
    out.files.push_back({prefix + "data.c1", Vec(w), "sheets each city and sub-city touches"});
    out.dump[prefix + "data.c1"] = {{"areas", dump}};
  }

  // The class alias file.
  {
    std::string text;
    json lines = json::array();
    for (auto& f : Tsv(rules.dir + "/aliases.tsv", 2)) {
      // Each side is encoded by itself into code page 936, and each line ends in CRLF. The dump
      // keeps the UTF-8 text of the rules file.
      text += enc.Encode(Utf8ToWide(f[0]), "alias") + "=" + enc.Encode(Utf8ToWide(f[1]), "alias class") + "\r\n";
      lines.push_back({f[0], f[1]});
    }
    out.files.push_back({prefix + "Action2Class.txt", std::vector<uint8_t>(text.begin(), text.end()),
                         "class aliases (rules/aliases.tsv)"});
    out.dump[prefix + "Action2Class.txt"] = {{"lines", lines}};
  }
}

// The indexes of one data.p4 and its names into `prefix`.
void PoiTables(const PoiFile& poiFile, const NameTable& poiNames, const Rules& rules, BuildLog& log,
               const std::string& prefix, SearchTables& out) {
  std::vector<PoiRef> pois;
  std::vector<ListRange> lists;
  CollectPois(poiFile, poiNames, pois, lists);
  // t19: per telephone area its numbers in blocks of at most 32 entries
  // (never splitting one number); the blocks' bounds cover every number
  // from 0 to 2^32 − 1, so a lookup always finds its block.
  {
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> byArea;  // area → (number, id)
    // Number 0 means no phone and is left out, so each indexed number is at least 1.
    for (auto& p : pois)
      if (p.phone != 0) byArea[p.telArea].emplace_back(p.phone, p.id);
    ByteWriter w;
    w.U32(byArea.size(), "phone area count");
    std::vector<size_t> areaFields;
    for (auto& [area, entries] : byArea) {
      w.U32(area, "telephone area");
      areaFields.push_back(w.ReserveU32());
    }
    json dump = json::array();
    size_t a = 0;
    for (auto& [area, entries] : byArea) {
      // Sorting by number, then id, brings equal numbers together, which the block split and the
      // bounds below rely on.
      std::sort(entries.begin(), entries.end());
      std::vector<std::pair<size_t, size_t>> blocks;  // [first, end) of entries
      for (size_t i = 0; i < entries.size();) {
        // A block grows to 32 entries and then on while the number repeats: if entries 31 to 34
        // share one number, the first block ends at 35. The size test comes first, so entries[end
        // - 1] is not read for an empty block.
        size_t end = i;
        while (end < entries.size() && (end - i < 32 || entries[end].first == entries[end - 1].first)) ++end;
        blocks.emplace_back(i, end);
        i = end;
      }
      const size_t areaAt = w.Size();
      w.PatchU32(areaFields[a++], areaAt, "phone area offset");
      w.U32(blocks.size(), "phone block count");
      std::vector<size_t> relFields;
      json jb = json::array();
      for (size_t b = 0; b < blocks.size(); ++b) {
        const uint32_t low = b == 0 ? 0 : entries[blocks[b].first].first;
        // A block ends one below the first number of the next: if that is 5000, the bounds are
        // 4999 and 5000. As equal numbers are never split, the next first number is larger than
        // each number in this block.
        const uint32_t high = b + 1 == blocks.size() ? 0xFFFFFFFFu : entries[blocks[b + 1].first].first - 1;
        w.U32(low, "phone block low");
        w.U32(high, "phone block high");
        relFields.push_back(w.ReserveU32());
        json je = json::array();
        for (size_t e = blocks[b].first; e < blocks[b].second; ++e) je.push_back({entries[e].first, entries[e].second});
        jb.push_back({{"low", low}, {"high", high}, {"entries", je}});
      }
      // The entries' offset is relative to the area's block list plus the
      // block's index × 12.
      for (size_t b = 0; b < blocks.size(); ++b) {
        // With two blocks, the first entry list starts 28 bytes after areaAt and stores 28. With
        // 32 entries it takes 260 bytes, so the second starts at 288 and stores 288 − 12 = 276.
        w.PatchU32(relFields[b], w.Size() - areaAt - 12 * b, "phone block offset");
        w.U32(blocks[b].second - blocks[b].first, "phone entry count");
        for (size_t e = blocks[b].first; e < blocks[b].second; ++e) {
          w.U32(entries[e].first, "phone number");
          w.U32(entries[e].second, "phone POI id");
        }
      }
      dump.push_back({{"area", area}, {"offset", areaAt}, {"blocks", jb}});
    }
    out.files.push_back({prefix + "data.p1", Vec(w), "phone index"});
    out.dump[prefix + "data.p1"] = {{"areas", dump}};
  }

  // t21: characters of the names.
  {
    // The set lists a POI once per character, even if the name repeats it, and keeps the ids
    // ascending.
    std::map<uint16_t, std::set<uint32_t>> byChar;
    for (auto& p : pois)
      for (uint16_t u : Utf16Units(p.name))
        if (u != u' ') byChar[u].insert(p.id);
    ByteWriter w;
    w.U32(byChar.size(), "character count");
    // A character record is 2 + 4 + 4 bytes, so with three characters the first id list starts at
    // 34.
    size_t at = 4 + 10 * byChar.size();
    json dump = json::array();
    for (auto& [ch, ids] : byChar) {
      w.U16(ch, "character");
      w.U32(ids.size(), "character entries");
      w.U32(at, "character list");
      dump.push_back({ch, ids.size(), at, std::vector<uint32_t>(ids.begin(), ids.end())});
      at += 4 * ids.size();
    }
    for (auto& [ch, ids] : byChar)
      for (uint32_t id : ids) w.U32(id, "POI id");
    out.files.push_back({prefix + "data.p3", Vec(w), "characters of the POI names"});
    out.dump[prefix + "data.p3"] = {{"chars", dump}};
  }

  // t40: words of two characters or more.
  {
    std::map<std::vector<uint16_t>, std::set<uint32_t>> words;
    for (auto& p : pois) {
      // Names with a reading (the Chinese fixture) bring their words.
      auto reading = rules.readings.find(p.name);
      if (reading != rules.readings.end()) {
        for (auto& word : reading->second.words) {
          const std::vector<uint16_t> units = Utf16Units(word);
          // A reading's words are taken as they are, without the split into runs; single-unit
          // words are dropped here too.
          if (units.size() >= 2) words[units].insert(p.id);
        }
        continue;
      }
      const std::vector<uint16_t> units = Utf16Units(p.name);
      std::vector<uint16_t> run;
      // Ends the current run and keeps it if it has two units or more: "Café 12 A" gives "Café"
      // and "12". Case is not folded, so "Bar" and "bar" are separate words.
      auto flush = [&] {
        if (run.size() >= 2) words[run].insert(p.id);
        run.clear();
      };
      for (uint16_t u : units) {
        const bool word = IsWordUnit(u);
        if (word)
          run.push_back(u);
        else
          flush();
      }
      // A name that ends in a letter or digit has no separator to close its last run.
      flush();
    }
    size_t longest = 2;
    for (auto& [w, ids] : words) longest = std::max(longest, w.size());
    // All records share the size the longest word needs. The first character stands in the group,
    // so with a longest word of 5 units a record has 4 units and two u32 fields, 16 bytes.
    const size_t s = 8 + 2 * (longest - 1);
    if (s > 0xFFFF) throw BuildError("data.r3: a word too long for a record");
    // The groups point at entries of `words`, which must not change from here on. Walking the
    // sorted map gives each group its words in sorted order.
    std::map<uint16_t, std::vector<const std::pair<const std::vector<uint16_t>, std::set<uint32_t>>*>> groups;
    for (auto& entry : words) groups[entry.first[0]].push_back(&entry);
    ByteWriter w;
    w.U32(12 * groups.size(), "group list length");
    // Two running offsets: `records` steps over the word records group by group, `lists` over the
    // id lists behind them. The three loops must visit groups and words in the same order.
    size_t records = 4 + 12 * groups.size();
    size_t lists = records + s * words.size();
    json dump = json::array();
    for (auto& [ch, members] : groups) {
      w.U16(ch, "group character");
      w.U16(s, "word record size");
      w.U32(records, "word records");
      w.U32(members.size(), "word count");
      json ws = json::array();
      for (auto* m : members) ws.push_back({WideToUtf8(std::wstring(m->first.begin(), m->first.end())),
                                            std::vector<uint32_t>(m->second.begin(), m->second.end())});
      dump.push_back({{"char", ch}, {"size", s}, {"offset", records}, {"count", members.size()}, {"words", ws}});
      records += s * members.size();
    }
    for (auto& [ch, members] : groups)
      for (auto* m : members) {
        // Starts at the second unit and pads shorter words with zeros up to the common length.
        for (size_t k = 1; k < longest; ++k) w.U16(k < m->first.size() ? m->first[k] : 0, "word character");
        w.U32(m->second.size(), "word POI count");
        w.U32(lists, "word POI list");
        lists += 4 * m->second.size();
      }
    for (auto& [ch, members] : groups)
      for (auto* m : members)
        for (uint32_t id : m->second) w.U32(id, "POI id");
    out.files.push_back({prefix + "data.r3", Vec(w), "words of the POI names"});
    out.dump[prefix + "data.r3"] = {{"record", s}, {"groups", dump}};
  }

  // t23: letter pairs of the initials.
  {
    // One list for each ordered pair of letters, 26 × 26, with AA at 0 and ZZ at 675.
    std::vector<std::vector<std::pair<uint32_t, uint16_t>>> pairs(676);
    for (auto& p : pois) {
      if (p.name.empty()) continue;
      const std::string initials = rules.Initials(p.name);
      if (initials.size() > 64)
        log.Add("data.p5: initials of POI " + std::to_string(p.id) + " indexed up to position 63 (" +
                std::to_string(initials.size()) + " letters)");
      // The position must fit into six bits, so pairs start at position 63 at the latest. A name
      // of 64 initials is still covered in full, and the log entry appears only from 65.
      for (size_t i = 0; i + 1 < initials.size() && i + 1 <= 63; ++i) {
        // Needs initials from A to Z only, as another character would give an index outside the
        // pair's place in the table.
        const int k = (initials[i] - 'A') * 26 + (initials[i + 1] - 'A');
        const uint32_t next = i + 2 < initials.size() ? static_cast<uint32_t>(initials[i + 2] - 'A') : 31;
        // The low six bits hold the position, the bits above them the next letter. "CAB" gives
        // pair CA (52) the word 1 | 1 << 6 = 65, and pair AB (1) the word 2 | 31 << 6 = 1986.
        pairs[k].emplace_back(p.id, static_cast<uint16_t>((i + 1) | next << 6));
      }
    }
    ByteWriter w;
    // The head is 12 bytes; each pair table is a 4-byte count and 676 records of 10 bytes, 6764 in
    // all. The data therefore begins at 13540.
    const uint32_t first = 12, second = first + 6764;
    w.I16(0, "pair head");
    w.U32(first, "first pair list");
    w.I16(0, "pair head");
    w.U32(second, "second pair list");
    std::vector<uint32_t> idAt(676), wordAt(676);
    uint32_t at = second + 6764;
    for (int k = 0; k < 676; ++k) {
      // Orders by POI, then by position within the name. Ids and words are written from the same
      // sorted list, so entry n of one belongs to entry n of the other.
      std::sort(pairs[k].begin(), pairs[k].end(), [](auto& a, auto& b) {
        return a.first != b.first ? a.first < b.first : (a.second & 0x3F) < (b.second & 0x3F);
      });
      // A pair's ids are followed directly by its words, then comes the next pair. Empty pairs
      // store offset 0 and take no space.
      idAt[k] = pairs[k].empty() ? 0 : at;
      at += 4 * static_cast<uint32_t>(pairs[k].size());
      wordAt[k] = pairs[k].empty() ? 0 : at;
      at += 2 * static_cast<uint32_t>(pairs[k].size());
    }
    w.U32(676, "pair count");
    for (int k = 0; k < 676; ++k) {
      w.I16(k, "pair");
      w.U32(pairs[k].size(), "pair entries");
      w.U32(idAt[k], "pair ids");
    }
    w.U32(676, "pair count");
    for (int k = 0; k < 676; ++k) {
      w.I16(k, "pair");
      w.U32(pairs[k].size(), "pair entries");
      w.U32(wordAt[k], "pair words");
    }
    json dump = json::array();
    for (int k = 0; k < 676; ++k) {
      if (pairs[k].empty()) continue;
      std::vector<uint32_t> ids;
      std::vector<uint16_t> ws;
      for (auto& [id, word] : pairs[k]) {
        w.U32(id, "POI id");
        ids.push_back(id);
      }
      for (auto& [id, word] : pairs[k]) {
        w.U16(word, "match word");
        ws.push_back(word);
      }
      dump.push_back({{"pair", std::string{static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26)}},
                      {"index", k},
                      {"ids", ids},
                      {"words", ws},
                      {"id_offset", idAt[k]},
                      {"word_offset", wordAt[k]}});
    }
    out.files.push_back({prefix + "data.p5", Vec(w), "letter pairs of the POI initials"});
    out.dump[prefix + "data.p5"] = {{"pairs", dump}};
  }

  // t24: each class's record ranges, one per sheet, classes in code order.
  {
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> ranges;
    for (auto& l : lists) ranges[l.layer].push_back({l.start, l.end});
    std::vector<int> codes;
    // Each layer in the range gets a record even without POIs, with a range count of 0. Lists
    // whose code is not among these are not written.
    for (int code = rules.poiFirstLayer; code <= rules.poiLastLayer; ++code) codes.push_back(code);
    for (int code : {253, 254, 255}) codes.push_back(code);
    const int count = static_cast<int>(codes.size());
    ByteWriter w;
    w.U32(count, "class count");
    // A class record is 2 + 2 + 4 bytes and a range 8 bytes, so the ranges start at 4 + 8 × count.
    uint32_t at = 4 + 8 * static_cast<uint32_t>(count);
    json dump = json::array();
    for (int code : codes) {
      auto& r = ranges[static_cast<uint32_t>(code)];
      std::sort(r.begin(), r.end());
      w.U16(code, "class code");
      w.U16(r.size(), "class ranges");
      w.U32(at, "class range offset");
      dump.push_back({code, r.size(), at, r});
      at += 8 * static_cast<uint32_t>(r.size());
    }
    for (int code : codes)
      for (auto& [start, end] : ranges[static_cast<uint32_t>(code)]) {
        w.U32(start, "range start");
        w.U32(end, "range end");
      }
    out.files.push_back({prefix + "data.p6", Vec(w), "record ranges of the POI classes"});
    out.dump[prefix + "data.p6"] = {{"classes", dump}};
  }

}

}  // namespace

// The profile "li" puts all tables into the root folder from the plan's single POI file. Any other
// profile shares one set of division tables and gets separate POI indexes for each set.
SearchTables WriteSearchTables(const DataSetPlan& plan, const Model& model, const Rules& rules, Cp936Encoder& enc,
                               BuildLog& log) {
  SearchTables out;
  if (plan.profile == "li") {
    DivisionTables(plan, model, rules, enc, "", out);
    PoiTables(plan.poiFile, plan.poiNames, rules, log, "", out);
    return out;
  }
  // Base-map layout: the divisions in basemap/ with the record schema, the
  // indexes of each set in its folder.
  DivisionTables(plan, model, rules, enc, "basemap/", out);
  out.files.push_back({"basemap/data.ad", WriteDataAd(plan.recordSchema), "record schema of the search tables (rules/schema.json)"});
  out.dump["basemap/data.ad"] = RecordSchemaJson(plan.recordSchema);
  // Ids are offsets within one set's data.p4, so the sets cannot share an index.
  for (auto& set : plan.sets) PoiTables(set.poiFile, set.poiNames, rules, log, set.folder + "/", out);
  return out;
}

}  // namespace mapmaker

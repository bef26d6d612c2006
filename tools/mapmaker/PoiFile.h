// data.p4: the points of interest of a data set, read by the display-block
// loader (through the POI locator, layer 93 of data.a11) and by the search
// (table 22) from the same bytes.  Little-endian throughout:
//
//   0    u32 C, the grid record count
//   4    u8 POI layer count, u8 first POI layer, u32 longest name (UTF-16
//        units), u32 0, u32 longest address
//   18   C × {u32 sheet id, u32 section offset (0: none), i32 base x, i32 base y}
//   section  u16 K, K × {u16 layer, u32 list offset}, then the K lists
//   list     u32 P, u32 S, S bytes of P records
//
// Sections follow the grid records in order, and each section's lists lie
// between it and the next section.  A POI's id is the file offset of its
// record.  The record (flags word of 1-bit selectors, most significant
// first; the optional parts only when their bit is set):
//
//   u16 flags: 0x8000 data level (bits 12-14) present; 0x0400 display
//       position absolute; 0x0200 display position present; 0x0100 record
//       value present; 0x0040 phone; 0x0008 32-bit segment in place of the
//       road index; 0x0004 address; 0x0002 child list; 0x0001 absolute position
//   u32 telephone area << 22 | area code
//   u16 grid record index
//   [u32 record value]
//   u16 road index (0xFFFF: none) or [u32 segment]
//   u16 class code, u32 name offset, u32 initials offset (data.p2; 0xFFFFFFFF: none)
//   [u8 n, n UTF-16 units of address]
//   u16 dx, u16 dy from the base point, or [i32 x, i32 y]
//   [u32 phone]
//   [u16 m, m × u32 child record offsets]
//   [u16 dx, u16 dy display position, or i32 x, i32 y when absolute]
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Model.h"

namespace mapmaker {

using Bytes = std::vector<uint8_t>;

// The fields of one POI record.
struct PoiRecord {
  int level = -1;            // data level 0..7, -1 none
  uint32_t telArea = 0;      // 10 bits
  uint32_t areaCode = 0;     // 22 bits
  uint16_t gridIndex = 0;    // record number of its grid record
  int64_t value = -1;        // record value, -1 none
  bool wideSegment = false;  // a u32 segment in place of the road index
  uint32_t road = 0xFFFF;    // road index, or the segment when wideSegment
  uint16_t classCode = 0;
  uint32_t nameOffset = 0xFFFFFFFF;
  uint32_t initialsOffset = 0xFFFFFFFF;
  size_t nameLength = 0;           // UTF-16 units of the name (the header's longest name)
  std::wstring address;            // empty: none
  bool absolute = false;           // position as i32 pair
  Point pos;                       // absolute coordinates; relative ones are stored from the base
  int64_t phone = -1;              // -1 none
  std::vector<uint32_t> children;  // written when hasChildren
  bool hasChildren = false;
  bool hasDisplay = false;
  bool displayAbsolute = false;
  Point display;
  // Children named before the layout: the writer puts the ids of the
  // records whose `key` is listed into `children` (and sets hasChildren).
  int64_t key = -1;
  std::vector<int64_t> childKeys;
};

// The record's bytes; `base` is its grid record's base point.  Fails the
// build when a relative position lies outside 0..65535 of the base.
Bytes WritePoiRecord(const PoiRecord& r, Point base);

// The initial a Latin letter gives: A-Z and a-z themselves upper-cased, a
// letter of Latin-1 or Latin Extended-A its base letter (Ä → A, é → E,
// ß → S, Æ → A, Ł → L), as the user types it on the letter keys; 0 for any
// other character.
char LatinInitial(wchar_t c);

// The initials of a name: a Latin letter that starts a run of letters
// gives its initial (LatinInitial), so "Öko Hof" gives "OH" and "Mühle"
// "M"; a parenthesised part and every other character give nothing.
std::string PoiInitials(const std::wstring& name);
// The same with Chinese characters (U+4E00..U+9FFF outside parentheses):
// a word of `words` starting at a character gives its listed letters (the
// longest such word wins), else the character gives the first letter of its
// reading in `hanzi`, upper-cased; a character without a reading gives
// nothing.  So "银行(Mini)店B" gives "YHDB" with 银行 → YH listed.
std::string PoiInitials(const std::wstring& name, const std::map<wchar_t, char>& hanzi,
                        const std::map<std::wstring, std::string>& words);

// One grid record's share of the file.
struct PoiSheet {
  uint32_t sheet = 0;
  Point base;                                    // the sheet's minimum corner
  std::map<int, std::vector<PoiRecord>> layers;  // layer → records (grid index filled by the writer)
};

// The bytes of one record at a sheet's base point; WritePoiRecord unless a
// layout of its own is asked for (the first search layout, profile v23).
using PoiRecordWriter = std::function<Bytes(const PoiRecord&, Point base)>;

struct PoiFile {
  Bytes bytes;
  std::map<uint32_t, uint32_t> sectionOf;  // sheet → section offset (absent: none)
  nlohmann::json dump;
  // What it was laid out from, so that it can be laid out again once the
  // road network gives the records their road index (same sizes, same ids).
  std::vector<PoiSheet> sheets;
  int firstLayer = 0, layerCount = 0;
  PoiRecordWriter writer;
};


// Lays out data.p4 over `sheets` (grid records in this order).  Fails the
// build when a child key names no record of the file.
PoiFile WritePoiFile(std::vector<PoiSheet> sheets, int firstLayer, int layerCount,
                     const PoiRecordWriter& writer = nullptr);

}  // namespace mapmaker

/*
 * FtdTestContainer.h — small FTD containers written by the tests: a
 * generic assembler (header fields, tables in directory order) and an
 * English word dictionary made from a word list, in the layout the engine
 * reads (pair buckets, bit-packed records).
 */
#ifndef GUI_FTCORE_TESTS_FTDTESTCONTAINER_H
#define GUI_FTCORE_TESTS_FTDTESTCONTAINER_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ftdtest {

// The count, x and y are written to the directory as given and are not derived from data, so a
// test can make them disagree with the bytes.
struct Table {
  uint32_t type, format;
  std::vector<uint8_t> data;
  uint32_t count, x = 0, y = 0;
};

/* A container in 4-byte-aligned storage; bytes() may be edited freely. */
struct Container {
  // Storage is in 32-bit words because the engine refuses a buffer that isn't 4-byte aligned,
  // which a plain byte vector would not promise by type.
  std::vector<uint32_t> words;
  uint32_t size = 0;
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  const void* data() const { return words.data(); }
  void put32(uint32_t at, uint32_t v) { std::memcpy(bytes() + at, &v, 4); }
  uint32_t get32(uint32_t at) { uint32_t v; std::memcpy(&v, bytes() + at, 4); return v; }
  /* Offset of directory entry i's field (0 type … 24 parameter y). */
  static uint32_t entry(uint32_t i, uint32_t field) { return 68 + 28 * i + field; }
  // Rounds up to whole words and adds a spare one, while size keeps the exact byte count: 10 bytes
  // get 4 words. A test can thus change size without touching the storage.
  void resize(uint32_t n) {
    words.resize((n + 3) / 4 + 1);
    size = n;
  }
};

struct Header {
  uint32_t kind = 25, type = 1, major = 2, minor = 6, build = 17;
};

// Lays out a 68-byte header, one 28-byte entry per table and then the table data in the same
// order. Nothing is validated, so wrong headers and tables come out as given.
inline Container Assemble(const Header& h, const std::vector<Table>& tables) {
  uint32_t at = 68 + 28 * uint32_t(tables.size());
  std::vector<uint8_t> out(at, 0);
  std::memcpy(out.data(), "FTD", 4);
  // The data pointer is fetched on each call, because appending tables may move the buffer.
  auto put = [&](uint32_t off, uint32_t v) { std::memcpy(out.data() + off, &v, 4); };
  put(8, h.kind);
  put(12, h.type);
  put(16, h.major);
  put(20, h.minor);
  put(24, h.build);
  put(32, uint32_t(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    std::vector<uint8_t> d = tables[i].data;
    // Padding keeps the next table's offset a multiple of 4. An 18-byte stream becomes 20 bytes,
    // and the padded size is what the entry records.
    d.resize((d.size() + 3) & ~size_t(3));
    uint32_t e = 68 + 28 * uint32_t(i);
    put(e, tables[i].type);
    put(e + 4, tables[i].format);
    // The current end of the buffer is where this table will start, so the entry must be written
    // before the data is appended.
    put(e + 8, uint32_t(out.size()));
    put(e + 12, uint32_t(d.size()));
    put(e + 16, tables[i].count);
    put(e + 20, tables[i].x);
    put(e + 24, tables[i].y);
    out.insert(out.end(), d.begin(), d.end());
  }
  // The total size goes in last, once all tables have been appended.
  put(4, uint32_t(out.size()));
  Container c;
  c.resize(uint32_t(out.size()));
  std::memcpy(c.bytes(), out.data(), out.size());
  return c;
}

// The terminator is part of the table, which is why alphabet counts are the number of letters plus
// one.
inline std::vector<uint8_t> Utf16z(const std::u16string& s) {
  std::vector<uint8_t> d;
  for (char16_t ch : s) {
    d.push_back(uint8_t(ch));
    d.push_back(uint8_t(ch >> 8));
  }
  d.push_back(0);
  d.push_back(0);
  return d;
}

inline std::vector<uint8_t> U16s(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> d;
  for (uint16_t x : v) {
    d.push_back(uint8_t(x));
    d.push_back(uint8_t(x >> 8));
  }
  return d;
}

inline std::vector<uint8_t> U32s(const std::vector<uint32_t>& v) {
  std::vector<uint8_t> d;
  for (uint32_t x : v)
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(x >> (8 * i)));
  return d;
}

// Writes 32 bytes per key: the key code, then 15 letter places padded with zeros, the layout
// ImeKeyMapBuildFromTable reads. Letters past the fifteenth are dropped.
inline std::vector<uint8_t> KeyMapRecords(const std::vector<std::pair<char, std::string>>& keys) {
  std::vector<uint8_t> d;
  for (auto& k : keys) {
    std::vector<uint16_t> rec(16, 0);
    rec[0] = uint16_t(k.first);
    for (size_t i = 0; i < k.second.size() && i < 15; ++i) rec[1 + i] = uint16_t(k.second[i]);
    auto b = U16s(rec);
    d.insert(d.end(), b.begin(), b.end());
  }
  return d;
}

// A letter's position here is its number in the stream and the pair index. kUpper must keep the
// same length and order.
const std::u16string kLower = u"abcdefghijklmnopqrstuvwxyz'-.&/";
const std::u16string kUpper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ'-.&/";

/* The tables of an English dictionary over kLower holding words (lower
 * case, letters of kLower) with their frequencies; stream order is bucket
 * order, then the given order within a bucket. */
inline std::vector<Table> EnglishTables(const std::vector<std::pair<std::string, uint32_t>>& words,
                                        bool digitMap = true) {
  const uint32_t letters = uint32_t(kLower.size()), bits = 5;
  std::vector<std::vector<std::pair<std::string, uint32_t>>> buckets(letters * letters);
  auto num = [&](char ch) { return uint32_t(kLower.find(char16_t(ch))); };
  // The first two letters choose the bucket: "go" is 6 * 31 + 14 = 200. A one-letter word uses 0
  // for its second letter, so "a" shares bucket 0 with words starting "aa". Words must not be
  // empty.
  for (auto& w : words) buckets[num(w.first[0]) * letters + (w.first.size() > 1 ? num(w.first[1]) : 0)].push_back(w);
  std::vector<uint8_t> stream;
  uint64_t bit = 0;
  // Appends the low bits of v, lowest first, and adds a byte whenever the stream is full. Bits
  // above the width are dropped, so frequencies must stay below 2048 and lengths below 32.
  auto put = [&](uint32_t v, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i, ++bit) {
      if (stream.size() * 8 <= bit) stream.push_back(0);
      if ((v >> i) & 1) stream[bit >> 3] |= uint8_t(1 << (bit & 7));
    }
  };
  std::vector<uint32_t> index;
  for (auto& b : buckets) {
    // An empty bucket gets the same position as the bucket after it, so a bucket's end is always
    // the next position.
    index.push_back(uint32_t(bit));
    for (auto& w : b) {
      put(uint32_t(w.first.size()), 5);
      put(w.second, 11);
      // The first two letters are not stored, because the bucket already gives them.
      for (size_t i = 2; i < w.first.size(); ++i) put(num(w.first[i]), bits);
    }
  }
  // The closing position gives the last bucket its end, making 962 positions for 961 buckets.
  index.push_back(uint32_t(bit));
  if (stream.empty()) stream.push_back(0);
  std::vector<Table> t = {
      {0x0001, 6, Utf16z(kLower), letters + 1},
      {0x0001, 7, Utf16z(kUpper), letters + 1},
  };
  // Leaving the digit map out moves the stream and the pair index down one directory place, which
  // matters to tests that address entries by number.
  if (digitMap)
    t.push_back({0x0002, 6,
                 KeyMapRecords({{'2', "abc"}, {'3', "def"}, {'4', "ghi"}, {'5', "jkl"}, {'6', "mno"},
                                {'7', "pqrs"}, {'8', "tuv"}, {'9', "wxyz"}}),
                 8});
  // The count of this table is in bits, not bytes or words; the number of words goes in y.
  t.push_back({0x2002, 0, stream, uint32_t(bit), 0, uint32_t(words.size())});
  t.push_back({0x2004, 0, U32s(index), uint32_t(index.size())});
  return t;
}

inline Container English(const std::vector<std::pair<std::string, uint32_t>>& words, Header h = Header()) {
  return Assemble(h, EnglishTables(words));
}

/* A Chinese dictionary of three entries with spelling, strokes, phrases and letter buckets. */
inline std::vector<Table> ChineseTables() {
  // Each syllable takes 20 bytes: its letters as 16-bit units from byte 0, and the letter count at
  // byte 16.
  std::vector<uint8_t> syllables(2 * 20, 0);
  syllables[0] = 'y', syllables[2] = 'i', syllables[16] = 2;
  syllables[20] = 'q', syllables[22] = 'i', syllables[36] = 2;
  // Values are entry numbers counted from 1, with 0 for a code point that has no entry. U+4E03 is
  // 7 past the base U+4E00, so place 7 holds 3.
  std::vector<uint16_t> codeIndex(8, 0);
  codeIndex[0] = 1, codeIndex[1] = 2, codeIndex[7] = 3;  // U+4E00, U+4E01, U+4E03
  std::vector<uint16_t> letterBuckets(27, 0);
  for (int i = 16; i < 27; ++i) letterBuckets[i] = 1;  // phrase group 0 under 'q'..: ends at 1
  // 0x1004 and 0x1006 run in parallel: the first two characters use syllable 0, "yi", and the
  // third uses syllable 1, "qi".
  return {
      {0x0001, 1, Utf16z(u"abcdefghijklmnopqrstuvwxyz"), 27},
      {0x0001, 2, Utf16z(u"\u4e00\u4e28\u4e3f\u4e36\u4e5b"), 6},
      {0x0002, 1, KeyMapRecords({{'2', "abc"}, {'3', "def"}, {'9', "wxyz"}}), 3, 1},
      {0x1002, 1, syllables, 2},
      {0x1004, 0, U16s({0x4e00, 0x4e01, 0x4e03}), 3},
      {0x1005, 0, U16s(codeIndex), 8, 1, 0x4e00},
      {0x1006, 1, U16s({0, 0, 1}), 3},
      {0x1007, 0, U32s({1, 0x80000000u, 0x29}), 3},
      {0x1008, 0, U32s({0x12345, 0}), 1},
      {0x100c, 0, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 2},
      {0x100d, 0, U16s({uint16_t(2 | 100 << 4), 2}), 0},
      {0x1017, 0, U16s({0}), 1},
      {0x1018, 0, U16s(letterBuckets), 27},
  };
}

}  // namespace ftdtest

#endif  // GUI_FTCORE_TESTS_FTDTESTCONTAINER_H

/*
 * ImeKeyMap.cpp — building, reading and looking up an instance's key map.
 *
 * A key map says which letters a key stands for: the dictionary's digit-key
 * map (2 stands for a, b, c) or the facade's keyboard-neighbour map.  The
 * installed form indexes a 256-unit pool of NUL-terminated letter strings by
 * key code; position 0 means "no mapping", so the first string sits at 1.
 */
#include <cstring>

#include "ftcore/ImeContext.h"

// Each string starts with the key's own letter, and its position in the table is that letter's
// offset from 'a', so the order of the strings matters. The record arrays start zeroed, and that
// ends each letter list.
ImeKeyMap ImeNeighbourKeyMap(uint32_t first) {
  static const char* const kNeighbours[] = {"as",  "bvn", "cxv", "dsf", "ewr", "fdg", "gfh", "hgj", "iuo",
                                            "jhk", "kjl", "lk",  "mn",  "nbm", "oip", "po",  "qw",  "ret",
                                            "sad", "try", "uyi", "vcb", "wqe", "xzc", "ytu", "zx"};
  ImeKeyMap m{};
  m.first = first;
  m.second = 6;
  m.count = 26;
  for (int i = 0; i < 26; ++i) {
    m.records[i].key = uint16_t('a' + i);
    for (int j = 0; kNeighbours[i][j]; ++j) m.records[i].letters[j] = uint16_t(kNeighbours[i][j]);
  }
  return m;
}

static bool InAlphabet(uint16_t c, const uint16_t* alphabet, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (alphabet[i] == c) return true;
  return false;
}

// Packs the letter strings one after another into the pool and enters each start in slots. The map
// is cleared before anything is checked, so a failed build also drops whatever map was there.
bool ImeKeyMapBuild(ImeInstalledKeyMap* map, uint32_t first, uint32_t second, const ImeKeyMapRecord* records,
                    uint32_t count, const uint16_t* alphabet, uint32_t alphabetLength) {
  std::memset(map, 0, sizeof *map);
  map->first = first;
  map->second = second;
  uint32_t p = 1;
  bool ok = count >= 1 && count <= 32;
  for (uint32_t r = 0; ok && r < count; ++r) {
    const ImeKeyMapRecord& rec = records[r];
    // A record with all 15 places filled has no terminator of its own, so the length stops at 15
    // and the pool copy adds one.
    uint32_t len = 0;
    while (len < 15 && rec.letters[len] != 0) ++len;
    // A slot already set means an earlier record used the same key, so duplicate keys are refused
    // here.
    if (rec.key < 1 || rec.key > 127 || len == 0 || map->slots[rec.key] != 0) {
      ok = false;
      break;
    }
    for (uint32_t i = 0; ok && i < len; ++i)
      for (uint32_t j = i + 1; j < len; ++j)
        if (rec.letters[i] == rec.letters[j]) ok = false;
    for (uint32_t i = 0; ok && i < len; ++i)
      if (!InAlphabet(rec.letters[i], alphabet, alphabetLength)) ok = false;
    // The pool can run out before 32 records do. Fifteen records of 15 letters take 16 units each
    // and move p from 1 to 241; a sixteenth would need 257 and is refused. This limit also keeps p
    // within the uint8_t slot.
    if (!ok || p + len + 1 > 256) {
      ok = false;
      break;
    }
    map->slots[rec.key] = uint8_t(p);
    std::memcpy(map->pool + p, rec.letters, len * sizeof(uint16_t));
    map->pool[p + len] = 0;
    p += len + 1;
  }
  // Records before the bad one are already copied, so the whole map is wiped and lookups report no
  // key map instead of a partial one.
  if (!ok) {
    std::memset(map, 0, sizeof *map);
    return false;
  }
  map->installed = 1;
  return true;
}

bool ImeKeyMapBuildFromTable(ImeInstalledKeyMap* map, const ImeTable& table, const uint16_t* alphabet,
                             uint32_t alphabetLength) {
  std::memset(map, 0, sizeof *map);
  // The count must be bounded before the loop below, which fills a local array of 32 records.
  if (table.data == nullptr || table.e.count < 1 || table.e.count > 32 || !FtdFits(table.e.count, 32, table.e.size))
    return false;
  ImeKeyMapRecord records[32];
  for (uint32_t r = 0; r < table.e.count; ++r) {
    const uint8_t* p = table.data + 32 * r;
    records[r].key = FtdU16(p);
    for (int i = 0; i < 15; ++i) records[r].letters[i] = FtdU16(p + 2 + 2 * i);
  }
  return ImeKeyMapBuild(map, table.e.x, table.e.format, records, table.e.count, alphabet, alphabetLength);
}

int ImeKeyMapGet(const ImeInstalledKeyMap* map, ImeKeyMap* out) {
  if (out == nullptr) return IME_ERR_BAD_ARGUMENT;
  if (!map->installed) return IME_ERR_NO_KEY_MAP;
  std::memset(out, 0, sizeof *out);
  out->first = map->first;
  out->second = map->second;
  // Records come out in ascending key code, which may differ from the order they were built in.
  for (uint32_t key = 0; key < 128 && out->count < 32; ++key) {
    if (map->slots[key] == 0) continue;
    ImeKeyMapRecord& rec = out->records[out->count++];
    rec.key = uint16_t(key);
    const uint16_t* s = map->pool + map->slots[key];
    for (int i = 0; i < 15 && s[i] != 0; ++i) rec.letters[i] = s[i];
  }
  return IME_OK;
}

int ImeUnsupported(ImeCommon*) { return IME_ERR_NOT_OFFERED; }


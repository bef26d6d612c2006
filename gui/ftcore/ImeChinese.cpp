/*
 * ImeChinese.cpp — the Chinese instance: opening the character dictionary
 * with its cross-checks, the user container, key maps and the request
 * checks of a query.
 *
 * Opening checks every index a table holds against the table it points
 * into (readings against the syllable table, long stroke sequences against
 * 0x1008, entry numbers against N in phrase records and letter buckets,
 * bucket bounds against their tables), so the searches read in place
 * without further bounds checks.  The key analysis and the searches behind
 * a query live in ImeChineseSearch.cpp and ImeChinesePhrases.cpp.  User
 * words are added to and deleted from the user container here.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ftcore/ImeContext.h"

namespace {

ImeChineseContext* Chinese(ImeCommon* common) { return reinterpret_cast<ImeChineseContext*>(common); }

bool SlotOf(uint32_t type, uint32_t format, ImeTableSlot* slot) {
  switch (type) {
    case 0x0001:
      if (format == 1 || format == 3) *slot = kTabAlphabet;
      else if (format == 2) *slot = kTabStrokeAlphabet;
      else return false;
      return true;
    case 0x0002: *slot = kTabKeyMap; return true;
    case 0x1001: *slot = kTab1001; return true;
    case 0x1002: *slot = kTab1002; return true;
    case 0x1003: *slot = kTab1003; return true;
    case 0x1004: *slot = kTab1004; return true;
    case 0x1005: *slot = kTab1005; return true;
    case 0x1006: *slot = kTab1006; return true;
    case 0x1007: *slot = kTab1007; return true;
    case 0x1008: *slot = kTab1008; return true;
    case 0x1009: *slot = kTab1009; return true;
    case 0x100c: *slot = kTab100c; return true;
    case 0x100d: *slot = kTab100d; return true;
    case 0x100e: *slot = kTab100e; return true;
    case 0x100f: *slot = kTab100f; return true;
    case 0x1015: *slot = kTab1015; return true;
    case 0x1016: *slot = kTab1016; return true;
    case 0x1017: *slot = kTab1017; return true;
    case 0x1018: *slot = kTab1018; return true;
    default: return false;
  }
}

/* Letter buckets: count items of u16, ascending, none beyond the table they bucket. */
bool CheckBuckets(const ImeTable& b, uint32_t bucketed) {
  uint32_t prev = 0;
  for (uint32_t i = 0; i < b.e.count; ++i) {
    uint32_t v = FtdU16(b.data + 2 * i);
    if (v < prev || v > bucketed) return false;
    prev = v;
  }
  return true;
}

/* Phrase groups tile 0x100d; each record's length and entry numbers are in range. */
bool CheckPhrases(const ImeTable& groups, const ImeTable& records, uint32_t n) {
  if (groups.e.count < 1 || !FtdFits(groups.e.count, 6, groups.e.size)) return false;
  uint32_t units = records.e.size / 2;
  uint32_t prev = 0;
  for (uint32_t g = 0; g < groups.e.count; ++g) {
    const uint8_t* r = groups.data + 6 * g;
    uint32_t start = FtdU32(r + 2);
    if (start < prev || start > units) return false;
    if (g + 1 < groups.e.count && FtdU16(r) >= n) return false;
    prev = start;
  }
  for (uint32_t g = 0; g + 1 < groups.e.count; ++g) {
    uint32_t p = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2);
    while (p < end) {
      uint32_t length = FtdU16(records.data + 2 * p) & 0xF;
      if (length < 2 || p + length > end) return false;
      for (uint32_t i = 1; i < length; ++i)
        if (FtdU16(records.data + 2 * (p + i)) >= n) return false;
      p += length;
    }
  }
  return true;
}

int CrossCheck(ImeChineseContext* c) {
  ImeTable* t = c->common.tables;
  if (!t[kTab1004].data || !t[kTab1005].data) return IME_ERR_BAD_DICTIONARY;
  const uint32_t n = t[kTab1004].e.count;
  c->entries = n;
  if (!FtdFits(n, 2, t[kTab1004].e.size)) return IME_ERR_BAD_DICTIONARY;
  const ImeTable& index = t[kTab1005];
  if (!FtdFits(index.e.count, 2, index.e.size)) return IME_ERR_BAD_DICTIONARY;
  for (uint32_t i = 0; i < index.e.count; ++i)
    if (FtdU16(index.data + 2 * i) > n) return IME_ERR_BAD_DICTIONARY;
  const struct { ImeTableSlot slot; uint32_t bytes; } perEntry[] = {
      {kTab1006, 2}, {kTab1007, 4}, {kTab1009, 1}, {kTab1001, 1}, {kTab1015, 2}};
  for (const auto& p : perEntry)
    if (t[p.slot].data && (t[p.slot].e.count != n || !FtdFits(n, p.bytes, t[p.slot].e.size)))
      return IME_ERR_BAD_DICTIONARY;
  if (!t[kTab1015].data != !t[kTab1016].data || !t[kTab1017].data != !t[kTab1018].data)
    return IME_ERR_BAD_DICTIONARY;
  for (ImeTableSlot s : {kTabAlphabet, kTabStrokeAlphabet})
    if (t[s].data && !FtdCheckAlphabet(t[s].data, t[s].e.size, t[s].e.count)) return IME_ERR_BAD_DICTIONARY;
  const ImeTable& alphabet = t[kTabAlphabet];
  if (alphabet.data) {
    c->spellingLength = alphabet.e.count - 1;
    for (uint32_t i = 0; i < c->spellingLength; ++i) c->spelling[i] = FtdU16(alphabet.data + 2 * i);
  }
  for (ImeTableSlot s : {kTab1016, kTab1018})
    if (t[s].data && (!alphabet.data || t[s].e.count != alphabet.e.count || !FtdFits(t[s].e.count, 2, t[s].e.size)))
      return IME_ERR_BAD_DICTIONARY;
  if (t[kTab1002].data && (t[kTab1002].e.count > 512 || !FtdFits(t[kTab1002].e.count, 20, t[kTab1002].e.size)))
    return IME_ERR_BAD_DICTIONARY;
  if (t[kTab1003].data) {
    const ImeTable& comp = t[kTab1003];
    if (comp.e.count > 64 || !FtdFits(comp.e.count, 60, comp.e.size)) return IME_ERR_BAD_DICTIONARY;
    for (uint32_t i = 1; i < comp.e.count; ++i) {
      uint16_t key = FtdU16(comp.data + 60 * i);
      if (key == 0) return IME_ERR_BAD_DICTIONARY;
      c->componentKeys[c->componentKeyCount++] = key;
    }
  }
  // Indexes into other tables.
  if (t[kTab1006].data && t[kTab1002].data)
    for (uint32_t i = 0; i < n; ++i)
      if ((FtdU16(t[kTab1006].data + 2 * i) & 0x3FF) >= t[kTab1002].e.count) return IME_ERR_BAD_DICTIONARY;
  if (t[kTab1008].data && !FtdFits(t[kTab1008].e.count, 8, t[kTab1008].e.size)) return IME_ERR_BAD_DICTIONARY;
  if (t[kTab1007].data)
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v = FtdU32(t[kTab1007].data + 4 * i);
      if ((v & 0x80000000u) && (!t[kTab1008].data || (v & 0xFFFFF) >= t[kTab1008].e.count))
        return IME_ERR_BAD_DICTIONARY;
    }
  if (t[kTab1009].data && t[kTab1003].data)
    for (uint32_t i = 0; i < n; ++i)
      if ((t[kTab1009].data[i] & 0x3F) >= t[kTab1003].e.count) return IME_ERR_BAD_DICTIONARY;
  if (t[kTab1015].data) {
    for (uint32_t i = 0; i < n; ++i)
      if (FtdU16(t[kTab1015].data + 2 * i) >= n) return IME_ERR_BAD_DICTIONARY;
    if (!CheckBuckets(t[kTab1016], n)) return IME_ERR_BAD_DICTIONARY;
  }
  if (t[kTab100c].data || t[kTab100d].data) {
    if (!t[kTab100c].data || !t[kTab100d].data || !CheckPhrases(t[kTab100c], t[kTab100d], n))
      return IME_ERR_BAD_DICTIONARY;
  }
  if (t[kTab1017].data) {
    const ImeTable& g = t[kTab1017];
    if (!t[kTab100c].data || t[kTab100c].e.count != g.e.count + 1 || !FtdFits(g.e.count, 2, g.e.size))
      return IME_ERR_BAD_DICTIONARY;
    for (uint32_t i = 0; i < g.e.count; ++i)
      if (FtdU16(g.data + 2 * i) >= g.e.count) return IME_ERR_BAD_DICTIONARY;
    if (!CheckBuckets(t[kTab1018], g.e.count)) return IME_ERR_BAD_DICTIONARY;
  }
  if (t[kTab100e].data && t[kTab100f].data) {
    const ImeTable& b = t[kTab100e];
    if (!FtdFits(4096, 4, b.e.size)) return IME_ERR_BAD_DICTIONARY;
    uint32_t prev = 0;
    for (uint32_t i = 0; i < 4096; ++i) {
      uint32_t v = FtdU32(b.data + 4 * i);
      if (v < prev || v > t[kTab100f].e.size || v % 3 != 0) return IME_ERR_BAD_DICTIONARY;
      prev = v;
    }
  }
  return IME_OK;
}

int OpenDictionary(ImeChineseContext* c) {
  ImeCommon* common = &c->common;
  // Tables the Chinese engine does not use are ignored.
  if (ImeOpenDictionaryTables(common, SlotOf, false) != IME_OK) return IME_ERR_BAD_DICTIONARY;
  int r = CrossCheck(c);
  if (r != IME_OK) return r;
  const ImeTable* t = common->tables;
  const ImeTableSlot spellingTables[] = {kTabAlphabet, kTabKeyMap, kTab1002, kTab1006};
  auto all = [&](uint32_t format) {
    for (ImeTableSlot s : spellingTables)
      if (!t[s].data || t[s].e.format != format) return false;
    return true;
  };
  if (all(1)) c->supportedModes |= 1u << 1;
  if (all(3)) c->supportedModes |= 1u << 3;
  if (t[kTabStrokeAlphabet].data && t[kTab1007].data && t[kTab1008].data) c->supportedModes |= 1u << 2;
  c->hasComponents = t[kTab1003].data && t[kTab1009].data;
  c->hasPhrases = t[kTab100c].data && t[kTab100d].data;
  c->hasSentenceWeights = t[kTab100e].data && t[kTab100f].data;
  c->hasCategories = t[kTab1001].data != nullptr;
  ImeChinesePrepare(c);
  if (c->hasSentenceWeights && !ImeSentenceScratchAllocate(c)) return IME_ERR_NO_MEMORY;
  return IME_OK;
}

/* ---- User container ------------------------------------------------- */

bool UserWordsSound(const uint8_t* table, const FtdEntry& e) {
  uint64_t filled = uint64_t(e.y) * 2;
  if (filled > e.size) return false;
  uint32_t p = 0, words = 0;
  while (p < e.y) {
    uint32_t head = FtdU16(table + 2 * p);
    uint32_t length = (head & 7) + 1;
    uint32_t units = length + 1;
    if (length > 1) {
      uint32_t tags = 0;
      for (uint32_t b = 8; b < 16; ++b) tags += (head >> b) & 1;
      units += (tags + 1) / 2;
    }
    if (uint64_t(p) + units > e.y) return false;
    p += units;
    ++words;
  }
  return words == e.count;
}

bool UserWeightsSound(const FtdEntry& e) {
  if (!FtdFits(e.count, 4, e.size) || uint64_t(e.x) * 4 > e.size) return false;
  return uint64_t(e.count) * 4 <= uint64_t(e.x) * 4;
}

void CloseUser(ImeChineseContext* c) {
  c->pagingValid = 0;
  c->common.userReady = 0;
  c->userBase = nullptr;
  c->userSize = 0;
  c->userWords = nullptr;
  c->userWeights = nullptr;
}

void LayOutUser(ImeChineseContext* c, uint8_t* b, uint32_t size) {
  bool weights = c->hasSentenceWeights;
  std::memset(b, 0, size);
  FtdWriteUserHeader(b, size, c->common.params.kind, FtdVersion(2, 4, 0), weights ? 2 : 1);
  if (!weights) {
    FtdWriteEntry(b + kFtdHeaderSize, FtdEntry{0x1010, 0, 96, (size - 96) & ~3u, 0, 0, 0});
    return;
  }
  uint32_t first = ((size - 124) / 2) & ~3u;
  uint32_t second = (size - 124 - first) & ~3u;
  FtdWriteEntry(b + kFtdHeaderSize, FtdEntry{0x1010, 0, 124, first, 0, 0, 0});
  FtdWriteEntry(b + kFtdHeaderSize + kFtdEntrySize, FtdEntry{0x1011, 0, 124 + first, second, 0, (second / 7 * 3) / 4, 0});
}

int ReadUser(ImeChineseContext* c, uint8_t* b, uint32_t size, bool* sound) {
  uint32_t kind = c->common.params.kind;
  *sound = false;
  if (!FtdCheckHeader(b, size, kind, kFtdTypeUser, FtdMinVersion(kind, kFtdTypeUser))) return IME_OK;
  uint32_t count = FtdU32(b + 32);
  for (uint32_t i = 0; i < count; ++i)
    if (!FtdCheckEntry(b + kFtdHeaderSize + kFtdEntrySize * i, b, size, kind)) return IME_OK;
  uint8_t *words = nullptr, *weights = nullptr;
  FtdEntry we{}, ww{};
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = b + kFtdHeaderSize + kFtdEntrySize * i;
    FtdEntry e = FtdReadEntry(entry);
    if (e.type == 0x1010 && !words) {
      words = b + e.offset;
      we = e;
    } else if (e.type == 0x1011 && !weights) {
      weights = b + e.offset;
      ww = e;
    } else {
      return IME_ERR_USER_BUFFER;
    }
  }
  if (!words) return IME_ERR_BAD_DICTIONARY;
  if (!UserWordsSound(words, we) || (weights && !UserWeightsSound(ww))) return IME_OK;
  c->userBase = b;
  c->userSize = size;
  c->userWords = words;
  c->userWeights = weights;
  *sound = true;
  return IME_OK;
}

int ClearUserDictionary(ImeCommon*);
int SetUserDictionary(ImeCommon*, void*, uint32_t);
int AddUserWord(ImeCommon*, const uint16_t*);
int DeleteUserWord(ImeCommon*, const uint16_t*);

int OpenUser(ImeChineseContext* c, void* buffer, uint32_t size) {
  CloseUser(c);
  if (buffer == nullptr && size == 0) return IME_OK;
  if (!FtdCheckBuffer(buffer, size, kFtdMinUserChinese)) return IME_ERR_USER_BUFFER;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  bool sound = false;
  int r = ReadUser(c, b, size, &sound);
  if (r != IME_OK) return r;
  if (!sound) {
    LayOutUser(c, b, size);
    r = ReadUser(c, b, size, &sound);
    if (r != IME_OK) return r;
    if (!sound) return IME_ERR_USER_BUFFER;
  }
  c->common.ops.addUserWord = AddUserWord;
  c->common.ops.deleteUserWord = DeleteUserWord;
  c->common.ops.clearUserDictionary = ClearUserDictionary;
  c->common.ops.setUserDictionary = SetUserDictionary;
  c->common.userReady = 1;
  return IME_OK;
}

int SetUserDictionary(ImeCommon* common, void* buffer, uint32_t size) { return OpenUser(Chinese(common), buffer, size); }

/* ---- User words (table 0x1010: records newest first) ------------------ */

// The directory entry of the user words in the user container.
uint8_t* UserWordsEntry(ImeChineseContext* c) {
  const uint32_t count = ImeUserDirectoryCount(c);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = c->userBase + kFtdHeaderSize + kFtdEntrySize * i;
    if (FtdU32(e) == 0x1010) return e;
  }
  return nullptr;
}

// u16 units of the record whose head is h.
uint32_t UserRecordUnits(uint32_t head) {
  const uint32_t length = (head & 7) + 1;
  uint32_t units = length + 1;
  if (length > 1) {
    uint32_t tags = 0;
    for (uint32_t b = 8; b < 16; ++b) tags += (head >> b) & 1;
    units += (tags + 1) / 2;
  }
  return units;
}

bool InDictionary(const ImeChineseContext* c, uint16_t ch) {
  const ImeTable& index = c->common.tables[kTab1005];
  if (ch < index.e.y || uint32_t(ch) - index.e.y >= index.e.count) return false;
  return FtdU16(index.data + 2 * (uint32_t(ch) - index.e.y)) != 0;
}

// Length of a user word of 1 to 8 dictionary characters (checked up to the
// ninth unit), or the error: -8 for another length, -14 for a character
// the dictionary lacks.
int UserWordLength(const ImeChineseContext* c, const uint16_t* word, uint32_t minimum, uint32_t* length) {
  if (word == nullptr) return IME_ERR_BAD_ARGUMENT;
  uint32_t n = 0;
  while (n < 9 && word[n] != 0) ++n;
  if (n < minimum || n > 8) return IME_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < n; ++i)
    if (!InDictionary(c, word[i])) return IME_ERR_UNKNOWN_CHARACTER;
  *length = n;
  return IME_OK;
}

// Offset (u16 units) of the record holding exactly these characters, or -1.
int64_t FindUserWord(const ImeChineseContext* c, const uint16_t* word, uint32_t length, uint32_t filled) {
  for (uint32_t p = 0; p < filled;) {
    const uint32_t head = FtdU16(c->userWords + 2 * p);
    bool same = (head & 7) + 1 == length && p + 1 + length <= filled;
    for (uint32_t i = 0; same && i < length; ++i) same = FtdU16(c->userWords + 2 * (p + 1 + i)) == word[i];
    if (same) return int64_t(p);
    p += UserRecordUnits(head);
  }
  return -1;
}

void SetUserWordCounts(uint8_t* entry, uint32_t words, uint32_t filled) {
  FtdEntry e = FtdReadEntry(entry);
  e.count = words;
  e.y = filled;
  FtdWriteEntry(entry, e);
}

int AddUserWord(ImeCommon* common, const uint16_t* word) {
  ImeChineseContext* c = Chinese(common);
  uint32_t length = 0;
  int r = UserWordLength(c, word, 1, &length);
  if (r != IME_OK) return r;
  uint8_t* entry = c->userBase ? UserWordsEntry(c) : nullptr;
  if (!common->userReady || entry == nullptr) return IME_ERR_USER_BUFFER;
  FtdEntry e = FtdReadEntry(entry);
  e.size = std::min(e.size, ImeUserWordsRoom(c));  // within the buffer whatever the caller wrote
  e.y = std::min(e.y, e.size / 2);
  const int64_t found = FindUserWord(c, word, length, e.y);
  if (found >= 0) {
    // Taken again: one use more (at most 7), and it moves to the front.
    const uint32_t p = uint32_t(found);
    uint32_t head = FtdU16(c->userWords + 2 * p);
    const uint32_t units = UserRecordUnits(head);
    if (p + units > e.y || units > 16) return IME_OK;  // a record cut short by the caller's writes
    head = (head & ~0x38u) | std::min<uint32_t>(((head >> 3) & 7) + 1, 7) << 3;
    uint8_t record[32];
    std::memcpy(record, c->userWords + 2 * p, 2 * units);
    record[0] = uint8_t(head);
    record[1] = uint8_t(head >> 8);
    std::memmove(c->userWords + 2 * units, c->userWords, 2 * p);
    std::memcpy(c->userWords, record, 2 * units);
    c->pagingValid = 0;
    return IME_OK;
  }
  const uint32_t units = length + 1, capacity = e.size / 2;
  if (units > capacity) return IME_ERR_USER_BUFFER;
  // Full: the oldest words (at the end) go first.
  while (e.y > 0 && e.y + units > capacity) {
    uint32_t p = 0, last = 0;
    while (p < e.y) {
      last = p;
      p += UserRecordUnits(FtdU16(c->userWords + 2 * p));
    }
    std::memset(c->userWords + 2 * last, 0, 2 * (e.y - last));
    e.y = last;
    if (e.count > 0) --e.count;
  }
  std::memmove(c->userWords + 2 * units, c->userWords, 2 * e.y);
  // No reading tags; one use, so the word ranks above its dictionary self at
  // once; a phrase is flagged when the phrase tables do not hold it.
  uint32_t head = (length - 1) | 1u << 3 | (length > 1 && ImeBuiltinPhraseFrequency(c, word, length) < 0 ? 0x80 : 0);
  c->userWords[0] = uint8_t(head);
  c->userWords[1] = uint8_t(head >> 8);
  for (uint32_t i = 0; i < length; ++i) {
    c->userWords[2 * (1 + i)] = uint8_t(word[i]);
    c->userWords[2 * (1 + i) + 1] = uint8_t(word[i] >> 8);
  }
  SetUserWordCounts(entry, e.count + 1, e.y + units);
  c->pagingValid = 0;
  return IME_OK;
}

int DeleteUserWord(ImeCommon* common, const uint16_t* word) {
  ImeChineseContext* c = Chinese(common);
  uint32_t length = 0;
  int r = UserWordLength(c, word, 1, &length);
  if (r != IME_OK) return r;
  uint8_t* entry = c->userBase ? UserWordsEntry(c) : nullptr;
  if (!common->userReady || entry == nullptr) return -1;
  FtdEntry e = FtdReadEntry(entry);
  e.y = std::min(e.y, std::min(e.size, ImeUserWordsRoom(c)) / 2);  // within the buffer whatever the caller wrote
  const int64_t at = FindUserWord(c, word, length, e.y);
  if (at < 0) return -1;
  const uint32_t p = uint32_t(at), units = UserRecordUnits(FtdU16(c->userWords + 2 * p));
  if (p + units > e.y) return -1;  // a record cut short by the caller's writes
  std::memmove(c->userWords + 2 * p, c->userWords + 2 * (p + units), 2 * (e.y - p - units));
  std::memset(c->userWords + 2 * (e.y - units), 0, 2 * units);
  SetUserWordCounts(entry, e.count - 1, e.y - units);
  c->pagingValid = 0;
  return IME_OK;
}

int ClearUserDictionary(ImeCommon* common) {
  ImeChineseContext* c = Chinese(common);
  uint8_t* b = c->userBase;
  uint32_t size = c->userSize;
  if (b == nullptr) return OpenUser(c, nullptr, 0);
  std::memset(b, 0, size);
  return OpenUser(c, b, size);
}

/* ---- Slots ----------------------------------------------------------- */

int Destroy(ImeCommon* common) {
  ImeChineseRelease(Chinese(common));
  ImeSentenceScratchFree(Chinese(common));
  std::free(common);
  return IME_OK;
}

int SetOptions(ImeCommon* common, uint32_t options) {
  common->options = options;
  Chinese(common)->pagingValid = 0;
  return IME_OK;
}

int GetKeyMap(ImeCommon* common, ImeKeyMap* out) { return ImeKeyMapGet(&Chinese(common)->keyMap, out); }

int SetKeyMap(ImeCommon* common, const ImeKeyMap* map) {
  ImeChineseContext* c = Chinese(common);
  c->pagingValid = 0;
  if (map == nullptr || map->count == 0 || map->count > 32) return IME_ERR_BAD_ARGUMENT;
  if (!common->tables[kTabAlphabet].data) return IME_ERR_NOT_OFFERED;
  std::memset(&c->keyMap, 0, sizeof c->keyMap);
  if (!ImeKeyMapBuild(&c->keyMap, map->first, map->second, map->records, map->count, c->spelling, c->spellingLength))
    return IME_ERR_BAD_ARGUMENT;
  return IME_OK;
}

int ClearKeyMap(ImeCommon* common) {
  ImeChineseContext* c = Chinese(common);
  c->pagingValid = 0;
  std::memset(&c->keyMap, 0, sizeof c->keyMap);
  const ImeTable& builtIn = common->tables[kTabKeyMap];
  if (!builtIn.data || !common->tables[kTabAlphabet].data) return IME_OK;
  return ImeKeyMapBuildFromTable(&c->keyMap, builtIn, c->spelling, c->spellingLength) ? IME_OK
                                                                                      : IME_ERR_BAD_DICTIONARY;
}

uint32_t Length(const uint16_t* s, uint32_t max) {
  uint32_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

/* Whether a list item has this text. */
bool InList(ImeChineseContext* c, const uint16_t* text) {
  for (uint32_t i = 0; i < c->listLength; ++i) {
    ImeCandidate other;
    if (!ImeDecodeItem(c, c->list[i], &other)) continue;
    uint32_t k = 0;
    while (k < 11 && other.text[k] == text[k] && text[k] != 0) ++k;
    if (k < 11 && other.text[k] == text[k]) return true;
  }
  return false;
}

/* A fingerprint of the user words, which the caller may rewrite in its
 * buffer between queries; 0 when there are none. */
uint64_t UserWordsFingerprint(const ImeChineseContext* c) {
  if (!c->common.userReady || !c->userWords) return 0;
  const uint8_t* entry = nullptr;
  const uint32_t count = ImeUserDirectoryCount(c);
  for (uint32_t i = 0; i < count && !entry; ++i) {
    const uint8_t* e = c->userBase + kFtdHeaderSize + kFtdEntrySize * i;
    if (FtdU32(e) == 0x1010) entry = e;
  }
  if (!entry) return 0;
  const uint32_t capacity = std::min(FtdU32(entry + 12), ImeUserWordsRoom(c)) / 2;
  const uint32_t bytes = 2 * std::min(FtdU32(entry + 24), capacity);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes;
  auto mix = [&h](uint64_t v) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  uint32_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, c->userWords + i, 8);
    mix(v);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, c->userWords + i, bytes - i);
  mix(tail);
  return h | 1;
}

/* Whether the request's keys after the chosen text are those of the query
 * whose list the context holds, with the same user words, and the list can
 * serve the page; lengthens the list when the page lies beyond it. */
bool ReadsOn(ImeChineseContext* c, const uint16_t* keys, uint32_t n, uint32_t capacity) {
  if (n != c->keyCount) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (keys[i] != c->keys[i]) return false;
  if (UserWordsFingerprint(c) != c->pagingUserWords) return false;
  // An item dropped from the full list could belong on this page: the list
  // is made anew from the recorded offers.
  if (c->listLost) return ImeListReplay(c, capacity);
  if (capacity > c->listCapacity) {
    ImeListReadOn(c, capacity);
    ImeListSort(c);
  }
  return true;
}

/* The searches of a spelling query into the reset list: user words,
 * built-in phrases, single characters.  The offers before the characters
 * are recorded for a later page. */
void Search(ImeChineseContext* c, uint32_t minPhraseGrade, bool phonetic) {
  const uint32_t options = c->common.options;
  c->offerCount = 0;
  c->offerLogging = 1;
  if (c->common.userReady) ImeSearchUserWords(c, minPhraseGrade);
  if (phonetic) std::memset(c->seen, 0, sizeof c->seen);
  if (options & 0x200) ImeSearchPhrases(c, false, minPhraseGrade);
  c->offerLogging = 0;
  c->offerMaxKeys = c->maxKeysOffered;
  ImeSearchCharacters(c, false);
}

/* Whether a request is the query that put the sentence candidate first:
 * the mark lowers the start of that query's later pages only. */
bool MarkedQuery(const ImeChineseContext* c, const ImeChineseRequest* request, uint32_t chosenKeys) {
  if (!c->sentenceMark || c->sentenceMode != request->mode || c->sentenceChosenKeys != chosenKeys) return false;
  for (uint32_t i = 0; i < 32; ++i) {
    if (c->sentenceKeys[i] != request->keys[i]) return false;
    if (request->keys[i] == 0) break;
  }
  return true;
}

/* Decodes list items from `start` into the result's records. */
void CopyPage(ImeChineseContext* c, uint32_t start, uint32_t count, ImeChineseResult* result) {
  uint32_t i = start;
  while (i < c->listLength && i < start + count && result->count < 10) {
    if (!ImeDecodeItem(c, c->list[i], &result->candidates[result->count])) break;
    ++result->count;
    ++i;
  }
  result->more = i != 0 && i < c->listLength;
}

}  // namespace

int ImeChineseQuery(ImeChineseContext* c, const ImeChineseRequest* request, ImeChineseResult* result) {
  // The list read on from belongs to the last query only if nothing came between.
  const bool kept = c->pagingValid;
  const uint32_t keptMode = c->queryMode;
  c->pagingValid = 0;
  if (request->mode < 1 || request->mode > 4 || !(c->supportedModes & (1u << request->mode)))
    return IME_ERR_BAD_ARGUMENT;
  bool spelling = request->keys[0] != 0;
  if (!spelling && request->chosenCount == 0) return IME_ERR_BAD_ARGUMENT;
  if (request->chosenCount > 10) return IME_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < request->chosenCount; ++i) {
    uint32_t n = Length(request->chosen[i].text, 11);
    if (n == 0 || n > 10) return IME_ERR_BAD_ARGUMENT;
  }
  uint32_t chosenKeys = 0;
  for (uint32_t i = 0; i < request->chosenCount; ++i) chosenKeys += Length(request->chosen[i].spelling, 32);
  uint32_t start = request->start;
  if (!MarkedQuery(c, request, chosenKeys)) c->sentenceMark = 0;  // other keys: not the list it stood before
  if (start > 0 && c->sentenceMark) --start;
  if (request->start == 0) c->sentenceMark = 0;
  if (start >= kChineseListMax || request->count > 10) return IME_ERR_BAD_ARGUMENT;
  c->queryMode = request->mode;
  if (!spelling) {
    // Association: continuations of the last chosen segment.
    std::memset(result, 0, sizeof *result);
    ImeListReset(c, start + request->count + 1);
    c->keyCount = 0;
    ImeAssociate(c, request->chosen[request->chosenCount - 1], c->common.userReady && (c->common.options & 0x800));
    ImeListSort(c);
    CopyPage(c, start, request->count, result);
    return IME_OK;
  }
  uint32_t keys = Length(request->keys, 32);
  if (keys > kMaxKeys) return IME_ERR_BAD_KEYS;
  const uint32_t used = chosenKeys;
  if (used >= keys) return IME_ERR_BAD_KEYS;
  // A later page of the same query reads on from the list it left.
  if (request->start > 0 && kept && keptMode == request->mode &&
      ReadsOn(c, request->keys + used, keys - used, start + request->count + 1)) {
    c->pagingValid = 1;
    std::memset(result, 0, sizeof *result);
    result->suggestionCount = c->suggestionCount;
    std::memcpy(result->suggestions, c->suggestions, sizeof c->suggestions);
    CopyPage(c, start, request->count, result);
    return IME_OK;
  }
  if (!ImeAnalyseKeys(c, request->mode, request->keys + used, keys - used)) return IME_ERR_BAD_KEYS;

  std::memset(result, 0, sizeof *result);
  const uint32_t capacity = start + request->count + 1;
  ImeListReset(c, capacity);
  const uint32_t options = c->common.options;
  const bool phonetic = request->mode != 2;
  const uint32_t minPhraseGrade = (options & 0x8000) && phonetic && c->keyCount > 1 ? 6 : 0;
  Search(c, minPhraseGrade, phonetic);
  // A suppression freed slots after an item had left the full list: the
  // list is made again with the final suppression from the start, so it
  // holds what an unbounded list would (from the recorded offers when they
  // fit, else by searching again).
  if (c->listRefill && !ImeListReplay(c, capacity)) {
    ImeListRestart(c, capacity);
    Search(c, minPhraseGrade, phonetic);
  }
  ImeSuggest(c, result);
  ImeListSort(c);
  c->suggestionCount = result->suggestionCount;
  std::memcpy(c->suggestions, result->suggestions, sizeof c->suggestions);
  c->pagingUserWords = UserWordsFingerprint(c);
  c->pagingValid = 1;
  // The sentence candidate, on the first page, when no item covers every key.
  if (c->listLength > 0 && request->start == 0 && phonetic && (options & 0x400) && c->hasSentenceWeights &&
      c->maxKeysOffered < c->keyCount && request->count > 0) {
    ImeCandidate sentence;
    if (ImeSentence(c, &sentence) && !InList(c, sentence.text)) {
      result->candidates[0] = sentence;
      result->count = 1;
      c->sentenceMark = 1;
      c->sentenceMode = request->mode;
      c->sentenceChosenKeys = chosenKeys;
      std::memcpy(c->sentenceKeys, request->keys, sizeof c->sentenceKeys);
      CopyPage(c, start, request->count - 1, result);
      return IME_OK;
    }
  }
  CopyPage(c, start, request->count, result);
  return IME_OK;
}

int ImeEngineOpenChinese(ImeHandle* handle, const ImeCreateParams* params) {
  ImeChineseContext* c = static_cast<ImeChineseContext*>(std::calloc(1, sizeof(ImeChineseContext)));
  if (c == nullptr) return IME_ERR_NO_MEMORY;
  ImeCommon* common = &c->common;
  common->params = *params;
  common->ops.destroy = Destroy;
  common->ops.setOptions = SetOptions;
  common->ops.getKeyMap = GetKeyMap;
  common->ops.setKeyMap = SetKeyMap;
  common->ops.clearKeyMap = ClearKeyMap;
  common->ops.unsupported = ImeUnsupported;
  common->options = 0;
  int r = OpenDictionary(c);
  if (r == IME_OK && common->tables[kTabKeyMap].data && common->tables[kTabAlphabet].data &&
      !ImeKeyMapBuildFromTable(&c->keyMap, common->tables[kTabKeyMap], c->spelling, c->spellingLength))
    r = IME_ERR_BAD_DICTIONARY;
  if (r == IME_OK && params->reserved != 0) r = IME_ERR_NOT_OFFERED;
  if (r == IME_OK && (params->userBuffer != nullptr || params->userBufferSize != 0))
    r = OpenUser(c, params->userBuffer, params->userBufferSize);
  if (r != IME_OK) {
    ImeChineseRelease(c);
    ImeSentenceScratchFree(c);
    std::free(c);
    return r;
  }
  uint32_t options = 0x800;
  if (c->hasCategories) options |= 0x1F;
  if (c->hasPhrases) options |= 0x200 | 0x2000 | 0x4000;
  if (c->hasSentenceWeights) options |= 0x400 | 0x1000;
  common->options = options;
  common->initialised = 1;
  *handle = c;
  return IME_OK;
}

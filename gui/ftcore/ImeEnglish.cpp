/*
 * ImeEnglish.cpp — the English instance: opening the word dictionary and the
 * user-word table, key analysis, ranked word prediction and the user-word
 * operations.
 *
 * Word stream (table 0x2002): bits from little-endian u32 words, lowest bit
 * first.  One record per word:
 *
 *   | L: 5 bits | frequency: 11 bits | letter 3 | letter 4 | ... | letter L |
 *                                     \______ w bits each, L-2 of them ___/
 *
 * The first two letters are those of the pair bucket the record lies in
 * (a one-letter word: only the first).  The pair index (0x2004) holds the
 * first bit of each bucket (x, y) at item x * letters + y, and the end of
 * the stream as its last item.  Opening walks every bucket once, so a
 * query never leaves its bucket or reads a letter number outside the
 * alphabet.
 *
 * User-word table (0x2003, in the caller's buffer), newest first:
 *   byte head: bits 0-4 letter count 2..31, bit 7 not in the word stream
 *   byte use count 1..7, then one letter number per letter.
 *
 * Ranking key of a word for n keys: bit 28 exactly n letters, bits 23-27 n,
 * bits 0-22 frequency score * 8 * exactness (8 minus neighbour
 * substitutions when at most 2, else 5).
 */
#include <cstdlib>
#include <cstring>

#include "ftcore/ImeContext.h"

namespace {

// The kind fills the top three bits of a list code and the low 29 bits hold a position: a bit in
// the word stream for a dictionary word, a byte in the user table for the others. Equal ranking
// keys sort by lower code, so a dictionary word (2) comes before a user word (4 or 5).
const uint32_t kKindDictionary = 2, kKindUserKnown = 4, kKindUserOnly = 5;
const uint32_t kUserTableType = 0x2003;

// Reads width bits starting at bit pos. For pos 13 and width 5 it loads from byte 1, shifts right
// by 5 and masks with 31. Widths here go up to 16, which with a shift of at most 7 fits easily in
// the 64 bits loaded.
inline uint32_t GetBits(const ImeEnglishContext* c, uint64_t pos, unsigned width) {
  uint64_t byte = pos >> 3;
  uint64_t v = 0;
  if (byte + 8 <= c->streamBytes) {
    std::memcpy(&v, c->stream + byte, 8);  // little-endian host
  } else {
    // Fewer than eight bytes remain, so only those inside the stream are gathered; bits past its
    // end read as zero.
    for (unsigned i = 0; i < 8 && byte + i < c->streamBytes; ++i) v |= uint64_t(c->stream[byte + i]) << (8 * i);
  }
  return uint32_t(v >> (pos & 7)) & ((1u << width) - 1);
}

inline uint32_t PairIndex(const ImeEnglishContext* c, uint32_t k) { return FtdU32(c->pairIndex + 4 * k); }

// Size of a whole record, including its 16 bits of length and frequency. With 5-bit letters a
// five-letter word takes 16 + 3 * 5 = 31 bits; words of one or two letters take just 16.
inline uint64_t RecordBits(const ImeEnglishContext* c, uint32_t length) {
  return 16 + (length > 2 ? uint64_t(length - 2) * c->letterBits : 0);
}

// Either case gives the same number, so case is lost from here on and WriteWord puts it back
// according to the request's mode.
int LetterNumber(const ImeEnglishContext* c, uint16_t ch) {
  for (uint32_t i = 0; i < c->letters; ++i)
    if (c->lower[i] == ch || c->upper[i] == ch) return int(i);
  return -1;
}

/* ---- Opening the dictionary ------------------------------------------ */

bool SlotOf(uint32_t type, uint32_t format, ImeTableSlot* slot) {
  // The alphabet type is split by format, 6 for lower case and 7 for upper; the other types are
  // accepted with any format.
  if (type == 0x0001 && format == 6)
    *slot = kTabAlphabet;
  else if (type == 0x0001 && format == 7)
    *slot = kTabAlphabetUpper;
  else if (type == 0x0002)
    *slot = kTabKeyMap;
  else if (type == 0x2002)
    *slot = kTabWordStream;
  else if (type == 0x2004)
    *slot = kTabPairIndex;
  else
    return false;
  return true;
}

/* Every bucket is tiled exactly by well-formed records. */
bool CheckWordStream(ImeEnglishContext* c) {
  uint32_t buckets = c->letters * c->letters;
  uint32_t prev = 0;
  // The index must never decrease or pass the end of the stream. The loop includes item number
  // buckets, the end mark of the last bucket, because k + 1 is read for every bucket later.
  for (uint32_t k = 0; k <= buckets; ++k) {
    uint32_t v = PairIndex(c, k);
    if (v < prev || v > c->streamBits) return false;
    prev = v;
  }
  for (uint32_t k = 0; k < buckets; ++k) {
    uint64_t p = PairIndex(c, k), end = PairIndex(c, k + 1);
    while (p < end) {
      // The 16 fixed bits must lie inside the bucket before the length in them can be believed.
      if (p + 16 > end) return false;
      uint32_t length = GetBits(c, p, 5);
      // No word has zero letters, so such a record is damage. Since a record is at least 16 bits
      // long, p advances on every pass and the walk ends.
      if (length == 0) return false;
      uint64_t next = p + RecordBits(c, length);
      if (next > end) return false;
      // Letter numbers later index the lower and upper arrays and the key masks, so a value that
      // fits in letterBits but lies beyond the alphabet is refused here. With 26 letters, 5 bits
      // could hold up to 31.
      for (uint32_t i = 2; i < length; ++i)
        if (GetBits(c, p + 16 + uint64_t(i - 2) * c->letterBits, c->letterBits) >= c->letters) return false;
      p = next;
    }
  }
  return true;
}

int OpenDictionary(ImeEnglishContext* c) {
  ImeCommon* common = &c->common;
  // Every table of an English container must be one the engine knows.
  if (ImeOpenDictionaryTables(common, SlotOf, true) != IME_OK) return IME_ERR_BAD_DICTIONARY;
  const ImeTable& lo = common->tables[kTabAlphabet];
  const ImeTable& up = common->tables[kTabAlphabetUpper];
  const ImeTable& ws = common->tables[kTabWordStream];
  const ImeTable& pi = common->tables[kTabPairIndex];
  // The key map is the one table that may be absent; the other four are required.
  if (!lo.data || !up.data || !ws.data || !pi.data) return IME_ERR_BAD_DICTIONARY;
  uint32_t n = lo.e.count;
  if (up.e.count != n || n < 2 || !FtdCheckAlphabet(lo.data, lo.e.size, n) || !FtdCheckAlphabet(up.data, up.e.size, n))
    return IME_ERR_BAD_DICTIONARY;
  // The last of the n alphabet items is not counted as a letter, so 27 items give 26 letters.
  c->letters = n - 1;
  for (uint32_t i = 0; i < c->letters; ++i) {
    c->lower[i] = FtdU16(lo.data + 2 * i);
    c->upper[i] = FtdU16(up.data + 2 * i);
  }
  // Finds the smallest width that can hold the number of letters itself: 26 letters give 5 bits,
  // and 32 give 6. This must agree with how the stream was packed.
  c->letterBits = 0;
  while ((c->letters >> c->letterBits) != 0) ++c->letterBits;
  // One start for each pair of letters plus the closing end mark: 26 letters need 26 * 26 + 1 =
  // 677 items.
  uint64_t pairs = uint64_t(c->letters) * c->letters + 1;
  if (pi.e.count != pairs || !FtdFits(pairs, 4, pi.e.size)) return IME_ERR_BAD_DICTIONARY;
  // The entry count of the stream is in bits. It must fit the table's bytes, and staying below
  // 2^29 lets any bit position fit under the kind in a list code.
  if (uint64_t(ws.e.count) > uint64_t(ws.e.size) * 8 || ws.e.count >= (1u << 29)) return IME_ERR_BAD_DICTIONARY;
  c->stream = ws.data;
  c->streamBytes = ws.e.size;
  c->streamBits = ws.e.count;
  c->pairIndex = pi.data;
  // The walk reads through the stream and index fields, so it can run only after they have been
  // set.
  return CheckWordStream(c) ? IME_OK : IME_ERR_BAD_DICTIONARY;
}

/* ---- User-word table --------------------------------------------------- */

uint32_t UserFilled(const ImeEnglishContext* c) { return FtdU32(c->userEntry + 24); }

// Both counts live in the caller's buffer and must change together with the records. If they
// disagree with the records at the next opening, UserTableSound fails and the table is laid out
// afresh.
void SetUserCounts(ImeEnglishContext* c, uint32_t words, uint32_t filled) {
  FtdPut32(c->userEntry + 16, words);
  FtdPut32(c->userEntry + 24, filled);
}

/* Walks the records; returns the end of the last well-formed one (a damaged
 * tail is cut off) and their number in *words, the last record's start in
 * *last. */
uint32_t UserWalk(const ImeEnglishContext* c, uint32_t* words, uint32_t* last) {
  uint32_t filled = UserFilled(c);
  // The filled count comes from the caller's buffer, so it is limited to the table size before
  // being used as a bound.
  if (filled > c->userTableSize) filled = c->userTableSize;
  uint32_t p = 0, n = 0;
  if (last) *last = 0;
  while (p + 2 <= filled) {
    uint32_t length = c->userTable[p] & 0x1F;
    // A record is two bytes plus one per letter, so head 3 means five bytes. Both the length and
    // the end are tested before any letter is read.
    if (length < 2 || p + 2 + length > filled) break;
    bool ok = true;
    for (uint32_t i = 0; i < length; ++i)
      if (c->userTable[p + 2 + i] >= c->letters) ok = false;
    if (!ok) break;
    if (last) *last = p;
    p += 2 + length;
    ++n;
  }
  if (words) *words = n;
  return p;
}

// Accepts the table only when the walk uses exactly the filled bytes and finds exactly the stored
// number of words.
bool UserTableSound(const ImeEnglishContext* c) {
  uint32_t words = 0;
  uint32_t end = UserWalk(c, &words, nullptr);
  return UserFilled(c) <= c->userTableSize && end == UserFilled(c) && words == FtdU32(c->userEntry + 16);
}

// Only detaches the table: the caller's buffer is left as it is, and the slots installed by
// OpenUser remain, so the operations test userReady or the pointers themselves.
void CloseUser(ImeEnglishContext* c) {
  c->common.userReady = 0;
  c->userBase = nullptr;
  c->userSize = 0;
  c->userEntry = nullptr;
  c->userTable = nullptr;
  c->userTableSize = 0;
}

int LayOutUser(ImeEnglishContext* c, uint8_t* b, uint32_t size) {
  const ImeTable& lo = c->common.tables[kTabAlphabet];
  const uint32_t alphabetAt = kFtdHeaderSize + 2 * kFtdEntrySize;  // 124
  // The sum is made in 64 bits so that it cannot wrap before being compared with size. At least
  // four bytes must be left for the word table.
  uint64_t tableAt = uint64_t(alphabetAt) + lo.e.size;
  if (tableAt + 4 > size) return IME_ERR_USER_BUFFER;
  std::memset(b, 0, size);
  FtdWriteUserHeader(b, size, c->common.params.kind, 0, 2);
  // The dictionary's own lower-case entry is copied with a new offset, so the type and format that
  // ReadUser looks for come along with the alphabet data.
  FtdEntry alpha = lo.e;
  alpha.offset = alphabetAt;
  FtdWriteEntry(b + kFtdHeaderSize, alpha);
  std::memcpy(b + alphabetAt, lo.data, lo.e.size);
  // The table takes the rest of the buffer rounded down to whole u32 words. With a 56-byte
  // alphabet in a buffer of 1001 bytes it starts at 180, and of the 821 bytes left it gets 820.
  FtdEntry words{kUserTableType, 0, uint32_t(tableAt), uint32_t((size - tableAt) & ~uint64_t(3)), 0, 0, 0};
  FtdWriteEntry(b + kFtdHeaderSize + kFtdEntrySize, words);
  return IME_OK;
}

int AddUserWord(ImeCommon*, const uint16_t*);
int DeleteUserWord(ImeCommon*, const uint16_t*);
int ClearUserDictionary(ImeCommon*);
int SetUserDictionary(ImeCommon*, void*, uint32_t);

/* Reads the user container's tables; false when it is not a sound one. */
int ReadUser(ImeEnglishContext* c, uint8_t* b, uint32_t size, bool* sound) {
  uint32_t kind = c->common.params.kind;
  *sound = false;
  // Two kinds of refusal must be kept apart. IME_OK with *sound false lets OpenUser erase the
  // buffer and lay it out again, while an error code makes it stop with the contents untouched. A
  // bad header belongs to the first kind.
  if (!FtdCheckHeader(b, size, kind, kFtdTypeUser, FtdMinVersion(kind, kFtdTypeUser))) return IME_OK;
  uint32_t count = FtdU32(b + 32);
  uint8_t *alphabet = nullptr, *words = nullptr;
  // All entries are checked before any is interpreted, so a damaged entry leads to a fresh layout
  // even when another entry has an unknown type.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = b + kFtdHeaderSize + kFtdEntrySize * i;
    if (!FtdCheckEntry(entry, b, size, kind)) return IME_OK;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = b + kFtdHeaderSize + kFtdEntrySize * i;
    uint32_t type = FtdU32(entry), format = FtdU32(entry + 4);
    // Exactly one alphabet and one word table are accepted. A second copy or another type is an
    // error, which keeps the buffer from being overwritten.
    if (type == 0x0001 && format == 6 && alphabet == nullptr)
      alphabet = entry;
    else if (type == kUserTableType && words == nullptr)
      words = entry;
    else
      return IME_ERR_USER_BUFFER;
  }
  if (alphabet == nullptr || words == nullptr) return IME_ERR_BAD_DICTIONARY;
  FtdEntry a = FtdReadEntry(alphabet);
  if (!FtdCheckAlphabet(b + a.offset, a.size, a.count)) return IME_ERR_USER_BUFFER;
  FtdEntry w = FtdReadEntry(words);
  if (w.size >= (1u << 29)) return IME_ERR_USER_BUFFER;  // record offsets must fit a list code
  // UserTableSound works through these fields, so they are set before the table is judged and
  // cleared again if it fails.
  c->userBase = b;
  c->userSize = size;
  c->userEntry = words;
  c->userTable = b + w.offset;
  c->userTableSize = w.size;
  *sound = UserTableSound(c);
  if (!*sound) CloseUser(c);
  return IME_OK;
}

int OpenUser(ImeEnglishContext* c, void* buffer, uint32_t size) {
  // The old table is let go before the new buffer is looked at, so after a failure no user
  // dictionary is attached. A null buffer of size zero is the way to ask for just that.
  CloseUser(c);
  if (buffer == nullptr && size == 0) return IME_OK;
  if (!FtdCheckBuffer(buffer, size, kFtdMinUserEnglish)) return IME_ERR_USER_BUFFER;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  bool sound = false;
  int r = ReadUser(c, b, size, &sound);
  if (r != IME_OK) return r;
  if (!sound) {
    r = LayOutUser(c, b, size);
    if (r != IME_OK) return r;
    // The fresh container is read back by the same code, which also sets the context's pointers
    // into it.
    r = ReadUser(c, b, size, &sound);
    if (r != IME_OK) return r;
    if (!sound) return IME_ERR_USER_BUFFER;
  }
  ImeOps& ops = c->common.ops;
  // These slots are filled only once a buffer has been opened, so before that the entry points
  // answer IME_ERR_NOT_OFFERED.
  ops.addUserWord = AddUserWord;
  ops.deleteUserWord = DeleteUserWord;
  ops.clearUserDictionary = ClearUserDictionary;
  ops.setUserDictionary = SetUserDictionary;
  // Set last, when the table has passed its checks; UserWords runs only when this is set. The
  // buffer stays the caller's and must remain valid until it is replaced or the instance is
  // destroyed.
  c->common.userReady = 1;
  return IME_OK;
}

/* Letter numbers of a user word; -8 for a bad length or character. */
int WordLetters(const ImeEnglishContext* c, const uint16_t* word, uint8_t* letters, uint32_t* length) {
  if (word == nullptr) return IME_ERR_BAD_ARGUMENT;
  uint32_t n = 0;
  while (n < 32 && word[n] != 0) ++n;
  // User words need at least two letters, matching the lower limit that UserWalk sets on records.
  if (n < 2 || n > kMaxKeys) return IME_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < n; ++i) {
    int k = LetterNumber(c, word[i]);
    if (k < 0) return IME_ERR_BAD_ARGUMENT;
    letters[i] = uint8_t(k);
  }
  *length = n;
  return IME_OK;
}

/* Bit position of the word's record in the stream, or -1. */
int64_t FindInStream(const ImeEnglishContext* c, const uint8_t* letters, uint32_t length) {
  // Picks the bucket of the first two letters. With 26 letters, numbers 19 and 7 give 19 * 26 + 7
  // = 501, and only that bucket is searched, record by record.
  uint32_t k = letters[0] * c->letters + (length > 1 ? letters[1] : 0);
  uint64_t p = PairIndex(c, k), end = PairIndex(c, k + 1);
  while (p < end) {
    uint32_t l = GetBits(c, p, 5);
    if (l == length) {
      uint32_t i = 2;
      for (; i < l; ++i)
        if (GetBits(c, p + 16 + uint64_t(i - 2) * c->letterBits, c->letterBits) != letters[i]) break;
      // The inner loop runs to its end only when every letter from the third on agrees; the first
      // two are settled by the bucket.
      if (i >= l) return int64_t(p);
    }
    p += RecordBits(c, l);
  }
  return -1;
}

/* Start of the user record holding exactly these letters, or -1. */
int64_t FindUser(const ImeEnglishContext* c, const uint8_t* letters, uint32_t length) {
  // The end comes from UserWalk and not from the stored count, so the stepping below meets only
  // well-formed records.
  uint32_t end = UserWalk(c, nullptr, nullptr);
  for (uint32_t p = 0; p < end; p += 2 + (c->userTable[p] & 0x1F)) {
    if ((c->userTable[p] & 0x1F) == length && std::memcmp(c->userTable + p + 2, letters, length) == 0)
      return int64_t(p);
  }
  return -1;
}

// The offset must be a record start, as FindUser returns it. Later records move down over the gap,
// which keeps their newest-first order, and the bytes freed at the end are cleared.
void RemoveUser(ImeEnglishContext* c, uint32_t at) {
  uint32_t words = 0;
  uint32_t end = UserWalk(c, &words, nullptr);
  uint32_t length = 2 + (c->userTable[at] & 0x1F);
  std::memmove(c->userTable + at, c->userTable + at + length, end - at - length);
  std::memset(c->userTable + end - length, 0, length);
  SetUserCounts(c, words - 1, end - length);
}

// Valid only while ImeCommon is the first member of ImeEnglishContext, which also lets Destroy
// free the instance through the common pointer.
ImeEnglishContext* English(ImeCommon* common) { return reinterpret_cast<ImeEnglishContext*>(common); }

int AddUserWord(ImeCommon* common, const uint16_t* word) {
  ImeEnglishContext* c = English(common);
  uint8_t letters[32];
  uint32_t length = 0;
  int r = WordLetters(c, word, letters, &length);
  if (r != IME_OK) return r;
  if (!common->userReady) return IME_ERR_USER_BUFFER;
  uint8_t head = uint8_t(length), use = 1;
  // A word already present is taken out and put back at the front, so it is never stored twice. It
  // keeps its head byte, and its use count rises by one up to 7.
  int64_t at = FindUser(c, letters, length);
  if (at >= 0) {
    head = c->userTable[at];
    use = c->userTable[at + 1];
    use = uint8_t(use >= 7 ? 7 : use + 1);
    RemoveUser(c, uint32_t(at));
  } else if (FindInStream(c, letters, length) < 0) {
    // Bit 7 records that the dictionary lacks the word, which later decides how UserWords scores
    // it.
    head |= 0x80;
  }
  uint32_t record = 2 + length;
  // A word just taken out above had a record of this same size, so this exit is reached only for a
  // new word, before anything has been changed.
  if (record > c->userTableSize) return IME_ERR_USER_BUFFER;
  uint32_t words = 0, last = 0;
  uint32_t end = UserWalk(c, &words, &last);
  // The oldest record is the last one. After each removal the table is walked again, because
  // records can only be stepped over from the front and the new last one has to be found. An empty
  // table always has room, thanks to the size test above.
  while (end + record > c->userTableSize && words > 0) {  // drop the oldest
    std::memset(c->userTable + last, 0, end - last);
    end = last;
    --words;
    SetUserCounts(c, words, end);
    end = UserWalk(c, &words, &last);
  }
  // The areas overlap, hence memmove. The loop above has made sure that end + record stays inside
  // the table.
  std::memmove(c->userTable + record, c->userTable, end);
  c->userTable[0] = head;
  c->userTable[1] = use;
  std::memcpy(c->userTable + 2, letters, length);
  SetUserCounts(c, words + 1, end + record);
  return IME_OK;
}

int DeleteUserWord(ImeCommon* common, const uint16_t* word) {
  ImeEnglishContext* c = English(common);
  uint8_t letters[32];
  uint32_t length = 0;
  int r = WordLetters(c, word, letters, &length);
  if (r != IME_OK) return r;
  // Both a missing user dictionary and an unknown word give -1 here, whereas AddUserWord answers
  // IME_ERR_USER_BUFFER when no dictionary is attached.
  if (!common->userReady) return -1;
  int64_t at = FindUser(c, letters, length);
  if (at < 0) return -1;
  RemoveUser(c, uint32_t(at));
  return IME_OK;
}

int SetUserDictionary(ImeCommon* common, void* buffer, uint32_t size) {
  return OpenUser(English(common), buffer, size);
}

int ClearUserDictionary(ImeCommon* common) {
  ImeEnglishContext* c = English(common);
  uint8_t* b = c->userBase;
  uint32_t size = c->userSize;
  if (b == nullptr) return OpenUser(c, nullptr, 0);
  // Wiping the header too relies on the header check refusing the zeroed buffer, which makes
  // OpenUser lay out an empty container in the same place.
  std::memset(b, 0, size);
  return OpenUser(c, b, size);
}

/* ---- Operation slots ------------------------------------------------- */

int Destroy(ImeCommon* common) {
  // Only the context itself is released; the dictionary and the user buffer belong to the caller.
  std::memset(common, 0, sizeof(ImeEnglishContext));
  std::free(common);
  return IME_OK;
}

int SetOptions(ImeCommon* common, uint32_t options) {
  common->options = options;
  return IME_OK;
}

int GetKeyMap(ImeCommon* common, ImeKeyMap* out) { return ImeKeyMapGet(&English(common)->keyMap, out); }

int SetKeyMap(ImeCommon* common, const ImeKeyMap* map) {
  ImeEnglishContext* c = English(common);
  // Checked before the current map is cleared, so a null map or a count outside 1 to 32 leaves the
  // map in force.
  if (map == nullptr || map->count == 0 || map->count > 32) return IME_ERR_BAD_ARGUMENT;
  std::memset(&c->keyMap, 0, sizeof c->keyMap);
  if (!ImeKeyMapBuild(&c->keyMap, map->first, map->second, map->records, map->count, c->lower, c->letters))
    return IME_ERR_BAD_ARGUMENT;
  return IME_OK;
}

int ClearKeyMap(ImeCommon* common) {
  ImeEnglishContext* c = English(common);
  // Clearing means going back to the dictionary's built-in map. The map stays empty only when the
  // dictionary has none.
  std::memset(&c->keyMap, 0, sizeof c->keyMap);
  const ImeTable& builtIn = common->tables[kTabKeyMap];
  if (builtIn.data == nullptr) return IME_OK;
  return ImeKeyMapBuildFromTable(&c->keyMap, builtIn, c->lower, c->letters) ? IME_OK : IME_ERR_BAD_DICTIONARY;
}

/* ---- Query ----------------------------------------------------------- */

int Analyse(ImeEnglishContext* c, const uint16_t* keys) {
  uint32_t n = 0;
  while (n < 32 && keys[n] != 0) ++n;
  if (n == 0 || n > kMaxKeys) return IME_ERR_BAD_KEYS;
  for (uint32_t i = 0; i < n; ++i) {
    // The context still holds the previous query's keys, and bits are only added below, so each
    // key's masks must start at zero.
    c->keyMask[i][0] = c->keyMask[i][1] = 0;
    c->keySetLength[i] = 0;
    const uint16_t* set = ImeKeyMapLetters(&c->keyMap, keys[i]);
    if (set != nullptr) {
      // Class 1 is a key that the map expands to several letters, and class 2 a key that stands
      // for its own letter. Only class 1 can count as a substitution.
      c->keyClass[i] = 1;
      for (uint32_t j = 0; j < 15 && set[j] != 0; ++j) {
        int k = LetterNumber(c, set[j]);
        if (k < 0) continue;  // the map's letters were checked when it was built
        c->keySet[i][c->keySetLength[i]++] = uint8_t(k);
        // The mask spans two 64-bit words, so letter 70 sets bit 6 of word 1. KeyHas can then test
        // a letter without searching the set.
        c->keyMask[i][k >> 6] |= uint64_t(1) << (k & 63);
      }
      if (c->keySetLength[i] == 0) return IME_ERR_BAD_KEYS;
    } else {
      int k = LetterNumber(c, keys[i]);
      if (k < 0) return IME_ERR_BAD_KEYS;
      c->keyClass[i] = 2;
      c->keySet[i][0] = uint8_t(k);
      c->keySetLength[i] = 1;
      c->keyMask[i][k >> 6] |= uint64_t(1) << (k & 63);
    }
    // The first letter of the set counts as the exact one; Substituted treats the others as
    // neighbours.
    c->keyFirst[i] = c->keySet[i][0];
  }
  c->keyCount = n;
  return IME_OK;
}

inline bool KeyHas(const ImeEnglishContext* c, uint32_t key, uint32_t letter) {
  return (c->keyMask[key][letter >> 6] >> (letter & 63)) & 1;
}

// Substitutions are counted only when bit 0 of the key map's first field is set; without it all
// letters of a set rank alike.
inline bool Substituted(const ImeEnglishContext* c, uint32_t key, uint32_t letter) {
  return (c->keyMap.first & 1) && c->keyClass[key] == 1 && letter != c->keyFirst[key];
}

uint32_t RankingKey(const ImeEnglishContext* c, uint32_t length, uint32_t frequencyScore, uint32_t substitutions) {
  // For five keys, a five-letter word with score 2000 and one substitution gets 2^28 + 5 * 2^23 +
  // 2000 * 8 * 7 = 310490496. The largest score, 32767 * 64, stays below bit 23, so frequency
  // cannot disturb the upper fields.
  uint32_t exactness = substitutions <= 2 ? 8 - substitutions : 5;
  uint32_t n = c->keyCount;
  return (length == n ? 1u << 28 : 0) | n << 23 | (frequencyScore * 8 * exactness);
}

uint32_t FrequencyScore(uint32_t frequency, uint32_t boost) {
  // Stretches the 11-bit frequency to 0..4095. Uses add a doubling bonus, 512 for one use up to
  // 32768 for seven, and the cap of 32767 keeps the sum within RankingKey's field. A frequency of
  // 1000 with three uses gives 2000 + 2048 = 4048.
  uint32_t score = frequency * 4095 / 2047;
  if (boost >= 1) {
    if (boost > 7) boost = 7;
    score += 1u << (8 + boost);
    if (score > 32767) score = 32767;
  }
  return score;
}

/* Scores a word given as letter numbers; 0 when it does not fit the keys. */
uint32_t ScoreLetters(const ImeEnglishContext* c, const uint8_t* letters, uint32_t length, uint32_t frequency,
                      uint32_t boost) {
  // Longer words are kept as completions. A word that fits never scores 0, even at frequency 0,
  // because the key count is part of the key; that leaves 0 free to mean no match.
  if (length < c->keyCount) return 0;
  uint32_t substitutions = 0;
  for (uint32_t i = 0; i < c->keyCount; ++i) {
    if (!KeyHas(c, i, letters[i])) return 0;
    if (Substituted(c, i, letters[i])) ++substitutions;
  }
  return RankingKey(c, length, FrequencyScore(frequency, boost), substitutions);
}

/* The item that sorts last (lowest key, then highest code). */
void FindWorst(ImeEnglishContext* c) {
  uint32_t worst = 0;
  for (uint32_t i = 1; i < c->listLength; ++i) {
    const ImeWordItem& it = c->list[i];
    const ImeWordItem& w = c->list[worst];
    if (it.key < w.key || (it.key == w.key && it.code > w.code)) worst = i;
  }
  c->listWorst = worst;
}

/* Below capacity the item is appended; when full it replaces the item that
 * sorts last if that one sorts after it, else it is dropped.  The last
 * item is kept at hand, so a dropped item costs one comparison. */
void ListInsert(ImeEnglishContext* c, uint32_t code, uint32_t key) {
  if (c->listLength < c->listCapacity) {
    c->list[c->listLength++] = ImeWordItem{code, key};
    // The worst item is first needed when the list becomes full. Capacity is at least one, so
    // listWorst has been set before the replacement path below can use it.
    if (c->listLength == c->listCapacity) FindWorst(c);
    return;
  }
  ImeWordItem& w = c->list[c->listWorst];
  if (key < w.key || (key == w.key && code > w.code)) return;
  w = ImeWordItem{code, key};
  FindWorst(c);
}

bool Before(const ImeWordItem& a, const ImeWordItem& b) {
  return a.key > b.key || (a.key == b.key && a.code < b.code);
}

// Insertion sort is enough for a list bounded by the query's small capacity, and it runs once,
// after all words have been offered.
void SortList(ImeEnglishContext* c) {
  for (uint32_t i = 1; i < c->listLength; ++i) {
    ImeWordItem it = c->list[i];
    uint32_t j = i;
    for (; j > 0 && Before(it, c->list[j - 1]); --j) c->list[j] = c->list[j - 1];
    c->list[j] = it;
  }
}

/* Letters of a dictionary record at bit position pos; 0 when pos is not a record start in a bucket. */
uint32_t DecodeStreamWord(const ImeEnglishContext* c, uint32_t pos, uint8_t* letters, uint32_t* frequency) {
  uint32_t buckets = c->letters * c->letters;
  uint32_t lo = 0, hi = buckets;  // last k with index[k] <= pos
  if (pos >= PairIndex(c, buckets)) return 0;
  // An empty bucket starts where the next one does, so the last match is wanted. With two letters,
  // index 0, 40, 40, 90, 90 and pos 40, the search ends at k = 2, giving letters 1 and 0, and not
  // at the empty bucket 1.
  while (hi - lo > 1) {
    uint32_t mid = (lo + hi) / 2;
    if (PairIndex(c, mid) <= pos)
      lo = mid;
    else
      hi = mid;
  }
  uint32_t length = GetBits(c, pos, 5);
  if (frequency) *frequency = GetBits(c, pos + 5, 11);
  letters[0] = uint8_t(lo / c->letters);
  if (length > 1) letters[1] = uint8_t(lo % c->letters);
  for (uint32_t i = 2; i < length; ++i)
    letters[i] = uint8_t(GetBits(c, pos + 16 + uint64_t(i - 2) * c->letterBits, c->letterBits));
  return length;
}

void UserWords(ImeEnglishContext* c, bool* haveKnown) {
  uint32_t end = UserWalk(c, nullptr, nullptr);
  for (uint32_t p = 0; p < end; p += 2 + (c->userTable[p] & 0x1F)) {
    uint8_t head = c->userTable[p];
    uint32_t length = head & 0x1F;
    bool userOnly = (head & 0x80) != 0;
    // Words the dictionary also holds are left to DictionaryWords when the option is off, and then
    // rank without their uses.
    if (!userOnly && !(c->common.options & IME_OPTION_ENGLISH_KNOWN_USER_WORDS)) continue;
    const uint8_t* letters = c->userTable + p + 2;
    if (userOnly) {
      // Without a dictionary frequency the uses alone make the score; one use gives 512, the same
      // as a dictionary frequency of 256.
      const uint32_t key = ScoreLetters(c, letters, length, 0, c->userTable[p + 1]);
      if (key != 0) ListInsert(c, kKindUserOnly << 29 | p, key);
      continue;
    }
    // A word the dictionary holds ranks by its own frequency raised by its
    // uses, on the dictionary words' scale, so taking it never lowers it.
    if (ScoreLetters(c, letters, length, 0, 0) == 0) continue;  // does not fit the keys
    int64_t pos = FindInStream(c, letters, length);
    // The head says the dictionary has this word, but the present stream may not, and then there
    // is no frequency to rank it by.
    if (pos < 0) continue;
    const uint32_t frequency = GetBits(c, uint64_t(pos) + 5, 11);
    const uint32_t key = ScoreLetters(c, letters, length, frequency, c->userTable[p + 1]);
    if (key == 0) continue;
    ListInsert(c, kKindUserKnown << 29 | p, key);
    *haveKnown = true;
  }
}

// Tells whether a dictionary word is already listed through its user record, by comparing letters
// with the known user words now in the list.
bool ListedAsKnownUserWord(const ImeEnglishContext* c, const uint8_t* letters, uint32_t length) {
  for (uint32_t i = 0; i < c->listLength; ++i) {
    if (c->list[i].code >> 29 != kKindUserKnown) continue;
    uint32_t p = c->list[i].code & 0x1FFFFFFF;
    if ((c->userTable[p] & 0x1F) == length && std::memcmp(c->userTable + p + 2, letters, length) == 0) return true;
  }
  return false;
}

void DictionaryWords(ImeEnglishContext* c, bool haveKnown) {
  const uint32_t n = c->keyCount;
  const unsigned w = c->letterBits;
  uint8_t letters[32];
  // Only buckets whose two letters fit the first two keys are walked. The second key must exist,
  // which is why ImeEnglishQuery answers a single key without coming here.
  for (uint32_t a = 0; a < c->keySetLength[0]; ++a) {
    uint32_t x = c->keySet[0][a];
    for (uint32_t b = 0; b < c->keySetLength[1]; ++b) {
      uint32_t y = c->keySet[1][b];
      uint32_t baseSubstitutions = Substituted(c, 0, x) + Substituted(c, 1, y);
      uint32_t k = x * c->letters + y;
      uint64_t p = PairIndex(c, k), end = PairIndex(c, k + 1);
      while (p < end) {
        // One read yields length and frequency: a head of 0x0045 is length 5 and frequency 2.
        uint32_t head = GetBits(c, p, 16);
        uint32_t length = head & 0x1F;
        uint64_t next = p + RecordBits(c, length);
        if (length >= n) {
          uint32_t substitutions = baseSubstitutions;
          bool match = true;
          // Letters 0 and 1 are fixed by the bucket and already counted in baseSubstitutions, so
          // matching starts at the third key.
          for (uint32_t i = 2; i < n; ++i) {
            uint32_t letter = GetBits(c, p + 16 + uint64_t(i - 2) * w, w);
            if (!KeyHas(c, i, letter)) {
              match = false;
              break;
            }
            substitutions += Substituted(c, i, letter);
          }
          if (match) {
            uint32_t key = RankingKey(c, length, FrequencyScore(head >> 5, 0), substitutions);
            bool drop = false;
            // The full word is decoded only when a known user word may duplicate it, since
            // matching needed no more than the first n letters.
            if (haveKnown) {
              letters[0] = uint8_t(x);
              letters[1] = uint8_t(y);
              for (uint32_t i = 2; i < length; ++i) letters[i] = uint8_t(GetBits(c, p + 16 + uint64_t(i - 2) * w, w));
              drop = ListedAsKnownUserWord(c, letters, length);
            }
            if (!drop) ListInsert(c, kKindDictionary << 29 | uint32_t(p), key);
          }
        }
        p = next;
      }
    }
  }
}

void WriteWord(const ImeEnglishContext* c, const uint8_t* letters, uint32_t length, uint32_t mode,
               ImeEnglishWord* out) {
  for (uint32_t i = 0; i < length; ++i) {
    // Mode 7 writes all capitals and mode 8 a capital first letter; 5 and 6 both give lower case
    // here.
    bool upper = mode == 7 || (mode == 8 && i == 0);
    out->text[i] = upper ? c->upper[letters[i]] : c->lower[letters[i]];
  }
  out->text[length] = 0;
}

}  // namespace

int ImeEnglishQuery(ImeEnglishContext* c, const ImeEnglishRequest* request, ImeEnglishResult* result) {
  // Wrong arguments and unusable keys return before result is cleared, so it keeps its old
  // contents on those errors.
  if (request->mode < 5 || request->mode > 8 || request->start >= kEnglishListMax || request->count > 10)
    return IME_ERR_BAD_ARGUMENT;
  int r = Analyse(c, request->keys);
  if (r != IME_OK) return r;
  const uint32_t start = request->start, count = request->count;
  std::memset(result, 0, sizeof *result);
  c->listLength = 0;
  // One item more than the page needs is collected to learn whether others follow. Start 10 and
  // count 5 give capacity 16; items 10 to 14 are returned and a sixteenth sets more.
  c->listCapacity = start + count + 1 < kEnglishListMax ? start + count + 1 : kEnglishListMax;

  // A single key yields its own letters in the order of the key set, without looking at the
  // dictionary or the user words.
  if (c->keyCount == 1) {
    uint32_t i = start;
    for (; i < c->keySetLength[0] && i < start + count; ++i)
      WriteWord(c, &c->keySet[0][i], 1, request->mode, &result->words[result->count++]);
    result->more = i < c->keySetLength[0] ? 1 : 0;
    return IME_OK;
  }

  bool haveKnown = false;
  // User words must go in first, because DictionaryWords looks for them in the list to avoid
  // showing the same word twice.
  if (c->common.userReady) UserWords(c, &haveKnown);
  DictionaryWords(c, haveKnown);
  SortList(c);

  uint32_t i = start;
  uint8_t letters[32];
  for (; i < c->listLength && i < start + count; ++i) {
    // The code is split back into its kind and position, and the letters are fetched again from
    // the stream or the user table, since the list itself stores none.
    uint32_t kind = c->list[i].code >> 29, item = c->list[i].code & 0x1FFFFFFF;
    uint32_t length = 0, flags = 0;
    if (kind == kKindDictionary) {
      length = DecodeStreamWord(c, item, letters, nullptr);
    } else if ((kind == kKindUserKnown || kind == kKindUserOnly) && c->userTable != nullptr &&
               item + 2 <= c->userTableSize) {
      length = c->userTable[item] & 0x1F;
      if (item + 2 + length > c->userTableSize) length = 0;
      if (length) std::memcpy(letters, c->userTable + item + 2, length);
      flags = kind == kKindUserKnown ? IME_FLAG_USER : IME_FLAG_USER_ONLY;
    }
    if (length == 0) break;
    ImeEnglishWord& word = result->words[result->count++];
    WriteWord(c, letters, length, request->mode, &word);
    word.flags = flags;
  }
  result->more = i < c->listLength ? 1 : 0;
  return IME_OK;
}

int ImeEngineOpenEnglish(ImeHandle* handle, const ImeCreateParams* params) {
  // Zeroed memory matters: empty table slots, empty operation slots and a cleared userReady are
  // all relied on as the starting state.
  ImeEnglishContext* c = static_cast<ImeEnglishContext*>(std::calloc(1, sizeof(ImeEnglishContext)));
  if (c == nullptr) return IME_ERR_NO_MEMORY;
  ImeCommon* common = &c->common;
  // This copies the struct but not the buffers it points to.
  common->params = *params;
  common->ops.destroy = Destroy;
  common->ops.setOptions = SetOptions;
  common->ops.getKeyMap = GetKeyMap;
  common->ops.setKeyMap = SetKeyMap;
  common->ops.clearKeyMap = ClearKeyMap;
  common->ops.unsupported = ImeUnsupported;
  common->options = 0;
  int r = OpenDictionary(c);
  if (r == IME_OK && common->tables[kTabKeyMap].data != nullptr &&
      !ImeKeyMapBuildFromTable(&c->keyMap, common->tables[kTabKeyMap], c->lower, c->letters))
    r = IME_ERR_BAD_DICTIONARY;
  // The user dictionary comes after the main one, because checking and laying it out needs the
  // alphabet.
  if (r == IME_OK && (params->userBuffer != nullptr || params->userBufferSize != 0))
    r = OpenUser(c, params->userBuffer, params->userBufferSize);
  if (r != IME_OK) {
    std::free(c);
    return r;
  }
  common->options = IME_OPTION_ENGLISH_KNOWN_USER_WORDS;
  // The entry points accept the instance only from here on, and the caller's handle is written
  // only on success.
  common->initialised = 1;
  *handle = c;
  return IME_OK;
}

/*
 * ImeContext.h — the engine instance: the common part both variants start
 * with, the operation table, the installed key map, and the English and
 * Chinese contexts.
 *
 * A handle is the address of the context.  The common part's operation
 * table has ten slots in a fixed order; the first six are filled at
 * creation, the last four once a user dictionary is open.  Table addresses
 * point into the caller's dictionary (read in place, never copied) and the
 * caller's user buffer (the only memory the engine writes besides its own
 * context).
 *
 * Invariants once an instance is initialised:
 *  1. every stored table lies inside its container and its item count fits
 *     its size;
 *  2. every index a table holds (pair-index positions, letter numbers,
 *     record numbers) points inside the table it indexes;
 *  3. user tables are bounds-checked again on every walk, as the caller may
 *     write into its buffer between calls.
 */
#ifndef GUI_FTCORE_IMECONTEXT_H
#define GUI_FTCORE_IMECONTEXT_H

#include <cstdint>

#include "ImeEngine.h"
#include "ftcore/FtdContainer.h"

struct ImeCommon;

struct ImeOps {
  int (*destroy)(ImeCommon*);
  int (*setOptions)(ImeCommon*, uint32_t);
  int (*getKeyMap)(ImeCommon*, ImeKeyMap*);
  int (*setKeyMap)(ImeCommon*, const ImeKeyMap*);
  int (*clearKeyMap)(ImeCommon*);
  int (*unsupported)(ImeCommon*);
  int (*addUserWord)(ImeCommon*, const uint16_t*);
  int (*deleteUserWord)(ImeCommon*, const uint16_t*);
  int (*clearUserDictionary)(ImeCommon*);
  int (*setUserDictionary)(ImeCommon*, void*, uint32_t);
};

/* Tables the engine knows, one (entry, data) pair each. */
enum ImeTableSlot {
  kTabAlphabet,        // 0x0001: spelling (formats 1, 3) or English lower case (format 6)
  kTabAlphabetUpper,   // 0x0001 format 7
  kTabStrokeAlphabet,  // 0x0001 format 2
  kTabKeyMap,          // 0x0002
  kTab1001, kTab1002, kTab1003, kTab1004, kTab1005, kTab1006, kTab1007, kTab1008, kTab1009,
  kTab100c, kTab100d, kTab100e, kTab100f, kTab1015, kTab1016, kTab1017, kTab1018,
  kTabWordStream,  // 0x2002
  kTabPairIndex,   // 0x2004
  kTabSlots
};

struct ImeTable {
  const uint8_t* entry;  // directory entry, null when absent
  const uint8_t* data;
  FtdEntry e;            // the entry as read
};

struct ImeCommon {
  int32_t initialised;
  int32_t userReady;
  ImeCreateParams params;
  uint32_t options;
  ImeOps ops;
  const uint8_t* header;
  ImeTable tables[kTabSlots];
};

/* Installed key map: slots index the pool (0 = no mapping). */
struct ImeInstalledKeyMap {
  int32_t installed;
  uint32_t first, second;
  uint8_t slots[128];
  uint16_t pool[256];
};

/* Builds from the caller's records (or the dictionary's built-in ones);
 * letters must lie in the alphabet.  false leaves the map empty. */
bool ImeKeyMapBuild(ImeInstalledKeyMap* map, uint32_t first, uint32_t second, const ImeKeyMapRecord* records,
                    uint32_t count, const uint16_t* alphabet, uint32_t alphabetLength);
/* Builds from a built-in key map table (0x0002). */
bool ImeKeyMapBuildFromTable(ImeInstalledKeyMap* map, const ImeTable& table, const uint16_t* alphabet,
                             uint32_t alphabetLength);
int ImeKeyMapGet(const ImeInstalledKeyMap* map, ImeKeyMap* out);
/* The letter string of a mapped key code, null when unmapped. */
inline const uint16_t* ImeKeyMapLetters(const ImeInstalledKeyMap* map, uint32_t key) {
  if (!map->installed || key >= 128 || map->slots[key] == 0) return nullptr;
  return map->pool + map->slots[key];
}

int ImeUnsupported(ImeCommon*);

/* Checks the dictionary container's buffer and head, then each entry, and
 * stores every table in the slot slotOf gives it (a table twice is damage).
 * A table slotOf does not know is ignored, or refused when unknownIsDamage.
 * IME_OK or IME_ERR_BAD_DICTIONARY. */
int ImeOpenDictionaryTables(ImeCommon* common, bool (*slotOf)(uint32_t type, uint32_t format, ImeTableSlot* slot),
                            bool unknownIsDamage);

/* ---- English ---------------------------------------------------------- */

const uint32_t kEnglishListMax = 200;
const uint32_t kMaxKeys = 31;

struct ImeWordItem {
  uint32_t code;  // kind << 29 | item number
  uint32_t key;   // ranking key
};

struct ImeEnglishContext {
  ImeCommon common;
  ImeInstalledKeyMap keyMap;
  // User dictionary (in the caller's buffer).
  uint8_t* userBase;
  uint32_t userSize;
  uint8_t* userEntry;  // directory entry of 0x2003
  uint8_t* userTable;
  uint32_t userTableSize;
  // Dictionary facts taken at opening.
  uint16_t lower[128], upper[128];
  uint32_t letters;    // alphabet length (letter numbers 0 .. letters-1)
  uint32_t letterBits; // bits per stored letter number
  const uint8_t* stream;
  uint32_t streamBytes, streamBits;
  const uint8_t* pairIndex;
  // Analysed input.
  uint32_t keyCount;
  uint8_t keyClass[kMaxKeys];
  uint64_t keyMask[kMaxKeys][2];   // letter numbers the key stands for
  uint8_t keyFirst[kMaxKeys];      // the set's first letter number
  uint8_t keySet[kMaxKeys][15];    // letter numbers in set order
  uint8_t keySetLength[kMaxKeys];
  // Word list of the current query.
  uint32_t listLength, listCapacity;
  uint32_t listWorst;  // when full: the item that sorts last
  ImeWordItem list[kEnglishListMax];
};

int ImeEngineOpenEnglish(ImeHandle* handle, const ImeCreateParams* params);
int ImeEnglishQuery(ImeEnglishContext* ctx, const ImeEnglishRequest* request, ImeEnglishResult* result);

/* ---- Chinese ---------------------------------------------------------- */

const uint32_t kChineseListMax = 400;

struct ImeSyllableMatch {
  uint32_t letters;   // spelling letters matched
  bool tone;          // a tone mark was consumed
  bool separator;     // a separator was consumed
  uint32_t substitutions;  // one bit per matched letter taken by neighbour substitution, last letter lowest
};

struct ImeChineseItem {
  uint32_t code;      // kind << 29 | item number
  uint32_t position;  // the ranking key as computed
  uint32_t key;       // the ranking key the list orders by
  uint32_t textHash = 0;  // hash of its text, so the duplicate checks decode only on a match
};

/* An item a query offered to its list before the single-character search
 * (a user word or a phrase), as the list took it. */
struct ImeOffer {
  uint32_t code;      // kind << 29 | item number
  uint32_t position;  // its ranking key
};
const uint32_t kOfferLogMax = 2048;

/* Where the single-character search stands in one run of the syllable index. */
struct ImeRunCursor {
  uint32_t key;       // list key of the entry at `next`
  uint32_t position;  // its ranking key
  uint32_t next, end; // index positions
  uint32_t entry;     // the entry at `next`
};

/* Matches of the analysed keys against the syllables without tone bits
 * from key positions 1 on (position 0 has its own arrays in the context),
 * one row per position, filled as the phrase search asks: it matches the
 * same few syllables at the same positions many times over.  Row p - 1
 * holds the results of the analysis numbered rowAnalysis[p - 1] (`known`
 * marks the syllables filled); a row of another analysis is emptied when
 * first filled.  Analysis numbers only grow, so a row another analysis
 * filled meanwhile (the sentence search's) is never taken for the current
 * one. */
const uint32_t kMatchRows = kMaxKeys - 1;
struct ImeMatchCache {
  uint32_t syllables;               // row length
  uint32_t rowAnalysis[kMatchRows];
  uint64_t known[kMatchRows][8];    // bit per syllable
  uint32_t* packed;                 // [(position - 1) * syllables + syllable]: see ImeMatchSyllableCached
};

/* A syllable record of 0x1002 as read at opening: its letters (clamped to
 * its 8 units, zero-padded), unit i at bits 16 * (i % 4) of text[i / 4],
 * its length and its initial length (1 when the record gives 0). */
struct ImeSyllableFacts {
  uint64_t text[2];
  uint32_t length;
  uint32_t initial;
  uint16_t letter(uint32_t i) const { return uint16_t(text[i >> 2] >> (16 * (i & 3))); }
};

struct ImeChineseContext {
  ImeCommon common;
  uint8_t* userBase;
  uint32_t userSize;
  uint8_t* userWords;    // 0x1010
  uint8_t* userWeights;  // 0x1011, null when absent
  ImeInstalledKeyMap keyMap;
  uint32_t supportedModes;  // bit m: mode m
  uint16_t spelling[128];
  uint32_t spellingLength;
  uint32_t entries;  // N
  int32_t hasComponents, hasPhrases, hasSentenceWeights, hasCategories;
  uint16_t componentKeys[64];
  uint32_t componentKeyCount;
  int32_t sentenceMark;  // the previous query put a sentence candidate first
  // The query the mark belongs to: its mode, chosen keys and keys.
  uint32_t sentenceMode, sentenceChosenKeys;
  uint16_t sentenceKeys[32];
  uint32_t queryMode;
  int32_t bucketsUsable;     // 0x1015/0x1016 present over a consecutive alphabet
  uint16_t syllableStarts[128];  // distinct first letters of the syllables
  uint32_t syllableStartCount;
  uint64_t syllableStartBits[2];  // bit l: letter l (below 128) is among syllableStarts
  // Entries by syllable, made at opening so a spelling query scores only the
  // syllables its first key can start: for syllable s the toneless primary
  // entries are indexEntries[indexFirst[2s] .. indexFirst[2s+1]), the
  // secondary ones follow up to indexFirst[2s+2], each run in entry order
  // (so in falling frequency); entries with tone bits come last, up to
  // `entries`.  Null when the dictionary has no readings or memory was short.
  uint32_t* indexFirst;
  uint16_t* indexEntries;
  // The frequency score of the entry at each index position, made with the
  // index so the merge reads it rather than dividing.
  uint16_t* indexFrequency;
  // Room for one cursor per run twice: the query's merge, which later pages
  // of the same query read on from, then the sentence search's.
  ImeRunCursor* indexHeap;
  // The offers of user words and phrases of the last query, in order, so a
  // later page makes its longer list without matching them again (taken at
  // opening; null when memory was short).
  ImeOffer* offerLog;
  // Syllables by the alphabet position of their first letter: those of
  // letter l are indexByLetter[129 + indexByLetter[l] .. 129 + indexByLetter[l + 1]).
  uint16_t* indexByLetter;
  uint32_t indexSyllables;
  // The first letter of each entry's reading (0 when none or above 127), for
  // the phrase search's start tests; null when there are no phrases.
  uint8_t* entryLetter;
  // Phrases in table order with what the phrase search tests before it
  // decodes one: for phrase i, phraseTags[i] is the tag code (see
  // ImePhraseTagCode) of its second character's first letter | the code of
  // its third character's first letter << 5 (30 when it has two
  // characters) | its length << 10; a phrase longer than ten characters,
  // which no candidate holds, has second code 31.  A longer phrase matches
  // only when its third character starts at a key from 2 on.  Group g's
  // phrases are phraseFirst[g] .. phraseFirst[g + 1].  Null when there are
  // no phrases or memory was short.  phraseLetters[g] has bit a set for
  // each alphabet position a of group g's second letters (bit 31 for
  // positions 31 and above), so a group none of whose phrases can go on is
  // passed over whole.
  uint32_t* phraseFirst;
  uint16_t* phraseTags;
  uint32_t* phraseLetters;
  // The syllables of 0x1002 read once, by number (null when memory was short).
  ImeSyllableFacts* syllableFacts;
  // Syllable matches of the current analysis (null when memory was short).
  ImeMatchCache* matchCache;
  uint32_t analysisCounter;  // the last analysis number given
  // Scratch of the sentence search, taken at opening when the dictionary has
  // sentence weights (null otherwise).
  struct ImeSentenceScratch* sentenceScratch;
  // Everything from here on is the query's state, which the sentence search
  // saves and restores as one block.
  // Analysed input of the current spelling query (keys after the chosen prefix).
  uint32_t keyCount;
  uint32_t analysis;  // its number, for the match cache
  uint16_t keys[kMaxKeys];
  uint8_t keyClass[kMaxKeys];
  uint8_t cannotStart[kMaxKeys];
  uint8_t classChange[kMaxKeys];
  uint16_t keySet[kMaxKeys][15];
  uint8_t keySetLength[kMaxKeys];
  // Keys (bit k for key k) of class 1 or 2 whose set holds letter l, for the
  // letters below 128 (the phrase search's starts).
  uint32_t letterKeys[128];
  // Per-syllable match of the analysed keys from position 0 without tone bits,
  // computed at the first entry that asks (bit set in syllableCached).
  uint8_t syllableCached[64];
  uint8_t syllableGrade[512];
  ImeSyllableMatch syllableMatch[512];
  // Syllables whose kept match is the first letter alone with keys left
  // over, given without matching (bit s % 64 of word s / 64).
  uint64_t initialOnly[8];
  // Candidate list of the current query.
  uint32_t listLength, listCapacity;
  uint32_t listMinKey;      // lowest ranking key in a full short list, when listMinValid
  int32_t listMinValid;     // that key is known; a full long list is a heap, the item that sorts last in front
  uint32_t maxKeysOffered;  // most keys consumed by any item offered to the list
  // Bit h % 256 set for the text hash h of every item written into the list
  // since it was reset (items that left it keep theirs): an item whose bit
  // is clear has no duplicate in the list.
  uint64_t listHashBits[4];
  uint8_t suppressed[2][16];  // [single, phrase][grade]
  uint64_t seen[8];           // syllables matched by a scored entry (bit s % 64 of word s / 64)
  // Paging: the list above stays the query's until a key, the options, the
  // key map or the user words change, so a later page reads on from it.
  // Kept while pagingValid; listLost tells that an item left the full list
  // (dropped or replaced) outside the merge, which a longer list cannot get
  // back; mergeHeads counts the cursors in the query's merge heap, and
  // indexHeap[mergePending .. mergeEnd) holds the runs of lower grades not
  // yet merged, by falling grade.
  int32_t pagingValid;
  int32_t listLost;
  // A suppression emptied slots of the list after an item had left it: that
  // item may belong in the list after all, so the list is made again with
  // the grades suppressed from the start (nothing then leaves it that way).
  int32_t listRefill;
  uint32_t mergeHeads, mergePending, mergeEnd;
  uint64_t pagingUserWords;  // fingerprint of the user words the list was made with
  int32_t offerLogging;      // ImeListInsert records its offers in offerLog
  uint32_t offerCount;       // offers recorded; above kOfferLogMax when they did not fit
  uint32_t offerMaxKeys;     // most keys those searches offered
  uint32_t suggestionCount;  // the query's spelling suggestions
  ImeSuggestion suggestions[32];
  ImeChineseItem list[kChineseListMax];
};

/* Directory entries of the user container, as many as its head gives and
 * its buffer holds (the caller may rewrite the head between calls). */
inline uint32_t ImeUserDirectoryCount(const ImeChineseContext* c) {
  if (!c->userBase || c->userSize < kFtdHeaderSize) return 0;
  const uint32_t fit = (c->userSize - kFtdHeaderSize) / kFtdEntrySize;
  const uint32_t count = FtdU32(c->userBase + 32);
  return count < fit ? count : fit;
}

/* Bytes of the user buffer from the user words on. */
inline uint32_t ImeUserWordsRoom(const ImeChineseContext* c) {
  return c->userWords ? c->userSize - uint32_t(c->userWords - c->userBase) : 0;
}

/* The built-in Chinese character dictionary (kind 135). */
const void* ImeBuiltinChineseDictionary(uint32_t* size);

int ImeEngineOpenChinese(ImeHandle* handle, const ImeCreateParams* params);
int ImeChineseQuery(ImeChineseContext* ctx, const ImeChineseRequest* request, ImeChineseResult* result);

/* Key analysis, matching and the candidate list (ImeChineseSearch.cpp). */
enum ImeKeyClass { kKeyMapped = 1, kKeyLetter, kKeySeparator, kKeyWildcard, kKeyTone, kKeyComponent };
enum ImeItemKind { kItemCharacter = 1, kItemPhrase = 2, kItemUserPhrase = 4, kItemUserOnlyPhrase = 5,
                   kItemUserCharacter = 6 };

struct ImeStrokeMatch {
  uint32_t keys;        // keys matched
  bool atSeparator;     // stopped at a separator
  bool atComponent;     // stopped at a later component key
};

/* The tag code of an alphabet position (0xFF: none): the position up to
 * 28, 29 for every later one (a test on it passes when any of those
 * would), 31 for none. */
inline uint32_t ImePhraseTagCode(uint32_t at) { return at == 0xFF ? 31 : at >= 29 ? 29 : at; }

/* Syllable `number` of 0x1002 (below its count): from the facts read at
 * opening, else from the record. */
ImeSyllableFacts ImeSyllableRead(const ImeChineseContext* c, uint32_t number);
inline ImeSyllableFacts ImeSyllableAt(const ImeChineseContext* c, uint32_t number) {
  return c->syllableFacts ? c->syllableFacts[number] : ImeSyllableRead(c, number);
}
/* Facts the opening takes from the tables for the searches. */
void ImeChinesePrepare(ImeChineseContext* c);
/* Frees what ImeChinesePrepare allocated. */
void ImeChineseRelease(ImeChineseContext* c);
/* Analyses keys[0..n) for the query mode; false when a key cannot be analysed. */
bool ImeAnalyseKeys(ImeChineseContext* c, uint32_t mode, const uint16_t* keys, uint32_t n);
uint32_t ImeMatchSyllable(const ImeChineseContext* c, uint32_t position, uint32_t syllable, uint32_t toneBits,
                          ImeSyllableMatch* out);
/* ImeMatchSyllable kept for the analysed keys (tone bits 0 only; others are
 * matched anew).  The kept case is inline: the searches ask it per entry
 * and per phrase. */
uint32_t ImeMatchSyllableFill(ImeChineseContext* c, uint32_t position, uint32_t syllable, uint32_t toneBits,
                              ImeSyllableMatch* out);
inline uint32_t ImeMatchSyllableCached(ImeChineseContext* c, uint32_t position, uint32_t syllable,
                                       uint32_t toneBits, ImeSyllableMatch* out) {
  if (toneBits != 0) return ImeMatchSyllable(c, position, syllable, toneBits, out);
  if (position == 0 && syllable < 512) {
    if (!(c->syllableCached[syllable >> 3] & (1u << (syllable & 7))))
      return ImeMatchSyllableFill(c, position, syllable, toneBits, out);
    *out = c->syllableMatch[syllable];
    return c->syllableGrade[syllable];
  }
  const ImeMatchCache* cache = c->matchCache;
  const uint32_t row = position - 1;
  if (!cache || row >= kMatchRows || syllable >= cache->syllables || cache->rowAnalysis[row] != c->analysis ||
      !((cache->known[row][syllable >> 6] >> (syllable & 63)) & 1))
    return ImeMatchSyllableFill(c, position, syllable, toneBits, out);
  // Grade (4 bits), letters (4), tone, separator, substitutions from bit 16 (at most 8 letters).
  const uint32_t packed = cache->packed[row * cache->syllables + syllable];
  out->letters = (packed >> 4) & 15;
  out->tone = (packed >> 8) & 1;
  out->separator = (packed >> 9) & 1;
  out->substitutions = packed >> 16;
  return packed & 15;
}
uint32_t ImeMatchStrokes(const ImeChineseContext* c, uint32_t entry, uint32_t limit, ImeStrokeMatch* out);
/* The same from key `from` on (a later character of a stroke phrase); out->keys is where it ended. */
uint32_t ImeMatchStrokesAt(const ImeChineseContext* c, uint32_t entry, uint32_t from, uint32_t limit,
                           ImeStrokeMatch* out);
uint32_t ImeFrequencyScore(uint32_t entry, uint32_t n, bool secondary, uint32_t boost);
uint32_t ImeScoreCharacter(ImeChineseContext* c, uint32_t entry, uint32_t boost, bool sentence);
uint32_t ImeScoreStrokes(ImeChineseContext* c, uint32_t entry, uint32_t boost);
void ImeListReset(ImeChineseContext* c, uint32_t capacity);
/* ImeListReset keeping the grades suppressed, for a list of the same query
 * made again: those grades are then refused from the first offer on. */
void ImeListRestart(ImeChineseContext* c, uint32_t capacity);
int ImeListInsert(ImeChineseContext* c, const uint16_t* text, uint32_t position, uint32_t kind, uint32_t item,
                  bool sentence);
void ImeSuppressGrade(ImeChineseContext* c, uint32_t grade, bool phrase);
void ImeSuppressAfter(ImeChineseContext* c, uint32_t grade, bool phrase, bool sentence);
void ImeListSort(ImeChineseContext* c);
void ImeSearchCharacters(ImeChineseContext* c, bool sentence);
/* Lengthens the list of the query it holds to `capacity` items, reading on
 * from where its single-character merge stopped; only for a list that lost
 * no item (listLost 0), which is then as a new query of that capacity makes it. */
void ImeListReadOn(ImeChineseContext* c, uint32_t capacity);
/* Makes the list of the query it holds anew with `capacity` items: the
 * recorded offers again in their order, then the single-character search,
 * with the query's suppressed grades refused from the start; the list of
 * a new query, without matching the user words and phrases again.  false
 * when the offers did not fit the record. */
bool ImeListReplay(ImeChineseContext* c, uint32_t capacity);
bool ImeDecodeItem(ImeChineseContext* c, const ImeChineseItem& item, ImeCandidate* out);
void ImeSuggest(ImeChineseContext* c, ImeChineseResult* result);

/* Phrases, user words and association (ImeChinesePhrases.cpp). */
/* Built-in phrases over the analysed keys, kind 2; those below minGrade are not offered. */
void ImeSearchPhrases(ImeChineseContext* c, bool sentence, uint32_t minGrade);
/* User characters (option 0x800) and user phrases (option 0x200) over the analysed keys. */
void ImeSearchUserWords(ImeChineseContext* c, uint32_t minGrade);
/* Continuations of a chosen segment: built-in phrases, and user words when `user`. */
void ImeAssociate(ImeChineseContext* c, const ImeCandidate& chosen, bool user);
/* The ranking key of a phrase of 2 to 10 entries over the analysed keys, 0
 * when it does not match (for brute-force peers and tests). */
uint32_t ImeScorePhrase(ImeChineseContext* c, const uint16_t* entries, uint32_t length, uint32_t frequency);
/* The text of a phrase item (kinds 2, 4, 5); false for other kinds. */
bool ImePhraseItemText(const ImeChineseContext* c, uint32_t code, uint16_t* text);
bool ImeDecodePhrase(ImeChineseContext* c, const ImeChineseItem& item, ImeCandidate* out);
/* The sentence candidate (ImeChineseSentence.cpp): the best segmentation of
 * the analysed keys, joined; false when there is none (one segment or none).
 * Leaves the analysed input and the list as they were. */
bool ImeSentence(ImeChineseContext* c, ImeCandidate* out);
bool ImeSentenceScratchAllocate(ImeChineseContext* c);
void ImeSentenceScratchFree(ImeChineseContext* c);
/* The frequency of the built-in phrase with exactly these characters, -1 when there is none. */
int32_t ImeBuiltinPhraseFrequency(const ImeChineseContext* c, const uint16_t* text, uint32_t length);

#endif  // GUI_FTCORE_IMECONTEXT_H

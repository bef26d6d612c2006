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
  uint32_t queryMode;
};

int ImeEngineOpenChinese(ImeHandle* handle, const ImeCreateParams* params);
int ImeChineseQuery(ImeChineseContext* ctx, const ImeChineseRequest* request, ImeChineseResult* result);

#endif  // GUI_FTCORE_IMECONTEXT_H

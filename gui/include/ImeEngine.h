/*
 * ImeEngine.h — the input-method engine: keys in, ranked candidates out.
 *
 * Plain C-style code with records and results 0 or a negative error code
 * (below).  An instance searches one FTD dictionary container held in memory
 * (never copied) and keeps its user dictionary in a RAM buffer its caller
 * owns; both must outlive the instance.  Kinds 135 and 137 make a Chinese
 * instance, every other kind (the built-in word dictionary is kind 25) an
 * English one.  The input-method facade is the only caller in the system.
 *
 * Text crossing this interface is UTF-16 code units (uint16_t), arrays
 * NUL-terminated when shorter than their field.  Records keep their field
 * order with fixed-width integers.
 *
 * Threads: none of its own, no locks; an instance must be used by one thread
 * at a time (every query writes into the instance).  A query allocates
 * nothing.
 */
#ifndef GUI_IMEENGINE_H
#define GUI_IMEENGINE_H

#include <cstdint>

/* Error codes. */
enum {
  IME_OK = 0,
  IME_ERR_NOT_INITIALISED = -2,
  IME_ERR_NO_MEMORY = -3,
  IME_ERR_BAD_DICTIONARY = -5,
  IME_ERR_USER_BUFFER = -6,
  IME_ERR_BAD_ARGUMENT = -8,
  IME_ERR_NOT_OFFERED = -9,
  IME_ERR_NULL_HANDLE = -10,
  IME_ERR_BAD_KEYS = -12,
  IME_ERR_NO_KEY_MAP = -13,
  IME_ERR_UNKNOWN_CHARACTER = -14,
};

/* Dictionary kinds. */
enum { IME_KIND_ENGLISH = 25, IME_KIND_CHINESE = 135, IME_KIND_CHINESE2 = 137 };

/* Result word and candidate flags. */
enum { IME_FLAG_DICTIONARY = 0, IME_FLAG_USER = 8, IME_FLAG_USER_ONLY = 64 };

/* English option bit 0: offer user words the word stream also holds. */
enum { IME_OPTION_ENGLISH_KNOWN_USER_WORDS = 1 };

typedef void* ImeHandle;

struct ImeCreateParams {
  uint32_t kind;
  const void* dictionary;  // 4-byte aligned container
  uint32_t dictionarySize; // bytes
  void* userBuffer;        // 4-byte aligned; null with size 0: no user dictionary
  uint32_t userBufferSize; // bytes
  uint32_t reserved;       // must be 0 (a Chinese instance refuses another value)
  uint32_t reserved2[3];   // 0
};

struct ImeKeyMapRecord {
  uint16_t key;          // key code 1..127
  uint16_t letters[15];  // the letters it stands for, first the key's own
};

struct ImeKeyMap {
  uint32_t first;   // bit 0: letters after the first of a set are neighbour substitutions
  uint32_t second;  // stored and returned only
  uint32_t count;   // records 1..32
  ImeKeyMapRecord records[32];
};

struct ImeCandidate {
  uint16_t text[11];
  uint8_t keysUsed[10];
  uint16_t spelling[32];
  uint32_t flags;
  uint16_t entries[10];
};

struct ImeChineseRequest {
  uint32_t mode;  // 1 spelling, 2 strokes, 3 spelling with tones
  uint16_t keys[32];
  uint32_t chosenCount;  // 0..10
  ImeCandidate chosen[10];
  uint32_t start;
  uint32_t count;  // at most 10
};

struct ImeSuggestion {
  uint16_t flags;
  uint16_t keys;
  uint16_t text[8];
};

struct ImeChineseResult {
  uint32_t count;
  ImeCandidate candidates[10];
  uint32_t suggestionCount;
  ImeSuggestion suggestions[32];
  uint32_t more;
};

struct ImeEnglishRequest {
  uint32_t mode;  // 5 or 6 lower case, 7 upper case, 8 capitalised
  uint16_t keys[32];
  uint32_t start;  // below 200
  uint32_t count;  // at most 10
};

struct ImeEnglishWord {
  uint16_t text[32];
  uint32_t flags;  // IME_FLAG_*
};

struct ImeEnglishResult {
  uint32_t count;
  ImeEnglishWord words[10];
  uint32_t more;  // 1 when words exist beyond this page
};

/* Creation: -8 for a null argument, else the variant's opening result; the
 * handle is set only on success. */
int ImeEngineCreate(ImeHandle* handle, const ImeCreateParams* params);
/* Frees the instance (the destroy slot). */
int ImeEngineDestroy(ImeHandle handle);

int ImeEngineGetOptions(ImeHandle handle, uint32_t* options);
int ImeEngineSetOptions(ImeHandle handle, uint32_t options);

/* Installs the caller's key map (the set-key-map slot). */
int ImeEngineSetFuzzyKeys(ImeHandle handle, const ImeKeyMap* map);
// The keyboard-neighbour map of the letter keys a–z (each key stands for
// itself and the letters beside it on the keyboard), with the given first word.
ImeKeyMap ImeNeighbourKeyMap(uint32_t first);
/* Removes it, restoring the dictionary's own key map when it has one. */
int ImeEngineClearFuzzyKeys(ImeHandle handle);
/* The installed map, one record per mapped key in ascending key order; -13 when none. */
int ImeEngineGetFuzzyKeys(ImeHandle handle, ImeKeyMap* map);

/* User-word slots, filled once a user dictionary is open (else -9). */
int ImeEngineAddUserWord(ImeHandle handle, const uint16_t* word);
int ImeEngineDeleteUserWord(ImeHandle handle, const uint16_t* word);
int ImeEngineClearUserDictionary(ImeHandle handle);
int ImeEngineSetUserDictionary(ImeHandle handle, void* buffer, uint32_t size);

int ImeEngineQueryEnglish(ImeHandle handle, const ImeEnglishRequest* request, ImeEnglishResult* result);
int ImeEngineQueryChinese(ImeHandle handle, const ImeChineseRequest* request, ImeChineseResult* result);

/* The built-in English dictionary compiled into the library; *size gets its bytes. */
const void* ImeBuiltinEnglishDictionary(uint32_t* size);

#endif  // GUI_IMEENGINE_H

/*
 * ImeEngine.cpp — creation and the public entry points: each checks the
 * handle (-10), the instance's state (-2) and its operation slot (-9)
 * before calling into the variant.
 */
#include "ImeEngine.h"

#include "ftcore/ImeContext.h"

namespace {

// Two kind values mean Chinese. Any other value is treated as English, both when an instance is
// opened and when a query is matched to its variant.
bool IsChinese(uint32_t kind) { return kind == IME_KIND_CHINESE || kind == IME_KIND_CHINESE2; }

// The handle's address is read directly as an ImeCommon, so a context must keep its common part at
// the very start.
ImeCommon* Common(ImeHandle handle) { return static_cast<ImeCommon*>(handle); }

/* -10, -2 or 0. */
int Ready(ImeHandle handle) {
  // The null test has to come first, because the initialised flag is read through the handle.
  if (handle == nullptr) return IME_ERR_NULL_HANDLE;
  return Common(handle)->initialised ? IME_OK : IME_ERR_NOT_INITIALISED;
}

}  // namespace

// There is no instance to test yet. Here handle is the place to store the new one, so a null
// pointer counts as a bad argument and not as a null handle.
int ImeEngineCreate(ImeHandle* handle, const ImeCreateParams* params) {
  if (handle == nullptr || params == nullptr) return IME_ERR_BAD_ARGUMENT;
  return IsChinese(params->kind) ? ImeEngineOpenChinese(handle, params) : ImeEngineOpenEnglish(handle, params);
}

int ImeEngineDestroy(ImeHandle handle) {
  int r = Ready(handle);
  if (r != IME_OK) return r;
  return Common(handle)->ops.destroy ? Common(handle)->ops.destroy(Common(handle)) : IME_ERR_NOT_OFFERED;
}

int ImeEngineGetOptions(ImeHandle handle, uint32_t* options) {
  if (handle == nullptr) return IME_ERR_NULL_HANDLE;
  if (options == nullptr) return IME_ERR_BAD_ARGUMENT;
  *options = Common(handle)->options;
  return IME_OK;
}

// Needs a parameter named handle in the calling function and returns from that function on every
// path, so nothing may follow it. The slot name is pasted in as a member of ops, and ## drops the
// comma when a call such as clearKeyMap has no further arguments.
#define IME_SLOT_CALL(slot, ...)                                          \
  do {                                                                   \
    int r_ = Ready(handle);                                              \
    if (r_ != IME_OK) return r_;                                         \
    ImeCommon* c_ = Common(handle);                                      \
    if (c_->ops.slot == nullptr) return IME_ERR_NOT_OFFERED;             \
    return c_->ops.slot(c_, ##__VA_ARGS__);                              \
  } while (0)

int ImeEngineSetOptions(ImeHandle handle, uint32_t options) { IME_SLOT_CALL(setOptions, options); }
int ImeEngineSetFuzzyKeys(ImeHandle handle, const ImeKeyMap* map) { IME_SLOT_CALL(setKeyMap, map); }
int ImeEngineClearFuzzyKeys(ImeHandle handle) { IME_SLOT_CALL(clearKeyMap); }
int ImeEngineGetFuzzyKeys(ImeHandle handle, ImeKeyMap* map) { IME_SLOT_CALL(getKeyMap, map); }
int ImeEngineAddUserWord(ImeHandle handle, const uint16_t* word) { IME_SLOT_CALL(addUserWord, word); }
int ImeEngineDeleteUserWord(ImeHandle handle, const uint16_t* word) { IME_SLOT_CALL(deleteUserWord, word); }
int ImeEngineClearUserDictionary(ImeHandle handle) { IME_SLOT_CALL(clearUserDictionary); }
int ImeEngineSetUserDictionary(ImeHandle handle, void* buffer, uint32_t size) {
  IME_SLOT_CALL(setUserDictionary, buffer, size);
}

int ImeEngineQueryEnglish(ImeHandle handle, const ImeEnglishRequest* request, ImeEnglishResult* result) {
  // Request and result are tested before the handle, so a call with everything null reports a bad
  // argument.
  if (request == nullptr || result == nullptr) return IME_ERR_BAD_ARGUMENT;
  int r = Ready(handle);
  if (r != IME_OK) return r;
  // The handle carries no type, so the kind must be tested before the cast; otherwise the fields
  // of one context would be read with the layout of the other.
  if (IsChinese(Common(handle)->params.kind)) return IME_ERR_NOT_OFFERED;
  return ImeEnglishQuery(static_cast<ImeEnglishContext*>(handle), request, result);
}

int ImeEngineQueryChinese(ImeHandle handle, const ImeChineseRequest* request, ImeChineseResult* result) {
  if (request == nullptr || result == nullptr) return IME_ERR_BAD_ARGUMENT;
  int r = Ready(handle);
  if (r != IME_OK) return r;
  if (!IsChinese(Common(handle)->params.kind)) return IME_ERR_NOT_OFFERED;
  return ImeChineseQuery(static_cast<ImeChineseContext*>(handle), request, result);
}

// Fills common->tables from the dictionary's entry list, with slotOf choosing the slot for each
// type and format. The slots must be empty on entry, since a filled one is taken for a duplicate.
// After an error some slots may already be set, so the caller has to give up the instance.
int ImeOpenDictionaryTables(ImeCommon* common, bool (*slotOf)(uint32_t type, uint32_t format, ImeTableSlot* slot),
                            bool unknownIsDamage) {
  const ImeCreateParams& P = common->params;
  const uint8_t* base = static_cast<const uint8_t*>(P.dictionary);
  const uint32_t size = P.dictionarySize;
  if (!FtdCheckBuffer(base, size, 0) ||
      !FtdCheckHeader(base, size, P.kind, kFtdTypeDictionary, FtdMinVersion(P.kind, kFtdTypeDictionary)))
    return IME_ERR_BAD_DICTIONARY;
  // Header, entries and table data are kept as pointers into the caller's dictionary, which must
  // therefore stay in place and unchanged while the instance lives.
  common->header = base;
  const uint32_t count = FtdU32(base + 32);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = base + kFtdHeaderSize + kFtdEntrySize * i;
    // The entry is checked before its type, format and offset are used to form a pointer.
    if (!FtdCheckEntry(entry, base, size, P.kind)) return IME_ERR_BAD_DICTIONARY;
    ImeTableSlot slot;
    if (!slotOf(FtdU32(entry), FtdU32(entry + 4), &slot)) {
      // The caller decides whether an unknown table spoils the whole dictionary or is passed over;
      // the English variant asks for the strict reading.
      if (unknownIsDamage) return IME_ERR_BAD_DICTIONARY;
      continue;
    }
    ImeTable& t = common->tables[slot];
    if (t.entry != nullptr) return IME_ERR_BAD_DICTIONARY;  // a table twice
    t.entry = entry;
    t.e = FtdReadEntry(entry);
    t.data = base + t.e.offset;
  }
  return IME_OK;
}

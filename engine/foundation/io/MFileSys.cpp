/*
 * MFileSys.cpp — see sde/MFileSys.h.
 */
#include "sde/MFileSys.h"

#include <cstring>
#include <cwchar>

#include "foundation/io/EnginePath.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

/* The entry's name into the state; entries whose name has no code page 936
 * form that fits the state are passed over (a cut name would name another
 * file).  False when no entry is left. */
bool TakeName(MFINDDATA* state) {
  WIN32_FIND_DATAW* data = static_cast<WIN32_FIND_DATAW*>(state->pFindData);
  for (;;) {
    const int units = static_cast<int>(std::wcslen(data->cFileName));
    // The result must equal the name's units plus one for the NUL: 6 for "a.bin". Otherwise the
    // loop moves on to the next entry.
    if (UnicodeToChar(data->cFileName, state->szName, static_cast<int>(sizeof(state->szName))) == units + 1)
      return true;
    if (!FindNextFile(state->hFind, data)) {
      state->szName[0] = 0;
      return false;
    }
  }
}

}  // namespace

// Starts a listing and takes its first usable name. The find data stays allocated even when this
// returns 0, so MFindClose is due either way. A state with a running search must be closed first,
// because its fields are overwritten here.
int MFindFirst(const char* folder, MFINDDATA* state) {
  if (!state) return 0;
  state->szName[0] = 0;
  state->hFind = INVALID_HANDLE_VALUE;
  state->pFindData = EngineHeapAlloc(sizeof(WIN32_FIND_DATAW));
  char pattern[kMaxEnginePath];
  wchar_t wide[kMaxEnginePath];
  // The pattern adds 4 characters, so a folder may have at most 255 bytes; "\map" becomes
  // "\map\*.*".
  if (!state->pFindData || !JoinEnginePath(pattern, folder, "\\*.*") || !MbPathToWide(pattern, wide))
    return 0;
  state->hFind = FindFirstFile(wide, static_cast<WIN32_FIND_DATAW*>(state->pFindData));
  if (state->hFind == INVALID_HANDLE_VALUE) return 0;
  return TakeName(state) ? 1 : 0;
}

// Returning 0 at the end of the listing does not release the handle or the find data.
int MFindNext(MFINDDATA* state) {
  if (!state || !state->pFindData || state->hFind == INVALID_HANDLE_VALUE) return 0;
  if (!FindNextFile(state->hFind, static_cast<WIN32_FIND_DATAW*>(state->pFindData))) return 0;
  return TakeName(state) ? 1 : 0;
}

void MFindClose(MFINDDATA* state) {
  if (!state) return;
  // The null test admits a zeroed state that never started a search.
  if (state->hFind && state->hFind != INVALID_HANDLE_VALUE) FindClose(state->hFind);
  state->hFind = INVALID_HANDLE_VALUE;
  EngineHeapFree(state->pFindData);
  state->pFindData = nullptr;
}

int MDeleteFile(const char* path) {
  wchar_t wide[kMaxEnginePath];
  return (MbPathToWide(path, wide) && DeleteFile(wide)) ? 1 : 0;
}

int MFileExists(const char* path) {
  wchar_t wide[kMaxEnginePath];
  // Only the attributes are asked for, so a folder counts as existing too.
  return (MbPathToWide(path, wide) && GetFileAttributes(wide) != INVALID_FILE_ATTRIBUTES) ? 1 : 0;
}

// The initialiser is positional, with the weekday between month and day. A null time is ignored.
void MGetLocalTime(tagMTIME* time) {
  if (!time) return;
  SYSTEMTIME st;
  GetLocalTime(&st);
  *time = tagMTIME{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace sde

/*
 * CAdditionMap.cpp — the additional maps over the engine's terrain functions.
 */
#include "CAdditionMap.h"

#include "sde/VL_MapDataApi.h"

namespace {

// The entries are positional and must follow the member order of ST_ADDITION_MAP_FUNCS.
const ST_ADDITION_MAP_FUNCS kEngineTerrain = {VL_MapData_GetTerrainCount, VL_MapData_GetTerrainName,
                                              VL_MapData_SetTerrainShow, VL_MapData_GetTerrainSNum};

// Shared by all the methods. A replacement table may leave entries null, so each is checked before
// its call.
ST_ADDITION_MAP_FUNCS g_funcs = kEngineTerrain;

}  // namespace

// The table is copied, so the caller's need not stay alive; null restores the engine's functions.
void CAdditionMap::SetTerrainFunctions(const ST_ADDITION_MAP_FUNCS* funcs) { g_funcs = funcs ? *funcs : kEngineTerrain; }

int CAdditionMap::GetMapCount() {
  if (!g_funcs.GetCount) return 0;
  const int count = g_funcs.GetCount();
  // A negative count becomes 0, which makes the range checks in the other methods refuse every
  // index.
  return count > 0 ? count : 0;
}

int CAdditionMap::GetMapName(int index, char* name, int size) {
  if (index < 0 || index >= GetMapCount() || !name || size <= 0 || !g_funcs.GetName) return 0;
  return g_funcs.GetName(index, name, size) ? 1 : 0;
}

int CAdditionMap::SetMapShow(int index, int show) {
  if (index < 0 || index >= GetMapCount()) return 0;
  // Without a SetShow function a valid index still returns 1.
  if (g_funcs.SetShow) g_funcs.SetShow(index, show);
  return 1;
}

// The caller's index is written on success only. With three maps, a found value of 3 is refused.
int CAdditionMap::GetMapIndex(const char* name, int& index) {
  if (!name || !g_funcs.FindName) return 0;
  int found = -1;
  if (!g_funcs.FindName(name, found) || found < 0 || found >= GetMapCount()) return 0;
  index = found;
  return 1;
}

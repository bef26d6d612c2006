/*
 * CAdditionMap.cpp — the additional maps over the engine's terrain functions.
 */
#include "CAdditionMap.h"

#include <cstring>

namespace {

ST_ADDITION_MAP_FUNCS g_funcs = {nullptr, nullptr, nullptr};

const char* NameAt(int index) {
  if (index < 0 || index >= CAdditionMap::GetMapCount() || !g_funcs.GetName) return nullptr;
  return g_funcs.GetName(index);
}

}  // namespace

void CAdditionMap::SetTerrainFunctions(const ST_ADDITION_MAP_FUNCS* funcs) {
  g_funcs = funcs ? *funcs : ST_ADDITION_MAP_FUNCS{nullptr, nullptr, nullptr};
}

int CAdditionMap::GetMapCount() {
  if (!g_funcs.GetCount) return 0;
  const int count = g_funcs.GetCount();
  return count > 0 ? count : 0;
}

int CAdditionMap::GetMapName(int index, char* name, int size) {
  const char* text = NameAt(index);
  if (!text || !name || size <= 0) return 0;
  const size_t len = std::strlen(text);
  if (len >= static_cast<size_t>(size)) return 0;
  std::memcpy(name, text, len + 1);
  return 1;
}

int CAdditionMap::SetMapShow(int index, int show) {
  if (index < 0 || index >= GetMapCount()) return 0;
  if (g_funcs.SetShow) g_funcs.SetShow(index, show);
  return 1;
}

int CAdditionMap::GetMapIndex(const char* name, int& index) {
  if (!name) return 0;
  const int count = GetMapCount();
  for (int i = 0; i < count; ++i) {
    const char* text = NameAt(i);
    if (text && std::strcmp(text, name) == 0) {
      index = i;
      return 1;
    }
  }
  return 0;
}

/*
 * CMapPathTable.cpp — see sde/CMapPathTable.h.
 */
#include "sde/CMapPathTable.h"

#include <cstring>

#include "foundation/io/EnginePath.h"
#include "mapdata/CDgIniFile.h"
#include "mapdata/MapDataUtil.h"
#include "sde/MFileSys.h"

namespace sde {

namespace {

// Finds the file behind each slot of one map data set and keeps the paths as engine-heap copies.
// The position of a name in this table is its slot number, so the order must match the slot
// numbers used in LoadIni and by callers. LoadIni empties the table, then prefers a file beside
// the ini file and falls back to the ini's own value.
const char* const kFileNames[kMapDataSlots] = {
    "automap.rpi",  "data.ad",       "Action2Class.txt", "data.a1",       "data.a2",      "data.a4",
    "data.a5",      "data.a6",       "data.a7",          "data.a8",       "data.a9",      "data.a10",
    "data.a11",     "data.a12",      "data.f4",          "data.f5",       "data.b0",      "data.b1",
    "data.i1",      "data.i2",       "data.c1",          "data.h1",       "data.n1",      "data.p1",
    "data.p2",      "data.p3",       "data.p4",          "data.p5",       "data.p6",      "data.r1",
    "data.r2",      "data.r3",       "data.s1",          "data.s2",       "data.v1",      "data.x1",
    "data.j1",      "data.j2",       "elematrix.dat",    "elecontour.dat", "eleimage.dat", "elevationdefine.ini",
    "mapcfg.dat",   "data.t0",       "data.t1",          "data.t2",       "data.t3",      "ThematicMap",
    "userdata",     "data.a8.mdx",   "data.a10.mdx",     "data.a11.mdx",  "data.p4.mdx",  "seamap.dat"};

/* Slots a national data set finds in its folder or under map_data_path. */
constexpr int kLastFolderSlot = 42;

/* The value of a key, or null; an empty value counts as none. */
char* ValueOrNull(const CDgIniFile& ini, const char* section, const char* key) {
  // The value is owned here, so a rejected one must be freed before null is returned.
  char* value = ini.ReadValue(section, key);
  if (value && !*value) {
    EngineHeapFree(value);
    return nullptr;
  }
  // A value longer than an engine path would be cut by every user.
  if (value && std::strlen(value) >= kMaxEnginePath) {
    EngineHeapFree(value);
    return nullptr;
  }
  return value;
}

}  // namespace

const char* GetMapDataFileName(int slot) {
  return slot >= 0 && slot < kMapDataSlots ? kFileNames[slot] : nullptr;
}

CMapPathTable::CMapPathTable() : m_pPaths() {}

CMapPathTable::~CMapPathTable() { Clear(); }

void CMapPathTable::Clear() {
  for (char*& p : m_pPaths) {
    EngineHeapFree(p);
    p = nullptr;
  }
}

const char* CMapPathTable::GetPath(int slot) const {
  return slot >= 0 && slot < kMapDataSlots ? m_pPaths[slot] : nullptr;
}

void CMapPathTable::LoadIni(const char* iniPath) {
  // Cleared before any check, so a failed load leaves an empty table and not the paths of the
  // previous ini.
  Clear();
  CDgIniFile ini;
  if (!iniPath || !ini.Open(iniPath)) return;
  // The map folder is the folder that holds dg.ini.
  char folder[kMaxEnginePath];
  if (!JoinEnginePath(folder, iniPath, nullptr)) return;
  char* slash = std::strrchr(folder, '/');
  char* back = std::strrchr(folder, '\\');
  // The later of the two separators ends the folder: "D:\map/cfg\dg.ini" is cut to "D:\map/cfg".
  if (back && (!slash || back > slash)) slash = back;
  if (slash)
    *slash = 0;
  else
    folder[0] = 0;

  // With no separator in the ini path there is no folder to search, and all these slots come from
  // the ini.
  for (int slot = 0; slot <= kLastFolderSlot; ++slot) {
    char path[kMaxEnginePath];
    if (slash && JoinEnginePath(path, folder, "/", kFileNames[slot]) && MFileExists(path))
      m_pPaths[slot] = CopyEngineString(path);
    else
      m_pPaths[slot] = ValueOrNull(ini, "map_data_path", kFileNames[slot]);
  }
  // These slots and the two below are taken from the ini without testing that the file exists;
  // slots 49 to 53 stay null.
  for (int slot = 43; slot <= 46; ++slot) m_pPaths[slot] = ValueOrNull(ini, "tmp_data_path", kFileNames[slot]);
  m_pPaths[47] = ValueOrNull(ini, "ThematicMap_Path", "ThematicMap");
  m_pPaths[48] = ValueOrNull(ini, "user_data", "userdata");
}

}  // namespace sde

/*
 * CMapDataMng.cpp — see sde/CMapDataMng.h.  Also the map-data tools'
 * registration with the engine controller.
 */
#include "sde/CMapDataMng.h"

#include <cstring>

#include "foundation/io/EnginePath.h"
#include "mapdata/MapDataUtil.h"
#include "mapdata/PictureBmp.h"
#include "sde/CBlockMemPool.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_UserMap.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMFile.h"
#include "sde/CMGridMng.h"
#include "sde/CMShpDataMng.h"
#include "sde/CMapData_TerrainMng.h"
#include "sde/CMapPathTable.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/MFileSys.h"

namespace sde {

namespace {

// Negative row numbers cannot clash with the rows of block maps, whose ids count up from 0.
constexpr int kRowPathTable = -1;
constexpr int kRowBase = -2;
/* Level records used: file row r holds level 2 − r. */
constexpr int kLevel0Row = 2;
// Levels 0 to 2 are looked up as rows 2 to 0, so a list needs at least three rows.
constexpr int kMinLevels = 3;
// An entry holds its index at byte 0, the offset of its level records at byte 4 and the folder
// name at byte 8, so 8 + 32 = 40.
constexpr size_t kEntrySize = 40;
constexpr size_t kFolderBytes = 32;
/* A data.f1 lists at most 98 sets of a few thousand breadths each. */
constexpr unsigned long kMaxListFileSize = 32ul << 20;
constexpr int kSlotExpandPack = 4;                       // data.a2
constexpr int kPackSlots[] = {kSlotExpandPack, 16, 18, 37};  // data.a2, data.b0, data.i1, data.j2

/* A folder name of data.f1: NUL-terminated within its 32 bytes, not empty,
 * a single plain name inside the map folder. */
bool IsPlainFolderName(const unsigned char* name) {
  // Has to come first: strstr and strcmp below would run past the 32 bytes if the name had no
  // terminator.
  const void* nul = std::memchr(name, 0, kFolderBytes);
  if (!nul || name[0] == 0) return false;
  const char* text = reinterpret_cast<const char*>(name);
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  if (std::strstr(text, "..") || std::strcmp(text, ".") == 0) return false;
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative, compare
  // below 0x20 and make names with non-ASCII letters fail.
  for (const char* c = text; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20) return false;
  return true;
}

/* The whole file in an engine-heap buffer, or null. */
unsigned char* ReadWholeFile(const char* path, unsigned long maxSize, unsigned long& size) {
  CMFile file;
  if (!file.Open(path)) return nullptr;
  size = file.GetFileLength();
  if (size > maxSize) return nullptr;
  // An empty file still gets a one-byte buffer, so null means failure alone. The caller releases
  // the buffer with EngineHeapFree.
  unsigned char* data = static_cast<unsigned char*>(EngineHeapAlloc(size ? size : 1));
  if (!data) return nullptr;
  if (size && file.ReadFile(0, data, size) != size) {
    EngineHeapFree(data);
    return nullptr;
  }
  return data;
}

/* Level record r of an entry whose records start at `records`: its count
 * (negative counts as 0) and list offset. */
void LevelRecord(const unsigned char* file, uint32_t records, int r, int& count, uint32_t& list) {
  // A record takes 8 bytes, with the count at byte 2 and the list offset at byte 4. A stored count
  // of 0xFFFF reads as -1 and becomes 0. No bounds are checked here, so the caller must know that
  // the record lies inside the file.
  const unsigned char* rec = file + records + 8u * r;
  const int16_t c = static_cast<int16_t>(Le16(rec + 2));
  count = c < 0 ? 0 : c;
  list = Le32(rec + 4);
}

// The files of the open set that are read only later (a picture when one
// is shown, the road network when a route is made) checked against their
// heads now: the picture and icon packs (OpenPack) and the road network's
// directory name one cut short, so the start-up report does.
void CheckFilesAgainstHeads(CMapDataMng& mng) {
  for (const int slot : kPackSlots) {
    CMFile file;
    if (OpenPack(file, mng.GetMapPath(slot)) >= 0) file.Close();
  }
  for (int row = 0; row < mng.GetBlockMapCount(); ++row) {
    CMFile file;
    if (OpenPack(file, mng.GetMapPath(row, kSlotExpandPack)) >= 0) file.Close();
  }
  // Built only for the work its constructor does, and destroyed at once.
  CGIS_NetworkLoadForRPData network(&mng);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// m_pDataLayers must therefore be declared before m_pShpData, whose constructor receives it.
CMapDataMng::CMapDataMng(CSDEControler* controller)
    : m_pControl(controller),
      m_pContainer(new CGIS_MapContainer(this)),
      m_pMapManager(new CGIS_MapManager),
      m_pPaths(new CMapDataSetPaths),
      m_bNational(0),
      m_bBaseMap(0),
      m_bChosenNational(0),
      m_pBlockMaps(nullptr),
      m_nBlockMaps(0),
      m_pLevels(nullptr),
      m_nLevelRows(0),
      m_pDataLayers(new CMDataLayerMng),
      m_pSetting(new CGIS_MapSetting(controller, this)),
      m_pShpData(new CMShpDataMng(controller, m_pDataLayers)),
      m_pGridData(new CMGridMng(this)),
      m_nGeneration(0),
      m_pUserMap(new CGIS_UserMap),
      m_pTerrain(new CMapData_TerrainMng) {}

// m_pShpData was given m_pDataLayers, so it is deleted first and the layers after it.
CMapDataMng::~CMapDataMng() {
  delete m_pContainer;
  delete m_pMapManager;
  delete m_pPaths;
  FreeTables();
  delete m_pShpData;
  delete m_pGridData;
  delete m_pDataLayers;
  delete m_pSetting;
  delete m_pUserMap;
  delete m_pTerrain;
}

// Frees just the rows and maps that the two counts cover, so it also clears tables left half built
// by ReadBlockMapList. Pointers and counts end at zero, which lets it be called again at any time.
void CMapDataMng::FreeTables() {
  for (int i = 0; i < m_nBlockMaps; ++i) EngineHeapFree(m_pBlockMaps[i].pBreadths);
  EngineHeapFree(m_pBlockMaps);
  m_pBlockMaps = nullptr;
  m_nBlockMaps = 0;
  for (int r = 0; r < m_nLevelRows; ++r) EngineHeapFree(m_pLevels[r].pOwners);
  EngineHeapFree(m_pLevels);
  m_pLevels = nullptr;
  m_nLevelRows = 0;
}

// Rebuilds all path and block-map state for one mode. National mode takes its paths from the path
// table and has no block maps. Otherwise the basemap folder is scanned and data.f1 lists further
// sets, each in a folder beside it.
void CMapDataMng::SearchMapDataInfo(int national) {
  // The destructor does the work, so the check runs on each way out of the function, early returns
  // included, and sees the state the search ended with.
  struct CheckHeadsAfter {
    CMapDataMng& mng;
    ~CheckHeadsAfter() { CheckFilesAgainstHeads(mng); }
  } checkHeads{*this};
  FreeTables();
  m_bNational = 0;
  m_bBaseMap = 0;
  // Remembered so that RefreshMapData can repeat the search in the same mode.
  m_bChosenNational = national ? 1 : 0;
  // Raised on each search in either mode, before the new tables and paths are filled.
  m_nGeneration.fetch_add(1, std::memory_order_acq_rel);
  // Rows of an earlier search are stale whatever the mode now is.
  if (m_pPaths) {
    m_pPaths->ReleaseBase();
    m_pPaths->ReleaseRows();
  }
  if (national) {
    m_bNational = 1;
    return;
  }
  m_bBaseMap = 1;
  const char* folder = m_pControl ? m_pControl->GetMapPath() : nullptr;
  if (!folder || !*folder || !m_pPaths) return;

  char basemap[kMaxEnginePath], list[kMaxEnginePath];
  if (!JoinEnginePath(basemap, folder, "/basemap")) return;
  // Scanned before the list is read, so the base row is available even if data.f1 is missing or
  // refused.
  m_pPaths->ScanFolder(kRowBase, basemap);
  if (!JoinEnginePath(list, basemap, "/data.f1")) return;
  unsigned long size = 0;
  unsigned char* file = ReadWholeFile(list, kMaxListFileSize, size);
  if (!file) return;
  if (!ReadBlockMapList(file, size)) {
    FreeTables();  // refused or out of memory: the base row only
  } else {
    m_pPaths->SetRowCount(m_nBlockMaps);
    // Ascending order matters, because AssignOwners lets the earlier of two sets keep a breadth.
    // Within a pass, bFolderExists has to be set before AssignOwners, which reads it for the sets
    // handled so far.
    for (int k = 0; k < m_nBlockMaps; ++k) {
      ST_BLOCK_MAPINFO& map = m_pBlockMaps[k];
      char sub[kMaxEnginePath];
      // A path too long to join counts as a missing folder: the map stays in the table, but
      // GetMapPath gives null for its row.
      map.bFolderExists = JoinEnginePath(sub, folder, "/", map.szFolder) && MFileExists(sub) ? 1 : 0;
      if (map.bFolderExists) m_pPaths->ScanFolder(map.id, sub);
      AssignOwners(file, k);
    }
  }
  // The buffer must live until here, since AssignOwners reads the breadth lists from it again
  // after the tables are built.
  EngineHeapFree(file);
}

// Checks every offset in the file before it allocates anything, so the building half can read
// without further tests. A false result may leave partial tables, which the caller has to release
// with FreeTables.
bool CMapDataMng::ReadBlockMapList(const unsigned char* file, unsigned long size) {
  if (size < 4) return false;
  const int n = Le16(file);
  const int levels = Le16(file + 2);
  if (n > kMaxBlockMaps || levels < kMinLevels || levels > kMaxLevels) return false;
  // The header is two 16-bit counts followed by 4 bytes per level. With 3 levels the entries start
  // at 4 + 12 = 16, and entry 1 at 56. The sum is 64 bits wide.
  const uint64_t entries = 4 + 4ull * levels;
  if (!InFile(entries, kEntrySize * n, size)) return false;
  for (int k = 0; k < n; ++k) {
    const unsigned char* e = file + entries + kEntrySize * k;
    // The stored index must equal the position, because map.id later serves both as the index into
    // m_pBlockMaps and as the path row.
    if (Le16(e) != k || !IsPlainFolderName(e + 8)) return false;
    const uint32_t records = Le32(e + 4);
    if (!InFile(records, 8ull * levels, size)) return false;
    for (int r = 0; r < levels; ++r) {
      int count;
      uint32_t list;
      LevelRecord(file, records, r, count, list);
      // The offset of an empty list is not checked, since it is never followed.
      if (count > 0 && !InFile(list, 4ull * count, size)) return false;
    }
  }

  // Sound: build the tables.
  ST_BREADTH_LEVEL* rows = static_cast<ST_BREADTH_LEVEL*>(EngineHeapAlloc(sizeof(ST_BREADTH_LEVEL) * levels));
  if (!rows) return false;
  // Stored in the member before the rows are filled, so that FreeTables can reach the array if a
  // later allocation fails.
  m_pLevels = rows;
  for (int r = 0; r < levels; ++r) {
    // The slot count is the second 16-bit value of the level's header, for example at byte 4 + 8 +
    // 2 = 14 for row 2.
    const int slots = Le16(file + 4 + 4 * r + 2);
    ST_BLOCK_MAPINFO** owners =
        static_cast<ST_BLOCK_MAPINFO**>(EngineHeapAlloc(sizeof(ST_BLOCK_MAPINFO*) * (slots ? slots : 1)));
    rows[r].nSlots = owners ? slots : 0;
    rows[r].pOwners = owners;
    // Null marks a breadth no set has claimed; AssignOwners and the lookups depend on it.
    for (int b = 0; b < rows[r].nSlots; ++b) owners[b] = nullptr;
    // Counted before the failure test, so m_nLevelRows covers only rows whose fields have been
    // set.
    m_nLevelRows = r + 1;
    if (!owners) return false;
  }
  // A list without sets is valid: the level rows exist, but no breadth has an owner.
  if (n == 0) return true;
  m_pBlockMaps = static_cast<ST_BLOCK_MAPINFO*>(EngineHeapAlloc(sizeof(ST_BLOCK_MAPINFO) * n));
  if (!m_pBlockMaps) return false;
  for (int k = 0; k < n; ++k) {
    const unsigned char* e = file + entries + kEntrySize * k;
    ST_BLOCK_MAPINFO& map = m_pBlockMaps[k];
    map.id = k;
    std::memcpy(map.szFolder, e + 8, kFolderBytes);
    map.nBreadthCount = 0;
    map.pBreadths = nullptr;
    map.bFolderExists = 0;
    // From here FreeTables covers this map, so pBreadths had to be given a value first.
    m_nBlockMaps = k + 1;
    int count;
    uint32_t list;
    // Only the breadth list of level 0, file row 2, is kept with the map. The other levels' lists
    // serve AssignOwners alone, straight from the file buffer.
    LevelRecord(file, Le32(e + 4), kLevel0Row, count, list);
    if (count == 0) continue;
    map.pBreadths = static_cast<int*>(EngineHeapAlloc(sizeof(int) * count));
    if (!map.pBreadths) return false;
    for (int i = 0; i < count; ++i) map.pBreadths[i] = static_cast<int>(Le32(file + list + 4u * i));
    map.nBreadthCount = count;
  }
  return true;
}

// Needs a buffer that ReadBlockMapList has accepted, because the offsets are followed here without
// being checked again.
void CMapDataMng::AssignOwners(const unsigned char* file, int map) {
  const int levels = Le16(file + 2);
  const unsigned char* e = file + 4 + 4u * levels + kEntrySize * map;
  const uint32_t records = Le32(e + 4);
  ST_BLOCK_MAPINFO* self = &m_pBlockMaps[map];
  for (int r = 0; r < levels && r < m_nLevelRows; ++r) {
    int count;
    uint32_t list;
    LevelRecord(file, records, r, count, list);
    for (int i = 0; i < count; ++i) {
      const uint32_t b = Le32(file + list + 4u * i);
      // A breadth beyond the level's slots has no place in the table and is skipped; the rest of
      // the list still counts.
      if (b >= static_cast<uint32_t>(m_pLevels[r].nSlots)) continue;
      // Say sets 0 and 1 both list breadth 7. Set 0 keeps it if its folder exists; otherwise set 1
      // takes it over. If neither folder exists, the last one, set 1, stays as owner, so an owner
      // may have no folder and its bFolderExists tells.
      ST_BLOCK_MAPINFO*& owner = m_pLevels[r].pOwners[b];
      // An earlier set whose folder exists keeps its breadths.
      if (!owner || !owner->bFolderExists) owner = self;
    }
  }
}

// In national mode dg.ini is reloaded before the search, so that the file checks at its end use
// the new paths. If the ini path cannot be formed, the table is cleared so that no old paths
// remain.
void CMapDataMng::RefreshMapData() {
  if (m_bChosenNational && m_pControl) {
    char dgIni[kMaxEnginePath];
    CMapPathTable* table = static_cast<CMapPathTable*>(m_pControl->GetSysTool(EN_TOOL_PATHTABLE));
    if (table) {
      if (JoinEnginePath(dgIni, m_pControl->GetMapPath(), "/dg.ini"))
        table->LoadIni(dgIni);
      else
        table->Clear();
    }
  }
  SearchMapDataInfo(m_bChosenNational);
}

// Chooses the row by the current mode. Before the first search both flags are 0 and the result is
// null.
const char* CMapDataMng::GetMapPath(int slot) const {
  if (m_bNational) return GetMapPath(kRowPathTable, slot);
  if (m_bBaseMap) return GetMapPath(kRowBase, slot);
  return nullptr;
}

// The special rows must be dealt with before the range test, which refuses all negative numbers.
// Each is answered only in its own mode, so a row of the other mode gives null.
const char* CMapDataMng::GetMapPath(int row, int slot) const {
  if (slot < 0 || slot >= kMapDataSlots) return nullptr;
  if (row == kRowPathTable) {
    if (!m_bNational || !m_pControl) return nullptr;
    const CMapPathTable* table = static_cast<CMapPathTable*>(m_pControl->GetSysTool(EN_TOOL_PATHTABLE));
    return table ? table->GetPath(slot) : nullptr;
  }
  if (!m_pPaths) return nullptr;
  if (row == kRowBase) return m_bBaseMap ? m_pPaths->GetPath(kRowBase, slot) : nullptr;
  if (row < 0 || row >= m_nBlockMaps || !m_pBlockMaps[row].bFolderExists) return nullptr;
  return m_pPaths->GetPath(row, slot);
}

ST_BLOCK_MAPINFO* CMapDataMng::GetBlockByBreadthId(int breadth) const {
  if (m_nLevelRows < kMinLevels) return nullptr;
  return GetBlockByBreadthId(breadth, 0);
}

// Level 0 maps to row 2 and level 2 to row 0. Anything above 2 would make the row negative, hence
// the first test. Null also means that no set lists the breadth.
ST_BLOCK_MAPINFO* CMapDataMng::GetBlockByBreadthId(int breadth, unsigned short level) const {
  if (level > 2) return nullptr;
  const int row = kLevel0Row - level;
  if (row >= m_nLevelRows || breadth < 0 || breadth >= m_pLevels[row].nSlots) return nullptr;
  return m_pLevels[row].pOwners[breadth];
}

void CMapDataMng::SearchTerrainFile(const char* folder) {
  if (m_pTerrain) m_pTerrain->RefreshData(folder);
}

/* ---- Registration with the engine controller ------------------------- */

namespace {

// Hands out a manager only when these four parts exist. Otherwise it is destroyed and the
// controller gets null.
IGIS_Tool* MakeMapDataMng(CSDEControler* controller) {
  CMapDataMng* mng = new CMapDataMng(controller);
  if (mng && (!mng->GetMapContainer() || !mng->GetDataSetPaths() || !mng->GetMapSetting() || !mng->GetTerrainMng())) {
    delete mng;
    return nullptr;
  }
  return mng;
}

IGIS_Tool* MakePathTable(CSDEControler*) { return new CMapPathTable; }

// Lets the controller work these tools through plain function pointers. The casts rely on the
// tools being those made by the two factories above.
const ST_MAPDATA_BINDING kBinding = {
    [](IGIS_Tool* mng, int dspMap) { static_cast<CMapDataMng*>(mng)->GetMapSetting()->SetDspMap(dspMap); },
    [](IGIS_Tool* table, const char* dgIni) { static_cast<CMapPathTable*>(table)->LoadIni(dgIni); },
    [](IGIS_Tool* mng, int national) { static_cast<CMapDataMng*>(mng)->SearchMapDataInfo(national); },
    [](IGIS_Tool* mng, int slot) { return static_cast<CMapDataMng*>(mng)->GetMapPath(slot); },
    [](IGIS_Tool* mng, const char* folder) { static_cast<CMapDataMng*>(mng)->SearchTerrainFile(folder); },
};

/* The pools live on the engine heap: release them before it goes. */
const ST_ENGINE_MODULE kModule = {
    nullptr,
    nullptr,
    [] {
      CBlockMemPool::Instance().ReleaseAll();
      CRouteMemoryPools::DeleteInstance();
    },
};

}  // namespace

// The controller receives the addresses of kBinding and kModule, which have static storage and so
// stay valid after this returns.
void RegisterMapDataTools() {
  CSDEControler::RegisterToolFactory(EN_TOOL_MAPDATA, MakeMapDataMng);
  CSDEControler::RegisterToolFactory(EN_TOOL_PATHTABLE, MakePathTable);
  CSDEControler::SetMapDataBinding(&kBinding);
  CSDEControler::RegisterEngineModule(&kModule);
  RegisterDisplayLayerTools();
  RegisterPictureLoaders();
  RegisterMapIconLoaders();
  RegisterRoadNetworkLoaders();
  RegisterRecordDataTool();
}

// Undoes RegisterMapDataTools; a registration added there needs its counterpart here. A null
// factory or binding clears the entry.
void UnregisterMapDataTools() {
  CSDEControler::RegisterToolFactory(EN_TOOL_MAPDATA, nullptr);
  CSDEControler::RegisterToolFactory(EN_TOOL_PATHTABLE, nullptr);
  CSDEControler::SetMapDataBinding(nullptr);
  CSDEControler::UnregisterEngineModule(&kModule);
  UnregisterDisplayLayerTools();
  UnregisterPictureLoaders();
  UnregisterRoadNetworkLoaders();
  UnregisterMapIconLoaders();
  UnregisterRecordDataTool();
}

}  // namespace sde

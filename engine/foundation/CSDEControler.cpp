/*
 * CSDEControler.cpp — see sde/CSDEControler.h.
 */
#include "sde/CSDEControler.h"

#include <cstring>
#include <mutex>
#include <new>

#include "foundation/io/EnginePath.h"
#include "sde/CAutoViewStaticMutex.h"
#include "sde/CDrawDispatcher.h"
#include "sde/CIniCfg.h"
#include "sde/EngineHeap.h"
#include "sde/MFileSys.h"
#include "sde/TableTrig.h"

namespace sde {

namespace {

/* Display layer of the user maps and of the terrain (the map data
 * manager's display maps). */
constexpr int kDspUserMap = 8;
constexpr int kDspTerrain = 7;
/* Data-file slot whose file marks a data set in the offset datum. */
constexpr int kOffsetMarkerSlot = 5;
constexpr int kMaxModules = 16;

/* Constant-initialised, so registrations made while the library loads
 * (static objects of other sources) always find them ready. */
CSDEControler* s_pControl = nullptr;
// Indexed by EnSysTools. A null entry makes GetSysTool return null for that tool.
PFN_CREATE_SYSTOOL s_factories[EN_TOOL_COUNT] = {};
std::recursive_mutex s_toolCreation;
// Only the pointer is kept, so the binding must outlive its use here. Its entries are optional and
// are tested before the calls.
const ST_MAPDATA_BINDING* s_pBinding = nullptr;
// Holds the callers' own descriptors, not copies, so each must stay alive until it is
// unregistered. Empty slots may lie between used ones.
const ST_ENGINE_MODULE* s_modules[kMaxModules] = {};
CMapView* (*s_createView)() = nullptr;
void (*s_destroyView)(CMapView*) = nullptr;

// CreateTool makes these two itself and would not look at a factory for them, so registration
// refuses them.
bool IsBuiltIn(int tool) { return tool == EN_TOOL_INICFG || tool == EN_TOOL_DISPATCHER; }

}  // namespace

CSDEControler::CSDEControler()
    : m_szMapPath(), m_szCfgPath(), m_nMapEncrypt(0), m_bStarted(false) {
  for (auto& tool : m_pTools) tool.store(nullptr, std::memory_order_relaxed);
}

// UninitSDE clears the pointer, so a later call makes a new controller that has to be initialised
// again.
CSDEControler* CSDEControler::GetSDEControl() {
  if (!s_pControl) s_pControl = new CSDEControler;
  return s_pControl;
}

// Repeated calls after a successful start return 1 and do nothing. The error code is set only when
// the heap cannot be prepared; a bad folder or a missing configuration tool returns 0 with
// EN_ERR_NONE.
int CSDEControler::InitSDE(const char* cfgFolder, EnSysErrorCode& error) {
  error = EN_ERR_NONE;
  if (m_bStarted) return 1;
  char folder[kMaxEnginePath];
  if (!JoinEnginePath(folder, cfgFolder, nullptr) || !cfgFolder) return 0;
  // Must come before the configuration tool is requested, because CreateTool builds the path of
  // en.ini from this member.
  std::memcpy(m_szCfgPath, folder, sizeof(m_szCfgPath));

  const CIniCfg* cfg = static_cast<CIniCfg*>(GetSysTool(EN_TOOL_INICFG));
  if (!cfg) return 0;
  const int pool = cfg->GetSysMem();
  // A negative size is refused before the cast, which would turn it into a huge unsigned value.
  if (pool < 0 || !EngineHeapInit(static_cast<size_t>(pool), cfg->GetOsVersion(), ENGINE_HEAP_SPACE)) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  // Set before the module hooks run, so an InitSDE call from inside a hook returns at once.
  m_bStarted = true;
  InitTableTrig();  // built now so the first frame does not pay for it
  // The hooks run before the map data tool is requested below, so a factory registered in OnInit
  // is still in time.
  for (const ST_ENGINE_MODULE* m : s_modules)
    if (m && m->OnInit) m->OnInit();
  CAutoViewStaticMutex::CreateSharedMutex();
  IGIS_Tool* mapData = GetSysTool(EN_TOOL_MAPDATA);
  if (mapData && s_pBinding && s_pBinding->SetDspMap) s_pBinding->SetDspMap(mapData, kDspUserMap);
  return 1;
}

// The paths are built and the tool is fetched before anything is stored, so an early return keeps
// the previous map folder and offset mark.
void CSDEControler::SetMapPath(const char* mapFolder, int national) {
  char folder[kMaxEnginePath], dgIni[kMaxEnginePath];
  if (!mapFolder || !JoinEnginePath(folder, mapFolder, nullptr) ||
      !JoinEnginePath(dgIni, mapFolder, "/dg.ini"))
    return;
  IGIS_Tool* mapData = GetSysTool(EN_TOOL_MAPDATA);
  if (!mapData) return;
  std::memcpy(m_szMapPath, folder, sizeof(m_szMapPath));
  IGIS_Tool* pathTable = GetSysTool(EN_TOOL_PATHTABLE);
  if (pathTable && s_pBinding && s_pBinding->ReadPathTable) s_pBinding->ReadPathTable(pathTable, dgIni);
  // Cleared for each data set; otherwise the mark of an earlier folder would stay on for one
  // without the marker file.
  m_nMapEncrypt = 0;
  if (s_pBinding && s_pBinding->SearchMapDataInfo) s_pBinding->SearchMapDataInfo(mapData, national);
  const char* marker = (s_pBinding && s_pBinding->GetDataFilePath)
                           ? s_pBinding->GetDataFilePath(mapData, kOffsetMarkerSlot)
                           : nullptr;
  if (marker && *marker && MFileExists(marker)) m_nMapEncrypt = 1;
}

// The terrain layer is selected even when the folder is null; only the file search needs a folder.
void CSDEControler::SetTerrainPath(const char* terrainFolder) {
  IGIS_Tool* mapData = GetSysTool(EN_TOOL_MAPDATA);
  if (!mapData || !s_pBinding) return;
  if (s_pBinding->SetDspMap) s_pBinding->SetDspMap(mapData, kDspTerrain);
  if (terrainFolder && s_pBinding->SearchTerrainFile) s_pBinding->SearchTerrainFile(mapData, terrainFolder);
}

IGIS_Tool* CSDEControler::GetSysTool(EnSysTools tool) {
  const int n = static_cast<int>(tool);
  if (n < 0 || n >= EN_TOOL_COUNT) return nullptr;
  // The usual path takes no lock. Acquire pairs with the release store below, so a thread that
  // sees the pointer also sees the finished tool.
  IGIS_Tool* made = m_pTools[n].load(std::memory_order_acquire);
  if (made) return made;
  // Recursive: a factory may ask for the tools it builds on.
  std::lock_guard<std::recursive_mutex> lock(s_toolCreation);
  // Checked again under the lock, since another thread may have made the tool while this one
  // waited.
  made = m_pTools[n].load(std::memory_order_relaxed);
  if (!made) {
    // A null result leaves the slot empty, so the next request tries again, for instance after a
    // factory has been registered.
    made = CreateTool(tool);
    m_pTools[n].store(made, std::memory_order_release);
  }
  return made;
}

// Runs with the creation lock held and relies on GetSysTool having checked the range, since the
// value indexes the factory table.
IGIS_Tool* CSDEControler::CreateTool(EnSysTools tool) {
  switch (tool) {
    case EN_TOOL_INICFG: {
      char path[kMaxEnginePath];
      if (!JoinEnginePath(path, m_szCfgPath, "/en.ini")) return nullptr;
      return new CIniCfg(path);
    }
    case EN_TOOL_DISPATCHER: {
      CDrawDispatcher* dispatcher = new CDrawDispatcher;
      // A dispatcher that is not running is deleted rather than kept in the slot, so callers get
      // null and a later request makes a new one.
      if (dispatcher && !dispatcher->IsRunning()) {
        delete dispatcher;
        return nullptr;
      }
      return dispatcher;
    }
    default: {
      const PFN_CREATE_SYSTOOL factory = s_factories[tool];
      return factory ? factory(this) : nullptr;
    }
  }
}

// The slot is emptied before the destructor runs, so GetSysTool cannot hand out a tool that is
// being destroyed. An empty slot is harmless, as deleting null does nothing.
void CSDEControler::DeleteTool(int slot) {
  // Deleted outside the creation lock: a tool's shutdown may join a worker
  // that is asking for a tool.
  delete m_pTools[slot].exchange(nullptr, std::memory_order_acq_rel);
}

CMapView* CSDEControler::CreateMapView() { return s_createView ? s_createView() : nullptr; }

void CSDEControler::DeleteMapView(CMapView* view) {
  if (view && s_destroyView) s_destroyView(view);
}

// The order matters: first hooks, tools, late hooks, shared mutex, heap, and the configuration
// last, so the earlier steps can still read settings. The controller then deletes itself, and
// pointers to it must not be used again.
int CSDEControler::UninitSDE() {
  for (const ST_ENGINE_MODULE* m : s_modules)
    if (m && m->OnReleaseFirst) m->OnReleaseFirst();
  for (int slot = 0; slot < EN_TOOL_COUNT; ++slot)
    if (slot != EN_TOOL_INICFG) DeleteTool(slot);
  for (const ST_ENGINE_MODULE* m : s_modules)
    if (m && m->OnReleaseLate) m->OnReleaseLate();
  CAutoViewStaticMutex::DestroySharedMutex();
  EngineHeapReset();
  DeleteTool(EN_TOOL_INICFG);
  if (s_pControl == this) s_pControl = nullptr;
  delete this;
  return 1;
}

// Replacing a factory does not touch a tool that already exists; the new one counts from the next
// creation. Passing null removes the entry.
int CSDEControler::RegisterToolFactory(EnSysTools tool, PFN_CREATE_SYSTOOL factory) {
  const int n = static_cast<int>(tool);
  if (n < 0 || n >= EN_TOOL_COUNT || IsBuiltIn(n)) return 0;
  s_factories[n] = factory;
  return 1;
}

void CSDEControler::SetMapDataBinding(const ST_MAPDATA_BINDING* binding) { s_pBinding = binding; }

int CSDEControler::RegisterEngineModule(const ST_ENGINE_MODULE* module) {
  if (!module) return 0;
  // The whole table is searched before a free slot is taken, because unregistering leaves gaps.
  // With A and B registered and A removed, a single pass would put B into slot 0 as well, and its
  // hooks would run twice.
  for (const ST_ENGINE_MODULE*& m : s_modules)
    if (m == module) return 1;
  for (const ST_ENGINE_MODULE*& m : s_modules)
    if (!m) {
      m = module;
      return 1;
    }
  return 0;
}

void CSDEControler::UnregisterEngineModule(const ST_ENGINE_MODULE* module) {
  // The loop variable is a reference to the slot, so assigning null clears the table entry itself.
  for (const ST_ENGINE_MODULE*& m : s_modules)
    if (m == module) m = nullptr;
}

// Both functions are set together, so that views are destroyed by the counterpart of what created
// them.
void CSDEControler::SetMapViewFactory(CMapView* (*create)(), void (*destroy)(CMapView*)) {
  s_createView = create;
  s_destroyView = destroy;
}

}  // namespace sde

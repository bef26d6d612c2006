/*
 * CSDEControler.h — the root of the map engine: one controller per process.
 *
 * The application-control library starts the engine once on the GUI thread
 * (GetSDEControl, InitSDE with the configuration folder, then SetMapPath
 * and SetTerrainPath).  The controller owns the eleven engine tools
 * (IGIS_Tool.h), creates each on its first GetSysTool request and deletes
 * them in UninitSDE, after which the engine can be started again.
 *
 * Tools of other subsystems (search, routing, matching, traffic, guidance,
 * map data, view-layer registry, path table, record data) are made by
 * factories those subsystems register with RegisterToolFactory; until one
 * is registered, GetSysTool answers null for that number, as for a tool
 * that failed to start.  The map data set's steps of SetMapPath and
 * SetTerrainPath go through a binding the map-data subsystem registers, and
 * other subsystems hook their start and shutdown work in with
 * RegisterEngineModule.
 *
 * Paths are code page 936 text of at most 259 characters; longer ones are
 * refused (nothing changes).
 *
 * Threads and locks: GetSDEControl is called first on the GUI thread.  A
 * tool may be asked for first on any thread: its creation is serialised
 * (a factory may ask for other tools), so two threads asking together get
 * one tool.  Once created a slot does not change until UninitSDE, so later
 * requests are one atomic read.  Registrations happen while the library
 * loads or before the engine starts; UninitSDE runs when no other thread
 * uses the engine.
 */
#ifndef SDE_CSDECONTROLER_H
#define SDE_CSDECONTROLER_H

#include <atomic>
#include <cstdlib>

#include "sde/IGIS_Tool.h"

namespace sde {

class CSDEControler;
class CMapView;

/* Makes and fully initialises one tool; null when it cannot. */
typedef IGIS_Tool* (*PFN_CREATE_SYSTOOL)(CSDEControler* controller);

/* What SetMapPath, SetTerrainPath and InitSDE need of the map data manager
 * (tool 5) and the data-file path table (tool 8).  Any entry may be null. */
struct ST_MAPDATA_BINDING {
  /* SetDspMap(layer) on the map data manager's map setting. */
  void (*SetDspMap)(IGIS_Tool* mapData, int dspMap);
  /* The path table reads the data set's "dg.ini" at this path. */
  void (*ReadPathTable)(IGIS_Tool* pathTable, const char* dgIniPath);
  /* CMapDataMng::SearchMapDataInfo with the national-map flag. */
  void (*SearchMapDataInfo)(IGIS_Tool* mapData, int national);
  /* The path of a data-file slot, or null / empty when there is none. */
  const char* (*GetDataFilePath)(IGIS_Tool* mapData, int slot);
  /* CMapDataMng::SearchTerrainFile with the terrain folder. */
  void (*SearchTerrainFile)(IGIS_Tool* mapData, const char* folder);
};

/* Start and shutdown work of a subsystem; any entry may be null. */
struct ST_ENGINE_MODULE {
  /* After the engine heap exists (tables, static mutexes). */
  void (*OnInit)();
  /* First step of UninitSDE, before the tools are deleted. */
  void (*OnReleaseFirst)();
  /* After the tools are deleted, before the engine heap goes. */
  void (*OnReleaseLate)();
};

class CSDEControler {
 public:
  static const int kMaxPath = 260;

  /* The controller lives on the system heap: it is made before the engine
   * heap and outlives it in UninitSDE. */
  static void* operator new(size_t size) noexcept { return std::malloc(size); }
  static void operator delete(void* block) noexcept { std::free(block); }

  /* The controller, created on the first call; null when memory runs out
   * (the next call tries again). */
  static CSDEControler* GetSDEControl();

  /* Starts the engine: reads en.ini of the configuration folder (tool 7),
   * creates the engine heap capped at its pool size, runs the modules'
   * OnInit, creates the map views' shared mutex and selects the user-map
   * display layer.  1 on success; 0 with error 5 when the heap cannot be
   * made, 0 with error 0 when the folder is null or too long or tool 7
   * cannot be made.  A started engine answers 1 at once. */
  int InitSDE(const char* cfgFolder, EnSysErrorCode& error);
  /* Sets the map data set folder and finds the data set (see the binding);
   * clears and re-derives the map-encrypt flag.  Nothing for a null or too
   * long folder or when tool 5 cannot be had. */
  void SetMapPath(const char* mapFolder, int national);
  /* Selects the terrain display layer and finds the terrain files. */
  void SetTerrainPath(const char* terrainFolder);

  /* The tool of that number, created on first request; null when it cannot
   * be made or the number lies outside 0..10. */
  IGIS_Tool* GetSysTool(EnSysTools tool);
  /* The tool of that number when it exists, never creating it. */
  IGIS_Tool* PeekSysTool(EnSysTools tool) const {
    return tool >= 0 && tool < EN_TOOL_COUNT ? m_pTools[tool].load(std::memory_order_acquire) : nullptr;
  }

  /* A new map view from the registered view factory, null when there is
   * none or memory runs out; DeleteMapView destroys one (null ignored). */
  CMapView* CreateMapView();
  void DeleteMapView(CMapView* view);

  const char* GetCfgPath() const { return m_szCfgPath; }
  const char* GetMapPath() const { return m_szMapPath; }
  int GetMapEncrypt() const { return m_nMapEncrypt; }
  void SetMapEncrypt(int encrypt) { m_nMapEncrypt = encrypt; }

  /* Shuts the engine down: modules' OnReleaseFirst, every tool but 7, the
   * modules' OnReleaseLate and the shared view mutex, the engine heap, tool
   * 7, then the controller itself (a later GetSDEControl makes a new one).
   * Returns 1. */
  int UninitSDE();

  /* Registrations (not thread-safe; see the file comment).  A null factory
   * removes one; tools 7 and 9 are built in and refuse factories (0). */
  static int RegisterToolFactory(EnSysTools tool, PFN_CREATE_SYSTOOL factory);
  static void SetMapDataBinding(const ST_MAPDATA_BINDING* binding);
  /* Up to 16 modules, run in the order of their slots; 0 when full. */
  static int RegisterEngineModule(const ST_ENGINE_MODULE* module);
  static void UnregisterEngineModule(const ST_ENGINE_MODULE* module);
  static void SetMapViewFactory(CMapView* (*create)(), void (*destroy)(CMapView*));

 private:
  CSDEControler();
  ~CSDEControler() = default;
  CSDEControler(const CSDEControler&) = delete;
  CSDEControler& operator=(const CSDEControler&) = delete;

  IGIS_Tool* CreateTool(EnSysTools tool);
  void DeleteTool(int slot);

  std::atomic<IGIS_Tool*> m_pTools[EN_TOOL_COUNT];
  char m_szMapPath[kMaxPath];
  char m_szCfgPath[kMaxPath];
  int m_nMapEncrypt;
  bool m_bStarted;
};

}  // namespace sde

#endif  // SDE_CSDECONTROLER_H

/*
 * CMainGroup.h — the module hub of the navigation library: releases the
 * library's singletons at shutdown in a fixed order, reaches the settings
 * facade and the history list, names the city and the address of a map
 * point, shows the stored choice of additional maps, and checks the free
 * space of the internal flash.
 *
 * Modules that live in other areas (the two map views, the road-route
 * state) register their redraw and release functions in the hub's module
 * table; the history list and the search manager's place names are reached
 * through function tables.  The history list is the user data's
 * CUserHistoryManager unless a test installs another owner; the place names
 * come from the search manager once it installs them.  A slot nobody
 * filled is skipped, and the place-name questions then take the "no search
 * manager" path (−1 or an empty text).
 *
 * Everything runs on the GUI thread; no locks.
 */
#ifndef NAVIGATION_CMAINGROUP_H
#define NAVIGATION_CMAINGROUP_H

#include <cstdint>
#include <string>

#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

class CControlCenter;
class CUserHistoryManager;

/* Slots of the module table, in the order ReleaseMainGroup releases them
 * (the settings facade goes before all, the trip statistics between the
 * map views and the road-route state). */
enum EnMainGroupModule {
  MAINGROUP_NAVI_MAPVIEW = 0,
  MAINGROUP_BROW_MAPVIEW,
  MAINGROUP_ROUTE_STATE,
  MAINGROUP_MODULE_COUNT
};

/* What the hub asks of a module; either entry may be null. */
struct ST_MAINGROUP_MODULE {
  /* Marks the whole view for redrawing and draws it. */
  void (*Redraw)();
  /* Frees the module's singleton. */
  void (*Release)();
};

/* The history point list's owner: made on first use, initialised by the
 * engine start with its folder, file name and capacity, destroyed at
 * release.  Every entry is required for the list to exist.  By default a
 * CUserHistoryManager made with new and deleted. */
struct ST_HISTORY_FUNCS {
  CUserHistoryManager* (*Create)();
  int (*Init)(CUserHistoryManager* list, const wchar_t* folder, const wchar_t* fileName, int maxCount);
  void (*Destroy)(CUserHistoryManager* list);
};

/* The search manager's place-name questions.  Names are code page 936 text
 * and may be null.  Ids as the search data set numbers them. */
struct ST_PLACE_NAME_FUNCS {
  int (*GetSubCityIdByPt)(const sde::ST_GEO_PTXY& point);
  const char* (*GetSubCityName)(int subCityId);
  const char* (*GetCityName)(int cityId);
  const char* (*GetProvName)(int provId);
  int (*GetCityIdFromSubCityId)(int subCityId);
  int (*GetProvIdFromCityId)(int cityId);
  int (*GetCityFullIdFromCityId)(int cityId);
};

/* Free bytes available to the caller on a volume ("\ResidentFlash\"); 0
 * when the query fails. */
typedef int (*PFN_VOLUME_FREE_BYTES)(const wchar_t* volume, uint64_t& freeBytes);

/* Draws start-up text `step` (0..5) over the splash screen. */
typedef void (*PFN_DRAW_START_TEXT)(int step, const wchar_t* text);

class CQueryProxy;

class CMainGroup {
 public:
  /* The hub, created on first use. */
  static CMainGroup* GetMainGroup();
  /* Shutdown: the settings facade (which saves "Config.xml"), the navigation
   * view, the browse view, the trip statistics, the road-route state, then
   * the history list when it was made; finally the hub itself. */
  static void ReleaseMainGroup();

  /* Table installers; null clears the entry. */
  static void RegisterModule(EnMainGroupModule slot, const ST_MAINGROUP_MODULE* module);
  /* Null restores the CUserHistoryManager owner.  Install before the list
   * is made: a made list is destroyed by the functions that made it. */
  static void SetHistoryFunctions(const ST_HISTORY_FUNCS* funcs);
  static void SetPlaceNameFunctions(const ST_PLACE_NAME_FUNCS* funcs);
  /* The volume query (the platform's by default; null restores it). */
  static void SetVolumeQuery(PFN_VOLUME_FREE_BYTES query);

  /* Redraws the browse view, then the navigation view. */
  static void RedrawMapViews();

  /* Start-up after the configuration is loaded: trip statistics (0 when
   * they cannot start, and nothing else starts), the engine with the map,
   * terrain and additional maps, the control centre's system step and the
   * track settings.  1 otherwise. */
  int Init();

  CControlCenter* GetControlCenter();
  /* The history list, made on first use; null without its owner. */
  CUserHistoryManager* GetHistoryMng();
  /* A new search proxy, which becomes the current one; the caller owns it. */
  CQueryProxy* CreateQueryProxy();
  /* Deletes a proxy made by CreateQueryProxy; null is ignored. */
  void DestroyQueryProxy(CQueryProxy* proxy);
  /* Initialises the history list with the personal-point folder,
   * "history.dat" and 50 entries; 0 without the list. */
  int InitHistory();

  /* Full id of the city of the last trip-statistics position (city 1100
   * outside every sub-city); −1 without the search manager. */
  int LocationCityID();
  /* Name of city fullId / 100; empty without the search manager or name. */
  std::wstring CityNameByID(int fullId);
  /* "sub-city , city , province", leaving out empty names and a province
   * equal to the city; empty without the search manager. */
  std::wstring GetAddress(const sde::ST_GEO_PTXY& point);
  /* 1 when the internal flash has at least 500 KB free; 0 when less, or
   * when the query fails. */
  int CheckDiskFreeSpace();

  /* Draws the next of the six start-up texts (Chinese, or English when
   * the language setting is 1) through the installed drawer; calls after
   * the sixth do nothing.  Without a drawer the step still advances. */
  static void ShowAPStartInfo();
  static void SetStartTextDrawer(PFN_DRAW_START_TEXT drawer);

  /* Additional maps at engine start: all hidden when their number differs
   * from the stored "ExtraMapCount", else each shown as its stored
   * "ExtraMapSelect<i>" says. */
  static void ShowConfiguredExtraMaps();

 private:
  /* Prepares the engine's folders and starts it; the history list's
   * initialisation result. */
  int InitValdrin();
  /* Starts the engine with these code page 936 folders: 0 without the
   * engine controller or its map setting, else 1 (also when InitSDE
   * fails, which leaves the maps unset). */
  int InitValdrin(int unused, const char* mapFolder, const char* cfgFolder, const char* terrainFolder,
                  sde::EnSysErrorCode& error, int loadDspMap5);
  /* Shuts the engine down; 1 when it did. */
  int UninitValdrin();

  CMainGroup() = default;
  ~CMainGroup() = default;
  static CMainGroup* m_pSelf;
};

#endif  // NAVIGATION_CMAINGROUP_H

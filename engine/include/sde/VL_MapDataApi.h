/*
 * VL_MapDataApi.h — the engine's plain display and map-data functions: the
 * vehicle icon sets and icon alignment (loader 8), the style configuration
 * (loader 5), the list of loaded data sets, the replacement of map data
 * while the engine runs, and the distance unit of guidance texts.
 *
 * Each function needs a started engine (the map data manager, tool 5);
 * without it every function returns 0 or an empty list and changes nothing.
 *
 * Data refresh: VL_MapData_StartRefreshData makes every user of the data
 * files let go of them (view layers, route and search tools, picture and
 * name loaders); the caller replaces the files; VL_MapData_EndRefreshData
 * rebuilds the data set in the mode SetMapPath chose and lets the users
 * start again.  The route and search tools take part through the hooks
 * they register (VL_SetMapUseHooks); only tools that exist are asked.
 *
 * Threads: the GUI thread.
 */
#ifndef SDE_VL_MAPDATAAPI_H
#define SDE_VL_MAPDATAAPI_H

#include "fonts/tagUIDRAW.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

int VL_Dsp_SetVehicleFolder(const char* folder);
void VL_Dsp_GetVehicleInfo(ST_VL_VehicleInfo*& sets, int& count);
int VL_Dsp_GetVehicleShowInfo(const char* setName, int frame, unsigned char*& data, int& size);
int VL_Dsp_DrawVehicleShow(const char* setName, int frame, tagUIDRAW* target, tagMPOINT point);
/* A name holding "/" or "\" is a path; otherwise the set of that name in
 * the vehicle folder. */
void VL_Dsp_SetCurrentVehicle(const char* setName);
int VL_Dsp_SetMapViewCfg(const char* dayName, const char* detailName, EnSysErrorCode& error);
int VL_Dsp_SetMCfgByPath(const char* path, const char* dayName, const char* detailName, EnSysErrorCode& error);
void VL_Dsp_SetIconAlign(short iconClass, int mode);
void VL_Dsp_SetIconAlign(short iconClass, tagMPOINT anchor);

/* Stop and start of a tool's use of the map (route tool 1, search tool 0);
 * null entries remove them. */
typedef void (*PFN_MAP_USE)(IGIS_Tool* tool);
void VL_SetMapUseHooks(EnSysTools tool, PFN_MAP_USE stop, PFN_MAP_USE start);

}  // namespace sde

/* One row of the loaded-data list. */
struct ST_MAP_LOADINFO {
  char name[32];
  int flag;
};

void VL_MapData_StartRefreshData();
void VL_MapData_EndRefreshData();
/* "map" (national mode), "basemap" (base-map mode), then each data set with
 * its presence; the list is static and rewritten by each call. */
void VL_MapData_GetBlockMapInfo(ST_MAP_LOADINFO*& list, int& count);

/* The terrain files of the terrain folder, by their 0-based index in the
 * list; all answer 0 without a started engine.  GetTerrainName copies the
 * name only when it is shorter than the buffer (1), else 0;
 * SetTerrainShow sets whether the file is drawn; GetTerrainSNum finds the
 * first file named exactly `name` (1, else 0 with `index` untouched). */
int VL_MapData_GetTerrainCount();
int VL_MapData_GetTerrainName(int index, char* buffer, int size);
int VL_MapData_SetTerrainShow(int index, int show);
int VL_MapData_GetTerrainSNum(const char* name, int& index);

/* The unit of the distances the guidance speaks and shows in its prompts;
 * any value but imperial and nautical reads as metric. */
enum EN_VL_DisUnit { EN_VL_DISUNIT_METRIC = 0, EN_VL_DISUNIT_IMPERIAL = 1, EN_VL_DISUNIT_NAUTICAL = 2 };
void VL_CFG_SetDisUnit(EN_VL_DisUnit unit);
EN_VL_DisUnit VL_CFG_GetDisUnit();

/* The language of the guidance's prompts (the interface's); any value but
 * English reads as Chinese.  Read at each prompt, so a change applies from
 * the next one. */
enum EN_VL_Language { EN_VL_LANG_CHINESE = 0, EN_VL_LANG_ENGLISH = 1 };
void VL_CFG_SetLanguage(EN_VL_Language language);
EN_VL_Language VL_CFG_GetLanguage();

#endif  // SDE_VL_MAPDATAAPI_H

/*
 * VL_MapDataApi.cpp — see sde/VL_MapDataApi.h.
 */
#include "sde/VL_MapDataApi.h"

#include <atomic>
#include <cstring>
#include <string>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapData_TerrainMng.h"
#include "sde/CSDEControler.h"

namespace sde {

namespace {

// Offers the map engine to a program as plain functions for vehicle icons, view configuration,
// data refresh, block maps, terrains, unit and language. Those that need the engine look up the
// manager or loader on each call and give zero or an empty result when it is absent. A refresh is
// a pair of calls: VL_MapData_StartRefreshData tells users to stop and releases files, and
// VL_MapData_EndRefreshData reloads the data and starts them again.
struct MapUseHooks {
  PFN_MAP_USE stop = nullptr;
  PFN_MAP_USE start = nullptr;
};
// Indexed by tool number; a null member means there is nothing to call for that half of a refresh.
MapUseHooks s_hooks[EN_TOOL_COUNT];

/* The map data manager of a started engine, or null (nothing is created). */
CMapDataMng* MapData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

// The cast is unchecked, so T must be the class registered in the container under this kind.
template <typename T>
T* Loader(int kind) {
  CMapDataMng* mng = MapData();
  IGIS_MapContainer* box = mng ? mng->GetMapContainer() : nullptr;
  return box ? static_cast<T*>(box->GetLoader(kind)) : nullptr;
}

CGIS_LoadForMapIcon* Icons() { return Loader<CGIS_LoadForMapIcon>(EN_LOADER_MAPICON); }

void UseHook(CSDEControler* control, EnSysTools tool, bool start) {
  // A hook runs only when its tool is present, and receives that tool as its argument.
  IGIS_Tool* t = control->PeekSysTool(tool);
  const PFN_MAP_USE hook = start ? s_hooks[tool].start : s_hooks[tool].stop;
  if (t && hook) hook(t);
}

}  // namespace

void VL_SetMapUseHooks(EnSysTools tool, PFN_MAP_USE stop, PFN_MAP_USE start) {
  if (tool < 0 || tool >= EN_TOOL_COUNT) return;
  // Replaces both hooks together, so passing null for one removes it.
  s_hooks[tool] = MapUseHooks{stop, start};
}

int VL_Dsp_SetVehicleFolder(const char* folder) {
  CGIS_LoadForMapIcon* icons = Icons();
  return icons ? icons->SetVehicleFolder(folder) : 0;
}

void VL_Dsp_GetVehicleInfo(ST_VL_VehicleInfo*& sets, int& count) {
  // Cleared first, so the caller sees an empty list when no icon loader exists.
  sets = nullptr;
  count = 0;
  if (CGIS_LoadForMapIcon* icons = Icons()) icons->GetVehicleInfo(sets, count);
}

int VL_Dsp_GetVehicleShowInfo(const char* setName, int frame, unsigned char*& data, int& size) {
  CGIS_LoadForMapIcon* icons = Icons();
  return icons ? icons->GetVehicleShowInfo(setName, frame, data, size) : 0;
}

int VL_Dsp_DrawVehicleShow(const char* setName, int frame, tagUIDRAW* target, tagMPOINT point) {
  CGIS_LoadForMapIcon* icons = Icons();
  return icons ? icons->DrawVehicleShow(setName, frame, target, point) : 0;
}

void VL_Dsp_SetCurrentVehicle(const char* setName) {
  CGIS_LoadForMapIcon* icons = Icons();
  if (!icons || !setName) return;
  // A name holding a separator is used as a path; a plain one is looked up in the vehicle folder,
  // so "car" with folder "D:/veh" becomes "D:/veh/car".
  if (std::strchr(setName, '/') || std::strchr(setName, '\\')) {
    icons->SetVehIcons(setName);
    return;
  }
  const std::string path = std::string(icons->GetVehicleFolder()) + "/" + setName;
  icons->SetVehIcons(path.c_str());
}

int VL_Dsp_SetMapViewCfg(const char* dayName, const char* detailName, EnSysErrorCode& error) {
  CGIS_LoadForViewConfig* cfg = Loader<CGIS_LoadForViewConfig>(EN_LOADER_VIEWCONFIG);
  // Without the loader the result is 0 and the error argument is not written, so the caller should
  // set it beforehand.
  return cfg ? cfg->SetMapDisplayStyleXML(dayName, detailName, error) : 0;
}

int VL_Dsp_SetMCfgByPath(const char* path, const char* dayName, const char* detailName, EnSysErrorCode& error) {
  CGIS_LoadForViewConfig* cfg = Loader<CGIS_LoadForViewConfig>(EN_LOADER_VIEWCONFIG);
  return cfg ? cfg->SetMapCfgByPath(path, dayName, detailName, error) : 0;
}

void VL_Dsp_SetIconAlign(short iconClass, int mode) {
  if (CGIS_LoadForMapIcon* icons = Icons()) icons->SetIconAlign(iconClass, mode);
}

void VL_Dsp_SetIconAlign(short iconClass, tagMPOINT anchor) {
  if (CGIS_LoadForMapIcon* icons = Icons()) icons->SetIconAlign(iconClass, anchor);
}

}  // namespace sde

namespace {

std::atomic<int> s_disUnit{0};
std::atomic<int> s_language{0};
// Shared result buffer of VL_MapData_GetBlockMapInfo. The caller must not free it, and the next
// call overwrites it.
ST_MAP_LOADINFO s_loadInfo[100];

}  // namespace

// Layers come first, then the route and query hooks, and only then do the three loaders release
// their files, so users are told before the files go.
void VL_MapData_StartRefreshData() {
  using namespace sde;
  CMapDataMng* mng = MapData();
  if (!mng) return;
  // Not tested for null, since MapData has just reached the manager through this controller.
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (CDspLayerMng* layers = static_cast<CDspLayerMng*>(control->PeekSysTool(EN_TOOL_DSPLAYER)))
    layers->StartRefreshData();
  UseHook(control, EN_TOOL_ROUTE, false);
  UseHook(control, EN_TOOL_QUERY, false);
  if (CGIS_LoadForPic* pic = Loader<CGIS_LoadForPic>(EN_LOADER_PIC)) pic->ReleaseFileRecord();
  if (CGIS_LoadForPOIName* poi = Loader<CGIS_LoadForPOIName>(EN_LOADER_POINAME)) poi->ReleaseFileInfo();
  if (CGIS_LoadForRutName* rut = Loader<CGIS_LoadForRutName>(EN_LOADER_RUTNAME)) rut->CloseFile();
}

void VL_MapData_EndRefreshData() {
  using namespace sde;
  CMapDataMng* mng = MapData();
  if (!mng) return;
  CSDEControler* control = CSDEControler::GetSDEControl();
  // The data must be refreshed before the layers and tools are started again, or they would resume
  // on the old state.
  mng->RefreshMapData();
  if (CDspLayerMng* layers = static_cast<CDspLayerMng*>(control->PeekSysTool(EN_TOOL_DSPLAYER)))
    layers->EndRefreshData();
  UseHook(control, EN_TOOL_ROUTE, true);
  UseHook(control, EN_TOOL_QUERY, true);
}

void VL_MapData_GetBlockMapInfo(ST_MAP_LOADINFO*& list, int& count) {
  using namespace sde;
  list = nullptr;
  count = 0;
  CMapDataMng* mng = MapData();
  if (!mng) return;
  // The zeroed buffer also supplies the terminating NUL, because the strncpy below copies at most
  // one byte less than the name field holds.
  std::memset(s_loadInfo, 0, sizeof(s_loadInfo));
  std::strcpy(s_loadInfo[0].name, "map");
  s_loadInfo[0].flag = mng->IsNationMapLoad();
  std::strcpy(s_loadInfo[1].name, "basemap");
  s_loadInfo[1].flag = mng->IsBaseMapLoad();
  const ST_BLOCK_MAPINFO* maps = mng->GetBlockMapInfo();
  // Entries 0 and 1 are the two fixed ones, which leaves room for 98 block maps; further ones are
  // left out.
  int n = 2;
  for (int i = 0; maps && i < mng->GetBlockMapCount() && n < 100; ++i, ++n) {
    std::strncpy(s_loadInfo[n].name, maps[i].szFolder, sizeof(s_loadInfo[n].name) - 1);
    s_loadInfo[n].flag = maps[i].bFolderExists;
  }
  list = s_loadInfo;
  count = n;
}

namespace {

sde::CMapData_TerrainMng* TerrainList() {
  sde::CMapDataMng* mng = sde::MapData();
  return mng ? mng->GetTerrainMng() : nullptr;
}

}  // namespace

int VL_MapData_GetTerrainCount() {
  sde::CMapData_TerrainMng* list = TerrainList();
  return list ? list->GetTerrainCount() : 0;
}

int VL_MapData_GetTerrainName(int index, char* buffer, int size) {
  sde::CMapData_TerrainMng* list = TerrainList();
  sde::tagMapDataTerrain record;
  if (!list || !buffer || !list->GetTerrainAt(index, record)) return 0;
  const size_t length = std::strlen(record.name);
  // A name that does not fit is refused and not cut: 8 characters need a size of at least 9 for
  // the NUL.
  if (size <= 0 || length >= static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, record.name, length + 1);
  return 1;
}

int VL_MapData_SetTerrainShow(int index, int show) {
  sde::CMapData_TerrainMng* list = TerrainList();
  return list ? list->SetTerrainVisibleAt(index, show) : 0;
}

int VL_MapData_GetTerrainSNum(const char* name, int& index) {
  sde::CMapData_TerrainMng* list = TerrainList();
  const int found = list ? list->FindTerrainByName(name) : -1;
  // The index is written only on success, so the caller's value survives an unknown name.
  if (found < 0) return 0;
  index = found;
  return 1;
}

void VL_CFG_SetDisUnit(EN_VL_DisUnit unit) { s_disUnit.store(static_cast<int>(unit)); }

EN_VL_DisUnit VL_CFG_GetDisUnit() { return static_cast<EN_VL_DisUnit>(s_disUnit.load()); }

void VL_CFG_SetLanguage(EN_VL_Language language) { s_language.store(static_cast<int>(language)); }

EN_VL_Language VL_CFG_GetLanguage() {
  // Any stored value other than English reads back as Chinese, whereas the distance unit is
  // returned just as it was set.
  return s_language.load() == EN_VL_LANG_ENGLISH ? EN_VL_LANG_ENGLISH : EN_VL_LANG_CHINESE;
}

/*
 * CControlCenterSystem.cpp — the facade's start-up steps: loading the
 * configuration, applying the map display options to the engine, opening
 * the user database and handing the track settings to the track library;
 * and the tables of engine functions those steps go through.
 */
#include <string>

#include "CControlCenter.h"
#include "CGisDataDB.h"
#include "CMainGroup.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "ControlPorts.h"
#include "control/CConfigStore.h"
#include "control/CSysPaths.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

// ---- Default ports: the real engine and track library ---------------------

sde::CGIS_MapSetting* EngineMapSetting() {
  // Either the controller or its map data tool may be absent. The null result then makes
  // SetMapParticular return without doing anything.
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return nullptr;
  auto* mapData = static_cast<sde::CMapDataMng*>(engine->GetSysTool(sde::EN_TOOL_MAPDATA));
  return mapData ? mapData->GetMapSetting() : nullptr;
}
// The display port holds plain functions, so this one and the next take the setting object as
// first argument and make the member call.
void EngineShowG(sde::CGIS_MapSetting* s, int dsp, int layer, unsigned char a, unsigned char b) {
  s->SetShowGLevel(dsp, layer, a, b);
}
void EngineShowA(sde::CGIS_MapSetting* s, int dsp, int layer, unsigned char a, unsigned char b) {
  s->SetShowALevel(dsp, layer, a, b);
}
// The initialisers are matched by position, so their order must follow the fields of
// ST_MAP_DISPLAY_PORT.
const ST_MAP_DISPLAY_PORT kEngineDisplay = {EngineMapSetting, sde::VL_Dsp_SetMapViewCfg, EngineShowG, EngineShowA};

CTrackMangSet* Tracks() { return CTrackMangSet::Instance(); }
// Also matched by position. Each entry fetches the library object when it is called, so building
// this table at program start creates no track object.
const ST_TRACK_CONFIG_PORT kTrackLibrary = {
    [](int v) { Tracks()->SetSimulationState(v); },
    [](int v) { Tracks()->SetTrackOverWriteMode(v); },
    [](int mode, int distance, int seconds) { Tracks()->SetTrackRecordMode(mode, distance, seconds); },
    [](unsigned int color) { Tracks()->SetTrackDefaultColor(color); },
    [](const std::wstring& p) { Tracks()->SetUserDataPath(p); },
    [](const std::wstring& p) { Tracks()->SetTrackPath(p); },
    [](const std::wstring& p) { Tracks()->SetExtTrackPath(p); },
    [](int v) { Tracks()->SetTrackRecordState(v); },
    [] { CTrackMan::Instance()->Start(); },
};

// The active tables start as copies of the defaults and must stay below them, because objects in
// one file are initialised in order of definition.
ST_MAP_DISPLAY_PORT g_display = kEngineDisplay;
ST_POI_LAYER_PORT g_poiLayers = {nullptr, nullptr};
ST_TRACK_CONFIG_PORT g_tracks = kTrackLibrary;
PFN_SET_ROUTE_CONDITION g_routeCondition = nullptr;

// Style element and detail levels of "MapSet"/"MapDetail" 0..2.
const char kStyleElement[] = "NorDayColor";
const char* const kDetailLevels[] = {"NorMaxLevel", "NorNorLevel", "NorMinLevel"};
const int kFirstPoiBigClass = 12;
const int kTerrainDspMap = 7;

}  // namespace

namespace controlports {

// The table is copied, so the caller's struct may go away after the call. Null puts the engine's
// own functions back.
void SetMapDisplayPort(const ST_MAP_DISPLAY_PORT* port) { g_display = port ? *port : kEngineDisplay; }
void SetPoiLayerPort(const ST_POI_LAYER_PORT* port) {
  // Null leaves no layer lookup, and SetMapParticular then skips the hiding of point-of-interest
  // layers.
  g_poiLayers = port ? *port : ST_POI_LAYER_PORT{nullptr, nullptr};
}
void SetTrackConfigPort(const ST_TRACK_CONFIG_PORT* port) { g_tracks = port ? *port : kTrackLibrary; }
void SetRouteConditionPort(PFN_SET_ROUTE_CONDITION port) { g_routeCondition = port; }

const ST_MAP_DISPLAY_PORT& MapDisplay() { return g_display; }
const ST_POI_LAYER_PORT& PoiLayers() { return g_poiLayers; }
const ST_TRACK_CONFIG_PORT& TrackConfig() { return g_tracks; }
PFN_SET_ROUTE_CONDITION RouteCondition() { return g_routeCondition; }

}  // namespace controlports

int CControlCenter::InitConfig() {
  if (!CSysPaths::Instance()->Load()) return 0;
  if (!CreateUserDataPath()) return 0;
  return CConfigStore::Instance() ? 1 : 0;
}

int CControlCenter::InitSystem() {
  SetMapParticular(static_cast<enMapParticularDegree>(CSysPaths::Instance()->GetParticularDegree()));
  CMainGroup::ShowAPStartInfo();
  // A failed open is reported by the user-data screens on use.  No object is
  // made for the call: destroying one would close the connection just opened.
  CGisDataDB::LoadDB();
  return 1;
}

// Applies the stored detail level, then the layer switches, then the terrain layers, and redraws
// at the end. It reads its settings afresh on each call, so it can be repeated after a change.
void CControlCenter::SetMapParticular(enMapParticularDegree /*degree*/) {
  const ST_MAP_DISPLAY_PORT& display = g_display;
  sde::CGIS_MapSetting* setting = display.GetMapSetting ? display.GetMapSetting() : nullptr;
  // All the functions are required together, so an incomplete port changes nothing rather than
  // applying half of the options.
  if (!setting || !display.SetMapViewCfg || !display.SetShowGLevel || !display.SetShowALevel) return;

  // A detail value outside 0..2 (a hand-edited file) takes the normal level.
  enMapDetail detail = static_cast<enMapDetail>(0);
  GetMapDetail(detail);
  const int level = static_cast<int>(detail) >= 0 && static_cast<int>(detail) <= 2 ? static_cast<int>(detail) : 1;
  sde::EnSysErrorCode error = static_cast<sde::EnSysErrorCode>(0);
  // If the engine refuses the style, the layer changes and the redraw are left out as well.
  if (!display.SetMapViewCfg(kStyleElement, kDetailLevels[level], error)) return;

  CMainGroup::ShowAPStartInfo();

  // Hide every layer of the point-of-interest classes switched off in Sys.ini.
  CSysPaths* paths = CSysPaths::Instance();
  if (g_poiLayers.GetBigClassLayerIDs) {
    for (int n = 0; n < CSysPaths::kPoiClassCount; ++n) {
      if (paths->GetPoiShow(n) != 0) continue;
      // Preset so that a lookup which fills in nothing leads to no loop pass and no free call.
      int* ids = nullptr;
      int count = 0;
      // The switches count from 0 and the engine's classes from kFirstPoiBigClass, so switch 2
      // asks for class 14.
      g_poiLayers.GetBigClassLayerIDs(kFirstPoiBigClass + n, &ids, &count);
      for (int i = 0; ids && i < count; ++i) {
        display.SetShowGLevel(setting, 0, ids[i], 0, 0);
        display.SetShowALevel(setting, 0, ids[i], 0, 0);
      }
      // The list goes back through the port that supplied it, since only that side knows how it
      // was allocated.
      if (ids && g_poiLayers.FreeLayerIDs) g_poiLayers.FreeLayerIDs(ids);
    }
  }

  // Terrain: layer 1 at every level, layers 0 and 2 nowhere.
  display.SetShowGLevel(setting, kTerrainDspMap, 1, 0, 255);
  // The pair 1, 0 has its start above its end and so covers no level, while 0, 255 above covers
  // the whole range of an unsigned char.
  display.SetShowGLevel(setting, kTerrainDspMap, 0, 1, 0);
  display.SetShowGLevel(setting, kTerrainDspMap, 2, 1, 0);

  // Comes last, so the redraw shows all the changes together.
  CMainGroup::RedrawMapViews();
}

// Hands the stored track settings to the track library through the port, one call per setting. A
// null entry skips just that setting, so a port may supply only some of the functions.
int CControlCenter::GetTrackConfig() {
  const ST_TRACK_CONFIG_PORT& t = g_tracks;
  CSysPaths* paths = CSysPaths::Instance();
  if (t.SetSimulationState) t.SetSimulationState(paths->IsSimGPSUseFile());
  if (t.SetTrackOverWriteMode) t.SetTrackOverWriteMode(GetTrackOverWriteMode());
  int distance = 5;
  int seconds = 1;
  // Replaces both intervals in any case, with 5 and 1 as its own defaults for missing keys.
  const EnumRecTrack mode = GetRecordMode(distance, seconds);
  if (t.SetTrackRecordMode) t.SetTrackRecordMode(static_cast<int>(mode), distance, seconds);
  if (t.SetTrackDefaultColor) t.SetTrackDefaultColor(GetTrackDefaultColor());
  if (t.SetUserDataPath) t.SetUserDataPath(GetUserDataPath());
  if (t.SetTrackPath) t.SetTrackPath(GetTrackPath());
  if (t.SetExtTrackPath) t.SetExtTrackPath(paths->Get(L"ExtTrack"));
  // Read once, so the state handed over and the decision to start recording cannot differ.
  const int recordOn = GetTrackRecordState();
  if (t.SetTrackRecordState) t.SetTrackRecordState(recordOn);
  // Recording starts only after the mode, colour and folders have been handed over, so the first
  // track already uses them.
  if (recordOn && t.StartRecording) t.StartRecording();
  return 1;
}

// Passes the preference to the route port and stores nothing. GetRouteFigureMode reads its own
// key, so it does not reflect a value given here.
void CControlCenter::SetRouteFigureMode(int preference) {
  if (g_routeCondition) g_routeCondition(preference);
}

/*
 * ControlPorts.h — what the control centre's start-up steps ask of the map
 * engine, the search manager and the track library, as tables of functions.
 *
 * The defaults reach the real engine controller (map data manager, its map
 * setting, the style levels) and the track library's singletons.  The
 * search manager's layer lookup has no default until the engine has a
 * search manager: without it no point-of-interest class is hidden.  A
 * table installed with null restores the defaults.  GUI thread only.
 */
#ifndef NAVIGATION_CONTROLPORTS_H
#define NAVIGATION_CONTROLPORTS_H

#include <string>

#include "sde/IGIS_Tool.h"

namespace sde {
class CGIS_MapSetting;
}

/* The map display options of the engine. */
struct ST_MAP_DISPLAY_PORT {
  /* The map data manager's map setting; null without the engine, its map
   * data manager or the setting. */
  sde::CGIS_MapSetting* (*GetMapSetting)();
  /* Applies a style file's colour element and detail level; 0 on failure. */
  int (*SetMapViewCfg)(const char* styleName, const char* levelName, sde::EnSysErrorCode& error);
  void (*SetShowGLevel)(sde::CGIS_MapSetting* setting, int dspMap, int layerId, unsigned char start,
                        unsigned char end);
  void (*SetShowALevel)(sde::CGIS_MapSetting* setting, int dspMap, int layerId, unsigned char start,
                        unsigned char end);
};

/* The search manager's layers of a point-of-interest big class: the ids in
 * an array the search manager allocates (freed with FreeLayerIDs) and
 * their count; 0 when there is none.  Both entries null: no search
 * manager. */
struct ST_POI_LAYER_PORT {
  int (*GetBigClassLayerIDs)(int bigClass, int** ids, int* count);
  void (*FreeLayerIDs)(int* ids);
};

/* The track library's settings singleton and recorder. */
struct ST_TRACK_CONFIG_PORT {
  void (*SetSimulationState)(int state);
  void (*SetTrackOverWriteMode)(int mode);
  void (*SetTrackRecordMode)(int mode, int distance, int seconds);
  void (*SetTrackDefaultColor)(unsigned int color);
  void (*SetUserDataPath)(const std::wstring& path);
  void (*SetTrackPath)(const std::wstring& path);
  void (*SetExtTrackPath)(const std::wstring& path);
  void (*SetTrackRecordState)(int state);
  /* Starts recording. */
  void (*StartRecording)();
};

/* The route calculation's condition (the road-route preference). */
typedef void (*PFN_SET_ROUTE_CONDITION)(int preference);

namespace controlports {

void SetMapDisplayPort(const ST_MAP_DISPLAY_PORT* port);
void SetPoiLayerPort(const ST_POI_LAYER_PORT* port);
void SetTrackConfigPort(const ST_TRACK_CONFIG_PORT* port);
/* Null (the default until road routing registers): nothing is handed on. */
void SetRouteConditionPort(PFN_SET_ROUTE_CONDITION port);

const ST_MAP_DISPLAY_PORT& MapDisplay();
const ST_POI_LAYER_PORT& PoiLayers();
const ST_TRACK_CONFIG_PORT& TrackConfig();
PFN_SET_ROUTE_CONDITION RouteCondition();

}  // namespace controlports

#endif  // NAVIGATION_CONTROLPORTS_H

/*
 * IGIS_Tool.h — the base of every engine tool and of the map-data loaders,
 * the tool numbers and the engine's error codes.
 *
 * Tools are long-lived service objects owned by the engine controller
 * (CSDEControler), created on first request and deleted only by it, through
 * the virtual destructor; their memory comes from the engine heap (tools
 * made before the heap exists come from the system heap, which the heap's
 * free entry also serves).
 *
 * Threads: no state of its own.
 */
#ifndef SDE_IGIS_TOOL_H
#define SDE_IGIS_TOOL_H

#include "sde/EngineHeap.h"

namespace sde {

class IGIS_Tool : public CMHeapObject {
 public:
  virtual ~IGIS_Tool() {}
};

/* Tool numbers of CSDEControler::GetSysTool, with the class each one is. */
enum EnSysTools {
  EN_TOOL_QUERY = 0,        // CQueryMng: search manager
  EN_TOOL_ROUTE = 1,        // CRouteMng: route calculation
  EN_TOOL_LOCATION = 2,     // CMiniLocation: map matching
  EN_TOOL_TMC = 3,          // CTmcDataMng: traffic (TMC) data
  EN_TOOL_GUIDE = 4,        // CNavGuide: guidance
  EN_TOOL_MAPDATA = 5,      // CMapDataMng: map data manager
  EN_TOOL_DSPLAYER = 6,     // CDspLayerMng: view-layer registry
  EN_TOOL_INICFG = 7,       // CIniCfg: engine ini settings
  EN_TOOL_PATHTABLE = 8,    // CMapPathTable: data-file path table
  EN_TOOL_DISPATCHER = 9,   // CDrawDispatcher: draw-request dispatcher
  EN_TOOL_RECORDDATA = 10,  // CRecordDataMng: search data engine
  EN_TOOL_COUNT = 11
};

/* Causes reported through reference out-parameters. */
enum EnSysErrorCode {
  EN_ERR_NONE = 0,
  EN_ERR_EXCEPTION = 1,   // route calculation: an exception outside the leg searches
  EN_ERR_FILE = 2,     // file missing or not openable
  EN_ERR_FILETAG = 3,  // file does not begin with its tag
  EN_ERR_NETREAD = 4,     // a road network section could not be read
  EN_ERR_MEMORY = 5,   // out of memory (also: the engine heap could not be made)
  EN_ERR_NOROUTE = 7,     // no route between two way points
  EN_ERR_FARFROMROAD = 8,  // a way point lies beyond the search radius of every road
  EN_ERR_ARGUMENT = 10,   // bad route or arguments (way points, settings, no detour)
  EN_ERR_STOPPED = 11,    // calculation stopped (CalcStop, StopUseMap)
  EN_ERR_STYLE = 12,   // missing style element or attribute
  EN_ERR_NONAME = 14   // no file path or name
};

}  // namespace sde

#endif  // SDE_IGIS_TOOL_H

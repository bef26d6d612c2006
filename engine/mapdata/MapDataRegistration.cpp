/*
 * MapDataRegistration.cpp — registers the map-data tools (5 and 8), the
 * controller's map-data binding and the pools' engine module when the
 * engine library loads, so that InitSDE and SetMapPath find them without a
 * call from the program.  The controller's tables are constant-initialised
 * and so ready before any static object runs.
 */
#include "sde/CMapDataMng.h"

namespace sde {

namespace {

struct MapDataRegistrar {
  MapDataRegistrar() { RegisterMapDataTools(); }
};

const MapDataRegistrar g_registrar;

}  // namespace

}  // namespace sde

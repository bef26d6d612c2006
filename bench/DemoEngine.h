// The map engine on the device root's map set "\SDMMC\Map", every map of
// it shown, the day colours at the normal level: what the map benches
// draw on, and whether a page drew a map.
#ifndef CORVANE_BENCH_DEMOENGINE_H
#define CORVANE_BENCH_DEMOENGINE_H

#include <cstdlib>

#include "fonts/tagUIDRAW.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

// The engine's controller once it is set up; null when it cannot be.
inline sde::CSDEControler* StartDemoEngine() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode code = sde::EN_ERR_NONE;
  if (!control || !control->InitSDE("\\APP\\cfg2", code)) return nullptr;
  control->SetMapPath("\\SDMMC\\Map", 1);
  auto* data = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
  if (sde::CGIS_MapSetting* setting = data ? data->GetMapSetting() : nullptr)
    for (int map = 0; map <= 3; ++map) setting->SetDspMap(map);
  if (!sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code)) return nullptr;
  return control;
}

// Whether a page's map picture holds more than one colour: a blank one
// means no map data was drawn.
inline bool MapDrawn(const sde::tagUIDRAW* image) {
  if (!image || !image->pixels) return false;
  const unsigned char* p = sde::PixelMemoryStart(*image);
  const long n = std::labs(static_cast<long>(image->pitch)) * image->height;
  for (long i = 1; i < n; ++i)
    if (p[i] != p[0]) return true;
  return false;
}

#endif  // CORVANE_BENCH_DEMOENGINE_H

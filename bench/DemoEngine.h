// The map engine on the device root's map set "\SDMMC\Map", every map of
// it shown, the day colours at the normal level: what the map benches
// draw on.
#ifndef CORVANE_BENCH_DEMOENGINE_H
#define CORVANE_BENCH_DEMOENGINE_H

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

#endif  // CORVANE_BENCH_DEMOENGINE_H

/*
 * mapset_fuzz.cpp — the compiled map set on the card with one file replaced
 * by any bytes: what a user gets from a damaged or foreign file copied into
 * "\SDMMC\Map".
 *
 * An input is the name of a file of the set, a line end, and that file's new
 * content.  A copy of the demo set (tools/mapmaker/make-demo, in the tree's
 * device folder) gets the file; the engine opens the set, draws it at three
 * levels over Vaduz, routes across Liechtenstein and searches names by their
 * initials; then it is shut down.  Without the demo set it stops the run
 * with an error.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CQueryMng.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayer.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CRouteMng.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"
#include "sde/VL_MapDataApi.h"
#include "view/state/CMapViewState.h"

namespace fs = std::filesystem;

namespace {

using fuzzharness::Device;

const std::string kDemo = std::string(CORVANE_SOURCE_DIR) + "/device";

void Draw(sde::CMapView& view, sde::ST_GEO_PTXY centre, unsigned long level) {
  view.SetScale(centre, level);
  view.SetReDrawAll();
  view.DrawMapThread(&view.GetState()->m_framePicture);
}

void Route(sde::CSDEControler* control, sde::ST_GEO_PTXY from, sde::ST_GEO_PTXY to) {
  auto* tool = static_cast<sde::CRouteMng*>(control->GetSysTool(sde::EN_TOOL_ROUTE));
  if (!tool || !tool->IsNetworkLoaded()) return;
  std::unique_ptr<sde::CGIS_NetworkRoute> route(new sde::CGIS_NetworkRoute);
  route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  tool->SetCurRoute(route.get());
  for (int end = 0; end < 2; ++end) {
    sde::CGIS_WayPoint* wp = tool->CreateWayPoint();
    wp->SetWPPosition(end ? to : from);
    wp->SetWPType(end ? sde::EN_WAYPOINT_DEST : sde::EN_WAYPOINT_START);
    if (!route->AddWayPoint(wp)) break;
  }
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  tool->CalcRoute(sde::CRouteMng::CALC_ROUTE, nullptr, error);
  tool->SetCurRoute(nullptr);
}

void Search() {
  sde::CQueryMng query;
  if (!query.InitQuery(nullptr)) return;
  for (const wchar_t* key : {L"v", L"sc", L"b"}) {
    query.ResetQuery();
    query.SetQueryAllLayers();
    sde::IQueryResultObject* node = nullptr;
    if (query.JpIndexReQuery(key, node)) query.JpIndexRelease(node);
  }
}

}  // namespace

// The largest file of the demo set is about 300 kB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 512 << 10); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool haveDemo = fs::exists(kDemo + "/SDMMC/Map/data.a11") && fs::exists(kDemo + "/APP/cfg2");
  if (!haveDemo) {
    // Without the set every input would pass untested: fail loudly.
    std::fprintf(stderr, "mapset_fuzz: no demo map set in %s (make it with tools/mapmaker/make-demo)\n",
                 kDemo.c_str());
    std::abort();
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t eol = input.find('\n');
  if (eol == std::string::npos || eol == 0 || eol > 64) return 0;
  const std::string name = input.substr(0, eol);
  if (name.find_first_of("/\\") != std::string::npos || name[0] == '.' ||
      !fs::is_regular_file(kDemo + "/SDMMC/Map/" + name))
    return 0;

  auto& device = Device("mapset-fuzz-");
  const fs::path root = device.root();
  std::error_code ec;
  fs::remove_all(root / "SDMMC", ec);
  fs::create_directories(root / "SDMMC");
  fs::copy(kDemo + "/SDMMC/Map", root / "SDMMC" / "Map", fs::copy_options::recursive);
  if (!fs::exists(root / "APP" / "cfg2"))
    fs::copy(kDemo + "/APP/cfg2", root / "APP" / "cfg2", fs::copy_options::recursive);
  device.Put("SDMMC/Map/" + name, input.substr(eol + 1));

  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode code = sde::EN_ERR_NONE;
  if (!control || !control->InitSDE("\\APP\\cfg2", code)) return 0;
  control->SetMapPath("\\SDMMC\\Map", 1);
  fuzzharness::Reached();
  auto* mapData = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
  if (sde::CGIS_MapSetting* setting = mapData ? mapData->GetMapSetting() : nullptr)
    for (int map = sde::EN_DSPMAP_A11; map <= sde::EN_DSPMAP_A4; ++map) setting->SetDspMap(map);
  sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code);
  {
    sde::CMapView view;
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view.AdjustBuf(&plot);
    view.SetViewDir(sde::EN_VIEW_NORTHUP);
    view.SetZoomCenter({120, 160});
    const sde::ST_GEO_PTXY vaduz = {952100, 4714100};
    for (unsigned long level : {3ul, 6ul, 9ul}) Draw(view, vaduz, level);
  }
  Route(control, {952100, 4714100}, {950500, 4723900});
  Search();
  control->UninitSDE();
  return 0;
}

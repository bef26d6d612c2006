// mapdemo — the map engine on the 240 × 320 screen: one map view centred
// on Vaduz over the demo data set, drawn by the engine's frame pipeline
// (DrawMapThread) into its 24-bit picture and shown on the platform's
// 16-bit R5G6B5 screen through a BI_BITFIELDS surface.  With the user
// layers (the default) the map is the browse map view's (CBrowMapView):
// drawing, panning, zooming about the cursor and the cursor go through it,
// the view modes, grid and guide lines through its engine view.  The plain
// renderings (--layers, --no-user) use an engine view of their own.
//
// Reads the demo data set ("\SDMMC\Map", tools/mapmaker/make-demo; the
// li-a4 variant adds the overview layer at wide scales) and the
// configuration folder "\APP\cfg2" of the device root.
//
// Keys:
//   arrows              pan a quarter screen: the quick picture of the
//                       moved map (MoveMap), then a full frame
//   + or PageUp or I    zoom in one level
//   - or PageDown or O  zoom out one level
//   V                   next view mode (north up, heading up, perspective)
//   C                   cursor on / off (at the middle of the screen)
//   B                   base map on / off (the terrain alone where no map
//                       data lies)
//   G                   guidance overlays: first a followed track route
//                       through Vaduz, then the straight guide line to
//                       Schaan and Triesen, then none; with the grid
//                       (degrees, minutes, seconds) and the cursor tip
//   1-5, L, D, N        user layers, overlay line and drive mode
//                       (UserLayers.h)
//   R, E                route start and destination at the cursor; E
//                       calculates (RouteKeys.h)
//   T, K, F             the track store's saved tracks, the recording
//                       track growing while a walk plays, following it
//                       back (TrackKeys.h)
//   S, P, W             straight-line navigation to the cursor or along a
//                       line while a walk plays (LineKeys.h; with the user
//                       layers)
//   H, J, X             road navigation from the vehicle to the cursor,
//                       driving on, an excursion off the route
//                       (RoadDrive.h; with the user layers)
//   Q                   the search panel: initials of a name, Enter
//                       searches around the map centre (SearchPanel.h)
//   Escape, F7          quit
//
// Options as every demo: --headless, --desktop, --scale N, --keys FILE,
// --shot FILE, --device-root DIR; and
//   --level N           the scale level to start at (default 8)
//   --layers LIST       draw only these style layer ids of display maps
//                       0-3 (comma-separated), without labels, icons or
//                       overlays: the frame as a plain rendering of them
//   --center X,Y        the centre in 1e-5 degree (default Vaduz)
//   --user-layer FILE   user map layers from a text file (UserLayerFile.h):
//                       named points with alarm radii, lines, a polygon
//                       with a hole, drawn over the map
//   --terrain DIR       the terrain folder (a device path, e.g.
//                       "\ResidentFlash\additionmap"): its ".mimg" files
//                       are drawn as display map 7
//   --no-user           without the user layers and the drive mode
//   --info FILE         after every full frame, write what it drew: the
//                       draw rectangle (1e-5 degree), the scale level and
//                       every style layer of display maps 0-3 shown at it
//                       with its width there (the road comparison reads it)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "CBrowMapView.h"
#include "LineKeys.h"
#include "RoadDrive.h"
#include "RouteKeys.h"
#include "SearchPanel.h"
#include "TrackKeys.h"
#include "UserLayerFile.h"
#include "UserLayers.h"
#include "platform/Platform.h"
#include "platform/testing/Dib.h"
#include "sde/CDspLayer.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"
#include "view/frame/CMapFrame.h"
#include "view/state/CMapViewState.h"

namespace {

const int kW = 240, kH = 320;
const int kPanStep = 60;
const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};
const sde::enViewMode kModes[] = {sde::EN_VIEW_NORTHUP, sde::EN_VIEW_HEADUP, sde::EN_VIEW_PERSPECTIVE};
// The heading shown in the turned modes, so that they differ from north up.
const int kDemoHeading = 30;

/* Overlays that draw nothing: the layer-only rendering. */
class NoOverlays : public sde::IFrameOverlays {
 public:
  void DrawRoute(sde::CMapView&) override {}
  void DrawRouteGuideMarkers(sde::CMapView&) override {}
  void DrawLabelLists(sde::CMapView&) override {}
  void SelectAtCursor(sde::CMapView&, const sde::ST_GEO_PTXY&) override {}
  void DrawFocusRoad(sde::CMapView&) override {}
  void DrawExitNumbers(sde::CMapView&) override {}
  void DrawCursorTip(sde::CMapView&) override {}
  void DrawGrid(sde::CMapView&) override {}
  void DrawNavToDestLine(sde::CMapView&) override {}
  void DrawVehicle(sde::CMapView&, int, int) override {}
  void DrawRealPosition(sde::CMapView&, int, int) override {}
  void DrawScaleBar(sde::CMapView&) override {}
  void DrawCompass(sde::CMapView&) override {}
  void DrawCursorIcon(sde::CMapView&) override {}
  void DrawCentreGuideLine(sde::CMapView&) override {}
  void DrawCentreIcon(sde::CMapView&) override {}
};

/* A track route along Vaduz's main street and up to the castle road, and
 * the destinations of the straight guide line (1e-5 degree). */
sde::ST_GEO_PTXY g_trackRoute[] = {{951330, 4713050}, {951620, 4713460}, {951890, 4713840}, {952100, 4714100},
                                   {952330, 4714420}, {952620, 4714610}, {952900, 4714520}};
sde::ST_GEO_PTXY g_lineDests[] = {{951020, 4719980}, {952890, 4709590}};

struct Demo {
  HDC screen = nullptr;  // 16-bit R5G6B5 top-down surface shown on WM_PAINT
  HBITMAP screenBmp = nullptr;
  HGDIOBJ screenOld = nullptr;
  unsigned char* pixels = nullptr;
  int pitch = 0;
  sde::CSDEControler* control = nullptr;
  sde::CMapView* view = nullptr;  // the browse view's engine view, or the demo's own
  CBrowMapView* brow = nullptr;   // with the user layers
  sde::tagUIDRAW* browPicture = nullptr;
  int mode = 0;
  bool cursor = false;
  int guidance = 0;  // 0 none, 1 track route, 2 straight guide line
  HWND hwnd = nullptr;
  std::string infoFile;
  bool userStarted = false;  // the user layers, the settings and the views
} g;

/* The 24-bit picture (bytes blue, green, red) into the 565 surface. */
void Show(const sde::tagUIDRAW* picture) {
  if (!picture || !picture->pixels) return;
  for (int y = 0; y < kH && y < picture->height; ++y) {
    const unsigned char* src = picture->pixels + static_cast<ptrdiff_t>(y) * picture->pitch;
    uint16_t* dst = reinterpret_cast<uint16_t*>(g.pixels + static_cast<ptrdiff_t>(y) * g.pitch);
    for (int x = 0; x < kW && x < picture->width; ++x, src += 3)
      dst[x] = static_cast<uint16_t>(((src[2] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[0] >> 3));
  }
  if (roaddrive::Active()) {
    sde::tagUIDRAW screen = {kW, kH, 16, g.pitch, g.pixels};
    roaddrive::DrawOver(&screen);
  } else if (!userlayers::InDrive()) {
    sde::tagUIDRAW screen = {kW, kH, 16, g.pitch, g.pixels};
    if (linekeys::Active())
      linekeys::DrawOver(g.view, &screen);
    else
      trackkeys::DrawOver(g.view, &screen);
    searchpanel::DrawOver(g.view, &screen);
  }
  if (g.hwnd) {
    InvalidateRect(g.hwnd, nullptr, FALSE);
    UpdateWindow(g.hwnd);
  }
}

sde::tagUIDRAW* Frame() { return &g.view->GetState()->m_framePicture; }

/* The frame's draw rectangle, level and shown layers into the info file:
 *   rect LEFT TOP RIGHT BOTTOM
 *   level N
 *   layer MAP ID WIDTH     (one a line)                                    */
void WriteInfo() {
  if (g.infoFile.empty()) return;
  std::FILE* out = std::fopen(g.infoFile.c_str(), "w");
  if (!out) return;
  const sde::ST_GEO_RECT r = g.view->GetNewDrawRect();
  const int level = g.view->GetCurSLevel();
  std::fprintf(out, "rect %d %d %d %d\nlevel %d\n", r.left, r.top, r.right, r.bottom, level);
  sde::ST_GEO_PTXY a, b;
  g.view->XyViewToMapDraw({0, 0}, a);
  g.view->XyViewToMapDraw({kW, kH}, b);
  std::fprintf(out, "view %d %d %d %d\n", a.x, a.y, b.x, b.y);
  sde::CDspLayerMng* registry = g.view->GetDrawer()->GetLayerRegistry();
  for (int map = sde::EN_DSPMAP_A11; registry && map <= sde::EN_DSPMAP_A6; ++map) {
    sde::CDspLayer* layer = registry->GetLayer(map);
    if (!layer) continue;
    sde::CMPtrList& entries = layer->GetStyleEntries();
    for (sde::MPOSITION pos = entries.GetHeadPosition(); pos;) {
      const sde::CDspLayerStyle* style = static_cast<sde::CDspStyleEntry*>(entries.GetNext(pos))->GetStyle();
      if (!style || level < 1 || level > 50 || !style->InGLevel(static_cast<unsigned char>(level))) continue;
      std::fprintf(out, "layer %d %d %d\n", map, style->GetLayerId(), style->GetPen().byWidth[level - 1]);
    }
  }
  std::fclose(out);
}

void FullFrame() {
  if (g.brow) {
    g.brow->DrawMap();
    Show(g.browPicture);
  } else {
    g.view->DrawMapThread(Frame());
    Show(Frame());
  }
  WriteInfo();
}

void Pan(int dx, int dy) {
  // The map follows the key: content moves the other way.
  const sde::tagMPOINT offset = {-dx, -dy};
  Show(g.brow ? g.brow->MoveMap(offset) : g.view->MoveMap(offset));
  FullFrame();
}

/* One level in (or out): the browse view zooms about its cursor. */
void Zoom(bool in) {
  if (g.brow) {
    double scale = 0;
    in ? g.brow->ZoomIn({0, 0}, scale) : g.brow->ZoomOut({0, 0}, scale);
  } else {
    in ? g.view->ZoomIn() : g.view->ZoomOut();
  }
  FullFrame();
}

void NextMode() {
  g.mode = (g.mode + 1) % 3;
  g.view->SetViewDir(kModes[g.mode]);
  g.view->SetMapAng(kModes[g.mode] == sde::EN_VIEW_NORTHUP ? 0 : kDemoHeading);
  FullFrame();
}

void ShowPicture(const sde::tagUIDRAW* picture) { Show(picture); }

void Redraw() {
  g.view->SetReDrawAll();
  FullFrame();
}

void ToggleCursor() {
  g.cursor = !g.cursor;
  if (g.brow)
    g.brow->SetShowCursor(g.cursor ? 1 : 0);
  else
    g.view->SetShowCursor(g.cursor ? 1 : 0);
  if (g.cursor) {
    Show(g.view->KeyMoveCursor({kW / 2, kH / 2}));
    return;
  }
  g.view->SetReDrawAll();
  FullFrame();
}

void NextGuidance() {
  g.guidance = (g.guidance + 1) % 3;
  const bool on = g.guidance != 0;
  g.view->SetTrackRouteInfo(g.guidance == 1 ? g_trackRoute : nullptr,
                            g.guidance == 1 ? static_cast<int>(sizeof g_trackRoute / sizeof g_trackRoute[0]) : 0);
  g.view->SetbLineG(g.guidance == 2 ? 1 : 0);
  g.view->SetLineGDest(g_lineDests, static_cast<int>(sizeof g_lineDests / sizeof g_lineDests[0]));
  g.view->SetShowGrid(on ? 1 : 0, 3, 4);
  g.view->SetGridLabelMode(sde::EN_GRID_DMS);
  g.view->SetShowTip(on ? 1 : 0);
  g.view->SetReDrawAll();
  FullFrame();
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (searchpanel::OnKey(static_cast<unsigned>(wParam), g.view, Redraw)) return 0;
      if (g.userStarted && roaddrive::OnKey(static_cast<unsigned>(wParam), g.view, ShowPicture, Redraw)) return 0;
      if (userlayers::OnKey(static_cast<unsigned>(wParam), ShowPicture, Redraw)) return 0;
      if (trackkeys::OnKey(static_cast<unsigned>(wParam), g.view, Redraw)) return 0;
      if (g.userStarted && linekeys::OnKey(static_cast<unsigned>(wParam), g.view, Redraw)) return 0;
      if (routekeys::OnKey(static_cast<unsigned>(wParam), g.view, g.hwnd, Redraw)) return 0;
      switch (wParam) {
        case VK_LEFT:
          Pan(-kPanStep, 0);
          break;
        case VK_RIGHT:
          Pan(kPanStep, 0);
          break;
        case VK_UP:
          Pan(0, -kPanStep);
          break;
        case VK_DOWN:
          Pan(0, kPanStep);
          break;
        case VK_ADD:
        case 0xBB:  // '=' / '+' key
        case VK_PRIOR:
        case 'I':
          Zoom(true);
          break;
        case VK_SUBTRACT:
        case 0xBD:  // '-' key
        case VK_NEXT:
        case 'O':
          Zoom(false);
          break;
        case 'V':
          NextMode();
          break;
        case 'C':
          ToggleCursor();
          break;
        case 'G':
          NextGuidance();
          break;
        case 'B':
          sde::CMapView::SetVisible(!sde::CMapView::GetVisible());
          g.view->SetReDrawAll();
          FullFrame();
          break;
        case VK_ESCAPE:
        case VK_F7:
          PostQuitMessage(0);
          return 0;
        default:
          return 0;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      BitBlt(dc, 0, 0, kW, kH, g.screen, 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool ParseInts(const std::string& text, std::set<int>* out) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end || v < 0 || v > 255) return false;
    out->insert(static_cast<int>(v));
  }
  return !out->empty();
}

/* Display maps 0-3 show only the chosen style layers, geometry only. */
void KeepOnlyLayers(const std::set<int>& keep) {
  sde::CDspLayerMng* registry = g.view->GetDrawer()->GetLayerRegistry();
  for (int map = sde::EN_DSPMAP_A11; registry && map < sde::EN_DSPMAP_COUNT; ++map) {
    sde::CDspLayer* layer = registry->GetLayer(map);
    if (!layer) continue;
    sde::CMPtrList& entries = layer->GetStyleEntries();
    for (sde::MPOSITION pos = entries.GetHeadPosition(); pos;) {
      sde::CDspLayerStyle* style = static_cast<sde::CDspStyleEntry*>(entries.GetNext(pos))->GetStyle();
      if (!style) continue;
      style->SetAStartAll(255);
      style->SetAEndAll(0);
      if (map > sde::EN_DSPMAP_A6 || !keep.count(style->GetLayerId())) {
        style->SetGStartAll(255);
        style->SetGEndAll(0);
      }
    }
  }
}

int Usage(const std::string& error) {
  std::fprintf(stderr,
               "mapdemo: %s\nusage: mapdemo [--headless|--desktop] [--scale N] [--keys FILE] [--shot FILE] "
               "[--device-root DIR] [--level N] [--layers ID,ID,...] [--center X,Y] [--terrain DIR] [--user-layer FILE] [--info FILE] [--no-user]\n",
               error.empty() ? "unknown option" : error.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::display::Options opt;
  opt.title = "mapdemo";
  std::string error;
  platform::ParseCommandLine(argc, argv);  // --device-root
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error)) return Usage(error);
  int level = 8;
  std::set<int> layers;
  std::string terrain;
  // Freed before the engine stops (its features live on the engine heap).
  std::unique_ptr<mapdemo::UserLayerFile> userLayer;
  sde::ST_GEO_PTXY centre = kVaduz;
  bool userLayers = true;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--no-user") {
      userLayers = false;
      --i;
      continue;
    }
    if (i + 1 >= argc) return Usage(name + " needs a value");
    const std::string value = argv[i + 1];
    if (name == "--level") {
      level = std::atoi(value.c_str());
      if (level < 1) return Usage("--level takes a level from 1");
    } else if (name == "--layers") {
      if (!ParseInts(value, &layers)) return Usage("--layers takes layer ids 0-255 separated by commas");
    } else if (name == "--info") {
      g.infoFile = value;
    } else if (name == "--user-layer") {
      userLayer.reset(new mapdemo::UserLayerFile);
      if (!userLayer->Read(value, &error)) return Usage(error);
    } else if (name == "--terrain") {
      terrain = value;
    } else if (name == "--center") {
      int x = 0, y = 0;
      if (std::sscanf(value.c_str(), "%d,%d", &x, &y) != 2) return Usage("--center takes X,Y in 1e-5 degree");
      centre = {x, y};
    } else {
      return Usage("unknown option " + name);
    }
  }

  g.control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode code = sde::EN_ERR_NONE;
  if (!g.control || !g.control->InitSDE("\\APP\\cfg2", code)) {
    std::fprintf(stderr, "mapdemo: the map engine cannot start\n");
    return 1;
  }
  g.control->SetMapPath("\\SDMMC\\Map", 1);
  if (!terrain.empty()) g.control->SetTerrainPath(terrain.c_str());
  auto* mapData = static_cast<sde::CMapDataMng*>(g.control->GetSysTool(sde::EN_TOOL_MAPDATA));
  if (sde::CGIS_MapSetting* setting = mapData ? mapData->GetMapSetting() : nullptr)
    // Display maps 0-3 and the overview layer 4, which draws only when the
    // set has data.a4 (the li-a4 variant).
    for (int map = sde::EN_DSPMAP_A11; map <= sde::EN_DSPMAP_A4; ++map) setting->SetDspMap(map);
  // The day colours and the normal detail, as the program sets them by
  // default.
  if (!sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code))
    std::fprintf(stderr, "mapdemo: the style file \\SDMMC\\Map\\mapcfg.dat cannot be read (error %d)\n",
                 static_cast<int>(code));

  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "mapdemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty())
    platform::display::LoadKeyScript("wait 300\nquit\n", nullptr);

  void* bits = nullptr;
  g.screen = CreateCompatibleDC(nullptr);
  g.screenBmp = platform::testing::MakeDib(kW, kH, 16, &bits);
  g.screenOld = SelectObject(g.screen, g.screenBmp);
  g.pixels = static_cast<unsigned char*>(bits);
  g.pitch = (kW * 2 + 3) & ~3;

  // The user layers start the browse view, whose engine view the demo then
  // shows; not in the plain rendering of --layers.
  if (userLayers && layers.empty()) g.userStarted = userlayers::Start(level, centre);
  if (g.userStarted) {
    g.brow = CBrowMapView::Instance();
    g.view = g.brow->GetMapView();
    g.browPicture = userlayers::BrowPicture();
    // The demo's own layout: the compass in the corner, the scale bar low.
    g.brow->SetCompass({0, 0}, 1);
    g.brow->SetShowCursor(0);
    g.brow->SetShowScale(1);
    g.brow->SetShowScale(8, kH - 24);
    roaddrive::Start(centre);
  } else {
    g.view = new sde::CMapView;
    sde::tagRECT_I plot = {0, 0, kW, kH};
    g.view->AdjustBuf(&plot);
    g.view->SetViewDir(sde::EN_VIEW_NORTHUP);
    g.view->SetShowCursor(0);
    g.view->SetShowScale(1);
    g.view->SetShowScale(8, kH - 24);
    g.view->SetZoomCenter({kW / 2, kH / 2});
    g.view->SetScale(centre, static_cast<unsigned long>(level));
  }
  if (userLayer) userLayer->Register(*g.view);

  NoOverlays quiet;
  sde::ST_FRAME_PARTS before = sde::GetFrameParts();
  if (!layers.empty()) {
    KeepOnlyLayers(layers);
    sde::ST_FRAME_PARTS parts = before;
    parts.labels = nullptr;
    parts.overlays = &quiet;
    sde::SetFrameParts(parts);
  }

  WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"MAPDEMO";
  if (!RegisterClass(&wc)) return 1;
  g.hwnd = CreateWindow(L"MAPDEMO", L"mapdemo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!g.hwnd) return 1;
  FullFrame();
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (IsWindow(g.hwnd)) DestroyWindow(g.hwnd);
  g.hwnd = nullptr;
  SelectObject(g.screen, g.screenOld);
  DeleteDC(g.screen);
  DeleteObject(g.screenBmp);
  int rc = static_cast<int>(msg.wParam);
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "mapdemo: %s\n", error.c_str());
    rc = 1;
  }
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "mapdemo: %s", scriptErrors.c_str());
    rc = rc ? rc : 3;
  }
  if (userLayer) userLayer->Unregister(*g.view);
  trackkeys::Stop(g.view);
  linekeys::Stop();
  roaddrive::Stop();
  routekeys::Stop(g.view);
  searchpanel::Stop();
  // The browse view's engine view goes with the user layers.
  if (!g.brow) delete g.view;
  userlayers::Stop();
  userLayer.reset();
  sde::SetFrameParts(before);
  g.control->UninitSDE();
  return rc;
}

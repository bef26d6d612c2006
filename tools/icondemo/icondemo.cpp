// icondemo — the map engine's icons and pictures on the 240 × 320 screen,
// one page per key: every icon of the map's pack B (data.b0) in a grid; the
// configuration folder's cursor, centre, waypoint flags and vehicle frames
// with the frames of a vehicle icon set; a composed junction picture.
//
// Reads the demo data set ("\SDMMC\Map", tools/mapmaker/make-demo) and the
// configuration folder "\APP\cfg2" of the device root.  Keys: Enter or Right
// shows the next page, Left the previous one, Escape or F7 quits.  Options
// as every demo: --headless, --desktop, --scale N, --keys FILE, --shot FILE,
// --device-root DIR.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "platform/testing/Dib.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

const int kW = 240, kH = 320, kPages = 3;

struct Demo {
  HDC screen = nullptr;  // 24-bit top-down surface the engine draws into
  HBITMAP screenBmp = nullptr;
  HGDIOBJ screenOld = nullptr;
  unsigned char* pixels = nullptr;
  sde::tagUIDRAW draw{kW, kH, 24, 0, nullptr};
  sde::CSDEControler* control = nullptr;
  int page = 0;
} g;

sde::CMapDataMng* Mng() { return static_cast<sde::CMapDataMng*>(g.control->GetSysTool(sde::EN_TOOL_MAPDATA)); }
sde::CGIS_LoadForMapIcon* Icons() {
  return static_cast<sde::CGIS_LoadForMapIcon*>(Mng()->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
}
sde::CGIS_LoadForPic* Pictures() {
  return static_cast<sde::CGIS_LoadForPic*>(Mng()->GetMapContainer()->GetLoader(sde::EN_LOADER_PIC));
}

void Fill(int left, int top, int right, int bottom, unsigned r, unsigned gr, unsigned b) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      unsigned char* p = g.pixels + y * g.draw.pitch + 3 * x;
      p[0] = static_cast<unsigned char>(b);
      p[1] = static_cast<unsigned char>(gr);
      p[2] = static_cast<unsigned char>(r);
    }
}

// A page's band at the top: one coloured block per page, the current one lit.
void Header() {
  Fill(0, 0, kW, kH, 236, 240, 228);
  Fill(0, 0, kW, 14, 60, 70, 90);
  for (int i = 0; i < kPages; ++i)
    Fill(8 + 16 * i, 4, 20 + 16 * i, 10, i == g.page ? 250 : 120, i == g.page ? 200 : 130, i == g.page ? 40 : 140);
}

// Every entry of pack B, 9 a row, each centred in a 26 × 26 cell.
void IconPage() {
  for (int i = 0;; ++i) {
    int w = 0, h = 0;
    if (!Icons()->GetIconSize(w, h, 1 << 16 | i)) break;
    const int cx = 10 + (i % 9) * 26 + 13, cy = 22 + (i / 9) * 26 + 13;
    Fill(cx - 11, cy - 11, cx + 11, cy + 11, 255, 255, 255);
    Icons()->DrawMapIcon(&g.draw, cx, cy, 1 << 16 | i);
  }
}

// The configuration folder's images: cursor, centre, default marker,
// waypoints, 2-D vehicle frames (both kinds), the 3-D ones, and the frames
// of the vehicle icon set "arrow.veh".
void VehiclePage() {
  Icons()->DrawMapIcon(&g.draw, 30, 40, 4 << 16);   // cursor: top-left on the point
  Icons()->DrawMapIcon(&g.draw, 80, 48, 7 << 16);   // screen centre
  Icons()->DrawMapIcon(&g.draw, 120, 48, 0);        // default marker
  for (int i = 0; i < 5; ++i) Icons()->DrawMapIcon(&g.draw, 140 + 18 * i, 56, 3 << 16 | i);  // flags
  for (int k = 1; k <= 24; ++k) {
    Icons()->DrawMapIcon(&g.draw, 20 + ((k - 1) % 8) * 28, 84 + ((k - 1) / 8) * 28, 5 << 16 | k);
    Icons()->DrawMapIcon(&g.draw, 20 + ((k - 1) % 8) * 28, 172 + ((k - 1) / 8) * 28, 8 << 16 | k);
  }
  Icons()->DrawMapIcon(&g.draw, 30, 280, 6 << 16);
  Icons()->DrawMapIcon(&g.draw, 80, 280, 9 << 16);
  // Every other frame of the set; a frame is drawn centred a frame's size
  // to the lower right of the point given.
  if (Icons()->SetVehicleFolder("\\APP\\cfg2\\veh"))
    for (int k = 0; k < 24; k += 2)
      Icons()->DrawVehicleShow("arrow.veh", k, &g.draw, {140 + (k / 2 % 4) * 26 - 24, 262 + (k / 8) * 24 - 24});
}

// The first expanded picture of data.a2 (the junction of most roads) with
// its arrow, composed by the engine; its rows are stored bottom-up.
void JunctionPage() {
  sde::tagUIDRAW picture{};
  if (!Pictures()->ComposeImage(0, 1, 1, picture)) {
    Fill(20, 60, 220, 260, 200, 40, 40);  // no picture: a red block says so
    return;
  }
  const int scale = 1, left = (kW - picture.width * scale) / 2, top = 30;
  for (int y = 0; y < picture.height * scale && top + y < kH; ++y) {
    const unsigned char* src = picture.pixels + (picture.height - 1 - y / scale) * picture.pitch;
    for (int x = 0; x < picture.width * scale && left + x < kW; ++x) {
      if (left + x < 0) continue;
      std::memcpy(g.pixels + (top + y) * g.draw.pitch + 3 * (left + x), src + 3 * (x / scale), 3);
    }
  }
  EngineHeapFree(picture.pixels);
}

void DrawPage() {
  Header();
  if (g.page == 0) IconPage();
  if (g.page == 1) VehiclePage();
  if (g.page == 2) JunctionPage();
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_RETURN:
        case VK_RIGHT: g.page = (g.page + 1) % kPages; break;
        case VK_LEFT: g.page = (g.page + kPages - 1) % kPages; break;
        case VK_ESCAPE:
        case VK_F7: PostQuitMessage(0); return 0;
        default: return 0;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      DrawPage();
      BitBlt(dc, 0, 0, kW, kH, g.screen, 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  platform::display::Options opt;
  opt.title = "icondemo";
  std::string error;
  platform::ParseCommandLine(argc, argv);  // --device-root
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error) || argc > 1) {
    std::fprintf(stderr, "icondemo: %s\nusage: icondemo [--headless|--desktop] [--scale N] [--keys FILE] [--shot FILE] "
                 "[--device-root DIR]\n",
                 error.empty() ? "unknown option" : error.c_str());
    return 2;
  }
  g.control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode code = sde::EN_ERR_NONE;
  if (!g.control || !g.control->InitSDE("\\APP\\cfg2", code)) {
    std::fprintf(stderr, "icondemo: the map engine cannot start\n");
    return 1;
  }
  g.control->SetMapPath("\\SDMMC\\Map", 1);
  if (!Mng() || !Icons() || !Pictures()) {
    std::fprintf(stderr, "icondemo: no map data manager\n");
    return 1;
  }
  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "icondemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty())
    platform::display::LoadKeyScript("wait 300\nquit\n", nullptr);

  void* bits = nullptr;
  g.screen = CreateCompatibleDC(nullptr);
  g.screenBmp = platform::testing::MakeDib(kW, kH, 24, &bits);
  g.screenOld = SelectObject(g.screen, g.screenBmp);
  g.pixels = static_cast<unsigned char*>(bits);
  g.draw.pitch = (kW * 3 + 3) & ~3;
  g.draw.pixels = g.pixels;

  WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"ICONDEMO";
  if (!RegisterClass(&wc)) return 1;
  HWND hwnd = CreateWindow(L"ICONDEMO", L"icondemo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  SelectObject(g.screen, g.screenOld);
  DeleteDC(g.screen);
  DeleteObject(g.screenBmp);
  int rc = static_cast<int>(msg.wParam);
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "icondemo: %s\n", error.c_str());
    rc = 1;
  }
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "icondemo: %s", scriptErrors.c_str());
    rc = rc ? rc : 3;
  }
  g.control->UninitSDE();
  return rc;
}

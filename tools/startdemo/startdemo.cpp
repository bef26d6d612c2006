// startdemo — the six start-up texts over the splash screen, until the
// program exists: each Enter draws the next text (CMainGroup::ShowAPStartInfo)
// in the strip at the bottom of the splash, restoring the strip as it was
// before the first text; after the sixth, Enter changes nothing.  Escape or
// F7 quits.
//
// The strip drawer here is the one the program installs with
// CMainGroup::SetStartTextDrawer: the strip (0, 290)–(240, 320) of the
// screen is saved at the first text, copied back into the drawing surface
// before each text, the text drawn white at 20 × 20 and the strip shown.
//
// Options: --headless, --desktop, --scale N, --keys FILE, --shot FILE (see
// platform/Display.h), --device-root DIR and --english (the English texts).
// Headless without --keys it draws all six texts and quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CControlCenter.h"
#include "CMainGroup.h"
#include "GuiDraw.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Platform.h"

namespace {

const wchar_t kFont[] = L"\\APP\\cfg2\\YH2312E.ttf";
const int kStripTop = 290, kStripWidth = 240, kStripHeight = 30;

// The strip as it was before the first text, from the first text to the
// sixth.
HDC g_stripDC = nullptr;
HBITMAP g_stripBmp = nullptr;
HGDIOBJ g_stripOld = nullptr;

void DrawStartText(int step, const wchar_t* text) {
  IUMainFrame* frame = GetMainFrame();
  if (!frame) return;
  HDC screen = frame->GetScreenDC();
  HDC mem = frame->GetMemDC();
  if (step == 0 && !g_stripDC) {
    g_stripDC = CreateCompatibleDC(screen);
    g_stripBmp = CreateCompatibleBitmap(screen, kStripWidth, kStripHeight);
    g_stripOld = SelectObject(g_stripDC, g_stripBmp);
    BitBlt(g_stripDC, 0, 0, kStripWidth, kStripHeight, screen, 0, kStripTop, SRCCOPY);
  }
  if (!g_stripDC) return;
  BitBlt(mem, 0, kStripTop, kStripWidth, kStripHeight, g_stripDC, 0, 0, SRCCOPY);
  FT_SetTextColor(0xFFFFFF);
  FT_SetFontSize(20, 20);
  const RECT strip = {0, kStripTop, kStripWidth, kStripTop + kStripHeight};
  FT_DrawText(mem, text, -1, strip, 12);
  BitBlt(screen, 0, kStripTop, kStripWidth, kStripHeight, mem, 0, kStripTop, SRCCOPY);
  if (step == 5) {
    FT_SetTextColor(0);
    SelectObject(g_stripDC, g_stripOld);
    DeleteObject(g_stripBmp);
    DeleteDC(g_stripDC);
    g_stripDC = nullptr;
    g_stripBmp = nullptr;
  }
}

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

// The splash: bands of colour, the name, and a striped strip at the bottom
// so that a text drawn over a stale strip would show.
class Splash : public CUWnd {
 public:
  Splash() { ReSetRect(RECT{0, 0, 240, 320}); }
  int Paint(HDC dc) override {
    for (int y = 0; y < 320; y += 8) {
      const int shade = y * 160 / 320;
      HBRUSH b = CreateSolidBrush(RGB(20 + shade / 4, 40 + shade / 2, 60 + shade));
      const RECT band = {0, y, 240, y + 8};
      FillRect(dc, &band, b);
      DeleteObject(b);
    }
    for (int x = 0; x < 240; x += 12) {
      HBRUSH b = CreateSolidBrush((x / 12) % 2 ? RGB(40, 90, 60) : RGB(60, 120, 80));
      const RECT stripe = {x, kStripTop, x + 12, kStripTop + kStripHeight};
      FillRect(dc, &stripe, b);
      DeleteObject(b);
    }
    Text(dc, L"Corvane", 36, RGB(255, 255, 255), RECT{0, 110, 240, 160}, 0x00);
    Text(dc, L"\u6237\u5916\u5bfc\u822a Outdoor navigation", 14, RGB(220, 230, 240), RECT{0, 166, 240, 186}, 0x00);
    return 1;
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && w == VK_RETURN) {
      CMainGroup::ShowAPStartInfo();
      return 1;
    }
    return CUWnd::MessageDispatch(m, w, l);
  }
  int CreateMenu() override { return 0; }
};

class DemoWndMng : public IUWndMng {
 public:
  void CloseWnd(unsigned int) override {}
  CUWnd* GetActiveWnd() override { return active; }
  CUWnd* active = nullptr;
};

class DemoFrame : public IUMainFrame {
 public:
  explicit DemoFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return &skin; }
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && (w == VK_F7 || w == VK_ESCAPE)) {
      GetApplication()->Exit(0);
      return 1;
    }
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  DemoWndMng mng;
  CEmptySkinStyler skin;
};

class DemoApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new DemoFrame(GetWnd()); }
};

}  // namespace

int main(int argc, char** argv) {
  bool english = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--english") == 0) {
      english = true;
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  platform::ParseCommandLine(argc, argv);  // --device-root
  platform::display::Options opt;
  opt.title = "startdemo";
  std::string error;
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error) || argc > 1) {
    std::fprintf(stderr, "startdemo: %s\nusage: startdemo [--headless|--desktop] [--scale N] [--keys FILE] "
                 "[--shot FILE] [--device-root DIR] [--english]\n", error.empty() ? "unknown option" : error.c_str());
    return 2;
  }
  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "startdemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty()) {
    std::string script = "wait 300\n";
    for (int i = 0; i < 6; ++i) script += "press RETURN\nwait 200\n";
    platform::display::LoadKeyScript(script + "quit\n", nullptr);
  }
  if (!FT_SetFontPath(kFont))
    std::fprintf(stderr, "startdemo: the UI font %ls is missing; text will not show (scripts/device-tree.sh)\n", kFont);
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);
  // The configuration as the program loads it before the first text, and
  // the language the texts follow.
  for (const wchar_t* folder : {L"\\ResidentFlash", L"\\ResidentFlash\\UserData", L"\\ResidentFlash\\UserData\\Config"})
    CreateDirectory(folder, nullptr);
  CControlCenter::Instance()->InitConfig();
  CControlCenter::Instance()->SetSystemLanguage(english ? 1 : 0);
  CMainGroup::SetStartTextDrawer(DrawStartText);

  auto* app = new DemoApp();
  if (!app->Create(nullptr, L"startdemo", L"STARTDEMO", nullptr)) {
    std::fprintf(stderr, "startdemo: cannot create the window\n");
    return 1;
  }
  int rc;
  {
    auto* frame = static_cast<DemoFrame*>(GetMainFrame());
    Splash splash;
    frame->mng.active = &splash;
    splash.Invalidate(1);
    rc = app->Run();
  }
  ReleaseApplication();
  CMainGroup::SetStartTextDrawer(nullptr);
  CMainGroup::ReleaseMainGroup();
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "startdemo: %s\n", error.c_str());
    rc = 1;
  }
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "startdemo: %s", scriptErrors.c_str());
    rc = rc ? rc : 3;
  }
  return rc;
}

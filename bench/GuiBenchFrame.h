/*
 * GuiBenchFrame.h — the GUI benchmarks' application: one window with its
 * main frame and the UI font loaded from a temporary device root (removed
 * again at once: the renderer keeps the font in memory).  Made once per
 * program; null when the font is not installed or the window cannot be
 * made.
 */
#ifndef BENCH_GUIBENCHFRAME_H
#define BENCH_GUIBENCHFRAME_H

#include <filesystem>

#include "GuiDraw.h"
#include "UApplication.h"
#include "platform/testing/TempDeviceRoot.h"

namespace guibench {

inline IUMainFrame* Frame() {
  class BenchFrame : public IUMainFrame {
   public:
    explicit BenchFrame(HWND h) : IUMainFrame(h) {}
    IUWndMng* GetWndMng() override { return nullptr; }
    IUSkinStyler* GetSkinStyler() override { return nullptr; }
  };
  class BenchApp : public IUApplication {
   public:
    IUMainFrame* CreateMainFrame() override { return new BenchFrame(GetWnd()); }
  };
  static IUMainFrame* frame = []() -> IUMainFrame* {
    const char* font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    if (!std::filesystem::exists(font)) return nullptr;
    platform::testing::TempDeviceRoot device("guibench.");
    std::filesystem::create_directories(device.root() + "/cfg");
    std::filesystem::copy_file(font, device.root() + "/cfg/YH2312E.ttf");
    if (!FT_SetFontPath(L"\\cfg\\YH2312E.ttf")) return nullptr;
    auto* app = new BenchApp();
    if (!app->Create(nullptr, L"bench", L"GUIBENCH", nullptr)) return nullptr;
    return GetMainFrame();
  }();
  return frame;
}

}  // namespace guibench

#endif  // BENCH_GUIBENCHFRAME_H

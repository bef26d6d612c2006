/*
 * GuiTestApp.h — a small application, main frame and window manager for
 * the GUI library's tests, plus screen and surface helpers.
 */
#ifndef GUI_TESTS_GUITESTAPP_H
#define GUI_TESTS_GUITESTAPP_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDraw.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Display.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/testing/Dib.h"
#include "platform/testing/TempDeviceRoot.h"

namespace guitest {

class FakeWndMng : public IUWndMng {
 public:
  void CloseWnd(unsigned int id) override { closed.push_back(id); }
  CUWnd* GetActiveWnd() override { return active; }
  CUWnd* active = nullptr;
  std::vector<unsigned int> closed;
};

class TestFrame : public IUMainFrame {
 public:
  explicit TestFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return styler; }
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    handled.push_back(m);
    if (onMessage) onMessage(m, w, l);
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  FakeWndMng mng;
  std::vector<UINT> handled;
  IUSkinStyler* styler = nullptr;  // not owned
  // Sees every message the loops hand to the frame, before the windows do.
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;
};

class TestApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new TestFrame(GetWnd()); }
};

inline std::wstring UniqueClass() {
  static std::atomic<int> n{0};
  return L"GuiTestClass" + std::to_wstring(++n);
}

// One application with its window and frame for a test; released after.
class AppScope {
 public:
  AppScope() {
    app = new TestApp();
    created = app->Create(nullptr, L"test", UniqueClass().c_str(), nullptr);
    frame = static_cast<TestFrame*>(GetMainFrame());
  }
  ~AppScope() {
    HWND w = app->GetWnd();
    ReleaseApplication();
    // The frame belongs to the run loop; the tests did not run it.
    delete frame;
    if (w) DestroyWindow(w);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  TestApp* app = nullptr;
  TestFrame* frame = nullptr;
  int created = 0;
};

// 565 helpers.
inline uint16_t To565(COLORREF c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The screen's pixels, read through a 565 DIB of the test's own.
inline std::vector<uint16_t> ScreenPixels(HDC screenDC) {
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(screenDC);
  HBITMAP b = platform::testing::MakeDib(W, H, 16, &bits);
  HGDIOBJ old = SelectObject(dc, b);
  BitBlt(dc, 0, 0, W, H, screenDC, 0, 0, SRCCOPY);
  std::vector<uint16_t> out(static_cast<const uint16_t*>(bits), static_cast<const uint16_t*>(bits) + W * H);
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteDC(dc);
  return out;
}

// A solid 565 bitmap; the caller deletes it.
inline HBITMAP SolidBitmap(COLORREF c, int w = 8, int h = 8) {
  void* bits = nullptr;
  HBITMAP b = platform::testing::MakeDib(w, h, 16, &bits);
  if (b) {
    auto* p = static_cast<uint16_t*>(bits);
    for (int i = 0; i < w * h; ++i) p[i] = To565(c);
  }
  return b;
}

// Messages waiting in the thread's queue, taken out (paint requests dropped).
inline std::vector<MSG> DrainQueue() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) {
      ValidateRect(m.hwnd, nullptr);
      continue;
    }
    out.push_back(m);
  }
  return out;
}

// The UI font in a temporary device root, for the text tests.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const wchar_t* kFontPath = L"\\cfg\\YH2312E.ttf";

inline std::unique_ptr<platform::testing::TempDeviceRoot> FontRoot() {
  if (!std::filesystem::exists(kSystemFont)) return nullptr;
  auto root = std::make_unique<platform::testing::TempDeviceRoot>("guitest.");
  std::filesystem::create_directories(root->root() + "/cfg");
  std::filesystem::copy_file(kSystemFont, root->root() + "/cfg/YH2312E.ttf");
  return root;
}

}  // namespace guitest

#endif  // GUI_TESTS_GUITESTAPP_H

// DemoSkin.cpp — see DemoSkin.h.
#include "DemoSkin.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "Messagebox.h"
#include "PopupMenu.h"
#include "Radio.h"
#include "platform/Gdi.h"

namespace {

// A 24-bit bitmap painted pixel by pixel.
HBITMAP Draw(int w, int h, const std::function<COLORREF(int, int)>& colour) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!b) return nullptr;
  auto* p = static_cast<uint8_t*>(bits);
  const int pitch = ((w * 24 + 31) / 32) * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, y);
      uint8_t* q = p + y * pitch + x * 3;
      q[0] = GetBValue(c), q[1] = GetGValue(c), q[2] = GetRValue(c);
    }
  return b;
}

// A box with a one-pixel edge.
HBITMAP Framed(int w, int h, COLORREF fill, COLORREF edge) {
  return Draw(w, h, [=](int x, int y) { return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? edge : fill; });
}

// A 16 × 16 radio: a ring, filled when checked, on the row's colour.
HBITMAP Radio(bool checked, COLORREF back) {
  return Draw(16, 16, [=](int x, int y) {
    const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;  // in half pixels
    if (d <= 14 * 14 && d >= 10 * 10) return RGB(60, 70, 90);
    if (checked && d <= 6 * 6) return RGB(40, 160, 80);
    return back;
  });
}

// An arrow of the menu's scroll strips, pointing up or down.
HBITMAP Arrow(bool up) {
  return Draw(16, 8, [=](int x, int y) {
    const int row = up ? y : 7 - y;
    return std::abs(2 * x - 15) <= 2 * row + 1 ? RGB(60, 70, 90) : RGB(214, 220, 232);
  });
}

uintptr_t Key(HBITMAP b) { return reinterpret_cast<uintptr_t>(b); }

}  // namespace

DemoSkinStyler::DemoSkinStyler() : bitmaps_(kCount, nullptr) {
  bitmaps_[kMenuBox] = Framed(32, 32, RGB(214, 220, 232), RGB(90, 100, 120));
  bitmaps_[kMenuUp] = Arrow(true);
  bitmaps_[kMenuDown] = Arrow(false);
  bitmaps_[kMenuRow] = Framed(16, 16, RGB(250, 250, 252), RGB(190, 196, 208));
  bitmaps_[kMenuFocused] = Framed(16, 16, RGB(50, 110, 200), RGB(30, 70, 140));
  bitmaps_[kMenuDisabled] = Framed(16, 16, RGB(232, 232, 232), RGB(200, 200, 200));
  bitmaps_[kMenuFooter] = Framed(180, 22, RGB(255, 214, 120), RGB(200, 150, 60));
  bitmaps_[kRadioOff] = Radio(false, RGB(255, 255, 255));
  bitmaps_[kRadioOffActive] = Radio(false, RGB(255, 200, 61));
  bitmaps_[kRadioOn] = Radio(true, RGB(255, 255, 255));
  bitmaps_[kRadioOnActive] = Radio(true, RGB(255, 200, 61));
  bitmaps_[kBoxTitle] = Framed(16, 26, RGB(40, 70, 130), RGB(40, 70, 130));
  bitmaps_[kBoxButton] = Framed(16, 16, RGB(226, 230, 238), RGB(120, 130, 150));
  bitmaps_[kBoxButtonFocused] = Framed(16, 16, RGB(230, 120, 40), RGB(160, 80, 20));
}

DemoSkinStyler::~DemoSkinStyler() {
  for (HBITMAP b : bitmaps_)
    if (b) DeleteObject(b);
}

void DemoSkinStyler::ApplyPopupMenuSkin(CWidget* w) {
  w->SetStyle(STYLE_MENU_BOX, Key(bitmaps_[kMenuBox]));
  w->SetStyle(STYLE_MENU_UP_ARROW, Key(bitmaps_[kMenuUp]));
  w->SetStyle(STYLE_MENU_DOWN_ARROW, Key(bitmaps_[kMenuDown]));
  w->SetStyle(STYLE_MENU_ROW, Key(bitmaps_[kMenuRow]));
  w->SetStyle(STYLE_MENU_ROW_FOCUSED, Key(bitmaps_[kMenuFocused]));
  w->SetStyle(STYLE_MENU_ROW_DISABLED, Key(bitmaps_[kMenuDisabled]));
  w->SetStyle(STYLE_MENU_FOOTER, Key(bitmaps_[kMenuFooter]));
}

void DemoSkinStyler::ApplyRadioSkin(CWidget* w) {
  w->SetStyle(STYLE_RADIO_OFF, Key(bitmaps_[kRadioOff]));
  w->SetStyle(STYLE_RADIO_OFF_ACTIVE, Key(bitmaps_[kRadioOffActive]));
  w->SetStyle(STYLE_RADIO_ON, Key(bitmaps_[kRadioOn]));
  w->SetStyle(STYLE_RADIO_ON_ACTIVE, Key(bitmaps_[kRadioOnActive]));
}

void DemoSkinStyler::ApplyMessageboxSkin(CWidget* w) {
  w->SetStyle(STYLE_MSGBOX_TITLE, Key(bitmaps_[kBoxTitle]));
  w->SetStyle(STYLE_BACK_BMP, Key(bitmaps_[kBoxButton]));
  w->SetStyle(STYLE_BACK_BMP_ACTIVE, Key(bitmaps_[kBoxButtonFocused]));
  auto* box = static_cast<CMessagebox*>(w);
  box->SetCaption(MB_BUTTON_OK, L"确定");
  box->SetCaption(MB_BUTTON_YES, L"是");
  box->SetCaption(MB_BUTTON_NO, L"否");
  box->SetCaption(MB_BUTTON_CANCEL, L"取消");
}

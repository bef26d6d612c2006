// platformdemo — a small program on the platform layer: a full-screen window
// with a test pattern drawn by every kind of blit, a timer-driven progress
// bar and a marker moved by the keypad.
//
// Keys: arrows move the marker, Enter switches the colour scheme, Escape or
// F7 quits.  Options: --headless, --desktop, --scale N, --keys FILE,
// --shot FILE (see platform/Display.h).  Headless without --keys it runs
// "wait 1500" and quits.

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "platform/testing/Dib.h"

namespace {

using platform::testing::MakeDib;

// Draws a fixed test pattern into an off-screen surface and copies it to the window on each paint.
// The global g holds the surfaces and the small state that timer ticks and keys change; those
// handlers only update it and invalidate the window, and WM_PAINT does the drawing. main starts
// the display layer, creates the surfaces before the window because painting needs them, runs the
// message loop, then tears down in the opposite order. The exit code is 2 for bad options, 1 for a
// failed start or shutdown, and 3 for key script errors alone.
const int kW = 240, kH = 320;
const int kSteps = 10;  // progress bar: one step per 100 ms tick

// Each surface is a device context, its bitmap and the object that was selected before it, which
// DestroySurfaces has to put back. The window procedure and main share this one instance.
struct Demo {
  HDC back = nullptr;        // off-screen 16-bit surface
  HBITMAP backBmp = nullptr;
  HGDIOBJ backOld = nullptr;
  HDC sprite = nullptr;      // 24-bit sprite with a magenta key
  HBITMAP spriteBmp = nullptr;
  HGDIOBJ spriteOld = nullptr;
  HDC glow = nullptr;        // 32-bit sprite with per-pixel alpha
  HBITMAP glowBmp = nullptr;
  HGDIOBJ glowOld = nullptr;
  // Top-left corner of the 16 × 16 marker. The key handler keeps x within 0 to 224 and y within 0
  // to 304, so the marker stays fully visible.
  int markerX = 112, markerY = 272;
  // 0 or 1, used as an index into the colour pairs of DrawPattern.
  int scheme = 0;
  int progress = 0;
} g;

void CreateSurfaces() {
  void* bits = nullptr;
  g.back = CreateCompatibleDC(nullptr);
  g.backBmp = MakeDib(kW, kH, 16, &bits);
  g.backOld = SelectObject(g.back, g.backBmp);

  // Sprite: 32 × 32 quarters (red, green, blue, yellow) with a magenta cross.
  g.sprite = CreateCompatibleDC(nullptr);
  g.spriteBmp = MakeDib(32, 32, 24, &bits);
  g.spriteOld = SelectObject(g.sprite, g.spriteBmp);
  const COLORREF quarter[4] = {RGB(220, 40, 40), RGB(40, 200, 60), RGB(40, 80, 220), RGB(240, 220, 40)};
  for (int q = 0; q < 4; ++q) {
    // Bit 0 of q picks the column and bit 1 the row: q = 2 gives the square from (0, 16) to (16,
    // 32), the blue one.
    RECT r{(q % 2) * 16, (q / 2) * 16, (q % 2) * 16 + 16, (q / 2) * 16 + 16};
    HBRUSH b = CreateSolidBrush(quarter[q]);
    FillRect(g.sprite, &r, b);
    DeleteObject(b);
  }
  // This must be exactly the key colour passed to TransparentBlt and TransparentImage, or the
  // cross would be drawn there instead of left out.
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT h{0, 14, 32, 18}, v{14, 0, 18, 32};
  FillRect(g.sprite, &h, magenta);
  FillRect(g.sprite, &v, magenta);
  DeleteObject(magenta);

  // Glow: a white disc fading out to transparent, premultiplied.
  g.glow = CreateCompatibleDC(nullptr);
  g.glowBmp = MakeDib(32, 32, 32, &bits);
  g.glowOld = SelectObject(g.glow, g.glowBmp);
  // bits was overwritten by each MakeDib call and now points at the glow's pixels. At 4 bytes per
  // pixel, rows are 128 bytes with no padding.
  uint8_t* p = static_cast<uint8_t*>(bits);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
      // Alpha falls with the squared distance from (16, 16): 255 at the centre, 255 - 63 = 192 at
      // 8 pixels, and 0 from 16 pixels on.
      int a = d2 >= 256 ? 0 : 255 - d2 * 255 / 256;
      uint8_t* px = p + (y * 32 + x) * 4;
      px[0] = static_cast<uint8_t>(a);  // white premultiplied: colour = alpha
      px[1] = static_cast<uint8_t>(a);
      px[2] = static_cast<uint8_t>(a);
      px[3] = static_cast<uint8_t>(a);
    }
}

// The old objects go back first because GDI does not delete a bitmap properly while it is selected
// into a device context.
void DestroySurfaces() {
  SelectObject(g.back, g.backOld);
  SelectObject(g.sprite, g.spriteOld);
  SelectObject(g.glow, g.glowOld);
  DeleteDC(g.back);
  DeleteDC(g.sprite);
  DeleteDC(g.glow);
  DeleteObject(g.backBmp);
  DeleteObject(g.spriteBmp);
  DeleteObject(g.glowBmp);
}

// The right and bottom edges are exclusive, so neighbouring fills can share a coordinate without
// overlapping.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// Repaints the whole surface from g each time, beginning with the background, so nothing of the
// previous frame, such as the old marker position, remains.
void DrawPattern(HDC dc) {
  const COLORREF bg[2] = {RGB(24, 32, 48), RGB(232, 228, 212)};
  const COLORREF fg[2] = {RGB(240, 240, 240), RGB(16, 16, 16)};
  Fill(dc, 0, 0, kW, kH, bg[g.scheme]);
  // Colour bars.
  const COLORREF bars[8] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                            RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
  for (int i = 0; i < 8; ++i) Fill(dc, i * 30, 0, i * 30 + 30, 24, bars[i]);
  // Grey ramp through SetPixel-free fills.
  for (int i = 0; i < 16; ++i) Fill(dc, i * 15, 24, i * 15 + 15, 36, RGB(i * 17, i * 17, i * 17));
  // One of each blit, left to right, top to bottom.
  BitBlt(dc, 8, 44, 32, 32, g.sprite, 0, 0, SRCCOPY);
  StretchBlt(dc, 48, 44, 64, 64, g.sprite, 0, 0, 32, 32, SRCCOPY);
  TransparentBlt(dc, 120, 44, 32, 32, g.sprite, 0, 0, 32, 32, RGB(255, 0, 255));
  // Unlike the call before it, this one takes the bitmap itself as source and stretches it to
  // double width.
  TransparentImage(dc, 160, 44, 64, 32, g.spriteBmp, 0, 0, 32, 32, RGB(255, 0, 255));
  // A constant alpha of 128 blends the sprite at about half strength; its 24-bit pixels have no
  // alpha of their own.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  AlphaBlend(dc, 8, 116, 32, 32, g.sprite, 0, 0, 32, 32, half);
  // The constant alpha of 255 leaves the strength to each pixel's alpha. AC_SRC_ALPHA expects
  // premultiplied colours, which is how the glow was filled.
  BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, 48, 116, 32, 32, g.glow, 0, 0, 32, 32, perPixel);
  AlphaBlend(dc, 88, 116, 64, 64, g.glow, 0, 0, 32, 32, perPixel);
  BitBlt(dc, 200, 300, 60, 60, g.sprite, 0, 0, SRCCOPY);  // clipped at the bottom-right corner
  // SRCINVERT combines source and background by XOR, so the colours seen here change with the
  // scheme.
  BitBlt(dc, -16, 160, 32, 32, g.sprite, 0, 0, SRCINVERT);  // clipped at the left edge
  // Shapes.
  HPEN pen = CreatePen(PS_SOLID, 1, fg[g.scheme]);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH orange = CreateSolidBrush(RGB(250, 140, 20));
  HGDIOBJ oldBrush = SelectObject(dc, orange);
  Rectangle(dc, 160, 116, 230, 156);
  POINT tri[3] = {{170, 220}, {230, 170}, {230, 220}};
  Polygon(dc, tri, 3);
  for (int i = 0; i < 6; ++i) {
    MoveToEx(dc, 24, 200 + i * 8, nullptr);
    // The left ends are 8 pixels apart and the right ends 12, so the slope turns from 10 pixels up
    // in the first line to 10 down in the last.
    LineTo(dc, 150, 190 + i * 12);
  }
  // The original brush and pen return to the context before the created ones are deleted, since a
  // selected object must not be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(orange);
  DeleteObject(pen);
  // Progress bar of the timer.
  Fill(dc, 20, 250, 220, 262, RGB(90, 90, 90));
  // Each step adds 20 pixels: progress 3 fills from 20 to 80, and 10 reaches 220, the end of the
  // grey track. Changing kSteps means changing this width too.
  Fill(dc, 20, 250, 20 + 20 * g.progress, 262, RGB(60, 200, 90));
  // Marker.
  Fill(dc, g.markerX, g.markerY, g.markerX + 16, g.markerY + 16, g.scheme ? RGB(200, 0, 0) : RGB(255, 220, 0));
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: SetTimer(hwnd, 1, 100, nullptr); return 0;
    case WM_TIMER:
      // Only timer 1 advances the bar. The tenth tick, about a second after creation, stops the
      // timer, and later repaints come from keys or the system.
      if (wParam == 1 && ++g.progress >= kSteps) KillTimer(hwnd, 1);
      // FALSE skips erasing the background, as the paint covers the full pattern area anyway;
      // erasing could flicker.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: g.markerX = g.markerX >= 8 ? g.markerX - 8 : 0; break;
        // The last full step starts at 216 and ends at 224, where the marker touches the right
        // edge; beyond that x is pinned to kW - 16.
        case VK_RIGHT: g.markerX = g.markerX <= kW - 24 ? g.markerX + 8 : kW - 16; break;
        case VK_UP: g.markerY = g.markerY >= 8 ? g.markerY - 8 : 0; break;
        case VK_DOWN: g.markerY = g.markerY <= kH - 24 ? g.markerY + 8 : kH - 16; break;
        case VK_RETURN: g.scheme ^= 1; break;
        case VK_ESCAPE:
        // This ends the message loop but leaves the window alive; main destroys it afterwards.
        case VK_F7: PostQuitMessage(0); return 0;
        default: return 0;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint also mark the window as valid; without them WM_PAINT would keep
      // coming.
      HDC dc = BeginPaint(hwnd, &ps);
      DrawPattern(g.back);
      BitBlt(dc, 0, 0, kW, kH, g.back, 0, 0, SRCCOPY);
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
  opt.title = "platformdemo";
  std::string error;
  // argc is tested after the parser has run, so arguments still left over count as errors. The
  // parser may then have set no text, hence the fallback "unknown option".
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error) || argc > 1) {
    std::fprintf(stderr, "platformdemo: %s\nusage: platformdemo [--headless|--desktop] [--scale N] "
                 "[--keys FILE] [--shot FILE]\n", error.empty() ? "unknown option" : error.c_str());
    return 2;
  }
  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "platformdemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty())
    platform::display::LoadKeyScript("wait 1500\nquit\n", nullptr);

  WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"PLATFORMDEMO";
  if (!RegisterClass(&wc)) return 1;
  CreateSurfaces();
  HWND hwnd = CreateWindow(L"PLATFORMDEMO", L"platformdemo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  // Paints at once by sending WM_PAINT straight to the window procedure, before the loop fetches
  // its first message.
  UpdateWindow(hwnd);

  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 on an error, and comparing with > 0 ends the loop for
  // both.
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The window still exists after Escape or F7, but not if its own destruction ended the loop. It
  // goes before the surfaces that its painting uses.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  DestroySurfaces();
  // For WM_QUIT, wParam carries the value given to PostQuitMessage.
  int rc = static_cast<int>(msg.wParam);
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "platformdemo: %s\n", error.c_str());
    rc = 1;
  }
  std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "platformdemo: %s", scriptErrors.c_str());
    // Script errors set 3 only when no earlier failure has set a code.
    rc = rc ? rc : 3;
  }
  return rc;
}

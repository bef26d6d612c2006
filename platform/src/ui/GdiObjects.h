/*
 * GdiObjects.h — the objects behind HDC, HBITMAP, HBRUSH, HPEN and HFONT
 * handles, and their handle table (internal).
 *
 * Used by the GDI functions, the blits, the imaging code and the displays.
 * A handle is an opaque number; a deleted or never-issued handle looks up as
 * null, so a stale handle fails instead of touching freed memory.  Stock
 * objects have fixed handles and cannot be deleted.
 *
 * Invariants:
 *  1. A bitmap is selected into at most one DC (Bitmap::selectedIn).
 *  2. A DC keeps its selected objects alive through shared pointers, so
 *     deleting a selected object only removes its handle.
 *  3. A DC's clip rectangle lies inside its surface.
 *
 * Threads: the table takes its own lock; objects are not locked.
 */
#ifndef PLATFORM_SRC_UI_GDIOBJECTS_H
#define PLATFORM_SRC_UI_GDIOBJECTS_H

#include <memory>
#include <vector>

#include "Surface.h"
#include "platform/Gdi.h"

namespace platform {
namespace ui {

struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  DWORD type;  // OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT, OBJ_DC, OBJ_MEMDC, OBJ_PAL
  bool stock = false;
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(OBJ_BITMAP) {}
  std::shared_ptr<Surface> surface;
  bool dibSection = false;
  DWORD compression = BI_RGB;
  HDC selectedIn = nullptr;  // guarded by the table lock
};

struct Brush : GdiObject {
  Brush() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
};

struct Pen : GdiObject {
  Pen() : GdiObject(OBJ_PEN) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Font : GdiObject {
  Font() : GdiObject(OBJ_FONT) {}
};

struct DcState {
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<GdiObject> font;
  HGDIOBJ bitmapHandle = nullptr, brushHandle = nullptr, penHandle = nullptr, fontHandle = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int fillMode = ALTERNATE;
  int stretchMode = COLORONCOLOR;
  POINT pos{0, 0};
  POINT origin{0, 0};   // surface pixel of logical (0, 0)
  RECT userClip{0, 0, 0, 0};
  bool hasUserClip = false;  // userClip in surface pixels
};

struct DeviceContext : GdiObject {
  explicit DeviceContext(DWORD t) : GdiObject(t) {}
  DcState s;
  std::vector<DcState> saved;
  HWND window = nullptr;      // for window and screen DCs
  bool screen = false;        // draws on the display's screen surface

  Surface* surface() const;
};

// Where a DC draws: its surface, the surface pixel of logical (0, 0) and the
// rectangle (surface pixels) drawing may touch: surface ∩ window ∩ clip.
struct Target {
  Surface* surface = nullptr;
  int ox = 0, oy = 0;
  RECT clip{0, 0, 0, 0};
  bool empty() const { return clip.left >= clip.right || clip.top >= clip.bottom; }
};
// False when the DC has no surface.
bool GetTarget(const DeviceContext& dc, Target* t);

// Handle table.
HGDIOBJ InsertObject(std::shared_ptr<GdiObject> obj);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ h);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ h, DWORD type) {
  auto o = LookupObject(h);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
std::shared_ptr<DeviceContext> LookupDC(HDC hdc);
std::shared_ptr<Bitmap> LookupBitmap(HGDIOBJ h);

// The screen: the display's surface; created at the device size on first use.
std::shared_ptr<Surface> ScreenSurface();
// The screen lock behind display::LockScreen; Transfer takes it for blits
// that touch the screen.
std::recursive_mutex& ScreenMutex();
// The screen rectangle of a window's client area (false for no such window).
bool WindowScreenRect(HWND hwnd, RECT* rect);

inline bool IntersectR(const RECT& a, const RECT& b, RECT* out) {
  out->left = a.left > b.left ? a.left : b.left;
  out->top = a.top > b.top ? a.top : b.top;
  out->right = a.right < b.right ? a.right : b.right;
  out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return out->left < out->right && out->top < out->bottom;
}

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_SRC_UI_GDIOBJECTS_H

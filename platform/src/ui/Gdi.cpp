// Device contexts, GDI objects and the drawing primitives (lines, rectangles,
// polygons, pixels).  The block transfers live in Blit.cpp.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "GdiObjects.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace platform {
namespace ui {
namespace {

// Implements GDI-style device contexts, pens, brushes, bitmaps and basic drawing calls over
// in-memory pixel surfaces. Handles are keys into one process-wide table of shared pointers, so a
// call that has looked up a handle keeps the object alive while it works, even if the handle is
// deleted meanwhile. A drawing call then asks GetTarget for the surface, the offset from logical
// to surface pixels and the clip, and writes raw pixel values inside that clip. The table's mutex
// also guards the selectedIn mark of bitmaps; it is not recursive, so code holding it must not
// call LookupObject or InsertObject.
struct ObjectTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  // Dynamic handles start above the stock range 0x100 to 0x1F0, so IsStockHandle can decide by
  // value alone, without the lock.
  uintptr_t next = 0x10000;
  // Raised by NewHandleLocked and lowered by DestroyDC and DeleteObject; InitStock bypasses it.
  size_t live = 0;  // non-stock
};

ObjectTable& Table() {
  static ObjectTable* t = new ObjectTable;  // never destroyed: handles may be freed during exit
  return *t;
}

// Stock objects live at fixed handles 0x100 + index × 4.
HGDIOBJ StockHandle(int index) { return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x100 + index * 4)); }
// Equals index 60 in the StockHandle scheme, far above the indexes GetStockObject accepts, so
// callers cannot fetch it by index. It is also the upper bound in IsStockHandle.
const HGDIOBJ kStockBitmap = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x1F0));

// Runs inside StockedTable's call_once and writes the table without the lock, which works because
// no caller gets the table from StockedTable before this returns. It must not call LookupObject or
// InsertObject: they would enter the same call_once again.
void InitStock(ObjectTable& t) {
  auto brush = [&](int idx, COLORREF c, UINT style) {
    auto b = std::make_shared<Brush>();
    b->color = c;
    b->style = style;
    b->stock = true;
    t.objects[reinterpret_cast<uintptr_t>(StockHandle(idx))] = b;
  };
  auto pen = [&](int idx, COLORREF c, UINT style) {
    auto p = std::make_shared<Pen>();
    p->color = c;
    p->style = style;
    p->stock = true;
    t.objects[reinterpret_cast<uintptr_t>(StockHandle(idx))] = p;
  };
  brush(WHITE_BRUSH, RGB(255, 255, 255), BS_SOLID);
  brush(LTGRAY_BRUSH, RGB(192, 192, 192), BS_SOLID);
  brush(GRAY_BRUSH, RGB(128, 128, 128), BS_SOLID);
  brush(DKGRAY_BRUSH, RGB(64, 64, 64), BS_SOLID);
  brush(BLACK_BRUSH, RGB(0, 0, 0), BS_SOLID);
  brush(NULL_BRUSH, 0, BS_NULL);
  pen(WHITE_PEN, RGB(255, 255, 255), PS_SOLID);
  pen(BLACK_PEN, RGB(0, 0, 0), PS_SOLID);
  pen(NULL_PEN, 0, PS_NULL);
  auto font = std::make_shared<Font>();
  font->stock = true;
  t.objects[reinterpret_cast<uintptr_t>(StockHandle(SYSTEM_FONT))] = font;
  auto bmp = std::make_shared<Bitmap>();
  // One monochrome pixel: the bitmap a memory DC holds until another is selected, so its surface
  // is not null even then.
  bmp->surface = Surface::Create(1, 1, PixelFormat::Mono1, true);
  bmp->stock = true;
  t.objects[reinterpret_cast<uintptr_t>(kStockBitmap)] = bmp;
}

// The way to the table for everything below: the first caller fills in the stock objects, and
// concurrent first callers wait in call_once until that is done.
ObjectTable& StockedTable() {
  static std::once_flag once;
  ObjectTable& t = Table();
  std::call_once(once, [&] { InitStock(t); });
  return t;
}

bool IsStockHandle(HGDIOBJ h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= 0x100 && v <= 0x1F0;
}

// Resets the whole state, then gives it real stock objects, so drawing code can dereference the
// pen and brush without null checks. Handle and pointer are stored in pairs: the handle is what
// SelectObject later returns, the pointer keeps the object alive. Takes the table lock in each
// lookup, so it must be called without it.
void SetDefaults(DcState& s) {
  s = DcState();
  s.bitmapHandle = kStockBitmap;
  s.bitmap = std::static_pointer_cast<Bitmap>(LookupObject(kStockBitmap));
  s.brushHandle = StockHandle(WHITE_BRUSH);
  s.brush = std::static_pointer_cast<Brush>(LookupObject(s.brushHandle));
  s.penHandle = StockHandle(BLACK_PEN);
  s.pen = std::static_pointer_cast<Pen>(LookupObject(s.penHandle));
  s.fontHandle = StockHandle(SYSTEM_FONT);
  s.font = LookupObject(s.fontHandle);
}

// The caller holds t.lock. Handles go up by 4 (0x10000, 0x10004, ...) and a deleted one is not
// given out again, so a stale handle fails its lookup instead of reaching a newer object.
HGDIOBJ NewHandleLocked(ObjectTable& t, std::shared_ptr<GdiObject> obj) {
  uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(obj));
  ++t.live;
  return reinterpret_cast<HGDIOBJ>(id);
}

}  // namespace

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> obj) {
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  return NewHandleLocked(t, std::move(obj));
}

// Returns a counted reference, or null for an unknown or deleted handle; it sets no last error,
// which is left to the callers.
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ h) {
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// The type test comes before the cast because static_pointer_cast checks nothing: a pen's handle
// passed as an HDC must end here as null.
std::shared_ptr<DeviceContext> LookupDC(HDC hdc) {
  auto o = LookupObject(reinterpret_cast<HGDIOBJ>(hdc));
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) return nullptr;
  return std::static_pointer_cast<DeviceContext>(o);
}

std::shared_ptr<Bitmap> LookupBitmap(HGDIOBJ h) { return LookupAs<Bitmap>(h, OBJ_BITMAP); }

// A screen DC ignores its bitmap, which NewScreenDC clears. The raw pointer is owned elsewhere, so
// a caller must keep the DC or its bitmap alive while using it.
Surface* DeviceContext::surface() const {
  if (screen) return ScreenSurface().get();
  return s.bitmap && s.bitmap->surface ? s.bitmap->surface.get() : nullptr;
}

// Works out where a DC draws: its surface, the offset to add to logical coordinates and the clip
// in surface pixels. Returns false only when there is no surface. For example, a window at (20,
// 30) with viewport origin (5, 0) gives ox = 25 and oy = 30, so logical (0, 0) lands on surface
// pixel (25, 30).
bool GetTarget(const DeviceContext& dc, Target* t) {
  t->surface = dc.surface();
  if (!t->surface) return false;
  RECT area{0, 0, t->surface->width(), t->surface->height()};
  int bx = 0, by = 0;
  if (dc.screen && dc.window) {
    RECT w;
    if (!WindowScreenRect(dc.window, &w)) {
      // The window has no screen rectangle: an empty clip lets the drawing call succeed without
      // touching a pixel.
      t->clip = RECT{0, 0, 0, 0};
      return true;
    }
    bx = w.left;
    by = w.top;
    // Cuts the window's rectangle to the screen, so a window partly outside cannot cause writes
    // beyond the surface.
    IntersectR(area, w, &area);
  }
  t->ox = bx + dc.s.origin.x;
  t->oy = by + dc.s.origin.y;
  // The user clip is already in surface pixels, so it is intersected as it stands, without the
  // offsets.
  if (dc.s.hasUserClip) IntersectR(area, dc.s.userClip, &area);
  t->clip = area;
  return true;
}

}  // namespace ui
}  // namespace platform

using namespace platform::ui;

namespace {

// Lookup for the public calls: sets ERROR_INVALID_HANDLE itself, so they only return their own
// failure value.
std::shared_ptr<DeviceContext> DcOrFail(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Fills surface pixels of r (already clipped) with one raw value.
void FillSpan(Surface* s, const RECT& r, uint32_t raw) {
  // An empty rectangle returns before Touch, so the surface is not marked as changed when nothing
  // was written.
  if (r.left >= r.right || r.top >= r.bottom) return;
  int bpp = s->bpp();
  for (int y = r.top; y < r.bottom; ++y) {
    if (bpp == 16) {
      uint16_t* p = reinterpret_cast<uint16_t*>(s->Row(y)) + r.left;
      std::fill(p, p + (r.right - r.left), static_cast<uint16_t>(raw));
    } else if (bpp == 32) {
      uint32_t* p = reinterpret_cast<uint32_t*>(s->Row(y)) + r.left;
      std::fill(p, p + (r.right - r.left), raw);
    } else {
      // Formats other than 16 and 32 bits have no whole-word pixel to fill with, so SetRaw places
      // each one.
      for (int x = r.left; x < r.right; ++x) s->SetRaw(x, y, raw);
    }
  }
  s->Touch();
}

// Logical rectangle → clipped surface rectangle.
bool ToSurfaceRect(const Target& t, int l, int tp, int r, int b, RECT* out) {
  // Accepts corners in either order. A caller for which a reversed rectangle means "nothing" must
  // test for that before calling, as FillRect and Rectangle do.
  if (l > r) std::swap(l, r);
  if (tp > b) std::swap(tp, b);
  RECT rr{l + t.ox, tp + t.oy, r + t.ox, b + t.oy};
  return IntersectR(rr, t.clip, out);
}

// Tests the clip per pixel, so DrawLine can walk through points far outside the surface without
// writing there.
void PlotClipped(const Target& t, int sx, int sy, uint32_t raw) {
  if (sx >= t.clip.left && sx < t.clip.right && sy >= t.clip.top && sy < t.clip.bottom) t.surface->SetRaw(sx, sy, raw);
}

// A pen dot of the pen's width centred on surface pixel (sx, sy).
void PenDot(const Target& t, int sx, int sy, int width, uint32_t raw) {
  if (width <= 1) {
    PlotClipped(t, sx, sy, raw);
    return;
  }
  // The square covers lo up to but not including hi. Width 3 gives lo = -1, hi = 2, so offsets -1
  // to 1; an even width leans up and left: width 4 gives offsets -2 to 1.
  int lo = -(width / 2), hi = lo + width;
  RECT r;
  if (IntersectR(RECT{sx + lo, sy + lo, sx + hi, sy + hi}, t.clip, &r)) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) t.surface->SetRaw(x, y, raw);
  }
}

// Bresenham from (x0, y0) to (x1, y1) in surface pixels; the end point is
// drawn only when includeEnd.  Dashes: 18 pixels on, 6 off.
void DrawLine(const Target& t, const Pen& pen, int x0, int y0, int x1, int y1, bool includeEnd) {
  // A null pen leaves before Touch, so the line does not mark the surface as changed.
  if (pen.style == PS_NULL) return;
  uint32_t raw = t.surface->ArgbToRaw(ColorrefToArgb(pen.color));
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // dy is held negative, so one error term serves all directions. From (0, 0) to (3, 1): dx = 3,
  // dy = -1, err = 2; the walk visits (0, 0), (1, 0), (2, 1) and ends at (3, 1).
  int err = dx + dy;
  int step = 0;
  for (;;) {
    // Tested before drawing, so a line of zero length draws one dot with includeEnd and nothing
    // without it.
    bool atEnd = x0 == x1 && y0 == y1;
    if (atEnd && !includeEnd) break;
    // step starts at 0 in each call, so the dash pattern begins anew at every segment of a
    // polyline or polygon. Steps 0 to 17 draw, 18 to 23 skip, 24 draws again.
    bool on = pen.style != PS_DASH || (step % 24) < 18;
    if (on) PenDot(t, x0, y0, pen.width, raw);
    if (atEnd) break;
    ++step;
    // Both tests below use this one value, taken before err changes; a diagonal step passes both
    // and moves x and y together.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  t.surface->Touch();
}

}  // namespace

/* ---- Device contexts ------------------------------------------------------- */

HDC CreateCompatibleDC(HDC) {
  // The reference DC is ignored. The new DC draws on the stock 1 × 1 monochrome bitmap until
  // SelectObject gives it another.
  auto dc = std::make_shared<DeviceContext>(OBJ_MEMDC);
  SetDefaults(dc->s);
  return reinterpret_cast<HDC>(InsertObject(dc));
}

namespace {

// Makes a DC on the screen: a null hwnd covers the whole screen, otherwise GetTarget offsets and
// clips to the window each time it is used, so the DC follows the window when it moves.
HDC NewScreenDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Built as a memory DC for its default pen, brush and font, then changed into a screen DC. The
  // stock bitmap carries no selectedIn mark, so dropping it below needs no ReleaseSelection.
  HDC h = CreateCompatibleDC(nullptr);
  auto dc = LookupDC(h);
  dc->type = OBJ_DC;
  dc->screen = true;
  dc->window = hwnd;
  dc->s.bitmap.reset();
  dc->s.bitmapHandle = nullptr;
  return h;
}

// Lets go of a DC's bitmap (clears its selection mark).
void ReleaseSelection(DeviceContext& dc, HDC self) {
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  // Clears the mark only if it names this DC. Without this, the bitmap could not be selected into
  // another DC after this one is gone.
  if (dc.s.bitmap && dc.s.bitmap->selectedIn == self) dc.s.bitmap->selectedIn = nullptr;
}

// wantType separates the two ways to end a DC: ReleaseDC passes OBJ_DC, so it refuses a memory DC,
// while DeleteDC passes the DC's own type and accepts both.
BOOL DestroyDC(HDC hdc, DWORD wantType) {
  auto dc = LookupDC(hdc);
  if (!dc || dc->type != wantType) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Must come before the lock below, because ReleaseSelection takes the same mutex itself.
  ReleaseSelection(*dc, hdc);
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  // The local dc still holds a reference, so the object is destroyed only after the lock is
  // released. live drops only if this call removed the entry.
  if (t.objects.erase(reinterpret_cast<uintptr_t>(hdc))) --t.live;
  return TRUE;
}

}  // namespace

BOOL DeleteDC(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return DestroyDC(hdc, dc->type);
}

// Each call makes a new DC with default attributes, which stays in the table until ReleaseDC or
// DeleteDC.
HDC GetDC(HWND hWnd) { return NewScreenDC(hWnd); }
HDC GetWindowDC(HWND hWnd) { return NewScreenDC(hWnd); }

int ReleaseDC(HWND, HDC hdc) { return DestroyDC(hdc, OBJ_DC) ? 1 : 0; }

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = DcOrFail(hdc);
  if (!dc) return 0;
  // Describes the surface drawn on: the full screen even for a window's DC, and the selected
  // bitmap for a memory DC, so 1 × 1 and 1 bit for a fresh one.
  Surface* s = dc->surface();
  switch (index) {
    case HORZRES: return s ? s->width() : 0;
    case VERTRES: return s ? s->height() : 0;
    case BITSPIXEL: return s ? s->bpp() : 0;
    case PLANES: return 1;
  }
  return 0;
}

int SaveDC(HDC hdc) {
  auto dc = DcOrFail(hdc);
  if (!dc) return 0;
  // Copies the state with its shared pointers, so a saved pen or bitmap stays alive even if its
  // handle is deleted before RestoreDC. The result is the new depth, counting from 1, so 0 can
  // mean failure.
  dc->saved.push_back(dc->s);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
  auto dc = DcOrFail(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A positive number names a level, a negative one counts back from the latest. With three saved
  // states, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused.
  int idx = savedDc < 0 ? n + savedDc : savedDc - 1;
  if (idx < 0 || idx >= n) return FALSE;
  DcState restored = dc->saved[idx];
  // The restored bitmap must not be selected elsewhere meanwhile.
  {
    ObjectTable& t = StockedTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (restored.bitmap != dc->s.bitmap) {
      // Refuses before anything has changed, so a failed restore leaves the DC and its saved
      // states as they were.
      if (restored.bitmap && restored.bitmap->selectedIn && restored.bitmap->selectedIn != hdc) return FALSE;
      if (dc->s.bitmap && dc->s.bitmap->selectedIn == hdc) dc->s.bitmap->selectedIn = nullptr;
      // A stock bitmap stays unmarked because many DCs may hold it at once.
      if (restored.bitmap && !restored.bitmap->stock) restored.bitmap->selectedIn = hdc;
    }
  }
  dc->s = restored;
  // Drops the restored level and all saved after it: restoring level 1 of 3 leaves none.
  dc->saved.resize(idx);
  return TRUE;
}

/* ---- Objects --------------------------------------------------------------- */

HGDIOBJ GetStockObject(int index) {
  // The range check keeps the index from reaching the stock bitmap's handle; an index in range
  // with no object behind it still returns null through the lookup.
  if (index < 0 || index > DEFAULT_PALETTE) return nullptr;
  HGDIOBJ h = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x100 + index * 4));
  return LookupObject(h) ? h : nullptr;
}

// Puts an object into the slot for its type and returns the handle it replaces, which callers keep
// to put back later. The DC takes a reference of its own, so the object outlives DeleteObject
// while selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  auto dc = DcOrFail(hdc);
  if (!dc) return nullptr;
  auto o = LookupObject(obj);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ prev = nullptr;
  switch (o->type) {
    case OBJ_BITMAP: {
      if (dc->screen) return nullptr;  // a screen DC draws on the screen only
      auto bmp = std::static_pointer_cast<Bitmap>(o);
      ObjectTable& t = StockedTable();
      std::lock_guard<std::mutex> g(t.lock);
      // A bitmap belongs to one DC at a time; the check and the marking share one lock, so two
      // threads cannot both claim it.
      if (!bmp->stock && bmp->selectedIn && bmp->selectedIn != hdc) return nullptr;
      // The old mark is cleared before the new one is set. The other way round, selecting the
      // bitmap the DC already holds would leave it unmarked and free for a second DC.
      if (dc->s.bitmap && dc->s.bitmap->selectedIn == hdc) dc->s.bitmap->selectedIn = nullptr;
      if (!bmp->stock) bmp->selectedIn = hdc;
      prev = dc->s.bitmapHandle;
      dc->s.bitmap = bmp;
      dc->s.bitmapHandle = obj;
      break;
    }
    case OBJ_BRUSH:
      prev = dc->s.brushHandle;
      dc->s.brush = std::static_pointer_cast<Brush>(o);
      dc->s.brushHandle = obj;
      break;
    case OBJ_PEN:
      prev = dc->s.penHandle;
      dc->s.pen = std::static_pointer_cast<Pen>(o);
      dc->s.penHandle = obj;
      break;
    case OBJ_FONT:
      prev = dc->s.fontHandle;
      dc->s.font = o;
      dc->s.fontHandle = obj;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  return prev;
}

BOOL DeleteObject(HGDIOBJ obj) {
  // Deleting a stock object reports success and does nothing; null reports failure.
  if (!obj || IsStockHandle(obj)) return obj != nullptr;  // stock objects are never deleted
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(obj));
  // DCs are refused because they must end through DeleteDC or ReleaseDC, which also clear the mark
  // on their bitmap.
  if (it == t.objects.end() || it->second->type == OBJ_DC || it->second->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A selected object lives on in its DC until deselected (invariant 2).
  t.objects.erase(it);
  // A deleted object still selected in a DC no longer counts as live, though its memory remains
  // until the DC lets go.
  --t.live;
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  auto o = LookupObject(obj);
  return o ? o->type : 0;
}

// Returns the handle remembered at selection, which may have been deleted since. For a screen DC
// the bitmap is null.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = DcOrFail(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return dc->s.bitmapHandle;
    case OBJ_BRUSH: return dc->s.brushHandle;
    case OBJ_PEN: return dc->s.penHandle;
    case OBJ_FONT: return dc->s.fontHandle;
  }
  return nullptr;
}

// Copies out a description of a bitmap, pen or brush and returns the bytes written. A null buffer
// asks for the size needed; a buffer too small, or another object type, gives 0.
int GetObject(HGDIOBJ obj, int size, LPVOID buffer) {
  auto o = LookupObject(obj);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->type) {
    case OBJ_BITMAP: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      // Not null, since NewBitmap refuses a missing surface and the stock bitmap is created with
      // one.
      Surface* s = b->surface.get();
      BITMAP bm{};
      bm.bmWidth = s->width();
      bm.bmHeight = s->height();
      bm.bmWidthBytes = s->stride();
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(s->bpp());
      bm.bmBits = b->dibSection ? s->bits() : nullptr;
      if (!buffer) return b->dibSection ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
      // A DIB section with a smaller buffer falls through to the plain BITMAP below, so callers
      // that know only that struct still get an answer.
      if (b->dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = s->width();
        // The sign carries the row order, as in the header given to CreateDIBSection: a 320-row
        // top-down bitmap reports -320.
        ds.dsBmih.biHeight = s->topDown() ? -s->height() : s->height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(s->bpp());
        ds.dsBmih.biCompression = b->compression;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(s->stride()) * s->height();
        ds.dsBmih.biClrUsed = static_cast<DWORD>(s->palette().size());
        if (b->compression == BI_BITFIELDS) {
          // Rebuilds the masks from the pixel format, as the caller's originals are not kept:
          // 5-6-5 gives 0xF800, 0x07E0, 0x001F, and 5-5-5 gives 0x7C00, 0x03E0, 0x001F.
          bool r565 = s->format() == PixelFormat::Rgb565;
          ds.dsBitfields[0] = s->bpp() == 16 ? (r565 ? 0xF800u : 0x7C00u) : 0xFF0000u;
          ds.dsBitfields[1] = s->bpp() == 16 ? (r565 ? 0x07E0u : 0x03E0u) : 0x00FF00u;
          ds.dsBitfields[2] = s->bpp() == 16 ? 0x001Fu : 0x0000FFu;
        }
        std::memcpy(buffer, &ds, sizeof ds);
        return sizeof ds;
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      std::memcpy(buffer, &bm, sizeof bm);
      return sizeof bm;
    }
    case OBJ_PEN: {
      auto p = std::static_pointer_cast<Pen>(o);
      if (!buffer) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      // A pen has one width, carried in the x of the POINT; y is 0, and CreatePenIndirect likewise
      // reads only x.
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      std::memcpy(buffer, &lp, sizeof lp);
      return sizeof lp;
    }
    case OBJ_BRUSH: {
      auto b = std::static_pointer_cast<Brush>(o);
      if (!buffer) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{b->style, b->color, 0};
      std::memcpy(buffer, &lb, sizeof lb);
      return sizeof lb;
    }
  }
  return 0;
}

namespace {

// Takes over the surface and wraps it in a table entry. A null surface, meaning Create failed, is
// turned into the error here, so callers can pass its result straight on.
HBITMAP NewBitmap(std::unique_ptr<Surface> s, bool dib, DWORD compression) {
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->surface = std::move(s);
  b->dibSection = dib;
  b->compression = compression;
  return reinterpret_cast<HBITMAP>(InsertObject(b));
}

// The upper limit keeps the size arithmetic in range: 16384 × 16384 pixels of 4 bytes make
// 1,073,741,824 bytes, which still fits a signed 32-bit int.
bool ValidSize(int w, int h) {
  if (w < 1 || h < 1 || w > 16384 || h > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto dc = DcOrFail(hdc);
  if (!dc || !ValidSize(width, height)) return nullptr;
  Surface* src = dc->surface();
  // Follows the bitmap now selected, so a fresh memory DC yields a monochrome bitmap; to get the
  // screen's format, pass a screen DC. Without a surface it falls back to 5-6-5.
  PixelFormat f = src ? src->format() : PixelFormat::Rgb565;
  auto s = Surface::Create(width, height, f, true);
  // Pixels of a palette format are only indexes, so the new bitmap gets a copy of the colours too.
  if (s && src) s->palette() = src->palette();
  return NewBitmap(std::move(s), false, f == PixelFormat::Rgb565 ? BI_BITFIELDS : BI_RGB);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (!ValidSize(width, height) || planes != 1) return nullptr;
  PixelFormat f;
  switch (bitsPerPixel) {
    case 1: f = PixelFormat::Mono1; break;
    case 8: f = PixelFormat::Pal8; break;
    case 16: f = PixelFormat::Rgb555; break;
    case 24: f = PixelFormat::Bgr24; break;
    case 32: f = PixelFormat::Bgra32; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  auto s = Surface::Create(width, height, f, true);
  if (s && f == PixelFormat::Pal8) {
    s->palette().resize(256);
    // No palette comes with this call, so 8-bit values become a grey ramp: index 128 shows as
    // (128, 128, 128).
    for (int i = 0; i < 256; ++i) s->palette()[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  if (s && bits) std::memcpy(s->bits(), bits, static_cast<size_t>(s->stride()) * height);
  return NewBitmap(std::move(s), false, BI_RGB);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE hSection, DWORD) {
  // Cleared first, so the caller sees null on every failure path below.
  if (bits) *bits = nullptr;
  if (!bmi || usage != DIB_RGB_COLORS || hSection || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      bmi->bmiHeader.biPlanes != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  int width = h.biWidth;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!ValidSize(width, height)) return nullptr;
  // The colour table or the channel masks follow the header, at the offset the header's own biSize
  // gives. Which of the two it is depends on biCompression, so masks are read only under
  // BI_BITFIELDS.
  const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(bmi) + h.biSize);
  const DWORD* masks = reinterpret_cast<const DWORD*>(colors);
  PixelFormat f;
  switch (h.biBitCount) {
    case 1: f = PixelFormat::Mono1; break;
    case 8: f = PixelFormat::Pal8; break;
    case 16:
      // With BI_RGB, 16 bits mean 5-5-5. A 5-6-5 bitmap must say so through its masks, and any
      // other layout is refused because no pixel format here matches it.
      if (h.biCompression == BI_RGB) {
        f = PixelFormat::Rgb555;
      } else if (h.biCompression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
        f = PixelFormat::Rgb565;
      } else if (h.biCompression == BI_BITFIELDS && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
        f = PixelFormat::Rgb555;
      } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      break;
    case 24: f = PixelFormat::Bgr24; break;
    case 32:
      if (h.biCompression == BI_BITFIELDS &&
          !(masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      f = PixelFormat::Bgra32;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  // Rejects other compressions, and masks on palette formats, before any memory is allocated.
  if ((h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
      (h.biCompression == BI_BITFIELDS && h.biBitCount < 16)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = Surface::Create(width, height, f, h.biHeight < 0);
  if (s && h.biBitCount <= 8) {
    // A count of 0 means the full table: 2 colours for 1 bit, 256 for 8 bits. A larger count is
    // cut to that, so no more of the caller's memory is read than the format can use.
    size_t n = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    n = std::min<size_t>(n, 1u << h.biBitCount);
    s->palette().assign(colors, colors + n);
  }
  HBITMAP hb = NewBitmap(std::move(s), true, h.biCompression);
  // The pointer leads into the bitmap's own surface, so it is valid only while the bitmap lives
  // and must not be freed by the caller.
  if (hb && bits) *bits = LookupBitmap(reinterpret_cast<HGDIOBJ>(hb))->surface->bits();
  return hb;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  // Keeps the three colour bytes and drops the top one, so 0x02FF0000 is stored as 0x00FF0000.
  b->color = color & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(InsertObject(b));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = static_cast<UINT>(style);
  // Width 0 or less becomes 1, the thinnest line PenDot draws.
  p->width = width < 1 ? 1 : width;
  p->color = color & 0xFFFFFF;
  return reinterpret_cast<HPEN>(InsertObject(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

/* ---- Attributes ------------------------------------------------------------ */

#define DC_ATTR(getter, setter, field, type, fail)   \
  type setter(HDC hdc, type v) {                     \
    auto dc = DcOrFail(hdc);                         \
    if (!dc) return fail;                            \
    type old = dc->s.field;                          \
    dc->s.field = v;                                 \
    return old;                                      \
  }                                                  \
  type getter(HDC hdc) {                             \
    auto dc = DcOrFail(hdc);                         \
    return dc ? dc->s.field : fail;                  \
  }

// Each use makes a setter returning the old value and a getter; both give CLR_INVALID for a bad
// DC. The colour is stored as passed.
DC_ATTR(GetTextColor, SetTextColor, textColor, COLORREF, CLR_INVALID)
DC_ATTR(GetBkColor, SetBkColor, bkColor, COLORREF, CLR_INVALID)
#undef DC_ATTR

int SetBkMode(HDC hdc, int mode) {
  auto dc = DcOrFail(hdc);
  // 0 can signal failure because neither accepted mode has that value.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->s.bkMode;
  dc->s.bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  auto dc = DcOrFail(hdc);
  return dc ? dc->s.bkMode : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
  auto dc = DcOrFail(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->s.fillMode;
  // Read by Polygon when it decides which spans lie inside.
  dc->s.fillMode = mode;
  return old;
}

int SetStretchBltMode(HDC hdc, int mode) {
  auto dc = DcOrFail(hdc);
  if (!dc || mode < 1 || mode > 4) return 0;
  int old = dc->s.stretchMode;
  dc->s.stretchMode = mode;  // recorded; stretching always samples the nearest pixel
  return old;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOrFail(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->s.origin;
  // GetTarget adds the origin at each drawing call, so a change affects later calls only. An
  // existing user clip does not move with it.
  dc->s.origin = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = DcOrFail(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->s.origin;
  return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DcOrFail(hdc);
  if (!dc) return 0;
  Target t;
  // The target's clip already includes the earlier user clip, so repeated calls can only shrink
  // the area. To widen it again, save the DC first and restore it afterwards.
  if (!GetTarget(*dc, &t)) return 0;
  RECT r{left + t.ox, top + t.oy, right + t.ox, bottom + t.oy};
  RECT out;
  if (!IntersectR(r, t.clip, &out)) out = RECT{0, 0, 0, 0};
  // Stored in surface pixels: with ox = 10, a clip from x = 0 to 50 is kept as 10 to 60.
  dc->s.userClip = out;
  dc->s.hasUserClip = true;
  // 2 and 1 are GDI's codes for a simple and an empty region; 0 is left for failure.
  return out.right > out.left ? 2 : 1;
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !rect || !GetTarget(*dc, &t)) return 0;
  if (t.empty()) {
    *rect = RECT{0, 0, 0, 0};
    return 1;
  }
  *rect = RECT{t.clip.left - t.ox, t.clip.top - t.oy, t.clip.right - t.ox, t.clip.bottom - t.oy};
  return 2;
}

/* ---- Drawing --------------------------------------------------------------- */

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !GetTarget(*dc, &t)) return CLR_INVALID;
  int sx = x + t.ox, sy = y + t.oy;
  // Checked here rather than through PlotClipped, because the caller must learn that the pixel was
  // clipped.
  if (sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom) return CLR_INVALID;
  uint32_t raw = t.surface->ArgbToRaw(ColorrefToArgb(color));
  t.surface->SetRaw(sx, sy, raw);
  t.surface->Touch();
  // Returns the colour as stored, which may differ from the one asked for when the surface has
  // fewer bits per channel.
  return ArgbToColorref(t.surface->RawToArgb(raw));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !GetTarget(*dc, &t)) return CLR_INVALID;
  int sx = x + t.ox, sy = y + t.oy;
  if (sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom) return CLR_INVALID;
  return ArgbToColorref(t.surface->GetArgb(sx, sy));
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = DcOrFail(hdc);
  // Uses the brush passed in; the one selected in the DC plays no part.
  auto b = LookupAs<Brush>(reinterpret_cast<HGDIOBJ>(brush), OBJ_BRUSH);
  Target t;
  if (!dc || !rect || !b || !GetTarget(*dc, &t)) {
    if (!b) SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (b->style == BS_NULL) return 1;
  RECT r;
  // A reversed or empty rectangle draws nothing. This must be tested first, since ToSurfaceRect
  // would swap the sides and fill it.
  if (rect->left < rect->right && rect->top < rect->bottom &&
      ToSurfaceRect(t, rect->left, rect->top, rect->right, rect->bottom, &r))
    FillSpan(t.surface, r, t.surface->ArgbToRaw(ColorrefToArgb(b->color)));
  // Also success when the clip left nothing to fill.
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !GetTarget(*dc, &t)) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const Pen& pen = *dc->s.pen;
  bool outline = pen.style != PS_NULL;
  // With an outline the fill leaves out the border pixels. Rectangle(0, 0, 10, 10) outlines at 0
  // and 9 and fills 1 to 8; with a null pen it fills 0 to 9.
  int inset = outline ? 1 : 0;
  RECT r;
  // The size tests stop a thin rectangle from being filled: with left = 5 and right = 6 the inset
  // sides are 6 and 5, which ToSurfaceRect would swap into a column one pixel wide.
  if (dc->s.brush->style != BS_NULL &&
      ToSurfaceRect(t, left + inset, top + inset, right - inset, bottom - inset, &r) && right - left > 2 * inset &&
      bottom - top > 2 * inset)
    FillSpan(t.surface, r, t.surface->ArgbToRaw(ColorrefToArgb(dc->s.brush->color)));
  if (outline && right > left && bottom > top) {
    // right and bottom are exclusive, so the outline runs on the last pixel inside them.
    int l = left + t.ox, tp = top + t.oy, rr = right - 1 + t.ox, bb = bottom - 1 + t.oy;
    DrawLine(t, pen, l, tp, rr, tp, true);
    DrawLine(t, pen, rr, tp, rr, bb, true);
    DrawLine(t, pen, rr, bb, l, bb, true);
    DrawLine(t, pen, l, bb, l, tp, true);
  }
  t.surface->Touch();
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOrFail(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->s.pos;
  // Kept in logical units, so a viewport origin changed before LineTo shifts the start point as
  // well.
  dc->s.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !GetTarget(*dc, &t)) return FALSE;
  // The end point is left to the next segment, so a chain of LineTo calls does not draw its joints
  // twice.
  DrawLine(t, *dc->s.pen, dc->s.pos.x + t.ox, dc->s.pos.y + t.oy, x + t.ox, y + t.oy, false);
  dc->s.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !points || count < 2 || !GetTarget(*dc, &t)) return FALSE;
  // Neither reads nor moves the current position. The last point of the whole line stays undrawn,
  // as with LineTo.
  for (int i = 1; i < count; ++i)
    DrawLine(t, *dc->s.pen, points[i - 1].x + t.ox, points[i - 1].y + t.oy, points[i].x + t.ox, points[i].y + t.oy,
             false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto dc = DcOrFail(hdc);
  Target t;
  if (!dc || !points || count < 2 || !GetTarget(*dc, &t)) return FALSE;
  // Two points enclose no area, so they get only the edge drawing further down.
  if (dc->s.brush->style != BS_NULL && count >= 3) {
    uint32_t raw = t.surface->ArgbToRaw(ColorrefToArgb(dc->s.brush->color));
    long minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
      minY = std::min<long>(minY, points[i].y);
      maxY = std::max<long>(maxY, points[i].y);
    }
    // Cutting the rows to the clip first means a polygon reaching far off the surface costs no
    // work for hidden rows.
    int y0 = std::max<long>(minY + t.oy, t.clip.top), y1 = std::min<long>(maxY + t.oy, t.clip.bottom);
    std::vector<std::pair<double, int>> xs;  // crossing x, winding direction
    for (int sy = y0; sy < y1; ++sy) {
      // Sampling at the half keeps the scan line off the integer vertices, so a corner shared by
      // two edges cannot be counted twice.
      double cy = sy - t.oy + 0.5;  // pixel centre in logical units
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        // A horizontal edge never crosses a scan line, and skipping it also avoids dividing by
        // zero below.
        if (a.y == b.y) continue;
        bool up = a.y < b.y;
        double lo = up ? a.y : b.y, hi = up ? b.y : a.y;
        if (cy < lo || cy >= hi) continue;
        // For the triangle (0, 0), (4, 0), (0, 4) at cy = 0.5, the slanted edge gives 4 + 0.5 × -4
        // / 4 = 3.5 and the left edge gives 0.
        double x = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
        xs.emplace_back(x, up ? 1 : -1);
      }
      // Edges come in point order; the spans below need the crossings from left to right.
      std::sort(xs.begin(), xs.end());
      int wind = 0;
      for (size_t k = 0; k + 1 < xs.size(); ++k) {
        wind += xs[k].second;
        // ALTERNATE fills every other gap, WINDING any gap where the directions do not cancel. Two
        // nested squares drawn the same way give +1, +1, -1, -1: ALTERNATE leaves the inner one
        // empty, WINDING fills it.
        bool inside = dc->s.fillMode == WINDING ? wind != 0 : (k % 2) == 0;
        if (!inside) continue;
        // Pixels whose centre lies in [x_k, x_k+1).
        int from = static_cast<int>(std::ceil(xs[k].first - 0.5));
        // Crossings 0 and 3.5 give from = 0 and to = 3, so pixels 0 to 2. Both ends round alike,
        // so spans that meet neither overlap nor leave a gap.
        int to = static_cast<int>(std::ceil(xs[k + 1].first - 0.5));
        RECT span{from + t.ox, sy, to + t.ox, sy + 1}, r;
        if (IntersectR(span, t.clip, &r)) FillSpan(t.surface, r, raw);
      }
    }
  }
  // Drawn after the fill so the outline lies on top. The modulo closes the shape, and since each
  // edge omits its end point, every corner is drawn by the edge that starts there.
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    const POINT& b = points[(i + 1) % count];
    DrawLine(t, *dc->s.pen, a.x + t.ox, a.y + t.oy, b.x + t.ox, b.y + t.oy, false);
  }
  t.surface->Touch();
  return TRUE;
}

namespace platform {
namespace gdi {

// Scales the three colour bytes by alpha in place, over count pixels of 4 bytes. Run it once per
// image: a second pass would darken translucent pixels again.
void PremultiplyBgra(void* pixels, size_t count) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (size_t i = 0; i < count; ++i, p += 4) {
    unsigned a = p[3];
    // Adding 127 rounds to nearest: 101 at alpha 128 is 12928 / 255 = 50.7 and becomes 51. Alpha
    // 255 leaves a colour unchanged and alpha 0 makes it 0.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

// Counts the handles still open, DCs included, so a value that keeps growing points to handles not
// being released.
size_t LiveObjectCount() {
  ObjectTable& t = StockedTable();
  std::lock_guard<std::mutex> g(t.lock);
  return t.live;
}

}  // namespace gdi
}  // namespace platform

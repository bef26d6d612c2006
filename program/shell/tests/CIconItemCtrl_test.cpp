/*
 * CIconItemCtrl_test.cpp — which picture an icon item and an image item
 * draw where: normal, active and disabled, with and without the
 * full-image flag; the image item's magenta is transparent.
 */
#include "CIconItemCtrl.h"

#include "BaseList.h"

#include <gtest/gtest.h>

#include "CImageItemCtrl.h"
#include "platform/testing/Dib.h"

namespace {

// Paints an icon item and an image item into a 64 x 64 memory surface and checks single pixels
// against expected colours. Solid makes the one-colour pictures, Surface starts as plain kGround,
// and a pixel still showing kGround after Paint was left alone by the control. To565 packs both
// the pixels written and the colours expected, so comparison is exact: RGB(200, 0, 0) has red in
// its low byte, 200 >> 3 = 25, and becomes 25 << 11 = 0xC800.
uint16_t To565(COLORREF c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The caller owns the bitmap and deletes it. The fill treats the pixels as w * h words without row
// padding, which suits even widths such as 16 and 48, since 16-bit DIB rows are aligned to four
// bytes.
HBITMAP Solid(COLORREF c, int w, int h) {
  void* bits = nullptr;
  HBITMAP b = platform::testing::MakeDib(w, h, 16, &bits);
  auto* p = static_cast<uint16_t*>(bits);
  for (int i = 0; i < w * h; ++i) p[i] = To565(c);
  return b;
}

constexpr COLORREF kNormal = RGB(0, 0, 200), kActive = RGB(200, 0, 0), kDisabled = RGB(0, 200, 0),
                   kGround = RGB(10, 10, 10);

class Surface {
 public:
  Surface() {
    bmp_ = platform::testing::MakeDib(64, 64, 16, &bits_);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
    auto* p = static_cast<uint16_t*>(bits_);
    for (int i = 0; i < 64 * 64; ++i) p[i] = To565(kGround);
  }
  // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is still
  // selected.
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
  }
  HDC dc() const { return dc_; }
  // x and y must lie in 0-63; (45, 30) reads word 30 * 64 + 45 = 1965.
  uint16_t At(int x, int y) const { return static_cast<const uint16_t*>(bits_)[y * 64 + x]; }

 private:
  void* bits_ = nullptr;
  HBITMAP bmp_;
  HDC dc_;
  HGDIOBJ old_;
};

TEST(IconItem, PictureByStateAndFlag) {
  HBITMAP normal = Solid(kNormal, 16, 16), active = Solid(kActive, 48, 48), disabled = Solid(kDisabled, 48, 48);
  const struct Case {
    const char* legend;
    int full, isActive, enabled, hasDisabled;
    // (24, 15) the middle of the picture strip, where the normal picture
    // (16 x 16) sits centred; (2, 2) and (45, 30) its corners.
    COLORREF middle, topLeft, pictureCorner;
  } cases[] = {
      {"plain, not current: the normal picture centred at its size", 0, 0, 1, 1, kNormal, kGround, kGround},
      {"plain, current: the active picture behind it", 0, 1, 1, 1, kNormal, kActive, kActive},
      // The key the keys act on is a plate of the list selection's blue.
      {"full image, current: the selection's plate", 1, 1, 1, 1, kListHighlight, kListHighlight, kListHighlight},
      {"full image, not current: the normal one stretched", 1, 0, 1, 1, kNormal, kNormal, kNormal},
      {"full image, disabled: the disabled picture", 1, 0, 0, 1, kDisabled, kDisabled, kDisabled},
      {"full image, disabled without one: the normal", 1, 0, 0, 0, kNormal, kNormal, kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Surface s;
    CIconItemCtrl item;
    item.ReSetRect(RECT{0, 0, 48, 48});
    // The three bitmaps serve several items in turn and are deleted after the loop, so they must
    // outlive each item that paints them.
    item.SetBitmaps(normal, active, c.hasDisabled ? disabled : nullptr);
    item.SetFullImage(c.full);
    item.SetStateActive(c.isActive);
    item.SetStateEnable(c.enabled);
    item.Paint(s.dc());
    EXPECT_EQ(s.At(24, 15), To565(c.middle));
    EXPECT_EQ(s.At(2, 2), To565(c.topLeft));
    EXPECT_EQ(s.At(45, 30), To565(c.pictureCorner));
    if (!c.full) {
      // The active picture is 48 rows high, yet row 40 must stay ground when it is drawn behind
      // the normal one.
      EXPECT_EQ(s.At(45, 40), To565(kGround)) << "the caption strip keeps clear of the pictures";
    }
  }
  DeleteObject(normal);
  DeleteObject(active);
  DeleteObject(disabled);
}

TEST(ImageItem, MagentaIsTransparent) {
  void* bits = nullptr;
  HBITMAP bmp = platform::testing::MakeDib(32, 32, 16, &bits);
  auto* p = static_cast<uint16_t*>(bits);
  // Columns 0-15 are magenta and 16-31 red, so x = 5 probes the transparent half and x = 20 the
  // opaque one.
  for (int i = 0; i < 32 * 32; ++i) p[i] = To565(i % 32 < 16 ? RGB(255, 0, 255) : kActive);
  Surface s;
  CImageItemCtrl item;
  item.ReSetRect(RECT{0, 0, 32, 32});
  item.SetStyle(STYLE_NO_BACKGROUND, 1);
  item.Paint(s.dc());
  EXPECT_EQ(s.At(20, 5), To565(kGround)) << "no bitmap: background only";
  // The style value carries the bitmap handle as an integer. The surface is not refilled, so the
  // ground at (5, 5) has to survive both paints.
  item.SetStyle(STYLE_BUTTON_ICON, reinterpret_cast<uintptr_t>(bmp));
  item.Paint(s.dc());
  EXPECT_EQ(s.At(5, 5), To565(kGround));
  EXPECT_EQ(s.At(20, 5), To565(kActive));
  DeleteObject(bmp);
}

}  // namespace

// The paint memo against a trivial model: every paint goes through the
// memo on one surface and is painted plainly on a twin; after each step
// both surfaces hold the same pixels, and the memo copies back only where
// a paint would give what it gave before.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CPaintMemo.h"
#include "platform/Window.h"
#include "platform/testing/Dib.h"

namespace {

constexpr int kW = 40, kH = 30;

struct Surface {
  explicit Surface(int bits, bool rgb565 = true) {
    bitmap = platform::testing::MakeDib(kW, kH, bits, &pixels, true, rgb565);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    bytes = static_cast<size_t>(((kW * bits / 8) + 3) & ~3) * kH;
    std::memset(pixels, 0x5A, bytes);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Fill(const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  void* pixels = nullptr;
  size_t bytes = 0;
};

// The paint under test: the rectangle filled (opaque) or blended at half
// strength (translucent, so it depends on what lies beneath), and a mark
// whose place and colour the key gives.
void PaintInto(Surface& s, const RECT& r, wchar_t key, bool translucent) {
  if (translucent) {
    Surface colour(32);
    colour.Fill(RECT{0, 0, kW, kH}, RGB(200, 40, 90));
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    AlphaBlend(s.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, colour.dc, 0, 0, r.right - r.left,
               r.bottom - r.top, half);
  } else {
    s.Fill(r, RGB(30, 120, 200));
  }
  const int at = key % 5;
  s.Fill(RECT{r.left + at, r.top + 1, r.left + at + 3, r.top + 4}, RGB(key * 7 % 256, 255, 0));
}

TEST(PaintMemo, CopiesBackOnlyWhatAPaintWouldRepeat) {
  struct Step {
    const char* legend;
    RECT rect;
    wchar_t key;
    RECT disturb;  // filled on both surfaces before the paint (empty: none)
    bool replay;
  };
  const RECT a{4, 6, 34, 26}, b{2, 2, 30, 20}, none{0, 0, 0, 0};
  const Step steps[] = {
      {"the first paint", a, L'A', none, false},
      {"the paint changed what lies beneath", a, L'A', none, false},
      {"the same pixels beneath and the same key", a, L'A', none, true},
      {"another key", a, L'B', none, false},
      {"the new key's paint changed the pixels beneath", a, L'B', none, false},
      {"settled again", a, L'B', none, true},
      {"a pixel beneath changed", a, L'B', {10, 10, 11, 11}, false},
      {"settled after the change", a, L'B', none, false},
      {"and copied back", a, L'B', none, true},
      {"a change outside the rectangle does not count", a, L'B', {0, 0, 3, 3}, true},
      {"another rectangle", b, L'B', none, false},
  };
  Surface memoSide(16), model(16);
  CPaintMemo memo;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    if (!IsRectEmpty(&s.disturb)) {
      memoSide.Fill(s.disturb, RGB(255, 255, 255));
      model.Fill(s.disturb, RGB(255, 255, 255));
    }
    int painted = 0;
    const bool replayed = memo.Paint(memoSide.dc, s.rect, std::wstring(1, s.key), [&] {
      ++painted;
      PaintInto(memoSide, s.rect, s.key, false);
    });
    PaintInto(model, s.rect, s.key, false);
    EXPECT_EQ(replayed, s.replay);
    EXPECT_EQ(painted, s.replay ? 0 : 1);
    EXPECT_EQ(std::memcmp(memoSide.pixels, model.pixels, model.bytes), 0);
  }
  // Forget: the next paint paints.
  memo.Forget();
  int painted = 0;
  EXPECT_FALSE(memo.Paint(memoSide.dc, b, L"B", [&] { ++painted; PaintInto(memoSide, b, L'B', false); }));
  EXPECT_EQ(painted, 1);
}

// A translucent paint blends over its own last result until the pixels
// settle: the memo never copies back before then, and never a pixel off
// the model.  A 555 target, which the memo reads through a copy, the
// same; a 32-bit target is always painted.
TEST(PaintMemo, TranslucentPaintAndOtherDepths) {
  const RECT r{3, 3, 37, 27};
  CPaintMemo memo;
  for (const bool rgb565 : {true, false}) {
    SCOPED_TRACE(rgb565 ? "565" : "555");
    Surface memoSide(16, rgb565), model(16, rgb565);
    int replays = 0;
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      replays += memo.Paint(memoSide.dc, r, L"T", [&] { PaintInto(memoSide, r, L'T', true); });
      PaintInto(model, r, L'T', true);
      ASSERT_EQ(std::memcmp(memoSide.pixels, model.pixels, model.bytes), 0);
    }
    EXPECT_GT(replays, 0) << "the blend settles within 24 paints";
  }

  Surface wide(32);
  int painted = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(memo.Paint(wide.dc, r, L"T", [&] { ++painted; PaintInto(wide, r, L'T', false); }));
  EXPECT_EQ(painted, 3);
}

}  // namespace

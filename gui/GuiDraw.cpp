/*
 * GuiDraw.cpp — see GuiDraw.h.
 */
#include "GuiDraw.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CDebug.h"
#include "ImageSlot.h"
#include "TextConv.h"
#include "UApplication.h"
#include "fonts/FtFont.h"
#include "sde/CSdeFont.h"

namespace {

std::unique_ptr<platform::Image> g_image;

template <class T>
struct Remembered {
  T cur{};
  T prev{};
  void Set(T v) {
    prev = cur;
    cur = v;
  }
  void Prev() { cur = prev; }
};

struct TextState {
  Remembered<int> width, height;
  Remembered<COLORREF> color, outline;
  Remembered<int> style, angle;
};
TextState g_text;

// Measurements of the texts drawn last, by size, style and text: lists and
// menus measure the same short texts on every repaint.  GUI thread only, like
// the text state; emptied when the font changes or the cache fills.
std::unordered_map<std::wstring, RECT>& MeasureCache() {
  static auto* cache = new std::unordered_map<std::wstring, RECT>();
  return *cache;
}
constexpr size_t kMeasureCacheEntries = 1024;

// One axis of a bitmap placement: where the bitmap lands and which part of
// it is taken.
struct Span {
  int dst, dstLen, src, srcLen;
};
enum Mode { kStart, kCentre, kEnd, kStretch };

Span Place(int p, int s, int b, Mode m) {
  if (b < s) {
    switch (m) {
      case kCentre: return {p + (s - b) / 2, b, 0, b};
      case kEnd: return {p + s - b, b, 0, b};
      case kStretch: return {p, s, 0, b};
      default: return {p, b, 0, b};
    }
  }
  if (b > s) {
    switch (m) {
      case kCentre: return {p, s, (b - s) / 2, s};
      case kEnd: return {p, s, b - s, s};
      case kStretch: return {p, s, 0, b};
      default: return {p, s, 0, s};
    }
  }
  return {p, s, 0, b};
}

Mode HorizontalMode(unsigned int code) {
  switch (code & 0xF0) {
    case 0x20: return kCentre;
    case 0x40: return kEnd;
    case 0x80: return kStretch;
    default: return kStart;
  }
}

Mode VerticalMode(unsigned int code) {
  switch (code & 0x0F) {
    case 2: return kCentre;
    case 4: return kEnd;
    case 8: return kStretch;
    default: return kStart;
  }
}

// The bitmap selected into the frame's scratch DC (or a DC of its own when
// there is no frame) for the length of one draw.
class SourceDC {
 public:
  explicit SourceDC(HBITMAP bmp) {
    IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
    if (frame && frame->GetActiveDC()) {
      dc_ = frame->GetActiveDC();
    } else {
      dc_ = CreateCompatibleDC(nullptr);
      own_ = true;
    }
    old_ = SelectObject(dc_, bmp);
  }
  ~SourceDC() {
    SelectObject(dc_, old_);
    if (own_) DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  bool own_ = false;
};

// Applies this library's text state to the renderer for one call and puts
// the renderer's own back afterwards, under the font lock.
class RendererScope {
 public:
  explicit RendererScope(bool all) : all_(all) {
    sde::CSdeFont::SetEvent(1);
    sde::CSdeFont::GetFontSize(savedW_, savedH_);
    if (g_text.width.cur > 0 && g_text.height.cur > 0)
      sde::CSdeFont::SetFontSize(g_text.width.cur, g_text.height.cur);
    sde::CSdeFont::SetFontStyle(g_text.style.cur);
    if (all_) {
      sde::CSdeFont::SetFontAngle(g_text.angle.cur);
      sde::CSdeFont::SetTextCrochetColor(g_text.outline.cur);
      sde::CSdeFont::SetTextColor(g_text.color.cur);
    }
  }
  ~RendererScope() {
    if (all_) {
      sde::CSdeFont::PrevTextColor();
      sde::CSdeFont::PrevTextCrohetColor();
      sde::CSdeFont::PrevFontAngle();
    }
    sde::CSdeFont::PrevFontStyle();
    if (savedW_ > 0 && savedH_ > 0) sde::CSdeFont::SetFontSize(savedW_, savedH_);
    sde::CSdeFont::SetEvent(0);
  }

 private:
  bool all_;
  int savedW_ = 0, savedH_ = 0;
};

// The frame's surfaces are 5-6-5: the font library's 16-bit layout is set
// to it for one draw and put back afterwards (it is process-wide, and other
// 16-bit targets may rely on the default 1-5-5-5).  The caller holds the
// font lock.
class SurfaceLayoutScope {
 public:
  SurfaceLayoutScope() {
    FT_Font_Get_Color_Vector(nullptr, &saved_[0], &saved_[1], &saved_[2], &saved_[3]);
    FT_Font_Set_Color_Vector(Handle(), 5, 6, 5, 0);
  }
  ~SurfaceLayoutScope() { FT_Font_Set_Color_Vector(Handle(), saved_[0], saved_[1], saved_[2], saved_[3]); }

 private:
  // The layout belongs to no font; its setter only asks for a non-null handle.
  static FT_Font Handle() {
    static char token;
    return reinterpret_cast<FT_Font>(&token);
  }
  int saved_[4] = {5, 5, 5, 1};
};

}  // namespace

/* ---- Images ------------------------------------------------------------------- */

platform::Image* GetIImage() { return g_image.get(); }

std::unique_ptr<platform::Image>& gui::CurrentImage() { return g_image; }

int DrawImageFile(HDC hdc, const wchar_t* path, const RECT& rect) {
  g_image.reset(new platform::Image());
  if (!path || !g_image->LoadFile(path)) {
    g_image.reset();
    return 0;
  }
  const BOOL drawn = g_image->Draw(hdc, rect);
  g_image.reset();
  return drawn ? 1 : 0;
}

/* ---- Bitmaps ------------------------------------------------------------------ */

HBITMAP SafeAlphaBlend(HBITMAP bmp, HDC hdc, int x, int y, int width, int height, unsigned int placement) {
  BITMAP info = {};
  if (!bmp || !GetObject(bmp, sizeof(info), &info)) return bmp;
  const Mode hm = HorizontalMode(placement & 0xFF), vm = VerticalMode(placement & 0xFF);
  const Span h = Place(x, width, info.bmWidth, hm);
  const Span v = Place(y, height, info.bmHeight, vm);
  SourceDC src(bmp);
  BOOL ok = FALSE;
  if (info.bmBitsPixel == 32) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = AlphaBlend(hdc, h.dst, v.dst, h.dstLen, v.dstLen, src.dc(), h.src, v.src, h.srcLen, v.srcLen, bf);
  }
  if (!ok) {
    if (hm == kStretch || vm == kStretch)
      StretchBlt(hdc, h.dst, v.dst, h.dstLen, v.dstLen, src.dc(), h.src, v.src, h.srcLen, v.srcLen, SRCCOPY);
    else
      BitBlt(hdc, h.dst, v.dst, h.dstLen, v.dstLen, src.dc(), h.src, v.src, SRCCOPY);
  }
  return bmp;
}

HBITMAP TransParantBackColor(HBITMAP bmp, HDC hdc, int x, int y, int width, int height, COLORREF key,
                             unsigned int placement) {
  BITMAP info = {};
  if (!bmp || !GetObject(bmp, sizeof(info), &info)) return bmp;
  const Mode hm = HorizontalMode(placement & 0xFF), vm = VerticalMode(placement & 0xFF);
  const Span h = Place(x, width, info.bmWidth, hm);
  const Span v = Place(y, height, info.bmHeight, vm);
  SourceDC src(bmp);
  if (hm == kStretch || vm == kStretch)
    StretchBlt(hdc, h.dst, v.dst, h.dstLen, v.dstLen, src.dc(), h.src, v.src, h.srcLen, v.srcLen, SRCCOPY);
  else
    TransparentBlt(hdc, h.dst, v.dst, h.dstLen, v.dstLen, src.dc(), h.src, v.src, h.srcLen, v.srcLen, key);
  return bmp;
}

void AlphaBlendColor(HDC hdc, int x, int y, int width, int height, COLORREF color, int opacity) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame || !frame->GetMemDC() || width <= 0 || height <= 0) return;
  HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
  RECT fill = {0, 0, width, height};
  FillRect(frame->GetMemDC(), &fill, brush);
  DeleteObject(brush);
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, static_cast<BYTE>(opacity & 0xFF), 0};
  const BOOL ok = AlphaBlend(hdc, x, y, width, height, frame->GetMemDC(), 0, 0, width, height, bf);
  CDebug::Log_Rugtime_error(ok);
}

/* ---- Text state --------------------------------------------------------------- */

int FT_SetFontPath(const wchar_t* path) {
  MeasureCache().clear();
  g_text = TextState();
  g_text.width.cur = g_text.width.prev = 15;
  g_text.height.cur = g_text.height.prev = 15;
  if (!path) return 0;
  // At most 259 bytes; a path that does not fit whole is refused, never cut.
  char mb[260] = {};
  const int units = static_cast<int>(std::wcslen(path));
  if (units == 0 || xW2A_s(path, units, mb, sizeof(mb)) != units) return 0;
  return sde::CSdeFont::InitFontRender(mb);
}

COLORREF FT_SetTextColor(COLORREF color) {
  const COLORREF was = g_text.color.cur;
  g_text.color.Set(color);
  return was;
}
int FT_PrevTextColor() {
  g_text.color.Prev();
  return 0;
}
COLORREF FT_GetTextColor() { return g_text.color.cur; }
COLORREF FT_SetTextCrochetColor(COLORREF color) {
  g_text.outline.Set(color);
  return color;
}
int FT_PrevTextCrochetColor() {
  g_text.outline.Prev();
  return 0;
}
int FT_SetFontStyle(int style) {
  g_text.style.Set(style);
  return 0;
}
int FT_PrevFontStyle() {
  g_text.style.Prev();
  return 0;
}
int FT_SetFontAngle(int angle) {
  g_text.angle.Set(angle);
  return 0;
}
int FT_PrevFontAngle() {
  g_text.angle.Prev();
  return 0;
}
int FT_SetFontSize(int width, int height) {
  g_text.width.Set(width);
  g_text.height.Set(height);
  return width;
}
void FT_PrevFontSize() {
  g_text.width.Prev();
  g_text.height.Prev();
}
void FT_GetFontSize(int& width, int& height) {
  width = g_text.width.cur;
  height = g_text.height.cur;
}

/* ---- Measuring and drawing ---------------------------------------------------- */

// The height at this library's font size, whatever size the map labels
// left the renderer at.
int FT_GetTextHeight() {
  RendererScope scope(false);
  return sde::CSdeFont::GetTextHeight();
}


void FT_GetTextRect(const wchar_t* text, RECT& rect) {
  rect = RECT{0, 0, 0, 0};
  if (!text) return;
  std::wstring key;
  key.reserve(std::wcslen(text) + 3);
  key += static_cast<wchar_t>(g_text.width.cur);
  key += static_cast<wchar_t>(g_text.height.cur);
  key += static_cast<wchar_t>(g_text.style.cur);
  key += text;
  auto& cache = MeasureCache();
  auto hit = cache.find(key);
  if (hit != cache.end()) {
    rect = hit->second;
    return;
  }
  RendererScope scope(false);
  sde::tagRECT_I r = {0, 0, 0, 0};
  sde::CSdeFont::GetTextRect(text, r);
  rect = RECT{r.left, r.top, r.right, r.bottom};
  if (cache.size() >= kMeasureCacheEntries) cache.clear();
  cache.emplace(std::move(key), rect);
}

int FT_GetVisableCount(const wchar_t* text, int width) {
  if (!text || !*text) return 0;
  const int len = static_cast<int>(std::wcslen(text));
  RendererScope scope(false);
  const int total = sde::CSdeFont::GetTextWidth(text, len);
  if (total <= width) return len;
  if (width <= 0 || total <= 0) return 0;
  // From the proportional estimate one character at a time to the largest
  // prefix that fits.
  int k = static_cast<int>(static_cast<long long>(len) * width / total);
  if (k > len) k = len;
  while (k > 0 && sde::CSdeFont::GetTextWidth(text, k) > width) --k;
  while (k < len && sde::CSdeFont::GetTextWidth(text, k + 1) <= width) ++k;
  return k;
}

std::wstring FT_OneRow(const std::wstring& text) {
  std::wstring row;
  row.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;  // CR LF: one break
    row += c == L'\r' || c == L'\n' ? L' ' : c;
  }
  return row;
}

std::wstring FT_ShortenMiddle(const wchar_t* text, int width) {
  if (!text) return std::wstring();
  const std::wstring whole(text);
  RendererScope scope(false);
  // Widths glyph by glyph, as FT_DrawText advances.
  const int n = static_cast<int>(whole.size());
  std::vector<int> glyph(static_cast<size_t>(n));
  int total = 0;
  for (int i = 0; i < n; ++i) total += glyph[static_cast<size_t>(i)] = sde::CSdeFont::GetTextWidth(text + i, 1);
  if (total <= width) return whole;
  const int room = width - 3 * sde::CSdeFont::GetTextWidth(L".", 1);
  // Characters taken from each end in turn, the narrower side first, while
  // both sides and the dots fit.
  int head = 0, tail = 0, used = 0, headW = 0, tailW = 0;
  while (head + tail < n) {
    const bool front = headW <= tailW;
    const int w = glyph[static_cast<size_t>(front ? head : n - 1 - tail)];
    if (used + w > room) break;
    used += w;
    if (front) {
      ++head;
      headW += w;
    } else {
      ++tail;
      tailW += w;
    }
  }
  // No space right beside the dots.
  while (head > 0 && whole[static_cast<size_t>(head - 1)] == L' ') --head;
  while (tail > 0 && whole[static_cast<size_t>(n - tail)] == L' ') --tail;
  return whole.substr(0, static_cast<size_t>(head)) + L"..." + whole.substr(static_cast<size_t>(n - tail));
}

std::vector<std::wstring> FT_ShortenRows(const std::vector<std::wstring>& texts, int width) {
  std::vector<std::wstring> first;
  first.reserve(texts.size());
  for (const std::wstring& t : texts) first.push_back(FT_ShortenMiddle(t.c_str(), width));
  std::vector<std::wstring> shown = first;
  // Where a row still reads like another, the start both share gives way
  // to the part where they differ.
  constexpr size_t kContext = 4;
  for (size_t i = 0; i < texts.size(); ++i) {
    size_t common = 0;
    for (size_t j = 0; j < texts.size(); ++j) {
      if (texts[j] == texts[i] || first[j] != first[i]) continue;
      size_t k = 0;
      while (k < texts[i].size() && k < texts[j].size() && texts[i][k] == texts[j][k]) ++k;
      common = std::max(common, k);
    }
    if (common > kContext)
      shown[i] = FT_ShortenMiddle((L"..." + texts[i].substr(common - kContext)).c_str(), width);
  }
  return shown;
}

namespace {
// Whether the last FT_DrawText left part of its text out of its rectangle.
bool g_lastTextCut = false;
// The box the last FT_DrawText drew glyphs in, until taken.
RECT g_lastTextBox = {0, 0, 0, 0};
bool g_lastTextBoxFresh = false;
// The shortened form the last FT_DrawText drew in place of its text.
std::wstring g_lastShortened;

// Adds the pixels of cell that differ from `before` (the cell's pixels
// before a glyph was drawn, row by row) to the last text's box: the ink
// itself, not the line's height, so that close lines do not count as
// drawn over each other.
void NoteInk(const uint16_t* pixels, int stride, const RECT& cell, const std::vector<uint16_t>& before) {
  size_t at = 0;
  for (LONG y = cell.top; cell.left < cell.right && y < cell.bottom; ++y)
    for (LONG x = cell.left; x < cell.right; ++x, ++at) {
      if (pixels[y * stride + x] == before[at]) continue;
      RECT& ink = g_lastTextBox;
      if (!g_lastTextBoxFresh) ink = RECT{x, y, x + 1, y + 1};
      ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max<LONG>(ink.right, x + 1),
                 std::max<LONG>(ink.bottom, y + 1)};
      g_lastTextBoxFresh = true;
    }
}

// Chinese and Japanese script, full-width forms and their punctuation: a
// line may break on either side of such a character.
bool BreaksAnywhere(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Characters of text's first line at width, none past count, a line end
// included: after its last space, or at its last boundary beside a CJK
// character, that fits; mid-word only when no such place fits.  At least
// one character, so that wrapping always moves on.
int LineBreak(const wchar_t* text, int count, int width) {
  int n = 0;
  while (n < count && text[n] && text[n] != L'\n') ++n;
  const int end = n < count && text[n] == L'\n' ? n + 1 : n;
  if (n == 0) return end;
  const int total = sde::CSdeFont::GetTextWidth(text, n);
  if (total <= width) return end;
  int k = width <= 0 || total <= 0 ? 0 : static_cast<int>(static_cast<long long>(n) * width / total);
  if (k > n) k = n;
  while (k > 0 && sde::CSdeFont::GetTextWidth(text, k) > width) --k;
  while (k < n && sde::CSdeFont::GetTextWidth(text, k + 1) <= width) ++k;
  // Spaces right after what fits stay on this line, undrawn.
  if (text[k] == L' ') {
    while (k < n && text[k] == L' ') ++k;
    return k;
  }
  for (int j = k; j > 0; --j)
    if (text[j - 1] == L' ' || BreaksAnywhere(text[j - 1]) || BreaksAnywhere(text[j])) return j;
  return k > 0 ? k : 1;
}
}  // namespace

int FT_GetLineBreak(const wchar_t* text, int width) {
  if (!text || !*text) return 0;
  RendererScope scope(false);
  return LineBreak(text, static_cast<int>(std::wcslen(text)), width);
}

int FT_LastTextCut() { return g_lastTextCut ? 1 : 0; }

int FT_TakeLastTextBox(RECT& box) {
  if (!g_lastTextBoxFresh) return 0;
  g_lastTextBoxFresh = false;
  box = g_lastTextBox;
  return 1;
}

namespace {
// What FT_DrawText shows in place of a text that is one line (no line
// feed, not wrapped) wider than rect: its start and end around "...", as
// list rows show theirs, so a shortened name never reads as a whole one.
// Empty where the text fits, or where the field is so narrow that the dots
// would leave fewer than two of its characters (it is clipped then, and
// counts as cut).  A wrapped text may run below its rectangle on purpose
// (a caller placing the next text by the lines drawn).
std::wstring ShortenedLine(const wchar_t* text, int count, const RECT& rect, unsigned int flags) {
  const int length = static_cast<int>(std::wcslen(text));
  if (count >= 0 && count < length) return {};  // a caller's part of a line
  if (length < 2 || std::wcschr(text, L'\n')) return {};
  if (flags & 0x80) return {};
  const int width = rect.right - rect.left;
  {
    RendererScope scope(false);
    int total = 0;
    for (int i = 0; i < length && total <= width; ++i) total += sde::CSdeFont::GetTextWidth(text + i, 1);
    if (total <= width) return {};
  }
  std::wstring shown = FT_ShortenMiddle(text, width);
  return shown.size() >= 5 ? shown : std::wstring();
}

// FT_DrawText's drawing of the text it settled on.
int DrawLines(HDC hdc, const wchar_t* text, int count, const RECT& rect, unsigned int flags);
}  // namespace

int FT_DrawText(HDC hdc, const wchar_t* text, int count, const RECT& rect, unsigned int flags) {
  g_lastShortened.clear();
  if (text && !(flags & 0x40)) {
    std::wstring shortened = ShortenedLine(text, count, rect, flags);
    if (!shortened.empty()) {
      const int lines = DrawLines(hdc, shortened.c_str(), -1, rect, flags);
      g_lastShortened = std::move(shortened);
      return lines;
    }
  }
  return DrawLines(hdc, text, count, rect, flags);
}

const std::wstring& FT_LastTextShortened() { return g_lastShortened; }

namespace {
int DrawLines(HDC hdc, const wchar_t* text, int count, const RECT& rect, unsigned int flags) {
  g_lastTextCut = false;
  g_lastTextBoxFresh = false;
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  uint16_t* pixels = frame ? frame->GetBufferByDC(hdc) : nullptr;
  if (!text || !pixels) return 0;
  sde::tagUIDRAW target;
  target.width = frame->GetFrameWidth();
  target.height = frame->GetFrameHeight();
  target.bpp = 16;
  target.pitch = ((target.width * 16 + 31) / 32) * 4;
  target.pixels = reinterpret_cast<unsigned char*>(pixels);

  RendererScope scope(true);
  SurfaceLayoutScope layout;
  const int length = static_cast<int>(std::wcslen(text));
  if (count < 0 || count > length) count = length;
  const int H = sde::CSdeFont::GetTextHeight();
  const int G = sde::CSdeFont::GetTextLineGap();
  const int W = sde::CSdeFont::GetTextWidth(text, length);
  // Drawn beyond its rectangle (0x40), a line wider than it runs into
  // what lies beside it.
  if ((flags & 0x40) && count == length && !std::wcschr(text, L'\n') && W > rect.right - rect.left)
    g_lastTextCut = true;

  int x0;
  if (flags & 0x10)
    x0 = rect.right - W;
  else if (flags & 0x01)
    x0 = rect.left;
  else
    x0 = (rect.left + rect.right - W) / 2;
  int y;
  if (flags & 0x20)
    y = rect.bottom + G - H;
  else if (flags & 0x02)
    y = rect.top;
  else
    y = (rect.top + rect.bottom + G - H) / 2;
  if (!(flags & 0x40)) {
    if (x0 < rect.left) x0 = rect.left;
    if (y < rect.top) y = rect.top;
  }

  // Wrapped text breaks between words (see LineBreak); lineEnd is where
  // the current line stops.
  const bool wrap = (flags & 0x80) && !(flags & 0x40);
  int lineEnd = wrap ? LineBreak(text, count, rect.right - x0) : count;
  int x = x0, lines = 1;
  for (int i = 0; i < count; ++i) {
    const wchar_t ch = text[i];
    if (ch == L'\n') {
      x = x0;
      y += H;
      if (wrap) lineEnd = i + 1 + LineBreak(text + i + 1, count - i - 1, rect.right - x0);
      continue;
    }
    if (wrap && i >= lineEnd) {
      ++lines;
      x = x0;
      y += H;
      lineEnd = i + LineBreak(text + i, count - i, rect.right - x0);
    }
    const int w = sde::CSdeFont::GetTextWidth(&text[i], 1);
    // Glyph by glyph a line can come out wider than measured whole: what
    // does not fit then starts the next line rather than being lost.
    if (wrap && ch != L' ' && x > x0 && x + w > rect.right) {
      ++lines;
      x = x0;
      y += H;
      lineEnd = i + LineBreak(text + i, count - i, rect.right - x0);
    }
    bool draw = true;
    if (!(flags & 0x40) && x + w > rect.right) {
      // A space at a line's end is not drawn, and not missed either.
      draw = false;
      if (!(wrap && ch == L' ')) g_lastTextCut = true;
    }
    // A line that starts below the rectangle is not in the field either.
    if (draw && !(flags & 0x40) && y >= rect.bottom) g_lastTextCut = true;
    if (draw) {
      // The renderer clips each glyph to the target surface.
      sde::tagRECT_I box = {0, 0, 0, 0};
      sde::CSdeFont::GetCharRect(ch, box);
      box.right += x - box.left;
      box.bottom += y - box.top;
      box.left = x;
      box.top = y;
      const RECT cell = {std::max(box.left - 2, 0), std::max(box.top, 0), std::min(box.right + 2, target.width),
                         std::min(box.bottom, target.height)};
      std::vector<uint16_t> before;
      for (LONG row = cell.top; cell.left < cell.right && row < cell.bottom; ++row)
        before.insert(before.end(), pixels + row * (target.pitch / 2) + cell.left,
                      pixels + row * (target.pitch / 2) + cell.right);
      sde::CSdeFont::DrawTextW(&target, ch, &box, flags | sde::CSdeFont::kDrawBeyond);
      NoteInk(pixels, target.pitch / 2, cell, before);
    }
    x += w;
  }
  return lines;
}
}  // namespace

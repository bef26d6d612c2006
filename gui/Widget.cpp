/*
 * Widget.cpp — see Widget.h.
 */
#include "Widget.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "FrameSurface.h"
#include "GuiDraw.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "UTimer.h"

// Gives widgets their shared behaviour: state bits, styles, background and text painting, and a
// JSON description of what they show. Painting takes its choices from the style map through
// StyleOr; the background step also measures the frame it has just painted, and the text methods
// pick a size, draw through the FT functions and record what was drawn or cut. DescribeAsJson
// later walks the widget tree and reports those records, so it reflects the last painting and not
// a fresh layout. Notifications go up to the owner. The FT font size and colour are shared by all
// drawing, so several methods here put them back after use.
unsigned int CWidget::m_iCounter = 0;

// The ID is the counter's value before the increment, so numbering starts at 0. CTimer identifies
// a widget's timers by this ID together with a timer id.
CWidget::CWidget() : m_state(0x18), m_pOwner(nullptr), m_nWidgetID(m_iCounter++), m_rect{0, 0, 0, 0} {}

// CTimer keeps raw widget pointers. Removing the entries here also covers a widget deleted during
// a firing pass, because TimerProc looks each due timer up again before it notifies.
CWidget::~CWidget() {
  // A timer must never notify a widget that is gone.
  CTimer::StopWidgetTimers(this);
  m_pOwner = nullptr;
  m_styles.clear();
}

// m_rect holds screen coordinates. With a screen mask set the given rectangle is taken as it is;
// otherwise it is converted first.
void CWidget::SetRect(const RECT& rect) {
  CScreenGlobalInfo* info = CScreenGlobalInfo::Instance();
  if (info->GetScreenMask())
    m_rect = rect;
  else
    info->ClientToScreen(rect, m_rect);
}

void CWidget::SetState(unsigned long mask, int on) {
  if (on)
    m_state |= mask;
  else
    m_state &= ~mask;
}

// Own bit first; a window answers for itself, a control asks its owner.
int CWidget::GetStateEnable() {
  if (!GetState(WS_STATE_ENABLED)) return 0;
  // Example: an enabled control on a disabled window yields 0, while an enabled window yields 1
  // even if its owner is disabled.
  if (!m_pOwner || GetWidgetType() != WIDGET_CONTROL) return 1;
  return m_pOwner->GetStateEnable();
}

int CWidget::GetStateVisable() {
  if (!GetState(WS_STATE_VISIBLE)) return 0;
  if (!m_pOwner || GetWidgetType() != WIDGET_CONTROL) return 1;
  return m_pOwner->GetStateVisable();
}

// A key that is absent reads as 0, and operator[] also stores that 0. The two-argument form finds
// the key from then on, and StyleOr returns 0 for it and not its fallback.
unsigned long CWidget::GetStyle(unsigned long key) { return m_styles[key]; }

// Returns 0 and leaves value untouched when the key is absent, which lets a caller tell "not set"
// from a stored 0.
int CWidget::GetStyle(unsigned long key, unsigned long& value) const {
  auto it = m_styles.find(key);
  if (it == m_styles.end()) return 0;
  value = it->second;
  return 1;
}

unsigned long CWidget::SetStyle(unsigned long key, unsigned long value) {
  auto it = m_styles.find(key);
  const unsigned long was = it == m_styles.end() ? 0 : it->second;
  m_styles[key] = value;
  return was;
}

// The styles hold bare handles, and the destructor clears the map without deleting them, so the
// bitmaps must outlive the widget's drawing. Without an active picture the normal one is stored
// under both keys.
void CWidget::SetBackBMP(HBITMAP normal, HBITMAP active) {
  SetStyle(STYLE_BACK_BMP, reinterpret_cast<uintptr_t>(normal));
  SetStyle(STYLE_BACK_BMP_ACTIVE, reinterpret_cast<uintptr_t>(active ? active : normal));
}

unsigned long CWidget::StyleOr(unsigned long key, unsigned long fallback) const {
  unsigned long v;
  return GetStyle(key, v) ? v : fallback;
}

// The message lives on this stack frame, so the owner may use the pointer only during OnNotify.
// The owner's answer is passed back; a widget without an owner gets 0.
int CWidget::NotifyParent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (!m_pOwner) return 0;
  TNotifyMessage msg{code, m_nWidgetID, p1, p2};
  return m_pOwner->OnNotify(&msg);
}

namespace {
HBITMAP AsBitmap(unsigned long v) { return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)); }
// A null or unreadable bitmap counts as 0 wide, so a missing end piece takes no room in the
// three-piece layout.
int BitmapWidth(HBITMAP b) {
  BITMAP info = {};
  return (b && GetObject(b, sizeof(info), &info)) ? info.bmWidth : 0;
}
}  // namespace

// Tries the kinds of background in a fixed order and stops at the first that applies: none, three
// pieces, one picture, colour fill. The plate of the previous painting is dropped first, so the
// early returns leave no stale one behind.
void CWidget::DrawBackGround(HDC hdc) {
  m_hasPlate = false;
  if (StyleOr(STYLE_NO_BACKGROUND, 0)) return;
  const bool active = GetState(WS_STATE_ACTIVE) != 0;
  const RECT& r = m_rect;
  if (StyleOr(STYLE_THREE_PIECE, 0)) {
    HBITMAP left = AsBitmap(StyleOr(active ? STYLE_PIECE_LEFT_ACTIVE : STYLE_PIECE_LEFT, 0));
    HBITMAP right = AsBitmap(StyleOr(active ? STYLE_PIECE_RIGHT_ACTIVE : STYLE_PIECE_RIGHT, 0));
    HBITMAP middle = AsBitmap(StyleOr(active ? STYLE_PIECE_MIDDLE_ACTIVE : STYLE_PIECE_MIDDLE, 0));
    // The end pieces keep their own widths and the middle takes the rest: with L = 10, R = 12 and
    // a rectangle 200 wide, the middle starts at left + 10 and is 178 wide.
    const int L = BitmapWidth(left), R = BitmapWidth(right), h = r.bottom - r.top;
    SafeAlphaBlend(left, hdc, r.left, r.top, L, h, 136);
    SafeAlphaBlend(middle, hdc, r.left + L, r.top, (r.right - r.left) - L - R, h, 136);
    SafeAlphaBlend(right, hdc, r.right - R, r.top, R, h, 136);
    return;
  }
  unsigned long bmp = 0;
  // The normal picture is the fallback only when the active key is absent. An active entry stored
  // as 0 counts as found, and the colour fill below is used.
  if (!(active && GetStyle(STYLE_BACK_BMP_ACTIVE, bmp))) bmp = StyleOr(STYLE_BACK_BMP, 0);
  if (bmp) {
    SafeAlphaBlend(AsBitmap(bmp), hdc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   static_cast<unsigned int>(StyleOr(STYLE_BACK_PLACEMENT, 136)));
    // Must follow the picture and precede any text, because the plate is found by reading back the
    // pixels on the centre row and column.
    NotePlate(hdc, r);
    return;
  }
  const COLORREF fill = static_cast<COLORREF>(StyleOr(STYLE_FILL_COLOR, 0xFFFFFF));
  const unsigned long opacity = StyleOr(STYLE_FILL_OPACITY, 255);
  if (opacity == 255) {
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
  } else {
    AlphaBlendColor(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, fill, static_cast<int>(opacity & 0xFF));
  }
  if (StyleOr(STYLE_FRAME, 0)) {
    HPEN pen = CreatePen(0, 2, 0);
    HGDIOBJ old = SelectObject(hdc, pen);
    // Polyline does not close a figure by itself, so the first corner is repeated as the fifth
    // point.
    POINT pts[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    Polyline(hdc, pts, 5);
    // The pen has to be deselected before it is deleted; GDI does not allow deleting an object
    // that is still selected into a DC.
    SelectObject(hdc, old);
    DeleteObject(pen);
    NotePlate(hdc, r);
  }
}

namespace {
// Pixels of a rim along one line from the edge inwards: the run of the
// edge's colour, when it differs from the plate's and the plate's colour
// follows it within half the line; 0 otherwise (no rim, or a picture or a
// gradient rather than a frame).
template <class At>
LONG RimWidth(At at, LONG length, uint16_t plate) {
  // Example with length 20: two edge pixels followed by the plate's colour give 2. If the edge
  // colour runs on for 10 pixels, n reaches half the line and the result is 0.
  const uint16_t edge = at(0);
  if (edge == plate) return 0;
  LONG n = 1;
  while (n < length / 2 && at(n) == edge) ++n;
  return n < length / 2 && at(n) == plate ? n : 0;
}
}  // namespace

// Finds the area inside a painted frame by measuring a rim inwards from each of the four sides.
// Without a frame buffer for this DC, or with less than 4 visible pixels either way, the widget
// simply has no plate.
void CWidget::NotePlate(HDC hdc, const RECT& r) {
  m_hasPlate = false;
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  const uint16_t* pixels = frame ? frame->GetBufferByDC(hdc) : nullptr;
  if (!pixels) return;
  const LONG width = frame->GetFrameWidth(), height = frame->GetFrameHeight();
  // Row length in 16-bit pixels, with rows padded to 32 bits: a width of 101 gives 1647 / 32 = 51
  // double words, so 102 pixels; a width of 320 stays 320.
  const LONG stride = ((width * 16 + 31) / 32) * 2;
  // Clipped to the frame, so that the pixel reads below stay inside the buffer for a widget that
  // is partly off screen.
  const LONG left = std::max<LONG>(r.left, 0), top = std::max<LONG>(r.top, 0);
  const LONG right = std::min<LONG>(r.right, width), bottom = std::min<LONG>(r.bottom, height);
  if (right - left < 4 || bottom - top < 4) return;
  const LONG cx = (left + right) / 2, cy = (top + bottom) / 2;
  // The centre pixel stands for the plate's colour, and each side is compared with it.
  const uint16_t plate = pixels[cy * stride + cx];
  const LONG w = right - left, h = bottom - top;
  const LONG l = RimWidth([&](LONG i) { return pixels[cy * stride + left + i]; }, w, plate);
  const LONG rr = RimWidth([&](LONG i) { return pixels[cy * stride + right - 1 - i]; }, w, plate);
  const LONG t = RimWidth([&](LONG i) { return pixels[(top + i) * stride + cx]; }, h, plate);
  const LONG b = RimWidth([&](LONG i) { return pixels[(bottom - 1 - i) * stride + cx]; }, h, plate);
  // One side with a rim is enough for a plate; a side without one contributes 0 and keeps the
  // clipped edge.
  if (l + rr + t + b == 0) return;
  m_plate = RECT{left + l, top + t, right - rr, bottom - b};
  m_hasPlate = true;
}

// Leaves the argument untouched when there is no plate, so check the result before using it.
int CWidget::GetPlate(RECT& plate) const {
  if (m_hasPlate) plate = m_plate;
  return m_hasPlate ? 1 : 0;
}

// Narrows a text rectangle to the plate and never widens it: each edge takes whichever limit lies
// further inside.
RECT CWidget::InsidePlate(const RECT& rect) const {
  if (!m_hasPlate) return rect;
  // Across, a margin from the frame; up and down the line's own leading
  // keeps the ink off it.
  return RECT{std::max<LONG>(rect.left, m_plate.left + kPlateMargin), std::max<LONG>(rect.top, m_plate.top),
              std::min<LONG>(rect.right, m_plate.right - kPlateMargin), std::min<LONG>(rect.bottom, m_plate.bottom)};
}

void CWidget::DrawFocusFrame(HDC hdc) {
  constexpr int kWidth = 2;
  constexpr COLORREF kFocusBlue = RGB(4, 57, 113);  // the list selection's colour
  const RECT& r = m_rect;
  HBRUSH brush = CreateSolidBrush(kFocusBlue);
  // FillRect leaves out the right and bottom edges, so these four strips lie exactly within
  // m_rect. They overlap at the corners, which does no harm with an opaque brush.
  const RECT sides[] = {{r.left, r.top, r.right, r.top + kWidth},
                        {r.left, r.bottom - kWidth, r.right, r.bottom},
                        {r.left, r.top, r.left + kWidth, r.bottom},
                        {r.right - kWidth, r.top, r.right, r.bottom}};
  for (const RECT& side : sides) FillRect(hdc, &side, brush);
  DeleteObject(brush);
}

void CWidget::DrawDisabledWash(HDC hdc, const RECT& r) {
  // GetStateEnable also asks the owner for a control, so controls on a disabled window are washed
  // although their own bit is still set.
  if (!m_bDisabledLook || GetStateEnable()) return;
  AlphaBlendColor(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0xFFFFFF, 128);
}

// The text must be null-terminated even when count is given, because its length is measured for
// the record. A negative count means the whole string, and a count past the end is clamped in the
// record.
void CWidget::DrawTextW(HDC hdc, const wchar_t* text, int count, const RECT& rect) {
  COLORREF color = static_cast<COLORREF>(GetState(WS_STATE_ACTIVE) ? StyleOr(STYLE_TEXT_COLOR_ACTIVE, 0xFFFFFF)
                                                                    : StyleOr(STYLE_TEXT_COLOR, 0));
  // Comes after the normal choice, so a disabled widget is grey even while it is active.
  if (m_bDisabledLook && !GetStateEnable()) color = kDisabledGrey;
  const unsigned int flags = static_cast<unsigned int>(StyleOr(STYLE_TEXT_FLAGS, 12));
  // The colour that was current comes back afterwards, so widget text never
  // changes what other drawing sees.
  const COLORREF was = FT_SetTextColor(color);
  FT_DrawText(hdc, text, count, rect, flags);
  FT_SetTextColor(was);
  const size_t length = std::wcslen(text);
  NoteDrawnText(std::wstring(text, count < 0 || static_cast<size_t>(count) > length ? length : static_cast<size_t>(count)));
}

void CWidget::NoteDrawnText(const std::wstring& text) {
  const std::wstring& shortened = FT_LastTextShortened();
  if (shortened.empty()) {
    NoteTextFit(text, FT_LastTextCut() != 0);
    return;
  }
  // Drawn shortened: a part of the text it shows, as a list cell's.
  const std::wstring shown = shortened;
  // An outer whole text wins: when a caller has already said which text this drawing is part of,
  // the record must point to that one and not to this fragment.
  WholeTextScope whole(*this, m_wholeText.empty() ? text : m_wholeText);
  NoteTextFit(shown, false);
  // A text that was shortened does not count as cut, so an entry left by an earlier drawing of the
  // same text is removed.
  auto it = std::find(m_cutTexts.begin(), m_cutTexts.end(), text);
  if (it != m_cutTexts.end()) m_cutTexts.erase(it);
}

// Shared by all widgets. Each compares it with the pass of its own last record to tell whether its
// list belongs to the current painting.
unsigned CWidget::s_paintPass = 1;

// Keeps two bounded lists, the places of drawn texts and the texts that did not fit. Both are free
// of duplicates and ordered from oldest to newest, so a full list drops its oldest entry.
void CWidget::NoteTextFit(const std::wstring& text, bool cut) {
  RECT box;
  if (FT_TakeLastTextBox(box)) {
    // The first text recorded in a new pass clears the old places; further texts of the same pass
    // are added. A widget that draws nothing in a pass keeps its earlier list.
    if (m_drawnPass != s_paintPass) {
      m_drawnTexts.clear();
      m_drawnPass = s_paintPass;
    }
    const std::wstring& whole = m_wholeText.empty() ? text : m_wholeText;
    // The same text drawn again replaces its entry, so the latest box counts. The whole text is
    // compared too, since equal lines may belong to different texts.
    auto drawn = std::find_if(m_drawnTexts.begin(), m_drawnTexts.end(),
                              [&](const DrawnText& d) { return d.text == text && d.whole == whole; });
    if (drawn != m_drawnTexts.end()) m_drawnTexts.erase(drawn);
    if (m_drawnTexts.size() >= kDrawnTextsKept) m_drawnTexts.erase(m_drawnTexts.begin());
    m_drawnTexts.push_back({text, whole, box});
  }
  auto it = std::find(m_cutTexts.begin(), m_cutTexts.end(), text);
  // Removed before the check of cut: a text that fits now loses its old mark, and one that is cut
  // again moves to the end of the list.
  if (it != m_cutTexts.end()) m_cutTexts.erase(it);
  if (!cut) return;
  if (m_cutTexts.size() >= kCutTextsKept) m_cutTexts.erase(m_cutTexts.begin());
  m_cutTexts.push_back(text);
}

namespace {
// The widget's font size for one drawing, the previous size restored after.
struct FontSizeScope {
  explicit FontSizeScope(int size) {
    // The current size must be read before it is changed, as the destructor restores it on each
    // way out of the drawing method.
    FT_GetFontSize(w, h);
    FT_SetFontSize(size, size);
  }
  ~FontSizeScope() { FT_SetFontSize(w, h); }
  int w = 0, h = 0;
};
}  // namespace

void CWidget::DrawNormalText(HDC hdc, const wchar_t* text, const RECT& rect) {
  if (!text || !*text) return;
  const int wanted = static_cast<int>(StyleOr(STYLE_FONT_SIZE, 17));
  FontSizeScope size(wanted);
  const int fitting = FittingFontSize(text, rect.right - rect.left, wanted);
  FT_SetFontSize(fitting, fitting);
  DrawTextW(hdc, text, -1, rect);
}

// Unlike DrawNormalText, this takes the size and flags from the caller, uses the text colour
// currently set, and leaves the fitted font size set on return.
void CWidget::DrawFittedText(HDC hdc, const std::wstring& text, const RECT& rect, unsigned int flags, int size) {
  const std::wstring row = FT_OneRow(text);
  const int fitting = FittingFontSize(row.c_str(), rect.right - rect.left, size);
  FT_SetFontSize(fitting, fitting);
  FT_DrawText(hdc, row.c_str(), -1, rect, flags);
  WholeTextScope whole(*this, m_wholeText.empty() ? text : m_wholeText);
  NoteDrawnText(row);
}

// Returns a size without leaving it set. A text with a line break keeps the given size, and the
// result may still be too wide once kSmallestFitSize is reached. Example: for a width of 100,
// texts measuring 110 at 17, 104 at 16 and 98 at 15 give 15.
int CWidget::FittingFontSize(const wchar_t* text, int width, int size) {
  // A line wider than its field is drawn a little smaller (down to
  // kSmallestFitSize) before it is cut, so that a longer word of one
  // language still fits the field laid out for another.
  if (!text || std::wcschr(text, L'\n')) return size;
  int w = 0, h = 0;
  FT_GetFontSize(w, h);
  FT_SetFontSize(size, size);
  RECT measured;
  FT_GetTextRect(text, measured);
  int s = size;
  while (measured.right - measured.left > width && s > kSmallestFitSize) {
    --s;
    FT_SetFontSize(s, s);
    FT_GetTextRect(text, measured);
  }
  FT_SetFontSize(w, h);
  return s;
}

// Draws text on one line if it fits, otherwise wrapped from firstLine on, with dots over the end
// of the last row when some is left. Line breaks are worked out afresh on each call by walking the
// text from its start.
void CWidget::DrawMultiText(HDC hdc, const wchar_t* text, const RECT& rect, int firstLine, bool atWords) {
  if (!text || !*text) return;
  FontSizeScope size(static_cast<int>(StyleOr(STYLE_FONT_SIZE, 17)));
  const RECT inner = {rect.left + 3, rect.top, rect.right - 3, rect.bottom};
  // Matches the 3 pixels kept free on each side of inner: a field 106 wide leaves 100 for the
  // text.
  const int w = (rect.right - rect.left) - 6;
  RECT measured;
  FT_GetTextRect(text, measured);
  const int T = measured.right - measured.left;
  const int h = measured.bottom - measured.top;
  if (T <= w) {
    DrawTextW(hdc, text, -1, inner);
    return;
  }
  // Both values are divisors below, so this check has to come before them.
  if (w <= 0 || h <= 0) return;
  auto lines = std::make_unique<WholeTextScope>(*this, text);
  const int n = (rect.bottom - rect.top) / h;
  // An estimated line count, rounded up: T = 250 and w = 100 give 349 / 100 = 3. A firstLine above
  // that, here 4 or more, goes back to 0.
  const int L = (T + w - 1) / w;
  if (firstLine < 0 || L < firstLine) firstLine = 0;
  const int length = static_cast<int>(std::wcslen(text));
  // Both functions tell how many characters of the rest go on one line; atWords selects the one
  // that breaks between words.
  int (*const fit)(const wchar_t*, int) = atWords ? FT_GetLineBreak : FT_GetVisableCount;
  int p = 0;
  // Skips lines with the same fit function that draws them, so a scrolled field breaks at the same
  // places as an unscrolled one.
  for (int i = 0; i < firstLine && p < length; ++i) {
    const int k = fit(text + p, w);
    // Without progress the loop would repeat at the same p, so a width too small for one character
    // ends it.
    if (k <= 0) break;
    p += k;
  }
  for (int i = 0; i < n && p < length; ++i) {
    const int k = fit(text + p, w);
    if (k <= 0) break;
    // Spaces where a line breaks between words are not drawn.
    int shown = k;
    while (atWords && shown > 0 && (text[p + shown - 1] == L' ' || text[p + shown - 1] == L'\n')) --shown;
    if (shown == 0) {
      // A line of nothing but spaces or breaks still uses up its row i, which stays blank.
      p += k;
      continue;
    }
    DrawTextW(hdc, text + p, shown, RECT{rect.left + 3, rect.top + i * h, rect.right - 3, rect.top + (i + 1) * h});
    // Advances by k and not by shown, so that the trimmed spaces are passed over and do not start
    // the next line.
    p += k;
  }
  // Lines left below the field: the whole text counts as cut (an edit
  // field scrolled to a later line shows that part by design).
  if (firstLine == 0) NoteTextFit(text, p < length);
  lines.reset();  // the dots over the last line's end are no line of it
  if (p < length && n > 0) {
    RECT dots;
    FT_GetTextRect(L"...", dots);
    const int dw = dots.right - dots.left;
    DrawTextW(hdc, L"...", 3, RECT{inner.right - dw, rect.top + (n - 1) * h, inner.right, rect.top + n * h});
  }
}

// Draws a text so that whatever is left out is marked by "...". The height decides the way: a
// field for one line shrinks and then shortens the middle, a taller one wraps and ends its last
// line in dots.
void CWidget::DrawFieldText(HDC hdc, const std::wstring& text, const RECT& rect) {
  if (text.empty()) return;
  // The field's own size, never the one the last drawing left set: the
  // text reads the same whatever was drawn before it.
  const int wanted = static_cast<int>(StyleOr(STYLE_FONT_SIZE, 17));
  FontSizeScope size(wanted);
  const int width = rect.right - rect.left;
  const int lineHeight = FT_GetTextHeight();
  // At least one line even for a low field: a height of 50 with lines of 20 gives 2, and a height
  // of 15 gives 1.
  const int lines = lineHeight > 0 ? std::max(1, static_cast<int>(rect.bottom - rect.top) / lineHeight) : 1;
  if (lines == 1) {
    // One line: a step smaller, then its start and end around "...".
    const std::wstring row = FT_OneRow(text);
    const int fitting = FittingFontSize(row.c_str(), width, wanted);
    FT_SetFontSize(fitting, fitting);
    const std::wstring shown = FT_ShortenMiddle(row.c_str(), width);
    WholeTextScope whole(*this, text);
    DrawTextW(hdc, shown.c_str(), -1, rect);
    return;
  }
  // Several lines: wrapped between words; when more is left than the
  // field holds, the last line ends in "..." instead of running below.
  std::vector<std::pair<size_t, size_t>> parts;  // start, length of each line
  const size_t length = text.size();
  size_t p = 0;
  // Collects up to one line more than the field holds. That extra part shows that the text does
  // not fit, and it ends the work early for long texts.
  while (p < length && static_cast<int>(parts.size()) <= lines) {
    const size_t newline = text.find(L'\n', p);
    const size_t end = newline == std::wstring::npos ? length : newline;
    size_t k = static_cast<size_t>(FT_GetLineBreak(text.c_str() + p, width));
    // A line never runs past a line break, and a break position of 0 takes the rest of the line.
    // For a blank line k becomes 0, and the step over the break below keeps the loop moving.
    if (k == 0 || p + k > end) k = end - p;
    parts.emplace_back(p, k);
    p += k;
    if (p == end && newline != std::wstring::npos) ++p;
  }
  // Everything fits, so the text goes out in one call and is recorded as one piece.
  if (static_cast<int>(parts.size()) <= lines && p >= length) {
    DrawTextW(hdc, text.c_str(), -1, rect);
    return;
  }
  WholeTextScope whole(*this, text);
  RECT dots;
  FT_GetTextRect(L"...", dots);
  const unsigned int flags = static_cast<unsigned int>(StyleOr(STYLE_TEXT_FLAGS, 12)) & ~0x80u;
  const unsigned long was = SetStyle(STYLE_TEXT_FLAGS, flags);
  for (int i = 0; i < lines; ++i) {
    // Here parts holds lines + 1 entries, because the loop above stops earlier only when the text
    // is used up. The index is therefore in range.
    const auto [start, count] = parts[static_cast<size_t>(i)];
    // The last line takes the whole rest of the text and not its wrapped part, so that it can be
    // filled up to the dots even in the middle of a word.
    std::wstring line = text.substr(start, i + 1 < lines ? count : std::wstring::npos);
    if (i + 1 == lines) {
      const size_t newline = line.find(L'\n');
      if (newline != std::wstring::npos) line.resize(newline);
      // Leaves room for the dots: in a field 100 wide with dots 9 wide, the text gets 91.
      line.resize(static_cast<size_t>(FT_GetVisableCount(line.c_str(), width - (dots.right - dots.left))));
      while (!line.empty() && line.back() == L' ') line.pop_back();
      line += L"...";
    }
    while (!line.empty() && (line.back() == L' ' || line.back() == L'\n')) line.pop_back();
    const LONG top = rect.top + i * lineHeight;
    DrawTextW(hdc, line.c_str(), -1, RECT{rect.left, top, rect.right, top + lineHeight});
  }
  SetStyle(STYLE_TEXT_FLAGS, was);
}

void CWidget::DrawTextSuspen(HDC hdc, const wchar_t* text, const RECT& rect) {
  if (!text || !*text) return;
  FontSizeScope size(static_cast<int>(StyleOr(STYLE_FONT_SIZE, 17)));
  // A text too wide keeps its start and its end, "..." between them: rows
  // of a list often differ only towards their end.  A few pixels stay free
  // before the next column.
  constexpr int kCellGap = 4;
  // The font is not made smaller here, so all rows of a list keep one size. A column 100 wide
  // leaves 96 for the text.
  const std::wstring shown = FT_ShortenMiddle(FT_OneRow(text).c_str(), rect.right - rect.left - kCellGap);
  if (shown == text) {
    DrawTextW(hdc, text, -1, rect);
    return;
  }
  // Links the shortened form to its full text, by which AppendWidget recognises it as a text the
  // widget shows.
  WholeTextScope shortened(*this, text);
  DrawTextW(hdc, shown.c_str(), -1, rect);
}

/* ---- CControl ----------------------------------------------------------------- */

struct CControl::Backdrop {
  std::unique_ptr<gui::FrameSurface> surface;
  RECT rect;
};

// Replaces the base's 0x18 with the same two bits plus 0x40.
CControl::CControl() { m_state = 0x58; }

// Defined here because destroying m_backdrop needs the complete Backdrop type, which is known only
// in this source.
CControl::~CControl() = default;

namespace {
// Whether a background picture lets what lies under it show through: a
// 32-bit picture with any pixel less than opaque (one whose pixels cannot
// be read counts as such).
bool ShowsThrough(unsigned long value) {
  HBITMAP bmp = AsBitmap(value);
  BITMAP info = {};
  if (!bmp || !GetObject(bmp, sizeof(info), &info) || info.bmBitsPixel != 32) return false;
  // A bitmap without directly readable bits is treated as see-through, which at worst costs a copy
  // that was not needed.
  if (!info.bmBits) return true;
  const auto* rows = static_cast<const uint8_t*>(info.bmBits);
  for (LONG y = 0; y < info.bmHeight; ++y)
    for (LONG x = 0; x < info.bmWidth; ++x)
      if (rows[y * info.bmWidthBytes + x * 4 + 3] != 255) return true;
  return false;
}
}  // namespace

// Has to run before the control paints, or the copy would contain the control itself. Drawing to
// any other DC than the frame's leaves an existing copy as it is.
void CControl::KeepBackdrop(HDC hdc) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame || hdc != frame->GetDC() || StyleOr(STYLE_NO_BACKGROUND, 0)) return;
  bool through = false;
  // Normal and active pictures are both checked, so the copy is there whichever of them a later
  // repaint uses.
  const unsigned long keys[] = {STYLE_BACK_BMP,          STYLE_BACK_BMP_ACTIVE,    STYLE_PIECE_LEFT,
                                STYLE_PIECE_RIGHT,       STYLE_PIECE_MIDDLE,       STYLE_PIECE_LEFT_ACTIVE,
                                STYLE_PIECE_RIGHT_ACTIVE, STYLE_PIECE_MIDDLE_ACTIVE};
  for (unsigned long key : keys) {
    unsigned long v = 0;
    if (!through && GetStyle(key, v)) through = ShowsThrough(v);
  }
  if (!through) {
    m_backdrop.reset();
    return;
  }
  RECT r;
  GetRect(r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The surface is kept while the size stays the same; a control that only moved gets new contents
  // and a new place below.
  if (!m_backdrop || m_backdrop->rect.right - m_backdrop->rect.left != w ||
      m_backdrop->rect.bottom - m_backdrop->rect.top != h) {
    m_backdrop = std::make_unique<Backdrop>();
    m_backdrop->surface = std::make_unique<gui::FrameSurface>(w, h);
    if (!m_backdrop->surface->ok()) {
      m_backdrop.reset();
      return;
    }
  }
  m_backdrop->rect = r;
  BitBlt(m_backdrop->surface->dc(), 0, 0, w, h, hdc, r.left, r.top, SRCCOPY);
}

int CControl::Create(CWidget* owner, const RECT& rect) {
  SetOwner(owner);
  SetRect(rect);
  return 1;
}

// Returns 0 without painting when the control or its owner is hidden, or when there is no frame.
// The new pass has to begin before Paint, so that the texts recorded now replace the old ones.
int CControl::Invalidate(int updateScreen) {
  if (!GetStateVisable()) return 0;
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame) return 0;
  NextPaintPass();
  RECT now;
  GetRect(now);
  // Painted alone: what lay under it first, so a picture that shows
  // through shows the screen, not the control's last look.
  if (m_backdrop && std::memcmp(&m_backdrop->rect, &now, sizeof now) == 0 && !StyleOr(STYLE_NO_BACKGROUND, 0))
    BitBlt(frame->GetDC(), now.left, now.top, now.right - now.left, now.bottom - now.top, m_backdrop->surface->dc(),
           0, 0, SRCCOPY);
  const int r = Paint(frame->GetDC());
  if (updateScreen) frame->Invalidate();
  return r;
}

// Changes nothing by itself: the owner is asked and decides. Without an owner the request has no
// effect.
void CControl::SetFocus() { NotifyParent(NM_REQUEST_FOCUS, reinterpret_cast<uintptr_t>(this), 0); }

// The plain answer for a widget that does not override it: a kind, with no texts, rows or children
// added.
void CWidget::Describe(TWidgetTexts& out) { out.kind = "widget"; }

namespace {

void AppendUtf8(std::string& out, const std::wstring& text) {
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    // Surrogate values and anything above the Unicode range have no valid UTF-8 form, so each
    // becomes the replacement character U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// Writes the brackets even for an empty list. AppendWidget relies on the closing one being the
// last character.
void AppendStrings(std::string& out, const std::vector<std::wstring>& texts) {
  out += '[';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += '"';
    AppendUtf8(out, texts[i]);
    out += '"';
  }
  out += ']';
}

// Writes one widget as a JSON object and calls itself for the children. Apart from kind and texts,
// a key is left out when there is nothing to tell, so a reader must accept its absence.
void AppendWidget(std::string& out, CWidget& w, int depth, bool focused) {
  TWidgetTexts d;
  w.Describe(d);
  // The kind goes out without escaping, so Describe must set one that needs none.
  out += "{\"kind\":\"" + d.kind + "\",\"texts\":";
  AppendStrings(out, d.texts);
  if (!d.rows.empty()) {
    out += ",\"rows\":[";
    for (size_t i = 0; i < d.rows.size(); ++i) {
      if (i) out += ',';
      AppendStrings(out, d.rows[i]);
    }
    out += ']';
  }
  if (d.current >= 0) out += ",\"current\":" + std::to_string(d.current);
  if (focused) out += ",\"focused\":true";
  // Only texts it shows now: a text replaced since its drawing is gone.
  std::vector<std::wstring> cut;
  for (const std::wstring& text : w.GetCutTexts()) {
    bool shown = std::find(d.texts.begin(), d.texts.end(), text) != d.texts.end();
    for (const auto& row : d.rows)
      if (!shown) shown = std::find(row.begin(), row.end(), text) != row.end();
    if (shown) cut.push_back(text);
  }
  if (!cut.empty()) {
    out += ",\"cut\":";
    AppendStrings(out, cut);
  }
  // Places of texts it shows now (each line of a wrapped one).
  bool firstDrawn = true;
  for (const CWidget::DrawnText& drawn : w.GetDrawnTexts()) {
    bool shown = std::find(d.texts.begin(), d.texts.end(), drawn.whole) != d.texts.end();
    for (const auto& row : d.rows)
      if (!shown) shown = std::find(row.begin(), row.end(), drawn.whole) != row.end();
    if (!shown) continue;
    // The list is opened by the first text that qualifies; firstDrawn still being true afterwards
    // means there is nothing to close.
    out += firstDrawn ? ",\"drawn\":[" : ",";
    firstDrawn = false;
    AppendStrings(out, {drawn.text});
    // Takes off the closing bracket so that the box joins the same array, for example
    // ["OK",10,20,40,36].
    out.pop_back();
    const RECT& b = drawn.box;
    out += "," + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + "]";
  }
  if (!firstDrawn) out += ']';
  // A list's rows: each text as drawn beside the text it stands for.
  bool firstRow = true;
  // Row texts are not filtered against d.rows; both forms are written, so a reader can match a
  // shortened cell with its full text.
  for (CWidget* row : d.rowWidgets)
    for (const CWidget::DrawnText& drawn : row->GetDrawnTexts()) {
      out += firstRow ? ",\"rowsDrawn\":[" : ",";
      firstRow = false;
      AppendStrings(out, {drawn.text, drawn.whole});
    }
  if (!firstRow) out += ']';
  RECT plate;
  if (w.GetPlate(plate))
    out += ",\"plate\":[" + std::to_string(plate.left) + "," + std::to_string(plate.top) + "," +
           std::to_string(plate.right) + "," + std::to_string(plate.bottom) + "]";
  bool first = true;
  for (CWidget* child : d.children) {
    // Hidden widgets show nothing; a cycle would be a bug, cut it short.
    if (!child || child == &w || !child->GetState(WS_STATE_VISIBLE) || depth > 16) continue;
    out += first ? ",\"children\":[" : ",";
    first = false;
    // Focus is the parent's answer, so only the child it names is marked; the root is never
    // marked.
    AppendWidget(out, *child, depth + 1, child == d.focus);
  }
  if (!first) out += ']';
  // A negative value means there is nothing to report, and the rectangle is then left out too.
  if (d.shown >= 0) {
    const RECT& r = d.shownRect;
    out += ",\"shown\":" + std::to_string(d.shown) + ",\"shownRect\":[" + std::to_string(r.left) + "," +
           std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
  }
  out += '}';
}

}  // namespace

std::string DescribeAsJson(CWidget& root) {
  std::string out;
  AppendWidget(out, root, 0, false);
  // Line breaks inside texts are escaped, so the description is one line and this one ends it.
  out += '\n';
  return out;
}

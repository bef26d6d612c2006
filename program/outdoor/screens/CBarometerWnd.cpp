/*
 * CBarometerWnd.cpp — see CBarometerWnd.h.
 */
#include "CBarometerWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "CBaroService.h"
#include "CControlCenter.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CTime64.h"
#include "CUnitFormat.h"
#include "GuiDraw.h"
#include "ImageRotate.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

using outdoorscreens::PackText;

constexpr int kTitle = 1133;
constexpr int kPanelBmp = 581, kBackgroundBmp = 640;
constexpr int kCalibWnd = 39;
// The command numbers double as text ids: CreateMenu looks up each entry's caption with its
// command.
constexpr int kCmdStart = 759, kCmdStop = 760, kCmdCalibrate = 719, kCmdClear = 761, kAskClear = 789;
// Sample times count 100 ns units, as FILETIME does, so one second is 10,000,000.
constexpr int64_t kSecond = 10000000;
// The graph's window is 200 columns of SecondsPerPixel each: 200 s at the finest scale, 360,000 s
// (100 hours) at the coarsest.
constexpr int kColumns = 200;
constexpr int kMaxStep = 8, kHideTicks = 16;
constexpr COLORREF kGrey = 0x808080, kBarGreen = 0x008000, kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255),
                   kYellow = RGB(255, 255, 0);

// The old pen goes back before the delete, since a pen still selected into a DC must not be
// deleted. LineTo leaves out its end point, so the last pixel at (x1, y1) is not drawn.
void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, x0, y0, nullptr);
  LineTo(hdc, x1, y1);
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void Fill(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// Puts the text colour back but leaves the font size changed, so every call passes its own size.
void Text(HDC hdc, const std::wstring& text, const RECT& r, int size, COLORREF color, unsigned flags) {
  const COLORREF was = FT_SetTextColor(color);
  FT_SetFontSize(size, size);
  FT_DrawText(hdc, text.c_str(), -1, r, flags);
  FT_SetTextColor(was);
}

// Blends a black box of w x h at (x, y) with constant alpha.
void DimBox(HDC hdc, int x, int y, int w, int h, int alpha) {
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP black = CreateCompatibleBitmap(hdc, w, h);
  HGDIOBJ old = SelectObject(mem, black);
  // With the last field 0 just the constant alpha counts: 150 of 255 leaves about 41 % of what was
  // there.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
  AlphaBlend(hdc, x, y, w, h, mem, 0, 0, w, h, blend);
  SelectObject(mem, old);
  DeleteObject(black);
  DeleteDC(mem);
}

}  // namespace

// The three tables are indexed by the scale positions 0 to 7, finest first. m_nValueIndex serves
// both the pressure and the height table, so their lengths must stay equal.
const int CBarometerWnd::kSecondsPerPixel[kScales] = {1, 3, 10, 30, 60, 180, 600, 1800};
const int CBarometerWnd::kPaPerPixel[kScales] = {1, 2, 5, 10, 20, 50, 100, 500};
const double CBarometerWnd::kMetresPerPixel[kScales] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 50};

// Walks over the output and fetches the source pixel for each place. Rows are packed, without
// padding, on both sides. The caller owns the result and frees it with delete[]; null means no
// input, an empty size or no memory. Turning 52 x 24 clockwise gives 24 x 52, whose top left pixel
// (0, 0) comes from column 0, row 23, the bottom left of the source.
uint8_t* RotateRgb24(const uint8_t* pixels, int direction, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  auto* out = new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 3];
  if (!out) return nullptr;
  const bool turn = direction == 1 || direction == -1;
  const int nw = turn ? height : width, nh = turn ? width : height;
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      int sx, sy;
      if (direction == 1) {  // clockwise: the left column becomes the top row
        sx = y;
        sy = height - 1 - x;
      } else if (direction == -1) {
        sx = width - 1 - y;
        sy = x;
      } else {  // the rows in reverse order
        sx = x;
        sy = height - 1 - y;
      }
      std::memcpy(out + (static_cast<size_t>(y) * nw + x) * 3, pixels + (static_cast<size_t>(sy) * width + sx) * 3, 3);
    }
  return out;
}

// Turns samples, oldest first, into bars, newest first: bar k belongs to sample n - 1 - k, which
// DrawCursor uses to find its bar. Values are offsets in pixels from the average of the samples
// passed in, so the same sample can stand at another height in another window.
std::vector<CBarometerWnd::Bar> CBarometerWnd::Walk(const std::vector<const tagBaroSample*>& samples, int64_t end,
                                                    int timeIndex, int valueIndex, int mode, float factor) {
  std::vector<Bar> bars;
  if (samples.empty()) return bars;
  int64_t pressureSum = 0;
  double heightSum = 0;
  for (const tagBaroSample* s : samples) {
    pressureSum += s->pressure;
    heightSum += s->barometerHeight * factor;
  }
  const int n = static_cast<int>(samples.size());
  const int averagePressure = static_cast<int>(pressureSum / n);
  const float averageHeight = static_cast<float>(heightSum / n);
  const int spp = kSecondsPerPixel[timeIndex];
  // The feet scale divides by the whole factor, 3: a 50-pixel cell then
  // spans the labelled 3 x b feet.
  const int wholeFactor = std::max(1, static_cast<int>(factor));
  int x = kRight;
  int64_t newer = end;
  for (int i = n - 1; i >= 0; --i) {
    const tagBaroSample* s = samples[static_cast<size_t>(i)];
    // The distance in time to the next newer sample, or to the window's end for the newest one, in
    // whole seconds.
    const double gap = static_cast<double>(std::llabs(newer - s->time) / kSecond);
    // Rounded to the nearest pixel: at 30 s per pixel a gap of 44 s moves one column left and one
    // of 45 s moves two. A width of 0 puts two samples in the same column.
    const int w = static_cast<int>(gap / spp + 0.5);
    x -= w;
    // Both branches cut towards zero. At 10 Pa per pixel, 101325 Pa against an average of 101300
    // gives 25 / 10 = 2 pixels up, and 25 Pa below the average gives 2 down.
    const int v = mode == kModeHeight
                      ? static_cast<int>((s->barometerHeight * factor - averageHeight) / kMetresPerPixel[valueIndex] /
                                         wholeFactor)
                      : (s->pressure - averagePressure) / kPaPerPixel[valueIndex];
    bars.push_back(Bar{x, w, v});
    newer = s->time;
  }
  return bars;
}

// Labels a 50-pixel grid cell, moving to the next unit once the number would need four digits: 10
// s per pixel gives "500s", 30 gives 1500 s and so "25m", 1800 gives 1500 minutes and so "25h".
std::wstring CBarometerWnd::TimeCellLabel(int timeIndex) {
  const int g = 50 * kSecondsPerPixel[timeIndex];
  if (g < 1000) return platform::FormatW(L"%ds", g);
  if (g / 60 < 1000) return platform::FormatW(L"%dm", g / 60);
  return platform::FormatW(L"%dh", g / 3600);
}

// The value one 50-pixel cell spans. Just the coarsest pressure scale passes 10000 Pa: 50 x 500
// reads "25kpa". The finest height scale gives "5m", or "15ft" to match the whole factor of 3 in
// Walk.
std::wstring CBarometerWnd::ValueCellLabel(int mode, int valueIndex, bool feet) {
  if (mode == kModePressure) {
    const int b = 50 * kPaPerPixel[valueIndex];
    return b > 10000 ? platform::FormatW(L"%dkpa", b / 1000) : platform::FormatW(L"%dpa", b);
  }
  const int b = static_cast<int>(50 * kMetresPerPixel[valueIndex]);
  return feet ? platform::FormatW(L"%dft", 3 * b) : platform::FormatW(L"%dm", b);
}

// Stored settings are taken over when they lie in range and otherwise leave the members' defaults,
// because the two indexes go straight into the scale tables. The memory bitmap holds the part of
// the picture that Paint keeps between calls.
CBarometerWnd::CBarometerWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
  if (CControlCenter* cc = CControlCenter::Instance()) {
    int v = 0;
    if (cc->GetBarometerMode(v) && (v == kModePressure || v == kModeHeight)) m_nMode = v;
    if (cc->GetBarometerTimeScale(v) && v >= 0 && v < kScales) m_nTimeIndex = v;
    if (cc->GetBarometerHeightScale(v) && v >= 0 && v < kScales) m_nValueIndex = v;
    enUnitHeight unit{};
    m_bFeet = cc->GetUnitHeight(unit) && static_cast<int>(unit) == 1;
  }
  m_fFactor = m_bFeet ? kFeetFactor : 1.0f;
  HDC screen = GetDC(nullptr);
  m_hMemDC = CreateCompatibleDC(screen);
  m_hMemBmp = CreateCompatibleBitmap(screen, 240, 320);
  // The DC's first bitmap is kept so that the destructor can select it back before deleting ours.
  m_hOldBmp = SelectObject(m_hMemDC, m_hMemBmp);
  ReleaseDC(nullptr, screen);
  if (CBaroService* service = CBaroService::Instance()) m_bRecording = service->IsRecording();
}

// Mode and scales are stored here rather than at each change. The title bar and the two bitmaps
// are released only if Create got as far as making them.
CBarometerWnd::~CBarometerWnd() {
  SelectObject(m_hMemDC, m_hOldBmp);
  DeleteObject(m_hMemBmp);
  DeleteDC(m_hMemDC);
  if (m_pTitleBar) {
    DeleteControl(m_pTitleBar->GetWidgetID());
    delete m_pTitleBar;
    ReleaseTitleBarBmp();
  }
  if (CControlCenter* cc = CControlCenter::Instance()) {
    cc->SetBarometerMode(m_nMode);
    cc->SetBarometerTimeScale(m_nTimeIndex);
    cc->SetBarometerHeightScale(m_nValueIndex);
    cc->SaveConfig();
  }
  if (m_bCreated) {
    CReskeeper* keeper = CReskeeper::Instance();
    keeper->ReleaseBmp(kPanelBmp);
    keeper->ReleaseBmp(kBackgroundBmp);
  }
}

// Leaves before anything is requested when there is no service, so m_bCreated stays 0 and the
// destructor releases no bitmaps.
int CBarometerWnd::Create(CWidget* owner, const RECT& rect) {
  CBaroService* service = CBaroService::Instance();
  if (!service) return 0;
  CBaseWnd::Create(owner, rect);
  m_pTitleBar = new CMultiText();
  CreateTitleBar(this, m_pTitleBar, kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar);
  CReskeeper* keeper = CReskeeper::Instance();
  m_hPanel = keeper->RequestBmp(kPanelBmp);
  SetBackBMP(keeper->RequestBmp(kBackgroundBmp), nullptr);
  m_bCreated = 1;
  m_tEnd = CTime64::GetLocalTime64();
  LoadSamples();
  // The newest sample; with no samples this is -1, which the cursor drawing rejects.
  m_nCursor = static_cast<int>(m_samples.size()) - 1;
  service->GetLastSample(m_latest);
  return 1;
}

// Fills m_samples for the window that ends at m_tEnd, 6000 s long at 30 s per pixel. The vector
// holds pointers to samples and the screen does not free them. Without a service it stays empty.
void CBarometerWnd::LoadSamples() {
  m_samples.clear();
  CBaroService* service = CBaroService::Instance();
  if (!service) return;
  const int spp = SecondsPerPixel();
  service->GetSamples(m_tEnd - static_cast<int64_t>(kColumns) * spp * kSecond, m_tEnd, spp, m_samples);
}

// Moves the window but does not ask for a redraw: callers place m_nCursor for the new samples and
// set m_bFullRedraw.
void CBarometerWnd::Reload(int64_t end) {
  m_tEnd = end;
  LoadSamples();
}

// With stamp set, the copy carries the current time instead of the sample's own, and DrawStatus
// shows that as the clock.
void CBarometerWnd::RefreshLatest(bool stamp) {
  CBaroService* service = CBaroService::Instance();
  if (!service) return;
  service->GetLastSample(m_latest);
  if (stamp) m_latest.time = CTime64::GetLocalTime64();
}

// Each move while the key is held is one sample longer than the last, 1, 2, 3 and so on up to 8,
// until the key-up resets the step. When the step would pass the oldest sample, the window goes
// back by its full length and the cursor lands on the newest sample there.
void CBarometerWnd::MoveCursorLeft() {
  if (m_nCursor - m_nStep >= 0) {
    m_nCursor -= m_nStep;
    Invalidate(1);
    m_nStep = std::min(m_nStep + 1, kMaxStep);
    return;
  }
  Reload(m_tEnd - static_cast<int64_t>(kColumns) * SecondsPerPixel() * kSecond);
  m_nCursor = m_samples.empty() ? 0 : static_cast<int>(m_samples.size()) - 1;
  m_bFullRedraw = 1;
  m_nStep = 1;
  Invalidate(1);
}

void CBarometerWnd::MoveCursorRight() {
  const int count = static_cast<int>(m_samples.size());
  if (m_nCursor + m_nStep < count) {
    m_nCursor += m_nStep;
    Invalidate(1);
    m_nStep = std::min(m_nStep + 1, kMaxStep);
    return;
  }
  const int spp = SecondsPerPixel();
  const int64_t next = m_tEnd + static_cast<int64_t>(kColumns) * spp * kSecond;
  const int64_t now = CTime64::GetLocalTime64();
  // A full window further on still ends in the past, so the cursor goes on from its oldest sample.
  if (next < now) {
    Reload(next);
    m_nCursor = 0;
  } else {
    const int64_t old = m_tEnd;
    Reload(now);
    // The new window ends now and overlaps the old one, so the cursor goes back to about where the
    // old window ended, counting one sample per column. If that was 1500 s ago at 30 s per pixel,
    // back is 50, and with 200 samples the cursor is 149. The lower limit of 0 also covers an
    // empty window.
    const int back = static_cast<int>((now - old) / kSecond / spp);
    m_nCursor = std::max(0, static_cast<int>(m_samples.size()) - 1 - back);
  }
  m_bFullRedraw = 1;
  m_nStep = 1;
  Invalidate(1);
}

// Changes the scale around the cursor's sample, or around the middle of the window when the cursor
// is on none. Nothing happens at either end of the table.
void CBarometerWnd::ChangeTimeScale(bool finer) {
  const int next = m_nTimeIndex + (finer ? -1 : 1);
  if (next < 0 || next >= kScales) return;
  const int oldSpp = SecondsPerPixel();
  const bool valid = m_nCursor >= 0 && m_nCursor < static_cast<int>(m_samples.size());
  // The time is copied before Reload replaces the samples, and the fallback uses the old scale, as
  // it describes the window still on show.
  const int64_t centre = valid ? m_samples[static_cast<size_t>(m_nCursor)]->time
                               : m_tEnd - static_cast<int64_t>(kColumns / 2) * oldSpp * kSecond;
  m_nTimeIndex = next;
  const int spp = SecondsPerPixel();
  const int64_t end = centre + static_cast<int64_t>(kColumns / 2) * spp * kSecond;
  const int64_t now = CTime64::GetLocalTime64();
  // The window may not end in the future. At 60 s per pixel half a window is 6000 s: a sample 7200
  // s old fits in the middle, while one 3600 s old would end the window 2400 s ahead, so it ends
  // now and the cursor goes 60 columns back.
  if (end < now) {
    Reload(end);
    m_nCursor = static_cast<int>(m_samples.size()) / 2;
  } else {
    Reload(now);
    const int back = static_cast<int>((now - centre) / kSecond / spp);
    m_nCursor = std::max(0, static_cast<int>(m_samples.size()) - 1 - back);
  }
  m_bFullRedraw = 1;
  Invalidate(1);
}

// Left and right move the cursor on key-down, so holding the key repeats the move; in scale mode
// they act on key-up instead, one scale per press.
int CBarometerWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT) && !m_bScaleMode) {
    if (m_bRecording) RefreshLatest(true);
    m_bCursor = 1;
    // Starts the hiding count in OnTick afresh, so the cursor stays while it is being moved.
    m_nHide = 0;
    if (wParam == VK_LEFT)
      MoveCursorLeft();
    else
      MoveCursorRight();
    return 1;
  }
  if (message == WM_KEYUP) {
    m_nStep = 1;
    switch (wParam) {
      case VK_RETURN:
        // Outside scale mode the key is not used here and goes on to the base class.
        if (!m_bScaleMode) break;
        m_bScaleMode = 0;
        Invalidate(1);
        return 1;
      case VK_LEFT:
      case VK_RIGHT:
        if (m_bScaleMode) ChangeTimeScale(wParam == VK_LEFT);
        return 1;
      case VK_UP:
      case VK_DOWN:
        // The first press just shows the sliders; later ones change the value scale. The samples
        // do not depend on that scale, so a redraw is enough and nothing is reloaded.
        if (!m_bScaleMode) {
          m_bScaleMode = 1;
        } else {
          const int next = m_nValueIndex + (wParam == VK_UP ? 1 : -1);
          if (next >= 0 && next < kScales) m_nValueIndex = next;
          m_bFullRedraw = 1;
        }
        Invalidate(1);
        return 1;
      case VK_F1:
      case VK_F2:
        ChangeTimeScale(wParam == VK_F2);
        return 1;
      default:
        break;
    }
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CBarometerWnd::OnNotify(TNotifyMessage* msg) {
  // The tick's id is accepted in either parameter.
  if (msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) {
    OnTick();
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}

// Does nothing while recording is off, so the cursor then stays on show. While recording, the
// count rises to 16 and the tick after that hides the cursor.
void CBarometerWnd::OnTick() {
  if (!m_bRecording) return;
  RefreshLatest(false);
  if (m_nHide >= kHideTicks) {
    if (m_bCursor) {
      m_bCursor = 0;
      Invalidate(1);
    }
  } else {
    ++m_nHide;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Further ticks within the same second do not repaint for the clock.
  if (now.wSecond != m_nShownSecond) {
    m_nShownSecond = now.wSecond;
    m_latest.time = CTime64::GetLocalTime64();
    Invalidate(1);
  }
}

// The first entry depends on the recording state, so the menu offers either start or stop.
std::vector<int> CBarometerWnd::MenuCommands() const {
  return {m_bRecording ? kCmdStop : kCmdStart, kModePressure, kModeHeight, kCmdCalibrate, kCmdClear};
}

int CBarometerWnd::CreateMenu() {
  std::vector<MenuItem> items;
  for (int id : MenuCommands()) items.push_back(MenuItem{nullptr, PackText(id), id, 0});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CBarometerWnd::OnMenuCommand(unsigned int command) {
  CBaroService* service = CBaroService::Instance();
  switch (static_cast<int>(command)) {
    case kModePressure:
    case kModeHeight:
      if (static_cast<int>(command) == m_nMode) return;
      // Each sample carries both pressure and height, so changing the mode needs a redraw but no
      // reload.
      m_nMode = static_cast<int>(command);
      m_bFullRedraw = 1;
      Invalidate(1);
      return;
    case kCmdCalibrate:
      SwitchToWnd(kCalibWnd, true);
      return;
    case kCmdStart:
    case kCmdStop:
      m_bRecording = command == kCmdStart;
      if (service) service->SetRecording(m_bRecording);
      return;
    case kCmdClear:
      if (outdoorscreens::ShowBox(kTitle, kAskClear, MB_BUTTON_OK | MB_BUTTON_CANCEL) != MB_BUTTON_OK) return;
      if (service) service->RequestClear();
      m_bFullRedraw = 1;
      // Drops the pointers held here as well, so the graph goes blank with the next paint. The
      // cursor index may now be past the end, which the drawing code checks.
      m_samples.clear();
      Invalidate(1);
      return;
    default:
      return;
  }
}

// Splits the 64-bit time into the two halves of a FILETIME. The time is already local, so no zone
// is applied. With seconds the result is the clock alone; without, month and day come first,
// "05:03" for 3 May.
std::wstring CBarometerWnd::StampText(int64_t time, bool seconds) const {
  SYSTEMTIME st{};
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(time) >> 32);
  FileTimeToSystemTime(&ft, &st);
  std::wstring clock;
  if (CUnitFormat* format = CUnitFormat::Instance())
    format->FormatTimeOfDay(st.wHour, st.wMinute, clock, seconds ? st.wSecond : -1);
  if (seconds) return clock;
  return platform::FormatW(L"%02d:%02d %s", st.wMonth, st.wDay, clock.c_str());
}

// The cells are 50 pixels each way, the size the two axis labels are worked out for.
void CBarometerWnd::DrawGrid(HDC hdc) {
  for (int y = kTop; y <= kBottom; y += 50) Line(hdc, kLeft, y, kRight, y, kGrey);
  for (int x = kLeft; x <= kRight; x += 50) Line(hdc, x, kTop, x, kBottom, kGrey);
}

// A bar runs from the bottom edge up to the average line, raised or lowered by its value.
void CBarometerWnd::DrawBars(HDC hdc) {
  for (const Bar& b : Walk(m_samples, m_tEnd, m_nTimeIndex, m_nValueIndex, m_nMode, m_fFactor)) {
    Line(hdc, b.x, kBottom, b.x, kAxis - b.v, kBarGreen);
    // At the finer scales a gap of two or three columns is filled by widening the bar, so slightly
    // uneven sampling leaves no stripes. Longer gaps stay open and show that samples are missing.
    if ((b.width == 2 && m_nTimeIndex <= 2) || (b.width == 3 && m_nTimeIndex == 0))
      Line(hdc, b.x + 1, kBottom, b.x + 1, kAxis - b.v, kBarGreen);
    if (b.width == 3 && m_nTimeIndex == 0) Line(hdc, b.x + 2, kBottom, b.x + 2, kAxis - b.v, kBarGreen);
  }
}

void CBarometerWnd::DrawDoubleArrow(HDC hdc, int a, int b, int c, int d) {
  const POINT left[3] = {{a, b}, {a + 4, b - 4}, {a + 4, b + 4}};
  const POINT right[3] = {{c, d}, {c - 4, d - 4}, {c - 4, d + 4}};
  Polygon(hdc, left, 3);
  Polygon(hdc, right, 3);
  MoveToEx(hdc, a + 4, b, nullptr);
  LineTo(hdc, c - 4, d);
}

void CBarometerWnd::DrawTimeAxisLabel(HDC hdc) {
  // 50 pixels long, exactly one grid cell.
  DrawDoubleArrow(hdc, 20, 285, 70, 285);
  Text(hdc, TimeCellLabel(m_nTimeIndex), RECT{20, 265, 70, 285}, 14, RGB(0, 0, 0), 12);
}

// Draws nothing when there is no main frame or no work surface to draw on.
void CBarometerWnd::DrawValueAxisLabel(HDC hdc) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  HDC work = frame ? frame->GetMemDC() : nullptr;
  if (!work) return;
  constexpr int kW = 52, kH = 24;
  // The label is drawn level on the work surface, then turned upright.
  Fill(work, RECT{0, 0, kW, kH}, RGB(255, 255, 255));
  DrawDoubleArrow(work, 0, 20, 50, 20);
  Text(work, ValueCellLabel(m_nMode, m_nValueIndex, m_bFeet), RECT{0, 0, 50, 20}, 14, RGB(0, 0, 0), 12);
  // Top-down, so row 0 of the bits is the top row, as RotateRgb24 expects.
  BITMAPINFO bmi = TopDownDibInfo(kW, kH, 24);
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP level = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!level || !bits) {
    if (level) DeleteObject(level);
    DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, level);
  BitBlt(mem, 0, 0, kW, kH, work, 0, 0, SRCCOPY);
  // 24-bit DIB rows are padded to four bytes; the turn takes packed rows.
  const int stride = (kW * 3 + 3) & ~3;
  // At 52 pixels a row is 156 bytes, already a multiple of four, so padding and this copy matter
  // once the width changes.
  std::vector<uint8_t> packed(static_cast<size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    std::memcpy(&packed[static_cast<size_t>(y) * kW * 3], static_cast<uint8_t*>(bits) + y * stride, kW * 3);
  std::unique_ptr<uint8_t[]> turned(RotateRgb24(packed.data(), 1, kW, kH));
  SelectObject(mem, old);
  DeleteObject(level);
  if (turned) {
    bmi.bmiHeader.biWidth = kH;
    // Width and height change places, and the negative height keeps the rows top-down.
    bmi.bmiHeader.biHeight = -kW;
    void* upBits = nullptr;
    HBITMAP upright = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &upBits, nullptr, 0);
    if (upright && upBits) {
      const int upStride = (kH * 3 + 3) & ~3;
      for (int y = 0; y < kW; ++y)
        std::memcpy(static_cast<uint8_t*>(upBits) + y * upStride, &turned[static_cast<size_t>(y) * kH * 3], kH * 3);
      old = SelectObject(mem, upright);
      // White is left out, so the graph shows through around the arrow and the text.
      TransparentBlt(hdc, 21, 90, kH, kW, mem, 0, 0, kH, kW, RGB(255, 255, 255));
      SelectObject(mem, old);
    }
    if (upright) DeleteObject(upright);
  }
  DeleteDC(mem);
}

void CBarometerWnd::DrawCursor(HDC hdc) {
  if (m_nCursor < 0 || m_nCursor >= static_cast<int>(m_samples.size())) return;
  const std::vector<Bar> bars = Walk(m_samples, m_tEnd, m_nTimeIndex, m_nValueIndex, m_nMode, m_fFactor);
  // Walk lists the newest first: with 200 samples, cursor 199 is bar 0.
  const Bar& b = bars[static_cast<size_t>(static_cast<int>(m_samples.size()) - 1 - m_nCursor)];
  // Many gaps rounded up can push the oldest bars past the left edge of the screen.
  if (b.x < 0) return;
  Line(hdc, b.x, kBottom, b.x, kTop, kRed);
  Line(hdc, 0, kAxis - b.v, 240, kAxis - b.v, kRed);
}

void CBarometerWnd::DrawCursorInfo(HDC hdc) {
  if (m_nCursor < 0 || m_nCursor >= static_cast<int>(m_samples.size())) return;
  const tagBaroSample& s = *m_samples[static_cast<size_t>(m_nCursor)];
  // Right of the scale's label, wide enough for "1013.2 hpa" beside a
  // height in feet.
  DimBox(hdc, 40, 90, 196, 42, 150);
  const COLORREF white = RGB(255, 255, 255);
  Text(hdc, StampText(s.time, true), RECT{136, 115, 234, 130}, 14, white, 12);
  // Pressure is kept in Pa: 101320 shows as "1013.2 hpa".
  Text(hdc, platform::FormatW(L"%.1f hpa", s.pressure * 0.01), RECT{42, 90, 136, 115}, 16, white, 12);
  const std::wstring height = m_fFactor > 1 ? platform::FormatW(L"%0.1f ft", s.barometerHeight * m_fFactor)
                                            : platform::FormatW(L"%0.1f m", s.barometerHeight);
  Text(hdc, height, RECT{136, 90, 234, 115}, 16, white, 12);
}

void CBarometerWnd::DrawStatus(HDC hdc) {
  const COLORREF black = RGB(0, 0, 0);
  // The same start as LoadSamples uses, so the two stamps describe the window that was loaded.
  const int64_t start = m_tEnd - static_cast<int64_t>(kColumns) * SecondsPerPixel() * kSecond;
  Text(hdc, StampText(start, false), RECT{2, 292, 120, 320}, 14, black, 1);
  Text(hdc, StampText(m_tEnd, false), RECT{120, 292, 238, 320}, 14, black, 16);
  Text(hdc, StampText(m_latest.time, true), RECT{140, 60, 230, 80}, 15, black, 48);
  Text(hdc, platform::FormatW(L"%.1f hpa", m_latest.pressure * 0.01), RECT{5, 30, 120, 70}, 21, black, 12);
  const std::wstring height = m_fFactor > 1 ? platform::FormatW(L"%0.1f ft", m_latest.barometerHeight * m_fFactor)
                                            : platform::FormatW(L"%0.1f m", m_latest.barometerHeight);
  Text(hdc, height, RECT{120, 30, 235, 70}, 21, black, 12);
}

void CBarometerWnd::DrawScaleSliders(HDC hdc) {
  Fill(hdc, RECT{20, 290, 220, 300}, kBlue);
  // Each scale is 27 pixels: at index 7 the bar ends at 209 and the knob at 219, just inside the
  // track's end at 220.
  Fill(hdc, RECT{20, 290, 20 + 27 * m_nTimeIndex, 300}, kYellow);
  Fill(hdc, RECT{20 + 27 * m_nTimeIndex, 280, 30 + 27 * m_nTimeIndex, 310}, kYellow);
  const int y = kBottom - 27 * m_nValueIndex;
  Fill(hdc, RECT{10, 90, 20, 290}, kBlue);
  Fill(hdc, RECT{10, y, 20, 290}, kYellow);
  Fill(hdc, RECT{0, y - 10, 30, y}, kYellow);
}

// Background, bars, panel and grid are kept in the memory bitmap and redrawn only when
// m_bFullRedraw is set; whatever changes the samples, the mode or a scale must set it. Labels,
// cursor, status and sliders are drawn over the copy on each paint, so moving the cursor or the
// clock does not rebuild the graph.
int CBarometerWnd::Paint(HDC hdc) {
  if (m_bFullRedraw) {
    DrawBackGround(m_hMemDC);
    if (!m_samples.empty()) DrawBars(m_hMemDC);
    if (m_hPanel) SafeAlphaBlend(m_hPanel, m_hMemDC, 5, 30, 230, 55, 0x88);
    DrawGrid(m_hMemDC);
    m_bFullRedraw = 0;
  }
  BitBlt(hdc, 0, 0, 240, 320, m_hMemDC, 0, 0, SRCCOPY);
  DrawTimeAxisLabel(hdc);
  DrawValueAxisLabel(hdc);
  if (m_bCursor) {
    DrawCursor(hdc);
    DrawCursorInfo(hdc);
  }
  DrawStatus(hdc);
  if (m_bScaleMode) DrawScaleSliders(hdc);
  PaintControl(hdc);
  return 1;
}

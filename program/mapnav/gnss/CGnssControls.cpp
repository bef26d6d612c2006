/*
 * CGnssControls.cpp — see CGnssControls.h.
 */
#include "CGnssControls.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "GuiDraw.h"
#include "ImageRotate.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "platform/Format.h"

namespace {

constexpr double kRadPerDegree = 3.14159265358979323846 / 180.0;
// Both bitmap tables are indexed through SystemIndex(), so their order has to follow the values of
// the satellite systems. The same ids are used to request and to release the pictures.
constexpr int kBarBmps[4] = {123, 122, 663, 664};
constexpr int kIconBmps[4] = {121, 120, 661, 662};
constexpr int kSkyBmp = 1500;
constexpr int kSkyX = 80, kSkyY = 96, kSkySize = 120;
// Rows of the bar chart: bar bottoms and label bands.
constexpr int kRow1Bottom = 260, kRow2Bottom = 304, kLabel1Bottom = 275, kRow2Label = 305,
              kRow2MarkOffset = 44;
constexpr int kBarLeft = 15;
// Free columns between two bars, so that bars of one height read apart.
constexpr int kBarGap = 3;
// The satellite numbers on the sky discs.
constexpr int kDiscNumberSize = 11;
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The sky dial's radius: the picture's disc, one pixel inside its square.
constexpr int kDialRadius = kSkySize / 2 - 1;

// A null handle or a failed query leaves the size at 0 x 0, which callers have to tolerate. A
// bitmap stored top-down may report a negative height, so the sign is dropped.
void BitmapSize(HBITMAP bmp, int& w, int& h) {
  BITMAP info{};
  w = h = 0;
  if (bmp && GetObject(bmp, sizeof info, &info)) {
    w = info.bmWidth;
    h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  }
}

// A system outside 0 to 3 falls back to entry 0, which keeps the four-entry bitmap arrays from
// being read out of bounds.
int SystemIndex(int system) { return system >= 0 && system < 4 ? system : 0; }

bool ReceiverOff() { return !CGpsDataHub::Instance()->IsGpsOn(); }

}  // namespace

namespace gnssstatus {

// Modes without a case of their own count GPS alone, and that includes kModeOff. Callers therefore
// deal with the off mode before they ask.
int UsedCount(const GPSInfo& fix, int mode) {
  switch (mode) {
    case kModeGpsBeidou:
      return fix.gps.usedCount + fix.beidou.usedCount;
    case kModeGpsGlonass:
      return fix.gps.usedCount + fix.glonass.usedCount;
    case kModeBeidou:
      return fix.beidou.usedCount;
    default:
      return fix.gps.usedCount;
  }
}

int InViewCount(const GPSInfo& fix, int mode) {
  switch (mode) {
    case kModeGpsBeidou:
      return fix.gps.inViewCount + fix.beidou.inViewCount;
    case kModeGpsGlonass:
      return fix.gps.inViewCount + fix.glonass.inViewCount;
    case kModeBeidou:
      return fix.beidou.inViewCount;
    default:
      return fix.gps.inViewCount;
  }
}

// Yields an empty string when the resource keeper is absent or has no text for the id, so the
// result can go straight into a format call.
std::wstring PackText(int id) {
  wchar_t buffer[64] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring();
}

// Zero marks an empty slot in the used list, so PRN 0 is refused at once. The slots are single
// bytes, hence a PRN above 255 can never match.
bool IsUsed(const GPSSatGroup& group, int prn) {
  if (prn == 0) return false;
  for (unsigned char used : group.usedPrn)
    if (used != 0 && used == prn) return true;
  return false;
}

}  // namespace gnssstatus

using namespace gnssstatus;

/* ---- Signal bars ---------------------------------------------------------------- */

CGnssSignalBars::CGnssSignalBars() {
  SetStorFocus(0);
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int i = 0; i < 4; ++i) m_bars[i] = keeper->RequestBmp(kBarBmps[i]);
}

// Only pictures that were really obtained are given back, one release for each successful request
// of the constructor.
CGnssSignalBars::~CGnssSignalBars() {
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int i = 0; i < 4; ++i)
      if (m_bars[i]) keeper->ReleaseBmp(kBarBmps[i]);
}

// Up to 24 satellites use a fixed 12 columns. Beyond that the count is halved and rounded up so
// that two rows still hold them: 24 gives 12, 25 gives 13, 30 gives 15.
int CGnssSignalBars::BarsPerRow(int count) { return count < 25 ? 12 : count / 2 + count % 2; }

int CGnssSignalBars::BarHeight(int snr) {
  // In floating point: a hostile SNR must not overflow the product.
  const double h = snr * 24.0 * 0.025;
  // Each SNR unit is worth 0.6 pixel, so 30 gives 18 and 50 reaches the limit of 30. A reading of
  // 0 or 1 still shows one pixel. The clamp comes before the cast, so the value always fits an
  // int.
  return h < 1 ? 1 : h > 30 ? 30 : static_cast<int>(h);
}

// GPS numbers above 32 are moved up by 87, which turns 33 into 120, the PRN range of the
// augmentation satellites. Other systems keep their number, and 5 is written as 05.
std::wstring CGnssSignalBars::Label(int prn, int system) {
  const int shown = prn > 32 && system == kSysGps ? prn + 87 : prn;
  return platform::FormatW(L"%02d", shown);
}

// Keeps the satellites that are both in view and listed as used, group after group, which fixes
// the order of the bars from left to right. The list starts empty at each call, so repeated
// painting does not accumulate entries.
int CGnssSignalBars::Rebuild(const GPSInfo& fix) {
  m_nCount = 0;
  auto add = [this](const GPSSatGroup& group, int system) {
    for (const GPSSatInfo& s : group.sats) {
      // The limit is tested before the write, so satellites beyond kMaxSats are dropped instead of
      // running past the array.
      if (s.prn == 0 || !IsUsed(group, s.prn) || m_nCount >= kMaxSats) continue;
      m_sats[m_nCount++] = Sat{s.prn, s.elevation, s.azimuth, s.snr, system};
    }
  };
  if (m_nMode != kModeBeidou) add(fix.gps, kSysGps);
  if (m_nMode == kModeGpsBeidou || m_nMode == kModeBeidou) add(fix.beidou, kSysBeidou);
  if (m_nMode == kModeGpsGlonass) add(fix.glonass, kSysGlonass);
  return m_nCount;
}

int CGnssSignalBars::Paint(HDC hdc) {
  if (m_nMode == kModeOff || ReceiverOff()) return 1;
  const GPSInfo fix = CGpsDataHub::Instance()->GetFix();
  const int count = UsedCount(fix, m_nMode);
  if (count <= 0) return 1;
  const int n = BarsPerRow(count);
  CScreenGlobalInfo* screen = CScreenGlobalInfo::Instance();
  // The column width stays fractional so that rounding does not add up along the row. With 220
  // pixels and 12 columns it is 18.33, and the columns start at 15, 33 and 51.
  const double w = static_cast<double>(screen ? screen->ClientToScreenX(220) : 220) / n;
  RECT rc;
  GetRect(rc);
  int barWidth = 0, unused = 0;
  BitmapSize(m_bars[0], barWidth, unused);
  // The bar gives up kBarGap pixels of its column, but never falls below one pixel, even when the
  // bitmap is missing or the columns are very narrow.
  barWidth = std::max(1, std::min(barWidth, static_cast<int>(w) - kBarGap));
  FT_SetFontSize(10, 10);
  FT_SetTextColor(kWhite);
  Rebuild(fix);
  // The used counts lay the chart out; only the entries filled are drawn
  // (a used PRN not in view has none).
  const int drawn = std::min(count, m_nCount);
  // Here i walks the entries while j counts the bars drawn, so a skipped entry leaves no empty
  // column.
  for (int i = 0, j = 0; i < drawn; ++i) {
    const Sat& s = m_sats[i];
    if (s.prn == 0) continue;
    const int h = BarHeight(s.snr);
    const bool row1 = j < n;
    // The second row starts again at the left edge: with 12 columns, bar 12 has the same x as bar
    // 0.
    const int x = static_cast<int>((row1 ? j : j - n) * w) + kBarLeft;
    const int xEnd = static_cast<int>(x + w);
    const int y = (row1 ? kRow1Bottom : kRow2Bottom) - h;
    // The bar in the middle of its column, over its number.
    SafeAlphaBlend(m_bars[SystemIndex(s.system)], hdc, x + (xEnd - x - barWidth) / 2, y, barWidth, h, 0x88);
    const std::wstring label = Label(s.prn, s.system);
    const RECT labelRect =
        row1 ? RECT{x, kRow1Bottom, xEnd, kLabel1Bottom} : RECT{x, kRow2Label, xEnd, rc.bottom};
    FT_SetTextColor(gnssstatus::kLabelInk);
    FT_DrawText(hdc, label.c_str(), -1, labelRect, 76);
    FT_PrevTextColor();
    const RECT markRect =
        row1 ? RECT{x, rc.top, xEnd, kLabel1Bottom} : RECT{x, rc.top + kRow2MarkOffset, xEnd, rc.bottom};
    // Quality 2 is the differential fix and mode 4 the simulated one, matching the states of the
    // status line. Both belong to the fix as a whole, so every bar drawn gets the same mark.
    if (fix.fixQuality == 2) FT_DrawText(hdc, L"D ", -1, markRect, 12);
    if (fix.fixMode == 4) FT_DrawText(hdc, L"SI ", -1, markRect, 12);
    ++j;
  }
  FT_PrevTextColor();
  FT_PrevFontSize();
  return 1;
}

/* ---- Sky plot ------------------------------------------------------------------- */

CGnssSkyPlot::CGnssSkyPlot() {
  SetStorFocus(0);
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    for (int i = 0; i < 4; ++i) m_icons[i] = keeper->RequestBmp(kIconBmps[i]);
    m_hBackground = keeper->RequestBmp(kSkyBmp);
  }
}

CGnssSkyPlot::~CGnssSkyPlot() {
  CReskeeper* keeper = CReskeeper::Instance();
  if (!keeper) return;
  for (int i = 0; i < 4; ++i)
    if (m_icons[i]) keeper->ReleaseBmp(kIconBmps[i]);
  if (m_hBackground) keeper->ReleaseBmp(kSkyBmp);
}

// Projects the sky onto the dial: the zenith falls on the centre, the horizon on the rim, and
// azimuth runs clockwise from the top. In a 120 pixel square at the origin the radius is 55, so
// elevation 60 and azimuth 90 with heading 0 give r = 27 and the point (87, 60).
POINT CGnssSkyPlot::Position(const RECT& rect, double elevation, double azimuth, double heading) {
  const int r0 = (rect.bottom - rect.top - 10) / 2;
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const double d = (azimuth - heading) * kRadPerDegree;
  // Angles beyond any finite turn (a damaged sentence) put the satellite
  // on the centre rather than at an undefined pixel.
  const double c = std::cos(elevation * kRadPerDegree), sd = std::sin(d), cd = std::cos(d);
  if (!std::isfinite(c) || !std::isfinite(sd) || !std::isfinite(cd)) return POINT{cx, cy};
  const int r = static_cast<int>(r0 * c);
  return POINT{static_cast<int>(cx + r * sd), static_cast<int>(cy - r * cd)};
}

void CGnssSkyPlot::PaintBackground(HDC hdc, const GPSInfo& fix) {
  // This condition must stay the same as the one choosing the heading in Paint(). Otherwise the
  // dial and the satellites on it would be turned differently.
  if (m_bCourseUp && fix.fixMode != 1) {
    BlendRotatedBitmap(hdc, m_hBackground, kSkyX, kSkyY, (360 - fix.course) * kRadPerDegree);
    return;
  }
  SafeAlphaBlend(m_hBackground, hdc, kSkyX, kSkyY, kSkySize, kSkySize, 0x11);
}

namespace {

// Tests the middle of the pixel, hence the added 0.5. The centre is (140, 156) and the radius 59,
// so in row 156 the pixel at x = 198 is inside and the one at 199 is outside.
bool InDial(LONG x, LONG y) {
  const double cx = kSkyX + kSkySize / 2.0, cy = kSkyY + kSkySize / 2.0, px = x + 0.5, py = y + 0.5;
  return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= kDialRadius * kDialRadius;
}

}  // namespace

// Draws the discs only and appends their numbers to the list, which the caller paints after the
// last group.
void CGnssSkyPlot::PlotGroup(HDC hdc, const GPSSatGroup& group, int system, double heading,
                             std::vector<DiscNumber>& numbers) {
  RECT rc;
  GetRect(rc);
  HBITMAP icon = m_icons[SystemIndex(system)];
  // Every icon starts where the GPS icon, centred on the place, starts; a
  // smaller one keeps its own size there.
  int gw = 0, gh = 0, iw = 0, ih = 0;
  BitmapSize(m_icons[0], gw, gh);
  BitmapSize(icon, iw, ih);
  for (const GPSSatInfo& s : group.sats) {
    if (s.prn == 0 || !IsUsed(group, s.prn)) continue;
    const POINT p = Position(rc, s.elevation, s.azimuth, heading);
    // The corner comes from the GPS icon and the extent from the icon itself. With a GPS icon 20
    // wide, another 16 wide and p.x = 100, the box runs from 90 to 106.
    const RECT box{p.x - gw / 2, p.y - gh / 2, p.x - gw / 2 + iw, p.y - gh / 2 + ih};
    // The icon is a disc on a square: what it draws outside its disc, or
    // outside the dial (a satellite near the horizon), is put back.
    std::vector<std::pair<POINT, COLORREF>> kept;
    const double discX = box.left + iw / 2.0, discY = box.top + ih / 2.0, discR = std::min(iw, ih) / 2.0;
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const bool inDisc = (px - discX) * (px - discX) + (py - discY) * (py - discY) <= discR * discR;
        // The pixels have to be read before the icon is blended, as they are the only copy of what
        // lies beneath it.
        if (!inDisc || !InDial(x, y)) kept.push_back({POINT{x, y}, GetPixel(hdc, x, y)});
      }
    SafeAlphaBlend(icon, hdc, box.left, box.top, gw, gh, 0x11);
    for (const auto& [at, colour] : kept) SetPixel(hdc, at.x, at.y, colour);
    // The number is centred on the disc as drawn, not on the computed place, because a smaller
    // icon sits off that place.
    numbers.push_back({POINT{static_cast<LONG>(discX), static_cast<LONG>(discY)},
                       CGnssSignalBars::Label(s.prn, system)});
  }
}

void CGnssSkyPlot::PaintNumbers(HDC hdc, const std::vector<DiscNumber>& numbers) {
  FT_SetFontSize(kDiscNumberSize, kDiscNumberSize);
  const double cx = kSkyX + kSkySize / 2.0, cy = kSkyY + kSkySize / 2.0;
  for (const DiscNumber& n : numbers) {
    RECT size;
    FT_GetTextRect(n.text.c_str(), size);
    const LONG w = size.right - size.left, h = size.bottom - size.top;
    // The box leaves a margin of one pixel around the text. Right and bottom are exclusive, which
    // is why they add 2 where left and top subtract 1.
    auto boxAt = [w, h](LONG x, LONG y) { return RECT{x - w / 2 - 1, y - h / 2 - 1, x + w / 2 + 2, y + h / 2 + 2}; };
    // Testing the four corner pixels is enough: the dial is convex, so a box whose corners lie
    // inside lies inside entirely.
    auto inside = [](const RECT& b) {
      return InDial(b.left, b.top) && InDial(b.right - 1, b.top) && InDial(b.left, b.bottom - 1) &&
             InDial(b.right - 1, b.bottom - 1);
    };
    // A satellite near the horizon, its disc cut by the dial's edge: its
    // number moves in towards the middle until it is whole on the dial.
    POINT at = n.centre;
    const double dx = cx - at.x, dy = cy - at.y, d = std::hypot(dx, dy);
    // Each step is worked out from the original centre, so rounding errors do not build up. A
    // number already at the middle has d = 0 and no direction to move, and the test on d also
    // prevents a division by zero. The step limit ends the loop for text too large to fit.
    for (int step = 1; step <= kSkySize / 2 && d > 0 && !inside(boxAt(at.x, at.y)); ++step)
      at = POINT{static_cast<LONG>(std::lround(n.centre.x + dx * step / d)),
                 static_cast<LONG>(std::lround(n.centre.y + dy * step / d))};
    const RECT box = boxAt(at.x, at.y);
    // Whatever still falls outside the dial is put back.
    std::vector<std::pair<POINT, COLORREF>> kept;
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x)
        if (!InDial(x, y)) kept.push_back({POINT{x, y}, GetPixel(hdc, x, y)});
    FT_DrawText(hdc, n.text.c_str(), -1, box, 0x40);
    for (const auto& [pixel, colour] : kept) SetPixel(hdc, pixel.x, pixel.y, colour);
  }
  FT_PrevFontSize();
}

int CGnssSkyPlot::Paint(HDC hdc) {
  if (m_nMode == kModeOff || ReceiverOff()) return 1;
  const GPSInfo fix = CGpsDataHub::Instance()->GetFix();
  // Heading 0 keeps north at the top. It is also used in course-up mode while there is no fix,
  // when the course means nothing.
  const double heading = m_bCourseUp && fix.fixMode != 1 ? fix.course : 0.0;
  PaintBackground(hdc, fix);
  FT_SetTextColor(kWhite);
  std::vector<DiscNumber> numbers;
  if (m_nMode == kModeGpsBeidou || m_nMode == kModeGpsGlonass || m_nMode == kModeGps || m_nMode == kModeSim)
    PlotGroup(hdc, fix.gps, kSysGps, heading, numbers);
  if (m_nMode == kModeGpsBeidou || m_nMode == kModeBeidou)
    PlotGroup(hdc, fix.beidou, kSysBeidou, heading, numbers);
  if (m_nMode == kModeGpsGlonass) PlotGroup(hdc, fix.glonass, kSysGlonass, heading, numbers);
  // The numbers over all discs: a disc drawn later never hides one.
  PaintNumbers(hdc, numbers);
  FT_PrevTextColor();
  return 1;
}

/* ---- Status line ---------------------------------------------------------------- */

CGnssStatusLine::CGnssStatusLine() { SetStorFocus(1); }

// Page 0 holds fix state, accuracy and altitude; any other page holds satellite counts, course and
// speed. With the receiver off the values are zeroed first, so figures from the last fix do not
// linger.
std::wstring CGnssStatusLine::Text(const GPSInfo& fix, int mode, int page) {
  static const wchar_t* const kStates[] = {L"", L"No", L"2D", L"3D", L"Sim", L"DGPS"};
  const bool off = mode == kModeOff;
  const double altitude = off ? 0 : fix.altitude;
  double speed = off ? 0 : fix.speed;
  // Two digits at most: the line keeps its room.
  const double accuracy = off ? 0 : std::min(99.0, static_cast<double>(fix.horizontalAccuracy));
  const double course = off ? 0 : fix.course;
  const int used = off ? 0 : UsedCount(fix, mode), inView = off ? 0 : InViewCount(fix, mode);
  // A differential fix takes precedence over the mode: quality 2 with mode 3 reads DGPS, not 3D.
  // Values outside 1 to 5 become 1, so the table is never overrun and its empty first entry is not
  // shown.
  int state = fix.fixQuality == 2 ? 5 : fix.fixMode;
  if (off || state < 1 || state > 5) state = 1;
  CUnitFormat* units = CUnitFormat::Instance();
  if (page == 0) {
    std::wstring precision, height;
    // No receiver message gave an accuracy (0): unknown, not 0 m.
    units->FormatAccuracy(precision, accuracy);
    units->FormatAltitude(altitude, height);
    return platform::FormatW(L"%s:%s  ", PackText(1006).c_str(), kStates[state]) +
           platform::FormatW(L"%s:%s  ", PackText(1002).c_str(), precision.c_str()) +
           platform::FormatW(L"%s:%s", PackText(1001).c_str(), height.c_str());
  }
  std::wstring unit;
  units->SpeedUnitValue(speed, unit);
  return platform::FormatW(L"%s:%d/%d  ", PackText(1003).c_str(), used, inView) +
         platform::FormatW(L"%s:%.f\u00b0 ", PackText(1005).c_str(), course) +
         platform::FormatW(L"%s:%.f%s", PackText(1004).c_str(), speed, unit.c_str());
}

int CGnssStatusLine::Paint(HDC hdc) {
  // Unlike the bars and the sky plot, which draw nothing when the receiver is off, the line is
  // still painted, with state No and zeroed values.
  const int mode = ReceiverOff() ? kModeOff : m_nMode;
  const std::wstring line = Text(CGpsDataHub::Instance()->GetFix(), mode, m_nPage);
  RECT rc;
  GetRect(rc);
  DrawNormalText(hdc, line.c_str(), rc);
  return 1;
}

// Returns 1 only for an arrow key going down, and 0 for everything it leaves unhandled.
int CGnssStatusLine::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_KEYDOWN) return 0;
  if (wParam != VK_LEFT && wParam != VK_RIGHT && wParam != VK_UP && wParam != VK_DOWN) return 0;
  // With just two pages, forward and back lead to the same place, so the four arrows share one
  // toggle.
  m_nPage = m_nPage ? 0 : 1;
  if (CWidget* owner = GetOwner())
    owner->Invalidate(1);
  else
    Invalidate(1);
  return 1;
}

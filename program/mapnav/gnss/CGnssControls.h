/*
 * CGnssControls.h — the three drawn parts of the GNSS status screen: the
 * signal bars of the satellites used in the fix (a gap between two bars,
 * each bar over its satellite's number), the sky plot of those satellites
 * (a disc each, its number on it) and the one-line fix summary.  Each reads the current fix
 * from the GNSS data hub when it paints and shows the positioning systems
 * of the GPS mode it was given.
 *
 * GPS modes: 0 GPS and BeiDou, 1 GPS and GLONASS, 2 GPS, 3 BeiDou,
 * 4 simulation (GPS group), 5 receiver off (nothing drawn).
 * Systems of a satellite: 0 GPS, 2 BeiDou, 3 GLONASS (1 is unused).
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_GNSS_CGNSSCONTROLS_H
#define PROGRAM_MAPNAV_GNSS_CGNSSCONTROLS_H

#include <string>
#include <vector>

#include "GPSInfo.h"
#include "Widget.h"

namespace gnssstatus {

enum : int {
  kModeGpsBeidou = 0,
  kModeGpsGlonass = 1,
  kModeGps = 2,
  kModeBeidou = 3,
  kModeSim = 4,
  kModeOff = 5
};
enum : int { kSysGps = 0, kSysBeidou = 2, kSysGlonass = 3 };
/* Text that stands on the page's light background (the numbers under the
 * bars, the system names): dark ink. */
constexpr COLORREF kLabelInk = RGB(0x1B, 0x27, 0x33);

/* Satellites used, and in view, summed over the groups the mode shows
 * (0: GPS + BeiDou; 1: GPS + GLONASS; 3: BeiDou; others: GPS). */
int UsedCount(const GPSInfo& fix, int mode);
int InViewCount(const GPSInfo& fix, int mode);
/* Whether prn (nonzero) is in the group's used list. */
bool IsUsed(const GPSSatGroup& group, int prn);
/* The resource pack's text of id; empty when missing. */
std::wstring PackText(int id);

}  // namespace gnssstatus

class CGnssSignalBars : public CControl {
 public:
  /* Two groups of 20 at most (modes 0 and 1). */
  static constexpr int kMaxSats = 40;
  struct Sat {
    int prn;
    double elevation;
    double azimuth;
    int snr;
    int system;
  };

  CGnssSignalBars();
  ~CGnssSignalBars() override;
  int Paint(HDC hdc) override;

  void SetMode(int mode) { m_nMode = mode; }
  int GetMode() const { return m_nMode; }

  /* Fills the table from the fix for the mode: the used satellites of the
   * shown groups in their groups' order; the number of entries. */
  int Rebuild(const GPSInfo& fix);
  int GetCount() const { return m_nCount; }
  const Sat& GetSat(int i) const { return m_sats[i]; }

  /* Bars in a row for that many used satellites. */
  static int BarsPerRow(int count);
  /* Bar height in pixels for an SNR: 1 to 30. */
  static int BarHeight(int snr);
  /* The number under a bar: GPS-group PRNs above 32 shown plus 87. */
  static std::wstring Label(int prn, int system);

 private:
  int m_nMode = 0;
  Sat m_sats[kMaxSats] = {};
  int m_nCount = 0;
  HBITMAP m_bars[4] = {};
};

class CGnssSkyPlot : public CControl {
 public:
  CGnssSkyPlot();
  ~CGnssSkyPlot() override;
  int Paint(HDC hdc) override;

  void SetMode(int mode) { m_nMode = mode; }
  void SetCourseUp(int on) { m_bCourseUp = on; }
  int GetCourseUp() const { return m_bCourseUp; }

  /* Where a satellite sits on a plot of that rectangle turned so that
   * heading (degrees) points up. */
  static POINT Position(const RECT& rect, double elevation, double azimuth, double heading);
  /* The plot's background at its place: turned by the course while
   * course up (and a fix is held), else as it stands. */
  void PaintBackground(HDC hdc, const GPSInfo& fix);

 private:
  struct DiscNumber {
    POINT centre;
    std::wstring text;
  };
  /* The discs of the group's used satellites; their numbers and disc
   * centres are added to numbers. */
  void PlotGroup(HDC hdc, const GPSSatGroup& group, int system, double heading, std::vector<DiscNumber>& numbers);
  /* Each number centred on its disc, white; moved in towards the dial's
   * middle where the dial's edge would cut it. */
  static void PaintNumbers(HDC hdc, const std::vector<DiscNumber>& numbers);

  int m_nMode = 0;
  int m_bCourseUp = 0;
  HBITMAP m_icons[4] = {};
  HBITMAP m_hBackground = nullptr;
};

class CGnssStatusLine : public CControl {
 public:
  CGnssStatusLine();
  int Paint(HDC hdc) override;
  /* Any arrow key-down switches the page and repaints the screen. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetMode(int mode) { m_nMode = mode; }
  int GetPage() const { return m_nPage; }
  void SetPage(int page) { m_nPage = page; }
  /* The line of the page for that fix and GPS mode. */
  static std::wstring Text(const GPSInfo& fix, int mode, int page);

 private:
  int m_nMode = 0;
  int m_nPage = 0;
};

#endif  // PROGRAM_MAPNAV_GNSS_CGNSSCONTROLS_H

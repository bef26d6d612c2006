/*
 * CGnssStatusWnd.h — the satellite status page (window type 18, always in
 * the page cycle): the position in the user's coordinate format, a status
 * line of two pages (arrows switch), the sky plot of the satellites used,
 * the receiver's positioning systems as text and a signal bar for every
 * satellite used.  A banner says when the receiver is off or has no fix.
 *
 * Menu: receiver on/off, north up / course up, the GPS altitude (models
 * with barometer and compass only) and a receiver restart.  Starting the
 * receiver stores its positioning systems as the GPS mode setting: from
 * the system mask it reads back on a multi-system receiver (module kind
 * 2), else GPS alone.  A mask that names neither GPS nor BeiDou keeps the
 * started receiver on (GPS and GLONASS, or GPS), never "off".
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_GNSS_CGNSSSTATUSWND_H
#define PROGRAM_MAPNAV_GNSS_CGNSSSTATUSWND_H

#include <vector>

#include "CBaseWnd.h"

class CGnssSignalBars;
class CGnssSkyPlot;
class CGnssStatusLine;
class CUnitDecimalInput;
class CText;

class CGnssStatusWnd : public CBaseWnd {
 public:
  enum : int {
    kCmdNorthUp = 1522,
    kCmdCourseUp = 1523,
    kCmdStart = 1540,
    kCmdClose = 1541,
    kCmdAltitude = 1542,
    kCmdRestart = 1544
  };

  CGnssStatusWnd(CUWnd* parent, int type);
  ~CGnssStatusWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long flags) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Stores the GPS mode the receiver's system mask names. */
  void ApplySystemMask();
  /* The GPS mode of a system mask (bit 0 GPS, 1 BeiDou, 2 GLONASS). */
  static int ModeOfMask(int mask);
  /* The system texts and the controls' mode from the GPS mode setting. */
  void ShowSystems();
  /* The coordinate box from the display fix; repaints. */
  void UpdateCoordinates();
  /* The banner check of the timer (acts on every second call). */
  void CheckBanner();

  /* The menu's entries in order: command ids and titles. */
  std::vector<int> MenuCommands() const;
  int GetCourseUp() const { return m_bCourseUp; }
  int GetMode() const { return m_nMode; }
  CText* GetBanner() const { return m_pBanner; }
  CText* GetSystemText(int i) const { return i == 0 ? m_pSystem1 : m_pSystem2; }
  CGnssStatusLine* GetStatusLine() const { return m_pStatus; }
  CGnssSignalBars* GetSignalBars() const { return m_pBars; }
  CGnssSkyPlot* GetSkyPlot() const { return m_pSky; }
  CUnitDecimalInput* GetCoordBox() const { return m_pCoord; }

  /* The receiver operations, the receiver library's unless replaced
   * (tests); null restores the library's. */
  using ReceiverFn = int (*)();
  static void SetReceiverOps(ReceiverFn start, ReceiverFn close);

 private:
  void ClearCoordinates();
  void StartReceiver();
  void StoreMode(int mode);

  CGnssSignalBars* m_pBars;
  CUnitDecimalInput* m_pCoord;
  CGnssSkyPlot* m_pSky;
  CGnssStatusLine* m_pStatus;
  CText* m_pBanner;
  CText* m_pSystem1;
  CText* m_pSystem2;
  int m_bCourseUp = 0;
  int m_nMode = 0;
  int m_bCreated = 0;
};

/* Registers the status page with the window factory. */
void RegisterGnssScreens();

#endif  // PROGRAM_MAPNAV_GNSS_CGNSSSTATUSWND_H

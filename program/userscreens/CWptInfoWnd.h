/*
 * CWptInfoWnd.h — the waypoint information screen (window type 19): the
 * waypoint's position in the user's coordinate system and, on every fix,
 * the bearing and great-circle distance from the current position to it
 * ("N/A" without a fix or with the receiver off).  No buttons, no menu;
 * F3 closes it.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CWPTINFOWND_H
#define PROGRAM_USERSCREENS_CWPTINFOWND_H

#include <string>

#include "CBaseWnd.h"
#include "UserScreenKit.h"

class CGeoPt;
class CMultiText;
class CText;
class CUnitDecimalInput;

class CWptInfoWnd : public CBaseWnd, public userscreens::IWptReceiver {
 public:
  CWptInfoWnd(CUWnd* parent, int type);
  ~CWptInfoWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int CreateMenu() override { return 0; }

  /* Copies the point's latitude and longitude; nothing for null. */
  void SetPosition(const CGeoPt* point);
  void SetWaypoint(const CWayPt& wpt, int mode) override;
  /* Bearing and distance from the current fix. */
  void Update();

  std::wstring GetBearingText() const;
  std::wstring GetDistanceText() const;
  CUnitDecimalInput* GetCoordField() const { return m_pCoord; }
  /* "%d°" of the bearing cut to whole degrees, modulo 360. */
  static std::wstring FormatBearing(double degrees);

 private:
  void ShowPosition();

  CMultiText* m_pTitle;
  CUnitDecimalInput* m_pCoord;
  CText* m_pLabel;
  CText* m_pBearing;
  CText* m_pDistance;
  double m_latitude = 0, m_longitude = 0;
  bool m_bCreated = false;
};

#endif  // PROGRAM_USERSCREENS_CWPTINFOWND_H

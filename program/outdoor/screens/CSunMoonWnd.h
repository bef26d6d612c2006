/*
 * CSunMoonWnd.h — the sun and moon screen (window type 50): sunrise,
 * sunset, moonrise and moonset of a chosen date at a reference point, the
 * current position or a saved waypoint's.  The date comes from the calendar
 * screen (or "set today" in the menu), the waypoint from the waypoint list
 * in its pick mode; the reference choice and the waypoint's position are
 * settings kept from one opening to the next.  While the reference is the
 * current position every 21st fix recomputes the times.
 *
 * Times are local: the zone offset is the one the platform's zone rules
 * give on the chosen date (summer time and half-hour zones included), in
 * hours with their fraction.  An event that does not happen that day
 * shows 00:00.
 *
 * The almanac is reached through a replaceable pair of functions so tests
 * can see its inputs.  Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CSUNMOONWND_H
#define PROGRAM_OUTDOOR_SCREENS_CSUNMOONWND_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "SunMoon.h"

class CButton;
class CCombox;
class CMultiText;
class CText;

class CSunMoonWnd : public CBaseWnd {
 public:
  enum : int { kCmdToday = 674, kFixesPerCompute = 21 };
  enum : unsigned { kDayChosen = 1056, kCloseChild = 1059 };
  /* One almanac call: modified Julian date at 0 h, zone hours, longitude
   * and latitude in degrees; rise and set out; returns enRiseFound |
   * enSetFound for the events that happen that day (the others show "--"). */
  using EventFn = std::function<int(double date, double zone, double longitude, double latitude, __Time* rise,
                                    __Time* set)>;
  /* Replaces the almanac's sun and moon functions (empty: the almanac's). */
  static void SetAlmanac(EventFn sun, EventFn moon);
  /* The zone's offset east of UTC on that local date, in hours. */
  static double ZoneHoursOn(const SYSTEMTIME& date);

  CSunMoonWnd(CUWnd* parent, int type);
  ~CSunMoonWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Shows date's times at the reference point. */
  void Compute(const SYSTEMTIME& date);
  /* Takes a reference position (degrees) and shows it in the user's grid. */
  void ShowPosition(double longitude, double latitude);

  const SYSTEMTIME& GetDate() const { return m_date; }
  int GetReferenceType() const { return m_nType; }
  int GetReferenceX() const { return m_nX; }
  int GetReferenceY() const { return m_nY; }
  /* The shown texts: date, then sunrise, sunset, moonrise, moonset. */
  std::vector<std::wstring> ShownTimes() const;
  /* The two lines of the reference position. */
  std::vector<std::wstring> ShownPosition() const;
  CButton* GetDateButton() const { return m_pDateButton.get(); }
  CButton* GetWaypointButton() const { return m_pWptButton.get(); }
  CCombox* GetChoice() const { return m_pChoice.get(); }
  CMultiText* GetPositionText() const { return m_pPosition.get(); }

 private:
  CMultiText* AddValue(const RECT& rect, const std::vector<RECT>& lines, int fontSize);
  CText* AddLabel(int stringId, const RECT& rect, bool vcentre);
  void ShowReferenceControls();
  void OnWaypointPicked(int index);
  void OnChoice(int index);
  void SetLine(CMultiText* text, const std::wstring& line);

  std::vector<std::unique_ptr<CControl>> m_owned;
  std::unique_ptr<CMultiText> m_pTitleBar;
  std::unique_ptr<CMultiText> m_pDate;
  std::unique_ptr<CButton> m_pDateButton;
  std::unique_ptr<CCombox> m_pChoice;
  std::unique_ptr<CMultiText> m_pTimes[4];
  std::unique_ptr<CButton> m_pWptButton;
  std::unique_ptr<CMultiText> m_pPosition;
  SYSTEMTIME m_date{};
  int m_nType = 0;
  int m_nX = 0, m_nY = 0;
  int m_nFixes = 0;
  int m_nFieldBacks = 0;
  bool m_bSkin = false;
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CSUNMOONWND_H

/*
 * CAverageWnd.h — the position averaging screen (window type 3): while it
 * exists it averages every usable fix of the GNSS data hub (receiver on,
 * a position held) into running means of latitude, longitude, altitude and
 * horizontal accuracy, each fix with the same weight, and shows them with
 * the elapsed time ("MM:SS"; whole hours are not shown).  OK writes the
 * mean into the waypoint of the edit screen that opened it; Cancel and F3
 * leave that waypoint as it was.  Nothing is stored in the database here.
 * Threads: the GUI thread (the hub notifies from its update).
 */
#ifndef PROGRAM_USERSCREENS_CAVERAGEWND_H
#define PROGRAM_USERSCREENS_CAVERAGEWND_H

#include <cstdint>
#include <string>

#include "CBaseWnd.h"
#include "IObserver.h"

class CButton;
class CMultiText;
class CText;
class CUnitDecimalInput;
class CWayPt;

class CAverageWnd : public CBaseWnd, public IObserver {
 public:
  CAverageWnd(CUWnd* parent, int type);
  ~CAverageWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

  /* The waypoint that receives the result (the edit screen's; not owned). */
  void SetWaypoint(CWayPt* wpt);
  /* Writes the mean into the waypoint and closes. */
  void Accept();

  int GetCount() const { return m_nCount; }
  double GetMeanLatitude() const { return m_latitude; }
  double GetMeanLongitude() const { return m_longitude; }
  double GetMeanAltitude() const { return m_altitude; }
  double GetMeanPrecision() const { return m_precision; }
  std::wstring GetElapsedText() const;
  CButton* GetOkButton() const { return m_pOk; }
  CButton* GetCancelButton() const { return m_pCancel; }
  /* "%02d:%02d" of the minutes and seconds of an elapsed time. */
  static std::wstring FormatElapsed(int64_t seconds);

 private:
  void ShowMeans();
  void Close();
  void HoldIcon(int id);

  CMultiText* m_pTitle;
  CButton* m_pIcon;
  CText* m_pName;
  CText* m_pLabel;
  CUnitDecimalInput* m_pCoord;
  CText* m_pAltLabel;
  CUnitDecimalInput* m_pAltitude;
  CText* m_pPrecLabel;
  CUnitDecimalInput* m_pPrecision;
  CText* m_pElapsed;
  CButton* m_pOk;
  CButton* m_pCancel;

  CWayPt* m_pWpt = nullptr;
  int64_t m_start = 0;
  int m_nCount = 0;
  double m_latitude = 0, m_longitude = 0, m_altitude = 0, m_precision = 0;
  int m_nIconBmp = 0;
  bool m_bCreated = false;
};

#endif  // PROGRAM_USERSCREENS_CAVERAGEWND_H

/*
 * CSysSetWnd.h — the system settings (window type 29): GNSS receiver mode,
 * SBAS, what to do when external power goes, battery type, interface
 * language (only when more than one is listed) and navigation type.
 *
 * Unlike the plain settings screens it acts when it stores: leaving the
 * screen starts, closes or simulates the receiver as the GPS-mode entry
 * says (every time, even without a change) and sets SBAS.  Choosing
 * another language stores the whole screen at once and offers the restart
 * that switches the language; changing the navigation type while a
 * navigation runs offers to recalculate it.
 *
 * GPS-mode encodings: a multi-system receiver (module kind 2) lists GPS +
 * BeiDou, GPS + GLONASS, GPS, BeiDou, simulation, off and stores the entry
 * index; any other receiver lists normal, simulation, off and stores them
 * in the shared numbering 2, 4, 5 (a stored 0-3 shows "normal").
 * Navigation: entry 0 straight line (NaviType 0); entry 1 along roads,
 * fastest (NaviType 1, RoadNaviChose -1); entry 2 along roads, shortest
 * (NaviType 1, RoadNaviChose 1, the routing's shortest preference; a 0
 * left by older files shows entry 2 too).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CSYSSETWND_H
#define PROGRAM_SETTINGS_CSYSSETWND_H

#include "CSettingsFormWnd.h"

class CCombox;

class CSysSetWnd : public CSettingsFormWnd {
 public:
  /* The recorded NMEA file the simulation replays when Sys.ini asks. */
  static const wchar_t kSimulationFile[];

  CSysSetWnd(CUWnd* parent, int type);

  int OnNotify(TNotifyMessage* msg) override;
  void LoadValues() override;
  void SaveValues() override;

  /* Stored GPS mode <-> entry of the list shown on this receiver kind. */
  static int GpsModeEntry(int moduleKind, int stored);
  static int GpsModeValue(int moduleKind, int entry);
  /* Navigation entry of the stored NaviType and RoadNaviChose (readable:
   * whether RoadNaviChose could be read). */
  static int NaviEntry(int naviType, bool readable, int roadChoice);

  CCombox* GetGpsModeList() const { return m_pGpsMode; }
  CCombox* GetSbasList() const { return m_pSbas; }
  CCombox* GetPowerList() const { return m_pPower; }
  CCombox* GetBatteryList() const { return m_pBattery; }
  CCombox* GetLanguageList() const { return m_pLanguage; }
  CCombox* GetNaviList() const { return m_pNavi; }
  CText* GetNaviLabel() const { return m_pNaviLabel; }

 protected:
  void BuildControls() override;

 private:
  /* The receiver as the GPS-mode entry says. */
  void ApplyGpsMode(int entry);
  void OnLanguageChosen(int entry);
  void OnNaviChosen(int entry);

  int m_nLanguages;
  int m_nKind = 0;  // receiver kind the GPS-mode list was made for
  CCombox* m_pGpsMode = nullptr;
  CCombox* m_pSbas = nullptr;
  CCombox* m_pPower = nullptr;
  CCombox* m_pBattery = nullptr;
  CCombox* m_pLanguage = nullptr;
  CCombox* m_pNavi = nullptr;
  CText* m_pNaviLabel = nullptr;
};

#endif  // PROGRAM_SETTINGS_CSYSSETWND_H

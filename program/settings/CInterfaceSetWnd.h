/*
 * CInterfaceSetWnd.h — the interface settings (window type 31): NMEA
 * forwarding on or off (Interface/Mode), its baud rate (Interface/Baud,
 * 4800 to 57600 offered; 115200 only from Config.xml) and the eight
 * sentence types.  The baud list and the boxes are shown only while the
 * mode is NMEA output.  Storing re-applies the forwarding at once.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CINTERFACESETWND_H
#define PROGRAM_SETTINGS_CINTERFACESETWND_H

#include "CSettingsFormWnd.h"

class CCheckBox;
class CCombox;
class CText;

class CInterfaceSetWnd : public CSettingsFormWnd {
 public:
  static constexpr int kSentences = 8;

  CInterfaceSetWnd(CUWnd* parent, int type);

  int OnNotify(TNotifyMessage* msg) override;
  void LoadValues() override;
  void SaveValues() override;

  CCombox* GetModeList() const { return m_pMode; }
  CCombox* GetBaudList() const { return m_pBaud; }
  CCheckBox* GetSentenceBox(int i) const { return m_pSentence[i]; }

 protected:
  void BuildControls() override;

 private:
  void ShowForwarding(int on);

  CCombox* m_pMode = nullptr;
  CText* m_pBaudLabel = nullptr;
  CCombox* m_pBaud = nullptr;
  CCheckBox* m_pSentence[kSentences] = {};
  int m_nLoadedBaud = -1;  // as read from the settings
  int m_nBaudShown = 0;    // the list's entry after the load
};

#endif  // PROGRAM_SETTINGS_CINTERFACESETWND_H

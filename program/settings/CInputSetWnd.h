/*
 * CInputSetWnd.h — the input method settings (window type 37): the
 * input modes the shared text entry offers (Input/PinYin, English, BiHua,
 * abc, ABC, NUM) as check boxes.  In the English interface (the program
 * runs in language 1) only English (checked, greyed), abc, ABC and digits
 * are shown, and PinYin, English and BiHua are neither loaded nor stored.
 * Input/Fuzzy is kept as it is through a box that is never shown.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CINPUTSETWND_H
#define PROGRAM_SETTINGS_CINPUTSETWND_H

#include "CSettingsFormWnd.h"

class CCheckBox;

class CInputSetWnd : public CSettingsFormWnd {
 public:
  CInputSetWnd(CUWnd* parent, int type);
  ~CInputSetWnd() override;

  void LoadValues() override;
  void SaveValues() override;

  int IsEnglishInterface() const { return m_bEnglish; }
  /* Null when the interface does not show it. */
  CCheckBox* GetPinYinBox() const { return m_pPinYin; }
  CCheckBox* GetEnglishBox() const { return m_pEnglish; }
  CCheckBox* GetBiHuaBox() const { return m_pBiHua; }
  CCheckBox* GetLowerBox() const { return m_pLower; }
  CCheckBox* GetUpperBox() const { return m_pUpper; }
  CCheckBox* GetDigitBox() const { return m_pDigits; }

 protected:
  void BuildControls() override;

 private:
  int m_bEnglish;
  CCheckBox* m_pFuzzy;
  CCheckBox* m_pPinYin = nullptr;
  CCheckBox* m_pEnglish = nullptr;
  CCheckBox* m_pBiHua = nullptr;
  CCheckBox* m_pLower = nullptr;
  CCheckBox* m_pUpper = nullptr;
  CCheckBox* m_pDigits = nullptr;
};

#endif  // PROGRAM_SETTINGS_CINPUTSETWND_H

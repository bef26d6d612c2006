/*
 * CSoundSetWnd.cpp — see CSoundSetWnd.h.
 */
#include "CSoundSetWnd.h"

#include "Combox.h"

// Puts three sound switches on the common form, which loads them when shown and stores them when
// hidden. Entry and value run opposite ways: a stored 1 selects entry 0, and OnOffValue turns
// entry 0 back into 1.
CSoundSetWnd::CSoundSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 198) {}

void CSoundSetWnd::BuildControls() {
  AddLabel(122, RECT{16, 31, 234, 48});
  m_pAlarm = AddOnOffList(RECT{6, 50, 234, 78}, 0);
  AddLabel(123, RECT{16, 87, 234, 104});
  m_pKey = AddOnOffList(RECT{6, 106, 234, 134}, 1);
  AddLabel(124, RECT{16, 143, 234, 160});
  m_pPower = AddOnOffList(RECT{6, 162, 234, 190}, 2);
}

void CSoundSetWnd::LoadValues() {
  LoadOnOff(m_pAlarm, &CControlCenter::GetSoundAlarm);
  LoadOnOff(m_pKey, &CControlCenter::GetSoundKey);
  LoadOnOff(m_pPower, &CControlCenter::GetSoundPower);
}

void CSoundSetWnd::SaveValues() {
  // Without the lists Selected gives 0, which would store all three sounds as on.
  if (!m_pAlarm) return;
  Write(&CControlCenter::SetSoundAlarm, OnOffValue(Selected(m_pAlarm)));
  Write(&CControlCenter::SetSoundKey, OnOffValue(Selected(m_pKey)));
  Write(&CControlCenter::SetSoundPower, OnOffValue(Selected(m_pPower)));
  SaveConfig();
}

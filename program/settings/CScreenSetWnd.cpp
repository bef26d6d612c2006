/*
 * CScreenSetWnd.cpp — see CScreenSetWnd.h.
 */
#include "CScreenSetWnd.h"

#include "Combox.h"

// Puts three display settings on the common form, which builds the lists in Create, loads them
// when shown and stores them when hidden. The first two lists store their entry index as it is, so
// the order of the string identifiers fixes the meaning of the stored number.
CScreenSetWnd::CScreenSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 191) {}

void CScreenSetWnd::BuildControls() {
  AddLabel(340, RECT{16, 31, 234, 48});
  m_pBacklight = AddList(RECT{6, 50, 234, 78}, {342, 343, 344, 345, 346}, 0);
  AddLabel(347, RECT{16, 87, 234, 104});
  m_pScreenOff = AddList(RECT{6, 106, 234, 134}, {348, 260, 262, 263}, 1);
  AddLabel(264, RECT{16, 143, 234, 160});
  m_pScreenshot = AddOnOffList(RECT{6, 162, 234, 190}, 2);
}

void CScreenSetWnd::LoadValues() {
  LoadList(m_pBacklight, &CControlCenter::GetDisplayBacklightTime);
  LoadList(m_pScreenOff, &CControlCenter::GetDisplayScreenOff);
  LoadOnOff(m_pScreenshot, &CControlCenter::GetDisplayScreenshots);
}

void CScreenSetWnd::SaveValues() {
  // Without built lists Selected would return 0 and overwrite the stored values.
  if (!m_pBacklight) return;
  Write(&CControlCenter::SetDisplayBacklightTime, Selected(m_pBacklight));
  Write(&CControlCenter::SetDisplayScreenOff, Selected(m_pScreenOff));
  Write(&CControlCenter::SetDisplayScreenshots, OnOffValue(Selected(m_pScreenshot)));
  SaveConfig();
}

/*
 * CUnitSetWnd.cpp — see CUnitSetWnd.h.
 */
#include "CUnitSetWnd.h"

#include "Combox.h"

// Lets the user pick the height, distance/speed and area units from three lists whose entry index
// is the stored value. BuildControls creates the lists, LoadValues selects the stored entries and
// SaveValues writes the selections back, so reordering the string ids of a list would change what
// a stored number means.
CUnitSetWnd::CUnitSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 195) {}

void CUnitSetWnd::BuildControls() {
  AddLabel(111, RECT{16, 31, 234, 48});
  m_pHeight = AddList(RECT{6, 50, 234, 78}, {112, 113}, 0);
  AddLabel(114, RECT{16, 87, 234, 104});
  m_pDisSpeed = AddList(RECT{6, 106, 234, 134}, {115, 116, 117}, 1);
  AddLabel(810, RECT{16, 143, 234, 160});
  m_pArea = AddList(RECT{6, 162, 234, 190}, {811, 812, 813, 814, 815, 816, 817, 818, 819}, 2);
  m_pArea->SetStyle(STYLE_COMBO_ROWS, 5);
  m_pArea->SetStyle(STYLE_FONT_SIZE, 16);
  m_pArea->GetDropList()->SetStyle(STYLE_FONT_SIZE, 16);
}

void CUnitSetWnd::LoadValues() {
  LoadList(m_pHeight, &CControlCenter::GetUnitHeight);
  LoadList(m_pDisSpeed, &CControlCenter::GetUnitDisSpeed);
  LoadList(m_pArea, &CControlCenter::GetUnitArea);
}

void CUnitSetWnd::SaveValues() {
  // The list pointers are null until BuildControls has run, and then there is nothing to store.
  if (!m_pHeight) return;
  // Each setter writes the file through.
  Write(&CControlCenter::SetUnitHeight, Selected(m_pHeight));
  Write(&CControlCenter::SetUnitDisSpeed, Selected(m_pDisSpeed));
  Write(&CControlCenter::SetUnitArea, Selected(m_pArea));
}

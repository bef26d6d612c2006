/*
 * CInterfaceSetWnd.cpp — see CInterfaceSetWnd.h.
 */
#include "CInterfaceSetWnd.h"

#include "Combox.h"
#include "ControlContainer.h"
#include "SettingsRestore.h"
#include "Text.h"

namespace {

// Edits the NMEA output settings: a mode, a baud rate and eight sentence switches. The names,
// getters and setters are three tables read with the same index, so an entry added or moved in one
// must change in all, together with kSentences. LoadValues fills the controls and remembers the
// baud rate as stored and as shown; SaveValues compares the two before writing, then has the port
// output applied again. A change of mode shows or hides everything below the mode list.
const wchar_t* const kSentenceNames[CInterfaceSetWnd::kSentences] = {L"GGA", L"GSA", L"GSV", L"RMC",
                                                                     L"VTG", L"GLL", L"ZDA", L"TXT"};
using Getter = int (CControlCenter::*)(enOnOFF&);
using Setter = int (CControlCenter::*)(const enOnOFF&);
const Getter kGetters[CInterfaceSetWnd::kSentences] = {
    &CControlCenter::GetInterfaceGGA, &CControlCenter::GetInterfaceGSA, &CControlCenter::GetInterfaceGSV,
    &CControlCenter::GetInterfaceRMC, &CControlCenter::GetInterfaceVTG, &CControlCenter::GetInterfaceGLL,
    &CControlCenter::GetInterfaceZDA, &CControlCenter::GetInterfaceTXT};
const Setter kSetters[CInterfaceSetWnd::kSentences] = {
    &CControlCenter::SetInterfaceGGA, &CControlCenter::SetInterfaceGSA, &CControlCenter::SetInterfaceGSV,
    &CControlCenter::SetInterfaceRMC, &CControlCenter::SetInterfaceVTG, &CControlCenter::SetInterfaceGLL,
    &CControlCenter::SetInterfaceZDA, &CControlCenter::SetInterfaceTXT};

}  // namespace

CInterfaceSetWnd::CInterfaceSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 192) {}

void CInterfaceSetWnd::BuildControls() {
  AddLabel(177, RECT{16, 31, 234, 48});
  m_pMode = AddList(RECT{6, 50, 234, 78}, {180, 181}, 0);
  m_pBaudLabel = AddLabel(178, RECT{16, 87, 234, 104});
  m_pBaud = AddList(RECT{6, 106, 234, 134},
                    std::vector<const wchar_t*>{L"4800", L"9600", L"19200", L"38400", L"57600"}, 1);
  for (int i = 0; i < kSentences; ++i) {
    // Two columns, filled row by row: i = 5 gives left 120, right 234, top 143 + 26 * 2 = 195, and
    // tab row 4, column 1.
    const int left = i % 2 == 0 ? 6 : 120, right = i % 2 == 0 ? 120 : 234, top = 143 + 26 * (i / 2);
    m_pSentence[i] = AddCheck(RECT{left, top, right, top + 26}, 0, kSentenceNames[i], 2 + i / 2, i % 2);
  }
}

void CInterfaceSetWnd::ShowForwarding(int on) {
  m_pBaudLabel->SetStateVisable(on);
  m_pBaud->SetStateVisable(on);
  m_pBaud->SetStorFocus(on);
  for (CCheckBox* box : m_pSentence) {
    box->SetStateVisable(on);
    box->SetStorFocus(on);
  }
}

int CInterfaceSetWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_VALUE_CHANGED && m_pMode && msg->sender == m_pMode->GetWidgetID()) {
    // Entry 0 of the mode list is the one that turns forwarding on.
    ShowForwarding(Selected(m_pMode) == 0);
    Invalidate(1);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

void CInterfaceSetWnd::LoadValues() {
  if (!m_pMode) return;
  int mode = 0;
  if (Read(&CControlCenter::GetInterfaceMode, mode)) {
    SelectEntry(m_pMode, mode);
    ShowForwarding(mode == 0);
  }
  // Reset first, so that a failed read leaves -1 and SaveValues treats the rate as not offered.
  m_nLoadedBaud = -1;
  if (Read(&CControlCenter::GetInterfaceBaud, m_nLoadedBaud)) SelectEntry(m_pBaud, m_nLoadedBaud);
  // Taken from the list after the selection, because a stored index beyond its entries need not be
  // what the list ends up showing.
  m_nBaudShown = Selected(m_pBaud);
  for (int i = 0; i < kSentences; ++i) LoadCheck(m_pSentence[i], kGetters[i]);
}

void CInterfaceSetWnd::SaveValues() {
  if (!m_pMode) return;
  Write(&CControlCenter::SetInterfaceMode, Selected(m_pMode));
  // A rate the list does not offer (115200 from Config.xml) stays as stored
  // unless another rate was chosen.
  const bool offered = m_nLoadedBaud >= 0 && m_nLoadedBaud < m_pBaud->GetDropList()->GetItemCount();
  // With five entries, a stored index 2 is written back every time, while a stored 5 is replaced
  // only when the selection differs from m_nBaudShown.
  if (offered || Selected(m_pBaud) != m_nBaudShown)
    Write(&CControlCenter::SetInterfaceBaud, Selected(m_pBaud));
  for (int i = 0; i < kSentences; ++i) Write(kSetters[i], Checked(m_pSentence[i]));
  SaveConfig();
  // Comes after all the writes, so the output is applied with the new values.
  RestorePorts().ApplyNmeaOutput();
}

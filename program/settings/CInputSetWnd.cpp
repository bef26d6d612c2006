/*
 * CInputSetWnd.cpp — see CInputSetWnd.h.
 */
#include "CInputSetWnd.h"

#include "ControlContainer.h"
#include "UApplication.h"

namespace {
// Shows the text entry modes as check boxes and moves their states to and from the control center.
// The interface language, read once in the constructor, decides which boxes exist, and loading and
// saving test the same flag so that they never touch a box that was not built. BuildControls has
// to run before values can be stored.
constexpr int kEnglishLanguage = 1;
}

// The fuzzy box is made here and not in BuildControls; it only carries the setting from load to
// save, and the destructor deletes it.
CInputSetWnd::CInputSetWnd(CUWnd* parent, int type)
    : CSettingsFormWnd(parent, type, 197), m_pFuzzy(new CCheckBox()) {
  IUMainFrame* frame = GetMainFrame();
  m_bEnglish = frame && frame->GetLanguageID() == kEnglishLanguage ? 1 : 0;
}

CInputSetWnd::~CInputSetWnd() { delete m_pFuzzy; }

void CInputSetWnd::BuildControls() {
  AddLabel(160, RECT{6, 35, 240, 59});
  if (!m_bEnglish) {
    m_pPinYin = AddCheck(RECT{6, 65, 75, 85}, 161, nullptr, 3, 0);
    m_pPinYin->SetChecked(1);
    m_pPinYin->SetStateEnable(0);
    m_pEnglish = AddCheck(RECT{81, 65, 151, 85}, 162, nullptr, 3, 1);
    m_pBiHua = AddCheck(RECT{156, 65, 235, 85}, 163, nullptr, 3, 2);
  } else {
    // Alone on its row: the whole row, so its caption keeps its size.
    m_pEnglish = AddCheck(RECT{6, 65, 235, 85}, 162, nullptr, 3, 0);
    // LoadValues skips this box in the English interface, so the tick set here is the one that
    // stays.
    m_pEnglish->SetChecked(1);
    m_pEnglish->SetStateEnable(0);
  }
  m_pLower = AddCheck(RECT{6, 85, 75, 105}, 164, nullptr, 4, 0);
  m_pUpper = AddCheck(RECT{81, 85, 151, 105}, 165, nullptr, 4, 1);
  m_pDigits = AddCheck(RECT{156, 85, 235, 105}, 166, nullptr, 4, 2);
}

void CInputSetWnd::LoadValues() {
  LoadCheck(m_pFuzzy, &CControlCenter::GetInputFuzzy);
  if (!m_bEnglish) {
    LoadCheck(m_pPinYin, &CControlCenter::GetInputPinYin);
    LoadCheck(m_pEnglish, &CControlCenter::GetInputEnglish);
    LoadCheck(m_pBiHua, &CControlCenter::GetInputBiHua);
  }
  LoadCheck(m_pLower, &CControlCenter::GetInputabc);
  LoadCheck(m_pUpper, &CControlCenter::GetInputABC);
  LoadCheck(m_pDigits, &CControlCenter::GetInputNUM);
}

void CInputSetWnd::SaveValues() {
  // Null until BuildControls has run; without this check an unbuilt screen would store states from
  // missing boxes.
  if (!m_pLower) return;
  Write(&CControlCenter::SetInputFuzzy, Checked(m_pFuzzy));
  if (!m_bEnglish) {
    Write(&CControlCenter::SetInputPinYin, Checked(m_pPinYin));
    Write(&CControlCenter::SetInputEnglish, Checked(m_pEnglish));
    Write(&CControlCenter::SetInputBiHua, Checked(m_pBiHua));
  }
  Write(&CControlCenter::SetInputabc, Checked(m_pLower));
  Write(&CControlCenter::SetInputABC, Checked(m_pUpper));
  Write(&CControlCenter::SetInputNUM, Checked(m_pDigits));
  SaveConfig();
}

/*
 * CSettingsFormWnd.cpp — see CSettingsFormWnd.h.
 */
#include "CSettingsFormWnd.h"

#include "CAppMainFrame.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "SettingsRestore.h"
#include "Text.h"
#include "UApplication.h"

namespace {

// Builds, loads and stores what the settings screens have in common. Create makes the title bar
// and then calls the derived BuildControls, whose Add helpers hand their controls to m_controls.
// OnShow fills them through LoadValues, and OnHide writes them back through SaveValues. Skins
// taken from the styler are counted on the way, so that the destructor can give back the same
// number.
constexpr int kOn = 1125, kOff = 1120;
constexpr unsigned long kLabelFlags = 9;

std::wstring PackString(int id) {
  wchar_t buffer[64] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  // A missing resource keeper or a result of 0 or less gives an empty string, so callers never get
  // a null pointer.
  return keeper && keeper->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring();
}

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}

}  // namespace

CSettingsFormWnd::CSettingsFormWnd(CUWnd* parent, int type, int titleId)
    : CBaseWnd(parent, type), m_nTitle(titleId) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(titleId, GetTitle(), kTitleChars);
}

CSettingsFormWnd::~CSettingsFormWnd() {
  // The controls leave the window, newest first, while they still exist, because their identifiers
  // are read here; clear then destroys them before their skins are released.
  for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) DeleteControl((*it)->GetWidgetID());
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  m_controls.clear();
  // Without Create, neither title bar bitmaps nor skins were taken.
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  if (IUSkinStyler* styler = Styler()) {
    for (int i = 0; i < m_nCombos; ++i) styler->ReleaseComboxSkin();
    for (int i = 0; i < m_nChecks; ++i) styler->ReleaseCheckBoxSkin();
  }
}

int CSettingsFormWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), m_nTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());
  m_bCreated = 1;
  // Called here and not in the constructor, where a virtual call would not reach the derived
  // screen.
  BuildControls();
  EndUpdateControls();
  for (auto& c : m_controls) {
    // The first control in creation order that can take the focus gets it, so BuildControls also
    // decides where the user starts.
    if (c->IsStorFocus() && c->GetStateEnable() && c->GetStateVisable()) {
      SetActiveControl(c.get(), 0);
      break;
    }
  }
  return 1;
}

void CSettingsFormWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  LoadValues();
  m_bShown = true;
}

void CSettingsFormWnd::OnHide(unsigned long flags) {
  // Cleared before saving, so an exit message that arrives after the hide does not store the
  // values a second time.
  m_bShown = false;
  SaveValues();
  CBaseWnd::OnHide(flags);
}

int CSettingsFormWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // The screens are deleted after the loop without being hidden: what the
  // user set here would be lost with them.
  if (message == UM_EXIT_PROGRAM && m_bShown) SaveAtExit();
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

void CSettingsFormWnd::OnMenuCommand(unsigned int command) {
  if (command != static_cast<unsigned int>(kRestoreCommand)) return;
  if (ConfirmRestoreDefaults() != 1) return;
  if (RestoreFn restore = RestoreOfWndType(GetWndType())) restore();
  // The reload is needed even though the settings are already restored: otherwise OnHide would
  // write the old control contents back over them.
  LoadValues();
  Invalidate(1);
}

int CSettingsFormWnd::CreateMenu() { return CreateRestoreDefaultsMenu(this); }

CText* CSettingsFormWnd::AddLabel(int stringId, const RECT& rect) {
  auto* label = Keep(new CText());
  label->SetStyle(STYLE_TEXT_FLAGS, kLabelFlags);
  label->SetStyle(STYLE_TEXT_COLOR, kLabelColor);
  label->Create(this, rect);
  label->SetTitle(PackString(stringId).c_str());
  label->SetStateVisable(1);
  AddControl(label);
  return label;
}

CCombox* CSettingsFormWnd::AddList(const RECT& rect, const std::vector<const wchar_t*>& texts, int tabRow) {
  auto* list = Keep(new CCombox());
  if (IUSkinStyler* styler = Styler()) {
    styler->ApplyComboxSkin(list);
    // Counted only when a skin was really applied, to match the releases in the destructor.
    ++m_nCombos;
  }
  list->Create(this, rect);
  for (const wchar_t* text : texts) list->AddString(text);
  // Entry 0 is the fallback that stays selected when LoadValues cannot read the setting.
  list->SetSelected(0);
  list->SetTabOrder(tabRow, 0);
  list->SetStateVisable(1);
  list->SetStateEnable(1);
  list->SetStorFocus(1);
  AddControl(list);
  return list;
}

CCombox* CSettingsFormWnd::AddList(const RECT& rect, std::initializer_list<int> strings, int tabRow) {
  std::vector<std::wstring> texts;
  for (int id : strings) texts.push_back(PackString(id));
  std::vector<const wchar_t*> pointers;
  // The pointers are collected in a second pass, since a growing texts vector may move its strings
  // and leave earlier pointers invalid. The strings live until the other AddList returns.
  for (const std::wstring& t : texts) pointers.push_back(t.c_str());
  return AddList(rect, pointers, tabRow);
}

CCombox* CSettingsFormWnd::AddOnOffList(const RECT& rect, int tabRow) {
  return AddList(rect, {kOn, kOff}, tabRow);
}

CCheckBox* CSettingsFormWnd::AddCheck(const RECT& rect, int stringId, const wchar_t* text, int tabRow,
                                      int tabColumn) {
  auto* box = Keep(new CCheckBox());
  if (IUSkinStyler* styler = Styler()) {
    styler->ApplyCheckBoxSkin(box);
    ++m_nChecks;
  }
  box->Create(this, rect);
  // The temporary string lasts until SetTitle has returned, so its pointer is valid for the call.
  box->SetTitle(stringId ? PackString(stringId).c_str() : text);
  box->SetTabOrder(tabRow, tabColumn);
  box->SetStateVisable(1);
  box->SetStateEnable(1);
  box->SetStorFocus(1);
  AddControl(box);
  return box;
}

void CSettingsFormWnd::SelectEntry(CCombox* list, int entry) {
  // An entry the list lacks keeps the present selection: with four entries, both 4 and -1 are
  // ignored.
  if (list && entry >= 0 && entry < list->GetDropList()->GetItemCount()) list->SetSelected(entry);
}
int CSettingsFormWnd::Selected(const CCombox* list) { return list ? list->GetSelected() : 0; }
void CSettingsFormWnd::SetChecked(CCheckBox* box, int checked) {
  if (box) box->SetChecked(checked);
}
int CSettingsFormWnd::Checked(const CCheckBox* box) { return box && box->GetChecked() ? 1 : 0; }
int CSettingsFormWnd::SaveConfig() {
  CControlCenter* cc = CControlCenter::Instance();
  return cc ? cc->SaveConfig() : 0;
}
std::wstring CSettingsFormWnd::PackText(int id) { return PackString(id); }

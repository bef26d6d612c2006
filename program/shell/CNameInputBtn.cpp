/*
 * CNameInputBtn.cpp — see CNameInputBtn.h.
 */
#include "CNameInputBtn.h"

#include "CControlCenter.h"
#include "CReskeeper.h"
#include "GuiDraw.h"
#include "TextInput.h"
#include "UApplication.h"

namespace {

// Lets all name fields edit through one shared text entry. The constructor relays to it,
// OnRelayShow makes this field the owner and loads its text, limit and methods, and OnRelayHide
// takes the result back and tells the parent. Because the entry is shared, its owner and contents
// are set anew at each opening.
constexpr int kEnglishUi = 1;
constexpr int kEmptyHint = 689;

CTextInput* g_input = nullptr;

// A setting counts as on only if its getter succeeds and the value is nonzero.
bool On(int (CControlCenter::*getter)(enOnOFF&)) {
  enOnOFF v{};
  return (CControlCenter::Instance()->*getter)(v) && v != 0;
}

}  // namespace

CNameInputBtn::CNameInputBtn() {
  SetRelay(SharedInput(), 0);
  // Black on the field's light plate, focused or not; left and top.
  SetStyle(STYLE_TEXT_COLOR, 0);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
  SetStyle(STYLE_TEXT_FLAGS, 0x01 | 0x02 | 0x80);
}

CNameInputBtn::~CNameInputBtn() {
  // The entry outlives every field: it must not point back at this one.
  if (g_input && g_input->GetOwner() == this) {
    // Skipped when another field opened the entry last. The owner is cleared first, so OnHide runs
    // without a pointer to this half-destroyed field.
    g_input->SetOwner(nullptr);
    g_input->SetStateVisable(0);
    g_input->OnHide(0);
  }
}

CTextInput* CNameInputBtn::SharedInput() {
  if (!g_input) {
    g_input = new CTextInput();
    IUMainFrame* frame = GetMainFrame();
    // Width and height fall back separately, when there is no frame or it reports zero or less.
    const int w = frame && frame->GetFrameWidth() > 0 ? frame->GetFrameWidth() : 240;
    const int h = frame && frame->GetFrameHeight() > 0 ? frame->GetFrameHeight() : 320;
    g_input->ReSetRect(RECT{0, 0, w, h});
  }
  return g_input;
}

void ApplyInputSettings(CTextInput& input, int language) {
  const bool english = language == kEnglishUi;
  // Indexed by the INPUT_ constants, so the order here must match their values. English is forced
  // on for the English UI, whose fallback method it is.
  bool on[6] = {On(&CControlCenter::GetInputPinYin), On(&CControlCenter::GetInputBiHua),
                On(&CControlCenter::GetInputNUM),    On(&CControlCenter::GetInputABC),
                On(&CControlCenter::GetInputabc),    english || On(&CControlCenter::GetInputEnglish)};
  if (!english) {
    input.SetEnable(INPUT_PINYIN, on[INPUT_PINYIN]);
    input.SetEnable(INPUT_STROKE, on[INPUT_STROKE]);
  }
  input.SetEnable(INPUT_ENGLISH, on[INPUT_ENGLISH]);
  input.SetEnable(INPUT_LOWER, on[INPUT_LOWER]);
  input.SetEnable(INPUT_UPPER, on[INPUT_UPPER]);
  input.SetEnable(INPUT_DIGITS, on[INPUT_DIGITS]);
  const int method = input.GetMethod();
  // The method in use is kept while its setting is on; the range test must come first, as it
  // guards the array index.
  if (method < 0 || method > 5 || !on[method]) input.SetMethod(english ? INPUT_ENGLISH : INPUT_PINYIN);
}

void CNameInputBtn::OnRelayShow() {
  CTextInput* input = SharedInput();
  // The entry belongs to whichever field opened it last.
  input->SetOwner(this);
  input->SetText(m_text.c_str());
  input->SetMaxCount(m_nMaxLength);
  IUMainFrame* frame = GetMainFrame();
  // Run at every opening, so changed settings apply the next time; without a frame, language 0
  // takes the non-English path.
  ApplyInputSettings(*input, frame ? frame->GetLanguageID() : 0);
}

void CNameInputBtn::OnRelayHide() {
  const std::wstring& text = SharedInput()->GetText();
  // Only the final text matters: an edit that was undone by hand reports unchanged.
  if (text == m_text) {
    NotifyParent(NM_NAME_UNCHANGED, 0, 0);
    return;
  }
  // Stored before the parent is told, so its handler can already read the new name from this
  // field.
  m_text = text;
  NotifyParent(NM_NAME_CHANGED, 0, 0);
}

int CNameInputBtn::Paint(HDC hdc) {
  if (CLinkButton::Paint(hdc) == 0) return 0;  // the entry painted itself
  RECT r;
  GetRect(r);
  // Inside the plate's frame when the field's picture has one.
  const RECT inner = InsidePlate(RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
  std::wstring shown = m_text;
  if (shown.empty()) {
    wchar_t hint[64] = {};
    // The hint goes only into the local copy; m_text stays empty, so it is never taken for a name.
    shown = CReskeeper::Instance()->RequestString(kEmptyHint, hint, 64) > 0 ? hint : L"<请输入名称>";
  }
  DrawFieldText(hdc, shown, inner);
  return 1;
}

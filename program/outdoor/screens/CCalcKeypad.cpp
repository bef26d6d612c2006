/*
 * CCalcKeypad.cpp — see CCalcKeypad.h.
 */
#include "CCalcKeypad.h"

#include "CReskeeper.h"
#include "ControlContainer.h"
#include "platform/Window.h"

namespace {

// Lays out a grid of buttons from one index numbering, moves a single focus through it and tells
// the parent which index was chosen. The captions, skins, rectangles and moves all depend on that
// numbering, so a change to the order must be made in all of them together. Create must run before
// painting, since it takes the bitmaps and builds the buttons; key messages then go through Move
// to SetFocusIndex, or out through NotifyParent.
constexpr int kColumns = 4, kRows = 6, kGap = 3;
constexpr int kCaptionSize = 20;
const wchar_t* const kCaptions[CCalcKeypad::kButtons] = {
    L"C", L"mc", L"mr", L"m+", L"ce", L"+/-", L"/", L"*", L"7", L"8", L"9",
    L"-", L"4", L"5", L"6", L"+", L"1", L"2", L"3", L"=", L"0", L"."};

// Normal and focused bitmap of each button.
struct Skin {
  int normal, focused;
};
Skin SkinOf(int index) {
  switch (index) {
    case 0:
    case 4:
      return {258, 253};
    case 1:
    case 2:
    case 3:
      return {259, 253};
    case 5:
    case 6:
    case 7:
    case 11:
    case 15:
      return {260, 253};
    case CCalcKeypad::kEquals:
      return {256, 257};
    case CCalcKeypad::kZero:
      return {254, 255};
    default:
      return {252, 253};
  }
}
// Every bitmap the keypad holds, one reference each.
constexpr int kBitmaps[] = {252, 253, 254, 255, 256, 257, 258, 259, 260};

// The wide zero button takes columns 0 and 1, so index 21 sits in column 2, where 21 % 4 would
// give 1.
int ColumnOf(int index) {
  if (index == CCalcKeypad::kPoint) return 2;
  return index % kColumns;
}

}  // namespace

CCalcKeypad::CCalcKeypad() = default;

CCalcKeypad::~CCalcKeypad() {
  // The flag is set once Create has taken the references, so a keypad that was never created gives
  // none back.
  if (!m_bBitmaps) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : kBitmaps) keeper->ReleaseBmp(id);
}

const wchar_t* CCalcKeypad::Caption(int index) {
  return index >= 0 && index < kButtons ? kCaptions[index] : L"";
}

// Integer division drops the remainder, which stays unused at the right and bottom. A 230 x 220
// keypad gives w = (230 - 9) / 4 = 55 and h = (220 - 15) / 6 = 34; zero is then 2 * 55 + 3 = 113
// wide and equals 2 * 34 + 3 = 71 high, each covering the gap it spans.
RECT CCalcKeypad::ButtonRect(const RECT& rect, int index) {
  const int w = (rect.right - rect.left - 3 * kGap) / kColumns;
  const int h = (rect.bottom - rect.top - (kRows - 1) * kGap) / kRows;
  const int column = ColumnOf(index), row = index / kColumns;
  RECT r;
  r.left = rect.left + column * (w + kGap);
  r.top = rect.top + row * (h + kGap);
  r.right = r.left + (index == kZero ? 2 * w + kGap : w);
  r.bottom = r.top + (index == kEquals ? 2 * h + kGap : h);
  return r;
}

int CCalcKeypad::Move(int index, int key) {
  switch (key) {
    case VK_LEFT:
      return ColumnOf(index) == 0 ? index : index - 1;
    case VK_RIGHT:
      // The lower half of the tall equals button lies right of the point, though its index is
      // smaller.
      if (index == kPoint) return kEquals;
      return ColumnOf(index) < 3 && index < kButtons - 1 ? index + 1 : index;
    case VK_UP:
      if (index == kPoint) return 18;
      return index - kColumns >= 0 ? index - kColumns : index;
    case VK_DOWN:
      // Zero also lies under button 17, and 17 + 4 would wrongly lead to the point.
      if (index == 17) return kZero;
      if (index == 18) return kPoint;
      if (index == kEquals || index == kZero || index == kPoint) return index;
      return index + kColumns < kButtons ? index + kColumns : index;
    default:
      return index;
  }
}

int CCalcKeypad::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : kBitmaps) keeper->RequestBmp(id);
  m_bBitmaps = true;
  RECT own;
  GetRect(own);
  for (int i = 0; i < kButtons; ++i) {
    auto button = std::make_unique<CButton>();
    const Skin skin = SkinOf(i);
    button->SetStyle(STYLE_FONT_SIZE, kCaptionSize);
    button->Create(this, ButtonRect(own, i));
    // The keypad's own references stand for the buttons': look them up again
    // without taking new ones.
    button->SetBackBMP(keeper->RequestBmp(skin.normal), keeper->RequestBmp(skin.focused));
    keeper->ReleaseBmp(skin.normal);
    keeper->ReleaseBmp(skin.focused);
    button->SetTitle(kCaptions[i]);
    button->SetStateVisable(1);
    button->SetStateEnable(1);
    m_buttons.push_back(std::move(button));
  }
  SetFocusIndex(0);
  return 1;
}

CButton* CCalcKeypad::GetButton(int index) const {
  return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[index].get() : nullptr;
}

void CCalcKeypad::SetFocusIndex(int index) {
  if (index < 0 || index >= kButtons) return;
  // The old button is deactivated before the new one is activated, so setting the same index again
  // leaves it active. Before Create both lookups give null and just the index is stored.
  if (CButton* old = GetButton(m_nFocus)) old->SetStateActive(0);
  m_nFocus = index;
  if (CButton* now = GetButton(m_nFocus)) now->SetStateActive(1);
}

int CCalcKeypad::Paint(HDC hdc) {
  for (auto& button : m_buttons) button->Paint(hdc);
  return 1;
}

int CCalcKeypad::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN &&
      (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN)) {
    const int next = Move(m_nFocus, static_cast<int>(wParam));
    if (next != m_nFocus) {
      SetFocusIndex(next);
      Invalidate(1);
    }
    // An arrow key counts as handled even at an edge where the focus stays put.
    return 1;
  }
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    NotifyParent(NM_ITEM_CHOSEN, static_cast<uintptr_t>(m_nFocus), 0);
    return 1;
  }
  return 0;
}

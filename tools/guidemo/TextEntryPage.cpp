// TextEntryPage.cpp — see TextEntryPage.h.
#include "TextEntryPage.h"

#include "GuiDraw.h"

namespace {

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

// The field keeps a pointer to this page for reaching name_ and input_. The text entry is made
// here, but the field owns it as its relay, so the page never deletes it.
TextEntryPage::TextEntryPage() : field_(this), input_(new CTextInput()) {
  SetStyle(STYLE_FILL_COLOR, RGB(24, 28, 40));
  ReSetRect(RECT{0, 0, 240, 320});
  SetStateVisable(0);
  field_.Create(this, RECT{8, 64, 232, 92});
  field_.SetTabOrder(0, 0);
  input_->ReSetRect(RECT{0, 0, 240, 320});
  input_->SetTitle(L"名称 Name");
  input_->SetMaxCount(31);
  field_.SetRelay(input_, 1);
  AddControl(&field_);
}

// The field is a member and is destroyed before the CUWnd base, so the container must let go of it
// first.
TextEntryPage::~TextEntryPage() { m_pContainer->RemoveAll(); }

void TextEntryPage::Enter() {
  SetStateVisable(1);
  // The container's update is ended on the first visit only, while the focus is set on every
  // visit.
  if (!entered_) {
    m_pContainer->EndUpdateControls();
    entered_ = true;
  }
  OnFocus();
}

int TextEntryPage::Paint(HDC dc) {
  // The text entry has the page's full 240 × 320 size, so while it is visible nothing else needs
  // drawing.
  if (input_->GetStateVisable()) return input_->Paint(dc);
  DrawBackGround(dc);
  Text(dc, L"文字输入 Text entry", 16, RGB(255, 255, 255), RECT{0, 6, 240, 28}, 0x00);
  Text(dc, L"名称 Name", 13, RGB(200, 210, 230), RECT{8, 44, 232, 62}, 0x01);
  m_pContainer->Paint(dc);
  Text(dc, L"回车输入 Return: type", 13, RGB(180, 180, 200), RECT{0, 110, 240, 128}, 0x00);
  Text(dc, L"拼音 笔画 英文 字母 数字 符号", 13, RGB(180, 180, 200), RECT{0, 132, 240, 150}, 0x00);
  Text(dc, L"F3 菜单 menu", 13, RGB(180, 180, 200), RECT{0, 154, 240, 172}, 0x00);
  return 1;
}

int TextEntryPage::NameField::Paint(HDC dc) {
  // The same test as in the page's Paint, for when the field is painted by itself.
  if (GetRelay() && GetRelay()->GetStateVisable()) return GetRelay()->Paint(dc);
  RECT r;
  GetRect(r);
  Fill(dc, r, GetStateActive() ? RGB(255, 200, 90) : RGB(236, 238, 242));
  Text(dc, page_->name_.c_str(), 14, RGB(0, 0, 0), RECT{r.left + 4, r.top, r.right - 4, r.bottom}, 0x01);
  return 1;
}

// The text entry starts from the stored name and works on its own text; name_ stays unchanged
// until OnRelayHide copies the result back.
void TextEntryPage::NameField::OnRelayShow() { page_->input_->SetText(page_->name_.c_str()); }

void TextEntryPage::NameField::OnRelayHide() { page_->name_ = page_->input_->GetText(); }

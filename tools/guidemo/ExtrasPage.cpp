// ExtrasPage.cpp — see ExtrasPage.h.
#include "ExtrasPage.h"

#include <cwchar>
#include <vector>

#include "GuiDraw.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "UApplication.h"
#include "UTimer.h"
#include "platform/Window.h"

namespace {

// Runs a modal page of controls that is driven by keys and reports in one status line. Run places
// the controls on its first call, keeps the application tick going while DoModal lasts and can
// post a key to start with. MessageDispatch turns released keys into message boxes, a menu, a
// progress step or a second modal window. Box results, menu commands and the notifications handled
// here end in Status, which stores the text and asks for a repaint. The second window fills its
// fields from a table indexed by form number and must be placed before it is run.
const COLORREF kPage = RGB(236, 238, 242);
const uint32_t kTickId1 = 0xFFFFFFFF;

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

// A sample value per decimal form, and the form's name.
struct Form {
  const wchar_t* name;
  double first, second;
};
// The index is the form number given to SetMethod, so the order matters. The two clock forms take
// minutes since midnight, here 5 and 825 (13:45), and the last form takes year × 100 + month.
const Form kForms[] = {
    {L"小数", 123.45, 0},
    {L"小数对", 1.5, -2.25},
    {L"度", 39.90411, 0},
    {L"度分", 39.9041166, 0},
    {L"度分秒", -39.904111, 0},
    {L"纬经度", 39.90411, 116.404},
    {L"纬经度分", 39.9041166, -116.4041166},
    {L"纬经度分秒", -39.904111, 116.404},
    {L"12 时", 12 * 60 - 720 + 5, 0},
    {L"24 时", 13 * 60 + 45, 0},
    {L"年月", 201205, 0},
};

}  // namespace

ExtrasPage::ExtrasPage() {
  SetStyle(STYLE_FILL_COLOR, kPage);
  progress_.SetValue(35);
  for (const wchar_t* title : {L"步行 Walking", L"骑行 Cycling", L"驾车 Driving"}) {
    auto* r = new CRadio();
    r->SetTitle(title);
    radios_.AddRadio(r);
  }
  radios_.SetCheckIndex(1);
  text_.SetTitle(L"多行文字：这段说明会在控件的右边缘换行。 A multi-line text wraps at the right edge of its box.");
  text_.SetStyle(STYLE_TEXT_MULTILINE, 1);
  text_.SetStyle(STYLE_FONT_SIZE, 13);
  text_.SetStyle(STYLE_FILL_COLOR, RGB(250, 250, 252));
  decimal_.SetStyle(STYLE_FILL_COLOR, RGB(255, 255, 255));
  decimal_.SetStyle(STYLE_FRAME, 1);
  decimal_.SetStyle(STYLE_TEXT_COLOR_ACTIVE, RGB(0, 0, 0));
  decimal_.SetVal(123.45);
}

// Repeats the stop at the end of Run with the same pair of ids, so that the tick does not outlast
// the page.
ExtrasPage::~ExtrasPage() { CTimer::StopTimer(kTickId1, UM_APP_TICK_ID); }

int ExtrasPage::Run(WPARAM startKey) {
  if (!created_) {
    // The controls are placed once; the window sorts them at its first show.
    progress_.Create(this, RECT{10, 30, 230, 52});
    radios_.Create(this, RECT{10, 58, 230, 124});
    for (int i = 0; i < radios_.GetRadioNum(); ++i)
      radios_.GetRadioAt(i)->Create(this, RECT{10, 58 + 22 * i, 230, 80 + 22 * i});
    text_.Create(this, RECT{10, 128, 230, 178});
    decimal_.Create(this, RECT{10, 200, 230, 244});
    radios_.SetTabOrder(0, 0);
    decimal_.SetTabOrder(1, 0);
    AddControl(&progress_);
    AddControl(&radios_);
    AddControl(&text_);
    AddControl(&decimal_);
    created_ = true;
  }
  CTimer::StartTimer(kTickId1, UM_APP_TICK_ID, 500, -1);
  if (startKey) {
    // Queued behind the page's first paint, as a real key press would be.
    PostMessage(GetApplication()->GetWnd(), WM_KEYDOWN, startKey, 0);
    // The page's own keys act on the release, so the key down alone would not start them. Both are
    // posted before DoModal because that call lasts until the page closes.
    PostMessage(GetApplication()->GetWnd(), WM_KEYUP, startKey, 0);
  }
  const int r = DoModal();
  CTimer::StopTimer(kTickId1, UM_APP_TICK_ID);
  return r;
}

DecimalPage::DecimalPage() {
  SetStyle(STYLE_FILL_COLOR, kPage);
  int top = 26;
  for (int m = 0; m < 11; ++m) {
    CDecimalInput& f = fields_[m];
    f.SetMethod(m);
    f.SetVal(0, kForms[m].first);
    // The count depends on the form set above and decides both whether a second value is loaded
    // and how high the row is: 18 pixels a value and a gap of 2. A one-value field at 26 ends at
    // 44 and the next starts at 46; a two-value field there would push the next to 64.
    const int values = f.GetEditor()->GetValueCount();
    if (values == 2) f.SetVal(1, kForms[m].second);
    f.SetStyle(STYLE_FONT_SIZE, 13);
    f.SetStyle(STYLE_TEXT_FLAGS, 0x05);  // from the left, vertically centred
    f.SetStyle(STYLE_DEC_MARGIN_Y, 1);
    f.SetStyle(STYLE_FILL_COLOR, RGB(255, 255, 255));
    f.SetStyle(STYLE_TEXT_COLOR_ACTIVE, RGB(0, 0, 0));
    rows_[m] = RECT{96, top, 236, top + 18 * values};
    top += 18 * values + 2;
  }
}

// Creates and adds the fields once and returns at once on later calls, so the N key can call it
// before each DoModal.
void DecimalPage::Place() {
  if (created_) return;
  for (int m = 0; m < 11; ++m) {
    fields_[m].Create(this, rows_[m]);
    fields_[m].SetTabOrder(m, 0);
    AddControl(&fields_[m]);
  }
  created_ = true;
}

int DecimalPage::Paint(HDC dc) {
  if (!CUWnd::Paint(dc)) return 0;
  Text(dc, L"十一种格式 Eleven forms  F3", 14, RGB(30, 40, 60), RECT{0, 4, 240, 24}, 0x00);
  for (int m = 0; m < 11; ++m) {
    wchar_t label[32];
    std::swprintf(label, 32, L"%d %ls", m, kForms[m].name);
    Text(dc, label, 12, RGB(60, 70, 90), RECT{4, rows_[m].top, 94, rows_[m].bottom}, 0x01);
  }
  return 1;
}

void ExtrasPage::Status(const std::wstring& text) {
  status_ = text;
  Invalidate(1);
}

int ExtrasPage::Paint(HDC dc) {
  if (!CUWnd::Paint(dc)) return 0;  // a message box covers the page
  Text(dc, L"更多控件 More controls", 16, RGB(30, 40, 60), RECT{0, 4, 240, 26}, 0x00);
  Text(dc, L"N: 十一种格式 eleven forms", 12, RGB(60, 70, 90), RECT{10, 182, 230, 198}, 0x01);
  Text(dc, status_.c_str(), 13, RGB(160, 60, 20), RECT{0, 248, 240, 266}, 0x00);
  Text(dc, L"F4 菜单 menu   M 九行 nine rows", 12, RGB(60, 70, 90), RECT{6, 268, 234, 284}, 0x01);
  Text(dc, L"1 6 9 F 对话框 boxes   P 进度", 12, RGB(60, 70, 90), RECT{6, 284, 234, 300}, 0x01);
  Text(dc, L"回车 编辑 Enter: edit   F3 返回 back", 12, RGB(60, 70, 90), RECT{6, 300, 234, 316}, 0x01);
  return 1;
}

int ExtrasPage::OnNotify(TNotifyMessage* m) {
  if (m->code == NM_VALUE_CHANGED) {
    Status(L"选中 radio " + std::to_wstring(m->p2 + 1));
    return 1;
  }
  if (m->code == NM_NUMBER_DONE) {
    double v = 0;
    const int ok = decimal_.GetVal(0, v);
    wchar_t line[64];
    // An ending other than Return counts as cancelled. If the value cannot be read, 0 is shown.
    std::swprintf(line, 64, m->p2 == VK_RETURN ? L"确认 value %.6g" : L"取消 cancelled %.6g", ok ? v : 0.0);
    Status(line);
    return 1;
  }
  return CUWnd::OnNotify(m);
}

// The mask adds up button bits: 6 is Yes and No, 9 is OK and Cancel, 15 is all four. Only the
// first box has a time-out, and only the one for 9 dims the screen. The result goes to the status
// line.
void ExtrasPage::Ask(int mask) {
  int r = 0;
  switch (mask) {
    case 1: r = CMessagebox::ShowMessagebox(L"提示 Notice", L"五秒后自动关闭。 This box closes itself after 5 s.", 1, 5, 0, 1); break;
    case 6: r = CMessagebox::ShowMessagebox(L"删除 Delete", L"删除这个航点吗？ Delete this waypoint?", 6, 0, 0, 1); break;
    case 9: r = CMessagebox::ShowMessagebox(L"确认 Confirm", L"保存更改吗？ Save the changes?", 9, 0, 1, 1); break;
    default: r = CMessagebox::ShowMessagebox(L"四个按钮 Four buttons", L"确定、是、否、取消。", 15, 0, 0, 1); break;
  }
  Status(L"对话框 box: " + std::to_wstring(r));
}

int ExtrasPage::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  // Tested before the editing check, so that it also works while the decimal field is being
  // edited.
  if (message == UM_MAIN_PAGE) {
    EndDialog(0);  // the menu key twice: back to the main page
    return 1;
  }
  // Digits typed into the field must not open boxes: without the editing test the release of a
  // typed 1 would also run Ask(1).
  if (message != WM_KEYUP || decimal_.IsEditing()) return 0;
  switch (wParam) {
    case '1': Ask(1); return 1;
    case '6': Ask(6); return 1;
    case '9': Ask(9); return 1;
    case 'F': Ask(15); return 1;
    case 'M':
      // CreateMenu reads this flag to choose its rows; clearing it after ShowMenu gives the next
      // F4 its three rows again.
      nineRows_ = true;
      ShowMenu();
      nineRows_ = false;
      return 1;
    case 'N':
      forms_.Place();
      forms_.DoModal();
      return 1;
    case 'P':
      // At 90 one press gives 100, and the next starts again from 0.
      progress_.SetValue(progress_.GetValue() >= 100 ? 0 : progress_.GetValue() + 10);
      Invalidate(1);
      return 1;
    default: return 0;
  }
}

int ExtrasPage::CreateMenu() {
  std::vector<MenuItem> items;
  if (nineRows_) {
    // The third member is the item's command number: 1 to 9 here and 11 to 13 below, so the status
    // line tells which menu was used.
    for (int i = 1; i <= 9; ++i) items.push_back(MenuItem{nullptr, L"第 " + std::to_wstring(i) + L" 项 Row " + std::to_wstring(i), i, 0});
  } else {
    items = {MenuItem{nullptr, L"新建航点 New waypoint", 11, 0}, MenuItem{nullptr, L"不可用 Disabled", 12, 1},
             MenuItem{nullptr, L"设置 Settings", 13, 0}};
  }
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void ExtrasPage::OnMenuCommand(unsigned int command) {
  Status(L"菜单 menu: " + std::to_wstring(static_cast<int>(command)));
}

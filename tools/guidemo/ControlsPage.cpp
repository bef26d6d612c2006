// ControlsPage.cpp — see ControlsPage.h.
#include "ControlsPage.h"

#include <cwchar>

#include "GuiDraw.h"
#include "UApplication.h"
#include "platform/Window.h"

namespace {

// Builds a 240 × 320 page of controls in its constructor and keeps it hidden until Enter shows it
// and gives it the focus. The controls report through OnNotify, which turns a notification into
// one line of text in status_ and asks for a repaint; Paint then draws the background, the
// captions, that line and the controls. The bitmaps are made once, shared between controls by
// handle, and freed from icons_ alone. The virtual list gets its text from Records row by row, so
// its 10,000 rows are not stored here.
const COLORREF kPage = RGB(24, 28, 40);
const COLORREF kLight = RGB(236, 238, 242);
const COLORREF kFocus = RGB(255, 200, 90);

// Draws a one-pixel border in edge round an area in fill. With tick a green block is added three
// pixels in from the sides, which in a 14 × 14 bitmap covers 3 to 10 both ways. The caller owns
// the handle; the page puts it into icons_ for its destructor.
HBITMAP MakeBitmap(int w, int h, COLORREF fill, COLORREF edge, bool tick) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // The negative height makes the rows run from the top down, so that row y of the loop is row y
  // on the screen.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint8_t*>(bits);
  // DIB rows are padded to whole 32-bit words: 14 pixels take 42 bytes but have a pitch of 44.
  const int pitch = ((w * 24 + 31) / 32) * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const bool mark = tick && x >= 3 && y >= 3 && x < w - 3 && y < h - 3;
      const COLORREF v = border ? edge : mark ? RGB(40, 160, 80) : fill;
      uint8_t* q = p + y * pitch + x * 3;
      // A 24-bit DIB stores blue first, the reverse of RGB's argument order.
      q[0] = GetBValue(v), q[1] = GetGValue(v), q[2] = GetRValue(v);
    }
  return b;
}

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  // The old colour is put back after drawing, but the font size stays as set, so a caller must not
  // count on an earlier size.
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

// A grid cell: a box with its label, amber when current, dim when disabled.
class Tile : public IItem {
 public:
  explicit Tile(const wchar_t* label) : label_(label) {}
  int Paint(HDC dc) override {
    RECT r;
    GetRect(r);
    const bool on = GetState(WS_STATE_ENABLED) != 0;
    // Being current outranks being disabled for the box; the label's colour goes by the enabled
    // state alone.
    HBRUSH b = CreateSolidBrush(GetStateActive() ? kFocus : on ? RGB(70, 90, 130) : RGB(48, 50, 58));
    FillRect(dc, &r, b);
    DeleteObject(b);
    Text(dc, label_, 13, on ? RGB(255, 255, 255) : RGB(120, 120, 130), r, 0x00);
    return 1;
  }

 private:
  const wchar_t* label_;
};

// The link button's relay: a full-screen panel counting Return presses.
class Panel : public CControl {
 public:
  int Paint(HDC dc) override {
    RECT r;
    GetRect(r);
    HBRUSH b = CreateSolidBrush(RGB(40, 70, 110));
    FillRect(dc, &r, b);
    DeleteObject(b);
    Text(dc, L"面板 Relay panel", 18, RGB(255, 255, 255), RECT{0, 100, 240, 130}, 0x00);
    wchar_t line[48];
    std::swprintf(line, 48, L"回车 Return: %d", presses_);
    Text(dc, line, 14, RGB(220, 230, 255), RECT{0, 140, 240, 160}, 0x00);
    Text(dc, L"F3 返回 back", 14, RGB(220, 230, 255), RECT{0, 170, 240, 190}, 0x00);
    return 1;
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    // Counts key releases, so a key held down adds one. Zero leaves the other keys, F3 among them,
    // to the caller.
    if (m == WM_KEYUP && w == VK_RETURN) {
      ++presses_;
      Invalidate(1);
      return 1;
    }
    return 0;
  }

 private:
  int presses_ = 0;
};

// Active text is black because the focused backgrounds, amber or cream, are light.
void Look(CWidget* w, COLORREF fill) {
  w->SetStyle(STYLE_FILL_COLOR, fill);
  w->SetStyle(STYLE_FONT_SIZE, 14);
  w->SetStyle(STYLE_TEXT_COLOR_ACTIVE, RGB(0, 0, 0));
}

void SetStyleBitmap(CWidget* w, unsigned long key, HBITMAP b) {
  w->SetStyle(key, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)));
}

}  // namespace

// Cell 1 is the row number counted from one, the other a made-up distance: row 12 gives 444 % 100
// and 84 % 10, so "44.4". The pointer returned leads into buf and holds only until the next call,
// which overwrites it.
void* ControlsPage::Records::Invoke(int row, int cell) {
  wchar_t text[32];
  if (cell == 1)
    std::swprintf(text, 32, L"%d", row + 1);
  else
    std::swprintf(text, 32, L"%d.%d", (row * 37) % 100, (row * 7) % 10);
  buf = text;
  return const_cast<wchar_t*>(buf.c_str());
}

ControlsPage::ControlsPage() {
  SetStyle(STYLE_FILL_COLOR, kPage);
  ReSetRect(RECT{0, 0, 240, 320});
  SetStateVisable(0);
  status_ = L"F3: 返回 back";
  // These three come first because the list further down takes its icons as icons_[i % 3]; bitmaps
  // put ahead of them would show up as row icons.
  for (COLORREF c : {RGB(220, 60, 60), RGB(60, 180, 90), RGB(60, 110, 220)})
    icons_.push_back(MakeBitmap(16, 16, c, RGB(255, 255, 255), false));
  // Backgrounds: normal and focused; check marks.
  HBITMAP key = MakeBitmap(4, 4, RGB(90, 100, 120), RGB(90, 100, 120), false);
  HBITMAP keyFocus = MakeBitmap(4, 4, kFocus, kFocus, false);
  HBITMAP field = MakeBitmap(4, 4, kLight, kLight, false);
  HBITMAP fieldFocus = MakeBitmap(4, 4, RGB(255, 236, 190), RGB(255, 236, 190), false);
  HBITMAP unchecked = MakeBitmap(14, 14, RGB(255, 255, 255), RGB(60, 60, 70), false);
  HBITMAP checked = MakeBitmap(14, 14, RGB(255, 255, 255), RGB(60, 60, 70), true);
  // Several controls share these handles, but each is stored once, so that the destructor deletes
  // none of them twice.
  for (HBITMAP b : {key, keyFocus, field, fieldFocus, unchecked, checked}) icons_.push_back(b);

  // The nested container: buttons over check boxes, 3 × 2; the focus leaves
  // it downwards only.
  panel_.SetStyle(STYLE_FILL_COLOR, RGB(44, 50, 68));
  panel_.Create(this, RECT{0, 20, 240, 70});
  panel_.SetTabOrder(0, 0);
  panel_.SetbFocusOut(1, FOCUS_OUT_DOWN);
  const wchar_t* titles[] = {L"确定 OK", L"取消", L"帮助"};
  const wchar_t* boxes[] = {L"声音", L"背光", L"GPS"};
  for (int i = 0; i < 3; ++i) {
    CButton& b = buttons_[i];
    Look(&b, RGB(90, 100, 120));
    b.SetBackBMP(key, keyFocus);
    b.SetStyle(STYLE_TEXT_COLOR, RGB(255, 255, 255));
    // The columns are 74 wide with 4 between them: the third runs from 160 to 234. Buttons take
    // tab row 0 and check boxes tab row 1, matching the way they lie on the screen.
    b.Create(&panel_, RECT{4 + i * 78, 22, 78 + i * 78, 44});
    b.SetTabOrder(0, i);
    b.SetTitle(titles[i]);
    panel_.AddControl(&b);
    CCheckBox& c = checks_[i];
    Look(&c, kLight);
    c.SetBackBMP(field, fieldFocus);
    SetStyleBitmap(&c, STYLE_CHECK_OFF, unchecked);
    SetStyleBitmap(&c, STYLE_CHECK_OFF_FOCUSED, unchecked);
    SetStyleBitmap(&c, STYLE_CHECK_ON, checked);
    SetStyleBitmap(&c, STYLE_CHECK_ON_FOCUSED, checked);
    c.Create(&panel_, RECT{4 + i * 78, 46, 78 + i * 78, 68});
    c.SetTabOrder(1, i);
    c.SetTitle(boxes[i]);
    panel_.AddControl(&c);
  }
  checks_[0].SetChecked(1);
  checks_[1].SetStateEnable(0);
  checks_[1].SetStyle(STYLE_TEXT_COLOR, RGB(150, 150, 150));
  AddControl(&panel_);

  // Combo boxes: one opens above, one below.
  const wchar_t* modes[] = {L"步行 Walk", L"骑行 Cycle", L"驾车 Drive", L"航海 Sail", L"飞行 Fly"};
  CCombox* combos[] = {&above_, &below_};
  for (int i = 0; i < 2; ++i) {
    CCombox* c = combos[i];
    Look(c, kLight);
    c->SetBackBMP(field, fieldFocus);
    // Five strings against three or four visible rows make both lists longer than they show. At 22
    // pixels a row, three rows need 66 of the 74 pixels above the box, and four need 88 below it.
    c->SetStyle(STYLE_COMBO_ROWS, i == 0 ? 3 : 4);
    c->SetStyle(STYLE_COMBO_ROW_HEIGHT, 22);
    c->SetStyle(STYLE_COMBO_DIRECTION, i == 0 ? 1 : 4);
    c->Create(this, RECT{4 + i * 118, 74, 116 + i * 118, 96});
    c->SetTabOrder(1, i);
    for (const wchar_t* m : modes) c->AddString(m);
    c->SetSelected(i);
    c->GetDropList()->SetStyle(STYLE_FILL_COLOR, RGB(250, 250, 250));
    AddControl(c);
  }

  // A list with header, icons and scroll bar.
  Look(&list_, kLight);
  list_.SetBackBMP(field, fieldFocus);
  list_.SetStyle(STYLE_LIST_ICON, 1);
  list_.SetPageRows(3);
  list_.Create(this, RECT{2, 100, 118, 190});
  list_.SetTabOrder(2, 0);
  list_.AddColumn(nullptr, L"航点", 70);
  list_.AddColumn(nullptr, L"km", 40);
  const wchar_t* names[] = {L"营地", L"山顶", L"水源", L"桥", L"垭口", L"停车场", L"林道", L"湖边"};
  for (int i = 0; i < 8; ++i) {
    const int row = list_.AddItem(icons_[static_cast<size_t>(i % 3)], names[i]);
    wchar_t km[16];
    std::swprintf(km, 16, L"%d.%d", i * 3 + 1, i);
    list_.SetItemText(row, 2, km);
  }
  AddControl(&list_);

  // A virtual list of 10,000 generated records.
  Look(&records_, kLight);
  records_.SetBackBMP(field, fieldFocus);
  records_.SetPageRows(3);
  records_.Create(this, RECT{122, 100, 238, 190});
  records_.SetTabOrder(2, 1);
  records_.AddColumn(nullptr, L"#", 44);
  records_.AddColumn(nullptr, L"km", 55);
  // The source goes in before the count, so that the list has no rows without a supplier for their
  // text.
  records_.SetCallback(&source_);
  records_.SetItemCount(10000);
  records_.SetCurIndex(0, 0);
  AddControl(&records_);

  // A 3 × 3 grid with two disabled items, and the link button beside it.
  grid_.SetStyle(STYLE_FILL_COLOR, RGB(34, 38, 52));
  grid_.Create(this, RECT{2, 194, 150, 290});
  grid_.SetTabOrder(4, 0);  // the grid keeps every arrow: last in tab order
  grid_.SetLayout(3, 3);
  static const wchar_t* tiles[] = {L"地图", L"航点", L"航迹", L"路线", L"罗盘", L"设置", L"日历", L"测量", L"关于"};
  for (int i = 0; i < 9; ++i) {
    auto* t = new Tile(tiles[i]);
    t->Create(&grid_, RECT{0, 0, 44, 26});
    t->SetStateEnable(i != 4 && i != 6);
    grid_.AddItem(t);
  }
  AddControl(&grid_);

  link_.SetBackBMP(key, keyFocus);
  link_.Create(this, RECT{156, 194, 236, 220});
  link_.SetTabOrder(3, 0);
  auto* panel = new Panel();
  panel->ReSetRect(RECT{0, 0, 240, 320});
  link_.SetRelay(panel, 1);
  AddControl(&link_);
}

ControlsPage::~ControlsPage() {
  for (HBITMAP b : icons_) DeleteObject(b);
}

void ControlsPage::Enter() {
  SetStateVisable(1);
  // Only the first visit needs this; a later one just shows the page and takes the focus again.
  if (!entered_) {
    m_pContainer->EndUpdateControls();
    panel_.OnShow(0);
    entered_ = true;
  }
  OnFocus();
}

int ControlsPage::Paint(HDC dc) {
  DrawBackGround(dc);
  Text(dc, L"控件 Controls", 14, RGB(255, 255, 255), RECT{0, 2, 240, 18}, 0x00);
  Text(dc, L"面板 Panel", 13, RGB(230, 230, 230), RECT{156, 222, 236, 240}, 0x00);
  RECT box = {0, 294, 240, 320};
  HBRUSH b = CreateSolidBrush(RGB(40, 44, 60));
  FillRect(dc, &box, b);
  DeleteObject(b);
  Text(dc, status_.c_str(), 13, RGB(255, 230, 90), box, 0x00);
  // Last, so that an open drop list lies over its neighbours.
  int r = m_pContainer->Paint(dc);
  // A second drawing of the open box, since the container's pass can put neighbouring controls
  // over its list. A zero from the container skips it.
  if (r && above_.IsOpen()) above_.Paint(dc);
  if (r && below_.IsOpen()) below_.Paint(dc);
  return r;
}

int ControlsPage::OnNotify(TNotifyMessage* m) {
  wchar_t line[64] = L"";
  switch (m->code) {
    case NM_BUTTON_PRESSED:
      std::swprintf(line, 64, L"0x40D 按钮 button %u", m->sender);
      break;
    case NM_VALUE_CHANGED:
      std::swprintf(line, 64, L"0x418 %d → %d", static_cast<int>(m->p1), static_cast<int>(m->p2));
      break;
    case NM_DROPLIST_BACK:
      std::swprintf(line, 64, L"0x411 下拉取消 closed");
      break;
    case NM_ITEM_CHANGED:
      // A non-zero p1 is read as a list's message with the row in p2; with zero the grid is asked
      // for its current item instead.
      if (m->p1)
        std::swprintf(line, 64, L"0x416 行 row %d", static_cast<int>(m->p2));
      else
        std::swprintf(line, 64, L"0x416 格 item %d", grid_.GetCurIndex());
      break;
    case NM_ITEM_CHOSEN:
      if (m->p1)
        std::swprintf(line, 64, L"0x415 选中 row %d", static_cast<int>(m->p2));
      else
        std::swprintf(line, 64, L"0x415 选中 item %d", grid_.GetCurIndex());
      break;
    default:
      return 0;
  }
  status_ = line;
  Invalidate(1);
  return 1;
}

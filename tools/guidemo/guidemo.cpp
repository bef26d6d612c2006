// guidemo — the widget gallery: a small application on the GUI framework
// with its own main frame, window manager and skin styler (DemoSkin.h: the
// Chinese resource pack's bitmaps), showing what the framework draws.
//
// It starts on a main menu, a grid of its pages: arrows move the focus,
// Enter opens the focused page, keys 1–4 the first four.  Page 1: text in
// Chinese and Latin at several sizes and placements, a bitmap under every
// placement code, a colour key, per-pixel alpha, a blended colour, and a
// counter driven by a 500 ms timer; Enter switches to page 2 and back
// through the next transition effect.  Page 3: the controls
// (ControlsPage.h).  F3 leaves pages 1 to 3.  The last entry opens the
// shell page, the program's window manager over test screens with the
// progress box (ShellPage.h) and the gallery of the shell's controls
// (ShellControls.h); F4 leaves it.  The other entries open the
// modal page of menus, message boxes and further controls (ExtrasPage.h),
// some with one of its keys pressed.  Escape or F7 quits.
//
// Options: --headless, --desktop, --scale N, --keys FILE, --shot FILE (see
// platform/Display.h), --device-root DIR, --busy-period MS (the busy
// animation's frame period on the shell controls' page; a long one holds
// its first frame for scripted runs) and --busy-work MS (how long the slow
// operation under it lasts, 4 s without it).  Headless without --keys it
// runs "wait 1200" and quits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CReskeeper.h"
#include "ControlsPage.h"
#include "DemoSkin.h"
#include "ExtrasPage.h"
#include "GuiDraw.h"
#include "ScreenGlobalInfo.h"
#include "ShellControls.h"
#include "ShellPage.h"
#include "TextEntryPage.h"
#include "UApplication.h"
#include "UTimer.h"
#include "UWnd.h"
#include "platform/Platform.h"
#include "platform/testing/Dib.h"

namespace {

using platform::testing::MakeDib;

const wchar_t kFont[] = L"\\APP\\cfg2\\YH2312E.ttf";

// The counter's box, so tests can tell it from the still parts of page 1.
const RECT kCounterBox = {128, 292, 236, 316};


// A 24 × 16 sprite: four coloured quarters and a magenta key cross.
HBITMAP MakeSprite() {
  void* bits = nullptr;
  HBITMAP b = MakeDib(24, 16, 24, &bits);
  auto* p = static_cast<uint8_t*>(bits);
  const int pitch = ((24 * 24 + 31) / 32) * 4;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      COLORREF c = x < 12 ? (y < 8 ? RGB(220, 40, 40) : RGB(40, 80, 220)) : (y < 8 ? RGB(40, 200, 60) : RGB(240, 220, 40));
      if (x == 11 || x == 12 || y == 7 || y == 8) c = RGB(255, 0, 255);
      uint8_t* q = p + y * pitch + x * 3;
      q[0] = GetBValue(c), q[1] = GetGValue(c), q[2] = GetRValue(c);
    }
  return b;
}

// A 64 × 16 premultiplied 32-bit bar whose alpha grows from left to right.
HBITMAP MakeGlow() {
  void* bits = nullptr;
  HBITMAP b = MakeDib(64, 16, 32, &bits);
  auto* p = static_cast<uint8_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const int a = x * 255 / 63;
      uint8_t* q = p + (y * 64 + x) * 4;
      q[0] = static_cast<uint8_t>(40 * a / 255), q[1] = static_cast<uint8_t>(255 * a / 255);
      q[2] = static_cast<uint8_t>(255 * a / 255), q[3] = static_cast<uint8_t>(a);
    }
  return b;
}

std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

class DemoWndMng : public IUWndMng {
 public:
  void CloseWnd(unsigned int) override {}
  CUWnd* GetActiveWnd() override { return active; }
  CUWnd* active = nullptr;
};


class DemoFrame : public IUMainFrame {
 public:
  explicit DemoFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  // The shell page's window manager while that page is open.
  IUWndMng* GetWndMng() override { return shell.Active() ? static_cast<IUWndMng*>(shell.Mng()) : &mng; }
  IUSkinStyler* GetSkinStyler() override { return &styler; }
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && (w == VK_F7 || w == VK_ESCAPE)) {
      GetApplication()->Exit(0);
      return 1;
    }
    if (shell.Active()) {
      if (m == WM_KEYUP && w == VK_F4 && !shell.Busy()) {
        shell.Leave();
        if (mng.active) mng.active->Invalidate(1);
        return 1;
      }
      // Screens closed by their own handlers are deleted after it.
      CWndMng::DispatchScope scope(*shell.Mng());
      return IUMainFrame::MainFrameProc(m, w, l);
    }
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  DemoWndMng mng;
  ShellPage shell;
  DemoSkinStyler styler;  // the Chinese resource pack's bitmaps
};

class DemoApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new DemoFrame(GetWnd()); }
};

// The main menu's entries: a label and the page or extras key it opens.
enum Target { kToGallery, kToSecond, kToControls, kToExtras, kToTextEntry, kToShell };
const struct MenuEntry {
  const wchar_t* title;
  const wchar_t* subtitle;
  Target target;
  WPARAM key;  // pressed on the extras page, or 0
} kMenu[] = {
    {L"文字图片", L"Text, images", kToGallery, 0},
    {L"切换效果", L"Transitions", kToSecond, 0},
    {L"控件", L"Controls", kToControls, 0},
    {L"模态窗口", L"Modal window", kToExtras, 0},
    {L"菜单三行", L"Menu, 3 rows", kToExtras, VK_F4},
    {L"菜单九行", L"Menu, 9 rows", kToExtras, 'M'},
    {L"提示 5 秒", L"OK, time-out", kToExtras, '1'},
    {L"是/否", L"Yes / No", kToExtras, '6'},
    {L"确定/取消", L"OK / Cancel", kToExtras, '9'},
    {L"四个按钮", L"Four buttons", kToExtras, 'F'},
    {L"进度单选", L"Progress, radio", kToExtras, 'P'},
    {L"数值输入", L"Decimal input", kToExtras, 'N'},
    {L"文字输入", L"Text entry", kToTextEntry, 0},
    {L"外壳窗口", L"Shell screens", kToShell, 0},
};
constexpr int kMenuCount = sizeof(kMenu) / sizeof(kMenu[0]);
constexpr int kMenuColumns = 3;
// The menu cell's bitmaps in the pack (80 × 40): a row and the focused row.
constexpr int kCellBmp = 581, kCellFocusedBmp = 580;

constexpr int kMenuTop = 30, kMenuRow = 56, kCellBmpHeight = 28;

// A cell: the bitmap on top, the two labels under it.
RECT MenuCell(int i) {
  const int col = i % kMenuColumns, row = i / kMenuColumns;
  return RECT{col * 80, kMenuTop + row * kMenuRow, col * 80 + 80, kMenuTop + (row + 1) * kMenuRow};
}

class Gallery : public CUWnd {
 public:
  explicit Gallery(DemoSkinStyler* skin)
      : sprite_(MakeSprite()),
        glow_(MakeGlow()),
        cell_(skin->Request(kCellBmp)),
        cellFocused_(skin->Request(kCellFocusedBmp)) {
    SetStyle(STYLE_FILL_COLOR, RGB(24, 28, 40));
    ReSetRect(RECT{0, 0, 240, 320});
    CTimer::StartTimer(this, 1, 500, -1);
  }
  ~Gallery() override {
    DeleteObject(sprite_);
    DeleteObject(glow_);
    // The frame and its styler are gone by now; the resource manager stays.
    if (cell_) CReskeeper::Instance()->ReleaseBmp(kCellBmp);
    if (cellFocused_) CReskeeper::Instance()->ReleaseBmp(kCellFocusedBmp);
  }

  int Paint(HDC dc) override {
    if (page_ == 2) return controls_.Paint(dc);
    if (page_ == kTextEntryPage) return text_.Paint(dc);
    DrawBackGround(dc);
    if (page_ == 0)
      PaintGallery(dc);
    else if (page_ == 1)
      PaintSecond(dc);
    else
      PaintMenu(dc);
    return 1;
  }

  int OnNotify(TNotifyMessage* m) override {
    if (m->code != NM_TIMER) return CUWnd::OnNotify(m);  // a modal page ending
    ++count_;
    if (page_ == 0) Invalidate(1);
    return 1;
  }

  // The gallery has no menu of its own; the menu key just repaints it.
  int CreateMenu() override { return 0; }

  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (page_ == 2) {
      if (int r = controls_.MessageProc(m, w, l)) return r;
      if (m == WM_KEYUP && w == VK_F3) {
        controls_.SetStateVisable(0);
        ToMenu();
        return 1;
      }
      return 0;
    }
    if (page_ == kTextEntryPage) {
      if (int r = text_.MessageProc(m, w, l)) return r;
      if (m == WM_KEYUP && w == VK_F3) {
        text_.SetStateVisable(0);
        ToMenu();
        return 1;
      }
      return 0;
    }
    if (m != WM_KEYUP) return 0;
    if (page_ == kMenuPage) return MenuKey(w);
    if (w == VK_F3) {
      ToMenu();
      return 1;
    }
    if (w == VK_RETURN) {
      Switch(page_ ^ 1);
      return 1;
    }
    return 0;
  }

 private:
  void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
    FT_SetFontSize(size, size);
    const COLORREF was = FT_SetTextColor(c);
    FT_DrawText(dc, t, -1, r, flags);
    FT_SetTextColor(was);
  }

  void PaintGallery(HDC dc) {
    Text(dc, L"控件展示 Widget gallery", 18, RGB(255, 255, 255), RECT{0, 4, 240, 28}, 0x00);
    Text(dc, L"左 left", 12, RGB(255, 210, 120), RECT{6, 32, 234, 48}, 0x01);
    Text(dc, L"居中 centre", 14, RGB(160, 230, 160), RECT{6, 32, 234, 48}, 0x00);
    Text(dc, L"右 right", 16, RGB(140, 190, 255), RECT{6, 32, 234, 48}, 0x10);
    Text(dc, L"换行的长文字 wraps at the right edge of its box", 12, RGB(230, 230, 230), RECT{6, 52, 150, 90},
         0x83);
    // Every placement code, in boxes larger and smaller than the sprite.
    const unsigned codes[] = {136, 34, 17, 18, 66};
    HBRUSH box = CreateSolidBrush(RGB(60, 66, 84));
    for (int i = 0; i < 5; ++i) {
      const RECT big = {6 + i * 46, 96, 6 + i * 46 + 40, 124};
      const RECT small = {6 + i * 46, 130, 6 + i * 46 + 16, 140};
      FillRect(dc, &big, box);
      FillRect(dc, &small, box);
      SafeAlphaBlend(sprite_, dc, big.left, big.top, 40, 28, codes[i]);
      SafeAlphaBlend(sprite_, dc, small.left, small.top, 16, 10, codes[i]);
      wchar_t label[8];
      std::swprintf(label, 8, L"%u", codes[i]);
      Text(dc, label, 11, RGB(200, 200, 200), RECT{big.left, 142, big.right, 156}, 0x00);
    }
    DeleteObject(box);
    // Colour key, per-pixel alpha, a blended colour.
    Text(dc, L"透明色 key", 12, RGB(230, 230, 230), RECT{6, 162, 120, 178}, 0x01);
    TransParantBackColor(sprite_, dc, 90, 162, 24, 16, RGB(255, 0, 255), 17);
    Text(dc, L"半透明 alpha", 12, RGB(230, 230, 230), RECT{6, 186, 120, 202}, 0x01);
    SafeAlphaBlend(glow_, dc, 100, 186, 64, 16, 17);
    Text(dc, L"混合 blend", 12, RGB(230, 230, 230), RECT{6, 210, 120, 226}, 0x01);
    HBRUSH stripes = CreateSolidBrush(RGB(250, 250, 250));
    for (int x = 100; x < 230; x += 8) {
      RECT s = {x, 210, x + 4, 234};
      FillRect(dc, &s, stripes);
    }
    DeleteObject(stripes);
    AlphaBlendColor(dc, 100, 214, 130, 16, RGB(230, 60, 60), 128);
    Text(dc, L"回车切换 Enter: next page  F3 菜单", 12, RGB(180, 180, 200), RECT{6, 246, 234, 262}, 0x01);
    wchar_t counter[32];
    std::swprintf(counter, 32, L"计数 %d", count_);
    HBRUSH back = CreateSolidBrush(RGB(40, 44, 60));
    FillRect(dc, &kCounterBox, back);
    DeleteObject(back);
    Text(dc, counter, 16, RGB(255, 230, 90), kCounterBox, 0x00);
  }

  static constexpr int kMenuPage = 3;
  static constexpr int kTextEntryPage = 4;

  void ToMenu() {
    page_ = kMenuPage;
    Invalidate(1);
  }

  // Shows page p through the next transition effect.
  void Switch(int p) {
    page_ = p;
    IUMainFrame* f = GetMainFrame();
    Paint(f->GetDC());
    f->UpdateScreen(1, effect_);
    effect_ = (effect_ + 1) % 20;
  }

  void Open(int i) {
    const MenuEntry& e = kMenu[i];
    switch (e.target) {
      case kToGallery:
        // The counter starts afresh with each visit.
        count_ = 0;
        CTimer::StopWidgetTimers(this);
        CTimer::StartTimer(this, 1, 500, -1);
        Switch(0);
        break;
      case kToSecond: Switch(1); break;
      case kToControls:
        page_ = 2;
        controls_.Enter();
        Invalidate(1);
        break;
      case kToExtras:
        extras_.Run(e.key);
        Invalidate(1);
        break;
      case kToTextEntry:
        page_ = kTextEntryPage;
        text_.Enter();
        Invalidate(1);
        break;
      case kToShell:
        static_cast<DemoFrame*>(GetMainFrame())->shell.Enter();
        break;
    }
  }

  int MenuKey(WPARAM w) {
    int f = focus_;
    switch (w) {
      case VK_LEFT: f = f > 0 ? f - 1 : kMenuCount - 1; break;
      case VK_RIGHT: f = (f + 1) % kMenuCount; break;
      case VK_UP: f = (f + kMenuCount - kMenuColumns) % kMenuCount; break;
      case VK_DOWN: f = (f + kMenuColumns) % kMenuCount; break;
      case VK_RETURN: Open(focus_); return 1;
      case '1': case '2': case '3': case '4':
        focus_ = static_cast<int>(w - '1');
        Open(focus_);
        return 1;
      default: return 0;
    }
    focus_ = f;
    Invalidate(1);
    return 1;
  }

  void PaintMenu(HDC dc) {
    Text(dc, L"控件展示 Widget gallery", 18, RGB(255, 255, 255), RECT{0, 6, 240, 30}, 0x00);
    HBRUSH focusFill = CreateSolidBrush(RGB(50, 110, 200));
    for (int i = 0; i < kMenuCount; ++i) {
      const RECT r = MenuCell(i);
      const bool focused = i == focus_;
      if (focused) FillRect(dc, &r, focusFill);
      HBITMAP b = focused ? cellFocused_ : cell_;
      if (b) SafeAlphaBlend(b, dc, r.left, r.top, 80, kCellBmpHeight, 136);
      wchar_t number[4];
      std::swprintf(number, 4, L"%d", i + 1);
      Text(dc, number, 12, RGB(255, 230, 90), RECT{r.left + 3, r.top + 2, r.right, r.top + 16}, 0x03);
      const int y = r.top + kCellBmpHeight;
      Text(dc, kMenu[i].title, 13, RGB(255, 255, 255), RECT{r.left, y, r.right, y + 15}, 0x00);
      Text(dc, kMenu[i].subtitle, 11, RGB(200, 210, 230), RECT{r.left, y + 15, r.right, y + 28}, 0x00);
    }
    DeleteObject(focusFill);
  }

  void PaintSecond(HDC dc) {
    HBRUSH b = CreateSolidBrush(RGB(30, 90, 70));
    RECT all = {0, 0, 240, 320};
    FillRect(dc, &all, b);
    DeleteObject(b);
    Text(dc, L"第二页 Second page", 20, RGB(255, 255, 255), RECT{0, 120, 240, 160}, 0x00);
    Text(dc, L"回车返回 Enter: back", 14, RGB(220, 240, 220), RECT{0, 170, 240, 190}, 0x00);
    Text(dc, L"F3 菜单 menu", 14, RGB(220, 240, 220), RECT{0, 196, 240, 216}, 0x00);
  }

  HBITMAP sprite_;
  HBITMAP glow_;

 public:
  const std::wstring& Name() const { return text_.Name(); }

 private:
  HBITMAP cell_;
  HBITMAP cellFocused_;
  ControlsPage controls_;
  ExtrasPage extras_;
  TextEntryPage text_;
  int page_ = kMenuPage;  // 0 gallery, 1 second page, 2 controls, 3 the main menu, 4 text entry
  int focus_ = 0;         // the menu's focused entry
  int count_ = 0;
  int effect_ = 16;
};

// Takes the option name with its MS out of the arguments and hands the
// number to set; false when MS is missing or not a number.
bool TakeMsOption(int& argc, char** argv, const char* name, void (*set)(DWORD)) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != name) continue;
    char* end = nullptr;
    const unsigned long ms = i + 1 < argc ? std::strtoul(argv[i + 1], &end, 10) : 0;
    if (i + 1 >= argc || end == argv[i + 1] || *end) return false;
    set(static_cast<DWORD>(ms));
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeMsOption(argc, argv, "--busy-period", &shellcontrols::SetBusyPeriod) ||
      !TakeMsOption(argc, argv, "--busy-work", &shellcontrols::SetBusyWork)) {
    std::fprintf(stderr, "guidemo: --busy-period and --busy-work take a number of milliseconds\n");
    return 2;
  }
  platform::ParseCommandLine(argc, argv);  // --device-root
  platform::display::Options opt;
  opt.title = "guidemo";
  std::string error;
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error) || argc > 1) {
    std::fprintf(stderr, "guidemo: %s\nusage: guidemo [--headless|--desktop] [--scale N] [--keys FILE] "
                 "[--shot FILE] [--device-root DIR] [--busy-period MS] [--busy-work MS]\n", error.empty() ? "unknown option" : error.c_str());
    return 2;
  }
  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "guidemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty())
    platform::display::LoadKeyScript("wait 1200\nquit\n", nullptr);

  if (!FT_SetFontPath(kFont))
    std::fprintf(stderr, "guidemo: the UI font %ls is missing; text will not show (scripts/device-tree.sh)\n", kFont);
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);

  auto* app = new DemoApp();
  if (!app->Create(nullptr, L"guidemo", L"GUIDEMO", nullptr)) {
    std::fprintf(stderr, "guidemo: cannot create the window\n");
    return 1;
  }
  int rc;
  {
    auto* frame = static_cast<DemoFrame*>(GetMainFrame());
    frame->styler.Open();
    Gallery gallery(&frame->styler);
    frame->mng.active = &gallery;
    gallery.Invalidate(1);
    rc = app->Run();
    // The name field's text, for the scripted runs that check what was typed.
    std::printf("name field: %s\n", Utf8(gallery.Name()).c_str());
  }
  ReleaseApplication();
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "guidemo: %s\n", error.c_str());
    rc = 1;
  }
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "guidemo: %s", scriptErrors.c_str());
    rc = rc ? rc : 3;
  }
  return rc;
}

// The gallery's shell page; see ShellPage.h.
#include "ShellPage.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "CBaseWnd.h"
#include "CProgressBox.h"
#include "GuiDraw.h"
#include "ShellControls.h"
#include "UApplication.h"
#include "UTimer.h"

namespace {

// The stacked screens' types (any screen types outside the page cycle).
constexpr int kDetail = 2, kItem = 3;
// The cycle's pages in their order.
constexpr int kPages[] = {WND_ID_MAIN, WND_ID_TOOL, WND_ID_SET};

// One row per screen type: the title that Paint also prints in its page and stack lists, and the
// background colour.
struct Look {
  int type;
  const wchar_t* title;
  COLORREF fill;
};
const Look kLooks[] = {
    {WND_ID_MAIN, L"主页 Home", RGB(30, 60, 110)},  {WND_ID_TOOL, L"工具 Tools", RGB(40, 100, 60)},
    {WND_ID_SET, L"设置 Settings", RGB(110, 60, 30)}, {kDetail, L"详情 Detail", RGB(80, 40, 100)},
    {kItem, L"子项 Item", RGB(100, 30, 60)},
};

// A type without a row gets the first look, the home page's, so the returned reference is always
// valid.
const Look& LookOf(int type) {
  for (const Look& l : kLooks)
    if (l.type == type) return l;
  return kLooks[0];
}

// The text colour is put back afterwards but the font size is not, so each call sets its own size
// first.
void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

// One class serves all five screen types; the type picks the look and decides what Return does.
class TestScreen : public CBaseWnd {
 public:
  TestScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {
    SetStyle(STYLE_FILL_COLOR, LookOf(type).fill);
  }

  int Paint(HDC dc) override {
    DrawBackGround(dc);
    Text(dc, LookOf(GetWndType()).title, 20, RGB(255, 255, 255), RECT{0, 12, 240, 40}, 0x00);
    // Without a manager there are no lists to show, and the title alone counts as a finished
    // paint.
    CWndMng* mng = Manager();
    if (!mng) return 1;
    // The page cycle, the current page marked.
    Text(dc, L"页面 Pages", 13, RGB(255, 230, 120), RECT{10, 52, 230, 68}, 0x01);
    int y = 70;
    for (const CWndMng::Entry& e : mng->GetPages()) {
      wchar_t row[64];
      std::swprintf(row, 64, L"%ls %ls", e.type == mng->GetCurrentPage() ? L"▶" : L"  ", LookOf(e.type).title);
      Text(dc, row, 13, RGB(230, 230, 240), RECT{16, y, 230, y + 16}, 0x01);
      y += 18;
    }
    // The window stack, top first.
    Text(dc, L"窗口栈 Stack", 13, RGB(255, 230, 120), RECT{10, 134, 230, 150}, 0x01);
    y = 152;
    const auto& stack = mng->GetStack();
    // Counts down from the top entry; testing i before the decrement keeps the unsigned index from
    // wrapping, also with an empty stack. Rows start at y 152, 170, 188 and 206, so at most four
    // are drawn and the last ends at 222, above the key hints at 226.
    for (size_t i = stack.size(); i-- > 0 && y < 212;) {
      wchar_t row[64];
      std::swprintf(row, 64, L"%zu  %ls", i + 1, LookOf(stack[i].type).title);
      Text(dc, row, 13, RGB(230, 230, 240), RECT{16, y, 230, y + 16}, 0x01);
      y += 18;
    }
    Text(dc, L"C 外壳控件 shell controls", 12, RGB(210, 220, 235), RECT{10, 226, 230, 242}, 0x01);
    Text(dc, L"回车 叠加 Enter: stack", 12, RGB(210, 220, 235), RECT{10, 244, 230, 260}, 0x01);
    Text(dc, L"F3 关闭 close, next page", 12, RGB(210, 220, 235), RECT{10, 262, 230, 278}, 0x01);
    Text(dc, L"P 进度 progress", 12, RGB(210, 220, 235), RECT{10, 280, 230, 296}, 0x01);
    Text(dc, L"F4 菜单 menu", 12, RGB(210, 220, 235), RECT{10, 298, 230, 314}, 0x01);
    return 1;
  }

  int CreateMenu() override { return 0; }

  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    if (m != WM_KEYUP) return 0;
    // Return goes from a page to the detail screen and from there to the item screen. The item
    // screen stacks nothing, so its Return falls through to the 0 at the end.
    if (w == VK_RETURN && GetWndType() != kItem) {
      if (CWndMng* mng = Manager()) mng->ShowWnd(GetWndType() == kDetail ? kItem : kDetail, this, true);
      return 1;
    }
    if (w == 'C') {
      if (CWndMng* mng = Manager()) mng->ShowWnd(shellcontrols::kIndexType, this, true);
      return 1;
    }
    if (w == 'P') {
      RunWorker();
      Invalidate(1);
      return 1;
    }
    return 0;
  }

 private:
  // A worker fills the source in steps; the box closes at the tick after
  // it reaches 1.0.
  static void RunWorker() {
    // The source lives on this stack frame and the worker writes to it by reference, so the
    // function must not return before the worker has ended.
    CProgressValue source;
    std::thread worker([&source] {
      for (int i = 1; i <= 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        // Ten steps of 120 ms give 0.1, 0.2 and so on; the last is 10 / 10.0, exactly 1.0, the
        // value the box waits for.
        source.Set(i / 10.0);
      }
    });
    CProgressBox::Show(&source, L"载入数据 Loading");
    // A std::thread destroyed while still joinable terminates the program, so the join is needed
    // even when the work is already done.
    worker.join();
    CProgressBox::Show(nullptr, nullptr);
  }
};

CBaseWnd* MakeScreen(CUWnd* parent, int type) { return new TestScreen(parent, type); }

}  // namespace

ShellPage::ShellPage() = default;
ShellPage::~ShellPage() { Leave(); }

// The creators are registered before ShowWnd asks for the first screen by its type.
void ShellPage::Enter() {
  for (int type : kPages) RegisterWndCreator(type, &MakeScreen);
  RegisterWndCreator(kDetail, &MakeScreen);
  RegisterWndCreator(kItem, &MakeScreen);
  shellcontrols::Register();
  // The application tick, which the progress box closes on.
  CTimer::StartTimer(0xFFFFFFFF, UM_APP_TICK_ID, 500, -1);
  mng_ = std::make_unique<CWndMng>();
  for (int type : kPages) mng_->AddWindow(type);
  for (CWndMng::Entry& e : mng_->GetPages()) e.inCycle = 1;
  mng_->ShowWnd(WND_ID_MAIN, nullptr, true);
}

// The frame ignores F4 while this is true; otherwise Leave could delete the screen whose key
// handler is still running the box.
bool ShellPage::Busy() const { return CProgressBox::Instance()->IsModalRunning() != 0; }

void ShellPage::Leave() {
  // No manager means never entered or already left, which lets the destructor call this after an
  // F4.
  if (!mng_) return;
  CTimer::StopTimer(0xFFFFFFFF, UM_APP_TICK_ID);
  // The screens are hidden while they still exist; the reset then makes Active() false, and the
  // frame returns to its own window manager.
  for (const CWndMng::Entry& e : mng_->GetStack()) e.wnd->SetStateVisable(0);
  mng_.reset();
}

// The multi-column list, the virtual list and the combo box: key movement,
// the current index, notifications, layout, painting and the drop list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BaseList.h"
#include "Combox.h"
#include "GuiTestApp.h"
#include "ScreenGlobalInfo.h"
#include "platform/Window.h"

namespace {

using guitest::AppScope;
using guitest::To565;

// Stands in as the owner of the widget under test. Its OnNotify keeps a copy of each notification
// and returns a preset answer, so a test can check what was sent and how the widget reacts to
// being taken or refused.
class Sink : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  int OnNotify(TNotifyMessage* m) override {
    // Copied by value, because the message belongs to the sender and the checks run after the call
    // has returned. Addresses in p1 and p2 are kept as plain numbers and compared, not followed.
    got.push_back(*m);
    return answer;
  }
  int Invalidate(int) override {
    ++invalidated;
    return 1;
  }
  std::vector<TNotifyMessage> got;
  // The default answer 1 means the owner consumed the notification; tests set 0 to act as an owner
  // that leaves it. The second counter records the repaints asked of the owner.
  int answer = 1, invalidated = 0;
};

// The using-declaration makes GetItem callable from the tests, which need the row widgets
// themselves to read their rectangles and active bits.
class TestList : public CBaseList {
 public:
  using CBaseList::GetItem;
};

class TestVirtualList : public CVirtualList {
 public:
  using CVirtualList::GetItem;
};

// SetRect scales design to screen coordinates, so with both at 240 x 320 rectangles stay as given.
// The sizes live in a shared instance and outlast a test: the layout test ends at 480 wide, so
// fixtures that depend on the size must set it again.
void Design(int w, int h) {
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);
  CScreenGlobalInfo::Instance()->SetCurrentSize(w, h);
}

// 20 rows "r0".."r19", 8 page rows, owned by a sink.
struct Twenty {
  // The owner is declared before the list so that it is destroyed after it; the list holds a
  // pointer to it for its whole life.
  Sink owner;
  TestList list;
  explicit Twenty(int rows = 20) {
    Design(240, 320);
    list.SetPageRows(8);
    list.Create(&owner, RECT{0, 0, 200, 280});
    for (int i = 0; i < rows; ++i) list.AddItem(nullptr, (L"r" + std::to_wstring(i)).c_str());
  }
};

TEST(BaseList, MovementTable) {
  // Expected top rows follow from scrolling just far enough to show the current row on a page of
  // 8: row 8 gives top 8 - 7 = 1, a page down from 3 gives row 11 and top 4, and from 15 the
  // target 23 is cut to 19 with top 12.
  const struct {
    int start;
    WPARAM key;
    int ret, cur, top;
  } cases[] = {
      {7, VK_DOWN, 1, 8, 1},    // scrolls by one row
      {3, VK_RIGHT, 1, 11, 4},  // a page down
      {3, VK_LEFT, 1, 0, 0},    // a page up stops at row 0
      {0, VK_UP, 0, 0, 0},      // row 0: nothing, the focus may leave
      {0, VK_LEFT, 0, 0, 0},
      {19, VK_DOWN, 0, 19, 12},
      {15, VK_RIGHT, 1, 19, 12},  // stops at the last row
      {5, VK_UP, 1, 4, 0},
      {5, VK_F3, 0, 5, 0},
  };
  for (const auto& k : cases) {
    Twenty t;
    t.list.SetCurIndex(k.start, 0);
    // Drops whatever the set-up sent, so that the size check below counts the key's notification
    // alone.
    t.owner.got.clear();
    EXPECT_EQ(t.list.MessageDispatch(WM_KEYDOWN, k.key, 0), k.ret) << k.start << " key " << k.key;
    EXPECT_EQ(t.list.GetCurIndex(), k.cur) << k.start << " key " << k.key;
    EXPECT_EQ(t.list.GetTopRow(), k.top) << k.start << " key " << k.key;
    // The return value and the notification go together: a key that moved the row sends exactly
    // one message, and a key that returned 0 must send none, or the owner would react to a move
    // that did not happen.
    if (k.ret) {
      ASSERT_EQ(t.owner.got.size(), 1u);
      EXPECT_EQ(t.owner.got[0].code, 0x416u);
      EXPECT_EQ(t.owner.got[0].p1, reinterpret_cast<uintptr_t>(&t.list)) << "the list's address";
      EXPECT_EQ(t.owner.got[0].p2, static_cast<uintptr_t>(k.cur));
    } else {
      EXPECT_TRUE(t.owner.got.empty());
    }
  }
}

TEST(BaseList, CurrentIndexClampsAndNeverClears) {
  Twenty t;
  EXPECT_EQ(t.list.GetCurIndex(), 0) << "the first row became current";
  EXPECT_TRUE(t.owner.got.empty()) << "without a notification";
  // An index past the end is cut to the last row, 50 to 19 with 20 rows, and still counts as a
  // change.
  EXPECT_EQ(t.list.SetCurIndex(50, 0), 1);
  EXPECT_EQ(t.list.GetCurIndex(), 19);
  // A negative index is refused, not cut to 0: the result is 0 and row 19 stays current.
  EXPECT_EQ(t.list.SetCurIndex(-1, 1), 0);
  EXPECT_EQ(t.list.GetCurIndex(), 19);
  // Setting the row that is already current is no change, so it returns 0 and sends nothing even
  // with the second argument at 1.
  EXPECT_EQ(t.list.SetCurIndex(19, 1), 0);
  EXPECT_TRUE(t.owner.got.empty());
  t.owner.answer = 0;
  // The result tells that the index moved; it stays 1 although the owner now answers 0.
  EXPECT_EQ(t.list.SetCurIndex(2, 1), 1);
  EXPECT_EQ(t.owner.invalidated, 0) << "a list without an application repaints nothing";

  // With no rows the current index is -1 and index 0 is refused. Return must not report a choice
  // then, as there is no row number to send.
  Twenty empty(0);
  EXPECT_EQ(empty.list.SetCurIndex(0, 1), 0);
  EXPECT_EQ(empty.list.GetCurIndex(), -1);
  EXPECT_EQ(empty.list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 0) << "Return on an empty list";
  EXPECT_TRUE(empty.owner.got.empty());
}

TEST(BaseList, ReturnReportsTheCurrentRow) {
  Twenty t;
  t.list.SetCurIndex(4, 0);
  // Return acts on release only. The press is left unconsumed and sends nothing, which is why a
  // single notification is expected after both calls.
  EXPECT_EQ(t.list.MessageDispatch(WM_KEYDOWN, VK_RETURN, 0), 0);
  EXPECT_EQ(t.list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  ASSERT_EQ(t.owner.got.size(), 1u);
  EXPECT_EQ(t.owner.got[0].code, 0x415u);
  EXPECT_EQ(t.owner.got[0].p1, reinterpret_cast<uintptr_t>(&t.list));
  EXPECT_EQ(t.owner.got[0].p2, 4u);
  // For Return the list passes the owner's answer on as its own result, unlike the arrow keys, so
  // a refused choice shows as an unconsumed key.
  t.owner.answer = 0;
  EXPECT_EQ(t.list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 0) << "the owner's answer";
}

TEST(BaseList, RemoveItemKeepsTheHighlightOnTheCurrentRow) {
  Twenty t(4);
  t.list.SetStateActive(1);
  t.list.OnFocus();
  t.list.SetCurIndex(2, 0);
  // Rows r0 to r3 with r2 current: removing it makes the row before it, r1, current, and the
  // highlight has to move there as well.
  t.list.RemoveItem(2);  // the current row
  EXPECT_EQ(t.list.GetCurIndex(), 1);
  EXPECT_EQ(t.list.GetItem(1)->GetStateActive(), 1);
  t.list.RemoveItem(0);  // before the current row: the index follows it
  EXPECT_EQ(t.list.GetCurIndex(), 0);
  // Text given to AddItem is found in cell 1. Reading r1 here proves that index 0 still means the
  // same row after r0 in front of it has gone.
  EXPECT_STREQ(static_cast<const wchar_t*>(t.list.GetItemText(0, 1)), L"r1");
  EXPECT_EQ(t.list.GetItem(0)->GetStateActive(), 1);
  t.list.RemoveItem(7);  // out of range
  EXPECT_EQ(t.list.GetItemCount(), 2);
  t.list.RemoveItem(0);
  EXPECT_EQ(t.list.GetCurIndex(), 0) << "row 0 removed: row 0";
  t.list.RemoveItem(0);
  EXPECT_EQ(t.list.GetCurIndex(), -1) << "the list became empty";
  t.list.AddItem(nullptr, L"again");
  t.list.AddItem(nullptr, L"more");
  // Emptying the list in one go resets the top row as well as the current row to -1.
  t.list.RemoveAll(0);
  EXPECT_EQ(t.list.GetCurIndex(), -1);
  EXPECT_EQ(t.list.GetTopRow(), -1);
}

TEST(BaseList, FocusHighlightsTheCurrentRow) {
  Twenty t(3);
  t.list.SetCurIndex(1, 0);
  EXPECT_EQ(t.list.GetItem(1)->GetStateActive(), 0) << "an inactive list highlights nothing";
  t.list.SetStateActive(1);
  t.list.OnFocus();
  EXPECT_EQ(t.list.GetItem(1)->GetStateActive(), 1);
  // A move has to clear the old row's active bit as well as set the new one, otherwise two rows
  // would be drawn selected.
  t.list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(t.list.GetItem(1)->GetStateActive(), 0);
  EXPECT_EQ(t.list.GetItem(2)->GetStateActive(), 1);
  t.list.OnLostFocus();
  EXPECT_EQ(t.list.GetItem(2)->GetStateActive(), 0);
  EXPECT_EQ(t.list.GetStateActive(), 0);
}

TEST(BaseList, CellsAndColumns) {
  Twenty t(1);
  t.list.AddColumn(nullptr, L"Name", 80);
  t.list.AddColumn(nullptr, nullptr, 40);
  EXPECT_EQ(t.list.GetColumnCount(), 2);
  EXPECT_STREQ(t.list.GetColumnTitle(0), L"Name");
  EXPECT_EQ(t.list.GetColumnTitle(1), nullptr);
  EXPECT_EQ(t.list.GetColumnTitle(2), nullptr) << "a column that does not exist";
  EXPECT_EQ(t.list.GetColumnTitle(-1), nullptr);
  // Text cells count from 1 while columns count from 0: with two columns, cells 1 and 2 exist and
  // cell 3 yields null.
  EXPECT_EQ(t.list.SetItemText(0, 2, L"cell"), 1);
  EXPECT_STREQ(static_cast<const wchar_t*>(t.list.GetItemText(0, 2)), L"cell");
  EXPECT_EQ(t.list.GetItemText(0, 3), nullptr);
  EXPECT_EQ(t.list.GetItemText(1, 1), nullptr);
  EXPECT_EQ(t.list.SetItemText(1, 1, L"x"), 0);
  // A null text empties the cell; reading it then gives null, not an empty string.
  t.list.SetItemText(0, 2, nullptr);
  EXPECT_EQ(t.list.GetItemText(0, 2), nullptr);
  // An index without a column is ignored, so only the second call lowers the count from 2 to 1.
  t.list.RemoveColumn(5);
  t.list.RemoveColumn(0);
  EXPECT_EQ(t.list.GetColumnCount(), 1);
}

RECT RectOf(CWidget* w) {
  RECT r;
  w->GetRect(r);
  return r;
}

TEST(BaseList, LayoutWithAndWithoutHeaderAndScrollBar) {
  // Row height is the space left divided by the 8 page rows, rounded down: (277 - 21) / 8 = 32
  // with the header, (277 - 3) / 8 = 34 without. A shown bar ends at the right margin, 197, and
  // rows stop one pixel before it: 197 - 10 = 187, so 186. In the wide case the bar doubles to 32,
  // giving 394 - 32 = 362.
  const struct {
    const char* legend;
    int rows, header, bar33, screenW, screenH;
    RECT row0;
    RECT bar;
    int scroll;
  } cases[] = {
      // List rect 0,0,200,280; margins 3; header 20; bar 10 wide.
      {"header and scroll bar", 20, 1, -1, 240, 320, {3, 21, 186, 53}, {187, 21, 197, 277}, 1},
      {"no header", 20, 0, -1, 240, 320, {3, 3, 186, 37}, {187, 3, 197, 277}, 1},
      {"rows fit: no scroll bar", 8, 1, -1, 240, 320, {3, 21, 197, 53}, {187, 3, 197, 277}, 0},
      {"key 33 = 16 serves both sizes", 20, 1, 16, 240, 320, {3, 17, 180, 49}, {181, 17, 197, 277}, 1},
      {"scaled separately per axis", 20, 1, 16, 480, 320, {6, 17, 361, 49}, {362, 17, 394, 277}, 1},
  };
  for (const auto& k : cases) {
    Design(k.screenW, k.screenH);
    Sink owner;
    TestList list;
    list.SetStyle(STYLE_LIST_HEADER, static_cast<unsigned long>(k.header));
    // A negative value leaves the key unset, so those cases run on the default header height and
    // bar width.
    if (k.bar33 >= 0) list.SetStyle(STYLE_LIST_BAR_SIZE, static_cast<unsigned long>(k.bar33));
    // The margin is used in screen pixels as given, whereas the bar size is scaled by the list, so
    // only the margin has to be doubled here for the 480-pixel screen.
    if (k.screenW != 240) list.SetStyle(STYLE_LIST_MARGIN_X, 6);
    list.SetPageRows(8);
    list.Create(&owner, RECT{0, 0, 200, 280});
    for (int i = 0; i < k.rows; ++i) list.AddItem(nullptr, L"row");
    list.Paint(nullptr);  // lays out; draws nothing without a frame
    const RECT r = RectOf(list.GetItem(0)), b = RectOf(list.GetScrollBar());
    EXPECT_EQ(list.IsScrollBarShown(), k.scroll) << k.legend;
    EXPECT_EQ(std::vector<long>({r.left, r.top, r.right, r.bottom}),
              std::vector<long>({k.row0.left, k.row0.top, k.row0.right, k.row0.bottom}))
        << k.legend;
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}),
              std::vector<long>({k.bar.left, k.bar.top, k.bar.right, k.bar.bottom}))
        << k.legend;
  }
}

// Draws into the application frame's own pixel buffer, so tests can read back what a paint left
// there.
class ListDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the frame is not used when it
    // could not be created.
    ASSERT_EQ(scope_.created, 1);
    Design(240, 320);
    dc_ = scope_.frame->GetDC();
    // Points into the frame's buffer and is not owned; each paint changes what it shows. Pixels()
    // therefore takes a copy for comparing two paints.
    px_ = scope_.frame->GetBufferByDC(dc_);
    N = scope_.frame->GetFrameWidth() * scope_.frame->GetFrameHeight();
    std::fill(px_, px_ + N, 0);
  }
  std::vector<uint16_t> Pixels() const { return std::vector<uint16_t>(px_, px_ + N); }
  // The row length is fixed at 240 pixels, so this holds only for a frame of that width, and x and
  // y are not checked.
  uint16_t At(int x, int y) const { return px_[y * 240 + x]; }
  void Clear() { std::fill(px_, px_ + N, 0); }
  AppScope scope_;
  HDC dc_ = nullptr;
  uint16_t* px_ = nullptr;
  int N = 0;
};

TEST_F(ListDrawTest, UnsetPageRowsDrawNothingAndTheCurrentRowIsFilled) {
  Sink owner;
  TestList list;
  list.SetStyle(STYLE_FILL_COLOR, RGB(0, 255, 0));
  list.Create(&owner, RECT{0, 0, 200, 200});
  list.AddItem(nullptr, L"a");
  EXPECT_EQ(list.Paint(dc_), 1);
  EXPECT_EQ(Pixels(), std::vector<uint16_t>(N, 0)) << "no page rows: not even the background";
  list.SetPageRows(4);
  list.SetStateActive(1);
  list.OnFocus();
  list.Paint(dc_);
  const RECT row = RectOf(list.GetItem(0));
  // The sample lies just inside the bottom right corner, away from the short text at the left, so
  // it shows the row's background and not a glyph.
  EXPECT_EQ(At(row.right - 2, row.bottom - 2), To565(kListHighlight)) << "the current row without bitmap";
  // Row 0 is the only row, so y = 190 near the bottom of the list shows the list's own fill
  // colour.
  EXPECT_EQ(At(100, 190), To565(RGB(0, 255, 0)));
}

// The row a key moves to is drawn selected at once, also when the owner
// takes the notification and repaints nothing itself.
TEST_F(ListDrawTest, AMoveRepaintsTheListWhateverTheOwnerDoes) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer ? "the owner takes the notification" : "the owner leaves it");
    Sink owner;
    owner.answer = answer;
    TestList list;
    list.SetPageRows(4);
    list.Create(&owner, RECT{0, 0, 200, 200});
    for (const wchar_t* text : {L"a", L"b", L"c"}) list.AddItem(nullptr, text);
    list.SetStateActive(1);
    list.OnFocus();
    list.Paint(dc_);
    // Wiping the buffer after the first paint means that a highlighted pixel can only come from
    // the repaint the key itself caused.
    Clear();
    EXPECT_EQ(list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 1);
    const RECT row = RectOf(list.GetItem(1));
    EXPECT_EQ(At(row.right - 2, row.bottom - 2), To565(kListHighlight)) << "row 1 drawn selected";
    TWidgetTexts d;
    list.Describe(d);
    EXPECT_EQ(d.current, 1);
    // The current index alone could be right while the screen is stale; shown and shownRect tell
    // which row the last paint really drew selected.
    EXPECT_EQ(d.shown, 1);
    EXPECT_EQ(d.shownRect.top, row.top);
  }
}

// Counts its calls; cell 2 of every row is missing when asked.
class Records : public CallbackObject<void*, int> {
 public:
  // Each answer is built in the one buffer, so a returned pointer is good only until the next
  // call. The call is counted before the missing cell is decided, so an empty answer counts too.
  void* Invoke(int row, int cell) override {
    ++calls;
    rows.push_back(row);
    if (cell == 2 && skipCell2) return nullptr;
    buf = L"R" + std::to_wstring(row) + L"C" + std::to_wstring(cell);
    return const_cast<wchar_t*>(buf.c_str());
  }
  int calls = 0;
  bool skipCell2 = false;
  std::vector<int> rows;
  std::wstring buf;
};

// The list asks the records for its texts, so owner and records are declared first and outlive it.
// Screen size is left to the drawing fixture, which sets it before this is built.
struct Virtual {
  Sink owner;
  Records records;
  TestVirtualList list;
  Virtual() {
    list.SetPageRows(8);
    list.Create(&owner, RECT{0, 0, 240, 280});
    list.AddColumn(nullptr, L"A", 60);
    list.AddColumn(nullptr, L"B", 60);
    list.AddColumn(nullptr, L"C", 60);
    list.SetCallback(&records);
  }
};

TEST_F(ListDrawTest, VirtualListAsksOnlyForVisibleCells) {
  Virtual v;
  v.list.Paint(dc_);
  EXPECT_EQ(v.records.calls, 0) << "item count 0: background and header only";
  v.list.SetItemCount(10000);
  // The item count must be set first, as an index is cut to the rows that exist. Row 5000 then
  // becomes the last of the 8 on the page, giving top 5000 - 7 = 4993.
  v.list.SetCurIndex(5000, 0);
  EXPECT_EQ(v.list.GetTopRow(), 4993);
  v.list.Paint(dc_);
  EXPECT_EQ(v.records.calls, 8 * 3) << "8 rows, 3 text cells";
  for (int r : v.records.rows) {
    EXPECT_GE(r, 4993);
    EXPECT_LE(r, 5000);
  }
  // Row widgets exist only for the page on show, so a valid row such as 100 gives null; callers
  // must check for it even below the item count.
  EXPECT_EQ(v.list.GetItem(100), nullptr) << "a row off the page";
  EXPECT_EQ(v.list.GetItem(10000), nullptr);
  EXPECT_EQ(v.list.GetItemText(4995, 4), nullptr) << "past the header's columns";
  EXPECT_STREQ(static_cast<const wchar_t*>(v.list.GetItemText(4995, 3)), L"R4995C3");
  // A page down adds the 8 page rows, 5000 to 5008, without needing any widget for the rows in
  // between.
  EXPECT_EQ(v.list.MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0), 1);
  EXPECT_EQ(v.list.GetCurIndex(), 5008);
}

TEST_F(ListDrawTest, VirtualListKeepsColumnsWhenACellIsMissing) {
  auto root = guitest::FontRoot();
  // Real glyphs are needed: without them a filled and a missing cell look the same, and the check
  // that column 2 differs could not hold.
  if (!root) GTEST_SKIP() << "UI font not installed";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  Virtual v;
  v.list.SetItemCount(3);
  v.list.SetCurIndex(0, 0);
  v.list.Paint(dc_);
  const auto full = Pixels();
  Clear();
  v.records.skipCell2 = true;
  v.list.Paint(dc_);
  const auto skipped = Pixels();
  const RECT row = RectOf(v.list.GetItem(0));
  // Cuts the strip from x0 up to but not including x1 out of row 0, so the two paints can be
  // compared column by column.
  auto column = [&](const std::vector<uint16_t>& p, int x0, int x1) {
    std::vector<uint16_t> out;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = x0; x < x1; ++x) out.push_back(p[static_cast<size_t>(y * 240 + x)]);
    return out;
  };
  // Column boxes: text 1 from left + 3 to 60, text 2 at 60..120, text 3 at 120..180.
  EXPECT_EQ(column(skipped, 120, 180), column(full, 120, 180)) << "cell 3 stays under the third column";
  EXPECT_NE(column(skipped, 60, 120), column(full, 60, 120)) << "cell 2 left blank";
  EXPECT_EQ(column(skipped, 3, 60), column(full, 3, 60));
}

/* ---- combo box ------------------------------------------------------------------- */

struct Combo {
  Sink owner;
  CCombox combo;
  explicit Combo(int direction = 4, int maxRows = 3) {
    Design(240, 320);
    // By the rectangles expected further down, direction 4 opens the list below the box and 2
    // above it. The styles are set before Create.
    combo.SetStyle(STYLE_COMBO_DIRECTION, static_cast<unsigned long>(direction));
    combo.SetStyle(STYLE_COMBO_ROWS, static_cast<unsigned long>(maxRows));
    combo.SetStyle(STYLE_COMBO_ROW_HEIGHT, 20);
    combo.Create(&owner, RECT{10, 150, 130, 174});
    for (const wchar_t* s : {L"one", L"two", L"three", L"four", L"five"}) combo.AddString(s);
    combo.AddString(nullptr);
    combo.SetSelected(1);
  }
  // Release and press are sent separately because the combo box treats them differently: Return
  // and F3 act on release, the arrows move on press.
  int Up(WPARAM k) { return combo.MessageDispatch(WM_KEYUP, k, 0); }
  int Down(WPARAM k) { return combo.MessageDispatch(WM_KEYDOWN, k, 0); }
};

TEST(Combox, BackKeyClosesAndKeepsTheSelection) {
  Combo c;
  EXPECT_EQ(c.combo.GetDropList()->GetItemCount(), 5) << "null is not added";
  EXPECT_EQ(c.Down(VK_DOWN), 0) << "closed: the focus manager may use the arrows";
  EXPECT_EQ(c.Up(VK_F3), 0) << "closed: F3 belongs to the window";
  EXPECT_EQ(c.Up(VK_RETURN), 1);
  EXPECT_EQ(c.combo.IsOpen(), 1);
  // Opening places the list on the selected entry, so moves start from there.
  EXPECT_EQ(c.combo.GetDropList()->GetCurIndex(), 1);
  EXPECT_EQ(c.Down(VK_DOWN), 1);
  EXPECT_EQ(c.Up(VK_DOWN), 1) << "every key goes to the open list";
  EXPECT_EQ(c.combo.GetDropList()->GetCurIndex(), 2);
  EXPECT_EQ(c.Up(VK_F3), 1);
  EXPECT_EQ(c.combo.IsOpen(), 0);
  // The list had moved on to row 2, but closing with F3 discards that and the selection stays at
  // 1.
  EXPECT_EQ(c.combo.GetSelected(), 1);
  ASSERT_FALSE(c.owner.got.empty());
  EXPECT_EQ(c.owner.got.back().code, 0x411u);
  EXPECT_GE(c.owner.invalidated, 1) << "the owner repaints without the list";
}

TEST(Combox, ChoosingARowReportsOldAndNewSelection) {
  Combo c;
  c.Up(VK_RETURN);
  // Two steps down from the selected row 1 lead to row 3, the new value expected in p2, with the
  // old one in p1.
  c.Down(VK_DOWN);
  c.Down(VK_DOWN);
  c.owner.got.clear();
  EXPECT_EQ(c.Up(VK_RETURN), 1);
  EXPECT_EQ(c.combo.IsOpen(), 0);
  EXPECT_EQ(c.combo.GetSelected(), 3);
  ASSERT_EQ(c.owner.got.size(), 1u);
  EXPECT_EQ(c.owner.got[0].code, 0x418u);
  EXPECT_EQ(c.owner.got[0].p1, 1u);
  EXPECT_EQ(c.owner.got[0].p2, 3u);
  c.Up(VK_RETURN);
  c.Up(VK_RETURN);  // the same row again
  EXPECT_EQ(c.owner.got.back().code, 0x418u) << "also when unchanged";
  EXPECT_EQ(c.owner.got.back().p1, 3u);
  EXPECT_EQ(c.owner.got.back().p2, 3u);
  Sink stranger;
  // Looks like the list's own report of a chosen row 0, but comes from another widget's id. It is
  // answered with 1, yet must not change the selection from 3 to 0.
  TNotifyMessage foreign{0x415, stranger.GetWidgetID(), 0, 0};
  EXPECT_EQ(c.combo.OnNotify(&foreign), 1);
  EXPECT_EQ(c.combo.GetSelected(), 3);
}

TEST(Combox, DropListBelowOrAboveWithAtMostTheRowLimit) {
  // The box is 10,150 to 130,174 and the list sits one pixel inside its sides. Below, it starts at
  // 174 + 1 = 175 and three rows of 20 end at 235; above, it ends at 150 - 1 = 149 and starts at
  // 89. A limit of 9 still gives five rows, 175 + 100 = 275.
  const struct {
    int direction, maxRows;
    RECT want;
  } cases[] = {
      {4, 3, {11, 175, 129, 235}},
      {2, 3, {11, 89, 129, 149}},
      {4, 9, {11, 175, 129, 275}},  // five rows only
  };
  for (const auto& k : cases) {
    Combo c(k.direction, k.maxRows);
    c.combo.Paint(nullptr);
    const RECT r = RectOf(c.combo.GetDropList());
    EXPECT_EQ(std::vector<long>({r.left, r.top, r.right, r.bottom}),
              std::vector<long>({k.want.left, k.want.top, k.want.right, k.want.bottom}))
        << k.direction << "/" << k.maxRows;
    // The page size follows the shown rows, the smaller of the limit and the five entries, so that
    // scrolling matches the height of the list.
    EXPECT_EQ(c.combo.GetDropList()->GetPageRows(), std::min(k.maxRows, 5));
  }
}

}  // namespace

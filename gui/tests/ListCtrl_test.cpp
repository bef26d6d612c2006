// The item grid (plain and grid key handlers, loop mode, disabled items,
// scrolling, layout) and the link button with its relay.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "GuiTestApp.h"
#include "ListCtrl.h"
#include "platform/Window.h"

namespace {

using guitest::AppScope;

// Google Test cases that hand key messages straight to the controls through MessageDispatch, with
// no message loop, and check the return value, the current item, the highlight and the top row.
// Sink plays the owner and records what the controls send it, and Grid joins such an owner to a
// list filled with 60 by 60 items. Relay does the same recording for the control that a link
// button shows in its place. The layout test alone sets up an application, because it needs a
// device context to paint on.
class Item : public IItem {
 public:
  // The enabled state is set before the item joins a list, since adding an item looks at it to
  // choose the current one.
  explicit Item(int enabled = 1) {
    SetStateEnable(enabled);
    Create(nullptr, RECT{0, 0, 60, 60});
  }
  int Paint(HDC) override {
    ++paints;
    return 1;
  }
  int paints = 0;
};

class Sink : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  // The answer goes back to the sender, so a test can set it to 0 and see whether the control
  // passes it on.
  int OnNotify(TNotifyMessage* m) override {
    got.push_back(m->code);
    return answer;
  }
  int Invalidate(int) override {
    ++invalidated;
    return 1;
  }
  void OnShow(unsigned long) override { ++shown; }
  std::vector<uint32_t> got;
  int answer = 1, invalidated = 0, shown = 0;
};

// The using line makes MoveRow callable from a test, which can then scroll the view without moving
// the current item.
class TestGrid : public CListCtrl {
 public:
  using CListCtrl::MoveRow;
};

// The owner is declared before the grid, so it is built first and destroyed last, and outlives the
// list that was created on it.
struct Grid {
  Sink owner;
  TestGrid grid;
  Grid(int rows, int cols, int n, int loop = 0) {
    grid.Create(&owner, RECT{0, 0, 240, 240});
    // Layout and loop mode come before the items, because adding the first enabled item may
    // scroll, and that depends on the row count.
    grid.SetLayout(rows, cols);
    grid.SetLoopState(loop);
    for (int i = 0; i < n; ++i) grid.AddItem(new Item());
  }
  // Returns a list and not one index, so that two lit items, or none, show up as an error.
  std::vector<int> Highlighted() const {
    std::vector<int> out;
    for (int i = 0; i < grid.GetItemCount(); ++i)
      if (grid.GetItemAt(i)->GetStateActive()) out.push_back(i);
    return out;
  }
};

TEST(ListCtrl, GridHandlerTable) {
  // With 30 items in 8 columns the last row holds 24 to 29, so columns 6 and 7 end one row higher.
  // Up from 7 therefore wraps to 23, as 31 does not exist, while up from 2 wraps to 26. In loop
  // mode down from 29, the foot of column 5, goes to 6, the top of the next column.
  const struct {
    const char* legend;
    int rows, cols, n, loop;
    std::vector<int> disabled;
    int start;
    WPARAM key;
    int want;
  } cases[] = {
      {"left inside the row", 3, 3, 9, 0, {}, 4, VK_LEFT, 3},
      {"left wraps inside the row", 3, 3, 9, 0, {}, 3, VK_LEFT, 5},
      {"right wraps inside the row", 3, 3, 9, 0, {}, 5, VK_RIGHT, 3},
      {"up wraps inside the column", 3, 3, 9, 0, {}, 1, VK_UP, 7},
      {"down wraps inside the column", 3, 3, 9, 0, {}, 7, VK_DOWN, 1},
      {"loop: left from 0", 3, 3, 9, 1, {}, 0, VK_LEFT, 8},
      {"loop: right from 8", 3, 3, 9, 1, {}, 8, VK_RIGHT, 0},
      {"loop: up from 0 to the last column's bottom", 3, 3, 9, 1, {}, 0, VK_UP, 8},
      {"loop: down from 8", 3, 3, 9, 1, {}, 8, VK_DOWN, 0},
      {"loop: down from 6 to the next column", 3, 3, 9, 1, {}, 6, VK_DOWN, 1},
      {"partial last row: column without it", 4, 8, 30, 0, {}, 7, VK_UP, 23},
      {"partial last row: column with it", 4, 8, 30, 0, {}, 2, VK_UP, 26},
      {"partial last row: down to the top", 4, 8, 30, 0, {}, 26, VK_DOWN, 2},
      {"partial last row: down from 23", 4, 8, 30, 0, {}, 23, VK_DOWN, 7},
      {"loop: down past the partial row", 4, 8, 30, 1, {}, 29, VK_DOWN, 6},
      {"disabled skipped: right", 3, 3, 9, 0, {4}, 3, VK_RIGHT, 5},
      {"disabled skipped: down", 3, 3, 9, 0, {4}, 1, VK_DOWN, 7},
      {"disabled skipped: loop left", 3, 3, 9, 1, {2, 1}, 3, VK_LEFT, 0},
      {"row without another enabled item", 3, 3, 9, 0, {3, 5}, 4, VK_LEFT, 4},
      // The current item itself disabled and nothing enabled on the way:
      // the old item stays current and highlighted.
      {"up finds nothing", 3, 3, 9, 0, {1, 4, 7}, 1, VK_UP, 1},
      {"down finds nothing", 3, 3, 9, 0, {1, 4, 7}, 4, VK_DOWN, 4},
      {"loop up finds nothing", 2, 2, 4, 1, {0, 1, 2, 3}, 2, VK_UP, 2},
      {"loop down finds nothing", 2, 2, 4, 1, {0, 1, 2, 3}, 1, VK_DOWN, 1},
      {"left finds nothing", 3, 3, 9, 0, {3, 4, 5}, 4, VK_LEFT, 4},
      {"single column loop: down wraps", 3, 1, 5, 1, {}, 4, VK_DOWN, 0},
      {"single column: up at the top", 3, 1, 5, 0, {}, 0, VK_UP, 0},
      {"single column: down skips disabled", 3, 1, 5, 0, {1, 2}, 0, VK_DOWN, 3},
  };
  for (const auto& k : cases) {
    Grid g(k.rows, k.cols, k.n, k.loop);
    g.grid.SetCurIndex(k.start);
    // Disabling follows SetCurIndex so that the starting item can itself be disabled and still be
    // the current one.
    for (int d : k.disabled) g.grid.EnableItem(d, 0);
    EXPECT_EQ(g.grid.MessageDispatch(WM_KEYDOWN, k.key, 0), 1) << k.legend;
    EXPECT_EQ(g.grid.GetCurIndex(), k.want) << k.legend;
    EXPECT_EQ(g.Highlighted(), std::vector<int>{k.want}) << k.legend;
    // Exactly one code, also when the item did not change; filling the grid and setting the index
    // sent none.
    EXPECT_EQ(g.owner.got, std::vector<uint32_t>{0x416}) << k.legend << ": every handled arrow notifies";
    // For item 23 in 8 columns the row is 2, which must lie between the top row and the last row
    // shown.
    const int row = k.want / k.cols;
    EXPECT_TRUE(row >= g.grid.GetTopRow() && row < g.grid.GetTopRow() + k.rows) << k.legend << ": in view";
  }
}

TEST(ListCtrl, SingleColumnLeavesLeftAndRightAndScrollsAtTheEnds) {
  Grid g(3, 1, 6);
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYDOWN, VK_LEFT, 0), 0);
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0), 0);
  EXPECT_TRUE(g.owner.got.empty());
  // Moves the view only; item 0 stays current, now above the visible rows.
  g.grid.MoveRow(2);
  EXPECT_EQ(g.grid.GetTopRow(), 2);
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYDOWN, VK_UP, 0), 1) << "up at the top is consumed";
  EXPECT_EQ(g.grid.GetTopRow(), 0) << "and scrolls the view to the top";
  EXPECT_EQ(g.grid.GetCurIndex(), 0);
  for (int i = 0; i < 5; ++i) g.grid.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(g.grid.GetCurIndex(), 5);
  // Item 5 sits on the last of three visible rows, so the top row is 5 - 2 = 3.
  EXPECT_EQ(g.grid.GetTopRow(), 3);
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 1);
  EXPECT_EQ(g.grid.GetCurIndex(), 5);
  Grid none(3, 0, 2);
  // With no columns there is no row to work out, so the key is left unhandled.
  EXPECT_EQ(none.grid.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 0) << "no columns: no arrows";
}

TEST(ListCtrl, ReturnOnTheCurrentItem) {
  Grid g(3, 3, 9);
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(g.owner.got, std::vector<uint32_t>{0x415});
  g.owner.answer = 0;
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 0) << "the owner's answer";
  // The owner still answers 0 here, so the 1 expected below shows that the list takes the key
  // without asking it.
  g.grid.EnableItem(0, 0);
  g.owner.got.clear();
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_TRUE(g.owner.got.empty()) << "a disabled item sends nothing";
  EXPECT_EQ(g.grid.MessageDispatch(WM_KEYUP, VK_F3, 0), 0);
  Grid empty(3, 3, 0);
  EXPECT_EQ(empty.grid.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_TRUE(empty.owner.got.empty());
}

TEST(ListCtrl, AddItemAndSetCurIndexKeepVisibleItemsInPlace) {
  Grid g(2, 1, 0);
  g.grid.AddItem(new Item(0));
  EXPECT_TRUE(g.Highlighted().empty()) << "a disabled first item is not highlighted";
  for (int i = 0; i < 3; ++i) g.grid.AddItem(new Item(0));
  g.grid.AddItem(new Item(1));
  EXPECT_EQ(g.grid.GetCurIndex(), 4) << "the first enabled item becomes current";
  // Items 0 to 3 are disabled and two rows are visible, so showing item 4 puts row 3 on top.
  EXPECT_EQ(g.grid.GetTopRow(), 3);
  g.grid.AddItem(new Item(1));
  EXPECT_EQ(g.grid.GetCurIndex(), 4) << "later items leave it";

  Grid menu(3, 3, 9);
  menu.grid.SetCurIndex(8);
  EXPECT_EQ(menu.grid.GetTopRow(), 0) << "a visible item leaves the top row";
  Grid symbols(2, 8, 30);
  symbols.grid.SetCurIndex(29);
  // Item 29 is in row 29 / 8 = 3, and two visible rows make row 2 the top one. Item 20 is in row 2
  // and needs no scroll, while item 3 in row 0 does.
  EXPECT_EQ(symbols.grid.GetTopRow(), 2);
  symbols.grid.SetCurIndex(20);
  EXPECT_EQ(symbols.grid.GetTopRow(), 2);
  symbols.grid.SetCurIndex(3);
  EXPECT_EQ(symbols.grid.GetTopRow(), 0);
  symbols.grid.SetCurIndex(30);
  EXPECT_EQ(symbols.grid.GetCurIndex(), 3) << "out of range: ignored";
}

TEST(ListCtrl, RemoveItemKeepsTheHighlightOnTheCurrentItem) {
  Grid g(3, 3, 5);
  g.grid.SetCurIndex(3);
  g.grid.RemoveItem(1);  // before the current one
  // The same item is still current; its index drops by one because an earlier item went.
  EXPECT_EQ(g.grid.GetCurIndex(), 2);
  EXPECT_EQ(g.Highlighted(), std::vector<int>{2});
  g.grid.RemoveItem(2);  // the current one
  // When the current item itself goes, the one before it takes over.
  EXPECT_EQ(g.grid.GetCurIndex(), 1);
  EXPECT_EQ(g.Highlighted(), std::vector<int>{1});
  g.grid.RemoveItem(9);
  EXPECT_EQ(g.grid.GetItemCount(), 3);
  g.grid.RemoveAll();
  EXPECT_EQ(g.grid.GetItemCount(), 0);
  EXPECT_EQ(g.grid.GetCurItem(), nullptr);
}

// Random grids, enabled masks and arrows: the highlight is exactly the
// current item, and that item is enabled whenever any item is.
TEST(ListCtrl, RandomHighlightProperty) {
  std::mt19937 rng(33);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const WPARAM arrows[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
  for (int round = 0; round < 1500; ++round) {
    // Starts without items, since each is added below with its own random state.
    Grid g(pick(1, 4), pick(1, 5), 0, pick(0, 1));
    const int n = pick(0, 20);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      // About two items in three are enabled.
      const int on = pick(0, 2) != 0;
      any |= on;
      g.grid.AddItem(new Item(on));
    }
    for (int step = 0; step < 40; ++step) {
      g.grid.MessageDispatch(WM_KEYDOWN, arrows[pick(0, 3)], 0);
      const auto lit = g.Highlighted();
      if (any) {
        // The round and step in the message locate a failure in the seeded run.
        ASSERT_EQ(lit, std::vector<int>{g.grid.GetCurIndex()}) << "round " << round << " step " << step;
        ASSERT_EQ(g.grid.GetItemEnable(g.grid.GetCurIndex()), 1) << "round " << round;
      } else {
        // With nothing enabled there may be no highlight at all, but a lit item must still be the
        // current one.
        ASSERT_TRUE(lit.empty() || lit == std::vector<int>{g.grid.GetCurIndex()}) << "round " << round;
      }
    }
  }
}

TEST(ListCtrl, LayoutPlacesThePageAndPaintsOnlyIt) {
  AppScope scope;
  ASSERT_EQ(scope.created, 1);
  Grid g(2, 3, 9);
  g.grid.SetCurIndex(8);  // row 2: the page is rows 1 and 2
  EXPECT_EQ(g.grid.Paint(scope.frame->GetDC()), 1);
  // Gaps: (240 - 3 * 60) / 4 = 15 across, (240 - 2 * 60) / 3 = 40 down.
  RECT r;
  g.grid.GetItemAt(4)->GetRect(r);
  // Item 4 is in the middle column of the page's first row: left is 15 + 60 + 15 = 90 and top is
  // one gap, 40.
  EXPECT_EQ(std::vector<long>({r.left, r.top, r.right, r.bottom}), std::vector<long>({90, 40, 150, 100}));
  g.grid.GetItemAt(8)->GetRect(r);
  // Item 8 is in the third column of the second visible row: left is 3 * 15 + 2 * 60 = 165 and top
  // is 2 * 40 + 60 = 140.
  EXPECT_EQ(std::vector<long>({r.left, r.top}), std::vector<long>({165, 140}));
  EXPECT_EQ(static_cast<Item*>(g.grid.GetItemAt(0))->paints, 0) << "off the page";
  EXPECT_EQ(static_cast<Item*>(g.grid.GetItemAt(3))->paints, 1);
  // The scroll position is the top row, not an item index or a pixel offset.
  EXPECT_EQ(g.grid.GetScrollPos(), 1);
}

/* ---- link button ------------------------------------------------------------------ */

class Relay : public CControl {
 public:
  ~Relay() override { ++deleted; }
  int Paint(HDC) override {
    ++paints;
    return 1;
  }
  // Counts the call and then lets the base class do the work, so the relay gets its owner and
  // rectangle as usual.
  int Create(CWidget* owner, const RECT& rect) override {
    ++creates;
    return CControl::Create(owner, rect);
  }
  // Does not call the base class; the test chooses the answer through consume.
  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    keys.push_back({m, w});
    return consume;
  }
  std::vector<std::pair<UINT, WPARAM>> keys;
  int paints = 0, creates = 0, consume = 0;
  // Static, because the count has to be read after the relay is gone.
  static int deleted;
};
int Relay::deleted = 0;

TEST(LinkButton, RelayShownOnReturnTakesKeysAndHidesOnBackOrEscape) {
  Sink owner;
  Relay relay;
  // Set before the link creates the relay, and different from the button's own top of 10, so the
  // later check can tell which rectangle was used.
  relay.ReSetRect(RECT{0, 20, 240, 320});
  CLinkButton link;
  link.Create(&owner, RECT{10, 10, 100, 30});
  EXPECT_EQ(link.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 0) << "without a relay";
  link.SetRelay(&relay, 0);
  EXPECT_EQ(relay.GetState(WS_STATE_VISIBLE), 0);
  // While the relay is hidden the button leaves these keys to others.
  EXPECT_EQ(link.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 0);
  EXPECT_EQ(link.MessageDispatch(WM_KEYUP, VK_F3, 0), 0);
  // The second round shows the relay again, to check that it is not created anew and that hiding
  // left the button ready.
  for (int round = 0; round < 2; ++round) {
    owner.got.clear();
    EXPECT_EQ(link.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
    EXPECT_EQ(relay.GetState(WS_STATE_VISIBLE), 1);
    EXPECT_EQ(relay.creates, 1) << "created on the first show only";
    EXPECT_EQ(relay.GetOwner(), &link);
    RECT r;
    relay.GetRect(r);
    EXPECT_EQ(r.top, 20) << "at its own rect";
    EXPECT_EQ(owner.got, std::vector<uint32_t>{0x40D});
    EXPECT_EQ(link.Paint(nullptr), 0) << "the relay paints in the button's place";
    relay.keys.clear();
    // The button does not answer 7 itself, so a 7 coming back must be the relay's answer.
    relay.consume = 7;
    EXPECT_EQ(link.MessageDispatch(WM_KEYDOWN, VK_UP, 0), 7);
    EXPECT_EQ(link.MessageDispatch(WM_KEYUP, VK_F3, 0), 7) << "the relay first";
    EXPECT_EQ(relay.keys.size(), 2u);
    relay.consume = 0;
    // The relay declined the key, yet the button reports it handled and keeps the relay open.
    EXPECT_EQ(link.MessageDispatch(WM_KEYUP, VK_F4, 0), 1) << "F4 swallowed";
    EXPECT_EQ(relay.GetState(WS_STATE_VISIBLE), 1);
    // Noted before the relay closes, as showing it may already have changed these counts.
    const int repaints = owner.invalidated, shows = owner.shown;
    // Escape leaves as F3 does.
    EXPECT_EQ(link.MessageDispatch(WM_KEYUP, round == 0 ? VK_F3 : VK_ESCAPE, 0), 1);
    EXPECT_EQ(relay.GetState(WS_STATE_VISIBLE), 0);
    EXPECT_EQ(owner.invalidated, repaints + 1) << "the owner repaints";
    EXPECT_EQ(owner.shown, shows + 1);
  }
}

TEST(LinkButton, OwnedRelayIsDeletedOnce) {
  // Relays destroyed in other tests count too, so the total starts again from zero.
  Relay::deleted = 0;
  {
    CLinkButton link;
    auto* first = new Relay();
    link.SetRelay(first, 1);
    // Setting the relay it already holds must not delete it, or the button would keep a dangling
    // pointer.
    link.SetRelay(first, 1);  // the same one again
    EXPECT_EQ(Relay::deleted, 0);
    link.SetRelay(new Relay(), 1);
    EXPECT_EQ(Relay::deleted, 1);
  }
  // The first relay went when it was replaced, the second with the button at the end of the block.
  EXPECT_EQ(Relay::deleted, 2);
  // Declared outside the block, so its own destructor runs after the last check and does not
  // disturb the count.
  Relay kept;
  {
    CLinkButton link;
    link.SetRelay(&kept, 0);
  }
  EXPECT_EQ(Relay::deleted, 2) << "a borrowed relay stays";
}

}  // namespace

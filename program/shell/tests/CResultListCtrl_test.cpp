/*
 * CResultListCtrl_test.cpp — the result list's and the popup list's
 * movement against a model written here from the list rules, over random
 * key sequences and 0-40 rows; the edge cases of paging; removing rows;
 * choosing; the popup's rectangle, disabled rows, F3/F4 and the active
 * control it takes and gives back.
 */
#include "CResultListCtrl.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CPopupListCtrl.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// The rules, written out independently: s selection, t first visible row.
struct Model {
  // Built as Model{n, page}, so both positions start at row 0. After a move on a non-empty list, t
  // <= s < t + page holds.
  int n, page, s = 0, t = 0;
  // The upper bound goes first: with no rows t becomes -1 and the second test brings it back to 0.
  // In the other order an empty list would end at -1.
  void Clamp() {
    if (t > n - 1) t = n - 1;
    if (t < 0) t = 0;
  }
  // The window follows by one row, and only when the selection has left it at the top.
  void Up() {
    if (s >= 1) {
      s -= 1;
      if (s < t) t -= 1;
    }
  }
  void Down() {
    if (s < n - 1) {
      s += 1;
      if (s >= t + page) t += 1;
      Clamp();
    }
  }
  // With fewer than page rows above the selection, Left goes to the first row instead of a page
  // back.
  void Left() {
    if (s < page) {
      if (s >= 1) s = 0, t = 0;
      return;
    }
    // When the window cannot go back a whole page it stops at the top and the selection keeps its
    // offset. With pages of 13, s = 14 and t = 2 give nt = -11, so s becomes 12 and t becomes 0.
    const int ns = s - page, nt = t - page;
    if (nt < 0) {
      s = s - t;  // the offset within the page
      t = 0;
    } else {
      s = ns, t = nt;
    }
    Clamp();
  }
  // L is the first row of the last full page and is negative for a short list. Ten rows with pages
  // of 13 give L = -3; Right sets s = 9 and t = -3, and Clamp then makes t = 0.
  void Right() {
    const int last = n - 1, L = last - page + 1;
    if (s + page > last) {
      if (s < last) s = last, t = L;
    } else if (t + page > L) {
      // The window stops at the last page and the selection keeps its offset in it. With 30 rows
      // and pages of 13, s = 16 and t = 5 give L = 17, so s becomes 28 and t becomes 17.
      s = L + (s - t);
      t = L;
    } else {
      s += page, t += page;
    }
    Clamp();
  }
};

class Owner : public CUWnd {
 public:
  // The 7 is an arbitrary answer that differs from the 0 and 1 of ordinary key handling, so a test
  // can see that the list hands the owner's answer back to its caller.
  int OnNotify(TNotifyMessage* m) override {
    if (m->code == NM_LIST_CHOSEN) chosen.push_back(static_cast<int>(m->p1));
    return m->code == NM_LIST_CHOSEN ? 7 : CUWnd::OnNotify(m);
  }
  std::vector<int> chosen;
};

// The first column carries the row's original number, by which a test can tell which rows are left
// after a removal.
void Fill(CResultListCtrl& list, int n) {
  for (int i = 0; i < n; ++i) list.AddRow(new CResultRow{{L"row " + std::to_wstring(i), L"", L"", L"", L""}});
}

// The seed is fixed, so a failure comes back at the same row count and step. Starting at n = 0
// covers the empty list.
TEST(ResultListMovement, FollowsTheModelOverRandomKeys) {
  std::mt19937 rng(113);
  // The order of this table must match the cases of the switch below, as k indexes both. Up and
  // Down act on the key press, Left and Right on the release.
  const struct {
    UINT message;
    WPARAM key;
  } keys[] = {{WM_KEYDOWN, VK_UP}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_LEFT}, {WM_KEYUP, VK_RIGHT}};
  for (int n = 0; n <= 40; ++n) {
    for (int round = 0; round < 10; ++round) {
      CResultListCtrl list;
      Fill(list, n);
      Model model{n, CResultListCtrl::kPage};
      for (int step = 0; step < 60; ++step) {
        const int k = static_cast<int>(rng() % 4);
        // Up on the first row is left to the screen.
        EXPECT_EQ(list.MessageDispatch(keys[k].message, keys[k].key, 0), k == 0 && model.s == 0 ? 0 : 1);
        // The model moves after the list, because the expected return value above depends on the
        // selection before the key.
        switch (k) {
          case 0: model.Up(); break;
          case 1: model.Down(); break;
          case 2: model.Left(); break;
          default: model.Right(); break;
        }
        ASSERT_EQ(list.GetSelected(), model.s) << n << " rows, step " << step << ", key " << k;
        ASSERT_EQ(list.GetFirstVisible(), model.t) << n << " rows, step " << step << ", key " << k;
        ASSERT_LE(list.GetFirstVisible(), list.GetSelected() < 0 ? 0 : list.GetSelected());
      }
    }
  }
}

// The expected numbers follow from 13 rows a page. In the first case 25 Downs leave the window at
// 13; Right would pass row 29, so the selection stops there and the window at 29 - 13 + 1 = 17.
TEST(ResultListMovement, PagingEdgeCases) {
  struct Case {
    const char* legend;
    int rows;
    int downs;  // Down presses first
    WPARAM key;
    int selected, first;
  } cases[] = {
      {"30 rows, row 25, Right: the last row, the last page", 30, 25, VK_RIGHT, 29, 17},
      {"10 rows, Right: the last row", 10, 0, VK_RIGHT, 9, 0},
      {"10 rows, row 5, Left: the first row", 10, 5, VK_LEFT, 0, 0},
      {"row 0, Left: nothing", 30, 0, VK_LEFT, 0, 0},
      {"30 rows, row 14 (page from 2), Left keeps the offset", 30, 14, VK_LEFT, 12, 0},
      {"40 rows, row 3, Right: a page on", 40, 3, VK_RIGHT, 16, 13},
      {"30 rows, row 10, Right: a page on", 30, 10, VK_RIGHT, 23, 13},
      {"last row, Right: nothing", 30, 29, VK_RIGHT, 29, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CResultListCtrl list;
    Fill(list, c.rows);
    // Real Down presses are used because they move the window as well: 14 of them leave its first
    // row at 2, on which the result of Left depends.
    for (int i = 0; i < c.downs; ++i) list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
    list.MessageDispatch(WM_KEYUP, c.key, 0);
    EXPECT_EQ(list.GetSelected(), c.selected);
    EXPECT_EQ(list.GetFirstVisible(), c.first);
  }
}

TEST(ResultList, ChooseAndRemove) {
  Owner owner;
  CResultListCtrl list;
  list.SetOwner(&owner);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1) << "an empty list takes Enter";
  EXPECT_TRUE(owner.chosen.empty());
  Fill(list, 3);
  list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 7) << "the notification's answer";
  // The owner receives the row's index, 2 after two Downs, not a count of rows.
  EXPECT_EQ(owner.chosen, std::vector<int>{2});
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, 'A', 0), 0);
  list.RemoveCurrent();  // the last row: the selection moves up
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetSelected(), 1);
  EXPECT_EQ(list.GetRow(1)->text[0], L"row 1");
  list.MessageDispatch(WM_KEYDOWN, VK_UP, 0);
  list.RemoveCurrent();  // the first row: the selection stays
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_EQ(list.GetRow(0)->text[0], L"row 1");
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  // Removing from an empty list has to do nothing and leave the selection at 0.
  list.RemoveCurrent();
  EXPECT_EQ(list.GetSelected(), 0);
}

TEST(PopupList, RectangleAndMovement) {
  // The rectangles fit 28 pixels a row plus 2, with at most 8 rows counted, centred on half the
  // height. Three rows give 86, from 117 to 203 around 160; twelve give 8 * 28 + 2 = 226. Height 0
  // gives the same result as 320.
  struct Case {
    int rows, height;
    RECT rect;
  } cases[] = {
      {3, 320, {40, 117, 200, 203}},
      {3, 0, {40, 117, 200, 203}},
      {12, 320, {40, 47, 200, 273}},
      {1, 240, {40, 105, 200, 135}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::vector<PopupRow> rows(static_cast<size_t>(c.rows));
    CPopupListCtrl list;
    list.SetItems(c.rows, rows.data(), c.height);
    RECT r;
    list.GetRect(r);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  // Up and Down against the model, 8 visible rows.
  std::mt19937 rng(8);
  // Starts at one row, since a popup without rows takes no keys.
  for (int n = 1; n <= 20; ++n) {
    std::vector<PopupRow> rows(static_cast<size_t>(n));
    CPopupListCtrl list;
    list.SetItems(n, rows.data(), 320);
    Model model{n, CPopupListCtrl::kVisibleRows};
    for (int step = 0; step < 50; ++step) {
      const bool up = rng() % 2;
      // Unlike the result list, the popup also consumes Up on its first row, so the answer is 1
      // for both keys.
      EXPECT_EQ(list.MessageDispatch(WM_KEYDOWN, up ? VK_UP : VK_DOWN, 0), 1);
      up ? model.Up() : model.Down();
      ASSERT_EQ(list.GetSelected(), model.s);
      ASSERT_EQ(list.GetFirstVisible(), model.t);
    }
  }
}

TEST(PopupList, KeysChoiceAndActiveControl) {
  Owner owner;
  // A minimal control that holds the active place first, so that the test can see the popup give
  // it back.
  struct Plain : CControl {
    int Paint(HDC) override { return 1; }
  } before;
  owner.AddControl(&before);
  owner.SetActiveControl(&before, 0);
  CPopupListCtrl list;
  list.SetOwner(&owner);
  owner.AddControl(&list);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 0) << "no rows: no keys";
  PopupRow rows[3];
  rows[0].text = L"A";
  rows[1].text = L"B";
  rows[1].disabled = 1;
  rows[2].text = L"C";
  list.SetItems(3, rows, 320);
  list.Show(true);
  EXPECT_EQ(owner.GetActiveControl(), &list);
  // Pressing Enter is swallowed without choosing; the choice is made on the release. Left and
  // Right are swallowed too and leave the selection alone.
  EXPECT_EQ(list.MessageDispatch(WM_KEYDOWN, VK_RETURN, 0), 1);
  EXPECT_EQ(list.MessageDispatch(WM_KEYDOWN, VK_LEFT, 0), 1);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RIGHT, 0), 1);
  EXPECT_EQ(list.GetSelected(), 0);
  // Moves to row 1, the disabled one: the selection may rest there, but Enter neither notifies the
  // owner nor closes the list.
  list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_TRUE(owner.chosen.empty()) << "a disabled row is not chosen";
  EXPECT_EQ(list.GetState(WS_STATE_VISIBLE), 1) << "and the list stays";
  list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 7);
  EXPECT_EQ(owner.chosen, std::vector<int>{2});
  EXPECT_EQ(list.GetState(WS_STATE_VISIBLE), 0);
  EXPECT_EQ(owner.GetActiveControl(), &before) << "the control before is active again";

  list.Show(true);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
  EXPECT_EQ(owner.GetActiveControl(), &before);
  list.Show(true);
  EXPECT_EQ(list.MessageDispatch(WM_KEYUP, VK_F4, 0), 0) << "F4 goes on to the screen's menu";
  EXPECT_EQ(list.GetState(WS_STATE_VISIBLE), 0);
  // Both controls are locals declared after the owner and so destroyed before it; they are taken
  // out first so that the owner holds no pointer to a dead control.
  owner.DeleteControl(list.GetWidgetID());
  owner.DeleteControl(before.GetWidgetID());
}

}  // namespace

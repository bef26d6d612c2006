// Key focus among controls: the arrow-key targets, focus leaving nested
// containers, the focus index across insertions and removals, a random
// property check, the basic controls, the window's controls and the
// text-entry presence query.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "ControlContainer.h"
#include "GuiTestApp.h"
#include "TextInput.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// A control whose answers the test chooses: Paint returns paintResult and MessageDispatch returns
// consume as they stand. What reaches it is recorded first, so a key-up shows in keyUps even when
// consume is 0, which lets a test tell a key that never arrived from one that was turned down.
class Probe : public CControl {
 public:
  // With no arguments the probe sits in cell (0, 0) and can take the focus, so several default
  // probes share one cell and keep their added order.
  Probe(int v = 0, int h = 0, int focusable = 1) {
    SetTabOrder(v, h);
    SetStorFocus(focusable);
  }
  int Paint(HDC) override {
    ++paints;
    return paintResult;
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    if (m == WM_KEYUP) keyUps.push_back(w);
    return consume;
  }
  int paints = 0, paintResult = 1, consume = 0;
  std::vector<WPARAM> keyUps;
};

// Records notifications; answers 1.
class Sink : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  int OnNotify(TNotifyMessage* m) override {
    got.push_back(*m);
    return 1;
  }
  std::vector<TNotifyMessage> got;
};

// Skips any window and asks the container directly. The answer is 1 when the key was consumed and
// 0 when the caller may still use it.
int KeyDown(CControlContainer& c, WPARAM key) { return c.MessageDispatch(WM_KEYDOWN, key, 0); }

using Cell = std::pair<int, int>;
// Must stay outside every layout. The lowest row in the table is -1, so -9 cannot be mistaken for
// a real cell.
const Cell kNone{-9, -9};

// Names the focused control by (row, column) so that the table can state it without pointers. This
// identifies a control only because no layout holds the same cell twice.
Cell ActiveCell(const CControlContainer& c) {
  CControl* a = c.GetActiveControl();
  return a ? Cell{a->GetVTabOrder(), a->GetHTabOrder()} : kNone;
}

// Each case builds a container, puts the focus on start, sends one arrow and compares cells. For
// example, Down from (0, 1) meets row 1 with (1, 0) and (1, 2): column 0 lies left of column 1, so
// (1, 2) is taken. When the whole row lies left, as (1, 1) and (1, 2) do from (0, 5), its right
// end is the nearest and wins.
TEST(ControlContainer, ArrowTargetsTable) {
  const struct {
    const char* legend;
    std::vector<Cell> layout;
    std::vector<int> unfocusable;  // indices into layout
    Cell start;                    // kNone: no focus
    WPARAM key;
    Cell want;
  } cases[] = {
      {"up to the same column", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}, {}, {1, 2}, VK_UP, {0, 2}},
      {"down to the leftmost not left of it", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}, {}, {0, 1}, VK_DOWN, {1, 2}},
      {"down, same column", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}, {}, {0, 2}, VK_DOWN, {1, 2}},
      {"up from column 0", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}, {}, {1, 0}, VK_UP, {0, 0}},
      {"down, row entirely right", {{0, 0}, {0, 1}, {1, 3}, {1, 4}}, {}, {0, 1}, VK_DOWN, {1, 3}},
      {"down, row entirely left: its right end", {{0, 0}, {0, 5}, {1, 1}, {1, 2}}, {}, {0, 5}, VK_DOWN, {1, 2}},
      {"same, row 1 not last", {{0, 0}, {0, 5}, {1, 1}, {1, 2}, {2, 0}}, {}, {0, 5}, VK_DOWN, {1, 2}},
      {"up, row entirely right: its left end", {{0, 2}, {0, 3}, {1, 1}}, {}, {1, 1}, VK_UP, {0, 2}},
      {"same, a row before it", {{-1, 0}, {0, 2}, {0, 3}, {1, 1}}, {}, {1, 1}, VK_UP, {0, 2}},
      {"last row: down goes right", {{0, 0}, {0, 1}}, {}, {0, 0}, VK_DOWN, {0, 1}},
      {"last row, last control: nothing", {{0, 0}, {0, 1}}, {}, {0, 1}, VK_DOWN, {0, 1}},
      {"first row: up goes left", {{0, 0}, {0, 1}, {1, 0}}, {}, {0, 1}, VK_UP, {0, 0}},
      {"left stops at the row start", {{0, 0}, {1, 0}, {1, 1}}, {}, {1, 0}, VK_LEFT, {1, 0}},
      {"right within the row", {{0, 0}, {1, 0}, {1, 1}}, {}, {1, 0}, VK_RIGHT, {1, 1}},
      {"right skips what cannot focus", {{0, 0}, {0, 1}, {0, 2}}, {1}, {0, 0}, VK_RIGHT, {0, 2}},
      {"down skips a row without focusable", {{0, 0}, {1, 0}, {2, 0}}, {1}, {0, 0}, VK_DOWN, {2, 0}},
      {"up keeps to a row whose first control cannot focus", {{0, 0}, {1, 0}, {1, 5}, {2, 2}}, {1}, {2, 2}, VK_UP,
       {1, 5}},
      {"down keeps to a row whose last control cannot focus", {{0, 3}, {1, 0}, {1, 5}, {2, 0}}, {2}, {0, 3}, VK_DOWN,
       {1, 0}},
      {"one control, no focus: down takes it", {{0, 0}}, {}, kNone, VK_DOWN, {0, 0}},
      {"one control, no focus: up does nothing", {{0, 0}}, {}, kNone, VK_UP, kNone},
      {"one control, no focus: left does nothing", {{0, 0}}, {}, kNone, VK_LEFT, kNone},
      {"one control, no focus: right does nothing", {{0, 0}}, {}, kNone, VK_RIGHT, kNone},
      {"no focus: up takes the last focusable", {{0, 0}, {0, 1}, {1, 0}}, {2}, kNone, VK_UP, {0, 1}},
  };
  for (const auto& k : cases) {
    // Declared before the container, so the container is destroyed first and does not outlive the
    // probes it points to.
    std::vector<std::unique_ptr<Probe>> controls;
    CControlContainer c;
    // Added in reverse so the sort has work to do.
    for (size_t i = k.layout.size(); i-- > 0;) {
      controls.emplace_back(new Probe(k.layout[i].first, k.layout[i].second));
      // The match is made against the layout index i while the new probe is still at the back. The
      // vector fills backwards, so a position in controls is not a position in layout.
      for (int u : k.unfocusable)
        if (static_cast<size_t>(u) == i) controls.back()->SetStorFocus(0);
      c.AddControl(controls.back().get(), 0);
    }
    for (size_t i = 0; i < k.layout.size(); ++i) c.AddControl(controls[i].get(), -1);  // already present: -1
    // The arrow rules work on rows, so the controls must be sorted by tab order before any key is
    // sent.
    c.EndUpdateControls();
    // The first condition ends the search once the focus is placed. For a start of kNone no cell
    // matches, so the container stays without a focus, as those cases need.
    for (int i = 0; i < c.GetControlNum(); ++i)
      if (ActiveCell(c) == kNone && Cell{c.GetControlAt(i)->GetVTabOrder(), c.GetControlAt(i)->GetHTabOrder()} == k.start)
        c.SetActiveControl(c.GetControlAt(i), 0);
    // Checks the setup. A start that could not take the focus would leave the key acting from
    // somewhere else, and the result would say nothing about the rule.
    ASSERT_EQ(ActiveCell(c), k.start) << k.legend;
    EXPECT_EQ(KeyDown(c, k.key), 1) << k.legend << ": without focus-out bits every arrow is consumed";
    EXPECT_EQ(ActiveCell(c), k.want) << k.legend;
    // Counts the active bits over all probes, so a move that sets the new bit but forgets to clear
    // the old one gives 2 and fails even though the focused cell is right.
    int active = 0;
    for (auto& p : controls) active += p->GetStateActive();
    EXPECT_EQ(active, k.want == kNone ? 0 : 1) << k.legend;
  }
}

// Even i goes to row 0 and odd i to row 1, so after the sort row 0 fills indexes 0 to 5 and row 1
// fills 6 to 11. For i = 2, index 2 must hold controls[4] and index 8 must hold controls[5]. An
// unstable sort could swap controls within a row.
TEST(ControlContainer, EqualTabOrdersKeepTheirAddedOrder) {
  std::vector<std::unique_ptr<Probe>> controls;
  CControlContainer c;
  for (int i = 0; i < 12; ++i) {
    controls.emplace_back(new Probe(i % 2, 0));
    c.AddControl(controls.back().get(), -1);
  }
  c.EndUpdateControls();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(c.GetControlAt(i), controls[static_cast<size_t>(2 * i)].get());
    EXPECT_EQ(c.GetControlAt(6 + i), controls[static_cast<size_t>(2 * i + 1)].get());
  }
}

TEST(ControlContainer, KeysGoToTheFocusedControlFirst) {
  Probe a(0, 0), b(0, 1);
  CControlContainer c;
  c.AddControl(&a, -1);
  c.AddControl(&b, -1);
  c.OnFocus();
  ASSERT_EQ(c.GetActiveControl(), &a);
  // The focused control is asked before the container looks for a neighbour, so b is not reached
  // although it lies directly to the right.
  a.consume = 1;
  EXPECT_EQ(KeyDown(c, VK_RIGHT), 1);
  EXPECT_EQ(c.GetActiveControl(), &a) << "a control that takes the arrow keeps the focus";
  // The probe now answers 0, so the 1 for Return below comes from the container itself, while F3
  // goes back to the caller unused.
  a.consume = 0;
  EXPECT_EQ(c.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1) << "a key-up of Return is consumed";
  EXPECT_EQ(a.keyUps, std::vector<WPARAM>{VK_RETURN});
  EXPECT_EQ(c.MessageDispatch(WM_KEYUP, VK_F3, 0), 0);
  EXPECT_EQ(KeyDown(c, VK_F3), 0);
  a.SetStateVisable(0);
  c.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  // The two recorded keys are the Return and the F3 sent while a was visible. The Return sent
  // after hiding it would have made three.
  EXPECT_EQ(a.keyUps.size(), 2u) << "a hidden control gets no keys";
}

// Follows one focus through changes of position. The order goes from a, b to x, a, b, then x, a,
// b, y, then a, b, y, so b moves from index 1 to 2 and back to 1. An index left unadjusted would
// point at a after the first insertion.
TEST(ControlContainer, FocusIndexFollowsTheFocusedControl) {
  Probe a(0, 0), b(0, 1), x(0, 2), y(0, 3);
  CControlContainer c;
  c.AddControl(&a, -1);
  c.AddControl(&b, -1);
  c.SetActiveControl(&b, 0);
  c.AddControl(&x, 0);  // before the focused control
  EXPECT_EQ(c.GetActiveControl(), &b);
  EXPECT_EQ(x.GetStateActive(), 0);
  // Makes b the one that answers the key, which shows that dispatch and GetActiveControl agree on
  // the same control.
  b.consume = 1;
  c.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(b.keyUps.size(), 1u) << "keys still reach the control that shows the focus";
  c.AddControl(&y, -1);  // after it
  EXPECT_EQ(c.GetActiveControl(), &b);
  c.DeleteControl(x.GetWidgetID());  // before it
  EXPECT_EQ(c.GetActiveControl(), &b);
  EXPECT_EQ(c.GetControlNum(), 3);
  c.DeleteControl(12345678);  // unknown id
  EXPECT_EQ(c.GetControlNum(), 3);

  // No neighbour inherits the focus when its holder is removed. The container is left without one
  // and the removed control loses its active bit, until OnFocus chooses again.
  c.DeleteControl(b.GetWidgetID());  // the focused control
  EXPECT_EQ(c.GetActiveControl(), nullptr);
  EXPECT_EQ(b.GetStateActive(), 0);
  c.OnFocus();
  EXPECT_EQ(c.GetActiveControl(), &a) << "the next focus entry takes the first focusable control";

  // The probes belong to the test and live on after removal, so their active bits have to be
  // cleared here or a would still show a focus it no longer has.
  c.RemoveAll();
  EXPECT_EQ(c.GetActiveControl(), nullptr);
  EXPECT_EQ(a.GetStateActive(), 0);
  EXPECT_EQ(c.GetControlNum(), 0);
  c.OnFocus();  // empty: nothing
  EXPECT_EQ(c.GetActiveControl(), nullptr);
}

// OnFocus searches only when there is no focus yet. It passes over a, which is built with
// focusable 0, and takes b. Once d holds the focus, a second call leaves it there.
TEST(ControlContainer, FocusEntryKeepsAValidFocus) {
  Probe a(0, 0, 0), b(0, 1), d(1, 0);
  CControlContainer c;
  c.AddControl(&a, -1);
  c.AddControl(&b, -1);
  c.AddControl(&d, -1);
  c.OnFocus();
  EXPECT_EQ(c.GetActiveControl(), &b) << "the first control that can take the focus";
  c.SetActiveControl(&d, 0);
  c.OnFocus();
  EXPECT_EQ(c.GetActiveControl(), &d);
  // A sum of 1 shows that b gave up its bit when d took the focus.
  EXPECT_EQ(b.GetStateActive() + d.GetStateActive(), 1);
  Probe stranger;
  c.SetActiveControl(&stranger, 0);
  EXPECT_EQ(c.GetActiveControl(), &d) << "a control of another container changes nothing";
}

TEST(ControlContainer, SetActiveControlNullAndFocusOutBits) {
  Probe a(0, 0);
  CControlContainer c;
  c.AddControl(&a, -1);
  c.SetActiveControl(&a, 0);
  c.SetActiveControl(nullptr, 0);
  EXPECT_EQ(c.GetActiveControl(), &a) << "without focus-out bits nothing changes";
  c.SetbFocusOut(1, 0xFF);
  // The container keeps only the bits in 0x55, so a mask of 0xFF is cut down to 0x55.
  EXPECT_EQ(c.GetFocusOut(), 0x55u);
  // The same call that did nothing above now drops the focus, because focus-out bits are set.
  c.SetActiveControl(nullptr, 0);
  EXPECT_EQ(c.GetActiveControl(), nullptr);
  EXPECT_EQ(a.GetStateActive(), 0);
  // With a first argument of 0 the mask does not select what to clear: passing 0x04 alone still
  // leaves 0.
  c.SetbFocusOut(0, 0x04);
  EXPECT_EQ(c.GetFocusOut(), 0u) << "disallowing clears every direction";
}

// Outer: top (0,0), inner container (1,0) holding p (0,0) and q (1,0),
// bottom (2,0).
struct Nested {
  // The probes come before both containers and inner comes before outer, so destruction runs from
  // outer to inner to the probes and a container goes before what it holds.
  Probe top{0, 0}, bottom{2, 0}, p{0, 0}, q{1, 0};
  CContainerControl inner;
  CControlContainer outer;
  Nested() {
    inner.SetTabOrder(1, 0);
    // Added in the wrong order on purpose: p belongs above q, so only the sort makes p the first
    // child.
    inner.AddControl(&q);
    inner.AddControl(&p);
    inner.OnShow(0);  // sorts the children
    outer.AddControl(&bottom, -1);
    outer.AddControl(&inner, -1);
    outer.AddControl(&top, -1);
    outer.EndUpdateControls();
    // Must come last. Giving inner the focus passes it on to its first child, which is p only once
    // the children are sorted.
    outer.SetActiveControl(&inner, 0);
  }
};

TEST(ControlContainer, NestedContainerLetsTheFocusOutOnlyWhereAllowed) {
  {
    Nested n;
    n.inner.SetbFocusOut(1, FOCUS_OUT_DOWN);
    EXPECT_EQ(n.inner.GetContainer()->GetActiveControl(), &n.p) << "the focus entered the first child";
    EXPECT_EQ(n.inner.GetStateActive(), 1);
    // This Down stays inside: inner moves from p to q and consumes the key, so outer has nothing
    // to do.
    EXPECT_EQ(KeyDown(n.outer, VK_DOWN), 1);
    EXPECT_EQ(n.inner.GetContainer()->GetActiveControl(), &n.q);
    // Sent to inner alone to see its answer. At the last child, with the down bit set, it returns
    // 0 and clears the active bit of q, leaving the next move to whoever called.
    EXPECT_EQ(n.inner.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 0) << "the inner container lets the focus go";
    EXPECT_EQ(n.q.GetStateActive(), 0);
    // The direct call above dropped the inner focus, so it is put back on q before the same key
    // takes the full path through outer.
    n.inner.SetActiveControl(&n.q, 0);
    EXPECT_EQ(KeyDown(n.outer, VK_DOWN), 1);
    EXPECT_EQ(n.outer.GetActiveControl(), &n.bottom) << "the outer container moved the focus on";
    EXPECT_EQ(n.inner.GetStateActive(), 0);
    EXPECT_EQ(n.q.GetStateActive(), 0);
    // Coming from below does not enter at the near end: inner starts again at p rather than at q.
    EXPECT_EQ(KeyDown(n.outer, VK_UP), 1);
    EXPECT_EQ(n.outer.GetActiveControl(), &n.inner);
    EXPECT_EQ(n.inner.GetContainer()->GetActiveControl(), &n.p) << "re-entry takes the first child";
    EXPECT_EQ(KeyDown(n.outer, VK_UP), 1);
    EXPECT_EQ(n.inner.GetContainer()->GetActiveControl(), &n.p) << "up is not a focus-out direction: consumed";
    EXPECT_EQ(n.outer.GetActiveControl(), &n.inner);
  }
  {
    Nested n;  // no focus-out bits
    KeyDown(n.outer, VK_DOWN);
    EXPECT_EQ(KeyDown(n.outer, VK_DOWN), 1);
    EXPECT_EQ(n.inner.GetContainer()->GetActiveControl(), &n.q);
    EXPECT_EQ(n.outer.GetActiveControl(), &n.inner);
    EXPECT_EQ(n.q.GetStateActive(), 1);
  }
}

// Moving the outer focus by call clears the bit of inner but leaves that of p. This differs from
// leaving by key, where the child loses its bit too.
TEST(ControlContainer, LosingFocusKeepsTheChildActive) {
  Nested n;
  n.outer.SetActiveControl(&n.top, 0);
  EXPECT_EQ(n.inner.GetStateActive(), 0);
  EXPECT_EQ(n.p.GetStateActive(), 1);
}

// Random containers, insertions, removals and arrows: the focus rests only
// on controls that can take it, exactly one control carries the active bit
// while the index is valid, and a move between rows can be undone.
TEST(ControlContainer, RandomFocusProperty) {
  // A fixed seed makes a failing round repeatable with the same build. The distributions may give
  // other numbers under another standard library.
  std::mt19937 rng(20261212);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const WPARAM arrows[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::unique_ptr<Probe>> pool;
    CControlContainer c;
    // Controls have all three flags set with a chance of 3/4 * 4/5 * 4/5, about 0.48, so
    // containers mix both kinds. The pool keeps each control until the round ends, even after the
    // container has dropped it.
    auto make = [&] {
      pool.emplace_back(new Probe(pick(0, 3), pick(0, 3), pick(0, 3) != 0));
      pool.back()->SetStateVisable(pick(0, 4) != 0);
      pool.back()->SetStateEnable(pick(0, 4) != 0);
      return pool.back().get();
    };
    const int n = pick(1, 12);
    for (int i = 0; i < n; ++i) c.AddControl(make(), -1);
    c.EndUpdateControls();
    c.OnFocus();
    for (int step = 0; step < 30; ++step) {
      const int op = pick(0, 9);
      // An insertion at 12 controls, or a removal with one left, falls through to an arrow, so the
      // container is never emptied. Insertions use random positions and leave the rows out of
      // order until a sort, so arrows are tried on unsorted containers too.
      if (op == 0 && c.GetControlNum() < 12) {
        c.AddControl(make(), pick(-1, c.GetControlNum()));
      } else if (op == 1 && c.GetControlNum() > 1) {
        c.DeleteControl(c.GetControlAt(pick(0, c.GetControlNum() - 1))->GetWidgetID());
      } else if (op == 2) {
        c.EndUpdateControls();
        c.OnFocus();
      } else {
        KeyDown(c, arrows[pick(0, 3)]);
      }
      CControl* active = c.GetActiveControl();
      int bits = 0;
      for (int i = 0; i < c.GetControlNum(); ++i) bits += c.GetControlAt(i)->GetStateActive();
      // Checked after every step: one active bit when there is a focus, none when there is not.
      ASSERT_EQ(bits, active ? 1 : 0) << "round " << round << " step " << step;
      if (active) {
        ASSERT_TRUE(CControlContainer::CanFocus(active)) << "round " << round;
      }
    }
    // Row moves undo each other in a sorted container.
    c.EndUpdateControls();
    c.OnFocus();
    CControl* from = c.GetActiveControl();
    if (!from) continue;
    // A row counts only if one of its controls can take the focus, since the arrows pass over the
    // others.
    bool below = false, above = false;
    for (int i = 0; i < c.GetControlNum(); ++i) {
      CControl* x = c.GetControlAt(i);
      if (!CControlContainer::CanFocus(x)) continue;
      below |= x->GetVTabOrder() > from->GetVTabOrder();
      above |= x->GetVTabOrder() < from->GetVTabOrder();
    }
    // Only rows are compared, as the way back may end in another column. If all the focusable
    // controls share one row, neither branch applies and there is nothing to undo.
    if (below) {
      KeyDown(c, VK_DOWN);
      ASSERT_GT(c.GetActiveControl()->GetVTabOrder(), from->GetVTabOrder()) << "round " << round;
      KeyDown(c, VK_UP);
      ASSERT_EQ(c.GetActiveControl()->GetVTabOrder(), from->GetVTabOrder()) << "round " << round;
    } else if (above) {
      KeyDown(c, VK_UP);
      ASSERT_LT(c.GetActiveControl()->GetVTabOrder(), from->GetVTabOrder()) << "round " << round;
      KeyDown(c, VK_DOWN);
      ASSERT_EQ(c.GetActiveControl()->GetVTabOrder(), from->GetVTabOrder()) << "round " << round;
    }
  }
}

// The first pass paints a and d and skips b. In the second, b is visible and answers 0, which ends
// the pass before d, so a has painted twice and d once.
TEST(ControlContainer, PaintStopsAtAControlThatReturnsZero) {
  Probe a, b, d;
  CControlContainer c;
  for (Probe* p : {&a, &b, &d}) c.AddControl(p, -1);
  b.SetStateVisable(0);
  EXPECT_EQ(c.Paint(nullptr), 1);
  EXPECT_EQ(b.paints, 0) << "hidden controls do not paint";
  b.SetStateVisable(1);
  b.paintResult = 0;
  EXPECT_EQ(c.Paint(nullptr), 0);
  EXPECT_EQ(a.paints, 2);
  EXPECT_EQ(d.paints, 1);
}

// Return acts on release, so the key-down is passed back unused. Each toggle sends the new state
// in p2: 1 after the first release, 0 after the second.
TEST(BasicControls, CheckBoxTogglesOnKeyUpOnly) {
  Sink owner;
  CCheckBox box;
  box.Create(&owner, RECT{0, 0, 100, 20});
  EXPECT_EQ(box.GetStyle(20), 9u);
  EXPECT_EQ(box.MessageDispatch(WM_KEYDOWN, VK_RETURN, 0), 0);
  EXPECT_EQ(box.GetChecked(), 0);
  EXPECT_EQ(box.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(box.GetChecked(), 1);
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].code, 0x418u);
  EXPECT_EQ(owner.got[0].p2, 1u);
  box.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(owner.got.back().p2, 0u);
  EXPECT_EQ(box.MessageDispatch(WM_KEYUP, VK_F3, 0), 0);
  box.SetChecked(1);
  // Still the two notifications from the two releases. An owner that sets the box itself gets no
  // echo.
  EXPECT_EQ(owner.got.size(), 2u) << "SetChecked does not notify";
  box.SetTitle(L"x");
  // Null removes a title set earlier, and GetTitle then returns null rather than an empty string.
  box.SetTitle(nullptr);
  EXPECT_EQ(box.GetTitle(), nullptr);
}

TEST(BasicControls, ButtonNotifiesItsIdOnReturnReleased) {
  Sink owner;
  CButton button;
  button.Create(&owner, RECT{0, 0, 100, 20});
  button.SetTitle(L"OK");
  EXPECT_STREQ(button.GetTitle(), L"OK");
  EXPECT_EQ(button.MessageDispatch(WM_KEYDOWN, VK_RETURN, 0), 0);
  EXPECT_EQ(button.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].code, 0x40Du);
  // A button puts its own id in p2, where the check box puts its state.
  EXPECT_EQ(owner.got[0].p2, button.GetWidgetID());
}

// Adds nothing, so what is tested is the control handling of CUWnd itself.
class ControlWindow : public CUWnd {};

TEST(Window, ControlsGetFocusKeysAndPaint) {
  ControlWindow w;
  // b belongs to the upper row but is added second. Inserting it at index 0 puts the controls in
  // tab order without a separate sort, which the Down key below relies on.
  Probe a(1, 0), b(0, 0);
  EXPECT_EQ(w.AddControl(&a), 1);
  EXPECT_EQ(w.AddControl(&b, 0), 1);
  EXPECT_EQ(w.AddControl(&a), -1);
  EXPECT_EQ(w.GetControlNum(), 2);
  EXPECT_EQ(w.GetControlAt(0), &b);
  w.OnFocus();
  EXPECT_EQ(w.GetActiveControl(), &b);
  EXPECT_EQ(w.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 1);
  EXPECT_EQ(w.GetActiveControl(), &a);
  // The probe answers 0, so this 1 comes from the window, and the key-up still reached the focused
  // control first.
  EXPECT_EQ(w.MessageProc(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(a.keyUps.size(), 1u);
  w.ReSetRect(RECT{0, 0, 10, 10});
  EXPECT_EQ(w.Paint(nullptr), 1);
  EXPECT_EQ(a.paints + b.paints, 2);
  w.DeleteControl(a.GetWidgetID());
  EXPECT_EQ(w.GetActiveControl(), nullptr);
  EXPECT_EQ(w.GetControlNum(), 1);
}

// Relies on no text entry having been constructed earlier in the same process. The constructor
// publishes the object through the static m_pTextInput and the destructor takes it back, so the
// inner block ends before the last two checks.
TEST(TextInputPresence, FollowsTheSharedTextEntry) {
  EXPECT_EQ(CTextInput::IsTextInputVisible(), 0) << "never constructed";
  {
    CTextInput input;
    input.SetStateVisable(0);
    EXPECT_EQ(CTextInput::IsTextInputVisible(), 0) << "hidden";
    input.SetStateVisable(1);
    EXPECT_EQ(CTextInput::IsTextInputVisible(), 1) << "shown";
    EXPECT_EQ(CTextInput::m_pTextInput, &input);
  }
  EXPECT_EQ(CTextInput::IsTextInputVisible(), 0) << "destroyed";
  EXPECT_EQ(CTextInput::m_pTextInput, nullptr);
}

}  // namespace

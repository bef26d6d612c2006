// The address search screen's bookkeeping without a search: the screen
// pointer the search thread reads (set while the screen lives, cleared
// before it goes, so a notice of a task still running is dropped), the
// category it takes, and a level pressed with nothing to search.
#include "search/CAddrSearchWnd.h"

#include <gtest/gtest.h>

#include "../../../shell/tests/ShellTestSupport.h"

namespace {

class AddrSearchWndTest : public shelltest::ShellTest {};

TEST_F(AddrSearchWndTest, ANoticeAfterTheScreenWentIsDropped) {
  auto* first = new CAddrSearchWnd(nullptr, CAddrSearchWnd::kType);
  EXPECT_EQ(CAddrSearchWnd::Current(), first);
  EXPECT_TRUE(first->IsIdle());
  // An idle screen posts nothing for a page or an end.
  CAddrSearchWnd::SearchCallback(0, 1);
  CAddrSearchWnd::SearchCallback(0, 0);
  delete first;
  EXPECT_EQ(CAddrSearchWnd::Current(), nullptr);
  // A task that still reports must not reach the freed screen (the
  // sanitizer build fails on any read of it).
  CAddrSearchWnd::SearchCallback(0, 1);
  CAddrSearchWnd::SearchCallback(0, 2);
}

TEST_F(AddrSearchWndTest, TakesTheAddressOrCrossingCategory) {
  const struct { int given, kept; } cases[] = {{5, 5}, {6, 6}, {0, 5}, {7, 5}, {-1, 5}};
  for (const auto& c : cases) {
    CAddrSearchWnd w(nullptr, CAddrSearchWnd::kType);
    w.SetCategory(c.given);
    EXPECT_EQ(w.GetCategory(), c.kept) << c.given;
  }
}

TEST_F(AddrSearchWndTest, LevelsOutsideTheFourAndSearchesWithoutAnEngineStartNothing) {
  CAddrSearchWnd w(nullptr, CAddrSearchWnd::kType);
  for (int level : {-1, 4, 99}) w.PressLevel(level);
  EXPECT_EQ(w.GetCurLevel(), 0);
  // No search manager: the province search starts no task, so no notice
  // will ever come; the screen must be idle again, its buttons usable.
  w.PressLevel(0);
  EXPECT_TRUE(w.IsIdle());

  const unsigned number = w.GetSearchNumber();
  // A notice carrying another search's number is not this search's.
  w.MessageDispatch(CAddrSearchWnd::kSearchMsg, number + 7, 1);
  EXPECT_TRUE(w.IsIdle());
}

}  // namespace

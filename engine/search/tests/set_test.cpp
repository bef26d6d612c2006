/*
 * set_test.cpp — the search's ordered set against std::set, its node
 * operations and copies.
 */
#include "search/set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace sde {
namespace {

// Checks an ordered set of unique values: its contents, the iterators its operations return and
// the independence of its copies. One test applies the same random edits to std::set and compares
// the two as it goes; the others use small fixed sets. Values walks from begin to end without
// sorting, so a wrong order inside the set shows up in the comparisons.
std::vector<unsigned long> Values(const set<unsigned long>& s) {
  std::vector<unsigned long> out;
  for (auto it = s.begin(); it != s.end(); ++it) out.push_back(*it);
  return out;
}

TEST(SearchSet, InsertKeepsOrderAndUniqueness) {
  set<unsigned long> s;
  for (unsigned long v : {5ul, 3ul, 5ul, 9ul}) s.insert(v);
  EXPECT_EQ(Values(s), (std::vector<unsigned long>{3, 5, 9}));
  EXPECT_EQ(s.size(), 3u);
  // Backwards from the sentinel as well.
  auto it = s.end();
  --it;
  EXPECT_EQ(*it, 9ul);
}

TEST(SearchSet, AgreesWithStdSetUnderRandomEdits) {
  set<unsigned long> s;
  std::set<unsigned long> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 5000; ++step) {
    const unsigned long v = rng() % 300;
    if (rng() % 3) {
      auto it = s.insert(v);
      ASSERT_NE(it, s.end());
      EXPECT_EQ(*it, v);
      model.insert(v);
    } else {
      auto it = s.find(v);
      ASSERT_EQ(it != s.end(), model.count(v) == 1);
      if (it != s.end()) {
        auto next = s.erase(it);
        // The element after v: with {3, 5, 9}, erasing 5 must return the position of 9. The end
        // case is compared first because an end iterator cannot be dereferenced.
        auto want = model.upper_bound(v);
        EXPECT_EQ(next == s.end(), want == model.end());
        if (want != model.end()) {
          EXPECT_EQ(*next, *want);
        }
        model.erase(v);
      }
    }
    ASSERT_EQ(s.size(), model.size());
  }
  EXPECT_EQ(Values(s), std::vector<unsigned long>(model.begin(), model.end()));
}

TEST(SearchSet, NodeOperationsCopiesAndTheSentinel) {
  set<unsigned long> s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.begin(), s.end()) << "an empty set is its sentinel";
  EXPECT_EQ(s.erase(s.end()), s.end()) << "erasing the sentinel does nothing";
  EXPECT_EQ(s.find(4), s.end());

  s.insert(10);
  s.insert(30);
  auto at30 = s.find(30);
  // The caller names the position here, so it has to fit the order: 20 belongs between 10 and 30.
  s.insert(at30, 20);  // before a given node
  s.insert(s.end(), 40);  // before the sentinel: at the back
  EXPECT_EQ(Values(s), (std::vector<unsigned long>{10, 20, 30, 40}));
  EXPECT_EQ(s.find(25), s.end()) << "the walk stops at 30";

  set<unsigned long> copy(s);
  s.erase(s.find(20));
  EXPECT_EQ(Values(copy), (std::vector<unsigned long>{10, 20, 30, 40}));
  set<unsigned long> other;
  other.insert(99);
  other.assign(s);
  // Self-assignment must not empty the set it copies from. The 99 is already gone through assign,
  // which leaves 10, 30 and 40.
  other = other;
  EXPECT_EQ(Values(other), (std::vector<unsigned long>{10, 30, 40}));
  other.clear();
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(other.size(), 0u);
}

}  // namespace
}  // namespace sde

/*
 * CPoiIdList_test.cpp — record offset lists and range lists: the worked
 * cases, then every list operation against the standard algorithms over
 * seeded random lists and range arrays, with per-item bytes moving with
 * their items.
 */
#include "search/lists/CPoiIdList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/tests/FailEachAllocation.h"

namespace sde {
namespace {

struct ListDeleter {
  void operator()(CPoiIdList* l) const { delete l; }
};
using ListPtr = std::unique_ptr<CPoiIdList, ListDeleter>;

// A list on the engine heap; bytes, when asked for, are item % 251 so that
// a byte that lost its item shows.
ListPtr MakeList(const std::vector<uint32_t>& items, bool withBytes) {
  // Empty input leaves both arrays null, even when bytes are asked for, which is why
  // ExpectBytesFollowItems returns early on an empty list.
  uint32_t* a = nullptr;
  uint8_t* b = nullptr;
  if (!items.empty()) {
    a = static_cast<uint32_t*>(EngineHeapAlloc(items.size() * sizeof(uint32_t)));
    std::memcpy(a, items.data(), items.size() * sizeof(uint32_t));
    if (withBytes) {
      // The bytes are a second array parallel to the items: b[i] belongs to a[i]. The lists built
      // here hold items below 251, so a byte equals its item and a mix-up between two different
      // items shows.
      b = static_cast<uint8_t*>(EngineHeapAlloc(items.size()));
      for (size_t i = 0; i < items.size(); ++i) b[i] = static_cast<uint8_t>(items[i] % 251);
    }
  }
  return ListPtr(new CPoiIdList(a, static_cast<uint32_t>(items.size()), b));
}

std::vector<uint32_t> Items(const CPoiIdList& l) {
  return std::vector<uint32_t>(l.GetItems(), l.GetItems() + l.GetCount());
}

void ExpectBytesFollowItems(const CPoiIdList& l) {
  if (l.GetCount() == 0) return;
  ASSERT_NE(l.GetBytes(), nullptr);
  for (uint32_t i = 0; i < l.GetCount(); ++i) EXPECT_EQ(l.GetBytes()[i], l.GetItems()[i] % 251) << i;
}

// The reference for range membership: the end is outside, so {10, 20} holds 19 but not 20, and a
// range whose start equals its end holds nothing.
bool InRanges(uint32_t v, const std::vector<ST_RecRange>& r) {
  for (const ST_RecRange& x : r)
    if (v >= x.nStart && v < x.nEnd) return true;
  return false;
}

TEST(CPoiIdList, WorkedCases) {
  ListPtr keep = MakeList({5, 10, 19, 20}, false);
  // Of 5, 10, 19 and 20 the half-open range keeps 10 and 19; 20 sits on the end and goes.
  ST_RecRange r[] = {{10, 20}};
  ASSERT_TRUE(keep->KeepRanges(r, 1));
  EXPECT_EQ(Items(*keep), (std::vector<uint32_t>{10, 19}));

  ListPtr merge = MakeList({3, 7}, false);
  uint32_t add[] = {9, 3, 3};
  ASSERT_TRUE(merge->Merge(add, 3));
  // A value ends up as often as it occurs in the side that has more of it: 3 is once in the list
  // and twice in the added array, so the result has two, not three.
  EXPECT_EQ(Items(*merge), (std::vector<uint32_t>{3, 3, 7, 9}));
  EXPECT_EQ(add[0], 3u) << "the caller's array is sorted in place";

  ListPtr withBytes = MakeList({1, 2}, true);
  uint32_t one[] = {5};
  EXPECT_FALSE(withBytes->Merge(one, 1)) << "bytes cannot be merged";
  EXPECT_EQ(Items(*withBytes), (std::vector<uint32_t>{1, 2}));
}

TEST(CPoiIdList, SplitOffEdges) {
  // One list runs through the cases, so their order matters: the fourth takes 20 and 30 away, and
  // the last finds just 10 left to move.
  ListPtr l = MakeList({10, 20, 30}, true);
  struct Case {
    ST_RecRange r;
    std::vector<uint32_t> out, rest;
  } cases[] = {
      {{0, 10}, {}, {10, 20, 30}},       // ends before the first item
      {{31, 40}, {}, {10, 20, 30}},      // starts after the last
      {{11, 20}, {}, {10, 20, 30}},      // nothing inside
      {{15, 31}, {20, 30}, {10}},
      {{0, 100}, {10}, {}},              // empties the list
  };
  for (const Case& c : cases) {
    CPoiIdList* out = l->SplitOff(c.r);
    if (c.out.empty()) {
      EXPECT_EQ(out, nullptr) << c.r.nStart;
    } else {
      ASSERT_NE(out, nullptr) << c.r.nStart;
      EXPECT_EQ(Items(*out), c.out);
      ExpectBytesFollowItems(*out);
      delete out;
    }
    EXPECT_EQ(Items(*l), c.rest) << c.r.nStart;
    ExpectBytesFollowItems(*l);
  }
  EXPECT_EQ(l->GetItems(), nullptr) << "an emptied list frees its arrays";
  EXPECT_EQ(l->SplitOff(ST_RecRange{0, 100}), nullptr) << "empty list";
}

TEST(CRangeList, MergeOrdersByStartAddedFirst) {
  auto* ranges = static_cast<ST_RecRange*>(EngineHeapAlloc(2 * sizeof(ST_RecRange)));
  ranges[0] = {10, 20};
  ranges[1] = {30, 40};
  CRangeList list(ranges, 2);
  // {30, 35} ties with the stored {30, 40} on its start and has to come before it. The two overlap
  // but are not joined, so two stored and three added ranges give five.
  const ST_RecRange add[] = {{5, 8}, {30, 35}, {50, 60}};
  ASSERT_TRUE(list.Merge(add, 3));
  const ST_RecRange want[] = {{5, 8}, {10, 20}, {30, 35}, {30, 40}, {50, 60}};
  ASSERT_EQ(list.GetCount(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.GetRanges()[i].nStart, want[i].nStart) << i;
    EXPECT_EQ(list.GetRanges()[i].nEnd, want[i].nEnd) << i;
  }
  CRangeList empty;
  ASSERT_TRUE(empty.Merge(add, 1));
  EXPECT_EQ(empty.GetCount(), 1u);
}

class CPoiIdListRandom : public ::testing::Test {
 protected:
  // The seed is fixed and gtest builds a new fixture for each test, so a failing round comes back
  // on the next run.
  std::mt19937 rng{20261212};

  std::vector<uint32_t> RandomList(size_t maxLen, uint32_t maxValue, bool unique) {
    std::vector<uint32_t> v(std::uniform_int_distribution<size_t>(0, maxLen)(rng));
    for (uint32_t& x : v) x = std::uniform_int_distribution<uint32_t>(0, maxValue)(rng);
    std::sort(v.begin(), v.end());
    if (unique) v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }
  // Ascending, disjoint; some empty (start = end), some beyond the items.
  std::vector<ST_RecRange> RandomRanges(uint32_t maxValue) {
    // The sorted cuts are read in pairs: {3, 3, 8, 12} becomes the empty range [3, 3) and the
    // range [8, 12). An odd count loses its largest cut.
    std::vector<uint32_t> cuts = RandomList(8, maxValue + 20, false);
    if (cuts.size() % 2) cuts.pop_back();
    std::vector<ST_RecRange> r;
    for (size_t i = 0; i < cuts.size(); i += 2) r.push_back({cuts[i], cuts[i + 1]});
    return r;
  }
};

TEST_F(CPoiIdListRandom, LowerBoundIntersectAndMergeMatchTheStandard) {
  for (int round = 0; round < 400; ++round) {
    const std::vector<uint32_t> items = RandomList(40, 60, true);
    ListPtr l = MakeList(items, true);
    // from goes up to the size itself, where the searched tail is empty and the answer has to be
    // the size.
    for (uint32_t from = 0; from <= items.size(); ++from)
      for (uint32_t v = 0; v <= 62; v += 3)
        ASSERT_EQ(l->LowerBound(v, from), std::lower_bound(items.begin() + from, items.end(), v) - items.begin());

    const std::vector<uint32_t> other = RandomList(40, 60, true);
    std::vector<uint32_t> want;
    std::set_intersection(items.begin(), items.end(), other.begin(), other.end(), std::back_inserter(want));
    // True says that the work was done, not that something matched: it is expected here even when
    // other is empty or nothing is left.
    ASSERT_TRUE(l->Intersect(other.data(), static_cast<uint32_t>(other.size())));
    ASSERT_EQ(Items(*l), want);
    ExpectBytesFollowItems(*l);

    ListPtr m = MakeList(items, false);
    std::vector<uint32_t> add = RandomList(20, 60, false);
    // Merge gets its input out of order and has to sort it. The expected result is built from a
    // sorted copy beforehand, as the call rearranges add.
    std::shuffle(add.begin(), add.end(), rng);
    std::vector<uint32_t> sorted = add;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> united;
    // set_union gives a repeated value the larger of its two counts, the same rule as in the
    // worked merge case.
    std::set_union(items.begin(), items.end(), sorted.begin(), sorted.end(), std::back_inserter(united));
    ASSERT_TRUE(m->Merge(add.data(), static_cast<uint32_t>(add.size())));
    ASSERT_EQ(Items(*m), united);

    // l holds the intersection by now and may be empty; Duplicate still owes a list then, not
    // null.
    ListPtr d(l->Duplicate());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Items(*d), Items(*l));
    ExpectBytesFollowItems(*d);
  }
}

TEST_F(CPoiIdListRandom, RangesAndSplitMatchAFilter) {
  for (int round = 0; round < 400; ++round) {
    const std::vector<uint32_t> items = RandomList(40, 60, false);  // repeats allowed
    const std::vector<ST_RecRange> ranges = RandomRanges(60);
    std::vector<uint32_t> in, out;
    for (uint32_t v : items) (InRanges(v, ranges) ? in : out).push_back(v);

    ListPtr keep = MakeList(items, true);
    // The operations get a writable array, so they work on a copy that is refilled before the
    // second call, while ranges stays as the reference.
    std::vector<ST_RecRange> scratch = ranges;
    ASSERT_TRUE(keep->KeepRanges(scratch.data(), static_cast<uint32_t>(scratch.size())));
    ASSERT_EQ(Items(*keep), in);
    ExpectBytesFollowItems(*keep);

    ListPtr remove = MakeList(items, true);
    scratch = ranges;
    ASSERT_TRUE(remove->RemoveRanges(scratch.data(), static_cast<uint32_t>(scratch.size())));
    ASSERT_EQ(Items(*remove), out);
    ExpectBytesFollowItems(*remove);

    if (ranges.empty()) continue;
    ListPtr split = MakeList(items, true);
    std::vector<uint32_t> part, rest;
    for (uint32_t v : items) (InRanges(v, {ranges[0]}) ? part : rest).push_back(v);
    ListPtr moved(split->SplitOff(ranges[0]));
    if (part.empty()) {
      EXPECT_EQ(moved, nullptr);
      EXPECT_EQ(Items(*split), items);
    } else {
      ASSERT_NE(moved, nullptr);
      EXPECT_EQ(Items(*moved), part);
      EXPECT_EQ(Items(*split), rest);
      ExpectBytesFollowItems(*moved);
      ExpectBytesFollowItems(*split);
    }
  }
}

// Each operation with each of its allocations refused in turn: a refused
// operation reports it and leaves items, bytes and the arrays themselves as
// they were; the one that may absorb a refusal still gives the right list.
TEST(CPoiIdList, RefusedAllocationsLeaveTheListAsItWas) {
  const std::vector<uint32_t> base = {3, 5, 5, 8, 13, 21, 34};
  struct Op {
    const char* name;
    bool bytes;
    bool absorbs;  // a refused allocation may still end in success
    // after is the list's content on success; made is the content of the list handed back, and
    // stays empty for operations that hand none back.
    std::vector<uint32_t> after, made;
    std::function<bool(CPoiIdList&, ListPtr&)> run;
  } ops[] = {
      {"Intersect", true, false, {5, 13, 34}, {},
       [](CPoiIdList& l, ListPtr&) {
         // One 5 in the argument matches one of the two in the base list, so the result has a
         // single 5.
         const uint32_t v[] = {1, 5, 13, 34, 40};
         return l.Intersect(v, 5);
       }},
      {"KeepRanges", true, true, {5, 5, 8, 34}, {},
       [](CPoiIdList& l, ListPtr&) {
         ST_RecRange r[] = {{4, 9}, {30, 40}};
         return l.KeepRanges(r, 2);
       }},
      {"RemoveRanges", true, false, {3, 13, 21}, {},
       [](CPoiIdList& l, ListPtr&) {
         ST_RecRange r[] = {{4, 9}, {30, 40}};
         return l.RemoveRanges(r, 2);
       }},
      {"SplitOff", true, false, {3, 5, 5, 8, 34}, {13, 21},
       [](CPoiIdList& l, ListPtr& made) {
         // 13 and 21 lie in the range, so null cannot mean "nothing inside" here and stands for a
         // refused allocation.
         made.reset(l.SplitOff(ST_RecRange{10, 30}));
         return made != nullptr;
       }},
      {"SplitOff all", true, false, {}, {3, 5, 5, 8, 13, 21, 34},
       [](CPoiIdList& l, ListPtr& made) {
         made.reset(l.SplitOff(ST_RecRange{0, 100}));
         return made != nullptr;
       }},
      {"Merge", false, false, {1, 3, 5, 5, 8, 13, 21, 34, 50}, {},
       [](CPoiIdList& l, ListPtr&) {
         uint32_t v[] = {50, 1, 8};
         return l.Merge(v, 3);
       }},
      {"Duplicate", true, false, base, base,
       [](CPoiIdList& l, ListPtr& made) {
         made.reset(l.Duplicate());
         return made != nullptr;
       }},
  };
  for (const Op& op : ops) {
    const unsigned refused = testing::FailEachAllocation([&](unsigned n) {
      // The list is built before the refusal is armed, so MakeList's own allocations are not hit,
      // and a new list for each n keeps the rounds apart.
      ListPtr l = MakeList(base, op.bytes);
      // The addresses are kept as well as the values: a refused operation has to leave the same
      // arrays, not equal copies.
      const uint32_t* oldItems = l->GetItems();
      const uint8_t* oldBytes = l->GetBytes();
      ListPtr made;
      bool ok = false;
      const bool hit = testing::WithFailingAllocation(n, [&] { ok = op.run(*l, made); });
      if (ok) {
        EXPECT_TRUE(!hit || op.absorbs) << op.name << " reported success through refused allocation " << n;
        EXPECT_EQ(Items(*l), op.after) << op.name << " " << n;
        if (!op.made.empty()) {
          EXPECT_NE(made, nullptr) << op.name;
          if (made) {
            EXPECT_EQ(Items(*made), op.made) << op.name;
          }
        }
      } else {
        EXPECT_TRUE(hit) << op.name << " failed with memory to spare";
        EXPECT_EQ(Items(*l), base) << op.name << " " << n;
        EXPECT_EQ(l->GetItems(), oldItems) << op.name << " " << n;
        EXPECT_EQ(l->GetBytes(), oldBytes) << op.name << " " << n;
        EXPECT_EQ(made, nullptr) << op.name;
      }
      if (op.bytes) ExpectBytesFollowItems(*l);
      if (made && op.bytes) ExpectBytesFollowItems(*made);
      return hit;
    });
    // Without at least one refusal the rounds would have tested nothing, so that is checked for
    // the operations other than RemoveRanges.
    if (std::string(op.name) != "RemoveRanges") {
      EXPECT_GT(refused, 0u) << op.name << " allocates";
    }
  }
}

TEST(CRangeList, RefusedMergeKeepsTheRanges) {
  auto* ranges = static_cast<ST_RecRange*>(EngineHeapAlloc(sizeof(ST_RecRange)));
  ranges[0] = {10, 20};
  CRangeList list(ranges, 1);
  const ST_RecRange add[] = {{5, 8}};
  bool ok = true;
  // The outer assertion proves that Merge did reach an allocation; otherwise the checks below
  // would say nothing about a refusal.
  ASSERT_TRUE(testing::WithFailingAllocation(1, [&] { ok = list.Merge(add, 1); }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetRanges(), ranges);
  EXPECT_EQ(list.GetRanges()[0].nStart, 10u);
}

}  // namespace
}  // namespace sde

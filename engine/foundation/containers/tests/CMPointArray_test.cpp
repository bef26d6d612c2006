/*
 * CMPointArray_test.cpp — the two-ended point buffer against a deque model,
 * its growth steps and self-aliasing input.
 */
#include "sde/CMPointArray.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace sde {
namespace {

// Checks a point array that grows at either end. Random edits run against a deque model, then two
// tests pin down its capacity steps and what happens when its own points are passed back in.
// Points copies the live items through GetData and GetCount into plain pairs, so whole contents
// can be compared with one assertion.
std::vector<std::pair<int, int>> Points(const CMPointArray& a) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < a.GetCount(); ++i) out.emplace_back(a.GetData()[i].x, a.GetData()[i].y);
  return out;
}

// The fixed seed makes a failing step repeatable. Counts are compared after every step, while the
// full contents are compared once at the end.
TEST(CMPointArray, AgreesWithADequeUnderRandomEdits) {
  CMPointArray a;
  std::deque<std::pair<int, int>> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 6000; ++step) {
    const ST_GEO_PTXY p{step, -step};
    const int n = static_cast<int>(model.size());
    // With n = 0 the draw covers -1, 0 and 1, so the refused indexes turn up even on an empty
    // array.
    const int index = static_cast<int>(rng() % (n + 3)) - 1;  // includes -1, n and n + 1
    switch (rng() % 8) {
      case 0:
      case 1:
        ASSERT_EQ(a.InsertHead(p), 1);
        model.emplace_front(p.x, p.y);
        break;
      case 2:
      case 3:
        ASSERT_EQ(a.InsertTail(p), 1);
        model.emplace_back(p.x, p.y);
        break;
      case 4: {
        // Inserting at index n is an append and must succeed; removing or setting at n must fail.
        const bool ok = index >= 0 && index <= n;
        ASSERT_EQ(a.InsertPoint(p, index), ok ? 1 : 0) << index;
        if (ok) model.insert(model.begin() + index, std::make_pair(p.x, p.y));
        break;
      }
      case 5: {
        const bool ok = index >= 0 && index < n;
        ASSERT_EQ(a.RemovePoint(index), ok ? 1 : 0) << index;
        if (ok) model.erase(model.begin() + index);
        break;
      }
      case 6:
        ASSERT_EQ(a.RemoveHead(), n ? 1 : 0);
        if (n) model.pop_front();
        break;
      default: {
        const bool ok = index >= 0 && index < n;
        ASSERT_EQ(a.SetAt(index, p), ok ? 1 : 0);
        if (ok) model[index] = {p.x, p.y};
        // RemoveTail is drawn rarely. SetAt leaves the count alone, so the n taken at the top of
        // the step still holds here.
        if (rng() % 50 == 0) {
          ASSERT_EQ(a.RemoveTail(), n ? 1 : 0);
          if (n) model.pop_back();
        }
        break;
      }
    }
    ASSERT_EQ(a.GetCount(), static_cast<int>(model.size()));
  }
  EXPECT_EQ(Points(a), (std::vector<std::pair<int, int>>(model.begin(), model.end())));
  // Reading just outside either end must give a zero point.
  for (int i : {-1, a.GetCount()}) {
    EXPECT_EQ(a.GetAt(i).x, 0);
    EXPECT_EQ(a.GetAt(i).y, 0);
  }
}

TEST(CMPointArray, GrowsBy512OnEachSide) {
  CMPointArray a;
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 0);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(a.InsertHead(ST_GEO_PTXY{i, 0}), 1);
    if (i == 0) {
      EXPECT_EQ(a.GetCapacity(), 1024);  // first call: 512 free places each side
      EXPECT_EQ(a.GetRoomBefore(), 511);
    }
    if (i == 511) {
      EXPECT_EQ(a.GetCapacity(), 1024);
    }
    // The 512 places before the first point are used up by 512 head inserts; free places at the
    // tail do not help. The next insert makes room for the 512 points held plus 512 on each side,
    // which is 1536.
    if (i == 512) {
      EXPECT_EQ(a.GetCapacity(), 512 + 1024);  // the 513th grows again
    }
  }
  // Each insert goes in front, so the last value, 599, is at index 0. The order must survive the
  // growth at the 513th point.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(a.GetAt(i).x, 599 - i);

  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetRoomBefore(), 0);
  EXPECT_EQ(a.RemoveHead(), 0);
  EXPECT_EQ(a.RemoveTail(), 0);
}

TEST(CMPointArray, SetPointListReusesTheBufferAndAcceptsItsOwnPoints) {
  CMPointArray a;
  const ST_GEO_PTXY three[] = {{1, 1}, {2, 2}, {3, 3}};
  ASSERT_EQ(a.SetPointList(three, 3), 1);
  EXPECT_EQ(a.GetCapacity(), 3);  // exactly n when the buffer was too small
  EXPECT_EQ(a.GetRoomBefore(), 0);
  // Source and destination overlap here: the points at places 1 and 2 must move to places 0 and 1
  // without being overwritten first.
  ASSERT_EQ(a.SetPointList(a.GetData() + 1, 2), 1);  // from its own buffer
  EXPECT_EQ(Points(a), (std::vector<std::pair<int, int>>{{2, 2}, {3, 3}}));
  EXPECT_EQ(a.GetCapacity(), 3);

  a.InsertHead(ST_GEO_PTXY{0, 0});  // grows: points in the middle
  ASSERT_EQ(a.SetPointList(a.GetData(), a.GetCount()), 1);
  EXPECT_EQ(a.GetRoomBefore(), 0);
  EXPECT_EQ(Points(a), (std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {3, 3}}));
  ASSERT_EQ(a.InsertTail(ST_GEO_PTXY{9, 9}), 1);  // a full-up-to-the-end buffer grows at the tail too
  EXPECT_EQ(a.GetCount(), 4);

  // A null list with a positive count fails but still empties the array, whereas a count of zero
  // succeeds and empties it.
  EXPECT_EQ(a.SetPointList(nullptr, 4), 0);
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.SetPointList(three, 0), 1);
  EXPECT_EQ(a.GetCount(), 0);
}

}  // namespace
}  // namespace sde

/*
 * vector_test.cpp — sde::vector's storage rules, its element operations
 * and its text elements.
 */
#include "sde/vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sde/CMString.h"

namespace {

// Tests a growable array with plain numbers, a multi-field record and CMString elements. The cases
// pin exact capacities, because ranges and copies allocate just what they need while appends grow
// by a configurable step. Later cases cover insertion, erasure, resizing and reserving, then
// repeat the copying rules with elements that own text, where a bitwise copy would do harm.
struct TrackPoint {  // a record like the engine's track point
  int32_t x, y;
  double altitude, speed, course;
  int64_t time;
  int32_t flags, pad;
};

TEST(SdeVector, EmptyRangeHoldsNothingUntilTheFirstAppend) {
  int none[1] = {0};
  sde::vector<int> v(none, none);
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.capacity(), 0u);
  ASSERT_TRUE(v.push_back(5));
  EXPECT_EQ(v.capacity(), 8u);
  // The vector already holds 5, so these eight bring it to nine elements. The ninth passes
  // capacity 8 and adds another 8, giving 16.
  for (int i = 0; i < 8; ++i) v.push_back(i);
  EXPECT_EQ(v.size(), 9u);
  EXPECT_EQ(v.capacity(), 16u) << "step 8";
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v.back(), 7);
}

TEST(SdeVector, RangesAndCopiesAllocateExactly) {
  TrackPoint pts[3] = {{1, 2, 3, 4, 5, 6, 7, 0}, {8, 9, 10, 11, 12, 13, 14, 0}, {15, 16, 17, 18, 19, 20, 21, 0}};
  sde::vector<TrackPoint> v(pts, pts + 3);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(v[2].time, 20);

  sde::vector<TrackPoint> w;
  w = v;
  EXPECT_EQ(w.capacity(), 3u);
  EXPECT_NE(w.data(), v.data());
  // Writing through w must not show in v, which proves that assignment copied the storage.
  w[0].x = 99;
  EXPECT_EQ(v[0].x, 1);
  w = w;
  EXPECT_EQ(w[0].x, 99);
  sde::vector<TrackPoint> copy(v);
  EXPECT_EQ(copy[1].y, 9);
  // Appending a copy of an own element while the storage moves.
  ASSERT_TRUE(copy.push_back(copy[0]));
  // The argument refers to an element in the full storage that push_back has to replace, so its
  // value must survive the move.
  EXPECT_EQ(copy[3].x, 1);
}

TEST(SdeVector, GrowthSteps) {
  struct {
    const char* legend;
    int step;
    size_t after17;  // capacity after 17 appends
  } cases[] = {{"fixed 8", 8, 24}, {"fixed 5", 5, 20}, {"doubling", -2, 32}, {"by half", -1, 18}};
  for (const auto& c : cases) {
    sde::vector<wchar_t*> v;
    v.set_step(c.step);
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(v.push_back(nullptr));
    EXPECT_EQ(v.capacity(), c.after17) << c.legend;
  }
}

TEST(SdeVector, ElementOperationsKeepOrder) {
  sde::vector<unsigned char> v(3);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2], 0);
  // Each position is taken afresh from begin() or end(), because an insert may move the storage.
  // The contents go 7 0 0 0, then 7 0 0 0 9, then 7 0 8 0 0 9.
  ASSERT_NE(v.insert(v.begin(), 7), nullptr);
  ASSERT_NE(v.insert(v.end(), 9), nullptr);
  ASSERT_NE(v.insert(v.begin() + 2, 8), nullptr);
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.end()), (std::vector<unsigned char>{7, 0, 8, 0, 0, 9}));
  EXPECT_EQ(v.insert(v.end() + 1, 1), nullptr) << "outside the vector";
  EXPECT_EQ(v.index_of(8), 2u);
  EXPECT_EQ(v.index_of(42), v.size()) << "absent: the size";
  // Erase returns the place of the element that moved into the gap, here the 8 after the removed
  // 0.
  EXPECT_EQ(*v.erase(v.begin() + 1), 8);
  EXPECT_EQ(v.erase(v.end()), v.end());
  ASSERT_TRUE(v.resize(7, 5));
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.end()), (std::vector<unsigned char>{7, 8, 0, 0, 9, 5, 5}));
  // When shrinking, the fill value is not used.
  ASSERT_TRUE(v.resize(2, 5));
  EXPECT_EQ(v.size(), 2u);

  // Reserve makes room for n more than the vector holds.
  sde::vector<int> w;
  ASSERT_TRUE(w.reserve(4));
  EXPECT_EQ(w.capacity(), 4u);
  for (int i = 0; i < 3; ++i) w.push_back(i);
  ASSERT_TRUE(w.reserve(1));
  EXPECT_EQ(w.capacity(), 4u) << "enough room already";
  // Three held plus two asked for is five, one more than the capacity of 4.
  ASSERT_TRUE(w.reserve(2));
  EXPECT_EQ(w.capacity(), 5u);
  // Assigning a range of the vector's own storage changes nothing.
  ASSERT_TRUE(w.assign(w.begin(), w.begin() + 1));
  EXPECT_EQ(w.size(), 3u);
  int other[] = {4, 5};
  ASSERT_TRUE(w.assign(other, other + 2));
  EXPECT_EQ(w.size(), 2u);
  // A range from elsewhere replaces the contents and reallocates to its exact length, here down
  // from 5 to 2.
  EXPECT_EQ(w.capacity(), 2u);
  EXPECT_EQ(w[1], 5);
}

std::vector<std::wstring> Texts(const sde::vector<sde::CMString>& v) {
  std::vector<std::wstring> out;
  for (const sde::CMString& s : v) out.emplace_back(static_cast<const wchar_t*>(s));
  return out;
}

// Text elements are copied and destroyed one by one; a missed destruction
// leaks and a bitwise copy double-frees under ASan.
TEST(SdeVector, TextElementsAreCopiedAndDestroyed) {
  sde::vector<sde::CMString> v;
  for (const wchar_t* t : {L"alpha", L"beta", L"gamma", L"delta", L"epsilon", L"zeta", L"eta", L"theta", L"iota"})
    ASSERT_TRUE(v.push_back(sde::CMString(t)));  // the ninth moves the storage
  EXPECT_EQ(v.capacity(), 16u);
  sde::vector<sde::CMString> copy(v);
  v[0] = L"changed";
  EXPECT_EQ(Texts(copy)[0], L"alpha");
  // "changed" goes in at place 1 and the erase then drops "alpha" from place 0, so the count stays
  // at nine.
  ASSERT_NE(copy.insert(copy.begin() + 1, v[0]), nullptr);
  copy.erase(copy.begin());
  EXPECT_EQ(Texts(copy)[0], L"changed");
  EXPECT_EQ(copy.size(), 9u);
  // Growing from nine to eleven copies the fill text into places 9 and 10.
  ASSERT_TRUE(copy.resize(11, sde::CMString(L"pad")));
  EXPECT_EQ(Texts(copy)[10], L"pad");
  copy.clear();
  EXPECT_TRUE(copy.empty());
  copy = v;
  EXPECT_EQ(Texts(copy), Texts(v));
  sde::vector<sde::CMString> sized(2);
  EXPECT_TRUE(sized[1].IsEmpty());
}

}  // namespace

/*
 * CMDataLayerMng_test.cpp — layer ids, order changes and the z order.
 */
#include "sde/CMDataLayerMng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sde {
namespace {

// Joins the layer names in index order, so one string comparison checks the whole sequence.
std::string Order(const CMDataLayerMng& mng) {
  std::string s;
  for (int i = 0; i < mng.GetLayerCount(); ++i) s += mng.GetLayerFromIndex(i)->GetLayerName();
  return s;
}

TEST(CMDataLayerMng, CreateLayerIdsAndKinds) {
  CMDataLayerMng mng;
  // Creation is refused for a null name and for type values on either side of the valid ones.
  EXPECT_EQ(mng.CreateLayer(nullptr, MLAYER_POINT), nullptr);
  EXPECT_EQ(mng.CreateLayer("x", static_cast<enMLayerType>(4)), nullptr);
  EXPECT_EQ(mng.CreateLayer("x", static_cast<enMLayerType>(-1)), nullptr);

  CMDataLayer* a = mng.CreateLayer("A", MLAYER_LINE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetLayerId(), 1);
  EXPECT_EQ(a->GetLayerType(), MLAYER_LINE);
  // New ids continue from those in use: once this layer has 7, the next one gets 8.
  a->SetLayerId(7);
  EXPECT_EQ(mng.CreateLayer("B", MLAYER_AREA)->GetLayerId(), 8);
  EXPECT_EQ(mng.GetLayerFromId(7), a);
  EXPECT_EQ(mng.GetLayerFromId(99), nullptr);
  EXPECT_EQ(mng.GetLayerFromIndex(2), nullptr);
  EXPECT_EQ(mng.GetLayerFromIndex(-1), nullptr);

  CMDataLayerMng lone;
  // With only a negative id present, the next one is 1 and not -2, so automatic ids stay positive.
  lone.CreateLayer("N", MLAYER_GRID)->SetLayerId(-3);
  EXPECT_EQ(lone.CreateLayer("M", MLAYER_POINT)->GetLayerId(), 1);
}

TEST(CMDataLayerMng, MovesKeepTheOthersInOrder) {
  struct {
    const char* legend;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*op)(CMDataLayerMng&);
    const char* expect;
  } rows[] = {
      {"MoveTo(0, 2)", [](CMDataLayerMng& m) { m.MoveTo(0, 2); }, "BCA"},
      {"MoveTo(2, 0)", [](CMDataLayerMng& m) { m.MoveTo(2, 0); }, "CAB"},
      {"MoveTo out of range", [](CMDataLayerMng& m) { m.MoveTo(0, 3); }, "ABC"},
      {"MoveUp(0)", [](CMDataLayerMng& m) { m.MoveUp(0); }, "ABC"},
      {"MoveUp(2)", [](CMDataLayerMng& m) { m.MoveUp(2); }, "ACB"},
      {"MoveDown(count - 1)", [](CMDataLayerMng& m) { m.MoveDown(2); }, "ABC"},
      {"MoveDown(0)", [](CMDataLayerMng& m) { m.MoveDown(0); }, "BAC"},
  };
  for (const auto& r : rows) {
    // Each row starts from a fresh ABC, so its result does not depend on earlier rows.
    CMDataLayerMng mng;
    for (const char* n : {"A", "B", "C"}) mng.CreateLayer(n, MLAYER_POINT);
    r.op(mng);
    EXPECT_EQ(Order(mng), r.expect) << r.legend;
  }
}

TEST(CMDataLayerMng, ZOrderAndDestruction) {
  CMDataLayerMng mng;
  const std::vector<std::pair<const char*, int>> layers = {{"a", 1}, {"e", 5}, {"c", 3}, {"d", 3}};
  for (const auto& l : layers) mng.CreateLayer(l.first, MLAYER_AREA)->SetZValue(l.second);
  mng.RefreshLayerOrder();
  // Higher z values come first, so 5, 3, 3, 1. The layers c and d tie at 3 and keep their creation
  // order.
  EXPECT_EQ(Order(mng), "ecda");

  // After sorting, index 1 holds c, so destroying it must leave e, d and a in that order.
  CMDataLayer* c = mng.GetLayerFromIndex(1);
  CMDataLayerMng other;
  CMDataLayer* foreign = other.CreateLayer("f", MLAYER_POINT);
  mng.DestroyLayer(foreign);  // not held: nothing
  mng.DestroyLayer(c);
  EXPECT_EQ(Order(mng), "eda");
  mng.DestroyAllLayers();
  EXPECT_EQ(mng.GetLayerCount(), 0);
  // The manager must remain usable after all its layers are destroyed.
  EXPECT_NE(mng.CreateLayer("g", MLAYER_LINE), nullptr);
}

}  // namespace
}  // namespace sde

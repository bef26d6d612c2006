/*
 * CRutFullInfo_test.cpp — road objects with their network road: copies from
 * a road geometry record and a network road, deep and independent clones
 * (none without a network road), and every failing allocation of a copy
 * leaving a consistent object and no leak.
 */
#include "sde/CRutFullInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "sde/CGIS_LoadForRut.h"
#include "search/tests/FailEachAllocation.h"

namespace sde {
namespace {

_tagOUID Id(uint32_t value) {
  _tagOUID id;
  id.nValue = value;
  return id;
}

// A geometry record and a network road with the same road id, 0x00060005, as the source of the
// copies. Keeping them in one object lets the tests compare addresses and see that the copies do
// not share the points or the network road.
struct Records {
  ST_GEO_PTXY pts[3] = {{100, 200}, {150, 260}, {190, 300}};
  char name[8] = "Au";
  CGIS_FeaRut fea;
  CNetRutForMatch net;
  Records() {
    fea.Init(0x00060005, 3, pts, 1234, name);
    net.Init(0x00060005, 0x00020005, 0x00040005, 77, 0x123, 2, 5);
  }
};

// Equal values but different network road objects, which is what a deep copy means here. A failed
// ASSERT leaves only this helper, not the calling test.
void ExpectSameRoad(const CRutFullInfo& a, const CRutFullInfo& b) {
  EXPECT_EQ(a.GetRutIDValue().nValue, b.GetRutIDValue().nValue);
  ASSERT_EQ(a.GetPtNum(), b.GetPtNum());
  for (int i = 0; i < a.GetPtNum(); ++i) {
    EXPECT_EQ(a.GetPtList()[i].x, b.GetPtList()[i].x);
    EXPECT_EQ(a.GetPtList()[i].y, b.GetPtList()[i].y);
  }
  EXPECT_EQ(a.GetNameOffset(), b.GetNameOffset());
  EXPECT_STREQ(a.GetRoadText(), b.GetRoadText());
  EXPECT_EQ(a.GetDis(), b.GetDis());
  // Both pointers are followed below, so a missing network road has to end the comparison here.
  ASSERT_TRUE(a.GetNetRut() && b.GetNetRut());
  EXPECT_NE(a.GetNetRut(), b.GetNetRut());
  EXPECT_EQ(a.GetNetRut()->GetID(), b.GetNetRut()->GetID());
  EXPECT_EQ(a.GetNetRut()->GetStartVtxIDValue(), b.GetNetRut()->GetStartVtxIDValue());
  EXPECT_EQ(a.GetNetRut()->GetEndVtxIDValue(), b.GetNetRut()->GetEndVtxIDValue());
  EXPECT_EQ(a.GetNetRut()->GetRutLength(), b.GetNetRut()->GetRutLength());
  EXPECT_EQ(a.GetNetRut()->GetRutAttr(), b.GetNetRut()->GetRutAttr());
  for (int i = 0; i < CRutFullInfo::kUserValues; ++i) EXPECT_EQ(a.GetUserValue(i), b.GetUserValue(i));
}

TEST(CRutFullInfo, CopiesFromTheRecordsAndClonesDeeply) {
  Records r;
  CRutFullInfo info(Id(0x00060005));
  EXPECT_EQ(info.GetNetRut(), nullptr);
  EXPECT_EQ(info.GetPtNum(), 0);
  for (int i = 0; i < CRutFullInfo::kUserValues; ++i) EXPECT_EQ(info.GetUserValue(i), 0u);
  // The road copy alone is not enough for a clone either way: Clone depends on the network road,
  // which is copied in further down.
  EXPECT_EQ(info.Clone(), nullptr);  // nothing to clone without a network road

  ASSERT_EQ(info.CopyFromFeaRut(r.fea), 1);
  ASSERT_EQ(info.GetPtNum(), 3);
  EXPECT_NE(info.GetPtList(), r.pts);
  EXPECT_EQ(info.GetPtList()[2].x, 190);
  EXPECT_EQ(info.GetNameOffset(), 1234);
  EXPECT_STREQ(info.GetRoadText(), "Au");
  ASSERT_EQ(info.CopyFromNetRut(r.net), 1);
  ASSERT_EQ(info.CopyFromNetRut(r.net), 1);  // the first copy is freed
  EXPECT_NE(info.GetNetRut(), &r.net);
  EXPECT_EQ(info.GetNetRut()->GetRutEndVtxID(), 2);
  info.SetDis(12.5);
  info.SetUserValue(0, 7);
  info.SetUserValue(2, 9);
  info.SetUserValue(3, 1);  // outside: ignored
  EXPECT_EQ(info.GetUserValue(3), 0u);

  std::unique_ptr<CRutFullInfo> copy(info.Clone());
  ASSERT_NE(copy, nullptr);
  ExpectSameRoad(info, *copy);
  // Cloning the clone and then freeing the first one would expose a pointer shared between them
  // when the values are read again.
  std::unique_ptr<CRutFullInfo> second(copy->Clone());
  copy.reset();  // the clone owns nothing of the first
  ASSERT_NE(second, nullptr);
  ExpectSameRoad(info, *second);
}

TEST(CRutFullInfo, AFailingAllocationFailsTheCopy) {
  Records r;
  // Round n refuses one allocation, and the lambda returns whether that refusal struck. A round
  // without a failure must see both copies succeed.
  const unsigned rounds = testing::FailEachAllocation([&](unsigned n) {
    CRutFullInfo info(Id(0x00060005));
    int fea = 0, net = 0;
    const bool failed = testing::WithFailingAllocation(n, [&] {
      fea = info.CopyFromFeaRut(r.fea);
      net = info.CopyFromNetRut(r.net);
    });
    if (!failed) {
      EXPECT_EQ(fea + net, 2);
      return false;
    }
    // One refused allocation may fail only the copy it falls in. If the points or the text are
    // refused, fea is 0 and net still 1; if the network road is refused, it is the other way round
    // and GetNetRut stays null.
    EXPECT_EQ(fea + net, 1) << n;
    EXPECT_EQ(net == 1, info.GetNetRut() != nullptr);
    return true;
  });
  EXPECT_GE(rounds, 3u);  // points, text, network road

  // The source is built outside the failing region, so only allocations made by Clone can be
  // refused.
  CRutFullInfo info(Id(0x00060005));
  ASSERT_EQ(info.CopyFromFeaRut(r.fea), 1);
  ASSERT_EQ(info.CopyFromNetRut(r.net), 1);
  testing::FailEachAllocation([&](unsigned n) {
    CRutFullInfo* copy = nullptr;
    const bool failed = testing::WithFailingAllocation(n, [&] { copy = info.Clone(); });
    // Clone gives a whole object or null, never a partly filled one. Null is also what
    // DeleteFullInfo then receives in the failing rounds.
    EXPECT_EQ(copy == nullptr, failed) << n;
    CRutFullInfo::DeleteFullInfo(copy);
    return failed;
  });
}

}  // namespace
}  // namespace sde

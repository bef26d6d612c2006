/*
 * CRoadObjects_test.cpp — road results by name: entries in insertion order
 * and their common area; a road group forwarding to its first member,
 * summing child counts, narrowing the shared area code and deleting its
 * members with itself.
 */
#include "search/results/CRoadObjects.h"

#include <gtest/gtest.h>

#include <vector>

#include "search/results/CAreaObjects.h"

namespace sde {
namespace {

// A road record stand-in with an area code, a child count and a vector.
class CFakeRoad : public CCityObject {
 public:
  CFakeRoad(const wchar_t* name, uint32_t area, int32_t children, int* deleted)
      : CCityObject(0, name), m_nArea(area), m_nChildren(children), m_pDeleted(deleted) {}
  ~CFakeRoad() override {
    if (m_pDeleted) ++*m_pDeleted;
  }
  EN_SearchObject GetObjectType() override { return EN_OBJ_POI; }
  ST_GEO_PTXY GetGeoPtXy() override { return ST_GEO_PTXY{static_cast<int32_t>(m_nArea), 5}; }
  uint32_t GetSubCityID() override { return m_nArea; }
  int32_t GetChildPoiNum() override { return m_nChildren; }

 private:
  uint32_t m_nArea;
  int32_t m_nChildren;
  int* m_pDeleted;
};

TEST(CRoadNameObject, EntriesInInsertionOrderAndTheirCommonArea) {
  CRoadNameObject road;
  EXPECT_EQ(road.GetName(), nullptr);
  EXPECT_EQ(road.GetCommonArea(), 0u);
  EXPECT_EQ(road.GetObjectType(), EN_OBJ_ROAD);

  ASSERT_TRUE(road.AddEntry(900, (3u << 22) | 320106, L"中山路"));
  EXPECT_EQ(road.GetCommonArea(), 320106u) << "one entry: its own code";
  ASSERT_TRUE(road.AddEntry(100, 320211, L"中山北路"));
  EXPECT_EQ(road.GetCommonArea(), 320100u) << "several: the first entry's city";
  EXPECT_STREQ(road.GetName(), L"中山路");
  ASSERT_EQ(road.GetEntryCount(), 2u);
  EXPECT_EQ(road.GetEntry(0)->nOffset, 900u);
  EXPECT_EQ(road.GetEntry(0)->RecordCount(), 3u);
  EXPECT_EQ(road.GetEntry(1)->nOffset, 100u);
  EXPECT_EQ(road.GetEntry(2), nullptr);
  // Slot 6 keeps the base answer; the engines ask GetCommonArea.
  EXPECT_EQ(road.GetSubCityID(), 0u);

  CRoadNameObject city;
  ASSERT_TRUE(city.AddEntry(1, 110105, L"长安街"));
  ASSERT_TRUE(city.AddEntry(2, 110101, L"长安街"));
  EXPECT_EQ(city.GetCommonArea(), 110000u) << "a municipality's city";
}

TEST(CRoadGroupObject, AreaSharedByAllMembers) {
  struct Case {
    std::vector<uint32_t> areas;
    uint32_t shared;
  } cases[] = {
      {{440103, 440104}, 440100},
      {{440103, 440203}, 440000},
      {{440103, 450103}, 0},
      {{110101, 110102}, 110000},
      {{440103}, 440103},
      {{440103, 440103}, 440103},
      {{440103, 440104, 440203}, 440000},
      {{440103, 440203, 450103, 440103}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    CRoadGroupObject group;
    for (uint32_t a : c.areas) ASSERT_TRUE(group.AddMember(new CFakeRoad(L"路", a, 0, nullptr)));
    EXPECT_EQ(group.GetSubCityID(), c.shared) << (c.areas.empty() ? 0 : c.areas[0]);
  }
}

TEST(CRoadGroupObject, ForwardsToTheFirstMemberAndOwnsThem) {
  int deleted = 0;
  auto* group = new CRoadGroupObject();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), nullptr);
  EXPECT_EQ(group->GetGeoPtXy().x, 0);
  uint8_t len = 9;
  EXPECT_EQ(group->GetNameMatchVec(len), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_FALSE(group->SetNameMatchVec(0, 1, 0));
  EXPECT_EQ(group->GetChildPoiNum(), 0);
  EXPECT_FALSE(group->AddMember(nullptr));

  ASSERT_TRUE(group->AddMember(new CFakeRoad(L"解放路", 440103, 2, &deleted)));
  ASSERT_TRUE(group->AddMember(new CFakeRoad(L"解放北路", 440104, 5, &deleted)));
  EXPECT_EQ(group->GetObjectType(), EN_OBJ_ROAD);
  EXPECT_EQ(group->GetObjId_Or_PoiICon(), 40000);
  EXPECT_STREQ(group->GetName(), L"解放路");
  EXPECT_EQ(group->GetGeoPtXy().x, 440103);
  EXPECT_EQ(group->GetChildPoiNum(), 7);
  EXPECT_TRUE(group->SetNameMatchVec(1, 2, 0));
  const bool* v = group->GetNameMatchVec(len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(len, 3);
  EXPECT_TRUE(!v[0] && v[1] && v[2]);
  uint8_t secondLen = 0;
  EXPECT_EQ(group->GetMember(1)->GetNameMatchVec(secondLen), nullptr) << "only the first member is marked";

  IQueryResultObject* asResult = group;
  delete asResult;
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace sde

/*
 * CRoadObjects_test.cpp — road results by name: entries in insertion order
 * and their common area; a road group forwarding to its first member,
 * summing child counts, narrowing the shared area code, merging the
 * members' child lists and deleting its members with itself.
 */
#include "search/results/CRoadObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "search/lists/CPoiIdList.h"
#include "search/results/CAreaObjects.h"
#include "search/tests/FailEachAllocation.h"

namespace sde {
namespace {

// A road record stand-in with an area code, a child count and a vector.
class CFakeRoad : public CCityObject {
 public:
  CFakeRoad(const wchar_t* name, uint32_t area, int32_t children, int* deleted)
      : CCityObject(0, name), m_nArea(area), m_nChildren(children), m_pDeleted(deleted) {}
  // Counts the deletion when a counter was given, so a test can see the group delete its members.
  ~CFakeRoad() override {
    if (m_pDeleted) ++*m_pDeleted;
  }
  EN_SearchObject GetObjectType() override { return EN_OBJ_POI; }
  // The x coordinate repeats the area code, so the position alone tells which member of a group
  // answered.
  ST_GEO_PTXY GetGeoPtXy() override { return ST_GEO_PTXY{static_cast<int32_t>(m_nArea), 5}; }
  uint32_t GetSubCityID() override { return m_nArea; }
  int32_t GetChildPoiNum() override { return m_nChildren; }

 private:
  uint32_t m_nArea;
  int32_t m_nChildren;
  // Borrowed; null when the test does not count deletions, otherwise the int must outlive the
  // road.
  int* m_pDeleted;
};

// A road record that carries the offsets of its child POIs.
class CFakeRoadWithChildren : public CFakeRoad, public IChildPoiSource {
 public:
  // The base is built before m_children, so the child count is taken from the parameter and not
  // from the member.
  explicit CFakeRoadWithChildren(const std::vector<uint32_t>& children)
      : CFakeRoad(L"路", 440103, static_cast<int32_t>(children.size()), nullptr), m_children(children) {}
  // Hands out the vector's own storage, not a copy, so a caller that sorts through the pointer
  // changes the order Children() shows.
  uint32_t* GetChildPoiOffsets() override { return m_children.empty() ? nullptr : m_children.data(); }
  const std::vector<uint32_t>& Children() const { return m_children; }

 private:
  std::vector<uint32_t> m_children;
};

TEST(CRoadNameObject, EntriesInInsertionOrderAndTheirCommonArea) {
  CRoadNameObject road;
  EXPECT_EQ(road.GetName(), nullptr);
  EXPECT_EQ(road.GetCommonArea(), 0u);
  EXPECT_EQ(road.GetObjectType(), EN_OBJ_ROAD);

  // The second argument packs two values: 320106 is below 2^22 (4194304), so it fits under the
  // count 3 shifted up by 22 bits. The checks below read the two back separately.
  ASSERT_TRUE(road.AddEntry(900, (3u << 22) | 320106, L"中山路"));
  EXPECT_EQ(road.GetCommonArea(), 320106u) << "one entry: its own code";
  ASSERT_TRUE(road.AddEntry(100, 320211, L"中山北路"));
  EXPECT_EQ(road.GetCommonArea(), 320100u) << "several: the first entry's city";
  EXPECT_STREQ(road.GetName(), L"中山路");
  ASSERT_EQ(road.GetEntryCount(), 2u);
  // Offset 900 stays ahead of 100, which shows that entries are not sorted by offset.
  EXPECT_EQ(road.GetEntry(0)->nOffset, 900u);
  EXPECT_EQ(road.GetEntry(0)->RecordCount(), 3u);
  EXPECT_EQ(road.GetEntry(1)->nOffset, 100u);
  EXPECT_EQ(road.GetEntry(2), nullptr);
  // Slot 6 keeps the base answer; the engines ask GetCommonArea.
  EXPECT_EQ(road.GetSubCityID(), 0u);

  // Rounding 110105 down to hundreds would give 110100; the expected 110000 shows that a
  // municipality's districts belong directly to the code ending in four zeros.
  CRoadNameObject city;
  ASSERT_TRUE(city.AddEntry(1, 110105, L"长安街"));
  ASSERT_TRUE(city.AddEntry(2, 110101, L"长安街"));
  EXPECT_EQ(city.GetCommonArea(), 110000u) << "a municipality's city";
}

// Different codes with the same four leading digits narrow to the city, with the same two to the
// province, and otherwise to 0; 110101 and 110102 go straight to 110000. The row that repeats
// 440103 after 450103 shows that a shared code of 0 stays 0, even when a later member matches the
// first.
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
    // The group takes over each new road, so nothing here deletes them.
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
  // Starts at 9 so that the 0 expected below proves the call wrote the length.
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
  // On the three-character name the arguments 1 and 2 mark the second and third characters, so the
  // vector reads false, true, true.
  EXPECT_TRUE(group->SetNameMatchVec(1, 2, 0));
  const bool* v = group->GetNameMatchVec(len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(len, 3);
  EXPECT_TRUE(!v[0] && v[1] && v[2]);
  uint8_t secondLen = 0;
  EXPECT_EQ(group->GetMember(1)->GetNameMatchVec(secondLen), nullptr) << "only the first member is marked";

  // Deleting through the interface pointer reaches the group's destructor only because the
  // interface's destructor is virtual; the count of 2 then shows both members went with it.
  IQueryResultObject* asResult = group;
  delete asResult;
  EXPECT_EQ(deleted, 2);
}

// Offsets shared between members appear once: {40, 10} and {25, 10, 40, 5} sort to {10, 40} and
// {5, 10, 25, 40} and merge to {5, 10, 25, 40}. A repeat inside a single member survives, as the
// {2, 2} row shows.
TEST(CRoadGroupObject, ChildListIsTheAscendingUnionOfTheMembers) {
  struct Case {
    std::vector<std::vector<uint32_t>> members;
    std::vector<uint32_t> merged;
  } cases[] = {
      {{{30, 10, 20}}, {10, 20, 30}},
      {{{9, 3}, {7, 3}}, {3, 7, 9}},
      {{{40, 10}, {}, {25, 10, 40, 5}}, {5, 10, 25, 40}},
      {{{}, {}}, {}},
      {{{2, 2}}, {2, 2}},
  };
  for (const Case& c : cases) {
    CRoadGroupObject group;
    // Borrowed pointers, kept to look at the members after the merge; they stay valid because the
    // group lives until the end of the loop body.
    std::vector<CFakeRoadWithChildren*> members;
    for (const auto& children : c.members) {
      members.push_back(new CFakeRoadWithChildren(children));
      ASSERT_TRUE(group.AddMember(members.back()));
    }
    CPoiIdList* list = group.MakeChildList();
    // Members without children still give a list, with zero items; a group without members answers
    // null, as the next test checks.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount()), c.merged);
    EXPECT_EQ(list->GetBytes(), nullptr);
    for (CFakeRoadWithChildren* m : members)
      EXPECT_TRUE(std::is_sorted(m->Children().begin(), m->Children().end())) << "sorted in place";
    delete list;
  }
}

TEST(CRoadGroupObject, ChildListOfEmptyGroupAndOfMembersWithoutOffsets) {
  CRoadGroupObject empty;
  EXPECT_EQ(empty.MakeChildList(), nullptr);

  // A member that counts children but cannot give their offsets adds none.
  CRoadGroupObject group;
  ASSERT_TRUE(group.AddMember(new CFakeRoad(L"路", 440103, 4, nullptr)));
  ASSERT_TRUE(group.AddMember(new CFakeRoadWithChildren({8, 1})));
  CPoiIdList* list = group.MakeChildList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount()),
            (std::vector<uint32_t>{1, 8}));
  delete list;
}

TEST(CRoadGroupObject, RefusedChildListIsNullAndLeaksNothing) {
  CRoadGroupObject group;
  ASSERT_TRUE(group.AddMember(new CFakeRoadWithChildren({30, 10})));
  ASSERT_TRUE(group.AddMember(new CFakeRoadWithChildren({20, 10})));
  const unsigned refused = testing::FailEachAllocation([&](unsigned n) {
    CPoiIdList* list = nullptr;
    const bool hit = testing::WithFailingAllocation(n, [&] { list = group.MakeChildList(); });
    // Null exactly when an allocation was refused: a refusal halfway must not come back as a
    // partly merged list.
    EXPECT_EQ(list == nullptr, hit) << n;
    if (list) {
      // {30, 10} and {20, 10} merge to 10, 20, 30.
      EXPECT_EQ(list->GetCount(), 3u);
    }
    delete list;
    return hit;
  });
  EXPECT_GE(refused, 3u) << "the list and one array per member";
}

}  // namespace
}  // namespace sde

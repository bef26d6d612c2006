/*
 * CCrossAddrObjects_test.cpp — roads by name, crossings and addresses over
 * a hand-made data set of the first layout (table 30 with its road lists
 * and road point records, the address texts of table 28), and the node of
 * the incremental initials search over the index tests' letter pairs.
 *
 * Table 30 (data.x1): city 3201 with districts 320102 (roads at 21) and
 * 320104 (roads at 47).  320102: 中山路 with two crossings at 21 + 40 (北京路
 * and an unnamed one), 长江路 with none; 320104: 中山路 with one unnamed
 * crossing at 47 + 38.
 */
#include "search/results/CCrossAddrObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../index/tests/IndexTablesFixture.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"

namespace {

using namespace index_test;
using sde::CRoadNameObject;
using sde::IQueryResultObject;

/* Offsets of the texts in data.s2. */
const uint32_t kZhongshan = 0, kChangjiang = 7, kBeijing = 14;

std::string RoadFile(uint32_t crossings = 2) {
  Bytes b;
  b.u16(3201).u16(5).u8(2);
  b.u32(320102).u32(21).u32(320104).u32(47);
  b.u16(2).u32(kZhongshan).u32(crossings).u32(40).u32(kChangjiang).u32(0).u32(0);  // at 21
  b.u16(1).u32(kZhongshan).u32(1).u32(38);                                          // at 47
  b.u32(kBeijing).i32(1000).i32(2000).u32(0xFFFFFFFF).i32(1001).i32(2001);          // at 61
  b.u32(0xFFFFFFFF).i32(3000).i32(4000);                                            // at 85
  return b.s;
}

class FirstLayoutRoadsTest : public mapdata_test::MapDataTest {
 protected:
  void Serve(const std::string& roads) {
    const std::map<std::string, std::string> files = FirstLayoutFiles(roads, T22(5, 11, 32, 64, {{100, 0, 0, 0}}));
    for (const auto& f : files) Put(f.first, f.second);
    Open(1);
    delete mng_;
    mng_ = new sde::CQueryDataMng();
    ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
    ASSERT_EQ(mng_->GetDataVersion(), 0);
  }
  void TearDown() override {
    Clear();
    delete mng_;
    mapdata_test::MapDataTest::TearDown();
  }
  void Clear() {
    for (IQueryResultObject* r : out_) delete r;
    out_.clear();
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (IQueryResultObject* r : out_) names.push_back(r->GetName() ? r->GetName() : L"(null)");
    return names;
  }
  sde::CQueryDataMng* mng_ = nullptr;
  sde::vector<IQueryResultObject*> out_;
};

TEST_F(FirstLayoutRoadsTest, RoadsOfACityGroupByName) {
  Serve(RoadFile());
  ASSERT_TRUE(sde::CollectRoadsByName(*mng_, 320100, nullptr, nullptr, out_));
  ASSERT_EQ(out_.size(), 2u);
  auto* zhongshan = static_cast<CRoadNameObject*>(out_[0]);
  auto* changjiang = static_cast<CRoadNameObject*>(out_[1]);
  if (std::wstring(zhongshan->GetName()) != L"中山路") std::swap(zhongshan, changjiang);
  EXPECT_EQ(std::wstring(zhongshan->GetName()), L"中山路");
  ASSERT_EQ(zhongshan->GetEntryCount(), 2u) << "one result for the name in both districts";
  EXPECT_EQ(zhongshan->GetCommonArea(), 320100u);
  EXPECT_EQ(zhongshan->GetEntry(0)->nOffset, 21u + 40u);
  EXPECT_EQ(zhongshan->GetEntry(0)->nArea, 320102u | 2u << 22);
  EXPECT_EQ(zhongshan->GetEntry(1)->nOffset, 47u + 38u);
  EXPECT_EQ(zhongshan->GetEntry(1)->nArea, 320104u | 1u << 22);
  EXPECT_EQ(std::wstring(changjiang->GetName()), L"长江路");
  EXPECT_EQ(changjiang->GetCommonArea(), 320102u);
  Clear();

  const struct {
    uint32_t area;
    const wchar_t* filter;
    bool ok;
    std::vector<std::wstring> names;
  } cases[] = {
      {320104, nullptr, true, {L"中山路"}},        // one district
      {320100, L"长江", true, {L"长江路"}},        // a filter
      {320100, L"黄河", true, {}},
      {450100, nullptr, false, {}},               // no such city
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sde::CollectRoadsByName(*mng_, c.area, c.filter, nullptr, out_), c.ok) << c.area;
    EXPECT_EQ(Names(), c.names) << c.area;
    Clear();
  }
  const uint8_t raised = 1;
  EXPECT_TRUE(sde::CollectRoadsByName(*mng_, 320100, nullptr, &raised, out_));
  EXPECT_TRUE(out_.empty()) << "a stopped run keeps nothing";
}

TEST_F(FirstLayoutRoadsTest, CrossingsAndAddressesNameTheirRoadAndArea) {
  Serve(RoadFile());
  sde::vector<IQueryResultObject*> roads;
  ASSERT_TRUE(sde::CollectRoadsByName(*mng_, 320100, L"中山", nullptr, roads));
  ASSERT_EQ(roads.size(), 1u);
  auto* road = static_cast<CRoadNameObject*>(roads[0]);
  const struct {
    int kind;
    const wchar_t* filter;
    std::vector<std::wstring> names;
  } cases[] = {
      // The unnamed crossing of the first district stays out: that road has
      // a named one; the second district's only crossing is unnamed.
      {sde::EN_OBJ_CROSS, nullptr, {L"中山路*北京路，玄武", L"中山路*路，秦淮"}},
      {sde::EN_OBJ_CROSS, L"北京", {L"中山路*北京路，玄武"}},
      {sde::EN_OBJ_CROSS, L"上海", {}},
      {sde::EN_OBJ_ADDRESS, nullptr, {L"中山路(北京路，玄武)", L"中山路(路，秦淮)"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sde::BuildCrossOrAddrResults(*mng_, *road, c.kind, c.filter, nullptr, out_));
    for (IQueryResultObject* r : out_) EXPECT_EQ(r->GetObjectType(), c.kind);
    EXPECT_EQ(Names(), c.names);
    Clear();
  }
  // The road result goes first: its crossings keep their names.
  ASSERT_TRUE(sde::BuildCrossOrAddrResults(*mng_, *road, sde::EN_OBJ_CROSS, nullptr, nullptr, out_));
  delete road;
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"中山路*北京路，玄武", L"中山路*路，秦淮"}));
  EXPECT_EQ(out_[0]->GetGeoPtXy().x, 1000);
  EXPECT_EQ(out_[0]->GetGeoPtXy().y, 2000);
  EXPECT_EQ(out_[1]->GetSubCityID(), 320104u);

  // Without a road entry the own name alone.
  sde::CAddrObject alone(sde::ST_GEO_PTXY{1, 2}, L"8号", nullptr, mng_);
  EXPECT_EQ(std::wstring(alone.GetName()), L"8号");

  // Named only after the data were cleared: the names stay, the area goes.
  Clear();
  roads.clear();
  ASSERT_TRUE(sde::CollectRoadsByName(*mng_, 320100, L"中山", nullptr, roads));
  ASSERT_EQ(roads.size(), 1u);
  ASSERT_TRUE(sde::BuildCrossOrAddrResults(*mng_, *static_cast<CRoadNameObject*>(roads[0]), sde::EN_OBJ_ADDRESS,
                                           nullptr, nullptr, out_));
  delete roads[0];
  mng_->Clear();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"中山路(北京路)", L"中山路(路)"}));
}

TEST_F(FirstLayoutRoadsTest, RecordCountsBeyondTheTableFail) {
  Serve(RoadFile(1000));
  sde::vector<IQueryResultObject*> roads;
  ASSERT_TRUE(sde::CollectRoadsByName(*mng_, 320102, L"中山", nullptr, roads));
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_FALSE(sde::BuildCrossOrAddrResults(*mng_, *static_cast<CRoadNameObject*>(roads[0]), sde::EN_OBJ_CROSS,
                                            nullptr, nullptr, out_));
  EXPECT_TRUE(out_.empty());
  delete roads[0];
  // A road list whose count runs past the table.
  Bytes cut;
  cut.u16(3201).u16(5).u8(1).u32(320102).u32(13).u16(50).u32(0);
  Serve(cut.s);
  EXPECT_FALSE(sde::CollectRoadsByName(*mng_, 320102, nullptr, nullptr, out_));
  EXPECT_TRUE(out_.empty());
}

class JpIndexObjectTest : public IndexTest {};

TEST_F(JpIndexObjectTest, LettersAndCountFollowTheList) {
  sde::CQueryBlockReader reader(mng_);
  sde::CJpIndexObject node(reader.SearchInitials(L"AB", 0, nullptr, nullptr, false));
  EXPECT_EQ(std::wstring(node.GetName()), L"CD");
  EXPECT_EQ(node.GetObjId_Or_PoiICon(), 2);
  EXPECT_EQ(node.GetObjectType(), sde::EN_OBJ_JPINDEX);
  ASSERT_TRUE(node.AppendLetter(reader, L'C'));
  EXPECT_EQ(std::wstring(node.GetName()), L"");
  EXPECT_EQ(node.GetObjId_Or_PoiICon(), 1);
  EXPECT_FALSE(node.AppendLetter(reader, L'?'));
  EXPECT_EQ(node.GetObjId_Or_PoiICon(), 1) << "a failed step changes nothing";
  ASSERT_TRUE(node.RemoveLetter(reader));
  EXPECT_EQ(std::wstring(node.GetName()), L"CD");
  EXPECT_EQ(node.GetObjId_Or_PoiICon(), 2);
  EXPECT_FALSE(node.RemoveLetter(reader)) << "two letters are the shortest key";

  sde::CJpIndexObject fixed(L"XY", 7);
  EXPECT_EQ(std::wstring(fixed.GetName()), L"XY");
  EXPECT_EQ(fixed.GetObjId_Or_PoiICon(), 7);
  EXPECT_FALSE(fixed.AppendLetter(reader, L'A')) << "no list";
}

}  // namespace

/*
 * CQueryResultObject_test.cpp — the result interface's base answers, the
 * shared name-match vector, and the area and class results through the
 * interface (kind, name, position, identifier, area, child count, vector).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "sde/IQueryResultObject.h"
#include "search/results/CAreaObjects.h"
#include "search/results/CNameMatchVec.h"

namespace sde {
namespace {

// A copied result would hold the same buffers as its source, and both destructors would release
// them.
static_assert(!std::is_copy_constructible<IQueryResultObject>::value, "results own buffers");
static_assert(!std::is_copy_assignable<CCityObject>::value, "results own buffers");

// Overrides only the two pure operations, so every other answer is the base's.
class CMinimalResult : public IQueryResultObject {
 public:
  const wchar_t* GetName() override { return L"x"; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_POI; }
};

TEST(IQueryResultObject, BaseAnswers) {
  CMinimalResult r;
  IQueryResultObject& i = r;
  EXPECT_EQ(i.GetGeoPtXy().x, 0);
  EXPECT_EQ(i.GetGeoPtXy().y, 0);
  EXPECT_EQ(i.GetObjId_Or_PoiICon(), -1);
  // Starting from 99 shows that the base writes the length itself and does not leave the caller's
  // value in place.
  uint8_t len = 99;
  EXPECT_EQ(i.GetNameMatchVec(len), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(i.GetSubCityID(), 0u);
  // The value is 0x7FFF shifted left by 17 with the low bits zero, unlike the invalid id
  // 0xFFFFFFFF, so IsValid alone does not tell a caller that a road is present.
  EXPECT_EQ(i.GetSegmentID().nValue, 0xFFFE0000u);
  EXPECT_TRUE(i.GetSegmentID().IsValid()) << "the no-road segment is not the invalid id";
  EXPECT_EQ(i.GetChildPoiNum(), 0);
  EXPECT_EQ(i.GetAddress(), nullptr);
  EXPECT_EQ(i.GetFullPhone(), nullptr);
  EXPECT_FALSE(i.SetNameMatchVec(0, 1, 0));
  EXPECT_FALSE(i.SetNameMatchVecByWords(L"x"));
  EXPECT_FALSE(i.SetNameMatchVecByJianPin("X"));
}

TEST(CNameMatchVec, AllocatesOnFirstMarkAndOnlyAddsMarks) {
  CNameMatchVec v;
  EXPECT_EQ(v.Get(), nullptr);
  // The arguments are name length, first position and count. The length sizes the vector on the
  // first call, so later calls for the same name must pass the same one.
  ASSERT_TRUE(v.Mark(5, 1, 2));
  const bool after1[5] = {false, true, true, false, false};
  EXPECT_EQ(std::memcmp(v.Get(), after1, 5), 0);
  ASSERT_TRUE(v.Mark(5, 4, 1));
  const bool after2[5] = {false, true, true, false, true};
  EXPECT_EQ(std::memcmp(v.Get(), after2, 5), 0);
  EXPECT_TRUE(v.Mark(5, 0, 0)) << "an empty mark changes nothing";
  EXPECT_EQ(std::memcmp(v.Get(), after2, 5), 0);
}

TEST(CNameMatchVec, StopsAtFirstPositionOutsideTheName) {
  struct Case {
    int32_t start, count;
    bool want[4];
  } cases[] = {
      {2, 5, {false, false, true, true}},    // runs past the end: marks before it stay
      {4, 1, {false, false, false, false}},  // starts at the end
      {-1, 2, {false, false, false, false}}, // negative start
  };
  // Positions are handled in order and the first bad one ends the call. Start 2 with count 5 marks
  // 2 and 3 and stops at 4; start -1 stops at once, so position 0 stays clear although the range
  // covers it. The vector exists even when nothing was marked.
  for (const Case& c : cases) {
    CNameMatchVec v;
    EXPECT_FALSE(v.Mark(4, c.start, c.count)) << c.start << "+" << c.count;
    ASSERT_NE(v.Get(), nullptr);
    EXPECT_EQ(std::memcmp(v.Get(), c.want, 4), 0) << c.start << "+" << c.count;
  }
  CNameMatchVec empty;
  // A name of length 0 fails before anything is allocated, unlike a bad position in a real name.
  EXPECT_FALSE(empty.Mark(0, 0, 1)) << "nothing to match against";
  EXPECT_EQ(empty.Get(), nullptr);
}

TEST(CNameMatchVec, LengthIsCappedToOneByte) {
  EXPECT_EQ(NameMatchLength(nullptr), 0);
  EXPECT_EQ(NameMatchLength(L""), 0);
  EXPECT_EQ(NameMatchLength(L"北京市"), 3);
  // The length has to fit the uint8_t of GetNameMatchVec. It is capped, not cut to its low byte,
  // which would turn 300 into 44.
  EXPECT_EQ(NameMatchLength(std::wstring(300, L'a').c_str()), 255);
}

TEST(AreaAndClassResults, KindsAtAGlance) {
  const uint8_t layers[] = {11, 12, 13};
  struct Row {
    IQueryResultObject* obj;
    EN_SearchObject type;
    const wchar_t* name;
    int32_t id;
    int32_t x, y;
    uint8_t vecLen;  // before any mark
  } rows[] = {
      {new CProvinceObject(320000, L"江苏省"), EN_OBJ_PROVINCE, L"江苏省", 320000, 0, 0, 0},
      {new CSubClassObject(200, L"加油站"), EN_OBJ_SUBCLASS, L"加油站", 200, 0, 0, 0},
      {new CBigClassObject(static_cast<int8_t>(200), L"交通", layers, layers + 3), EN_OBJ_BIGCLASS,
       L"交通", -56, 0, 0, 0},
      {new CCityObject(320100, L"南京市"), EN_OBJ_CITY, L"南京市", 320100, 0, 0, 3},
      {new CTownObject(320106, ST_GEO_PTXY{11876000, 3206000}, L"鼓楼区"), EN_OBJ_TOWN, L"鼓楼区",
       320106, 11876000, 3206000, 3},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.obj, nullptr);
    SCOPED_TRACE(r.type);
    EXPECT_EQ(r.obj->GetObjectType(), r.type);
    ASSERT_NE(r.obj->GetName(), nullptr);
    EXPECT_STREQ(r.obj->GetName(), r.name);
    EXPECT_EQ(r.obj->GetObjId_Or_PoiICon(), r.id);
    EXPECT_EQ(r.obj->GetGeoPtXy().x, r.x);
    EXPECT_EQ(r.obj->GetGeoPtXy().y, r.y);
    EXPECT_EQ(r.obj->GetSubCityID(), 0u);
    EXPECT_EQ(r.obj->GetChildPoiNum(), 0);
    uint8_t len = 99;
    EXPECT_EQ(r.obj->GetNameMatchVec(len), nullptr);
    EXPECT_EQ(len, r.vecLen);
    // Marking by position works just for the kinds that report a length. By words or initials it
    // fails for all five, which keep the base answers there.
    EXPECT_EQ(r.obj->SetNameMatchVec(0, 1, 0), r.vecLen != 0);
    EXPECT_FALSE(r.obj->SetNameMatchVecByWords(r.name));
    EXPECT_FALSE(r.obj->SetNameMatchVecByJianPin("A"));
    delete r.obj;
  }
}

TEST(AreaAndClassResults, BigClassCopiesItsLayers) {
  uint8_t layers[] = {11, 12, 13};
  CBigClassObject big(3, L"餐饮", layers, layers + 3);
  // Changing the source array after construction shows that the object holds its own copy of the
  // layers.
  layers[0] = 99;
  ASSERT_EQ(big.GetLayers().size(), 3u);
  EXPECT_EQ(big.GetLayers()[0], 11);
  EXPECT_EQ(big.GetLayers()[2], 13);
  CBigClassObject bare(-1, L"其他");
  EXPECT_TRUE(bare.GetLayers().empty());
  EXPECT_EQ(bare.GetObjId_Or_PoiICon(), -1);
}

TEST(AreaAndClassResults, CityKeepsItsOwnNameAndMarks) {
  wchar_t name[] = L"苏州市";
  CCityObject city(320500, name);
  name[0] = L'X';
  EXPECT_STREQ(city.GetName(), L"苏州市");
  EXPECT_TRUE(city.SetNameMatchVec(0, 2, 7));
  // The call marks position 2 before it fails at 3. Together with 0 and 1 from the call above,
  // this is why all three marks are expected below.
  EXPECT_FALSE(city.SetNameMatchVec(2, 2, 0)) << "position 3 is past the name";
  uint8_t len = 0;
  const bool* v = city.GetNameMatchVec(len);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(len, 3);
  EXPECT_TRUE(v[0] && v[1] && v[2]);

  // A null name is kept as null, not as an empty text, and leaves nothing to mark.
  CCityObject nameless(320500, nullptr);
  EXPECT_EQ(nameless.GetName(), nullptr);
  EXPECT_FALSE(nameless.SetNameMatchVec(0, 1, 0));
}

}  // namespace
}  // namespace sde

/*
 * CRutObject_test.cpp — road objects: construction, setters, deep and
 * independent copies (Clone, CopyDataToObj), and the name read through the
 * road-name loader of a hand-made data set, tried again after a failed
 * read and dropped when the offset changes.
 */
#include "sde/CRutObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mapdata/tests/MapDataFixture.h"
#include "platform/Cp936.h"
#include "sde/CGIS_UserMap.h"

namespace sde {
namespace {

// Checks that a road object owns its data and where GetAnnotation takes its text from. The plain
// tests set fields and compare copies by content and by pointer. The fixture tests write a small
// road-name file, open it as the data set and ask for names by offset; there the order of Open,
// SetNameOffset and GetAnnotation decides the result. Id turns the raw numbers used by the tests
// into ids.
_tagOUID Id(uint32_t value) {
  _tagOUID id;
  id.nValue = value;
  return id;
}

TEST(CRutObject, ConstructionAndSetters) {
  CRutObject road(Id(0x00060005));
  // The value 0x00060005 has 5 in its low 16 bits; the 3 expected next equals the value shifted
  // right by 17, not its upper half, which is 6.
  EXPECT_EQ(road.GetBreadthID(), 5u);
  EXPECT_EQ(road.GetRutID(), 3u);
  EXPECT_EQ(road.GetPtNum(), 0);
  EXPECT_EQ(road.GetPtList(), nullptr);
  EXPECT_EQ(road.GetNameOffset(), -1);
  EXPECT_EQ(road.GetRoadText(), nullptr);
  EXPECT_EQ(road.GetDis(), 0.0);
  EXPECT_EQ(road.GetOrientation(), -1);
  EXPECT_EQ(road.GetAnnotation(), nullptr) << "no offset, no text";

  road.SetRoadAttr(0x80000001u);
  EXPECT_TRUE(road.RoadAttrIs(0));
  EXPECT_TRUE(road.RoadAttrIs(31));
  EXPECT_FALSE(road.RoadAttrIs(1));
  // The attribute word has bits 0 to 31, so larger indexes must answer false; C++ leaves a 32-bit
  // shift by 32 or more undefined.
  EXPECT_FALSE(road.RoadAttrIs(32));
  EXPECT_FALSE(road.RoadAttrIs(200));

  const ST_GEO_PTXY pts[] = {{1, 2}, {3, 4}, {5, 6}};
  EXPECT_TRUE(road.SetPtList(pts, 3));
  EXPECT_EQ(road.GetPtNum(), 3);
  EXPECT_NE(road.GetPtList(), pts) << "a copy";
  EXPECT_EQ(road.GetPtList()[2].y, 6);
  EXPECT_TRUE(road.SetPtList(pts, 1));
  EXPECT_EQ(road.GetPtNum(), 1);

  EXPECT_TRUE(road.SetRoadText("F28"));
  EXPECT_STREQ(road.GetAnnotation(), "F28") << "no name offset: the road text";
  EXPECT_TRUE(road.SetRoadText(nullptr));
  EXPECT_EQ(road.GetRoadText(), nullptr);
}

TEST(CRutObject, CopiesAreIndependent) {
  CRutObject* road = new CRutObject(Id(0x00060005));
  const ST_GEO_PTXY pts[] = {{10, 20}, {30, 40}};
  road->SetPtList(pts, 2);
  road->SetRoadText("Landstrasse");
  road->SetNameOffset(24);
  road->SetDis(12.5);
  road->SetRoadAttr(0x14);
  road->SetOrientation(2);

  CRutObject* clone = road->Clone();
  ASSERT_NE(clone, nullptr);
  // The target starts with another id and a text of its own, so the copy has to replace the text
  // yet leave the id alone.
  CRutObject target(Id(0x00020001));
  target.SetRoadText("old");
  ASSERT_TRUE(road->CopyDataToObj(&target));
  EXPECT_FALSE(road->CopyDataToObj(nullptr));

  for (CRutObject* copy : {clone, &target}) {
    // Different pointers with equal contents show a deep copy; a shared buffer would be left
    // dangling once the original is deleted below.
    EXPECT_NE(copy->GetPtList(), road->GetPtList());
    EXPECT_NE(copy->GetRoadText(), road->GetRoadText());
    EXPECT_EQ(copy->GetPtNum(), 2);
    EXPECT_EQ(copy->GetPtList()[1].x, 30);
    EXPECT_STREQ(copy->GetRoadText(), "Landstrasse");
    EXPECT_EQ(copy->GetNameOffset(), 24);
    EXPECT_EQ(copy->GetDis(), 12.5);
    EXPECT_EQ(copy->GetRoadAttr(), 0x14u);
    EXPECT_EQ(copy->GetOrientation(), 2);
  }
  EXPECT_EQ(clone->GetRutIDValue().nValue, 0x00060005u);
  EXPECT_EQ(target.GetRutIDValue().nValue, 0x00020001u) << "the id is not copied";

  // The original goes; the copies keep their own data (ASan watches).
  CRutObject::DeleteRutObj(road);
  CRutObject::DeleteRutObj(nullptr);
  EXPECT_STREQ(clone->GetRoadText(), "Landstrasse");
  EXPECT_EQ(target.GetPtList()[0].y, 20);
  clone->SetRoadText("changed");
  EXPECT_STREQ(target.GetRoadText(), "Landstrasse");
  CRutObject::DeleteRutObj(clone);
}

/* data.r1: 0 "Landstrasse", 23 empty, 24 "Äulestrasse" (a character
 * that code page 936 has), 47 "中文" */
std::string RoadNames() {
  using mapdata_test::NameEntry;
  // Offsets count bytes: a name of 11 UTF-16 units takes 23 and the empty entry takes 1, which
  // gives 0, 23, 24 and 47. Changing a name's length moves the entries after it, and the tests use
  // these offsets as fixed numbers.
  return NameEntry(u"Landstrasse") + NameEntry(u"") + NameEntry(u"\u00e9ulestrasse") + NameEntry(u"\u4e2d\u6587");
}

class CRutObjectNames : public mapdata_test::MapDataTest {
 public:
  void SetUp() override {
    MapDataTest::SetUp();
    Put("dg.ini", "[map_data_path]\r\n");
  }
};

TEST_F(CRutObjectNames, NamesComeFromTheRoadNameFileByOffset) {
  Put("data.r1", RoadNames());
  Open(1);
  struct {
    const char* legend;
    int offset;
    const char* text;
    std::string expected;  // code page 936, or "<null>"
  } cases[] = {
      {"first entry", 0, nullptr, "Landstrasse"},
      {"a later entry", 24, nullptr, platform::WideToCp936(L"\u00e9ulestrasse")},
      {"Chinese", 47, nullptr, platform::WideToCp936(L"\u4e2d\u6587")},
      {"an empty entry: no name", 23, "F28", "<null>"},
      {"beyond the file", 4096, nullptr, "<null>"},
      {"no offset: the road text", -1, "F28", "F28"},
  };
  for (const auto& c : cases) {
    CRutObject road(Id(1));
    // The road text is no substitute for a name missing at a set offset: offset 23 has "F28"
    // beside it and still yields null, while -1 yields "F28".
    road.SetRoadText(c.text);
    road.SetNameOffset(c.offset);
    const char* name = road.GetAnnotation();
    EXPECT_EQ(name ? std::string(name) : "<null>", c.expected) << c.legend;
    EXPECT_EQ(road.GetAnnotation(), name) << c.legend << ": read once, kept";
  }
  // A new offset drops the name read before.
  CRutObject road(Id(1));
  road.SetNameOffset(0);
  EXPECT_STREQ(road.GetAnnotation(), "Landstrasse");
  road.SetNameOffset(47);
  EXPECT_EQ(std::string(road.GetAnnotation()), platform::WideToCp936(L"\u4e2d\u6587"));
  // The clone reads its own.
  CRutObject* clone = road.Clone();
  EXPECT_EQ(std::string(clone->GetAnnotation()), platform::WideToCp936(L"\u4e2d\u6587"));
  EXPECT_NE(clone->GetAnnotation(), road.GetAnnotation());
  CRutObject::DeleteRutObj(clone);
}

TEST_F(CRutObjectNames, AFailedReadIsTriedAgain) {
  Put("data.r1", RoadNames());
  CRutObject road(Id(1));
  road.SetRoadText("F28");
  road.SetNameOffset(0);
  // With offset 0 set, "F28" does not stand in for the name. The null must not be kept as the
  // answer, or the call after Open would return it again.
  EXPECT_EQ(road.GetAnnotation(), nullptr) << "no data set open yet";
  Open(1);
  EXPECT_STREQ(road.GetAnnotation(), "Landstrasse");
}

TEST_F(CRutObjectNames, TheMapDataToolHoldsTheUserMap) {
  Open(1);
  CGIS_UserMap* map = Mng()->GetUserMap();
  ASSERT_NE(map, nullptr);
  void* feature = map->CreateFeature(3, EN_USERMAP_ROUTE);
  EXPECT_NE(feature, nullptr);
  // The feature is a void pointer, which C++ cannot delete directly, so it goes back to the map
  // that created it.
  map->DeleteFeature(feature);
}

}  // namespace
}  // namespace sde

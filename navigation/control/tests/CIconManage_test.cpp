// Icon groups: the table's places and conversions, and the registration of
// the folders once the engine's icon loader exists.
#include "CIconManage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "control/tests/ControlTestSupport.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

using controltest::ControlTest;

// The tables answer without an engine. A group outside 0 to 7, or an index outside its group,
// gives -1 for both ids.
TEST_F(ControlTest, IconTableEdgeCases) {
  CIconManage* icons = CIconManage::Instance();  // before the engine: tables only
  EXPECT_FALSE(icons->IsRegistered());
  // A map id holds 127 minus the group in its high word and the index plus 1 in its low word:
  // group 7, index 3 gives 120 and 4.
  struct {
    const char* legend;
    int group, index, resource, mapId;
  } places[] = {
      {"group 7, index 3", 7, 3, 529, (120 << 16) | 4},
      {"group 8 is outside", 8, 0, -1, -1},
      {"group 6 has 12 icons", 6, 12, -1, -1},
      {"negative index", 1, -1, -1, -1},
      {"group 3, index 0", 3, 0, 433, (124 << 16) | 1},
      {"third of group 1", 1, 2, 347, (126 << 16) | 3},
  };
  for (const auto& p : places) {
    EXPECT_EQ(p.resource, icons->GetResIconIDByIndex(p.group, p.index)) << p.legend;
    EXPECT_EQ(p.mapId, icons->GetMapIconIDByIndex(p.group, p.index)) << p.legend;
  }
  int group = -1, index = -1;
  EXPECT_EQ(1, icons->GetIndexByResouseID(414, group, index));
  EXPECT_EQ(2, group);
  EXPECT_EQ(5, index);
  // 511 has no place in the table, so the lookup returns 0 and leaves the output at the -7 set
  // here.
  group = index = -7;
  EXPECT_EQ(0, icons->GetIndexByResouseID(511, group, index));
  EXPECT_EQ(-7, group);
  // For the same unknown id this conversion does not fail; it falls back to the map id of group 0,
  // index 0.
  EXPECT_EQ((127 << 16) | 1, icons->ResourceIDToMapID(511));
  EXPECT_EQ(8, icons->GetGroupCnt());
  EXPECT_EQ(0, icons->GetIconCnt(8));
}

TEST_F(ControlTest, EveryResourceIdMapsToAMapIdAndBack) {
  CIconManage* icons = CIconManage::Instance();
  const int counts[] = {18, 24, 24, 24, 24, 18, 12, 18};
  // The sets drop duplicates, so they reach the number of places only if no id occurs twice: 18 +
  // 4 * 24 + 18 + 12 + 18 = 162.
  std::set<int> resources, mapIds;
  for (int g = 0; g < icons->GetGroupCnt(); ++g) {
    // The count is asserted first because it bounds the inner loop.
    ASSERT_EQ(counts[g], icons->GetIconCnt(g)) << g;
    for (int i = 0; i < icons->GetIconCnt(g); ++i) {
      const int res = icons->GetResIconIDByIndex(g, i);
      const int map = icons->ResourceIDToMapID(res);
      EXPECT_EQ(icons->GetMapIconIDByIndex(g, i), map);
      EXPECT_EQ(127 - g, map >> 16);
      EXPECT_EQ(i + 1, map & 0xFFFF);
      int group = -1, index = -1;
      ASSERT_EQ(1, icons->GetIndexByResouseID(res, group, index));
      EXPECT_EQ(g, group);
      EXPECT_EQ(i, index);
      resources.insert(res);
      mapIds.insert(map);
    }
  }
  EXPECT_EQ(162u, resources.size()) << "no resource id is in two places";
  EXPECT_EQ(162u, mapIds.size());
}

// A 1 × 1 24-bit BMP.
std::string OnePixelBmp() {
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                               1,   0,   24, 0, 0, 0, 0, 0, 4, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,   0,   0,  0, 255, 0};
  // The length is passed because the data contains zero bytes; without it the string would end at
  // the first one.
  return std::string(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

TEST_F(ControlTest, FoldersRegisterOnceTheEngineHasItsIconLoader) {
  // The file's number matches the low word of a map id: group 1, index 2 has (126 << 16) | 3 and
  // finds this picture, while index 3 asks for number 4, which has no file, and gets null.
  device_.Put("APP/icon/Symbol/3.bmp", OnePixelBmp());
  CIconManage* icons = CIconManage::Instance();
  EXPECT_FALSE(icons->IsRegistered());
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  ASSERT_EQ(1, control->InitSDE("\\APP\\cfg2", error));
  auto* mng = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
  ASSERT_NE(nullptr, mng);
  EXPECT_TRUE(CIconManage::Instance()->IsRegistered());
  auto* loader = static_cast<sde::CGIS_LoadForMapIcon*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  ASSERT_NE(nullptr, loader);
  EXPECT_NE(nullptr, loader->GetMapIcon(icons->GetMapIconIDByIndex(1, 2)));
  EXPECT_EQ(nullptr, loader->GetMapIcon(icons->GetMapIconIDByIndex(1, 3)));
  // The icon groups are released first, while the engine and its loader still exist.
  CIconManage::ReleaseInstance();
  control->UninitSDE();
}

}  // namespace

// The navigation interface: the value record's layout, a new navigator's
// values and defaults, and the reset of the values on every handled fix.
#include "INavigation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CLineNavi.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::FixAt;
using navitest::MapPt;
using navitest::NaviTest;

// Bytes of a record: the value first, the 32-bit flag after it.
template <typename T>
std::vector<unsigned char> Bytes(const CValidVal<T>& v) {
  std::vector<unsigned char> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

TEST(CValidValTest, ValueThenFlag) {
  CValidVal<float> f;
  EXPECT_FALSE(f.IsValid());
  f.Set(1.5f);
  const std::vector<unsigned char> fb = Bytes(f);
  float value = 0;
  uint32_t flag = 0;
  std::memcpy(&value, fb.data(), 4);
  std::memcpy(&flag, fb.data() + 4, 4);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(flag, 1u);

  CValidVal<double> d;
  d.Set(-2.25);
  const std::vector<unsigned char> db = Bytes(d);
  double dv = 0;
  std::memcpy(&dv, db.data(), 8);
  std::memcpy(&flag, db.data() + 8, 4);
  EXPECT_EQ(dv, -2.25);
  EXPECT_EQ(flag, 1u);
  d.Invalidate();
  EXPECT_FALSE(d.IsValid());
  EXPECT_EQ(d.GetValue(), -2.25) << "invalidating keeps the value";
}

// Every value record of a navigator, by name.
std::vector<std::pair<const char*, bool>> Validity(const INavigation& n) {
  return {{"Dis", n.GetDis().IsValid() != 0},           {"NonceDis", n.GetNonceDis().IsValid() != 0},
          {"StartDis", n.GetStartDis().IsValid() != 0}, {"XTK", n.GetXTK().IsValid() != 0},
          {"VMG", n.GetVMG().IsValid() != 0},           {"ETE", n.GetETE().IsValid() != 0},
          {"NonceETE", n.GetNonceETE().IsValid() != 0}, {"Turn", n.GetTurn().IsValid() != 0},
          {"BRG", n.GetBRG().IsValid() != 0},           {"CTS", n.GetCTS().IsValid() != 0},
          {"Course", n.GetCourse().IsValid() != 0},     {"tip", n.GetNaviData().TipDis.IsValid() != 0}};
}

void ExpectAllInvalid(const INavigation& n, const char* when) {
  for (const auto& record : Validity(n)) EXPECT_FALSE(record.second) << record.first << " " << when;
  EXPECT_EQ(n.GetTurnMark(), -1) << when;
  EXPECT_EQ(n.GetLong(), 0.0) << when;
  EXPECT_EQ(n.GetSpeed(), 0.0) << when;
  EXPECT_EQ(n.GetNaviData().Time, 0) << when;
}

TEST_F(NaviTest, NewNavigatorIsIdleWithInvalidValuesAndNullDefaults) {
  CLineNavi navi;
  EXPECT_EQ(navi.GetNaviState(), NAVI_STATE_IDLE);
  EXPECT_EQ(navi.GetType(), NAVI_TYPE_LINE);
  ExpectAllInvalid(navi, "new");
  EXPECT_EQ(navi.GetCalcTimeSpot(), 0);
  EXPECT_EQ(navi.GetTipDis(), 0.0f);
  std::vector<std::wstring> names;
  EXPECT_EQ(navi.GetOtherMatchRut(names, 5), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(navi.ChangeRutByMatch(0), 0);
  EXPECT_EQ(navi.GetCurName(), nullptr);
  EXPECT_EQ(navi.GetTipStr(), nullptr);
  EXPECT_EQ(navi.GetCurDesName(), nullptr);
  EXPECT_EQ(navi.GetNaviTo(), -2);
  EXPECT_EQ(navi.isStart(), 0);
  navi.SetDestType(NAVI_DEST_LINE);
  EXPECT_EQ(navi.GetDestType(), NAVI_DEST_LINE);
}

// A fix that computes values, then one without a position: the second
// leaves nothing of the first, and the state keeps its value.
TEST_F(NaviTest, EveryHandledFixStartsFromReset) {
  CLineNavi navi;
  navi.SetNaviDest(MapPt({0, 0}), MapPt({0, 1000}), L"hut");
  navi.Start();
  navi.HandleData(FixAt({0, 100}, 1.0, 0.0));
  EXPECT_TRUE(navi.GetDis().IsValid());
  EXPECT_TRUE(navi.GetETE().IsValid());
  EXPECT_NE(navi.GetNaviData().Time, 0);
  EXPECT_EQ(navi.GetNaviState(), NAVI_STATE_NORMAL);
  navi.HandleData(FixAt({0, 200}, 1.0, 0.0, 1));
  ExpectAllInvalid(navi, "after a fix without a position");
  EXPECT_EQ(navi.GetNaviState(), NAVI_STATE_NORMAL);
}

}  // namespace

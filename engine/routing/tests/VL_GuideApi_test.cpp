/*
 * VL_GuideApi_test.cpp — the guidance interface over the engine's matching
 * and guidance tools, on paths built here: the snapshot zeroed by an
 * installation and left alone by a refresh that fails, its fields taken
 * from the guidance tool (angles in whole degrees), the turn icons, the tip
 * texts (arrival sides cut, long texts bounded), the end of the route and
 * the motorway copy.  The matcher's route position is set directly; its
 * match state stays "none", so the tool keeps the position of the previous
 * path index.
 */
#include "sde/VL_GuideApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuidePathFixture.h"
#include "routing/CRoadMatcher.h"
#include "sde/CMiniLocation.h"
#include "sde/CNavGuide.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

using namespace sde;
using guidetest::Entry;
using guidetest::P;
using guidetest::Pt;

constexpr int kX = 950000, kY = 4710000;

bool AllZero(const ST_Guide_Info& s) {
  ST_Guide_Info zero;
  std::memset(&zero, 0, sizeof(zero));
  return std::memcmp(&s, &zero, sizeof(zero)) == 0;
}

class GuideApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSDEControler* control = CSDEControler::GetSDEControl();
    loc_ = static_cast<CMiniLocation*>(control->GetSysTool(EN_TOOL_LOCATION));
    guide_ = static_cast<CNavGuide*>(control->GetSysTool(EN_TOOL_GUIDE));
    ASSERT_NE(loc_, nullptr);
    ASSERT_NE(guide_, nullptr);
  }
  void TearDown() override {
    VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
    route_.reset();
    CSDEControler::GetSDEControl()->UninitSDE();
  }
  void Install(const std::vector<Pt>& pts, const std::vector<Entry>& entries) {
    VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
    pts_ = pts;
    route_.reset(new CGIS_NetworkRoute);
    guidetest::FillPath(*route_, pts, entries);
    VL_Guide_RouteInfo(route_.get(), MATCHROAD_ROUTE);
  }
  /* A fix matched at path index `index`. */
  int At(int index) {
    loc_->GetMatcher()->m_nRoutePos = index;
    return VL_Guide_CalGuideInfo({pts_[index].x, pts_[index].y});
  }

  CMiniLocation* loc_ = nullptr;
  CNavGuide* guide_ = nullptr;
  std::unique_ptr<CGIS_NetworkRoute> route_;
  std::vector<Pt> pts_;
};

TEST_F(GuideApiTest, InstallationZeroesAndFailedRefreshKeepsTheSnapshot) {
  ST_Guide_Info* s = VL_Guide_GetGuideInfo();
  ASSERT_NE(s, nullptr);
  Install({P('b', kX, kY), P('s', kX + 500, kY), P('n', kX + 1000, kY), P('e', kX + 2000, kY)},
          {{2}, {3, -1, 5, L"前方%s后到达", L"%s终点，位于右侧", L"到达"}});
  EXPECT_EQ(loc_->GetPathPtPos(), -1) << "route progress cleared";
  EXPECT_TRUE(AllZero(*s));
  ASSERT_EQ(At(0), 1);
  ASSERT_EQ(At(1), 1);
  EXPECT_FALSE(AllZero(*s));
  const ST_Guide_Info before = *s;
  // A fix the matcher did not place on the route: nothing changes.
  loc_->GetMatcher()->m_nRoutePos = -1;
  EXPECT_EQ(VL_Guide_CalGuideInfo({kX, kY}), 0);
  EXPECT_EQ(std::memcmp(&before, s, sizeof(before)), 0);

  VL_Guide_RouteInfo(route_.get(), MATCHROAD_ROUTE);
  EXPECT_TRUE(AllZero(*s));
  EXPECT_EQ(VL_Guide_GetGuideInfo(), s) << "the address never changes";

  // Without a route the refresh is not made at all.
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
  EXPECT_EQ(guide_->GetRouteInfo(), nullptr);
  loc_->GetMatcher()->m_nRoutePos = 1;
  EXPECT_EQ(VL_Guide_CalGuideInfo({kX + 500, kY}), 0);
  EXPECT_TRUE(AllZero(*s));
}

TEST_F(GuideApiTest, FieldsComeFromTheGuidanceTool) {
  // A road north, a left turn at the node, then east to the destination.
  Pt node = P('n', kX, kY + 2000);
  node.name = L"甲路";
  Install({P('b', kX, kY), P('s', kX + 10, kY + 1000), node, P('s', kX + 1000, kY + 2100), P('e', kX + 2000, kY + 2100)},
          {{2, -1, 1, L"前方%s后左转", L"%s后左转进入甲路", L"请左转", 0, 0, 0, 15, 2},
           {4, -1, 5, L"前方%s后到达", L"%s终点，位于左侧", L"到达"}});
  ST_Guide_Info* s = VL_Guide_GetGuideInfo();
  const double kPi = 3.14159265358979323846;
  for (int index = 0; index <= 3; ++index) {
    SCOPED_TRACE(index);
    // The tool's position: the previous fix's path point.
    const Pt& was = pts_[index == 0 ? 0 : index - 1];
    ASSERT_EQ(At(index), 1);
    EXPECT_STREQ(s->pFarVoice, guide_->GetFarVoice());
    EXPECT_STREQ(s->pMidVoice, guide_->GetMidVoice());
    EXPECT_STREQ(s->pNearVoice, guide_->GetNearVoice());
    EXPECT_STREQ(s->pCurRName, guide_->GetCurRName());
    EXPECT_STREQ(s->pNextRName, guide_->GetNextRName());
    EXPECT_EQ(s->fNextBrakeDis, guide_->GetNextBrakeDis());
    EXPECT_EQ(s->fDestDis, guide_->GetDestDis());
    EXPECT_EQ(s->fDisToNextNode, guide_->GetDisToNextNode());
    int cur, guideNode;
    guide_->GetVoicePosition(cur, guideNode);
    EXPECT_EQ(s->nCurPathIdx, index);
    EXPECT_EQ(s->nGuideNodeIdx, guideNode);
    EXPECT_EQ(s->nTurnPos, guide_->GetTLPosition());
    EXPECT_EQ(s->byRoadLevel, guide_->GetCurrentRoadLevel());
    EXPECT_EQ(s->bInMobile, guide_->IsInMobile());
    const Pt& g = pts_[guideNode];
    const Pt& end = pts_.back();
    const auto degrees = [&](const Pt& to) {
      return static_cast<int>(std::trunc(CalcAngle(to.x, to.y, was.x, was.y) * 180.0 / kPi));
    };
    if (!(was.x == g.x && was.y == g.y)) {
      EXPECT_NEAR(s->nNextBrakeAng, degrees(g), 1);
    }
    EXPECT_NEAR(s->nDestAng, degrees(end), 1);
    if (index == 0) {
      EXPECT_EQ(s->nNextBrakeAng, 90) << "the guide node due north";
    }
    if (index < 2) {
      EXPECT_EQ(s->nTurnIcon, 3) << "kind 1, direction 2";
      EXPECT_STREQ(s->pTipText, L"后左转进入甲路");
    } else {
      EXPECT_EQ(s->nTurnIcon, 12) << "the arrival ends the list";
      EXPECT_STREQ(s->pTipText, L"终点");
    }
  }
  EXPECT_EQ(s->nVoiceKind, EN_GUIDEVOICE_NONE) << "the start prompt is said once";
}

TEST_F(GuideApiTest, FixOnTheLastPointKeepsGuiding) {
  Install({P('b', kX, kY), P('s', kX + 500, kY), P('e', kX + 1000, kY)}, {{2, -1, 5}});
  ASSERT_EQ(At(1), 1);
  ASSERT_EQ(At(2), 0) << "the tool still stood at the previous point: the end is reached";
  ASSERT_EQ(At(2), 1) << "at the last point";
  const ST_Guide_Info* s = VL_Guide_GetGuideInfo();
  EXPECT_EQ(s->fNextBrakeDis, 0);
  EXPECT_EQ(s->fDestDis, 0);
  EXPECT_STREQ(s->pCurRName, L"");
  EXPECT_STREQ(s->pNextRName, L"");
}

// A route's U-turn: "now" where the vehicle is (within 30 m), else at its
// distance as the guidance says distances, in the language and unit set.
TEST(GuideUTurnText, NowOrAtItsDistance) {
  struct {
    EN_VL_Language language;
    EN_VL_DisUnit unit;
    int metres;
    const wchar_t* text;
  } cases[] = {
      {EN_VL_LANG_CHINESE, EN_VL_DISUNIT_METRIC, 0, L"请立即掉头"},
      {EN_VL_LANG_CHINESE, EN_VL_DISUNIT_METRIC, 29, L"请立即掉头"},
      {EN_VL_LANG_CHINESE, EN_VL_DISUNIT_METRIC, 30, L"30米后掉头"},
      {EN_VL_LANG_CHINESE, EN_VL_DISUNIT_METRIC, 1400, L"1.4公里后掉头"},
      {EN_VL_LANG_ENGLISH, EN_VL_DISUNIT_IMPERIAL, 10, L"Make a U-turn now"},
      {EN_VL_LANG_ENGLISH, EN_VL_DISUNIT_IMPERIAL, 120, L"In 400 feet, make a U-turn"},
      {EN_VL_LANG_ENGLISH, EN_VL_DISUNIT_IMPERIAL, 500, L"In 0.3 miles, make a U-turn"},
  };
  for (const auto& c : cases) {
    VL_CFG_SetLanguage(c.language);
    VL_CFG_SetDisUnit(c.unit);
    EXPECT_STREQ(c.text, VL_Guide_UTurnText(c.metres)) << c.metres;
  }
  VL_CFG_SetLanguage(EN_VL_LANG_CHINESE);
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_METRIC);
}

TEST(GuideTurnIcon, Table) {
  struct Row {
    int kind, direction;
    bool last;
    int icon;
    const char* legend;
  };
  const Row rows[] = {
      {4, 2, false, 10, "counted exit, any direction"},
      {4, 5, true, 10, "counted exit before the arrival rows"},
      {5, 5, false, 11, "arrival inside the list"},
      {5, 0, true, 12, "arrival ending the list"},
      {1, 5, false, 9, "direction 5 for kind 1"},
      {3, 5, false, 9, "direction 5 for kind 3"},
      {7, 5, false, 9, "direction 5 for another kind"},
      {1, 2, false, 3, ""},
      {1, 4, false, 5, ""},
      {1, 6, false, 4, ""},
      {2, 2, false, 6, ""},
      {2, 4, false, 8, ""},
      {2, 0, false, 7, ""},
      {3, 6, false, 1, ""},
      {3, 7, false, 2, ""},
      {3, 2, false, 0, ""},
      {0, 2, false, 0, "no kind"},
      {9, 6, false, 0, "unknown kind"},
  };
  for (const Row& r : rows) {
    ST_TURN_INFO e{};
    e.byKind = static_cast<uint8_t>(r.kind);
    e.byDirection = static_cast<uint8_t>(r.direction);
    EXPECT_EQ(GuideTurnIcon(e, r.last), r.icon) << r.kind << "/" << r.direction << " " << r.legend;
  }
}

TEST_F(GuideApiTest, TipTexts) {
  const std::wstring longText = L"%s" + std::wstring(600, L'长');
  struct Row {
    int kind;
    const wchar_t* mid;
    const wchar_t* tip;  // null: no tip
    const char* legend;
  };
  const Row rows[] = {
      {1, L"%s后左转", L"后左转", "the text after the distance"},
      {5, L"%s目的地，位于右侧", L"目的地", "arrival: the side cut with its comma"},
      {5, L"%s位于右侧", L"", "arrival: nothing ahead of the side"},
      {1, L"%s目的地，位于右侧", L"目的地，位于右侧", "only an arrival is cut"},
      {5, L"目的地", nullptr, "no %s"},
      {5, nullptr, nullptr, "no mid text"},
      {1, longText.c_str(), nullptr, "a long text is cut to the buffer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Install({P('b', kX, kY), P('s', kX + 500, kY), P('e', kX + 1000, kY)}, {{2, -1, r.kind, L"", r.mid, L""}});
    const ST_Guide_Info* s = VL_Guide_GetGuideInfo();
    ASSERT_EQ(At(0), 1);
    if (r.mid == longText.c_str()) {
      ASSERT_NE(s->pTipText, nullptr);
      EXPECT_EQ(std::wcslen(s->pTipText), 255u);
    } else if (r.tip) {
      ASSERT_NE(s->pTipText, nullptr);
      EXPECT_STREQ(s->pTipText, r.tip);
    } else {
      EXPECT_EQ(s->pTipText, nullptr);
    }
  }
}

// The snapshot's texts are those of the language set when it is made: a
// change shows in the next snapshot, joined texts and the tip included;
// an entry without English texts keeps its Chinese ones.
TEST_F(GuideApiTest, TextsFollowTheLanguageFromTheNextSnapshot) {
  Pt node = P('n', kX, kY + 2000);
  node.name = L"Altenbach";
  pts_ = {P('b', kX, kY), P('s', kX + 10, kY + 1000), node, P('s', kX + 1000, kY + 2100), P('e', kX + 2000, kY + 2100)};
  Entry turn{2, -1, 1, L"前方%s后左转进入Altenbach", L"%s后左转进入Altenbach", L"请左转进入Altenbach"};
  Entry arrival{4, -1, 5, L"前方%s后到达目的地,位于左侧", L"%s后到达目的地,位于左侧", L"到达目的地,位于左侧"};
  arrival.closeFollow = 1;
  route_.reset(new CGIS_NetworkRoute);
  guidetest::FillPath(*route_, pts_, {turn, arrival});
  wchar_t en[2][3][64] = {{L"After %s, turn left onto Altenbach", L"In %s, turn left onto Altenbach",
                           L"Turn left onto Altenbach"},
                          {L"After %s, arrive at the destination, on the left",
                           L"In %s, arrive at the destination, on the left", L"Arrive at the destination, on the left"}};
  ST_TURN_INFO** list = route_->GetNetworkPath()->GetTurnInfoList();
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 3; ++k) list[e]->pEnText[k] = en[e][k];
  VL_Guide_RouteInfo(route_.get(), MATCHROAD_ROUTE);
  ST_Guide_Info* s = VL_Guide_GetGuideInfo();

  // The destination lies left of the road it is reached by, right of the
  // road before the turn: the joined text says the side from where it is
  // heard.
  ASSERT_EQ(At(0), 1);
  EXPECT_STREQ(s->pMidVoice, L"%s后左转进入Altenbach、然后到达目的地,位于右侧");
  EXPECT_STREQ(s->pTipText, L"后左转进入Altenbach");
  VL_CFG_SetLanguage(EN_VL_LANG_ENGLISH);
  ASSERT_EQ(At(1), 1);
  EXPECT_STREQ(s->pMidVoice, L"In %s, turn left onto Altenbach, then arrive at the destination, on the right");
  EXPECT_STREQ(s->pNearVoice, L"Turn left onto Altenbach, then arrive at the destination, on the right");
  EXPECT_STREQ(s->pTipText, L"turn left onto Altenbach");
  ASSERT_EQ(At(3), 1);
  EXPECT_STREQ(s->pNearVoice, L"Arrive at the destination, on the left");
  EXPECT_STREQ(s->pTipText, L"arrive at the destination");
  list[1]->pEnText[1] = nullptr;  // an entry without English texts
  ASSERT_EQ(At(3), 1);
  EXPECT_STREQ(s->pTipText, L"后到达目的地");
  VL_CFG_SetLanguage(EN_VL_LANG_CHINESE);
  ASSERT_EQ(At(3), 1);
  EXPECT_STREQ(s->pNearVoice, L"到达目的地,位于左侧");
}

TEST_F(GuideApiTest, MotorwayCopy) {
  ST_Guide_FWMode* fw = VL_Guide_GetFWModeInfo();
  ASSERT_NE(fw, nullptr);
  VL_Guide_SetFWOnlyService(1);
  EXPECT_EQ(VL_Guide_GetFWModeInfo(), fw);
  EXPECT_EQ(fw->bOnlyService, 1);
  VL_Guide_SetFWOnlyService(0);
  EXPECT_EQ(VL_Guide_GetFWModeInfo()->bOnlyService, 0);
}

}  // namespace

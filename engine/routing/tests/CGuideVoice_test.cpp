/*
 * CGuideVoice_test.cpp — spoken distances in every unit and both
 * languages, the fixed prompts in the language of their moment, and the prompt
 * sequences of the voice-prompt state on descending-distance scripts:
 * each prompt once in its window, the start and arrival prompts, short
 * legs and close-follow manoeuvres.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sde/CGIS_NetworkPath.h"
#include "sde/CGuideVoice.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/VL_MapDataApi.h"

namespace sde {
namespace {

// Checks the spoken distance texts by table, then drives the voice state with falling distances
// and compares the prompts it makes. The fixture builds a small path, and each call of MakeVoice
// reads the shared snapshot s_ and writes the prompt's kind and text back into it. A start prompt
// is due after Reset and takes the first call, so tests of other prompts use it up first. Unit and
// language are engine-wide settings; SetUp sets only the unit, so a test that switches to English
// must restore Chinese.
TEST(CGuideVoice, DistanceTextsInBothUnits) {
  // Metres below 1000 are cut down to tens (995 gives 990), then kilometres take one decimal, and
  // whole numbers follow from 10 km. 9990 m rounds to 10.0 and is spoken without the decimal. In
  // imperial, 30 m is 98 feet and is cut to 90, but 150 m is 492 feet and becomes 500; 161 m is
  // the first listed value spoken in miles.
  struct {
    EN_VL_DisUnit unit;
    int metres;
    const wchar_t* text;
  } cases[] = {
      {EN_VL_DISUNIT_METRIC, 0, L""},          {EN_VL_DISUNIT_METRIC, -5, L""},
      {EN_VL_DISUNIT_METRIC, 9, L"0米"},       {EN_VL_DISUNIT_METRIC, 995, L"990米"},
      {EN_VL_DISUNIT_METRIC, 999, L"990米"},   {EN_VL_DISUNIT_METRIC, 1000, L"1公里"},
      {EN_VL_DISUNIT_METRIC, 1530, L"1.5公里"}, {EN_VL_DISUNIT_METRIC, 9990, L"10公里"},
      {EN_VL_DISUNIT_METRIC, 9999, L"10公里"},  {EN_VL_DISUNIT_METRIC, 10000, L"10公里"},
      {EN_VL_DISUNIT_METRIC, 12345, L"12公里"}, {EN_VL_DISUNIT_IMPERIAL, 0, L""},
      {EN_VL_DISUNIT_IMPERIAL, 10, L"30英尺"},  {EN_VL_DISUNIT_IMPERIAL, 30, L"90英尺"},
      {EN_VL_DISUNIT_IMPERIAL, 150, L"500英尺"}, {EN_VL_DISUNIT_IMPERIAL, 160, L"500英尺"},
      {EN_VL_DISUNIT_IMPERIAL, 161, L"0.1英里"}, {EN_VL_DISUNIT_IMPERIAL, 1000, L"0.6英里"},
      {EN_VL_DISUNIT_IMPERIAL, 16092, L"10.0英里"}, {EN_VL_DISUNIT_IMPERIAL, 16093, L"10英里"},
      {EN_VL_DISUNIT_IMPERIAL, 20000, L"12英里"},
  };
  for (const auto& c : cases) {
    VL_CFG_SetDisUnit(c.unit);
    EXPECT_EQ(FormatVoiceDistance(c.metres), c.text) << c.metres << " m, unit " << c.unit;
  }
  // The unit outlives this test, so it is put back to metric for those that follow.
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_METRIC);
}

// The prompt's distance in each unit in English, and nautical miles in
// both languages; Chinese metric and imperial stay as above.
TEST(CGuideVoice, DistanceTextsByUnitAndLanguage) {
  const EN_VL_Language kZh = EN_VL_LANG_CHINESE, kEn = EN_VL_LANG_ENGLISH;
  const EN_VL_DisUnit kM = EN_VL_DISUNIT_METRIC, kFt = EN_VL_DISUNIT_IMPERIAL, kNm = EN_VL_DISUNIT_NAUTICAL;
  // English uses the singular for exactly 1 kilometre. Nautical miles keep two decimals below 10,
  // so 18000 m is 9.72, and are rounded to whole numbers above: 20000 m is 10.8 and becomes 11.
  struct {
    EN_VL_DisUnit unit;
    EN_VL_Language language;
    int metres;
    const wchar_t* text;
  } cases[] = {
      {kM, kEn, 0, L""},                     {kM, kEn, 995, L"990 metres"},
      {kM, kEn, 1000, L"1 kilometre"},       {kM, kEn, 1530, L"1.5 kilometres"},
      {kM, kEn, 12345, L"12 kilometres"},    {kFt, kEn, 30, L"90 feet"},
      {kFt, kEn, 160, L"500 feet"},          {kFt, kEn, 1000, L"0.6 miles"},
      {kFt, kEn, 20000, L"12 miles"},        {kNm, kEn, 100, L"0.05 nautical miles"},
      {kNm, kEn, 18000, L"9.72 nautical miles"}, {kNm, kEn, 20000, L"11 nautical miles"},
      {kNm, kZh, 500, L"0.27海里"},           {kM, kZh, 1530, L"1.5公里"},
      {kFt, kZh, 1000, L"0.6英里"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatVoiceDistance(c.metres, c.unit, c.language), c.text)
        << c.metres << " m, unit " << c.unit << ", language " << c.language;
  // The one-argument form follows the engine's settings.
  VL_CFG_SetDisUnit(kFt);
  VL_CFG_SetLanguage(kEn);
  EXPECT_EQ(FormatVoiceDistance(1000), L"0.6 miles");
  VL_CFG_SetDisUnit(kM);
  VL_CFG_SetLanguage(kZh);
  EXPECT_EQ(FormatVoiceDistance(1000), L"1公里");
}

/* A path of three guide nodes 0.01° apart and one turn entry per node,
 * each with the given leg length. */
class CGuideVoiceTest : public ::testing::Test {
 protected:
  CGIS_NetworkPath path_;
  // Serves as both input and output, and keeps its values between calls; a test that reuses it
  // must set again whatever an earlier step changed.
  ST_Guide_Info s_{};
  CGuideVoice voice_;
  // The far and middle templates take the distance at %s; the near one has no distance.
  wchar_t far_[32] = L"前方%s后左转";
  wchar_t mid_[32] = L"%s后左转";
  wchar_t near_[32] = L"请左转";

  void SetUp() override {
    VL_CFG_SetDisUnit(EN_VL_DISUNIT_METRIC);
    // The arrays, nodes and turn entries come from the path's own pool, so the fixture frees none
    // of them.
    CPathMemoryManage* pool = path_.GetPathMemoryManage();
    auto** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(3 * sizeof(CGIS_Pathpoint*)));
    auto** turns = static_cast<ST_TURN_INFO**>(pool->Alloc(3 * sizeof(ST_TURN_INFO*)));
    for (int i = 0; i < 3; ++i) {
      CGIS_PathpointNode* node = pool->AllocPathpointNode();
      node->SetPathpointPosition({950000 + 1000 * i, 4710000});
      points[i] = node;
      turns[i] = pool->AllocTurnInfo();
      turns[i]->nIndex = i;
      turns[i]->fLength = 3000;
    }
    path_.SetPathPoint(points, 3);
    path_.SetTurnInfo(turns, 3);
    s_.pFarVoice = far_;
    s_.pMidVoice = mid_;
    s_.pNearVoice = near_;
    // Far outside the largest arrival radius tested, 100 m, so that the arrival prompt stays out
    // of the other scripts.
    s_.fDestDis = 50000;
    voice_.Reset(2);
  }

  /* Runs distances down a script toward guide node `node`; returns the
   * prompts as "D:kind:text". */
  std::vector<std::wstring> Drive(int node, std::vector<float> distances) {
    // Feeds one snapshot per distance. A call that makes no prompt must also leave pVoiceText
    // null, which is checked at each silent step.
    std::vector<std::wstring> out;
    s_.nGuideNodeIdx = node;
    s_.nTurnPos = node;
    for (float d : distances) {
      s_.fNextBrakeDis = d;
      if (voice_.MakeVoice(s_, &path_))
        out.push_back(std::to_wstring(static_cast<int>(d)) + L":" + std::to_wstring(s_.nVoiceKind) + L":" +
                      s_.pVoiceText);
      else
        EXPECT_EQ(s_.pVoiceText, nullptr);
    }
    return out;
  }
  static std::vector<float> Down(float from, float to, float step) {
    std::vector<float> d;
    // The end value is included when the steps land on it: 700 to 90 by 5 ends with 90.
    for (float x = from; x >= to; x -= step) d.push_back(x);
    return d;
  }
};

TEST_F(CGuideVoiceTest, SlowBandSaysEachPromptOnceInItsWindow) {
  s_.byRoadLevel = 3;
  EXPECT_EQ(Drive(0, {900}).size(), 1u) << "the start prompt comes first";
  Drive(0, Down(880, 0, 20));
  // The leg length is changed before the script begins, because prompts depend on the distance
  // travelled along the leg as well as on what remains.
  path_.GetTurnInfoList()[1]->fLength = 800;
  const auto said = Drive(1, Down(700, 90, 5));
  ASSERT_EQ(said.size(), 3u);
  // With 5 m steps each prompt falls on the first distance inside its window: 620 speaks where 625
  // did not, 320 where 325 did not, and 100 where 105 did not.
  EXPECT_EQ(said[0], L"620:4:前方620米后左转");
  EXPECT_EQ(said[1], L"320:3:320米后左转");
  EXPECT_EQ(said[2], L"100:2:请左转");
}

TEST_F(CGuideVoiceTest, FastBandKeepsStraightFarFromTheTurn) {
  s_.byRoadLevel = 0;
  Drive(0, {5000});  // the start prompt
  Drive(0, Down(4000, 0, 50));
  path_.GetTurnInfoList()[1]->fLength = 3000;
  // The leg is 3000 m, so 2990 means 10 m travelled and stays silent, while 2980 means 20 m and
  // brings the keep-straight prompt. The near prompt comes at 300 m here, against 100 m in the
  // slow band.
  const auto said = Drive(1, Down(2990, 100, 10));
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[0], L"2980:5:在听到下一提示前请直行") << "once 20 m are travelled";
  EXPECT_EQ(said[1], L"2020:4:前方2公里后左转");
  EXPECT_EQ(said[2], L"1020:3:1公里后左转");
  EXPECT_EQ(said[3], L"300:2:请左转");
}

TEST_F(CGuideVoiceTest, StartPrompt) {
  // The distance to the turn picks the text: destination at 3000 m, middle template at 500 m, near
  // template at 100 m. The last two rows make a start prompt with empty text, which still counts
  // as the one start prompt of the route.
  struct {
    const char* legend;
    int level;
    float d, dest;
    int mobile;
    const wchar_t* text;
  } cases[] = {
      {"motorway, turn 3 km ahead", 0, 3000, 40000, 0, L"开始导航，行驶40公里到达目的地"},
      {"motorway, turn 500 m ahead", 0, 500, 40000, 0, L"500米后左转"},
      {"turn 100 m ahead", 0, 100, 40000, 0, L"请左转"},
      {"destination too near for the start text", 0, 3000, 90, 0, L""},
      {"slow band, close-follow turn 400 m ahead", 3, 400, 40000, 1, L""},
  };
  for (const auto& c : cases) {
    voice_.Reset(2);
    s_.byRoadLevel = static_cast<uint8_t>(c.level);
    s_.fDestDis = c.dest;
    s_.bInMobile = c.mobile;
    s_.fNextBrakeDis = c.d;
    s_.nGuideNodeIdx = 1;
    EXPECT_EQ(voice_.MakeVoice(s_, &path_), 1) << c.legend;
    EXPECT_EQ(s_.nVoiceKind, EN_GUIDEVOICE_START) << c.legend;
    EXPECT_EQ(std::wstring(s_.pVoiceText), c.text) << c.legend;
    // The second call may make another kind of prompt; only a repeated start prompt fails. The
    // result is tested first so that nVoiceKind is read only for a call that made one.
    EXPECT_EQ(voice_.MakeVoice(s_, &path_) == 1 && s_.nVoiceKind == EN_GUIDEVOICE_START, false)
        << c.legend << ": once per route";
  }
  // Kept due (the vehicle moved on from the route's start): made again
  // from the next snapshot's distance, once.
  s_.byRoadLevel = 0;
  // The last table row left the slow band and close-follow values in the snapshot, so they are
  // replaced before the next route.
  s_.fDestDis = 40000;
  s_.bInMobile = 0;
  s_.fNextBrakeDis = 3000;
  voice_.Reset(2);
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  // The start prompt is made anew from the current distance, not repeated: at 520 m it names the
  // turn, although the first one, at 3000 m, named the destination.
  voice_.KeepStartDue();
  s_.fNextBrakeDis = 520;
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  EXPECT_EQ(s_.nVoiceKind, EN_GUIDEVOICE_START);
  EXPECT_EQ(std::wstring(s_.pVoiceText), L"520米后左转");
  EXPECT_FALSE(voice_.MakeVoice(s_, &path_) == 1 && s_.nVoiceKind == EN_GUIDEVOICE_START);
}

TEST_F(CGuideVoiceTest, ArrivalRadiusByMode) {
  // The radius is inclusive: 10 m speaks and 11 m does not in mode 1. In mode 2 it is 100 m for
  // level 0 and 50 m for level 3.
  struct {
    int mode, level;
    float inside, outside;
  } cases[] = {{1, 0, 10, 11}, {2, 0, 100, 101}, {2, 3, 50, 51}};
  for (const auto& c : cases) {
    voice_.Reset(c.mode);
    s_.byRoadLevel = static_cast<uint8_t>(c.level);
    s_.fNextBrakeDis = 5000;
    Drive(1, {5000});  // the start prompt
    s_.fDestDis = c.outside;
    // Another prompt, or none, is acceptable outside the radius; 0 stands in for the kind when
    // nothing was made.
    EXPECT_NE(voice_.MakeVoice(s_, &path_) ? s_.nVoiceKind : 0, EN_GUIDEVOICE_ARRIVAL) << c.mode << "/" << c.level;
    s_.fDestDis = c.inside;
    EXPECT_EQ(voice_.MakeVoice(s_, &path_), 1);
    EXPECT_EQ(s_.nVoiceKind, EN_GUIDEVOICE_ARRIVAL);
    EXPECT_EQ(std::wstring(s_.pVoiceText), L"目的地已到达");
  }
}

// The fixed prompts are made in the language set when they are made: a
// change between two prompts shows in the second.
TEST_F(CGuideVoiceTest, FixedPromptsFollowTheLanguageOfTheirMoment) {
  s_.byRoadLevel = 0;
  s_.fNextBrakeDis = 3000;
  s_.nGuideNodeIdx = 1;
  VL_CFG_SetLanguage(EN_VL_LANG_ENGLISH);
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_IMPERIAL);
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  EXPECT_EQ(std::wstring(s_.pVoiceText), L"Navigation started, drive 31 miles to the destination");
  // 50 m lies inside the 100 m radius of mode 2, so the next call makes the arrival prompt. It is
  // made again on the call after, which lets the same prompt be compared in both languages.
  s_.fDestDis = 50;
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  EXPECT_EQ(std::wstring(s_.pVoiceText), L"You have arrived at your destination");
  VL_CFG_SetLanguage(EN_VL_LANG_CHINESE);
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_METRIC);
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  EXPECT_EQ(std::wstring(s_.pVoiceText), L"目的地已到达");
  EXPECT_STREQ(CGuideVoice::GetFixedText(2, 1), L"Continue straight on until the next prompt");
  EXPECT_STREQ(CGuideVoice::GetFixedText(2), L"在听到下一提示前请直行");
  // An index past the fixed texts gives an empty string, not null.
  EXPECT_STREQ(CGuideVoice::GetFixedText(3, 1), L"");
}

TEST_F(CGuideVoiceTest, ShortLegsAndCloseFollow) {
  s_.byRoadLevel = 3;
  Drive(0, {900});
  // Runs the first leg to its end so that the start prompt and the prompts of node 0 are behind
  // before the short leg begins.
  Drive(0, Down(880, 0, 20));
  path_.GetTurnInfoList()[1]->fLength = 150;
  EXPECT_TRUE(Drive(1, Down(150, 0, 5)).empty()) << "a 150 m leg is not announced";

  // A close-follow manoeuvre 300 m after the last: mid at once, near
  // inside 100 m, nothing under 20 m travelled.
  path_.GetTurnInfoList()[2]->fLength = 300;
  s_.bInMobile = 1;
  const auto said = Drive(2, Down(290, 30, 5));
  // The far prompt is left out. At exactly 100 m nothing is said yet; the near prompt comes with
  // the next step, 95.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], L"280:3:280米后左转") << "once 20 m are travelled";
  EXPECT_EQ(said[1], L"95:2:请左转");
}

TEST_F(CGuideVoiceTest, LongTextIsCutToTheBuffer) {
  std::wstring huge(1000, L'长');
  // In a printf format %s and %n would each take an argument. They stand after 1000 plain
  // characters, past the cut, so neither may affect the text.
  huge += L"%s%n";
  s_.pMidVoice = &huge[0];
  s_.byRoadLevel = 0;
  s_.fNextBrakeDis = 500;
  ASSERT_EQ(voice_.MakeVoice(s_, &path_), 1);
  // One unit of the buffer is kept for the terminating zero, hence kTextUnits - 1 characters.
  EXPECT_EQ(std::wstring(s_.pVoiceText), std::wstring(CGuideVoice::kTextUnits - 1, L'长'));
}

}  // namespace
}  // namespace sde

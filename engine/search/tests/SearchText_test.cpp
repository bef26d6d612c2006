/*
 * SearchText_test.cpp — the text the search compares: case and accents
 * folded away, the source characters of a match, and where words start.
 */
#include <gtest/gtest.h>

#include "search/GroundDistance.h"
#include "search/SearchText.h"

namespace {

TEST(SearchTextTest, SpellingsOfOneNameFoldToOneText) {
  const struct {
    const wchar_t* typed;
    const wchar_t* folded;
  } cases[] = {
      {L"Mühle", L"muhle"},          {L"MÜHLE", L"muhle"},       {L"muhle", L"muhle"},
      {L"Großer Stein", L"grosser stein"}, {L"Café Crème", L"cafe creme"}, {L"Œuvre Æbelø", L"oeuvre aebelo"},
      {L"Łódź Žižkov", L"lodz zizkov"},   {L"ĳssel", L"ijssel"},      {L"5×3 ÷", L"5×3 ÷"},  // signs stay
      {L"加油站 A1", L"加油站 a1"},
      {L"AZ az @[`{", L"az az @[`{"},  // the ends of the ASCII capitals and their neighbours
  };
  for (const auto& c : cases) EXPECT_EQ(sde::FoldText(c.typed), c.folded) << static_cast<const void*>(c.typed);
}

TEST(SearchTextTest, AFoldedMatchMarksItsSourceCharacters) {
  const sde::FoldedText f = sde::FoldWithSource(L"Straße 5");
  ASSERT_EQ(f.text, L"strasse 5");
  // "sse" in the folded text comes from "ße": characters 4 and 5.
  const size_t at = f.text.find(L"sse");
  EXPECT_EQ(f.source[at], 4);
  EXPECT_EQ(f.source[at + 2], 5);
  EXPECT_EQ(f.source.back(), 8);
}

TEST(SearchTextTest, WordStartsAreFoundWhereAWordBegins) {
  const struct {
    const wchar_t* name;
    const wchar_t* word;
    int at;
  } cases[] = {
      {L"volksbank ag", L"ag", 10},       {L"tagblatt verlag", L"ag", -1}, {L"park-hotel sonnenhof", L"hotel", 5},
      {L"park-hotel sonnenhof", L"tel", -1}, {L"加油站", L"油站", 1},        {L"a", L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sde::FindWordStart(c.name, c.word, 0), c.at) << c.at;
}

TEST(GroundDistanceTest, LongitudeIsShorterThanLatitudeAwayFromTheEquator) {
  // At 47° N a unit of longitude is about 0.68 of a unit of latitude.
  const sde::ST_GEO_PTXY vaduz = {952100, 4714000};
  const double east = sde::GroundMetres(vaduz, sde::ST_GEO_PTXY{vaduz.x + 1000, vaduz.y});
  const double north = sde::GroundMetres(vaduz, sde::ST_GEO_PTXY{vaduz.x, vaduz.y + 1000});
  EXPECT_NEAR(east, 758.571, 0.01);   // GeodSolve -i: 0.01° east at 47.14° N
  EXPECT_NEAR(north, 1111.737, 0.01);  // and 0.01° north from there
  EXPECT_NEAR(east / north, 0.683, 0.002);
}

}  // namespace

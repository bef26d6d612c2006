/*
 * AdminDivision_test.cpp — division code arithmetic (municipalities
 * included) and the locale-independent special-character test.
 */
#include "sde/AdminDivision.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

#include "platform/testing/TempDeviceRoot.h"

namespace sde {
namespace {

// A district normally drops its last two digits, 320106 to 3201. Under the municipality provinces
// 11, 12, 31 and 50 the city is the province times 100, so 110105 gives 1100 and not 1101.
TEST(AdminDivision, CityOfADistrict) {
  struct Case {
    uint32_t code;
    uint16_t city;
  } cases[] = {{110105, 1100}, {310115, 3100}, {120101, 1200}, {500103, 5000},
               {320106, 3201}, {440103, 4401}, {320100, 3201}, {130100, 1301}};
  for (const Case& c : cases) EXPECT_EQ(GetCityIdFromSubCityId(c.code), c.city) << c.code;
  for (uint8_t p : {11, 12, 31, 50}) EXPECT_TRUE(IsZhixiaCity(p)) << int(p);
  for (uint8_t p : {0, 10, 13, 32, 51}) EXPECT_FALSE(IsZhixiaCity(p)) << int(p);
}

// Areas 0 and 9999 set no limit. An area ending in 0000 compares the province, one ending in 00
// the city, and any other must equal the code. The relation runs one way: 320106 lies in 320100,
// but 320100 does not lie in 320106.
TEST(AdminDivision, CityInAreaRange) {
  struct Case {
    uint32_t code, area;
    bool in;
  } cases[] = {
      {320106, 0, true},       {320106, 9999, true},     {320106, 320000, true},
      {320106, 330000, false}, {320106, 320100, true},   {320106, 320200, false},
      {320106, 320106, true},  {320106, 320105, false},  {320100, 320106, false},
      {110105, 110000, true},  {110105, 110100, true},   {120105, 110000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CityInAreaRange(c.code, c.area), c.in) << c.code << " in " << c.area;
}

// Every pair of a table of real codes against the steps written out in
// Python (tools/division-reference/divisions.py).
TEST(AdminDivision, RealCodesAgreeWithAStepByStepTranscription) {
  if (!platform::testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand(
                "python3 " + std::string(CORVANE_SOURCE_DIR) + "/tools/division-reference/divisions.py", &out),
            0)
      << out;
  std::istringstream lines(out);
  std::string kind;
  size_t cities = 0, pairs = 0;
  // Each line is "city code value" or "in code area value". A line cut short fails the inner read,
  // and any other first word fails the check of kind.
  while (lines >> kind) {
    uint32_t code = 0, value = 0;
    if (kind == "city") {
      ASSERT_TRUE(lines >> code >> value);
      EXPECT_EQ(GetCityIdFromSubCityId(code), value) << code;
      ++cities;
    } else {
      ASSERT_EQ(kind, "in");
      uint32_t area = 0;
      ASSERT_TRUE(lines >> code >> area >> value);
      EXPECT_EQ(CityInAreaRange(code, area), value == 1) << code << " in " << area;
      ++pairs;
    }
  }
  // Without a lower bound, an empty output would pass with nothing compared. The pair count then
  // ties the two kinds of line together: 80 cities need 80 * 82 = 6560 pairs.
  EXPECT_GE(cities, 80u);
  EXPECT_EQ(pairs, cities * (cities + 2));
}

TEST(AdminDivision, IdConversionsAndLevels) {
  EXPECT_EQ(GetProvIdFromCityId(3201), 32);
  EXPECT_EQ(GetProvIdFromCityFullID(320106), 32);
  EXPECT_EQ(GetCityFullIdFromCityId(3201), 320100u);
  // 65535 * 100 does not fit in 16 bits, so the product has to be formed in a wider type.
  EXPECT_EQ(GetCityFullIdFromCityId(65535), 6553500u) << "no 16-bit overflow";
  EXPECT_TRUE(IsAreaCity(320100));
  EXPECT_FALSE(IsSubCity(320100));
  EXPECT_FALSE(IsAreaCity(320106));
  EXPECT_TRUE(IsSubCity(320106));
  // The icon is the same for code 0 and for a real district.
  EXPECT_EQ(GetTownICon(0), 0x012D0000);
  EXPECT_EQ(GetTownICon(320106), 0x012D0000);
}

TEST(AdminDivision, SpecialCharactersIgnoreTheProcessLocale) {
  // A process locale that classes Latin-1 letters as letters must not
  // change the answer.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "C.UTF-8");
  // The characters sit at the edges of the ranges: '@' and '[' enclose A to Z, '`' and '{' enclose
  // a to z, and 0xFF is the last special value before 0x100.
  struct Case {
    wchar_t ch;
    bool special;
  } cases[] = {{L'A', false}, {L'z', false}, {L'0', true},   {L' ', true},    {L'*', true},
               {L'@', true},  {L'[', true},  {L'`', true},   {L'{', true},    {wchar_t(0xE9), true},
               {wchar_t(0xC0), true},        {wchar_t(0xFF), true},           {L'中', false},
               {wchar_t(0x100), false}};
  for (const Case& c : cases) EXPECT_EQ(IsSpecailChar(c.ch), c.special) << int(c.ch);
  // The locale belongs to the whole process, so later tests would otherwise run under the changed
  // one.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace sde

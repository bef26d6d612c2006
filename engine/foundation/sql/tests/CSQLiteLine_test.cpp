/*
 * CSQLiteLine_test.cpp — the values of a row and how the row shows them.
 */
#include "sde/CSQLiteLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sde {
namespace {

TEST(CSQLiteLine, ShowsValuesAsSqlLiterals) {
  CSQLiteLine line;
  EXPECT_STREQ(line.GetDataFormat(), "");
  ASSERT_EQ(line.AddIntField(3), 1);
  ASSERT_EQ(line.AddFloatField(1.5f), 1);
  ASSERT_EQ(line.AddStringField("ab"), 1);
  EXPECT_STREQ(line.GetDataFormat(), "3,1.500,'ab'");

  ASSERT_EQ(line.AddStringField("it's"), 1);
  ASSERT_EQ(line.AddStringField(nullptr), 1);
  ASSERT_EQ(line.AddBinaryField("\x01\x00\xff", 3), 1);
  ASSERT_EQ(line.AddIntField(-7), 1);
  EXPECT_STREQ(line.GetDataFormat(), "3,1.500,'ab','it''s',NULL,X'0100FF',-7");
  EXPECT_EQ(line.GetFieldCount(), 7);

  line.Reset();
  EXPECT_EQ(line.GetFieldCount(), 0);
  EXPECT_STREQ(line.GetDataFormat(), "");
  line.AddIntField(1);
  EXPECT_STREQ(line.GetDataFormat(), "1");
}

TEST(CSQLiteLine, FloatIsTheThreeDecimalNumberItShows) {
  // Ties, values just off a tie, negatives rounding to zero, large and
  // non-finite values: the stored number is "%.3f" read back.
  const float values[] = {1.5f,      0.0005f, 0.0015f,     2.675f, 1.0005f,  -0.0004f, -2.0625f, 0.1f,
                          123.4565f, 8191.5f, 16777215.0f, 1e30f,  -3.4e38f, 1e-30f,   INFINITY, -INFINITY};
  for (const float f : values) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(f));
    CSQLiteLine line;
    ASSERT_EQ(line.AddFloatField(f), 1);
    const double stored = line.GetField(0)->real;
    const double shown = std::strtod(text, nullptr);
    EXPECT_EQ(std::memcmp(&stored, &shown, sizeof stored), 0) << text << " stored as " << stored;
  }
}

TEST(CSQLiteLine, KeepsTypedValuesWithoutLimit) {
  CSQLiteLine line;
  const std::string big(5000, 'q');  // far past any fixed statement buffer
  ASSERT_EQ(line.AddStringField(big.c_str()), 1);
  ASSERT_EQ(line.AddFloatField(1.1f), 1);
  ASSERT_EQ(line.AddBinaryField("text"), 1);  // zero-terminated: stored as text

  const CSQLiteLine::Value* v = line.GetField(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, CSQLiteLine::VALUE_TEXT);
  EXPECT_EQ(std::string(v->bytes, v->length), big);
  EXPECT_EQ(line.GetField(1)->real, 1.1);  // three decimals, not the float's 1.10000002
  EXPECT_EQ(line.GetField(2)->type, CSQLiteLine::VALUE_TEXT);
  EXPECT_EQ(line.GetField(3), nullptr);
  EXPECT_EQ(line.GetField(-1), nullptr);
  EXPECT_EQ(std::string(line.GetDataFormat()).size(), big.size() + 2 + 6 + 7);

  EXPECT_EQ(line.AddBinaryField(nullptr, 4), 0);
  EXPECT_EQ(line.AddBinaryField("x", -1), 0);
  EXPECT_EQ(line.GetFieldCount(), 3);
}

}  // namespace
}  // namespace sde

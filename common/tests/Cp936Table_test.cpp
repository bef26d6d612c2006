// The generated code page 936 tables against the C library's iconv, over
// every double-byte code and every UTF-16 unit.
#include "Cp936Table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <vector>

namespace {

// Output bytes of one conversion, empty when iconv refuses it.
std::vector<unsigned char> Iconv(iconv_t cd, const unsigned char* in, size_t len) {
  char inBuf[4];
  char outBuf[16];
  for (size_t i = 0; i < len; ++i) inBuf[i] = static_cast<char>(in[i]);
  char* ip = inBuf;
  char* op = outBuf;
  size_t il = len;
  size_t ol = sizeof(outBuf);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return {};
  return std::vector<unsigned char>(outBuf, op);
}

class Cp936TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toUcs_ = iconv_open("UTF-16LE", "CP936");
    fromUcs_ = iconv_open("CP936", "UTF-16LE");
    ASSERT_NE(toUcs_, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromUcs_, reinterpret_cast<iconv_t>(-1));
  }
  void TearDown() override {
    iconv_close(toUcs_);
    iconv_close(fromUcs_);
  }
  iconv_t toUcs_;
  iconv_t fromUcs_;
};

TEST_F(Cp936TableTest, ForwardAgreesWithIconvOverEveryCode) {
  int mapped = 0;
  for (unsigned code = 0; code < 0x10000; ++code) {
    const unsigned lead = code >> 8;
    const unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(code)};
    uint16_t expected = 0;
    if (lead >= 0x81 && lead <= 0xFE) {
      std::vector<unsigned char> o = Iconv(toUcs_, in, 2);
      if (o.size() == 2) expected = static_cast<uint16_t>(o[0] | o[1] << 8);
    }
    ASSERT_EQ(cp936::ToUnicode(static_cast<uint16_t>(code)), expected) << std::hex << code;
    if (expected) ++mapped;
  }
  EXPECT_GT(mapped, 21000);  // GBK's double-byte repertoire, not a stub
}

TEST_F(Cp936TableTest, ReverseAgreesWithIconvExceptSingleByteUnits) {
  for (unsigned u = 0; u < 0x10000; ++u) {
    const unsigned char in[2] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)};
    uint16_t expected = 0;
    // U+00xx has no row (those convert as single bytes); surrogates are no
    // characters; the euro sign's single byte 0x80 is left out.
    if (u >= 0x100 && (u < 0xD800 || u >= 0xE000)) {
      std::vector<unsigned char> o = Iconv(fromUcs_, in, 2);
      if (o.size() == 2) expected = static_cast<uint16_t>(o[0] << 8 | o[1]);
    }
    ASSERT_EQ(cp936::FromUnicode(static_cast<uint16_t>(u)), expected) << std::hex << u;
    if (expected) {
      EXPECT_EQ(cp936::ToUnicode(expected), u) << std::hex << u;
    }
  }
  EXPECT_EQ(cp936::FromUnicode(0x20AC), 0);
  EXPECT_EQ(cp936::FromUnicode(0x00B7), 0);
  EXPECT_EQ(cp936::ToUnicode(0xA1A4), 0x00B7);
}

TEST(Cp936Rows, LeadAndUnicodeRows) {
  EXPECT_FALSE(cp936::HasLeadRow(0x80));
  EXPECT_TRUE(cp936::HasLeadRow(0x81));
  EXPECT_TRUE(cp936::HasLeadRow(0xFE));
  EXPECT_FALSE(cp936::HasLeadRow(0xFF));
  EXPECT_FALSE(cp936::HasUnicodeRow(0x00));
  EXPECT_TRUE(cp936::HasUnicodeRow(0x4E));
  EXPECT_TRUE(cp936::HasUnicodeRow(0x20));
}

}  // namespace

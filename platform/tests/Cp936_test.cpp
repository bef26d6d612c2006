#include "platform/Cp936.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp936, CodePage936ConvertsBothWays) {
  struct Case {
    const char* legend;
    std::string gbk;
    std::wstring wide;
  } cases[] = {
      {"ASCII", "Track 01.gpx", L"Track 01.gpx"},
      {"Chinese", "\xB9\xEC\xBC\xA3", L"\x8F68\x8FF9"},
      {"mixed with an embedded NUL", std::string("a\0\xD6\xD0", 4), std::wstring(L"a\0\x4E2D", 3)},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Cp936ToWide(c.gbk), c.wide) << c.legend;
    EXPECT_EQ(platform::WideToCp936(c.wide), c.gbk) << c.legend;
  }
  EXPECT_EQ(platform::Cp936ToWide("a\xFF"
                                  "b"),
            L"a\xFFFD"
            L"b");                                        // not a GBK byte
  EXPECT_EQ(platform::Cp936ToWide("a\xB9"), L"a\xFFFD");  // lead byte at the end
  EXPECT_EQ(platform::WideToCp936(L"x\x0E01y"), "x?y");   // Thai has no GBK form
}

TEST(Cp936, Utf8DecodingIsStrict) {
  struct Case {
    const char* legend;
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"ASCII and CJK", "a\xE4\xB8\xAD", L"a\x4E2D"},
      {"four bytes", "\xF0\x9F\x98\x80", std::wstring(1, (wchar_t)0x1F600)},
      {"overlong slash", "\xC0\xAF", L"\xFFFD"},
      {"truncated sequence", "\xE4\xB8", L"\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD"},
      {"stray continuation",
       "\x80"
       "a",
       L"\xFFFD"
       L"a"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide) << c.legend;
  EXPECT_EQ(platform::WideToUtf8(L"a\x4E2D"), "a\xE4\xB8\xAD");
  EXPECT_EQ(platform::WideToUtf8(std::wstring(1, (wchar_t)0x1F600)), "\xF0\x9F\x98\x80");
}

TEST(Cp936, Utf16LeUsesSurrogatePairs) {
  std::wstring text = L"A\x4E2D";
  text += (wchar_t)0x1F600;
  std::string bytes = platform::WideToUtf16Le(text);
  EXPECT_EQ(bytes, std::string("A\0\x2D\x4E\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(platform::Utf16LeToWide(bytes.data(), bytes.size()), text);
  EXPECT_EQ(platform::Utf16LeToWide("\x00\xD8"
                                    "A\0",
                                    4),
            L"\xFFFD"
            L"A");                                      // unpaired surrogate
  EXPECT_EQ(platform::Utf16LeToWide("A\0B", 3), L"A");  // odd byte ignored
}

}  // namespace

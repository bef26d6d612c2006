/*
 * Checks the printf-style formatting functions, wide and narrow, against the device's conventions:
 * string widths, 64-bit prefixes, code page 936 and bounded output. Unbounded results come back as
 * strings from FormatW and FormatA, while the buffer forms are also checked for their return
 * value, their terminator and writes beyond the limit. %n is expected to store nothing.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>

namespace {

TEST(Format, ConversionsFollowTheDeviceConventions) {
  const char gbk[] = "\xB9\xEC\xBC\xA3";  // "轨迹" in code page 936
  int dummy = 0;
  // Each row wraps its call in a function because the argument types differ from row to row and
  // variadic arguments cannot be kept in a table.
  struct Case {
    const char* legend;
    std::wstring expected;
    std::function<std::wstring()> run;
  } cases[] = {
      {"%s is wide", L"[abc]", [] { return platform::FormatW(L"[%s]", L"abc"); }},
      {"%S is narrow code page 936", L"<\x8F68\x8FF9>", [&] { return platform::FormatW(L"<%S>", gbk); }},
      {"%hs and %ls", L"a-b", [] { return platform::FormatW(L"%hs-%ls", "a", L"b"); }},
      {"%ws", L"w", [] { return platform::FormatW(L"%ws", L"w"); }},
      {"%c wide, %C narrow", L"\x4E2DZ", [] { return platform::FormatW(L"%c%C", L'\x4E2D', 'Z'); }},
      {"%I64d of INT64_MIN", L"-9223372036854775808", [] { return platform::FormatW(L"%I64d", INT64_MIN); }},
      {"%I64u and %I64X", L"18446744073709551615 FFFFFFFFFFFFFFFF",
       [] { return platform::FormatW(L"%I64u %I64X", UINT64_MAX, UINT64_MAX); }},
      {"%I32d", L"-7", [] { return platform::FormatW(L"%I32d", -7); }},
      {"%ld reads the device's 32-bit long", L"-1 4294967295",
       [] { return platform::FormatW(L"%ld %lu", (int32_t)-1, (uint32_t)0xFFFFFFFFu); }},
      {"width from *", L"[   42]", [] { return platform::FormatW(L"[%*d]", 5, 42); }},
      {"negative * width left-aligns", L"[42   ]", [] { return platform::FormatW(L"[%*d]", -5, 42); }},
      {"precision from * cuts strings", L"[ab]", [] { return platform::FormatW(L"[%.*s]", 2, L"abcdef"); }},
      {"flags", L"+5| 5|0x1f|17|-0003",
       [] { return platform::FormatW(L"%+d|% d|%#x|%o|%05d", 5, 5, 31, 15, -3); }},
      {"string width and left flag", L"[  ab|ab  ]",
       [] { return platform::FormatW(L"[%4s|%-4s]", L"ab", L"ab"); }},
      {"floats", L"3.14|  2.5|1.500000e+00|0.0001",
       [] { return platform::FormatW(L"%.2f|%5.1f|%e|%g", 3.14159, 2.5, 1.5, 0.0001); }},
      {"pointer", L"00000000DEADBEEF", [] { return platform::FormatW(L"%p", (void*)(uintptr_t)0xDEADBEEF); }},
      {"percent", L"100%", [] { return platform::FormatW(L"%d%%", 100); }},
      {"null string", L"(null)", [] { return platform::FormatW(L"%s", (const wchar_t*)nullptr); }},
      {"unknown conversion copied", L"a%yb", [] { return platform::FormatW(L"a%yb"); }},
      {"%n refused", L"", [&] { return platform::FormatW(L"x%n", &dummy); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.legend;
  // The refused %n had this address, so an unchanged value shows that nothing was stored.
  EXPECT_EQ(dummy, 0);
}

TEST(Format, BoundedFormsReturnMinusOneAndTerminateOnTruncation) {
  struct Case {
    const char* legend;
    // Includes the terminating zero: "abcd" needs 5, and with 4 it is cut to "abc" and returns -1.
    size_t count;
    const wchar_t* arg;
    int result;
    const wchar_t* text;
  } cases[] = {
      {"fits", 8, L"abcd", 4, L"abcd"},
      {"fits exactly with its NUL", 5, L"abcd", 4, L"abcd"},
      {"no room for the NUL", 4, L"abcd", -1, L"abc"},
      {"much too long", 3, L"abcdef", -1, L"ab"},
      {"one character buffer", 1, L"abc", -1, L""},
  };
  for (const Case& c : cases) {
    wchar_t buf[16];
    // The filler makes a missing terminator or a stray write visible.
    wmemset(buf, L'#', 16);
    EXPECT_EQ(_snwprintf(buf, c.count, L"%s", c.arg), c.result) << c.legend;
    EXPECT_STREQ(buf, c.text) << c.legend;
    // The first element past the limit must still hold the filler.
    EXPECT_EQ(buf[c.count], L'#') << c.legend << ": wrote past count";
  }
  wchar_t buf[4] = {L'#', L'#', L'#', L'#'};
  // With a count of 0 there is no room even for the terminator, so the buffer stays untouched.
  EXPECT_EQ(_snwprintf(buf, 0, L"x"), -1);
  EXPECT_EQ(buf[0], L'#');
  int target = 0;
  EXPECT_EQ(_snwprintf(buf, 4, L"%n", &target), -1);
  EXPECT_EQ(target, 0);
  EXPECT_EQ(swprintf_s(buf, 4, L"%d", 12), 2);
}

TEST(Format, WsprintfStopsAtTheDeviceLimit) {
  std::wstring longText(2000, L'x');
  // Eight spare elements past the limit let an overrun be seen without leaving the buffer.
  std::vector<wchar_t> buf(WSPRINTF_BUFFER_CHARS + 8, L'#');
  // The text is cut so that the terminator still fits in the last allowed element, and the result
  // does not count it.
  EXPECT_EQ(wsprintf(buf.data(), L"%s", longText.c_str()), WSPRINTF_BUFFER_CHARS - 1);
  EXPECT_EQ(buf[WSPRINTF_BUFFER_CHARS - 1], L'\0');
  EXPECT_EQ(buf[WSPRINTF_BUFFER_CHARS], L'#');
  EXPECT_EQ(_stprintf(buf.data(), L"%d-%s", 7, L"ok"), 4);
  EXPECT_STREQ(buf.data(), L"7-ok");
  // The limit belongs to wsprintf; FormatW returns the full text.
  EXPECT_EQ(platform::FormatW(L"%s", longText.c_str()).size(), 2000u);
}

TEST(Format, NarrowFormsUseCodePage936) {
  char buf[32];
  // The result counts bytes, not characters: "a|" is 2, the two double-byte characters 4, "|" 1
  // and "-5" 2, which makes 9. In the narrow form %s takes narrow text and %S wide text, the
  // reverse of the wide form.
  EXPECT_EQ(_snprintf(buf, sizeof buf, "%s|%S|%I64d", "a", L"\x8F68\x8FF9", (int64_t)-5), 9);
  EXPECT_STREQ(buf, "a|\xB9\xEC\xBC\xA3|-5");
  EXPECT_EQ(_snprintf(buf, 4, "%s", "abcdef"), -1);
  EXPECT_STREQ(buf, "abc");
  // Precision never splits a double-byte character.
  EXPECT_EQ(platform::FormatA("%.3s", "\xB9\xEC\xBC\xA3"), "\xB9\xEC");
}

}  // namespace

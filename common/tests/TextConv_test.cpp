// Code page 936 conversions: the plain forms' contract and the sized forms'
// bounds.
#include "TextConv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Taking ints lets the tables write bytes above 0x7F without a cast. Appending them one at a time
// keeps embedded zeros, at which a string built from a char pointer would end.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// The source may end without a NUL, because count alone can stop the conversion.
struct A2WCase {
  const char* legend;
  std::string src;
  // Limit in source bytes, not in characters: B0 A1 with a count of 1 gives the single unit 0xB0,
  // not the Han character.
  int count;
  std::vector<wchar_t> expected;  // units written, including a written 0
  // Units written without the terminator: the first case writes 0x554A and 0 but returns 1.
  int result;
};

TEST(XA2W, Cases) {
  const A2WCase cases[] = {
      {"pair and NUL", Bytes({0xB0, 0xA1, 0x00}), 3, {0x554A, 0}, 1},
      {"ASCII stops at count without terminator", "abc", 2, {L'a', L'b'}, 2},
      {"lead byte followed by NUL stands for itself", Bytes({'x', 0xB0, 0x00}), 3, {L'x', 0xB0, 0}, 2},
      {"lead byte last within count stands for itself", Bytes({0xB0, 0xA1}), 1, {0xB0}, 1},
      {"0x80 and 0xFF have no row", Bytes({0x80, 0x41, 0xFF}), 3, {0x80, 0x41, 0xFF}, 3},
      {"undefined pair writes 0 and ends", Bytes({0xA2, 0xA0, 'z'}), 3, {0}, 0},
      {"degree sign pair", Bytes({0xA1, 0xE3}), 2, {0x00B0}, 1},
  };
  for (const A2WCase& c : cases) {
    // The '#' fill tells an untouched unit from a written 0, which some cases expect.
    std::vector<wchar_t> dst(16, L'#');
    EXPECT_EQ(xA2W(c.src.data(), dst.data(), c.count), c.result) << c.legend;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(dst[i], c.expected[i]) << c.legend << " @" << i;
    // The first unit after the expected ones must still be '#'. For sources that stop at count
    // this also proves that no terminator is added.
    EXPECT_EQ(dst[c.expected.size()], L'#') << c.legend << ": wrote past the result";
    // The unsigned variant behaves alike.
    std::vector<wchar_t> dst2(16, L'#');
    EXPECT_EQ(xA2W(reinterpret_cast<const unsigned char*>(c.src.data()), dst2.data(), c.count), c.result);
    // Comparing whole buffers covers the untouched fill as well as the converted text.
    EXPECT_EQ(dst, dst2) << c.legend;
  }
}

// The first number is the source length in bytes, the second the room in wide units including the
// terminator. The result leaves the terminator out.
TEST(XA2W, SizedFormStopsAtBufferAndTerminates) {
  const std::string src = Bytes({0xB0, 0xA1, 'a', 'b', 'c', 0xB0, 0xA1});
  wchar_t dst[8];
  std::fill(dst, dst + 8, L'#');
  // Room for 3 units holds 0x554A, 'a' and the terminator, so the result is 2 although source text
  // remains.
  EXPECT_EQ(xA2W_s(src.data(), static_cast<int>(src.size()), dst, 3), 2);
  EXPECT_EQ(dst[0], 0x554A);
  EXPECT_EQ(dst[1], L'a');
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], L'#');
  // Room to spare: the whole text and a terminator the plain form omits.
  EXPECT_EQ(xA2W_s(src.data(), static_cast<int>(src.size()), dst, 8), 5);
  // The 7 source bytes are two pairs and three letters, hence 5 units at index 0 to 4 and the
  // terminator at 5.
  EXPECT_EQ(dst[4], 0x554A);
  EXPECT_EQ(dst[5], 0);
  // With no room even for a terminator the result is 0.
  EXPECT_EQ(xA2W_s(src.data(), 7, dst, 0), 0);
}

struct W2ACase {
  const char* legend;
  std::wstring src;
  std::string expected;  // bytes written
  // Counts source units consumed, not bytes written: the degree sign yields two bytes but a result
  // of 1, and a surrogate pair yields one '?' but counts as 2.
  int result;
};

TEST(XW2A, Cases) {
  const W2ACase cases[] = {
      {"degree sign", L"\x00B0", Bytes({0xA1, 0xE3}), 1},
      {"middle dot has a pair too", L"\x00B7", Bytes({0xA1, 0xA4}), 1},
      // A single byte E9 would pair with the 'l' into a Han character.
      {"Latin letters of the code page", L"V\x00E9zelay \x00E0\x00FC", Bytes({'V', 0xA8, 0xA6, 'z', 'e', 'l', 'a', 'y', ' ', 0xA8, 0xA4, 0xA8, 0xB9}), 10},
      {"no character: '?' and on",
       L"a\x20AC\x00C5\x0600\x0100"
       L"b",
       "a????b", 6},
      {"U+0080 and U+00FF stay single bytes", L"\x0080\x00FF", Bytes({0x80, 0xFF}), 2},
      {"Han character and ASCII",
       L"\x554A"
       L"x",
       Bytes({0xB0, 0xA1, 'x'}), 2},
      {"NUL ends", std::wstring(L"a\0b", 3), "a", 1},
      {"beyond the BMP: one '?'", L"a\U0001F600b", "a?b", 3},
      {"surrogate pair: one '?'", std::wstring({L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'}), "a?b", 4},
      {"lone surrogate", std::wstring({wchar_t(0xDC00), L'b'}), "?b", 2},
  };
  for (const W2ACase& c : cases) {
    char dst[16];
    std::fill(dst, dst + 16, '#');
    // The destination comes first here, while xA2W takes the source first.
    EXPECT_EQ(xW2A(dst, c.src.data(), static_cast<int>(c.src.size())), c.result) << c.legend;
    EXPECT_EQ(std::string(dst, c.expected.size()), c.expected) << c.legend;
    // The plain form adds no NUL, so the byte right after the expected ones must still be the
    // fill.
    EXPECT_EQ(dst[c.expected.size()], '#') << c.legend << ": wrote past the result";
  }
}

// The size is in bytes and includes the terminator, while the result counts source characters: 'a'
// and one pair fill 3 bytes but return 2.
TEST(XW2A, SizedFormNeverSplitsACharacter) {
  const std::wstring src = L"a\x554A\x554A";
  char dst[8];
  std::fill(dst, dst + 8, '#');
  // 4 bytes: 'a', one pair, the terminator; the second pair does not fit.
  EXPECT_EQ(xW2A_s(src.data(), 3, dst, 4), 2);
  EXPECT_EQ(std::string(dst, 4), Bytes({'a', 0xB0, 0xA1, 0}));
  EXPECT_EQ(dst[4], '#');
  std::fill(dst, dst + 8, '#');
  EXPECT_EQ(xW2A_s(src.data(), 3, dst, 3), 1);  // the pair would leave no room for the NUL
  EXPECT_EQ(std::string(dst, 2), Bytes({'a', 0}));
  unsigned char udst[8] = {};
  EXPECT_EQ(xW2A_s(src.data(), 3, udst, 8), 3);
  // One byte for 'a' and two for each of the two pairs make 5, so the terminator stands at index
  // 5.
  EXPECT_EQ(udst[5], 0);
}

TEST(XA2W, RoundTripThroughXW2A) {
  const std::wstring text = L"\x5317\x4EAC Beijing \x00B0 \x00B7";
  // The zero fill supplies the NUL that xW2A does not write. Without it the conversion back, which
  // is given all 64 bytes, would run on past the text.
  char narrow[64] = {};
  // Equality means that the whole text was consumed; the way back is pointless otherwise, so the
  // test stops here on failure.
  ASSERT_EQ(xW2A(narrow, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
  wchar_t wide[64] = {};
  const int n = xA2W(narrow, wide, static_cast<int>(sizeof(narrow)));
  // U+00B7 goes out as A1 A4 and comes back.
  EXPECT_EQ(std::wstring(wide, static_cast<size_t>(n)), text);
}

struct U8Case {
  const char* legend;
  std::string src;
  // 0 means that the source runs up to its NUL; a positive value limits the bytes read, as 2 of
  // "abcdef" give "ab".
  int srcLen;
  // Includes the terminator: the 3 UTF-8 bytes of the Han character need a size of 4.
  int dstSize;
  std::string expected;
};

// An undefined pair becomes U+FFFD here, whereas xA2W ends the text at it. A character that does
// not fit ends the output: with size 4, 'a' leaves 2 free bytes before the terminator, too few for
// the 3-byte character, and the 'b' after it is not tried either.
TEST(XA2U8, Cases) {
  const U8Case cases[] = {
      {"Han character", Bytes({0xB0, 0xA1}), 0, 16, "\xE5\x95\x8A"},
      {"degree sign", Bytes({0xA1, 0xE3}), 0, 16, "\xC2\xB0"},
      {"ASCII", "abc", 0, 16, "abc"},
      {"explicit length", "abcdef", 2, 16, "ab"},
      {"no row: own value", Bytes({0x80, 'A', 'b'}), 3, 16,
       "\xC2\x80"
       "b"},
      {"lead before NUL", Bytes({'a', 0xB0}), 0, 16, "a\xC2\xB0"},
      {"undefined pair", Bytes({0xA2, 0xA0}), 0, 16, "\xEF\xBF\xBD"},
      {"character that does not fit is not written", Bytes({'a', 0xB0, 0xA1, 'b'}), 0, 4, "a"},
      {"exact fit", Bytes({0xB0, 0xA1}), 0, 4, "\xE5\x95\x8A"},
      {"size one gives the terminator only", "abc", 0, 1, ""},
  };
  for (const U8Case& c : cases) {
    // One byte more than the largest dstSize in the table, so that dst[dstSize] always exists as a
    // guard.
    char dst[17];
    std::fill(dst, dst + 17, '#');
    EXPECT_EQ(xA2U8(dst, c.dstSize, c.src.c_str(), c.srcLen), static_cast<int>(c.expected.size()))
        << c.legend;
    EXPECT_EQ(std::string(dst), c.expected) << c.legend;
    EXPECT_EQ(dst[c.dstSize], '#') << c.legend << ": wrote past dstSize";
  }
}

}  // namespace

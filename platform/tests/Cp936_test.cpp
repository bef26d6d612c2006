/*
 * Checks the conversions between code page 936, UTF-8, UTF-16LE and wide strings, then the guess
 * made for text that declares no encoding. The first three tests feed fixed byte strings through
 * stateless calls in both directions and pin down what malformed input turns into. The last one
 * first judges strings on their own, then collects evidence from a whole file and passes it along
 * with one short name, so that the same bytes can read differently. Wide strings here hold one
 * whole code point per element, which needs a 32-bit wchar_t.
 */
#include "platform/Cp936.h"
#include "platform/UndeclaredText.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp936, CodePage936ConvertsBothWays) {
  struct Case {
    const char* legend;
    // The row with a NUL passes explicit lengths, 4 bytes and 3 wide characters, because
    // construction from a bare literal would stop at the NUL and test only "a".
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
  // The literal is split because a hex escape takes every hex digit after it, so "\xFFb" would be
  // one escape. The bad byte costs one U+FFFD and decoding resumes at the very next byte.
  EXPECT_EQ(platform::Cp936ToWide("a\xFF"
                                  "b"),
            L"a\xFFFD"
            L"b");                                        // not a GBK byte
  // A lead byte with no trail byte after it still leaves a mark, so truncated text does not look
  // complete.
  EXPECT_EQ(platform::Cp936ToWide("a\xB9"), L"a\xFFFD");  // lead byte at the end
  EXPECT_EQ(platform::WideToCp936(L"x\x0E01y"), "x?y");   // Thai has no GBK form
}

// A malformed sequence gives a single U+FFFD, not one per byte: the two bytes C0 AF and the three
// bytes ED A0 80 each collapse to one. A valid byte after the bad part survives, as the "a" after
// 80 does.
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
  // U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give D83D and its low ten, 0x200, give
  // DE00, each stored low byte first. With two bytes each for A and U+4E2D that makes 8.
  EXPECT_EQ(bytes, std::string("A\0\x2D\x4E\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(platform::Utf16LeToWide(bytes.data(), bytes.size()), text);
  // The unit after a lone high surrogate is not swallowed as its partner: D800 becomes U+FFFD and
  // 0041 is still read as "A".
  EXPECT_EQ(platform::Utf16LeToWide("\x00\xD8"
                                    "A\0",
                                    4),
            L"\xFFFD"
            L"A");                                      // unpaired surrogate
  EXPECT_EQ(platform::Utf16LeToWide("A\0B", 3), L"A");  // odd byte ignored
}


// Text of no declared encoding is judged whole: Latin-1 names with accented
// letters side by side stay Latin-1 (each pair is also a code page 936
// character), GB2312 and GBK names stay Chinese.
TEST(Cp936, UndeclaredTextIsJudgedWhole) {
  const struct {
    const char* legend;
    // A trail byte in the ASCII range does not settle the matter: F6 6C in "K\xF6ln" stays Latin,
    // while C5 5F before B1 B1 is Chinese. A single undecodable spot, such as the odd last byte of
    // B1 B1 BE, turns the entire string to Windows-1252.
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"Latin-1 \"Gr\xC3\xB6\xC3\x9F" "e Runde\"", "Gr\xF6\xDF" "e Runde", L"Gr\xF6\xDF" L"e Runde"},
      {"Latin-1 \"Esta\xC3\xA7\xC3\xA3o\"", "Esta\xE7\xE3o", L"Esta\xE7\xE3o"},
      {"Latin-1 \"A\xC3\xB1\xC3\xB3n\"", "A\xF1\xF3n", L"A\xF1\xF3n"},
      {"Latin-1 \"cr\xC3\xA9\xC3\xA9" "e\"", "cr\xE9\xE9" "e", L"cr\xE9\xE9" L"e"},
      {"Latin-1 pair and single accents", "Stra\xDF" "e \xFC" "ber Gr\xF6\xDF" "e", L"Stra\xDF" L"e \xFC" L"ber Gr\xF6\xDF" L"e"},
      {"umlaut before an ASCII letter", "K\xF6ln", L"K\xF6ln"},
      {"\"\xC3\xA9l\xC3\xA8ve\": two letter trails in one run", "\xE9l\xE8ve", L"\xE9l\xE8ve"},
      {"Windows-1252 quote before a letter", "Joe\x92s", L"Joe\x2019s"},
      {"accent before a blank", "Caf\xE9 \xE0 Paris", L"Caf\xE9 \xE0 Paris"},
      {"GB2312 \"\xE5\xA4\xA9\xE5\xB1\xB1 ridge\"", "\xCC\xEC\xC9\xBD ridge", L"\x5929\x5C71 ridge"},
      {"GB2312 place", "\xC9\xEE\xDB\xDA\xCD\xE5\xB9\xAB\xD4\xB0", L"\x6DF1\x5733\x6E7E\x516C\x56ED"},
      {"GB2312 one character after a letter", "A\xB5\xE3", L"A\x70B9"},
      {"GB2312 one character alone", "\xB5\xE3", L"\x70B9"},
      {"GBK \"\xE8\x87\xBA\xE5\x8C\x97\" (trail byte '_')", "\xC5_\xB1\xB1", L"\x81FA\x5317"},
      {"GBK \"\xE5\xA4\xA7\xE5\xB3\xBD\xE8\xB0\xB7\"", "\xB4\xF3\x8D{\xB9\xC8", L"\x5927\x5CFD\x8C37"},
      {"GBK \"\xE9\x95\x95\xE5\x9F\xBA\" (trail byte 'F')", "\xE9" "F\xBB\xF9", L"\x9555\x57FA"},
      {"GBK \"\xE5\xA0\x83 2\"", "\x88\xD2 2", L"\x5803 2"},
      {"odd byte: no code page 936 text", "\xB1\xB1\xBE", L"\xB1\xB1\xBE"},
      {"user-defined area does not decode", "\xF8\xA1\xF8\xA1", L"\xF8\xA1\xF8\xA1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::UndeclaredTextToWide(c.bytes), c.text) << c.legend;
  }

  // A file is weighed whole: a name that says nothing on its own ("A" and one
  // pair) is read as the rest of the file reads.
  const std::string ambiguous = "A\xF1\xF3";
  // The pair F1 F3 is either two accented letters or U+800B. Without other evidence it reads as
  // Chinese, so only the Latin-1 file changes the answer.
  const struct {
    const char* legend;
    std::string file;
    std::wstring text;
  } files[] = {
      {"in a Latin-1 file", "<name>A\xF1\xF3</name><desc>Gr\xF6\xDF" "e Runde, Esta\xE7\xE3o</desc>", L"A\xF1\xF3"},
      {"in a Chinese file", "<name>A\xF1\xF3</name><desc>\xCC\xEC\xC9\xBD</desc>", L"A\x800B"},
      {"alone", "A\xF1\xF3", L"A\x800B"},
  };
  for (const auto& f : files) {
    // Declared inside the loop so that each file starts with no evidence from the one before.
    platform::UndeclaredEvidence whole;
    platform::WeighUndeclaredText(f.file, whole);
    EXPECT_EQ(platform::UndeclaredTextToWide(ambiguous, whole), f.text) << f.legend;
  }
  // A name that cannot be code page 936 is Windows-1252 whatever the file.
  platform::UndeclaredEvidence chinese;
  // Four Chinese pairs make strong evidence, yet the name below ends in E9 with no trail byte, so
  // it cannot be code page 936 at all.
  platform::WeighUndeclaredText("\xCC\xEC\xC9\xBD\xB1\xB1\xBE\xA9", chinese);
  EXPECT_EQ(platform::UndeclaredTextToWide("K\xF6ln Caf\xE9", chinese), L"K\xF6ln Caf\xE9");
  // UTF-8 stays UTF-8.
  EXPECT_EQ(platform::UndeclaredTextToWide("Gr\xC3\xB6\xC3\x9F" "e"), L"Gr\xF6\xDF" L"e");
}

}  // namespace

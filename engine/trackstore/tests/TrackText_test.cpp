/*
 * TrackText_test.cpp — the track store's UTF-8 functions checked against
 * Python's codecs (every BMP character, characters beyond it, malformed
 * sequences, every output limit), the name-to-file-name rule and the UTF-16
 * record fields.
 */
#include "sde/TrackText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"

namespace {

using platform::testing::HaveTool;
using platform::testing::RunCommand;

// Checks the text functions by running the same input through Python and comparing results, and by
// fixed tables where the expected output is short. Byte strings travel to Python as hex on the
// command line and come back as one line of decimal code points for each input, which PythonDecode
// parses and Decode's output is compared with. The conversion functions are called twice, first
// with a null buffer to learn the size including the terminator, then with a buffer of that size.
// The code point comparisons rely on a wchar_t wide enough for characters above U+FFFF. Tests that
// need Python skip themselves when it is not installed.
std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  // The unsigned type matters: a signed 0x80 would be widened to ffffff80 and cut to "fff" by the
  // 4-byte buffer.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

/* Python's reading of each byte string with the "replace" handler, as
 * lists of code points. */
std::vector<std::vector<uint32_t>> PythonDecode(const std::vector<std::string>& inputs) {
  std::string args;
  // An empty string would vanish between the blanks of the command line and shift all later
  // results, so it is sent as "-".
  for (const std::string& s : inputs) args += " " + (s.empty() ? std::string("-") : Hex(s));
  std::string out;
  const std::string script =
      "import sys\n"
      "for a in sys.argv[1:]:\n"
      "  b = b'' if a == '-' else bytes.fromhex(a)\n"
      "  print(' '.join(str(ord(c)) for c in b.decode('utf-8', 'replace')))\n";
  // The script stands in double quotes for the shell, so it may use only single quotes itself.
  EXPECT_EQ(RunCommand("python3 -c \"" + script + "\"" + args, &out), 0);
  std::vector<std::vector<uint32_t>> result;
  std::istringstream lines(out);
  std::string line;
  // An empty input prints an empty line, which still adds an empty list and keeps results and
  // inputs at the same index.
  while (std::getline(lines, line)) {
    std::vector<uint32_t> cps;
    std::istringstream words(line);
    uint32_t v;
    while (words >> v) cps.push_back(v);
    result.push_back(cps);
  }
  return result;
}

std::vector<uint32_t> Decode(const std::string& bytes) {
  // The size counts the terminator, so even an empty string needs 1 and the last index below stays
  // valid. The input must not contain a zero byte, as c_str() would end there.
  const int need = sde::Utf8ToUnicode(bytes.c_str(), nullptr, 0);
  std::vector<wchar_t> out(static_cast<size_t>(need));
  EXPECT_EQ(sde::Utf8ToUnicode(bytes.c_str(), out.data(), need), need);
  std::vector<uint32_t> cps;
  for (int i = 0; i + 1 < need; ++i) cps.push_back(static_cast<uint32_t>(out[static_cast<size_t>(i)]));
  EXPECT_EQ(out[static_cast<size_t>(need) - 1], 0);
  return cps;
}

TEST(TrackTextTest, EveryCharacterEncodesAndDecodesAsPythonDoes) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  std::wstring all;
  // Starts at 1 because a zero would end the text. Surrogates are left out, since Python refuses
  // to encode them.
  for (uint32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all += static_cast<wchar_t>(c);
  }
  for (uint32_t c : {0x10000u, 0x1F600u, 0x20BB7u, 0x10FFFFu}) all += static_cast<wchar_t>(c);
  platform::testing::TempDeviceRoot scratch("trktext-");
  const std::string file = scratch.Host("python.bin");
  ASSERT_EQ(RunCommand("python3 -c \"import sys; open(sys.argv[1], 'wb').write(''.join(chr(c) for c in "
                       "list(range(1, 0xD800)) + list(range(0xE000, 0x10000)) + [0x10000, 0x1F600, 0x20BB7, "
                       "0x10FFFF]).encode('utf-8'))\" '" + file + "'"),
            0);
  std::ifstream in(file, std::ios::binary);
  const std::string python((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const int need = sde::UnicodeToUtf8(all.c_str(), nullptr, 0);
  // Python writes 127 one-byte, 1920 two-byte, 61440 three-byte and 4 four-byte forms, 188303
  // bytes in all; the extra one is our terminator.
  ASSERT_EQ(need, static_cast<int>(python.size()) + 1);
  std::string ours(static_cast<size_t>(need), '\0');
  ASSERT_EQ(sde::UnicodeToUtf8(all.c_str(), &ours[0], need), need);
  ours.pop_back();
  // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, over 180 KB each.
  EXPECT_TRUE(ours == python) << "encoding differs from Python's";

  const std::vector<uint32_t> back = Decode(python);
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(back[i], static_cast<uint32_t>(all[i])) << "at " << i;

  // A surrogate pair held in wide text is one four-byte form; a lone
  // surrogate is U+FFFD.
  const wchar_t pair[] = {0xD83D, 0xDE00, 0xD800, L'x', 0xDC00, 0};
  char bytes[32];
  // 4 bytes for the pair, 3 for each lone surrogate, 1 for x and 1 for the terminator make 12.
  ASSERT_EQ(sde::UnicodeToUtf8(pair, bytes, sizeof bytes), 12);
  EXPECT_EQ(std::string(bytes), "\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(TrackTextTest, MalformedSequencesDecodeAsPythonReplaces) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  const std::vector<std::string> cases = {
      "",
      "\x80",                  // lone continuation
      "\xC3",                  // truncated two-byte form at the end
      "a\xE4\xB8",             // truncated three-byte form at the end
      "\xF0\x9F\x98",          // truncated four-byte form at the end
      "\xC0\xAF",              // overlong '/'
      "\xE0\x80\xAF",          // overlong three-byte form
      "\xF0\x80\x80\xAF",      // overlong four-byte form
      "\xED\xA0\x80",          // encoded surrogate
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF5\x80\x80\x80",      // invalid lead
      "\xFF\xFE",              // never in UTF-8
      "\xE4\xB8x\xE4\xB8\xAD",  // broken form followed by a whole one
      "\xC3\xA9\xC3",          // whole, then cut
      "\xB1\x5C\xC9\xBD",      // code page 936 bytes
  };
  // How many U+FFFD a broken sequence yields is part of the comparison: a truncated E4 B8 gives
  // one, while the overlong C0 AF gives two.
  const auto expected = PythonDecode(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Decode(cases[i]), expected[i]) << "case " << i;
}

TEST(TrackTextTest, EveryLimitIsKeptAndOnlyWholeCharactersAreWritten) {
  const std::wstring text = {L'a', 0xE9, 0x4E2D, static_cast<wchar_t>(0x1F600), L'z'};  // 1, 2, 3, 4, 1 bytes
  const std::string full = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";
  // Running totals of the character lengths 1, 2, 3, 4 and 1, the only byte counts at which the
  // output may stop.
  const int boundaries[] = {0, 1, 3, 6, 10, 11};
  for (int limit = 1; limit <= 14; ++limit) {
    std::string out(32, '#');
    // With limit 8 the first three characters fill 6 bytes and the next would need 10, so n is 6
    // and nothing is split.
    const int n = sde::UnicodeToUtf8(text.c_str(), &out[0], limit);
    ASSERT_LE(n, limit);
    for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "limit " << limit;
    // The terminator is written only when it fits after all 11 bytes. Shorter output has none, and
    // the caller has to go by the returned count.
    const bool terminated = limit > 11;
    const int body = terminated ? 11 : n;
    EXPECT_EQ(n, terminated ? 12 : body) << "limit " << limit;
    EXPECT_NE(std::find(std::begin(boundaries), std::end(boundaries), body), std::end(boundaries));
    EXPECT_EQ(out.substr(0, static_cast<size_t>(body)), full.substr(0, static_cast<size_t>(body)));
    if (terminated) {
      EXPECT_EQ(out[11], '\0');
    }
  }
  EXPECT_EQ(sde::UnicodeToUtf8(text.c_str(), nullptr, 0), 12);

  for (int limit = 1; limit <= 8; ++limit) {
    // Here the limit counts wide characters, not bytes: five characters plus the terminator need
    // 6, and a limit of 5 or less is filled without a terminator.
    std::vector<wchar_t> out(16, L'#');
    const int n = sde::Utf8ToUnicode(full.c_str(), out.data(), limit);
    ASSERT_EQ(n, limit <= 5 ? limit : 6) << "limit " << limit;
    for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i) ASSERT_EQ(out[i], L'#');
    for (int i = 0; i < n && i < 5; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], text[static_cast<size_t>(i)]);
    if (limit > 5) {
      EXPECT_EQ(out[5], 0);
    }
  }
  EXPECT_EQ(sde::Utf8ToUnicode(full.c_str(), nullptr, 0), 6);
  // A null source gives -1, which cannot be mistaken for a size, as those start at 1.
  EXPECT_EQ(sde::Utf8ToUnicode(nullptr, nullptr, 0), -1);
}

TEST(TrackTextTest, NamesBecomeFileNamesThatStayInTheirFolder) {
  struct Case {
    const char* legend;
    std::wstring name;
    const wchar_t* file;  // expected stem, null: refused
  } cases[] = {
      {"parent folders", L"..\\..\\Sys", L"_.._Sys"},
      {"climbing slashes", L"../x", L"_x"},
      {"climbing backslashes", L"..\\x", L"_x"},
      {"slashes", L"a/b\\c", L"a_b_c"},
      {"device prefix", L"\\SDMMC\\x", L"_SDMMC_x"},
      {"drive colon", L"C:evil", L"C_evil"},
      {"colon", L"a:b", L"a_b"},
      {"wildcards and reserved", L"a*b?c\"d<e>f|g", L"a_b_c_d_e_f_g"},
      {"control characters", L"t\x01\x1fz", L"t__z"},
      {"device name", L"CON", L"CON"},
      {"dots only", L"..", nullptr},
      {"blanks only", L"   ", nullptr},
      {"trimmed", L" . walk . ", L"walk"},
      {"Chinese", L"\x5C71\x8DEF", L"\x5C71\x8DEF"},
      {"a character code page 936 lacks", std::wstring(L"x") + static_cast<wchar_t>(0x1F600), L"x_"},
  };
  for (const Case& c : cases) {
    // A refused name gives an empty stem, and TrackFilePath then returns an empty path instead of
    // a bare ".trk" in the folder.
    EXPECT_EQ(sde::TrackFileStem(c.name), c.file ? c.file : L"") << c.legend;
    const std::wstring path = sde::TrackFilePath(L"\\Track/Achieve/", c.name, L".trk");
    EXPECT_EQ(path, c.file ? std::wstring(L"\\Track/Achieve/") + c.file + L".trk" : L"") << c.legend;
  }
  // A path of 260 characters or more is refused.
  const std::wstring folder = L"\\T/";
  // 3 characters of folder, 252 of name and 4 of extension make 259, the longest path accepted;
  // one more letter reaches 260.
  EXPECT_EQ(sde::TrackFilePath(folder, std::wstring(252, L'n'), L".trk").size(), 259u);
  EXPECT_EQ(sde::TrackFilePath(folder, std::wstring(253, L'n'), L".trk"), L"");
  EXPECT_EQ(sde::TrackFilePath(folder, std::wstring(300, L'n'), L".trk"), L"");
}

TEST(TrackTextTest, FieldsKeepPairsWholeAndStayTerminated) {
  uint16_t field[8];
  // Six letters and a surrogate pair need 8 units, but one of the 8 belongs to the terminator, so
  // the whole pair is dropped.
  sde::WideToField(L"abcdef" + std::wstring(1, static_cast<wchar_t>(0x1F600)), field, 8);
  EXPECT_EQ(sde::FieldToWide(field, 8), L"abcdef");  // the pair does not fit in the 7th unit
  // The field still holds the earlier letters; without a new terminator after the pair, "ef" would
  // show up behind it.
  sde::WideToField(L"ab" + std::wstring(1, static_cast<wchar_t>(0x1F600)), field, 8);
  EXPECT_EQ(sde::FieldToWide(field, 8), L"ab" + std::wstring(1, static_cast<wchar_t>(0x1F600)));
  sde::WideToField(std::wstring(100, L'x'), field, 8);
  EXPECT_EQ(field[7], 0);
  EXPECT_EQ(sde::FieldToWide(field, 8), std::wstring(7, L'x'));
}

}  // namespace

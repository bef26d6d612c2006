/*
 * PromptText_test.cpp — the placeholder substitution (arguments always
 * literal, every other '%' copied) and the prompt-text table: key
 * matching, line limits and hostile files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "routing/PromptText.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/EngineUtil.h"

namespace sde {
namespace {

TEST(PromptText, SubstitutesArgumentsLiterally) {
  struct {
    const char* legend;
    const wchar_t* text;
    // Holding the arguments here is sound only because cases is brace-initialised as an aggregate,
    // which keeps each list's backing array alive as long as cases. A constructor taking the list
    // would leave it dangling.
    std::initializer_list<std::wstring> args;
    const wchar_t* want;
  } cases[] = {
      {"distance kept, name in", L"前方%s后进入%s", {L"%s", L"长安街"}, L"前方%s后进入长安街"},
      {"exit number", L"从第%d出口驶出", {L"2"}, L"从第2出口驶出"},
      {"missing arguments give empty texts", L"%d%d%d", {L"1"}, L"1"},
      {"%n is copied, never written through", L"a%nb", {L"x"}, L"a%nb"},
      {"positional forms are copied", L"%1$s|%s", {L"x"}, L"%1$s|x"},
      {"%% stays and is no placeholder", L"100%%s %s", {L"x"}, L"100%%s x"},
      {"an argument's own % is not read again", L"%s %s", {L"%s%n", L"b"}, L"%s%n b"},
      {"a lone % at the end", L"50%", {}, L"50%"},
      {"width and precision forms are copied", L"%-20s%.3d", {L"x"}, L"%-20s%.3d"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubstitutePrompt(std::wstring(c.text), c.args), c.want) << c.legend;
  // The pointer-and-count form must accept a null pattern and a null argument array, giving an
  // empty text.
  EXPECT_EQ(SubstitutePrompt(nullptr, nullptr, 0), L"");
  // The percent sign becomes the full-width U+FF05, which substitution doesn't take for a
  // placeholder. The hex escape ends before the s, as that is no hex digit.
  EXPECT_EQ(PromptLiteral(L"A%sB"), L"A\xFF05sB");
}

/* Writes wide lines as code page 936 text. */
std::string WriteTable(const platform::testing::TempDeviceRoot& root, const std::string& name, const std::vector<std::wstring>& lines, const char* eol = "\n") {
  // Binary mode keeps the line ends exactly as passed, so the "\r\n" case reaches the loader
  // unchanged on every platform.
  std::ofstream out(root.Host(name), std::ios::binary);
  for (const std::wstring& line : lines) {
    // Code page 936 needs at most two bytes a character; the extra one is for the terminator.
    std::string bytes(line.size() * 2 + 1, '\0');
    UnicodeToChar(line.c_str(), &bytes[0], static_cast<int>(bytes.size()));
    // Going through c_str() stops at the terminator, so the unused zero bytes of the buffer stay
    // out of the file.
    out << bytes.c_str() << eol;
  }
  return "\\" + name;  // the device path
}

TEST(PromptText, TableFindsWholeKeysInOrder) {
  platform::testing::TempDeviceRoot root("prompt-");
  // The order matters: 3-1-10 stands before 3-1-1, so a prefix match would return "ten", and the
  // second 3-1-1 line shows that the first match wins.
  const std::string path = WriteTable(root, "keys.v1", {L"3-1-10:ten", L"3-1-1:one far", L"3-3-1:one near", L"3-1-1:second",
                                                  L"3-3-1 :spaced", L"x3-2-1:prefixed", L"3-2-1", L"24-3-2:到达"},
                                      "\r\n");
  CPromptTextTable table;
  ASSERT_TRUE(table.Load(path.c_str()));
  std::wstring texts[3];
  table.Lookup("3-1-1", "3-1-1", "3-3-1", texts);
  EXPECT_EQ(texts[0], L"one far") << "the first whole-key line, not 3-1-10";
  EXPECT_EQ(texts[1], L"one far") << "one line serves two equal keys";
  EXPECT_EQ(texts[2], L"one near") << "carriage return removed";
  // The array still holds the previous results, so the empty texts[1] also proves that a key
  // without a match clears its slot.
  table.Lookup("3-1-1", "3-2-1", "24-3-2", texts);
  EXPECT_EQ(texts[1], L"") << "a line without ':' and a prefixed key match nothing";
  EXPECT_EQ(texts[2], L"到达");

  CPromptTextTable missing;
  EXPECT_FALSE(missing.Load("\\absent.v1"));
  // A table that failed to load must still clear the old texts, here "one far" and "到达".
  missing.Lookup("3-1-1", "3-2-1", "3-3-1", texts);
  EXPECT_EQ(texts[0] + texts[1] + texts[2], L"");
}

TEST(PromptText, HostileTableIsCutNotOverrun) {
  std::vector<std::wstring> lines;
  lines.push_back(L"1-1-1:" + std::wstring(600, L'a') + L"TAIL");
  lines.push_back(L"1-2-1:" + std::wstring(300, L'长') + L"尾");  // 606 bytes: the cut falls inside a character
  lines.push_back(L"1-3-1:%n%d%d%d%1$s");
  while (lines.size() < 850) lines.push_back(L"9-9-9:filler");
  lines.push_back(L"2-1-1:beyond the 800th line");
  platform::testing::TempDeviceRoot root("prompt-");
  const std::string path = WriteTable(root, "hostile.v1", lines);
  CPromptTextTable table;
  ASSERT_TRUE(table.Load(path.c_str()));
  EXPECT_EQ(table.GetLineCount(), CPromptTextTable::kMaxLines);
  std::wstring texts[3];
  table.Lookup("1-1-1", "1-2-1", "1-3-1", texts);
  EXPECT_EQ(texts[0], std::wstring(CPromptTextTable::kMaxLineBytes - 6, L'a')) << "499 bytes kept, the tail dropped";
  EXPECT_EQ(texts[1], std::wstring(246, L'长')) << "6 + 2 × 246 = 498 bytes; the cut character goes";
  EXPECT_EQ(texts[2], L"%n%d%d%d%1$s");
  table.Lookup("2-1-1", "TAIL", "", texts);
  EXPECT_EQ(texts[0], L"");
  EXPECT_EQ(texts[1], L"") << "the rest of a cut line is no line of its own";
}

}  // namespace
}  // namespace sde

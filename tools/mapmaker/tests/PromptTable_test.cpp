// PromptTable_test.cpp — data.v1 has exactly one line for every key the
// engine's manoeuvre classifier can give (the list of the classifier's
// reference, engine/routing/tests/data/manoeuvre_keys.py --keys), every
// line fits the engine's 499-byte lines and the placeholders fit the
// completion of each key family; the English table matches it key for key.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "PromptTable.h"
#include "Text.h"

namespace mapmaker {
namespace {

std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int Count(const std::wstring& text, const wchar_t* what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PromptTable, OneLinePerClassifierKey) {
  const std::string script = std::string(MAPMAKER_RULES_DIR) + "/../../../engine/routing/tests/data/manoeuvre_keys.py";
  std::istringstream in(Capture("python3 " + script + " --keys"));
  std::set<std::string> want;
  for (std::string line; std::getline(in, line);) want.insert(line);
  ASSERT_GT(want.size(), 600u) << "the reference listed its keys";

  std::multiset<std::string> got;
  for (const auto& [key, text] : PromptTableLines()) {
    got.insert(key);
    const int family = std::stoi(key);
    const int slot = key[key.find('-') + 1] - '0';  // 1 far, 2 mid, 3 near
    // By exit number (15, 16): "%d" only; by distance and exit (17, 18):
    // far and mid "%s" then "%d"; else far and mid the distance and at most
    // one name, near at most the name.
    if (family == 15 || family == 16) {
      EXPECT_EQ(Count(text, L"%s"), 0) << key;
      EXPECT_EQ(Count(text, L"%d"), 1) << key;
    } else if (family == 17 || family == 18) {
      EXPECT_EQ(Count(text, L"%s"), slot == 3 ? 0 : 1) << key;
      EXPECT_EQ(Count(text, L"%d"), 1) << key;
    } else {
      EXPECT_EQ(Count(text, L"%d"), 0) << key;
      EXPECT_LE(Count(text, L"%s"), slot == 3 ? 1 : 2) << key;
      if (slot != 3) {
        EXPECT_EQ(text.find(L"%s"), text.find(L"%")) << key << ": the distance comes first";
      }
    }
    EXPECT_LE(WideToUtf8(text).size() + key.size(), 400u) << key;
  }
  EXPECT_EQ(got.size(), want.size()) << "one line per key";
  for (const std::string& key : want) EXPECT_EQ(got.count(key), 1u) << key;
  EXPECT_LE(got.size(), 800u) << "the engine keeps 800 lines";

  const Bytes file = WritePromptTable();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(got.size()));
}

// The English table: the Chinese table's keys in its order, each text with
// the same placeholders in the same order, the name part where the Chinese
// text has one (the engine cuts both when there is no road to name), and
// no Chinese character.
TEST(PromptTable, EnglishTableMatchesTheChineseKeyForKey) {
  const auto chinese = PromptTableLines(false);
  const auto english = PromptTableLines(true);
  ASSERT_EQ(english.size(), chinese.size());
  auto placeholders = [](const std::wstring& text) {
    std::wstring out;
    for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at + 1)) out += text[at + 1];
    return out;
  };
  for (size_t i = 0; i < english.size(); ++i) {
    const auto& [key, text] = english[i];
    SCOPED_TRACE(key);
    EXPECT_EQ(key, chinese[i].first);
    EXPECT_EQ(placeholders(text), placeholders(chinese[i].second));
    EXPECT_EQ(text.find(L" onto %s") != std::wstring::npos, chinese[i].second.find(L"驶入 %s") != std::wstring::npos);
    for (wchar_t c : text) EXPECT_LT(c, 0x80) << "plain ASCII";
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text[0] >= L'A' && text[0] <= L'Z') << "a sentence";
  }
  const Bytes file = WritePromptTable(true);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(english.size()));
}

}  // namespace
}  // namespace mapmaker

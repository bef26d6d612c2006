// Trimming, file-name checks and SQL quoting.
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tabs are not trimmed and also stop the trimming: "  a\t " loses its outer spaces but keeps the
// tab.
TEST(Trim, SpacesOnlyBothEnds) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"  a\t ", L"a\t"}, {L"   ", L""}, {L"", L""}, {L"a b", L"a b"}, {L"\ta ", L"\ta"},
  };
  for (const auto& c : cases) {
    std::wstring s = c.in;
    Trim(s);
    EXPECT_EQ(s, c.out) << '"' << c.in << '"';
  }
}

// The result is 0 for a name with a forbidden character and 1 otherwise, so an empty name passes.
TEST(CheckName, RejectsEachForbiddenCharacter) {
  for (wchar_t bad : std::wstring(L"\\/:*?\"<>|")) {
    EXPECT_EQ(CheckName(std::wstring(L"ab") + bad + L"c"), 0) << bad;
  }
  EXPECT_EQ(CheckName(L""), 1);
  EXPECT_EQ(CheckName(L"Track 2015-04-10 \x8DEF\x7EBF.gpx"), 1);
}

TEST(CaseSqlStr, DoublesEveryApostrophe) {
  EXPECT_EQ(CaseSqlStr(L"a'b'c"), L"a''b''c");
  EXPECT_EQ(CaseSqlStr(L"''"), L"''''");
  EXPECT_EQ(CaseSqlStr(L""), L"");
}

TEST(CaseSqlStr, ResultsOfOtherCallsAndThreadsStayIntact) {
  // The first result is checked only after a second call, which would expose a buffer shared
  // between calls.
  const std::wstring first = CaseSqlStr(L"O'Brien");
  const std::wstring second = CaseSqlStr(L"x");
  EXPECT_EQ(first, L"O''Brien");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      // Each thread has its own text, so mixed-up results show: thread 1 passes ''1 and wants
      // ''''1.
      const std::wstring in = std::wstring(static_cast<size_t>(t + 1), L'\'') + std::to_wstring(t);
      const std::wstring want = std::wstring(static_cast<size_t>(2 * (t + 1)), L'\'') + std::to_wstring(t);
      for (int i = 0; i < 2000; ++i)
        if (CaseSqlStr(in) != want) ++wrong;
    });
  }
  // The threads hold a reference to the counter, so they must end before it is read and goes out
  // of scope.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

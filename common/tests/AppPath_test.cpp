// The program's path and version texts.
#include "AppPath.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// The index of the last backslash equals the length of the path, so the path carries no trailing
// separator: for "\APP" that backslash stands at index 4 of the full name.
TEST(AppPath, PathIsTheFullNameUpToItsLastBackslash) {
  const std::wstring full = GetApplicationFullName();
  const std::wstring path = GetApplicationPath();
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full.rfind(L'\\'), path.size());
  EXPECT_EQ(full.compare(0, path.size(), path), 0);
  EXPECT_EQ(path, L"\\APP");
}

TEST(GetGlobalFileName, FitsExactlyOrWritesNothing) {
  const std::wstring want = std::wstring(GetApplicationPath()) + L"\\State.ini";
  // The size counts the terminator: "\APP\State.ini" has 14 characters, so 15 is the smallest size
  // that succeeds and 14 must already fail.
  const int need = static_cast<int>(want.size()) + 1;
  wchar_t buf[64];
  const struct {
    int size;
    int result;
  } cases[] = {{need, 1}, {need - 1, 0}, {1, 0}, {0, 0}, {64, 1}};
  for (const auto& c : cases) {
    // Refilled for each case, so that a '#' in front proves this call wrote nothing, whatever an
    // earlier successful case left there.
    std::wmemset(buf, L'#', 64);
    EXPECT_EQ(GetGlobalFileName(L"State.ini", buf, c.size), c.result) << c.size;
    if (c.result) {
      EXPECT_EQ(std::wstring(buf), want);
    } else {
      EXPECT_EQ(buf[0], L'#') << c.size;
    }
  }
}

class ExeVersionTest : public ::testing::Test {
 protected:
  // The record set by a test outlasts its body, so the built-in one is put back for whichever test
  // runs next.
  void TearDown() override { SetExeVersionRecord(BuiltInExeVersionRecord()); }
};

TEST_F(ExeVersionTest, BuiltInRecordFillsAllFour) {
  std::wstring version = L"old", company, copyright, product;
  EXPECT_EQ(GetExeVersion(version, company, copyright, product), 1);
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version, L"old");
  EXPECT_EQ(product, L"Corvane");
  EXPECT_FALSE(company.empty());
  EXPECT_FALSE(copyright.empty());
}

TEST_F(ExeVersionTest, FirstTranslationOnlyAndMissingValuesKept) {
  ExeVersionRecord r;
  // The pair 0x0409, 0x04E4 selects the keys under "040904e4": four lower-case hex digits for each
  // number, language first.
  r.translations = {{0x0409, 0x04E4}, {0x0804, 0x04B0}};
  r.strings[L"\\StringFileInfo\\040904e4\\ProductVersion"] = L"2.1";
  r.strings[L"\\StringFileInfo\\040904e4\\ProductName"] = L"Unit";
  // Present only under the second pair, so company keeping "keep" shows that there is no fallback
  // to later translations.
  r.strings[L"\\StringFileInfo\\080404b0\\CompanyName"] = L"second translation";
  SetExeVersionRecord(&r);
  std::wstring version = L"x", company = L"keep", copyright = L"keep too", product;
  EXPECT_EQ(GetExeVersion(version, company, copyright, product), 1);
  EXPECT_EQ(version, L"2.1");
  EXPECT_EQ(company, L"keep");
  EXPECT_EQ(copyright, L"keep too");
  EXPECT_EQ(product, L"Unit");
}

TEST_F(ExeVersionTest, NoRecordOrNoTranslationFails) {
  ExeVersionRecord noTranslation;
  // A string alone is not enough: with an empty translation list the call fails just as with a
  // null record.
  noTranslation.strings[L"\\StringFileInfo\\080404b0\\ProductName"] = L"unused";
  const ExeVersionRecord* records[] = {nullptr, &noTranslation};
  for (const ExeVersionRecord* r : records) {
    SetExeVersionRecord(r);
    std::wstring version = L"x", company = L"c", copyright, product = L"p";
    EXPECT_EQ(GetExeVersion(version, company, copyright, product), 0);
    EXPECT_EQ(version, L"");  // only the first text is emptied
    EXPECT_EQ(company, L"c");
    EXPECT_EQ(product, L"p");
  }
}

}  // namespace

/*
 * CMIniFile_test.cpp — the engine's ini reader: line and section rules,
 * value forms, and bounded copies of string values.
 */
#include "sde/CMIniFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/DeviceRootTest.h"

namespace {

// Exercises the ini reader on small files written to the test device. Load stores a text and opens
// it in the shared ini_, and the tests then check which line a lookup picks and what each value
// form does with it.
class CMIniFileTest : public platform::testing::DeviceRootTest {
 protected:
  void Load(const std::string& text) {
    device_.Put("cfg/test.ini", text);
    ASSERT_NE(ini_.Open("\\cfg\\test.ini"), 0);
  }
  sde::CMIniFile ini_;
};

TEST_F(CMIniFileTest, FindsKeysOfTheirSection) {
  Load(
      "[MEMORY]\r\npoolsize=0x2D00000\r\n[SCALE]\r\nfontsize=12\r\nlen = 50  "
      "\r\nratio=1.5\r\n[OTHER]\r\nlen=7\r\n");
  // The value column is what v holds afterwards: -1 means that a miss left it alone, and poolsize
  // gives 0 because %d stops at the x of 0x2D00000.
  struct {
    const char* section;
    const char* key;
    int found, value;
  } cases[] = {
      {"SCALE", "len", 1, 50},     {"SCALE", "fontsize", 1, 12}, {"MEMORY", "poolsize", 1, 0},
      {"SCALE", "missing", 0, -1}, {"NOPE", "len", 0, -1},       {"OTHER", "len", 1, 7},
  };
  for (const auto& c : cases) {
    int v = -1;
    EXPECT_EQ(ini_.Read(c.section, c.key, v), c.found) << c.section << "/" << c.key;
    EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
  }
  float f = 0;
  EXPECT_EQ(ini_.Read("SCALE", "ratio", f), 1);
  EXPECT_FLOAT_EQ(f, 1.5f);

  // A non-null target is written without a length check, so the buffer must have kMaxValue bytes.
  char buf[sde::CMIniFile::kMaxValue] = {};
  char* target = buf;
  EXPECT_EQ(ini_.Read("SCALE", "len", target), 0) << "the string form always answers 0";
  EXPECT_STREQ(buf, "50  ") << "leading blanks go, trailing ones stay";
  char* copy = nullptr;
  ini_.Read("MEMORY", "poolsize", copy);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "0x2D00000");
  EngineHeapFree(copy);
}

TEST_F(CMIniFileTest, LineRules) {
  struct {
    const char* legend;
    const char* text;
    int found;
  } cases[] = {
      {"LF-only line ends make one unread line", "[A]\nkey=1\n", 0},
      {"CR-only line ends", "[A]\rkey=1\r", 1},
      {"last line without CR is not read", "[A]\r\nkey=1", 0},
      {"section name without brackets", "A\r\nkey=1\r\n", 1},
      {"a bracket line ends the section", "[A]\r\n[B]\r\nkey=1\r\n", 0},
      {"the first section line wins", "[A]\r\nother=2\r\n[X]\r\n[A]\r\nkey=1\r\n", 0},
  };
  for (const auto& c : cases) {
    // A new reader for each case keeps the data of the previous one out.
    sde::CMIniFile ini;
    device_.Put("cfg/rules.ini", c.text);
    ASSERT_NE(ini.Open("\\cfg\\rules.ini"), 0) << c.legend;
    int v = 0;
    EXPECT_EQ(ini.Read("A", "key", v), c.found) << c.legend;
  }
  sde::CMIniFile none;
  // The 3 must survive, since a reader whose Open failed finds nothing.
  int v = 3;
  EXPECT_EQ(none.Open("\\cfg\\absent.ini"), 0);
  EXPECT_EQ(none.Read("A", "key", v), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(CMIniFileTest, StringValuesNeverOverrunTheirBuffer) {
  // A value far longer than a line: the copy stops at the line limit.
  Load("[PATH]\r\nroot=" + std::string(1000, 'x') + "\r\n");
  char* buf = static_cast<char*>(EngineHeapAlloc(sde::CMIniFile::kMaxValue));
  char* target = buf;
  ini_.Read("PATH", "root", target);
  // "root=" takes 5 of the 259 characters kept, so 254 remain for the value.
  EXPECT_EQ(std::strlen(buf), 259u - 5u) << "the line is cut at 259 characters";
  EngineHeapFree(buf);

  // Eight bytes hold seven characters and the NUL.
  char small[8];
  EXPECT_EQ(ini_.Read("PATH", "root", small, sizeof small), 1);
  EXPECT_STREQ(small, "xxxxxxx");
}

}  // namespace

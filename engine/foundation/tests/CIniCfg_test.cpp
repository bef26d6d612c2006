/*
 * CIniCfg_test.cpp — the engine ini settings from en.ini fixtures
 * (tests/data/en_*.ini): full file, hexadecimal value, missing section,
 * missing file.
 */
#include "sde/CIniCfg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/DeviceRootTest.h"

namespace {

class CIniCfgTest : public platform::testing::DeviceRootTest {
 protected:
  void PutFixture(const std::string& name, const std::string& rel) {
    std::ifstream f(std::string(CORVANE_SOURCE_DIR) + "/engine/foundation/tests/data/" + name,
                    std::ios::binary);
    ASSERT_TRUE(f) << name;
    device_.Put(rel, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
};

TEST_F(CIniCfgTest, ReadsTheFiveSettings) {
  struct {
    const char* fixture;
    int sysMem, os, weight, font, len;
  } cases[] = {
      {"en_full.ini", 8388608, 5, 4500, 14, 60},
      {"en_hex.ini", 0, 6, 6000, 16, 50},  // "0x2D00000" scans as 0
      {"en_nomemory.ini", 47185920, 7, 6000, 12, 40},
      {nullptr, 47185920, 6, 6000, 12, 50},  // no file: every default
  };
  for (const auto& c : cases) {
    if (c.fixture) PutFixture(c.fixture, "cfg/en.ini");
    const sde::CIniCfg cfg("\\cfg/en.ini");
    const std::string legend = c.fixture ? c.fixture : "missing";
    EXPECT_EQ(cfg.GetSysMem(), c.sysMem) << legend;
    EXPECT_EQ(cfg.GetOsVersion(), c.os) << legend;
    EXPECT_EQ(cfg.GetWeightUptoLink(), c.weight) << legend;
    EXPECT_EQ(cfg.GetScaleFontSize(), c.font) << legend;
    EXPECT_EQ(cfg.GetScaleLen(), c.len) << legend;
    const sde::CIniCfg copy(cfg);
    EXPECT_EQ(copy.GetScaleLen(), c.len);
    if (c.fixture) DeleteFileA("\\cfg\\en.ini");
  }
}

}  // namespace

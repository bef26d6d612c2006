// Every window type opened after boot (--open-window N, 1-58) on the demo
// device, in the Chinese and in the English interface, and the popup menu
// its menu key opens: no text that a title, label, button, check box,
// combo box, list or menu row draws is cut by its field (the "cut" entries
// of the key script's texts dump, which the widgets fill from their last
// drawing with the UI font).  Each case boots the program once per window
// of its group; a failure names the window, the language and the texts
// cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

// "kind: text" for every text cut in the dump, depth first.
void CollectCuts(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.contains("cut"))
    for (const auto& t : node["cut"]) out.push_back(node["kind"].get<std::string>() + ": " + t.get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectCuts(c, out);
  if (node.contains("menu")) CollectCuts(node["menu"], out);
}

struct Group {
  int language;  // 0 Chinese, 1 English
  int first, last;
};

std::string Name(const ::testing::TestParamInfo<Group>& info) {
  return std::string(info.param.language ? "English" : "Chinese") + "_" + std::to_string(info.param.first) + "_" +
         std::to_string(info.param.last);
}

class ScreenFit : public ::testing::TestWithParam<Group> {};

TEST_P(ScreenFit, NoTextIsCutByItsField) {
  const Group g = GetParam();
  ScratchDir scratch("fit_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(programtest::MakeDevice(dir, kBin, kSource));
  programtest::UseLanguage(root, g.language);
  for (int n = g.first; n <= g.last; ++n) {
    // The window, then its menu (the menu key; on a window without one the
    // same window again).
    const std::string dump = dir + "/" + std::to_string(n) + ".json";
    const std::string menuDump = dir + "/" + std::to_string(n) + "-menu.json";
    WriteTextFile(dir + "/keys.txt",
                  "wait 3000\ntexts " + dump + "\npress F4\nwait 1500\ntexts " + menuDump + "\npress F7\n");
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                               dir + "/keys.txt", "--open-window", std::to_string(n)},
                              {"ASAN_OPTIONS=detect_leaks=0"}));
    EXPECT_EQ(program.Wait(240000), 0) << "window " << n;
    for (const std::string& file : {dump, menuDump}) {
      const std::string json = ReadAll(file);
      if (json.empty()) {
        ADD_FAILURE() << file << ": no texts dump";
        continue;
      }
      std::vector<std::string> cuts;
      CollectCuts(nlohmann::json::parse(json), cuts);
      for (const std::string& cut : cuts) ADD_FAILURE() << "window " << n << (file == dump ? "" : " menu") << " cuts " << cut;
    }
  }
}

// Groups small enough that a case boots a handful of times.
std::vector<Group> Groups() {
  std::vector<Group> out;
  for (int language : {0, 1})
    for (int first = 1; first <= 58; first += 6) out.push_back({language, first, std::min(first + 5, 58)});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenFit, ::testing::ValuesIn(Groups()), Name);

}  // namespace

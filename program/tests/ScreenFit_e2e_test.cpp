// Every window type opened after boot (--open-window N, 1-58) on the demo
// device, in the Chinese and in the English interface, its later rows and
// pages (six presses of the Down key: an icon grid's second page, a list's later
// rows) and the popup menu its menu key opens: no text that a title, label, button, check box,
// combo box, list or menu row draws is cut by its field (the "cut" entries
// of the key script's texts dump, which the widgets fill from their last
// drawing with the UI font); and in the English interface no text shows a
// Chinese character but the Chinese language's own name.  Each case boots
// the program once per window of its group; a failure names the window,
// the language and the texts cut or not in English.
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

// Every text of the dump with a CJK character (ideographs, CJK punctuation
// and full-width forms) once the Chinese language's own name is taken out.
void CollectChinese(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.is_string()) {
    std::wstring text;
    const std::string utf8 = node.get<std::string>();
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      wchar_t w = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
      for (int k = 1; k < n && i + k < utf8.size(); ++k) w = (w << 6) | (utf8[i + k] & 0x3F);
      text += w;
      i += n;
    }
    for (size_t at; (at = text.find(L"中文")) != std::wstring::npos;) text.erase(at, 2);
    if (std::any_of(text.begin(), text.end(),
                    [](wchar_t c) { return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); }))
      out.push_back(utf8);
    return;
  }
  if (node.is_object()) {
    for (const auto& [key, value] : node.items())
      if (key != "kind") CollectChinese(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectChinese(value, out);
  }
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
    // The window, its later rows or page, then its menu (the menu key; on a
    // window without one the same window again).
    const std::string dump = dir + "/" + std::to_string(n) + ".json";
    const std::string laterDump = dir + "/" + std::to_string(n) + "-later.json";
    const std::string menuDump = dir + "/" + std::to_string(n) + "-menu.json";
    std::string down;
    for (int i = 0; i < 6; ++i) down += "press DOWN\nwait 200\n";
    WriteTextFile(dir + "/keys.txt", "wait 3000\ntexts " + dump + "\n" + down + "wait 1000\ntexts " + laterDump +
                                         "\npress F4\nwait 1500\ntexts " + menuDump + "\npress F7\n");
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                               dir + "/keys.txt", "--open-window", std::to_string(n)},
                              {"ASAN_OPTIONS=detect_leaks=0"}));
    EXPECT_EQ(program.Wait(240000), 0) << "window " << n;
    for (const std::string& file : {dump, laterDump, menuDump}) {
      const std::string where = file == dump ? "" : file == laterDump ? " further down" : " menu";
      const std::string json = ReadAll(file);
      if (json.empty()) {
        ADD_FAILURE() << file << ": no texts dump";
        continue;
      }
      const nlohmann::json texts = nlohmann::json::parse(json);
      std::vector<std::string> cuts;
      CollectCuts(texts, cuts);
      for (const std::string& cut : cuts) ADD_FAILURE() << "window " << n << where << " cuts " << cut;
      if (g.language != 1) continue;
      std::vector<std::string> chinese;
      CollectChinese(texts, chinese);
      for (const std::string& text : chinese)
        ADD_FAILURE() << "window " << n << where << " shows Chinese in English: " << text;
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

// Every window type opened after boot (--open-window N, 1-58) on the demo
// device, in the Chinese and in the English interface: the window, each of
// six presses of the Down key after it (an icon grid's later pages, a
// list's later rows), the popup menu its menu key opens, and what each
// entry of that menu brings up (message boxes: delete questions, notices,
// errors; other screens); and the start-up report of damaged files.  No
// text that a title, label, button, check box, combo box, list, menu row or
// message box draws is cut by its field (the "cut" entries of the key
// script's texts dump, which the widgets fill from their last drawing with
// the UI font) and no menu row is drawn shortened; no two texts are drawn
// over each other (the "drawn" boxes of one layer: the screen, a window or
// a message box over it); no text starts on or outside the frame of the
// box it is drawn in, and no list's column title reaches its list's frame;
// and in the English interface no text shows a Chinese character but the
// Chinese language's own name.  The coordinate settings' projection list
// is opened and walked in both languages: no projection's name is drawn
// shortened or cut, in the list, its box or on the screen.  A failure
// names the window, the step, the language and the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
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

// "whole -> shown" for every menu row drawn shortened ("..." in its
// middle): a menu's wording must fit its row.
void CollectShortenedMenuRows(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node["kind"] == "menu-item" && node.contains("drawn") && !node["texts"].empty())
    for (const auto& d : node["drawn"])
      if (d[0] != node["texts"][0])
        out.push_back(node["texts"][0].get<std::string>() + " -> " + d[0].get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectShortenedMenuRows(c, out);
  if (node.contains("menu")) CollectShortenedMenuRows(node["menu"], out);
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

// A text's place as the dump gives it.
struct Drawn {
  std::string text;
  int left, top, right, bottom;
};

// The "drawn" boxes by layer: the screen is layer 0; a window or message
// box among the children starts a layer of its own (it covers what lies
// beneath, whose places are those of its last paint).  The dump's "menu"
// member repeats a menu window of the tree and is left out.
void CollectDrawn(const nlohmann::json& node, size_t layer, std::vector<std::vector<Drawn>>& layers) {
  if (layers.size() <= layer) layers.resize(layer + 1);
  if (node.contains("drawn"))
    for (const auto& d : node["drawn"])
      layers[layer].push_back({d[0].get<std::string>(), d[1].get<int>(), d[2].get<int>(), d[3].get<int>(), d[4].get<int>()});
  if (!node.contains("children")) return;
  for (const auto& c : node["children"]) {
    const std::string kind = c["kind"].get<std::string>();
    if (kind == "window" || kind == "messagebox") {
      layers.emplace_back();
      CollectDrawn(c, layers.size() - 1, layers);
    } else {
      CollectDrawn(c, layer, layers);
    }
  }
}

// "A over B" for every two texts of one layer whose ink boxes share more
// than a pixel's row or column (a descender may touch the next line's
// ascender where the letters do not meet).
std::vector<std::string> Overlaps(const nlohmann::json& texts) {
  std::vector<std::vector<Drawn>> layers;
  CollectDrawn(texts, 0, layers);
  std::vector<std::string> out;
  for (const auto& layer : layers)
    for (size_t i = 0; i < layer.size(); ++i)
      for (size_t j = i + 1; j < layer.size(); ++j) {
        const Drawn &a = layer[i], &b = layer[j];
        if (std::min(a.right, b.right) - std::max(a.left, b.left) > 1 &&
            std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 1)
          out.push_back("\"" + a.text + "\" over \"" + b.text + "\"");
      }
  return out;
}

// "text in kind" for every text whose ink starts on or outside the frame
// of the box it is drawn in (the widget's "plate", the inside of the frame
// its background drew), depth first.
void CollectOnFrame(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.contains("plate") && node.contains("drawn")) {
    const auto& p = node["plate"];
    for (const auto& d : node["drawn"])
      if (d[1].get<int>() < p[0].get<int>() || d[2].get<int>() < p[1].get<int>())
        out.push_back("\"" + d[0].get<std::string>() + "\" in " + node["kind"].get<std::string>());
  }
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectOnFrame(c, out);
}

// Every column title of a list header whose ink reaches the edge of its
// list's plate (the inside of the list's frame), on the left or on the
// right: a title squeezed into its column is drawn over the header's rim.
void CollectTitlesOnListFrame(const nlohmann::json& node, const nlohmann::json* plate,
                              std::vector<std::string>& out) {
  if (node["kind"] == "header" && plate && node.contains("drawn"))
    for (const auto& d : node["drawn"])
      if (d[1].get<int>() <= (*plate)[0].get<int>() || d[3].get<int>() >= (*plate)[2].get<int>())
        out.push_back(d[0].get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"])
      CollectTitlesOnListFrame(c, node.contains("plate") ? &node["plate"] : nullptr, out);
}

// Every failure of one texts dump: cut texts, texts drawn over each other,
// texts starting on their box's frame, column titles on their list's frame
// and, in English, Chinese.
void CheckDump(const std::string& file, const std::string& where, int language) {
  const std::string json = ReadAll(file);
  if (json.empty()) {
    ADD_FAILURE() << where << ": no texts dump " << file;
    return;
  }
  const nlohmann::json texts = nlohmann::json::parse(json);
  std::vector<std::string> cuts;
  CollectCuts(texts, cuts);
  for (const std::string& cut : cuts) ADD_FAILURE() << where << " cuts " << cut;
  std::vector<std::string> shortened;
  CollectShortenedMenuRows(texts, shortened);
  for (const std::string& row : shortened) ADD_FAILURE() << where << " shortens the menu row " << row;
  for (const std::string& overlap : Overlaps(texts)) ADD_FAILURE() << where << " draws " << overlap;
  std::vector<std::string> onFrame;
  CollectOnFrame(texts, onFrame);
  for (const std::string& text : onFrame) ADD_FAILURE() << where << " starts on its box's frame: " << text;
  std::vector<std::string> titles;
  CollectTitlesOnListFrame(texts, nullptr, titles);
  for (const std::string& title : titles)
    ADD_FAILURE() << where << " draws a column title on its list's frame: " << title;
  if (language != 1) return;
  std::vector<std::string> chinese;
  CollectChinese(texts, chinese);
  for (const std::string& text : chinese) ADD_FAILURE() << where << " shows Chinese in English: " << text;
}

// Rows of the popup menu in a dump (0 when none is open).
size_t MenuRows(const std::string& file) {
  const std::string json = ReadAll(file);
  if (json.empty()) return 0;
  const nlohmann::json texts = nlohmann::json::parse(json);
  if (!texts.contains("menu")) return 0;
  size_t rows = 0;
  std::vector<const nlohmann::json*> todo = {&texts["menu"]};
  while (!todo.empty()) {
    const nlohmann::json* node = todo.back();
    todo.pop_back();
    if ((*node)["kind"] == "menu-item") ++rows;
    if (node->contains("children"))
      for (const auto& c : (*node)["children"]) todo.push_back(&c);
  }
  return rows;
}

int Boot(const std::string& root, const std::string& keys, const std::vector<std::string>& extra) {
  Child program;
  std::vector<std::string> args = {kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                                   keys};
  args.insert(args.end(), extra.begin(), extra.end());
  if (!program.Start(args, {"ASAN_OPTIONS=detect_leaks=0"})) return -1;
  return program.Wait(240000);
}

// The settings menu: an icon grid of 13 items, three to a row.
constexpr int kSettingsGrid = 28;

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
  ASSERT_TRUE(programtest::MakeDevice(dir));
  programtest::UseLanguage(root, g.language);
  const std::string language = g.language ? " (English)" : " (Chinese)";
  for (int n = g.first; n <= g.last; ++n) {
    const std::string window = "window " + std::to_string(n);
    const std::string stem = dir + "/" + std::to_string(n);
    // The window, each Down, then its menu (the menu key; on a window
    // without one the same window again).
    std::string keys = "wait 3000\ntexts " + stem + ".json\n";
    for (int i = 1; i <= 6; ++i) keys += "press DOWN\nwait 200\ntexts " + stem + "-down" + std::to_string(i) + ".json\n";
    keys += "press F4\nwait 1500\ntexts " + stem + "-menu.json\npress F7\n";
    WriteTextFile(dir + "/keys.txt", keys);
    EXPECT_EQ(Boot(root, dir + "/keys.txt", {"--open-window", std::to_string(n)}), 0) << window;
    CheckDump(stem + ".json", window + language, g.language);
    for (int i = 1; i <= 6; ++i)
      CheckDump(stem + "-down" + std::to_string(i) + ".json", window + " after Down " + std::to_string(i) + language,
                g.language);
    CheckDump(stem + "-menu.json", window + " menu" + language, g.language);
    if (n == kSettingsGrid) {
      // Down goes a row down the settings grid and repaints it: the fourth
      // shows its last page with its last icon selected.
      const std::string later = ReadAll(stem + "-down4.json");
      EXPECT_NE(later.find("\"shown\":12"), std::string::npos) << "settings grid after four Downs: " << later;
    }

    // Each entry of the menu in turn (Down from where the menu opens, so
    // every enabled row is reached): what it brings up, a message box or
    // another screen, then back (which also answers a question No).
    const size_t rows = MenuRows(stem + "-menu.json");
    if (rows == 0) continue;
    keys = "wait 3000\n";
    for (size_t k = 0; k <= rows; ++k) {
      keys += "press F4\nwait 1000\n";
      for (size_t i = 0; i < k; ++i) keys += "press DOWN\nwait 100\n";
      keys += "press RETURN\nwait 1500\ntexts " + stem + "-entry" + std::to_string(k) + ".json\npress F3\nwait 500\n";
    }
    keys += "press F7\n";
    WriteTextFile(dir + "/keys.txt", keys);
    EXPECT_EQ(Boot(root, dir + "/keys.txt", {"--open-window", std::to_string(n)}), 0) << window << " menu entries";
    for (size_t k = 0; k <= rows; ++k)
      CheckDump(stem + "-entry" + std::to_string(k) + ".json",
                window + " menu entry after " + std::to_string(k) + " Down" + language, g.language);
  }
}

// Groups small enough that a case boots a handful of times (each window
// once more to walk its menu).
std::vector<Group> Groups() {
  std::vector<Group> out;
  for (int language : {0, 1})
    for (int first = 1; first <= 58; first += 3) out.push_back({language, first, std::min(first + 2, 58)});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenFit, ::testing::ValuesIn(Groups()), Name);

// The start-up report of damaged files (user data scrambled, a map set
// file cut short) in each language: the boxes name both files.
class StartUpReportFit : public ::testing::TestWithParam<int> {};

TEST_P(StartUpReportFit, NamesTheFilesInTheInterfaceLanguage) {
  const int language = GetParam();
  ScratchDir scratch("fitbox_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(programtest::MakeDevice(dir));
  programtest::UseLanguage(root, language);
  const std::string userData = root + "/ResidentFlash/UserData/User.data";
  std::mt19937 random(111);
  std::string bytes(static_cast<size_t>(std::filesystem::file_size(userData)), '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(userData, std::ios::binary | std::ios::trunc) << bytes;
  std::filesystem::resize_file(root + "/SDMMC/Map/data.a11", 200000);
  // Three looks: the reports may take one box or more.
  std::string keys = "wait 3000\n";
  const std::vector<std::string> boxes = {"/box.json", "/box2.json", "/box3.json"};
  for (const std::string& box : boxes) keys += "texts " + dir + box + "\npress RETURN\nwait 500\n";
  WriteTextFile(dir + "/keys.txt", keys + "press F7\n");
  EXPECT_EQ(Boot(root, dir + "/keys.txt", {}), 0);
  const std::string legend = std::string("start-up report") + (language ? " (English)" : " (Chinese)");
  EXPECT_NE(ReadAll(dir + boxes[0]).find("\"kind\":\"messagebox\""), std::string::npos) << "no report shown";
  std::string all;
  for (const std::string& box : boxes) {
    if (ReadAll(dir + box).find("\"kind\":\"messagebox\"") == std::string::npos) continue;
    CheckDump(dir + box, legend, language);
    all += ReadAll(dir + box);
  }
  EXPECT_NE(all.find("User.data"), std::string::npos) << all;
  EXPECT_NE(all.find("data.a11"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Languages, StartUpReportFit, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "English" : "Chinese"; });


// "whole -> shown" for every list row, box face or label drawn shortened.
void CollectShortened(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.contains("rowsDrawn"))
    for (const auto& r : node["rowsDrawn"])
      if (r[0] != r[1]) out.push_back(r[1].get<std::string>() + " -> " + r[0].get<std::string>());
  if (node.contains("drawn") && !node["texts"].empty() && (node["kind"] == "combo" || node["kind"] == "text"))
    for (const auto& d : node["drawn"])
      if (std::find(node["texts"].begin(), node["texts"].end(), d[0]) == node["texts"].end())
        out.push_back(node["texts"][0].get<std::string>() + " -> " + d[0].get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectShortened(c, out);
}

// The ten projections of the coordinate settings in each language: the
// projection list seen from its top and from its end, then each
// projection chosen, in the list's box and, the panel closed, on the
// screen.  Every name is drawn whole (no row shortened, none cut), and
// the checks of every screen hold.
class ProjectionNamesFit : public ::testing::TestWithParam<int> {};

TEST_P(ProjectionNamesFit, EveryNameIsDrawnWhole) {
  const int language = GetParam();
  ScratchDir scratch("fitproj_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(programtest::MakeDevice(dir));
  programtest::UseLanguage(root, language);
  const std::string where = language ? " (English)" : " (Chinese)";
  // Projected (the radio), then the projection panel and its list.
  std::string keys = "wait 3000\npress DOWN\npress DOWN\npress RETURN\npress DOWN\npress DOWN\npress DOWN\n"
                     "press RETURN\nwait 500\npress RETURN\nwait 300\n";
  const std::string up = "press UP\npress UP\npress UP\npress UP\npress UP\npress UP\npress UP\npress UP\npress UP\n";
  keys += up + "wait 200\ntexts " + dir + "/top.json\n";
  for (int i = 0; i < 9; ++i) keys += "press DOWN\n";
  keys += "wait 200\ntexts " + dir + "/end.json\npress RETURN\nwait 300\npress F3\nwait 300\n";
  for (int type = 0; type < 10; ++type) {
    keys += "press RETURN\nwait 300\npress RETURN\nwait 300\n" + up;
    for (int i = 0; i < type; ++i) keys += "press DOWN\n";
    keys += "press RETURN\nwait 300\ntexts " + dir + "/panel" + std::to_string(type) + ".json\npress F3\nwait 300\ntexts " +
            dir + "/screen" + std::to_string(type) + ".json\n";
  }
  WriteTextFile(dir + "/keys.txt", keys + "press F7\n");
  ASSERT_EQ(Boot(root, dir + "/keys.txt", {"--open-window", "34"}), 0);
  std::vector<std::string> dumps = {"top", "end"};
  for (int type = 0; type < 10; ++type) {
    dumps.push_back("panel" + std::to_string(type));
    dumps.push_back("screen" + std::to_string(type));
  }
  std::set<std::string> listed;
  for (const std::string& name : dumps) {
    const std::string file = dir + "/" + name + ".json";
    const std::string json = ReadAll(file);
    ASSERT_FALSE(json.empty()) << "no texts dump " << file;
    const nlohmann::json texts = nlohmann::json::parse(json);
    if (name.rfind("screen", 0) == 0) {
      CheckDump(file, "projections, " + name + where, language);
    } else {
      // The panel covers the screen, whose texts the dump still holds
      // beneath it: only cuts and, in English, Chinese.
      std::vector<std::string> cuts, chinese;
      CollectCuts(texts, cuts);
      for (const std::string& cut : cuts) ADD_FAILURE() << name << where << " cuts " << cut;
      if (language == 1) CollectChinese(texts, chinese);
      for (const std::string& text : chinese) ADD_FAILURE() << name << where << " shows Chinese in English: " << text;
    }
    std::vector<std::string> shortened;
    CollectShortened(texts, shortened);
    for (const std::string& s : shortened) ADD_FAILURE() << name << where << " draws shortened: " << s;
    std::function<void(const nlohmann::json&)> rows = [&](const nlohmann::json& node) {
      if (node.contains("rowsDrawn"))
        for (const auto& r : node["rowsDrawn"]) listed.insert(r[1].get<std::string>());
      if (node.contains("children"))
        for (const auto& c : node["children"]) rows(c);
    };
    rows(texts);
  }
  EXPECT_EQ(listed.size(), 10u) << "every projection drawn in the list" << where;
}

INSTANTIATE_TEST_SUITE_P(Languages, ProjectionNamesFit, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "English" : "Chinese"; });

}  // namespace

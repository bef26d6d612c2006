// What a screen showed, from the JSON the key script's "texts" command
// writes: every text in reading order (its own texts, list rows, then its
// children's), and what a list shows selected.
#ifndef CORVANE_PROGRAM_TESTS_SCREENTEXTS_H
#define CORVANE_PROGRAM_TESTS_SCREENTEXTS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ProgramRun.h"

namespace programtest {

inline void CollectTexts(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.contains("texts"))
    for (const auto& t : node["texts"]) out.push_back(t.get<std::string>());
  if (node.contains("rows"))
    for (const auto& row : node["rows"])
      for (const auto& t : row) out.push_back(t.get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectTexts(c, out);
}

// The texts of a dump file; empty when it is missing or empty.
inline std::vector<std::string> ScreenTexts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> out;
  if (ss.str().empty()) return out;
  CollectTexts(nlohmann::json::parse(ss.str()), out);
  return out;
}

// The text that follows a caption ("长度" → the length text); empty when
// the caption is not there or ends the list.
inline std::string TextAfter(const std::vector<std::string>& texts, const std::string& caption) {
  for (size_t i = 0; i + 1 < texts.size(); ++i)
    if (texts[i] == caption) return texts[i + 1];
  return "";
}

// What a list's texts dump says: the row the keys act on ("current"), the
// row its last paint drew selected ("shown") and where, each row's first
// cell.
struct ListState {
  bool found = false;
  int current = -1, shown = -1;
  std::array<int, 4> rect = {0, 0, 0, 0};
  std::vector<std::string> names;
};

inline const nlohmann::json* FirstList(const nlohmann::json& node) {
  // A grid or menu ("list") holds its items as children, the others rows.
  const std::string kind = node.value("kind", "");
  if (kind == "list" ||
      (node.contains("rows") && (kind == "table" || kind == "result-list" || kind == "choice-list")))
    return &node;
  if (node.contains("children"))
    for (const auto& c : node["children"])
      if (const nlohmann::json* found = FirstList(c)) return found;
  return nullptr;
}

inline ListState ReadList(const std::string& path) {
  ListState state;
  const std::string text = platform::testing::ReadAll(path);
  if (text.empty()) return state;
  const nlohmann::json dump = nlohmann::json::parse(text);
  const nlohmann::json* list = FirstList(dump);
  if (!list) return state;
  state.found = true;
  state.current = list->value("current", -1);
  state.shown = list->value("shown", -1);
  if (list->contains("shownRect"))
    for (size_t i = 0; i < 4; ++i) state.rect[i] = (*list)["shownRect"][i].get<int>();
  if (list->contains("rows"))
    for (const auto& row : (*list)["rows"]) state.names.push_back(row.empty() ? "" : row[0].get<std::string>());
  return state;
}

// Every text of a dump but the rows of its lists: what the screen says
// besides them (a question, a title, a field).
inline void OwnTexts(const nlohmann::json& node, std::string& out) {
  if (node.contains("texts"))
    for (const auto& t : node["texts"]) out += t.get<std::string>() + "\n";
  if (node.contains("children"))
    for (const auto& c : node["children"]) OwnTexts(c, out);
  if (node.contains("menu")) OwnTexts(node["menu"], out);
}

inline std::string OwnTexts(const std::string& path) {
  std::string out;
  const std::string text = platform::testing::ReadAll(path);
  if (!text.empty()) OwnTexts(nlohmann::json::parse(text), out);
  return out;
}

// How unlike the pixels of rectangle ra in shot a are those of rb in b:
// the mean difference of the rows' left edges (left of any text or icon),
// where a selected row shows its highlight.
inline double EdgeDistance(const platform::Image& a, const std::array<int, 4>& ra, const platform::Image& b,
                           const std::array<int, 4>& rb) {
  const int height = std::min(ra[3] - ra[1], rb[3] - rb[1]);
  double sum = 0;
  int n = 0;
  for (int y = 2; y < height - 2; ++y)
    for (int dx : {1, 2}) {
      const uint8_t* p = &a.rgba()[(static_cast<size_t>(ra[1] + y) * a.width() + ra[0] + dx) * 4];
      const uint8_t* q = &b.rgba()[(static_cast<size_t>(rb[1] + y) * b.width() + rb[0] + dx) * 4];
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
      ++n;
    }
  return n ? sum / n : 0;
}


// A walk through a list: the texts dump and the screenshot after opening
// (step 0) and after each key of moves, into dir/walk-<step>.json and .png.
inline std::string WalkScript(const std::string& dir, const std::vector<std::string>& moves) {
  auto step = [&](size_t i) { return dir + "/walk-" + std::to_string(i); };
  std::string script = "texts " + step(0) + ".json\nshot " + step(0) + ".png\n";
  for (size_t i = 0; i < moves.size(); ++i)
    script += "press " + moves[i] + "\nwait 300\ntexts " + step(i + 1) + ".json\nshot " + step(i + 1) + ".png\n";
  return script;
}

// Checks the walk of WalkScript: the list's selected row after each key is
// rows[i], and after every key the row its paint drew selected is that row,
// which the screenshot shows too (the row's left edge now looks like the
// highlighted row's did, and unlike itself before).  The list as the last
// step left it.
inline ListState ExpectWalkShown(const std::string& dir, const std::vector<int>& rows) {
  std::vector<ListState> states;
  std::vector<platform::Image> shots(rows.size() + 1);
  for (size_t i = 0; i <= rows.size(); ++i) {
    const std::string step = dir + "/walk-" + std::to_string(i);
    states.push_back(ReadList(step + ".json"));
    EXPECT_TRUE(states.back().found) << platform::testing::ReadAll(step + ".json");
    EXPECT_TRUE(platform::testing::ReadPng(step + ".png", &shots[i])) << step;
    if (!states.back().found || shots[i].rgba().empty()) return ListState();
    // Before the first key the list may not have the focus yet (no row
    // drawn selected); after a key that moved it, it has.
    if (i > 0 || states[i].shown >= 0) {
      EXPECT_EQ(states[i].shown, states[i].current)
          << "step " << i << ": the row drawn selected is not the row the keys act on";
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i + 1));
    EXPECT_EQ(states[i + 1].current, rows[i]);
    if (states[i + 1].shown < 0 || states[i].shown < 0 || states[i + 1].rect == states[i].rect) continue;
    const double likeHighlight = EdgeDistance(shots[i + 1], states[i + 1].rect, shots[i], states[i].rect);
    const double likeBefore = EdgeDistance(shots[i + 1], states[i + 1].rect, shots[i], states[i + 1].rect);
    EXPECT_LT(likeHighlight, likeBefore) << "the screenshot does not show the highlight on the selected row";
  }
  return states.back();
}

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_SCREENTEXTS_H

// What a screen showed, from the JSON the key script's "texts" command
// writes: every text in reading order (its own texts, list rows, then its
// children's).
#ifndef CORVANE_PROGRAM_TESTS_SCREENTEXTS_H
#define CORVANE_PROGRAM_TESTS_SCREENTEXTS_H

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_SCREENTEXTS_H

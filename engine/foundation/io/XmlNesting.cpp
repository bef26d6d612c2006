/*
 * XmlNesting.cpp — see sde/XmlNesting.h.
 */
#include "sde/XmlNesting.h"

#include <cstring>

namespace sde {

// Checks in one pass, without recursion, that elements nest no deeper than maxDepth. Opening tags
// raise the depth and closing tags lower it.
bool XmlNestingWithin(const std::string& text, int maxDepth) {
  int depth = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '<') continue;
    auto skipTo = [&](const char* end) {
      const size_t at = text.find(end, i);
      // Stops on the terminator's last character, since the loop's ++i steps past it; without a
      // terminator the scan ends.
      i = at == std::string::npos ? n : at + std::strlen(end) - 1;
    };
    if (text.compare(i, 4, "<!--") == 0) {
      skipTo("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipTo("]]>");
    } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
      skipTo(">");
    } else if (i + 1 < n && text[i + 1] == '/') {
      --depth;
      skipTo(">");
    } else {
      // A '>' inside quotes does not end the tag, as in <a t="x>y">.
      char quote = 0;
      size_t j = i + 1;
      for (; j < n; ++j) {
        if (quote) {
          if (text[j] == quote) quote = 0;
        } else if (text[j] == '"' || text[j] == '\'') {
          quote = text[j];
        } else if (text[j] == '>') {
          break;
        }
      }
      if (j >= n) return true;  // the parser reports the broken tag
      // With maxDepth 2, <a><b/><c> reaches 2 and passes; <a><b><c> reaches 3 and fails.
      if (text[j - 1] != '/' && ++depth > maxDepth) return false;
      i = j;
    }
  }
  return true;
}

}  // namespace sde

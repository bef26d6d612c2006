// Test support: XML documents nested far deeper than any reader allows,
// behind markup a count of its own would misread (the parser reads them as
// written and recurses once per level).
//
// Callers: the tests of every XML reader of outside files (settings, GPX,
// KML, map style) and the nesting check itself.
#ifndef PLATFORM_TESTING_HOSTILEXML_H
#define PLATFORM_TESTING_HOSTILEXML_H

#include <string>

namespace platform {
namespace testing {

// `levels` elements `name` inside root, behind a start tag whose name holds
// a quote (a count that treats it as opening a value sees one tag up to the
// closing quote at the end).
inline std::string QuoteInNameNesting(const std::string& root, const std::string& name, int levels) {
  std::string s = "<" + root + "><" + name + "'>";
  for (int i = 0; i < levels; ++i) s += "<" + name + ">";
  return s + "'";
}

// `levels` end tags in a DOCTYPE's internal subset, then `levels` elements
// `name` inside root.  The subset opens with a nested bracket pair followed
// by a '>': a count that reads the end tags goes that far below zero first,
// and one that does not count the inner '[' ends the DOCTYPE at that '>',
// meets the end tags at the root level and takes the document for one the
// parser stops on.
inline std::string DoctypeSubsetNesting(const std::string& root, const std::string& name, int levels) {
  std::string s = "<!DOCTYPE " + root + " [ [ ]> ";
  for (int i = 0; i < levels; ++i) s += "</" + name + ">";
  s += " ]><" + root + ">";
  for (int i = 0; i < levels; ++i) s += "<" + name + ">";
  return s;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_HOSTILEXML_H

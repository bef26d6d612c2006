/*
 * XmlNesting.cpp — see platform/XmlNesting.h.
 *
 * The scan reads the text exactly as RapidXml's parser does with its default
 * flags, so no markup can hide an element from it: element and attribute
 * names take the parser's characters (a quote is a name character);
 * attribute values end at their own quote; a processing instruction or the
 * XML declaration ends at "?>", a comment at "-->", CDATA at "]]>", a
 * DOCTYPE at the first '>' outside its bracketed internal subset (brackets
 * counted as the parser counts them, so closing tags inside it close
 * nothing); any other "<!" at its first '>'; text outside the root element
 * and an end tag at the root level stop the parser; a NUL ends the document.
 * Where the parser would stop with an error the scan stops too, so its count
 * is never below the depth the parser reaches.  It keeps a counter only, so
 * it takes no memory whatever the text; a listener, when given, hears each
 * element's tags (the track library takes the spans it rewrites so).
 */
#include "platform/XmlNesting.h"

#include <cstring>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameChar(char c) { return c != 0 && !IsBlank(c) && c != '/' && c != '>' && c != '?'; }
bool IsAttributeNameChar(char c) { return IsNameChar(c) && c != '!' && c != '<' && c != '='; }

// Moves p past the first occurrence of marker; false at the end of the text.
bool SkipPast(const char*& p, const char* marker) {
  const char* at = std::strstr(p, marker);
  if (!at) return false;
  p = at + std::strlen(marker);
  return true;
}

// Moves p past "<!…>" (p at the '!'); false where the parser stops.
bool SkipDeclaration(const char*& p) {
  if (std::strncmp(p, "!--", 3) == 0) {
    p += 3;
    return SkipPast(p, "-->");
  }
  if (std::strncmp(p, "![CDATA[", 8) == 0) {
    p += 8;
    return SkipPast(p, "]]>");
  }
  if (std::strncmp(p, "!DOCTYPE", 8) == 0 && IsBlank(p[8])) {
    p += 9;
    while (*p != '>') {
      if (*p == 0) return false;
      if (*p++ != '[') continue;
      for (int brackets = 1; brackets > 0; ++p) {
        if (*p == 0) return false;
        if (*p == '[') ++brackets;
        if (*p == ']') --brackets;
      }
    }
    ++p;
    return true;
  }
  p = std::strchr(p, '>');
  if (!p) return false;
  ++p;
  return true;
}

// Moves p past a start tag's name and attributes (p after its '<'); sets
// empty for "/>"; false where the parser stops.
bool SkipStartTag(const char*& p, bool& empty) {
  const char* name = p;
  while (IsNameChar(*p)) ++p;
  if (p == name) return false;
  while (IsBlank(*p)) ++p;
  while (IsAttributeNameChar(*p)) {
    while (IsAttributeNameChar(*p)) ++p;
    while (IsBlank(*p)) ++p;
    if (*p++ != '=') return false;
    while (IsBlank(*p)) ++p;
    const char quote = *p;
    if (quote != '"' && quote != '\'') return false;
    p = std::strchr(p + 1, quote);
    if (!p) return false;
    ++p;
    while (IsBlank(*p)) ++p;
  }
  empty = *p == '/';
  if (empty) ++p;
  if (*p != '>') return false;
  ++p;
  return true;
}

}  // namespace

bool XmlNestingWithin(const char* text, int maxDepth, XmlElementListener* listener) {
  const char* p = text;
  if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;  // the parser skips one byte-order mark
  int depth = 0;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == 0) return true;
    if (*p != '<') {
      if (depth == 0) return true;  // text outside the root: the parser stops
      p = std::strchr(p, '<');
      if (!p) return true;
      continue;
    }
    const char* tag = p++;
    if (depth > 0 && *p == '/') {
      ++p;
      while (IsNameChar(*p)) ++p;
      while (IsBlank(*p)) ++p;
      if (*p++ != '>') return true;
      --depth;
      if (listener) listener->End(tag, p);
      continue;
    }
    if (*p == '?') {
      ++p;
      if (!SkipPast(p, "?>")) return true;
      continue;
    }
    if (*p == '!') {
      if (!SkipDeclaration(p)) return true;
      continue;
    }
    const char* name = p;
    bool empty = false;
    if (!SkipStartTag(p, empty)) return true;
    if (!empty && depth + 1 > maxDepth) return false;
    if (listener) {
      const char* nameEnd = name;
      while (IsNameChar(*nameEnd)) ++nameEnd;
      listener->Start(tag, name, nameEnd, p, empty, depth + 1);
    }
    if (!empty) ++depth;
  }
}

bool XmlNestingWithin(const std::string& text, int maxDepth, XmlElementListener* listener) {
  return XmlNestingWithin(text.c_str(), maxDepth, listener);
}

}  // namespace platform

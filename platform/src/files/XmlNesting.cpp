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
 * element's tags (the track library takes the spans it rewrites so).  The
 * same scan finds the character references the parser decodes: in
 * character data and attribute values, never in markup it skips.
 */
#include "platform/XmlNesting.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// XML 1.0's Char production: what a character reference may name.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether every "&#" in [p, end) is a character reference as XML writes it
// ("&#" digits ";" or "&#x" hex digits ";") to a character XML allows.  The
// parser decodes references of any digits and value below 0x110000 (and
// wraps larger ones), so "&#0;" would end a name and "&#xD800;" leave bytes
// that are no UTF-8; XML calls each of them a fatal error.
bool ReferencesLegal(const char* p, const char* end) {
  while (p < end) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    if (!amp) return true;
    p = amp + 1;
    if (p >= end || *p != '#') continue;
    ++p;
    const bool hex = p < end && *p == 'x';
    if (hex) ++p;
    const char* digits = p;
    uint32_t code = 0;
    for (int d; p < end && (d = DigitValue(*p, hex)) >= 0; ++p) {
      if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);  // held above the range
    }
    if (p == digits || p >= end || *p != ';' || !IsXmlChar(code)) return false;
  }
  return true;
}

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
bool SkipStartTag(const char*& p, bool& empty, bool* references) {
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
    const char* value = p + 1;
    p = std::strchr(value, quote);
    if (!p) return false;
    if (references && !ReferencesLegal(value, p)) {
      *references = false;
      return false;
    }
    ++p;
    while (IsBlank(*p)) ++p;
  }
  empty = *p == '/';
  if (empty) ++p;
  if (*p != '>') return false;
  ++p;
  return true;
}

// The scan of both checks: false when an element opens deeper than
// maxDepth; references, when given, is cleared (and the scan ends) at the
// first character reference the parser would decode that XML refuses.
bool Scan(const char* text, int maxDepth, XmlElementListener* listener, bool* references) {
  const char* p = text;
  if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;  // the parser skips one byte-order mark
  int depth = 0;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == 0) return true;
    if (*p != '<') {
      if (depth == 0) return true;  // text outside the root: the parser stops
      const char* data = p;
      p = std::strchr(p, '<');
      if (references && !ReferencesLegal(data, p ? p : data + std::strlen(data))) {
        *references = false;
        return true;
      }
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
    if (!SkipStartTag(p, empty, references)) return true;
    if (!empty && depth + 1 > maxDepth) return false;
    if (listener) {
      const char* nameEnd = name;
      while (IsNameChar(*nameEnd)) ++nameEnd;
      listener->Start(tag, name, nameEnd, p, empty, depth + 1);
    }
    if (!empty) ++depth;
  }
}

}  // namespace

bool XmlNestingWithin(const char* text, int maxDepth, XmlElementListener* listener) {
  return Scan(text, maxDepth, listener, nullptr);
}

bool XmlNestingWithin(const std::string& text, int maxDepth, XmlElementListener* listener) {
  return XmlNestingWithin(text.c_str(), maxDepth, listener);
}

bool XmlReferencesLegal(const char* text) {
  bool legal = true;
  Scan(text, INT_MAX, nullptr, &legal);
  return legal;
}

bool XmlReferencesLegal(const std::string& text) { return XmlReferencesLegal(text.c_str()); }

}  // namespace platform

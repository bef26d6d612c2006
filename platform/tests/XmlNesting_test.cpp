/*
 * XmlNesting_test.cpp — the nesting check against the parser it guards:
 * markup that hides tags from a naive count (quotes in names, a DOCTYPE
 * subset holding end tags, "?>" and "-->" ends) is counted as the parser
 * reads it, and the hostile documents that would exhaust its stack are
 * refused.
 */
#include "platform/XmlNesting.h"

#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "platform/testing/HostileXml.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The deepest element level of a parsed document (the root is 1), walked
// without recursion.
int ParsedDepth(std::string text) {
  rapidxml::xml_document<char> doc;
  doc.parse<rapidxml::parse_default>(&text[0]);
  int deepest = 0;
  std::vector<std::pair<rapidxml::xml_node<char>*, int>> todo{{&doc, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    for (auto* c = node->first_node(); c; c = c->next_sibling()) {
      if (c->type() != rapidxml::node_element) continue;
      if (depth + 1 > deepest) deepest = depth + 1;
      todo.push_back({c, depth + 1});
    }
  }
  return deepest;
}

// Documents the parser reads, with the depth it reaches: the check passes
// each at exactly that depth and refuses it one level lower.
TEST(XmlNestingTest, CountsElementsAsTheParserOpensThem) {
  const struct {
    const char* legend;
    std::string text;
    int depth;
  } cases[] = {
      {"plain", "<a><b><c>x</c></b></a>", 3},
      {"quote in a name", "<a'><b\"><c>'\"</c></b\"></a'>", 3},
      {"attribute values hide markup", "<a v='<b><c>' w=\"</a>\">x</a>", 1},
      {"comment and CDATA hide markup", "<a><!-- <b><c> --><![CDATA[<b><c>]]><d></d></a>", 2},
      {"processing instruction ends at ?>", "<?xml version='1.0'?><a><?pi > <b><c> ?><d>x</d></a>", 2},
      {"DOCTYPE subset closes nothing",
       "<!DOCTYPE a [ <!ELEMENT a (b)> </a></a></a> [</b>] ]><a><b><c>x</c></b></a>", 3},
      {"DOCTYPE subset with nested brackets", "<!DOCTYPE a [ [x] <!ELEMENT a ANY> ]><a><b><c>x</c></b></a>", 3},
      {"other <! ends at >", "<a><!x <b>x</a>", 1},
      {"byte-order mark", "\xEF\xBB\xBF<a><b>x</b></a>", 2},
      {"end tag with blanks", "<a><b></b  ><b>x</b></a>", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(ParsedDepth(c.text), c.depth);  // the premise: the parser reaches this depth
    EXPECT_TRUE(platform::XmlNestingWithin(c.text, c.depth));
    EXPECT_FALSE(platform::XmlNestingWithin(c.text, c.depth - 1));
  }
}

// Documents the parser would recurse into hundreds of thousands of levels:
// refused, whatever markup came first.  Each would overflow the stack.
TEST(XmlNestingTest, RefusesHostileNesting) {
  const std::string levels = Repeat("<b>", 120000);
  const struct {
    const char* legend;
    std::string text;
  } cases[] = {
      {"quote in a tag name, 300 000 levels", platform::testing::QuoteInNameNesting("config", "b", 300000)},
      {"DOCTYPE subset of 120 000 end tags", platform::testing::DoctypeSubsetNesting("config", "b", 120000)},
      {"declaration holding a '>'", "<?xml version='1.0' x='>'?><?pi ><?><config>" + levels},
      {"comment holding end tags", "<config><!--" + Repeat("</b>", 1000) + "-->" + levels},
      {"deep and closed", "<config>" + levels + Repeat("</b>", 120000) + "</config>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_FALSE(platform::XmlNestingWithin(c.text, 64));
  }
}

// Where the parser stops with an error, it recurses no deeper: the check
// passes such a document rather than guess, and the parser refuses it.
TEST(XmlNestingTest, PassesWhatTheParserStopsOnFirst) {
  const std::string levels = Repeat("<b>", 1000);
  const char* const broken[] = {"</a>", "x<a>", "<a v=x>", "<a =''>", "<!-- ", "<?pi", "<!DOCTYPE a [", "<a/ >"};
  for (const char* head : broken) {
    SCOPED_TRACE(head);
    const std::string text = head + levels;
    EXPECT_TRUE(platform::XmlNestingWithin(text, 64));
    std::string copy = text;
    rapidxml::xml_document<char> doc;
    EXPECT_THROW(doc.parse<rapidxml::parse_default>(&copy[0]), rapidxml::parse_error);
  }
}

}  // namespace

namespace {

// References to characters XML refuses are found where the parser decodes
// them (character data, attribute values) and only there.  Each legal row
// also proves that the parser reads the document, so the check refuses no
// document the parser would take as written.
TEST(XmlReferencesTest, RefusesReferencesToCharactersXmlRefuses) {
  const struct {
    const char* legend;
    std::string doc;
    bool legal;
  } cases[] = {
      {"letters, CR and LF", "<a>A&#65;&#x42;&#13;&#10;&#9;</a>", true},
      {"edges of the ranges", "<a>&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</a>", true},
      {"an emoji as one reference", "<a>&#x1F600;</a>", true},
      {"named entities", "<a>&amp;&lt;&gt;&quot;&apos;</a>", true},
      {"NUL", "<a>A&#0;B</a>", false},
      {"NUL in hex with leading zeros", "<a>&#x0000;</a>", false},
      {"a control character", "<a>&#1;</a>", false},
      {"a lone high surrogate", "<a>A&#xD800;B</a>", false},
      {"a lone low surrogate", "<a>&#57343;</a>", false},
      {"a pair as two references", "<a>A&#xD83D;&#xDE00;B</a>", false},
      {"U+FFFE", "<a>&#xFFFE;</a>", false},
      {"U+FFFF", "<a>&#65535;</a>", false},
      {"past U+10FFFF", "<a>&#x110000;</a>", false},
      {"wrapping to a small number in 64 bits", "<a>&#18446744073709551681;</a>", false},
      {"no digits", "<a>&#;</a>", false},
      {"upper-case X", "<a>&#X41;</a>", false},
      {"hex digits in a decimal reference", "<a>&#1a;</a>", false},
      {"in an attribute", "<a v='x&#0;y'/>", false},
      {"in an attribute, legal", "<a v=\"&#x41;\"/>", true},
      {"in a later element", "<a><b>ok</b><c>&#xD800;</c></a>", false},
      {"in a comment: not a reference", "<a><!-- &#0; --></a>", true},
      {"in CDATA: not a reference", "<a><![CDATA[&#0;]]></a>", true},
      {"in a processing instruction", "<?pi &#0;?><a/>", true},
      {"in a DOCTYPE", "<!DOCTYPE a [ <!ENTITY e \"&#0;\"> ]><a/>", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::XmlReferencesLegal(c.doc), c.legal) << c.legend;
    if (c.legal) {
      std::string text = c.doc;
      rapidxml::xml_document<char> doc;
      EXPECT_NO_THROW(doc.parse<rapidxml::parse_default>(&text[0])) << c.legend;
    }
  }
}

}  // namespace

/*
 * XmlNesting.h — a check run before an XML document is parsed: RapidXml
 * recurses once per element level and must not meet a document nested
 * deeper than the stack can take.  The check follows the parser's own
 * grammar, so every element the parser would open is counted.  The common
 * library compiles the same source for its settings store.
 */
#ifndef SDE_XMLNESTING_H
#define SDE_XMLNESTING_H

#include <string>

namespace sde {

/* Whether RapidXml (default flags) parsing the NUL-terminated text opens no
 * element more than maxDepth levels deep (the root is level 1).  Where the
 * parser would stop with an error the answer is yes: it stops there too. */
bool XmlNestingWithin(const char* text, int maxDepth);
bool XmlNestingWithin(const std::string& text, int maxDepth);

}  // namespace sde

#endif  // SDE_XMLNESTING_H

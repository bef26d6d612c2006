/*
 * XmlNesting.h — a check run before an XML document is parsed: RapidXml
 * recurses once per element level and must not meet a document nested
 * deeper than the stack can take.  The check follows the parser's own
 * grammar, so every element the parser would open is counted.  Every XML
 * reader of outside files runs it: the settings store, both GPX readers,
 * the map style and the area files.
 */
#ifndef PLATFORM_XMLNESTING_H
#define PLATFORM_XMLNESTING_H

#include <string>

#include "platform/Types.h"

namespace platform {

/* What the check reads of each element, for a reader that needs elements'
 * byte spans (to rewrite one in place) by the same grammar.  Pointers are
 * into the checked text. */
class PLATFORM_API XmlElementListener {
 public:
  virtual ~XmlElementListener() = default;
  /* A start tag from its '<' (tag) to just past its '>' (contentBegin), its
   * name [name, nameEnd), empty for "<…/>", at level depth (the root is 1). */
  virtual void Start(const char* tag, const char* name, const char* nameEnd, const char* contentBegin, bool empty,
                     int depth) = 0;
  /* The end tag, from its '<' (tag) to just past its '>' (end), of the
   * element opened last. */
  virtual void End(const char* tag, const char* end) = 0;
};

/* Whether RapidXml (default flags) parsing the NUL-terminated text opens no
 * element more than maxDepth levels deep (the root is level 1).  Where the
 * parser would stop with an error the answer is yes: it stops there too.
 * A listener hears every element up to where the check stops (not the one
 * beyond the limit). */
PLATFORM_API bool XmlNestingWithin(const char* text, int maxDepth, XmlElementListener* listener = nullptr);
PLATFORM_API bool XmlNestingWithin(const std::string& text, int maxDepth, XmlElementListener* listener = nullptr);

/* Whether every character reference that RapidXml (default flags) would
 * decode in the NUL-terminated text (in character data and attribute
 * values; not in comments, CDATA, processing instructions or a DOCTYPE) is
 * written as XML writes one and names a character XML 1.0 allows: #x9, #xA,
 * #xD, #x20-#xD7FF, #xE000-#xFFFD, #x10000-#x10FFFF.  Anything else ("&#0;",
 * a surrogate "&#xD800;", a pair written as two references
 * "&#xD83D;&#xDE00;", "&#x110000;", "&#;") makes the document not
 * well-formed: the GPX readers refuse such a document whole, as damaged,
 * rather than read a name the parser bent.  Where the parser would stop
 * with an error the scan stops too (the parser refuses the rest). */
PLATFORM_API bool XmlReferencesLegal(const char* text);
PLATFORM_API bool XmlReferencesLegal(const std::string& text);

}  // namespace platform

#endif  // PLATFORM_XMLNESTING_H

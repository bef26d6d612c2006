/*
 * XmlNesting.h — a check run before an XML document is parsed: parsers
 * that recurse once per element level (RapidXml) must not meet a document
 * nested deeper than they can take.
 */
#ifndef SDE_XMLNESTING_H
#define SDE_XMLNESTING_H

#include <string>

namespace sde {

/* Whether no element of text lies more than maxDepth levels deep.
 * Comments, CDATA, declarations and quoted attribute values are skipped;
 * a tag left open at the end passes (the parser reports it). */
bool XmlNestingWithin(const std::string& text, int maxDepth);

}  // namespace sde

#endif  // SDE_XMLNESTING_H

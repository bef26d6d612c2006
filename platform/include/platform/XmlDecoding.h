/*
 * XmlDecoding.h — an XML document's bytes made UTF-8 where they lie, by
 * its byte-order mark, its first bytes (UTF-16 without mark) or its XML
 * declaration (iconv); shared by the track library's and the engine's GPX
 * readers so both read a file's encoding the same way and never hold a
 * second copy of a large file.
 */
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// How a document was stored, so that a rewrite can store it the same way.
struct XmlEncoding {
  enum Form { kUtf8, kUtf16Le, kUtf16Be, kOther } form = kUtf8;
  bool bom = false;
  std::string decode;  // iconv name the bytes are read with (kOther)
  std::string encode;  // iconv name new text is written in (kOther)
};

// The encoding named by the XML declaration at the start of an
// ASCII-compatible document, upper case; empty when there is none.  A name
// with characters other than letters, digits and ".-_:" is returned as
// "?" (never handed to iconv, whose names may carry options).
std::string DeclaredXmlEncoding(const std::string& raw);

// The document made UTF-8 without byte-order mark where it lies; UTF-8
// when nothing says otherwise.  False when the declared encoding is
// unknown, the bytes are not valid in it, or the text would be longer than
// maxBytes (then *tooLarge, when given, is set, and the text is left as it
// was).  enc tells how the bytes were stored.
//
// Room reserved behind the text (its capacity) spares a reallocation when
// the UTF-8 runs longer than the input.
bool DecodeXmlInPlace(std::string& text, size_t maxBytes, XmlEncoding& enc, bool* tooLarge = nullptr);

}  // namespace platform

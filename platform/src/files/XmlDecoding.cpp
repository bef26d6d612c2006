// The decoding of XML documents where they lie (see XmlDecoding.h).

#include "platform/XmlDecoding.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Utf8.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// iconv names for a declared encoding: the GB family is read as GB18030
// (files declared GB2312 or GBK commonly hold characters of the larger
// sets), new text is written in the declared set itself.
void IconvNames(const std::string& declared, XmlEncoding& e) {
  e.encode = declared;
  e.decode = declared;
  if (declared == "GB2312" || declared == "GBK" || declared == "CP936" || declared == "X-GBK" ||
      declared == "EUC-CN" || declared == "GB_2312-80") {
    e.decode = "GB18030";
  }
}

// Decoding where the text lies.  The text is converted a piece at a time
// (whole characters of at most kDecodePiece bytes) into a small buffer and
// copied to the front of the text, so a large file of another encoding
// never stands beside a second copy of itself.  UTF-8 may be longer than
// the input (Latin-1 letters take two bytes, CJK from UTF-16 three): a
// first pass counts how far the output would run ahead of the input at
// the end of each piece, and the input is moved that far back first
// (into the room the reader reserved), so no output byte ever lands on
// input not yet read:
//
//   before:  [skip|input ....................]
//   moved:   [skip|  ahead  |input ...................]
//   piece k: [output 0..k |   | input k+1 ...........]   output end <= input
//
// A piece function converts whole characters of [in, in+n) (last: the input
// ends there) onto the end of out and returns the bytes it took, or -1 for
// input invalid in its encoding.
//
// The text is bounded by maxBytes, as the reader bounds the file: a byte
// of some 8-bit sets is a dozen bytes of UTF-8 (TSCII's 0x82, four Tamil
// letters), so a file within the limit could otherwise make text twelve
// times its size.  The first pass stops where the text passes the limit; *tooLarge
// is then set and nothing was moved or grown.
constexpr size_t kDecodePiece = 64 * 1024;

template <class Piece>
bool ConvertInPlace(std::string& text, size_t skip, size_t maxBytes, bool* tooLarge, Piece piece) {
  const size_t n = text.size();
  std::string out;
  out.reserve(kDecodePiece * 4 + 64);
  size_t read = skip, written = 0, ahead = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (n + ahead > text.capacity()) text.reserve(n + ahead);
      text.resize(n + ahead);
      if (ahead > 0) std::memmove(&text[skip + ahead], &text[skip], n - skip);
      read = skip + ahead;
      written = 0;
    }
    const size_t end = text.size();
    while (read < end) {
      const size_t size = std::min(kDecodePiece, end - read);
      out.clear();
      const long took = piece(text.data() + read, size, read + size == end, out);
      if (took <= 0) return false;  // invalid, or cut off at the end
      read += static_cast<size_t>(took);
      if (pass == 0) {
        written += out.size();
        if (written > maxBytes) {
          if (tooLarge) *tooLarge = true;
          return false;
        }
        if (written > read) ahead = std::max(ahead, written - read);
      } else {
        if (written + out.size() > read) return false;  // the first pass said otherwise: never overwrite input
        std::memcpy(&text[written], out.data(), out.size());
        written += out.size();
      }
    }
  }
  text.resize(written);
  return true;
}

// UTF-16 units (big-endian when be) as UTF-8; an unpaired surrogate becomes
// U+FFFD and an odd last byte is dropped, as Utf16LeToWide reads
// them.  A high surrogate at the end of a piece waits for the next.
long Utf16Piece(const char* in, size_t n, bool last, bool be, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  auto unit = [&](size_t i) -> uint32_t { return be ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8); };
  size_t i = 0;
  while (i + 1 < n) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 < n) {
        const uint32_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
          i += 4;
          continue;
        }
      } else if (!last) {
        break;  // its pair may start the next piece
      }
      c = 0xFFFD;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
    i += 2;
  }
  if (last) i = n;
  return static_cast<long>(i);
}

// iconv's conversion of a piece; a character cut off at the piece's end
// is left for the next, at the end of the input it is invalid.
long IconvPiece(iconv_t cd, const char* in, size_t n, bool last, std::string& out) {
  const size_t room = n * 4 + 64;  // more than any character set here needs
  out.resize(room);
  char* src = const_cast<char*>(in);
  size_t srcLeft = n;
  char* dst = &out[0];
  size_t dstLeft = room;
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  if (rc == static_cast<size_t>(-1) && !(errno == EINVAL && !last) && errno != E2BIG) return -1;
  if (last && srcLeft == 0 && iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
  out.resize(room - dstLeft);
  return static_cast<long>(n - srcLeft);
}

}  // namespace

// The encoding named by the XML declaration at the start of an
// ASCII-compatible document, upper case; empty when there is none.  A name
// with characters other than letters, digits and ".-_:" is returned as
// "?" (never handed to iconv, whose names may carry options).
std::string DeclaredXmlEncoding(const std::string& raw) {
  if (raw.compare(0, 5, "<?xml") != 0) return std::string();
  size_t close = raw.find("?>");
  if (close == std::string::npos || close > 1024) return std::string();
  const std::string decl = raw.substr(0, close);
  size_t at = decl.find("encoding");
  if (at == std::string::npos) return std::string();
  at += 8;
  while (at < decl.size() && IsBlank(decl[at])) ++at;
  if (at >= decl.size() || decl[at] != '=') return "?";
  ++at;
  while (at < decl.size() && IsBlank(decl[at])) ++at;
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return "?";
  size_t end = decl.find(decl[at], at + 1);
  if (end == std::string::npos) return "?";
  std::string name = decl.substr(at + 1, end - at - 1);
  if (name.empty() || name.size() > 40) return "?";
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
    if (!ok) return "?";
  }
  return name;
}

bool DecodeXmlInPlace(std::string& text, size_t maxBytes, XmlEncoding& enc, bool* tooLarge) {
  auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u; };
  enc = XmlEncoding();
  bool le = (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0);
  bool be = (at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<');
  if (le || be) {
    enc.form = le ? XmlEncoding::kUtf16Le : XmlEncoding::kUtf16Be;
    enc.bom = at(0) == 0xFF || at(0) == 0xFE;
    return ConvertInPlace(text, enc.bom ? 2 : 0, maxBytes, tooLarge,
                          [be](const char* in, size_t n, bool last, std::string& out) {
                            return Utf16Piece(in, n, last, be, out);
                          });
  }
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    enc.bom = true;
    text.erase(0, 3);
    return true;
  }
  const std::string declared = DeclaredXmlEncoding(text);
  // A declaration read in ASCII cannot be right about a 16- or 32-bit
  // encoding; such files are UTF-8 mislabelled by their writer.
  const bool wide = declared.compare(0, 6, "UTF-16") == 0 || declared.compare(0, 6, "UTF-32") == 0 ||
                    declared.compare(0, 3, "UCS") == 0 || declared == "UNICODE";
  if (declared.empty() || wide || declared == "UTF-8" || declared == "UTF8" || declared == "US-ASCII" ||
      declared == "ASCII") {
    return true;
  }
  if (declared == "?") return false;
  enc.form = XmlEncoding::kOther;
  IconvNames(declared, enc);
  iconv_t cd = iconv_open("UTF-8", enc.decode.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool ok =
      ConvertInPlace(text, 0, maxBytes, tooLarge, [cd](const char* in, size_t n, bool last, std::string& out) {
        return IconvPiece(cd, in, n, last, out);
      });
  iconv_close(cd);
  return ok;
}

}  // namespace platform

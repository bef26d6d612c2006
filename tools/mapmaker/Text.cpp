/*
 * Converts text between UTF-8, wide strings, UTF-16 units and code page 936. A wchar_t is taken as
 * one whole code point throughout, so the code relies on a 32-bit wchar_t. The encoder owns one
 * iconv descriptor from construction to destruction and tries iconv first and its replacement
 * table second. What it replaces is counted per character and, if a log was given, reported there
 * with the caller's context.
 */
#include "Text.h"

#include <iconv.h>

#include <cerrno>

#include "Model.h"

namespace mapmaker {

std::wstring Utf8ToWide(const std::string& s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes: 0xE4 & 0xF0 is 0xE0, so two
    // follow. A stray continuation byte, or 0xF8 and above, gives -1.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // i + extra is the index of the sequence's last byte; testing it here keeps the reads of s[i +
    // k] below inside the string.
    if (extra < 0 || i + extra >= s.size()) throw BuildError("malformed UTF-8 text: \"" + s + "\"");
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) throw BuildError("malformed UTF-8 text: \"" + s + "\"");
      c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point allowed for each length rejects overlong forms: C0 80 decodes to 0,
    // which is below 0x80.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw BuildError("malformed UTF-8 text: \"" + s + "\"");
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& s) {
  std::string out;
  for (wchar_t wc : s) {
    auto c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::vector<uint16_t> Utf16Units(const std::wstring& s) {
  std::vector<uint16_t> out;
  for (wchar_t wc : s) {
    auto c = static_cast<uint32_t>(wc);
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 | (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  return out;
}

void BuildLog::Add(const std::string& line) { lines_.push_back(line); }

Cp936Encoder::Cp936Encoder(std::map<wchar_t, std::wstring> table, BuildLog* log)
    : table_(std::move(table)), log_(log) {
  iconv_t cd = iconv_open("CP936", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw BuildError("iconv has no conversion to CP936");
  cd_ = cd;
}

Cp936Encoder::~Cp936Encoder() { iconv_close(static_cast<iconv_t>(cd_)); }

bool Cp936Encoder::EncodeChar(wchar_t c, std::string& out) {
  auto cd = static_cast<iconv_t>(cd_);
  // Puts the shared descriptor back in its initial state, so nothing remains from the character
  // before.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  uint32_t v = static_cast<uint32_t>(c);
  // The bytes are laid out by shifts to match "UTF-32LE" whatever the host's byte order.
  unsigned char in[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                         static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  char buf[8];
  char* inp = reinterpret_cast<char*>(in);
  size_t inLeft = 4;
  char* outp = buf;
  size_t outLeft = sizeof buf;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return false;
  // Flushes what iconv may still hold. `out` is touched only after both calls succeed, so a false
  // return leaves it unchanged.
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return false;
  out.append(buf, outp);
  return true;
}

std::string Cp936Encoder::Encode(const std::wstring& text, const std::string& context) {
  std::string out;
  for (wchar_t c : text) {
    if (c == 0) throw BuildError(context + ": NUL character in \"" + WideToUtf8(text) + "\"");
    if (EncodeChar(c, out)) continue;
    auto it = table_.find(c);
    if (it == table_.end())
      throw BuildError(context + ": character U+" + std::to_string(static_cast<uint32_t>(c)) + " of \"" +
                       WideToUtf8(text) + "\" has no code page 936 form and no transliteration");
    // Replacement characters go straight to iconv and not through the table again, so replacements
    // do not chain.
    for (wchar_t r : it->second)
      if (!EncodeChar(r, out)) throw BuildError("transliteration of U+" + std::to_string(static_cast<uint32_t>(c)) + " does not encode");
    ++uses_[c];
    if (log_)
      log_->Add("transliterated: " + context + ": \"" + WideToUtf8(text) + "\": " + WideToUtf8(std::wstring(1, c)) +
                " -> " + WideToUtf8(it->second));
  }
  return out;
}

}  // namespace mapmaker

// Text conversions: code page 936 through glibc's iconv, UTF-8 and UTF-16
// by hand (strict decoding, U+FFFD for anything malformed).

#include "platform/Cp936.h"
#include "platform/Utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Converts text between code page 936, UTF-8, UTF-16 and wide strings that hold one code point per
// element. The code page 936 pair runs on per-thread iconv descriptors; the other conversions are
// plain loops that share no state. Wide strings are the hub: the UTF-16LE functions only pack or
// unpack bytes around the UTF-16 ones. Bad input never raises an error: it becomes U+FFFD, or '?'
// when the target is code page 936, and conversion goes on after it.
constexpr wchar_t kReplacement = 0xFFFD;

// One iconv descriptor per thread and direction; iconv_t is not thread-safe.
class IconvCache {
 public:
  IconvCache(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvCache() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  // The destructor closes the descriptor, so a copy would close it twice.
  IconvCache(const IconvCache&) = delete;
  IconvCache& operator=(const IconvCache&) = delete;
  iconv_t get() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset state
    return cd_;
  }

 private:
  iconv_t cd_;
};

iconv_t GbkToWcharCd() {
  // Opened at a thread's first call and closed when the thread ends. A failed open is kept too, so
  // that thread stays on the caller's ASCII fallback.
  thread_local IconvCache cache("WCHAR_T", "CP936");
  return cache.get();
}

iconv_t WcharToGbkCd() {
  thread_local IconvCache cache("CP936", "WCHAR_T");
  return cache.get();
}

// Excludes the surrogate range 0xD800 to 0xDFFF, which UTF-16 reserves for pairs, and anything
// above 0x10FFFF.
bool IsScalar(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

}  // namespace

std::wstring Cp936ToWide(const std::string& text) {
  std::wstring out;
  if (text.empty()) return out;
  iconv_t cd = GbkToWcharCd();
  if (cd == reinterpret_cast<iconv_t>(-1)) {  // no converter: keep ASCII, mark the rest
    for (unsigned char c : text) out.push_back(c < 0x80 ? c : kReplacement);
    return out;
  }
  out.resize(text.size());  // never more characters than bytes
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outp = reinterpret_cast<char*>(&out[0]);
  size_t outLeft = out.size() * sizeof(wchar_t);
  while (inLeft > 0) {
    // On failure iconv leaves the pointers and counts at the offending byte, so the text converted
    // before it is kept and the loop resumes from there.
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: one byte never yields two characters
    // EILSEQ or EINVAL (a lead byte at the end): one replacement, skip the byte.
    if (outLeft < sizeof(wchar_t)) break;
    *reinterpret_cast<wchar_t*>(outp) = kReplacement;
    outp += sizeof(wchar_t);
    outLeft -= sizeof(wchar_t);
    ++in;
    --inLeft;
    // Clears the conversion state so that the next byte is read as the start of a character.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize((outp - reinterpret_cast<char*>(&out[0])) / sizeof(wchar_t));
  return out;
}

std::string WideToCp936(const std::wstring& text) {
  std::string out;
  if (text.empty()) return out;
  iconv_t cd = WcharToGbkCd();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (wchar_t c : text) out.push_back(static_cast<uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  out.resize(text.size() * 2 + 4);  // at most two bytes per character (GBK has no 4-byte forms)
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(wchar_t);
  char* outp = &out[0];
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // Growing may move the buffer, so the write position is kept as an offset and the pointer
      // rebuilt from it.
      size_t used = outp - &out[0];
      out.resize(out.size() * 2);
      outp = &out[0] + used;
      outLeft = out.size() - used;
      continue;
    }
    if (outLeft < 1) {
      size_t used = outp - &out[0];
      out.resize(out.size() + 16);
      outp = &out[0] + used;
      outLeft = out.size() - used;
    }
    *outp++ = '?';
    --outLeft;
    in += sizeof(wchar_t);
    // The input counts bytes, so skipping one bad character takes a whole wchar_t.
    inLeft -= sizeof(wchar_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(outp - &out[0]);
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i];
    if (c < 0x80) {
      out.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    int len;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      // min is the smallest code point that needs this length; a smaller result is an overlong
      // form.
      len = 2, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, c &= 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    int k = 1;
    // Stops at the first byte that is not a continuation, leaving k as the number of bytes used.
    // E4 B8 AD gives 0x4, 0x138, then 0x4E2D.
    for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    if (k < len || c < min || !IsScalar(c)) {
      out.push_back(kReplacement);  // truncated, overlong or not a scalar value
      // Skips only the bytes used: in E4 41 the E4 is replaced and the 'A' survives, while the
      // overlong C0 80 yields a single U+FFFD.
      i += k;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (!IsScalar(c)) c = kReplacement;
    AppendUtf8(c, out);
  }
  return out;
}

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give
      // 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
  }
  return out;
}

std::wstring Utf16ToWide(const std::u16string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the end
    // counts as unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // unpaired surrogate
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::string WideToUtf16Le(const std::wstring& text) {
  std::u16string units = WideToUtf16(text);
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Low byte first whatever the host's byte order: 0x4E2D becomes 2D 4E. No byte order mark or
    // terminator is added.
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

std::wstring Utf16LeToWide(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // The division drops an odd last byte: five bytes give two units.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf16ToWide(units);
}

}  // namespace platform

// printf-style formatting with the device's conventions, implemented once
// for wide and narrow formats.  The format is parsed here and every argument
// fetched by the type the conversion names; numbers are rendered by the C
// library's snprintf with a rebuilt narrow specification, strings are
// converted and padded here (code page 936 ↔ Unicode, independent of the C
// locale).

#include "platform/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Cp936.h"

namespace platform {
namespace {

// Formatting builds the complete text in a string first and then hands it over. FormatCore walks
// the format once, collects each specification in a Spec, fetches the argument with the matching
// va_arg type and passes it to AppendNumber, or through a TextFrom function to AppendPadded.
// BoundedFormat then cuts to the caller's count and reports a cut as -1, LimitedFormat cuts at a
// fixed size and returns the cut length, and the string-returning functions give an empty string
// for a refused format. Arguments are consumed strictly in format order, so fetching one with the
// wrong type would upset those after it.
enum class Size { Default, Char, Short, Long, LongLong, Ptr, IntMax, SizeT, PtrDiff, Wide };

// One parsed specification. flags keeps the flag characters for snprintf, while left and zero
// carry the same choices for text, which is padded without snprintf.
struct Spec {
  std::string flags;
  bool left = false;
  bool zero = false;
  // -1 means not given, for width and precision alike. Zero is a real value: "%.0f" asks for no
  // decimals.
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  bool narrowText = false;  // h modifier or the "other" case of s/c
  bool wideText = false;    // l or w modifier
};

template <class CharT>
void AppendAscii(std::basic_string<CharT>& out, const char* s, size_t n) {
  // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a wide
  // character.
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<CharT>(static_cast<unsigned char>(s[i])));
}

// Renders one number with snprintf; spec holds the C flags, width and
// precision, conv the C conversion with its length ("lld", "f" …).
template <class CharT, class T>
void AppendNumber(std::basic_string<CharT>& out, const Spec& s, const char* conv, T value) {
  // Builds a C specification from the parsed parts: "%-6I64d" arrives as flags "-", width 6 and
  // conv "lld" and becomes "%-6lld".
  std::string c = "%" + s.flags;
  if (s.width >= 0) c += std::to_string(s.width);
  if (s.precision >= 0) c += "." + std::to_string(s.precision);
  c += conv;
  char small[128];
  // snprintf returns the full length even when the text does not fit. 1e200 with "%f" needs 208
  // characters, so it overruns the small buffer and is rendered a second time into one of exactly
  // the right size.
  int n = snprintf(small, sizeof small, c.c_str(), value);
  // A failed conversion adds nothing to the output.
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  snprintf(&big[0], big.size(), c.c_str(), value);
  AppendAscii(out, big.data(), static_cast<size_t>(n));
}

template <class CharT>
void AppendPadded(std::basic_string<CharT>& out, const Spec& s, const std::basic_string<CharT>& text) {
  // Width counts units of the output type, so a double-byte character in narrow output counts as
  // two. Width 5 with "abc" gives two pad characters; text as long as the width or longer gets
  // none and is not cut.
  size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size() ? s.width - text.size() : 0;
  if (!s.left) out.append(pad, static_cast<CharT>(s.zero ? '0' : ' '));
  out += text;
  if (s.left) out.append(pad, static_cast<CharT>(' '));
}

// Narrow text cut to at most max bytes without splitting a double-byte
// character of code page 936.
std::string CutCp936(const char* s, int max) {
  // n counts bytes and max limits them; a negative max means no limit. With max 3 and two
  // double-byte characters, the first takes bytes 0 and 1, the second would end at 4, so two bytes
  // are returned.
  size_t n = 0;
  while (s[n] && (max < 0 || n < static_cast<size_t>(max))) {
    unsigned char b = static_cast<unsigned char>(s[n]);
    // A lead byte right before the NUL is counted as a single byte, so the scan can't step over
    // the terminator.
    if (b >= 0x81 && b <= 0xFE && s[n + 1]) {
      if (max >= 0 && n + 2 > static_cast<size_t>(max)) break;
      n += 2;
    } else {
      ++n;
    }
  }
  return std::string(s, n);
}

// Stops at the NUL or after max characters, whichever comes first; a negative max means no limit.
std::wstring CutWide(const wchar_t* s, int max) {
  size_t n = 0;
  while (s[n] && (max < 0 || n < static_cast<size_t>(max))) ++n;
  return std::wstring(s, n);
}

// Text of a string argument in the output's character type.
std::wstring TextFromNarrow(const char* s, int precision, wchar_t) {
  // Precision counts characters of the output, so the whole text is converted first and cut
  // afterwards. Cutting the narrow bytes first would count a double-byte character as two.
  std::wstring w = Cp936ToWide(CutCp936(s, -1));
  if (precision >= 0 && w.size() > static_cast<size_t>(precision)) w.resize(precision);
  return w;
}
// The unnamed last parameter carries no value that is used; its type selects the overload for the
// output, and callers pass CharT().
std::string TextFromNarrow(const char* s, int precision, char) { return CutCp936(s, precision); }
std::wstring TextFromWide(const wchar_t* s, int precision, wchar_t) { return CutWide(s, precision); }
std::string TextFromWide(const wchar_t* s, int precision, char) {
  // The byte limit applies after the conversion: three double-byte characters with precision 5
  // come out as two characters in four bytes.
  return CutCp936(WideToCp936(CutWide(s, -1)).c_str(), precision);
}

// Reads a decimal number and leaves p behind its last digit, which is why p is a reference.
// Without digits the result is 0.
template <class CharT>
int Digits(const CharT*& p) {
  int v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped once v has nine of them, so v stays at or below 999999999 and
    // can't overflow an int.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return v;
}

// Formats fmt into out.  False when the format is refused (%n).
template <class CharT>
bool FormatCore(const CharT* fmt, va_list* ap, std::basic_string<CharT>& out) {
  const bool wideFormat = sizeof(CharT) == sizeof(wchar_t);
  const CharT* p = fmt;
  while (*p) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    // start remembers the '%', so that an unfinished or unknown specification can be copied
    // unchanged from there.
    const CharT* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    Spec s;
    // Flags may come in any order and may repeat. A leading '0' is taken here and not as part of
    // the width: "%08d" gives the zero flag and width 8. The characters '+', ' ' and '#' need no
    // field because snprintf alone acts on them.
    for (;; ++p) {
      if (*p == '-')
        s.left = true;
      else if (*p == '0')
        s.zero = true;
      else if (*p == '+' || *p == ' ' || *p == '#') {
      } else
        break;
      s.flags.push_back(static_cast<char>(*p));
    }
    if (*p == '*') {
      s.width = va_arg(*ap, int);
      // A negative '*' width means left-aligned with the absolute value, so -5 acts like "-5"
      // written in the format. INT32_MIN has no positive counterpart in an int and becomes 0.
      if (s.width < 0) {
        s.left = true;
        s.flags.push_back('-');
        s.width = s.width == INT32_MIN ? 0 : -s.width;
      }
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      s.width = Digits(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        s.precision = va_arg(*ap, int);
        // A negative '*' precision counts as not given, whereas a '.' without digits means 0, so
        // "%.s" prints nothing.
        if (s.precision < 0) s.precision = -1;
        ++p;
      } else {
        s.precision = Digits(p);
      }
    }
    // Left alignment overrides zero padding. The '0' may remain in flags, since snprintf ignores
    // it next to '-'.
    if (s.left) s.zero = false;
    // Length modifiers.
    if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      s.size = Size::LongLong, p += 3;
    } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
      s.size = Size::Default, p += 3;
    } else if (*p == 'I') {
      s.size = Size::Ptr, ++p;
    } else if (*p == 'h') {
      ++p;
      // One modifier sets both meanings, narrow text for s and c and a short or char for integers;
      // the conversion decides which one is used. The l branch works in the same way for wide
      // text.
      s.narrowText = true;
      if (*p == 'h')
        s.size = Size::Char, ++p;
      else
        s.size = Size::Short;
    } else if (*p == 'l') {
      ++p;
      s.wideText = true;
      if (*p == 'l')
        s.size = Size::LongLong, ++p;
      else
        s.size = Size::Long;
    } else if (*p == 'w') {
      // Has an effect on text only: for integers Size::Wide falls into the default case, a 32-bit
      // argument.
      s.wideText = true, s.size = Size::Wide, ++p;
    } else if (*p == 'L' || *p == 'q') {
      s.size = Size::LongLong, ++p;  // L: double stays double, as on the device
    } else if (*p == 'j') {
      s.size = Size::IntMax, ++p;
    } else if (*p == 'z') {
      s.size = Size::SizeT, ++p;
    } else if (*p == 't') {
      s.size = Size::PtrDiff, ++p;
    }
    CharT conv = *p;
    if (!conv) {  // the format ends inside a specification: copy it as it stands
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case 'd':
      case 'i': {
        // Every signed size is widened to long long, so a single "lld" can print them all.
        long long v;
        switch (s.size) {
          case Size::LongLong:
            v = va_arg(*ap, long long);
            break;
          case Size::Ptr:
            v = va_arg(*ap, intptr_t);
            break;
          case Size::IntMax:
            v = va_arg(*ap, intmax_t);
            break;
          case Size::SizeT:
            v = va_arg(*ap, ssize_t);
            break;
          case Size::PtrDiff:
            v = va_arg(*ap, ptrdiff_t);
            break;
          case Size::Short:
            // A short is passed as an int, so the cast cuts it back: 65535 with "%hd" prints -1.
            v = static_cast<short>(va_arg(*ap, int));
            break;
          case Size::Char:
            v = static_cast<signed char>(va_arg(*ap, int));
            break;
          default:
            v = va_arg(*ap, int);
            break;  // l is 32-bit, as the device's long
        }
        AppendNumber(out, s, "lld", v);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (s.size) {
          case Size::LongLong:
            v = va_arg(*ap, unsigned long long);
            break;
          case Size::Ptr:
            v = va_arg(*ap, uintptr_t);
            break;
          case Size::IntMax:
            v = va_arg(*ap, uintmax_t);
            break;
          case Size::SizeT:
            v = va_arg(*ap, size_t);
            break;
          case Size::PtrDiff:
            v = static_cast<unsigned long long>(va_arg(*ap, ptrdiff_t));
            break;
          case Size::Short:
            v = static_cast<unsigned short>(va_arg(*ap, unsigned));
            break;
          case Size::Char:
            v = static_cast<unsigned char>(va_arg(*ap, unsigned));
            break;
          default:
            // Fetched as unsigned and then widened without a sign, so -1 with "%x" prints ffffffff
            // and not sixteen digits.
            v = va_arg(*ap, unsigned);
            break;
        }
        const char* c = conv == 'u' ? "llu" : conv == 'o' ? "llo" : conv == 'x' ? "llx" : "llX";
        AppendNumber(out, s, c, v);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = va_arg(*ap, double);
        char c[2] = {static_cast<char>(conv), 0};
        AppendNumber(out, s, c, v);
        break;
      }
      case 'p': {
        void* v = va_arg(*ap, void*);
        Spec ps = s;
        // Of the flags only '-' survives, so '#' can't add a prefix. The precision forces all the
        // digits of a pointer: with 8-byte pointers 0x1234 prints as 0000000000001234.
        ps.flags = s.left ? "-" : "";
        ps.precision = static_cast<int>(sizeof(void*) * 2);
        AppendNumber(out, ps, "llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        break;
      }
      case 'c':
      case 'C': {
        // The format's own width unless a modifier or the upper-case form says otherwise.
        bool wide = s.wideText ? true : s.narrowText ? false : (conv == 'c') == wideFormat;
        // Variadic char arguments arrive promoted to int, so this one fetch serves the narrow and
        // the wide form.
        int v = va_arg(*ap, int);
        std::basic_string<CharT> text;
        if (wide) {
          wchar_t w[2] = {static_cast<wchar_t>(v), 0};
          text = TextFromWide(w, -1, CharT());
          // A zero character ends the conversion above at once and leaves text empty. It is put
          // back, so "%c" with 0 still yields one character and counts in the length.
          if (v == 0) text.assign(1, CharT(0));
        } else {
          char c[2] = {static_cast<char>(v), 0};
          text = TextFromNarrow(c, -1, CharT());
          if (v == 0) text.assign(1, CharT(0));
        }
        AppendPadded(out, s, text);
        break;
      }
      case 's':
      case 'S': {
        // Lower case follows the format's own width and upper case takes the other: in a wide
        // format "%s" is wide text and "%S" narrow, in a narrow format it is the reverse. Choosing
        // wrongly would read the argument as the wrong character type.
        bool wide = s.wideText ? true : s.narrowText ? false : (conv == 's') == wideFormat;
        std::basic_string<CharT> text;
        if (wide) {
          const wchar_t* v = va_arg(*ap, const wchar_t*);
          // A null pointer prints as "(null)", which precision and width treat like any other
          // text.
          text = TextFromWide(v ? v : L"(null)", s.precision, CharT());
        } else {
          const char* v = va_arg(*ap, const char*);
          text = TextFromNarrow(v ? v : "(null)", s.precision, CharT());
        }
        AppendPadded(out, s, text);
        break;
      }
      case 'n':
        return false;  // would let a format string write memory
      default:
        // p is already behind the conversion character, so "%5y" comes out as "%5y". No argument
        // is fetched for the conversion itself, but one used by a '*' stays consumed.
        out.append(start, p);  // unknown conversion: copied as it stands
        break;
    }
  }
  return true;
}

// Copies formatted text into a caller's buffer of count characters with the
// device's truncation result.
template <class CharT>
int CopyOut(const std::basic_string<CharT>& text, bool ok, CharT* buf, size_t count) {
  // Without room for even a NUL nothing is written. Otherwise the buffer ends up terminated: with
  // count 4, "abc" is copied whole and returns 3, while "abcd" leaves "abc" and returns -1. A
  // refused format also returns -1, with the text made before the refusal in the buffer.
  if (!buf || count == 0) return -1;
  if (text.size() < count) {
    std::char_traits<CharT>::copy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    return ok ? static_cast<int>(text.size()) : -1;
  }
  std::char_traits<CharT>::copy(buf, text.data(), count - 1);
  buf[count - 1] = 0;
  return -1;
}

// Formats through a copy of args (the caller's list stays usable); false for
// a null or refused format, with text holding what was made before the refusal.
template <class CharT>
bool FormatArgs(const CharT* fmt, va_list args, std::basic_string<CharT>& text) {
  if (!fmt) return false;
  va_list ap;
  va_copy(ap, args);
  bool ok = FormatCore(fmt, &ap, text);
  va_end(ap);
  return ok;
}

// The whole text is built before it is cut, so memory use follows the formatted length and not
// count. A null buffer gives -1, not the length that would be needed.
template <class CharT>
int BoundedFormat(CharT* buf, size_t count, const CharT* fmt, va_list args) {
  std::basic_string<CharT> text;
  bool ok = FormatArgs(fmt, args, text);
  return CopyOut(text, ok, buf, count);
}

// wsprintf-style: the buffer holds 1024 characters; cut text is not a failure.
int LimitedFormat(wchar_t* buf, const wchar_t* fmt, va_list args) {
  std::wstring text;
  bool ok = FormatArgs(fmt, args, text);
  if (!buf) return -1;
  // At most WSPRINTF_BUFFER_CHARS - 1 characters and a NUL are written. No size is passed in, so
  // the caller's buffer must hold the longest text it can produce, up to that limit.
  size_t n = text.size() < WSPRINTF_BUFFER_CHARS ? text.size() : WSPRINTF_BUFFER_CHARS - 1;
  wmemcpy(buf, text.data(), n);
  buf[n] = 0;
  return ok ? static_cast<int>(n) : -1;
}

}  // namespace

std::wstring VFormatW(const wchar_t* fmt, va_list args) {
  std::wstring text;
  // A refused format gives an empty string here; the part already formatted is discarded.
  return FormatArgs(fmt, args, text) ? text : std::wstring();
}

std::wstring FormatW(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::wstring text = VFormatW(fmt, ap);
  va_end(ap);
  return text;
}

std::string VFormatA(const char* fmt, va_list args) {
  std::string text;
  return FormatArgs(fmt, args, text) ? text : std::string();
}

std::string FormatA(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = VFormatA(fmt, ap);
  va_end(ap);
  return text;
}

}  // namespace platform

using namespace platform;

// Returns -1 for cut text, but still terminates the buffer when count is above zero.
int _vsnwprintf(wchar_t* buf, size_t count, const wchar_t* fmt, va_list args) {
  return BoundedFormat(buf, count, fmt, args);
}

int _snwprintf(wchar_t* buf, size_t count, const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = BoundedFormat(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

int wvsprintf(wchar_t* buf, const wchar_t* fmt, va_list args) { return LimitedFormat(buf, fmt, args); }

int wsprintf(wchar_t* buf, const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = LimitedFormat(buf, fmt, ap);
  va_end(ap);
  return n;
}

// Has no size parameter and so shares the fixed limit of wsprintf: longer text is cut and its cut
// length returned.
int _stprintf(wchar_t* buf, const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = LimitedFormat(buf, fmt, ap);
  va_end(ap);
  return n;
}

// Behaves as _snwprintf does: a buffer that is too small receives cut text and the result is -1.
int swprintf_s(wchar_t* buf, size_t count, const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = BoundedFormat(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

int _stprintf_s(wchar_t* buf, size_t count, const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = BoundedFormat(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

// count is in bytes here, so each double-byte character uses two of them.
int _vsnprintf(char* buf, size_t count, const char* fmt, va_list args) {
  return BoundedFormat(buf, count, fmt, args);
}

int _snprintf(char* buf, size_t count, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = BoundedFormat(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

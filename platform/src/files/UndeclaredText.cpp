// Text of no declared encoding: the weighing of code page 936 against
// Windows-1252, and uchardet for Big5 (see UndeclaredText.h).

#include "platform/UndeclaredText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

namespace platform {
namespace {

// A letter of Windows-1252 above 0x7F, or the quotes, dashes and accent
// that stand inside words ("Joe\x92s").
bool LatinLetter(unsigned char c) {
  if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:  // Š Œ Ž š œ ž Ÿ
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x96: case 0x97: case 0xB4:  // ‘ ’ “ ” – — ´
      return true;
    default:
      return false;
  }
}

// Adds the runs of s to `e`; with `sample`, also the texts around them.
bool Weigh(const std::string& s, UndeclaredEvidence& e, std::string* sample) {
  const size_t n = s.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto trail = [](unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
  auto letter = [&](size_t i) { return i < n && IsAsciiLetter(at(i)); };
  bool whole = true;
  size_t sampled = 0;  // s is in the sample up to here
  for (size_t i = 0; i < n;) {
    if (at(i) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    size_t characters = 0;
    bool broken = false, latinish = true;
    while (i < n && at(i) >= 0x80) {
      if (at(i) == 0x80 || at(i) == 0xFF || i + 1 >= n || !trail(at(i + 1))) {
        broken = true;
        while (i < n && at(i) >= 0x80) ++i;
        break;
      }
      if (!LatinLetter(at(i)) || (at(i + 1) >= 0x80 && !LatinLetter(at(i + 1)))) latinish = false;
      ++characters;
      i += 2;
    }
    if (sample && sample->size() < UndeclaredEvidence::kSampleBytes && !IsUtf8Text(s.substr(start, i - start))) {
      // The text around the run, within its element, for the detector.
      size_t from = start, to = i;
      while (from > sampled && start - from < 32 && s[from - 1] != '>' && s[from - 1] != '<') --from;
      while (to < n && to - i < 32 && s[to] != '<') ++to;
      sample->append(s, from, to - from).push_back('\n');
      sampled = to;
    }
    if (broken) {
      whole = false;
      ++e.latin;
      continue;
    }
    const bool before1 = start >= 1 && letter(start - 1), before2 = before1 && start >= 2 && letter(start - 2);
    const size_t lastHigh = at(i - 1) >= 0x80 ? i - 1 : i - 2;
    const bool inWord = (before1 && letter(lastHigh + 1)) || before2 || (letter(i - 1) && letter(i));
    if (latinish && inWord) {
      ++e.latin;
    } else if (characters >= 2) {
      ++e.chinese;
    }
  }
  return whole;
}

bool DetectedBig5(const std::string& sample) {
  if (sample.empty()) return false;
  uchardet_t detector = uchardet_new();
  if (!detector) return false;
  bool big5 = false;
  if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    big5 = charset && std::string(charset) == "BIG5";
  }
  uchardet_delete(detector);
  return big5;
}

// Big5 text as wide text; false when a byte sequence is no Big5.
bool Big5ToWide(const std::string& bytes, std::wstring& out) {
  iconv_t cd = iconv_open("WCHAR_T", "BIG5");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(bytes.size(), L'\0');  // never more characters than bytes
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outp = reinterpret_cast<char*>(&out[0]);
  size_t outLeft = out.size() * sizeof(wchar_t);
  const bool ok = iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  out.resize((outp - reinterpret_cast<char*>(&out[0])) / sizeof(wchar_t));
  return ok;
}

}  // namespace

bool WeighUndeclaredText(const std::string& s, UndeclaredEvidence& e) {
  const size_t before = e.sample.size();
  const bool whole = Weigh(s, e, &e.sample);
  if (e.sample.size() != before) e.big5 = DetectedBig5(e.sample);
  return whole;
}

std::wstring UndeclaredTextToWide(const std::string& bytes, const UndeclaredEvidence& whole) {
  if (IsUtf8Text(bytes)) return Utf8ToWide(bytes);
  std::wstring wide;
  if (whole.big5 && Big5ToWide(bytes, wide)) return wide;
  UndeclaredEvidence own;
  if (whole.ReadsAsChinese() && Weigh(bytes, own, nullptr)) {
    wide = Cp936ToWide(bytes);
    if (wide.find(L'\xFFFD') == std::wstring::npos) return wide;
  }
  return Windows1252ToWide(bytes);
}

std::wstring UndeclaredTextToWide(const std::string& bytes) {
  UndeclaredEvidence own;
  WeighUndeclaredText(bytes, own);
  return UndeclaredTextToWide(bytes, own);
}

}  // namespace platform

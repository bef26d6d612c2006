// Text of no declared encoding: the weighing of code page 936 against
// Windows-1252, and uchardet for Big5 (see UndeclaredText.h).

#include "platform/UndeclaredText.h"

#include <errno.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// A capital and a small letter of Windows-1252 above 0x7F (ß, which has
// no capital, is neither).
bool LatinCapital(unsigned char c) {
  return (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F;
}
bool LatinSmall(unsigned char c) { return (c >= 0xE0 && c != 0xF7) || c == 0x9A || c == 0x9C || c == 0x9E; }

// Marks that open or close a quoted Latin word: « ‹ „ » › before it
// ("«Caf\xE9»", "»Caf\xE9«"), » › after.
bool OpeningMark(unsigned char c) { return c == 0xAB || c == 0x8B || c == 0x84 || c == 0xBB || c == 0x9B; }
bool ClosingMark(unsigned char c) { return c == 0xBB || c == 0x9B; }

// A code page 936 character no Chinese name holds: the symbol rows
// (kana, Greek, Cyrillic, pinyin, box drawing: 0xA1–0xA9 leads) and the
// unassigned cells beside them (0xAA–0xAF leads with a trail from 0xA1).
bool NoGbkHanzi(unsigned char lead, unsigned char trail) {
  return (lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1);
}

// A code page 936 character of GB2312: a hanzi, or a letter of another
// script a Chinese name may hold (kana, Greek, Cyrillic: 猫の咖啡, α站).
bool Gb2312Hanzi(unsigned char lead, unsigned char trail) {
  return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}
bool Gb2312Letter(unsigned char lead, unsigned char trail) {
  switch (lead) {
    case 0xA4: return trail >= 0xA1 && trail <= 0xF3;                                      // hiragana
    case 0xA5: return trail >= 0xA1 && trail <= 0xF6;                                      // katakana
    case 0xA6: return (trail >= 0xA1 && trail <= 0xB8) || (trail >= 0xC1 && trail <= 0xD8);  // Greek
    case 0xA7: return (trail >= 0xA1 && trail <= 0xC1) || (trail >= 0xD1 && trail <= 0xF1);  // Cyrillic
    case 0xA8: return trail >= 0xA1 && trail <= 0xC0;  // Latin letters with accents (pinyin): Café咖啡
    default: return false;
  }
}

// An ideographic space or a middle dot (0xA1A1, 0xA1A4): in a GBK name
// they set words apart as a space does (北京　ホテル, 北京·ホテル); in Big5
// they are rare brackets (﹛ ﹞).
bool WordDivider(unsigned char lead, unsigned char trail) {
  return lead == 0xA1 && (trail == 0xA1 || trail == 0xA4);
}

// A full-width form of GB2312's symbol rows: CJK punctuation (U+3000–
// U+303F: 、。《》【】) and the full-width ASCII forms (U+FF01–U+FF5E: （），：
// １Ａ).  A GBK name holds them as ASCII's punctuation and digits (１号线,
// 北京（西）); in Big5 these bytes are no hanzi, and Big5 names seldom hold them.
bool FullWidthForm(unsigned char lead, unsigned char trail) {
  if ((lead != 0xA1 && lead != 0xA3) || trail < 0xA1 || trail == 0xFF) return false;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::wstring wide = Cp936ToWide(std::string(pair, 2));
  return wide.size() == 1 &&
         ((wide[0] >= 0x3000 && wide[0] <= 0x303F) || (wide[0] >= 0xFF01 && wide[0] <= 0xFF5E));
}

// Katakana, and the prolonged sound mark of katakana words (GBK 0xA960,
// ラーメン).
bool Katakana(unsigned char lead, unsigned char trail) {
  return (lead == 0xA5 && trail >= 0xA1 && trail <= 0xF6) || (lead == 0xA9 && trail == 0x60);
}

// What a run's kana and letters say (by class: H a GB2312 hanzi, S a
// Greek, Cyrillic or accented Latin letter, K a hiragana, W a katakana of a
// word, D a divider between words or a full-width form, X anything else).  Big5's common hanzi
// read as kana in code page 936 (五福路 \xA4\xAD, 高雄市 \xA5\xAB, 日月潭
// \xA4\xE9\xA4\xEB), so kana are Big5 evidence unless they stand as a GBK
// name holds them.
enum class RunLetters {
  kOwn,      // GB2312 hanzi, with letters as a GBK name's own: no evidence
  kUnclear,  // kana words a GBK name and Big5 hanzi both give
  kForeign,  // characters beyond GB2312 and kana out of words: Big5 evidence
};

// A word's letters (a run, or its part between dividers): GB2312 hanzi
// with letters beside them; a kana between two hanzi (猫の咖啡), a kana word
// of two or more between them (小さな家, 北京ラーメン店), or a katakana word
// opening or ending the word beside a hanzi (北京ラーメン, カフェ中心) are a
// GBK name's own, as is a katakana word alone when `besideHanzi` (set off
// from hanzi alone by spaces or a divider: 北京 ラーメン, 北京·ホテル).  A
// hiragana word opening or ending the word beside hanzi (さくら公园; Big5's
// 日月潭 too), and kana alone (さくら, ラーメン; hiragana set off from
// hanzi too, Big5's 高雄 日月) are unclear.  A single kana opening or ending the run beside a
// hanzi, one katakana opening it included (Big5's 五福路, 高雄市, 平溪), and
// anything beyond GB2312 are foreign.
RunLetters ClassifyWord(const std::string& classes, bool besideHanzi) {
  const size_t n = classes.size();
  auto kana = [&](size_t i) { return classes[i] == 'K' || classes[i] == 'W'; };
  if (classes.find('X') != std::string::npos) return RunLetters::kForeign;
  // A run of kana alone.
  size_t k = 0;
  while (k < n && kana(k)) ++k;
  if (k == n) {
    if (n >= 2 && besideHanzi && classes.find('K') == std::string::npos) return RunLetters::kOwn;
    return n >= 2 ? RunLetters::kUnclear : RunLetters::kForeign;
  }
  RunLetters result = RunLetters::kOwn;
  for (size_t i = 0; i < n;) {
    if (!kana(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    bool hiragana = false;
    for (; end < n && kana(end); ++end) hiragana = hiragana || classes[end] == 'K';
    const size_t length = end - i;
    const bool hanziBefore = i > 0 && classes[i - 1] == 'H', hanziAfter = end < n && classes[end] == 'H';
    const bool edgeBesideHanzi = (i == 0 && hanziAfter) || (end == n && hanziBefore);
    if (hanziBefore && hanziAfter) {
      // Between two hanzi: one kana, or a word.
    } else if (length == 1 || !edgeBesideHanzi) {
      return RunLetters::kForeign;  // one kana opening or ending the run, or kana beside letters
    } else if (hiragana) {
      result = RunLetters::kUnclear;  // a hiragana word opening or ending it
    }
    // A katakana word opening or ending the run beside a hanzi is its own.
    i = end;
  }
  return result;
}

// The run's words, split at its dividers, each read as a run of its own
// (a word of hanzi alone beside one sets it off as spaces do); the most
// foreign word decides.  `besideHanzi` holds for the first and last words.
RunLetters ClassifyRun(const std::string& classes, bool besideHanzi) {
  if (classes.find('D') == std::string::npos) return ClassifyWord(classes, besideHanzi);
  std::vector<std::string> words;
  for (size_t from = 0;;) {
    const size_t to = classes.find('D', from);
    words.push_back(classes.substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (to == std::string::npos) break;
    from = to + 1;
  }
  auto hanziAlone = [](const std::string& w) {
    return !w.empty() && w.find_first_not_of('H') == std::string::npos;
  };
  RunLetters result = RunLetters::kOwn;
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k].empty()) continue;
    const bool beside = ((k == 0 || k + 1 == words.size()) && besideHanzi) ||
                        (k > 0 && hanziAlone(words[k - 1])) ||
                        (k + 1 < words.size() && hanziAlone(words[k + 1]));
    const RunLetters word = ClassifyWord(words[k], beside);
    if (word == RunLetters::kForeign) return word;
    if (word == RunLetters::kUnclear) result = word;
  }
  return result;
}

// A common hanzi of Big5 (its first level, 0xA440–0xC67E).
bool Big5CommonHanzi(unsigned char lead, unsigned char trail) {
  const unsigned code = (static_cast<unsigned>(lead) << 8) | trail;
  const bool big5Trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
  return big5Trail && code >= 0xA440 && code <= 0xC67E;
}

// A Big5 character that is no hanzi of its two levels (0xA440–0xC67E,
// 0xC940–0xF9D5), or no Big5 at all.
bool NoBig5Hanzi(unsigned char lead, unsigned char trail) {
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) return true;
  const unsigned code = (static_cast<unsigned>(lead) << 8) | trail;
  return !((code >= 0xA440 && code <= 0xC67E) || (code >= 0xC940 && code <= 0xF9D5));
}

// Enough of the markup around a file's texts to tell whose children they
// are: a text the children of one element hold already (a point's <desc>
// or <cmt> repeating its <name>) is that name again and weighs once.
class Siblings {
 public:
  // The tag that s[at] ('<') opens, and the '>' that ends it.
  void Open(const std::string& s, size_t at) {
    const char kind = at + 1 < s.size() ? s[at + 1] : '\0';
    opening_ = false;
    if (kind == '?' || kind == '!') return;  // a declaration, comment or CDATA
    if (kind == '/') {
      depth_ = depth_ > 0 ? depth_ - 1 : 0;
      for (; deepest_ > depth_; --deepest_) seen_[deepest_].clear();
      return;
    }
    opening_ = true;
    ++depth_;
    if (depth_ < kLevels) seen_[depth_].clear();
  }
  void Close(const std::string& s, size_t at) {
    if (opening_ && at > 0 && s[at - 1] == '/') depth_ = depth_ > 0 ? depth_ - 1 : 0;  // an empty element
    opening_ = false;
  }
  // Whether s[from, to), a text between tags, repeats one its siblings
  // hold; remembered when not (a few per element, where the points' texts lie).
  bool Repeated(const std::string& s, size_t from, size_t to) {
    if (depth_ == 0 || depth_ - 1 >= kLevels) return false;
    const size_t parent = depth_ - 1;
    uint64_t hash = 14695981039346656037ull;
    for (size_t k = from; k < to; ++k) hash = (hash ^ static_cast<unsigned char>(s[k])) * 1099511628211ull;
    std::vector<uint64_t>& seen = seen_[parent];
    if (std::find(seen.begin(), seen.end(), hash) != seen.end()) return true;
    if (seen.size() < kTextsPerElement) seen.push_back(hash);
    deepest_ = std::max(deepest_, parent);
    return false;
  }

 private:
  static constexpr size_t kLevels = 64, kTextsPerElement = 64;
  size_t depth_ = 0;      // elements open
  size_t deepest_ = 0;    // the deepest level whose children's texts are remembered
  bool opening_ = false;  // within a start tag
  std::vector<std::vector<uint64_t>> seen_ = std::vector<std::vector<uint64_t>>(kLevels);
};

// Adds the runs of s to `e`; with `sample`, also the texts around them.
bool Weigh(const std::string& s, UndeclaredEvidence& e, std::string* sample) {
  const size_t n = s.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto trail = [](unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
  auto letter = [&](size_t i) { return i < n && IsAsciiLetter(at(i)); };
  auto upper = [&](size_t i) { return at(i) >= 'A' && at(i) <= 'Z'; };
  auto lower = [&](size_t i) { return i < n && at(i) >= 'a' && at(i) <= 'z'; };
  bool whole = true;
  size_t sampled = 0;  // s is in the sample up to here
  // A Chinese run is weighed once the next is known (a katakana word set
  // off by spaces from hanzi is a GBK name's own): the one before it, it,
  // and the one after are kept, never more.
  struct Run {
    size_t start = 0, end = 0;
    std::string classes;
    size_t notGbk = 0;
    size_t text = 0;  // the name (text between markup) it lies in
  };
  // The name the runs settled last lie in, and what its runs said so far;
  // a name counts once, when the runs of the next are settled or at the end.
  size_t text = 0, settledText = 0;
  bool textUnclear = false, textOwn = false, textForeign = false;
  auto closeText = [&]() {
    if (textUnclear)
      ++e.unclearNames;
    else if (textOwn && !textForeign)
      ++e.gbkNames;
    textUnclear = textOwn = textForeign = false;
  };
  Run before, pending;
  bool haveBefore = false, havePending = false;
  // Whether `hanzi` is a run of hanzi alone set off by spaces only from `r`.
  auto besideHanziRun = [&](const Run& hanzi, const Run& r) {
    if (hanzi.classes.find_first_not_of('H') != std::string::npos) return false;
    const size_t from = std::min(hanzi.end, r.end), to = std::max(hanzi.start, r.start);
    return from < to && s.find_first_not_of(' ', from) == to;
  };
  auto settle = [&](const Run* next) {
    const bool besideHanzi =
        (haveBefore && besideHanziRun(before, pending)) || (next && besideHanziRun(*next, pending));
    if (pending.text != settledText) {
      closeText();
      settledText = pending.text;
    }
    switch (ClassifyRun(pending.classes, besideHanzi)) {
      case RunLetters::kOwn:
        textOwn = true;
        break;
      case RunLetters::kUnclear:
        e.unclear += pending.notGbk;
        textUnclear = true;
        break;
      case RunLetters::kForeign:
        e.notGbk += pending.notGbk;
        textForeign = true;
        break;
    }
    before = std::move(pending);
    haveBefore = true;
    havePending = false;
  };
  // The text (between markup) the reading is in.  Met with its first byte
  // above 0x7F, it is a name once per element, UTF-8 or not, and passed
  // over whole when it repeats a sibling's.
  Siblings siblings;
  size_t textStart = 0;
  bool inTag = false, textSeen = false;
  for (size_t i = 0; i < n;) {
    if (at(i) < 0x80) {
      if (s[i] == '<' || s[i] == '>') {
        ++text;
        if (s[i] == '<')
          siblings.Open(s, i);
        else if (inTag)
          siblings.Close(s, i);
        inTag = s[i] == '<';
        textStart = i + 1;
        textSeen = false;
      }
      ++i;
      continue;
    }
    if (!textSeen) {
      textSeen = true;
      size_t to = i;
      while (to < n && s[to] != '<' && s[to] != '>') ++to;
      if (!inTag && siblings.Repeated(s, textStart, to)) {
        i = to;
        continue;
      }
      ++(IsUtf8Text(s.data() + textStart, to - textStart) ? e.utf8Names : e.otherNames);
    }
    const size_t start = i;
    size_t characters = 0, notGbk = 0, notBig5 = 0;
    bool broken = false, latinish = true, small = false;
    // The run's characters by class, to tell a GBK name's own letters
    // (ClassifyRun).
    std::string classes;
    while (i < n && at(i) >= 0x80) {
      if (at(i) == 0x80 || at(i) == 0xFF || i + 1 >= n || !trail(at(i + 1))) {
        broken = true;
        while (i < n && at(i) >= 0x80) ++i;
        break;
      }
      const unsigned char lead = at(i), next = at(i + 1);
      const bool leadLatin = LatinLetter(lead) || (i == start && OpeningMark(lead));
      const bool trailLatin =
          next < 0x80 || LatinLetter(next) || (ClosingMark(next) && (i + 2 >= n || at(i + 2) < 0x80));
      if (!leadLatin || !trailLatin) latinish = false;
      small = small || LatinSmall(lead) || LatinSmall(next);
      // A capital trail between two bytes above 0x7F ("\xC8" "A\xD5Z"):
      // in Latin a capital inside a word of accents, in GBK two characters.
      if (next >= 'A' && next <= 'Z' && i + 2 < n && at(i + 2) >= 0x80) latinish = false;
      const bool divider = WordDivider(lead, next) || FullWidthForm(lead, next);
      notGbk += NoGbkHanzi(lead, next) && !divider;
      notBig5 += NoBig5Hanzi(lead, next);
      if (Gb2312Hanzi(lead, next))
        classes.push_back('H');
      else if (divider)
        classes.push_back('D');
      else if (Katakana(lead, next))
        classes.push_back('W');
      else if (Gb2312Letter(lead, next))
        classes.push_back(lead == 0xA4 ? 'K' : 'S');
      else
        classes.push_back('X');
      ++characters;
      i += 2;
    }
    // Four bytes above 0x7F in a row are two GBK characters; Latin words
    // hold at most two accented letters side by side.
    for (size_t k = start, row = 0; k < i && latinish; ++k) {
      row = at(k) >= 0x80 ? row + 1 : 0;
      if (row >= 4) latinish = false;
    }
    const bool utf8 = IsUtf8Text(s.data() + start, i - start);
    if (sample && sample->size() < UndeclaredEvidence::kSampleBytes && !utf8) {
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
    // One character opening a word as a Latin word opens: a Latin letter
    // and a small ASCII letter ("\xD6l", "\xC7" "a va"), or a capital and
    // a small Latin letter before a small ASCII one ("\xDE\xF3r",
    // "\xD3\xF0inn"); in GBK it would be one character standing alone
    // before ASCII letters.
    const bool titleWord = i == start + 2 && LatinCapital(at(start)) && LatinSmall(at(start + 1)) && lower(i);
    const bool wordStart = characters == 1 && !before1 && (lower(i - 1) || titleWord);
    const bool inWord =
        (before1 && letter(lastHigh + 1)) || before2 || (letter(i - 1) && letter(i)) || wordStart;
    // After a word of ASCII capitals a Latin word goes on in capitals
    // ("M\xDCNCHEN"); a small letter there is GBK ("VIP" 区 \xC7\xF8).
    if (before2 && upper(start - 1) && upper(start - 2) && small) latinish = false;
    if (latinish && inWord) {
      ++e.latin;
    } else if (characters >= 2) {
      ++e.chinese;
      e.notBig5 += notBig5;
      Run run{start, i, std::move(classes), notGbk, text};
      if (havePending) settle(&run);
      pending = std::move(run);
      havePending = true;
    } else if (characters == 1 && !before1 && !letter(i) && at(start + 1) < 0x80 &&
               Big5CommonHanzi(at(start), at(start + 1))) {
      // One character standing as a word, its trail an ASCII character: in
      // Big5 a common hanzi ("Route " 點 \xC2I " Nord"), in GBK one beyond
      // GB2312 that a GBK writer seldom puts alone among other words.
      ++e.notGbk;
    }
  }
  if (havePending) settle(nullptr);
  closeText();
  return whole;
}

// Bytes that read whole as characters of GB2312 (its hanzi and symbol
// rows), or as Big5 hanzi: what a GBK or Big5 writer gives.  UTF-8's
// continuation bytes (0x80–0xBF) make most UTF-8 text neither.
bool PlausibleGbk(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) continue;
    if (i + 1 >= s.size()) return false;
    const unsigned char trail = static_cast<unsigned char>(s[++i]);
    const bool row = (lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7);
    if (!row || trail < 0xA1 || trail == 0xFF) return false;
  }
  return true;
}
bool PlausibleBig5(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) continue;
    if (i + 1 >= s.size() || NoBig5Hanzi(lead, static_cast<unsigned char>(s[i + 1]))) return false;
    ++i;
  }
  return true;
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

// Big5 text as wide text, read with the Hong Kong extension (kana, 花の道
// \xAA\xE1\xC7U\xB9D, and the characters of Hong Kong), which plain Big5
// leaves in the private use area, where no font draws them.  A pair of
// Big5's form that neither holds reads as U+FFFD, never as nothing.  False
// when a byte sequence is no Big5.
bool Big5ToWide(const std::string& bytes, std::wstring& out) {
  iconv_t cd = iconv_open("WCHAR_T", "BIG5-HKSCS");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("WCHAR_T", "BIG5");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(bytes.size() + 1, L'\0');  // never more characters than bytes
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outp = reinterpret_cast<char*>(&out[0]);
  size_t outLeft = out.size() * sizeof(wchar_t);
  bool ok = true;
  while (inLeft > 0 && ok) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    const unsigned char lead = static_cast<unsigned char>(in[0]);
    const unsigned char trail = inLeft > 1 ? static_cast<unsigned char>(in[1]) : 0;
    const bool pair = lead >= 0x81 && lead <= 0xFE &&
                      ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
    ok = errno == EILSEQ && pair && outLeft >= sizeof(wchar_t);
    if (!ok) break;
    *reinterpret_cast<wchar_t*>(outp) = L'\xFFFD';
    outp += sizeof(wchar_t);
    outLeft -= sizeof(wchar_t);
    in += 2;
    inLeft -= 2;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out.resize((outp - reinterpret_cast<char*>(&out[0])) / sizeof(wchar_t));
  for (wchar_t& c : out)
    if (c >= 0xE000 && c <= 0xF8FF) c = L'\xFFFD';
  return ok;
}

}  // namespace

bool WeighUndeclaredText(const std::string& s, UndeclaredEvidence& e) {
  const size_t before = e.sample.size();
  const bool whole = Weigh(s, e, &e.sample);
  if (e.sample.size() != before) e.big5 = DetectedBig5(e.sample);
  return whole;
}

bool UndeclaredTextIsUtf8(const std::string& bytes, const UndeclaredEvidence& whole) {
  return IsUtf8Text(bytes) && (whole.TakesUtf8() || (!PlausibleGbk(bytes) && !PlausibleBig5(bytes)));
}

std::wstring UndeclaredTextToWide(const std::string& bytes, const UndeclaredEvidence& whole) {
  if (UndeclaredTextIsUtf8(bytes, whole)) return Utf8ToWide(bytes);
  std::wstring wide;
  if (whole.big5 && Big5ToWide(bytes, wide)) return wide;
  UndeclaredEvidence own;
  if (whole.ReadsAsChinese() && Weigh(bytes, own, nullptr)) {
    if (whole.ReadsAsBig5() && Big5ToWide(bytes, wide)) return wide;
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

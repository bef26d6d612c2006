/*
 * UndeclaredText.h — the one rule for reading text bytes whose encoding no
 * one declared (names in GPX files of other programs that say nothing and
 * are not UTF-8), shared by the track library's and the engine's GPX readers
 * so both read a name the same way.
 *
 * The rule: UTF-8 when the bytes are UTF-8, unless the file's names
 * holding bytes above 0x7F that are not UTF-8 are as many as those that
 * are or more, and the bytes read as GB2312 or Big5 hanzi: the name is then UTF-8 by
 * chance (GZ站 in GBK, 47 5A D5 BE, between GBK names), while a UTF-8 name
 * that reads as neither (东京, whose continuation bytes are no GB2312
 * trail) stays UTF-8 among GBK names.  A name is a text between markup,
 * counted once among the children of its element (a <desc> repeating its
 * point's <name> is the same name).  Otherwise the file is judged whole,
 * never pair by pair, from its texts that hold bytes above 0x7F:
 *  - Big5 when uchardet names the file's texts Big5 and the name decodes
 *    as Big5 (Big5 bytes are code page 936 bytes too, so only a detector's
 *    character statistics can tell them apart over enough text);
 *  - else code page 936 or Windows-1252 by the weighing below, where the
 *    hand rule reads a table of Latin-1, GBK and Big5 names better than the
 *    detectors do on their own (short names give them too little text);
 *  - where the weighing says Chinese, Big5 rather than code page 936 when
 *    the Chinese runs hold more characters that are no hanzi in code page
 *    936 (kana, Greek, Cyrillic, box drawing, unassigned cells: what
 *    Big5's common hanzi become, 忠孝 0xA9BE 0xA7B5 a box-drawing piece and
 *    a Cyrillic letter) than characters that are no Big5 hanzi, and the
 *    name decodes as Big5; so a lone street name such as 忠孝東路四段 reads
 *    as Big5 where the detector has too little to go on.  A Greek,
 *    Cyrillic or accented Latin letter beside GB2312 hanzi (α站,
 *    Café咖啡), a kana or kana word between two of them (猫の咖啡, 小さな家,
 *    北京ラーメン店), a katakana word of two or more opening or ending a
 *    name beside one (北京ラーメン, カフェ中心), or one set off from a run
 *    of hanzi by spaces, an ideographic space or a middle dot (北京 ラーメン,
 *    北京　ホテル, 北京·ホテル; a hiragana word set off so is not, Big5's
 *    高雄 日月) is a GBK name's own and counts for neither.  So are the
 *    full-width forms of GB2312's symbol rows (U+3000–U+303F, U+FF01–
 *    U+FF5E: 、《》（），：１Ａ), which set words apart as a space does
 *    (１号线 is a GBK name's own; in Big5 these bytes are no hanzi,
 *    ㄠ瘍盄).  Big5's common
 *    hanzi read as kana at the start or end of many names (五福路 0xA4AD,
 *    高雄市 0xA5AB, 平溪 0xA5AD), so a single kana there, a kana beside
 *    another letter, or a letter beside symbols or characters beyond
 *    GB2312 still count.  A hiragana word opening or ending a name beside
 *    hanzi, and a name of kana alone, are GBK's (さくら公园, さくら) and
 *    Big5's (日月潭 0xA4E9 0xA4EB) alike: their kana count for Big5 only
 *    where the text holds more names with them than names that are a GBK
 *    name's own throughout (GB2312 hanzi, with such letters; a name is a
 *    text between markup), so among as many GB2312 names they are a GBK
 *    name's kana and alone they read as Big5, 高雄 日月 too (GB2312 names
 *    themselves give no evidence: their bytes are Big5 hanzi too).  A
 *    character standing alone as a word with an ASCII trail byte counts as
 *    Big5 when it is a common Big5 hanzi ("Route " 點 0xC249 " Nord"; in
 *    GBK a rare character beyond GB2312).  A short Big5 name whose characters are
 *    hanzi, or single letters among hanzi, in both readings stays code
 *    page 936.
 * The weighing reads the text as code page 936 characters (GBK: a lead
 * byte 0x81–0xFE and a trail byte 0x40–0xFE but 0x7F); a byte above 0x7F
 * that starts no such character makes that run Latin.  Each run of
 * characters (bytes above 0x7F with the trail bytes between them) is
 * weighed in its Latin reading:
 *  - Latin when all its bytes above 0x7F are Windows-1252 letters (or the
 *    quotes and dashes found inside words, a « ‹ „ » › opening the run, a
 *    » › ending it) and it sits in a word: an ASCII letter before it and
 *    one after its last byte above 0x7F ("K\xf6ln", "Gr\xf6\xdfe"), two
 *    letters before it ("Caf\xe9]", "cr\xe9\xe9"), it ends in an ASCII
 *    letter followed by another ("\xc5lesund", "\xe9l\xe8ve"), or it
 *    opens a word as one letter and a small ASCII letter ("\xd6l",
 *    "\xc7" "a va") or as a capital and a small letter before a small
 *    ASCII one ("\xde\xf3r", "\xd3\xf0inn");
 *  - but never Latin when it holds four bytes above 0x7F in a row (two
 *    GBK characters, "MTB\xC6\xEF\xD0\xD0"; Latin words put at most two
 *    accents side by side) or a capital ASCII trail between two bytes
 *    above 0x7F ("\xC8" "A\xD5Z" 華語; in Latin a word in capitals with
 *    accents two apart, which then needs the rest of its file to read
 *    Latin), nor when it follows two ASCII capitals and holds a small
 *    letter ("VIP\xc7\xf8" VIP区; after capitals a Latin word goes on in
 *    capitals, "M\xdcNCHEN");
 *  - else Chinese when it holds two characters or more.
 * So a trail byte that is an ASCII letter is no Latin evidence by itself:
 * the lead bytes of GBK characters beyond GB2312 are mostly no Latin
 * letters ("\x87\xf8\xebH\x99C\x88\xf6" is four characters).  Code page
 * 936 when the Chinese runs are at least as many as the Latin ones (a name
 * such as "A" + one character says nothing either way and stays code page
 * 936), else Windows-1252, with the bytes 1252 leaves undefined taken as
 * Latin-1.  A file's texts come from one writer in one encoding, so a reader
 * weighs the whole file (UndeclaredEvidence) and decodes each of its names
 * by that; a name that cannot be code page 936 is 1252 whatever the file
 * says.  Big5 is read with its Hong Kong extension (kana, 花の道), which
 * plain Big5 leaves in the private use area, where no font draws them.
 * Every byte string thus gives text without U+FFFD, so a save (as UTF-8)
 * and a reload keep it, but for a Big5 character that neither Big5 nor
 * the extension holds: that one reads as U+FFFD, never as nothing.
 *
 * No shared state; any thread.
 */
#ifndef PLATFORM_UNDECLAREDTEXT_H
#define PLATFORM_UNDECLAREDTEXT_H

#include <cstddef>
#include <string>

#include "platform/Cp936.h"

namespace platform {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsUtf8Text(const char* s, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t more;
    unsigned long cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + more >= n) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}
inline bool IsUtf8Text(const std::string& s) { return IsUtf8Text(s.data(), s.size()); }

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the runs of a text (or of a whole file) say, by the rule above.
struct UndeclaredEvidence {
  size_t chinese = 0;
  size_t latin = 0;
  // The texts that hold bytes above 0x7F and are not UTF-8 (about
  // kSampleBytes at most: the detector costs about 1 ms a kB), and what the
  // detector made of them.
  static constexpr size_t kSampleBytes = 16 * 1024;
  std::string sample;
  bool big5 = false;
  // Characters of the Chinese runs that are no hanzi in code page 936, and
  // those that are no Big5 hanzi.
  size_t notGbk = 0;
  size_t notBig5 = 0;
  // Kana of kana words that GBK names and Big5 hanzi both give (さくら, a
  // hiragana word opening a name), the names (texts between markup)
  // holding them, and the names whose every run reads as a GBK name's own
  // (GB2312 hanzi, with its own letters).
  size_t unclear = 0;
  size_t unclearNames = 0;
  size_t gbkNames = 0;
  // Names (texts between markup, each once among its element's children)
  // holding bytes above 0x7F that are UTF-8, and those that are not.
  size_t utf8Names = 0;
  size_t otherNames = 0;
  bool ReadsAsChinese() const { return chinese >= latin; }
  // Unclear kana count for Big5 only where the names holding them
  // outnumber the plain GBK names: among as many GB2312 names they are a
  // GBK name's kana.
  bool ReadsAsBig5() const { return notGbk + (unclearNames > gbkNames ? unclear : 0) > notBig5; }
  // A text that is UTF-8 reads as UTF-8 where most names holding bytes
  // above 0x7F are UTF-8 or none is not; else it may be UTF-8 by chance
  // (GZ站 in GBK beside a GBK name).
  bool TakesUtf8() const { return otherNames == 0 || otherNames < utf8Names; }
};

// Weighs s by the rule above and adds it to `e`; false when a byte above
// 0x7F starts no code page 936 character (in a file, that run counts as
// Latin and the reading goes on after it).
PLATFORM_API bool WeighUndeclaredText(const std::string& s, UndeclaredEvidence& e);

// Windows-1252 (Latin-1 where 1252 defines nothing).
inline std::wstring Windows1252ToWide(const std::string& s) {
  static const wchar_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::wstring out;
  out.reserve(s.size());
  for (char ch : s) {
    const unsigned char b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : static_cast<wchar_t>(b));
  }
  return out;
}

// Whether text bytes of a file whose texts gave `whole` read as UTF-8:
// they are UTF-8, and so are most of the file's names, or they read as
// neither GB2312 nor Big5 hanzi (a UTF-8 name among GBK ones).
PLATFORM_API bool UndeclaredTextIsUtf8(const std::string& bytes, const UndeclaredEvidence& whole);

// Text bytes of no declared encoding, by the rule above, as a name of a
// file whose texts gave `whole` (the name's own included).
PLATFORM_API std::wstring UndeclaredTextToWide(const std::string& bytes, const UndeclaredEvidence& whole);

// Text bytes of no declared encoding judged on their own.
PLATFORM_API std::wstring UndeclaredTextToWide(const std::string& bytes);

}  // namespace platform

#endif  // PLATFORM_UNDECLAREDTEXT_H

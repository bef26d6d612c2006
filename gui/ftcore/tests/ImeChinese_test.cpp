// Chinese key analysis, matching, the candidate list and suggestions, on
// small hand-built character dictionaries; single characters against a
// brute-force search (every entry scored, full sort) over a generated one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ImeEngine.h"
#include "ftcore/ImeContext.h"
#include "FtdTestContainer.h"
#include "ImeChineseOracle.h"

using namespace ftdtest;

namespace {

struct Entry {
  char16_t ch;
  std::string syllable;
  uint16_t tone;      // tone bits
  bool secondary;
  std::string strokes;  // codes '1'..'5'
  uint8_t category;
  uint8_t component;  // 0x1009 byte
  Entry(char16_t c, std::string s, uint16_t t = 0, bool sec = false, std::string st = "1", uint8_t cat = 1,
        uint8_t comp = 0)
      : ch(c), syllable(std::move(s)), tone(t), secondary(sec), strokes(std::move(st)), category(cat),
        component(comp) {}
};

struct Component {
  char16_t key;
  std::string strokes;
  std::vector<std::string> alternatives;  // up to 6: two, then four more
};

struct Options {
  bool buckets = true;
  uint32_t format = 1;       // 3: spelling with tone marks
  uint32_t keyMapFirst = 0;  // bit 0: neighbour substitutions, product ranking
  bool categories = false;
  std::vector<Component> components;
  // Phrases as entry numbers with their frequency, in table order within a group.
  std::vector<std::pair<std::vector<uint16_t>, uint16_t>> phrases;
  // Sentence weights 1 to 15 of texts (tables 0x100e/0x100f).
  std::vector<std::pair<std::u16string, uint8_t>> sentenceWeights;
};

/* The phrase hash computed with zlib: its CRC-32 with the preset and final
 * inversion undone is the plain reflected CRC from 0. */
uint32_t ZlibPhraseHash(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t u : text) {
    bytes.push_back(uint8_t(u));
    bytes.push_back(uint8_t(u >> 8));
  }
  return ~uint32_t(crc32(0xFFFFFFFFul, bytes.data(), uInt(bytes.size())));
}

const std::u16string kStrokeSymbols = u"\u4e00\u4e28\u4e3f\u4e36\u4e5b";

uint32_t InitialLength(const std::string& s) {
  if (s.size() >= 2 && (s[0] == 'z' || s[0] == 'c' || s[0] == 's') && s[1] == 'h') return 2;
  return std::string("aeo").find(s[0]) != std::string::npos ? 0 : 1;
}

void PackStrokes(const std::string& s, uint32_t* words) {
  words[0] = words[1] = 0;
  for (size_t i = 0; i < s.size() && i < 20; ++i) words[i / 10] |= uint32_t(s[i] - '0') << (3 * (i % 10));
}

/* Syllables are numbered in order of first appearance. */
Container Build(const std::vector<Entry>& entries, const Options& o = Options()) {
  std::vector<std::string> syllables;
  std::vector<uint16_t> chars, readings;
  std::vector<uint32_t> strokes, longStrokes;
  for (const Entry& e : entries) {
    auto at = std::find(syllables.begin(), syllables.end(), e.syllable);
    if (at == syllables.end()) at = syllables.insert(syllables.end(), e.syllable);
    chars.push_back(e.ch);
    readings.push_back(uint16_t((at - syllables.begin()) | e.tone << 10 | (e.secondary ? 0x8000 : 0)));
    uint32_t w[2];
    PackStrokes(e.strokes, w);
    if (e.strokes.size() > 10) {
      strokes.push_back(0x80000000u | uint32_t(longStrokes.size() / 2));
      longStrokes.push_back(w[0]);
      longStrokes.push_back(w[1]);
    } else {
      strokes.push_back(w[0]);
    }
  }
  if (longStrokes.empty()) longStrokes = {0, 0};
  std::vector<uint8_t> syl;
  for (const std::string& s : syllables) {
    std::vector<uint8_t> rec(20, 0);
    for (size_t i = 0; i < s.size(); ++i) rec[2 * i] = uint8_t(s[i]);
    rec[16] = uint8_t(s.size());
    rec[17] = uint8_t(syl.size() / 20 + 1);
    rec[18] = uint8_t(InitialLength(s));
    syl.insert(syl.end(), rec.begin(), rec.end());
  }
  uint16_t low = *std::min_element(chars.begin(), chars.end());
  uint16_t high = *std::max_element(chars.begin(), chars.end());
  std::vector<uint16_t> index(high - low + 1, 0);
  for (size_t i = chars.size(); i-- > 0;) index[chars[i] - low] = uint16_t(i + 1);
  const uint32_t n = uint32_t(entries.size());
  std::vector<Table> t = {
      {0x0001, o.format, Utf16z(u"abcdefghijklmnopqrstuvwxyz"), 27},
      {0x0001, 2, Utf16z(kStrokeSymbols), 6},
      {0x0002, o.format,
       KeyMapRecords({{'2', "abc"}, {'3', "def"}, {'4', "ghi"}, {'5', "jkl"}, {'6', "mno"}, {'7', "pqrs"},
                      {'8', "tuv"}, {'9', "wxyz"}}),
       8, o.keyMapFirst},
      {0x1002, o.format, syl, uint32_t(syllables.size())},
      {0x1004, 0, U16s(chars), n},
      {0x1005, 0, U16s(index), uint32_t(index.size()), 1, low},
      {0x1006, o.format, U16s(readings), n},
      {0x1007, 0, U32s(strokes), n},
      {0x1008, 0, U32s(longStrokes), uint32_t(longStrokes.size() / 2)},
  };
  if (o.buckets) {
    std::vector<uint16_t> order, buckets;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      buckets.push_back(uint16_t(order.size()));
      for (uint32_t r = 0; r < n; ++r)
        if (entries[r].syllable[0] == letter) order.push_back(uint16_t(r));
    }
    buckets.push_back(uint16_t(order.size()));
    t.push_back({0x1015, 0, U16s(order), n});
    t.push_back({0x1016, 0, U16s(buckets), 27});
  }
  if (o.categories) {
    std::vector<uint8_t> cat;
    for (const Entry& e : entries) cat.push_back(e.category);
    t.push_back({0x1001, 0, cat, n});
  }
  if (!o.components.empty()) {
    std::vector<uint8_t> comp(60, 0), info;
    for (const Component& c : o.components) {
      std::vector<uint32_t> words(14, 0);
      PackStrokes(c.strokes, &words[0]);
      for (size_t a = 0; a < c.alternatives.size(); ++a) PackStrokes(c.alternatives[a], &words[2 + 2 * a]);
      auto rec = U16s({uint16_t(c.key), uint16_t(c.strokes.size())});
      auto w = U32s(words);
      rec.insert(rec.end(), w.begin(), w.end());
      rec.resize(60);
      comp.insert(comp.end(), rec.begin(), rec.end());
    }
    for (const Entry& e : entries) info.push_back(e.component);
    t.push_back({0x1003, 0, comp, uint32_t(o.components.size() + 1)});
    t.push_back({0x1009, 0, info, n});
  }
  if (!o.phrases.empty()) {
    // Groups by first entry; records in the order given; groups by the first letter.
    std::map<uint16_t, std::vector<uint16_t>> groups;
    for (const auto& ph : o.phrases) {
      std::vector<uint16_t>& g = groups[ph.first[0]];
      g.push_back(uint16_t(ph.first.size() | ph.second << 4));
      g.insert(g.end(), ph.first.begin() + 1, ph.first.end());
    }
    std::vector<uint8_t> index;
    std::vector<uint16_t> records, firsts;
    auto group = [&](uint16_t first, uint32_t start) {
      auto b = U16s({first});
      auto w = U32s({start});
      index.insert(index.end(), b.begin(), b.end());
      index.insert(index.end(), w.begin(), w.end());
    };
    for (const auto& g : groups) {
      group(g.first, uint32_t(records.size()));
      firsts.push_back(g.first);
      records.insert(records.end(), g.second.begin(), g.second.end());
    }
    group(0, uint32_t(records.size()));
    std::vector<uint16_t> order, buckets;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      buckets.push_back(uint16_t(order.size()));
      for (uint16_t g = 0; g < firsts.size(); ++g)
        if (entries[firsts[g]].syllable[0] == letter) order.push_back(g);
    }
    buckets.push_back(uint16_t(order.size()));
    t.push_back({0x100c, 0, index, uint32_t(firsts.size() + 1)});
    t.push_back({0x100d, 0, U16s(records), uint32_t(records.size())});
    t.push_back({0x1017, 0, U16s(order), uint32_t(firsts.size())});
    t.push_back({0x1018, 0, U16s(buckets), 27});
  }
  if (!o.sentenceWeights.empty()) {
    // Records of 3 bytes sorted by hash; buckets by the hash's top 12 bits.
    std::vector<std::pair<uint32_t, uint8_t>> records;
    for (const auto& w : o.sentenceWeights) records.push_back({ZlibPhraseHash(w.first), w.second});
    std::sort(records.begin(), records.end());
    std::vector<uint32_t> buckets(4096);
    std::vector<uint8_t> bytes;
    size_t r = 0;
    for (uint32_t b = 0; b < 4096; ++b) {
      buckets[b] = uint32_t(bytes.size());
      for (; r < records.size() && (records[r].first >> 20) == b; ++r) {
        const uint32_t low = records[r].first & 0xFFFFF;
        bytes.push_back(uint8_t(low));
        bytes.push_back(uint8_t(low >> 8));
        bytes.push_back(uint8_t((low >> 16) | records[r].second << 4));
      }
    }
    t.push_back({0x100e, 0, U32s(buckets), 4096});
    t.push_back({0x100f, 0, bytes, uint32_t(records.size())});
  }
  return Assemble(Header{o.format == 3 ? 137u : 135u, 1, 0, 0, 0}, t);
}

struct Engine {
  Container dictionary;
  ImeHandle h = nullptr;
  explicit Engine(Container d) : dictionary(std::move(d)) {
    ImeCreateParams p{};
    p.kind = FtdU32(dictionary.bytes() + 8);
    p.dictionary = dictionary.data();
    p.dictionarySize = dictionary.size;
    EXPECT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  }
  ~Engine() {
    if (h) ImeEngineDestroy(h);
  }
  ImeChineseContext* context() { return static_cast<ImeChineseContext*>(h); }
  int query(uint32_t mode, const std::u16string& keys, ImeChineseResult* res, uint32_t start = 0, uint32_t count = 10) {
    ImeChineseRequest q{};
    q.mode = mode;
    for (size_t i = 0; i < keys.size() && i < 32; ++i) q.keys[i] = uint16_t(keys[i]);
    q.start = start;
    q.count = count;
    return ImeEngineQueryChinese(h, &q, res);
  }
  /* The page's characters, then "|" and each candidate's spelling. */
  std::u16string page(uint32_t mode, const std::u16string& keys, uint32_t start = 0, uint32_t count = 10) {
    ImeChineseResult res{};
    int r = query(mode, keys, &res, start, count);
    if (r != IME_OK) return u"error " + std::u16string(1, char16_t('0' - r));
    std::u16string out;
    for (uint32_t i = 0; i < res.count; ++i) out += char16_t(res.candidates[i].text[0]);
    for (uint32_t i = 0; i < res.count; ++i) out += u"|" + std::u16string(reinterpret_cast<char16_t*>(res.candidates[i].spelling));
    return out;
  }
};

/* A copy of the built-in Chinese dictionary, for an engine of its own. */
Container BuiltinChinese() {
  uint32_t size = 0;
  const uint8_t* d = static_cast<const uint8_t*>(ImeBuiltinChineseDictionary(&size));
  Container c;
  c.resize(size);
  std::memcpy(c.bytes(), d, size);
  return c;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t ch : s) {
    if (ch < 128) {
      out += char(ch);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "<%04X>", unsigned(ch));
      out += buf;
    }
  }
  return out;
}

// A small dictionary in frequency order.  和 has two readings, the second secondary.
const std::vector<Entry> kSmall = {
    {u'英', "ying", 0, false, "122543345"},   // 0
    {u'中', "zhong", 0, false, "2512"},       // 1
    {u'一', "yi", 0, false, "1"},             // 2
    {u'兄', "xiong", 0, false, "25135"},      // 3
    {u'北', "bei", 0, false, "21135"},        // 4
    {u'和', "he", 0, false, "31234251"},      // 5
    {u'和', "huo", 0, true, "31234251"},      // 6
    {u'熊', "xiong", 0, false, "54354154444444"},  // 7: 14 strokes, a long record
    {u'京', "jing", 0, false, "41251234"},    // 8
    {u'阿', "a", 0, false, "5215251"},        // 9
    {u'忠', "zhong", 0, false, "25124544"},   // 10
};

TEST(ImeChinese, PinyinCandidates) {
  Engine e(Build(kSmall));
  struct Row {
    const char* keys;
    const char16_t* expected;
  } rows[] = {
      // Digit keys 9 4 6 6 4: zhong and xiong cover all five keys; yi (two keys, grade 5) and ying
      // (partial, grade 2) are suppressed.
      {"94664", u"中兄熊忠|zhong|xiong|xiong|zhong"},
      {"9466", u"中兄熊忠|zhon|xion|xion|zhon"},
      {"9464", u"英|ying"},
      // Initial only, covering the input.
      {"x", u"兄熊|x|x"},
      {"zh", u"中忠|zh|zh"},
      // Two readings of 和: the better key wins and decides the spelling.
      {"h", u"和|h"},
      {"huo", u"和|huo"},
      // A separator is consumed and shown after the letters.
      {"bei'", u"北|bei'"},
      // ying then jing: single characters cover the first syllable, longer matches first.
      {"yingjing", u"英一|ying|yi"},
      {"q", u""},
  };
  for (const Row& r : rows) {
    std::u16string keys(r.keys, r.keys + std::strlen(r.keys));
    EXPECT_EQ(Narrow(e.page(1, keys)), Narrow(r.expected)) << r.keys;
  }
  for (const char* bad : {"'bei", "bei''", "bei1", "BEI"}) {
    ImeChineseResult res{};
    std::u16string keys(bad, bad + std::strlen(bad));
    EXPECT_EQ(e.query(1, keys, &res), IME_ERR_BAD_KEYS) << bad;
  }
}

TEST(ImeChinese, SyllableGrades) {
  Engine e(Build(kSmall));
  ImeChineseContext* c = e.context();
  struct Row {
    const char* keys;
    const char* syllable;
    uint32_t tone;
    uint32_t grade;   // after lowering
    uint32_t consumed;
    bool refused = false;  // the keys are refused and the analysis before them stands
  } rows[] = {
      {"zhong", "zhong", 0, 15, 5},
      {"zh", "zhong", 0, 11, 2},   // initial only, covers the input
      {"zhx", "zhong", 0, 1, 2},   // initial only, keys follow
      {"zho", "zhong", 0, 12, 3},  // partial beyond the initial
      {"zhox", "zhong", 0, 2, 3},
      {"yix", "yi", 0, 5, 2},      // whole syllable, keys follow
      {"hx", "he", 0, 1, 1},
      {"hu", "he", 0, 0, 0},       // u cannot start a syllable: the h is given back
      {"yi'", "yi", 0, 15, 3},
      {"yix1", "yi", 0, 15, 3, true},  // "yi'" still: not four keys with the last left over
  };
  for (const Row& r : rows) {
    std::vector<uint16_t> keys(r.keys, r.keys + std::strlen(r.keys));
    ASSERT_EQ(ImeAnalyseKeys(c, 1, keys.data(), uint32_t(keys.size())), !r.refused) << r.keys;
    // Score the first entry with this syllable.
    uint32_t entry = 0;
    while (kSmall[entry].syllable != r.syllable) ++entry;
    uint32_t key = ImeScoreCharacter(c, entry, 0, false);
    EXPECT_EQ(key >> 28, r.grade) << r.keys;
    EXPECT_EQ((key >> 23) & 31, r.consumed) << r.keys;
  }
  // Frequency score with boost, and for a secondary reading.
  EXPECT_EQ(ImeFrequencyScore(0, 11, false, 0), 4095u);
  EXPECT_EQ(ImeFrequencyScore(10, 11, false, 0), 4095u / 11);
  EXPECT_EQ(ImeFrequencyScore(2, 11, true, 0), (11u - 6) * 4095 / 11);
  EXPECT_EQ(ImeFrequencyScore(0, 11, false, 3), 4095u + 2048);
  EXPECT_EQ(ImeFrequencyScore(0, 11, false, 7), 32767u);
}

TEST(ImeChinese, ToneMarksInMode3) {
  std::vector<Entry> entries = {
      {u'妈', "ma", 1}, {u'麻', "ma", 2}, {u'马', "ma", 4}, {u'吗', "ma", 16}, {u'么', "me", 0},
  };
  Options o;
  o.format = 3;
  Engine e(Build(entries, o));
  struct Row {
    std::u16string keys;
    const char16_t* expected;
  } rows[] = {
      // No tone typed: first-tone characters rank above the others (grade 15 against 14).
      {u"ma", u"妈麻马吗|ma|ma|ma|ma"},
      // A fitting tone mark is consumed (15 over all keys); the others mismatch (14, lowered to 4
      // as the mark is left over) and are suppressed.
      {u"ma\u02c7", u"马|ma\u02c7"},
      {u"ma\u02ca", u"麻|ma\u02ca"},
      // A character without tone bits accepts any mark.
      {u"me\u02cb", u"么|me\u02cb"},
  };
  for (const Row& r : rows) EXPECT_EQ(Narrow(e.page(3, r.keys)), Narrow(r.expected)) << Narrow(r.keys);
  ImeChineseResult res{};
  EXPECT_EQ(e.query(3, u"\u02c7ma", &res), IME_ERR_BAD_KEYS) << "a tone mark first";
  EXPECT_EQ(e.query(3, u"ma'\u02c7", &res), IME_ERR_BAD_KEYS) << "a tone mark after a separator";
  EXPECT_EQ(e.query(1, u"ma", &res), IME_ERR_BAD_ARGUMENT) << "mode 1 needs format-1 tables";
}

TEST(ImeChinese, StrokeGrades) {
  Engine e(Build(kSmall));
  ImeChineseContext* c = e.context();
  auto strokes = [](const char* codes) {
    std::vector<uint16_t> k;
    for (const char* p = codes; *p; ++p) k.push_back(*p == '?' ? u'?' : *p == '\'' ? u'\'' : kStrokeSymbols[*p - '1']);
    return k;
  };
  struct Row {
    const char* keys;
    uint32_t entry;
    uint32_t grade;
  } rows[] = {
      {"????", 1, 15},      // 中: a wildcard for every stroke
      {"??", 1, 12},
      {"2", 1, 11},
      {"2512", 1, 15},
      {"2513", 1, 0},
      {"25121", 1, 0},      // more keys than strokes
      {"25'1", 1, 2},       // stops at the separator: partial, keys follow
      {"54354154444444", 7, 15},  // a long record
      {"5435415444444", 7, 12},
  };
  for (const Row& r : rows) {
    auto k = strokes(r.keys);
    ASSERT_TRUE(ImeAnalyseKeys(c, 2, k.data(), uint32_t(k.size()))) << r.keys;
    EXPECT_EQ(ImeScoreStrokes(c, r.entry, 0) >> 28, r.grade) << r.keys;
  }
  std::u16string keys;
  for (uint16_t k : strokes("2512")) keys += char16_t(k);
  std::u16string page = e.page(2, keys);
  EXPECT_EQ(Narrow(page.substr(0, 2)), Narrow(u"中忠")) << "complete before partial";
  EXPECT_EQ(Narrow(page.substr(2, 5)), Narrow(u"|" + keys)) << "the spelling is the typed strokes";
}

TEST(ImeChinese, Components) {
  // Component 口 (251) and 木 (1234).
  Options o;
  o.components = {{u'口', "251", {"25"}}, {u'木', "1234", {"", "", "123"}}};
  std::vector<Entry> entries = {
      {u'中', "zhong", 0, false, "2512", 1, 0x01},    // 口 first, then 2
      {u'呆', "dai", 0, false, "2511234", 1, 0x01},   // 口 first
      {u'杏', "xing", 0, false, "1234251", 1, 0xC1},  // 口 at the end
      {u'口', "kou", 0, false, "251", 1, 0x41},       // 口 is the whole character
      {u'林', "lin", 0, false, "12341234", 1, 0x02},
  };
  Engine e(Build(entries, o));
  std::u16string kou = u"口";
  std::u16string h = u"\u4e00", s = u"\u4e28";
  struct Row {
    std::u16string keys;
    const char16_t* expected;
  } rows[] = {
      {kou + s, u"中"},               // the component's strokes skipped, then 2
      {kou + h, u"呆杏"},             // 呆: 1 after the skip; 杏: component at the end, 1 of its 4 strokes
      // Complete in both placements: 口 then 1234 (呆), 1234 then 口 (杏).
      {kou + h + s + u"\u4e3f\u4e36", u"呆杏"},
      {kou, u"中呆杏口"},             // all 11 (the whole-character component too), by frequency
  };
  for (const Row& r : rows) {
    std::u16string page = e.page(2, r.keys);
    EXPECT_EQ(Narrow(page.substr(0, page.find(u'|'))), Narrow(r.expected)) << Narrow(r.keys);
  }
  // Suggestions: without typed strokes every component; with strokes those whose sequence fits.
  ImeChineseResult res{};
  ASSERT_EQ(e.query(2, kou, &res), IME_OK);
  ASSERT_EQ(res.suggestionCount, 2u);
  EXPECT_EQ(res.suggestions[0].text[0], u'口');
  EXPECT_EQ(res.suggestions[1].text[0], u'木');
  ASSERT_EQ(e.query(2, s + u"\u4e5b", &res), IME_OK);
  ASSERT_EQ(res.suggestionCount, 1u);
  EXPECT_EQ(res.suggestions[0].text[0], u'口');
  EXPECT_EQ(res.suggestions[0].keys, 2);
  EXPECT_EQ(res.suggestions[0].flags, 0);
  ASSERT_EQ(e.query(2, h + s, &res), IME_OK);
  ASSERT_EQ(res.suggestionCount, 1u) << "木 through its second group of alternatives";
  EXPECT_EQ(res.suggestions[0].text[0], u'木');
  EXPECT_EQ(res.suggestions[0].flags, 1);
  // A component key is refused by a dictionary without components.
  Engine plain(Build(kSmall));
  EXPECT_EQ(plain.query(2, kou, &res), IME_ERR_BAD_KEYS);
}

TEST(ImeChinese, CategoryFilterAndProductRanking) {
  std::vector<Entry> entries = {
      {u'八', "ba", 0, false, "34", 1}, {u'吧', "ba", 0, false, "2515", 2}, {u'把', "ba", 0, false, "1215", 4},
      {u'啊', "a", 0, false, "25", 1},
  };
  Options o;
  o.categories = true;
  Engine e(Build(entries, o));
  uint32_t options = 0;
  ImeEngineGetOptions(e.h, &options);
  EXPECT_EQ(options & 0x1F, 0x1Fu);
  EXPECT_EQ(Narrow(e.page(1, u"ba")), Narrow(u"八吧把|ba|ba|ba"));
  ImeEngineSetOptions(e.h, (options & ~0x1Fu) | 6);
  EXPECT_EQ(Narrow(e.page(1, u"ba")), Narrow(u"吧把|ba|ba"));

  // Digit keys "22": ba, exact (b is not first on key 2) only without substitutions counted.
  Engine plainKeys(Build(entries));
  EXPECT_EQ(Narrow(plainKeys.page(1, u"22").substr(0, 3)), Narrow(u"八吧把"));
  Options product;
  product.keyMapFirst = 1;
  Engine neighbours(Build(entries, product));
  ImeChineseContext* c = neighbours.context();
  const uint16_t keys[] = {'2', '2'};
  ASSERT_TRUE(ImeAnalyseKeys(c, 1, keys, 2));
  uint32_t position = ImeScoreCharacter(c, 0, 0, false);
  EXPECT_EQ((position >> 18) & 31, 7u) << "b is a neighbour on key 2";
  ImeListReset(c, 10);
  const uint16_t text[] = {u'八', 0};
  ASSERT_EQ(ImeListInsert(c, text, position, 1, 0, false), 1);
  uint32_t frequency = (position >> 3) & 0x7FFF;
  EXPECT_EQ(c->list[0].key, (15u << 25 | (2 + 3) * 7 * frequency) << 3);
  EXPECT_EQ(c->list[0].position, position);
}

TEST(ImeChinese, ListCapacityAndMore) {
  std::vector<Entry> entries;
  for (int i = 0; i < 30; ++i) entries.push_back({char16_t(0x4e00 + i), "yi"});
  Engine e31(Build(entries));
  entries.push_back({char16_t(0x4e00 + 30), "yi"});
  Engine e32(Build(entries));
  for (Engine* e : {&e31, &e32}) {
    ImeChineseResult res{};
    ASSERT_EQ(e->query(1, u"yi", &res, 20, 10), IME_OK);
    EXPECT_EQ(res.count, 10u);
    EXPECT_EQ(res.candidates[0].text[0], 0x4e00 + 20);
    EXPECT_EQ(e->context()->listLength, e == &e32 ? 31u : 30u) << "at most start + count + 1 items kept";
    EXPECT_EQ(res.more, e == &e32 ? 1u : 0u);
  }
  ImeChineseResult res{};
  ASSERT_EQ(e32.query(1, u"yi", &res, 30, 10), IME_OK);
  EXPECT_EQ(res.count, 1u);
  EXPECT_EQ(res.more, 0u);
}

TEST(ImeChinese, SuggestionOrder) {
  std::vector<Entry> entries = {
      {u'中', "zhong"}, {u'张', "zhang"}, {u'这', "zhe"}, {u'子', "zi"}, {u'在', "zai"},
      {u'欧', "ou"},    {u'和', "he"},    {u'饿', "e"},
  };
  Engine e(Build(entries));
  ImeChineseResult res{};
  auto texts = [&] {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < res.suggestionCount; ++i)
      out.push_back(Narrow(reinterpret_cast<char16_t*>(res.suggestions[i].text)) + "/" +
                    std::to_string(res.suggestions[i].flags));
    return out;
  };
  ASSERT_EQ(e.query(1, u"zh", &res), IME_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"zh/2", "z/2"}));
  ASSERT_EQ(e.query(1, u"zhon", &res), IME_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"zhon/2", "zh/2", "z/2"}));
  ASSERT_EQ(e.query(1, u"zhe", &res), IME_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"zhe/0", "zh/2", "z/2"}));
  ASSERT_EQ(e.query(1, u"z", &res), IME_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"z/2"}));
  ImeEngineSetOptions(e.h, 0x100);
  ASSERT_EQ(e.query(1, u"zhe", &res), IME_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"zhe/0"}));
}

/* ---- Against a brute-force search --------------------------------------- */

struct Oracle {
  ImeChineseContext* c;
  std::vector<char16_t> chars;  // character of each entry
  /* Every entry scored, full sort, then the suppression the accepted grades cause.
   * Options and key map as installed: category filter, whole syllables only,
   * product ranking. */
  std::vector<uint32_t> page(bool strokes, uint32_t start, uint32_t count, bool* more) {
    const uint32_t options = c->common.options;
    const uint8_t* categories = c->hasCategories ? c->common.tables[kTab1001].data : nullptr;
    const uint32_t minGrade = !strokes && (options & 0x100) ? 11 : 0;
    const bool product = c->keyMap.installed && (c->keyMap.first & 1);
    std::map<char16_t, std::pair<uint32_t, uint32_t>> best;  // character -> (key, entry)
    bool suppressed[16] = {};
    for (uint32_t r = 0; r < chars.size(); ++r) {
      if (categories && !(categories[r] & options & 0x1F)) continue;
      uint32_t position = strokes ? ImeScoreStrokes(c, r, 0) : ImeScoreCharacter(c, r, 0, false);
      if (position == 0) continue;
      uint32_t g = position >> 28;
      if (!strokes && (g == 11 || g == 12 || g == 14 || g == 15))
        for (uint32_t s : {5, 4, 2, 1}) suppressed[s] = true;
      if (!strokes && (g == 4 || g == 5) && (options & 0x200)) suppressed[2] = suppressed[1] = true;
      if (g < minGrade) continue;
      uint32_t key = position;
      if (product)
        key = (g << 25 | (((position >> 23) & 31) + 3) * ((position >> 18) & 31) * ((position >> 3) & 0x7FFF)) << 3;
      auto it = best.find(chars[r]);
      if (it == best.end() || it->second.first < key) best[chars[r]] = {key, r};
    }
    std::vector<std::pair<uint32_t, uint32_t>> all;
    for (auto& b : best)
      if (!suppressed[b.second.first >> 28]) all.push_back(b.second);
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<uint32_t> out;
    for (uint32_t i = start; i < all.size() && i < start + count; ++i) out.push_back(all[i].second);
    *more = all.size() > start + count && start + count > 0;
    return out;
  }
};

void CompareWithBruteForce(Engine& e, const std::vector<char16_t>& chars, int spellings, int strokeStrings,
                           uint32_t seed) {
  Oracle oracle{e.context(), chars};
  std::mt19937 rng(seed);
  const std::u16string digits = u"23456789";
  for (int round = 0; round < spellings + strokeStrings; ++round) {
    bool strokes = round >= spellings;
    std::u16string keys;
    uint32_t n = 1 + rng() % (strokes ? 8 : 10);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t pick = rng() % 10;
      if (strokes) keys += pick < 2 ? u'?' : kStrokeSymbols[rng() % 5];
      else if (pick == 0 && i > 0 && keys.back() != u'\'') keys += u'\'';
      else if (pick < 4) keys += digits[rng() % digits.size()];
      else keys += char16_t(u'a' + rng() % 26);
    }
    uint32_t start = rng() % 4 == 0 ? rng() % 60 : 0, count = 1 + rng() % 10;
    ImeChineseResult res{};
    ASSERT_EQ(e.query(strokes ? 2 : 1, keys, &res, start, count), IME_OK) << Narrow(keys);
    bool more = false;
    // The oracle scores after the engine's query, on the same analysed keys.
    std::vector<uint32_t> expected = oracle.page(strokes, start, count, &more);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < res.count; ++i) got.push_back(res.candidates[i].entries[0]);
    ASSERT_EQ(got, expected) << Narrow(keys) << " start " << start << " count " << count;
    ASSERT_EQ(res.more != 0, more) << Narrow(keys) << " start " << start << " count " << count;
  }
}

TEST(ImeChinese, SingleCharactersMatchBruteForce) {
  const char* syllables[] = {"a", "ai", "an", "ba", "bai", "ban", "bang", "bei", "ceng", "chang", "chi", "da", "de",
                             "ding", "e", "er", "fang", "ge", "guo", "hao", "he", "huo", "ji", "jia", "jian", "jing",
                             "ke", "lai", "li", "ma", "men", "ni", "ou", "pin", "qi", "shang", "shi", "ta", "wo",
                             "xian", "xiang", "xing", "yi", "ying", "zai", "zhong", "zhuang", "zi"};
  std::mt19937 rng(1234);
  std::vector<Entry> entries;
  for (uint16_t ch = 0x4e00; entries.size() < 900; ++ch) {
    const char* s = syllables[rng() % (sizeof syllables / sizeof *syllables)];
    std::string strokes;
    for (uint32_t i = 0, len = 1 + rng() % 22; i < len; ++i) strokes += char('1' + rng() % 5);
    entries.push_back({char16_t(ch), s, 0, false, strokes});
    if (rng() % 5 == 0) {  // a second reading with the same first letter
      for (const char* t : syllables)
        if (t[0] == s[0] && std::strcmp(t, s) != 0) {
          entries.push_back({char16_t(ch), t, 0, true, strokes});
          break;
        }
    }
  }
  std::vector<char16_t> chars;
  for (const Entry& x : entries) chars.push_back(x.ch);
  Engine e(Build(entries));
  CompareWithBruteForce(e, chars, 2000, 500, 1234);
}

TEST(ImeChinese, OptionsAndToneBitsMatchBruteForce) {
  // Readings with tone bits, categories, a second reading under another
  // letter: the search's index and merge against the oracle under each option.
  const char* syllables[] = {"a", "ba", "bai", "ban", "ceng", "chang", "chi", "e", "ge", "guo", "ji", "jian",
                             "ma", "shi", "xian", "yi", "ying", "zhong", "zi"};
  std::mt19937 rng(77);
  std::vector<Entry> entries;
  for (uint16_t ch = 0x4e00; entries.size() < 400; ++ch) {
    const char* s = syllables[rng() % (sizeof syllables / sizeof *syllables)];
    uint8_t category = uint8_t(1u << (rng() % 5));
    uint16_t tone = rng() % 4 == 0 ? uint16_t(1u << (rng() % 5)) : 0;
    entries.push_back({char16_t(ch), s, tone, false, "1", category});
    if (rng() % 4 == 0)
      entries.push_back({char16_t(ch), syllables[rng() % (sizeof syllables / sizeof *syllables)], 0, true, "1",
                         category});
  }
  std::vector<char16_t> chars;
  for (const Entry& x : entries) chars.push_back(x.ch);
  struct Variant {
    const char* name;
    uint32_t keyMapFirst;
    uint32_t options;  // 0: as created
  } variants[] = {
      {"as created", 0, 0},
      {"product ranking", 1, 0},
      {"whole syllables only", 0, 0x1F | 0x100},
      {"category filter", 0, 0x5},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    Options o;
    o.categories = true;
    o.keyMapFirst = v.keyMapFirst;
    Engine e(Build(entries, o));
    if (v.options) ImeEngineSetOptions(e.h, v.options);
    CompareWithBruteForce(e, chars, 400, 0, 99);
  }
}

TEST(ImeChinese, BuiltinDictionaryMatchesBruteForce) {
  Engine e(BuiltinChinese());
  ImeChineseContext* ctx = e.context();
  ASSERT_EQ(ctx->entries, 7305u);
  ASSERT_EQ(ImeEngineSetOptions(e.h, 0x800), IME_OK) << "single characters only";
  std::vector<char16_t> chars;
  for (uint32_t r = 0; r < ctx->entries; ++r) chars.push_back(FtdU16(ctx->common.tables[kTab1004].data + 2 * r));
  EXPECT_EQ(Narrow(e.page(1, u"beijin", 0, 3)), Narrow(u"被北背|bei|bei|bei")) << "bei covers the first syllable";
  EXPECT_EQ(Narrow(e.page(1, u"zhong", 0, 2)).substr(0, 12), Narrow(u"中种")) << "the most frequent zhong first";
  CompareWithBruteForce(e, chars, 2000, 500, 4321);
}

TEST(ImeChinese, EveryPageOfAQueryMatchesBruteForceWhetherReadOnOrMadeAnew) {
  // A later page reads on from the list the earlier pages of the same keys
  // left; every page, in any order, is the brute-force page, and with
  // phrases on the page a new query makes.
  Engine e(BuiltinChinese());
  ImeChineseContext* ctx = e.context();
  const uint32_t defaults = ctx->common.options;
  std::vector<char16_t> chars;
  for (uint32_t r = 0; r < ctx->entries; ++r) chars.push_back(FtdU16(ctx->common.tables[kTab1004].data + 2 * r));
  Oracle oracle{ctx, chars};
  auto texts = [](const ImeChineseResult& r) {
    std::u16string out;
    for (uint32_t i = 0; i < r.count; ++i) out += std::u16string(reinterpret_cast<const char16_t*>(r.candidates[i].text)) + u" ";
    for (uint32_t i = 0; i < r.suggestionCount; ++i)
      out += u"/" + std::u16string(reinterpret_cast<const char16_t*>(r.suggestions[i].text));
    return out + (r.more ? u"+" : u"");
  };
  for (const char16_t* keys : {u"946464", u"234546", u"beijin"}) {
    SCOPED_TRACE(Narrow(keys));
    // Single characters: forward to the last page, then back, then a jump.
    ASSERT_EQ(ImeEngineSetOptions(e.h, 0x800), IME_OK);
    std::vector<uint32_t> starts;
    for (uint32_t start = 0;; start += 10) {
      ImeChineseResult res{};
      ASSERT_EQ(e.query(1, keys, &res, start, 10), IME_OK);
      starts.push_back(start);
      EXPECT_TRUE(start == 0 || (ctx->pagingValid && !ctx->listLost)) << "page from " << start << " read on";
      if (!res.more) break;
    }
    ASSERT_GE(starts.size(), 3u);
    starts.insert(starts.end(), starts.rbegin(), starts.rend());
    starts.push_back(starts.size() / 4 * 10 + 5);
    for (uint32_t start : starts) {
      ImeChineseResult res{};
      ASSERT_EQ(e.query(1, keys, &res, start, 10), IME_OK);
      bool more = false;
      std::vector<uint32_t> expected = oracle.page(false, start, 10, &more), got;
      for (uint32_t i = 0; i < res.count; ++i) got.push_back(res.candidates[i].entries[0]);
      ASSERT_EQ(got, expected) << "start " << start;
      ASSERT_EQ(res.more != 0, more && start + 10 < kChineseListMax) << "start " << start;
    }
    // Whole syllables only: the options' change is seen on the next page.
    ImeChineseResult res{};
    ASSERT_EQ(e.query(1, keys, &res, 0, 10), IME_OK);
    ASSERT_EQ(ImeEngineSetOptions(e.h, 0x800 | 0x100), IME_OK);
    ASSERT_EQ(e.query(1, keys, &res, 10, 10), IME_OK);
    bool more = false;
    std::vector<uint32_t> expected = oracle.page(false, 10, 10, &more), got;
    for (uint32_t i = 0; i < res.count; ++i) got.push_back(res.candidates[i].entries[0]);
    EXPECT_EQ(got, expected) << "whole syllables";
    // Phrases and the sentence on: each page walked equals the page asked anew.
    ASSERT_EQ(ImeEngineSetOptions(e.h, defaults), IME_OK);
    for (uint32_t start = 0; start < 400; start += 10) {
      ImeChineseResult walked{}, fresh{};
      ASSERT_EQ(e.query(1, keys, &walked, start, 10), IME_OK);
      ASSERT_EQ(ImeEngineSetOptions(e.h, defaults), IME_OK);  // drops the kept list
      ASSERT_EQ(e.query(1, keys, &fresh, start, 10), IME_OK);
      ASSERT_EQ(Narrow(texts(walked)), Narrow(texts(fresh))) << "start " << start;
      if (!walked.more) break;
    }
  }
}

TEST(ImeChinese, PhrasePagesMatchBruteForceReadOnAndAnew) {
  // Phrases on, digit keys: pages 1 to 3 read on one after the other, and
  // each asked straight after a key change, against every entry and phrase
  // record scored, fully sorted, then suppressed.
  Engine e(BuiltinChinese());
  ImeChineseContext* ctx = e.context();
  const uint32_t defaults = ctx->common.options;
  ASSERT_TRUE(defaults & 0x200);
  struct Case {
    const char* legend;
    std::u16string keys;
  };
  std::vector<Case> cases = {
      {"grade-12 phrases fill the list, a grade-8 phrase is dropped, then a grade-13 one suppresses them",
       u"9782"},
      {"grade-13 phrases dropped while the list is full of items a later suppression removes", u"2524"},
      {"dropped before a suppression, on page 3", u"759"},
      {"dropped before a suppression, on page 1", u"442"},
      {"a full list at equal keys keeps the lower item number", u"695"},
  };
  std::mt19937 rng(3601);
  for (int i = 0; i < 120; ++i) {
    std::u16string keys;
    for (uint32_t k = 0, n = 2 + rng() % 6; k < n; ++k) keys += char16_t(u'2' + rng() % 8);
    cases.push_back({"random", keys});
  }
  auto texts = [](const ImeCandidate* candidates, uint32_t count) {
    std::u16string out;
    for (uint32_t i = 0; i < count; ++i)
      out += std::u16string(reinterpret_cast<const char16_t*>(candidates[i].text)) + u" ";
    return Narrow(out);
  };
  imeoracle::Scratch scratch;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend + (": " + Narrow(k.keys)));
    ImeChineseResult readOn[3], anew[3];
    for (uint32_t p = 0; p < 3; ++p) {
      readOn[p] = ImeChineseResult{};
      ASSERT_EQ(e.query(1, k.keys, &readOn[p], 10 * p, 10), IME_OK);
    }
    for (uint32_t p = 0; p < 3; ++p) {
      ASSERT_EQ(ImeEngineSetOptions(e.h, defaults), IME_OK);  // drops the kept list
      anew[p] = ImeChineseResult{};
      ASSERT_EQ(e.query(1, k.keys, &anew[p], 10 * p, 10), IME_OK);
    }
    const std::vector<uint16_t> keys(k.keys.begin(), k.keys.end());
    for (uint32_t p = 0; p < 3; ++p) {
      imeoracle::Page(ctx, keys.data(), uint32_t(keys.size()), 10 * p, scratch, true);
      const bool more = scratch.more;
      const std::string expected = texts(scratch.result.candidates, scratch.result.count);
      EXPECT_EQ(texts(readOn[p].candidates, readOn[p].count), expected) << "page " << p + 1 << " read on";
      EXPECT_EQ(texts(anew[p].candidates, anew[p].count), expected) << "page " << p + 1 << " anew";
      EXPECT_EQ(readOn[p].more != 0, more) << "page " << p + 1;
      EXPECT_EQ(anew[p].more != 0, more) << "page " << p + 1;
    }
  }
}

/* ---- Damaged containers ------------------------------------------------- */

TEST(ImeChinese, DamagedContainersAreRefusedOrReadInBounds) {
  Options o;
  o.categories = true;
  o.components = {{u'口', "251", {"25"}}};
  o.phrases = {{{4, 8}, 100}, {{1, 3}, 50}, {{1, 3, 4}, 20}};
  o.sentenceWeights = {{u"北京", 3}};
  std::vector<Entry> entries = kSmall;
  entries[1].component = 1;
  Container good = Build(entries, o);
  // Mutations aim at the directory and the tables other than the large code-point index.
  std::vector<uint32_t> targets;
  for (uint32_t i = 0; i < FtdU32(good.bytes() + 32); ++i) {
    FtdEntry d = FtdReadEntry(good.bytes() + 68 + 28 * i);
    for (uint32_t b = 0; b < 28; ++b) targets.push_back(68 + 28 * i + b);
    if (d.type == 0x100e) {
      // The sentence buckets' 16 KiB would take most mutations: their two ends only.
      for (uint32_t b = 0; b < 64; ++b) targets.push_back(d.offset + b), targets.push_back(d.offset + d.size - 1 - b);
    } else if (d.type != 0x1005) {
      for (uint32_t b = 0; b < d.size; ++b) targets.push_back(d.offset + b);
    }
  }
  std::mt19937 rng(99);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    Container bad = good;
    uint32_t size = round % 4 == 0 ? 100 + rng() % (good.size - 100) : good.size;
    if (round % 4 != 0)
      for (int m = 0; m < 1 + int(rng() % 3); ++m) bad.bytes()[targets[rng() % targets.size()]] ^= uint8_t(1 + rng() % 255);
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint32_t> exact((size + 3) / 4);
    std::memcpy(exact.data(), bad.bytes(), size);
    ImeCreateParams p{};
    p.kind = 135;
    p.dictionary = exact.data();
    p.dictionarySize = size;
    ImeHandle h = nullptr;
    int rc = ImeEngineCreate(&h, &p);
    if (rc != IME_OK) continue;
    ++opened;
    ImeChineseResult res{};
    ImeChineseRequest q{};
    q.count = 10;
    for (const char16_t* keys : {u"zhong", u"94664", u"x'y", u"\u4e28\u4e00?", u"\u53e3\u4e28", u"beijingzh",
                                 u"zxb", u"\u4e28\u4e00'\u4e36"}) {
      std::memset(q.keys, 0, sizeof q.keys);
      for (int i = 0; keys[i]; ++i) q.keys[i] = keys[i];
      for (uint32_t mode : {1u, 2u, 3u}) {
        q.mode = mode;
        ImeEngineQueryChinese(h, &q, &res);
      }
    }
    // Association with the first character of a phrase.
    ImeChineseRequest a{};
    a.mode = 1;
    a.count = 10;
    a.chosenCount = 1;
    a.chosen[0].text[0] = u'北';
    ImeEngineQueryChinese(h, &a, &res);
    ImeEngineDestroy(h);
  }
  EXPECT_GT(opened, 100) << "some damaged containers open and are queried";
}

// User words in a RAM buffer over the real dictionary: add and delete with
// their errors, duplicates, the oldest words dropped from a full table, set
// and clear.
class ChineseUserWords : public ::testing::Test {
 protected:
  void SetUp() override {
    ImeCreateParams p{};
    p.kind = IME_KIND_CHINESE;
    p.dictionary = ImeBuiltinChineseDictionary(&p.dictionarySize);
    p.userBuffer = user_.data();
    p.userBufferSize = uint32_t(user_.size() * 4);
    ASSERT_EQ(ImeEngineCreate(&h_, &p), IME_OK);
  }
  void TearDown() override { ImeEngineDestroy(h_); }
  // Word count and filled u16 units of the user-word table.
  uint32_t Count(const std::vector<uint32_t>& b) const { return b[(68 + 16) / 4]; }
  uint32_t Filled(const std::vector<uint32_t>& b) const { return b[(68 + 24) / 4]; }
  // The k-th distinct word of n common characters.
  static std::u16string Word(uint32_t k, int n) {
    static const char16_t kChars[] = u"的一是不了人我在有他这中大来上国个到说们";
    std::u16string w;
    for (int i = 0; i < n; ++i, k /= 20) w += kChars[k % 20];
    return w;
  }
  static const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

  std::vector<uint32_t> user_ = std::vector<uint32_t>(8192 / 4);
  ImeHandle h_ = nullptr;
};

TEST_F(ChineseUserWords, ALaterPageSeesUserWordsWrittenIntoTheBufferMeanwhile) {
  // The caller may write into its buffer between queries: a character it
  // records with the highest use count moves from the second page to the first.
  ASSERT_EQ(ImeEngineSetOptions(h_, 0x800), IME_OK);
  auto page = [&](uint32_t start) {
    ImeChineseRequest q{};
    q.mode = 1;
    q.start = start;
    q.count = 10;
    for (uint32_t i = 0; i < 6; ++i) q.keys[i] = uint16_t("946464"[i]);
    ImeChineseResult res{};
    EXPECT_EQ(ImeEngineQueryChinese(h_, &q, &res), IME_OK);
    std::u16string out;
    for (uint32_t i = 0; i < res.count; ++i) out += char16_t(res.candidates[i].text[0]);
    return out;
  };
  const std::u16string first = page(0), second = page(10);
  ASSERT_EQ(second.size(), 10u);
  uint8_t* words = reinterpret_cast<uint8_t*>(user_.data()) + 96;
  words[0] = 7 << 3;  // one character, used often
  words[2] = uint8_t(second[0]);
  words[3] = uint8_t(second[0] >> 8);
  user_[(68 + 16) / 4] = 1;
  user_[(68 + 24) / 4] = 2;
  EXPECT_EQ(page(10), first.substr(9, 1) + second.substr(1, 9));
  EXPECT_EQ(page(0), second.substr(0, 1) + first.substr(0, 9));
}

TEST_F(ChineseUserWords, ADirectoryRewrittenByTheCallerIsReadWithinTheBuffer) {
  // The caller may rewrite any byte of its buffer between calls, the
  // container's head and directory too: every walk stays inside the buffer.
  const uint32_t kHead = 32 / 4, kType = 68 / 4, kSize = (68 + 12) / 4, kFilled = (68 + 24) / 4;
  struct Row {
    const char* legend;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (u32 index, value)
  } rows[] = {
      {"a directory count past the buffer", {{kHead, 0xFFFFFFFFu}, {kType, 0x2222}}},
      {"a table size past the buffer", {{kSize, 0xFFFFFFF0u}, {kFilled, 0x7FFFFFFFu}}},
      {"words filled past the table", {{kFilled, 0x7FFFFFFFu}}},
  };
  const std::u16string beijing = u"\u5317\u4eac";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    std::fill(user_.begin(), user_.end(), 0);
    ASSERT_EQ(ImeEngineSetUserDictionary(h_, user_.data(), uint32_t(user_.size() * 4)), IME_OK);
    ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(3, 2))), IME_OK);
    for (const auto& w : r.writes) user_[w.first] = w.second;
    ImeChineseRequest q{};
    q.mode = 1;
    q.count = 10;
    for (uint32_t i = 0; i < 4; ++i) q.keys[i] = uint16_t("beij"[i]);
    ImeChineseResult res{};
    for (uint32_t start : {0u, 10u, 20u}) {
      q.start = start;
      EXPECT_EQ(ImeEngineQueryChinese(h_, &q, &res), IME_OK);
    }
    ImeEngineAddUserWord(h_, U(beijing));
    ImeEngineDeleteUserWord(h_, U(Word(3, 2)));
    ImeEngineDeleteUserWord(h_, U(beijing));
    q.start = 0;
    EXPECT_EQ(ImeEngineQueryChinese(h_, &q, &res), IME_OK);
  }
}

TEST_F(ChineseUserWords, AddAndDeleteAnswerAsDocumented) {
  const std::u16string beijing = u"\u5317\u4eac";
  struct Row {
    const char* legend;
    bool add;
    std::u16string word;
    int result;
  } rows[] = {
      {"add", true, beijing, IME_OK},
      {"add again: still one record", true, beijing, IME_OK},
      {"one character", true, u"\u5317", IME_OK},
      {"nine characters", true, Word(1, 9), IME_ERR_BAD_ARGUMENT},
      {"empty", true, u"", IME_ERR_BAD_ARGUMENT},
      {"a character the dictionary lacks", true, u"\u5317A", IME_ERR_UNKNOWN_CHARACTER},
      {"a CJK character outside GB2312", true, u"\u5317\u4e02", IME_ERR_UNKNOWN_CHARACTER},
      {"delete an absent word", false, u"\u4eac", -1},
      {"delete one character", false, u"\u5317", IME_OK},
      {"delete nine characters", false, Word(1, 9), IME_ERR_BAD_ARGUMENT},
      {"delete an unknown character", false, u"A", IME_ERR_UNKNOWN_CHARACTER},
      {"delete", false, beijing, IME_OK},
      {"delete again", false, beijing, -1},
  };
  for (const Row& r : rows) {
    const int got = r.add ? ImeEngineAddUserWord(h_, U(r.word)) : ImeEngineDeleteUserWord(h_, U(r.word));
    EXPECT_EQ(got, r.result) << r.legend;
    if (std::string(r.legend) == "add again: still one record") {
      EXPECT_EQ(Count(user_), 1u);
      EXPECT_EQ(Filled(user_), 3u);
      // Newest first: head (length - 1, use count, flagged), then the characters.
      const uint8_t* words = reinterpret_cast<const uint8_t*>(user_.data()) + 96;
      EXPECT_EQ(words[0] | words[1] << 8, 0x01 | 2 << 3) << "used twice; the phrase tables hold the word: not flagged";
      EXPECT_EQ(words[2] | words[3] << 8, 0x5317);
      EXPECT_EQ(words[4] | words[5] << 8, 0x4eac);
    }
  }
  EXPECT_EQ(Count(user_), 0u);
  EXPECT_EQ(Filled(user_), 0u);
}

TEST_F(ChineseUserWords, DeleteClosesUpTheLaterRecords) {
  for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(k, 2 + k))), IME_OK);
  // Newest first: words 2, 1, 0; take the middle one out.
  ASSERT_EQ(ImeEngineDeleteUserWord(h_, U(Word(1, 3))), IME_OK);
  EXPECT_EQ(Count(user_), 2u);
  EXPECT_EQ(Filled(user_), 5u + 3u);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(0, 2))), IME_OK);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(2, 4))), IME_OK);
  EXPECT_EQ(Count(user_), 0u);
}

TEST_F(ChineseUserWords, AFullTableDropsItsOldestWords) {
  // 8,096 bytes of records: 449 words of 8 characters (9 units each) fit.
  const uint32_t fit = (8192 - 96) / 2 / 9;
  for (uint32_t k = 0; k < fit; ++k) ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(k, 8))), IME_OK) << k;
  EXPECT_EQ(Count(user_), fit);
  ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(fit, 8))), IME_OK);
  EXPECT_EQ(Count(user_), fit);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(0, 8))), -1) << "the oldest went";
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(1, 8))), IME_OK) << "the next oldest stayed";
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(fit, 8))), IME_OK) << "the newest is there";
  // 25 units free: two more words fit, the third drops the oldest left.
  for (uint32_t k = 0; k < 2; ++k) ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(1000 + k, 8))), IME_OK);
  EXPECT_EQ(Count(user_), fit);
  ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(1002, 8))), IME_OK);
  EXPECT_EQ(Count(user_), fit);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(2, 8))), -1);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(3, 8))), IME_OK);
}

TEST_F(ChineseUserWords, SetAndClearTakeOtherBuffers) {
  ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(7, 2))), IME_OK);
  ASSERT_EQ(ImeEngineClearUserDictionary(h_), IME_OK);
  EXPECT_EQ(Count(user_), 0u);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(7, 2))), -1);
  // A second buffer is laid out fresh and takes the words; the first keeps none.
  std::vector<uint32_t> other(16384 / 4);
  ASSERT_EQ(ImeEngineSetUserDictionary(h_, other.data(), 16384), IME_OK);
  ASSERT_EQ(ImeEngineAddUserWord(h_, U(Word(8, 3))), IME_OK);
  EXPECT_EQ(Count(other), 1u);
  EXPECT_EQ(Count(user_), 0u);
  // Back to the first buffer: the word stays in the second one.
  ASSERT_EQ(ImeEngineSetUserDictionary(h_, user_.data(), 8192), IME_OK);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(8, 3))), -1);
  // Too small a buffer is refused and leaves no user dictionary.
  std::vector<uint32_t> small(4096 / 4);
  EXPECT_EQ(ImeEngineSetUserDictionary(h_, small.data(), 4096), IME_ERR_USER_BUFFER);
  EXPECT_EQ(ImeEngineAddUserWord(h_, U(Word(9, 2))), IME_ERR_USER_BUFFER);
  EXPECT_EQ(ImeEngineDeleteUserWord(h_, U(Word(9, 2))), -1);
}

/* ---- Phrases, user words and association ------------------------------- */

// Entries 0..8 and five phrases; 北京 and 背景 share their syllables.
const std::vector<Entry> kPhraseEntries = {
    {u'北', "bei", 0, false, "21135"},    // 0
    {u'京', "jing", 0, false, "41251234"},  // 1
    {u'人', "ren", 0, false, "34"},        // 2
    {u'中', "zhong", 0, false, "2512"},    // 3
    {u'国', "guo", 0, false, "25112141"},  // 4
    {u'背', "bei", 0, false, "211352511"},  // 5
    {u'景', "jing", 0, false, "251141251234"},  // 6
    {u'民', "min", 0, false, "51515"},     // 7
};

Options PhraseOptions() {
  Options o;
  o.phrases = {{{0, 1}, 3000}, {{5, 6}, 2000}, {{3, 4}, 3500}, {{3, 4, 2, 7}, 1000}, {{2, 7}, 2500}};
  return o;
}

/* The phrase items of the query's list, in list order, as "text:grade". */
std::string Phrases(Engine& e, uint32_t mode, const std::u16string& keys) {
  ImeChineseResult res{};
  if (e.query(mode, keys, &res, 0, 10) != IME_OK) return "error";
  ImeChineseContext* c = e.context();
  std::string out;
  for (uint32_t i = 0; i < c->listLength; ++i) {
    if ((c->list[i].code >> 29) == kItemCharacter) continue;
    ImeCandidate cand;
    if (!ImeDecodeItem(c, c->list[i], &cand)) return "undecodable";
    std::u16string text(reinterpret_cast<const char16_t*>(cand.text));
    out += (out.empty() ? "" : " ") + Narrow(text) + ":" + std::to_string(c->list[i].position >> 28);
  }
  return out;
}

const char* kBeijing = "<5317><4EAC>";
const char* kBeijing2 = "<80CC><666F>";

TEST(ImeChinesePhrases, GradesFollowTheSegmentation) {
  struct Row {
    const char* keys;
    uint32_t options;  // 0: the defaults
    std::string expected;
  } rows[] = {
      {"beijing", 0, std::string(kBeijing) + ":15 " + kBeijing2 + ":15"},
      {"bj", 0, std::string(kBeijing) + ":11 " + kBeijing2 + ":11"},   // initials only
      {"bjing", 0, std::string(kBeijing) + ":13 " + kBeijing2 + ":13"},  // a mix
      {"beij", 0, std::string(kBeijing) + ":13 " + kBeijing2 + ":13"},
      {"b'jing", 0, std::string(kBeijing) + ":13 " + kBeijing2 + ":13"},
      {"beijin", 0, std::string(kBeijing) + ":12 " + kBeijing2 + ":12"},  // partial last syllable
      {"beijin", 0x2000 | 0x200 | 0x800, ""},                             // ... only with option 0x4000
      {"bejing", 0, ""},  // a partial syllable before the last
      // Keys left after the phrase: 1 to 5; option 0x8000 drops them.
      {"beijingr", 0, std::string(kBeijing) + ":5 " + kBeijing2 + ":5"},
      {"beijingr", 0x8000 | 0x6000 | 0x200 | 0x800, ""},
      // Characters left without keys: offered from three matched characters on with option 0x2000.
      {"zhongguoren", 0, "<4E2D><56FD><4EBA><6C11>:10 <4E2D><56FD>:5"},
      {"zhongguoren", 0x4000 | 0x200 | 0x800, "<4E2D><56FD>:5"},
      {"zhongg", 0, "<4E2D><56FD>:13"},  // 中国人民 with two matched of four: never
      {"94664486", 0, "<4E2D><56FD>:15"},  // digit keys
      {"b", 0, ""},
  };
  Engine e(Build(kPhraseEntries, PhraseOptions()));
  for (const Row& r : rows) {
    ImeEngineSetOptions(e.h, r.options ? r.options : 0x800 | 0x200 | 0x2000 | 0x4000);
    std::u16string keys(r.keys, r.keys + std::strlen(r.keys));
    EXPECT_EQ(Phrases(e, 1, keys), r.expected) << r.keys << " options " << r.options;
  }
}

TEST(ImeChinesePhrases, APhraseOverAllKeysRanksAboveEveryPartialCharacter) {
  Engine e(Build(kPhraseEntries, PhraseOptions()));
  ImeChineseResult res{};
  ASSERT_EQ(e.query(1, u"beijing", &res), IME_OK);
  ASSERT_GE(res.count, 3u);
  // 北京 and 背景 first, in frequency order, with their spelling and keys per character.
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(res.candidates[0].text)), kBeijing);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(res.candidates[1].text)), kBeijing2);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(res.candidates[0].spelling)), "beijing");
  EXPECT_EQ(res.candidates[0].keysUsed[0], 3);
  EXPECT_EQ(res.candidates[0].keysUsed[1], 4);
  EXPECT_EQ(res.candidates[0].entries[1], 1);
  for (uint32_t i = 2; i < res.count; ++i) EXPECT_EQ(res.candidates[i].text[1], 0) << i;
  // A separator between initials shows in the spelling at its key.
  ASSERT_EQ(e.query(1, u"b'j", &res), IME_OK);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(res.candidates[0].spelling)), "b'j");
  EXPECT_EQ(res.candidates[0].keysUsed[0], 2);
}

TEST(ImeChinesePhrases, StrokePhrasesNeedSeparators) {
  Engine e(Build(kPhraseEntries, PhraseOptions()));
  auto strokes = [](const char* codes) {
    std::u16string k;
    for (const char* p = codes; *p; ++p) k += *p == '\'' ? u'\'' : kStrokeSymbols[*p - '1'];
    return k;
  };
  struct Row {
    const char* keys;
    std::string expected;
  } rows[] = {
      {"21135'41251234", std::string(kBeijing) + ":15"},
      {"21135'4125", std::string(kBeijing) + ":12"},   // the last character partly typed
      {"211'41251234", ""},                              // an earlier one partly typed
      {"2113541251234", ""},                             // no separator: no phrase search
      {"21135'", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Phrases(e, 2, strokes(r.keys)), r.expected) << r.keys;
}

TEST(ImeChinesePhrases, TheSegmentationStaysBoundedOnAdversarialKeys) {
  // Ten-character phrases of one- and two-letter syllables over 31 identical
  // keys: every key could start every character, and the pending starts
  // would grow without their bound.
  std::vector<Entry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({char16_t(0x4e00 + i), "a"});
  for (int i = 0; i < 10; ++i) entries.push_back({char16_t(0x4e10 + i), "aa"});
  Options o;
  std::vector<uint16_t> ones, twos;
  for (uint16_t i = 0; i < 10; ++i) ones.push_back(i), twos.push_back(uint16_t(10 + i));
  o.phrases = {{ones, 100}, {twos, 50}};
  Engine e(Build(entries, o));
  ImeChineseResult res{};
  for (size_t n = 2; n <= 31; ++n) ASSERT_EQ(e.query(1, std::u16string(n, u'a'), &res), IME_OK) << n;
  // Ten keys: the one-letter phrase takes them all.
  ASSERT_EQ(e.query(1, std::u16string(10, u'a'), &res), IME_OK);
  EXPECT_EQ(res.candidates[0].text[9], 0x4e09);
  EXPECT_EQ(e.context()->list[0].position >> 28, 15u);
}

TEST(ImeChinesePhrases, BuiltinDictionary) {
  Engine e(BuiltinChinese());
  struct Row {
    const char* keys;
    const char16_t* first;
    uint32_t grade;
  } rows[] = {
      {"beijing", u"\u5317\u4eac", 15}, {"bj", u"\u5317\u4eac", 11}, {"bjing", u"\u5317\u4eac", 13},
      {"2345464", u"\u5317\u4eac", 15}, {"zhongguoren", u"\u4e2d\u56fd\u4eba", 15},
  };
  for (const Row& r : rows) {
    ImeChineseResult res{};
    std::u16string keys(r.keys, r.keys + std::strlen(r.keys));
    ASSERT_EQ(e.query(1, keys, &res), IME_OK) << r.keys;
    EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(res.candidates[0].text)), Narrow(r.first)) << r.keys;
    EXPECT_EQ(e.context()->list[0].position >> 28, r.grade) << r.keys;
  }
  // A two-letter initial typed alone is also two syllables' initials: the
  // characters of the one syllable and those words share the first page;
  // where the keys run out inside a longer word, too (董事会 by "dsh", on the
  // first two pages).
  struct Initials {
    const char16_t* keys;
    uint32_t count;
    std::vector<std::u16string> words;
  } initials[] = {
      {u"sh", 10, {u"\u662f", u"\u793e\u4f1a", u"\u751f\u6d3b", u"\u65f6\u5019", u"\u4e0a\u6d77"}},
      {u"zh", 10, {u"\u8fd9", u"\u4e4b\u540e", u"\u6700\u540e"}},
      {u"ch", 10, {u"\u51fa", u"\u6b64\u540e"}},
      {u"dsh", 20, {u"\u8463\u4e8b\u4f1a"}},
  };
  for (const Initials& r : initials) {
    std::vector<std::u16string> page;
    for (uint32_t start = 0; start < r.count; start += 10) {
      ImeChineseResult res{};
      ASSERT_EQ(e.query(1, r.keys, &res, start, 10), IME_OK) << Narrow(r.keys);
      for (uint32_t i = 0; i < res.count; ++i) page.push_back(reinterpret_cast<const char16_t*>(res.candidates[i].text));
    }
    for (const std::u16string& w : r.words)
      EXPECT_NE(std::find(page.begin(), page.end(), w), page.end()) << Narrow(r.keys) << " " << Narrow(w);
  }
  // One word under two readings is offered once.
  ImeChineseResult res{};
  ASSERT_EQ(e.query(1, u"n9", &res, 0, 10), IME_OK);
  std::vector<std::u16string> seen;
  for (uint32_t i = 0; i < res.count; ++i) seen.push_back(reinterpret_cast<const char16_t*>(res.candidates[i].text));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

class ChinesePhraseUserWords : public ::testing::Test {
 protected:
  void SetUp() override {
    dictionary_ = Build(kPhraseEntries, PhraseOptions());
    ImeCreateParams p{};
    p.kind = 135;
    p.dictionary = dictionary_.data();
    p.dictionarySize = dictionary_.size;
    p.userBuffer = user_.data();
    p.userBufferSize = uint32_t(user_.size() * 4);
    ASSERT_EQ(ImeEngineCreate(&h_, &p), IME_OK);
  }
  void TearDown() override { ImeEngineDestroy(h_); }
  int Add(const std::u16string& w) { return ImeEngineAddUserWord(h_, reinterpret_cast<const uint16_t*>(w.c_str())); }
  /* Texts and flags of a page. */
  std::string Page(const ImeChineseRequest& q) {
    ImeChineseResult res{};
    if (ImeEngineQueryChinese(h_, &q, &res) != IME_OK) return "error";
    std::string out;
    for (uint32_t i = 0; i < res.count; ++i)
      out += (i ? " " : "") + Narrow(reinterpret_cast<const char16_t*>(res.candidates[i].text)) + "/" +
             std::to_string(res.candidates[i].flags);
    return out;
  }
  std::string Spelled(const char* keys) {
    ImeChineseRequest q{};
    q.mode = 1;
    q.count = 10;
    for (size_t i = 0; keys[i]; ++i) q.keys[i] = uint16_t(keys[i]);
    return Page(q);
  }
  std::string Associated(const std::u16string& chosen, const char* spelling = "", uint8_t firstKeys = 0) {
    ImeChineseRequest q{};
    q.mode = 1;
    q.count = 10;
    q.chosenCount = 1;
    for (size_t i = 0; i < chosen.size(); ++i) q.chosen[0].text[i] = chosen[i];
    for (size_t i = 0; spelling[i]; ++i) q.chosen[0].spelling[i] = uint16_t(spelling[i]);
    q.chosen[0].keysUsed[0] = firstKeys;
    return Page(q);
  }

  Container dictionary_;
  std::vector<uint32_t> user_ = std::vector<uint32_t>(8192 / 4);
  ImeHandle h_ = nullptr;
};

TEST_F(ChinesePhraseUserWords, UserPhrasesAreOfferedOnceWithTheirFlags) {
  ASSERT_EQ(Add(u"\u4eba\u4eac"), IME_OK);  // 人京: not a phrase of the dictionary
  ASSERT_EQ(Add(u"\u5317\u4eac"), IME_OK);  // 北京: one
  const uint8_t* words = reinterpret_cast<const uint8_t*>(user_.data()) + 96;
  EXPECT_EQ(words[0], 0x01 | 1 << 3) << "newest first, used once, not flagged";
  EXPECT_EQ(words[6], 0x81 | 1 << 3) << "flagged";
  EXPECT_EQ(Spelled("rj").substr(0, 15), "<4EBA><4EAC>/64");
  // The user's 北京 replaces the built-in one and is shown once, before 背景.
  EXPECT_EQ(Spelled("bj").substr(0, 29), "<5317><4EAC>/8 <80CC><666F>/0");
  // Without option 0x800 only flagged user phrases are searched.
  ASSERT_EQ(ImeEngineSetOptions(h_, 0x200 | 0x2000 | 0x4000), IME_OK);
  EXPECT_EQ(Spelled("bj").substr(0, 29), "<5317><4EAC>/0 <80CC><666F>/0");
  EXPECT_EQ(Spelled("rj").substr(0, 15), "<4EBA><4EAC>/64");
}

TEST_F(ChinesePhraseUserWords, AssociationContinuesTheChosenText) {
  ASSERT_EQ(Add(u"\u4e2d\u56fd\u4eba"), IME_OK);  // 中国人: flagged
  // Built-in continuations in the table's order, then the user's.
  EXPECT_EQ(Associated(u"\u4e2d"), "<4E2D><56FD>/0 <4E2D><56FD><4EBA><6C11>/0 <4E2D><56FD><4EBA>/64");
  EXPECT_EQ(Associated(u"\u4e2d\u56fd"), "<4E2D><56FD><4EBA><6C11>/0 <4E2D><56FD><4EBA>/64");
  EXPECT_EQ(Associated(u"\u4e2d\u56fd\u4eba\u6c11"), "");
  // The spelling typed for the first character must begin its reading.
  EXPECT_EQ(Associated(u"\u4e2d", "zh", 2).substr(0, 14), "<4E2D><56FD>/0");
  EXPECT_EQ(Associated(u"\u4e2d", "x", 1), "");
  // Without option 0x800 user words are not associated.
  ASSERT_EQ(ImeEngineSetOptions(h_, 0x200 | 0x2000 | 0x4000), IME_OK);
  EXPECT_EQ(Associated(u"\u4e2d\u56fd"), "<4E2D><56FD><4EBA><6C11>/0");
}

/* ---- Sentence candidate ---------------------------------------------------- */

// No one-letter syllables, so no path ends with a one-key segment.
const std::vector<Entry> kSentenceEntries = {
    {u'我', "wo"}, {u'们', "men"}, {u'是', "shi"}, {u'中', "zhong"}, {u'国', "guo"}, {u'人', "ren"},
    {u'北', "bei"}, {u'京', "jing"}, {u'大', "da"}, {u'学', "xue"}, {u'生', "sheng"}, {u'民', "min"},
    // Rarer characters of the same syllables, which only weighted pairs bring forward.
    {u'被', "bei"}, {u'经', "jing"}, {u'达', "da"}, {u'雪', "xue"}, {u'世', "shi"}, {u'门', "men"},
};

Options SentenceOptions() {
  Options o;
  o.phrases = {{{0, 1}, 3000}, {{3, 4}, 3500}, {{3, 4, 5}, 2000}, {{6, 7}, 3200},
               {{8, 9}, 2800}, {{8, 9, 10}, 1500}, {{9, 10}, 2600}, {{5, 11}, 2400}};
  o.sentenceWeights = {{u"我们是", 9}, {u"是中国人", 12}, {u"北京大学", 15}, {u"大学生", 3},
                       {u"中国北京", 6}, {u"人民大学", 4}, {u"被经", 15}, {u"达雪", 14}, {u"我门", 13},
                       {u"世中", 12}, {u"经大学", 11}};
  return o;
}

struct SentenceSegment {
  std::u16string text;
  uint32_t keys, plainKeys, characters, exactness, frequency, grade;
};

/* The best segmentation by exhaustive search over the engine's lists of ten
 * per position: fewest characters, then the highest score, as the scoring
 * rules put it.  Returns the joined text, or "" when the best path has one
 * segment. */
class SentenceOracle {
 public:
  SentenceOracle(ImeChineseContext* c, uint32_t mode, const std::u16string& keys, bool pairs)
      : c_(c), pairs_(pairs), n_(uint32_t(keys.size())) {
    std::vector<uint16_t> k(keys.begin(), keys.end());
    for (uint32_t j = 0; j < n_; ++j) {
      lists_.emplace_back();
      if (!ImeAnalyseKeys(c, mode, k.data() + j, n_ - j)) continue;
      ImeListReset(c, 10);
      ImeSearchPhrases(c, true, 0);
      ImeSearchCharacters(c, true);
      ImeListSort(c);
      for (uint32_t i = 0; i < c->listLength && i < 10; ++i) {
        const ImeChineseItem& it = c->list[i];
        ImeCandidate cand;
        if (!ImeDecodeItem(c, it, &cand)) continue;
        SentenceSegment seg;
        seg.text = reinterpret_cast<const char16_t*>(cand.text);
        seg.keys = (it.position >> 23) & 31;
        seg.plainKeys = seg.keys;
        seg.characters = uint32_t(seg.text.size());
        seg.exactness = (it.position >> 18) & 31;
        seg.frequency = (it.position >> 3) & 0x7FFF;
        seg.grade = it.position >> 28;
        lists_.back().push_back(seg);
      }
    }
  }
  std::u16string Best() {
    Walk(0, 0, 0, 0, u"");
    return bestSegments_ >= 2 ? bestText_ : u"";
  }

 private:
  uint32_t Weight(const std::u16string& text) {
    for (const auto& w : SentenceOptions().sentenceWeights)
      if (w.first == text) return w.second;
    return 0;
  }
  void Finish(uint32_t at, uint32_t characters, uint64_t score, uint32_t segments, const std::u16string& text) {
    if (at == n_) score /= characters;
    bool better = at > bestAt_ || (at == bestAt_ && (characters < bestCharacters_ ||
                                                     (characters == bestCharacters_ && score > bestScore_)));
    if (segments == 0 || !better) return;
    bestAt_ = at, bestCharacters_ = characters, bestScore_ = score, bestSegments_ = segments, bestText_ = text;
  }
  void Walk(uint32_t at, uint32_t characters, uint64_t score, uint32_t segments, const std::u16string& text) {
    Finish(at, characters, score, segments, text);
    if (at >= n_ || segments >= 10) return;
    for (const SentenceSegment& x : lists_[at]) {
      const uint64_t own = uint64_t(x.exactness) * x.frequency * x.plainKeys * x.characters * x.characters * x.grade *
                           x.grade / 2;
      Walk(at + x.keys, characters + x.characters, score + own, segments + 1, text + x.text);
      const uint32_t mid = at + x.keys;
      if (!pairs_ || mid >= n_ || segments + 2 > 10) continue;
      for (const SentenceSegment& y : lists_[mid]) {
        const uint32_t g = Weight(x.text + y.text);
        if (g == 0 || x.characters + y.characters > 10) continue;
        const uint64_t pair = (uint64_t(x.grade) * x.grade + uint64_t(y.grade) * y.grade) / 2 *
                              ((uint64_t(x.frequency) + y.frequency) / 2) * (g + 1) *
                              (x.characters * x.characters + y.characters * y.characters) *
                              (uint64_t(x.exactness) * x.plainKeys + uint64_t(y.exactness) * y.plainKeys) / 19;
        Walk(mid + y.keys, characters + x.characters + y.characters, score + pair, segments + 2,
             text + x.text + y.text);
      }
    }
  }

  ImeChineseContext* c_;
  bool pairs_;
  uint32_t n_;
  std::vector<std::vector<SentenceSegment>> lists_;
  uint32_t bestAt_ = 0, bestCharacters_ = 0, bestSegments_ = 0;
  uint64_t bestScore_ = 0;
  std::u16string bestText_;
};

TEST(ImeChineseSentence, TheBestPathEqualsExhaustiveSearch) {
  Engine e(Build(kSentenceEntries, SentenceOptions()));
  std::mt19937 rng(1011);
  int offered = 0, paired = 0;
  for (int round = 0; round < 300; ++round) {
    const bool pairs = round % 2 == 0;
    ImeEngineSetOptions(e.h, 0x800 | 0x200 | 0x2000 | 0x4000 | 0x400 | (pairs ? 0x1000 : 0));
    std::u16string keys;
    const int syllables = 2 + int(rng() % 4);
    for (int i = 0; i < syllables; ++i) {
      const std::string& s = kSentenceEntries[rng() % kSentenceEntries.size()].syllable;
      keys += std::u16string(s.begin(), s.end());
    }
    ImeChineseResult res{};
    ASSERT_EQ(e.query(1, keys, &res), IME_OK) << Narrow(keys);
    const bool shown = e.context()->sentenceMark != 0;
    std::u16string got = shown ? std::u16string(reinterpret_cast<const char16_t*>(res.candidates[0].text)) : u"";
    // The oracle replays the searches, so it runs after the query.
    const uint32_t covering = e.context()->maxKeysOffered;
    std::vector<std::u16string> listed;
    for (uint32_t i = 0; i < e.context()->listLength; ++i) {
      ImeCandidate cand;
      ASSERT_TRUE(ImeDecodeItem(e.context(), e.context()->list[i], &cand));
      listed.push_back(reinterpret_cast<const char16_t*>(cand.text));
    }
    std::u16string expected = SentenceOracle(e.context(), 1, keys, pairs).Best();
    if (covering >= keys.size() || std::find(listed.begin(), listed.end(), expected) != listed.end()) expected.clear();
    ASSERT_EQ(Narrow(got), Narrow(expected)) << Narrow(keys) << (pairs ? " with pairs" : "");
    offered += shown;
    paired += pairs && shown && got.size() >= 4;
  }
  EXPECT_GT(offered, 100);
  EXPECT_GT(paired, 5);
}

TEST(ImeChineseSentence, ASentenceLeadsThePageAndShiftsTheNextOne) {
  Engine e(Build(kSentenceEntries, SentenceOptions()));
  ImeChineseResult first{}, second{};
  // 北京大学 by a weighted pair; no single item covers all keys.
  ASSERT_EQ(e.query(1, u"beijingdaxue", &first, 0, 3), IME_OK);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(first.candidates[0].text)), Narrow(u"北京大学"));
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(first.candidates[0].spelling)), "beijingdaxue");
  EXPECT_EQ(first.candidates[0].keysUsed[3], 3);
  ASSERT_EQ(first.count, 3u);
  // The next page starts one item earlier: the first showed two list items.
  ASSERT_EQ(e.query(1, u"beijingdaxue", &second, 3, 3), IME_OK);
  // The mark belongs to the query that showed the sentence: a later page
  // of other keys starts where it is asked to.
  ImeChineseResult other{};
  ASSERT_EQ(e.query(1, u"zhongguoren", &other, 1, 1), IME_OK);
  ImeChineseResult plain{}, otherPlain{};
  ImeEngineSetOptions(e.h, 0x800 | 0x200 | 0x2000 | 0x4000);
  ASSERT_EQ(e.query(1, u"beijingdaxue", &plain, 0, 10), IME_OK);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(second.candidates[0].text)),
            Narrow(reinterpret_cast<const char16_t*>(plain.candidates[2].text)));
  ASSERT_EQ(e.query(1, u"zhongguoren", &otherPlain, 0, 10), IME_OK);
  ASSERT_GE(otherPlain.count, 2u);
  ASSERT_EQ(other.count, 1u);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(other.candidates[0].text)),
            Narrow(reinterpret_cast<const char16_t*>(otherPlain.candidates[1].text)));
}

TEST(ImeChineseSentence, ASentenceEqualToACandidateIsNotShownAndDoesNotShift) {
  // 北京 with frequency 0: the path 北 + 京 outscores the phrase, and its
  // text is the phrase's, which the list holds; the trailing r is covered by
  // nothing (人 by its initial alone is no sentence segment), so the sentence
  // search runs.
  Options o;
  o.phrases = {{{0, 1}, 0}};
  o.sentenceWeights = {{u"北京人", 5}};
  Engine e(Build(kPhraseEntries, o));
  ImeChineseResult first{}, second{}, plain{};
  ASSERT_EQ(e.query(1, u"beijingr", &first, 0, 2), IME_OK);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(first.candidates[0].text)), kBeijing);
  EXPECT_EQ(e.context()->sentenceMark, 0);
  ASSERT_EQ(e.query(1, u"beijingr", &second, 2, 2), IME_OK);
  ImeEngineSetOptions(e.h, 0x800 | 0x200 | 0x2000 | 0x4000);
  ASSERT_EQ(e.query(1, u"beijingr", &plain, 0, 10), IME_OK);
  ASSERT_GT(plain.count, 2u);
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(second.candidates[0].text)),
            Narrow(reinterpret_cast<const char16_t*>(plain.candidates[2].text)));
  EXPECT_EQ(Narrow(SentenceOracle(e.context(), 1, u"beijingr", false).Best()), kBeijing)
      << "the best path is 北 + 京";
}

}  // namespace


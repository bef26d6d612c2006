// English word prediction: pages against a brute-force oracle over the
// built-in dictionary's listing, the ranking edge cases on a small
// dictionary, key maps and the user-word table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ImeEngine.h"
#include "ftcore/tests/FtdTestContainer.h"

using namespace ftdtest;

namespace {

// Suited to plain ASCII. Where char is signed, a byte such as 0xE9 would widen to 0xFFE9, so
// UserWordOperations builds its words itself and masks them. A temporary made in a call's argument
// list lives until that call returns, which is why U16(...).data() can be passed directly.
std::vector<uint16_t> U16(const std::string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Stops at the first zero unit, so the text must be terminated. Units are cut to one byte, which
// is enough for the letters used here.
std::string Text(const uint16_t* t) {
  std::string s;
  for (; *t; ++t) s += char(*t);
  return s;
}

ImeEnglishRequest Request(const std::string& keys, uint32_t start = 0, uint32_t count = 10, uint32_t mode = 6) {
  ImeEnglishRequest r{};
  r.mode = mode;
  // The inner cast keeps bytes above 127 from being sign-extended. A string of 32 or more
  // characters fills the array and leaves no terminator; shorter ones end in the zeros of the
  // initialization.
  for (size_t i = 0; i < keys.size() && i < 32; ++i) r.keys[i] = uint16_t(uint8_t(keys[i]));
  r.start = start;
  r.count = count;
  return r;
}

/* Words of a page as "word" or "word/flags" when flags are not 0. */
std::vector<std::string> Page(ImeHandle h, const std::string& keys, uint32_t start = 0, uint32_t count = 10,
                              uint32_t mode = 6, uint32_t* more = nullptr) {
  ImeEnglishRequest q = Request(keys, start, count, mode);
  // Starts zeroed, so if the query is refused the page comes back empty and more is 0, beside the
  // failure recorded below.
  ImeEnglishResult r{};
  int rc = ImeEngineQueryEnglish(h, &q, &r);
  EXPECT_EQ(rc, IME_OK) << keys;
  std::vector<std::string> out;
  for (uint32_t i = 0; i < r.count; ++i)
    out.push_back(Text(r.words[i].text) + (r.words[i].flags ? "/" + std::to_string(r.words[i].flags) : ""));
  if (more) *more = r.more;
  return out;
}

ImeHandle Make(const void* dict, uint32_t size, void* user = nullptr, uint32_t userSize = 0) {
  ImeCreateParams p{};
  p.kind = IME_KIND_ENGLISH;
  p.dictionary = dict;
  p.dictionarySize = size;
  p.userBuffer = user;
  p.userBufferSize = userSize;
  ImeHandle h = nullptr;
  // The fatal ASSERT macros need a function that returns void, so a failure is only recorded here
  // and the handle returned is then null.
  EXPECT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  return h;
}

// ---- Oracle over the listing ---------------------------------------------

struct Listing {
  // Each word with its frequency. The order matters, because the position in the list decides
  // between words that rank equally.
  std::vector<std::pair<std::string, uint32_t>> words;  // stream order
};

const Listing& BuiltInListing() {
  // Read once, on first use, and then shared. A file that cannot be opened gives an empty list,
  // which the size check at the start of the oracle test catches.
  static Listing l = [] {
    Listing l;
    std::ifstream in(std::string(CORVANE_FTCORE_DATA) + "/english-words.txt");
    std::string word;
    uint32_t f;
    while (in >> word >> f) l.words.push_back({word, f});
    return l;
  }();
  return l;
}

struct OracleMap {
  // The letters of each mapped key, with the key's own letter first in a neighbour map. A key not
  // found here stands for itself if it is in the alphabet.
  std::map<char, std::string> sets;  // mapped keys
  bool neighbour = false;            // first word bit 0
};

// 31 letters and marks. A word may hold these and no others, and the tests rely on digits not
// being among them.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz'-.&/";

/* -12 for keys that cannot be analysed, else the page and the more flag. */
int Oracle(const Listing& l, const OracleMap& m, const std::string& keys, uint32_t start, uint32_t count,
           uint32_t mode, std::vector<std::string>* page, uint32_t* more) {
  // For each key position, the letters a word may have there, and whether they came from the map.
  // A literal key never counts as a substitution.
  std::vector<std::string> sets;
  std::vector<bool> mapped;
  for (char k : keys) {
    // The lookup uses the key as typed, before any lower-casing. With a neighbour map, "a"
    // therefore gives its set of neighbours, while "A" misses the map and becomes the single
    // letter a.
    auto it = m.sets.find(k);
    if (it != m.sets.end()) {
      sets.push_back(it->second);
      mapped.push_back(true);
      continue;
    }
    char lower = char(std::tolower(uint8_t(k)));
    if (kAlphabet.find(lower) == std::string::npos) return IME_ERR_BAD_KEYS;
    sets.push_back(std::string(1, lower));
    mapped.push_back(false);
  }
  // Works on a copy, so the listing keeps its lower-case words. Mode 7 raises each letter, mode 8
  // the first one, and modes 5 and 6 change nothing; marks have no upper case and stay as they
  // are.
  auto cased = [&](std::string w) {
    for (size_t i = 0; i < w.size(); ++i)
      if (mode == 7 || (mode == 8 && i == 0)) w[i] = char(std::toupper(uint8_t(w[i])));
    return w;
  };
  page->clear();
  const size_t n = keys.size();
  // A single key lists the letters it stands for, not words. For "4" with start 1 and count 1 the
  // page is "h"; i ends at 2, below the 3 letters of the set, so more is 1. A start past the set
  // gives an empty page and more 0.
  if (n == 1) {
    uint32_t i = start;
    for (; i < sets[0].size() && i < start + count; ++i) page->push_back(cased(std::string(1, sets[0][i])));
    *more = i < sets[0].size();
    return IME_OK;
  }
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // key, stream index
  for (uint32_t w = 0; w < l.words.size(); ++w) {
    const std::string& word = l.words[w].first;
    // The keys must match the front of the word letter by letter, so a word shorter than the key
    // string cannot match.
    if (word.size() < n) continue;
    uint32_t subs = 0;
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
      size_t at = sets[i].find(word[i]);
      ok = at != std::string::npos;
      // Position 0 in a set is the key's own letter. A later position counts as a substitution,
      // but only for a mapped key and only if the map asks for counting.
      if (ok && at > 0 && mapped[i] && m.neighbour) ++subs;
    }
    if (!ok) continue;
    // Exactness is 8, 7 or 6 for none, one or two substitutions, and 5 for three or more.
    uint32_t exact = subs <= 2 ? 8 - subs : 5;
    // Whole-number scaling that takes a frequency of 2,047 to 4,095, and 1,000 to 2,000. The
    // multiplication comes first, as dividing first would give 0 for each frequency below 2,047.
    uint32_t score = l.words[w].second * 4095 / 2047;
    // The parts do not overlap: the largest score part, 4,095 * 8 * 8 = 262,080, is below 2^23,
    // and up to 31 keys shifted by 23 stay below 2^28. So a word of exactly the typed length
    // outranks a longer one, whatever their frequencies.
    uint32_t key = (word.size() == n ? 1u << 28 : 0) | uint32_t(n) << 23 | score * 8 * exact;
    hits.push_back({key, w});
  }
  // Higher keys come first and equal keys keep the order of the listing. std::sort is not stable,
  // so the index has to be compared explicitly.
  std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
  uint32_t i = start;
  for (; i < hits.size() && i < start + count; ++i) page->push_back(cased(l.words[hits[i].second].first));
  *more = i < hits.size();
  return IME_OK;
}

TEST(ImeEnglish, PagesEqualTheBruteForceOracle) {
  const Listing& l = BuiltInListing();
  ASSERT_GT(l.words.size(), 30000u);
  uint32_t size = 0;
  const void* dict = ImeBuiltinEnglishDictionary(&size);
  // Opened without a user buffer, so no word can come from a user dictionary and the flags checked
  // below have to be 0.
  ImeHandle h = Make(dict, size);
  ASSERT_NE(h, nullptr);

  // Must equal the map stored in the built-in dictionary, since that is the one in force after the
  // key map is cleared.
  OracleMap digits;
  const char* digitSets[] = {"abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
  for (int d = 0; d < 8; ++d) digits.sets[char('2' + d)] = digitSets[d];
  OracleMap neighbours[2];
  // Both neighbour variants take their letter sets from this one map; they differ in whether
  // substitutions are counted.
  ImeKeyMap nm = ImeNeighbourKeyMap(0);
  for (int b = 0; b < 2; ++b) {
    neighbours[b].neighbour = b == 1;
    for (uint32_t r = 0; r < nm.count; ++r) neighbours[b].sets[char(nm.records[r].key)] = Text(nm.records[r].letters);
  }

  std::mt19937 rng(3508);
  int matched = 0;
  // The instance is shared by all queries and keeps its last map, so each round installs the one
  // it needs first.
  for (int q = 0; q < 1000; ++q) {
    int config = q % 3;  // digit map, neighbour map without and with bit 0
    if (config == 0) {
      ASSERT_EQ(ImeEngineClearFuzzyKeys(h), IME_OK);
    } else {
      ImeKeyMap m = ImeNeighbourKeyMap(config == 2 ? 1 : 0);
      ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &m), IME_OK);
    }
    const OracleMap& om = config == 0 ? digits : neighbours[config - 1];
    size_t n = 1 + rng() % 8;
    std::string keys;
    if (rng() % 10 < 7) {  // typed along a dictionary word, so most queries have matches
      const std::string& w = l.words[rng() % l.words.size()].first;
      for (size_t i = 0; i < n && i < w.size(); ++i) {
        char c = w[i];
        // Three letters in four become their digit and the rest stay letters, so digit and letter
        // keys are mixed in one string.
        if (config == 0 && c >= 'a' && c <= 'z' && rng() % 4 != 0) {
          // The loop needs no break: once c is a digit, none of the remaining letter sets contains
          // it.
          for (int d = 0; d < 8; ++d)
            if (std::string(digitSets[d]).find(c) != std::string::npos) c = char('2' + d);
        } else if (config != 0 && c >= 'a' && c <= 'z' && rng() % 8 == 0) {
          c = char(std::toupper(uint8_t(c)));  // an upper-case letter key is not mapped
        }
        keys += c;
      }
    } else {
      const std::string pool = "abcdefghijklmnopqrstuvwxyzABZ23456789'-1";
      // Random strings mostly match nothing or hold keys that cannot be analysed, such as 1, which
      // is in no map used here. They test that the oracle and the engine refuse the same strings.
      for (size_t i = 0; i < n; ++i) keys += pool[rng() % pool.size()];
    }
    // One query in four may start as deep as 199, the last start allowed; the others stay near the
    // first page, where there are words to compare.
    uint32_t start = rng() % 4 == 0 ? rng() % 200 : rng() % 12;
    uint32_t count = rng() % 11;
    uint32_t mode = 5 + rng() % 4;
    std::vector<std::string> expected;
    uint32_t expectedMore = 0;
    int er = Oracle(l, om, keys, start, count, mode, &expected, &expectedMore);
    ImeEnglishRequest req = Request(keys, start, count, mode);
    ImeEnglishResult res{};
    int rc = ImeEngineQueryEnglish(h, &req, &res);
    // The codes are compared before the pages, so an expected refusal counts as agreement and the
    // round ends there.
    ASSERT_EQ(rc, er) << "keys " << keys;
    if (rc != IME_OK) continue;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < res.count; ++i) {
      got.push_back(Text(res.words[i].text));
      ASSERT_EQ(res.words[i].flags, 0u);
    }
    ASSERT_EQ(got, expected) << "keys " << keys << " start " << start << " count " << count << " map " << config;
    ASSERT_EQ(res.more, expectedMore) << "keys " << keys << " start " << start;
    // Two empty pages also agree, so pages with words are counted to show that the comparison had
    // something to compare.
    matched += !got.empty();
  }
  EXPECT_GT(matched, 300) << "too few queries with words to be a test";
  ImeEngineDestroy(h);
}

// ---- Ranking edge cases on a small dictionary ----------------------------

const std::vector<std::pair<std::string, uint32_t>> kSmall = {
    {"good", 700}, {"he", 100},  {"hello", 500}, {"help", 400}, {"i", 900},
    {"ice", 300},  {"id", 10},   {"if", 50},     {"o'clock", 200}};

TEST(ImeEnglish, EverydayWordsComeFirstForTheirKeys) {
  uint32_t size = 0;
  const void* dict = ImeBuiltinEnglishDictionary(&size);
  ImeHandle h = Make(dict, size);
  ASSERT_NE(h, nullptr);
  // Spoken words, most of them lacking from the spelling dictionary, by their digit keys.
  const std::pair<const char*, const char*> words[] = {
      {"9324", "yeah"}, {"6529", "okay"}, {"46662", "gonna"}, {"46882", "gotta"}, {"84", "uh"}};
  // Only the first place is checked. For example, 9324 allows w-z, d-f, a-c and g-i, and of the
  // words that fit, "yeah" has to lead. The emptiness check comes first because page[0] needs an
  // element.
  for (const auto& w : words) {
    const std::vector<std::string> page = Page(h, w.first);
    ASSERT_FALSE(page.empty()) << w.first;
    EXPECT_EQ(page[0], w.second) << w.first;
  }
  ImeEngineDestroy(h);
}

// One query with the page and the more flag it must give, in the fields' order start, count, mode.
struct EdgeCase {
  const char* legend;
  std::string keys;
  uint32_t start, count, mode;
  std::vector<std::string> words;
  uint32_t more;
};

TEST(ImeEnglish, RankingAndPagingCases) {
  Container box = English(kSmall);
  ImeHandle h = Make(box.data(), box.size);
  // For the keys 4, 3 the two-letter words lead by frequency, "he" 100, "if" 50, "id" 10, although
  // "hello" has 500 and "help" 400. "good" is missing because o is on key 6, and "ice" because c
  // is on key 2. In "4355669" the first five keys spell "hello", but the two after them leave no
  // match.
  const EdgeCase cases[] = {
      {"keys 4, 3: g/h/i then d/e/f, exact length first", "43", 0, 10, 6, {"he", "if", "id", "hello", "help"}, 0},
      {"second page of the same", "43", 3, 10, 6, {"hello", "help"}, 0},
      {"a page that ends early sets more", "43", 0, 2, 6, {"he", "if"}, 1},
      {"count 0 reports only more", "43", 0, 0, 6, {}, 1},
      {"letter keys", "he", 0, 10, 6, {"he", "hello", "help"}, 0},
      {"a longer key string than every word", "4355669", 0, 10, 6, {}, 0},
      {"one mapped key lists its letters", "4", 0, 10, 6, {"g", "h", "i"}, 0},
      {"one mapped key, paged", "4", 1, 1, 6, {"h"}, 1},
      {"one letter key", "h", 0, 10, 6, {"h"}, 0},
      {"one upper-case letter key, capitalised", "H", 0, 10, 8, {"H"}, 0},
      {"upper case", "43", 0, 2, 7, {"HE", "IF"}, 1},
      {"capitalised", "435", 0, 10, 8, {"Hello", "Help"}, 0},
      {"capitalised with a mark", "6'", 0, 10, 8, {"O'clock"}, 0},
      {"upper case with a mark", "o'c", 0, 10, 7, {"O'CLOCK"}, 0},
      {"mode 5 is lower case", "HE", 0, 1, 5, {"he"}, 1},
  };
  for (const EdgeCase& c : cases) {
    uint32_t more = 9;
    EXPECT_EQ(Page(h, c.keys, c.start, c.count, c.mode, &more), c.words) << c.legend;
    EXPECT_EQ(more, c.more) << c.legend;
  }
  ImeEngineDestroy(h);
}

TEST(ImeEnglish, NeighbourSubstitutionsLowerExactness) {
  // "ok" through the neighbour keys i, l: 'o' is i's third letter and 'k'
  // l's second, two substitutions (exactness 6); "ul" one (exactness 7).
  Container box = English({{"ok", 1000}, {"ul", 900}});
  ImeHandle h = Make(box.data(), box.size);
  // Both maps have the same letters and differ in bit 0 of the first word, which turns the
  // counting of substitutions on.
  ImeKeyMap plain = ImeNeighbourKeyMap(0), counted = ImeNeighbourKeyMap(1);
  ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &plain), IME_OK);
  // Without counting, both words have the same exactness and the frequency decides, 1,000 over
  // 900.
  EXPECT_EQ(Page(h, "il"), (std::vector<std::string>{"ok", "ul"}));
  ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &counted), IME_OK);
  // With counting, the order follows 1,000 * 6 = 6,000 against 900 * 7 = 6,300, so the rarer word
  // with fewer substitutions comes first.
  EXPECT_EQ(Page(h, "il"), (std::vector<std::string>{"ul", "ok"}));
  ImeEngineDestroy(h);
}

// ---- Key maps ------------------------------------------------------------

TEST(ImeEnglish, KeyMapRules) {
  Container box = English(kSmall);
  ImeHandle h = Make(box.data(), box.size);
  ImeKeyMap m{};
  // A bad record count is refused before the installed map is touched; a bad
  // record leaves the instance without a key map.
  struct Row {
    const char* legend;
    std::function<void(ImeKeyMap&)> edit;
    int expected;
    // The default covers the rows with a bad record, which lose the map. It has no bearing on the
    // row that succeeds, since a map is installed there anyway.
    bool mapKept = false;
  } rows[] = {
      {"neighbour map", [](ImeKeyMap&) {}, IME_OK},
      {"33 records", [](ImeKeyMap& k) { k.count = 33; }, IME_ERR_BAD_ARGUMENT, true},
      {"no records", [](ImeKeyMap& k) { k.count = 0; }, IME_ERR_BAD_ARGUMENT, true},
      {"a letter outside the alphabet", [](ImeKeyMap& k) { k.records[3].letters[1] = 'D'; }, IME_ERR_BAD_ARGUMENT},
      {"the same key twice", [](ImeKeyMap& k) { k.records[5].key = 'a'; }, IME_ERR_BAD_ARGUMENT},
      {"a letter twice in one set", [](ImeKeyMap& k) { k.records[1].letters[2] = 'b'; }, IME_ERR_BAD_ARGUMENT},
      {"key code 0", [](ImeKeyMap& k) { k.records[0].key = 0; }, IME_ERR_BAD_ARGUMENT},
      {"key code 128", [](ImeKeyMap& k) { k.records[0].key = 128; }, IME_ERR_BAD_ARGUMENT},
      {"an empty letter set", [](ImeKeyMap& k) { k.records[0].letters[0] = 0; }, IME_ERR_BAD_ARGUMENT},
  };
  for (auto& r : rows) {
    m = ImeNeighbourKeyMap(1);
    // A good map is installed before each row. Otherwise a row would inherit the missing map of
    // the row before, and a kept map could not be told from a lost one.
    ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &m), IME_OK);
    // Changes the local copy, not the map just installed, so the engine sees the fault in the next
    // call.
    r.edit(m);
    EXPECT_EQ(ImeEngineSetFuzzyKeys(h, &m), r.expected) << r.legend;
    ImeKeyMap got{};
    EXPECT_EQ(ImeEngineGetFuzzyKeys(h, &got), r.expected == IME_OK || r.mapKept ? IME_OK : IME_ERR_NO_KEY_MAP)
        << r.legend;
  }
  // Without a key map only letters are keys.
  ImeEnglishRequest q = Request("43");
  ImeEnglishResult res{};
  EXPECT_EQ(ImeEngineQueryEnglish(h, &q, &res), IME_ERR_BAD_KEYS);

  // The pool holds 255 units: letter strings whose lengths + 1 sum to 255 fit, 256 do not.
  const std::string fifteen = "abcdefghijklmno";
  // Fifteen records of 15 letters take 15 * 16 = 240 units. A last record of 14 letters adds 15
  // and makes 255; one of 15 letters adds 16 and makes 256.
  for (uint32_t lastLength : {14u, 15u}) {
    ImeKeyMap pool{};
    pool.count = 16;
    for (uint32_t r = 0; r < 16; ++r) {
      pool.records[r].key = uint16_t('A' + r);
      uint32_t length = r == 15 ? lastLength : 15;
      for (uint32_t i = 0; i < length; ++i) pool.records[r].letters[i] = uint16_t(fifteen[i]);
    }
    EXPECT_EQ(ImeEngineSetFuzzyKeys(h, &pool), lastLength == 14 ? IME_OK : IME_ERR_BAD_ARGUMENT) << lastLength;
  }

  // Records come back in key order whatever order they were given in.
  ImeKeyMap reversed{};
  reversed.first = 1;
  // An arbitrary value, there to show that the second word comes back as it was given.
  reversed.second = 77;
  reversed.count = 3;
  // Given as z, m, a, so the order a, m, z read back below can only come from sorting by key.
  const char* keys = "zma";
  for (int i = 0; i < 3; ++i) {
    reversed.records[i].key = uint16_t(keys[i]);
    reversed.records[i].letters[0] = uint16_t(keys[i]);
    reversed.records[i].letters[1] = '-';
  }
  ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &reversed), IME_OK);
  ImeKeyMap got{};
  ASSERT_EQ(ImeEngineGetFuzzyKeys(h, &got), IME_OK);
  EXPECT_EQ(got.first, 1u);
  EXPECT_EQ(got.second, 77u);
  ASSERT_EQ(got.count, 3u);
  EXPECT_EQ(got.records[0].key, 'a');
  EXPECT_EQ(got.records[2].key, 'z');
  EXPECT_EQ(Text(got.records[1].letters), "m-");

  // Clearing restores the dictionary's own digit-key map (first word = its
  // parameter x, second = its format).
  ASSERT_EQ(ImeEngineClearFuzzyKeys(h), IME_OK);
  ASSERT_EQ(ImeEngineGetFuzzyKeys(h, &got), IME_OK);
  EXPECT_EQ(got.first, 0u);
  EXPECT_EQ(got.second, 6u);
  ASSERT_EQ(got.count, 8u);
  EXPECT_EQ(got.records[0].key, '2');
  EXPECT_EQ(Text(got.records[5].letters), "pqrs");
  // The five are "he", "if", "id", "hello" and "help": the digit keys work again after the maps
  // without digits.
  EXPECT_EQ(Page(h, "43").size(), 5u);
  ImeEngineDestroy(h);
}

// ---- User words ----------------------------------------------------------

struct alignas(4) UserBuffer {
  // Aligned to four bytes so that bytes + 2 is certain to be unaligned in the UserBuffers test.
  uint8_t bytes[16384];
};

/* The user-word table of a laid-out English buffer: {offset, size}. */
std::pair<uint32_t, uint32_t> UserTable(const uint8_t* b) {
  // The second directory entry starts at 68 + 28 = 96, behind that of the alphabet's copy. Offset
  // and size are its third and fourth words, at 104 and 108; the record count read by UserCount
  // follows at 112.
  uint32_t off, size;
  std::memcpy(&off, b + 68 + 28 + 8, 4);
  std::memcpy(&size, b + 68 + 28 + 12, 4);
  return {off, size};
}

uint32_t UserCount(const uint8_t* b) {
  uint32_t n;
  std::memcpy(&n, b + 68 + 28 + 16, 4);
  return n;
}

TEST(ImeEnglish, UserWordsAreListedByFlagAndOption) {
  Container box = English(kSmall);
  UserBuffer buf{};
  ImeHandle h = Make(box.data(), box.size, buf.bytes, sizeof buf.bytes);
  uint32_t options = 0;
  ASSERT_EQ(ImeEngineGetOptions(h, &options), IME_OK);
  EXPECT_EQ(options, 1u);
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);  // not in the dictionary
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("HELLO").data()), IME_OK);  // in it, stored lower case
  // Use count 1 boosts by 2^9; "hello" is listed once, as a user word scored
  // on the dictionary words' scale, (2,000 + 512) * 64: above "help"
  // (1,600 * 64) as it was without the user word, never below it; "helix"
  // (512 * 64) last.
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello/8", "help", "helix/64"}));
  // Option 0 takes the mark off "hello", which is then listed like any dictionary word. "helix"
  // keeps its flag 64, as it is in no dictionary but the user's.
  ASSERT_EQ(ImeEngineSetOptions(h, 0), IME_OK);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help", "helix/64"}));
  EXPECT_EQ(Page(h, "435", 0, 10, 8), (std::vector<std::string>{"Hello", "Help", "Helix/64"}));
  // Use count 3 boosts by 2^11 (key 131,072): first.
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);
  // With the first add this makes three uses. At option 0 "hello" has 2,000 * 64 = 128,000, just
  // below the 131,072 of "helix"; with a boost of its own it would have stayed in front.
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"helix/64", "hello", "help"}));
  ImeEngineDestroy(h);
}

TEST(ImeEnglish, UserWordOperations) {
  Container box = English(kSmall);
  UserBuffer buf{};
  ImeHandle h = Make(box.data(), box.size, buf.bytes, sizeof buf.bytes);
  auto [tableAt, tableSize] = UserTable(buf.bytes);
  // Two directory entries end at 68 + 2 * 28 = 124. The alphabet's copy takes 64 bytes, enough for
  // 31 two-byte letters and a closing zero.
  EXPECT_EQ(tableAt, 124u + 64u) << "after the alphabet's copy";
  EXPECT_EQ(tableAt + tableSize, sizeof buf.bytes);

  struct Row {
    const char* legend;
    std::string word;
    int add;
  } rows[] = {{"one letter", "a", IME_ERR_BAD_ARGUMENT},
              {"32 letters", std::string(32, 'a'), IME_ERR_BAD_ARGUMENT},
              {"a digit", "h2o", IME_ERR_BAD_ARGUMENT},
              {"a letter outside both alphabets", "caf\xe9", IME_ERR_BAD_ARGUMENT},
              {"two letters", "qa", IME_OK},
              {"31 letters", std::string(31, 'q'), IME_OK},
              {"marks", "rock'n'roll", IME_OK}};
  for (auto& r : rows) {
    std::vector<uint16_t> w(r.word.begin(), r.word.end());
    // Undoes the sign extension of 0xE9 where char is signed, so the engine gets the character
    // 0xE9 and not 0xFFE9.
    for (auto& u : w) u &= 0xFF;
    w.push_back(0);
    EXPECT_EQ(ImeEngineAddUserWord(h, w.data()), r.add) << r.legend;
  }
  EXPECT_EQ(ImeEngineAddUserWord(h, nullptr), IME_ERR_BAD_ARGUMENT);
  // The three accepted words are stored, and the refused ones have left nothing behind.
  EXPECT_EQ(UserCount(buf.bytes), 3u);

  // Promotion: to the front, use count raised, never above 7.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(ImeEngineAddUserWord(h, U16("qa").data()), IME_OK);
  const uint8_t* t = buf.bytes + tableAt;
  // The first byte of a record holds the length in its low bits and 0x80 for a word the dictionary
  // lacks; the second holds the use count. The letters follow, one byte each.
  EXPECT_EQ(t[0], 0x80 | 2) << "two letters, not in the dictionary";
  EXPECT_EQ(t[1], 7);
  EXPECT_EQ(UserCount(buf.bytes), 3u);

  // Delete closes up; a second delete finds nothing.
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16("rock'n'roll").data()), IME_OK);
  // A well-formed word that is not in the table gives -1, whereas the single letter below is
  // refused as an argument before there is anything to find.
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16("rock'n'roll").data()), -1);
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16("x").data()), IME_ERR_BAD_ARGUMENT);
  EXPECT_EQ(UserCount(buf.bytes), 2u);
  EXPECT_EQ(Page(h, "qa"), (std::vector<std::string>{"qa/64"}));
  EXPECT_EQ(Page(h, "qqq"), (std::vector<std::string>{std::string(31, 'q') + "/64"}));

  // A full table drops its oldest words: 31-letter words take 33 bytes each.
  ASSERT_EQ(ImeEngineClearUserDictionary(h), IME_OK);
  EXPECT_EQ(UserCount(buf.bytes), 0u);
  // The table has 16,384 - 188 = 16,196 bytes. Divided by 33 that is 490 records, with 26 bytes
  // left over, too few for another.
  const uint32_t fit = tableSize / 33;
  // 29 fixed letters and two that count in base 26 give a distinct 31-letter word for each number
  // up to 675, which covers the 491 needed here. The fixed length keeps each record at 33 bytes.
  auto word = [](uint32_t i) {
    std::string w(29, 'x');
    w += char('a' + i / 26);
    w += char('a' + i % 26);
    return w;
  };
  // The bound is inclusive, so one word more than fits is added. The last add still succeeds and
  // costs just one old word: word 0 is gone and word 1 is still found.
  for (uint32_t i = 0; i <= fit; ++i) ASSERT_EQ(ImeEngineAddUserWord(h, U16(word(i)).data()), IME_OK);
  EXPECT_EQ(UserCount(buf.bytes), fit);
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16(word(0)).data()), -1) << "the oldest was dropped";
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16(word(1)).data()), IME_OK);
  EXPECT_EQ(ImeEngineDeleteUserWord(h, U16(word(fit)).data()), IME_OK);
  ImeEngineDestroy(h);
}

TEST(ImeEnglish, UserBuffers) {
  Container box = English(kSmall);
  UserBuffer a{}, b{};
  ImeCreateParams p{};
  p.kind = IME_KIND_ENGLISH;
  p.dictionary = box.data();
  p.dictionarySize = box.size;
  ImeHandle h = nullptr;
  // The unaligned and null rows pass 8,000 bytes, well above the minimum, so that their size
  // cannot be the reason for the refusal. Address and size must be given together or left out
  // together.
  struct Row {
    const char* legend;
    void* buffer;
    uint32_t size;
    int expected;
  } rows[] = {{"4,095 bytes", a.bytes, 4095, IME_ERR_USER_BUFFER},
              {"4,096 bytes", a.bytes, 4096, IME_OK},
              {"unaligned", a.bytes + 2, 8000, IME_ERR_USER_BUFFER},
              {"null with a size", nullptr, 8000, IME_ERR_USER_BUFFER},
              {"a size without a buffer", a.bytes, 0, IME_ERR_USER_BUFFER},
              {"none", nullptr, 0, IME_OK}};
  for (auto& r : rows) {
    p.userBuffer = r.buffer;
    p.userBufferSize = r.size;
    h = nullptr;
    EXPECT_EQ(ImeEngineCreate(&h, &p), r.expected) << r.legend;
    if (r.expected == IME_OK) {
      EXPECT_NE(h, nullptr);
      ImeEngineDestroy(h);
    } else {
      EXPECT_EQ(h, nullptr) << r.legend;
    }
  }
  // Without a user dictionary the user-word slots are empty.
  p.userBuffer = nullptr;
  p.userBufferSize = 0;
  ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  EXPECT_EQ(ImeEngineAddUserWord(h, U16("qa").data()), IME_ERR_NOT_OFFERED);
  // Refused although the buffer is a good one: an instance created without a user dictionary
  // cannot be given one later.
  EXPECT_EQ(ImeEngineSetUserDictionary(h, a.bytes, sizeof a.bytes), IME_ERR_NOT_OFFERED);
  ImeEngineDestroy(h);

  // Set swaps buffers; a valid container is kept as it is; clear lays out afresh.
  std::memset(&a, 0, sizeof a);
  h = Make(box.data(), box.size, a.bytes, sizeof a.bytes);
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);
  // "helix" stays in buffer a, which the engine no longer uses. The zeroed b is laid out as an
  // empty container, so the page shows dictionary words alone.
  ASSERT_EQ(ImeEngineSetUserDictionary(h, b.bytes, sizeof b.bytes), IME_OK);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help"}));
  // The failed call does not fall back to b; it leaves the instance with no user dictionary, and
  // queries go on with the dictionary's words.
  EXPECT_EQ(ImeEngineSetUserDictionary(h, b.bytes, 100), IME_ERR_USER_BUFFER);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help"})) << "no user dictionary now";
  // Buffer a is passed with the same size as before, its container is recognised and kept, and
  // "helix" is back.
  ASSERT_EQ(ImeEngineSetUserDictionary(h, a.bytes, sizeof a.bytes), IME_OK);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help", "helix/64"}));
  ASSERT_EQ(ImeEngineClearUserDictionary(h), IME_OK);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help"}));
  ImeEngineDestroy(h);

  // A damaged user table is laid out afresh at opening, never read past.
  std::memset(&a, 0, sizeof a);
  h = Make(box.data(), box.size, a.bytes, sizeof a.bytes);
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);
  ImeEngineDestroy(h);
  auto [at, size] = UserTable(a.bytes);
  (void)size;
  // The record of "helix" takes 2 + 5 = 7 bytes, but its first byte now claims 31 letters, 33
  // bytes. This is done while no instance is open, so that the check at opening has to find it.
  a.bytes[at] = 0x80 | 31;  // a 31-letter record in a 7-byte filled part
  h = Make(box.data(), box.size, a.bytes, sizeof a.bytes);
  EXPECT_EQ(UserCount(a.bytes), 0u);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help"}));
  // Written into while open: the walk stops at the damage.
  ASSERT_EQ(ImeEngineAddUserWord(h, U16("helix").data()), IME_OK);
  uint32_t huge = 0xFFFFFF00u;
  // Overwrites the last word of the table's directory entry, at 96 + 24 = 120, with a value far
  // beyond the buffer. The page must stay the same, so the query cannot depend on that word to
  // bound its reading.
  std::memcpy(a.bytes + 68 + 28 + 24, &huge, 4);
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help", "helix/64"}));
  // The letters start two bytes into the record, after the length and the use count, so this is
  // the first letter of "helix". The offset is still right because the table was laid out again in
  // the same place.
  a.bytes[at + 2] = 200;  // a letter number outside the alphabet
  EXPECT_EQ(Page(h, "hel"), (std::vector<std::string>{"hello", "help"}));
  ImeEngineDestroy(h);
}

}  // namespace

// The input-method facade over the built-in English dictionary and the
// Chinese container read from the device root, driven as the text entry's
// adapters drive it.
#include "ImeFacade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// Google Test cases that type keys through the facade's free functions and check the composition
// text, the candidate pages, learning and fuzzy matching. The facade's state outlives a single
// test, so the fixture shuts it down and starts it again for each one, over a new device root.
// Inside a test the order is mode, then keys, then reads of the composition or the candidates;
// setting the mode throws away what was typed before. Type, Composition and Collect wrap those
// steps for the fixture tests, while the free function Rank does its own typing and paging so that
// a word's place can be compared before and after learning.
class ImeFacade : public ::testing::Test {
 protected:
  void SetUp() override {
    // copy_file does not create parent folders, so they come first. Both steps precede ImeInit,
    // which opens the dictionary from this path.
    std::filesystem::create_directories(device_.Host("APP/Ime"));
    std::filesystem::copy_file(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd", device_.Host("APP/Ime/chinese.ftd"));
    // ImeInit keeps instances that already exist, so without this shutdown an engine left running
    // would stay on the dictionary of an earlier device root.
    ImeShutdown();
    ImeInit();
    ImeReset();
    ImeSetCandidateOption(1);
    ImeSetOption(0);
  }
  void TearDown() override { ImeShutdown(); }

  // The ASSERT leaves this helper only; the calling test goes on with the keys typed so far. Keys
  // go in as values below 256, because codes from 256 up are taken as direct characters.
  static void Type(const std::string& keys) {
    for (char k : keys) ASSERT_EQ(ImeAddKey(uint8_t(k)), 0) << k;
  }
  static std::wstring Composition() {
    std::wstring t;
    ImeGetComposition(&t);
    return t;
  }
  // Pages as the adapters collect them: until no more or past 59 candidates.
  static std::vector<std::wstring> Collect() {
    // The candidates gathered so far serve as the start of the next page. With full pages of ten
    // the start runs 10, 20 and so on to 50, which still continues, and 60 ends the loop.
    std::vector<std::wstring> all;
    for (;;) {
      int n = ImeGetCandidateCount();
      for (int i = 0; i < n; ++i) {
        std::wstring t;
        // The index counts from the start of the current page, not from the first candidate of the
        // whole list.
        EXPECT_EQ(ImeGetCandidate(i, &t), 0);
        all.push_back(t);
      }
      int total = int(all.size());
      ImeSetCandidateStart(total);
      if (!ImeHasMoreCandidates(total) || total > 59) break;
    }
    return all;
  }
  // Tells the fuzzy letter map from the digit maps: the letter map has 26 records beginning with
  // 'a', while a digit map begins with '2'. If the engine call fails, the && stops before the map
  // is read.
  static bool Installed(ImeHandle h) {
    ImeKeyMap m;
    return ImeEngineGetFuzzyKeys(h, &m) == IME_OK && m.count == 26 && m.records[0].key == 'a';
  }

  // Built before SetUp and destroyed after TearDown, so the folder still exists while the facade
  // shuts down.
  platform::testing::TempDeviceRoot device_;
};

TEST_F(ImeFacade, BothBuiltInDictionariesOpenAtTheFirstInit) {
  ImeFacadeStatus s = ImeGetFacadeStatus();
  EXPECT_TRUE(s.created);
  EXPECT_EQ(s.englishResult, IME_OK);
  EXPECT_EQ(s.chineseResult, IME_OK);
  EXPECT_NE(s.english, nullptr);
  EXPECT_NE(s.chinese, nullptr);
  // A second init keeps the instances.
  ImeInit();
  // An equal handle shows that the engine was not closed and opened again.
  EXPECT_EQ(ImeGetFacadeStatus().chinese, s.chinese);
}

TEST_F(ImeFacade, MissingChineseDictionaryIsVisibleAndLeavesAnEmptyPage) {
  // The engine has to be closed before the file goes, since an init on a running facade would keep
  // the dictionary it already holds.
  ImeShutdown();
  std::filesystem::remove(device_.Host("APP/Ime/chinese.ftd"));
  ImeInit();
  ImeFacadeStatus s = ImeGetFacadeStatus();
  EXPECT_EQ(s.englishResult, IME_OK);
  EXPECT_EQ(s.chineseResult, IME_ERR_BAD_DICTIONARY);
  EXPECT_EQ(s.chinese, nullptr);
  ImeSetMode(IME_MODE_PINYIN);
  Type("bei");
  EXPECT_EQ(ImeGetCandidateCount(), 0);
  EXPECT_FALSE(ImeHasMoreCandidates(0));
  // The typed keys still show although no Chinese engine is there to analyse them.
  EXPECT_EQ(Composition(), L"bei");
}

// A dictionary there but unusable, however it is damaged, is refused and
// reported once; a missing one is not reported (nothing was found damaged).
TEST_F(ImeFacade, DamagedChineseDictionaryIsRefusedAndReported) {
  const std::string path = device_.Host("APP/Ime/chinese.ftd");
  // Each row's damage is applied to a fresh copy of the good file. The oversized row grows it to
  // 16,777,217 bytes, one byte past 16 MiB.
  const struct {
    const char* legend;
    std::function<void()> damage;
    bool reported;
  } cases[] = {
      {"truncated", [&] { std::filesystem::resize_file(path, 1000); }, true},
      {"empty", [&] { std::filesystem::resize_file(path, 0); }, true},
      {"oversized", [&] { std::filesystem::resize_file(path, (16u << 20) + 1); }, true},
      {"unreadable (a folder)", [&] {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }, true},
      {"missing", [&] { std::filesystem::remove(path); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ImeShutdown();
    // The folder case leaves a directory at this path, which remove_all also takes away; copy_file
    // would fail on a target that exists.
    std::filesystem::remove_all(path);
    std::filesystem::copy_file(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd", path);
    c.damage();
    // Cleared after the damage and just before the init, so the reports counted below come from
    // this init alone.
    platform::damaged::Clear();
    ImeInit();
    EXPECT_NE(ImeGetFacadeStatus().chineseResult, IME_OK);
    EXPECT_EQ(ImeGetFacadeStatus().chinese, nullptr);
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    // Must be an ASSERT, because the next line indexes the first report.
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) EXPECT_EQ(reports[0].action, platform::damaged::Action::NotUsed);
  }
}

// Index of a word among the candidates of keys typed afresh, or -1.
int Rank(int mode, const std::string& keys, const std::wstring& word) {
  ImeSetMode(mode);
  // ASSERT macros need a void function, so key results are not checked here; a refused key would
  // show up as a different rank.
  for (char k : keys) ImeAddKey(uint8_t(k));
  std::vector<std::wstring> all;
  for (;;) {
    const int n = ImeGetCandidateCount();
    for (int i = 0; i < n; ++i) {
      std::wstring t;
      ImeGetCandidate(i, &t);
      if (t == word) return int(all.size());
      all.push_back(t);
    }
    ImeSetCandidateStart(int(all.size()));
    // An empty page ends the search even if more are claimed, since the start could not advance. A
    // word not found among the first 200 or so candidates counts as absent.
    if (n == 0 || !ImeHasMoreCandidates(int(all.size())) || all.size() > 199) return -1;
  }
}

TEST_F(ImeFacade, AWordTakenMovesUpAndStaysUpAfterARestart) {
  struct Row {
    const char* legend;
    int mode;
    const char* keys;
    const wchar_t* word;
  } rows[] = {
      {"English word", IME_MODE_ENGLISH, "4663", L"hood"},
      {"English word again", IME_MODE_ENGLISH, "2665", L"cool"},
      {"English word the dictionary lacks", IME_MODE_ENGLISH, "9675", L"workaroundish"},
      {"Chinese phrase", IME_MODE_PINYIN, "sh", L"\u4e0a\u6d77"},
      {"Chinese character", IME_MODE_PINYIN, "shi", L"\u8bd7"},
      {"Chinese phrase by its syllables", IME_MODE_PINYIN, "zhihou", L"\u4e4b\u540e"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // May be -1, as for a word the dictionary lacks; the comparisons with the old rank are then
    // skipped.
    const int before = Rank(r.mode, r.keys, r.word);
    // Rank leaves its keys in the composition, so the mode is set again to drop them before
    // learning.
    ImeSetMode(r.mode);
    EXPECT_EQ(ImeLearn(r.word), 0);
    const int once = Rank(r.mode, r.keys, r.word);
    ImeSetMode(r.mode);
    EXPECT_EQ(ImeLearn(r.word), 0);
    const int twice = Rank(r.mode, r.keys, r.word);
    ASSERT_GE(once, 0);
    if (before >= 0) {
      EXPECT_LE(once, before) << "never down";
      // A word that was already first cannot rise. From rank 3, one take may leave it at 3, but
      // two must bring it to 2 or less.
      if (before > 0) EXPECT_LT(twice, before) << "up";
    }
    EXPECT_LE(twice, once) << "a second take never lowers it";
    // Kept on the device: a restart finds it where it was.
    ImeShutdown();
    ImeInit();
    // The facade was closed and opened in between, so this rank can only come from what was
    // written to the device root.
    EXPECT_EQ(Rank(r.mode, r.keys, r.word), twice);
  }
  EXPECT_TRUE(std::filesystem::exists(device_.Host("ResidentFlash/UserData/Ime/english.udb")));
  EXPECT_TRUE(std::filesystem::exists(device_.Host("ResidentFlash/UserData/Ime/chinese.udb")));
  // Only words of the current engine's kind are learnt.
  ImeSetMode(IME_MODE_ENGLISH);
  EXPECT_EQ(ImeLearn(L"\u4e0a\u6d77"), IME_ERR_BAD_ARGUMENT);
  ImeSetMode(IME_MODE_NONE);
  // Without a mode there is no engine to learn the word, even one that English accepted above.
  EXPECT_EQ(ImeLearn(L"hood"), IME_ERR_NOT_OFFERED);
}

// A word learnt but not kept (the dictionary's write fails) is told as a
// failed save naming the dictionary.
TEST_F(ImeFacade, AWordThatCannotBeKeptIsTold) {
  ImeSetMode(IME_MODE_ENGLISH);
  platform::damaged::Clear();
  // Makes the next write fail, which is the one ImeLearn does to keep the word.
  platform::faults::FailNthWrite(1);
  // 1 means learnt but not kept, as distinct from 0 for kept and the error codes for refused
  // words.
  EXPECT_EQ(ImeLearn(L"hood"), 1);
  // Reset at once so that later writes, such as those of other tests, are not affected.
  platform::faults::Reset();
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, kImeEnglishUserPath);
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);
  platform::damaged::Clear();
}

TEST_F(ImeFacade, DamagedOrForeignUserDictionariesStartEmpty) {
  ImeSetMode(IME_MODE_ENGLISH);
  // Taken before the word is learnt, as the rank to expect once the learnt data is lost.
  const int plain = Rank(IME_MODE_ENGLISH, "4663", L"hood");
  ImeSetMode(IME_MODE_ENGLISH);
  ASSERT_EQ(ImeLearn(L"hood"), 0);
  ImeShutdown();
  const std::filesystem::path english = device_.Host("ResidentFlash/UserData/Ime/english.udb");
  const std::filesystem::path chinese = device_.Host("ResidentFlash/UserData/Ime/chinese.udb");
  struct Row {
    const char* legend;
    std::string bytes;
  } rows[] = {
      {"garbage of the right size", std::string(16384, '\x5a')},
      {"cut short", std::string(100, '\0')},
      {"empty", std::string()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    for (const auto& path : {english, chinese}) {
      // Mode "wb" cuts the file to nothing first, so the row's bytes are its whole content and the
      // empty row leaves a file of zero bytes.
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
      std::fclose(f);
    }
    ImeInit();
    EXPECT_EQ(ImeGetFacadeStatus().englishResult, IME_OK);
    EXPECT_EQ(ImeGetFacadeStatus().chineseResult, IME_OK);
    // Back at the unlearnt rank: a damaged user dictionary neither stops the engine nor leaves
    // part of its words behind.
    EXPECT_EQ(Rank(IME_MODE_ENGLISH, "4663", L"hood"), plain);
    ImeSetMode(IME_MODE_PINYIN);
    EXPECT_EQ(ImeLearn(L"\u4e0a\u6d77"), 0) << "a sound dictionary is written over it";
    // Closed before the next row overwrites the files, so that the next init has to read them
    // again.
    ImeShutdown();
  }
  ImeInit();
}

TEST_F(ImeFacade, The32ndKeyIsRefusedAndAcceptedAfterABackspace) {
  ImeSetMode(IME_MODE_ENGLISH);
  // Types a to z and then a to e, which fills the composition with 31 keys.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(ImeAddKey('a' + i % 26), 0) << i;
  EXPECT_EQ(ImeAddKey('x'), 1);
  // Asked twice to show that a refusal changes nothing; the length checked next is still 31.
  EXPECT_EQ(ImeAddKey('x'), 1);
  EXPECT_EQ(Composition().size(), 31u);
  EXPECT_EQ(ImeBackspace(), 0);
  EXPECT_EQ(ImeAddKey('x'), 0);
  EXPECT_EQ(Composition().back(), L'x');
}

TEST_F(ImeFacade, PinyinCompositionShowsTheSpellingThenTheUncoveredKeys) {
  ImeSetMode(IME_MODE_PINYIN);
  Type("beijin");
  EXPECT_EQ(Composition(), L"beijin");
  std::wstring first;
  ASSERT_EQ(ImeGetCandidate(0, &first), 0);
  EXPECT_EQ(first, L"\u88ab\u7981");  // the phrase bei jin covers every key
  // A digit key the best candidate's spelling covers shows as the letter it
  // stands for; one it does not cover shows as its keypad label.
  ImeReset();
  Type("bei9");
  EXPECT_EQ(Composition(), L"beiw");
  ImeReset();
  Type("eng9");
  EXPECT_EQ(Composition(), L"engW");
  ImeReset();
  Type("2");
  std::wstring c = Composition();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c == L"a" || c == L"b" || c == L"c") << c.size();
}

TEST_F(ImeFacade, FuzzyLetterCompositionCannotAnalyseLaterDigitsAndShowsTheirLabels) {
  ImeSetMode(IME_MODE_PINYIN);
  ImeSetFuzzy(1);
  Type("b29");
  // The first key is a letter, so the letter map is in force, and under it the digits 2 and 9
  // match nothing.
  EXPECT_EQ(ImeGetCandidateCount(), 0);
  EXPECT_EQ(Composition(), L"bAW");
}

TEST_F(ImeFacade, StrokeKeysShowAsStrokesAndFindTheCharacter) {
  ImeSetMode(IME_MODE_STROKE);
  Type("21135");
  // Key 1 shows as the horizontal stroke, 2 as the vertical, 3 as the left-falling and 5 as the
  // turning one.
  EXPECT_EQ(Composition(), L"\u4E28\u4E00\u4E00\u4E3F\u4E5B");
  std::vector<std::wstring> all = Collect();
  EXPECT_NE(std::find(all.begin(), all.end(), L"\u5317"), all.end());
  ImeReset();
  Type("60");
  // Key 6 has a sign of its own, while 0 shows as a question mark.
  EXPECT_EQ(Composition(), L"\u6C35?");
}

TEST_F(ImeFacade, EnglishKeysMatchingNothingOfferTheTypedKeys) {
  ImeSetMode(IME_MODE_ENGLISH);
  Type("qzxq");
  ASSERT_EQ(ImeGetCandidateCount(), 1);
  std::wstring t;
  EXPECT_EQ(ImeGetCandidate(0, &t), 0);
  EXPECT_EQ(t, L"qzxq");
  EXPECT_EQ(Composition(), L"qzxq");
  // One past the end gives -1 and also empties the string, which still held "qzxq" from the call
  // above.
  EXPECT_EQ(ImeGetCandidate(1, &t), -1);
  EXPECT_TRUE(t.empty());
}

TEST_F(ImeFacade, EnglishCompositionShowsTheFirstWordCutToTheKeys) {
  ImeSetMode(IME_MODE_ENGLISH);
  Type("468");  // digit keys: g h i / m n o / t u v
  std::wstring first;
  ASSERT_EQ(ImeGetCandidate(0, &first), 0);
  ASSERT_GE(first.size(), 3u);
  // Three keys show three letters, however long the first candidate is.
  EXPECT_EQ(Composition(), first.substr(0, 3));
}

TEST_F(ImeFacade, FuzzyMapFollowsTheFirstKeyOfEachComposition) {
  ImeFacadeStatus s = ImeGetFacadeStatus();
  ImeSetMode(IME_MODE_ENGLISH);
  ImeSetFuzzy(1);
  struct Row {
    const char* legend;
    int mode;
    const char* keys;
    bool installed;
  } rows[] = {
      {"English letter first", IME_MODE_ENGLISH, "ab", true},
      {"English digit first restores the digit maps", IME_MODE_ENGLISH, "2a", false},
      {"pinyin letter first", IME_MODE_PINYIN, "b", true},
      {"stroke keys never take it", IME_MODE_STROKE, "1", false},
  };
  for (const Row& r : rows) {
    // Starts a new composition, so the first key of this row decides the map. In "2a" the later
    // letter does not bring the letter map back.
    ImeSetMode(r.mode);
    Type(r.keys);
    EXPECT_EQ(Installed(s.english), r.installed) << r.legend;
    // Both engines take the same map, whichever of them the mode uses.
    EXPECT_EQ(Installed(s.chinese), r.installed) << r.legend;
  }
  // Switching fuzzy matching off removes the map at once.
  ImeSetMode(IME_MODE_ENGLISH);
  Type("a");
  ASSERT_TRUE(Installed(s.english));
  ImeSetFuzzy(0);
  EXPECT_FALSE(Installed(s.english));
  EXPECT_FALSE(Installed(s.chinese));
  ImeKeyMap digits;
  ASSERT_EQ(ImeEngineGetFuzzyKeys(s.english, &digits), IME_OK);
  EXPECT_EQ(digits.records[0].key, '2');
}

TEST_F(ImeFacade, ModeChangeDiscardsTheComposition) {
  ImeSetMode(IME_MODE_PINYIN);
  Type("zhong");
  ASSERT_GT(ImeGetCandidateCount(), 0);
  ImeSetMode(IME_MODE_ENGLISH);
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(ImeGetCandidateCount(), 0);
  EXPECT_EQ(ImeBackspace(), -1);
  ImeSetMode(IME_MODE_PINYIN);
  // Going back to pinyin does not bring the old keys back.
  EXPECT_EQ(ImeGetCandidateCount(), 0);
}

TEST_F(ImeFacade, PagingStopsAtAnEmptyPageOrAfter60Candidates) {
  ImeSetMode(IME_MODE_PINYIN);
  Type("cuan");  // the eight characters read "cuan": ends at an empty page
  std::vector<std::wstring> few = Collect();
  EXPECT_EQ(few.size(), 8u);
  EXPECT_FALSE(ImeHasMoreCandidates(int(few.size())));
  ImeReset();
  Type("y");
  std::vector<std::wstring> many = Collect();
  EXPECT_EQ(many.size(), 60u);
  // No candidate twice across pages.
  std::sort(many.begin(), many.end());
  // adjacent_find compares neighbours only, hence the sort before it.
  EXPECT_EQ(std::adjacent_find(many.begin(), many.end()), many.end());
}

TEST_F(ImeFacade, DirectCharactersFormTheirOwnSegments) {
  ImeSetMode(IME_MODE_PINYIN);
  // 256 itself is a direct key, like every code above it.
  ASSERT_EQ(ImeAddKey(0x5317), 0);
  ASSERT_EQ(ImeAddKey(256), 0);
  EXPECT_EQ(Composition(), L"\u5317\u0100");
  // Direct characters are not looked up; together they are the one candidate.
  ASSERT_EQ(ImeGetCandidateCount(), 1);
  std::wstring t;
  ImeGetCandidate(0, &t);
  EXPECT_EQ(t, L"\u5317\u0100");
  EXPECT_FALSE(ImeHasMoreCandidates(1));
  // A keyboard key after them opens a queried segment.
  Type("bei");
  EXPECT_EQ(Composition(), L"\u5317\u0100bei");
  EXPECT_GT(ImeGetCandidateCount(), 1);
  // Backspaces take the keys, then the direct characters, then nothing is left.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ImeBackspace(), 0) << i;
  EXPECT_EQ(Composition(), L"");
  // The five backspaces above took b, e and i and then the two direct characters, so this one
  // finds nothing.
  EXPECT_EQ(ImeBackspace(), -1);
}

TEST_F(ImeFacade, AnEleventhSegmentIsRefused) {
  ImeSetMode(IME_MODE_ENGLISH);
  // A direct character and a letter cannot share a segment, so alternating them opens a new one at
  // each step and reaches ten.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(ImeAddKey(i % 2 ? 'a' : 0x4E00), 0) << i;
  EXPECT_EQ(ImeAddKey(0x4E00), 1);
  EXPECT_EQ(ImeAddKey('b'), 0);  // the tenth segment grows
}

TEST_F(ImeFacade, EnglishBackspaceEmptiesTheComposition) {
  ImeSetMode(IME_MODE_ENGLISH);
  Type("ab");
  EXPECT_EQ(ImeBackspace(), 0);
  EXPECT_EQ(Composition(), L"a");
  EXPECT_EQ(ImeBackspace(), 0);
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(ImeGetCandidateCount(), 0);
  EXPECT_EQ(ImeBackspace(), -1);
}

// A seeded random walk over every operation: keys of all kinds (letters,
// digit keys, apostrophes, direct characters), backspaces, paging, fuzzy
// and mode changes.  Under the sanitizers this finds reads and writes past
// the segment and page buffers; the page stays within its bounds.
TEST_F(ImeFacade, RandomOperationsKeepThePageWithinBounds) {
  // A fixed seed gives the same walk on each run, so a failure can be repeated.
  std::mt19937 rng(37);
  const int modes[] = {IME_MODE_NONE, IME_MODE_PINYIN, IME_MODE_STROKE, IME_MODE_ENGLISH};
  const char keys[] = "abcdefghijklmnopqrstuvwxyzAZ0123456789'?";
  ImeSetMode(IME_MODE_PINYIN);
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = rng() % 100;
    if (op < 60) {
      // The -1 leaves out the string's closing zero byte.
      ImeAddKey(uint8_t(keys[rng() % (sizeof keys - 1)]));
    } else if (op < 68) {
      // Gives codes from 256 to 65279, all in the direct range.
      ImeAddKey(uint16_t(256 + rng() % 0xFE00));
    } else if (op < 80) {
      ImeBackspace();
    } else if (op < 88) {
      // May lie past the last candidate, which has to give an empty or shorter page.
      ImeSetCandidateStart(int(rng() % 80));
    } else if (op < 92) {
      ImeSetFuzzy(int(rng() % 2));
    } else if (op < 95) {
      ImeSetMode(modes[rng() % 4]);
    } else {
      ImeReset();
    }
    const int n = ImeGetCandidateCount();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 10);
    std::wstring t;
    for (int i = 0; i < n; ++i) {
      ImeGetCandidate(i, &t);
      ASSERT_LE(t.size(), 32u);
    }
    ImeGetComposition(&t);
    // Room for ten segments of 65 characters, 650 in all.
    ASSERT_LE(t.size(), 10u * 65u);
  }
}

}  // namespace

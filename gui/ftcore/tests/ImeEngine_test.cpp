// Creation and query checks of both variants, the null-handle answers of
// every operation, the Chinese user container, and damaged containers and
// user buffers (which must be refused or answered, never read outside).
#include "ImeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ftcore/tests/FtdTestContainer.h"

using namespace ftdtest;

namespace {

// The alignment puts bytes at a multiple of four, so bytes + 1 is certain to be unaligned. The
// size is that of the largest user buffer these tests hand over, 64 KB.
struct alignas(4) Buffer {
  uint8_t bytes[65536];
};

// Value initialization zeroes the fields not set here, reserved among them, which the Chinese
// variant checks. The result holds a pointer taken from the container, so the container has to
// outlive each use of the parameters. The defaults mean creation without a user dictionary.
ImeCreateParams Params(uint32_t kind, const Container& c, void* user = nullptr, uint32_t userSize = 0) {
  ImeCreateParams p{};
  p.kind = kind;
  p.dictionary = c.data();
  p.dictionarySize = c.size;
  p.userBuffer = user;
  p.userBufferSize = userSize;
  return p;
}

TEST(ImeEngine, EveryOperationOnANullHandle) {
  // The structures stay zeroed. Mode 0 in the Chinese request is a bad argument on a live instance
  // (see ChineseInstance), so getting the null-handle code for it also shows that the handle is
  // checked before the request.
  ImeKeyMap map{};
  uint32_t options = 0;
  ImeEnglishRequest er{};
  ImeEnglishResult eres{};
  ImeChineseRequest cr{};
  ImeChineseResult cres{};
  const uint16_t word[] = {'a', 'b', 0};
  // The std::function wrapper lets lambdas with different captures share one table. Those that
  // capture do so by reference, so the table must be run while the locals above are alive.
  const std::pair<const char*, std::function<int()>> ops[] = {
      {"destroy", [] { return ImeEngineDestroy(nullptr); }},
      {"get options", [&] { return ImeEngineGetOptions(nullptr, &options); }},
      {"set options", [] { return ImeEngineSetOptions(nullptr, 1); }},
      {"set key map", [&] { return ImeEngineSetFuzzyKeys(nullptr, &map); }},
      {"clear key map", [] { return ImeEngineClearFuzzyKeys(nullptr); }},
      {"get key map", [&] { return ImeEngineGetFuzzyKeys(nullptr, &map); }},
      {"add user word", [&] { return ImeEngineAddUserWord(nullptr, word); }},
      {"delete user word", [&] { return ImeEngineDeleteUserWord(nullptr, word); }},
      {"clear user dictionary", [] { return ImeEngineClearUserDictionary(nullptr); }},
      {"set user dictionary", [] { return ImeEngineSetUserDictionary(nullptr, nullptr, 0); }},
      {"English query", [&] { return ImeEngineQueryEnglish(nullptr, &er, &eres); }},
      {"Chinese query", [&] { return ImeEngineQueryChinese(nullptr, &cr, &cres); }},
  };
  for (auto& op : ops) EXPECT_EQ(op.second(), IME_ERR_NULL_HANDLE) << op.first;
}

TEST(ImeEngine, CreationChecks) {
  Container english = English({{"go", 5}, {"he", 9}});
  Container chinese = Assemble(Header{135}, ChineseTables());
  Buffer user{};
  ImeHandle h = nullptr;
  EXPECT_EQ(ImeEngineCreate(&h, nullptr), IME_ERR_BAD_ARGUMENT);
  ImeCreateParams ok = Params(25, english);
  EXPECT_EQ(ImeEngineCreate(nullptr, &ok), IME_ERR_BAD_ARGUMENT);
  // Each refused row has one thing wrong. 8,188 is a multiple of four, so its size is at fault and
  // not its alignment; the unaligned row passes 9,000 bytes, enough in size, so its address is at
  // fault.
  struct Row {
    const char* legend;
    ImeCreateParams params;
    int expected;
  } rows[] = {
      {"English", Params(25, english), IME_OK},
      {"English with a user buffer", Params(25, english, user.bytes, 16384), IME_OK},
      {"kind 25 over a Chinese dictionary", Params(25, chinese), IME_ERR_BAD_DICTIONARY},
      {"kind 135 over an English dictionary", Params(135, english), IME_ERR_BAD_DICTIONARY},
      {"kind 137 over a kind-135 dictionary", Params(137, chinese), IME_ERR_BAD_DICTIONARY},
      {"Chinese", Params(135, chinese), IME_OK},
      {"Chinese with a 64 KB user buffer", Params(135, chinese, user.bytes, 65536), IME_OK},
      {"Chinese user buffer of 8,188 bytes", Params(135, chinese, user.bytes, 8188), IME_ERR_USER_BUFFER},
      {"Chinese unaligned user buffer", Params(135, chinese, user.bytes + 1, 9000), IME_ERR_USER_BUFFER},
      {"null dictionary", Params(25, english), IME_ERR_BAD_DICTIONARY},
      {"dictionary size 96", Params(25, english), IME_ERR_BAD_DICTIONARY},
  };
  // These two rows are patched by position, since Params cannot express them. A row inserted above
  // them shifts the indexes, and the legends would then no longer fit what is tested.
  rows[9].params.dictionary = nullptr;
  // 96 is 68 header bytes plus one directory entry of 28, which leaves no byte for a table.
  rows[10].params.dictionarySize = 96;
  for (auto& r : rows) {
    // The rows share one buffer. Without the reset, a Chinese row could find the container that an
    // English row laid out there.
    std::memset(&user, 0, sizeof user);
    // A refused creation is expected to leave the handle null, which can be seen only if the
    // handle of the previous row is cleared first.
    h = nullptr;
    EXPECT_EQ(ImeEngineCreate(&h, &r.params), r.expected) << r.legend;
    EXPECT_EQ(h != nullptr, r.expected == IME_OK) << r.legend;
    if (h) ImeEngineDestroy(h);
  }
  // A non-zero reserved word: refused by the Chinese variant only.
  ImeCreateParams reserved = Params(135, chinese);
  reserved.reserved = 1;
  EXPECT_EQ(ImeEngineCreate(&h, &reserved), IME_ERR_NOT_OFFERED);
  reserved = Params(25, english);
  reserved.reserved = 1;
  // Creation must stop the test if it fails, because the handle is destroyed on the next line.
  ASSERT_EQ(ImeEngineCreate(&h, &reserved), IME_OK);
  ImeEngineDestroy(h);
}

TEST(ImeEngine, EnglishRequestChecks) {
  Container english = English({{"go", 5}, {"he", 9}});
  ImeCreateParams p = Params(25, english);
  ImeHandle h = nullptr;
  ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  // Each edit makes one change to a request that is otherwise valid, so the code returned belongs
  // to that change. Together the rows fix the limits: modes 5 to 8 are in range, start ends at
  // 199, and 31 keys are the longest string that still has its terminator.
  struct Row {
    const char* legend;
    std::function<void(ImeEnglishRequest&)> edit;
    int expected;
  } rows[] = {
      {"as given", [](ImeEnglishRequest&) {}, IME_OK},
      {"mode 4", [](ImeEnglishRequest& r) { r.mode = 4; }, IME_ERR_BAD_ARGUMENT},
      {"mode 9", [](ImeEnglishRequest& r) { r.mode = 9; }, IME_ERR_BAD_ARGUMENT},
      {"mode 5", [](ImeEnglishRequest& r) { r.mode = 5; }, IME_OK},
      {"count 11", [](ImeEnglishRequest& r) { r.count = 11; }, IME_ERR_BAD_ARGUMENT},
      {"start 199", [](ImeEnglishRequest& r) { r.start = 199; }, IME_OK},
      {"start 200", [](ImeEnglishRequest& r) { r.start = 200; }, IME_ERR_BAD_ARGUMENT},
      {"no keys", [](ImeEnglishRequest& r) { r.keys[0] = 0; }, IME_ERR_BAD_KEYS},
      {"31 keys", [](ImeEnglishRequest& r) { for (int i = 0; i < 31; ++i) r.keys[i] = 'g'; }, IME_OK},
      {"32 keys, no terminator", [](ImeEnglishRequest& r) { for (auto& k : r.keys) k = 'g'; }, IME_ERR_BAD_KEYS},
      {"unmapped digit", [](ImeEnglishRequest& r) { r.keys[1] = '1'; }, IME_ERR_BAD_KEYS},
      {"a character of no alphabet", [](ImeEnglishRequest& r) { r.keys[0] = 0x4E00; }, IME_ERR_BAD_KEYS},
  };
  for (auto& r : rows) {
    ImeEnglishRequest q{};
    // Mode 6 with the digit keys 4 (g, h, i) and 3 (d, e, f), which match "he". The "no keys" row
    // clears only the first unit and leaves the 3 behind it, so the key string has to end at the
    // first zero.
    q.mode = 6;
    q.keys[0] = '4';
    q.keys[1] = '3';
    q.count = 10;
    r.edit(q);
    ImeEnglishResult res;
    // The filler makes an untouched count read 0xABABABAB. With a zeroed result, a refused query
    // that wrote a count of 0 would go unnoticed.
    std::memset(&res, 0xAB, sizeof res);
    int rc = ImeEngineQueryEnglish(h, &q, &res);
    EXPECT_EQ(rc, r.expected) << r.legend;
    if (rc != IME_OK) {
      EXPECT_EQ(res.count, 0xABABABABu) << r.legend << ": a refused query leaves the result";
    }
  }
  ImeEnglishRequest q{};
  ImeEnglishResult res{};
  EXPECT_EQ(ImeEngineQueryEnglish(h, nullptr, &res), IME_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ImeEngineQueryEnglish(h, &q, nullptr), IME_ERR_BAD_ARGUMENT);
  ImeChineseRequest cq{};
  ImeChineseResult cres{};
  EXPECT_EQ(ImeEngineQueryChinese(h, &cq, &cres), IME_ERR_NOT_OFFERED) << "an English instance";
  ImeEngineDestroy(h);
}

TEST(ImeEngine, ChineseInstance) {
  Container chinese = Assemble(Header{135}, ChineseTables());
  Buffer user{};
  // 8,192 bytes are accepted here, while CreationChecks has 8,188 refused.
  ImeCreateParams p = Params(135, chinese, user.bytes, 8192);
  ImeHandle h = nullptr;
  ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  uint32_t options = 0;
  ASSERT_EQ(ImeEngineGetOptions(h, &options), IME_OK);
  EXPECT_EQ(options, 0x6A00u) << "phrases present, no categories, no sentence weights";

  // The fresh user container: one table 0x1010 at 96 filling the buffer.
  EXPECT_EQ(std::memcmp(user.bytes, "FTD", 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(user.bytes + 36)), "udb init by engine.");
  // A directory entry is seven 32-bit words, 28 bytes, and the first one starts at 68. Word 0 is
  // the table's number, word 2 its offset and word 3 its size in bytes.
  uint32_t v[7];
  std::memcpy(v, user.bytes + 68, sizeof v);
  EXPECT_EQ(v[0], 0x1010u);
  // 68 + 28 = 96: the table starts right behind the single directory entry, and its size, 8,192 -
  // 96 = 8,096, takes it to the end of the buffer.
  EXPECT_EQ(v[2], 96u);
  EXPECT_EQ(v[3], 8192u - 96u);
  EXPECT_EQ(user.bytes[16], 2);
  EXPECT_EQ(user.bytes[20], 4);
  // Words of dictionary characters are added; clearing empties the table.
  const uint16_t word[] = {0x4e00, 0x4e01, 0};
  EXPECT_EQ(ImeEngineAddUserWord(h, word), IME_OK);
  EXPECT_EQ(ImeEngineClearUserDictionary(h), IME_OK);

  // Key maps: the dictionary's own map, replaced and restored.
  ImeKeyMap map{};
  ASSERT_EQ(ImeEngineGetFuzzyKeys(h, &map), IME_OK);
  ASSERT_EQ(map.count, 3u);
  EXPECT_EQ(map.first, 1u);
  EXPECT_EQ(map.second, 1u);
  ImeKeyMap neighbours{};
  neighbours.first = 1;
  neighbours.second = 1;
  neighbours.count = 1;
  neighbours.records[0] = ImeKeyMapRecord{'a', {'a', 's'}};
  // Installing a map replaces the old one as a whole. The dictionary's three records are not
  // merged with the new one, so the count read back is 1.
  ASSERT_EQ(ImeEngineSetFuzzyKeys(h, &neighbours), IME_OK);
  ASSERT_EQ(ImeEngineGetFuzzyKeys(h, &map), IME_OK);
  EXPECT_EQ(map.count, 1u);
  neighbours.records[0].letters[1] = '\'';  // not in the spelling alphabet
  // The refusal still costs the instance its map: neither the map installed before nor the
  // dictionary's own is in force afterwards, as the next call shows. Clearing is what brings the
  // dictionary's map back.
  EXPECT_EQ(ImeEngineSetFuzzyKeys(h, &neighbours), IME_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ImeEngineGetFuzzyKeys(h, &map), IME_ERR_NO_KEY_MAP);
  ASSERT_EQ(ImeEngineClearFuzzyKeys(h), IME_OK);
  ASSERT_EQ(ImeEngineGetFuzzyKeys(h, &map), IME_OK);
  EXPECT_EQ(map.count, 3u);
  EXPECT_EQ(map.records[2].key, '9');

  // The rows start from the keys "yi" in mode 1 with nothing chosen. Faults in the request's
  // numbers or segments are bad arguments, while keys that cannot be analysed in the given mode
  // are bad keys.
  struct Row {
    const char* legend;
    std::function<void(ImeChineseRequest&)> edit;
    int expected;
  } rows[] = {
      {"spelling query", [](ImeChineseRequest&) {}, IME_OK},
      {"stroke query with letter keys", [](ImeChineseRequest& r) { r.mode = 2; }, IME_ERR_BAD_KEYS},
      {"mode 3 unsupported by the dictionary", [](ImeChineseRequest& r) { r.mode = 3; }, IME_ERR_BAD_ARGUMENT},
      {"mode 4", [](ImeChineseRequest& r) { r.mode = 4; }, IME_ERR_BAD_ARGUMENT},
      {"mode 0", [](ImeChineseRequest& r) { r.mode = 0; }, IME_ERR_BAD_ARGUMENT},
      {"no keys, nothing chosen", [](ImeChineseRequest& r) { r.keys[0] = 0; }, IME_ERR_BAD_ARGUMENT},
      {"32 keys", [](ImeChineseRequest& r) { for (auto& k : r.keys) k = 'y'; }, IME_ERR_BAD_KEYS},
      {"start 400", [](ImeChineseRequest& r) { r.start = 400; }, IME_ERR_BAD_ARGUMENT},
      {"count 11", [](ImeChineseRequest& r) { r.count = 11; }, IME_ERR_BAD_ARGUMENT},
      {"11 chosen", [](ImeChineseRequest& r) { r.chosenCount = 11; }, IME_ERR_BAD_ARGUMENT},
      {"a chosen segment without text", [](ImeChineseRequest& r) { r.chosenCount = 1; }, IME_ERR_BAD_ARGUMENT},
      {"chosen spellings cover every key",
       [](ImeChineseRequest& r) {
         // The chosen segment has its text, so it passes the check that the row above fails. Its
         // spelling "yi" uses up both keys, and no key is left to look up.
         r.chosenCount = 1;
         r.chosen[0].text[0] = 0x4e00;
         r.chosen[0].spelling[0] = 'y';
         r.chosen[0].spelling[1] = 'i';
       },
       IME_ERR_BAD_KEYS},
  };
  for (auto& r : rows) {
    ImeChineseRequest q{};
    q.mode = 1;
    q.keys[0] = 'y';
    q.keys[1] = 'i';
    q.count = 10;
    r.edit(q);
    ImeChineseResult res{};
    EXPECT_EQ(ImeEngineQueryChinese(h, &q, &res), r.expected) << r.legend;
  }
  ImeEnglishRequest eq{};
  ImeEnglishResult eres{};
  EXPECT_EQ(ImeEngineQueryEnglish(h, &eq, &eres), IME_ERR_NOT_OFFERED) << "a Chinese instance";
  ImeEngineDestroy(h);

  // With sentence weights the fresh user container has two tables.
  std::vector<Table> tables = ChineseTables();
  // 4,096 records of four bytes each, 16,384 bytes, all zero. With the one-record table 0x100f
  // below, this gives the dictionary its sentence weights.
  tables.push_back({0x100e, 0, std::vector<uint8_t>(4096 * 4, 0), 4096});
  tables.push_back({0x100f, 0, {0, 0, 0, 0}, 1});
  Container weighted = Assemble(Header{135}, tables);
  // The buffer still holds the one-table container from above. Zeroing it makes sure that what is
  // read below was laid out by this creation.
  std::memset(&user, 0, sizeof user);
  p = Params(135, weighted, user.bytes, 8192);
  ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  ASSERT_EQ(ImeEngineGetOptions(h, &options), IME_OK);
  // Compared with 0x6A00 above, the two added tables switch on the bits 0x1000 and 0x0400.
  EXPECT_EQ(options, 0x7E00u);
  uint32_t second[7];
  std::memcpy(v, user.bytes + 68, sizeof v);
  std::memcpy(second, user.bytes + 96, sizeof second);
  // Two directory entries now precede the tables: 68 + 2 * 28 = 124.
  EXPECT_EQ(v[2], 124u);
  // The rest is halved and rounded down to a multiple of four: (8,192 - 124) / 2 = 4,034, which
  // becomes 4,032. The second table starts at 124 + 4,032 = 4,156 and takes the remaining 4,036
  // bytes, so the rounding loses no space.
  EXPECT_EQ(v[3], ((8192u - 124u) / 2) & ~3u);
  EXPECT_EQ(second[0], 0x1011u);
  EXPECT_EQ(second[2], 124u + v[3]);
  EXPECT_EQ(second[2] + second[3], 8192u);
  // In whole numbers: 4,036 / 7 = 576, times 3 is 1,728, divided by 4 is 432.
  EXPECT_EQ(second[5], (second[3] / 7 * 3) / 4);
  ImeEngineDestroy(h);
}

/* Opens the instance, then runs a few queries and user-word calls: none may
 * crash or read outside the container or the buffer. */
void Exercise(const void* dict, uint32_t size, void* user, uint32_t userSize) {
  ImeCreateParams p{};
  p.kind = IME_KIND_ENGLISH;
  p.dictionary = dict;
  p.dictionarySize = size;
  p.userBuffer = user;
  p.userBufferSize = userSize;
  ImeHandle h = nullptr;
  // A refusal is a proper answer to damaged input, so it is no failure here. Callers that need to
  // know how often the input opened must count that themselves.
  if (ImeEngineCreate(&h, &p) != IME_OK) return;
  // Digit keys, plain letters, a single key, a letter with a mark, and a longer run of one digit,
  // so that lookups take different ways through the tables.
  static const char* keys[] = {"43", "the", "2", "a'", "99999"};
  for (const char* k : keys) {
    ImeEnglishRequest q{};
    q.mode = 6;
    for (int i = 0; k[i]; ++i) q.keys[i] = uint16_t(k[i]);
    q.count = 10;
    ImeEnglishResult r{};
    int rc = ImeEngineQueryEnglish(h, &q, &r);
    // Damage to the alphabet or the key map can make these keys unknown, so bad keys are accepted.
    // Any other code fails the test.
    EXPECT_TRUE(rc == IME_OK || rc == IME_ERR_BAD_KEYS);
    if (rc == IME_OK) {
      EXPECT_LE(r.count, 10u);
    }
  }
  const uint16_t word[] = {'t', 'h', 'e', 'e', 0};
  // A null buffer means there is no user dictionary, and the word calls would be refused. With
  // one, adding has to succeed even if the buffer was damaged, and the delete has to find the word
  // just added.
  if (user) {
    EXPECT_EQ(ImeEngineAddUserWord(h, word), IME_OK);
    EXPECT_EQ(ImeEngineDeleteUserWord(h, word), IME_OK);
  }
  ImeEngineDestroy(h);
}

TEST(ImeEngine, DamagedContainersAreRefusedOrAnswered) {
  uint32_t size = 0;
  const uint8_t* builtIn = static_cast<const uint8_t*>(ImeBuiltinEnglishDictionary(&size));
  // The copy is held in 32-bit words to give it four-byte alignment; the extra word covers a size
  // that is not a multiple of four.
  std::vector<uint32_t> store(size / 4 + 1);
  uint8_t* copy = reinterpret_cast<uint8_t*>(store.data());
  std::memcpy(copy, builtIn, size);
  // Where damage matters most: header, directory, alphabets, key map, pair index.
  uint32_t pairIndex = 0;
  // Looks for the directory entry of table 0x2004, comparing the two low bytes of its number in
  // little-endian order. Entries are 28 bytes apart from 68 on, and the offset is the third word,
  // at 68 + 8 = 76.
  for (uint32_t i = 0; i < 5; ++i)
    if (builtIn[68 + 28 * i] == 0x04 && builtIn[69 + 28 * i] == 0x20) std::memcpy(&pairIndex, builtIn + 76 + 28 * i, 4);
  ASSERT_NE(pairIndex, 0u);
  // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
  std::mt19937 rng(35);
  int opened = 0;
  for (int round = 0; round < 6000; ++round) {
    uint32_t at[4];
    int n = 1 + rng() % 4;
    for (int i = 0; i < n; ++i) {
      uint32_t r = rng();
      // Rounds take turns between the first 600 bytes, the pair index and the whole container. The
      // index range covers 31 * 31 pairs of four bytes and one word more, 3,848 bytes.
      at[i] = round % 3 == 0 ? r % 600 : round % 3 == 1 ? pairIndex + r % (31 * 31 * 4 + 4) : r % size;
      copy[at[i]] = uint8_t(rng());
    }
    uint32_t length = size;
    if (round % 10 == 9) {  // truncated, with the header's size made to agree
      // The length runs from 97, one byte past a single directory entry, to size - 1. It is
      // written after the random damage, so the size field agrees with the length passed in and
      // the size comparison alone does not refuse the container.
      length = 97 + rng() % (size - 97);
      std::memcpy(copy + 4, &length, 4);
    }
    ImeCreateParams p{};
    p.kind = 25;
    p.dictionary = copy;
    p.dictionarySize = length;
    ImeHandle h = nullptr;
    if (ImeEngineCreate(&h, &p) == IME_OK) {
      // Counted here because Exercise, which opens the container again, does not report whether it
      // could.
      ++opened;
      ImeEngineDestroy(h);
      Exercise(copy, length, nullptr, 0);
    }
    // Restores the damaged bytes and the size field, so damage does not build up from round to
    // round.
    std::memcpy(copy, builtIn, size);
  }
  // Guards the test itself: if nearly all containers were refused, the queries on damaged tables
  // would hardly run.
  EXPECT_GT(opened, 100) << "damage to words' frequencies alone still opens";
}

TEST(ImeEngine, DamagedUserBuffersAreLaidOutAfreshOrUsed) {
  uint32_t size = 0;
  const void* dict = ImeBuiltinEnglishDictionary(&size);
  Buffer good{}, copy{};
  // 4,096 is the smallest size the English variant accepts; one byte less is refused in the
  // UserBuffers test.
  const uint32_t userSize = 4096;
  {
    ImeCreateParams p{};
    p.kind = 25;
    p.dictionary = dict;
    p.dictionarySize = size;
    p.userBuffer = good.bytes;
    p.userBufferSize = userSize;
    ImeHandle h = nullptr;
    ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
    const char* words[] = {"thee", "zzq", "another", "aardvarks", "tho"};
    for (const char* w : words) {
      std::vector<uint16_t> u(w, w + std::strlen(w));
      u.push_back(0);
      ASSERT_EQ(ImeEngineAddUserWord(h, u.data()), IME_OK);
    }
    // The user words live in the caller's buffer and stay there after the instance is gone, which
    // makes good a template for the rounds below.
    ImeEngineDestroy(h);
  }
  std::mt19937 rng(3535);
  for (int round = 0; round < 4000; ++round) {
    std::memcpy(copy.bytes, good.bytes, userSize);
    int n = 1 + rng() % 4;
    // Odd rounds hit the first 260 bytes, where the header and the two directory entries (68 to
    // 124) lie; even rounds hit any byte. The dictionary stays intact, so only the buffer can
    // cause trouble.
    for (int i = 0; i < n; ++i) copy.bytes[rng() % (round % 2 ? 260 : userSize)] = uint8_t(rng());
    Exercise(dict, size, copy.bytes, userSize);
  }
}

}  // namespace

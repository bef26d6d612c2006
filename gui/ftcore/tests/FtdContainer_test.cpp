// Container checks: header, directory entries, cross-checks and the indexes
// tables hold, on tiny containers written here and on the built-in one.
#include "ftcore/FtdContainer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "ImeEngine.h"
#include "ftcore/tests/FtdTestContainer.h"

using namespace ftdtest;

namespace {

// Stream cost is 16 bits per word plus 5 for each letter after the second: "good" takes 26 bits,
// "hello" 31, and the seven words together 142.
const std::vector<std::pair<std::string, uint32_t>> kWords = {
    {"a", 900}, {"go", 800}, {"good", 700}, {"he", 600}, {"hello", 500}, {"if", 400}, {"ice", 300}};

// The default format matches any format. A missing table is recorded as a test failure, yet 0 is
// returned, so the caller goes on with the first table.
size_t Find(const std::vector<Table>& t, uint32_t type, uint32_t format = ~0u) {
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].type == type && (format == ~0u || t[i].format == format)) return i;
  ADD_FAILURE() << "no table " << type;
  return 0;
}

// Returns only the creation result. An engine that did open is destroyed at once, while the
// container it was given is still alive.
int Create(const Container& c, uint32_t kind) {
  ImeCreateParams p{};
  p.kind = kind;
  p.dictionary = c.data();
  p.dictionarySize = c.size;
  ImeHandle h = nullptr;
  int r = ImeEngineCreate(&h, &p);
  if (r == IME_OK) ImeEngineDestroy(h);
  return r;
}

// An edit changes the table list before Assemble computes offsets and sizes, so the directory
// stays consistent with the data. A patch changes finished bytes, which is how an offset, size or
// total can be made to disagree with the rest. Either may be null.
struct Case {
  const char* legend;
  uint32_t kind;
  std::function<void(Header&, std::vector<Table>&)> edit;  // before assembly
  std::function<void(Container&)> patch;                    // after assembly
  int expected;
};

// Runs each damaged dictionary through engine creation, next to accepted boundary cases, so a
// check that is too strict fails here as well as one that is too lax.
TEST(FtdContainer, ChecksOfHeaderEntriesAndTables) {
  // The Chinese cases overwrite single bytes of the values in ChineseTables, so changing those
  // values can change what a case tests. For example, byte 4 of 0x1006 is the third entry's
  // syllable number; setting it to 2 exceeds the two syllables, numbered 0 and 1. Byte 0 of 0x1005
  // becomes 4 where only entries 1 to 3 exist.
  const Case cases[] = {
      {"English as built", 25, nullptr, nullptr, IME_OK},
      {"Chinese as built", 135, nullptr, nullptr, IME_OK},
      {"version 2.6.18", 25, [](Header& h, auto&) { h.build = 18; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"Chinese version 0.0.0", 135, [](Header& h, auto&) { h.major = h.minor = h.build = 0; }, nullptr, IME_OK},
      {"Chinese version 2.6.18", 135, [](Header& h, auto&) { h.build = 18; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"English version 2.4.9", 25, [](Header& h, auto&) { h.minor = 4, h.build = 9; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"English version 2.5.0", 25, [](Header& h, auto&) { h.minor = 5, h.build = 0; }, nullptr, IME_OK},
      {"wrong kind", 25, [](Header& h, auto&) { h.kind = 26; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"user container type", 25, [](Header& h, auto&) { h.type = 2; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"one byte short", 25, nullptr, [](Container& c) { c.size -= 1; }, IME_ERR_BAD_DICTIONARY},
      {"bad magic", 25, nullptr, [](Container& c) { c.bytes()[2] = 'E'; }, IME_ERR_BAD_DICTIONARY},
      {"no tables", 25, nullptr, [](Container& c) { c.put32(32, 0); }, IME_ERR_BAD_DICTIONARY},
      {"directory past the end", 25, nullptr, [](Container& c) { c.put32(32, 0x0FFFFFFF); },
       IME_ERR_BAD_DICTIONARY},
      {"last table ends exactly at the end", 25, nullptr,
       [](Container& c) {
         // Entry 4 is the pair index, the last English table. Its field at 8 is the offset and the
         // next word is the size, so this size makes the table end on the container's last byte.
         uint32_t at = Container::entry(4, 8);
         c.put32(at + 4, c.size - c.get32(at));
       },
       IME_OK},
      {"last table one word past the end", 25, nullptr,
       [](Container& c) {
         // Adding a whole word keeps the size a multiple of 4, so only the end of the table is out
         // of range.
         uint32_t at = Container::entry(4, 8);
         c.put32(at + 4, c.size - c.get32(at) + 4);
       },
       IME_ERR_BAD_DICTIONARY},
      {"offset + size wraps past 2^32", 25, nullptr,
       [](Container& c) { c.put32(Container::entry(4, 12), 0x100000000ull - c.get32(Container::entry(4, 8))); },
       IME_ERR_BAD_DICTIONARY},
      {"offset not a multiple of 4", 25, nullptr,
       [](Container& c) { c.put32(Container::entry(0, 8), c.get32(Container::entry(0, 8)) + 2); },
       IME_ERR_BAD_DICTIONARY},
      {"table inside the directory", 25, nullptr, [](Container& c) { c.put32(Container::entry(0, 8), 68); },
       IME_ERR_BAD_DICTIONARY},
      {"English unknown table", 25, [](Header&, auto& t) { t.push_back({0x3000, 0, {1, 2, 3, 4}, 1}); }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"Chinese unknown table ignored", 135, [](Header&, auto& t) { t.push_back({0x3000, 0, {1, 2, 3, 4}, 1}); },
       nullptr, IME_OK},
      {"English type-1 table of format 0", 25, [](Header&, auto& t) { t[0].format = 0; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"English format 1 invalid for the kind", 25, [](Header&, auto& t) { t[0].format = 1; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"English without word stream", 25, [](Header&, auto& t) { t.erase(t.begin() + Find(t, 0x2002)); }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"alphabets of different lengths", 25,
       [](Header&, auto& t) { t[1] = {0x0001, 7, Utf16z(u"ABC"), 4}; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"alphabet count not length + 1", 25, [](Header&, auto& t) { t[0].count = 31; t[1].count = 31; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"pair index of the wrong count", 25, [](Header&, auto& t) { t[Find(t, 0x2004)].count -= 1; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"pair position beyond the stream's bits", 25, nullptr,
       [](Container& c) {
         // With 31 letters there are 961 pair buckets and 962 positions, so index 961 is the
         // closing one. Field 16 of entry 3 is the stream's bit count, 142 for kWords, and the
         // patched position becomes 158.
         uint32_t at = c.get32(Container::entry(4, 8));
         c.put32(at + 4 * 961, c.get32(Container::entry(3, 16)) + 16);
       },
       IME_ERR_BAD_DICTIONARY},
      {"pair positions not ascending", 25, nullptr,
       [](Container& c) {
         // Bucket 500 is first letter 16, second letter 4. All words of kWords start earlier in
         // the alphabet, so the positions around it are 142 and a 3 there steps backwards.
         uint32_t at = c.get32(Container::entry(4, 8));
         c.put32(at + 4 * 500, 3);
       },
       IME_ERR_BAD_DICTIONARY},
      {"stream bit count beyond its bytes", 25, nullptr,
       [](Container& c) { c.put32(Container::entry(3, 16), c.get32(Container::entry(3, 12)) * 8 + 1); },
       IME_ERR_BAD_DICTIONARY},
      {"record with a letter number outside the alphabet", 25,
       [](Header&, auto& t) {
         // The alphabet's 31 letters are numbered 0 to 30, so 31 is the one 5-bit value that names
         // no letter.
         t = EnglishTables({{"abz", 5}});
         t[Find(t, 0x2002)].data[2] |= 0x1F;  // third letter (bits 16-20) becomes 31
       },
       nullptr, IME_ERR_BAD_DICTIONARY},
      {"record running past its bucket", 25,
       [](Header&, auto& t) {
         // A three-letter record has 5 + 11 + 5 = 21 bits, and the bucket ends right after it.
         // Claiming four letters would take 26.
         t = EnglishTables({{"abz", 5}});
         t[Find(t, 0x2002)].data[0] = 4;  // length 4 needs 5 more bits than the bucket has
       },
       nullptr, IME_ERR_BAD_DICTIONARY},
      {"Chinese 0x1017 without 0x1018", 135, [](Header&, auto& t) { t.erase(t.begin() + Find(t, 0x1018)); },
       nullptr, IME_ERR_BAD_DICTIONARY},
      {"Chinese without 0x1017 and 0x1018", 135,
       [](Header&, auto& t) {
         // Erasing shifts the later tables down, so each position is looked up afresh after the
         // erase before it.
         t.erase(t.begin() + Find(t, 0x1018));
         t.erase(t.begin() + Find(t, 0x1017));
       },
       nullptr, IME_OK},
      {"Chinese without 0x1005", 135, [](Header&, auto& t) { t.erase(t.begin() + Find(t, 0x1005)); }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"Chinese 0x1006 with N - 1 items", 135, [](Header&, auto& t) { t[Find(t, 0x1006)].count = 2; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"syllable number beyond 0x1002", 135, [](Header&, auto& t) { t[Find(t, 0x1006)].data[4] = 2; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"long stroke record beyond 0x1008", 135, [](Header&, auto& t) { t[Find(t, 0x1007)].data[4] = 1; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"phrase entry number beyond N", 135, [](Header&, auto& t) { t[Find(t, 0x100d)].data[2] = 3; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"phrase group start beyond 0x100d", 135, [](Header&, auto& t) { t[Find(t, 0x100c)].data[8] = 9; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"letter bucket beyond its table", 135, [](Header&, auto& t) { t[Find(t, 0x1018)].data[52] = 5; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"phrase-group number beyond the groups", 135, [](Header&, auto& t) { t[Find(t, 0x1017)].data[0] = 1; },
       nullptr, IME_ERR_BAD_DICTIONARY},
      {"code-point index beyond N", 135, [](Header&, auto& t) { t[Find(t, 0x1005)].data[0] = 4; }, nullptr,
       IME_ERR_BAD_DICTIONARY},
      {"built-in key map with a letter outside the alphabet", 135,
       [](Header&, auto& t) { t[Find(t, 0x0002)].data[2] = '1'; }, nullptr, IME_ERR_BAD_DICTIONARY},
      {"Chinese format 6 invalid for kind 135", 135, [](Header&, auto& t) { t[Find(t, 0x1004)].format = 6; },
       nullptr, IME_ERR_BAD_DICTIONARY},
  };
  for (const Case& c : cases) {
    // Header and tables are rebuilt for each case, so one case's damage can't leak into the next.
    Header h;
    h.kind = c.kind;
    std::vector<Table> tables = c.kind == 25 ? EnglishTables(kWords) : ChineseTables();
    if (c.edit) c.edit(h, tables);
    Container box = Assemble(h, tables);
    if (c.patch) c.patch(box);
    // Creation is asked for the case's own kind, even when the edit gave the header another one.
    // The "wrong kind" case depends on that difference.
    EXPECT_EQ(Create(box, c.kind), c.expected) << c.legend;
  }
}

// Offset and size are 32-bit, so their sum can wrap to a small number that looks in range. The
// check must refuse such an entry.
TEST(FtdContainer, EntryChecksDoNotWrap) {
  Container box = Assemble(Header(), EnglishTables(kWords));
  // This pointer stays valid through the patches below, because put32 writes in place and never
  // reallocates the storage.
  const uint8_t* e = box.bytes() + Container::entry(0, 0);
  // The untouched entry has to pass first; otherwise the refusal below would prove nothing about
  // wrapping.
  EXPECT_TRUE(FtdCheckEntry(e, box.data(), box.size, 25));
  box.put32(Container::entry(0, 8), 0xFFFFFFF0u);
  box.put32(Container::entry(0, 12), 0x20);  // 0xFFFFFFF0 + 0x20 wraps to 0x10
  EXPECT_FALSE(FtdCheckEntry(e, box.data(), box.size, 25));
  // The sizes passed here are smaller than the box, which holds 4460 bytes, so they describe
  // memory that exists. 96 bytes is exactly a 68-byte header plus one 28-byte entry and is still
  // refused, while 97 passes.
  EXPECT_FALSE(FtdCheckBuffer(box.bytes() + 2, 200, 0)) << "unaligned";
  EXPECT_FALSE(FtdCheckBuffer(nullptr, 200, 0));
  EXPECT_FALSE(FtdCheckBuffer(box.data(), 96, 0));
  EXPECT_TRUE(FtdCheckBuffer(box.data(), 97, 0));
  EXPECT_FALSE(FtdCheckBuffer(box.data(), 4095, 4096));
}

TEST(FtdContainer, OneLetterWordLiesInAPairBucketWithoutItsSecondLetter) {
  // "a" lies in bucket (a, a) although it has no second letter; the built-in
  // dictionary opens and "a" is its first record.
  uint32_t size = 0;
  const uint8_t* d = static_cast<const uint8_t*>(ImeBuiltinEnglishDictionary(&size));
  // The header fields and the directory start are read directly below, so the size has to cover
  // the 68-byte header first.
  ASSERT_GT(size, 68u);
  EXPECT_EQ(FtdU32(d + 4), size);
  ImeCreateParams p{};
  p.kind = 25;
  p.dictionary = d;
  p.dictionarySize = size;
  ImeHandle h = nullptr;
  // Opening the dictionary first means its directory has passed the engine's checks before the
  // test follows offsets from it.
  ASSERT_EQ(ImeEngineCreate(&h, &p), IME_OK);
  ImeEngineDestroy(h);
  uint32_t stream = 0, index = 0;
  // Both offsets start at 0, which can't be a real table position because the header lies there,
  // so 0 after the loop means the table was not found.
  for (uint32_t i = 0; i < FtdU32(d + 32); ++i) {
    const uint8_t* e = d + 68 + 28 * i;
    if (FtdU32(e) == 0x2002) stream = FtdU32(e + 8);
    if (FtdU32(e) == 0x2004) index = FtdU32(e + 8);
  }
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(FtdU32(d + index), 0u) << "bucket (a, a) starts the stream";
  // A record begins with its length in the low 5 bits, so masking the first word with 0x1F reads
  // the letter count.
  EXPECT_EQ(FtdU32(d + stream) & 0x1F, 1u) << "its first record has one letter";
  // The container checks refuse a buffer that isn't 4-byte aligned, so the built-in array has to
  // be aligned too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 4, 0u);
}

TEST(FtdContainer, PhraseHashAgreesWithZlib) {
  // zlib's CRC-32 with the register preset and the result inverted back is
  // the plain reflected CRC with initial value 0 and no final inversion.
  std::mt19937 rng(35);
  // The generator has a fixed seed, so a failing string number refers to the same string on the
  // next run. Lengths run from 1 to 24 units.
  for (int i = 0; i < 1000; ++i) {
    std::vector<uint16_t> text(1 + rng() % 24);
    for (auto& u : text) u = uint16_t(rng());
    std::vector<uint8_t> bytes;
    for (uint16_t u : text) {
      // The hash is compared over each unit's low byte first, then its high byte, whatever the
      // byte order of the host.
      bytes.push_back(uint8_t(u));
      bytes.push_back(uint8_t(u >> 8));
    }
    // zlib inverts the starting value on entry, so passing all ones makes its register start at 0.
    // It inverts again on return, and the outer ~ cancels that.
    uint32_t expected = ~uint32_t(crc32(0xFFFFFFFFul, bytes.data(), uInt(bytes.size())));
    ASSERT_EQ(FtdPhraseHash(text.data(), uint32_t(text.size())), expected) << "string " << i;
  }
  // With no units the register never leaves its initial 0, and the null pointer has nothing to be
  // read from.
  EXPECT_EQ(FtdPhraseHash(nullptr, 0), 0u);
}

}  // namespace

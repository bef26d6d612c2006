/*
 * Checks the resource manager's reference counts, table growth, handle limit, string lookup and
 * path rules against small packs built byte by byte in memory. The fixture writes two such packs
 * into a temporary device root, then records the number of live GDI objects. The tests bind a pack
 * with SetResDll, request and release ids, and compare that number again to prove that no bitmap
 * is left over. Most of them use a manager of their own whose counters can be read; one uses the
 * shared singleton. The last test leaves the fixture aside and opens the packs that the
 * device-tree script lays out.
 */
#include "CReskeeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CIniFile.h"
#include "platform/Module.h"
#include "platform/Resource.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

// Low byte first, so 0x1234 is stored as 34 12; bits above the 16th are dropped.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// A small 24-bit DIB (no file header).
std::vector<uint8_t> Dib(int w, int h) {
  // The three values, the two 16-bit fields and the six zeros make 12 + 4 + 24 = 40 bytes, the
  // header size written as the first value.
  std::vector<uint8_t> d;
  for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) Put32(d, v);
  Put16(d, 1);
  Put16(d, 24);
  for (int i = 0; i < 6; ++i) Put32(d, 0);
  // Each row is rounded up to whole 32-bit words: for w = 9, (216 + 31) / 32 = 7 words, so 28
  // bytes a row instead of 27.
  d.resize(d.size() + ((static_cast<size_t>(w) * 24 + 31) / 32) * 4 * h, 0x5A);
  return d;
}

std::string TestPack(const std::u16string& text300) {
  platform::PackWriter w;
  for (int id : {5, 6, 7, 8, 102, 600}) w.Add(2, static_cast<WORD>(id), 2052, Dib(4 + id % 7, 3));
  std::vector<uint8_t> block;  // block 19: ids 288–303
  // String id 300 sits in block 300 / 16 + 1 = 19 at position 300 % 16 = 12. The other 15 entries
  // are still written, as a zero length, because a string is found by stepping over those before
  // it.
  for (int i = 0; i < 16; ++i) {
    const std::u16string t = i == 12 ? text300 : std::u16string();
    Put16(block, static_cast<uint32_t>(t.size()));
    for (char16_t c : t) Put16(block, c);
  }
  w.Add(6, 19, 2052, block);
  std::vector<uint8_t> out;
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
  EXPECT_TRUE(w.Build(out, error)) << error;
  return std::string(out.begin(), out.end());
}

// A manager of its own, with its fields in view (the singleton is shared by
// the whole test program).
struct Probe : CReskeeper {
  Probe() = default;
  ~Probe() = default;
  using CReskeeper::GetFreeHandle;
  using CReskeeper::ReleaseAll;
  int tableSize() const { return m_tableSize; }
  // Gives 0 when the two tables differ in length, so one comparison in a test checks the size of
  // both.
  size_t slots() const { return m_bitmaps.size() == m_refs.size() ? m_bitmaps.size() : 0; }
  int loaded() const { return m_loaded; }
  // Not range-checked: id must lie below slots(), as must the id given to slot().
  int refs(int id) const { return m_refs[static_cast<size_t>(id)]; }
  HBITMAP slot(int id) const { return m_bitmaps[static_cast<size_t>(id)]; }
};

class Reskeeper : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    device_.Put("APP/Language/Respack.rpk", TestPack(u"时区"));
    device_.Put("APP/Language/RespackEn.rpk", TestPack(u"Time zone"));
    // Taken before a test creates its manager, so whatever is counted above it later was loaded by
    // that test.
    live_ = platform::gdi::LiveObjectCount();
  }
  void TearDown() override { DeviceRootTest::TearDown(); }
  // Every bitmap the manager loaded is deleted again.
  void ExpectNoBitmapsLeft() { EXPECT_EQ(platform::gdi::LiveObjectCount(), live_); }

  size_t live_ = 0;
};

const wchar_t kPack[] = L"\\APP\\Language\\Respack.rpk";

TEST_F(Reskeeper, StartsEmptyAndGrowsItsTablesForLargeIds) {
  {
    Probe m;
    EXPECT_EQ(m.tableSize(), 500);
    EXPECT_EQ(m.slots(), 500u);
    EXPECT_EQ(m.GetResDll(), nullptr);
    EXPECT_EQ(m.RequestBmp(102), nullptr);  // no pack yet
    EXPECT_EQ(m.refs(102), 0);
    ASSERT_TRUE(m.SetResDll(kPack, true, true));
    HBITMAP b = m.RequestBmp(600);
    ASSERT_NE(b, nullptr);
    // 600 + 100 slots.
    EXPECT_EQ(m.tableSize(), 700);
    EXPECT_EQ(m.slots(), 700u);
    EXPECT_EQ(m.loaded(), 1);
    EXPECT_EQ(m.refs(600), 1);
    // One case each: negative, inside the table but not in the pack, past the table, just past the
    // id range, and the largest int, where id + 100 would overflow. The release after each failed
    // request must leave the counts alone too.
    for (int id : {-1, 103, 750, 65536, 0x7FFFFFFF}) {
      EXPECT_EQ(m.RequestBmp(id), nullptr) << id;
      m.ReleaseBmp(id);
    }
    EXPECT_EQ(m.tableSize(), 850);  // 750 grew it; ids beyond 65535 do not
    EXPECT_EQ(m.loaded(), 1);
  }  // the destructor releases everything and closes the pack
  ExpectNoBitmapsLeft();
}

TEST_F(Reskeeper, ReleaseOnZeroDeletesAtTheLastReleaseAndReloadsLater) {
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, true, true));
  HBITMAP first = m.RequestBmp(5);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m.RequestBmp(5), first);
  EXPECT_EQ(m.refs(5), 2);
  m.ReleaseBmp(5);
  EXPECT_EQ(m.slot(5), first);
  m.ReleaseBmp(5);
  EXPECT_EQ(m.slot(5), nullptr);
  EXPECT_EQ(m.loaded(), 0);
  ExpectNoBitmapsLeft();
  EXPECT_NE(m.RequestBmp(5), nullptr);
  EXPECT_EQ(m.loaded(), 1);
  m.ReleaseBmp(5);
  ExpectNoBitmapsLeft();
}

TEST_F(Reskeeper, WithoutReleaseOnZeroBitmapsStayCachedUntilAForcedRelease) {
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, false, true));
  ASSERT_NE(m.RequestBmp(6), nullptr);
  m.ReleaseBmp(6);
  EXPECT_NE(m.slot(6), nullptr);
  EXPECT_EQ(m.loaded(), 1);
  // Bitmap 6 has a count of 0 here, yet the unforced release is expected to fail: a bitmap that is
  // merely cached is enough to refuse it.
  EXPECT_FALSE(m.ReleaseAll(false));
  EXPECT_NE(m.slot(6), nullptr);
  // Switching packs without force is refused as well; the pack stays.
  HINSTANCE pack = m.GetResDll();
  EXPECT_FALSE(m.SetResDll(L"\\APP\\Language\\RespackEn.rpk", false, false));
  EXPECT_EQ(m.GetResDll(), pack);
  EXPECT_TRUE(m.ReleaseAll(true));
  EXPECT_EQ(m.slot(6), nullptr);
  EXPECT_EQ(m.loaded(), 0);
  EXPECT_TRUE(m.ReleaseAll(false));  // nothing loaded
  ExpectNoBitmapsLeft();
}

TEST_F(Reskeeper, HandleLimitFreesUnusedBitmapsOrRefuses) {
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, false, true));
  m.SetMaxHandle(1);  // below 2: no limit
  for (int id : {5, 6, 7, 8}) EXPECT_NE(m.RequestBmp(id), nullptr) << id;
  EXPECT_TRUE(m.ReleaseAll(true));

  m.SetMaxHandle(3);
  for (int id : {5, 6, 7}) ASSERT_NE(m.RequestBmp(id), nullptr) << id;
  EXPECT_EQ(m.RequestBmp(8), nullptr);  // all three in use
  EXPECT_EQ(m.refs(8), 0);
  m.ReleaseBmp(6);  // cached, unused
  // The table is full with 5, 6 and 7, but 6 has a count of 0. It is deleted to make room, so the
  // loaded count stays at 3.
  EXPECT_NE(m.RequestBmp(8), nullptr);
  EXPECT_EQ(m.slot(6), nullptr);
  EXPECT_EQ(m.loaded(), 3);
  m.SetMaxHandle(0);
  EXPECT_TRUE(m.ReleaseAll(true));
  ExpectNoBitmapsLeft();
}

// An unbalanced release must not drive the count below zero: the next user's
// reference would then count as 0 and the limit's clean-up would free a
// bitmap still on the screen.
TEST_F(Reskeeper, AReleaseAtCountZeroIsIgnored) {
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, false, true));
  // The smallest value that acts as a limit: 5 and 6 fill it, and the request for 7 has to look
  // for an unused bitmap.
  m.SetMaxHandle(2);
  HBITMAP b = m.RequestBmp(5);
  ASSERT_NE(b, nullptr);
  m.ReleaseBmp(5);
  m.ReleaseBmp(5);  // one too many
  EXPECT_EQ(m.refs(5), 0);
  EXPECT_EQ(m.RequestBmp(5), b);  // a new user
  EXPECT_EQ(m.refs(5), 1);
  ASSERT_NE(m.RequestBmp(6), nullptr);
  EXPECT_EQ(m.RequestBmp(7), nullptr);  // limit reached, nothing unused
  EXPECT_FALSE(m.GetFreeHandle());
  EXPECT_EQ(m.slot(5), b);
  EXPECT_TRUE(m.ReleaseAll(true));
  ExpectNoBitmapsLeft();
}

TEST_F(Reskeeper, StringsComeFromTheCurrentPack) {
  Probe m;
  wchar_t buf[16] = L"x";
  EXPECT_EQ(m.RequestString(300, buf, 16), 0);  // no pack
  ASSERT_TRUE(m.SetResDll(kPack, true, true));
  EXPECT_EQ(m.RequestString(300, buf, 16), 2);
  EXPECT_STREQ(buf, L"时区");
  // Capacity 2 leaves room for one character and the terminator.
  EXPECT_EQ(m.RequestString(300, buf, 2), 1);
  EXPECT_STREQ(buf, L"时");
  // 283 belongs to block 18, which the pack lacks; 301 is an empty entry of block 19; the other
  // two lie outside the id range.
  for (int id : {283, 301, -1, 70000}) {
    // Refilled each time, to show that a missing string empties the buffer instead of leaving the
    // old text.
    wcscpy(buf, L"x");
    EXPECT_EQ(m.RequestString(id, buf, 16), 0) << id;
    EXPECT_STREQ(buf, L"") << id;
  }
  ASSERT_TRUE(m.SetResDll(L"\\APP\\Language\\RespackEn.rpk", true, true));
  EXPECT_EQ(m.RequestString(300, buf, 16), 9);
  EXPECT_STREQ(buf, L"Time zone");
}

TEST_F(Reskeeper, OnlyPacksDirectlyInTheLanguageFolderAreOpened) {
  // These packs really exist, so a refusal below comes from the folder check and not from a
  // missing file.
  device_.Put("APP/Language/Sub/Respack.rpk", TestPack(u"x"));
  device_.Put("APP/Respack.rpk", TestPack(u"x"));
  device_.Put("SDMMC/Respack.rpk", TestPack(u"x"));
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, true, true));
  HINSTANCE pack = m.GetResDll();
  ASSERT_NE(m.RequestBmp(5), nullptr);
  for (const wchar_t* p :
       {L"\\APP\\Respack.rpk", L"\\SDMMC\\Respack.rpk", L"\\APP\\Language\\Sub\\Respack.rpk",
        L"\\APP\\Language\\..\\Respack.rpk", L"\\APP\\Language\\Sub\\..\\..\\Respack.rpk", L"Respack.rpk",
        L"\\APP\\Language", L"\\APP\\Language\\", L"C:\\APP\\Language\\Respack.rpk", L"\\APP\\Language\\C:x",
        L""}) {
    EXPECT_FALSE(m.SetResDll(p, true, true)) << std::string(p, p + wcslen(p));
    EXPECT_EQ(m.GetResDll(), pack);  // refused before anything changed
    // The calls pass force, so a refusal that came after the release step would have dropped this
    // reference.
    EXPECT_EQ(m.refs(5), 1);
  }
  EXPECT_FALSE(m.SetResDll(nullptr, true, true));
  // Spelling of the folder does not matter.
  EXPECT_TRUE(m.SetResDll(L"/app/LANGUAGE//./Respack.rpk", true, true));
  // A configured folder of another name.
  m.SetLanguageFolder(L"\\SDMMC");
  EXPECT_FALSE(m.SetResDll(kPack, true, true));
  EXPECT_TRUE(m.SetResDll(L"\\SDMMC\\Respack.rpk", true, true));
  EXPECT_EQ(m.GetLanguageFolder(), L"\\SDMMC");
}

TEST_F(Reskeeper, AFailedOpenLeavesNoPack) {
  // Cut to its first 100 bytes. Both paths pass the folder check, so the old pack is already
  // closed when opening fails.
  device_.Put("APP/Language/Broken.rpk", TestPack(u"x").substr(0, 100));
  Probe m;
  ASSERT_TRUE(m.SetResDll(kPack, true, true));
  for (const wchar_t* p : {L"\\APP\\Language\\Broken.rpk", L"\\APP\\Language\\Missing.rpk"}) {
    EXPECT_FALSE(m.SetResDll(p, true, true));
    EXPECT_EQ(m.GetResDll(), nullptr);
    EXPECT_EQ(m.RequestBmp(5), nullptr);
    wchar_t buf[4];
    EXPECT_EQ(m.RequestString(300, buf, 4), 0);
  }
  EXPECT_TRUE(m.SetResDll(kPack, true, true));
  EXPECT_NE(m.RequestBmp(5), nullptr);
  m.ReleaseBmp(5);
}

TEST_F(Reskeeper, TheSingletonIsMadeOnceAndReleasedThroughRelease) {
  CReskeeper* r = CReskeeper::Instance();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(CReskeeper::Instance(), r);
  ASSERT_TRUE(r->SetResDll(kPack, false, true));
  ASSERT_NE(r->RequestBmp(102), nullptr);
  EXPECT_FALSE(CReskeeper::Release(false));
  EXPECT_TRUE(CReskeeper::Release(true));
  // Succeeds without another SetResDll: Release deletes the bitmaps but keeps the pack open.
  EXPECT_EQ(r->RequestBmp(102) != nullptr, true);  // loads again
  EXPECT_TRUE(CReskeeper::Release(true));
  ExpectNoBitmapsLeft();
}

}  // namespace

namespace {

// The device tree the script lays out binds both packs the way the program
// does at start-up: language folder + the pack named by "language.ini".
TEST(DeviceTree, LanguageListNamesPacksTheManagerOpens) {
  platform::testing::TempDeviceRoot device("corvane-devtree-");
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand(std::string(CORVANE_SOURCE_DIR) + "/scripts/device-tree.sh '" +
                                              device.root() + "' '" + CORVANE_BIN_DIR + "'",
                                          &out),
            0)
      << out;
  CIniFile ini;
  ASSERT_EQ(ini.Load(L"\\APP\\Language\\language.ini", 3), 1);
  // Starts at -1 so that a stored 0 can be told from a value never written.
  int defaultId = -1;
  EXPECT_EQ(ini.GetInt(L"Language", L"LanguageID", defaultId), 1);
  EXPECT_EQ(defaultId, 0);
  const std::pair<const wchar_t*, const wchar_t*> languages[] = {{L"Language_0", L"中文"},
                                                                  {L"Language_1", L"English"}};
  Probe m;
  for (const auto& lang : languages) {
    std::wstring value;
    ASSERT_EQ(ini.GetString(L"Language", lang.first, value), 1) << lang.first;
    // The entry reads pack name, '|', font file. Without a '|', npos + 1 wraps to 0 and the next
    // check compares the whole entry with the font name.
    const std::wstring pack = value.substr(0, value.find(L'|'));
    EXPECT_EQ(value.substr(value.find(L'|') + 1), L"YH2312E.ttf");
    ASSERT_TRUE(m.SetResDll((L"\\APP\\Language\\" + pack).c_str(), true, true)) << lang.first;
    wchar_t name[16];
    // String 101 holds the language's own name, which shows that the pack matches its entry in the
    // list.
    EXPECT_GT(m.RequestString(101, name, 16), 0);
    EXPECT_STREQ(name, lang.second);
  }
}

}  // namespace

/*
 * Builds resource packs in memory byte by byte, stores them on the test device and reads them back
 * through the Win32-style module, resource, bitmap and string calls. Small writers make DIBs and
 * string blocks, a PackWriter joins them into one container, and the fixture writes that container
 * to a file and opens it as a data module. Intact packs must give back what went in. Damaged ones
 * must be refused at the open or, when only a payload is hurt, by the bitmap and string decoders.
 * Resource handles count only for the pack that issued them, until its FreeLibrary.
 */
#include "platform/Resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

// Low byte first, so 0x0102 becomes 02 01; the casts drop anything above 16 bits.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// A bottom-up DIB without file header: w × h at bits, every pixel byte fill;
// colour table entry red (of colors, 0: all) is red, the others black.
std::vector<uint8_t> Dib(int w, int h, int bits, uint8_t fill, int colors = 0, int red = -1) {
  std::vector<uint8_t> d;
  // The 40-byte header puts the width at offset 4, the bit depth at 14 and the colour count at 32.
  // The damage test patches those offsets, so the order of these writes must stay.
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(w));
  Put32(d, static_cast<uint32_t>(h));
  Put16(d, 1);
  Put16(d, static_cast<uint32_t>(bits));
  for (int i = 0; i < 4; ++i) Put32(d, 0);
  Put32(d, static_cast<uint32_t>(colors));
  Put32(d, 0);
  // Only depths up to 8 bits carry a table; a count of 0 means the full one, so 8 bits gives 256
  // entries or 1024 bytes.
  const int table = bits <= 8 ? (colors ? colors : 1 << bits) : 0;
  // Written low byte first, 0x00FF0000 is stored as 00 00 FF 00, which is the blue, green, red,
  // reserved order of a DIB colour entry.
  for (int i = 0; i < table; ++i) Put32(d, i == red ? 0x00FF0000u : 0x00000000u);  // entry fill is red
  // Rows are padded to whole 32-bit words: 9 pixels at 1 bit give (9 + 31) / 32 = 1 word, so 4
  // bytes.
  const size_t row = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  d.insert(d.end(), row * h, fill);
  return d;
}

// A string block of 16 strings.
std::vector<uint8_t> Block(const std::vector<std::u16string>& s) {
  std::vector<uint8_t> d;
  for (size_t i = 0; i < 16; ++i) {
    // Slots past the end of s are still written, as a zero length, because a reader finds a string
    // by walking over the ones before it.
    const std::u16string t = i < s.size() ? s[i] : std::u16string();
    Put16(d, static_cast<uint32_t>(t.size()));
    for (char16_t c : t) Put16(d, c);
  }
  return d;
}

std::vector<uint8_t> SamplePack() {
  platform::PackWriter w;
  // Fill 0xFF makes every 1-bit pixel index 1, the red entry; the 8-bit bitmap below does the same
  // with index 7. The bitmap test expects red for both.
  w.Add(2, 576, 2052, Dib(9, 9, 1, 0xFF, 2, 1));
  w.Add(2, 102, 2052, Dib(32, 32, 8, 7, 0, 7));
  w.Add(2, 125, 2052, Dib(240, 320, 24, 0x40));
  w.Add(2, 610, 2052, Dib(29, 29, 32, 0x80));
  // Block 8 holds ids 112–127; block 19 ids 288–303 (id 300 is its 12th).
  w.Add(6, 8, 2052, Block({u"米", u"英尺"}));
  std::vector<std::u16string> b19(16);
  b19[12] = u"时区";
  b19[13] = u"\U0001F600x";  // a surrogate pair counts one character
  w.Add(6, 19, 2052, Block(b19));
  w.AddNamed(L"PNG", 630, 2052, {0x89, 'P', 'N', 'G', 1, 2, 3});
  std::vector<uint8_t> out;
  std::string error;
  // A failed build is reported but does not stop the calling test, which then goes on with
  // whatever out holds.
  EXPECT_TRUE(w.Build(out, error)) << error;
  return out;
}

class ResourcePack : public platform::testing::DeviceRootTest {
 protected:
  // The default path must name the same file as the default of Open(), one in host form and one in
  // device form. Building the string from a range keeps zero bytes.
  void Write(const std::vector<uint8_t>& bytes, const char* rel = "APP/Language/Test.rpk") {
    device_.Put(rel, std::string(bytes.begin(), bytes.end()));
  }
  HMODULE Open(const wchar_t* path = L"\\APP\\Language\\Test.rpk") {
    return LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
};

TEST_F(ResourcePack, FindsLoadsAndSizesResourcesByTypeAndId) {
  const std::vector<uint8_t> bytes = SamplePack();
  Write(bytes);
  HMODULE pack = Open();
  ASSERT_NE(pack, nullptr) << platform::LastPackError();

  // The type was stored as "PNG", so this lookup also shows that type names match without regard
  // to case.
  HRSRC png = FindResource(pack, MAKEINTRESOURCE(630), L"png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(SizeofResource(pack, png), 7u);
  const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(pack, png)));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(0, std::memcmp(data, "\x89PNG\x01\x02\x03", 7));
  // A "#" followed by decimal digits is the text form of a numeric id and must lead to the same
  // handle; "#63x" further down is not a number and finds nothing.
  EXPECT_EQ(FindResource(pack, L"#630", L"PNG"), png);

  SetLastError(0);
  EXPECT_EQ(FindResource(pack, MAKEINTRESOURCE(631), L"PNG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResource(pack, MAKEINTRESOURCE(630), L"GIF"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(FindResource(pack, L"#63x", L"PNG"), nullptr);

  wchar_t path[MAX_PATH];
  EXPECT_GT(GetModuleFileName(pack, path, MAX_PATH), 0u);
  EXPECT_STREQ(path, L"\\APP\\Language\\Test.rpk");
  EXPECT_EQ(GetProcAddress(pack, "anything"), nullptr);  // data only

  // A resource of one pack means nothing to another.
  HMODULE other = Open();
  ASSERT_NE(other, nullptr);
  // Opening one file twice yields two separate modules, so the handle found in the first can be
  // tried on the second although the contents are equal.
  EXPECT_NE(other, pack);
  EXPECT_EQ(LoadResource(other, png), nullptr);
  EXPECT_EQ(SizeofResource(other, png), 0u);
  EXPECT_TRUE(FreeLibrary(other));

  EXPECT_TRUE(FreeLibrary(pack));
  EXPECT_FALSE(FreeLibrary(pack));
  EXPECT_EQ(FindResource(pack, MAKEINTRESOURCE(630), L"PNG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(LockResource(const_cast<uint8_t*>(bytes.data())), nullptr);  // not a pack's payload
}

TEST_F(ResourcePack, LoadsBitmapsAtTheirStoredDepth) {
  Write(SamplePack());
  HMODULE pack = Open();
  ASSERT_NE(pack, nullptr);
  // Counted before the first load, so that the comparison after the loop catches any bitmap or DC
  // left behind.
  const size_t live = platform::gdi::LiveObjectCount();
  struct Row {
    int id, w, h, bits;
    COLORREF pixel;  // at (0, 0)
  } rows[] = {{576, 9, 9, 1, RGB(255, 0, 0)},
              {102, 32, 32, 8, RGB(255, 0, 0)},
              {125, 240, 320, 24, RGB(0x40, 0x40, 0x40)},
              {610, 29, 29, 32, RGB(0x80, 0x80, 0x80)}};
  for (const Row& r : rows) {
    HBITMAP bmp = LoadBitmap(pack, MAKEINTRESOURCE(r.id));
    ASSERT_NE(bmp, nullptr) << r.id << ": " << platform::LastPackError();
    BITMAP info = {};
    ASSERT_TRUE(GetObject(bmp, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, r.w) << r.id;
    EXPECT_EQ(info.bmHeight, r.h) << r.id;
    EXPECT_EQ(info.bmBitsPixel, r.bits) << r.id;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Each bitmap is filled with one byte value, so the pixel is the same whichever row is stored
    // first; 0x40 in all three 24-bit channels reads as RGB(0x40, 0x40, 0x40).
    EXPECT_EQ(GetPixel(dc, 0, 0), r.pixel) << r.id;
    // A bitmap has to leave the DC before it can be deleted, hence the old object goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  EXPECT_EQ(platform::gdi::LiveObjectCount(), live);
  SetLastError(0);
  // Id 103 lies between the stored 102 and 125, so a search that settled for a neighbour would
  // fail here.
  EXPECT_EQ(LoadBitmap(pack, MAKEINTRESOURCE(103)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(pack));
}

TEST_F(ResourcePack, LoadStringCopiesWhatFitsAndTerminates) {
  Write(SamplePack());
  HMODULE pack = Open();
  ASSERT_NE(pack, nullptr);
  struct Row {
    UINT id;
    // Capacity includes the terminator while count leaves it out: capacity 2 holds one character
    // of the two in id 113, and capacity 1 only the terminator.
    int capacity;
    int count;
    const wchar_t* text;
  } rows[] = {
      {113, 10, 2, L"英尺"},  {113, 2, 1, L"英"},       {113, 1, 0, L""},   {112, 10, 1, L"米"},
      {300, 3, 2, L"时区"},   {301, 5, 2, L"\U0001F600x"},
      {114, 10, 0, L""},       // empty slot of a present block
      {283, 10, 0, L""},       // no block
      {0xFFFFF, 10, 0, L""},   // beyond every id
  };
  for (const Row& r : rows) {
    wchar_t buf[16];
    // The filler keeps an untouched buffer from passing as an empty string.
    wmemset(buf, L'#', 16);
    EXPECT_EQ(LoadString(pack, r.id, buf, r.capacity), r.count) << r.id << "/" << r.capacity;
    EXPECT_STREQ(buf, r.text) << r.id << "/" << r.capacity;
  }
  // With capacity 0 there is no room even for the terminator, so the character must keep its
  // value.
  wchar_t untouched = L'#';
  EXPECT_EQ(LoadString(pack, 113, &untouched, 0), 0);
  EXPECT_EQ(untouched, L'#');
  EXPECT_TRUE(FreeLibrary(pack));
  // Starting from "abc" shows that a call on a freed pack still empties the buffer.
  wchar_t buf[4] = L"abc";
  EXPECT_EQ(LoadString(pack, 113, buf, 4), 0);  // freed
  EXPECT_STREQ(buf, L"");
}

TEST_F(ResourcePack, PathsThatDoNotNameAPackAreRefused) {
  Write(SamplePack());
  // Putting a file inside makes Folder a directory, which exists but cannot be a pack. The ".."
  // path in the list leads back to the real pack and must be refused all the same.
  device_.Put("APP/Language/Folder/x", "");
  for (const wchar_t* p : {L"", L"\\APP\\Language\\Missing.rpk", L"\\APP\\Language\\..\\Language\\Test.rpk",
                           L"\\APP\\Language\\Folder", L"C:\\Test.rpk"}) {
    SetLastError(0);
    EXPECT_EQ(Open(p), nullptr) << std::string(p, p + wcslen(p));
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_FALSE(platform::LastPackError().empty());
  }
  EXPECT_EQ(Open(nullptr), nullptr);
}

TEST_F(ResourcePack, DamagedPacksAreRefusedWithAReason) {
  const std::vector<uint8_t> good = SamplePack();
  // Returns a copy of the good pack with some bytes overwritten in place; the length stays, so at
  // plus the patch must lie inside the pack.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // A pack has to end exactly where its contents end, so a single trailing byte is enough for
  // refusal.
  std::vector<uint8_t> extended = good;
  extended.push_back(0);
  // The directory starts after the 24-byte header and the one type name
  // "PNG" (2 + 6 bytes); entry i is at 32 + 20 i.
  struct Case {
    // The patched header fields sit at 0, 4, 8 and 12. Within an entry the id is at +4, the
    // payload offset at +12 and the size at +16, so 36 + 20 = 56 is the second entry's id.
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
      {"cut in the directory", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"cut in a payload", std::vector<uint8_t>(good.end() - 3, good.end())},
      {"one byte more", extended},
      {"magic", with(0, {'R', 'I', 'F', 'F'})},
      {"version", with(4, {2, 0})},
      {"entry count", with(8, {0xFF, 0xFF, 0xFF, 0x0F})},
      {"type names", with(12, {0xFF, 0, 0, 0})},
      {"type name length", with(24, {0x40, 0})},
      {"unknown named type", with(32, {1, 0, 1, 0})},
      {"id zero", with(36, {0, 0, 0, 0})},
      {"order", with(36 + 20, {1, 0, 0, 0})},
      {"offset past the end", with(44, {0xF0, 0xFF, 0xFF, 0xFF})},
      {"size past the end", with(48, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"payloads overlap", with(44 + 20, {0, 0, 0, 0})},
  };
  // Entry 3 starts out as just the last three bytes. Putting the rest in front restores the whole
  // pack, and the resize then cuts three bytes off its end. The index ties this to the order of
  // the table.
  cases[3].bytes.insert(cases[3].bytes.begin(), good.begin(), good.end() - 3);
  cases[3].bytes.resize(good.size() - 3);
  for (const Case& c : cases) {
    Write(c.bytes);
    SetLastError(0);
    HMODULE pack = Open();
    EXPECT_EQ(pack, nullptr) << c.what;
    if (pack) FreeLibrary(pack);
    EXPECT_FALSE(platform::LastPackError().empty()) << c.what;
  }
}

// Damage inside payloads passes the container check; the decoders refuse it.
TEST_F(ResourcePack, DamagedBitmapsAndStringBlocksAreRefused) {
  // The container itself is built properly, so the open must succeed and the refusals below come
  // from the decoders.
  platform::PackWriter w;
  std::vector<uint8_t> cut = Dib(32, 32, 8, 1);
  // One pixel byte short of what the header promises.
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> huge = Dib(4, 4, 32, 0);
  // At 32 bits per pixel this width overflows a row size worked out in 32-bit arithmetic.
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;  // width 2^31 − 1
  std::vector<uint8_t> depth = Dib(4, 4, 24, 0);
  depth[14] = 16;
  std::vector<uint8_t> palette = Dib(4, 4, 8, 0, 2);
  palette[32] = 0, palette[33] = 2;  // 512 colours at 8 bits
  w.Add(2, 1, 2052, cut);
  w.Add(2, 2, 2052, huge);
  w.Add(2, 3, 2052, depth);
  w.Add(2, 4, 2052, palette);
  w.Add(2, 5, 2052, {40, 0, 0});
  std::vector<uint8_t> block = Block({u"abc", u"longer text"});
  // Offset 8 follows the first string's 2-byte length and 6 bytes of "abc", so this is the low
  // byte of the second length, 11 before the change.
  block[8] = 0xFF;  // the second string claims 255 units
  w.Add(6, 1, 2052, block);
  w.Add(6, 2, 2052, {1, 0});  // one length, then nothing
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(w.Build(bytes, error)) << error;
  Write(bytes);
  HMODULE pack = Open();
  ASSERT_NE(pack, nullptr) << platform::LastPackError();
  for (int id = 1; id <= 5; ++id) {
    SetLastError(0);
    EXPECT_EQ(LoadBitmap(pack, MAKEINTRESOURCE(id)), nullptr) << id;
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS) << id;
  }
  wchar_t buf[8];
  // Block 1 holds ids 0–15 and block 2 ids 16–31. Id 0 is still readable, 1 has the false length,
  // 16 lacks its one character and 17 lies wholly past the end.
  EXPECT_EQ(LoadString(pack, 0, buf, 8), 3);  // before the damage
  EXPECT_EQ(LoadString(pack, 1, buf, 8), 0);
  EXPECT_EQ(LoadString(pack, 16, buf, 8), 0);
  EXPECT_EQ(LoadString(pack, 17, buf, 8), 0);
  EXPECT_TRUE(FreeLibrary(pack));
}

TEST_F(ResourcePack, RandomlyMutatedPacksNeverReadOutOfBounds) {
  const std::vector<uint8_t> good = SamplePack();
  // A fixed seed gives the same mutations on every run, so a failing round can be repeated.
  std::mt19937 rng(20261212);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> b = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Odd rounds hit only the first 200 bytes, which cover the header, the type name and the seven
    // directory entries (32 + 7 × 20 = 172); even rounds hit any byte. The XOR value is 1–255, so
    // each step really changes its byte.
    for (int i = 0; i < flips; ++i) b[rng() % (round % 2 ? 200 : b.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
    Write(b);
    HMODULE pack = Open();
    if (!pack) continue;
    ++opened;
    for (int id : {576, 102, 125, 610}) {
      HBITMAP bmp = LoadBitmap(pack, MAKEINTRESOURCE(id));
      // A refused bitmap is as good as a decoded one here; no result is compared, only the reading
      // matters.
      if (bmp) DeleteObject(bmp);
    }
    wchar_t buf[8];
    for (UINT id : {112u, 113u, 300u, 301u}) LoadString(pack, id, buf, 8);
    if (HRSRC r = FindResource(pack, MAKEINTRESOURCE(630), L"PNG")) {
      const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(pack, r)));
      const DWORD n = SizeofResource(pack, r);
      unsigned sum = 0;
      // Touches each byte the reported size covers, so a size reaching beyond the payload would
      // lead to a read outside it.
      for (DWORD i = 0; p && i < n; ++i) sum += p[i];
      (void)sum;
    }
    FreeLibrary(pack);
  }
  EXPECT_GT(opened, 0);  // payload damage reaches the decoders
}

// Add() and AddNamed() take these entries without a result to check; Build() is where a repeated
// type, id and language, a space in a type name and an id of 0 are refused.
TEST(PackWriter, RefusesRepeatedResourcesAndBadTypeNames) {
  std::vector<uint8_t> out;
  std::string error;
  platform::PackWriter twice;
  twice.Add(2, 5, 2052, {1});
  twice.Add(2, 5, 2052, {2});
  EXPECT_FALSE(twice.Build(out, error));
  EXPECT_NE(error.find("twice"), std::string::npos);
  platform::PackWriter badName;
  badName.AddNamed(L"P NG", 1, 2052, {1});
  EXPECT_FALSE(badName.Build(out, error));
  platform::PackWriter zero;
  zero.Add(2, 0, 2052, {1});
  EXPECT_FALSE(zero.Build(out, error));
}

}  // namespace

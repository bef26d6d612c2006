// The built resource packs against their tables, ImageMagick's reading of
// their pictures, and the builder's refusals of tables that break the ids.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "platform/Gdi.h"
#include "platform/Imaging.h"
#include "platform/Module.h"
#include "platform/Resource.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

// Two fixtures cover the two halves of the work. Packs copies the built packs into a temporary
// device root, loads them as data files and reads texts, bitmaps and PNGs back through the
// resource calls, comparing them with the tables as parsed here by separate code from the
// builder's. Builder runs the respack program itself on edited copies of the tables and checks its
// exit status and message. Both work in temporary directories, so the source tables and the built
// packs stay as they are.
const std::string kResources = std::string(CORVANE_SOURCE_DIR) + "/resources";
const std::string kBin = CORVANE_BIN_DIR;

// Skips empty and "#" lines as the builder does, but checks no column count. An unreadable file
// gives no rows, which the tests that assert a row count notice.
std::vector<std::vector<std::string>> Tsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) f.push_back(cell);
    // getline yields no cell after a final tab: "283\tx\t" splits into two cells, and this adds
    // the empty third so that r[2] exists.
    if (line.back() == '\t') f.push_back("");
    rows.push_back(f);
  }
  return rows;
}

// More lenient than the builder: an unknown escape gives its letter and a lone final backslash
// stays, since the builder refuses both before a pack exists. Working on bytes is sound because no
// multi-byte UTF-8 character contains a backslash byte.
std::wstring Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
    } else {
      out += s[i];
    }
  }
  return platform::Utf8ToWide(out);
}

// The format placeholders and line breaks of a text in order ("%s", "%d",
// "%%", "%.1f", "\n" …).
std::vector<std::wstring> Placeholders(const std::wstring& s) {
  std::vector<std::wstring> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\n') out.push_back(L"\n");
    if (s[i] != L'%') continue;
    // The first character that is not a digit, dot or minus ends the placeholder. For "%.1f", j
    // stops at "f", three past i, and four characters are taken.
    size_t j = i + 1;
    while (j < s.size() && (s[j] == L'-' || s[j] == L'.' || (s[j] >= L'0' && s[j] <= L'9'))) ++j;
    if (j < s.size()) out.push_back(s.substr(i, j - i + 1));
    // Continuing after the closing character keeps the second sign of "%%" from starting another
    // placeholder.
    i = j;
  }
  return out;
}

// A count of 0 gives an empty string, so an absent id and a text stored with length 0 look alike
// to the callers.
std::wstring String(HMODULE pack, UINT id) {
  wchar_t buf[512];
  const int n = LoadString(pack, id, buf, 512);
  return std::wstring(buf, static_cast<size_t>(n));
}

class Packs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Respack.rpk", "RespackEn.rpk"}) {
      fs::create_directories(device_.Host("APP/Language"));
      // copy_file throws when the target exists, so this relies on each test having a fresh device
      // root.
      fs::copy_file(kBin + "/" + name, device_.Host(std::string("APP/Language/") + name));
    }
    zh_ = LoadLibraryEx(L"\\APP\\Language\\Respack.rpk", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    en_ = LoadLibraryEx(L"\\APP\\Language\\RespackEn.rpk", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks both
    // handles for null.
    ASSERT_NE(zh_, nullptr) << platform::LastPackError();
    ASSERT_NE(en_, nullptr) << platform::LastPackError();
  }
  void TearDown() override {
    if (zh_) FreeLibrary(zh_);
    if (en_) FreeLibrary(en_);
  }

  // Declared before the handles and destroyed only after TearDown has released them, so the pack
  // files outlive their use.
  platform::testing::TempDeviceRoot device_{"corvane-respack-"};
  HMODULE zh_ = nullptr;
  HMODULE en_ = nullptr;
};

TEST_F(Packs, StringTablesHoldEveryListedTextAndNothingElse) {
  const auto rows = Tsv(kResources + "/strings.tsv");
  // Adding or removing a text means changing this number too.
  ASSERT_EQ(rows.size(), 754u);
  std::map<UINT, std::vector<std::string>> byId;
  for (const auto& r : rows) byId[static_cast<UINT>(std::stoul(r[0]))] = r;
  // The range takes in 2000–2999, the ids that the builder accepts without requiring them, so an
  // unlisted one must read as empty.
  for (UINT id = 0; id < 3000; ++id) {
    auto it = byId.find(id);
    if (it == byId.end()) {
      EXPECT_EQ(String(zh_, id), L"") << id;
      EXPECT_EQ(String(en_, id), L"") << id;
      continue;
    }
    const std::wstring zh = Unescape(it->second[1]);
    // The same fallback as in ReadStrings: an empty English cell stands for the Chinese text.
    const std::wstring en = it->second[2].empty() ? zh : Unescape(it->second[2]);
    EXPECT_EQ(String(zh_, id), zh) << id;
    EXPECT_EQ(String(en_, id), en) << id;
    // A screen fills both languages with the same arguments.
    EXPECT_EQ(Placeholders(en), Placeholders(zh)) << id;
  }
  // One block for each sixteen ids that hold a text, none other.
  std::set<UINT> wanted;
  // The block number AddStringBlocks uses: id 101 gives 101 / 16 + 1 = 7, and ids 96 to 111 share
  // that block.
  for (const auto& kv : byId) wanted.insert(kv.first / 16 + 1);
  int blocks = 0;
  // The bound is 4096, the block of 65535, the highest 16-bit id.
  for (int n = 1; n <= 0xFFFF / 16 + 1; ++n)
    if (FindResource(zh_, MAKEINTRESOURCE(n), RT_STRING)) ++blocks;
  EXPECT_EQ(blocks, static_cast<int>(wanted.size()));
}

// These texts are written out here instead of read from the table, so an edit to the table that
// the test above would follow still fails here.
TEST_F(Packs, QuotedTextsAreExact) {
  const std::pair<UINT, const wchar_t*> rows[] = {
      {101, L"中文"},
      {134, L"GPS模式"},
      {135, L"正常"},
      {136, L"模拟"},
      {137, L"关闭"},
      {138, L"广域差分"},
      {204, L"%s航点已被添加到%s航线的末尾"},
      {368, L"确定"},
      {371, L"取消"},
      {406, L"开始：%s\n结束：%s\n长度：%s"},
      {1412, L"GPS"},
      {1413, L"未定位"},
      {1414, L"信号差"},
      {1415, L"已经定位"},
      {1437, L"正在计算 %d%%"},
      {1588, L"GPS+北斗"},
      {1589, L"GPS"},
      {1590, L"北斗"},
      {1591, L"GLONASS"},
      {1592, L"GPS+GLONASS"},
      {1593, L"GPS+"},
  };
  for (const auto& r : rows) EXPECT_EQ(String(zh_, r.first), r.second) << r.first;
  EXPECT_EQ(String(en_, 101), L"English");
  // 283 lies just past the listed range 101–282. Its block, 18, exists because of its neighbours,
  // and its slot there has length 0.
  EXPECT_EQ(String(zh_, 283), L"");
}

// Both packs speak their own language throughout: every text written (no
// "[S<id>]" mark of a text still to write), the English one in English
// (no empty text that would fall back to the Chinese, no Chinese character
// but in the name of the Chinese language itself).
TEST_F(Packs, EveryTextIsWrittenInItsPacksLanguage) {
  auto chinese = [](const std::wstring& s) {
    // Besides ideographs, the ranges take in full-width forms, so a full-width colon left in an
    // English text also counts as Chinese.
    for (wchar_t c : s)
      if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    return false;
  };
  const UINT chineseName = 101;  // "中文" may name the language in either pack
  for (const auto& r : Tsv(kResources + "/strings.tsv")) {
    const UINT id = static_cast<UINT>(std::stoul(r[0]));
    // Fatal, because the next line indexes r[2].
    ASSERT_EQ(r.size(), 3u) << id;
    EXPECT_FALSE(r[2].empty()) << id << ": no English text";
    for (HMODULE pack : {zh_, en_}) EXPECT_EQ(String(pack, id).find(L"[S"), std::wstring::npos) << id;
    if (id != chineseName) EXPECT_FALSE(chinese(String(en_, id))) << id << ": Chinese in the English pack";
  }
}

TEST_F(Packs, BitmapsHaveTheDepthAndSizeOfTheirRow) {
  const auto rows = Tsv(kResources + "/images.tsv");
  // The sum of the counts per depth that ReadImages demands: 198 + 144 + 18 + 1.
  ASSERT_EQ(rows.size(), 361u);
  for (HMODULE pack : {zh_, en_}) {
    for (const auto& r : rows) {
      const int id = std::stoi(r[0]);
      HBITMAP bmp = LoadBitmap(pack, MAKEINTRESOURCE(id));
      ASSERT_NE(bmp, nullptr) << id << ": " << platform::LastPackError();
      BITMAP info = {};
      GetObject(bmp, sizeof info, &info);
      EXPECT_EQ(info.bmBitsPixel, std::stoi(r[1])) << id;
      EXPECT_EQ(info.bmWidth, std::stoi(r[2])) << id;
      EXPECT_EQ(info.bmHeight, std::stoi(r[3])) << id;
      DeleteObject(bmp);
    }
    // 103 falls between the ids 102 and 104 and belongs to no bitmap.
    EXPECT_EQ(LoadBitmap(pack, MAKEINTRESOURCE(103)), nullptr);
  }
}

TEST_F(Packs, PngImagesDecodeAtTheirSizes) {
  for (int id = 630; id <= 639; ++id) {
    HRSRC r = FindResource(zh_, MAKEINTRESOURCE(id), L"PNG");
    ASSERT_NE(r, nullptr) << id;
    platform::Image img;
    ASSERT_TRUE(img.LoadMemory(LockResource(LoadResource(zh_, r)), SizeofResource(zh_, r))) << id << img.error();
    EXPECT_EQ(img.width(), id < 632 ? 240 : 70) << id;
    // Odd frames are one row taller, as Png() makes them: 632 is 70 high, 633 is 71.
    EXPECT_EQ(img.height(), id < 632 ? 200 : 70 + id % 2) << id;
  }
  // A bitmap 640 does exist. The lookup goes by type as well as id, so it must not turn up under
  // "PNG".
  EXPECT_EQ(FindResource(zh_, MAKEINTRESOURCE(640), L"PNG"), nullptr);
}

// Every bitmap is real artwork: no placeholder mark (magenta, the colour
// key, appears only where a row declares the picture keyed) and, from 8 bits
// up, more than one colour unless the row declares it one flat colour.
TEST_F(Packs, PicturesHaveNoPlaceholderMarkAndAreNotFlat) {
  for (const auto& r : Tsv(kResources + "/images.tsv")) {
    const int id = std::stoi(r[0]), bits = std::stoi(r[1]), w = std::stoi(r[2]), h = std::stoi(r[3]);
    // The pixel addressing below works in whole bytes and cannot reach packed single bits.
    if (bits == 1) continue;
    const bool keyed = r[5].find("keyed=1") != std::string::npos, flat = r[5].find("flat=1") != std::string::npos;
    HRSRC res = FindResource(zh_, MAKEINTRESOURCE(id), RT_BITMAP);
    ASSERT_NE(res, nullptr) << id;
    const uint8_t* dib = static_cast<const uint8_t*>(LockResource(LoadResource(zh_, res)));
    // Bytes 32 and 33 are the low half of the header's colour count, little-endian. The colour
    // table follows the 40-byte header, and the pixels follow the table.
    uint32_t colours = dib[32] | (dib[33] << 8);
    // By the bitmap format's convention, a count of 0 at 8 bits means the full 256 entries.
    if (bits == 8 && colours == 0) colours = 256;
    const uint8_t* table = dib + 40;
    const uint8_t* rows = table + 4 * colours;
    // Rows are padded to four bytes: 75 pixels at 8 bits are 600 bits, which round up to 19 words,
    // or 76 bytes.
    const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    std::set<uint32_t> seen;
    int magenta = 0;
    // The rows are stored bottom-up, but that does not matter here, as pixels are only counted and
    // collected.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = bits == 8 ? table + 4 * rows[y * stride + x] : rows + y * stride + x * (bits / 8);
        const int alpha = bits == 32 ? p[3] : 255;
        // A fully transparent pixel has no colour left after premultiplying, and its alpha of 0
        // would be a divisor below.
        if (alpha == 0) continue;
        // 32-bit pixels are premultiplied: compare the straight colour.
        auto straight = [&](int c) { return bits == 32 ? (c * 255 + alpha / 2) / alpha : c; };
        // Low alpha loses precision: 200 at alpha 100 is stored as 78 and comes back as 199. The
        // extremes 0 and 255 come back exactly, so the test for pure magenta holds at any alpha
        // above 0.
        const int b = straight(p[0]), g = straight(p[1]), red = straight(p[2]);
        if (red == 255 && g == 0 && b == 255) ++magenta;
        // Alpha is part of the key, so a shape of one colour with soft edges counts as more than
        // one.
        seen.insert(static_cast<uint32_t>(b | (g << 8) | (red << 16)) | (static_cast<uint32_t>(alpha) << 24));
      }
    if (!keyed) EXPECT_EQ(magenta, 0) << "bitmap " << id << " shows the colour key";
    if (!flat) EXPECT_GT(seen.size(), 1u) << "bitmap " << id << " is flat";
  }
}

// ImageMagick reads what the pack holds: bitmaps given their file header,
// PNGs as they are.
TEST_F(Packs, ImageMagickReadsEveryPicture) {
  if (!platform::testing::HaveTool("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  const std::string dir = device_.Host("extracted");
  fs::create_directories(dir);
  std::map<std::string, std::string> expected;  // file → "w h class depth alpha"
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
  };
  for (const auto& r : Tsv(kResources + "/images.tsv")) {
    const int id = std::stoi(r[0]), bits = std::stoi(r[1]);
    HRSRC res = FindResource(zh_, MAKEINTRESOURCE(id), RT_BITMAP);
    ASSERT_NE(res, nullptr) << id;
    const uint8_t* dib = static_cast<const uint8_t*>(LockResource(LoadResource(zh_, res)));
    const uint32_t size = SizeofResource(zh_, res);
    const uint32_t colors = dib[32] | (dib[33] << 8);
    // File header, info header and colour table come before the pixels: 54 bytes without a table,
    // 62 with two colours, 1078 with 256.
    const uint32_t offset = 14 + 40 + 4 * colors;
    std::vector<uint8_t> file = {'B', 'M'};
    // File size, a reserved zero and the pixel offset, little-endian; with "BM" they make up the
    // 14-byte file header.
    for (uint32_t v : {14 + size, 0u, offset})
      for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
    file.insert(file.end(), dib, dib + size);
    save("b" + r[0] + ".bmp", file);
    const char* kind = bits == 1 ? "PseudoClass 1 False" : bits == 8 ? "PseudoClass 8 False"
                       : bits == 24                ? "DirectClass 8 False"
                                                   : "DirectClass 8 True";
    expected["b" + r[0] + ".bmp"] = r[2] + " " + r[3] + " " + kind;
  }
  for (int id = 630; id <= 639; ++id) {
    HRSRC res = FindResource(zh_, MAKEINTRESOURCE(id), L"PNG");
    const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(zh_, res)));
    save("p" + std::to_string(id) + ".png", std::vector<uint8_t>(p, p + SizeofResource(zh_, res)));
    // EncodePng writes four channels for every picture, hence the alpha in each expectation.
    expected["p" + std::to_string(id) + ".png"] =
        std::string(id < 632 ? "240 200" : id % 2 ? "70 71" : "70 70") + " DirectClass 8 True";
  }
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand("cd '" + dir + "' && identify -format '%f %w %h %r %z %A\\n' *", &out), 0)
      << out;
  // Lines: file, width, height, class, colour space, [matte,] depth, alpha.
  std::map<std::string, std::string> seen;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::vector<std::string> w;
    for (std::string x; f >> x;) w.push_back(x);
    if (w.size() < 7) continue;
    const std::string& alpha = w.back();
    // Depth is counted from the end because the optional word shifts it. "b102.bmp 32 32
    // PseudoClass sRGB 8 False" becomes "32 32 PseudoClass 8 False"; an alpha word other than
    // "False" counts as "True".
    seen[w[0]] = w[1] + " " + w[2] + " " + w[3] + " " + w[w.size() - 2] + " " + (alpha == "False" ? "False" : "True");
  }
  // Catches files that identify left out or listed beyond those expected; the lookup below would
  // add an empty entry for a missing one.
  EXPECT_EQ(seen.size(), expected.size()) << out.substr(0, 400);
  for (const auto& kv : expected) EXPECT_EQ(seen[kv.first], kv.second) << kv.first;
}

/* ---- The builder's checks -------------------------------------------------------- */

class Builder : public ::testing::Test {
 protected:
  // Runs the builder on the committed tables with one change applied;
  // the exit status and the output.
  int Build(const std::string& stringsEdit, const std::string& imagesEdit, std::string* out) {
    const std::string strings = dir_.base() + "/strings.tsv", images = dir_.base() + "/images.tsv";
    // Overwriting gives each call the committed tables again, so the edits of successive cases do
    // not add up.
    fs::copy_file(kResources + "/strings.tsv", strings, fs::copy_options::overwrite_existing);
    fs::copy_file(kResources + "/images.tsv", images, fs::copy_options::overwrite_existing);
    // The edit stands between single quotes in the shell command, so it must contain none itself.
    // An edit that matches nothing leaves the table valid, and the case then fails because the
    // build succeeds.
    if (!stringsEdit.empty()) platform::testing::RunCommand("sed -i '" + stringsEdit + "' '" + strings + "'");
    if (!imagesEdit.empty()) platform::testing::RunCommand("sed -i '" + imagesEdit + "' '" + images + "'");
    return platform::testing::RunCommand(kBin + "/respack --strings '" + strings + "' --images '" + images +
                                             "' --out-dir '" + dir_.base() + "'",
                                         out);
  }
  platform::testing::TempDeviceRoot dir_{"corvane-respack-build-"};
};

TEST_F(Builder, TheCommittedTablesBuildTheSamePacks) {
  std::string out;
  ASSERT_EQ(Build("", "", &out), 0) << out;
  for (const char* name : {"Respack.rpk", "RespackEn.rpk"}) {
    std::ifstream a(dir_.base() + "/" + name, std::ios::binary), b(kBin + "/" + name, std::ios::binary);
    const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
    // Two unreadable files would compare equal as empty strings, so this check has to come with
    // the comparison.
    EXPECT_FALSE(x.empty());
    EXPECT_TRUE(x == y) << name << ": the build is not reproducible";
  }
}

TEST_F(Builder, TablesThatBreakTheIdsAreRefused) {
  // Each case holds a sed edit for one table and a part of the message expected. An edit has to
  // pass the checks that run before the one it aims at: making bitmap 102 32 bits deep leaves 197
  // at 8 bits and trips the depth count, while making it 31 high keeps the depth counts and trips
  // the count of 32x32@8.
  struct Case {
    const char* what;
    const char* strings;
    const char* images;
    const char* message;
  } cases[] = {
      {"string missing", "/^1437\\t/d", "", "string 1437 is missing"},
      {"extra string", "$a 283\\tx\\t", "", "string 283: not an id"},
      {"string twice", "$a 1437\\tx\\t", "", "listed twice"},
      {"no Chinese text", "s/^1413\\t[^\\t]*/1413\\t/", "", "no Chinese text"},
      {"bad escape", "s/^1413\\t[^\\t]*/1413\\tx\\\\q/", "", "unknown escape"},
      {"bitmap missing", "", "/^576\\t/d", "bitmap 576 is missing"},
      {"extra bitmap", "", "$a 103\\t8\\t32\\t32\\tplate\\tfill=field\\tx", "bitmap 103: not a bitmap id"},
      {"unknown kind", "", "s/^102\\t8\\t32\\t32\\ttile/102\\t8\\t32\\t32\\tsketch/", "unknown picture kind"},
      {"unknown icon", "", "s/^102\\t\\(.*\\)glyph=flag/102\\t\\1glyph=no_such_icon/", "no icon named"},
      {"unknown colour", "", "s/^102\\t\\(.*\\)back=red/102\\t\\1back=mauve/", "unknown colour"},
      {"bad recipe word", "", "s/^102\\t\\(.*\\)back=red/102\\t\\1back/", "not key=value"},
      {"pinned depth", "", "s/^125\\t24\\t/125\\t32\\t/", "must be 240 x 320 at 24 bits"},
      {"pinned size", "", "s/^610\\t32\\t229\\t229/610\\t32\\t229\\t228/", "must be 229 x 229"},
      {"depth count", "", "s/^102\\t8\\t32\\t32/102\\t32\\t32\\t32/", "bits"},
      {"size count", "", "s/^102\\t8\\t32\\t32/102\\t8\\t32\\t31/", "32x32@8"},
      {"bad depth", "", "s/^102\\t8\\t/102\\t16\\t/", "depth must be"},
      {"short row", "", "s/^102\\t8\\t32\\t32/102\\t8\\t32/", "columns expected"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(Build(c.strings, c.images, &out), 0) << c.what;
    // The exit status alone would also accept a refusal for another reason; the message ties it to
    // the intended check.
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

}  // namespace

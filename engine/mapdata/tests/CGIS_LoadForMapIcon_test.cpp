/*
 * CGIS_LoadForMapIcon_test.cpp — icon lookup by class, alignment, the two
 * blitters against a per-pixel reference, icon packs, the configuration
 * folder's images and vehicle icon sets (hand-made zip files).
 */
#include "sde/CGIS_LoadForMapIcon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PictureFixture.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/testing/BytesRead.h"
#include "platform/testing/PngBytes.h"
#include "platform/testing/WithinChild.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::Bmp;
using mapdata_test::Bytes;
using mapdata_test::MapDataTest;
using mapdata_test::Pack;
using mapdata_test::Zip;
using platform::testing::BlankPng;
using sde::CGIS_LoadForMapIcon;

/* A w × h picture whose pixel (x, y) (top row first) is 0xRRGGBB from
 * `colour`, stored bottom-up as BMPs are. */
std::string Icon24(int w, int h, std::function<uint32_t(int, int)> colour) {
  return Bmp(w, h, 24, [=](int x, int y) { return colour(x, h - 1 - y); });
}
std::string Icon32(int w, int h, std::function<uint32_t(int, int)> argb) {
  return Bmp(w, h, 32, [=](int x, int y) { return argb(x, h - 1 - y); });
}

struct Screen {
  int w, h;
  std::vector<unsigned char> px;
  sde::tagUIDRAW draw;
  Screen(int width, int height, unsigned char fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width * 3 + 1) * height, fill),
        draw{width, height, 24, width * 3 + 1, nullptr} {
    draw.pixels = px.data();
  }
  uint32_t At(int x, int y) const {
    const unsigned char* p = &px[static_cast<size_t>(y) * draw.pitch + 3 * x];
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  }
};

class MapIconTest : public MapDataTest {
 protected:
  CGIS_LoadForMapIcon* Icons() { return Loader<CGIS_LoadForMapIcon>(sde::EN_LOADER_MAPICON); }
  void Data(const std::string& b0, const std::string& i1) {
    std::string ini = "[map_data_path]\r\n[tmp_data_path]\r\n";
    if (!b0.empty()) ini += "data.b0=\\SDMMC\\Map\\data.b0\r\n", Put("data.b0", b0);
    if (!i1.empty()) ini += "data.i1=\\SDMMC\\Map\\data.i1\r\n", Put("data.i1", i1);
    Put("dg.ini", ini);
    Open(1);
  }
  int Reg(short cls, short index, const std::string& file) {
    return Icons()->SetIconBmp(cls, index, reinterpret_cast<const unsigned char*>(file.data()),
                               static_cast<int>(file.size()));
  }
};

/* Pixel (x, y) of the 5 × 3 test icon: distinct colours, one magenta. */
uint32_t Pattern(int x, int y) { return x == 1 && y == 1 ? 0xFF00FF : 0x100000 * (x + 1) + 0x10 * (y + 1) + 0x800; }

TEST_F(MapIconTest, AlignsAndClipsAgainstAReference) {
  const std::string icon = Icon24(5, 3, Pattern);
  const struct {
    const char* name;
    int mode;             // −1 none
    sde::tagMPOINT anchor;  // used when x ≥ 0 and there is no mode
    int x, y;             // the point
    int left, top;        // expected top-left of the icon
  } cases[] = {
      {"centred", -1, {-1, 0}, 10, 10, 8, 9},
      {"mode 0 top-left", 0, {}, 10, 10, 10, 10},
      {"mode 1 bottom-left", 1, {}, 10, 10, 10, 8},
      {"mode 2 top-right", 2, {}, 10, 10, 6, 10},
      {"mode 3 bottom-right", 3, {}, 10, 10, 6, 8},
      {"mode 7 centred", 7, {}, 10, 10, 8, 9},
      {"anchor (4, 2)", -1, {4, 2}, 10, 10, 6, 8},
      {"clipped left", -1, {-1, 0}, 0, 5, -2, 4},
      {"clipped top", -1, {-1, 0}, 5, 0, 3, -1},
      {"clipped right", -1, {-1, 0}, 15, 5, 13, 4},
      {"clipped bottom", -1, {-1, 0}, 5, 11, 3, 10},
      {"outside", -1, {-1, 0}, 40, 40, 38, 39},
  };
  short cls = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++cls;  // a fresh class per case
    const int id = Reg(cls, 0, icon);
    ASSERT_EQ(id, cls << 16);
    if (c.mode >= 0) Icons()->SetIconAlign(cls, c.mode);
    else if (c.anchor.x >= 0) Icons()->SetIconAlign(cls, c.anchor);
    Screen s(16, 12, 0x33);
    ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, c.x, c.y, id), 1);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const int ix = x - c.left, iy = y - c.top;
        uint32_t want = 0x333333;
        if (ix >= 0 && ix < 5 && iy >= 0 && iy < 3 && Pattern(ix, iy) != 0xFF00FF) want = Pattern(ix, iy);
        ASSERT_EQ(s.At(x, y), want) << x << "," << y;
      }
    EXPECT_EQ(s.px.back(), 0x33) << "pitch padding untouched";
  }
}

TEST_F(MapIconTest, FourComponentsBlendByAlpha) {
  const int id = Reg(30, 1, Icon32(3, 1, [](int x, int) {
    return x == 0 ? 0x00FFFFFFu : x == 1 ? 0x80C86432u : 0xFF010203u;
  }));
  Screen s(3, 1, 0);
  Icons()->SetIconAlign(30, 0);
  ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, 0, 0, id), 1);
  const uint32_t r = 128 * 0xC8 / 255, g = 128 * 0x64 / 255, b = 128 * 0x32 / 255;
  EXPECT_EQ(s.At(0, 0), 0u);
  EXPECT_EQ(s.At(1, 0), r << 16 | g << 8 | b);
  EXPECT_EQ(s.At(2, 0), 0x010203u);
}

TEST_F(MapIconTest, DefaultMarkerAndRegisteredBitmaps) {
  Screen s(12, 12, 0x80);
  ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, 6, 6, 0), 1);
  const uint32_t row6[12] = {0x808080, 0x808080, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF,
                             0x808080, 0x808080};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(s.At(x, 6), row6[x]) << x;
  EXPECT_EQ(s.At(6, 2), 0xFFFFFFu);
  EXPECT_EQ(s.At(6, 10), 0x808080u);
  EXPECT_EQ(Icons()->DrawMapIcon(&s.draw, 6, 6, 3), 1) << "other class-0 ids draw nothing";
  int w = 0, h = 0;
  EXPECT_EQ(Icons()->GetIconSize(w, h, 0), 1);
  EXPECT_EQ(w * 100 + h, 1212);

  EXPECT_EQ(Reg(40, -1, Icon24(2, 2, [](int, int) { return 1u; })), 40 << 16 | 0xFFFF);
  EXPECT_EQ(Reg(40, -1, Icon24(3, 5, [](int, int) { return 2u; })), 40 << 16 | 0xFFFF) << "replaced";
  EXPECT_EQ(Icons()->GetIconSize(w, h, 40 << 16 | 0xFFFF), 1);
  EXPECT_EQ(w * 100 + h, 305);
  EXPECT_EQ(Reg(40, 2, "not a picture"), -1);
  EXPECT_EQ(Icons()->DrawMapIcon(&s.draw, 6, 6, 41 << 16), 0) << "no image";
}

TEST_F(MapIconTest, IconPacks) {
  const std::string red = Icon24(4, 4, [](int, int) { return 0xFF0000u; });
  std::string b0 = Pack({{0, red}, {1, Icon24(6, 2, [](int, int) { return 0x00FF00u; })}, {2, "bad"}, {3, red}});
  Data(b0, Pack({{0, red}, {1, "bad"}, {2, Icon24(2, 8, [](int, int) { return 1u; })}}));
  int w = 0, h = 0;
  EXPECT_EQ(Icons()->GetIconSize(w, h, 1 << 16 | 1), 1);
  EXPECT_EQ(w * 10 + h, 62);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 1 << 16 | 3), 0) << "pack B stops at its first bad entry";
  EXPECT_EQ(Icons()->GetIconSize(w, h, 1 << 16 | 4), 0);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 2 << 16 | 2), 1) << "pack F loads entry by entry";
  EXPECT_EQ(w * 10 + h, 28);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 2 << 16 | 1), 0);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 2 << 16 | 3), 0);

  Screen s(10, 10, 0);
  ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, 5, 5, 1 << 16), 1);
  EXPECT_EQ(s.At(3, 3), 0xFF0000u) << "pack B centred";
  EXPECT_EQ(s.At(2, 2), 0u);
  Screen t(10, 10, 0);
  Icons()->SetIconAlign(1, 2);
  ASSERT_EQ(Icons()->DrawMapIcon(&t.draw, 5, 5, 1 << 16), 1);
  EXPECT_EQ(t.At(1, 5), 0xFF0000u) << "mode 2 hangs to the lower left";
  EXPECT_EQ(t.At(5, 5), 0u);
  EXPECT_EQ(t.At(1, 4), 0u);
}

TEST_F(MapIconTest, ConfigurationFolderImages) {
  for (int i = 1; i <= 5; ++i) device_.Put("APP/cfg2/wp/" + std::to_string(i) + ".bmp", Icon24(4, 4, [i](int, int) {
                                             return 0x010101u * i;
                                           }));
  device_.Put("APP/cfg2/cursor/1.bmp", Icon24(4, 4, [](int, int) { return 0xAA0000u; }));
  device_.Put("APP/cfg2/vehicle2d/1.bmp", Icon24(2, 2, [](int, int) { return 0x00AA00u; }));
  Screen s(12, 12, 0);
  ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, 6, 6, 3 << 16 | 4), 1);
  EXPECT_EQ(s.At(6, 5), 0x050505u) << "waypoint: bottom-left corner on the point";
  EXPECT_EQ(s.At(6, 6), 0u);
  EXPECT_EQ(s.At(6, 2), 0x050505u);
  Screen t(12, 12, 0);
  ASSERT_EQ(Icons()->DrawMapIcon(&t.draw, 6, 6, 4 << 16 | 77), 1);
  EXPECT_EQ(t.At(6, 6), 0xAA0000u) << "cursor: top-left corner on the point";
  EXPECT_EQ(t.At(9, 9), 0xAA0000u);
  EXPECT_EQ(t.At(5, 6), 0u);
  int w = 0, h = 0;
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 1), 1);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 0), 0) << "frame 0";
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 25), 0) << "frame 25";
  EXPECT_EQ(Icons()->GetIconSize(w, h, 7 << 16), 0) << "no centre image";
}

// A picture that is missing is looked for once, not on every frame that
// draws it; a found one is kept.  The configuration folder's images are
// looked for again only in another configuration folder.
TEST_F(MapIconTest, MissingPicturesAreLookedForOnce) {
  device_.Put("APP/icon/icon/1.bmp", Icon24(3, 3, [](int, int) { return 0x00AA00u; }));
  device_.Put("APP/other/cursor/1.bmp", Icon24(5, 5, [](int, int) { return 0xAA0000u; }));
  Icons()->SetIconSrc(130, "\\APP\\icon\\icon");
  struct Case {
    const char* legend;
    int id;
    int drawn;  // DrawMapIcon's answer
    int tries;  // looks in the file system over all frames
  } const cases[] = {
      {"a source's picture: found, kept", 130 << 16 | 1, 1, 1},
      {"a source's missing picture", 130 << 16 | 2, 0, 1},
      {"a source's index past its 100 slots", 130 << 16 | 100, 0, 0},
      {"a class without a source", 131 << 16 | 1, 0, 0},
      {"the missing centre picture", 7 << 16, 0, 1},
      {"a missing vehicle frame", 5 << 16 | 9, 0, 1},
      {"a missing car frame", 8 << 16 | 9, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const int before = Icons()->GetFileTries();
    for (int frame = 0; frame < 5; ++frame) {
      Screen s(8, 8, 0);
      ASSERT_EQ(Icons()->DrawMapIcon(&s.draw, 4, 4, c.id), c.drawn);
      if (c.drawn) {
        EXPECT_EQ(s.At(4, 4), 0x00AA00u);
      }
    }
    EXPECT_EQ(Icons()->GetFileTries() - before, c.tries);
  }

  int w = 0, h = 0;
  EXPECT_EQ(Icons()->GetIconSize(w, h, 4 << 16), 0) << "no cursor in the default folder";
  EXPECT_EQ(Icons()->GetIconSize(w, h, 4 << 16), 0);
  const int before = Icons()->GetFileTries();
  CGIS_LoadForMapIcon::SetConfigFolder("\\APP\\other");
  EXPECT_EQ(Icons()->GetIconSize(w, h, 4 << 16), 1) << "another configuration folder is looked in";
  EXPECT_EQ(w, 5);
  CGIS_LoadForMapIcon::SetConfigFolder(nullptr);
  EXPECT_EQ(Icons()->GetFileTries() - before, 1);
}

TEST_F(MapIconTest, SymbolPicturesRefusedOrUnreadableAreNamedOnce) {
  using platform::damaged::Action;
  platform::damaged::Clear();
  device_.Put("APP/icon/Symbol/1.png", BlankPng(8192, 8192));
  device_.Put("APP/icon/Symbol/2.png", BlankPng(100000, 1));
  device_.Put("APP/icon/Symbol/3.png", BlankPng(8, 8).substr(0, 40));  // cut short in its rows
  device_.Put("APP/icon/Symbol/4.png/inside", "a folder named as the picture");
  device_.Put("APP/icon/Symbol/6.png", BlankPng(8, 8));
  Icons()->SetIconSrc(126, "\\APP\\icon\\Symbol");
  struct Case {
    const char* legend;
    int index;
    int drawn;           // DrawMapIcon's answer
    const wchar_t* named;  // the file the damaged-files list names, or null
    Action action;
  } const cases[] = {
      {"8192 x 8192 in 8 KB: refused from its header", 1, 0, L"\\APP\\icon\\Symbol\\1.png", Action::NotShown},
      {"100000 x 1: refused from its header", 2, 0, L"\\APP\\icon\\Symbol\\2.png", Action::NotShown},
      {"damaged", 3, 0, L"\\APP\\icon\\Symbol\\3.png", Action::NotUsed},
      {"a folder", 4, 0, L"\\APP\\icon\\Symbol\\4.png", Action::NotRead},
      {"missing", 5, 0, L"\\APP\\icon\\Symbol\\5.png", Action::NotRead},
      {"a good one", 6, 1, nullptr, Action::NotUsed},
  };
  ASSERT_GT(BlankPng(8192, 8192).size(), 8000u);
  ASSERT_LT(BlankPng(8192, 8192).size(), 8400u);
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.legend);
      const int before = Icons()->GetFileTries();
      // Eighty waypoints of the symbol: it is looked for once.
      for (int point = 0; point < 80; ++point) {
        Screen screen(16, 16, 0x55);
        ASSERT_EQ(Icons()->DrawMapIcon(&screen.draw, 8, 8, (126 << 16) | c.index), c.drawn);
      }
      EXPECT_EQ(Icons()->GetFileTries() - before, pass == 0 || !c.drawn ? 1 : 0);
      const std::vector<platform::damaged::Report> told = platform::damaged::Take();
      if (pass == 0 && c.named) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].path, c.named);
        EXPECT_EQ(told[0].action, c.action);
        EXPECT_EQ(told[0].subject, platform::damaged::Subject::MapSymbol) << "told as a map symbol";
      } else {
        EXPECT_TRUE(told.empty());
      }
    }
    // Another map data set: the missing pictures are looked for again (a
    // new card may bring them), but each file is still named only once.
    if (pass == 0) {
      Data(Pack({{0, Icon24(2, 2, [](int, int) { return 0x123456u; })}}), "");
      Icons()->GetMapIcon(1 << 16);
    }
  }
}

/* The PNG with a byte of its first row data flipped: its header still
 * reads, its rows no longer decode (their checksum fails).  A refusal
 * told as too large, not damaged, shows the header refused it. */
std::string BrokenRows(std::string png) {
  const size_t idat = png.find("IDAT");
  png[idat + 4 + 2] = static_cast<char>(png[idat + 4 + 2] ^ 0x5A);
  return png;
}

// Symbols are bounded as symbols: a picture wider or taller than a
// symbol is drawn is refused from its header, at the per-picture limit
// (4096 x 4096, 16 M pixels in 6 KB) as much as just past the symbol's
// size, and eighty waypoints of such symbols each tell theirs once.
TEST_F(MapIconTest, SymbolsLargerThanASymbolAreRefusedFromTheirHeaders) {
  using platform::damaged::Action;
  const int side = CGIS_LoadForMapIcon::kMaxSymbolSide;
  const std::string limit = BrokenRows(BlankPng(4096, 4096));
  ASSERT_LT(limit.size(), 8000u);
  struct Case {
    const char* legend;
    std::string png;
    int drawn;
    std::vector<Action> told;
  } const cases[] = {
      {"4096 x 4096, the per-picture limit", limit, 0, {Action::NotShown}},
      {"one pixel wider than a symbol", BrokenRows(BlankPng(side + 1, side)), 0, {Action::NotShown}},
      {"one pixel taller than a symbol", BrokenRows(BlankPng(1, side + 1)), 0, {Action::NotShown}},
      {"a symbol's size: decoded", BlankPng(side, side), 1, {}},
      {"a symbol's size, rows broken: decoded, damaged", BrokenRows(BlankPng(side, side)), 0, {Action::NotUsed}},
  };
  platform::damaged::Clear();
  int n = 0;
  for (const Case& c : cases) device_.Put("APP/icon/Symbol/" + std::to_string(++n) + ".png", c.png);
  // Eighty waypoints, each with a symbol of its own at the limit.
  for (int i = 20; i < 100; ++i) device_.Put("APP/icon/Symbol/" + std::to_string(i) + ".png", limit);
  Icons()->SetIconSrc(126, "\\APP\\icon\\Symbol");
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Screen screen(16, 16, 0x55);
    EXPECT_EQ(Icons()->DrawMapIcon(&screen.draw, 8, 8, (126 << 16) | ++n), c.drawn);
    std::vector<Action> told;
    for (const auto& r : platform::damaged::Take()) told.push_back(r.action);
    EXPECT_EQ(told, c.told);
  }
  for (int frame = 0; frame < 2; ++frame)
    for (int i = 20; i < 100; ++i) {
      Screen screen(16, 16, 0x55);
      ASSERT_EQ(Icons()->DrawMapIcon(&screen.draw, 8, 8, (126 << 16) | i), 0);
    }
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 80u);
  for (const auto& r : told) EXPECT_EQ(r.action, Action::NotShown) << platform::WideToUtf8(r.path);
}

// A refusal is remembered across start-ups while the file keeps its size,
// time and bytes: not decoded, not told again.  A file changed since is
// decided afresh, and so is one put back intact with the damaged one's
// size and time (as a copy that keeps times does); a damaged memory, or
// one of the older form without the bytes' sum, is read as far as it reads.
TEST_F(MapIconTest, ARefusalIsRememberedWhileTheFileIsUnchanged) {
  using platform::damaged::Action;
  device_.Put("APP/cfg2/keep", "");
  CGIS_LoadForMapIcon::SetConfigFolder("\\APP\\cfg2");
  const std::string good = BlankPng(8, 8), broken = BrokenRows(good);
  ASSERT_EQ(good.size(), broken.size());
  device_.Put("APP/icon/Symbol/1.png", BlankPng(4096, 4096));
  device_.Put("APP/icon/Symbol/2.png", broken);
  const std::string second = device_.Host("APP/icon/Symbol/2.png");
  // One start-up: a loader of its own, the damaged-files list empty; what
  // each symbol draws (1 or 0), what is told and how many files were
  // decoded.
  auto startUp = [&](std::vector<int> drawn, std::vector<Action> told, int decoded) {
    platform::damaged::Clear();
    CGIS_LoadForMapIcon icons(nullptr);
    icons.SetIconSrc(126, "\\APP\\icon\\Symbol");
    for (int i = 1; i <= 2; ++i) {
      Screen screen(16, 16, 0x55);
      EXPECT_EQ(icons.DrawMapIcon(&screen.draw, 8, 8, (126 << 16) | i), drawn[i - 1]) << "symbol " << i;
    }
    std::vector<Action> actions;
    for (const auto& r : platform::damaged::Take()) actions.push_back(r.action);
    EXPECT_EQ(actions, told);
    EXPECT_EQ(icons.GetSymbolDecodes(), decoded);
  };
  {
    SCOPED_TRACE("first start-up: both told");
    startUp({0, 0}, {Action::NotShown, Action::NotUsed}, 2);
  }
  auto remembered = [&] {
    const std::string memory = device_.Read("APP/cfg2/SymbolRefusals.txt");
    return std::count(memory.begin(), memory.end(), '\n');
  };
  EXPECT_EQ(remembered(), 2);
  {
    SCOPED_TRACE("next start-up: neither decoded nor told");
    startUp({0, 0}, {}, 0);
  }
  {
    // The intact copy put back over the damaged one, of the same size, at
    // the same time.
    SCOPED_TRACE("put back intact with the same size and time");
    const auto time = std::filesystem::last_write_time(second);
    device_.Put("APP/icon/Symbol/2.png", good);
    std::filesystem::last_write_time(second, time);
    startUp({0, 1}, {}, 1);
    SCOPED_TRACE("damaged again, at that time: decided and told again");
    device_.Put("APP/icon/Symbol/2.png", broken);
    std::filesystem::last_write_time(second, time);
    startUp({0, 0}, {Action::NotUsed}, 1);
    SCOPED_TRACE("a new time: decided afresh");
    device_.Put("APP/icon/Symbol/2.png", good);
    std::filesystem::last_write_time(second, time + std::chrono::seconds(2));
    startUp({0, 1}, {}, 1);
  }
  EXPECT_EQ(remembered(), 1) << "the changed file forgotten";
  {
    SCOPED_TRACE("a damaged memory, and one of the older form: decided and told again");
    const std::string older =
        std::to_string(BlankPng(4096, 4096).size()) + "\t" +
        std::to_string(std::filesystem::last_write_time(device_.Host("APP/icon/Symbol/1.png"))
                           .time_since_epoch()
                           .count()) +
        "\tL\t\\APP\\icon\\Symbol\\1.png\n";
    for (const std::string& memory :
         {std::string("x\ty\t0\tL\t\\APP\\icon\\Symbol\\1.png\n\xFF\xFE\n12\n"), older}) {
      device_.Put("APP/cfg2/SymbolRefusals.txt", memory);
      startUp({0, 1}, {Action::NotShown}, 2);
      startUp({0, 1}, {}, 1);
    }
  }
  CGIS_LoadForMapIcon::SetConfigFolder(nullptr);
}

using platform::testing::BytesRead;

/* A 64 x 64 RGBA PNG whose deflated rows go on for `pad` zero bytes. */
std::string InflatingPng(unsigned long long pad) {
  const std::string row = std::string(1, '\0') + std::string(64 * 4, '\x40');
  std::string rows;
  for (int y = 0; y < 64; ++y) rows += row;
  return platform::testing::PaddedPng(64, 64, std::string("\x08\x06\0\0\0", 5), rows, pad);
}

// Symbol files are bounded by what a symbol needs: one larger than any
// symbol's file is refused from its size before any of it is read, and
// told as too large; within that size, compressed data after a symbol's
// rows is never inflated; a file of exactly the limit is a symbol.  Each start-up runs in a child bound to a few
// seconds, where reading or inflating what these files hold takes far
// longer; the kernel counts the child's reads.  A damaged "n.bmp" beside
// a large "n.png" is told with it and, like it, remembered: the next
// start-up neither reads the large file nor tells either.
TEST_F(MapIconTest, SymbolFilesAreBoundedByWhatASymbolNeeds) {
  using platform::damaged::Action;
  device_.Put("APP/cfg2/keep", "");
  CGIS_LoadForMapIcon::SetConfigFolder("\\APP\\cfg2");
  const std::string plain = InflatingPng(0);
  auto sparse = [&](const std::string& name, const std::string& head, unsigned long long size) {
    device_.Put("APP/icon/Symbol/" + name, head);
    std::filesystem::resize_file(device_.Host("APP/icon/Symbol/" + name), size);
  };
  sparse("1.png", plain, 64ull << 20);                               // a valid symbol padded to 64 MiB
  device_.Put("APP/icon/Symbol/2.png", InflatingPng(1ull << 30));    // inflates to 1 GiB, about 1 MB
  device_.Put("APP/icon/Symbol/3.png", InflatingPng(200ull << 20));  // inflates to 200 MiB, within the size
  sparse("4.bmp", Bmp(64, 64, 24, [](int, int) { return 0x123456u; }), 48ull << 20);  // a symbol padded
  sparse("5.png", std::string("GIF89a\x40\0\x40\0\0\0\0", 13), 19ull << 20);          // read by content
  device_.Put("APP/icon/Symbol/6.bmp", Bmp(8, 8, 24, [](int, int) { return 0u; }).substr(0, 60));  // cut
  sparse("6.png", plain, 48ull << 20);
  sparse("7.png", plain, CGIS_LoadForMapIcon::kMaxSymbolFileBytes);      // a symbol of the size limit
  sparse("8.png", plain, CGIS_LoadForMapIcon::kMaxSymbolFileBytes + 1);  // one byte more
  ASSERT_GT(device_.Read("APP/icon/Symbol/2.png").size(), CGIS_LoadForMapIcon::kMaxSymbolFileBytes);
  ASSERT_LT(device_.Read("APP/icon/Symbol/3.png").size(), CGIS_LoadForMapIcon::kMaxSymbolFileBytes);
  struct Case {
    const char* legend;
    int number;
    int drawn;
    std::vector<Action> told;  // at the first start-up; the next tells nothing
  } const cases[] = {
      {"a 64 x 64 PNG padded to 64 MiB", 1, 0, {Action::NotShown}},
      {"a 64 x 64 PNG inflating to 1 GiB", 2, 0, {Action::NotShown}},
      {"a 64 x 64 PNG inflating to 200 MiB in a symbol's size", 3, 1, {}},
      {"a 64 x 64 BMP padded to 48 MiB", 4, 0, {Action::NotShown}},
      {"a 64 x 64 GIF of 19 MiB", 5, 0, {Action::NotShown}},
      {"a damaged n.bmp beside a 48 MiB n.png", 6, 0, {Action::NotUsed, Action::NotShown}},
      {"a 64 x 64 PNG of exactly the size limit", 7, 1, {}},
      {"a 64 x 64 PNG of one byte more", 8, 0, {Action::NotShown}},
  };
  for (int boot = 0; boot < 2; ++boot)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.legend) + (boot ? ", next start-up" : ", first start-up"));
      // The child's answer: 1 drawn otherwise, 2 told otherwise, 4 more
      // read than a symbol's file may hold twice over.
      const std::vector<Action> told = boot ? std::vector<Action>() : c.told;
      const int answer = platform::testing::InChildWithin(20000, [&] {
        platform::damaged::Clear();
        const long long before = BytesRead();
        CGIS_LoadForMapIcon icons(nullptr);
        icons.SetIconSrc(126, "\\APP\\icon\\Symbol");
        Screen screen(80, 80, 0x55);
        const int drawn = icons.DrawMapIcon(&screen.draw, 40, 40, (126 << 16) | c.number);
        const long long read = BytesRead() - before;
        std::vector<Action> actions;
        for (const auto& r : platform::damaged::Take()) actions.push_back(r.action);
        return (drawn != c.drawn ? 1 : 0) | (actions != told ? 2 : 0) |
               (read > 2 * static_cast<long long>(CGIS_LoadForMapIcon::kMaxSymbolFileBytes) ? 4 : 0);
      });
      EXPECT_EQ(answer, 0) << "-1: not done within the bound";
    }
  CGIS_LoadForMapIcon::SetConfigFolder(nullptr);
}

TEST_F(MapIconTest, VehiclePackAndSets) {
  const std::string f0 = Icon24(2, 2, [](int, int) { return 0x0000FFu; });
  const std::string f1 = Icon24(4, 2, [](int, int) { return 0x00FF00u; });
  device_.Put("SDMMC/veh/pack.zip", Zip({{"3.bmp", f1}, {"3d.bmp", f0}}));
  device_.Put("SDMMC/cars/car.veh", Zip({{"show0.bmp", f0}, {"show1.bmp", f1}, {"show3.bmp", f1}}, true));
  device_.Put("SDMMC/cars/empty.veh", Zip({{"show1.bmp", f0}}));
  device_.Put("SDMMC/cars/" + std::string(30, 'n') + ".veh", Zip({{"show0.bmp", f0}}));
  device_.Put("SDMMC/cars/notes.txt", "x");
  device_.Put("SDMMC/bomb/boom.veh", Zip({{"show0.bmp", std::string(5u << 20, '\0')}}, true));
  {
    // An entry whose headers claim 1 GiB (local and central sizes patched).
    std::string claim = Zip({{"show0.bmp", std::string(64u << 10, '\0')}}, true);
    for (size_t i = 0; i + 30 <= claim.size(); ++i) {
      const bool local = claim.compare(i, 4, "PK\x03\x04") == 0, central = claim.compare(i, 4, "PK\x01\x02") == 0;
      if (local || central) claim.replace(i + (local ? 22 : 24), 4, std::string("\0\0\0\x40", 4));
    }
    device_.Put("SDMMC/bomb/claim.veh", claim);
  }
  device_.Put("SDMMC/cars.veh", Zip({{"show0.bmp", f0}}));

  int w = 0, h = 0;
  Icons()->SetVehIcons("\\SDMMC\\veh\\pack.zip");
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 3), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 6 << 16), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 4), 0);

  ASSERT_EQ(Icons()->SetVehicleFolder("\\SDMMC\\cars"), 1);
  EXPECT_STREQ(Icons()->GetVehicleFolder(), "\\SDMMC\\cars");
  sde::ST_VL_VehicleInfo* sets = nullptr;
  int count = 0;
  Icons()->GetVehicleInfo(sets, count);
  ASSERT_EQ(count, 2) << "the set with a 34-byte name is skipped";
  std::map<std::string, int> frames;
  for (int i = 0; i < count; ++i) frames[sets[i].szName] = sets[i].nFrames;
  EXPECT_EQ(frames["car.veh"], 2) << "frames end at the first gap";
  EXPECT_EQ(frames["empty.veh"], 0);

  Screen s(10, 10, 0);
  EXPECT_EQ(Icons()->DrawVehicleShow("car.veh", 1, &s.draw, {2, 3}), 1);
  EXPECT_EQ(s.At(4, 4), 0x00FF00u) << "centred at the point plus the frame size";
  EXPECT_EQ(s.At(7, 5), 0x00FF00u);
  EXPECT_EQ(s.At(8, 5), 0u);
  EXPECT_EQ(Icons()->DrawVehicleShow("car.veh", 2, &s.draw, {2, 3}), 0);
  EXPECT_EQ(Icons()->DrawVehicleShow("empty.veh", 0, &s.draw, {2, 3}), 0);

  unsigned char* data = nullptr;
  int size = 0;
  ASSERT_EQ(Icons()->GetVehicleShowInfo("car.veh", 1, data, size), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), f1);
  EXPECT_EQ(Icons()->GetVehicleShowInfo("..\\cars.veh", 0, data, size), 0) << "outside the vehicle folder";
  EXPECT_EQ(Icons()->GetVehicleShowInfo("sub/car.veh", 0, data, size), 0);
  EXPECT_EQ(Icons()->GetVehicleShowInfo("car.veh", 5, data, size), 0);

  ASSERT_EQ(Icons()->SetVehicleFolder("\\SDMMC\\bomb"), 1);
  Icons()->GetVehicleInfo(sets, count);
  ASSERT_EQ(count, 2);
  // An entry above 4 MiB is refused, one claiming 1 GiB before it is inflated.
  for (int i = 0; i < count; ++i) EXPECT_EQ(sets[i].nFrames, 0) << sets[i].szName;
  EXPECT_EQ(Icons()->GetVehicleShowInfo("boom.veh", 0, data, size), 0);
  EXPECT_EQ(Icons()->GetVehicleShowInfo("claim.veh", 0, data, size), 0);
  EXPECT_EQ(Icons()->SetVehicleFolder(nullptr), 0);
  EXPECT_EQ(Icons()->SetVehicleFolder("\\SDMMC\\none"), 0);
}

}  // namespace

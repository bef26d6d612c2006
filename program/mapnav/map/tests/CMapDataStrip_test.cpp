// The data-cell strip of the map screens: the stored kinds value, the two
// and four areas, editing, and the copy of the map band above the cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CMapDataStrip.h"
#include "UWnd.h"
#include "platform/DamagedFiles.h"
#include "platform/Window.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/Dib.h"
#include "platform/testing/ProgramRun.h"

namespace {

constexpr const char* kConfig = "ResidentFlash/UserData/Config/Config.xml";

// Every test drives a strip hosted by host_ and checks it from two sides: the live cells, and the
// settings file read back from disk. A strip declared in a test body is destroyed before host_,
// which is a fixture member, so the window outlives the cells placed on it.
class MapDataStripTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    CControlCenter::ReleaseInstance();
    device_.Put("APP/.keep", "");
  }
  void TearDown() override {
    // The singleton is dropped while the base fixture's set-up still stands, the reverse of the
    // order in SetUp.
    CControlCenter::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
  // Writes a settings file whose MapSet holds just the given elements, so a key left out stands
  // for a setting never stored. The singleton is released first because it would otherwise keep
  // the settings of the previous case, and the loops below call this once per case.
  void Config(const std::string& mapSet) {
    CControlCenter::ReleaseInstance();
    device_.Put(kConfig, "<config version=\"1.0\">\n<MapSet>" + mapSet + "</MapSet>\n</config>\n");
  }
  // Reads the saved file with an outside XML tool instead of asking the program, so a value held
  // only in memory does not pass. XPath string() of a missing element is empty, so an absent key
  // gives "". The line end printed by the tool is stripped to let callers compare the bare value.
  std::string OnDisk(const std::string& key) {
    std::string out;
    platform::testing::RunCommand(
        "xmllint --xpath 'string(/config/MapSet/" + key + ")' '" + device_.Host(kConfig) + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Kinds in cell order, hidden cells included. Each cell must exist, so call it only after Setup.
  static std::vector<int> Kinds(const CMapDataStrip& s) {
    std::vector<int> k;
    for (int i = 0; i < CMapDataStrip::kCells; ++i) k.push_back(s.Cell(i)->GetKind());
    return k;
  }
  CUWnd host_;
};

TEST_F(MapDataStripTest, StoredKindsAndAreasGiveTheCells) {
  struct Case {
    const char* name;
    std::string mapSet;
    // The stored value packs one kind per byte, the lowest byte for cell 0: 0x12101112 gives 18,
    // 17, 16, 18. A byte out of range falls back to the default of its own cell, not of the whole
    // strip, so 0x14020100 keeps 0, 1, 2 and only cell 3 returns to 12.
    std::vector<int> kinds;
    bool four;
  } const cases[] = {
      {"fresh settings", "", {9, 10, 11, 12}, true},
      {"0, 1, 2 and 20: the last is out of range", "<MapNaviDataType>" + std::to_string(0x14020100) + "</MapNaviDataType>",
       {0, 1, 2, 12}, true},
      {"19, the route still to drive, is offered", "<MapNaviDataType>" + std::to_string(0x13020100) + "</MapNaviDataType>",
       {0, 1, 2, 19}, true},
      {"all four bytes in range", "<MapNaviDataType>" + std::to_string(0x12101112) + "</MapNaviDataType>", {18, 17, 16, 18}, true},
      {"every byte 255", "<MapNaviDataType>-1</MapNaviDataType>", {9, 10, 11, 12}, true},
      {"two areas", "<MapHide2DataRect>1</MapHide2DataRect>", {9, 10, 11, 12}, false},
      {"the other screen's keys are not read",
       "<NaviMapNaviDataType>66051</NaviMapNaviDataType><NaviMapHide2DataRect>1</NaviMapHide2DataRect>",
       {9, 10, 11, 12}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config(c.mapSet);
    CMapDataStrip strip(CMapDataStrip::Keys::Browse);
    strip.Setup(&host_);
    // Stops the test here, because Kinds and the checks below dereference the cells.
    ASSERT_NE(strip.Cell(3), nullptr);
    EXPECT_EQ(Kinds(strip), c.kinds);
    EXPECT_EQ(strip.FourShown(), c.four);
    EXPECT_EQ(strip.Height(), c.four ? 100 : 50);
    EXPECT_EQ(strip.Cell(2)->GetStateVisable() == 1, c.four);
    EXPECT_EQ(strip.Cell(3)->GetStateVisable() == 1, c.four);
    // The menu offers the state not shown now: the command for two while four are up, and the
    // reverse.
    EXPECT_EQ(strip.FourTwoCommand(), c.four ? CMapDataStrip::kCmdTwo : CMapDataStrip::kCmdFour);
    EXPECT_EQ(host_.GetControlNum(), 4);
    strip.Release();
    // host_ is shared by all cases, so Release has to take the four controls off again; otherwise
    // the next case would count eight.
    EXPECT_EQ(host_.GetControlNum(), 0);
  }
}

TEST_F(MapDataStripTest, TwoAreasKeepTheUpperKindsAndSaveAllFour) {
  // 318898432 is 0x13020100, so the cells start as 0, 1, 2 and 19.
  Config("<NaviMapNaviDataType>318898432</NaviMapNaviDataType>");
  CMapDataStrip strip(CMapDataStrip::Keys::NaviMap);
  strip.Setup(&host_);
  strip.Cell(3)->SetKind(5, false);
  ASSERT_TRUE(strip.OnMenuCommand(CMapDataStrip::kCmdTwo));
  EXPECT_EQ(strip.Height(), 50);
  EXPECT_EQ(strip.Cell(2)->GetStateVisable(), 0);
  EXPECT_EQ(OnDisk("NaviMapHide2DataRect"), "1");
  // Cells 2 and 3 are hidden by now, yet their kinds are still saved: the 5 set above is the top
  // byte. That is what lets the command for four areas bring back 0, 1, 2, 5.
  EXPECT_EQ(OnDisk("NaviMapNaviDataType"), std::to_string(0x05020100));
  EXPECT_EQ(OnDisk("MapNaviDataType"), "") << "the browse screen's key is left alone";
  ASSERT_TRUE(strip.OnMenuCommand(CMapDataStrip::kCmdFour));
  EXPECT_EQ(Kinds(strip), (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(strip.Cell(2)->GetStateVisable(), 1);
  EXPECT_EQ(strip.Height(), 100);
  EXPECT_EQ(OnDisk("NaviMapHide2DataRect"), "0");
  EXPECT_FALSE(strip.OnMenuCommand(1520)) << "not a strip command";
}

// The parts of the map image the page tells the view it covers are the
// rows the band copy does not show as map: above the band and under the
// header, and from the shown cells' top row down.
TEST_F(MapDataStripTest, CoveredPartsAreTheRowsTheBandDoesNotShowAsMap) {
  constexpr int kW = 240, kH = 320, kPitch = kW * 3;
  // Every image row carries its index in red and green (exact in 565).
  std::vector<unsigned char> pixels(static_cast<size_t>(kPitch) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      unsigned char* p = &pixels[static_cast<size_t>(y) * kPitch + 3 * x];
      // Pixels are stored blue, green, red. Red takes the low five bits of the row and green the
      // rest, each shifted up to the bits that 565 keeps. Row 100 gives red 4 << 3 and green 3 <<
      // 2.
      p[1] = static_cast<unsigned char>(((y >> 5) & 63) << 2);
      p[2] = static_cast<unsigned char>((y & 31) << 3);
    }
  const sde::tagUIDRAW image{kW, kH, 24, kPitch, pixels.data()};
  void* bits = nullptr;
  HBITMAP target = platform::testing::MakeDib(kW, kH, 16, &bits);
  ASSERT_NE(target, nullptr);
  const auto* t = static_cast<const uint16_t*>(bits);
  // Turns a target pixel back into the image row it came from, reading column 0: red 4 and green 3
  // give 4 | 3 << 5 = 100.
  auto rowAt = [&](int y) { return (t[y * kW] >> 11) | (((t[y * kW] >> 5) & 63) << 5); };
  for (const bool two : {false, true})
    for (const int header : {0, 30, 50}) {
      SCOPED_TRACE(std::string(two ? "two" : "four") + " cells, header " + std::to_string(header));
      Config(two ? "<MapHide2DataRect>1</MapHide2DataRect>" : "");
      CMapDataStrip strip(CMapDataStrip::Keys::Browse);
      strip.Setup(&host_);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, target);
      ASSERT_GT(strip.CopyMapBand(dc, image), 0);
      SelectObject(dc, old);
      DeleteDC(dc);
      // The top of the highest visible cell; hidden cells are skipped, so with two areas it is the
      // top of the lower row.
      int cellsTop = kH;
      for (int i = 0; i < CMapDataStrip::kCells; ++i) {
        RECT r;
        strip.Cell(i)->GetRect(r);
        if (strip.Cell(i)->GetStateVisable()) cellsTop = std::min(cellsTop, static_cast<int>(r.top));
      }
      sde::tagRECT_I covered[2];
      ASSERT_EQ(2, strip.CoveredParts(image, header, covered));
      EXPECT_EQ(0, covered[0].top);
      // The covered rectangles have inclusive edges, hence the + 1 here and the - 1 below. With
      // four cells the band starts at image row 50, so under a header of 30 the first visible row
      // is 80 and the upper part must end at 79.
      EXPECT_EQ(rowAt(header), covered[0].bottom + 1) << "the first row shown under the header";
      EXPECT_EQ(rowAt(cellsTop - 1), covered[1].top - 1) << "the last row shown above the cells";
      EXPECT_EQ(kH - 1, covered[1].bottom);
      for (const sde::tagRECT_I& c : covered) EXPECT_TRUE(c.left == 0 && c.right == kW - 1);
      strip.Release();
    }
  DeleteObject(target);
}

// The map is not drawn under the cells: their rectangles are cleared, so
// the translucent cells never blend over an earlier screen; the map band
// above a hidden upper row is left alone.
TEST_F(MapDataStripTest, TheShownCellsAreClearedBeforeTheyPaint) {
  Config("");
  CMapDataStrip strip(CMapDataStrip::Keys::Browse);
  strip.Setup(&host_);
  struct Case {
    unsigned command;
    // Fresh settings already show four areas, so the first command repeats the current state and
    // must still be accepted.
    int firstCleared;
  } const cases[] = {{CMapDataStrip::kCmdFour, 221}, {CMapDataStrip::kCmdTwo, 271}};
  for (const Case& c : cases) {
    ASSERT_TRUE(strip.OnMenuCommand(c.command));
    void* bits = nullptr;
    HBITMAP target = platform::testing::MakeDib(240, 320, 16, &bits);
    ASSERT_NE(target, nullptr);
    auto* t = static_cast<uint16_t*>(bits);
    // Solid red, so an untouched pixel differs from a cleared one, which is 0. The bitmap is made
    // anew for each case, since rows 221 to 270 cleared by the first would look wrong in the
    // second.
    for (int i = 0; i < 240 * 320; ++i) t[i] = 0xF800;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    strip.ClearUnderCells(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    int wrong = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 240; ++x) wrong += t[y * 240 + x] != (y >= c.firstCleared ? 0 : 0xF800);
    EXPECT_EQ(wrong, 0) << c.firstCleared;
    DeleteObject(target);
  }
}

TEST_F(MapDataStripTest, F3WhileEditingSavesAndEndsEditing) {
  Config("");
  CMapDataStrip strip(CMapDataStrip::Keys::Browse);
  strip.Setup(&host_);
  EXPECT_FALSE(strip.OnEditingKey(WM_KEYUP, VK_F3)) << "not editing: the screen's F3";
  ASSERT_TRUE(strip.OnMenuCommand(CMapDataStrip::kCmdEdit));
  EXPECT_TRUE(strip.Editing());
  EXPECT_EQ(strip.EditCommand(), CMapDataStrip::kCmdSave);
  EXPECT_EQ(host_.GetActiveControl(), strip.Cell(0));
  strip.Cell(0)->SetKind(3, false);
  // Only the release of F3 ends editing. If the press did, the release would arrive with editing
  // off and go to the screen's own F3, as in the first check.
  EXPECT_FALSE(strip.OnEditingKey(WM_KEYDOWN, VK_F3));
  EXPECT_FALSE(strip.OnEditingKey(WM_KEYUP, VK_F1));
  EXPECT_TRUE(strip.OnEditingKey(WM_KEYUP, VK_F3));
  EXPECT_FALSE(strip.Editing());
  EXPECT_EQ(strip.EditCommand(), CMapDataStrip::kCmdEdit);
  // The defaults 9, 10, 11, 12 pack to 0x0C0B0A09, and cell 0 now holds 3. Saving writes the area
  // setting too, though the file had neither key.
  EXPECT_EQ(OnDisk("MapNaviDataType"), std::to_string(0x0C0B0A03));
  EXPECT_EQ(OnDisk("MapHide2DataRect"), "0");
}

TEST_F(MapDataStripTest, ReleaseSavesTheKindsShown) {
  Config("");
  {
    CMapDataStrip strip(CMapDataStrip::Keys::Browse);
    strip.Setup(&host_);
    // There is no Release call or save command: leaving the scope destroys the strip, and that
    // alone must write the kinds. Cell 1 is the second byte, so 0x0C0B0A09 becomes 0x0C0B0009.
    strip.Cell(1)->SetKind(0, false);
  }
  EXPECT_EQ(OnDisk("MapNaviDataType"), std::to_string(0x0C0B0009));
}

// What the band says when map files were found damaged: the message and
// the names of the map set's files (not those of other damaged files);
// nothing while none was.
TEST(MapDataStripBand, NamesTheDamagedMapFiles) {
  // The list of damaged files is shared by the whole process, so it is emptied before and after to
  // keep tests independent.
  platform::damaged::Clear();
  EXPECT_TRUE(CMapDataStrip::MapDamagedTexts().empty());
  platform::damaged::Add(L"\\SDMMC\\Map\\data.a11", platform::damaged::Action::MapNotShown);
  platform::damaged::Add(L"\\SDMMC\\Map\\data.p3", platform::damaged::Action::NotUsed);
  // This path mixes both separators, and still only the part after the last one may be shown. The
  // entry above, recorded as NotUsed, must not appear.
  platform::damaged::AddA("\\SDMMC/Map/data.a12", platform::damaged::Action::MapNotShown);
  const std::vector<std::wstring> texts = CMapDataStrip::MapDamagedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[1], L"data.a11, data.a12");
  platform::damaged::Clear();
}

// The band above the cells, against a per-pixel reference: every image row
// carries its index in red and green (exact in 565), every column its
// index in blue; rows below the band keep the target's old value.
TEST(MapDataStripBand, CopiesTheMiddleBandAboveTheCells) {
  constexpr int kW = 240, kH = 320, kPitch = kW * 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(kPitch) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      unsigned char* p = &pixels[static_cast<size_t>(y) * kPitch + 3 * x];
      p[0] = static_cast<unsigned char>((x & 31) << 3);
      p[1] = static_cast<unsigned char>(((y >> 5) & 63) << 2);
      p[2] = static_cast<unsigned char>((y & 31) << 3);
    }
  const sde::tagUIDRAW image{kW, kH, 24, kPitch, pixels.data()};
  struct Case {
    // The band has 320 - dataHeight + 1 rows and starts dataHeight / 2 rows down the image, which
    // keeps the image's middle row in the middle of the band. For 50, target row 135 of 0 to 270
    // shows image row 160; for 100, target row 110 of 0 to 220 shows the same row.
    int dataHeight, bandRows, sourceTop;
  } const cases[] = {{50, 271, 25}, {100, 221, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataHeight);
    void* bits = nullptr;
    HBITMAP target = platform::testing::MakeDib(kW, kH, 16, &bits);
    ASSERT_NE(target, nullptr);
    auto* t = static_cast<uint16_t*>(bits);
    // No image pixel can become 0xFFFF, because rows up to 319 give a green of at most 9, so a row
    // wrongly copied below the band is noticed.
    for (int i = 0; i < kW * kH; ++i) t[i] = 0xFFFF;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    EXPECT_GT(CMapDataStrip::CopyMapBand(dc, image, c.dataHeight), 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    int wrong = 0, copied = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint16_t got = t[y * kW + x];
        uint16_t want = 0xFFFF;
        if (y < c.bandRows) {
          const int row = y + c.sourceTop;
          want = static_cast<uint16_t>(((row & 31) << 11) | (((row >> 5) & 63) << 5) | (x & 31));
          ++copied;
        }
        wrong += got != want;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(copied, c.bandRows * kW);
    DeleteObject(target);
  }
}

}  // namespace

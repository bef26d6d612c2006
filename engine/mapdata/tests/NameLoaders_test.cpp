/*
 * NameLoaders_test.cpp — POI names (data.p2), road names (data.r1) and
 * short road names (data.r2): entry rules, buffers of every form, damaged
 * positions, a replaced data set, and reads from four threads while the
 * refresh's release calls run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MapDataFixture.h"
#include "sde/CBlockMemPool.h"
#include "sde/CBlockMemoryMng.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::Bytes;
using mapdata_test::MapDataTest;
using mapdata_test::NameEntry;
using sde::CGIS_LoadForPOIName;
using sde::CGIS_LoadForRutName;
using sde::EnSysErrorCode;

/* data.p2: 0 empty, 1 "Vaduz", 12 "Café Ä", 25 "A" + U+1D538 (a pair),
 * 32 an entry that claims 10 units but the file ends after 2. */
std::string PoiNames() {
  return NameEntry(u"") + NameEntry(u"Vaduz") + NameEntry(u"Caf\u00e9 \u00c4") + NameEntry(u"A\U0001D538") +
         std::string("\x0A" "a\0b\0", 5);
}
/* data.r1: 0 "Landstrasse", 23 empty, 24 "Äulestrasse", 47 truncated. */
std::string RoadNames() {
  return NameEntry(u"Landstrasse") + NameEntry(u"") + NameEntry(u"\u00c4ulestrasse") + std::string("\x09" "x\0", 3);
}
/* data.r2: 0 empty, 1 "F28", 5 119 × 'a', 125 120 × 'b', 246 two GBK
 * characters, 251 an entry of 10 bytes cut after 3. */
std::string ShortNames() {
  Bytes b;
  b.u8(0).u8(3).raw("F28").u8(119).raw(std::string(119, 'a')).u8(120).raw(std::string(120, 'b'));
  b.u8(4).raw("\xD6\xD0\xCE\xC4").u8(10).raw("abc");
  return b.s;
}

class NameLoadersTest : public MapDataTest {
 public:
  void SetUp() override {
    MapDataTest::SetUp();
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.p2", PoiNames());
    Put("data.r1", RoadNames());
    Put("data.r2", ShortNames());
    Open(1);
  }
  CGIS_LoadForPOIName* Poi() { return Loader<CGIS_LoadForPOIName>(sde::EN_LOADER_POINAME); }
  CGIS_LoadForRutName* Road() { return Loader<CGIS_LoadForRutName>(sde::EN_LOADER_RUTNAME); }

  /* The POI name at an offset of row −1, or "<false>". */
  std::wstring PoiName(int offset, int row = -1) {
    wchar_t* name = nullptr;
    unsigned char length = 99;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    if (!Poi()->LoadPOIName(row, offset, name, length, nullptr, error)) return L"<false>";
    std::wstring s = name ? std::wstring(name) : L"<untouched>";
    EXPECT_EQ(length, name ? s.size() : 0u);
    sde::BlockMemFree(name);
    return s;
  }
  std::wstring RoadName(int offset) {
    wchar_t* name = nullptr;
    unsigned char length = 0;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    if (!Road()->ReadName(offset, name, length, static_cast<sde::IMemoryMng*>(nullptr), error)) return L"<false>";
    std::wstring s(name);
    EngineHeapFree(name);
    return s;
  }
  std::wstring ShortName(int position) {
    wchar_t* name = nullptr;
    unsigned char length = 0;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    if (!Road()->ReadShortName(position, name, length, nullptr, error)) {
      EXPECT_EQ(name, nullptr) << "nothing allocated on false";
      return L"<false>";
    }
    std::wstring s(name);
    EXPECT_LT(length, 120) << "length: the entry's bytes";
    EngineHeapFree(name);
    return s;
  }
};

TEST_F(NameLoadersTest, ReadsEntriesAsTheFilesSay) {
  const struct {
    const char* legend;
    std::function<std::wstring(NameLoadersTest&)> read;
    std::wstring expected;
  } cases[] = {
      {"POI name of length 0: true, name untouched", [](NameLoadersTest& t) { return t.PoiName(0); }, L"<untouched>"},
      {"POI name", [](NameLoadersTest& t) { return t.PoiName(1); }, L"Vaduz"},
      {"POI name beyond Latin-1", [](NameLoadersTest& t) { return t.PoiName(12); }, L"Caf\u00e9 \u00c4"},
      {"POI name with a surrogate pair", [](NameLoadersTest& t) { return t.PoiName(25); }, L"A\U0001D538"},
      {"POI name cut by the end of the file", [](NameLoadersTest& t) { return t.PoiName(32); }, L"<false>"},
      {"POI offset past the end", [](NameLoadersTest& t) { return t.PoiName(5000); }, L"<false>"},
      {"negative POI offset", [](NameLoadersTest& t) { return t.PoiName(-3); }, L"<false>"},
      {"road name", [](NameLoadersTest& t) { return t.RoadName(0); }, L"Landstrasse"},
      {"road name of length 0 is false", [](NameLoadersTest& t) { return t.RoadName(23); }, L"<false>"},
      {"road name beyond ASCII", [](NameLoadersTest& t) { return t.RoadName(24); }, L"\u00c4ulestrasse"},
      {"road name cut by the end of the file", [](NameLoadersTest& t) { return t.RoadName(47); }, L"<false>"},
      {"short name of length 0", [](NameLoadersTest& t) { return t.ShortName(0); }, L""},
      {"short name", [](NameLoadersTest& t) { return t.ShortName(1); }, L"F28"},
      {"short name of 119 bytes", [](NameLoadersTest& t) { return t.ShortName(5); }, std::wstring(119, L'a')},
      {"short name of 120 bytes is false", [](NameLoadersTest& t) { return t.ShortName(125); }, L"<false>"},
      {"short name in code page 936", [](NameLoadersTest& t) { return t.ShortName(246); }, L"\u4e2d\u6587"},
      {"short name whose bytes pass the end", [](NameLoadersTest& t) { return t.ShortName(251); }, L"<false>"},
      {"short name position past the end", [](NameLoadersTest& t) { return t.ShortName(400); }, L"<false>"},
      {"negative short name position", [](NameLoadersTest& t) { return t.ShortName(-1); }, L"<false>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(*this), c.expected) << c.legend;
}

TEST_F(NameLoadersTest, RoadNameBuffersOfEveryForm) {
  EnSysErrorCode error = sde::EN_ERR_NONE;
  unsigned char length = 0;

  // The caller's buffer: filled, nothing allocated.
  wchar_t own[256];
  wchar_t* name = own;
  ASSERT_TRUE(Road()->ReadName(0, name, length, static_cast<sde::IMemoryMng*>(nullptr), error));
  EXPECT_EQ(name, own);
  EXPECT_EQ(std::wstring(own), L"Landstrasse");

  // Sized: a buffer one unit short is left alone.
  wchar_t small[11];
  std::fill(std::begin(small), std::end(small), L'#');
  EXPECT_FALSE(Road()->ReadName(0, small, 11, length, error));
  EXPECT_EQ(small[0], L'#');
  wchar_t exact[12];
  EXPECT_TRUE(Road()->ReadName(0, exact, 12, length, error));
  EXPECT_EQ(std::wstring(exact), L"Landstrasse");
  EXPECT_EQ(length, 11);

  // An arena of the caller's, and an allocation function.
  sde::IMemoryMng* arena = sde::CreateMemoryMng();
  ASSERT_TRUE(arena && arena->Create(4096));
  name = nullptr;
  ASSERT_TRUE(Road()->ReadName(24, name, length, arena, error));
  EXPECT_TRUE(static_cast<sde::CBlockMemoryMng*>(arena)->Contains(name));
  sde::DeleteMemoryMng(arena);
  name = nullptr;
  EXPECT_FALSE(Road()->ReadName(0, name, length, static_cast<sde::PFN_NAME_ALLOC>(nullptr), error));
  ASSERT_TRUE(Road()->ReadName(0, name, length, sde::BlockMemAlloc, error));
  EXPECT_EQ(std::wstring(name), L"Landstrasse");
  sde::BlockMemFree(name);
}

TEST_F(NameLoadersTest, MissingFilesAndRows) {
  EnSysErrorCode error = sde::EN_ERR_NONE;
  wchar_t* name = nullptr;
  unsigned char length = 0;
  EXPECT_FALSE(Poi()->LoadPOIName(0, 1, name, length, nullptr, error)) << "no block maps in national mode";
  EXPECT_EQ(error, sde::EN_ERR_FILE);
  error = sde::EN_ERR_NONE;
  EXPECT_FALSE(Poi()->LoadPOIName(-2, 1, name, length, nullptr, error)) << "no base row in national mode";
  EXPECT_EQ(error, sde::EN_ERR_FILE);
  error = sde::EN_ERR_NONE;
  EXPECT_FALSE(Poi()->LoadPOIName(-3, 1, name, length, nullptr, error)) << "a row before the array";
  EXPECT_EQ(error, sde::EN_ERR_FILE);

  // Base-map mode: a set whose data.p2 is missing fails every time, and
  // reads once the file is there.
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0}}}));
  Put("oberland/data.a11", "x");
  Open(0);
  for (int i = 0; i < 2; ++i) {
    error = sde::EN_ERR_NONE;
    EXPECT_FALSE(Poi()->LoadPOIName(0, 1, name, length, nullptr, error));
    EXPECT_EQ(error, sde::EN_ERR_FILE);
  }
  Put("oberland/data.p2", PoiNames());
  Open(0);
  EXPECT_EQ(PoiName(1, 0), L"Vaduz");
}

TEST_F(NameLoadersTest, ReplacedDataSetIsReadAfresh) {
  EXPECT_EQ(ShortName(1), L"F28");
  EXPECT_EQ(RoadName(0), L"Landstrasse");
  device_.Put("SDMMC/Other/dg.ini", "[map_data_path]\r\n");
  device_.Put("SDMMC/Other/data.r1", NameEntry(u"Zollstrasse"));
  Bytes r2;
  r2.u8(0).u8(3).raw("E43");
  device_.Put("SDMMC/Other/data.r2", r2.s);
  control_->SetMapPath("\\SDMMC\\Other", 1);
  EXPECT_EQ(ShortName(1), L"E43") << "data.r2 of the old set is dropped";
  EXPECT_EQ(RoadName(0), L"Zollstrasse");
}

/* Four readers of road, POI and short names while another thread runs the
 * refresh's release calls; every read that succeeds gives the right text. */
TEST_F(NameLoadersTest, ReadersMeetTheReleaseCalls) {
  CGIS_LoadForPOIName* poi = Poi();
  CGIS_LoadForRutName* road = Road();
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  std::atomic<int> running{4}, wrong{0}, reads{0};
  auto reader = [&](int seed) {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return go; });
    }
    for (int i = 0; i < 1500; ++i) {
      EnSysErrorCode error = sde::EN_ERR_NONE;
      unsigned char length = 0;
      wchar_t* name = nullptr;
      switch ((i + seed) % 3) {
        case 0:
          if (poi->LoadPOIName(-1, 1, name, length, nullptr, error)) {
            wrong += std::wstring(name) != L"Vaduz";
            sde::BlockMemFree(name);
          }
          break;
        case 1:
          if (road->ReadName(24, name, length, static_cast<sde::IMemoryMng*>(nullptr), error)) {
            wrong += std::wstring(name) != L"\u00c4ulestrasse";
            EngineHeapFree(name);
          }
          break;
        default:
          if (road->ReadShortName(1, name, length, nullptr, error)) {
            wrong += std::wstring(name) != L"F28";
            EngineHeapFree(name);
          }
      }
      ++reads;
    }
    --running;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(reader, t);
  std::thread releaser([&] {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return go; });
    }
    while (running.load() > 0) {
      poi->ReleaseFileInfo();
      road->CloseFile();
      std::this_thread::yield();
    }
  });
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  for (std::thread& t : threads) t.join();
  releaser.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(reads.load(), 6000);
}

}  // namespace

// The rows of the search lists: what BuildResultRow and BuildHistoryRow
// put in each text (one table per function, over a test result class and
// the history goldens), distances against GeographicLib on the engine's
// sphere, the direction sectors, and the result list screen filling 49
// results at once, 50 lazily and a row when it scrolls into view (over
// real results of the compiled Liechtenstein set, whose search manager
// keeps the reference point).
#include "SearchRows.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CQueryProxy.h"
#include "CResultListCtrl.h"
#include "CSearchResultWnd.h"
#include "CUserPointData.h"
#include "GisCalc.h"
#include "platform/Window.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/Dib.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"

namespace {

namespace fs = std::filesystem;

// The sphere of GisCalcDist and CalDistance: one arc-minute is 1852 m.
constexpr double kRadius = 1852.0 * 60 * 180 / M_PI;
const sde::ST_GEO_PTXY kVaduz{952100, 4714100};

// A search result of the kind, name, place, own address and phone given.
class TestResult : public sde::IQueryResultObject {
 public:
  TestResult(sde::EN_SearchObject kind, const wchar_t* name, sde::ST_GEO_PTXY at, const wchar_t* address,
             const char* phone)
      : kind_(kind), name_(name), at_(at), address_(address), phone_(phone) {}
  const wchar_t* GetName() override { return name_; }
  sde::EN_SearchObject GetObjectType() override { return kind_; }
  sde::ST_GEO_PTXY GetGeoPtXy() override { return at_; }
  const wchar_t* GetAddress() override { return address_; }
  const char* GetFullPhone() override { return phone_; }

 private:
  sde::EN_SearchObject kind_;
  const wchar_t* name_;
  sde::ST_GEO_PTXY at_;
  const wchar_t* address_;
  const char* phone_;
};

// Place names by point: west of x 952000 "Schaan , Oberland", east of it
// nothing at all (a point outside every district).
int SubCityAt(const sde::ST_GEO_PTXY& p) { return p.x < 952000 ? 7 : 0; }
const char* SubCityName(int id) { return id == 7 ? "Schaan" : ""; }
const char* CityName(int id) { return id == 70 ? "Oberland" : ""; }
const char* ProvName(int) { return ""; }
int CityOf(int sub) { return sub == 7 ? 70 : 0; }
int ProvOf(int) { return 0; }
int FullId(int city) { return city; }
const ST_PLACE_NAME_FUNCS kPlaces = {SubCityAt, SubCityName, CityName, ProvName, CityOf, ProvOf, FullId};

class SearchRowsTest : public platform::testing::DeviceRootTest {
 protected:
  SearchRowsTest() : platform::testing::DeviceRootTest("corvane-search-rows-") {}
  // The search manager (which keeps the reference point) needs a set.
  void SetUp() override {
    DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", device_.Host("SDMMC/Map"),
             fs::copy_options::recursive);
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(sde::CSDEControler::GetSDEControl()->InitSDE("\\cfg", error), 1);
    sde::CSDEControler::GetSDEControl()->SetMapPath("\\SDMMC\\Map", 1);
    CMainGroup::SetPlaceNameFunctions(&kPlaces);
    CQueryProxy::SetQueryNearPt(kVaduz);
    ASSERT_EQ(CQueryProxy::GetQueryNearPt().x, kVaduz.x) << "the search manager keeps the reference point";
  }
  void TearDown() override {
    CMainGroup::SetPlaceNameFunctions(nullptr);
    // The hub's point lives on the engine heap, which goes with the engine.
    ReleaseGpsDataHub();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    DeviceRootTest::TearDown();
  }
};

TEST_F(SearchRowsTest, ResultRowTexts) {
  const sde::ST_GEO_PTXY west{951500, 4716000}, east{953000, 4713000};
  struct Case {
    const char* legend;
    TestResult result;
    const wchar_t* name;
    const wchar_t* address;
    const wchar_t* phone;
  } cases[] = {
      {"a town: no address even where its place has one",
       {sde::EN_OBJ_TOWN, L"Schaan", west, L"Landstrasse 1", nullptr},
       L"Schaan",
       L"",
       L""},
      {"a town by its full name: the place first, what it lies in on the second line",
       {sde::EN_OBJ_TOWN, L"Li- Wahlkreis Oberland- Triesenberg", west, nullptr, nullptr},
       L"Triesenberg",
       L"Li- Wahlkreis Oberland",
       L""},
      {"a district's row",
       {sde::EN_OBJ_TOWN, L"Li- Wahlkreis Oberland", west, nullptr, nullptr},
       L"Wahlkreis Oberland",
       L"Li",
       L""},
      {"a POI without its own address: the place alone, no separator",
       {sde::EN_OBJ_POI, L"Rathaus", west, nullptr, nullptr},
       L"Rathaus",
       L"Schaan , Oberland",
       L""},
      {"a POI with its own address: own , place",
       {sde::EN_OBJ_POI, L"Post", west, L"Landstrasse 1", nullptr},
       L"Post",
       L"Landstrasse 1 , Schaan , Oberland",
       L""},
      {"a POI with its own address where no place is named: no separator",
       {sde::EN_OBJ_POI, L"Kiosk", east, L"Au 3", nullptr},
       L"Kiosk",
       L"Au 3",
       L""},
      {"a road's own address is not shown",
       {sde::EN_OBJ_ROAD, L"Landstrasse", west, L"ignored", nullptr},
       L"Landstrasse",
       L"Schaan , Oberland",
       L""},
      {"a phone in code page 936",
       {sde::EN_OBJ_POI, L"\u8336\u9986", east, nullptr, "\xb5\xe7\xbb\xb0 0423-1234"},
       L"\u8336\u9986",
       L"",
       L"\u7535\u8bdd 0423-1234"},
      {"no name", {sde::EN_OBJ_POI, nullptr, east, nullptr, ""}, L"", L"", L""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CResultRow row;
    row.text[1] = L"stale";
    row.text[4] = L"stale";
    ASSERT_EQ(BuildResultRow(&c.result, &row), 1);
    EXPECT_EQ(row.text[0], c.name);
    EXPECT_EQ(row.text[1], c.address);
    EXPECT_EQ(row.text[4], c.phone);
    EXPECT_FALSE(row.text[2].empty());
    EXPECT_FALSE(row.text[3].empty());
  }
  CResultRow untouched;
  untouched.text[0] = L"kept";
  EXPECT_EQ(BuildResultRow(nullptr, &untouched), 0);
  EXPECT_EQ(untouched.text[0], L"kept");
  EXPECT_EQ(BuildResultRow(&cases[0].result, nullptr), 0);
}

// The 176 bytes of the first record of a history golden.
StUserWayPoint HistoryRecord(const std::string& file) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/navigation/userdata/tests/data/history/" + file,
                   std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StUserWayPoint record;
  EXPECT_GE(bytes.size(), 256u + StUserWayPoint::kSize);
  if (bytes.size() >= 256u + StUserWayPoint::kSize) {
    EXPECT_TRUE(record.FromBytes(bytes.data() + 256, StUserWayPoint::kSize));
  }
  return record;
}

TEST_F(SearchRowsTest, HistoryRowTexts) {
  StUserWayPoint castle = HistoryRecord("one.dat"), square = HistoryRecord("cjk.dat");
  StUserWayPoint west;
  west.name = L"Rathaus";
  west.longitude = 951500;
  west.latitude = 4716000;
  struct Case {
    const char* legend;
    StUserWayPoint* record;
    const wchar_t* name;
    const wchar_t* address;
    const wchar_t* phone;
  } const cases[] = {
      {"a record with its address, no place named there", &castle, L"Vaduz Castle", L"Schlossweg 1",
       L"+4232361111"},
      {"code page 936 texts", &square, L"北京天安门广场", L"东城区长安街", L"010"},
      {"no address of its own: the place alone", &west, L"Rathaus", L"Schaan , Oberland", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CResultRow row;
    ASSERT_EQ(BuildHistoryRow(c.record, &row), 1);
    EXPECT_EQ(row.text[0], c.name);
    EXPECT_EQ(row.text[1], c.address);
    EXPECT_EQ(row.text[4], c.phone);
    EXPECT_FALSE(row.text[2].empty());
  }
  CResultRow row;
  EXPECT_EQ(BuildHistoryRow(nullptr, &row), 0);
  EXPECT_EQ(BuildHistoryRow(&castle, nullptr), 0);
}

// A point `metres` from `from` at compass azimuth `azimuth` on the sphere,
// in 1e-5 degree.
sde::ST_GEO_PTXY Toward(const sde::ST_GEO_PTXY& from, double azimuth, double metres) {
  const GeographicLib::Geodesic sphere(kRadius, 0);
  double lat = 0, lon = 0;
  sphere.Direct(from.y / 1e5, from.x / 1e5, azimuth, metres, lat, lon);
  return sde::ST_GEO_PTXY{static_cast<int32_t>(std::lround(lon * 1e5)),
                          static_cast<int32_t>(std::lround(lat * 1e5))};
}

// The sector names of a direction counter-clockwise from east, written
// out here: eight sectors of 45°, the first centred on east.
std::wstring SectorOf(int ccw) {
  static const wchar_t* const kNames[] = {L"东", L"东北", L"北", L"西北", L"西", L"西南", L"南", L"东南"};
  return kNames[static_cast<int>(std::floor((ccw + 22.5) / 45.0)) % 8];
}

TEST_F(SearchRowsTest, DistanceAndDirectionAgainstTheSphere) {
  const GeographicLib::Geodesic sphere(kRadius, 0);
  struct Case {
    const char* legend;
    double ccw;  // the direction from the reference, counter-clockwise from east
    double metres;
  } const cases[] = {
      {"22.4° north of east: cut to 22, east", 22.4, 20000},
      {"22.6° north of east: cut to 22 before naming, still east", 22.6, 20000},
      {"23.5°: north-east", 23.5, 20000},
      {"due north", 90.0, 5000},
      {"due east, at 0°", 0.2, 5000},
      {"just south of east: 359, never negative", -0.6, 20000},
      {"south-west, a few metres", 225.3, 30},
      {"south-west, farther", 226.6, 3000},
      {"due west, far", 180.2, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const sde::ST_GEO_PTXY at = Toward(kVaduz, std::fmod(450.0 - c.ccw, 360.0), c.metres);
    double s12 = 0, azi1 = 0, azi2 = 0;
    sphere.Inverse(kVaduz.y / 1e5, kVaduz.x / 1e5, at.y / 1e5, at.x / 1e5, s12, azi1, azi2);
    const double azimuth = std::fmod(azi1 + 360.0, 360.0);
    const int ccw = static_cast<int>(std::floor(std::fmod(450.0 - azimuth, 360.0)));
    // CalDistance takes the points through single precision (about 0.3 m
    // here): near a whole degree the cut may fall either way, the more so
    // the shorter the distance.
    const double exact = std::fmod(450.0 - azimuth, 360.0);
    const bool onEdge = std::fabs(exact - std::round(exact)) < std::max(0.05, 30.0 / c.metres);
    EXPECT_NEAR(RowAzimuth(kVaduz, at), static_cast<int>(azimuth) % 360, onEdge ? 1 : 0);
    EXPECT_NEAR(RowDirectionAngle(kVaduz, at), ccw, onEdge ? 1 : 0);
    if (onEdge) continue;
    TestResult result(sde::EN_OBJ_POI, L"x", at, nullptr, nullptr);
    CResultRow row;
    ASSERT_EQ(BuildResultRow(&result, &row), 1);
    EXPECT_EQ(row.text[3], SectorOf(ccw));
    // Distance: the metric text of GisCalcDist, within 0.5 % of the sphere.
    const double metres = GisCalcDist(kVaduz.x, kVaduz.y, at.x, at.y);
    EXPECT_NEAR(metres, s12, s12 * 0.005);
    const double shown =
        std::stod(row.text[2]) * (row.text[2].find(L"km") != std::wstring::npos ? 1000.0 : 1.0);
    EXPECT_NEAR(shown, s12, s12 * 0.005 + 0.1) << std::string(row.text[2].begin(), row.text[2].end());
  }
  EXPECT_EQ(RowAzimuth(kVaduz, kVaduz), 0) << "the same point: azimuth 0";
  EXPECT_EQ(RowDirectionAngle(kVaduz, kVaduz), 90);
}

// ---- the result list screen over a real page of results ----

std::atomic<int> g_ended{0};
void OnSearch(uint32_t, uint32_t status) {
  if (status != 1) g_ended = 1;
}

class ResultListTest : public SearchRowsTest {
 protected:
  // Every POI, nearest first, one page of `page`; waits for the page.
  void Search(CQueryProxy& proxy, uint32_t page) {
    g_ended = 0;
    proxy.QueryForAllPOI(&OnSearch, L"", page);
    for (int i = 0; i < 1000 && proxy.GetQueryResultCnt() < static_cast<int>(page) && !g_ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(proxy.GetQueryResultCnt(), static_cast<int>(page));
  }
  static int Filled(CResultListCtrl* list) {
    int n = 0;
    for (int i = 0; i < list->GetCount(); ++i) n += list->GetRow(i)->text[2].empty() ? 0 : 1;
    return n;
  }
};

TEST_F(ResultListTest, FortyNineFilledAtOnceFiftyLazily) {
  void* pixels = nullptr;
  HBITMAP dib = platform::testing::MakeDib(240, 320, 16, &pixels);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  for (uint32_t page : {49u, 50u}) {
    SCOPED_TRACE(page);
    CQueryProxy proxy;
    Search(proxy, page);
    {
      CSearchResultWnd screen(nullptr, CSearchResultWnd::kType);
      screen.SetProxy(&proxy);
      screen.SetLevel(3);
      ASSERT_EQ(screen.Create(nullptr, RECT{0, 0, 240, 320}), 1);
      CResultListCtrl* list = screen.GetList();
      ASSERT_EQ(list->GetCount(), static_cast<int>(page));
      if (page < 50) {
        EXPECT_EQ(Filled(list), 49);
      } else {
        EXPECT_EQ(Filled(list), 0) << "nothing filled before it is shown";
        list->Paint(dc);
        EXPECT_EQ(Filled(list), 11) << "one page of 11 rows";
        for (int i = 0; i < 11; ++i) list->MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
        list->Paint(dc);
        EXPECT_EQ(Filled(list), 12) << "the row scrolled into view";
        EXPECT_FALSE(list->GetRow(11)->text[2].empty());
      }
      // Each row is its own result's.
      for (int i : {0, static_cast<int>(page) - 1}) {
        CResultRow want;
        BuildResultRow(proxy.GetQueryResultFromIdx(i), &want);
        CResultRow* row = list->GetRow(i);
        if (row->text[2].empty()) BuildResultRow(screen.GetRowResult(i), row);
        EXPECT_EQ(row->text[0], want.text[0]);
        EXPECT_EQ(row->text[2], want.text[2]);
      }
    }
    proxy.ReleaseQuery();
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

}  // namespace

// The search result detail screen: the row it shows and the record it
// writes into history.dat (read back with Python at its field offsets),
// one record for a result shown twice, the map button (the browse screen
// centred on the result) and the navigate button (a new navigation, or
// the running one kept when the user says no).
#include "search/CSearchDetailWnd.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CBrowMapView.h"
#include "CMapBrowseWnd.h"
#include "CResultListCtrl.h"
#include "SearchScreenTest.h"
#include "platform/Cp936.h"

namespace {

using searchtest::FakeResult;

// Opens the detail screen directly, with a fake result or a history record, and checks its row,
// the history file and where its two buttons lead. Both the browse and the detail screen must be
// registered for that.
class SearchDetailTest : public searchtest::SearchScreenTest {
 protected:
  void SetUp() override {
    SearchScreenTest::SetUp();
    RegisterMapBrowseWnd();
    RegisterSearchDetailWnd();
  }
  void TearDown() override {
    // The hook belongs to the class, not to a screen, so it is cleared here to keep it from
    // outlasting the test.
    CMapBrowseWnd::SetPoiDetailHook(nullptr);
    SearchScreenTest::TearDown();
  }
  // Opens the detail over a stand-in opener as the search screens do.
  CSearchDetailWnd* Open(int category, FakeResult* result, StUserWayPoint* record = nullptr) {
    // A plain screen of type 23 plays the opener. Result or record must be set before the switch,
    // since showing the screen fills the row and writes the history. Both are passed by pointer,
    // and the tests keep them alive while the screen is open.
    CBaseWnd* opener = Show<CBaseWnd>(23);
    if (!opener) return nullptr;
    auto* detail = dynamic_cast<CSearchDetailWnd*>(opener->OpenWnd(CSearchDetailWnd::kType, false));
    if (!detail) return nullptr;
    if (result) detail->SetResult(category, result);
    if (record) detail->SetRecord(category, record);
    opener->SwitchToWnd(CSearchDetailWnd::kType, false);
    return detail;
  }
  // A key as the main frame delivers it: a screen closed by its own
  // handler goes once the dispatch ends.
  void Key(CUWnd* w, WPARAM key) {
    CWndMng::DispatchScope scope(*mng_);
    w->MessageProc(WM_KEYDOWN, key, 0);
    w->MessageProc(WM_KEYUP, key, 0);
  }
};

std::wstring Repeat(const std::wstring& s, int n) {
  std::wstring out;
  while (n-- > 0) out += s;
  return out;
}

// Names and addresses are cut to at most 63 bytes of code page 936. 31 double-byte letters take 62
// bytes and another would need 64; with a single-byte "a" in front, the same 31 letters fill 63
// exactly.
TEST_F(SearchDetailTest, RowAndHistoryRecordOfEachKindOfResult) {
  struct Case {
    const char* legend;
    sde::EN_SearchObject type;
    std::wstring name, address;
    std::string phone;  // code page 936
    // Whether the fake result reports an address or a phone at all, apart from the text it holds.
    bool hasAddress, hasPhone;
    uint32_t segment;
    // Latitude, longitude, id, segment, phone, name and address, with numbers in decimal: segment
    // 0x00012345 reads 74565, and 4294967295 stands for no segment.
    std::string want;  // Python's line of the record
  } const cases[] = {
      {"a POI: own address, a phone, its icon and road segment", sde::EN_OBJ_POI, L"瓦杜兹加油站", L"主街 12",
       "075-23 45", true, true, 0x00012345u, "4714100|952100|321|74565|075-23 45|瓦杜兹加油站|主街 12"},
      {"a town: no address or phone, no id, no segment", sde::EN_OBJ_TOWN, L"Vaduz", L"", "", false, false,
       0x00012345u, "4714100|952100|-1|4294967295||Vaduz|"},
      {"a road: all bits set for the id", sde::EN_OBJ_ROAD, L"Landstrasse", L"", "", false, false, 7u,
       "4714100|952100|-1|4294967295||Landstrasse|"},
      {"a crossing keeps its own id, no segment", sde::EN_OBJ_CROSS, L"Kreuzung", L"", "", false, false, 7u,
       "4714100|952100|321|4294967295||Kreuzung|"},
      {"40 double-byte letters: cut to 31 (62 bytes), never half a letter", sde::EN_OBJ_POI,
       Repeat(L"列", 40), L"a" + Repeat(L"支", 40), "", true, false, 9u,
       "4714100|952100|321|9||" + platform::WideToUtf8(Repeat(L"列", 31)) + "|" +
           platform::WideToUtf8(L"a" + Repeat(L"支", 31))},
      {"a phone longer than its field is cut to 13 bytes", sde::EN_OBJ_POI, L"电话长", L"",
       "00423-1234567890", false, true, 9u, "4714100|952100|321|9|00423-1234567|电话长|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    FakeResult r;
    r.type = c.type;
    r.name = c.name;
    r.address = c.address;
    r.phone = c.phone;
    r.hasAddress = c.hasAddress;
    r.hasPhone = c.hasPhone;
    r.segment.nValue = c.segment;
    CSearchDetailWnd* w = Open(7, &r);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ActiveType(), CSearchDetailWnd::kType);
    ASSERT_EQ(w->GetList()->GetCount(), 1);
    const CResultRow* row = w->GetList()->GetRow(0);
    EXPECT_EQ(row->text[0], c.name);
    // Checked as a prefix only, since the row may add more text after the address.
    if (c.hasAddress && !c.address.empty() && c.type != sde::EN_OBJ_TOWN) {
      EXPECT_EQ(row->text[1].rfind(c.address, 0), 0u) << "its own address first";
    }
    if (c.hasPhone) {
      EXPECT_EQ(row->text[4], platform::Cp936ToWide(c.phone));
    }
    EXPECT_FALSE(row->text[2].empty()) << "a distance";
    const std::string lines = PythonRecords();
    // The records of earlier cases stay in the file, oldest first, so the one just written is the
    // last line. With a single line there is no line break and the text is taken from its start.
    EXPECT_EQ(lines.substr(lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1), c.want);
    mng_->GoToPage(1, false);
  }
  // All six results lie at the same point and still make six records, so equal position alone does
  // not merge them.
  EXPECT_EQ(Stored().size(), 6u);
}

TEST_F(SearchDetailTest, TheSameResultShownAgainLeavesOneRecordNowNewest) {
  FakeResult a, b;
  a.name = L"甲";
  b.name = L"乙";
  b.pos = sde::ST_GEO_PTXY{952500, 4714500};
  CSearchDetailWnd* w = Open(7, &a);
  ASSERT_NE(w, nullptr);
  mng_->GoToPage(1, false);
  ASSERT_NE(Open(7, &b), nullptr);
  mng_->GoToPage(1, false);
  w = Open(7, &a);
  ASSERT_NE(w, nullptr);
  // Coming back from the map shows it once more.
  w->OnHide(0);
  w->OnShow(0);
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, L"甲");
  EXPECT_EQ(stored[1].name, L"乙");
  // The file runs oldest first: 甲, shown again after 乙, has moved to the end instead of being
  // written twice.
  EXPECT_EQ(PythonRecords(), "4714500|952500|321|4294967295||乙|\n4714100|952100|321|4294967295||甲|");
}

TEST_F(SearchDetailTest, MapButtonCentresTheBrowseScreenOnTheResultOrRecord) {
  // The last position equals 4714100 and 952100 in map units, 2300 units off the result and 2200
  // off the record below. A map that stayed there would clearly miss the tolerance of 60.
  Config("<GPSSection><LastPosX>47.141</LastPosX><LastPosY>9.521</LastPosY></GPSSection>");
  FakeResult r;
  r.name = L"目标";
  r.pos = sde::ST_GEO_PTXY{953000, 4715500};
  CSearchDetailWnd* w = Open(7, &r);
  ASSERT_NE(w, nullptr);
  // The map button has the focus when the screen opens, so Return alone presses it.
  Key(w, VK_RETURN);
  ASSERT_EQ(ActiveType(), CMapBrowseWnd::kType);
  auto* map = dynamic_cast<CMapBrowseWnd*>(frame_->GetActiveWnd());
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetView(), nullptr);
  sde::ST_GEO_PTXY at = map->GetView()->GetCursorMapPt();
  // The tolerance is the sum of both offsets in 1e-5 degree; 60 units of latitude are about 67 m.
  EXPECT_LE(std::abs(at.x - r.pos.x) + std::abs(at.y - r.pos.y), 60) << at.x << "," << at.y;

  mng_->GoToPage(1, false);
  StUserWayPoint record;
  record.name = L"记录";
  record.longitude = 951000;
  record.latitude = 4713000;
  w = Open(CSearchDetailWnd::kCategoryHistory, nullptr, &record);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetList()->GetCount(), 1);
  EXPECT_EQ(w->GetList()->GetRow(0)->text[0], L"记录");
  // The one record comes from the result shown in the first half of the test.
  EXPECT_EQ(Stored().size(), 1u) << "a record of the history is not recorded again";
  Key(w, VK_RETURN);
  ASSERT_EQ(ActiveType(), CMapBrowseWnd::kType);
  map = dynamic_cast<CMapBrowseWnd*>(frame_->GetActiveWnd());
  // The view is fetched anew, because the browse screen of the first half was closed by the page
  // change.
  at = map->GetView()->GetCursorMapPt();
  EXPECT_LE(std::abs(at.x - 951000) + std::abs(at.y - 4713000), 60) << at.x << "," << at.y;
}

TEST_F(SearchDetailTest, NavigateButtonStartsANavigationOrKeepsTheRunningOne) {
  FakeResult r;
  r.name = L"目标";
  r.pos = sde::ST_GEO_PTXY{953000, 4715500};

  // During a navigation "否" keeps it and the screen.
  session_.started = true;
  CSearchDetailWnd* w = Open(7, &r);
  ASSERT_NE(w, nullptr);
  answers_ = {MB_BUTTON_NO};
  // One step right moves the focus from the map button to the navigate button.
  Key(w, VK_RIGHT);
  Key(w, VK_RETURN);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].buttons, MB_BUTTON_YES | MB_BUTTON_NO);
  EXPECT_NE(questions_[0].text.find(L"旧目的地"), std::wstring::npos)
      << "names the running destination: " << platform::WideToUtf8(questions_[0].text);
  EXPECT_TRUE(session_.calls.empty());
  EXPECT_EQ(ActiveType(), CSearchDetailWnd::kType);

  // "是" replaces it.
  answers_ = {MB_BUTTON_YES};
  // After "否" the focus is still on the navigate button, so Return alone asks again.
  Key(w, VK_RETURN);
  // The order matters: kind and destination are set before the start. The list also shows that the
  // refused attempt left no call behind.
  EXPECT_EQ(session_.calls, (std::vector<std::wstring>{L"kind 0", L"to 953000,4715500 目标", L"start"}));
  EXPECT_EQ(ActiveType(), WND_ID_NAVIMAP) << "the navigation page while navigating";

  // A record of the recent searches: its own position and name, no question.
  session_ = searchtest::RecordingSession();
  questions_.clear();
  StUserWayPoint record;
  record.name = L"记录";
  record.longitude = 951000;
  record.latitude = 4713000;
  mng_->GoToPage(1, false);
  w = Open(CSearchDetailWnd::kCategoryHistory, nullptr, &record);
  ASSERT_NE(w, nullptr);
  Key(w, VK_RIGHT);
  Key(w, VK_RETURN);
  EXPECT_TRUE(questions_.empty());
  // The destination comes from the record, although the result shown before it lay elsewhere.
  EXPECT_EQ(session_.calls, (std::vector<std::wstring>{L"kind 0", L"to 951000,4713000 记录", L"start"}));
}

}  // namespace

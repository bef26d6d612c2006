// Test support of the detail and class search screens: the window manager
// of the outdoor screens' tests over a scratch device root holding the
// compiled Liechtenstein set with the engine loaded on it, the history
// list bound to "\ResidentFlash\UserData\POI\history.dat", questions
// answered from the test, a navigation session that records what it was
// asked, and a stand-in search result.
#ifndef PROGRAM_MAPNAV_SEARCH_TESTS_SEARCHSCREENTEST_H
#define PROGRAM_MAPNAV_SEARCH_TESTS_SEARCHSCREENTEST_H

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CReskeeper.h"
#include "CUserPointData.h"
#include "Messagebox.h"
#include "OutdoorScreenTest.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"
#include "search/SearchAsk.h"
#include "search/SearchDetail.h"

namespace searchtest {

// A result with every field the screens read.
class FakeResult : public sde::IQueryResultObject {
 public:
  std::wstring name, address;
  std::string phone;  // code page 936
  sde::EN_SearchObject type = sde::EN_OBJ_POI;
  sde::ST_GEO_PTXY pos{952100, 4714100};
  int32_t id = 321;
  sde::_tagOUID segment;
  bool hasAddress = true, hasPhone = true;

  const wchar_t* GetName() override { return name.c_str(); }
  sde::EN_SearchObject GetObjectType() override { return type; }
  sde::ST_GEO_PTXY GetGeoPtXy() override { return pos; }
  int32_t GetObjId_Or_PoiICon() override { return id; }
  sde::_tagOUID GetSegmentID() override { return segment; }
  const wchar_t* GetAddress() override { return hasAddress ? address.c_str() : nullptr; }
  const char* GetFullPhone() override { return hasPhone ? phone.c_str() : nullptr; }
};

// The navigation the detail screen starts, recorded.
class RecordingSession : public INaviSession {
 public:
  bool started = false;
  std::wstring destName = L"旧目的地";
  std::vector<std::wstring> calls;
  bool IsStarted() override { return started; }
  int GetState() override { return started ? 1 : 0; }
  std::wstring GetDestName() override { return destName; }
  void SetDestKind(int kind) override { calls.push_back(L"kind " + std::to_wstring(kind)); }
  bool NaviToPoint(double latitude, double longitude, const std::wstring& name) override {
    calls.push_back(L"to " + std::to_wstring(static_cast<long>(std::lround(longitude * 1e5))) + L"," +
                    std::to_wstring(static_cast<long>(std::lround(latitude * 1e5))) + L" " + name);
    return true;
  }
  bool Start() override {
    calls.push_back(L"start");
    started = true;
    return true;
  }
};

struct Question {
  std::wstring title, text;
  int buttons;
};

class SearchScreenTest : public outdoorscreentest::OutdoorScreenTest {
 protected:
  static constexpr const char* kHistory = "ResidentFlash/UserData/UserPOI/history.dat";

  void SetUp() override {
    OutdoorScreenTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", device_.Host("SDMMC/Map"),
             fs::copy_options::recursive);
    sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control->InitSDE("\\cfg", error), 1);
    control->SetMapPath("\\SDMMC\\Map", 1);
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    History()->Init(L"\\ResidentFlash\\UserData\\UserPOI", L"history.dat", 50);
    CBaseWnd::SetNaviSession(&session_);
    searchscreens::SetAskHook(
        [this](const std::wstring& title, const std::wstring& text, int buttons) -> int {
          questions_.push_back({title, text, buttons});
          if (answers_.empty()) return buttons & MB_BUTTON_OK ? MB_BUTTON_OK : MB_BUTTON_YES;
          const int a = answers_.front();
          answers_.pop_front();
          return a;
        });
  }
  void TearDown() override {
    searchscreens::SetAskHook(nullptr);
    SetSearchDetailOpener(nullptr);
    CBaseWnd::SetNaviSession(nullptr);
    mng_->GoToPage(1, false);
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    OutdoorScreenTest::TearDown();
    // The hub's position lives on the engine's heap.
    ReleaseGpsDataHub();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
  }

  static CUserHistoryManager* History() { return CMainGroup::GetMainGroup()->GetHistoryMng(); }
  // The stored records, newest first.
  static std::vector<StUserWayPoint> Stored() {
    std::vector<StUserWayPoint*> list;
    History()->GetList(list);
    std::vector<StUserWayPoint> out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(**it);
    return out;
  }
  std::string FileBytes() {
    std::ifstream in(device_.Host(kHistory), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The records of history.dat as Python reads them, one line each, oldest
  // first: latitude, longitude, id, segment, then phone, name and address
  // decoded from code page 936, '|'-separated.
  std::string PythonRecords() {
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "n=struct.unpack_from('<H',d,10)[0]\n"
        "t=lambda b:b.split(b'\\0')[0].decode('cp936')\n"
        "for i in range(n):\n"
        "  r=d[256+176*i:256+176*(i+1)]\n"
        "  "
        "la,lo=struct.unpack_from('<ii',r,0);ic,=struct.unpack_from('<i',r,12);sg,=struct.unpack_from('<I',r,"
        "16)\n"
        "  print('%d|%d|%d|%d|%s|%s|%s'%(la,lo,ic,sg,t(r[32:46]),t(r[46:111]),t(r[111:175])))\n";
    platform::testing::WriteTextFile(device_.Host("records.py"), script);
    return platform::testing::Capture("PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
                                      device_.Host("records.py") + " " + device_.Host(kHistory));
  }

  // Hands the search progress messages waiting for the GUI thread to the
  // main frame, as its message loop does; other messages are dispatched.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message != 1065) {
        DispatchMessage(&m);
        continue;
      }
      CWndMng::DispatchScope scope(*mng_);
      frame_->MainFrameProc(m.message, m.wParam, m.lParam);
    }
  }

  RecordingSession session_;
  std::vector<Question> questions_;
  std::deque<int> answers_;  // then OK, or Yes
};

}  // namespace searchtest

#endif  // PROGRAM_MAPNAV_SEARCH_TESTS_SEARCHSCREENTEST_H

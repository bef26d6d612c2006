// alarmdemo — the alarm points at work until the program exists: the GNSS
// library replays a walk east through Vaduz (alarm_walk.nmea, written by
// make_alarm_walks.py) past two alarm points, "Rathaus" (50 m) and
// "Schloss" (40 m); on each entry the buzzer beeps and the alarm-point
// manager asks whether to keep alarming.  The screen shows the last fix and
// the points whose radius holds it.
//
// The device root gets the two points in its user database (made when
// missing), the alarm-point setting on and the question without time-out,
// the buzzer's driver file, and the walk as "\SDMMC\alarmdemo.nmea".
//
// Options: --headless, --desktop, --scale N, --keys FILE, --shot FILE (see
// platform/Display.h), --device-root DIR and --walk FILE (a host NMEA file
// in place of the built-in walk).  Headless without --keys it runs
// "wait 4000" and quits.  Escape or F7 quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "CAlarmPersistence.h"
#include "CAlarmPtMgr.h"
#include "CControlCenter.h"
#include "CGisDataDB.h"
#include "CWptPersistence.h"
#include "DemoSkin.h"
#include "Fixwell.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Platform.h"

namespace {

const wchar_t kFont[] = L"\\APP\\cfg2\\YH2312E.ttf";
const wchar_t kWalk[] = L"\\SDMMC\\alarmdemo.nmea";

struct DemoPoint {
  const wchar_t* name;
  double latitude, longitude;
  int radius;
};
// As in the walk's generator: 47°08.40000'N, 9°31.20000'E, and 300 m east.
const DemoPoint kPoints[] = {
    {L"Rathaus", (47 * 60 + 8.40000) / 60.0, (9 * 60 + 31.20000) / 60.0, 50},
    {L"Schloss", (47 * 60 + 8.40000) / 60.0, (9 * 60 + 31.43814) / 60.0, 40},
};

class DemoWndMng : public IUWndMng {
 public:
  void CloseWnd(unsigned int) override {}
  CUWnd* GetActiveWnd() override { return active; }
  CUWnd* active = nullptr;
};

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

// The demo's one screen: the last fix and the entered points.
class WalkScreen : public CUWnd {
 public:
  WalkScreen() {
    SetStyle(STYLE_FILL_COLOR, RGB(24, 40, 32));
    ReSetRect(RECT{0, 0, 240, 320});
  }
  int Paint(HDC dc) override {
    if (!CUWnd::Paint(dc)) return 0;  // the question's box covers the screen
    Text(dc, L"\u62a5\u8b66\u70b9 Alarm points", 18, RGB(255, 255, 255), RECT{0, 8, 240, 32}, 0x00);
    wchar_t line[96];
    std::swprintf(line, 96, L"%.5f N  %.5f E", fix.latitude, fix.longitude);
    Text(dc, fixes ? line : L"\u7b49\u5f85\u5b9a\u4f4d Waiting for a fix", 14, RGB(220, 240, 220),
         RECT{0, 60, 240, 80}, 0x00);
    std::swprintf(line, 96, L"Fix %d", fixes);
    Text(dc, line, 14, RGB(220, 240, 220), RECT{0, 84, 240, 104}, 0x00);
    int y = 130;
    for (int id : CAlarmPtMgr::Instance()->GetEntered()) {
      CAlarmPt point;
      CAlarmPersistence().GetAlarmByID(id, point);
      Text(dc, point.GetName() ? point.GetName() : L"", 16, RGB(255, 210, 80), RECT{0, y, 240, y + 22}, 0x00);
      y += 24;
    }
    return 1;
  }
  int CreateMenu() override { return 0; }
  GPSInfo fix{};
  int fixes = 0;
};

// The program's frame in small: it stands in for the GNSS data hub, reads
// each replayed record once and tells the alarm-point manager.
class DemoFrame : public IUMainFrame, public ISubject, public IAlarmFixSource {
 public:
  explicit DemoFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  // The application deletes its frame when its loop ends; the manager that
  // observes it goes first.
  ~DemoFrame() override { CAlarmPtMgr::ReleaseInstance(); }
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return &skin; }
  const GPSInfo& GetFix() override { return fix; }
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && (w == VK_F7 || w == VK_ESCAPE)) {
      GetApplication()->Exit(0);
      return 1;
    }
    if (m == WM_GPS_FIX_NOTIFY) {
      GPSInfo info;
      ReadGPS(info);
      if (std::memcmp(&info.utc, &fix.utc, sizeof info.utc) == 0) return 1;
      fix = info;
      if (screen) {
        screen->fix = info;
        ++screen->fixes;
      }
      Notify(info.fixMode >= 2 && info.fixMode <= 5 ? GPSHUB_NOTIFY_FIX : GPSHUB_NOTIFY_NO_FIX, nullptr);
      if (screen) screen->Invalidate(1);
      return 1;
    }
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  DemoWndMng mng;
  DemoSkinStyler skin;  // the gallery's skin: the resource pack's box bitmaps and captions
  GPSInfo fix{};
  WalkScreen* screen = nullptr;
};

class DemoApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new DemoFrame(GetWnd()); }
};

bool WriteDeviceFile(const wchar_t* path, const std::string& bytes) {
  HANDLE h = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(h);
  return ok;
}

// The demo's state in the device root; false with a message when the user
// database cannot be opened.
bool PrepareDevice(const std::string& walkFile) {
  for (const wchar_t* folder : {L"\\ResidentFlash", L"\\ResidentFlash\\UserData", L"\\ResidentFlash\\UserData\\Config",
                                L"\\SDMMC", L"\\Drivers"})
    CreateDirectory(folder, nullptr);
  if (GetFileAttributes(L"\\Drivers\\BKL1.txt") == INVALID_FILE_ATTRIBUTES)
    WriteDeviceFile(L"\\Drivers\\BKL1.txt", "Level=5\n");
  std::ifstream in(walkFile, std::ios::binary);
  std::ostringstream walk;
  walk << in.rdbuf();
  if (!in || walk.str().empty() || !WriteDeviceFile(kWalk, walk.str())) {
    std::fprintf(stderr, "alarmdemo: cannot copy the walk %s into the device root\n", walkFile.c_str());
    return false;
  }
  CControlCenter* settings = CControlCenter::Instance();
  settings->SetAlarmPt(enON);
  settings->SetAlarmClose(static_cast<enAlarmClose>(0));
  if (CGisDataDB::LoadDB() != 0) {
    std::fprintf(stderr, "alarmdemo: the user database cannot be opened\n");
    return false;
  }
  CWptPersistence wpts;
  CAlarmPersistence alarms;
  for (const DemoPoint& p : kPoints) {
    if (alarms.AlarmExist(p.name)) continue;
    CWayPt w;
    const int id = wpts.GetWptIDByName(p.name);
    if (id >= 0) {
      wpts.GetWptByName(p.name, w);
    } else {
      w.SetName(p.name);
      w.SetGpsPos(p.latitude, p.longitude, false);
      if (wpts.AddWpt(&w) < 0) continue;
    }
    if (!alarms.SetAsAlarmPt(&w)) continue;
    CAlarmPt a;
    alarms.GetAlarmByID(w.GetId(), a);
    a.SetPoiAlarmRadius(p.radius);
    if (alarms.UpdateAlarmToLib(&a) != 0) {
      std::fprintf(stderr, "alarmdemo: the alarm point cannot be stored\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  std::string walkFile = ALARMDEMO_WALK;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--walk") == 0) {
      walkFile = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  }
  platform::display::Options opt;
  opt.title = "alarmdemo";
  std::string error;
  if (!platform::display::ParseCommandLine(argc, argv, &opt, &error) || argc > 1) {
    std::fprintf(stderr, "alarmdemo: %s\nusage: alarmdemo [--headless|--desktop] [--scale N] [--keys FILE] "
                 "[--shot FILE] [--device-root DIR] [--walk FILE]\n", error.empty() ? "unknown option" : error.c_str());
    return 2;
  }
  if (!PrepareDevice(walkFile)) return 1;
  if (!platform::display::Init(opt, &error)) {
    std::fprintf(stderr, "alarmdemo: %s\n", error.c_str());
    return 1;
  }
  if (platform::display::Current() == platform::display::Backend::Headless && opt.keysFile.empty())
    platform::display::LoadKeyScript("wait 4000\nquit\n", nullptr);
  if (!FT_SetFontPath(kFont))
    std::fprintf(stderr, "alarmdemo: the UI font %ls is missing; text will not show (scripts/device-tree.sh)\n", kFont);
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);

  auto* app = new DemoApp();
  if (!app->Create(nullptr, L"alarmdemo", L"ALARMDEMO", nullptr)) {
    std::fprintf(stderr, "alarmdemo: cannot create the window\n");
    return 1;
  }
  int rc;
  {
    auto* frame = static_cast<DemoFrame*>(GetMainFrame());
    // The resource pack: the box's skin and the question's texts (built-in
    // ones without it).
    if (!frame->skin.Open()) std::fprintf(stderr, "alarmdemo: no resource pack; the box is plain\n");
    WalkScreen screen;
    frame->screen = &screen;
    frame->mng.active = &screen;
    screen.Invalidate(1);
    CAlarmPtMgr::Instance()->AttachFixSource(frame, frame);
    AttachWnd(app->GetWnd(), WM_GPS_FIX_NOTIFY);
    SetMultipleOfSimulation(1);
    if (!SimulationInitAndStartFromFile(kWalk)) std::fprintf(stderr, "alarmdemo: the replay did not start\n");
    rc = app->Run();  // deletes the frame
    CloseGps();
    DttachWnd(app->GetWnd());
  }
  ReleaseApplication();
  CGisDataDB::ReleaseInstance();
  CControlCenter::ReleaseInstance();
  if (!platform::display::Shutdown(&error)) {
    std::fprintf(stderr, "alarmdemo: %s\n", error.c_str());
    rc = 1;
  }
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) {
    std::fprintf(stderr, "alarmdemo: %s", scriptErrors.c_str());
    rc = rc ? rc : 3;
  }
  return rc;
}

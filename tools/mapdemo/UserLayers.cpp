// UserLayers.cpp — see UserLayers.h.
#include "UserLayers.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CBrowMapView.h"
#include "CControlCenter.h"
#include "CMapDataDraw.h"
#include "CNaviMapView.h"
#include "CRouteMgr.h"
#include "CWptMgr.h"
#include "CTrackMan.h"
#include "CTime64.h"
#include "CTrackMangSet.h"
#include "CUserDataProxy.h"
#include "GPSInfo.h"
#include "PositionOffset.h"
#include "platform/DevicePath.h"
#include "platform/Platform.h"

namespace userlayers {

namespace {

// Runs the navigation program's own views and track recording inside the demo, each view drawing
// into a 24-bit picture of its own. Start brings up the browse view, the track manager and the
// user data proxy and reads a drive to replay; the navigation view is made later, on first need.
// OnKey then switches layers, shows the drive as a line, or enters drive mode, where Drive feeds
// fixes to the track manager and moves the vehicle. The flag s.drive decides which picture a key
// refreshes. Start must succeed first, since the other entry points do nothing useful until
// s.started is set.
const int kW = 240, kH = 320;
const int kFirstDrive = 40;              // fixes replayed on entering drive mode
const int kStep = 5;                     // fixes per N

struct Degrees {
  double lon, lat;
};

struct State {
  bool started = false;
  bool drive = false;
  // One bit for each of the keys 1 to 5; 31 has all five on.
  int visible = 31;
  // These own the memory the two pictures point into, so they must not be resized while a view
  // draws there.
  std::vector<unsigned char> browPixels, naviPixels;
  sde::tagUIDRAW browPicture{}, naviPicture{};
  std::vector<Degrees> replay;
  int64_t driveStart = 0;  // time of the replay's first fix: the clock at start (recording takes
                           // fixes within a year of the clock only)
  std::vector<sde::ST_GEO_PTXY> replayMap;
  // Kept when drive mode is left, so entering it again goes on from the same fix.
  size_t next = 0;  // replay fixes fed so far
  bool naviReady = false;
  std::unique_ptr<CMapDataLine> line;
  std::unique_ptr<CMapDataDraw> drawer;
  bool lineOn = false;
} s;

sde::tagUIDRAW Picture(std::vector<unsigned char>& pixels) {
  // Rows are padded to a multiple of 4 bytes. A width of 240 needs 720, which already fits; 241
  // would need 723 and get 724.
  const int pitch = (kW * 3 + 3) & ~3;
  pixels.assign(static_cast<size_t>(pitch) * kH, 0);
  return {kW, kH, 24, pitch, pixels.data()};
}

sde::ST_GEO_PTXY MapPoint(const Degrees& d) {
  int x = 0, y = 0;
  // The conversion is tried with a last argument of 1, and with 0 where that fails.
  if (!Gps2mapCord(d.lon, d.lat, &x, &y, 1)) Gps2mapCord(d.lon, d.lat, &x, &y, 0);
  return {x, y};
}

/* The drive replay of the device root: "lon lat" per line. */
void ReadReplay() {
  std::string host;
  // Without the file the replay stays empty, and the line and the drive have nothing to show.
  if (!platform::DeviceToHost(L"\\APP\\mapdemo-drive.txt", false, host)) return;
  std::ifstream in(host);
  Degrees d{};
  // Reading ends at the first text that is not a pair of numbers. Both lists grow together, so one
  // index means the same fix in each.
  while (in >> d.lon >> d.lat) {
    s.replay.push_back(d);
    s.replayMap.push_back(MapPoint(d));
  }
}

/* Heading in whole degrees clockwise from north from fix a to fix b. */
int Heading(const Degrees& a, const Degrees& b) {
  const double pi = 3.14159265358979323846;
  const double dx = (b.lon - a.lon) * std::cos(a.lat * pi / 180), dy = b.lat - a.lat;
  // With dx as the first argument the angle runs clockwise from north: due east gives 90, due west
  // gives -90, which the next line turns into 270. The cosine scales longitude to the length of
  // latitude, so at 60 degrees a step of 0.02 east and 0.01 north heads 45. Two equal fixes give
  // 0.
  const int deg = static_cast<int>(std::lround(std::atan2(dx, dy) * 180 / pi));
  return (deg + 360) % 360;
}

/* Feeds replay fixes to the track manager (which keeps them and hands each
 * kept one to the live track) and moves the navigation view's vehicle. */
void Drive(int fixes, ShowFn show) {
  // A heading takes two fixes.
  if (s.replay.size() < 2) return;
  CNaviMapView* navi = CNaviMapView::Instance();
  for (int i = 0; i < fixes && s.next < s.replay.size(); ++i, ++s.next) {
    const Degrees& d = s.replay[s.next];
    GPSInfo info = {};
    info.latitude = d.lat;
    info.longitude = d.lon;
    info.fixMode = 3;
    info.fixQuality = 1;
    // The fixes are spaced 5 seconds apart by index, so fix 40 lies 200 seconds after the start
    // however the presses are grouped.
    const time_t t = static_cast<time_t>(s.driveStart + 5 * static_cast<int64_t>(s.next));
    struct tm utc;
    gmtime_r(&t, &utc);
    // struct tm counts months from 0 and years from 1900; GPSInfo takes calendar values.
    info.utc = {utc.tm_sec, utc.tm_min, utc.tm_hour, utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, 0, 0, 0};
    CTrackMan::Instance()->SaveToTempTrack(info);
  }
  // The last fix fed gives the vehicle's place, and the step leading to it the heading. The very
  // first fix has no step before it and looks ahead to the second. At the end of the replay the
  // vehicle stays on the last fix.
  const size_t at = s.next ? s.next - 1 : 0;
  const int heading = Heading(s.replay[at ? at - 1 : 0], s.replay[at ? at : 1]);
  if (!navi->DrawMapForNavi(s.replayMap[at], heading)) navi->DrawMap();
  show(&s.naviPicture);
}

// Redraws the navigation picture in full without feeding a fix, for changes of layer or zoom.
void ShowDrive(ShowFn show) {
  CNaviMapView* navi = CNaviMapView::Instance();
  navi->SetReDrawAll();
  navi->DrawMap();
  show(&s.naviPicture);
}

}  // namespace

bool Start(int level, sde::ST_GEO_PTXY centre) {
  CControlCenter* settings = CControlCenter::Instance();
  if (!settings) return false;
  // Both pictures exist before a view is initialised, because InitMapView is given their address
  // and draws there.
  s.browPicture = Picture(s.browPixels);
  s.naviPicture = Picture(s.naviPixels);
  sde::tagRECT_I rect = {0, 0, kW, kH};
  CBrowMapView* brow = CBrowMapView::Instance();
  if (!brow->InitMapView(&rect, centre, static_cast<unsigned long>(level), {kW - 40, 60}, &s.browPicture)) {
    std::fprintf(stderr, "mapdemo: the browse view cannot start; no user layers\n");
    return false;
  }
  brow->SetShowCursor(0);
  brow->SetShowTip(0);

  CTrackMangSet* trackSet = CTrackMangSet::Instance();
  // The folder, record mode and colour are set before the track manager's Init.
  if (const wchar_t* folder = settings->GetTrackPath()) trackSet->SetTrackPath(folder);
  trackSet->SetTrackRecordMode(1, 0, 1);  // every fix a second or more apart
  trackSet->SetTrackDefaultColor(0x0000E0);
  CTrackMan* tracks = CTrackMan::Instance();
  tracks->Init();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  proxy->LoadWptRoute();
  // The proxy is attached before the tracks are loaded, and recording starts after the wait for
  // the load.
  tracks->Attach(proxy);
  tracks->LoadData();
  tracks->WaitLoaded(10000);
  tracks->Start();
  ReadReplay();
  SYSTEMTIME now;
  GetSystemTime(&now);
  time_t clock = 0;
  SystemTimeToTimet(now, &clock);
  s.driveStart = static_cast<int64_t>(clock);
  s.started = true;
  return true;
}

bool InDrive() { return s.drive; }

sde::tagUIDRAW* BrowPicture() { return s.started ? &s.browPicture : nullptr; }

sde::tagUIDRAW* NaviView(sde::ST_GEO_PTXY centre) {
  if (!s.started) return nullptr;
  // The view is built once. Later calls ignore centre, and the first call prefers the start of the
  // replay to it; a failed start is tried again at the next call.
  if (!s.naviReady) {
    CNaviMapView* navi = CNaviMapView::Instance();
    sde::tagRECT_I rect = {0, 0, kW, kH};
    s.naviReady = navi->InitMapView(&rect, s.replayMap.empty() ? centre : s.replayMap[0], 6, {kW - 40, 60},
                                    &s.naviPicture) != 0;
    navi->SetCompass({kW - 40, 60}, 1);
    navi->SetShowScale(1);
    navi->SetShowScale(10, kH - 60);
    navi->SetViewDir(sde::EN_VIEW_HEADUP);
  }
  return s.naviReady ? &s.naviPicture : nullptr;
}

bool OnKey(unsigned key, ShowFn show, void (*redraw)()) {
  if (!s.started) return false;
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  if (key >= '1' && key <= '5') {
    // Key 3 gives bit 4: from 31 the mask goes to 27, and that layer is hidden.
    const int bit = 1 << (key - '1');
    s.visible ^= bit;
    proxy->SetLayerVisible(s.visible & bit ? 1 : 0, bit);
    s.drive ? ShowDrive(show) : redraw();
    return true;
  }
  if (key == 'L' && s.replayMap.size() >= 2) {
    // The line is built at the first press and kept; later presses only attach it to the browse
    // view or take it off. The drawer works on the line object, so the line must outlive it.
    if (!s.line) {
      s.line.reset(new CMapDataLine);
      s.line->SetPointList(s.replayMap.data(), static_cast<int>(s.replayMap.size()));
      s.line->SetName(L"Drive");
      sde::tagFEAVIEWSET set = {};
      set.font = {0x000000, 0xFFFFFF, 18, 0x20};
      set.pen = sde::MakeGeoPen(0x0080FF, 0x0080FF, 4, 4);
      s.line->SetViewSet(&set);
      s.drawer.reset(new CMapDataDraw(s.line.get()));
    }
    s.lineOn = !s.lineOn;
    if (s.lineOn)
      s.drawer->BeginDraw(CBrowMapView::Instance());
    else
      s.drawer->EndDraw(CBrowMapView::Instance());
    s.drive ? ShowDrive(show) : redraw();
    return true;
  }
  if (key == 'D') {
    s.drive = !s.drive;
    if (!s.drive) {
      redraw();
      return true;
    }
    if (!s.replayMap.empty()) NaviView(s.replayMap[0]);
    // Without a navigation view the flag goes back, so the browse keys keep working; the key still
    // counts as taken.
    if (!s.naviReady) {
      s.drive = false;
      return true;
    }
    // The first entry feeds 40 fixes; a later one shows the picture as it was left, and N goes on
    // from there.
    s.next ? ShowDrive(show) : Drive(kFirstDrive, show);
    return true;
  }
  // Outside drive mode the remaining keys are left to the caller.
  if (!s.drive) return false;
  CNaviMapView* navi = CNaviMapView::Instance();
  switch (key) {
    case 'N':
      Drive(kStep, show);
      return true;
    case 0x6B:  // VK_ADD
    case 0xBB:
    case 0x21:  // VK_PRIOR
    case 'I':
      navi->ZoomIn();
      ShowDrive(show);
      return true;
    case 0x6D:  // VK_SUBTRACT
    case 0xBD:
    case 0x22:  // VK_NEXT
    case 'O':
      navi->ZoomOut();
      ShowDrive(show);
      return true;
    case 0x1B:  // VK_ESCAPE and F7 end the demo
    case 0x76:
      return false;
    default:
      return true;  // the browse keys do nothing while driving
  }
}

void Stop() {
  if (!s.started) return;
  // The line comes off the browse view while that view exists, and the drawer goes before the line
  // it draws.
  if (s.drawer) s.drawer->EndDraw(CBrowMapView::Instance());
  s.drawer.reset();
  s.line.reset();
  // Recording stops and the proxy is detached before either object is released; the views follow,
  // and the settings go last.
  CTrackMan::Instance()->Stop();
  CTrackMan::Instance()->Detach(CUserDataProxy::Instance());
  CTrackMan::ReleaseInstance();
  CUserDataProxy::ReleaseInstance();
  CTrackMangSet::ReleaseInstance();
  CWptMgr::ReleaseInstance();
  CRouteMgr::ReleaseInstance();
  CNaviMapView::ReleaseInstance();
  CBrowMapView::ReleaseInstance();
  CControlCenter::ReleaseInstance();
  s.started = false;
}

}  // namespace userlayers

// TrackKeys.cpp — see TrackKeys.h.
#include "TrackKeys.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "StatusBand.h"
#include "WalkLog.h"
#include "sde/CMapView.h"
#include "sde/CSTrackDisplay.h"
#include "sde/CSTrackManager.h"
#include "sde/CSTrackNavi.h"
#include "sde/CSdeFont.h"
#include "sde/VL_TrackApi.h"

namespace trackkeys {

namespace {

// Plays a logged walk into the engine's track store and shows the store's tracks on the map. The
// first handled key starts the store and reads the walk; after that OnKey changes the flags in s,
// brings the view's layers in line with them and redraws, while DrawOver turns s and the store's
// figures into a marker and two text lines. The number of fixes played, s.next, also defines the
// current position, on which centring and following depend. Stop undoes all of it and resets s, so
// a later key starts afresh.
const int kFixesPerKey = 60;
// Off the track beyond about 40 m (1e-5 degree units), a turn from 45°.
const uint32_t kOffTrackUnits = 40;
const uint32_t kTurnDegrees = 45;

// The position is held twice: at serves the view and the navigation, lon and lat go into the
// recorded points.
struct Fix {
  sde::ST_GEO_PTXY at;  // 1e-5 degree
  double lon, lat;      // degrees
  double speed;         // m/s
  int course;           // degrees clockwise from north
  uint32_t time;        // seconds since 1970 (UTC)
};

struct State {
  bool started = false;
  bool failed = false;
  bool saved = false;      // saved tracks shown
  bool recording = false;  // the recording track shown, the walk begun
  bool following = false;
  std::vector<Fix> walk;
  size_t next = 0;  // fixes played so far
  tagSTrackNaviInfo info{};
  // True when the last navigation update succeeded; info is shown only then.
  bool haveInfo = false;
} s;

std::vector<Fix> ReadWalk() {
  std::vector<Fix> out;
  for (const GPSInfo& g : mapdemo::ReadWalkLog(L"\\APP\\mapdemo-walk.nmea")) {
    struct tm utc = {};
    utc.tm_sec = g.utc.tm_sec;
    utc.tm_min = g.utc.tm_min;
    utc.tm_hour = g.utc.tm_hour;
    utc.tm_mday = g.utc.tm_mday;
    // The log counts months from 1 and gives the full year, while struct tm counts months from 0
    // and years from 1900: 2024 becomes 124.
    utc.tm_mon = g.utc.tm_mon - 1;
    utc.tm_year = g.utc.tm_year - 1900;
    Fix f;
    f.lon = g.longitude;
    f.lat = g.latitude;
    // The cast drops what lies below 1e-5 degree: 12.345678 becomes 1234567.
    f.at = {static_cast<int32_t>(g.longitude * 100000), static_cast<int32_t>(g.latitude * 100000)};
    f.speed = g.speed;
    // Rounds to whole degrees and folds a full circle back: 359.7 becomes 360, then 0.
    f.course = static_cast<int>(g.course + 0.5) % 360;
    // timegm reads the fields as UTC; mktime would apply the local time zone.
    f.time = static_cast<uint32_t>(timegm(&utc));
    out.push_back(f);
  }
  return out;
}

bool Start() {
  if (s.started || s.failed) return s.started;
  // Set before the attempt and cleared on success, so a store that failed to start is not tried
  // again at every key. An empty walk is no failure: the saved tracks can still be shown.
  s.failed = true;
  if (!VL_Trk_Init("\\SDMMC", 0, 1)) {
    std::fprintf(stderr, "mapdemo: the track store cannot start in \\SDMMC\\Track\n");
    return false;
  }
  s.walk = ReadWalk();
  if (s.walk.empty()) std::fprintf(stderr, "mapdemo: no walk in \\APP\\mapdemo-walk.nmea (make-userlayers)\n");
  VL_Trk_SetTrackNaviPara(kOffTrackUnits, kTurnDegrees);
  s.failed = false;
  s.started = true;
  return true;
}

/* The layers of the store on view as the flags say: the saved tracks (with
 * the recording track once it is visible) or the recording track alone. */
void Reshow(sde::CMapView* view) {
  // Everything is hidden first, so a layer whose flag has gone off does not stay on the view.
  VL_Trk_HideTrackAll(view);
  if (s.saved)
    VL_Trk_ShowTrackAll(view);
  else if (s.recording)
    VL_Trk_ShowTrackEx(view, -1, -1);
}

void Centre(sde::CMapView* view, const sde::ST_GEO_PTXY& at) {
  // Passing the current level moves the map without changing the zoom.
  view->SetScale(at, static_cast<unsigned long>(view->GetCurSLevel()));
}

/* Plays the next fixes into the recording track; while following, each one
 * updates the navigation (the last update's values are shown). */
void Play(sde::CMapView* view) {
  // A walk of 150 fixes plays as 60, 60 and 30; further presses add nothing and leave s.next at
  // the end.
  for (int i = 0; i < kFixesPerKey && s.next < s.walk.size(); ++i, ++s.next) {
    const Fix& f = s.walk[s.next];
    tagSTrackPoint p = {};
    p.x = f.lon;
    p.y = f.lat;
    p.speed = f.speed;
    p.time = f.time;
    p.height = 455;
    VL_Trk_SaveTrackPoint(&p, 1);
    // Each fix overwrites the result, so if the last update fails, the status lines go back to the
    // recording figures.
    if (s.following)
      s.haveInfo = VL_Trk_GetTrackNaviInfo(view, f.at, static_cast<float>(f.speed), &s.info, f.course) != 0;
  }
}

// The last fix played, or null before the first. It points into s.walk, so it must not be kept
// across Stop.
const Fix* Current() { return s.next ? &s.walk[s.next - 1] : nullptr; }

void ToggleFollow(sde::CMapView* view) {
  if (s.following) {
    VL_Trk_StopTrackNavi();
    VL_Trk_ClearTrackRoute(view);
    s.following = s.haveInfo = false;
    return;
  }
  const Fix* at = Current();
  if (!at) return;  // nothing recorded yet
  if (!VL_Trk_BeginTrackNavi(at->at, 0, -1, -1)) {
    std::fprintf(stderr, "mapdemo: the recorded track cannot be followed\n");
    return;
  }
  s.following = true;
  // Asked for at once, so the status lines have values before the next fix is played.
  s.haveInfo = VL_Trk_GetTrackNaviInfo(view, at->at, static_cast<float>(at->speed), &s.info, at->course) != 0;
  VL_Trk_DrawTrackRoute(view);
}



}  // namespace

bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)()) {
  if (key != 'T' && key != 'K' && key != 'F') return false;
  // The key counts as handled even when the store cannot start, so the caller does not use it for
  // something else.
  if (!view || !Start()) return true;
  switch (key) {
    case 'T':
      s.saved = !s.saved;
      Reshow(view);
      break;
    case 'K': {
      if (s.walk.empty()) return true;
      const bool first = !s.recording;
      if (first) {
        // The walk starts a fresh recording track, shown with its live line.
        VL_Trk_RemoveAll();
        // The mode is set before recording is switched on, so the first point is already taken
        // under it.
        const tagVLTrackRecordMode mode{STRACK_RECORD_TIME, 1};
        VL_Trk_SetTrackRecordMode(&mode);
        VL_Trk_SetTrackRecordOnOff(1);
        VL_Trk_SetVisible(-1, 1);
      }
      Play(view);
      // The layers are chosen after Play, when the new track has its first fixes.
      if (first) {
        s.recording = true;
        Reshow(view);
      }
      // Current() is not null here: the walk is not empty, so the first press has played at least
      // one fix.
      Centre(view, Current()->at);
      break;
    }
    case 'F':
      ToggleFollow(view);
      break;
  }
  view->SetReDrawAll();
  redraw();
  return true;
}

void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen) {
  if (!s.started || !view || !screen || !screen->pixels) return;
  if (const Fix* at = Current()) {
    int x = 0, y = 0;
    view->XyMapToView(at->at.x, at->at.y, x, y);
    mapdemo::MarkPosition(screen, x, y);
  }
  wchar_t lines[2][64];
  if (s.following && s.haveInfo) {
    const tagSTrackNaviInfo& i = s.info;
    std::swprintf(lines[0], 64, L"%ls %d  %u m %u s  end %.0f m", i.onTrack ? L"on" : L"OFF", i.disToTrack,
                  i.remainDis, i.remainTime, i.disToEnd);
    std::swprintf(lines[1], 64, L"trk %.0f\u00B0 end %.0f\u00B0 turn %d m %+d\u00B0", i.bearingToTrack,
                  i.bearingToEnd, i.disToNextTurn, i.relativeDirection);
  } else {
    // The value is in tenths of a percent: 437 prints as 43.7.
    const uint32_t permille = VL_Trk_GetSavedWayPointPercentage();
    std::swprintf(lines[0], 64, L"recorded %zu fixes, %u.%u %% full", s.next, permille / 10, permille % 10);
    std::swprintf(lines[1], 64, L"%u saved tracks %ls", VL_Trk_GetTrackCount(), s.saved ? L"shown" : L"hidden");
  }
  mapdemo::FillStatusBand(screen);
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFontSize(12, 12);
  sde::CSdeFont::SetTextColor(0x000000);
  for (int k = 0; k < 2; ++k) {
    // The lines take rows 1 to 15 and 15 to 29, inside the 30-pixel band.
    sde::tagRECT_I r = {3, 1 + 14 * k, screen->width - 3, 15 + 14 * k};
    sde::CSdeFont::DrawTextW(screen, lines[k], &r, sde::CSdeFont::kAlignLeft | sde::CSdeFont::kAlignTop);
  }
  sde::CSdeFont::SetEvent(0);
}

void Stop(sde::CMapView* view) {
  if (!s.started) return;
  // The order matters: following ends and the layers leave the view while the instances behind
  // them still exist, and recording stops before the track manager is released.
  if (s.following) {
    VL_Trk_StopTrackNavi();
    VL_Trk_ClearTrackRoute(view);
  }
  VL_Trk_HideTrackAll(view);
  VL_Trk_SetTrackRecordOnOff(0);
  sde::CSTrackNavi::ReleaseInstance();
  sde::CSTrackDisplay::ReleaseInstance();
  CSTrackManager::ReleaseInstance();
  s = State();
}

}  // namespace trackkeys

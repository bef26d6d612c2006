// LineKeys.cpp — see LineKeys.h.
#include "LineKeys.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CLineNavi.h"
#include "IObserver.h"
#include "StatusBand.h"
#include "WalkLog.h"
#include "platform/DevicePath.h"
#include "sde/CMapView.h"
#include "sde/CSdeFont.h"

namespace linekeys {

namespace {

// Replays a recorded walk into a straight-line navigator and shows its answers over the map. S or
// P ends a running navigation or starts one through Begin, which loads the walk and sets up the
// navigator; W then feeds it fixes through Walk. State codes come back through the attached
// CodeWatch, where Walk reads them to stop early and DrawOver turns them into text. All of this
// shares the one State s, in which a non-null navi means that a navigation is running.
const int kFixesPerKey = 30;

/* The navigator's last code, as the program's controller receives it. */
class CodeWatch : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    last = static_cast<int>(code);
    ++count;
  }
  // -1 until a code arrives and again after End; StateName gives it an empty text.
  int last = -1;
  unsigned count = 0;
};

struct State {
  std::unique_ptr<CLineNavi> navi;
  CodeWatch codes;
  std::unique_ptr<CGeoLine> line;  // the line followed (the navigator copies it)
  std::vector<GPSInfo> walk;
  // Also the index of the next fix to feed: the current position is walk[next - 1], and at 0 there
  // is none yet.
  size_t next = 0;  // fixes handled so far
} s;

// Degrees become units of 1e-5 degree, the rest cut off towards zero: 8.5 gives 850000. Longitude
// comes first here, while the line file has latitude first.
sde::ST_GEO_PTXY MapPoint(double lon, double lat) {
  return {static_cast<int32_t>(lon * 100000), static_cast<int32_t>(lat * 100000)};
}

/* The start and the line's points: "lat lon" per line. */
std::vector<sde::ST_GEO_PTXY> ReadLine() {
  std::vector<sde::ST_GEO_PTXY> out;
  std::string host;
  if (!platform::DeviceToHost(L"\\APP\\mapdemo-line.txt", false, host)) return out;
  std::ifstream in(host);
  double lat = 0, lon = 0;
  while (in >> lat >> lon) out.push_back(MapPoint(lon, lat));
  return out;
}

void End() {
  if (s.navi) {
    // The observer stays attached through Stop and last is cleared only afterwards, so a code sent
    // while stopping cannot linger into the next navigation.
    s.navi->Stop();
    s.navi->Detach(&s.codes);
  }
  s.navi.reset();
  s.codes.last = -1;
  s.line.reset();
  s.walk.clear();
  s.next = 0;
}

/* A new navigator towards point (line null) or along line from start. */
bool Begin(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY* point, std::unique_ptr<CGeoLine> line) {
  s.walk = mapdemo::ReadWalkLog(L"\\APP\\mapdemo-line.nmea");
  // Checked before the navigator is created, so without a walk navi stays null and Active stays
  // false.
  if (s.walk.empty()) {
    std::fprintf(stderr, "mapdemo: no walk in \\APP\\mapdemo-line.nmea (make-userlayers)\n");
    return false;
  }
  s.navi.reset(new CLineNavi);
  // Attached before the destination is set, so that codes sent from SetNaviDest or Start are
  // caught too.
  s.navi->Attach(&s.codes);
  s.line = std::move(line);
  // Without a line, point is dereferenced and must not be null.
  if (s.line)
    s.navi->SetNaviDest(start, s.line.get(), 0);
  else
    s.navi->SetNaviDest(start, *point, L"Cursor");
  s.navi->Start();
  return true;
}

/* Feeds fixes until half a minute passed or an event came (a route point
 * reached, arrival, the next point nearer, off course), so that each event
 * can be seen. */
void Walk(sde::CMapView* view) {
  for (int i = 0; i < kFixesPerKey && s.next < s.walk.size(); ++i) {
    // next moves on before the code is checked, so the fix that raised an event counts as handled
    // and the next W continues after it.
    s.navi->HandleData(s.walk[s.next++]);
    if (s.codes.last >= NAVI_STATE_POINT_REACHED && s.codes.last != NAVI_STATE_STOPPED) break;
  }
  if (s.next) {
    const GPSInfo& at = s.walk[s.next - 1];
    // The current level is handed back unchanged, so only the centre moves. This also runs when
    // the walk is used up and no fix was fed.
    view->SetScale(MapPoint(at.longitude, at.latitude), static_cast<unsigned long>(view->GetCurSLevel()));
  }
}

const wchar_t* StateName(int code) {
  switch (code) {
    case NAVI_STATE_STARTED:
      return L"started";
    case NAVI_STATE_NORMAL:
      return L"on the way";
    case NAVI_STATE_POINT_REACHED:
      return L"point reached";
    case NAVI_STATE_ARRIVED:
      return L"arrived";
    case NAVI_STATE_NEXT_NEARER:
      return L"next nearer";
    case NAVI_STATE_STOPPED:
      return L"stopped";
    case NAVI_STATE_OFF_COURSE:
      return L"off course";
    default:
      return L"";
  }
}

/* A value or "--" when it is not valid. */
template <class T>
std::wstring Value(const CValidVal<T>& v, const wchar_t* format) {
  if (!v.IsValid()) return L"--";
  wchar_t text[32];
  // The formats use %f conversions, so the value must be a double whatever T is.
  std::swprintf(text, 32, format, static_cast<double>(v.GetValue()));
  return text;
}


}  // namespace

bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)()) {
  if (key != 'S' && key != 'P' && key != 'W') return false;
  if (!view) return true;
  if (key == 'W') {
    if (!s.navi) return true;
    Walk(view);
  } else if (s.navi) {
    // Either key ends a running navigation, whichever one started it; starting another takes a
    // second press.
    End();
  } else if (key == 'S') {
    // Read here just for its first fix, which becomes the start; Begin loads the log again for the
    // replay.
    const std::vector<GPSInfo> walk = mapdemo::ReadWalkLog(L"\\APP\\mapdemo-line.nmea");
    const sde::ST_GEO_PTXY dest = view->GetShowCursor() ? view->GetCursorMapPt() : view->GetCenterMapPt();
    if (!walk.empty()) Begin(MapPoint(walk[0].longitude, walk[0].latitude), &dest, nullptr);
  } else {
    const std::vector<sde::ST_GEO_PTXY> pts = ReadLine();
    // The start plus at least two points to follow.
    if (pts.size() < 3) {
      std::fprintf(stderr, "mapdemo: no line in \\APP\\mapdemo-line.txt (make-userlayers)\n");
      return true;
    }
    std::unique_ptr<CGeoLine> line(new CGeoLine);
    // pts[0] is the start and goes to Begin separately, so six points read make a line of five.
    for (size_t i = 1; i < pts.size(); ++i) {
      CGeoPt* p = new CGeoPt;
      p->SetPoint(pts[i]);
      line->Insert(p, -1);
    }
    if (Begin(pts[0], nullptr, std::move(line)))
      view->SetScale(pts[0], static_cast<unsigned long>(view->GetCurSLevel()));
  }
  view->SetReDrawAll();
  redraw();
  return true;
}

bool Active() { return s.navi != nullptr; }

void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen) {
  if (!s.navi || !view || !screen || !screen->pixels) return;
  if (s.next) {
    const GPSInfo& at = s.walk[s.next - 1];
    const sde::ST_GEO_PTXY p = MapPoint(at.longitude, at.latitude);
    int x = 0, y = 0;
    view->XyMapToView(p.x, p.y, x, y);
    mapdemo::MarkPosition(screen, x, y);
  }
  const int code = s.codes.last;
  const CValidVal<std::uint32_t>& ete = s.navi->GetETE();
  wchar_t eteText[16] = L"--";
  // Seconds as minutes and two-digit seconds: 125 shows as 2:05.
  if (ete.IsValid()) std::swprintf(eteText, 16, L"%u:%02u", ete.GetValue() / 60, ete.GetValue() % 60);
  wchar_t lines[2][64];
  std::swprintf(lines[0], 64, L"%d %ls  to %d  %ls m / %ls m", code, StateName(code), s.navi->GetNaviTo(),
                Value(s.navi->GetNonceDis(), L"%.0f").c_str(), Value(s.navi->GetDis(), L"%.0f").c_str());
  std::swprintf(lines[1], 64, L"BRG %ls\u00B0  Turn %ls\u00B0  ETE %ls", Value(s.navi->GetBRG(), L"%.0f").c_str(),
                Value(s.navi->GetTurn(), L"%+.0f").c_str(), eteText);
  // Filled after the marker and before the text, so a marker near the top cannot run through the
  // lines.
  mapdemo::FillStatusBand(screen);
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFontSize(12, 12);
  sde::CSdeFont::SetTextColor(0x000000);
  for (int k = 0; k < 2; ++k) {
    // Rows are 14 pixels apart: 1 to 15, then 15 to 29.
    sde::tagRECT_I r = {3, 1 + 14 * k, screen->width - 3, 15 + 14 * k};
    sde::CSdeFont::DrawTextW(screen, lines[k], &r, sde::CSdeFont::kAlignLeft | sde::CSdeFont::kAlignTop);
  }
  sde::CSdeFont::SetEvent(0);
}

void Stop() { End(); }

}  // namespace linekeys

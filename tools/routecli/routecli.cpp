// routecli — route calculation over the map data set of a device root,
// opened through the engine controller as the program opens it.
//
//   routecli [--device-root DIR] [--pref N] [--avoid MASK] [--vehicle N]
//            [--points] [--json] X,Y [X,Y ...] X,Y
//   routecli [options] --pairs FILE      one route a line: "x1 y1 x2 y2"
//
// The device root (--device-root, else CORVANE_DEVICE_ROOT, else ./device)
// must exist: it is read, never made.
// Positions are map units (1e-5 degree); the first is the start, the last
// the destination, any between are via points.  --pref is the preference
// (0 fastest, 1 shortest, 2 highway, 3 economic), --avoid the avoid
// switches as a bit mask (bit n switch n).  For every route the output
// gives the error code, the time the calculation took, the summary (the
// length and time of the way driven: from the start's place on its road to
// the destination's), the metres from every position to its place on the
// road, the road list (road identifier block | number << 17 and exit bit,
// every leg in travel order) and, with --points, the path points.  A
// position farther than 500 m from every road is routed with a warning.
// --json writes one JSON object a line:
//
//   {"ok":1,"error":0,"ms":1.5,"length":..,"main":..,"other":..,"time":..,
//    "lights":..,"snap":[m,..],"roads":[[id,exit],..],
//    "points":[[type,x,y,road,len],..]}
//
// (with "warning":"..." for a position far from the roads), where a
// point's road is the next road of a guidance node (-1 otherwise) and len
// its length to the previous node or mark in metres.
// Positions lie within ±18000000, ±9000000; numbers beyond are refused.
// A bad line of a pairs file is reported with its number and skipped.
// Exit status: 0 when every route was calculated, 1 when one failed or a
// line of the pairs file was bad, 2 for bad usage, a missing device root
// or a map data set that cannot be opened.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DevicePath.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

using namespace sde;

struct Options {
  int pref = 0;
  int avoid = 0;
  int vehicle = 0;
  bool points = false;
  bool json = false;
  std::string pairs;
  std::vector<ST_GEO_PTXY> positions;
};

int Usage() {
  std::fprintf(stderr,
               "usage: routecli [--device-root DIR] [--pref N] [--avoid MASK] [--vehicle N] [--points] [--json]\n"
               "                X,Y [X,Y ...] X,Y\n"
               "       routecli [options] --pairs FILE\n");
  return 2;
}

// Positions in map units: longitude and latitude times 100000.
constexpr long long kMaxX = 18000000, kMaxY = 9000000;
// A way point farther than this from its road (metres) is routed with a
// warning: it is most likely outside the map.
constexpr double kFarFromRoad = 500.0;

/* A whole number of the text, all of it; false when it is not one or lies
 * outside [lo, hi]. */
bool ParseNumber(const char* text, long long lo, long long hi, long long& value, int base = 10) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, base);
  if (end == text || *end || errno == ERANGE || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool ParsePosition(const char* text, ST_GEO_PTXY& at) {
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  const std::string x(text, comma);
  long long vx = 0, vy = 0;
  if (!ParseNumber(x.c_str(), -kMaxX, kMaxX, vx) || !ParseNumber(comma + 1, -kMaxY, kMaxY, vy)) return false;
  at = ST_GEO_PTXY{static_cast<int32_t>(vx), static_cast<int32_t>(vy)};
  return true;
}

bool ParseInt(const char* text, int& value) {
  long long v = 0;
  if (!ParseNumber(text, INT32_MIN, INT32_MAX, v, 0)) return false;
  value = static_cast<int>(v);
  return true;
}

/* One line of a pairs file: "x1 y1 x2 y2" (blank lines and lines starting
 * with '#' hold none).  False for anything else. */
bool ParsePairLine(const std::string& line, std::vector<ST_GEO_PTXY>& route) {
  std::istringstream in(line);
  std::string word[4], extra;
  int words = 0;
  while (words < 4 && in >> word[words]) ++words;
  if (words != 4 || (in >> extra)) return false;
  route.clear();
  for (int i = 0; i < 4; i += 2) {
    long long x = 0, y = 0;
    if (!ParseNumber(word[i].c_str(), -kMaxX, kMaxX, x) || !ParseNumber(word[i + 1].c_str(), -kMaxY, kMaxY, y))
      return false;
    route.push_back(ST_GEO_PTXY{static_cast<int32_t>(x), static_cast<int32_t>(y)});
  }
  return true;
}

/* The device root the platform will use (the same order as its own),
 * without making it. */
std::string ChosenDeviceRoot(int argc, char** argv) {
  if (const char* env = std::getenv("CORVANE_DEVICE_ROOT"); env && *env) return env;
  std::string root = "./device";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device-root") == 0 && i + 1 < argc)
      root = argv[++i];
    else if (std::strncmp(argv[i], "--device-root=", 14) == 0)
      root = argv[i] + 14;
  }
  return root;
}

const char* TypeName(int type) {
  static const char* const kNames[] = {"start", "shape", "node", "via", "dest"};
  return type >= 0 && type <= 4 ? kNames[type] : "?";
}

float LengthToPrevious(const CGIS_Pathpoint* p) {
  switch (p->GetPathpointType()) {
    case EN_PATHPT_NODE:
      return static_cast<const CGIS_PathpointNode*>(p)->GetLenToPreNode();
    case EN_PATHPT_START:
    case EN_PATHPT_VIA:
    case EN_PATHPT_DEST:
      return static_cast<const CGIS_PathpointMark*>(p)->GetLenToPreNode();
    default:
      return 0.0f;
  }
}

long NextRoad(CGIS_Pathpoint* p) {
  if (p->GetPathpointType() != EN_PATHPT_NODE) return -1;
  return static_cast<long>(static_cast<CGIS_PathpointNode*>(p)->GetRutID()->nValue);
}

/* Calculates one route and prints it; true when it was calculated. */
bool Route(CRouteMng* tool, CGIS_NetworkRoute* route, const Options& opt, const std::vector<ST_GEO_PTXY>& at) {
  route->ReleaseAllPath();
  route->RemoveAllWp();
  for (size_t i = 0; i < at.size(); ++i) {
    CGIS_WayPoint* wp = tool->CreateWayPoint();
    if (!wp) return false;
    wp->SetWPPosition(at[i]);
    wp->SetWPType(i == 0 ? EN_WAYPOINT_START : i + 1 == at.size() ? EN_WAYPOINT_DEST : EN_WAYPOINT_VIA);
    if (!route->AddWayPoint(wp)) {
      tool->DeleteWayPoint(wp);
      return false;
    }
  }
  EnSysErrorCode error = EN_ERR_NONE;
  const auto t0 = std::chrono::steady_clock::now();
  const int ok = tool->CalcRoute(CRouteMng::CALC_ROUTE, nullptr, error);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  CGIS_NetworkPath* path = route->GetNetworkPath();
  const ST_PATH_INFO info = ok ? *path->GetPathInfo() : ST_PATH_INFO{0, 0, 0, 0, 0};
  const vector<ST_LEG_ROAD>& roads = tool->GetRoadList(opt.pref);
  // How far each position lies from its place on the road.
  std::vector<double> snap;
  std::string warning;
  for (int i = 0; ok && i < route->GetWayPointCount(); ++i) {
    const CGIS_WayPoint* wp = route->GetWayPointList()[i];
    const ST_GEO_PTXY a = wp->GetWPPosition(), b = wp->GetWPProjPosition();
    snap.push_back(std::round(CalcDist(a.x, a.y, b.x, b.y) * 10) / 10);
    if (snap.back() > kFarFromRoad && warning.empty()) {
      std::ostringstream w;
      w << "position " << a.x << "," << a.y << " lies " << snap.back() << " m from the nearest road";
      warning = w.str();
    }
  }
  if (!warning.empty()) std::fprintf(stderr, "routecli: warning: %s\n", warning.c_str());
  std::ostringstream o;
  if (opt.json) {
    o << "{\"ok\":" << ok << ",\"error\":" << static_cast<int>(error) << ",\"ms\":" << ms
      << ",\"length\":" << info.nLength << ",\"main\":" << info.nMainLength << ",\"other\":" << info.nOtherLength
      << ",\"time\":" << info.nTime << ",\"lights\":" << info.nLights << ",\"snap\":[";
    for (size_t i = 0; i < snap.size(); ++i) o << (i ? "," : "") << snap[i];
    o << "]";
    if (!warning.empty()) o << ",\"warning\":\"" << warning << "\"";
    o << ",\"roads\":[";
    for (size_t i = 0; ok && i < roads.size(); ++i)
      o << (i ? "," : "") << "[" << roads[i].nId << "," << roads[i].nExit << "]";
    o << "]";
    if (opt.points) {
      o << ",\"points\":[";
      for (int i = 0; ok && i < path->GetPathPointCount(); ++i) {
        CGIS_Pathpoint* p = path->GetPathPointList()[i];
        o << (i ? "," : "") << "[" << p->GetPathpointType() << "," << p->GetPathpointPosition().x << ","
          << p->GetPathpointPosition().y << "," << NextRoad(p) << "," << LengthToPrevious(p) << "]";
      }
      o << "]";
    }
    o << "}\n";
  } else {
    o << "error " << static_cast<int>(error) << (ok ? " (route)" : " (no route)") << ", " << ms << " ms\n";
    if (ok) {
      o << "length " << info.nLength << " m (class 0-1 " << info.nMainLength << " m, other " << info.nOtherLength
        << " m), time value " << info.nTime << ", lights " << info.nLights << "\n";
      o << "snap";
      for (size_t i = 0; i < snap.size(); ++i) o << (i ? ", " : " ") << snap[i] << " m";
      o << "\n";
      if (!warning.empty()) o << "warning: " << warning << "\n";
      o << "roads";
      for (size_t i = 0; i < roads.size(); ++i)
        o << " " << (roads[i].nId & 0x1FFFFu) << "/" << (roads[i].nId >> 17) << (roads[i].nExit ? "<" : ">");
      o << "\n";
      for (int i = 0; opt.points && i < path->GetPathPointCount(); ++i) {
        CGIS_Pathpoint* p = path->GetPathPointList()[i];
        o << "  " << TypeName(p->GetPathpointType()) << " " << p->GetPathpointPosition().x << ","
          << p->GetPathpointPosition().y;
        if (NextRoad(p) >= 0) o << " road " << (NextRoad(p) & 0x1FFFF) << "/" << (NextRoad(p) >> 17);
        if (p->GetPathpointType() != EN_PATHPT_SHAPE) o << " +" << LengthToPrevious(p) << " m";
        o << "\n";
      }
    }
  }
  // Whole lines: warnings on stderr never split a route's output.
  std::fputs(o.str().c_str(), stdout);
  std::fflush(stdout);
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = ChosenDeviceRoot(argc, argv);
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "routecli: the device root %s does not exist\n", root.c_str());
    return 2;
  }
  platform::ParseCommandLine(argc, argv);  // --device-root
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--pref" && more) {
      if (!ParseInt(argv[++i], opt.pref) || opt.pref < 0 || opt.pref > 3) return Usage();
    } else if (a == "--avoid" && more) {
      if (!ParseInt(argv[++i], opt.avoid)) return Usage();
    } else if (a == "--vehicle" && more) {
      if (!ParseInt(argv[++i], opt.vehicle)) return Usage();
    } else if (a == "--pairs" && more) {
      opt.pairs = argv[++i];
    } else if (a == "--points") {
      opt.points = true;
    } else if (a == "--json") {
      opt.json = true;
    } else {
      ST_GEO_PTXY at;
      if (!ParsePosition(argv[i], at)) {
        std::fprintf(stderr, "routecli: %s is not a position X,Y within %lld,%lld\n", argv[i], kMaxX, kMaxY);
        return Usage();
      }
      opt.positions.push_back(at);
    }
  }
  std::vector<std::vector<ST_GEO_PTXY>> routes;
  int badLines = 0;
  if (!opt.pairs.empty()) {
    std::ifstream in(opt.pairs);
    if (!in) {
      std::fprintf(stderr, "routecli: cannot read %s\n", opt.pairs.c_str());
      return 2;
    }
    std::string line;
    std::vector<ST_GEO_PTXY> route;
    for (int number = 1; std::getline(in, line); ++number) {
      const size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      if (!ParsePairLine(line, route)) {
        std::fprintf(stderr, "routecli: %s:%d: not \"x1 y1 x2 y2\" of positions in range: %s\n",
                     opt.pairs.c_str(), number, line.c_str());
        ++badLines;
        continue;
      }
      routes.push_back(route);
    }
    if (in.bad()) {
      std::fprintf(stderr, "routecli: cannot read %s\n", opt.pairs.c_str());
      return 2;
    }
  }
  if (opt.positions.size() >= 2) routes.push_back(opt.positions);
  if ((routes.empty() && !badLines) || (opt.positions.size() == 1)) return Usage();

  CSDEControler* control = CSDEControler::GetSDEControl();
  EnSysErrorCode code = EN_ERR_NONE;
  if (!control || !control->InitSDE("\\APP\\cfg2", code)) {
    std::fprintf(stderr, "routecli: the map engine cannot start\n");
    return 2;
  }
  control->SetMapPath("\\SDMMC\\Map", 1);
  CRouteMng* tool = static_cast<CRouteMng*>(control->GetSysTool(EN_TOOL_ROUTE));
  if (!tool || !tool->IsNetworkLoaded()) {
    std::fprintf(stderr, "routecli: no road network in the map data set\n");
    control->UninitSDE();
    return 2;
  }
  CGIS_NetworkPathInfo* settings = tool->GetNetworkPathInfo();
  settings->SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(opt.pref));
  settings->SetVehicleType(static_cast<tagENVEHICLETYPE>(opt.vehicle));
  for (int s = 0; s < kEviteTypeCount; ++s) settings->SetEviteInfo(s, (opt.avoid >> s) & 1);
  CGIS_NetworkRoute* route = new CGIS_NetworkRoute;
  bool all = route != nullptr;
  if (route) {
    route->SetNetworkPathInfo(settings);
    tool->SetCurRoute(route);
    for (const std::vector<ST_GEO_PTXY>& r : routes) all = Route(tool, route, opt, r) && all;
    tool->SetCurRoute(nullptr);
    delete route;
  }
  std::fflush(stdout);
  control->UninitSDE();
  return all && !badLines ? 0 : 1;
}

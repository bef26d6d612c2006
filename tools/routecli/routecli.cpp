// routecli — route calculation over the map data set of a device root,
// opened through the engine controller as the program opens it.
//
//   routecli [--device-root DIR] [--pref N] [--avoid MASK] [--vehicle N]
//            [--points] [--json] X,Y [X,Y ...] X,Y
//   routecli [options] --pairs FILE      one route a line: "x1 y1 x2 y2"
//
// Positions are map units (1e-5 degree); the first is the start, the last
// the destination, any between are via points.  --pref is the preference
// (0 fastest, 1 shortest, 2 highway, 3 economic), --avoid the avoid
// switches as a bit mask (bit n switch n).  For every route the output
// gives the error code, the time the calculation took, the summary, the
// road list (road identifier block | number << 17 and exit bit, every leg
// in travel order) and, with --points, the path points.  --json writes one
// JSON object a line:
//
//   {"ok":1,"error":0,"ms":1.5,"length":..,"main":..,"other":..,"time":..,
//    "lights":..,"roads":[[id,exit],..],"points":[[type,x,y,road,len],..]}
//
// where a point's road is the next road of a guidance node (-1 otherwise)
// and len its length to the previous node or mark in metres.
// Exit status: 0 when every route was calculated, 1 when one failed, 2 for
// bad usage or a map data set that cannot be opened.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool ParsePosition(const char* text, ST_GEO_PTXY& at) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* y0 = end + 1;
  const long y = std::strtol(y0, &end, 10);
  if (end == y0 || *end) return false;
  at = ST_GEO_PTXY{static_cast<int>(x), static_cast<int>(y)};
  return true;
}

bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (end == text || *end) return false;
  value = static_cast<int>(v);
  return true;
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
  std::ostringstream o;
  if (opt.json) {
    o << "{\"ok\":" << ok << ",\"error\":" << static_cast<int>(error) << ",\"ms\":" << ms
      << ",\"length\":" << info.nLength << ",\"main\":" << info.nMainLength << ",\"other\":" << info.nOtherLength
      << ",\"time\":" << info.nTime << ",\"lights\":" << info.nLights << ",\"roads\":[";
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
  std::fputs(o.str().c_str(), stdout);
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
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
      if (!ParsePosition(argv[i], at)) return Usage();
      opt.positions.push_back(at);
    }
  }
  std::vector<std::vector<ST_GEO_PTXY>> routes;
  if (!opt.pairs.empty()) {
    std::ifstream in(opt.pairs);
    if (!in) {
      std::fprintf(stderr, "routecli: cannot read %s\n", opt.pairs.c_str());
      return 2;
    }
    long x1, y1, x2, y2;
    while (in >> x1 >> y1 >> x2 >> y2)
      routes.push_back({ST_GEO_PTXY{static_cast<int>(x1), static_cast<int>(y1)},
                        ST_GEO_PTXY{static_cast<int>(x2), static_cast<int>(y2)}});
  }
  if (opt.positions.size() >= 2) routes.push_back(opt.positions);
  if (routes.empty() || (opt.positions.size() == 1)) return Usage();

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
  return all ? 0 : 1;
}

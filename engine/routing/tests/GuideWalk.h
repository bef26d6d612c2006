/*
 * GuideWalk.h — the guidance tool (CNavGuide) driven along a route's
 * active path, fix by fix, and held against data/guide_walk.py, a walk of
 * the same path points with the class speeds: guide node, first node
 * ahead, distance to the next node, next brake and destination distances
 * within 0.5 m, next brake and destination times (whole seconds,
 * truncated) those of the walk within 0.05 s.
 */
#ifndef ENGINE_ROUTING_TESTS_GUIDEWALK_H
#define ENGINE_ROUTING_TESTS_GUIDEWALK_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CNavGuide.h"

namespace guidetest {

/* Matched fixes: position and path-point index. */
using Fixes = std::vector<std::pair<sde::ST_GEO_PTXY, int>>;

/* One fix 40 % along every segment of the active path. */
inline Fixes SegmentFixes(sde::CGIS_NetworkRoute* route) {
  Fixes fixes;
  sde::CGIS_NetworkPath* path = route->GetNetworkPath();
  sde::CGIS_Pathpoint** pts = path->GetPathPointList();
  for (int i = 0; i + 1 < path->GetPathPointCount(); ++i) {
    const sde::ST_GEO_PTXY a = pts[i]->GetPathpointPosition(), b = pts[i + 1]->GetPathpointPosition();
    fixes.push_back({{a.x + static_cast<int32_t>(std::lround(0.4 * (b.x - a.x))),
                      a.y + static_cast<int32_t>(std::lround(0.4 * (b.y - a.y)))},
                     i});
  }
  return fixes;
}

/* A fresh guidance tool given the route and driven over the fixes (match
 * state 1); appends the active path, its turn list and the fixes to
 * `walks` and what the tool computed for each fix to `got` (all −1 when
 * the update answered 0). */
inline void DriveGuidance(sde::CGIS_NetworkRoute* route, const Fixes& fixes, nlohmann::json& walks,
                          std::vector<std::vector<double>>& got) {
  using namespace sde;
  CGIS_NetworkPath* path = route->GetNetworkPath();
  CGIS_Pathpoint** pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  nlohmann::json points = nlohmann::json::array(), turns = nlohmann::json::array(),
                 at = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    const CGIS_Pathpoint* p = pts[i];
    const ST_GEO_PTXY pos = p->GetPathpointPosition();
    const int type = p->GetPathpointType();
    double length = 0;
    int cls = 0;
    if (type == EN_PATHPT_NODE) {
      const auto* node = static_cast<const CGIS_PathpointNode*>(p);
      length = node->GetLenToPreNode();
      cls = node->GetRType();
    } else if (type != EN_PATHPT_SHAPE) {
      const auto* mark = static_cast<const CGIS_PathpointMark*>(p);
      length = mark->GetLenToPreNode();
      cls = mark->GetWayPoint() ? mark->GetWayPoint()->GetWPRutLevel() : -1;
      EXPECT_NE(cls, -1) << "a mark without its way point at " << i;
    }
    points.push_back({pos.x, pos.y, type, length, cls});
  }
  for (int k = 0; k < path->GetTurnInfoCount(); ++k) {
    const ST_TURN_INFO& e = *path->GetTurnInfoList()[k];
    turns.push_back({e.nIndex, e.nEndIndex, e.byKind, e.byCloseFollow, e.byExitNum});
  }
  CNavGuide guide;
  guide.SetRouteInfo(route);
  EXPECT_EQ(guide.InitNavigate(), 1);
  for (const auto& f : fixes) {
    at.push_back({f.first.x, f.first.y, f.second});
    if (!guide.GetNavigateVoice(f.first, f.second, 1)) {
      got.push_back(std::vector<double>(7, -1.0));
      continue;
    }
    int cur = 0, node = 0;
    guide.GetVoicePosition(cur, node);
    got.push_back({static_cast<double>(node), static_cast<double>(guide.GetNextNodePos()),
                   guide.GetDisToNextNode(), guide.GetNextBrakeDis(), guide.GetDestDis(),
                   static_cast<double>(guide.GetNextBrakeTime()), static_cast<double>(guide.GetDestTime())});
  }
  walks.push_back({{"points", points}, {"turns", turns}, {"fixes", at}});
}

/* Runs the walk over `walks` (its input written to `scratch`) and holds
 * `got` against it; the number of fixes compared (`timed`: those with
 * times, which the walk leaves out on the last point). */
inline int ExpectGuidanceMatchesWalk(const nlohmann::json& walks, const std::vector<std::vector<double>>& got,
                                     const std::string& scratch, int* timed = nullptr) {
  std::ofstream(scratch) << walks.dump();
  std::istringstream walked(platform::testing::Capture("/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR) +
                                                       "/engine/routing/tests/data/guide_walk.py <" +
                                                       scratch));
  int compared = 0, withTimes = 0, wrong = 0;
  for (size_t f = 0; f < got.size(); ++f) {
    std::string line;
    if (!std::getline(walked, line)) {
      ADD_FAILURE() << "no walk line for fix " << f;
      break;
    }
    const std::vector<double>& g = got[f];
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    std::ostringstream why;
    if (w.size() == 1 && w[0] == "skip") {
      if (g[0] != -1) why << " the walk ends the route";
    } else if (w.size() != 7) {
      why << " unreadable walk line";
    } else {
      ++compared;
      if (g[0] != std::stod(w[0])) why << " guide node " << g[0];
      if (g[1] != std::stod(w[1])) why << " first node ahead " << g[1];
      const char* names[] = {"", "", "to the next node", "next brake distance", "destination distance"};
      for (int c = 2; c <= 4; ++c)
        if (std::fabs(g[c] - std::stod(w[c])) > 0.5) why << " " << names[c] << " " << g[c];
      if (w[5] != "-") {
        ++withTimes;
        for (int c = 5; c <= 6; ++c) {
          const double want = std::stod(w[c]);
          if (g[c] != std::trunc(want - 0.05) && g[c] != std::trunc(want + 0.05))
            why << (c == 5 ? " next brake time " : " destination time ") << g[c];
        }
      }
    }
    if (!why.str().empty() && ++wrong <= 10)
      ADD_FAILURE() << "fix " << f << ": walk \"" << line << "\";" << why.str();
  }
  std::string rest;
  EXPECT_FALSE(std::getline(walked, rest)) << "no more walk lines than fixes";
  EXPECT_EQ(wrong, 0) << "fixes disagreeing with the walk";
  if (timed) *timed = withTimes;
  return compared;
}

}  // namespace guidetest

#endif  // ENGINE_ROUTING_TESTS_GUIDEWALK_H

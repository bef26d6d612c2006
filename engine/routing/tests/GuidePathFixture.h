/*
 * GuidePathFixture.h — paths built by hand for the guidance tests: path
 * points (start, shape points, nodes with class, road type, name, toll and
 * motorway sign, via points, destination) and turn entries, filled into
 * the active path of a route with the lengths between them measured.
 */
#ifndef ENGINE_ROUTING_TESTS_GUIDEPATHFIXTURE_H
#define ENGINE_ROUTING_TESTS_GUIDEPATHFIXTURE_H

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/EngineUtil.h"

namespace guidetest {

using namespace sde;

/* One point: kind 'b' start, 's' shape, 'n' node, 'v' via, 'e' end. */
struct Pt {
  char kind;
  int x, y;
  int rclass = 3;
  uint32_t type = 1;  // road-type mask of a node
  const wchar_t* name = nullptr;
  int toll = 0;
  const wchar_t* fwSign = nullptr;
  int wx = 0, wy = 0;  // way point of a mark
};

inline Pt P(char kind, int x, int y) {
  Pt p{kind, x, y};
  return p;
}

/* An entry: manoeuvre index, composite end, kind, texts, leg, flags. */
struct Entry {
  int index;
  int end = -1;
  int kind = 1;
  const wchar_t* far = L"前方%s后左转";
  const wchar_t* mid = L"%s后左转";
  const wchar_t* nearText = L"请左转";
  float leg = 0;
  int closeFollow = 0;
  int exitNum = 0;
  int nodeClass = 15;
  int direction = 0;
};

/* Fills the active path of `route`; lengths from the previous node or mark
 * are the point-to-point distances.  Texts are not copied. */
inline void FillPath(CGIS_NetworkRoute& route, const std::vector<Pt>& pts, const std::vector<Entry>& entries) {
  CGIS_NetworkPath* path = route.GetNetworkPath();
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  auto** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(pts.size() * sizeof(CGIS_Pathpoint*)));
  float since = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& s = pts[i];
    if (i > 0) since += static_cast<float>(CalcDist(pts[i - 1].x, pts[i - 1].y, s.x, s.y));
    CGIS_Pathpoint* p;
    if (s.kind == 'n') {
      CGIS_PathpointNode* node = pool->AllocPathpointNode();
      node->SetRType(static_cast<uint8_t>(s.rclass));
      node->SetRutType(s.type);
      node->SetRutAnno(const_cast<wchar_t*>(s.name));
      node->SetTollFlag(static_cast<uint8_t>(s.toll));
      node->SetLenToPreNode(since);
      if (s.fwSign) {
        _tagSignInfo sign{};
        sign.nCode = 7;
        sign.byLength = static_cast<uint8_t>(std::wcslen(s.fwSign));
        std::wcscpy(sign.szText, s.fwSign);
        node->SetSignFreeWayMode(&sign, pool);
      }
      since = 0;
      p = node;
    } else if (s.kind == 's') {
      p = pool->AllocPathpoint();
    } else {
      CGIS_PathpointMark* mark = pool->AllocPathpointMark();
      mark->SetPathpointType(s.kind == 'b' ? EN_PATHPT_START : s.kind == 'v' ? EN_PATHPT_VIA : EN_PATHPT_DEST);
      auto* wp = new CGIS_WayPoint;
      wp->SetWPPosition({s.wx ? s.wx : s.x, s.wy ? s.wy : s.y});
      wp->SetWPType(s.kind == 'b' ? EN_WAYPOINT_START : s.kind == 'e' ? EN_WAYPOINT_DEST : EN_WAYPOINT_VIA);
      wp->SetWPRutLevel(static_cast<uint8_t>(s.rclass));
      wp->SetWPAnnoation(s.kind == 'e' ? L"终点" : L"途经点");
      wp->SetWPRutName(L"起点路");
      route.AddWayPoint(wp);
      mark->SetWayPoint(wp);
      mark->SetLenToPreNode(s.kind == 'b' ? 0 : since);
      if (s.kind != 'b') since = 0;
      p = mark;
    }
    p->SetPathpointPosition({s.x, s.y});
    points[i] = p;
  }
  path->SetPathPoint(points, static_cast<int>(pts.size()));
  auto** turns = static_cast<ST_TURN_INFO**>(pool->Alloc((entries.size() + 1) * sizeof(ST_TURN_INFO*)));
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    ST_TURN_INFO* t = pool->AllocTurnInfo();
    t->nIndex = e.index;
    t->nEndIndex = e.end;
    t->byKind = static_cast<uint8_t>(e.kind);
    t->pFarText = const_cast<wchar_t*>(e.far);
    t->pMidText = const_cast<wchar_t*>(e.mid);
    t->pNearText = const_cast<wchar_t*>(e.nearText);
    t->fLength = e.leg;
    t->byCloseFollow = static_cast<uint8_t>(e.closeFollow);
    t->byExitNum = static_cast<uint8_t>(e.exitNum);
    t->byNodeClass = static_cast<uint8_t>(e.nodeClass);
    t->byDirection = static_cast<uint8_t>(e.direction);
    turns[k] = t;
  }
  path->SetTurnInfo(turns, static_cast<int>(entries.size()));
  path->SetPathEffective(1);
}

}  // namespace guidetest

#endif  // ENGINE_ROUTING_TESTS_GUIDEPATHFIXTURE_H

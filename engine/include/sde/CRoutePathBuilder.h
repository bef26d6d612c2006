/*
 * CRoutePathBuilder.h — turns the road list of one leg (CRouteLegSearch)
 * into the points of a path: a start mark on the first leg, the shape
 * points of every road in travel order, a guidance node at every junction
 * (next road, class, name, lanes, signs, toll flag, exit order, junction
 * picture, voice codes), a plain point where the path crosses a block
 * border, and the mark of the next way point.
 *
 * Before the points are built, every road reached over a shortcut (extra
 * units in its entry fields) is preceded by the inner links the shortcut
 * stands for, from the expansion table of its predecessor's block; they
 * become silent nodes, and one node of each such junction takes the voice
 * (the representative: the first inner link, walking back, that carries the
 * turn-table column bit, else the first of the junction).
 *
 * Every point and record comes from the path's pool; the road geometry
 * from the road cache, which holds one block at a time, so a road object
 * is only used while its block is current.  Junction pictures come from
 * the picture loader (null: only the roads' own picture records are used).
 *
 * Errors: 4 a road or block that cannot be read, 5 a pool that cannot
 * supply a point or record.  A road list of fewer than two roads (other
 * than a same-road leg) adds nothing.
 *
 * Threads: the route worker's.
 */
#ifndef SDE_CROUTEPATHBUILDER_H
#define SDE_CROUTEPATHBUILDER_H

#include <cstdint>

#include "sde/CGIS_Pathpoint.h"
#include "sde/CRouteLegSearch.h"
#include "sde/IGIS_Tool.h"
#include "sde/vector.h"

namespace sde {

class CGIS_LoadForPic;
class CGIS_NetworkPath;
class CGIS_NetworkRoadCache;
class CGIS_WayPoint;
struct ST_NET_RUTOBJ;

/* Lane arrows of a guidance node: the lanes of the road and those to take
 * for the next road (all zero when the road has no entry for it). */
struct tagST_LANDINFO {
  uint32_t nLaneCount;
  uint8_t byLanes[32];
  uint8_t byNextLanes[32];
};

/* One sign of the road before a junction, for the junction's sign list. */
struct ST_SIGN_CROSS {
  wchar_t szText[32];
  uint32_t nValue;
  uint8_t byNextRoad;  // 1: the sign points into the next road and has a text
};

/* Road-type bits of the attribute word used by the assembly. */
enum {
  RUT_TYPE_LINKED = 1u << 0,   // roundabout or another chain of linked roads
  RUT_TYPE_NO_KEEP = 1u << 2,  // no keep-side codes
  RUT_TYPE_INNER = 1u << 4,    // inner link of a junction
  RUT_TYPE_TUNNEL = 1u << 15,
  // Roads whose signs are always shown.
  RUT_TYPE_SIGNED = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 11)
};

class CRoutePathBuilder {
 public:
  CRoutePathBuilder(CGIS_NetworkPath* path, CGIS_NetworkRoadCache* cache, CGIS_LoadForPic* pictures);
  CRoutePathBuilder(const CRoutePathBuilder&) = delete;
  CRoutePathBuilder& operator=(const CRoutePathBuilder&) = delete;

  /* Inserts before every road reached over a shortcut the roads it stands
   * for (parent, item n−1, …, item 0, road).  `origin`, when given, gets
   * for every road of the result the index of the road of the input it
   * belongs to (an inserted road belongs to the road after it). */
  int ExpandShortcuts(vector<ST_LEG_ROAD>& roads, EnSysErrorCode& error, vector<size_t>* origin = nullptr);

  /* Appends the points of the leg from `from` to `to` (both projected)
   * along `leg` to `points`: expansion, marks, shape points and guidance
   * nodes.  0 with `error` set on failure (points appended so far stay in
   * the path's pool). */
  int BuildLeg(CGIS_WayPoint* from, CGIS_WayPoint* to, const ST_LEG_PATH& leg,
               vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error);
  /* After BuildLeg: the metres driven on each road of the leg's road list
   * (the first and last road from and to the way points' projections,
   * the others whole, measured along their points), for the summary. */
  const vector<double>& GetDriven() const { return m_driven; }

  /* The voice road codes of a road from its road and attribute words. */
  static void MakeVoiceRut(uint32_t roadWord, uint32_t attr, ST_VOICE_RUT& rut);

 private:
  struct Silent {
    CGIS_PathpointNode* node;
    unsigned column;
  };

  int BuildSameRoad(CGIS_WayPoint* from, CGIS_WayPoint* to, const ST_LEG_ROAD& road,
                    vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error);
  int AddMark(CGIS_WayPoint* wp, tagENPATHPOINTTYPE type, ST_GEO_PTXY at, const ST_LEG_ROAD& road,
              vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error);
  int AddPoint(ST_GEO_PTXY at, vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error);
  /* The guidance node (or border point) at the entry of `b`, reached from
   * `a`. */
  int AddJunction(const ST_LEG_ROAD& a, const ST_LEG_ROAD& b, ST_NET_RUTOBJ* object,
                  vector<CGIS_Pathpoint*>& points, EnSysErrorCode& error);
  int FillNode(CGIS_PathpointNode* node, const ST_LEG_ROAD& a, const ST_LEG_ROAD& b, ST_NET_RUTOBJ* object,
               EnSysErrorCode& error);
  ST_NET_RUTOBJ* LoadRoad(const ST_LEG_ROAD& road, EnSysErrorCode& error);
  /* The previous road object when its block is still the cache's. */
  ST_NET_RUTOBJ* Previous() const;

  CGIS_NetworkPath* m_pPath;
  CGIS_NetworkRoadCache* m_pCache;
  CGIS_LoadForPic* m_pPictures;
  CPathMemoryManage* m_pPool;
  int m_nUpLevel;
  int m_nInnerLinks;  // inner links passed since the last node
  int m_nExitOrder;
  int m_bInSequence;
  vector<Silent> m_silent;
  ST_NET_RUTOBJ* m_pPrevObject;
  ST_LEG_ROAD m_prevRoad;  // the last road that is not an inner link
  int m_bHasPrev;
  float m_fLength;  // metres since the last node or mark
  int m_bFirstRoad;
  vector<double> m_driven;  // metres driven per road of the leg
};

}  // namespace sde

#endif  // SDE_CROUTEPATHBUILDER_H

/*
 * RouteTypes.h — the small enumerations that the route objects, the route
 * calculation settings and the routing tool share: route preferences (one
 * path slot each), way-point and path-point types, vehicle types, the avoid
 * switches and the user-map layer types of CGIS_UserMap.
 *
 * Threads: plain values.
 */
#ifndef SDE_ROUTETYPES_H
#define SDE_ROUTETYPES_H

namespace sde {

/* Calculation type; also the index of the path slot the result goes to. */
enum tagENROUTEPREFERENCE {
  EN_RUTPREF_FASTEST = 0,
  EN_RUTPREF_SHORTEST = 1,
  EN_RUTPREF_HIGHWAY = 2,
  EN_RUTPREF_ECONOMIC = 3
};
const int kRoutePreferenceCount = 4;

/* 0 start, 1 destination, any other value an intermediate (via) point. */
enum tagENWAYPOINTTYPE { EN_WAYPOINT_START = 0, EN_WAYPOINT_DEST = 1, EN_WAYPOINT_VIA = 3 };

/* Path-point types; the class of the point follows from its type. */
enum tagENPATHPOINTTYPE {
  EN_PATHPT_START = 0,  // CGIS_PathpointMark: start way point
  EN_PATHPT_SHAPE = 1,  // CGIS_Pathpoint: plain shape point
  EN_PATHPT_NODE = 2,   // CGIS_PathpointNode: guidance node
  EN_PATHPT_VIA = 3,    // CGIS_PathpointMark: intermediate way point
  EN_PATHPT_DEST = 4    // CGIS_PathpointMark: destination
};

/* Types 0–7 are searched (the road's permission mask decides); the fixed
 * underlying type lets the settings hold the four unnamed ones. */
enum tagENVEHICLETYPE : int {
  EN_VEHICLE_CAR = 0,
  EN_VEHICLE_TRUCK = 1,
  EN_VEHICLE_BICYCLE = 2,
  EN_VEHICLE_WALK = 3
};

/* Avoid switches of the route settings (their effect lives with their
 * readers: the cost model and the path search); 5 names all of them in
 * CGIS_NetworkPathInfo::SetEviteInfo. */
enum tagEnEviteType {
  EN_EVITE_TOLL = 0,
  EN_EVITE_HIGHWAY = 1,
  EN_EVITE_FERRY = 2,
  EN_EVITE_UNPAVED = 3,
  EN_EVITE_TRAFFIC = 4,
  EN_EVITE_ALL = 5
};
const int kEviteTypeCount = 5;

/* Cross status of a guidance node: not yet looked up, a junction picture
 * found for it, or none (no record or a negative picture id). */
enum enCrossStatus { EN_CROSS_NONE = 0, EN_CROSS_IMAGE = 1, EN_CROSS_NO_IMAGE = 2 };

/* Layer types of CGIS_UserMap::CreateFeature: 0 makes a route feature. */
enum tagENUSERMAPLAYERTYPE { EN_USERMAP_ROUTE = 0 };

}  // namespace sde

#endif  // SDE_ROUTETYPES_H

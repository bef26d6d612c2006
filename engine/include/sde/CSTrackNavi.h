/*
 * CSTrackNavi.h — the engine's follow-track singleton: guidance along a
 * track instead of a calculated route, and the track replay.
 *
 * Following: started with the current position and a saved track, the
 * recording track (taken backwards, newest point first, to walk the way
 * back), one of its segments, or a track file.  Each new position gives a
 * tagSTrackNaviInfo: on or off the track, how far off, remaining distance
 * and time, distance and bearing to the end, bearing to the nearest track
 * point, the next route point's direction relative to the heading and the
 * distance to the next sharp turn.  While off the track the route begins
 * with two more points: the position and where to join the track.  The
 * followed line is handed to a map view (CMapView::SetTrackRouteInfo keeps
 * the pointer): an array handed to a view stays alive until another array
 * is handed over or the track route is cleared, even across a stop or a
 * new start.  One view at a time holds the line.
 *
 * Replay: one or more tracks played back as a moving position, a
 * distance step per call, with the position and time interpolated inside a
 * leg and the heading of travel.
 *
 * The tracks belong to the track manager; the manager ends a replay before
 * it deletes a track the replay plays (EndReplayOf), after which a run
 * returns 0.  Points are played as stored (no datum conversion).
 *
 * Units: positions in 1e-5 degree (track degrees times 100000, truncated),
 * "units" are distances on the plane of these integers, steps and distances
 * in metres, bearings and headings in degrees clockwise from north, 0..360
 * (the heading as the receiver reports its course over ground).
 * A track of one point is reported once with heading 0; an empty track is
 * skipped.
 *
 * Threads: none; one thread at a time.
 */
#ifndef SDE_CSTRACKNAVI_H
#define SDE_CSTRACKNAVI_H

#include <cstdint>

#include "sde/CSTrack.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"

struct tagSTrackReplayInfo {
  int32_t x;
  int32_t y;
  uint32_t time;
  float heading;
};

/* The result of one follow-track update. */
struct tagSTrackNaviInfo {
  int32_t onTrack;           /* 1 within the off-track threshold */
  int32_t disToTrack;        /* units from the position to the track */
  uint32_t remainDis;        /* metres along the route to its end */
  uint32_t remainTime;       /* seconds at the given speed */
  float disToEnd;            /* metres in a straight line to the last route point */
  int32_t directionSector;   /* first-to-last route point: (angle + 22) / 45, 0..8 */
  float bearingToEnd;        /* degrees */
  float bearingToTrack;      /* degrees, to the nearest point of the track */
  int32_t disToNextTurn;     /* metres, -1 when no turn lies ahead */
  int32_t relativeDirection; /* next route point relative to the heading,
                                degrees in (-180, 180], positive to the right */
};

namespace sde {

class CMapView;

class CSTrackNavi : public CMHeapObject {
 public:
  /* Made on first use on the engine heap; null when the heap refuses. */
  static CSTrackNavi* GetInstance();
  /* The instance when one exists, never creating it. */
  static CSTrackNavi* PeekInstance();
  static void ReleaseInstance();
  /* Ends a replay that plays track (called before the track is deleted). */
  static void EndReplayOf(const CSTrack* track);

  /* Replay of track files (UTF-8 paths, opened into the manager's user
   * tracks) or of saved tracks by id.  False without the manager, for a
   * null array, an entry that cannot be resolved or no track with points;
   * the list is empty then. */
  bool TrackReplayInit(const char* const* utf8Paths, uint32_t count);
  bool TrackReplayInit(const int* ids, uint32_t count);
  /* Advances by step metres (at least 2).  False with nothing to play or a
   * step <= 0.  finished is 1 when the last point of the last track had
   * been reached already (info unchanged then). */
  bool TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished);
  void TrackReplayUnInit();

  /* Follow-track navigation.  Both starts return false (state unchanged)
   * without the manager, for a bad id, segment or path, or when memory
   * runs out.  id -1 is the recording track, segment -1 all its segments;
   * fromStart joins a far track at its first point rather than its nearest
   * vertex. */
  void SetTrackNaviPara(uint32_t offTrackUnits, uint32_t turnDegrees);
  bool BeginTrackNavi(const ST_GEO_PTXY& position, int fromStart, int id, int segment);
  bool BeginTrackNavi(const ST_GEO_PTXY& position, int fromStart, const char* utf8Path);
  void StopTrackNavi();
  /* False (nothing changed) when stopped, without a route or info; a route
   * changed by leaving or joining the track is handed to view. */
  bool GetTrackNaviInfo(CMapView* view, const ST_GEO_PTXY& position, float speed, tagSTrackNaviInfo* info,
                        int heading);
  bool DrawTrackRoute(CMapView* view);
  void ClearTrackRoute(CMapView* view);
  /* The followed points (the off-track prefix included). */
  const ST_GEO_PTXY* GetRoute(uint32_t& count) const {
    count = m_routeCount;
    return m_route;
  }

 private:
  CSTrackNavi() = default;
  ~CSTrackNavi();

  /* A copy of the track's points for following, in the map datum; null
   * for a bad id or segment. */
  ST_GEO_PTXY* RoutePoints(int id, int segment, uint32_t& count) const;
  ST_GEO_PTXY* RoutePoints(CSTrack* track, uint32_t& count) const;
  void StartWith(ST_GEO_PTXY* route, uint32_t count, int id, const ST_GEO_PTXY& position, int fromStart);
  /* Frees a route array, or keeps it while a view still draws it. */
  void Discard(ST_GEO_PTXY* points);
  void HandTo(CMapView* view, ST_GEO_PTXY* points, uint32_t count);
  bool IsTurn(const ST_GEO_PTXY& q, const ST_GEO_PTXY& p1, const ST_GEO_PTXY& p2) const;
  bool IsTurnAt(int i) const;  // route vertex i, from the leg table
  int32_t NextTurn(int s, const ST_GEO_PTXY& p, const ST_GEO_PTXY& n, bool onTrack);
  /* Leg lengths, whole-metre suffix sums and the next turn from each vertex
   * of the followed route, made when the route changes, so that an update
   * walks the route once (for the nearest segment).  Without them (memory
   * short) an update walks the legs itself. */
  void BuildTables();
  void BuildTurns(int upTo);
  bool HaveTables() const { return m_tablesRoute == m_route && m_tablesCount == m_routeCount && m_route; }

  tagSTrackNaviInfo m_info{};
  int32_t m_prevOnTrack = 1;
  int32_t m_trackId = -2;
  ST_GEO_PTXY m_position{0, 0};
  float m_speed = 0;
  int32_t m_heading = 0;
  ST_GEO_PTXY* m_route = nullptr;
  ST_GEO_PTXY* m_pending = nullptr;
  uint32_t m_routeCount = 0;
  uint32_t m_pendingCount = 0;
  uint32_t m_trackPointCount = 0;
  int32_t m_routeChanged = 0;
  uint32_t m_offTrack = 100;
  uint32_t m_turnThreshold = 45;
  /* The array a view holds, and a route no longer followed that it still
   * draws. */
  const ST_GEO_PTXY* m_viewRoute = nullptr;
  ST_GEO_PTXY* m_retired = nullptr;
  /* The route tables and what they were made for. */
  vector<double> m_legs;         // leg j: route[j] to route[j + 1], metres
  vector<uint32_t> m_wholeSum;   // legs j.. end, each cut to whole metres
  vector<int32_t> m_nextTurnAt;  // the first turn vertex from j, -1 none
  const ST_GEO_PTXY* m_tablesRoute = nullptr;
  uint32_t m_tablesCount = 0;
  uint32_t m_tablesTurn = 0;

  bool StartReplay();
  /* The next track after index with points; -1 when none. */
  int NextPlayable(uint32_t index) const;

  vector<CSTrack*> m_replayTracks;
  uint32_t m_replayTrack = 0;
  uint32_t m_replayPoint = 0;
  ST_GEO_PTXY m_replayPos{0, 0};

  static CSTrackNavi* s_instance;
};

}  // namespace sde

int VL_Trk_TrackReplayInit(const char* const* utf8Paths, uint32_t count);
int VL_Trk_TrackReplayInit(const int* ids, uint32_t count);
int VL_Trk_TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished);
int VL_Trk_TrackReplayUnInit();

extern "C" {
void VL_Trk_SetTrackNaviPara(uint32_t offTrackUnits, uint32_t turnDegrees);
void VL_Trk_StopTrackNavi();
}
int VL_Trk_BeginTrackNavi(const sde::ST_GEO_PTXY& position, int fromStart, int id, int segment);
int VL_Trk_BeginTrackNavi(const sde::ST_GEO_PTXY& position, int fromStart, const char* utf8Path);
int VL_Trk_GetTrackNaviInfo(sde::CMapView* view, const sde::ST_GEO_PTXY& position, float speed,
                            tagSTrackNaviInfo* info, int heading);
int VL_Trk_DrawTrackRoute(sde::CMapView* view);
int VL_Trk_ClearTrackRoute(sde::CMapView* view);

#endif  // SDE_CSTRACKNAVI_H

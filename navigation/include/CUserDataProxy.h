/*
 * CUserDataProxy.h — puts the user's own data on the map: waypoints
 * (layer 1), saved routes (layer 2), saved tracks (layer 4) and the live
 * track (layer 8) of the user map 2000.  For each waypoint, route and
 * track it keeps an engine feature made for drawing; the screens tell it
 * about every change and it adds, replaces or removes that copy.  Every
 * layer it creates is registered through the browse view into the
 * engine's one list of user layers (drawn by every view).
 *
 * Visibility bits: 1 waypoints, 2 routes, 4 tracks, 8 live track, 16 no
 * layer.  The live track keeps at most 10000 points and starts a new
 * segment after a gap of 30 minutes between fixes.
 *
 * Units: map points in 1e-5 degree (from degrees through Gps2mapCord with
 * the offset datum); times seconds since 1970 UTC; colours 0x00BBGGRR;
 * track names code page 936, feature names UTF-16.
 *
 * Threads and locks: the GUI thread does everything except InitTrack (and
 * OnSubNotify, which runs it), called on the track library's loader
 * thread.  One proxy mutex guards the lists, the live-track state and the
 * look-up, creation and deletion of layers; it is taken before any layer
 * lock, never after one.  Features on a layer change only under that
 * layer's lock.  A layer is deleted only after the browse view's
 * unregistering returned (no frame draws it any more).
 *
 * Invariants:
 *   1. Each list holds exactly the features on its layer, in insertion
 *      order; a feature is destroyed only after it left list and layer.
 *   2. A layer that exists was registered when it was created; deleting it
 *      unregisters it first.
 *   3. The live segments hold at most 10000 points together; no segment
 *      on the map is empty.
 *   4. A saved track is on the map whole or not at all: when the engine
 *      heap cannot hold all its lines, none stays, and its file is named
 *      in the damaged-files report (NotShown), never changed.
 */
#ifndef NAVIGATION_CUSERDATAPROXY_H
#define NAVIGATION_CUSERDATAPROXY_H

#include <cstdint>
#include <vector>

#include "IObserver.h"

namespace sde {
class CGIS_GeoMap;
class CGIS_MapLayer;
class CGIS_BaseFeaPoint;
class CGIS_BaseFeaDLine;
}  // namespace sde

class CWayPt;
class CGeoPt;
class CRoute;
class CTrack;
class CTrackProxy;
struct GPSInfo;
class ISubject;
struct TckPt;

class CUserDataProxy : public IObserver {
 public:
  /* Layer identifiers in the user map. */
  enum { kWptLayer = 1, kRouteLayer = 2, kTrackLayer = 4, kLiveLayer = 8 };
  static constexpr int kUserMapId = 2000;
  static constexpr int kMaxLivePoints = 10000;

  static CUserDataProxy* Instance();
  static void ReleaseInstance();

  /* Where the proxy writes its trace line (one line of ASCII text without
   * line end: the user map cannot be made).  The program installs
   * its start-up trace log before the proxy is made; null (the default)
   * sends the line to the debug log. */
  typedef void (*PFN_TRACE_LINE)(const char* line);
  static void SetTraceLog(PFN_TRACE_LINE writeLine);
  static PFN_TRACE_LINE GetTraceLog();

  /* Every waypoint and saved route of the managers onto the map.  0. */
  unsigned long LoadWptRoute();
  /* Code 1 (the track list is loaded): InitTrack; other codes ignored. */
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

  // ---- Waypoints (layer 1)
  void AddWpt(CWayPt* wpt);
  bool WptExist(int id);
  void DelWpt(int id);
  void DelWpt(CWayPt* wpt);
  void UpdateWpt(CWayPt* wpt);
  void DelAllWpts();

  // ---- Saved routes (layer 2)
  void AddRoute(CRoute* route);
  /* True when a route feature with that identifier is on the map. */
  bool RouteExist(int id);
  void DelRoute(int id);
  void DelRoute(CRoute* route);
  void UpdateRoute(CRoute* route);
  void DelAllRoutes();

  /* For each of the bits 1, 2, 4, 8 and 16 set in mask whose layer exists:
   * registered when show is non-zero, else unregistered.  0. */
  int SetLayerVisible(int show, int mask);
  /* Centres the browse view on the point at its current level. */
  void CenterMap(CGeoPt* point);
  void InitWarnWayPt() {}
  void Invalidate() {}

  // ---- Saved tracks (layer 4)
  /* Every visible saved track and every slice of the recording log onto
   * the map (the loader thread). */
  void InitTrack();
  void AddTrackProx(CTrackProxy* track);
  void AddTrack(CTrack* track);
  /* The first line of a saved track (see GetTrackLines), or null. */
  sde::CGIS_BaseFeaDLine* GetTrackByID(int id);
  int ExistTrack(int id);
  void OnTrackSetChange(CTrackProxy* track);
  void SetVisible(CTrackProxy* track);
  void DeleteTrackProx(CTrackProxy* track);
  void DeleteTrackByID(int id);
  void DeleteAllTrack();

  // ---- Live track (layer 8)
  /* The track manager's map callback: appends a kept fix. */
  static void AddTmpTckPt(GPSInfo* info);
  /* One finished piece of the live track (a log slice) as a new segment. */
  void AddTempTrack(CTrack* track);
  sde::CGIS_BaseFeaDLine* GetTempTrackByIndex(int index);
  void DeleteTmpTrack(int index);
  void ClearTmpTrack();
  /* Every live segment takes the current default track colour. */
  void OnTempTrackClrChange();

  // ---- Inspection (screens and tests)
  /* The user map's layer of that identifier, or null. */
  sde::CGIS_MapLayer* GetLayer(int id);
  int GetWptCount();
  int GetRouteCount();
  /* Saved tracks shown (a track of several segments counts once). */
  int GetTrackCount();
  /* The lines drawn for a saved track: one a segment, in order. */
  std::vector<sde::CGIS_BaseFeaDLine*> GetTrackLines(int id);
  int GetTempTrackCount();
  /* Points of all live segments together. */
  int GetTempPointCount();

 private:
  CUserDataProxy();
  virtual ~CUserDataProxy();
  CUserDataProxy(const CUserDataProxy&) = delete;
  CUserDataProxy& operator=(const CUserDataProxy&) = delete;

  void DelLayer(int) {}
  /* Under the proxy mutex. */
  sde::CGIS_MapLayer* FindLayer(int id);
  sde::CGIS_MapLayer* CreateLayer(int id);
  void DeleteLayer(int id);
  sde::CGIS_MapLayer* WptLayer(bool create);
  sde::CGIS_MapLayer* RouteLayer(bool create);
  sde::CGIS_MapLayer* TrackLayer(bool create);
  sde::CGIS_MapLayer* LiveLayer(bool create, bool withFont);
  void DelWptLocked(int id);
  void DelRouteLocked(int id);
  /* One line a segment; false (and no line) when the layer cannot be had
   * or the engine heap cannot hold every line. */
  bool AddTrackPoints(const char* name, unsigned long colour, const std::vector<TckPt>& points,
                      const std::vector<uint32_t>& segmentStarts, int* idOut, unsigned int* uidOut);
  void DeleteTrackByIDLocked(int id);
  void AddTmpTckPtLocked(GPSInfo* info);

  sde::CGIS_GeoMap* m_pUserMap;
  int m_nTrackId;
  std::vector<sde::CGIS_BaseFeaPoint*> m_wpts;
  std::vector<sde::CGIS_BaseFeaDLine*> m_routes;
  std::vector<sde::CGIS_BaseFeaDLine*> m_tracks;

  static CUserDataProxy* s_pInstance;
};

#endif  // NAVIGATION_CUSERDATAPROXY_H

/*
 * CRouteMng.cpp — see sde/CRouteMng.h.
 */
#include "sde/CRouteMng.h"

#include "platform/Kernel.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CNavGuide.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CRoutePathBuilder.h"
#include "sde/CSDEControler.h"
#include "sde/IMemoryMng.h"
#include "sde/VL_MapDataApi.h"

namespace sde {

namespace {

// This value sizes the local results array, which is passed as a reference to exactly four
// results. It also bounds the indices into m_roads and the path array of the route, so one index j
// means the same preference in each of them.
const int kPreferences = 4;

// Without a controller the manager is still built, but with a null map data pointer. It then gets
// no loader, container or cache, and CalcRoute answers with EN_ERR_FILE.
IGIS_Tool* CreateRouteMng(CSDEControler* controller) {
  CMapDataMng* mng =
      controller ? static_cast<CMapDataMng*>(controller->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  return new CRouteMng(mng);
}
// The cast relies on the tool registered under EN_TOOL_ROUTE being the one CreateRouteMng made.
void StopHook(IGIS_Tool* tool) { static_cast<CRouteMng*>(tool)->StopUseMap(); }
void StartHook(IGIS_Tool* tool) { static_cast<CRouteMng*>(tool)->StartUseMap(); }

struct RouteMngRegistrar {
  // Runs while static objects are constructed, so both registration calls must work before main
  // starts.
  RouteMngRegistrar() {
    CSDEControler::RegisterToolFactory(EN_TOOL_ROUTE, CreateRouteMng);
    VL_SetMapUseHooks(EN_TOOL_ROUTE, StopHook, StartHook);
  }
};
const RouteMngRegistrar g_registrar;

bool IsMark(const CGIS_Pathpoint* p) {
  return p->GetPathpointType() == EN_PATHPT_VIA || p->GetPathpointType() == EN_PATHPT_DEST;
}

/* The route can be calculated: settings, two way points or more, a start
 * first and a destination last. */
bool RouteIsValid(CGIS_NetworkRoute* route) {
  // The count is tested before the list is read, so the first and last entries used below exist
  // and differ.
  if (!route || !route->GetNetworkPathInfo() || route->GetWayPointCount() < 2 || !route->GetWayPointList())
    return false;
  CGIS_WayPoint** wps = route->GetWayPointList();
  const int n = route->GetWayPointCount();
  // A single null entry refuses the whole route, because the leg search dereferences each way
  // point without testing it again.
  for (int i = 0; i < n; ++i)
    if (!wps[i]) return false;
  return wps[0]->GetWPType() == EN_WAYPOINT_START && wps[n - 1]->GetWPType() == EN_WAYPOINT_DEST;
}

}  // namespace

// Takes ownership of both the memory manager and the buffer; Release deletes the one and returns
// the other to the engine heap. What was held before is freed first, so the pair already held must
// not be passed in again.
void CMemoryDispatchForNetworkV2::Set(IMemoryMng* memory, void* buffer, size_t size) {
  Release();
  m_pMemory = memory;
  m_pBuffer = buffer;
  m_nSize = size;
}

// The manager is deleted while the buffer given along with it still exists. Clearing the fields
// makes a second call harmless, which matters because Calculate calls this after each run and Set
// calls it again.
void CMemoryDispatchForNetworkV2::Release() {
  delete m_pMemory;
  m_pMemory = nullptr;
  EngineHeapFree(m_pBuffer);
  m_pBuffer = nullptr;
  m_nSize = 0;
}

// One flag serves the whole process: a stop request reaches a calculation whichever manager object
// runs it. As a function-local static it is ready at first use, whatever the order of static
// construction.
std::atomic<int>& CRouteMng::StopFlag() {
  static std::atomic<int> stop{0};
  return stop;
}

CRouteMng::CRouteMng(CMapDataMng* mng)
    : m_pSettings(new CGIS_NetworkPathInfo),
      m_pRoute(nullptr),
      m_pDispatch(new CMemoryDispatchForNetworkV2),
      m_pLoader(mng ? new CGIS_NetworkLoadForRPData(mng) : nullptr),
      m_pContainer(nullptr),
      m_pCache(nullptr),
      m_bUsable(1),
      m_bBusy(0),
      m_nMemory(0),
      m_nPeakMemory(0),
      m_pMapData(mng) {
  MakeNetwork();
}

// The container and the cache were built on the loader, so they go before it. The route is only
// forgotten, not deleted: the manager does not own it, and neither does it own the map data.
CRouteMng::~CRouteMng() {
  ReleaseNetwork();
  delete m_pLoader;
  m_pLoader = nullptr;
  delete m_pSettings;
  m_pSettings = nullptr;
  delete m_pDispatch;
  m_pDispatch = nullptr;
  m_pRoute = nullptr;
  CRouteMemoryPools::DeleteInstance();
}

// With no loader the container and the cache stay null, which IsNetworkLoaded reports as not
// loaded.
void CRouteMng::MakeNetwork() {
  if (!m_pLoader) return;
  m_pContainer = new CGIS_NetworkMainDataContainer(m_pLoader);
  m_pCache = new CGIS_NetworkRoadCache(m_pLoader);
}

void CRouteMng::ReleaseNetwork() {
  delete m_pContainer;
  m_pContainer = nullptr;
  delete m_pCache;
  m_pCache = nullptr;
}

// CalcRoute tests this first, and so may use the container and the cache without null tests right
// through to its cleanup.
int CRouteMng::IsNetworkLoaded() const {
  return m_pLoader && m_pLoader->IsLoaded() && m_pContainer && m_pCache;
}

CGIS_WayPoint* CRouteMng::CreateWayPoint() { return new CGIS_WayPoint; }

void CRouteMng::DeleteWayPoint(CGIS_WayPoint* wp) { delete wp; }

// Only a calculation already running can be stopped this way: CalcRoute clears the flag when it
// begins, so an earlier request is lost.
void CRouteMng::CalcStop() { StopFlag().store(1); }

// Does not wait for the calculation to end. The order matters: with "usable" cleared before "busy"
// is read, a calculation starting at the same moment either sees the map withdrawn or is seen here
// and told to stop.
void CRouteMng::StopUseMap() {
  m_bUsable.store(0);
  if (m_bBusy.load()) StopFlag().store(1);
}

// Waits for a running calculation without asking it to stop, so the wait can last as long as the
// search does. It must not be called from the calculating thread, which would wait for its own
// busy flag for ever.
void CRouteMng::StartUseMap() {
  m_bUsable.store(0);
  // The network is replaced only once no calculation uses it.
  while (m_bBusy.load()) ::Sleep(10);
  // Container and cache are rebuilt around the opening of the loader, so that nothing read from
  // the former map data remains in them.
  ReleaseNetwork();
  if (m_pLoader) m_pLoader->Open();
  MakeNetwork();
  m_bUsable.store(1);
}

// Each block is counted with 4 bytes on top of its size, and DecMallocMem takes off the same
// amount. A block of 100 bytes adds 104 and later removes 104, so the balance returns to its
// former value while the peak stays.
void CRouteMng::AddMallocMem(void*, int size) {
  m_nMemory += size + 4;
  if (m_nMemory > m_nPeakMemory) m_nPeakMemory = m_nMemory;
}

void CRouteMng::DecMallocMem(void*, int size) { m_nMemory -= size + 4; }

int CRouteMng::MakePassBreathData(int, int, int) { return 0; }

// Runs in a fixed order: claim the busy flag, decide which preferences are wanted, search them,
// install the result, release the working data and clear busy. Returns 1 on success and 0 on
// failure. Each way out has to clear m_bBusy, or StartUseMap would wait without end.
int CRouteMng::CalcRoute(int mode, CGIS_WayPoint* wp, EnSysErrorCode& error) {
  std::atomic<int>& stop = StopFlag();
  // Clear the stop flag, then busy, then usable: a StopUseMap that clears
  // "usable" first either is seen here or sees this calculation busy.
  stop.store(0);
  m_bBusy.store(1);
  // A withdrawn map ends the call with 0 and leaves error as the caller passed it.
  if (!m_bUsable.load()) {
    m_bBusy.store(0);
    return 0;
  }
  if (!IsNetworkLoaded()) {
    error = EN_ERR_FILE;
    m_bBusy.store(0);
    return 0;
  }
  m_nMemory = m_nPeakMemory = 0;
  CGIS_NetworkRoute* route = m_pRoute;
  Result results[kPreferences];
  for (Result& r : results) {
    r.info = ST_PATH_INFO{0, 0, 0, 0, 0};
    r.array = nullptr;
    r.wanted = 0;
  }
  int ok = 0;
  if (mode == CALC_ROUTE && route && route->GetWayPointCount() > 0 && route->GetWayPointList()[0])
    route->SetStartWp(route->GetWayPointList()[0]);
  CGIS_NetworkPathInfo* settings = route ? route->GetNetworkPathInfo() : nullptr;
  const tagENROUTEPREFERENCE pref = settings ? settings->GetRoutePreference() : EN_RUTPREF_FASTEST;
  do {
    // Vehicle types 0-7 are searched (the roads' permission bits decide);
    // any other is refused.
    const int vehicle = settings ? static_cast<int>(settings->GetVehicleType()) : -1;
    if (!RouteIsValid(route) || pref < 0 || pref >= kPreferences || !route->GetNetworkALLPath() ||
        vehicle < 0 || vehicle > 7) {
      error = EN_ERR_ARGUMENT;
      break;
    }
    CGIS_NetworkPath* paths = route->GetNetworkALLPath();
    if (mode == CALC_ROUTE) {
      // All four preferences are planned together only for a plain start and destination. With a
      // via point in between, just the chosen preference is searched.
      const bool multi = settings->GetIsMultiRoutePlan() && route->GetWayPointCount() == 2;
      // A fresh calculation forgets the roads to avoid. The other two modes keep those set by
      // AddAvoidRoadBeforeTurn, so that list takes effect on recalculations from a position.
      settings->RemoveDetourAvoidRut();
      settings->RemoveRouteAvoidRut();
      // Paths that are already effective are not searched again. With multi set and path 1
      // effective, preferences 0, 2 and 3 are wanted; without multi and with pref 2, at most
      // preference 2 is.
      for (int j = 0; j < kPreferences; ++j)
        results[j].wanted = (multi || j == pref) && !paths[j].GetPathEffective();
    } else if (mode == CALC_FROM_POSITION || mode == CALC_DETOUR) {
      if (!wp) {
        error = EN_ERR_ARGUMENT;
        break;
      }
      if (!WriteRouteBeforeSearch(route, mode, wp, error)) break;
      // Marked only after the route was rebuilt, so a failure before this point leaves no path for
      // the cleanup below to release.
      results[pref].wanted = 1;
    } else {
      error = EN_ERR_ARGUMENT;
      break;
    }
    ok = Calculate(route, results, error);
    // CalculateLegs writes each preference it searches into the settings, so the caller's own
    // choice is put back here, after failures too.
    settings->SetRoutePreference(pref);
    if (ok) ok = WriteRouteAfterSearch(route, pref, results, error);
    // The road lists are replaced only after success; a failed calculation leaves the former ones
    // in place.
    for (int j = 0; ok && j < kPreferences; ++j)
      if (results[j].wanted)
        m_roads[j].assign(results[j].roads.begin(), results[j].roads.end());
      else
        m_roads[j].clear();
  } while (false);

  stop.store(0);
  if (settings) settings->ReleaseTmcData();
  // After a failure the half-built data of the wanted paths is dropped. Paths marked effective are
  // kept.
  if (!ok && route && route->GetNetworkALLPath())
    for (int j = 0; j < kPreferences; ++j)
      if (results[j].wanted && !route->GetNetworkALLPath()[j].GetPathEffective())
        route->GetNetworkALLPath()[j].ReleasePathData();
  // Between calculations the container and the cache hold nothing.
  m_pContainer->ReleaseAll();
  m_pCache->Release();
  CRouteMemoryPools::DeleteInstance();
  m_bBusy.store(0);
  return ok;
}

// Turns an exception from the search into an error code. If one escaped from here, CalcRoute would
// not reach the line that clears the busy flag.
int CRouteMng::Calculate(CGIS_NetworkRoute* route, Result (&results)[4], EnSysErrorCode& error) {
  int ok = 0;
  try {
    ok = CalculateLegs(route, results, error);
  } catch (...) {
    error = EN_ERR_EXCEPTION;
    ok = 0;
  }
  m_pDispatch->Release();
  route->GetNetworkPathInfo()->SetCalculateTimeSpot();
  return ok;
}

// Works leg by leg, and within a leg preference by preference: project the way points, search,
// build the path points, then empty the pools. Points and roads gather in results over all legs,
// and the finished point arrays are made only at the end.
int CRouteMng::CalculateLegs(CGIS_NetworkRoute* route, Result (&results)[4], EnSysErrorCode& error) {
  CGIS_NetworkPathInfo* settings = route->GetNetworkPathInfo();
  CGIS_WayPoint** wps = route->GetWayPointList();
  const int n = route->GetWayPointCount();
  CGIS_NetworkPath* paths = route->GetNetworkALLPath();
  CGIS_LoadForPic* pictures = nullptr;
  if (m_pMapData && m_pMapData->GetMapContainer())
    pictures = static_cast<CGIS_LoadForPic*>(m_pMapData->GetMapContainer()->GetLoader(EN_LOADER_PIC));
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  if (!pools) return error = EN_ERR_MEMORY, 0;
  // Frees the search data between searches. Results survive this because their points come from
  // the pool of the path, not from pools 1 to 3.
  auto resetPools = [&]() {
    m_pContainer->ReleaseAll();
    m_pCache->Release();
    for (int p = 1; p <= 3; ++p) pools->Reset(p);
  };
  settings->SetRouteStart(wps[0]->GetWPPosition(), n);
  CRouteLegSearch search(m_pLoader, m_pContainer, m_pCache);
  if (!search.ProjectWayPoint(wps[0], settings, error)) return 0;
  std::atomic<int>& stop = StopFlag();
  for (int i = 1; i < n; ++i) {
    // Each leg projects only its end; its start was projected as the end of the leg before, or
    // before the loop for the first leg.
    if (!search.ProjectWayPoint(wps[i], settings, error)) return 0;
    resetPools();
    // A destination as near to several roads as to the one found first (at
    // a junction) goes on the road that gives the cheapest way there: the
    // first may be a one-way road reached only by a detour.
    vector<CRouteLegSearch::Projection> near;
    if (i == n - 1 && wps[i]->GetWPType() == EN_WAYPOINT_DEST && search.GetEquallyNear().size() > 1 &&
        !near.assign(search.GetEquallyNear().begin(), search.GetEquallyNear().end()))
      return error = EN_ERR_MEMORY, 0;
    auto searchLeg = [&](ST_LEG_PATH& leg) {
      if (near.size() < 2) return search.SearchPath(wps[i - 1], wps[i], settings, &stop, leg, error);
      size_t chosen = 0;
      uint32_t cheapest = 0;
      bool found = false;
      // Tries each candidate road and keeps the cheapest. With costs 500, 300 and one without a
      // route, chosen becomes 1. On equal costs the earlier candidate stays, as the comparison is
      // strict.
      for (size_t t = 0; t < near.size(); ++t) {
        if (stop.load()) return error = EN_ERR_STOPPED, 0;
        if (!search.ApplyProjection(wps[i], near[t], error)) return 0;
        ST_LEG_PATH tried;
        EnSysErrorCode e = EN_ERR_NONE;
        const int ok = search.SearchPath(wps[i - 1], wps[i], settings, &stop, tried, e);
        resetPools();
        // Stop, lack of memory and read errors end the leg at once. Other failures only mean that
        // this candidate cannot be reached, and the next one is tried.
        if (!ok && (e == EN_ERR_STOPPED || e == EN_ERR_MEMORY || e == EN_ERR_NETREAD)) return error = e, 0;
        if (ok && (!found || tried.nCost < cheapest)) chosen = t, cheapest = tried.nCost, found = true;
      }
      // The chosen road searched again: the way point and the road cache
      // are then as the path's assembly needs them.
      if (!search.ApplyProjection(wps[i], near[chosen], error)) return 0;
      return search.SearchPath(wps[i - 1], wps[i], settings, &stop, leg, error);
    };
    for (int j = 0; j < kPreferences; ++j) {
      if (!results[j].wanted) continue;
      if (stop.load()) return error = EN_ERR_STOPPED, 0;
      settings->SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(j));
      ST_LEG_PATH leg;
      if (!searchLeg(leg)) {
        // A search may fail without naming a reason; the stop flag then tells a cancelled search
        // from a missing route.
        if (!error) error = stop.load() ? EN_ERR_STOPPED : EN_ERR_NOROUTE;
        return 0;
      }
      for (const ST_LEG_ROAD& r : leg.roads)
        if (!results[j].roads.push_back(r)) return error = EN_ERR_MEMORY, 0;
      CRoutePathBuilder builder(&paths[j], m_pCache, pictures);
      if (!builder.BuildLeg(wps[i - 1], wps[i], leg, results[j].points, error)) return 0;
      // The summary of the way driven, as the path's points give it.
      if (builder.GetDriven().size() != leg.roads.size()) return error = EN_ERR_ARGUMENT, 0;
      AddPathSummary(leg, results[j].info, builder.GetDriven().data());
      settings->SetCalculateTimeSpot();
      resetPools();
    }
    // The junction index is read again for the next calculation.
    if (pictures) pictures->SetFinishImgInfo();
  }
  for (int j = 0; j < kPreferences; ++j) {
    if (!results[j].wanted) continue;
    const size_t count = results[j].points.size();
    CPathMemoryManage* pool = paths[j].GetPathMemoryManage();
    // The pointer array comes from the path's own pool, like the points it refers to, and so
    // outlives the local results. A wanted path without points fails here as well.
    CGIS_Pathpoint** array =
        pool && count ? static_cast<CGIS_Pathpoint**>(pool->Alloc(sizeof(CGIS_Pathpoint*) * count)) : nullptr;
    if (!array) return error = EN_ERR_MEMORY, 0;
    for (size_t k = 0; k < count; ++k) array[k] = results[j].points[k];
    results[j].array = array;
  }
  return 1;
}

// Prepares a recalculation from the current position. The steps depend on each other: the detour
// marking and the new way points are both read from the old path, so ReleaseAllPath may come only
// after them.
int CRouteMng::WriteRouteBeforeSearch(CGIS_NetworkRoute* route, int mode, CGIS_WayPoint* wp,
                                      EnSysErrorCode& error) {
  // The guidance position and the route's way points and paths are what the
  // matcher and the guidance read while fixes are processed.
  CNavLock lock;
  CSDEControler* control = CSDEControler::GetSDEControl();
  CNavGuide* guide = control ? static_cast<CNavGuide*>(control->PeekSysTool(EN_TOOL_GUIDE)) : nullptr;
  int current = 0, guideNode = 0;
  if (guide) guide->GetVoicePosition(current, guideNode);
  if (current < 0) current = 0;
  if (mode == CALC_DETOUR && (!guide || !MarkDetour(route, current))) return error = EN_ERR_ARGUMENT, 0;
  if (!RebuildWayPoints(route, wp, current)) return error = EN_ERR_MEMORY, 0;
  route->ReleaseAllPath();
  route->SetActivePath(route->GetNetworkPathInfo()->GetRoutePreference());
  // Nothing ahead to go to: the rebuilt route has no destination.
  if (!RouteIsValid(route)) return error = EN_ERR_ARGUMENT, 0;
  return 1;
}

// Marks the roads ahead on the present path to be avoided, from point index from onwards, until
// their summed length exceeds the detour distance. Returns 0 when there is no path to leave.
int CRouteMng::MarkDetour(CGIS_NetworkRoute* route, int from) {
  CGIS_NetworkPathInfo* settings = route->GetNetworkPathInfo();
  settings->RemoveDetourAvoidRut();
  m_pContainer->SetMinLevel(0);
  m_pContainer->SetGroupLoading(1);
  CGIS_NetworkPath* path = route->GetNetworkPath();
  CGIS_Pathpoint** pts = path ? path->GetPathPointList() : nullptr;
  const int count = pts ? path->GetPathPointCount() : 0;
  if (count <= 0) return 0;
  float sum = 0.0f;
  for (int i = from; i < count; ++i) {
    if (pts[i]->GetPathpointType() != EN_PATHPT_NODE) continue;
    CGIS_PathpointNode* node = static_cast<CGIS_PathpointNode*>(pts[i]);
    settings->AddDetourAvoidRut(*node->GetRutID());
    sum += node->GetLenToPreNode();
    // The road that crosses the limit is still marked. With a detour distance of 500 and lengths
    // 200, 250 and 100, the sums are 200, 450 and 550, so all three are avoided.
    if (sum > static_cast<float>(settings->GetDetourDis())) break;
  }
  return 1;
}

// The new list is the given position as start, followed by copies of the via and destination marks
// not yet passed. It is complete before the route is touched, so running out of memory while
// copying leaves the old way points intact.
int CRouteMng::RebuildWayPoints(CGIS_NetworkRoute* route, CGIS_WayPoint* wp, int from) {
  vector<CGIS_WayPoint*> list;
  auto fail = [&list]() {
    for (CGIS_WayPoint* w : list) delete w;
    return 0;
  };
  CGIS_WayPoint* start = new CGIS_WayPoint(*wp);
  if (!start) return 0;
  start->SetWPType(EN_WAYPOINT_START);
  if (!list.push_back(start)) {
    delete start;
    return 0;
  }
  CGIS_NetworkPath* path = route->GetNetworkPath();
  CGIS_Pathpoint** pts = path ? path->GetPathPointList() : nullptr;
  const int count = pts ? path->GetPathPointCount() : 0;
  for (int i = from; i < count; ++i) {
    if (!IsMark(pts[i])) continue;
    const CGIS_WayPoint* old = static_cast<CGIS_PathpointMark*>(pts[i])->GetWayPoint();
    if (!old) continue;
    CGIS_WayPoint* w = new CGIS_WayPoint;
    if (!w) return fail();
    w->SetWPPosition(old->GetWPPosition());
    w->SetWPType(old->GetWPType());
    w->SetWPAnnoation(old->GetWPAnnoation());
    if (!list.push_back(w)) {
      delete w;
      return fail();
    }
  }
  // The old way points may go only now, after the copies above were read through the marks of the
  // path.
  route->RemoveAllWp();
  for (size_t i = 0; i < list.size(); ++i)
    if (!route->AddWayPoint(list[i])) {
      // Way points before index i were handed to the route; those from i on still belong to this
      // method.
      for (size_t k = i; k < list.size(); ++k) delete list[k];
      return 0;
    }
  return 1;
}

// Points and summary are stored before the turn lists, which are worked out from them. A path
// becomes effective only once its turn list was made.
int CRouteMng::WriteRouteAfterSearch(CGIS_NetworkRoute* route, tagENROUTEPREFERENCE pref,
                                     Result (&results)[4], EnSysErrorCode& error) {
  CNavLock lock;  // the route is installed whole against fix processing
  CGIS_NetworkPath* paths = route->GetNetworkALLPath();
  for (int j = 0; j < kPreferences; ++j)
    if (results[j].wanted) {
      paths[j].SetPathPoint(results[j].array, static_cast<int>(results[j].points.size()));
      paths[j].SetPathInfo(results[j].info);
    }
  route->SetActivePath(pref);
  for (int j = 0; j < kPreferences; ++j) {
    if (!results[j].wanted) continue;
    if (!paths[j].CalcuatePathTurnList(error)) return 0;
    paths[j].SetPathEffective(1);
    paths[j].SetPathType(static_cast<tagENROUTEPREFERENCE>(j));
  }
  return 1;
}

// Bars the roads between the turn before and the given one. They join the avoid list used by later
// recalculations; the present path is not changed.
int CRouteMng::AddAvoidRoadBeforeTurn(int turn) {
  CGIS_NetworkRoute* route = m_pRoute;
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || turn < 0 || turn >= path->GetTurnInfoCount() || !path->GetTurnInfoList()) return 0;
  CGIS_NetworkPathInfo* settings = route->GetNetworkPathInfo() ? route->GetNetworkPathInfo() : m_pSettings;
  ST_TURN_INFO** turns = path->GetTurnInfoList();
  CGIS_Pathpoint** pts = path->GetPathPointList();
  const int count = pts ? path->GetPathPointCount() : 0;
  // The range includes its first index and excludes its last. With turns at points 12 and 20, turn
  // 1 covers points 12 to 19, and turn 0 covers points 0 to 11.
  int first = turn == 0 ? 0 : turns[turn - 1]->nIndex;
  int last = turns[turn]->nIndex;
  if (first < 0) first = 0;
  if (last > count) last = count;
  for (int i = first; i < last; ++i)
    if (pts[i]->GetPathpointType() == EN_PATHPT_NODE)
      settings->AddRouteAvoidRut(*static_cast<CGIS_PathpointNode*>(pts[i])->GetRutID());
  return 1;
}

}  // namespace sde

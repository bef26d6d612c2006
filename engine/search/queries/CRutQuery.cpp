/*
 * CRutQuery.cpp — see search/queries/CRutQuery.h.
 */
#include "search/queries/CRutQuery.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteMng.h"
#include "sde/CRutFullInfo.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/GeoLine.h"
#include "search/CQueryMemPool.h"
#include "search/queries/CRutBlockCache.h"

namespace sde {

namespace {

const double kSquareFactor = 1.6;

CGIS_NetworkLoadForRPData* NetworkDirectory() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CRouteMng* route = control ? static_cast<CRouteMng*>(control->GetSysTool(EN_TOOL_ROUTE)) : nullptr;
  CGIS_NetworkLoadForRPData* dir = route ? route->GetLordForRPData() : nullptr;
  return dir && dir->IsLoaded() ? dir : nullptr;
}

CGIS_LoadForRut* RoadLoader() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForRut*>(container->GetLoader(EN_LOADER_RUT)) : nullptr;
}

/* What the blocks are read from now: a cached block read under another
 * stamp belongs to a replaced or reloaded map set. */
CRutBlockCache::Stamp CurrentStamp(const CGIS_LoadForRut* loader) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  CRouteMng* route = control ? static_cast<CRouteMng*>(control->GetSysTool(EN_TOOL_ROUTE)) : nullptr;
  CRutBlockCache::Stamp stamp;
  stamp.data = data;
  stamp.generation = data ? data->GetDataGeneration() : 0;
  stamp.loader = loader;
  stamp.directory = route ? route->GetLordForRPData() : nullptr;
  return stamp;
}

/* A coordinate moved by `by`, held inside the 32-bit range. */
int32_t Shift(int32_t v, int64_t by) {
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t{v} + by)));
}

/* Whole metres of a radius, held inside the int range (NaN and negative
 * radii give 0: nothing is below them). */
int WholeMetres(double radius) {
  if (!(radius > 0.0)) return 0;
  return radius >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(radius);
}

/* The position before which an element of distance `d` goes: the first
 * element whose distance is not smaller. */
template <class T>
size_t InsertPos(const vector<T*>& v, double d) {
  size_t i = 0;
  while (i < v.size() && v[i]->GetDis() < d) ++i;
  return i;
}

/* One block's records in the work pool. */
struct BlockRecords {
  int roadCount = 0;
  CGIS_FeaRut* roads = nullptr;
  int netCount = 0;
  CNetRutForMatch* netRoads = nullptr;
  int nodeCount = 0;
  CNetVtxForMatch* nodes = nullptr;
};

/* Reads the geometry (and, with `net`, the network records) of a block;
 * false on a failed read or when the two record arrays do not run in
 * parallel (a damaged file). */
bool ReadBlock(CGIS_LoadForRut* loader, int block, bool net, IMemoryMng* memory, BlockRecords& r) {
  EnSysErrorCode error = EN_ERR_NONE;
  if (!loader->LoadFeaRut(block, r.roadCount, r.roads, memory, error)) return false;
  if (!net) return true;
  if (!loader->LoadNetRut(block, r.netCount, r.netRoads, r.nodeCount, r.nodes, memory, error)) return false;
  if (r.netCount != r.roadCount) return false;
  for (int i = 0; i < r.roadCount; ++i)
    if (r.netRoads[i].GetID() != r.roads[i].GetRutID()) return false;
  return true;
}

/* A full-information object for record i of a block, or null. */
CRutFullInfo* BuildFullInfo(const CRutCachedBlock& r, size_t i) {
  _tagOUID id;
  id.nValue = r.roads[i].GetRutID();
  CRutFullInfo* info = new CRutFullInfo(id);
  if (info && (!info->CopyFromFeaRut(r.roads[i]) || !info->CopyFromNetRut(r.netRoads[i]))) {
    delete info;
    return nullptr;
  }
  return info;
}

/* A copy of the block's node `number`, or null. */
CNetVtxForMatch* CloneNode(const CRutCachedBlock& r, unsigned number) {
  return number < r.nodes.size() ? r.nodes[number].Clone() : nullptr;
}

}  // namespace

/* The common start and end of a query: the pool locked and reset (made on
 * the first query); unlocked on every path. */
class CRutQuery::Session {
 public:
  explicit Session(CQueryMemPool* pool) : m_pPool(pool) {
    if (!m_pPool) return;
    m_pPool->Lock();
    m_bReady = m_pPool->Reset();
  }
  ~Session() {
    if (m_pPool) m_pPool->Unlock();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Ready() const { return m_bReady; }

 private:
  CQueryMemPool* m_pPool;
  bool m_bReady = false;
};

CRutQuery::CRutQuery() : m_pPool(new CQueryMemPool), m_pResults(nullptr), m_pCache(new CRutBlockCache) {}

CRutQuery::~CRutQuery() {
  ReleaseQueryRut();
  delete m_pPool;
  delete m_pCache;
}

// Runs under the pool's lock.  The pool is reset after the read, so only
// the cached copy outlives it.
std::shared_ptr<const CRutCachedBlock> CRutQuery::FetchBlock(CGIS_LoadForRut* loader, int32_t block, bool net) {
  const CRutBlockCache::Stamp stamp = CurrentStamp(loader);
  const uint32_t key = static_cast<uint32_t>(block);
  if (CRutBlockCache::Block cached = m_pCache->Find(stamp, key, net)) return cached;
  m_nBlockReads.fetch_add(1, std::memory_order_relaxed);
  m_pPool->Reset();
  BlockRecords r;
  CRutBlockCache::Block made;
  if (ReadBlock(loader, block, net, m_pPool->GetMemoryMng(), r))
    made = CRutCachedBlock::Make(r.roads, r.roadCount, net ? r.netRoads : nullptr, r.nodes, r.nodeCount);
  m_pPool->Reset();
  m_pCache->Put(stamp, key, made);
  return made;
}

bool CRutQuery::EnsureResults() {
  if (!m_pResults) m_pResults = new vector<CRutObject*>;
  return m_pResults != nullptr;
}

CRutObject** CRutQuery::Answer(uint32_t& count) {
  count = static_cast<uint32_t>(m_pResults->size());
  return m_pResults->data();
}

CRutObject** CRutQuery::QueryRut(const ST_GEO_PTXY& point, double radius, uint32_t& count) {
  count = 0;
  Session session(m_pPool);
  if (!session.Ready() || !EnsureResults()) return nullptr;
  QueryNear(point, radius, nullptr, nullptr);
  return Answer(count);
}

CRutObject** CRutQuery::QueryRutByID(int32_t block, int32_t index, uint32_t& count) {
  count = 0;
  Session session(m_pPool);
  if (!session.Ready() || !EnsureResults()) return nullptr;
  QueryBlock(block, index, nullptr);
  return Answer(count);
}

bool CRutQuery::QueryRutFullInfo(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>& roads,
                                 vector<CNetVtxForMatch*>& nodes) {
  Session session(m_pPool);
  return session.Ready() && QueryNear(point, radius, &roads, &nodes);
}

bool CRutQuery::QueryRutFullInfoByID(int32_t block, int32_t index, vector<CRutFullInfo*>& roads) {
  Session session(m_pPool);
  return session.Ready() && QueryBlock(block, index, &roads);
}

void CRutQuery::SetCacheCapacity(size_t bytes) { m_pCache->SetCapacity(bytes); }

void CRutQuery::ReleaseQueryRut(CRutObject**) {
  if (!m_pResults) return;
  for (CRutObject* road : *m_pResults) CRutObject::DeleteRutObj(road);
  delete m_pResults;
  m_pResults = nullptr;
}

// Runs under the pool's lock with the pool reset.  Without `roads` the
// answers go into the result vector as road objects.
bool CRutQuery::QueryNear(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>* roads,
                          vector<CNetVtxForMatch*>* nodes) {
  CGIS_NetworkLoadForRPData* dir = NetworkDirectory();
  CGIS_LoadForRut* loader = RoadLoader();
  if (!dir || !loader) return false;
  const int64_t d = radius > 0.0 ? static_cast<int64_t>(std::min(radius * kSquareFactor, 4e9)) : 0;
  const ST_GEO_RECT square = {Shift(point.x, -d), Shift(point.y, d), Shift(point.x, d), Shift(point.y, -d)};
  uint16_t ids[kMaxBlocks];
  int found = 0;
  if (!dir->SearchBlocksInRect(square, 0, ids, kMaxBlocks, found) || found > kMaxBlocks) return false;
  const int bound = WholeMetres(radius);
  std::vector<uint32_t> near;  // the block's roads whose box meets the square
  for (int b = 0; b < found; ++b) {
    const std::shared_ptr<const CRutCachedBlock> block = FetchBlock(loader, ids[b], roads != nullptr);
    if (!block) return false;
    const CRutCachedBlock& r = *block;
    near.clear();
    r.RoadsMeeting(square, near);
    for (const uint32_t i : near) {
      const CGIS_FeaRut& fea = r.roads[i];
      if (fea.GetPtNum() < 1 || !fea.GetPtList()) continue;
      double dist = 0.0;
      ST_GEO_PTXY foot;
      int seg = 0;
      GetNearPoint(fea.GetPtList(), fea.GetPtNum(), point, dist, foot, seg, bound);
      if (!(dist <= radius)) continue;
      if (!roads) {
        CRutObject* road = fea.ToRutObject();
        if (!road) continue;
        road->SetDis(dist);
        if (!m_pResults->insert(m_pResults->begin() + InsertPos(*m_pResults, dist), road)) {
          CRutObject::DeleteRutObj(road);
          break;
        }
        continue;
      }
      // All three copies first, so that a failure leaves both vectors as
      // they were and the node pairs in step with the roads.
      CRutFullInfo* info = BuildFullInfo(r, i);
      CNetVtxForMatch* start = info ? CloneNode(r, r.netRoads[i].GetRutStartVtxID()) : nullptr;
      CNetVtxForMatch* end = start ? CloneNode(r, r.netRoads[i].GetRutEndVtxID()) : nullptr;
      bool kept = end && nodes->reserve(2) && roads->reserve(1);
      if (kept) {
        info->SetDis(dist);
        kept = roads->insert(roads->begin() + InsertPos(*roads, dist), info) != nullptr;
      }
      if (!kept) {
        delete info;
        delete start;
        delete end;
        break;  // the rest of this block is left out
      }
      nodes->push_back(start);
      nodes->push_back(end);
    }
  }
  return true;
}

bool CRutQuery::QueryBlock(int32_t block, int32_t index, vector<CRutFullInfo*>* roads) {
  CGIS_LoadForRut* loader = RoadLoader();
  if (!loader || index < -1) return false;
  const std::shared_ptr<const CRutCachedBlock> cached = FetchBlock(loader, block, roads != nullptr);
  // The index comes from outside (a POI record names its road): one at or
  // beyond the block's road count takes nothing.
  if (!cached || static_cast<int64_t>(index) >= static_cast<int64_t>(cached->roads.size())) return false;
  const CRutCachedBlock& r = *cached;
  const int first = index < 0 ? 0 : index, last = index < 0 ? static_cast<int>(r.roads.size()) : index + 1;
  bool ok = true;
  for (int i = first; i < last; ++i) {
    if (!roads) {
      CRutObject* road = r.roads[i].ToRutObject();
      if (!m_pResults->push_back(road)) {
        CRutObject::DeleteRutObj(road);
        ok = false;
        break;
      }
      continue;
    }
    CRutFullInfo* info = BuildFullInfo(r, i);
    if (!info || !roads->push_back(info)) {
      delete info;
      ok = index < 0;  // the whole block keeps what it collected
      break;
    }
  }
  return ok;
}

}  // namespace sde

/*
 * CTmcDataMng.cpp — see sde/CTmcDataMng.h.
 *
 * The table (invariants between calls):
 *   1. m_pTable[0 .. m_nCount) holds distinct (code A, code B) pairs in
 *      ascending order, every entry in state 0, at most kTableCapacity.
 *   2. An entry is in the table or in the retired list, never both; each
 *      owns its points.
 *   3. Every feature in the data and event layers was made here and is
 *      deleted when it leaves its layer; the features copy their points, so
 *      entries may be freed while their lines are shown.
 */
#include "sde/CTmcDataMng.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_GeoMap.h"
#include "sde/CGIS_LoadForTmcLoc.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CNavGuide.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"
#include "sde/GeoStyle.h"

namespace sde {

namespace {

// More entries than one fetch may list in all (a provider's count beyond
// this is not believed).
const long long kMaxEntries = 1 << 20;
// Stands for "no node from the current position on". Ahead then never meets it among ordinary road
// ids, so a road on the route comes out as behind.
const uint32_t kNoRoad = 0xFFFFFFFFu;

IGIS_Tool* CreateTmcDataMng(CSDEControler*) { return new CTmcDataMng; }

// The constructor of the one global instance registers the factory during static initialisation,
// so no other code has to call it.
struct TmcDataMngRegistrar {
  TmcDataMngRegistrar() { CSDEControler::RegisterToolFactory(EN_TOOL_TMC, CreateTmcDataMng); }
};
const TmcDataMngRegistrar g_registrar;

// Orders by pair, with state 1 (a repeat to be dropped) after all else. States 0 and 2 compare
// alike, so marking a table entry 2 during a refresh does not disturb the order that the binary
// search relies on.
bool PairLess(const stTMCData* a, const stTMCData* b) {
  if ((a->byState == 1) != (b->byState == 1)) return b->byState == 1;
  if (a->nCodeA != b->nCodeA) return a->nCodeA < b->nCodeA;
  return a->nCodeB < b->nCodeB;
}

bool IsNode(const CGIS_Pathpoint* p) { return p->GetPathpointType() == EN_PATHPT_NODE; }

// The cast is unchecked: call it only on points for which IsNode holds.
uint32_t NodeRoad(CGIS_Pathpoint* p) { return static_cast<CGIS_PathpointNode*>(p)->GetRutID()->nValue; }

/* Chains items (start, end) in the direction of travel: an item whose end
 * is the chain's start goes in front, one whose start is the chain's end
 * behind; items that never fit stay ahead of the chain. */
template <class T, class Start, class End>
std::vector<T> Chain(const std::vector<T>& items, Start start, End end) {
  if (items.size() < 2) return items;
  std::vector<T> chain(1, items[0]), waiting(items.begin() + 1, items.end());
  // Bounds the loop when some items never fit. One full pass over the waiting items attaches at
  // least one if any fits, so n * n steps are enough.
  const size_t steps = items.size() * items.size();
  // Items that do not fit yet go to the back of the queue and are tried again. With A 0-1, C 2-3,
  // B 1-2, C is put back, B joins A, and then C joins B, giving A, B, C. Ends must match exactly
  // in both coordinates.
  for (size_t step = 0; step < steps && !waiting.empty(); ++step) {
    T item = waiting.front();
    waiting.erase(waiting.begin());
    const ST_GEO_PTXY s = start(item), e = end(item), cs = start(chain.front()), ce = end(chain.back());
    if (e.x == cs.x && e.y == cs.y)
      chain.insert(chain.begin(), item);
    else if (s.x == ce.x && s.y == ce.y)
      chain.push_back(item);
    else
      waiting.push_back(item);
  }
  waiting.insert(waiting.end(), chain.begin(), chain.end());
  return waiting;
}

CMapDataMng* MapData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

// This and the helpers below need pPoints set and nPtNum of at least 1, so entries must have been
// through LoadTmcRutData first.
ST_GEO_PTXY FirstPoint(const stTMCData* e) { return e->pPoints[0]; }
ST_GEO_PTXY LastPoint(const stTMCData* e) { return e->pPoints[e->nPtNum - 1]; }
/* Where an entry with points starts and ends in the direction of travel. */
ST_GEO_PTXY EntryStart(const stTMCData* e) { return e->chDirect == '1' ? FirstPoint(e) : LastPoint(e); }
ST_GEO_PTXY EntryEnd(const stTMCData* e) { return e->chDirect == '1' ? LastPoint(e) : FirstPoint(e); }

}  // namespace

CTmcDataMng::CTmcDataMng() : m_pTable(new stTMCData*[kTableCapacity]) { CreateUserMap(); }

CTmcDataMng::~CTmcDataMng() {
  // The entries are freed while m_pTable still exists; delete[] at the end releases just the
  // pointer array.
  ClearTable();
  ClearRetired();
  ClearDrawEvent();
  DeleteUserMap();
  delete[] m_pTable;
}

/* ---- User map ----------------------------------------------------------- */

void CTmcDataMng::CreateUserMap() {
  CMapDataMng* mng = MapData();
  CGIS_MapManager* maps = mng ? mng->GetMapManager() : nullptr;
  m_pMap = maps ? maps->CreateMap(kUserMapId) : nullptr;
  if (!m_pMap) return;
  // The manager is remembered so that UserMapAlive can tell it from another one created later.
  m_pMapOwner = maps;
  m_pDataLayer = m_pMap->GetLayerMng()->CreateLayer(kDataLayerId);
  m_pEventLayer = m_pMap->GetLayerMng()->CreateLayer(kEventLayerId);
}

// The map may have been deleted along with its manager, so m_pMap is never dereferenced here. It
// is compared with the maps that the current manager lists, and just when that manager is the one
// that created it.
bool CTmcDataMng::UserMapAlive() const {
  if (!m_pMap) return false;
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* mng = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  CGIS_MapManager* maps = mng ? mng->GetMapManager() : nullptr;
  if (!maps || maps != m_pMapOwner) return false;
  for (CGIS_GeoMap* map = maps->GetFirstMap(); map; map = maps->GetNextMap())
    if (map == m_pMap) return true;
  return false;
}

void CTmcDataMng::DeleteUserMap() {
  // A map manager that went first took the map and its layers with it.
  if (!UserMapAlive()) return;
  // The features belong to this class, so they are deleted while their layers still exist, and the
  // layers go before the map.
  ReleseaDataLayerData();
  ReleseaEventLayerData();
  CGIS_LayerManager* layers = m_pMap->GetLayerMng();
  layers->DeleteLayer(kDataLayerId);
  layers->DeleteLayer(kEventLayerId);
  m_pDataLayer = m_pEventLayer = nullptr;
  // Deleting by id takes the first map with the id: when another map 100
  // comes before ours, ours is renamed to an id below every other first.
  int id = kUserMapId;
  // With ids 100, 100 and -3, the second 100 being ours, the lowest is -3 and our map becomes -4.
  // The search starts at 0, so the new id is negative in any case.
  if (m_pMapOwner->GetMap(kUserMapId) != m_pMap) {
    int lowest = 0;
    for (CGIS_GeoMap* map = m_pMapOwner->GetFirstMap(); map; map = m_pMapOwner->GetNextMap())
      lowest = std::min(lowest, map->GetMapInfo()->GetMapId());
    // At INT_MIN there is no lower id, and lowest - 1 would overflow. The id then stays as it is,
    // and the check before DeleteMap keeps the other map from being deleted in place of ours.
    if (lowest > INT_MIN) {
      id = lowest - 1;
      m_pMap->GetMapInfo()->SetMapId(id);
    }
  }
  if (m_pMapOwner->GetMap(id) == m_pMap) m_pMapOwner->DeleteMap(id);
  m_pMap = nullptr;
}

// Does nothing for a null layer or when the lock is refused. The features are deleted and the list
// cleared under one lock, so code that takes the lock does not meet deleted features in between.
void CTmcDataMng::EmptyLayer(CGIS_MapLayer* layer) {
  if (!layer || !layer->Lock()) return;
  CMPtrList* list = layer->GetDataList();
  // GetNext moves pos on before the feature is deleted.
  for (MPOSITION pos = list->GetHeadPosition(); pos;) delete static_cast<CGIS_BaseFea*>(list->GetNext(pos));
  layer->ClearMapData();
  layer->Unlock();
}

void CTmcDataMng::ClearDrawEvent() {
  for (stTMCData* e : m_drawEvents) FreeEntry(e);
  m_drawEvents.clear();
}

// Results run from 4 to 10, and SetTmcDataLayer relies on that range to index its seven style
// groups. Level 3 gives 8; level 9 and above give 4.
int CTmcDataMng::StyleOfLevel(uint8_t level) {
  static const int kStyles[9] = {10, 10, 9, 8, 7, 6, 6, 5, 5};
  return level < 9 ? kStyles[level] : 4;
}

// The caller owns the returned line until a layer takes it. Null means that the line did not
// accept all the points.
CGIS_BaseFeaLine* CTmcDataMng::MakeLine(const ST_GEO_PTXY* points, int count, uint32_t colour, int style) const {
  CGIS_BaseFeaLine* line = new CGIS_BaseFeaLine;
  if (!line) return nullptr;
  line->SetPointList(points, count);
  if (line->GetPointCount() != count) {
    delete line;
    return nullptr;
  }
  tagFEAVIEWSET set;
  std::memset(&set, 0, sizeof set);
  set.pen.clrBorder = colour;
  set.pen.clrLine = colour;
  std::memset(set.pen.byWidth, kLineWidth, sizeof set.pen.byWidth);
  // The width count of the base map's line style of that number (0 without it).
  CMapDataMng* mng = MapData();
  CGIS_MapSetting* setting = mng ? mng->GetMapSetting() : nullptr;
  unsigned char widths = 0;
  if (!setting || !setting->GetWidth(EN_DSPMAP_A11, style, widths)) widths = 0;
  set.pen.byScaleCount = widths;
  set.pen.byStyle = 0;
  line->SetViewSet(&set);
  return line;
}

/* Chains the entries (all with points) in the direction of travel. */
void CTmcDataMng::SortDrawEvent(std::vector<stTMCData*>& list) { list = Chain(list, EntryStart, EntryEnd); }

// Rebuilds the data layer from the table. Features are added class by class from 1 to 7 and,
// within a class, from style 4 to 10, so that sequence, not the table's, sets their order in the
// layer. If a fetch was due and failed, the count is 0 and the layer stays empty.
void CTmcDataMng::SetTmcDataLayer() {
  ReleseaDataLayerData();
  stTMCData** table = nullptr;
  int count = 0;
  GetTmcData(table, count);
  // groups[class - 1][style - 4], each in table order
  std::vector<stTMCData*> groups[7][7];
  for (int i = 0; i < count; ++i) {
    stTMCData* e = table[i];
    // Keeps the group index in range; class 0 or anything above 7 is not drawn.
    if (e->byClass < 1 || e->byClass > 7) continue;
    // Points are loaded on first need. Entries carried over from the last table or taken back from
    // the retired list still have theirs.
    if (!e->pPoints) LoadTmcRutData(e);
    // Class 3 with level 4 has style 7 and lands in groups[2][3].
    if (e->pPoints) groups[e->byClass - 1][StyleOfLevel(e->byLevel) - 4].push_back(e);
  }
  for (auto& byStyle : groups)
    for (int s = 0; s < 7; ++s)
      if (!byStyle[s].empty()) RenderTmcRut(byStyle[s], s + 4);
}

void CTmcDataMng::RenderTmcRut(const std::vector<stTMCData*>& entries, int style) {
  // One lock covers the whole group, so its lines are added together.
  if (!m_pDataLayer || !m_pDataLayer->Lock()) return;
  for (const stTMCData* e : entries) {
    if (!e->pPoints || e->nPtNum <= 0) break;
    CGIS_BaseFeaLine* line = MakeLine(e->pPoints, e->nPtNum, e->nColor, style);
    if (line) m_pDataLayer->AddObject(line);
  }
  m_pDataLayer->Unlock();
}

// Draws one event as a single line and returns its start in x and y. The old event is removed
// first, so a null or empty event simply clears the layer. On every result of 0, x and y are 0.
int CTmcDataMng::SetTmcEventLayer(const stTmcProviderEvent* event, int& x, int& y) {
  x = y = 0;
  ReleseaEventLayerData();
  ClearDrawEvent();
  const int n = EntryCount(event);
  for (int k = 0; k < n; ++k) {
    const stTmcLocEntry& loc = event->pEntries[k];
    stTMCData* e = new stTMCData{};
    e->nCodeA = loc.nCodeA;
    e->nCodeB = loc.nCodeB;
    e->chDirect = loc.chDirect;
    e->byClass = static_cast<uint8_t>(event->nClass);
    e->nColor = event->nColor;
    m_drawEvents.push_back(e);
  }
  if (m_drawEvents.empty()) return 0;
  // A location without geometry leaves the event undrawn.
  for (stTMCData* e : m_drawEvents)
    if (!LoadTmcRutData(e)) return 0;
  // Sorting needs the end points, so it follows the loading of all geometry. The first entry's
  // start is then the line's start.
  SortDrawEvent(m_drawEvents);
  const ST_GEO_PTXY start = EntryStart(m_drawEvents.front());
  std::vector<ST_GEO_PTXY> points;
  for (const stTMCData* e : m_drawEvents) {
    // Entries stored against the direction of travel are read backwards, so the joined line runs
    // one way. Points beyond kMaxEventPoints are cut off.
    for (int i = 0; i < e->nPtNum && static_cast<int>(points.size()) < kMaxEventPoints; ++i)
      points.push_back(e->chDirect == '1' ? e->pPoints[i] : e->pPoints[e->nPtNum - 1 - i]);
  }
  // The colour is the same for all entries of the event, but the level is not: the last entry's
  // level sets the style.
  const stTMCData* last = m_drawEvents.back();
  CGIS_BaseFeaLine* line =
      MakeLine(points.data(), static_cast<int>(points.size()), last->nColor, StyleOfLevel(last->byLevel));
  if (!line) return 0;
  line->SetStyleArrowLast(1);
  // The line has not been handed over yet, so it must be deleted here.
  if (!m_pEventLayer || !m_pEventLayer->Lock()) {
    delete line;
    return 0;
  }
  m_pEventLayer->AddObject(line);
  m_pEventLayer->Unlock();
  x = start.x;
  y = start.y;
  return 1;
}

int CTmcDataMng::SetRegister(PFN_TMC_FETCH fetch) {
  m_pfnFetch = fetch;
  return 1;
}

int CTmcDataMng::SetRelease(PFN_TMC_RELEASE release) {
  m_pfnRelease = release;
  return 1;
}

/* ---- Provider ----------------------------------------------------------- */

bool CTmcDataMng::Fetch(Fetched& f) {
  // True means that f holds records which the caller must hand to Release; false means that f is
  // empty and there is nothing to release.
  f = Fetched();
  // Both callbacks are required before anything is fetched, since records without a release
  // callback could not be given back.
  if (!m_pfnFetch || !m_pfnRelease) return false;
  if (!m_pfnFetch(f.records, f.count)) {
    f = Fetched();
    return false;
  }
  // The fetch itself succeeded here, so even an empty result goes back to the provider.
  if (!f.records || f.count <= 0) {
    Release(f);
    return false;
  }
  // Counts beyond belief: the fetch is taken as holding nothing.
  long long total = 0;
  // Adding stops once the limit of 1048576 is passed, which also keeps the sum far from overflow.
  // Three events of 500000 entries reach 1500000, and the whole fetch is refused.
  for (int i = 0; i < f.count && total <= kMaxEntries; ++i) total += EntryCount(EventAt(f, i));
  if (total > kMaxEntries) {
    Release(f);
    return false;
  }
  return true;
}

void CTmcDataMng::Release(Fetched& f) {
  // After this, event pointers taken from f must not be used, so callers copy what they need
  // first.
  if (m_pfnRelease) m_pfnRelease(f.records);
  f = Fetched();
}

const stTmcProviderEvent* CTmcDataMng::EventAt(const Fetched& f, int i) {
  return reinterpret_cast<const stTmcProviderEvent*>(f.records[i]);
}

// Turns a null event, a missing list and a negative count into 0. Loops bounded by it therefore
// need no checks of their own.
int CTmcDataMng::EntryCount(const stTmcProviderEvent* e) {
  return e && e->pEntries && e->nEntries > 0 ? e->nEntries : 0;
}

// Null if any step on the way to the loader is missing; callers test for it.
CGIS_LoadForTmcLoc* CTmcDataMng::Loader() const {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* mng = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = mng ? mng->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForTmcLoc*>(container->GetLoader(EN_LOADER_TMCLOC)) : nullptr;
}

// Sets road on success alone, so callers must check the result before reading it.
int CTmcDataMng::RoadOf(uint32_t a, uint32_t b, uint32_t& road) const {
  CGIS_LoadForTmcLoc* loader = Loader();
  _tagOUID id;
  if (!loader || !loader->GetTmcRut(id, a, b)) return 0;
  road = id.nValue;
  return 1;
}

// Makes one record for each location with a nonzero class and a known road. The caller frees the
// block with EngineHeapFree; with no records it is null.
void CTmcDataMng::GetCalTmcData(ST_TMC_BLOCK*& records, int& count) {
  records = nullptr;
  count = 0;
  Fetched f;
  if (!Fetch(f)) return;
  long long total = 0;
  // Sized for all entries, including those skipped below, so count cannot run past the block.
  for (int i = 0; i < f.count; ++i) total += EntryCount(EventAt(f, i));
  if (total > 0)
    records = static_cast<ST_TMC_BLOCK*>(EngineHeapAlloc(static_cast<size_t>(total) * sizeof(ST_TMC_BLOCK)));
  for (int i = 0; records && i < f.count; ++i) {
    const stTmcProviderEvent* e = EventAt(f, i);
    if (!EntryCount(e) || e->nClass == 0) continue;
    for (int k = 0; k < e->nEntries; ++k) {
      uint32_t road;
      if (!RoadOf(e->pEntries[k].nCodeA, e->pEntries[k].nCodeB, road)) continue;
      // Splits the road id into its low 17 bits and the rest: 262149 = 2 * 131072 + 5 gives 5 and
      // 2.
      records[count++] = {road & 0x1FFFFu, road >> 17, static_cast<int32_t>(e->nClass)};
    }
  }
  Release(f);
  if (count == 0) {
    EngineHeapFree(records);
    records = nullptr;
  }
}

int CTmcDataMng::GetCalcBlockData(const ST_TMC_BLOCK*& data, int& count) {
  ST_TMC_BLOCK* records = nullptr;
  GetCalTmcData(records, count);
  // The records are copied into a member so that the caller need not free them. The returned
  // pointer holds until the next call refills m_blocks.
  m_blocks.assign(records, records + count);
  EngineHeapFree(records);
  data = m_blocks.empty() ? nullptr : m_blocks.data();
  return count > 0 ? 1 : 0;
}

/* ---- Table -------------------------------------------------------------- */

void CTmcDataMng::FreeEntry(stTMCData* entry) {
  if (!entry) return;
  // The points come from the engine heap and the entry from new, so each is released in its own
  // way.
  EngineHeapFree(entry->pPoints);
  delete entry;
}

void CTmcDataMng::ClearTable() {
  for (int i = 0; i < m_nCount; ++i) FreeEntry(m_pTable[i]);
  m_nCount = 0;
}

void CTmcDataMng::ClearRetired() {
  for (stTMCData* e : m_retired) FreeEntry(e);
  m_retired.clear();
}

void CTmcDataMng::RefreshTMCData(uint32_t a, uint32_t b, const stTmcProviderEvent& e, char direct,
                                 std::vector<stTMCData*>& fresh) {
  // Takes one location of the fetch into fresh: from the table if the pair is there, else from the
  // retired list, else as a new entry. Reuse keeps the loaded points and level; class, colour and
  // direction are overwritten. A reused table entry stays in m_pTable too, marked 2, until
  // GetTmcData rewrites the table.
  stTMCData key{};
  key.nCodeA = a;
  key.nCodeB = b;
  stTMCData** end = m_pTable + m_nCount;
  stTMCData** it = std::lower_bound(m_pTable, end, &key, PairLess);
  stTMCData* entry = nullptr;
  if (it != end && (*it)->nCodeA == a && (*it)->nCodeB == b) {
    // The pair was listed earlier in this fetch; the first listing wins.
    if ((*it)->byState != 0) return;  // already taken over
    entry = *it;
    entry->byState = 2;
  } else {
    auto r = std::find_if(m_retired.begin(), m_retired.end(),
                          [&](const stTMCData* t) { return t->nCodeA == a && t->nCodeB == b; });
    if (r != m_retired.end()) {
      entry = *r;
      // Removed from the list at once, so that a later ClearRetired cannot free an entry that is
      // in use again.
      m_retired.erase(r);
    } else {
      entry = new stTMCData{};
      entry->nCodeA = a;
      entry->nCodeB = b;
    }
  }
  entry->byClass = static_cast<uint8_t>(e.nClass);
  entry->nColor = e.nColor;
  entry->chDirect = direct;
  fresh.push_back(entry);
}

// Hands out the table, rebuilding it first if a refresh is due. When the fetch fails, the old
// table is kept but reported as empty, and m_bRefresh stays set so that the next call tries again.
void CTmcDataMng::GetTmcData(stTMCData**& table, int& count) {
  if (m_bRefresh) {
    Fetched f;
    if (!Fetch(f)) {
      table = m_pTable;
      count = 0;
      return;
    }
    std::vector<stTMCData*> fresh;
    fresh.reserve(kTableCapacity);
    // The capacity is tested in both loops, which is why the final copy fits into m_pTable.
    for (int i = 0; i < f.count && static_cast<int>(fresh.size()) < kTableCapacity; ++i) {
      const stTmcProviderEvent* e = EventAt(f, i);
      for (int k = 0; k < EntryCount(e) && static_cast<int>(fresh.size()) < kTableCapacity; ++k)
        RefreshTMCData(e->pEntries[k].nCodeA, e->pEntries[k].nCodeB, *e, e->pEntries[k].chDirect, fresh);
    }
    Release(f);
    // Entries that the fetch did not name are still in state 0 and retire with their points; those
    // marked 2 return to 0 for the new table. Afterwards each old pointer is in fresh or retired,
    // so overwriting the table loses none.
    for (int i = 0; i < m_nCount; ++i) {
      stTMCData* old = m_pTable[i];
      if (old->byState == 0) {
        // A full list is emptied whole. Entries taken back during this refresh have already left
        // it.
        if (static_cast<int>(m_retired.size()) >= kRetiredLimit) ClearRetired();
        m_retired.push_back(old);
      } else {
        old->byState = 0;
      }
    }
    // New entries of one refresh may repeat a pair: the later repeats are
    // dropped (an entry back from the retired list comes first).
    std::stable_sort(fresh.begin(), fresh.end(), PairLess);
    for (size_t i = 1; i < fresh.size(); ++i) {
      // Steps back over marked repeats to the last kept entry. For P, P, P, Q the second and third
      // P are both compared with the first and marked, while Q differs and stays.
      size_t prev = i - 1;
      while (prev > 0 && fresh[prev]->byState == 1) --prev;
      if (fresh[i]->nCodeA == fresh[prev]->nCodeA && fresh[i]->nCodeB == fresh[prev]->nCodeB) fresh[i]->byState = 1;
    }
    // Sorting again moves the marked repeats to the end, where they can be popped without shifting
    // the rest.
    std::sort(fresh.begin(), fresh.end(), PairLess);
    while (!fresh.empty() && fresh.back()->byState == 1) {
      FreeEntry(fresh.back());
      fresh.pop_back();
    }
    m_nCount = static_cast<int>(fresh.size());
    std::copy(fresh.begin(), fresh.end(), m_pTable);
    m_bRefresh = 0;
  }
  table = m_pTable;
  count = m_nCount;
}

void CTmcDataMng::RefreshTmcData() {
  // Must be set before the layer is rebuilt, since GetTmcData fetches only when it sees the flag.
  m_bRefresh = 1;
  SetTmcDataLayer();
}

// Replaces the entry's points and level on success; on failure the entry keeps what it had. The
// entry owns the new points, so a caller with a local entry must free them itself.
int CTmcDataMng::LoadTmcRutData(stTMCData* entry) {
  CGIS_LoadForTmcLoc* loader = Loader();
  if (!entry || !loader) return 0;
  ST_GEO_PTXY* points = nullptr;
  int count = 0;
  unsigned char level = 0;
  if (!loader->GetTmcLocPt(entry->nCodeA, entry->nCodeB, points, count, level) || !points || count <= 0) {
    // A failed call may still have set points, so they are freed here.
    EngineHeapFree(points);
    return 0;
  }
  EngineHeapFree(entry->pPoints);
  entry->pPoints = points;
  entry->nPtNum = count;
  entry->byLevel = level;
  return 1;
}

// Sums the distances between neighbouring points; an entry with fewer than two points has length
// 0.
float CTmcDataMng::LocationLength(const stTMCData& entry) {
  float length = 0;
  for (int i = 1; i < entry.nPtNum; ++i)
    length += static_cast<float>(CalcDist(entry.pPoints[i - 1].x, entry.pPoints[i - 1].y, entry.pPoints[i].x,
                                           entry.pPoints[i].y));
  return length;
}

/* ---- Events ------------------------------------------------------------- */

int CTmcDataMng::GetEventRange(const stTmcProviderEvent* event, float& length, uint8_t& level) {
  // The length is the sum over all locations and the level is that of the last one. A single
  // location without geometry makes the whole result 0, so a partial length is never returned.
  length = 0;
  level = 0;
  const int n = EntryCount(event);
  if (!n) return 0;
  for (int k = 0; k < n; ++k) {
    stTMCData entry{};
    entry.nCodeA = event->pEntries[k].nCodeA;
    entry.nCodeB = event->pEntries[k].nCodeB;
    if (!LoadTmcRutData(&entry)) {
      length = 0;
      level = 0;
      return 0;
    }
    length += LocationLength(entry);
    level = entry.byLevel;
    // The entry lives on the stack, so its points are not covered by FreeEntry.
    EngineHeapFree(entry.pPoints);
  }
  return 1;
}

int CTmcDataMng::GetCarToEvent(int x, int y, const stTmcProviderEvent* event, float& distance, char& sector) {
  const int n = EntryCount(event);
  if (!n) return 0;
  // Works on the coordinates in the event itself, so no geometry is loaded. With no entries,
  // distance and sector are left unset.
  std::vector<const stTmcLocEntry*> items;
  for (int k = 0; k < n; ++k) items.push_back(&event->pEntries[k]);
  const auto start = [](const stTmcLocEntry* e) {
    return e->chDirect == '1' ? ST_GEO_PTXY{e->x1, e->y1} : ST_GEO_PTXY{e->x2, e->y2};
  };
  const auto end = [](const stTmcLocEntry* e) {
    return e->chDirect == '1' ? ST_GEO_PTXY{e->x2, e->y2} : ST_GEO_PTXY{e->x1, e->y1};
  };
  const ST_GEO_PTXY s = start(Chain(items, start, end).front());
  double a = CalcAngle(s.x, s.y, x, y) * 57.29577951;
  if (a < 0) a += 360;
  // Eight sectors of 45 degrees, with sector 0 centred on angle 0. An angle of 100 gives 122.5 /
  // 45, so 2; 350 gives 372.5 / 45, so 8, which wraps to 0.
  sector = static_cast<char>(static_cast<int>((a + 22.5) / 45) % 8);
  distance = static_cast<float>(CalcDist(s.x, s.y, x, y));
  return 1;
}

/* ---- Route -------------------------------------------------------------- */

void CTmcDataMng::SetRute(CGIS_NetworkRoute* route) {
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  const void* points = path ? path->GetPathPointList() : nullptr;
  const int count = path ? path->GetPathPointCount() : 0;
  // The same route, point list and count mean that the road lists are still good, so repeated
  // calls skip the rebuild.
  if (route == m_pRoute && points == m_pRoutePoints && count == m_nRoutePointCount) return;
  m_pRoute = route;
  m_pRoutePoints = points;
  m_nRoutePointCount = count;
  m_routeRoads.clear();
  for (int i = 0; points && i < count; ++i)
    if (IsNode(path->GetPathPointList()[i])) m_routeRoads.push_back(NodeRoad(path->GetPathPointList()[i]));
  // The roads are kept twice: m_routeRoads in route order for Ahead, and a sorted copy for the
  // binary search in RoadOnRoute.
  m_routeIndex = m_routeRoads;
  std::sort(m_routeIndex.begin(), m_routeIndex.end());
}

bool CTmcDataMng::RoadOnRoute(uint32_t road) const {
  return std::binary_search(m_routeIndex.begin(), m_routeIndex.end(), road);
}

// Walks the route from its start: 1 if d is met first, 2 if road is, 0 if neither is on it. With
// roads 10, 20, 30 and d = 20, road 30 gives 1 and road 10 gives 2; road 20 itself gives 1. A road
// off the route may also give 1, so test RoadOnRoute first.
int CTmcDataMng::Ahead(uint32_t road, uint32_t d) const {
  for (uint32_t r : m_routeRoads) {
    if (r == d) return 1;
    if (r == road) return 2;
  }
  return 0;
}

/* The guidance's current path index, -1 without the guidance tool. */
static int GuideIndex() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CNavGuide* guide = control ? static_cast<CNavGuide*>(control->GetSysTool(EN_TOOL_GUIDE)) : nullptr;
  if (!guide) return -1;
  int current = 0, node = 0;
  guide->GetVoicePosition(current, node);
  return current;
}

// Returns 0 without the guidance tool, so distances then count from the next node.
static float GuideDisToNextNode() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CNavGuide* guide = control ? static_cast<CNavGuide*>(control->GetSysTool(EN_TOOL_GUIDE)) : nullptr;
  return guide ? guide->GetDisToNextNode() : 0;
}

// Returns 0 if the event is not on the route ahead, 1 if it is, and 2 as soon as one location lies
// behind; the last two add a record to m_routeEvents. SetRute must have run for this same route.
int CTmcDataMng::GetRouteEvent(const stTmcProviderEvent* event, CGIS_NetworkRoute* route) {
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || !path->GetPathPointList() || m_routeRoads.empty()) return 0;
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  int c = GuideIndex();
  // Without a usable guidance index the whole route counts as ahead.
  if (c < 0 || c >= n) c = 0;
  m_ptGuide = pts[c]->GetPathpointPosition();
  // The road of the first node from the current position on; it divides what is behind from what
  // is ahead.
  uint32_t d = kNoRoad;
  for (int i = c; i < n && d == kNoRoad; ++i)
    if (IsNode(pts[i])) d = NodeRoad(pts[i]);

  bool found = false;
  float nearest = 0, length = 0;
  uint8_t level = 0;
  for (int k = 0; k < EntryCount(event); ++k) {
    const stTmcLocEntry& loc = event->pEntries[k];
    uint32_t r;
    if (!RoadOf(loc.nCodeA, loc.nCodeB, r) || !RoadOnRoute(r)) continue;
    if (Ahead(r, d) == 2) {
      // Level 255 with zero length and distance marks an event with a location already passed. The
      // zero distance sorts it to the front.
      m_routeEvents.push_back({event->nEventId, 255, static_cast<uint8_t>(event->nClass), {0, 0}, 0, 0});
      return 2;
    }
    // Ahead: the first node on r the location starts at, nearest first.
    float t = GuideDisToNextNode();
    bool first = true, confirmed = false;
    // The first node takes the guidance distance as it is, and later ones add the length from the
    // node before. With 300 to go and lengths 500 and 200, t runs 300, 800, 1000. The limit is
    // tested before the addition, so the node that carries t past 100000 can still match.
    for (int i = c; i < n && t <= 100000; ++i) {
      if (!IsNode(pts[i])) continue;
      if (!first) t += static_cast<CGIS_PathpointNode*>(pts[i])->GetLenToPreNode();
      first = false;
      if (NodeRoad(pts[i]) != r) continue;
      const ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
      // The distance to each end is the larger of the two coordinate differences. The node must be
      // nearer to the end where travel begins: at (100, 100) with ends (105, 100) and (160, 130),
      // d1 is 5 and d2 is 60, which fits direction '1'. A tie does not count.
      const long d1 = std::max(std::labs(long{p.x} - loc.x1), std::labs(long{p.y} - loc.y1));
      const long d2 = std::max(std::labs(long{p.x} - loc.x2), std::labs(long{p.y} - loc.y2));
      if (loc.chDirect == '1' ? d1 < d2 : d2 < d1) {
        confirmed = true;
        break;
      }
    }
    if (!confirmed) continue;
    // The event's distance is that of its nearest confirmed location, while the lengths add up. A
    // location without geometry still counts as found but adds no length.
    if (!found || t < nearest) nearest = t;
    found = true;
    stTMCData entry{};
    entry.nCodeA = loc.nCodeA;
    entry.nCodeB = loc.nCodeB;
    if (LoadTmcRutData(&entry)) {
      length += LocationLength(entry);
      level = entry.byLevel;
      EngineHeapFree(entry.pPoints);
    }
  }
  if (!found) return 0;
  m_routeEvents.push_back({event->nEventId, level, static_cast<uint8_t>(event->nClass), {0, 0}, length, nearest});
  return 1;
}

int CTmcDataMng::GetEventOnRoute(CGIS_NetworkRoute* route, int, int, stTmcRouteEvent*& events) {
  // The result points into m_routeEvents and holds until the next call, which clears the list
  // first.
  events = nullptr;
  m_routeEvents.clear();
  if (!m_pfnFetch || !m_pfnRelease) return 0;
  // The route and the guidance position are read as one.
  CNavLock lock;
  // Must precede GetRouteEvent, which reads the road lists built here.
  SetRute(route);
  Fetched f;
  if (!Fetch(f)) return 0;
  for (int i = 0; i < f.count; ++i) {
    const stTmcProviderEvent* e = EventAt(f, i);
    if (!EntryCount(e)) continue;
    // The distance runs from the vehicle already (the guidance's distance
    // to its next node), so (x, y) adds nothing to it.
    GetRouteEvent(e, route);
  }
  Release(f);
  // Nearest first; events at equal distance keep the provider's order.
  std::stable_sort(m_routeEvents.begin(), m_routeEvents.end(),
                   [](const stTmcRouteEvent& a, const stTmcRouteEvent& b) { return a.fDistance < b.fDistance; });
  events = m_routeEvents.empty() ? nullptr : m_routeEvents.data();
  return static_cast<int>(m_routeEvents.size());
}

// Returns 1 if some location of the event starts exactly at a route node from the current position
// on. Unlike GetRouteEvent it adds no record and needs no loader, and a location behind is skipped
// instead of ending the search.
int CTmcDataMng::IsRouteEvent(const stTmcProviderEvent* event, CGIS_NetworkRoute* route) {
  CNavLock lock;
  SetRute(route);
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || !path->GetPathPointList()) return 0;
  CGIS_Pathpoint* const* pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  int c = GuideIndex();
  if (c < 0 || c >= n) c = 0;
  uint32_t d = kNoRoad;
  for (int i = c; i < n && d == kNoRoad; ++i)
    if (IsNode(pts[i])) d = NodeRoad(pts[i]);
  for (int k = 0; k < EntryCount(event); ++k) {
    const stTmcLocEntry& loc = event->pEntries[k];
    // The road id is put together from the codes themselves: the low 17 bits of code A, with code
    // B above them. Codes 5 and 2 give 5 + 2 * 131072 = 262149.
    const uint32_t r = (loc.nCodeA & 0x1FFFFu) | (loc.nCodeB << 17);
    if (!RoadOnRoute(r) || Ahead(r, d) == 2) continue;
    const ST_GEO_PTXY at = loc.chDirect == '1' ? ST_GEO_PTXY{loc.x1, loc.y1} : ST_GEO_PTXY{loc.x2, loc.y2};
    // Road and both coordinates must agree exactly; a node merely near the start does not count.
    for (int i = c; i < n; ++i)
      if (IsNode(pts[i]) && NodeRoad(pts[i]) == r && pts[i]->GetPathpointPosition().x == at.x &&
          pts[i]->GetPathpointPosition().y == at.y)
        return 1;
  }
  return 0;
}

}  // namespace sde

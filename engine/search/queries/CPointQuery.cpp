/*
 * CPointQuery.cpp — see search/queries/CPointQuery.h.
 */
#include "search/queries/CPointQuery.h"

#include <climits>
#include <cwchar>
#include <mutex>

#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "sde/CursorSelInfo.h"
#include "search/CDistHeap.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/queries/PoiRecord16.h"
#include "search/results/CPoiObject.h"
#include "search/task/CQueryTask.h"

namespace sde {

namespace {

/* The smallest record: flags, area, directory position, road index, class,
 * name and initials offsets and a relative position. */
const uint32_t kMinRecordBytes = 24;
/* One layer's POI list inside a section read into memory. */
struct ST_PoiList {
  // Points into the section buffer that WalkLists frees after each breadth, so a list and the
  // records decoded from it must not be kept past the callback.
  const unsigned char* records;
  uint32_t count;
  uint32_t bytes;
  const ST_BreadthDirEntry* dir;
  uint32_t dirCount;
};

// Built byte by byte, so the result depends neither on the host's byte order nor on alignment; the
// list table has 6-byte entries, which leaves many fields unaligned. Bytes 34 12 give 0x1234.
uint32_t Le16(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

/* Squared distance in map units, without the 32-bit wrap of the
 * differences. */
int64_t Dis2(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
  return dx * dx + dy * dy;
}

// Saturates instead of wrapping, so a square that reaches past the coordinate range stops at its
// edge and does not reappear on the opposite side.
int32_t Clamp(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int32_t>(v); }

/* Decodes every record of a list in order; false when one is damaged or
 * `each` says so. */
template <class Each>
bool ForEachRecord(const ST_PoiList& list, Each each) {
  // Carries the read position from one record to the next. Records differ in length, so record i
  // can be found only by decoding those before it, and one bad record makes the rest unreachable.
  uint32_t cursor = 0;
  ST_PoiRecord16 record;
  for (uint32_t i = 0; i < list.count; ++i) {
    if (!DecodePoiRecord16(list.records, list.bytes, cursor, list.dir, list.dirCount, record)) return false;
    // The same false also serves as a deliberate stop; a caller that uses it so must remember by
    // itself that nothing was damaged.
    if (!each(record)) return false;
  }
  return true;
}

CMapDataMng* MapData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

CGIS_LoadForBreadthIndex* BreadthIndex() {
  CMapDataMng* data = MapData();
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX))
                   : nullptr;
}

// Empties the vector as well, so none of the freed pointers can be reached through it again.
void DeleteAll(vector<CPoiObject*>& objects) {
  for (CPoiObject* o : objects) delete o;
  objects.clear();
}

}  // namespace

CQueryDataMng* CPointQuery::DataMng() const { return m_pOwner ? m_pOwner->GetDataMng() : nullptr; }

int32_t CPointQuery::CurrentBlock() const {
  CQueryDataMng* mng = DataMng();
  // -1 means either that no block is loaded or that the mode has no blocks. WalkLists passes the
  // value on to GetTable, so it also selects the file that is read.
  return mng && CQueryTask::IsBaseMapMode() ? mng->GetLoadedBlock() : -1;
}

bool CPointQuery::MakeCurrent(int32_t block) {
  CQueryDataMng* mng = DataMng();
  if (!mng) return false;
  // The old block is given up before the new one is read, so a failed load leaves no current
  // block. The owner is then told -1 rather than the old id.
  mng->ReleaseBlock();
  const bool loaded = mng->LoadBlock(block);
  m_pOwner->SetBlockId(loaded ? block : -1);
  return loaded;
}

bool CPointQuery::BreadthsMeeting(ST_GEO_PTXY point, uint32_t radius, vector<int>& ids) {
  ids.clear();
  CGIS_LoadForBreadthIndex* index = BreadthIndex();
  const int total = index ? index->GetBreadthCount() : -1;
  // The id buffer is sized for the whole index, the most that can be returned, and cut to the real
  // count after the call. A missing index shows up as -1 and fails here too.
  if (total < 1 || !ids.resize(static_cast<size_t>(total), 0)) return false;
  // The order is left, top, right, bottom, with top the larger y. Point (100, 200) and radius 30
  // give {70, 230, 130, 170}; radius 0 gives the point itself. The sums are made in 64 bits and
  // only then clamped.
  const ST_GEO_RECT square = {Clamp(int64_t{point.x} - radius), Clamp(int64_t{point.y} + radius),
                              Clamp(int64_t{point.x} + radius), Clamp(int64_t{point.y} - radius)};
  int count = 0;
  EnSysErrorCode error = EN_ERR_NONE;
  if (!index->GetBreadthId(square, ids.data(), total, count, error)) return false;
  ids.resize(static_cast<size_t>(count), 0);
  return true;
}

bool CPointQuery::GetAboutAnearNotOverBreadth(ST_GEO_PTXY point, uint32_t radius, set<unsigned long>& out) {
  CQueryDataMng* mng = DataMng();
  vector<int> ids;
  if (!mng || !BreadthsMeeting(point, radius, ids)) return false;
  for (int id : ids) {
    unsigned short pos = 0;
    // Going through uint32_t keeps a negative id from being sign-extended where long has 64 bits.
    // Every place that builds a key from an index id must do the same, or lookups and the searched
    // set would disagree.
    const unsigned long key = static_cast<unsigned long>(static_cast<uint32_t>(id));
    // Breadths the search data do not hold are passed over without an error; only an insert that
    // returns end() fails the call.
    if (mng->m_mapBreadthIndex.Lookup(key, pos) && out.insert(key) == out.end()) return false;
  }
  return true;
}

template <class Match, class Each>
bool CPointQuery::WalkLists(const set<unsigned long>& breadths, Match match, Each each) {
  CQueryDataMng* mng = DataMng();
  const ST_PoiHeader* header = mng ? mng->GetPoiHeader() : nullptr;
  const ST_BreadthDirEntry* dir = mng ? mng->GetBreadthDir() : nullptr;
  CRecordDataMng* svc = mng ? mng->GetRecordService() : nullptr;
  if (!header || !dir || !svc) return false;
  // Table 22 and the POI records are the one file of the current block.
  CRecordTable table = svc->GetTable(22, CurrentBlock());
  if (!table.Open()) return false;
  // Serves as the end of the last section, which has no later directory entry to bound it.
  const int fileLength = table.GetLength();
  if (fileLength < 0) return false;
  for (unsigned long id : breadths) {
    unsigned short pos = 0;
    // A breadth unknown to the current block is skipped, not treated as damage. The position is
    // checked against the header's count because it indexes the directory next.
    if (!mng->m_mapBreadthIndex.Lookup(id, pos) || pos >= header->nBreadthCount) continue;
    const uint32_t start = dir[pos].nPoiOffset;
    // Offset zero marks a breadth without a POI section.
    if (start == 0) continue;
    uint32_t end = static_cast<uint32_t>(fileLength);
    // Looks for the next breadth that has a section. With offsets 100, 0, 0, 400 and a file of 900
    // bytes, position 0 covers 100 to 400 and position 3 covers 400 to 900.
    for (uint32_t k = pos + 1u; k < header->nBreadthCount; ++k)
      if (dir[k].nPoiOffset != 0) {
        end = dir[k].nPoiOffset;
        break;
      }
    // The section must hold at least its 2-byte entry count. A start close to the 32-bit limit
    // could wrap in start + 2, and the INT_MAX test still rejects it; that test also makes the
    // casts to int in the read below exact.
    if (end > static_cast<uint32_t>(fileLength) || end < start + 2u || start > static_cast<uint32_t>(INT_MAX))
      return false;
    const uint32_t length = end - start;
    CRecordSet set;
    table.OpenSetAt(set, 1013, static_cast<int>(length), static_cast<int>(start), FALSE);
    unsigned char* bytes = set.IsEmpty() ? nullptr : static_cast<unsigned char*>(set.GetData());
    if (!bytes) return false;
    // The buffer read from the set is freed here on every way out of this iteration, including the
    // early returns and a callback that stops the walk.
    struct Owned {
      unsigned char* p;
      ~Owned() { EngineHeapFree(p); }
    } owned{bytes};
    const uint32_t entries = Le16(bytes);
    // The whole entry table must fit before any entry is looked at: 3 entries need 2 + 18 = 20
    // bytes.
    if (2ull + 6ull * entries > length) return false;
    for (uint32_t e = 0; e < entries; ++e) {
      const unsigned char* entry = bytes + 2 + 6 * e;
      if (!match(static_cast<uint16_t>(Le16(entry)))) continue;
      // The list offset is absolute in the file; the list must lie in its
      // section, and its records within the list's stated length.
      const uint32_t offset = Le32(entry + 2);
      // Written as subtractions after the lower bound is known, so no sum can wrap. The 8 bytes
      // are the record count and byte size in front of the records.
      if (offset < start || offset - start > length || length - (offset - start) < 8) return false;
      const uint32_t at = offset - start;
      const uint32_t count = Le32(bytes + at), size = Le32(bytes + at + 4);
      // With a section at 1000 of length 500, a list at 1400 has at = 400, so size may be 92 at
      // most and count 92 / 24 = 3 at most. Dividing the size avoids a product that could
      // overflow. Since count is never zero past this point, callbacks can rely on at least one
      // record.
      if (count == 0 || size == 0 || size > length - at - 8 || count > size / kMinRecordBytes) return false;
      // A callback's false ends the walk over all breadths and comes back as WalkLists' own false,
      // indistinguishable from damaged data.
      if (!each(ST_PoiList{bytes + at + 8, count, size, dir, header->nBreadthCount})) return false;
    }
  }
  return true;
}

// ---- nearby POIs ---------------------------------------------------------------

void CPointQuery::ReleaseForQueryNearPoi() {
  for (uint32_t i = 0; i < m_nNearCount; ++i) delete m_ppNear[i];
  EngineHeapFree(m_ppNear);
  // Pointer and count are reset together, so a repeated call or the destructor finds nothing left
  // to free.
  m_ppNear = nullptr;
  m_nNearCount = 0;
}

int32_t CPointQuery::QueryNearPoi(ST_GEO_PTXY point, const uint8_t* layers, int32_t layerCount,
                                  uint32_t radius, IQueryResultObject**& out, uint32_t& count) {
  // Runs ahead of the argument checks, so the previous answer is gone even when this call is then
  // refused.
  ReleaseForQueryNearPoi();
  count = 0;
  CQueryDataMng* mng = DataMng();
  if (!layers || layerCount <= 0 || !mng) return 0;
  // Held to the end because the current block, its directory and its tables have to stay the same
  // while lists are read and objects loaded.
  std::lock_guard<std::recursive_mutex> hold(mng->DataLock());
  // In base-map mode the search data hold one block at a time: the
  // breadths are taken from the map's index and each is read from the set
  // that owns it, so the answer never depends on the block loaded before.
  const bool baseMap = CQueryTask::IsBaseMapMode();
  set<unsigned long> breadths;
  if (baseMap) {
    vector<int> ids;
    // The search data's own breadth index is not consulted here, since it covers just the block
    // loaded at the moment and would drop breadths of other blocks.
    if (!BreadthsMeeting(point, radius, ids)) return 0;
    for (int id : ids)
      if (breadths.insert(static_cast<unsigned long>(static_cast<uint32_t>(id))) == breadths.end()) return 0;
  } else if (!GetAboutAnearNotOverBreadth(point, radius, breadths)) {
    return 0;
  }
  CPoiObject::ms_pQueryDataMng.store(mng);
  // One flag per possible byte value, so any layer id given is a valid index and duplicates change
  // nothing. The low byte of the stored 16-bit id is looked up in it.
  bool wanted[256] = {};
  for (int32_t i = 0; i < layerCount; ++i) wanted[layers[i]] = true;
  // Computed in 64 bits, where the square of any 32-bit radius fits. A radius of 100000 already
  // gives 10,000,000,000, too much for 32 bits.
  const uint64_t limit = uint64_t{radius} * radius;
  vector<CPoiObject*> near;
  near.set_step(-2);  // doubles: a large answer is not copied over and over
  // Tells two empty outcomes apart: no list of the wanted layers at all returns 0, while lists
  // that were read but had nothing within the radius return 1 with a count of 0.
  bool read = false;
  auto collect = [&](const set<unsigned long>& group) {
    // Taken once per group, after ByBlocks has made the group's block current, so each object
    // carries the block it was read from.
    const int32_t block = CurrentBlock();
    return WalkLists(
        group, [&](uint16_t layer) { return wanted[layer & 0xFF]; },
        [&](const ST_PoiList& list) {
          read = true;
          return ForEachRecord(list, [&](const ST_PoiRecord16& record) {
            // True here means "go on": a record out of range is passed over without ending the
            // walk.
            if (static_cast<uint64_t>(Dis2(record.pt, point)) > limit) return true;
            // An object that cannot be made is left out of the answer.
            CPoiObject* poi = new CPoiObject();
            if (!poi) return true;
            poi->SetBlockId(block);
            // The object enters the vector only after it has loaded, so it is either owned by
            // `near` or deleted at once.
            if (!poi->LoadPoiData(record, mng) || !near.push_back(poi)) delete poi;
            return true;
          });
        });
  };
  const bool ok = baseMap ? ByBlocks(breadths, collect) : collect(breadths);
  // One failed list discards everything collected so far; a partial answer is never returned.
  if (!ok || !read) {
    DeleteAll(near);
    return 0;
  }
  if (near.empty()) return 1;
  CDistHeap heap;
  IQueryResultObject** answer =
      static_cast<IQueryResultObject**>(EngineHeapAlloc(sizeof(IQueryResultObject*) * near.size()));
  // Both allocations are settled before any pointer is handed over, so on failure `near` still
  // owns every object and can free them all.
  if (!answer || !heap.Reserve(static_cast<unsigned>(near.size()))) {
    EngineHeapFree(answer);
    DeleteAll(near);
    return 0;
  }
  for (CPoiObject* poi : near) heap.Insert(Dis2(poi->GetIntPt(), point), poi);
  // Ownership passes to the member array with this loop; `near` is left with plain copies of the
  // pointers and must not delete them.
  for (size_t i = 0; i < near.size(); ++i) answer[i] = static_cast<CPoiObject*>(heap.PopMin());
  m_ppNear = answer;
  m_nNearCount = static_cast<uint32_t>(near.size());
  out = answer;
  count = m_nNearCount;
  return 1;
}

// ---- nearest of a layer ---------------------------------------------------------

bool CPointQuery::MinDisQue(ST_GEO_PTXY point, vector<CPoiObject*>& objects) {
  CDistHeap heap;
  if (objects.empty()) return true;
  // On failure the vector is unchanged and the caller still owns its objects.
  if (!heap.Reserve(static_cast<unsigned>(objects.size()))) return false;
  for (CPoiObject* poi : objects) heap.Push(Dis2(poi->GetIntPt(), point), poi);
  heap.MakeHeap();
  // Overwriting the vector in place loses nothing, because the heap already holds every pointer by
  // now.
  for (size_t i = 0; i < objects.size(); ++i) objects[i] = static_cast<CPoiObject*>(heap.PopMin());
  return true;
}

bool CPointQuery::AddPoiObjectByBreadthsAndQueryLayers(ST_GEO_PTXY point, uint16_t layer,
                                                       const set<unsigned long>& breadths,
                                                       vector<CPoiObject*>& out) {
  CQueryDataMng* mng = DataMng();
  const int32_t block = CurrentBlock();
  return WalkLists(
      breadths, [&](uint16_t id) { return id == layer; },
      [&](const ST_PoiList& list) {
        // One decoded record at a time; only the nearest becomes an object
        // (its texts stay in the list's buffer until then).
        ST_PoiRecord16 nearest;
        // -1 stands for "none yet", a value no squared distance can have, so the first record is
        // always taken. The strict comparison below keeps the earlier of two equally near records.
        int64_t bestDis = -1;
        const bool ok = ForEachRecord(list, [&](const ST_PoiRecord16& record) {
          const int64_t d = Dis2(record.pt, point);
          if (bestDis < 0 || d < bestDis) {
            nearest = record;
            bestDis = d;
          }
          return true;
        });
        if (!ok) return false;
        CPoiObject* best = new CPoiObject();
        if (!best) return false;
        best->SetBlockId(block);
        // `nearest` is set here, as WalkLists hands over no list without records. Objects appended
        // from earlier lists stay in `out` on failure, for the caller to free.
        if (!best->LoadPoiData(nearest, mng) || !out.push_back(best)) {
          delete best;
          return false;
        }
        best->GetName();  // read now, while this block is current
        return true;
      });
}

bool CPointQuery::AddPoiObjectByBreadthsAndQueryLayers(uint16_t layer, const set<unsigned long>& breadths,
                                                       vector<CPoiObject*>& out) {
  CQueryDataMng* mng = DataMng();
  const int32_t block = CurrentBlock();
  return WalkLists(
      breadths, [&](uint16_t id) { return id == layer; },
      [&](const ST_PoiList& list) {
        return ForEachRecord(list, [&](const ST_PoiRecord16& record) {
          CPoiObject* poi = new CPoiObject();
          if (!poi) return false;
          poi->SetBlockId(block);
          // On failure only the current object is deleted; those already appended remain in `out`
          // and belong to the caller.
          if (poi->LoadPoiData(record, mng) && out.push_back(poi)) return true;
          delete poi;
          return false;
        });
      });
}

template <class Collect>
bool CPointQuery::ByBlocks(const set<unsigned long>& breadths, Collect collect) {
  CMapDataMng* data = MapData();
  if (!data) return false;
  vector<int> blocks;
  for (unsigned long id : breadths) {
    const ST_BLOCK_MAPINFO* info = data->GetBlockByBreadthId(static_cast<int>(id));
    // Collects each owning block once. If breadths 5, 6 and 7 belong to blocks 1, 2 and 1, the
    // blocks are 1 and 2 and the groups {5, 7} and {6}. A breadth without an owner falls out of
    // the query.
    if (info && blocks.index_of(info->id) == blocks.size() && !blocks.push_back(info->id)) return false;
  }
  for (int block : blocks) {
    set<unsigned long> group;
    for (unsigned long id : breadths) {
      const ST_BLOCK_MAPINFO* info = data->GetBlockByBreadthId(static_cast<int>(id));
      if (info && info->id == block && group.insert(id) == group.end()) return false;
    }
    // The loaded block is reused when it is the right one. The last block of the loop stays
    // current after the call, so code that follows cannot assume the earlier one.
    if (block != CurrentBlock() && !MakeCurrent(block)) continue;
    if (!collect(group)) return false;
  }
  return true;
}

bool CPointQuery::AddBlockPoiObjectByBreadthsAndQueryLayers(ST_GEO_PTXY point, uint16_t layer,
                                                            const set<unsigned long>& breadths,
                                                            vector<CPoiObject*>& out) {
  // The inner call asks for the current block itself, so it needs no block argument; ByBlocks has
  // set it before each group.
  return ByBlocks(breadths, [&](const set<unsigned long>& group) {
    return AddPoiObjectByBreadthsAndQueryLayers(point, layer, group, out);
  });
}

bool CPointQuery::AddBlockPoiObjectByBreadthsAndQueryLayers(uint16_t layer,
                                                            const set<unsigned long>& breadths,
                                                            vector<CPoiObject*>& out) {
  return ByBlocks(breadths, [&](const set<unsigned long>& group) {
    return AddPoiObjectByBreadthsAndQueryLayers(layer, group, out);
  });
}

bool CPointQuery::QueryNearInfo(ST_GEO_PTXY point, uint32_t radius, uint16_t layer,
                                set<unsigned long>& searched, IQueryResultObject*& out) {
  CQueryDataMng* mng = DataMng();
  if (!mng) return false;
  std::lock_guard<std::recursive_mutex> hold(mng->DataLock());
  vector<int> ids;
  if (!BreadthsMeeting(point, radius, ids)) return false;
  set<unsigned long> fresh;
  for (int id : ids) {
    const unsigned long key = static_cast<unsigned long>(static_cast<uint32_t>(id));
    // Lets a caller widen the radius step by step: if the first call met {4} and the next meets
    // {4, 5}, only 5 is read.
    if (searched.find(key) != searched.end()) continue;
    // Ids are marked before anything is read, so they remain marked when the read then fails.
    if (fresh.insert(key) == fresh.end() || searched.insert(key) == searched.end()) return false;
  }
  vector<CPoiObject*> found;
  const bool ok = CQueryTask::IsBaseMapMode()
                      ? AddBlockPoiObjectByBreadthsAndQueryLayers(point, layer, fresh, found)
                      : AddPoiObjectByBreadthsAndQueryLayers(point, layer, fresh, found);
  // `found` holds one candidate per list, not yet the overall nearest; MinDisQue brings that one
  // to index 0.
  if (!ok || !MinDisQue(point, found)) {
    DeleteAll(found);
    return false;
  }
  // Success with `out` left alone means that nothing was found, so the caller has to set it
  // beforehand.
  if (found.empty()) return true;
  out = found[0];
  for (size_t i = 1; i < found.size(); ++i) delete found[i];
  return true;
}

// ---- a POI by position and name -------------------------------------------------

IQueryResultObject* CPointQuery::QueryPoiByXyAndName(ST_GEO_PTXY point, const wchar_t* name) {
  CQueryDataMng* mng = DataMng();
  CGIS_LoadForBreadthIndex* index = BreadthIndex();
  if (!mng || !index) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(mng->DataLock());
  EnSysErrorCode error = EN_ERR_NONE;
  const int first = index->GetBreadthId(point, error);
  if (first < 0) return nullptr;
  // A point on the edge between breadths belongs to the index's first one,
  // while the POI may be filed with its neighbour: those are tried after.
  vector<int> breadths;
  if (!breadths.push_back(first)) return nullptr;
  vector<int> touching;
  // A failure here is tolerated: the neighbours are only extra places to look, and the first
  // breadth is searched regardless.
  if (BreadthsMeeting(point, 0, touching))
    for (int id : touching)
      if (id != first && !breadths.push_back(id)) return nullptr;
  const wchar_t* wanted = name ? name : L"";
  // A name as long as a map cursor's record holds (39 UTF-16 units, one
  // less where a pair did not fit) may be the start of a longer one: a POI
  // at the point whose name starts with it is taken when none has it whole.
  const size_t wantedLength = std::wcslen(wanted);
  const bool maybeCut = sde::CursorSelNameMayBeCut(wanted);
  CPoiObject* started = nullptr;
  // Gives the object away and clears the pointer, so the same object cannot be both deleted and
  // returned later.
  auto takeStarted = [&started]() {
    CPoiObject* taken = started;
    started = nullptr;
    return taken;
  };
  for (int breadth : breadths) {
    if (CQueryTask::IsBaseMapMode()) {
      CMapDataMng* data = MapData();
      const ST_BLOCK_MAPINFO* info = data ? data->GetBlockByBreadthId(breadth) : nullptr;
      if (!info || (info->id != CurrentBlock() && !MakeCurrent(info->id))) return nullptr;
    }
    set<unsigned long> one;
    if (one.insert(static_cast<unsigned long>(breadth)) == one.end()) return nullptr;
    const int32_t block = CurrentBlock();
    CPoiObject* found = nullptr;
    const bool walked = WalkLists(
        one, [](uint16_t) { return true; },
        [&](const ST_PoiList& list) {
          return ForEachRecord(list, [&](const ST_PoiRecord16& record) {
            // Both coordinates must be equal. Testing them first spares building an object for the
            // many records elsewhere in the breadth.
            if (record.pt.x != point.x || record.pt.y != point.y) return true;
            CPoiObject* poi = new CPoiObject();
            if (!poi) return false;
            poi->SetBlockId(block);
            if (!poi->LoadPoiData(record, mng)) {
              delete poi;
              return false;
            }
            const wchar_t* own = poi->GetName();
            if (std::wcscmp(own ? own : L"", wanted) == 0) {
              found = poi;
              // `found` is set before the false, which is how this stop is told from a failed
              // read.
              return false;  // stops the walk
            }
            // Only the first such POI is kept, and the walk goes on, because a whole match later
            // in this breadth or in another one takes precedence.
            if (maybeCut && !started && own && std::wcsncmp(own, wanted, wantedLength) == 0) {
              started = poi;
              return true;
            }
            delete poi;
            return true;
          });
        });
    // Has to be tested before `walked`, which is false after a match as well.
    if (found) {
      delete takeStarted();
      return found;
    }
    if (!walked) {
      delete takeStarted();
      return nullptr;
    }
  }
  return takeStarted();
}

}  // namespace sde

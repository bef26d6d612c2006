/*
 * CPointQuery.h — the synchronous point-centred questions of the search
 * manager: the POIs of some layers around a point, nearest first; the
 * nearest crossing or house number to a point; the POI of a name at an
 * exact position (the search proxy's way back from a picked point).  The
 * search manager owns one and forwards its calls.
 *
 * What is read: the breadth index of the map data (which sheets meet the
 * square around the point), the POI header and breadth directory the data
 * manager holds, and from table 22 (data.p4) of the current block (−1
 * outside base-map mode) the POI section of each breadth.  In base-map
 * mode a breadth is read from the set that owns it (the map data's owner
 * of the sheet), that set's block made current first; a sheet two sets
 * share is read once, from its owner:
 *
 *   section  u16 K, K × {u16 layer, u32 list offset (absolute in the file)}
 *   list     u32 P, u32 S, S bytes of P records (DecodePoiRecord16)
 *
 * A section runs from its directory offset to the next later non-zero one
 * (or the end of the file).  Every count, offset and length is checked
 * against its section before it is used: a damaged section, an empty list
 * or a record that runs past its list fails the query like a failed read.
 *
 * Units: positions and radii in map units (1e-5 degree); distances are
 * squared planar distances in those units.  Layer ids given as bytes match
 * the low byte of the 16-bit ids (0xFF the crossings 65535, 0xFE the house
 * numbers 65534).
 *
 * Ownership: the QueryNearPoi answer (array and objects) is this object's
 * until the next QueryNearPoi or ReleaseForQueryNearPoi; the objects of the
 * other queries go to the caller.
 *
 * Threads: every query holds the data manager's data lock for its run (a
 * search task reads the same data under it).  In base-map mode a query may
 * load another block, which changes the manager's current block.
 */
#ifndef ENGINE_SEARCH_QUERIES_CPOINTQUERY_H
#define ENGINE_SEARCH_QUERIES_CPOINTQUERY_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"
#include "search/set.h"

namespace sde {

class CQueryMng;
class CQueryDataMng;
class CPoiObject;
class IQueryResultObject;
struct ST_PoiRecord16;

class CPointQuery : public CMHeapObject {
 public:
  static const uint16_t kCrossLayer = 0xFFFF;
  static const uint16_t kHouseLayer = 0xFFFE;

  /* `owner` gives the data manager and keeps the current block id. */
  explicit CPointQuery(CQueryMng* owner) : m_pOwner(owner) {}
  ~CPointQuery() { ReleaseForQueryNearPoi(); }
  CPointQuery(const CPointQuery&) = delete;
  CPointQuery& operator=(const CPointQuery&) = delete;

  /* The POIs of the layers whose squared distance to `point` is at most
   * radius², nearest first.  1 when POIs of the layers were read (count 0
   * and `out` untouched when none lies within the radius); 0 on failure or
   * when the breadths around hold no POI of the layers.  Frees the
   * previous answer first.  In base-map mode each breadth is read from the
   * set that owns it (its block made current first). */
  int32_t QueryNearPoi(ST_GEO_PTXY point, const uint8_t* layers, int32_t layerCount, uint32_t radius,
                       IQueryResultObject**& out, uint32_t& count);
  void ReleaseForQueryNearPoi();
  /* The nearest record of a 16-bit layer within the breadths that meet the
   * square of half-side `radius` and are not in `searched` (they are added
   * to it), with its name; `out` is set only when one is found.  False on
   * a failed or damaged read. */
  bool QueryNearInfo(ST_GEO_PTXY point, uint32_t radius, uint16_t layer, set<unsigned long>& searched,
                     IQueryResultObject*& out);
  /* The POI whose position is `point` and whose name is `name` exactly, a
   * new object for the caller; null when there is none or a read fails.
   * A name of 38 or 39 UTF-16 units, as a map cursor's record cuts a longer
   * one, also finds the POI at the point whose name starts with it when
   * none there has it whole.
   * The breadth the index gives for the point is searched first, then the
   * others the point touches (a POI on a shared edge is filed with either);
   * in base-map mode each breadth's block is made current first. */
  IQueryResultObject* QueryPoiByXyAndName(ST_GEO_PTXY point, const wchar_t* name);

  /* Adds to `out` the breadths meeting the square of half-side `radius`
   * that the search data hold; false without a breadth index. */
  bool GetAboutAnearNotOverBreadth(ST_GEO_PTXY point, uint32_t radius, set<unsigned long>& out);
  /* Orders the objects by squared distance to `point`, nearest first. */
  bool MinDisQue(ST_GEO_PTXY point, vector<CPoiObject*>& objects);
  /* Point form: for every list of `layer` in the breadths' sections of the
   * current block, its record nearest to `point`, named, appended. */
  bool AddPoiObjectByBreadthsAndQueryLayers(ST_GEO_PTXY point, uint16_t layer, const set<unsigned long>& breadths,
                                            vector<CPoiObject*>& out);
  /* Form without a point: every record of the layer's lists, appended. */
  bool AddPoiObjectByBreadthsAndQueryLayers(uint16_t layer, const set<unsigned long>& breadths,
                                            vector<CPoiObject*>& out);
  /* Base-map mode: the breadths grouped by their data block, each group
   * read (as the forms above) after its block is made current; a group
   * whose block cannot be loaded is skipped. */
  bool AddBlockPoiObjectByBreadthsAndQueryLayers(ST_GEO_PTXY point, uint16_t layer,
                                                 const set<unsigned long>& breadths, vector<CPoiObject*>& out);
  bool AddBlockPoiObjectByBreadthsAndQueryLayers(uint16_t layer, const set<unsigned long>& breadths,
                                                 vector<CPoiObject*>& out);

  IQueryResultObject** GetNearResults() const { return m_ppNear; }
  uint32_t GetNearCount() const { return m_nNearCount; }

 private:
  CQueryDataMng* DataMng() const;
  int32_t CurrentBlock() const;
  /* Makes `block` the current block of the data manager. */
  bool MakeCurrent(int32_t block);
  /* The breadth ids of the map data meeting the square; false without an
   * index or breadths. */
  bool BreadthsMeeting(ST_GEO_PTXY point, uint32_t radius, vector<int>& ids);
  /* Hands each list whose layer `match` takes, in the sections of the
   * breadths of the current block, to `each` (false: the query fails). */
  template <class Match, class Each>
  bool WalkLists(const set<unsigned long>& breadths, Match match, Each each);
  /* Runs `collect` over the breadths of each data block in turn, the
   * block made current first. */
  template <class Collect>
  bool ByBlocks(const set<unsigned long>& breadths, Collect collect);

  CQueryMng* m_pOwner;
  IQueryResultObject** m_ppNear = nullptr;
  uint32_t m_nNearCount = 0;
};

}  // namespace sde

#endif  // ENGINE_SEARCH_QUERIES_CPOINTQUERY_H

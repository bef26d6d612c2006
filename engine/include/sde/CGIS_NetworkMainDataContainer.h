/*
 * CGIS_NetworkMainDataContainer.h — the route search's view of the road
 * network: the network sections of "data.a12" loaded on demand per block
 * and level (a whole group of blocks with one read), single roads and nodes
 * decoded into fixed views (ST_NET_RUT, ST_NET_VTX), the connection lists,
 * the one-way and time-restriction tests and the per-block tables of
 * search nodes.  Owned by the routing tool (its GetCalcData); all storage
 * comes from the route memory pools (sections and per-block arrays pool 1,
 * table buckets and entries pool 2, search nodes pool 3).
 *
 * Road variable part: u32 H (counts c0 bits 0–5, c1 6–11, c2 12–17, c3
 * 18–23, forward restrictions 24–27, backward 28–31), connection entries
 * in the order c1, c0, c3, c2, then the restriction entries {u16 partner,
 * u8 unused, u8 n, n start periods, n end periods} of 8 bytes each.
 *
 * The views hold at most 12 restriction entries per direction, 12 periods
 * per entry, 16 roads in a node's road list and 32 in its second list; a
 * record with more is damaged (error 4) and is never cut or written past.
 *
 * Errors: 4 a short read or a damaged section or record; 5 storage
 * exhausted.  A number outside its level, or a node below the minimum
 * level, gives 0 without an error.
 *
 * Threads: used by the route calculation on its worker thread only.
 */
#ifndef SDE_CGIS_NETWORKMAINDATACONTAINER_H
#define SDE_CGIS_NETWORKMAINDATACONTAINER_H

#include <cstdint>

#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CGIS_NetworkPathInfo;
class CSearchNodeTable;

/* One stored period: packed time (the _tagVperiod layout) and qualifier. */
struct ST_NET_PERIOD {
  uint32_t nTime;
  uint32_t nQualifier;
};

struct ST_NET_LIMIT {
  static const int kMaxPeriods = 12;
  uint16_t nPartner;  // road number of the partner road, same block
  uint8_t nUnused;
  uint8_t nPeriods;
  ST_NET_PERIOD start[kMaxPeriods];
  ST_NET_PERIOD end[kMaxPeriods];
};

/* A decoded road: its record as stored and its restriction entries. */
struct ST_NET_RUT {
  static const int kMaxLimits = 12;
  uint16_t nBlock;
  uint16_t nIndex;  // within its level
  unsigned char record[20];
  uint8_t nForward;
  ST_NET_LIMIT forward[kMaxLimits];
  uint8_t nBackward;
  ST_NET_LIMIT backward[kMaxLimits];

  uint16_t GetNumber() const { return static_cast<uint16_t>(record[0] | (record[1] << 8)); }
  uint16_t GetStartNode() const { return static_cast<uint16_t>(record[2] | (record[3] << 8)); }
  uint16_t GetEndNode() const { return static_cast<uint16_t>(record[4] | (record[5] << 8)); }
  uint16_t GetW6() const { return static_cast<uint16_t>(record[6] | (record[7] << 8)); }
  uint32_t GetW8() const { return Word(8); }
  uint32_t GetW12() const { return Word(12); }
  uint32_t GetVarOffset() const { return Word(16); }
  unsigned GetClass() const { return GetW6() & 15u; }
  unsigned GetDirection() const { return (GetW6() >> 12) & 3u; }
  uint32_t GetLength() const { return GetW8() & 0x3FFFFu; }
  uint32_t GetId() const { return nBlock | (static_cast<uint32_t>(GetNumber()) << 17); }
  uint32_t GetStartId() const { return nBlock | (static_cast<uint32_t>(GetStartNode()) << 17); }
  uint32_t GetEndId() const { return nBlock | (static_cast<uint32_t>(GetEndNode()) << 17); }

 private:
  uint32_t Word(int at) const {
    return record[at] | (record[at + 1] << 8) | (record[at + 2] << 16) | (static_cast<uint32_t>(record[at + 3]) << 24);
  }
};

/* A decoded node; identifiers all bits set when absent. */
struct ST_NET_VTX {
  static const int kMaxRoads = 16;
  static const int kMaxSecond = 32;
  uint16_t nBlock;
  uint16_t nIndex;
  unsigned char record[16];
  uint32_t roads[kMaxRoads];
  uint32_t nPartner;
  uint32_t nSubstitute;
  uint8_t nSecond;
  uint32_t second[kMaxSecond];

  void Clear();
  uint16_t GetNumber() const { return static_cast<uint16_t>(record[0] | (record[1] << 8)); }
  uint16_t GetFlags() const { return static_cast<uint16_t>(record[2] | (record[3] << 8)); }
  int GetRoadCount() const { return (GetFlags() >> 2) & 31; }
  ST_GEO_PTXY GetPosition() const;
  uint32_t GetId() const { return nBlock | (static_cast<uint32_t>(GetNumber()) << 17); }
};

/* One search node per road and driving direction the search touches. */
struct ST_SEARCH_NODE {
  ST_SEARCH_NODE* pParent;
  uint16_t nBlock;  // 0xFFFF in a node never used
  uint16_t nRoad;
  uint32_t nCost;   // 0–27 cost, 28 exit bit, 29 search side, 30–31 state
  uint32_t nRoadWord;
  uint32_t nAttr;
  int nHeapPos;

  uint32_t GetCost() const { return nCost & 0x0FFFFFFFu; }
  void SetCost(uint32_t cost) { nCost = (nCost & 0xF0000000u) | (cost & 0x0FFFFFFFu); }
  unsigned GetExitBit() const { return (nCost >> 28) & 1u; }
  void SetExitBit(unsigned bit) { nCost = (nCost & ~(1u << 28)) | ((bit & 1u) << 28); }
  unsigned GetSide() const { return (nCost >> 29) & 1u; }
  void SetSide(unsigned side) { nCost = (nCost & ~(1u << 29)) | ((side & 1u) << 29); }
  unsigned GetState() const { return nCost >> 30; }
  void SetState(unsigned state) { nCost = (nCost & 0x3FFFFFFFu) | ((state & 3u) << 30); }
};

class CGIS_NetworkMainDataContainer : public CMHeapObject {
 public:
  static const int kLevels = 5;
  /* Most entries of one connection list (6-bit counts). */
  static const int kMaxConnections = 63;
  enum { SIDE_BACKWARD = 0, SIDE_FORWARD = 1 };

  /* Reads through `loader` (not owned; must be loaded for any lookup to
   * succeed). */
  explicit CGIS_NetworkMainDataContainer(CGIS_NetworkLoadForRPData* loader);
  ~CGIS_NetworkMainDataContainer();
  CGIS_NetworkMainDataContainer(const CGIS_NetworkMainDataContainer&) = delete;
  CGIS_NetworkMainDataContainer& operator=(const CGIS_NetworkMainDataContainer&) = delete;

  void SetMinLevel(int level) { m_nMinLevel = level; }
  int GetMinLevel() const { return m_nMinLevel; }
  /* Sections read, since construction, of a level below the minimum level
   * in force at the time (a road read only to join the other side): the
   * search's measure of how little it reads of the levels it has left. */
  long GetLoadsBelowMinLevel() const { return m_nLoadsBelow; }
  void SetGroupLoading(int flag) { m_bGroupLoading = flag; }

  /* Loads `level` of `block` (and of its group when group loading applies:
   * national layout, or level 4).  1 on success. */
  int LoadLevelRun(int block, int level, EnSysErrorCode& error);
  /* Whether the block's section of that level is in memory. */
  int IsLevelLoaded(int block, int level) const;

  int GetRoad(int block, int number, ST_NET_RUT& road, EnSysErrorCode& error);
  int GetNode(int block, int number, ST_NET_VTX& node, EnSysErrorCode& error);
  /* 0..4, or −1 for a bad block. */
  int GetLevelOfRoad(int block, int number) const;

  /* The connection list for leaving `road` at its start node (exitBit 1)
   * or end node (0) on search side `side`: entries copied to `entries`.
   * 0 when the road has no variable part or the list is empty; 0 with
   * error 4 when an entry's road-list index lies beyond the exit node's
   * list. */
  int GetConnections(const ST_NET_RUT& road, unsigned exitBit, int side, int& count,
                     uint16_t (&entries)[kMaxConnections], EnSysErrorCode& error);

  /* The search node for (block, road, side, exit bit), made zeroed (block
   * 0xFFFF) on first request; null with error 5 when storage runs out. */
  ST_SEARCH_NODE* GetSearchNode(int block, int road, int side, unsigned exitBit, EnSysErrorCode& error);
  /* The same node when it was made already, else null; makes nothing. */
  ST_SEARCH_NODE* FindSearchNode(int block, int road, int side, unsigned exitBit) const;
  /* The search node table of a block (null before its first node). */
  const CSearchNodeTable* GetSearchNodeTable(int block) const {
    return m_pTables && block >= 0 && block < m_nBlocks ? m_pTables[block] : nullptr;
  }

  /* Whether `road` may be travelled away from `node` (forward side) or
   * towards it (backward side). */
  static int IsEnterAllowed(const ST_NET_VTX& node, const ST_NET_RUT& road, int side);
  /* Direction on the partner road of a border node: 0 entered at its start
   * node, 1 at its end node.  0 when the partner's nodes cannot be read. */
  int GetBorderDirection(const ST_NET_VTX& node, const ST_NET_RUT& partner, int& direction, EnSysErrorCode& error);
  /* Whether the turn from `road` onto road `partner` is closed at the time
   * the vehicle is expected at `position`. */
  static int IsTimeRestricted(const ST_NET_RUT& road, uint32_t partner, ST_GEO_PTXY position, int side,
                              const CGIS_NetworkPathInfo* settings);
  /* −1, 0, 1: year, month, day compared only when both are non-zero, then
   * hour and minute. */
  static int ComparePeriod(uint32_t a, uint32_t b);

  void ReleaseLevel(int level);
  void ReleaseAll();

 private:
  /* The section of a loaded level, or null. */
  const unsigned char* Section(int block, int level, uint32_t& size) const;
  int DecodeNode(int block, int number, ST_NET_VTX& node, bool honourMinLevel, EnSysErrorCode& error);
  int EnsureBlockArrays();

  struct LoadedSection {
    unsigned char* data;
    uint32_t size;
  };

  int m_nMinLevel;
  int m_bGroupLoading;
  LoadedSection** m_pSections;   // per block: 5 sections or null
  CSearchNodeTable** m_pTables;  // per block
  CGIS_NetworkLoadForRPData* m_pLoader;
  int m_nBlocks;
  long m_nLoadsBelow = 0;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKMAINDATACONTAINER_H

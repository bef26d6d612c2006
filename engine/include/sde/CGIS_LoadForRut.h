/*
 * CGIS_LoadForRut.h — the road loader of the map container (loader kind 4):
 * whole blocks of the road network file "data.a12" as road geometry records
 * (CGIS_FeaRut: points, name offset, short name) and as network roads and
 * nodes (CNetRutForMatch, CNetVtxForMatch: end nodes, length, attributes,
 * position, the roads meeting at a node).  Map matching keeps them per
 * block; the search engine and the map view read the same records.
 *
 * A block is read through its block-table entry: the national file's
 * 40-byte entry (five level headers), or in the local layout the base
 * file's 28-byte entry (levels 3, 4) and the 32-byte entry of the first
 * data set that lists the block (levels 0..2).  Records are placed at
 * their road or node number; identifiers are block | number << 17.
 *
 * Units: map units (1e-5 degree), lengths in metres; short names are code
 * page 936 bytes, NUL-terminated.
 *
 * Errors: 2 the file (or a data set's file) is missing; 4 a short read, a
 * failed seek, or a count, offset or record that does not fit the file or
 * its section (nothing is cut, nothing read past a section); 5 storage
 * exhausted.  On failure nothing is handed out and nothing leaks.
 *
 * Threads: both loads hold the loader's mutex for their whole run; they
 * are called from map matching (GUI thread) and from the search thread.
 */
#ifndef SDE_CGIS_LOADFORRUT_H
#define SDE_CGIS_LOADFORRUT_H

#include <cstdint>

#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMutexBridge.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"
#include "sde/IMemoryMng.h"

namespace sde {

class CMapDataMng;
class CRutObject;

/* A road's geometry: identifier, points, name offset (−1 none) and short
 * name.  Filled by the loader; the storage belongs to whoever loaded it
 * (CGIS_LoadForRut::FreeFeaRuts gives it back). */
class CGIS_FeaRut {
 public:
  CGIS_FeaRut() : m_nId(0xFFFFFFFFu), m_nPtNum(0), m_pPts(nullptr), m_nNameOffset(-1), m_pShortName(nullptr) {}

  void Init(uint32_t id, uint16_t count, ST_GEO_PTXY* points, int32_t nameOffset, char* shortName) {
    m_nId = id;
    m_nPtNum = count;
    m_pPts = points;
    m_nNameOffset = nameOffset;
    m_pShortName = shortName;
  }
  /* The whole identifier (block | number << 17). */
  uint32_t GetRutID() const { return m_nId; }
  unsigned GetRutNumber() const { return m_nId >> 17; }
  unsigned GetBreadthID() const { return m_nId & 0x1FFFFu; }
  uint16_t GetPtNum() const { return m_nPtNum; }
  ST_GEO_PTXY* GetPtList() const { return m_pPts; }
  int32_t GetNameOffset() const { return m_nNameOffset; }
  const char* GetShortName() const { return m_pShortName; }

  /* A new road object (engine heap) with this record's points, name offset
   * and short name as its road text; null when a copy fails (nothing is
   * leaked).  The caller owns the result. */
  CRutObject* ToRutObject() const;

 private:
  friend class CGIS_LoadForRut;
  uint32_t m_nId;
  uint16_t m_nPtNum;
  ST_GEO_PTXY* m_pPts;
  int32_t m_nNameOffset;
  char* m_pShortName;
};

/* A network road as map matching sees it. */
class CNetRutForMatch : public CMHeapObject {
 public:
  CNetRutForMatch() : m_nId(0xFFFFFFFFu), m_nStart(0xFFFFFFFFu), m_nEnd(0xFFFFFFFFu), m_nLength(0), m_nAttr(0) {}

  void Init(uint32_t id, uint32_t start, uint32_t end, uint32_t length, uint32_t typeBits, unsigned direction,
            unsigned roadClass) {
    m_nId = id;
    m_nStart = start;
    m_nEnd = end;
    m_nLength = length;
    m_nAttr = (typeBits & 0xFFFFFu) | ((direction & 3u) << 20) | ((roadClass & 0x7Fu) << 22);
  }
  uint32_t GetID() const { return m_nId; }
  uint32_t GetStartVtxIDValue() const { return m_nStart; }
  uint32_t GetEndVtxIDValue() const { return m_nEnd; }
  /* Node numbers (identifier >> 17). */
  uint16_t GetRutStartVtxID() const { return static_cast<uint16_t>(m_nStart >> 17); }
  uint16_t GetRutEndVtxID() const { return static_cast<uint16_t>(m_nEnd >> 17); }
  /* Stored direction: 0/1 both ways, 2 start → end only, 3 end → start. */
  unsigned GetRutDirection() const { return (m_nAttr >> 20) & 3u; }
  /* Low 20 bits of the road-type mask. */
  uint32_t GetRutAttr() const { return m_nAttr & 0xFFFFFu; }
  /* The road class (0 the highest). */
  unsigned GetRutLevel() const { return (m_nAttr >> 22) & 0x7Fu; }
  unsigned GetRBreadthID() const { return m_nId & 0x1FFFFu; }
  uint32_t GetRutLength() const { return m_nLength; }
  /* A copy on the engine heap, or null. */
  CNetRutForMatch* Clone() const;

 private:
  uint32_t m_nId;
  uint32_t m_nStart;
  uint32_t m_nEnd;
  uint32_t m_nLength;
  uint32_t m_nAttr;
};

/* A network node as map matching sees it.  The destructor frees the road
 * array with the engine heap; copies and assignment copy it (a copy whose
 * array cannot be allocated lists no roads). */
class CNetVtxForMatch : public CMHeapObject {
 public:
  enum { FLAG_LIGHT = 0x01, FLAG_SECOND_LIST = 0x02, FLAG_SUBSTITUTE = 0x04 };

  CNetVtxForMatch()
      : m_nId(0xFFFFFFFFu), m_x(0), m_y(0), m_nPartner(0xFFFFFFFFu), m_nFlags(0), m_nRutNum(0), m_pRuts(nullptr),
        m_nSubstitute(0xFFFFFFFFu) {}
  ~CNetVtxForMatch() { EngineHeapFree(m_pRuts); }
  CNetVtxForMatch(const CNetVtxForMatch& other);
  CNetVtxForMatch& operator=(const CNetVtxForMatch& other);

  uint32_t GetID() const { return m_nId; }
  uint16_t GetVtxID() const { return static_cast<uint16_t>(m_nId >> 17); }
  unsigned GetVBreadthID() const { return m_nId & 0x1FFFFu; }
  ST_GEO_PTXY GetPosition() const { return ST_GEO_PTXY{m_x, m_y}; }
  uint8_t GetFlags() const { return m_nFlags; }
  uint8_t GetVRutNum() const { return m_nRutNum; }
  /* Road number of list entry `index`; all bits set beyond the list. */
  uint16_t GetRutID(int index) const {
    return index >= 0 && index < m_nRutNum && m_pRuts ? static_cast<uint16_t>(m_pRuts[index] >> 17) : 0xFFFFu;
  }
  uint32_t GetRutIDValue(int index) const {
    return index >= 0 && index < m_nRutNum && m_pRuts ? m_pRuts[index] : 0xFFFFFFFFu;
  }
  int IsEdgeVtx() const { return m_nPartner != 0xFFFFFFFFu ? 1 : 0; }
  uint32_t GetEdgeRutIDValue() const { return m_nPartner; }
  uint16_t GetEdgeRutID() const { return static_cast<uint16_t>(m_nPartner >> 17); }
  unsigned GetEdgeBreadthID() const { return m_nPartner & 0x1FFFFu; }
  uint32_t GetSubstituteID() const { return m_nSubstitute; }
  /* A copy with its own road array (engine heap); null when an allocation
   * fails, nothing leaked. */
  CNetVtxForMatch* Clone() const;

 private:
  friend class CGIS_LoadForRut;
  uint32_t m_nId;
  int32_t m_x;
  int32_t m_y;
  uint32_t m_nPartner;
  uint8_t m_nFlags;
  uint8_t m_nRutNum;
  uint32_t* m_pRuts;
  uint32_t m_nSubstitute;
};

class CGIS_LoadForRut : public IGIS_Tool {
 public:
  /* Most roads meeting at a node (a connection indexes the list with 4
   * bits). */
  static const int kMaxNodeRoads = 16;

  explicit CGIS_LoadForRut(CMapDataMng* owner);
  ~CGIS_LoadForRut() override;

  /* The geometry of every road of block index `block`: `count` records at
   * their road numbers in `roads`, storage from `memory` or, without one,
   * the engine heap.  A block without roads gives 1 with count 0. */
  int LoadFeaRut(int block, int& count, CGIS_FeaRut*& roads, IMemoryMng* memory, EnSysErrorCode& error);
  /* The network roads and nodes of block index `block`, at their numbers. */
  int LoadNetRut(int block, int& roadCount, CNetRutForMatch*& roads, int& nodeCount, CNetVtxForMatch*& nodes,
                 IMemoryMng* memory, EnSysErrorCode& error);

  /* Give back what the loads handed out (with the same memory argument);
   * null arrays are accepted. */
  static void FreeFeaRuts(CGIS_FeaRut* roads, int count, IMemoryMng* memory);
  static void FreeNetRuts(CNetRutForMatch* roads, CNetVtxForMatch* nodes, int nodeCount, IMemoryMng* memory);

 private:
  struct BlockLevels;
  int ReadBlockLevels(int block, BlockLevels& levels, EnSysErrorCode& error);
  /* Reads a section into the loader's buffer (grown as needed); null with
   * error 5 (no memory) or 4 (short read). */
  const unsigned char* ReadSection(CNetworkFile& file, uint32_t offset, uint32_t size, EnSysErrorCode& error);

  CMapDataMng* m_pOwner;
  CMutexBridge m_mutex;
  CNetworkFile m_main;          // kept open while the data set stays the same
  unsigned m_nGeneration;
  unsigned char* m_pBuffer;
  uint32_t m_nBuffer;
};

/* Registers (and removes) the road loader as loader kind 4 of the map
 * container. */
void RegisterRoadNetworkLoaders();
void UnregisterRoadNetworkLoaders();

}  // namespace sde

#endif  // SDE_CGIS_LOADFORRUT_H

/*
 * CGIS_Pathpoint.cpp — see sde/CGIS_Pathpoint.h.
 */
#include "sde/CGIS_Pathpoint.h"

#include <cstring>
#include <new>

#include "sde/CRouteMemoryPools.h"

namespace sde {

namespace {

// Gives path points, turn entries and voice blocks their starting values and creates them from the
// path's memory pool. Each typed allocation takes a raw block, brings it to a defined state and
// returns null if the pool has none. Voice blocks are attached to a point on first request, and
// signs are stored as pool copies, so the caller's sign need not outlive the call. Nothing here
// frees a block; the Init methods simply overwrite pointers.
const uint8_t kVoiceNodeDefaults[12] = {0, 1, 11, 16, 21, 24, 25, 0, 30, 31, 18, 20};

ST_VOICE_RUT* NewVoiceRut(CPathMemoryManage* pool) {
  if (!pool) return nullptr;
  ST_VOICE_RUT* rut = static_cast<ST_VOICE_RUT*>(pool->Alloc(sizeof(ST_VOICE_RUT)));
  if (rut) std::memset(rut, 0, sizeof(*rut));
  return rut;
}

/* A pool copy of the sign: code, length cut to 31, the text up to that
 * length or its terminator. */
_tagSignInfo* CopySign(const _tagSignInfo* sign, CPathMemoryManage* pool) {
  if (!sign || !pool) return nullptr;
  _tagSignInfo* copy = static_cast<_tagSignInfo*>(pool->Alloc(sizeof(_tagSignInfo)));
  if (!copy) return nullptr;
  // The loop below copies characters but no terminator; for a shorter text the terminator comes
  // from this zeroing.
  std::memset(copy, 0, sizeof(*copy));
  copy->nCode = sign->nCode;
  const int length = sign->byLength > _tagSignInfo::kMaxText ? _tagSignInfo::kMaxText : sign->byLength;
  int n = 0;
  while (n < length && sign->szText[n]) {
    copy->szText[n] = sign->szText[n];
    ++n;
  }
  // Stores the characters really copied, not the length claimed: a claimed 40 with a
  // five-character text is first cut to 31 and ends as 5.
  copy->byLength = static_cast<uint8_t>(n);
  return copy;
}

}  // namespace

void ST_VOICE_NODE::Init() {
  std::memcpy(byCode, kVoiceNodeDefaults, sizeof(kVoiceNodeDefaults));
  // The table covers indices 0 to 11 only, so this last entry is set on its own.
  byCode[12] = 0;
}

void ST_TURN_INFO::Init() {
  // Clearing the raw bytes also nulls the text pointers, which comparisons and the file writer
  // take as absent texts. It requires that the struct gains no member with a constructor or
  // virtual functions.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  nIndex = -1;
  nEndIndex = -1;
  byNodeClass = 16;
}

// The position is not set here; AllocPathpointMark does that. Voice pointers are dropped without
// being freed, so this suits a fresh mark.
void CGIS_PathpointMark::Init() {
  m_enType = EN_PATHPT_VIA;
  m_pWayPoint = nullptr;
  m_pVRut = nullptr;
  m_pVNode = nullptr;
  m_fLenToPre = 0.0f;
}

// Made once: later calls return the same block and ignore the pool. With a null pool this is a
// plain lookup, and after a failed allocation the next call tries again.
ST_VOICE_RUT* CGIS_PathpointMark::GetVRutInfo(CPathMemoryManage* pool) {
  if (!m_pVRut) m_pVRut = NewVoiceRut(pool);
  return m_pVRut;
}

ST_VOICE_NODE* CGIS_PathpointMark::GetVNodeInfo(CPathMemoryManage* pool) {
  if (!m_pVNode && pool) m_pVNode = pool->AllocVoiceNode();
  return m_pVNode;
}

// As for a mark, the position is left to the allocator and old pointers are dropped unfreed.
// Pointers and their counts are reset together so that no count outlives its list.
void CGIS_PathpointNode::Init() {
  m_enType = EN_PATHPT_NODE;
  m_idRut.SetInvalid();
  m_nTurnAngle = 0;
  m_pRutAnno = nullptr;
  m_pVRut = nullptr;
  m_pVNode = nullptr;
  m_byAnnoNum = 0;
  m_byRType = 6;
  m_nRMOrder = 0;
  m_nRutType = 1;
  m_enCross = EN_CROSS_NONE;
  m_nCrossImage = -1;
  m_nCrossArrow = -1;
  m_nCrossPos = 1;
  m_byToll = 0;
  m_pSign = nullptr;
  m_pFreeWaySign = nullptr;
  m_pLane = nullptr;
  m_pSignList = nullptr;
  m_bySignCount = 0;
  m_byUpLevel = 5;
  m_byVoiceValid = 1;
  m_byRutIdCount = 0;
  m_pRutIds = nullptr;
  m_fLenToPre = 0.0f;
}

ST_VOICE_RUT* CGIS_PathpointNode::GetVRutInfo(CPathMemoryManage* pool) {
  if (!m_pVRut) m_pVRut = NewVoiceRut(pool);
  return m_pVRut;
}

ST_VOICE_NODE* CGIS_PathpointNode::GetVNodeInfo(CPathMemoryManage* pool) {
  // Unlike the zeroed block of GetVRutInfo, this one arrives with the defaults of
  // ST_VOICE_NODE::Init.
  if (!m_pVNode && pool) m_pVNode = pool->AllocVoiceNode();
  return m_pVNode;
}

int CGIS_PathpointNode::SetSignInfo(const _tagSignInfo* sign, CPathMemoryManage* pool) {
  _tagSignInfo* copy = CopySign(sign, pool);
  // The member changes only after the copy succeeds, so a failure keeps the earlier sign.
  if (!copy) return 0;
  m_pSign = copy;
  return 1;
}

int CGIS_PathpointNode::SetSignFreeWayMode(const _tagSignInfo* sign, CPathMemoryManage* pool) {
  _tagSignInfo* copy = CopySign(sign, pool);
  if (!copy) return 0;
  m_pFreeWaySign = copy;
  return 1;
}

int CGIS_PathpointNode::SetSignToll(uint16_t code, CPathMemoryManage* pool) {
  _tagSignInfo toll = {};
  toll.nCode = code;
  toll.byLength = 3;
  // Exactly three characters are copied, matching byLength; the zeroed local supplies the
  // terminator. A local is enough because CopySign duplicates it into the pool.
  std::memcpy(toll.szText, L"\u6536\u8d39\u7ad9", 3 * sizeof(wchar_t));  // "toll station"
  return SetSignFreeWayMode(&toll, pool);
}

/* ---- Typed allocations of the path pool ---------------------------------- */

CGIS_Pathpoint* CPathMemoryManage::AllocPathpoint() {
  void* block = Alloc(sizeof(CGIS_Pathpoint));
  if (!block) return nullptr;
  // The block is raw memory, so the constructor must run in place before any member function is
  // called.
  CGIS_Pathpoint* point = new (block) CGIS_Pathpoint;
  point->SetPathpointPosition(ST_GEO_PTXY{0, 0});
  point->Init();
  return point;
}

CGIS_PathpointMark* CPathMemoryManage::AllocPathpointMark() {
  void* block = Alloc(sizeof(CGIS_PathpointMark));
  if (!block) return nullptr;
  CGIS_PathpointMark* mark = new (block) CGIS_PathpointMark;
  mark->SetPathpointPosition(ST_GEO_PTXY{0, 0});
  mark->Init();
  return mark;
}

CGIS_PathpointNode* CPathMemoryManage::AllocPathpointNode() {
  void* block = Alloc(sizeof(CGIS_PathpointNode));
  if (!block) return nullptr;
  CGIS_PathpointNode* node = new (block) CGIS_PathpointNode;
  // Init leaves the position alone, so it is set here.
  node->SetPathpointPosition(ST_GEO_PTXY{0, 0});
  node->Init();
  return node;
}

ST_TURN_INFO* CPathMemoryManage::AllocTurnInfo() {
  ST_TURN_INFO* turn = static_cast<ST_TURN_INFO*>(Alloc(sizeof(ST_TURN_INFO)));
  // No constructor runs for this struct; Init alone makes the block usable.
  if (turn) turn->Init();
  return turn;
}

ST_VOICE_NODE* CPathMemoryManage::AllocVoiceNode() {
  ST_VOICE_NODE* node = static_cast<ST_VOICE_NODE*>(Alloc(sizeof(ST_VOICE_NODE)));
  if (node) node->Init();
  return node;
}

}  // namespace sde

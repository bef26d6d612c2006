/*
 * CGIS_Pathpoint.h — the points of a calculated path and the guidance
 * records they carry: plain shape points (CGIS_Pathpoint), way-point marks
 * (CGIS_PathpointMark), guidance nodes at road junctions
 * (CGIS_PathpointNode), the sign record _tagSignInfo, the voice codes
 * ST_VOICE_RUT / ST_VOICE_NODE and the turn-list entry ST_TURN_INFO.
 *
 * The route calculation fills them; guidance, map matching and the map
 * view read the active path's points.  Every point, record and text of a
 * path comes from the path's own pool (CPathMemoryManage) and is released
 * with it: the classes are plain layouts without virtual functions and
 * without destructors, made by the pool's typed allocations, which run
 * Init.  Positions are map units (1e-5 degree); texts are wchar_t (Unicode)
 * with their limits in characters; lengths are metres.
 *
 * Threads: no lock; a path is written by the route calculation and read by
 * guidance after it is installed.
 */
#ifndef SDE_CGIS_PATHPOINT_H
#define SDE_CGIS_PATHPOINT_H

#include <cstdint>

#include "sde/GeoTypes.h"
#include "sde/RouteTypes.h"
#include "sde/_tagOUID.h"

namespace sde {

class CPathMemoryManage;
class CGIS_WayPoint;
struct tagST_LANDINFO;  // lane arrows of a node, owned by the network data
struct ST_SIGN_CROSS;   // sign list of a node, owned by the network data

/* A sign at a node: code, a free byte, the text's length (at most 31) and
 * the text (31 characters and the terminator). */
struct _tagSignInfo {
  static const int kMaxText = 31;
  uint16_t nCode;
  uint8_t byValue;
  uint8_t byLength;
  wchar_t szText[kMaxText + 1];
};

/* Voice codes of the road before or after a manoeuvre point; a new one is
 * all zero. */
struct ST_VOICE_RUT {
  uint8_t byCode[5];
};

/* Voice codes of a manoeuvre point: twelve codes and, in byCode[12], five
 * flag bits (the low five). */
struct ST_VOICE_NODE {
  uint8_t byCode[13];
  /* The codes of a new record: 0, 1, 11, 16, 21, 24, 25, 0, 30, 31, 18,
   * 20, flags clear. */
  void Init();
};

static_assert(sizeof(ST_VOICE_RUT) == 5 && sizeof(ST_VOICE_NODE) == 13, "voice records are byte arrays");

/* One turn-list entry; texts point into the path's pool. */
struct ST_TURN_INFO {
  int32_t nIndex;     // path-point index of the manoeuvre (-1 none)
  int32_t nEndIndex;  // where a composite manoeuvre ends (-1 none)
  uint8_t byKind;     // 1, 2 turns, 3 straight on, 4 counted exit, 5 arrival
  uint8_t byDirection;
  uint8_t byNodeClass;  // fourth voice-node code of the manoeuvre
  wchar_t* pRutName;
  float fLength;  // metres from the previous manoeuvre
  wchar_t* pFarText;
  wchar_t* pMidText;
  wchar_t* pNearText;
  wchar_t* pSignText;
  uint8_t byCloseFollow;
  uint8_t byExitNum;   // exit number plus one
  uint8_t byExitForm;  // 0 by name, 1 and 2 by number
  wchar_t* pEnText[3];  // the far, mid and near texts in English (null: none)

  /* Indexes -1, node class 16, everything else 0. */
  void Init();
  void UnInit() {}
};

class CGIS_Pathpoint {
 public:
  /* Type 1 (shape point), position unchanged. */
  void Init() { m_enType = EN_PATHPT_SHAPE; }

  ST_GEO_PTXY GetPathpointPosition() const { return m_ptPosition; }
  void SetPathpointPosition(ST_GEO_PTXY pt) { m_ptPosition = pt; }
  tagENPATHPOINTTYPE GetPathpointType() const { return m_enType; }
  void SetPathpointType(tagENPATHPOINTTYPE type) { m_enType = type; }

 protected:
  ST_GEO_PTXY m_ptPosition;
  tagENPATHPOINTTYPE m_enType;
};

class CGIS_PathpointMark : public CGIS_Pathpoint {
 public:
  /* Type 3 (intermediate way point); way point, voice records and length
   * cleared. */
  void Init();
  /* Forgets the way point. */
  void UnInit() { m_pWayPoint = nullptr; }

  CGIS_WayPoint* GetWayPoint() const { return m_pWayPoint; }
  void SetWayPoint(CGIS_WayPoint* wp) { m_pWayPoint = wp; }
  /* The record, made from `pool` on the first call (null when the pool is
   * missing or exhausted). */
  ST_VOICE_RUT* GetVRutInfo(CPathMemoryManage* pool);
  ST_VOICE_NODE* GetVNodeInfo(CPathMemoryManage* pool);
  float GetLenToPreNode() const { return m_fLenToPre; }
  void SetLenToPreNode(float metres) { m_fLenToPre = metres; }

 protected:
  CGIS_WayPoint* m_pWayPoint;
  ST_VOICE_RUT* m_pVRut;
  ST_VOICE_NODE* m_pVNode;
  float m_fLenToPre;
};

class CGIS_PathpointNode : public CGIS_Pathpoint {
 public:
  /* Only the road identifier is set (invalid); Init sets the rest. */
  CGIS_PathpointNode() { m_idRut.SetInvalid(); }

  /* Type 2 and every field to its starting value (see the fields). */
  void Init();
  /* Turn angle and road-name length to 0 (the name pointer stays). */
  void UnInit() {
    m_nTurnAngle = 0;
    m_byAnnoNum = 0;
  }

  /* Road leaving the node: block in the low 17 bits, number in the high 15. */
  _tagOUID* GetRutID() { return &m_idRut; }
  unsigned GetPBreadthID() const { return m_idRut.nValue & 0x1FFFFu; }
  void SetPBreadthID(unsigned breadth) { m_idRut.nValue = (m_idRut.nValue & ~0x1FFFFu) | (breadth & 0x1FFFFu); }
  unsigned GetNextRutID() const { return m_idRut.nValue >> 17; }
  void SetNextRutID(unsigned number) { m_idRut.nValue = (m_idRut.nValue & 0x1FFFFu) | (number << 17); }

  int GetTurnAngle() const { return m_nTurnAngle; }
  void SetTurnAngle(int angle) { m_nTurnAngle = angle; }
  /* Road name: pool or network text, not owned; may be null. */
  wchar_t* GetRutAnno() const { return m_pRutAnno; }
  void SetRutAnno(wchar_t* text) { m_pRutAnno = text; }
  uint8_t GetRutAnnoNum() const { return m_byAnnoNum; }
  void SetRutAnnoNum(uint8_t n) { m_byAnnoNum = n; }
  ST_VOICE_RUT* GetVRutInfo(CPathMemoryManage* pool);
  ST_VOICE_NODE* GetVNodeInfo(CPathMemoryManage* pool);
  uint8_t GetRType() const { return m_byRType; }
  void SetRType(uint8_t type) { m_byRType = type; }
  uint16_t GetRMOrder() const { return m_nRMOrder; }
  void SetRMOrder(uint16_t order) { m_nRMOrder = order; }
  /* Bit n of the road-type mask (15 tunnel, 4 a name guidance skips);
   * false for n outside 0..31. */
  bool IsRutType(int n) const { return n >= 0 && n < 32 && ((m_nRutType >> n) & 1u); }
  uint32_t GetRutType() const { return m_nRutType; }
  void SetRutType(uint32_t mask) { m_nRutType = mask; }
  enCrossStatus GetCrossStatus() const { return m_enCross; }
  void SetCrossStatus(enCrossStatus status) { m_enCross = status; }
  int GetCrossImageID() const { return m_nCrossImage; }
  void SetCrossImageID(int id) { m_nCrossImage = id; }
  int GetCrossArrowID() const { return m_nCrossArrow; }
  void SetCrossArrowID(int id) { m_nCrossArrow = id; }
  int8_t GetCrossPos() const { return m_nCrossPos; }
  void SetCrossPos(int8_t pos) { m_nCrossPos = pos; }
  uint8_t GetTollFlag() const { return m_byToll; }
  void SetTollFlag(uint8_t flag) { m_byToll = flag; }

  /* Copy of the sign (length cut to 31, text terminated) in a new pool
   * record.  0, nothing stored, for a null sign, a null pool or an
   * exhausted one; else 1. */
  int SetSignInfo(const _tagSignInfo* sign, CPathMemoryManage* pool);
  int SetSignFreeWayMode(const _tagSignInfo* sign, CPathMemoryManage* pool);
  /* A free-way sign with the code and the text "收费站". */
  int SetSignToll(uint16_t code, CPathMemoryManage* pool);
  _tagSignInfo* GetSignInfo() const { return m_pSign; }
  _tagSignInfo* GetSignFreeWayMode() const { return m_pFreeWaySign; }

  tagST_LANDINFO* GetLaneInfo() const { return m_pLane; }
  void SetLaneInfoDirect(tagST_LANDINFO* lanes) { m_pLane = lanes; }
  ST_SIGN_CROSS* GetSignInfoList() const { return m_pSignList; }
  void SetSignInfoList(ST_SIGN_CROSS* list, uint8_t count) {
    m_pSignList = list;
    m_bySignCount = count;
  }
  uint8_t GetSignInfoCount() const { return m_bySignCount; }
  uint8_t GetUpLevel() const { return m_byUpLevel; }
  void SetUpLevel(uint8_t level) { m_byUpLevel = level; }
  uint8_t GetVoiceValid() const { return m_byVoiceValid; }
  void SetVoiceValid(uint8_t valid) { m_byVoiceValid = valid; }
  /* The road-identifier list (not owned) and its count. */
  void SetRutId(_tagOUID* ids, uint8_t count) {
    m_pRutIds = ids;
    m_byRutIdCount = count;
  }
  _tagOUID* GetRutIdList() const { return m_pRutIds; }
  int GetRutIdNum() const { return 1; }
  float GetLenToPreNode() const { return m_fLenToPre; }
  void SetLenToPreNode(float metres) { m_fLenToPre = metres; }

 protected:
  _tagOUID m_idRut;
  int32_t m_nTurnAngle;
  wchar_t* m_pRutAnno;
  ST_VOICE_RUT* m_pVRut;
  ST_VOICE_NODE* m_pVNode;
  uint8_t m_byAnnoNum;
  uint8_t m_byRType;
  uint16_t m_nRMOrder;
  uint32_t m_nRutType;
  enCrossStatus m_enCross;
  int32_t m_nCrossImage;
  int32_t m_nCrossArrow;
  int8_t m_nCrossPos;
  uint8_t m_byToll;
  _tagSignInfo* m_pSign;
  _tagSignInfo* m_pFreeWaySign;
  tagST_LANDINFO* m_pLane;
  ST_SIGN_CROSS* m_pSignList;
  uint8_t m_bySignCount;
  uint8_t m_byUpLevel;
  uint8_t m_byVoiceValid;
  uint8_t m_byRutIdCount;
  _tagOUID* m_pRutIds;
  float m_fLenToPre;
};

}  // namespace sde

#endif  // SDE_CGIS_PATHPOINT_H

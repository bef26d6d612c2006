/*
 * CGIS_WayPoint.h — a point the user asked the route to pass: start,
 * destination or via point, with its display name, and the projection onto
 * a road that the path search fills (projection vertex, road level and
 * direction, road identifier, foot point, road attributes and name,
 * distance to the road's end vertex).
 *
 * The navigation library sets position, name and type; the route owns its
 * way points (CGIS_NetworkRoute::AddWayPoint).  Positions in map units
 * (1e-5 degree), distances in metres, texts wchar_t with their limits in
 * characters.  Lives on the engine heap.
 *
 * Threads: no lock.
 */
#ifndef SDE_CGIS_WAYPOINT_H
#define SDE_CGIS_WAYPOINT_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/RouteTypes.h"
#include "sde/_tagOUID.h"

namespace sde {

class CGIS_WayPoint : public CMHeapObject {
 public:
  static const int kMaxAnno = 39;     // characters of the display name
  static const int kMaxRutName = 31;  // characters of the road name

  /* Position (0, 0), type 0, empty texts, no road. */
  CGIS_WayPoint();
  virtual ~CGIS_WayPoint() {}
  /* Copies every field (the start way point of a route is such a copy). */
  CGIS_WayPoint(const CGIS_WayPoint&) = default;
  CGIS_WayPoint& operator=(const CGIS_WayPoint&) = default;

  ST_GEO_PTXY GetWPPosition() const { return m_ptPosition; }
  void SetWPPosition(ST_GEO_PTXY pt) { m_ptPosition = pt; }
  tagENWAYPOINTTYPE GetWPType() const { return m_enType; }
  void SetWPType(tagENWAYPOINTTYPE type) { m_enType = type; }
  const wchar_t* GetWPAnnoation() const { return m_szAnno; }
  /* Copies at most 39 characters; null keeps the name. */
  void SetWPAnnoation(const wchar_t* text);
  uint16_t GetWPProjPos() const { return m_nProjVertex; }
  void SetWPProjPos(uint16_t vertex) { m_nProjVertex = vertex; }
  uint8_t GetWPRutLevel() const { return m_byRutLevel; }
  void SetWPRutLevel(uint8_t level) { m_byRutLevel = level; }
  /* 0 and 1 both ways, 2 first to last point, 3 last to first. */
  uint8_t GetRutDirection() const { return m_byRutDirection; }
  void SetRutDirection(uint8_t direction) { m_byRutDirection = direction; }
  int GetBySVertex() const { return m_nBySVertex; }
  void SetBySVertex(int flag) { m_nBySVertex = flag; }
  _tagOUID GetRutID() const { return m_idRut; }
  void SetRutID(_tagOUID id) { m_idRut = id; }
  ST_GEO_PTXY GetWPProjPosition() const { return m_ptProjected; }
  void SetWPProjPosition(ST_GEO_PTXY pt) { m_ptProjected = pt; }
  uint32_t GetRutAttr() const { return m_nRutAttr; }
  void SetRutAttr(uint32_t mask) { m_nRutAttr = mask; }
  /* Bit n of the road attributes; false for n outside 0..31. */
  bool IsRutAttr(int n) const { return n >= 0 && n < 32 && ((m_nRutAttr >> n) & 1u); }
  const wchar_t* GetWPRutName() const { return m_szRutName; }
  /* Copies at most 31 characters; null keeps the name. */
  void SetWPRutName(const wchar_t* text);
  uint32_t GetToEndVterxDis() const { return m_nToEnd; }
  void SetToEndVterxDis(uint32_t metres) { m_nToEnd = metres; }

 private:
  ST_GEO_PTXY m_ptPosition;
  tagENWAYPOINTTYPE m_enType;
  wchar_t m_szAnno[kMaxAnno + 1];
  uint16_t m_nProjVertex;
  uint8_t m_byRutLevel;
  uint8_t m_byRutDirection;
  int32_t m_nBySVertex;
  _tagOUID m_idRut;
  ST_GEO_PTXY m_ptProjected;
  uint32_t m_nRutAttr;
  wchar_t m_szRutName[kMaxRutName + 1];
  uint32_t m_nToEnd;
};

}  // namespace sde

#endif  // SDE_CGIS_WAYPOINT_H

/*
 * CRutObject.h — one road segment handed out by the road queries and kept
 * by map matching and the route settings as the current road: its
 * identifier, points, name offset and text, the distance from the query
 * point, attribute bits and orientation, and its name, read from the map
 * data set's road-name file on first use.
 *
 * Road id: block (breadth) in the low 17 bits, road number in the high 15.
 * Points in map units (1e-5 degree); the distance in metres; texts are
 * narrow code page 936.  Objects, points and texts live on the engine heap.
 * Copies are deep and explicit (Clone, CopyDataToObj): the object owns
 * pointers, so copy construction and assignment are not offered.
 *
 * Threads: no lock; one thread at a time uses a road object.
 */
#ifndef SDE_CRUTOBJECT_H
#define SDE_CRUTOBJECT_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/_tagOUID.h"

namespace sde {

class CRutObject : public CMHeapObject {
 public:
  /* No points, name offset -1, no texts, distance 0, attributes 0,
   * orientation -1. */
  explicit CRutObject(_tagOUID id);
  /* Frees points, road text and name. */
  ~CRutObject();
  CRutObject(const CRutObject&) = delete;
  CRutObject& operator=(const CRutObject&) = delete;

  _tagOUID GetRutIDValue() const { return m_id; }
  /* Road number within the block (high 15 bits). */
  unsigned GetRutID() const { return m_id.nValue >> 17; }
  /* Block (low 17 bits). */
  unsigned GetBreadthID() const { return m_id.nValue & 0x1FFFFu; }
  uint16_t GetPtNum() const { return m_nPtNum; }
  ST_GEO_PTXY* GetPtList() const { return m_pPts; }

  /* Copies count points (the old ones freed first); false, with no points
   * left, when the copy cannot be allocated. */
  bool SetPtList(const ST_GEO_PTXY* pts, uint16_t count);
  /* Byte offset of the name in the road-name file (-1 none); a name
   * already read is dropped. */
  void SetNameOffset(int32_t offset);
  int32_t GetNameOffset() const { return m_nNameOffset; }
  /* Copies the NUL-terminated text; null clears it (true); false when the
   * copy cannot be allocated. */
  bool SetRoadText(const char* text);
  const char* GetRoadText() const { return m_pText; }
  /* The road's name (read on the first call; a failed read is tried again
   * on the next), else the road text; null when a read fails. */
  const char* GetAnnotation();

  void SetDis(double metres) { m_dDis = metres; }
  double GetDis() const { return m_dDis; }
  void SetRoadAttr(uint32_t bits) { m_nAttr = bits; }
  uint32_t GetRoadAttr() const { return m_nAttr; }
  /* Bit n of the attributes; false for n of 32 or more. */
  bool RoadAttrIs(uint8_t n) const { return n < 32 && ((m_nAttr >> n) & 1u); }
  /* Quarter-circle sector 0..3; -1 not set. */
  void SetOrientation(int8_t sector) { m_nOrientation = sector; }
  int8_t GetOrientation() const { return m_nOrientation; }

  /* Copies points, name offset (dropping the target's loaded name), road
   * text, distance, attributes and orientation into target; not the id.
   * False when a copy fails (what was copied before stays). */
  bool CopyDataToObj(CRutObject* target) const;
  /* A deep copy with the same id, or null. */
  CRutObject* Clone() const;
  /* Deletes a road object made by the engine; null accepted. */
  static void DeleteRutObj(CRutObject* road);

 private:
  void DropAnnotation();

  _tagOUID m_id;
  uint16_t m_nPtNum;
  ST_GEO_PTXY* m_pPts;
  int32_t m_nNameOffset;
  char* m_pText;
  double m_dDis;
  uint32_t m_nAttr;
  int8_t m_nOrientation;
  bool m_bAnnoLoaded;
  char* m_pAnno;
};

}  // namespace sde

#endif  // SDE_CRUTOBJECT_H

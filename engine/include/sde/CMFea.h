/*
 * CMFea.h — the features of data layers: a feature's attribute values
 * (CMFieldDefs), its label text and its geometry.  Made by
 * CMDataLayer::CreateFea for the shape-data reader and the grid manager,
 * held per data block by their layer (which owns them), drawn by the frame.
 *
 *   0 CMFeaPoint       position           7 CMFeaPolygon     points
 *   1 CMFeaPointZ      position, z        8 CMFeaMPolygon    points in parts
 *   2 CMFeaMPoint      points             9 CMFeaMPolygonZ   parts, z values
 *   3 CMFeaMPointZ     points, z values  14 CMFeaGrid        one grid tile
 *   4 CMFeaLine        points
 *   5 CMFeaMLine       points in parts
 *   6 CMFeaMLineZ      parts, z values
 *
 * Units: points in 1e-5 degree; the annotation is UTF-16 in wchar_t.
 * Memory: objects and their arrays on the engine heap; a grid feature's
 * pixels belong to the grid manager and are never freed here.  Features
 * cannot be copied (they own their arrays).
 * Threads: no lock; loaded and drawn on the drawing thread.
 */
#ifndef SDE_CMFEA_H
#define SDE_CMFEA_H

#include "sde/CMFieldDefs.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

enum enMFeaType {
  MFEA_POINT = 0,
  MFEA_POINTZ = 1,
  MFEA_MPOINT = 2,
  MFEA_MPOINTZ = 3,
  MFEA_LINE = 4,
  MFEA_MLINE = 5,
  MFEA_MLINEZ = 6,
  MFEA_POLYGON = 7,
  MFEA_MPOLYGON = 8,
  MFEA_MPOLYGONZ = 9,
  MFEA_GRID = 14
};

class CMFea : public CMHeapObject {
 public:
  CMFea() : m_pData(nullptr), m_pAnnotation(nullptr) {}
  /* Deletes the values and the annotation. */
  virtual ~CMFea();
  CMFea(const CMFea&) = delete;
  CMFea& operator=(const CMFea&) = delete;

  virtual enMFeaType GetFeaType() const = 0;

  CMFieldDefs* GetData() const { return m_pData; }
  /* Takes ownership (an earlier list is deleted). */
  void SetData(CMFieldDefs* data);
  wchar_t* GetAnnotation() const { return m_pAnnotation; }
  /* Owned copy; null clears. */
  void SetAnnotation(const wchar_t* text);
  /* The label from a field value: integer "%d", numeric truncated toward
   * zero "%d", logical its one character widened, string converted from
   * code page 936.  A null field, another type or an empty result leaves
   * the annotation unchanged. */
  void SetAnnotation(const CMFieldDef* field);

 protected:
  CMFieldDefs* m_pData;
  wchar_t* m_pAnnotation;
};

class CMFeaPoint : public CMFea {
 public:
  CMFeaPoint() : m_ptPosition{0, 0} {}
  enMFeaType GetFeaType() const override { return MFEA_POINT; }
  void SetPosition(ST_GEO_PTXY pt) { m_ptPosition = pt; }
  ST_GEO_PTXY GetPosition() const { return m_ptPosition; }

 protected:
  ST_GEO_PTXY m_ptPosition;
};

class CMFeaPointZ : public CMFeaPoint {
 public:
  CMFeaPointZ() : m_fZ(0.0f) {}
  enMFeaType GetFeaType() const override { return MFEA_POINTZ; }
  void SetZValue(float z) { m_fZ = z; }
  float GetZValue() const { return m_fZ; }

 protected:
  float m_fZ;
};

/* Body of the single-part kinds: one owned point array. */
class CMFeaPointList : public CMFea {
 public:
  CMFeaPointList() : m_pPoints(nullptr), m_nCount(0) {}
  ~CMFeaPointList() override;
  /* Copies n points (count 0 when n <= 0, pts is null or memory runs out). */
  void SetPosition(const ST_GEO_PTXY* pts, int n);
  ST_GEO_PTXY* GetPosition() const { return m_pPoints; }
  int GetPtCount() const { return m_nCount; }
  void GetMBR(ST_GEO_RECT& rect) const;

 protected:
  ST_GEO_PTXY* m_pPoints;
  int m_nCount;
};

/* Body of the multi-part kinds: points and part sizes. */
class CMFeaPartList : public CMFea {
 public:
  CMFeaPartList() : m_pPoints(nullptr), m_pParts(nullptr), m_nPartCount(0) {}
  ~CMFeaPartList() override;
  /* Copies the points of partCount parts; the part count is stored only
   * when both copies were made (null arrays, partCount <= 0 or a negative
   * part size leave the feature empty). */
  void SetPosition(const ST_GEO_PTXY* pts, const int* partSizes, int partCount);
  ST_GEO_PTXY* GetPosition() const { return m_pPoints; }
  int* GetPart() const { return m_pParts; }
  int GetPartCount() const { return m_nPartCount; }
  /* The sum of the part sizes. */
  int GetPtCount() const;
  void GetMBR(ST_GEO_RECT& rect) const;
  /* Over part i only; rect unchanged when i is outside 0..count - 1. */
  void GetMBRPart(ST_GEO_RECT& rect, int i) const;

 protected:
  ST_GEO_PTXY* m_pPoints;
  int* m_pParts;
  int m_nPartCount;
};

/* Owned z values of the Z kinds. */
class CMFeaZValues {
 public:
  CMFeaZValues() : m_pZ(nullptr), m_nZCount(0) {}
  ~CMFeaZValues();
  CMFeaZValues(const CMFeaZValues&) = delete;
  CMFeaZValues& operator=(const CMFeaZValues&) = delete;
  /* Replaces the values by a copy of n values (none when n <= 0, z is null
   * or memory runs out). */
  void SetZValue(const float* z, int n);
  float* GetZValue() const { return m_pZ; }
  int GetZCount() const { return m_nZCount; }

 private:
  float* m_pZ;
  int m_nZCount;
};

class CMFeaMPoint : public CMFeaPointList {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MPOINT; }
};

class CMFeaMPointZ : public CMFeaPointList, public CMFeaZValues {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MPOINTZ; }
};

class CMFeaLine : public CMFeaPointList {
 public:
  enMFeaType GetFeaType() const override { return MFEA_LINE; }
};

class CMFeaPolygon : public CMFeaPointList {
 public:
  enMFeaType GetFeaType() const override { return MFEA_POLYGON; }
};

class CMFeaMLine : public CMFeaPartList {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MLINE; }
};

class CMFeaMLineZ : public CMFeaPartList, public CMFeaZValues {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MLINEZ; }
};

class CMFeaMPolygon : public CMFeaPartList {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MPOLYGON; }
};

class CMFeaMPolygonZ : public CMFeaPartList, public CMFeaZValues {
 public:
  enMFeaType GetFeaType() const override { return MFEA_MPOLYGONZ; }
};

class CMFeaGrid : public CMFea {
 public:
  CMFeaGrid();
  enMFeaType GetFeaType() const override { return MFEA_GRID; }

  void SetBlockPos(int level, unsigned long column, unsigned long row);
  void GetBlockPos(int& level, unsigned long& column, unsigned long& row) const;
  /* The pixels stay the grid manager's. */
  void SetBlockData(unsigned char* data, unsigned long length);
  unsigned char* GetBlockData(unsigned long& length) const;
  void SetBlockSize(unsigned long width, unsigned long height);
  void GetBlockSize(unsigned long& width, unsigned long& height) const;
  void SetBlockRange(const ST_GEO_RECT& range) { m_rtRange = range; }
  ST_GEO_RECT GetBlockRange() const { return m_rtRange; }
  /* Copies position, data pointer and length, size and range (the pixels
   * are shared, not copied); null ignored. */
  void CopyData(const CMFeaGrid* other);

 private:
  int m_nLevel;
  uint32_t m_nColumn;
  uint32_t m_nRow;
  unsigned char* m_pData;  // not owned
  uint32_t m_nLength;
  uint32_t m_nWidth;
  uint32_t m_nHeight;
  ST_GEO_RECT m_rtRange;
};

}  // namespace sde

#endif  // SDE_CMFEA_H

/*
 * CGIS_BaseFea.h — the user and overlay features the other libraries fill
 * and hand to the engine for drawing: points (waypoints, POIs), lines
 * (tracks, routes, traffic-message lines), polylines of several parts,
 * polygons (measured areas) and the editable line and polygon kinds with
 * room at both ends of their point list.  They live in the lockable layers
 * of the user map model (CGIS_MapLayer); the map view draws them by their
 * type codes and finds them at its cursor.
 *
 * The whole family shares one virtual layout (each class keeps the slots of
 * its base), so it is declared together here:
 *
 *   CGIS_BaseFea                    id, name, description, out info
 *   +- CGIS_BaseFeaPoint            icon, font, position, alarm radius
 *   +- CGIS_BaseFeaMultiPoint       view settings, bounding rectangle
 *      +- CGIS_BaseFeaLineBase      style bits (arrow at the last point)
 *      |  +- CGIS_BaseFeaLine       owned point array
 *      |  +- CGIS_BaseFeaPolyLine   owned point array in parts
 *      |  +- CGIS_BaseFeaDLine      editable point list (CMPointArray)
 *      +- CGIS_BaseFeaPoly          owned point array (polygon)
 *      +- CGIS_BaseFeaDPolygon      editable point list (polygon)
 *
 * Units: map points in 1e-5 degree; colours 0x00BBGGRR; text UTF-16 in
 * wchar_t.  Memory: objects and every buffer they own come from the engine
 * heap, also inside objects another library makes with these constructors;
 * an object is freed through its virtual destructor.  Features are handled
 * by pointer and cannot be copied (a copy would share, then free twice,
 * the buffers it owns).
 * Threads: no lock of their own; a feature in a user layer is changed only
 * under that layer's lock (CGIS_MapLayer::Lock).
 */
#ifndef SDE_CGIS_BASEFEA_H
#define SDE_CGIS_BASEFEA_H

#include "sde/CMPointArray.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

/* Feature type codes (GetFeatureType). */
enum tagENGEOOBJECTTYPE {
  EN_GEOOBJ_BASE = 0,      // points and the abstract kinds
  EN_GEOOBJ_LINE = 1,      // CGIS_BaseFeaLine
  EN_GEOOBJ_POLY = 2,      // CGIS_BaseFeaPoly
  EN_GEOOBJ_ROUTE = 3,     // the routing subsystem's route feature
  EN_GEOOBJ_DLINE = 4,     // CGIS_BaseFeaDLine
  EN_GEOOBJ_POLYLINE = 5,  // CGIS_BaseFeaPolyLine
  EN_GEOOBJ_DPOLYGON = 6   // CGIS_BaseFeaDPolygon
};

/* Base type codes (GetFeatureBaseType). */
enum tagENGEOBASETYPE { EN_GEOBASE_POINT = 0, EN_GEOBASE_LINE = 1, EN_GEOBASE_AREA = 2 };

class CGIS_BaseFea : public CMHeapObject {
 public:
  CGIS_BaseFea();
  virtual ~CGIS_BaseFea();
  CGIS_BaseFea(const CGIS_BaseFea&) = delete;
  CGIS_BaseFea& operator=(const CGIS_BaseFea&) = delete;

  virtual tagENGEOOBJECTTYPE GetFeatureType() const { return EN_GEOOBJ_BASE; }
  virtual tagENGEOBASETYPE GetFeatureBaseType() const { return EN_GEOBASE_POINT; }

  int GetId() const { return m_nId; }
  void SetId(int id) { m_nId = id; }
  /* Owned copies; null clears.  The getters return the stored text or null. */
  wchar_t* GetName() const { return m_pName; }
  void SetName(const wchar_t* name);
  wchar_t* GetDescribe() const { return m_pDescribe; }
  void SetDescribe(const wchar_t* text);
  int GetOutInfo() const { return m_nOutInfo; }
  void SetOutInfo(int info) { m_nOutInfo = info; }

 protected:
  int m_nId;
  wchar_t* m_pDescribe;
  wchar_t* m_pName;
  int m_nOutInfo;
};

class CGIS_BaseFeaPoint : public CGIS_BaseFea {
 public:
  CGIS_BaseFeaPoint();
  ~CGIS_BaseFeaPoint() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_BASE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_POINT; }
  /* The owned font copy, or null (the layer's font applies). */
  virtual ST_GEO_FONT* GetFont() { return m_pFont; }
  virtual void SetIcon(int icon) { m_nIcon = icon; }
  virtual int GetPoiAlarmRadius() { return m_nAlarmRadius; }
  /* Radius of the circle the map view draws around the point. */
  virtual void SetPoiAlarmRadius(int radius) { m_nAlarmRadius = radius; }
  virtual void SetPoiOutType(int type) { m_nPoiOutType = type; }
  virtual int GetPoiOutType() { return m_nPoiOutType; }

  ST_GEO_PTXY GetPoint() const { return m_ptPosition; }
  void SetPoint(ST_GEO_PTXY pt) { m_ptPosition = pt; }
  int GetIcon() const { return m_nIcon; }
  /* Copies the 16 bytes into an owned record; null frees it. */
  void SetFont(const ST_GEO_FONT* font);

 protected:
  int m_nIcon;
  ST_GEO_FONT* m_pFont;
  ST_GEO_PTXY m_ptPosition;
  int m_nAlarmRadius;
  int m_nPoiOutType;
};

class CGIS_BaseFeaMultiPoint : public CGIS_BaseFea {
 public:
  CGIS_BaseFeaMultiPoint();
  ~CGIS_BaseFeaMultiPoint() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_BASE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_POINT; }
  /* The points and their count; none here. */
  virtual ST_GEO_PTXY* GetPointList() { return nullptr; }
  virtual int GetPointCount() { return 0; }
  virtual void SetPointList(const ST_GEO_PTXY* pts, int n) {
    (void)pts;
    (void)n;
  }

  ST_GEO_RECT* GetRect() { return &m_rtBound; }
  /* The owned view settings, or null (the layer's settings apply). */
  tagFEAVIEWSET* GetViewSet() { return m_pViewSet; }
  /* Copies the 80 bytes into an owned record; null frees it. */
  void SetViewSet(const tagFEAVIEWSET* viewSet);

 protected:
  tagFEAVIEWSET* m_pViewSet;
  ST_GEO_RECT m_rtBound;
};

class CGIS_BaseFeaLineBase : public CGIS_BaseFeaMultiPoint {
 public:
  CGIS_BaseFeaLineBase() : m_nStyle(0) {}
  ~CGIS_BaseFeaLineBase() override {}

  /* 2 when an arrow is drawn at the last point, else 0. */
  int GetStyleArrowLast() const { return m_nStyle & 2; }
  void SetStyleArrowLast(int on) { m_nStyle = on ? (m_nStyle | 2) : (m_nStyle & ~2); }

 protected:
  int m_nStyle;
};

class CGIS_BaseFeaLine : public CGIS_BaseFeaLineBase {
 public:
  CGIS_BaseFeaLine();
  ~CGIS_BaseFeaLine() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_LINE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_LINE; }
  ST_GEO_PTXY* GetPointList() override { return m_pPoints; }
  int GetPointCount() override { return m_nCount; }
  /* Copies n points and sets the bounding rectangle; the array is kept
   * when n is unchanged.  n <= 0 (or null pts) empties the list and keeps
   * the rectangle; when memory runs out the list is empty. */
  void SetPointList(const ST_GEO_PTXY* pts, int n) override;

 protected:
  int m_nCount;
  ST_GEO_PTXY* m_pPoints;
};

class CGIS_BaseFeaPolyLine : public CGIS_BaseFeaLineBase {
 public:
  CGIS_BaseFeaPolyLine();
  ~CGIS_BaseFeaPolyLine() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_POLYLINE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_LINE; }
  ST_GEO_PTXY* GetPointList() override { return m_pPoints; }
  /* The sum of the part sizes. */
  int GetPointCount() override;
  /* The two-argument form does nothing here (parts are needed). */
  using CGIS_BaseFeaLineBase::SetPointList;
  /* Copies the points of partCount parts with the given sizes and sets the
   * rectangle.  Null arrays, partCount <= 0, a negative part size or a sum
   * of 0 leave the feature empty, as does a failed allocation. */
  void SetPointList(const ST_GEO_PTXY* pts, int partCount, const int* partSizes);
  int* GetPartList() { return m_pParts; }
  int GetPartCount() const { return m_nPartCount; }

 protected:
  ST_GEO_PTXY* m_pPoints;
  int m_nPartCount;
  int* m_pParts;
};

class CGIS_BaseFeaDLine : public CGIS_BaseFeaLineBase {
 public:
  CGIS_BaseFeaDLine();
  ~CGIS_BaseFeaDLine() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_DLINE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_LINE; }
  ST_GEO_PTXY* GetPointList() override;
  int GetPointCount() override;
  void SetPointList(const ST_GEO_PTXY* pts, int n) override;

  /* Point-list edits (CMPointArray); each recomputes the rectangle, which
   * is all zeros while the list is empty.  1 on success, 0 otherwise. */
  int InsertHead(ST_GEO_PTXY pt);
  int InsertTail(ST_GEO_PTXY pt);
  int InsertPoint(ST_GEO_PTXY pt, int index);
  int RemoveHead();
  int RemoveTail();
  int RemovePoint(int index);
  int RemoveAll();
  int SetAt(int index, ST_GEO_PTXY pt);
  ST_GEO_PTXY operator[](int index) const;

 protected:
  void UpdateRect();

  CMPointArray* m_pPtArray;
};

class CGIS_BaseFeaPoly : public CGIS_BaseFeaMultiPoint {
 public:
  CGIS_BaseFeaPoly();
  ~CGIS_BaseFeaPoly() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_POLY; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_AREA; }
  ST_GEO_PTXY* GetPointList() override { return m_pPoints; }
  int GetPointCount() override { return m_nCount; }
  /* As CGIS_BaseFeaLine::SetPointList. */
  void SetPointList(const ST_GEO_PTXY* pts, int n) override;

 protected:
  int m_nCount;
  ST_GEO_PTXY* m_pPoints;
};

class CGIS_BaseFeaDPolygon : public CGIS_BaseFeaMultiPoint {
 public:
  CGIS_BaseFeaDPolygon();
  ~CGIS_BaseFeaDPolygon() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_DPOLYGON; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_AREA; }
  ST_GEO_PTXY* GetPointList() override;
  int GetPointCount() override;
  void SetPointList(const ST_GEO_PTXY* pts, int n) override;

  /* As CGIS_BaseFeaDLine. */
  int InsertHead(ST_GEO_PTXY pt);
  int InsertTail(ST_GEO_PTXY pt);
  int InsertPoint(ST_GEO_PTXY pt, int index);
  int RemoveHead();
  int RemoveTail();
  int RemovePoint(int index);
  int RemoveAll();
  int SetAt(int index, ST_GEO_PTXY pt);
  ST_GEO_PTXY operator[](int index) const;

 protected:
  void UpdateRect();

  CMPointArray* m_pPtArray;
};

}  // namespace sde

#endif  // SDE_CGIS_BASEFEA_H

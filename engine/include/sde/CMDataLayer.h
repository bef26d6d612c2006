/*
 * CMDataLayer.h — a data layer of the map-data tool: vector features read
 * from shape-data files or raster tiles of grid files, grouped by data
 * block, with an attribute schema, display settings and an optional loader
 * that fills it for a map rectangle.  Created by CMDataLayerMng; loaded and
 * drawn by the view-layer registry and the frame on the drawing thread.
 *
 * Kinds: 0 points (CMDataPtLayer), 1 lines (CMDataLineLayer), 2 areas
 * (CMDataAreaLayer), 3 grid tiles (CMDataGridLayer).
 *
 * Ownership: a layer owns its features (per block), its schema and its
 * loader; all settings live in one implementation record on the engine
 * heap (a layer whose record could not be made reports IsValid false and
 * keeps no settings; the manager never hands one out).
 *
 * Units: map rectangles in 1e-5 degree; colours 0x00BBGGRR; scale tests
 * take the view's current scale and are strict at both ends; names and
 * comments are multi-byte (code page 936).
 * Threads: no lock; other threads leave data layers alone while a frame is
 * drawn.
 */
#ifndef SDE_CMDATALAYER_H
#define SDE_CMDATALAYER_H

#include "sde/CMDataLoader.h"
#include "sde/CMFea.h"
#include "sde/CMFieldDefs.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMImage;

enum enMLayerType { MLAYER_POINT = 0, MLAYER_LINE = 1, MLAYER_AREA = 2, MLAYER_GRID = 3 };

class CMDataLayer : public CMHeapObject {
 public:
  /* Runs ClearObject, then deletes the schema, name, comment and loader. */
  virtual ~CMDataLayer();
  CMDataLayer(const CMDataLayer&) = delete;
  CMDataLayer& operator=(const CMDataLayer&) = delete;

  virtual enMLayerType GetLayerType() const;
  bool IsValid() const { return m_pImpl != nullptr; }

  void SetZValue(int z);
  int GetZValue() const;
  /* Copies the font; null ignored. */
  void SetFont(const ST_GEO_FONT* font);
  ST_GEO_FONT* GetFont();
  /* Takes ownership (an earlier schema is deleted). */
  void SetFields(CMFieldDefs* fields);
  CMFieldDefs* GetFields() const;
  void SetVisible(int visible);
  int GetVisible() const;
  void SetLayerId(int id);
  int GetLayerId() const;
  /* Owned copies; null clears. */
  void SetLayerName(const char* name);
  char* GetLayerName() const;
  void SetLayerComment(const char* comment);
  char* GetLayerComment() const;
  void SetLayerRange(ST_GEO_RECT range);
  ST_GEO_RECT GetLayerRange() const;
  /* Index of the field whose value labels the features (-1: none). */
  void SetFieldAnnotation(int index);
  int GetFieldAnnotation() const;
  void SetLayerGScale(float minScale, float maxScale);
  void SetLayerAScale(float minScale, float maxScale);
  /* 1 when min < scale < max, else 0. */
  int InLayerGScale(float scale) const;
  int InLayerAScale(float scale) const;
  /* Takes ownership (an earlier loader is deleted). */
  void SetDataLoader(CMDataLoader* loader);
  CMDataLoader* GetDataLoader() const;

  /* Index of the first schema field named name (byte-wise), else -1. */
  int GetFieldColumn(const char* name) const;

  /* Factories on the engine heap; null for a kind or type without class or
   * when memory runs out. */
  static CMFea* CreateFea(enMFeaType type);
  static CMFieldDef* CreateField(enMFieldType type);
  static CMFieldDefs* CreateFields();
  /* Delete through the virtual destructor; null ignored. */
  static void DestroyFields(CMFieldDefs* fields);
  static void DestroyFea(CMFea* fea);
  static void DestroyField(CMFieldDef* field);

  /* Appends f to block's list (made on first use) and takes it: 1.  0 when
   * f is null or memory runs out (f stays the caller's). */
  int AddObject(CMFea* f, int block);
  /* The block's feature list (entries CMFea*), or null. */
  CMPtrList* GetObjects(int block) const;
  /* Deletes f and removes it from the block's list; nothing when absent. */
  void DeleteObject(CMFea* f, int block);
  /* Deletes every feature of the block and its list. */
  void DeleteBlock(int block);
  /* DeleteBlock for every block. */
  void ClearObject();
  /* Number of blocks held. */
  int GetBlockCount() const;

 protected:
  CMDataLayer();

  struct Impl;
  Impl* m_pImpl;
};

class CMDataPtLayer : public CMDataLayer {
 public:
  CMDataPtLayer() : m_pIcon(nullptr), m_nIconId(0) {}
  ~CMDataPtLayer() override;
  enMLayerType GetLayerType() const override { return MLAYER_POINT; }
  /* Replaces the icon by one decoded from size bytes of an encoded image;
   * 1, or 0 (old icon kept) for null data or an image that does not
   * decode. */
  int SetIcon(const unsigned char* data, int size);
  CMImage* GetIcon() const { return m_pIcon; }
  void SetIconId(int id) { m_nIconId = id; }
  int GetIconId() const { return m_nIconId; }

 private:
  CMImage* m_pIcon;
  int m_nIconId;
};

class CMDataLineLayer : public CMDataLayer {
 public:
  CMDataLineLayer();
  enMLayerType GetLayerType() const override { return MLAYER_LINE; }
  /* Copies the pen; null ignored. */
  void SetPen(const ST_GEO_PEN* pen);
  ST_GEO_PEN* GetPen() { return &m_stPen; }
  void SetOpacity(int opacity) { m_nOpacity = opacity; }
  int GetOpacity() const { return m_nOpacity; }

 private:
  ST_GEO_PEN m_stPen;
  int m_nOpacity;
};

class CMDataAreaLayer : public CMDataLayer {
 public:
  CMDataAreaLayer();
  enMLayerType GetLayerType() const override { return MLAYER_AREA; }
  /* Copy the record; null ignored. */
  void SetBrush(const ST_GEO_BRUSH* brush);
  ST_GEO_BRUSH* GetBrush() { return &m_stBrush; }
  void SetPen(const ST_GEO_PEN* pen);
  ST_GEO_PEN* GetPen() { return &m_stPen; }
  void SetOpacity(int opacity) { m_nOpacity = opacity; }
  int GetOpacity() const { return m_nOpacity; }

 private:
  ST_GEO_BRUSH m_stBrush;
  ST_GEO_PEN m_stPen;
  int m_nOpacity;
};

class CMDataGridLayer : public CMDataLayer {
 public:
  enMLayerType GetLayerType() const override { return MLAYER_GRID; }
};

}  // namespace sde

#endif  // SDE_CMDATALAYER_H

/*
 * CDspLayer.h — the display maps of the base map: a display layer
 * (CDspLayer) pairs the loader that reads a display map's data with the
 * drawer that paints it, and keeps one style entry per data layer of the
 * display map with that layer's style (pen, brush, font, show levels).
 *
 *   EnDspMap  data                  style entries (layer ids)
 *   0         data.a11 (slot 12)    1 .. 101
 *   1         data.a10 (slot 11)    1 .. 10
 *   2         data.a8  (slot 9)     1 .. 10
 *   3         data.a6  (slot 7)     1 .. 10
 *   4         data.a4  (slot 5)     0 .. 9
 *   5         automap.rpi (slot 0)  0
 *   6         seamap.dat (slot 53)  0 .. 12
 *   7         terrain               0, 1 (preset styles)
 *   8         user maps             none
 *
 * The concrete loaders and drawers come with the subsystems that read each
 * kind of data; they register a factory per display map
 * (RegisterDspMapFactory).  A display map without one has its layer and
 * style entries but no loader or drawer: its Load fails with error 2 when
 * something is to be drawn, and its Draw draws nothing.
 *
 * Show levels are scale levels (1 = most detailed); a style has a geometry
 * and an annotation range per data level 0..7, both ends included.
 *
 * Threads: no lock of its own; the view-layer registry (CDspLayerMng)
 * serialises loading, and the style setters run on the GUI thread.
 */
#ifndef SDE_CDSPLAYER_H
#define SDE_CDSPLAYER_H

#include "sde/CMMapPtrToPtr.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

enum EnDspMap {
  EN_DSPMAP_A11 = 0,
  EN_DSPMAP_A10 = 1,
  EN_DSPMAP_A8 = 2,
  EN_DSPMAP_A6 = 3,
  EN_DSPMAP_A4 = 4,
  EN_DSPMAP_RPI = 5,
  EN_DSPMAP_SEA = 6,
  EN_DSPMAP_TERRAIN = 7,
  EN_DSPMAP_USER = 8,
  EN_DSPMAP_COUNT = 9
};

/* The layer ids a display map has style entries for: first .. last, both
 * included; false (no ids) for display map 8 and values outside 0..8. */
bool GetDspMapLayerIds(int dspMap, int& first, int& last);

/* What a frame asks its display layers to load. */
struct CDspLoadRequest {
  ST_GEO_RECT rect;  // draw rectangle
  int nLevel;        // scale level, 1-based
  int nViewMode;
};

/* Data levels of a style (0..7). */
const int kDspDataLevels = 8;

class CDspLayerStyle : public CMHeapObject {
 public:
  /* Zero pen, brush, font and levels. */
  explicit CDspLayerStyle(int layerId);
  virtual ~CDspLayerStyle() {}
  CDspLayerStyle(const CDspLayerStyle&) = delete;
  CDspLayerStyle& operator=(const CDspLayerStyle&) = delete;

  /* Some data level's range holds `level`. */
  bool InGLevel(unsigned char level) const;
  bool InALevel(unsigned char level) const;
  /* That data level's range holds `level`; false for a data level above 7. */
  bool InGLevelAt(unsigned char level, int dataLevel) const;
  bool InALevelAt(unsigned char level, int dataLevel) const;

  void SetTool(const ST_GEO_PEN& pen) { m_pen = pen; }
  void SetBrush(const ST_GEO_BRUSH& brush) { m_brush = brush; }
  void SetFont(const ST_GEO_FONT& font) { m_font = font; }
  /* One value into all eight data levels. */
  void SetGStartAll(unsigned char v);
  void SetGEndAll(unsigned char v);
  void SetAStartAll(unsigned char v);
  void SetAEndAll(unsigned char v);
  /* One data level's range; ignored for a data level outside 0..7. */
  void SetGLevelAt(int dataLevel, unsigned char start, unsigned char end);
  void SetALevelAt(int dataLevel, unsigned char start, unsigned char end);

  int GetLayerId() const { return m_nLayerId; }
  ST_GEO_PEN& GetPen() { return m_pen; }
  const ST_GEO_PEN& GetPen() const { return m_pen; }
  /* The brush; the font follows it. */
  ST_GEO_BRUSH* GetStyleBlock() { return &m_brush; }
  const ST_GEO_BRUSH& GetBrush() const { return m_brush; }
  const ST_GEO_FONT& GetFont() const { return m_font; }
  unsigned char GetGStart(int dataLevel) const { return m_gStart[dataLevel & 7]; }
  unsigned char GetGEnd(int dataLevel) const { return m_gEnd[dataLevel & 7]; }
  unsigned char GetAStart(int dataLevel) const { return m_aStart[dataLevel & 7]; }
  unsigned char GetAEnd(int dataLevel) const { return m_aEnd[dataLevel & 7]; }

 private:
  ST_GEO_PEN m_pen;
  ST_GEO_BRUSH m_brush;
  ST_GEO_FONT m_font;
  unsigned char m_gStart[kDspDataLevels];
  unsigned char m_gEnd[kDspDataLevels];
  unsigned char m_aStart[kDspDataLevels];
  unsigned char m_aEnd[kDspDataLevels];
  unsigned short m_nLayerId;
};

/* The data a loader keeps per block and layer, deleted by the entry; its
 * records are declared with the display-block loader
 * (engine/view/basemap/DspBlockData.h). */
class CDspBlockData;

class CDspStyleEntry : public CMHeapObject {
 public:
  /* Takes ownership of the style. */
  explicit CDspStyleEntry(CDspLayerStyle* style);
  virtual ~CDspStyleEntry();
  CDspStyleEntry(const CDspStyleEntry&) = delete;
  CDspStyleEntry& operator=(const CDspStyleEntry&) = delete;

  CDspLayerStyle* GetStyle() const { return m_pStyle; }
  CDspBlockData* GetBlockData(unsigned blockId) const;
  /* Replaces (and deletes) what was stored for the block. */
  void SetBlockData(unsigned blockId, CDspBlockData* data);
  void MarkBlock(unsigned blockId);
  /* Either map holds a non-null value for the block. */
  bool IsBlockKnown(unsigned blockId) const;
  /* Deletes every data object and empties the data map; marks stay. */
  void ReleaseData();

 private:
  CDspLayerStyle* m_pStyle;
  CMMapPtrToPtr m_data;
  CMMapPtrToPtr m_marks;
};

/* Base of the display loaders. */
class IDspLoader : public CMHeapObject {
 public:
  IDspLoader() {}
  virtual ~IDspLoader() {}
  IDspLoader(const IDspLoader&) = delete;
  IDspLoader& operator=(const IDspLoader&) = delete;

  /* Loads the blocks of the request for the style entries of the draw
   * list into the block list; 1 on success, else 0 with the cause (5: out
   * of block memory). */
  virtual int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList, EnSysErrorCode& error) = 0;
  virtual int GetBlockIdAt(const ST_GEO_PTXY&) { return -1; }
  virtual void QueryRect(const ST_GEO_RECT&, int) {}
  virtual ST_GEO_RECT GetBlockRect(const ST_GEO_PTXY&) { return ST_GEO_RECT{0, 0, 0, 0}; }
  /* Closes the data files the loader keeps open (map-data refresh). */
  virtual void CloseFiles() {}
};

/* Base of the display drawers.  The target is the frame's drawing target
 * (its type belongs to the frame pipeline). */
class IDspDrawer : public CMHeapObject {
 public:
  IDspDrawer() {}
  virtual ~IDspDrawer() {}
  IDspDrawer(const IDspDrawer&) = delete;
  IDspDrawer& operator=(const IDspDrawer&) = delete;

  virtual int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int pyMap) = 0;
  virtual int DrawSecond(void*, CMPtrList&, CMPtrList&) { return 1; }
};

class CDspLayer : public CMHeapObject {
 public:
  /* Takes ownership of loader and drawer (either may be null). */
  CDspLayer(int id, IDspLoader* loader, IDspDrawer* drawer);
  virtual ~CDspLayer();
  CDspLayer(const CDspLayer&) = delete;
  CDspLayer& operator=(const CDspLayer&) = delete;

  /* Chooses the draw list for the request's scale level (every entry whose
   * style shows geometry or annotation there, in list order) and loads it:
   * 1 at once when nothing is to be drawn, else the loader's result; no
   * loader: 0 with error 2. */
  virtual int Load(const CDspLoadRequest& request, EnSysErrorCode& error);
  /* The drawer's Draw with the draw list; nothing without a drawer. */
  virtual int Draw(void* target);
  virtual int DrawSecond(void* target);
  virtual CMPtrList* GetDrawList() { return &m_drawList; }
  /* Every entry's block data, then the block list, released. */
  virtual void ReleaseData();

  /* Appends an entry (owned); false when memory runs out (not taken). */
  bool AddStyleEntry(CDspStyleEntry* entry);
  /* The first entry whose style has that layer id, or null. */
  CDspStyleEntry* FindStyleEntry(int layerId) const;
  int GetBlockIdAt(const ST_GEO_PTXY& pt) { return m_pLoader ? m_pLoader->GetBlockIdAt(pt) : -1; }

  int GetId() const { return m_nId; }
  IDspLoader* GetLoader() const { return m_pLoader; }
  IDspDrawer* GetDrawer() const { return m_pDrawer; }
  CMPtrList& GetStyleEntries() { return m_entries; }
  CMPtrList& GetBlockList() { return m_blocks; }
  void SetPyMap(int flag) { m_nPyMap = flag; }
  int GetPyMap() const { return m_nPyMap; }

 protected:
  int m_nId;
  CMPtrList m_blocks;
  IDspLoader* m_pLoader;
  IDspDrawer* m_pDrawer;
  int m_nPyMap;
  CMPtrList m_entries;
  CMPtrList m_drawList;

 private:
  /* First entry per layer id below kIndexedIds, for the style setters. */
  static const int kIndexedIds = 256;
  CDspStyleEntry* m_byId[kIndexedIds];
};

/* The loader and drawer of one display map, registered by the subsystem
 * that reads its data.  Any entry may be null; CreateLayer, when set, makes
 * the layer itself (the user-map layer). */
struct ST_DSPMAP_FACTORY {
  IDspLoader* (*CreateLoader)();
  /* Given the loader just made (the terrain drawer uses it). */
  IDspDrawer* (*CreateDrawer)(IDspLoader* loader);
  CDspLayer* (*CreateLayer)(int id, IDspLoader* loader, IDspDrawer* drawer);
};

/* Sets (null: removes) the factory of a display map 0..8; false for other
 * values.  Registrations happen before the engine starts. */
bool RegisterDspMapFactory(int dspMap, const ST_DSPMAP_FACTORY* factory);
const ST_DSPMAP_FACTORY* GetDspMapFactory(int dspMap);

/* The display layer of a display map with its style entries (presets for
 * display map 7), or null for values outside 0..8 or out of memory. */
CDspLayer* CreateDspLayer(int dspMap);

/* Sum of |dx| + |dy| over consecutive points; 0 for fewer than two. */
int GetManhattanLength(const ST_GEO_PTXY* points, int count);

}  // namespace sde

#endif  // SDE_CDSPLAYER_H

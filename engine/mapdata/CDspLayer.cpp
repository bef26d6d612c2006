/*
 * CDspLayer.cpp — see sde/CDspLayer.h.
 */
#include "sde/CDspLayer.h"

#include <cstdlib>
#include <cstring>

#include "view/basemap/DspBlockData.h"

namespace sde {

namespace {

// Builds the layer object of a display map and decides which of its styles are shown at a scale
// level. CreateDspLayer combines the registered factory's loader, drawer and layer and adds one
// style entry per layer id. Load collects the entries whose ranges contain the requested level
// into a draw list, which the loader fills with data and which Draw and DrawSecond then pass to
// the drawer, so both work on the selection of the last Load. The layer owns its entries, loader
// and drawer; each entry owns its style and block data.
const ST_DSPMAP_FACTORY* s_factories[EN_DSPMAP_COUNT] = {};

/* Layer ids per display map: first, last (first > last: none).  The base
 * maps 0-3 also carry the area and trail layers above the POI ids. */
const int kLayerIds[EN_DSPMAP_COUNT][2] = {{1, kDspLastExtraRoad}, {1, kDspLastExtraRoad}, {1, kDspLastExtraRoad},
                                           {1, kDspLastExtraRoad}, {0, 9},
                                           {0, 0},   {0, 12}, {0, 1},  {1, 0}};

// One matching data level is enough. Both ends count: a pair 5 to 8 accepts 5 and 8, while a pair
// whose start lies above its end accepts nothing.
bool InRange(const unsigned char* start, const unsigned char* end, unsigned char level) {
  for (int i = 0; i < kDspDataLevels; ++i)
    if (start[i] <= level && level <= end[i]) return true;
  return false;
}

/* Terrain shows at every level with a fixed look. */
void SetTerrainPreset(CDspLayerStyle& style) {
  ST_GEO_PEN pen;
  std::memset(&pen, 0, sizeof(pen));
  pen.clrBorder = 0x404080;
  pen.clrLine = 0x404080;
  pen.byWidth[0] = 1;
  pen.byScaleCount = 50;
  pen.byStyle = 0;
  style.SetTool(pen);
  style.SetBrush(ST_GEO_BRUSH{0});
  style.SetFont(ST_GEO_FONT{0x000000, 0xFFFFFF, 16, 32});
  // Levels are single bytes, so 0 to 255 leaves none out.
  style.SetGStartAll(0);
  style.SetGEndAll(255);
  style.SetAStartAll(0);
  style.SetAEndAll(255);
}

}  // namespace

// An index outside the table leaves first and last untouched. The pair {0, 0} means the single id
// 0 and gives true; {1, 0} is stored into the outputs but gives false.
bool GetDspMapLayerIds(int dspMap, int& first, int& last) {
  if (dspMap < 0 || dspMap >= EN_DSPMAP_COUNT) return false;
  first = kLayerIds[dspMap][0];
  last = kLayerIds[dspMap][1];
  return first <= last;
}

/* ---- CDspLayerStyle ------------------------------------------------ */

CDspLayerStyle::CDspLayerStyle(int layerId) : m_nLayerId(static_cast<unsigned short>(layerId)) {
  std::memset(&m_pen, 0, sizeof(m_pen));
  m_brush.clrFill = 0;
  std::memset(&m_font, 0, sizeof(m_font));
  // Zeroed ranges are not empty: each pair is 0 to 0, so a new style is in range at level 0 until
  // its ranges are set.
  std::memset(m_gStart, 0, sizeof(m_gStart));
  std::memset(m_gEnd, 0, sizeof(m_gEnd));
  std::memset(m_aStart, 0, sizeof(m_aStart));
  std::memset(m_aEnd, 0, sizeof(m_aEnd));
}

bool CDspLayerStyle::InGLevel(unsigned char level) const { return InRange(m_gStart, m_gEnd, level); }
bool CDspLayerStyle::InALevel(unsigned char level) const { return InRange(m_aStart, m_aEnd, level); }

// Unlike InGLevel, this tests the range of one data level only, so a level accepted there can be
// refused here.
bool CDspLayerStyle::InGLevelAt(unsigned char level, int dataLevel) const {
  if (dataLevel < 0 || dataLevel >= kDspDataLevels) return false;
  return m_gStart[dataLevel] <= level && level <= m_gEnd[dataLevel];
}

bool CDspLayerStyle::InALevelAt(unsigned char level, int dataLevel) const {
  if (dataLevel < 0 || dataLevel >= kDspDataLevels) return false;
  return m_aStart[dataLevel] <= level && level <= m_aEnd[dataLevel];
}

void CDspLayerStyle::SetGStartAll(unsigned char v) { std::memset(m_gStart, v, sizeof(m_gStart)); }
void CDspLayerStyle::SetGEndAll(unsigned char v) { std::memset(m_gEnd, v, sizeof(m_gEnd)); }
void CDspLayerStyle::SetAStartAll(unsigned char v) { std::memset(m_aStart, v, sizeof(m_aStart)); }
void CDspLayerStyle::SetAEndAll(unsigned char v) { std::memset(m_aEnd, v, sizeof(m_aEnd)); }

void CDspLayerStyle::SetGLevelAt(int dataLevel, unsigned char start, unsigned char end) {
  if (dataLevel < 0 || dataLevel >= kDspDataLevels) return;
  m_gStart[dataLevel] = start;
  m_gEnd[dataLevel] = end;
}

void CDspLayerStyle::SetALevelAt(int dataLevel, unsigned char start, unsigned char end) {
  if (dataLevel < 0 || dataLevel >= kDspDataLevels) return;
  m_aStart[dataLevel] = start;
  m_aEnd[dataLevel] = end;
}

/* ---- CDspStyleEntry ------------------------------------------------ */

CDspStyleEntry::CDspStyleEntry(CDspLayerStyle* style) : m_pStyle(style) {}

CDspStyleEntry::~CDspStyleEntry() {
  ReleaseData();
  delete m_pStyle;
}

CDspBlockData* CDspStyleEntry::GetBlockData(unsigned blockId) const {
  void* value = nullptr;
  return m_data.Lookup(blockId, value) ? static_cast<CDspBlockData*>(value) : nullptr;
}

// Takes ownership of data and deletes what the slot held before. Setting the same pointer again
// must not delete it, hence the comparison. Null drops the old data but leaves the key in the map,
// which is why IsBlockKnown tests the value as well.
void CDspStyleEntry::SetBlockData(unsigned blockId, CDspBlockData* data) {
  void*& slot = m_data[blockId];
  if (slot != data) delete static_cast<CDspBlockData*>(slot);
  slot = data;
}

// The value 1 is only a non-null flag and must not be dereferenced or deleted; that is why marks
// have a map apart from m_data.
void CDspStyleEntry::MarkBlock(unsigned blockId) { m_marks[blockId] = reinterpret_cast<void*>(1); }

bool CDspStyleEntry::IsBlockKnown(unsigned blockId) const {
  void* value = nullptr;
  if (m_data.Lookup(blockId, value) && value) return true;
  value = nullptr;
  return m_marks.Lookup(blockId, value) && value;
}

// Only the data map is emptied; a block that was marked is still known afterwards.
void CDspStyleEntry::ReleaseData() {
  MPOSITION pos = m_data.GetStartPosition();
  while (pos) {
    unsigned key;
    void* value;
    m_data.GetNextAssoc(pos, key, value);
    delete static_cast<CDspBlockData*>(value);
  }
  m_data.RemoveAll();
}

/* ---- CDspLayer ----------------------------------------------------- */

CDspLayer::CDspLayer(int id, IDspLoader* loader, IDspDrawer* drawer)
    : m_nId(id), m_blocks(10), m_pLoader(loader), m_pDrawer(drawer), m_nPyMap(0), m_entries(10), m_drawList(10) {
  std::memset(m_byId, 0, sizeof(m_byId));
}

CDspLayer::~CDspLayer() {
  m_blocks.RemoveAll();
  // The draw list borrows its pointers from m_entries, so it is emptied without deleting and
  // before the entries go.
  m_drawList.RemoveAll();
  for (MPOSITION pos = m_entries.GetHeadPosition(); pos;) delete static_cast<CDspStyleEntry*>(m_entries.GetNext(pos));
  m_entries.RemoveAll();
  // A factory's drawer is created with a pointer to this loader, so a drawer's destructor must not
  // use it.
  delete m_pLoader;
  delete m_pDrawer;
}

// Rebuilds the draw list from scratch. An entry is taken once if either its G or its A ranges
// match, in the order in which the entries were added.
int CDspLayer::Load(const CDspLoadRequest& request, EnSysErrorCode& error) {
  m_drawList.RemoveAll();
  // Scale levels beyond a byte are shown by no range.
  if (request.nLevel >= 0 && request.nLevel <= 255) {
    const unsigned char level = static_cast<unsigned char>(request.nLevel);
    for (MPOSITION pos = m_entries.GetHeadPosition(); pos;) {
      CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(m_entries.GetNext(pos));
      const CDspLayerStyle* style = entry->GetStyle();
      if (style->InGLevel(level) || style->InALevel(level)) {
        if (!m_drawList.AddTail(entry)) {
          error = EN_ERR_MEMORY;
          return 0;
        }
      }
    }
  }
  // Nothing to show counts as success, and this comes before the loader test: a layer without a
  // loader fails only at levels where some style is visible.
  if (m_drawList.IsEmpty()) return 1;
  if (!m_pLoader) {
    error = EN_ERR_FILE;
    return 0;
  }
  return m_pLoader->Load(request, m_blocks, m_drawList, error);
}

int CDspLayer::Draw(void* target) {
  return m_pDrawer ? m_pDrawer->Draw(target, m_blocks, m_drawList, m_nPyMap) : 0;
}

// Without a drawer this gives 1, whereas Draw gives 0.
int CDspLayer::DrawSecond(void* target) {
  return m_pDrawer ? m_pDrawer->DrawSecond(target, m_blocks, m_drawList) : 1;
}

// Styles and entries survive, and so does the draw list; only loaded data is dropped.
void CDspLayer::ReleaseData() {
  for (MPOSITION pos = m_entries.GetHeadPosition(); pos;)
    static_cast<CDspStyleEntry*>(m_entries.GetNext(pos))->ReleaseData();
  m_blocks.RemoveAll();
}

// On success the layer owns the entry; on false it stays with the caller, who must delete it.
bool CDspLayer::AddStyleEntry(CDspStyleEntry* entry) {
  if (!entry || !m_entries.AddTail(entry)) return false;
  const int id = entry->GetStyle()->GetLayerId();
  // The first entry with an id keeps the table place. A later duplicate is still considered by
  // Load, but FindStyleEntry does not return it.
  if (id < kIndexedIds && !m_byId[id]) m_byId[id] = entry;
  return true;
}

CDspStyleEntry* CDspLayer::FindStyleEntry(int layerId) const {
  // AddStyleEntry puts every id in this range into the table, so a null here means absent and no
  // walk is needed.
  if (layerId >= 0 && layerId < kIndexedIds) return m_byId[layerId];
  for (MPOSITION pos = m_entries.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(m_entries.GetNext(pos));
    if (entry->GetStyle()->GetLayerId() == layerId) return entry;
  }
  return nullptr;
}

/* ---- Factories ----------------------------------------------------- */

bool RegisterDspMapFactory(int dspMap, const ST_DSPMAP_FACTORY* factory) {
  if (dspMap < 0 || dspMap >= EN_DSPMAP_COUNT) return false;
  // Only the pointer is kept, so the factory must live as long as it is registered. Null removes
  // the registration.
  s_factories[dspMap] = factory;
  return true;
}

const ST_DSPMAP_FACTORY* GetDspMapFactory(int dspMap) {
  return dspMap >= 0 && dspMap < EN_DSPMAP_COUNT ? s_factories[dspMap] : nullptr;
}

CDspLayer* CreateDspLayer(int dspMap) {
  if (dspMap < 0 || dspMap >= EN_DSPMAP_COUNT) return nullptr;
  const ST_DSPMAP_FACTORY* f = s_factories[dspMap];
  IDspLoader* loader = f && f->CreateLoader ? f->CreateLoader() : nullptr;
  IDspDrawer* drawer = f && f->CreateDrawer ? f->CreateDrawer(loader) : nullptr;
  // Without a registered factory this is a plain CDspLayer with null loader and drawer. Once the
  // layer exists it owns both, so the later failure path deletes only the layer.
  CDspLayer* layer = f && f->CreateLayer ? f->CreateLayer(dspMap, loader, drawer) : new CDspLayer(dspMap, loader, drawer);
  if (!layer) {
    delete loader;
    delete drawer;
    return nullptr;
  }
  int first, last;
  if (GetDspMapLayerIds(dspMap, first, last)) {
    for (int id = first; id <= last; ++id) {
      CDspLayerStyle* style = new CDspLayerStyle(id);
      CDspStyleEntry* entry = style ? new CDspStyleEntry(style) : nullptr;
      if (!entry || !layer->AddStyleEntry(entry)) {
        // An entry deletes its style, so the style is deleted directly only when no entry was
        // made.
        if (entry)
          delete entry;
        else
          delete style;
        delete layer;
        return nullptr;
      }
      // The entry already in the layer holds this same style object, so the preset reaches it.
      if (dspMap == EN_DSPMAP_TERRAIN) SetTerrainPreset(*style);
    }
  }
  return layer;
}

// Sums |dx| + |dy| over neighbouring points: (0,0), (3,4), (3,0) give 7 + 4 = 11. Widening before
// the subtraction keeps a step from -2000000000 to 2000000000 exact; the total is then capped at
// 0x7FFFFFFF.
int GetManhattanLength(const ST_GEO_PTXY* points, int count) {
  if (!points || count < 2) return 0;
  long long sum = 0;
  for (int i = 1; i < count; ++i)
    sum += std::llabs(static_cast<long long>(points[i].x) - points[i - 1].x) +
           std::llabs(static_cast<long long>(points[i].y) - points[i - 1].y);
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(sum);
}

}  // namespace sde

/*
 * CMDataLayer.cpp — data layers: settings record, features by block.
 *
 * Invariants:
 *   1. Every entry of the block map is a non-null owned CMPtrList whose
 *      entries are non-null owned CMFea pointers.
 *   2. A feature is in at most one block list.
 */
#include "sde/CMDataLayer.h"

#include <cstring>
#include <new>

#include "sde/CMImage.h"
#include "sde/CMMapPtrToPtr.h"
#include "sde/MSetString.h"

namespace sde {

// Holds a data layer's settings and its features, grouped into one list per block number. The
// layer reaches everything through this record, and its methods fall back to a neutral result when
// the record is missing. AddObject creates a block's list on first use and hands the feature over
// to the layer; DeleteObject, DeleteBlock and ClearObject delete features along with their
// entries. Field definitions and loader are owned as well and replaced through their setters. The
// point, line and area kinds at the end add only their own drawing settings.
struct CMDataLayer::Impl : public CMHeapObject {
  int nZValue = 0;
  int nLayerType = 0;
  ST_GEO_FONT stFont = kDefaultGeoFont;
  CMFieldDefs* pFields = nullptr;
  int nVisible = 1;
  int nLayerId = -1;
  char* pName = nullptr;
  char* pComment = nullptr;
  ST_GEO_RECT rtRange = {-18000000, 9000000, 18000000, -9000000};
  int nFieldAnnotation = -1;
  float fMinGScale = 0.0f;
  float fMaxGScale = 1.0e10f;
  float fMinAScale = 0.0f;
  float fMaxAScale = 1.0e10f;
  CMMapPtrToPtr mapBlocks;
  CMDataLoader* pLoader = nullptr;
};

CMDataLayer::CMDataLayer() : m_pImpl(new Impl) {}

CMDataLayer::~CMDataLayer() {
  if (!m_pImpl) return;
  // The features must go while the block map still exists, since the map is the only way to reach
  // their lists.
  ClearObject();
  delete m_pImpl->pFields;
  MSetString(m_pImpl->pName, nullptr);
  MSetString(m_pImpl->pComment, nullptr);
  delete m_pImpl->pLoader;
  delete m_pImpl;
  m_pImpl = nullptr;
}

enMLayerType CMDataLayer::GetLayerType() const {
  return m_pImpl ? static_cast<enMLayerType>(m_pImpl->nLayerType) : MLAYER_POINT;
}

// ---- Settings ------------------------------------------------------------------

void CMDataLayer::SetZValue(int z) {
  if (m_pImpl) m_pImpl->nZValue = z;
}
int CMDataLayer::GetZValue() const { return m_pImpl ? m_pImpl->nZValue : 0; }

// Null leaves the present font in place; unlike the strings, a font cannot be cleared.
void CMDataLayer::SetFont(const ST_GEO_FONT* font) {
  if (m_pImpl && font) m_pImpl->stFont = *font;
}
ST_GEO_FONT* CMDataLayer::GetFont() { return m_pImpl ? &m_pImpl->stFont : nullptr; }

void CMDataLayer::SetFields(CMFieldDefs* fields) {
  // The layer takes ownership of fields. Setting the pointer it already holds must do nothing, or
  // the delete below would destroy the object about to be stored.
  if (!m_pImpl || fields == m_pImpl->pFields) return;
  delete m_pImpl->pFields;
  m_pImpl->pFields = fields;
}
CMFieldDefs* CMDataLayer::GetFields() const { return m_pImpl ? m_pImpl->pFields : nullptr; }

void CMDataLayer::SetVisible(int visible) {
  if (m_pImpl) m_pImpl->nVisible = visible;
}
int CMDataLayer::GetVisible() const { return m_pImpl ? m_pImpl->nVisible : 0; }

void CMDataLayer::SetLayerId(int id) {
  if (m_pImpl) m_pImpl->nLayerId = id;
}
int CMDataLayer::GetLayerId() const { return m_pImpl ? m_pImpl->nLayerId : -1; }

void CMDataLayer::SetLayerName(const char* name) {
  if (m_pImpl) MSetString(m_pImpl->pName, name);
}
char* CMDataLayer::GetLayerName() const { return m_pImpl ? m_pImpl->pName : nullptr; }

void CMDataLayer::SetLayerComment(const char* comment) {
  if (m_pImpl) MSetString(m_pImpl->pComment, comment);
}
char* CMDataLayer::GetLayerComment() const { return m_pImpl ? m_pImpl->pComment : nullptr; }

void CMDataLayer::SetLayerRange(ST_GEO_RECT range) {
  if (m_pImpl) m_pImpl->rtRange = range;
}
ST_GEO_RECT CMDataLayer::GetLayerRange() const { return m_pImpl ? m_pImpl->rtRange : ST_GEO_RECT{0, 0, 0, 0}; }

void CMDataLayer::SetFieldAnnotation(int index) {
  if (m_pImpl) m_pImpl->nFieldAnnotation = index;
}
int CMDataLayer::GetFieldAnnotation() const { return m_pImpl ? m_pImpl->nFieldAnnotation : -1; }

void CMDataLayer::SetLayerGScale(float minScale, float maxScale) {
  if (!m_pImpl) return;
  m_pImpl->fMinGScale = minScale;
  m_pImpl->fMaxGScale = maxScale;
}

void CMDataLayer::SetLayerAScale(float minScale, float maxScale) {
  if (!m_pImpl) return;
  m_pImpl->fMinAScale = minScale;
  m_pImpl->fMaxAScale = maxScale;
}

// Both limits are exclusive: with the defaults of 0 and 1.0e10 a scale of 5000 is inside, while 0
// and 1.0e10 themselves are outside.
int CMDataLayer::InLayerGScale(float scale) const {
  return m_pImpl && m_pImpl->fMinGScale < scale && scale < m_pImpl->fMaxGScale ? 1 : 0;
}

int CMDataLayer::InLayerAScale(float scale) const {
  return m_pImpl && m_pImpl->fMinAScale < scale && scale < m_pImpl->fMaxAScale ? 1 : 0;
}

void CMDataLayer::SetDataLoader(CMDataLoader* loader) {
  // Same ownership rule as for the fields: the old loader is deleted, and null just removes it.
  if (!m_pImpl || loader == m_pImpl->pLoader) return;
  delete m_pImpl->pLoader;
  m_pImpl->pLoader = loader;
}
CMDataLoader* CMDataLayer::GetDataLoader() const { return m_pImpl ? m_pImpl->pLoader : nullptr; }

int CMDataLayer::GetFieldColumn(const char* name) const {
  if (!name || !m_pImpl || !m_pImpl->pFields) return -1;
  const CMFieldDefs& fields = *m_pImpl->pFields;
  for (int i = 0; i < fields.GetFieldCount(); ++i) {
    // Empty slots and unnamed fields are skipped but still counted, so the result is the true
    // column index. The comparison is case-sensitive and the first match wins.
    const CMFieldDef* f = fields[i];
    if (f && f->GetFieldName() && std::strcmp(f->GetFieldName(), name) == 0) return i;
  }
  return -1;
}

// ---- Factories -----------------------------------------------------------------

CMFea* CMDataLayer::CreateFea(enMFeaType type) {
  switch (type) {
    case MFEA_POINT:
      return new CMFeaPoint;
    case MFEA_POINTZ:
      return new CMFeaPointZ;
    case MFEA_MPOINT:
      return new CMFeaMPoint;
    case MFEA_MPOINTZ:
      return new CMFeaMPointZ;
    case MFEA_LINE:
      return new CMFeaLine;
    case MFEA_MLINE:
      return new CMFeaMLine;
    case MFEA_MLINEZ:
      return new CMFeaMLineZ;
    case MFEA_POLYGON:
      return new CMFeaPolygon;
    case MFEA_MPOLYGON:
      return new CMFeaMPolygon;
    case MFEA_MPOLYGONZ:
      return new CMFeaMPolygonZ;
    case MFEA_GRID:
      return new CMFeaGrid;
    default:
      return nullptr;
  }
}

CMFieldDef* CMDataLayer::CreateField(enMFieldType type) {
  CMFieldDef* f = nullptr;
  switch (type) {
    case MFIELD_NONE:
      f = new CMFieldDef;
      break;
    case MFIELD_INTEGER:
      f = new CMIntegerFieldDef;
      break;
    case MFIELD_NUMERIC:
      f = new CMNumFieldDef;
      break;
    case MFIELD_LOGICAL:
      f = new CMLogicalFieldDef;
      break;
    case MFIELD_STRING:
      f = new CMStringFieldDef;
      break;
    default:
      return nullptr;
  }
  // Set in one place for every kind; a type with no class here has already left through the
  // default branch.
  if (f) f->SetFieldType(type);
  return f;
}

CMFieldDefs* CMDataLayer::CreateFields() { return new CMFieldDefs; }
void CMDataLayer::DestroyFields(CMFieldDefs* fields) { delete fields; }
void CMDataLayer::DestroyFea(CMFea* fea) { delete fea; }
void CMDataLayer::DestroyField(CMFieldDef* field) { delete field; }

// ---- Features by block -------------------------------------------------------------

int CMDataLayer::AddObject(CMFea* f, int block) {
  if (!f || !m_pImpl) return 0;
  // Negative block numbers are allowed: -1 becomes the largest unsigned key. Every lookup and
  // removal uses the same conversion, so they meet the same entry.
  const unsigned key = static_cast<unsigned>(block);
  CMMapPtrToPtr& map = m_pImpl->mapBlocks;
  unsigned bucket;
  CMPtrList* list = nullptr;
  // GetAssocAt only looks, whereas map[key] would add an entry with no list behind it.
  if (CMMapPtrToPtr::CAssoc* a = map.GetAssocAt(key, bucket)) {
    list = static_cast<CMPtrList*>(a->value);
  } else {
    // The list is built by placement in engine heap memory, so it must be taken down by an
    // explicit destructor call and EngineHeapFree, as in FreeBlockList, never by delete.
    void* block = EngineHeapAlloc(sizeof(CMPtrList));
    if (!block) return 0;
    list = new (block) CMPtrList(10);
    // The count tells whether the key went in: 4 before and 5 after is success, 4 and 4 is a
    // refusal.
    const int before = map.GetCount();
    map[key] = list;
    if (map.GetCount() == before) {  // the map could not take the key
      list->~CMPtrList();
      EngineHeapFree(list);
      return 0;
    }
  }
  if (!list->AddTail(f)) {
    // A list made just now would otherwise stay behind as an empty block. The feature is not
    // deleted when 0 is returned; it still belongs to the caller.
    if (list->IsEmpty()) DeleteBlock(block);
    return 0;
  }
  return 1;
}

CMPtrList* CMDataLayer::GetObjects(int block) const {
  if (!m_pImpl) return nullptr;
  unsigned bucket;
  CMMapPtrToPtr::CAssoc* a = m_pImpl->mapBlocks.GetAssocAt(static_cast<unsigned>(block), bucket);
  return a ? static_cast<CMPtrList*>(a->value) : nullptr;
}

void CMDataLayer::DeleteObject(CMFea* f, int block) {
  // The feature is deleted only if this block really holds it. A list that becomes empty stays in
  // the map and is still counted by GetBlockCount.
  CMPtrList* list = GetObjects(block);
  if (!list || !f) return;
  MPOSITION pos = list->Find(f);
  if (!pos) return;
  list->RemoveAt(pos);
  delete f;
}

namespace {

void FreeBlockList(CMPtrList* list) {
  if (!list) return;
  // GetNext moves pos on before the feature is deleted. Every entry is deleted here, so a feature
  // must have been added once only.
  for (MPOSITION pos = list->GetHeadPosition(); pos;) delete static_cast<CMFea*>(list->GetNext(pos));
  list->~CMPtrList();
  EngineHeapFree(list);
}

}  // namespace

void CMDataLayer::DeleteBlock(int block) {
  CMPtrList* list = GetObjects(block);
  if (!list) return;
  // Until RemoveKey has run, the map entry points to freed memory, so nothing may look the block
  // up between these two steps.
  FreeBlockList(list);
  m_pImpl->mapBlocks.RemoveKey(static_cast<unsigned>(block));
}

void CMDataLayer::ClearObject() {
  if (!m_pImpl) return;
  CMMapPtrToPtr& map = m_pImpl->mapBlocks;
  // Only the lists are freed during the walk; the entries stay so that pos remains usable, and
  // RemoveAll drops them together.
  for (MPOSITION pos = map.GetStartPosition(); pos;) {
    unsigned key;
    void* value;
    map.GetNextAssoc(pos, key, value);
    FreeBlockList(static_cast<CMPtrList*>(value));
  }
  map.RemoveAll();
}

int CMDataLayer::GetBlockCount() const { return m_pImpl ? m_pImpl->mapBlocks.GetCount() : 0; }

// ---- Kinds ---------------------------------------------------------------------------

CMDataPtLayer::~CMDataPtLayer() { delete m_pIcon; }

int CMDataPtLayer::SetIcon(const unsigned char* data, int size) {
  if (!data || size <= 0) return 0;
  CMImage* icon = new CMImage;
  if (!icon) return 0;
  // The new image is loaded completely before the old icon is touched, so a failed load returns 0
  // and leaves the layer with the icon it had.
  if (!icon->LoadFromMemory(data, size)) {
    delete icon;
    return 0;
  }
  delete m_pIcon;
  m_pIcon = icon;
  return 1;
}

CMDataLineLayer::CMDataLineLayer() : m_stPen(MakeGeoPen(0, 0, 1, 4)), m_nOpacity(255) {}

void CMDataLineLayer::SetPen(const ST_GEO_PEN* pen) {
  if (pen) m_stPen = *pen;
}

CMDataAreaLayer::CMDataAreaLayer() : m_stBrush{0xFF0000}, m_stPen(MakeGeoPen(0, 0, 1, 255)), m_nOpacity(255) {}

void CMDataAreaLayer::SetBrush(const ST_GEO_BRUSH* brush) {
  if (brush) m_stBrush = *brush;
}

void CMDataAreaLayer::SetPen(const ST_GEO_PEN* pen) {
  if (pen) m_stPen = *pen;
}

}  // namespace sde

/*
 * CMShpDataMng.cpp — see sde/CMShpDataMng.h; file layout in
 * mapdata/shapes/ShpDataFormat.h.
 *
 * Every read of the file is checked against the file's length and every
 * read inside a block against the block's length: node ids must grow from
 * parent to child and stay below the node count (a damaged table can form
 * no cycle), each node is visited once per load, and a block whose sizes
 * or contents do not add up is skipped as a whole.
 */
#include "sde/CMShpDataMng.h"

#include <cstring>
#include <string>
#include <vector>

#include "mapdata/shapes/ShpDataFormat.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMFieldDef.h"
#include "sde/CMFieldDefs.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "sde/MFileSys.h"
#include "sde/OffsetDatum.h"

namespace sde {

using namespace shpfmt;

namespace {

// Turns a shapefile into a map layer and fills that layer block by block as areas are asked for.
// CMShpDataMng derives the .mbk path, has the file converted when it fails the check, and joins a
// loader to a new layer. Open must succeed before AttachLayer, which uses the layout and extent
// read there, and Load adds nothing until a layer is attached. Load walks the node tree, and
// LoadBlock unpacks a node's features into the layer under the node's id. The layer's objects
// serve as the cache: a node that already has some is not read again.
enMFeaType FeaTypeOf(int shapeType) {
  switch (shapeType) {
    case 1:
    // The types in the twenties carry measures, which are not passed on to the features, so 21
    // becomes the same plain point as 1; 23, 25 and 28 fold the same way.
    case 21:
      return MFEA_POINT;
    case 11:
      return MFEA_POINTZ;
    case 8:
    case 28:
      return MFEA_MPOINT;
    case 18:
      return MFEA_MPOINTZ;
    case 3:
    case 23:
      return MFEA_MLINE;
    case 13:
      return MFEA_MLINEZ;
    case 5:
    case 25:
      return MFEA_MPOLYGON;
    default:
      return MFEA_MPOLYGONZ;  // 15
  }
}

enMLayerType LayerTypeOf(enMFeaType t) {
  // Depends on the numeric order of enMFeaType: 4 to 6 count as lines and 7 to 9 as areas, and a
  // value that matches no test becomes a point layer.
  if (t >= 4 && t <= 6) return MLAYER_LINE;
  if (t >= 7 && t <= 9) return MLAYER_AREA;
  if (t == MFEA_GRID) return MLAYER_GRID;
  return MLAYER_POINT;
}

enMFieldType FieldTypeOf(uint32_t kind) {
  switch (kind) {
    case kText:
      return MFIELD_STRING;
    case kInteger:
      return MFIELD_INTEGER;
    case kNumeric:
      return MFIELD_NUMERIC;
    case kLogical:
      return MFIELD_LOGICAL;
    default:
      return MFIELD_NONE;
  }
}

ST_GEO_PTXY ToDatum(int32_t x, int32_t y) {
  double ox, oy;
  ToChinaOffsetCoords(x * 1e-5, y * 1e-5, &ox, &oy);
  return ST_GEO_PTXY{static_cast<int32_t>(ox * 100000.0), static_cast<int32_t>(oy * 100000.0)};
}

}  // namespace

CMShpDataLoader::CMShpDataLoader(int mapEncrypt)
    : m_eFeaType(MFEA_POINT),
      m_pLayer(nullptr),
      m_pIds(nullptr),
      m_nIds(0),
      m_nIdCapacity(0),
      m_pLayout(new Layout),
      m_rtExtent{0, 0, 0, 0},
      m_nFileLength(0),
      m_bEncrypt(mapEncrypt) {}

CMShpDataLoader::~CMShpDataLoader() {
  EngineHeapFree(m_pIds);
  delete m_pLayout;
  m_file.Close();
}

ST_GEO_RECT CMShpDataLoader::ToMapDatum(ST_GEO_RECT r) const {
  if (!m_bEncrypt) return r;
  const ST_GEO_PTXY a = ToDatum(r.left, r.top), b = ToDatum(r.right, r.bottom);
  return ST_GEO_RECT{a.x, a.y, b.x, b.y};
}

int CMShpDataLoader::Open(const char* mbkPath) {
  if (!mbkPath || !m_file.Open(mbkPath)) return 0;
  m_nFileLength = m_file.GetFileLength();
  // The 2 stands for the end mark, and this test also keeps the later m_nFileLength - 2 from
  // wrapping below zero.
  if (m_nFileLength < static_cast<unsigned long>(kFieldsOffset) + 2) return 0;
  // The fixed part: field records and names lie before the node table.
  uint8_t fixed[kFieldsOffset];
  if (m_file.ReadFile(0, fixed, kFieldsOffset) != kFieldsOffset) return 0;
  // The node table's offset lies in the fixed part, so it is read first to learn how many bytes of
  // field records and names ParseLayout needs.
  const int32_t table = I32(fixed + kLayerOffset + 24);
  if (table < kFieldsOffset || static_cast<unsigned long>(table) > m_nFileLength - 2) return 0;
  std::vector<uint8_t> head(static_cast<size_t>(table));
  if (m_file.ReadFile(0, head.data(), head.size()) != head.size()) return 0;
  if (!ParseLayout(head.data(), head.size(), m_nFileLength, *m_pLayout)) return 0;
  m_eFeaType = FeaTypeOf(m_pLayout->shapeType);
  m_rtExtent = ToMapDatum(m_pLayout->extent);
  return 1;
}

void CMShpDataLoader::AttachLayer(CMDataLayer* layer) {
  m_pLayer = layer;
  if (!layer) return;
  layer->SetLayerRange(m_rtExtent);
  CMFieldDefs* defs = CMDataLayer::CreateFields();
  if (!defs) return;
  layer->SetFields(defs);
  defs->SetFieldCount(m_pLayout->fieldCount);
  for (const Field& f : m_pLayout->fields) {
    CMFieldDef* def = CMDataLayer::CreateField(FieldTypeOf(f.kind));
    if (!def) continue;
    def->SetFieldName(f.name.c_str());
    // An accepted definition belongs to the list; only a refused one is still this function's to
    // destroy.
    if (!defs->AddField(def)) CMDataLayer::DestroyField(def);
  }
}

int CMShpDataLoader::Load(ST_GEO_RECT rect, int level) {
  (void)level;
  // Resets the count but keeps the array for reuse. A hidden layer or a rectangle outside the
  // extent thus reports no blocks, and the call still returns 1.
  m_nIds = 0;
  if (!m_pLayer || !m_pLayer->GetVisible() || !IntersectRectGeo(&rect, &m_rtExtent)) return 1;
  std::vector<unsigned char> seen(static_cast<size_t>(m_pLayout->nodeCount), 0);
  // Depth first from the root, children in order SW, SE, NE, NW.
  std::vector<int> stack(1, 0);
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    if (seen[id]) continue;
    seen[id] = 1;
    uint8_t entry[kNodeEntry];
    const unsigned long at =
        static_cast<unsigned long>(m_pLayout->tableOffset) + static_cast<unsigned long>(kNodeEntry) * id;
    if (m_file.ReadFile(at, entry, kNodeEntry) != kNodeEntry) continue;
    Node node;
    ParseNode(entry, node);
    // The caller's rectangle is in the layer's datum, so the node's must be converted before the
    // two are compared. A miss drops the whole subtree.
    const ST_GEO_RECT r = ToMapDatum(node.rect);
    if (!IntersectRectGeo(&r, &rect)) continue;
    if (node.count > 0) {
      // LoadBlock returns no result; the second GetObjects shows whether it added anything, so a
      // skipped block does not reach the id list.
      if (!m_pLayer->GetObjects(id)) LoadBlock(id, node);
      if (m_pLayer->GetObjects(id)) {
        if (m_nIds == m_nIdCapacity) {
          int* grown = static_cast<int*>(EngineHeapAlloc(sizeof(int) * (m_nIdCapacity + 8)));
          if (!grown) continue;
          if (m_pIds) std::memcpy(grown, m_pIds, sizeof(int) * m_nIds);
          EngineHeapFree(m_pIds);
          m_pIds = grown;
          m_nIdCapacity += 8;
        }
        m_pIds[m_nIds++] = id;
      }
    }
    if (node.child[0] == -1) continue;
    for (int q = 3; q >= 0; --q) {
      const int c = node.child[q];
      if (c > id && c < m_pLayout->nodeCount) stack.push_back(c);
    }
  }
  return 1;
}

void CMShpDataLoader::GetLoadBlock(int*& ids, int& count) {
  // The array stays the loader's own: the next Load overwrites it and may replace it when it
  // grows, so callers must not keep or free the pointer.
  ids = m_pIds;
  count = m_nIds;
}

// The range check, read, unpacking and parse each return before the layer is touched; features are
// built only once all of them have passed.
void CMShpDataLoader::LoadBlock(int id, const Node& node) {
  if (!NodeBlockSound(*m_pLayout, node, m_nFileLength)) return;
  std::vector<uint8_t> packed(node.packedSize);
  if (m_file.ReadFile(static_cast<unsigned long>(node.offset), packed.data(), packed.size()) != packed.size())
    return;
  std::vector<uint8_t> block(node.rawSize);
  unsigned long length = block.size();
  // Stays 0 for a compression code other than 0 or 1, so such a block is dropped by the test
  // below.
  int ok = 0;
  if (m_pLayout->compression == 0)
    ok = Zlib_uncompress(block.data(), length, packed.data(), packed.size());
  else if (m_pLayout->compression == 1)
    ok = Lzo_uncompress(block.data(), length, packed.data(), packed.size());
  if (!ok || length != node.rawSize) return;
  std::vector<BlockFeature> features;
  if (!ParseBlock(*m_pLayout, block.data(), length, node.count, features)) return;

  const int annotation = m_pLayer->GetFieldAnnotation();
  int slot = 0;
  uint32_t annotationKind = 0;
  const bool annotate = annotation >= 0 && annotation < m_pLayout->fieldCount;
  if (annotate) {
    // Slots lie in field order without gaps, so the annotation's slot starts after those of the
    // fields before it: for field 2, the slot sizes of fields 0 and 1 added up.
    for (int k = 0; k < annotation; ++k) slot += SlotSize(m_pLayout->fields[k].kind);
    annotationKind = m_pLayout->fields[annotation].kind;
  }
  const bool hasZ = HasZ(m_pLayout->shapeType);
  std::vector<ST_GEO_PTXY> pts;
  std::vector<float> z;
  std::vector<int> parts;
  for (const BlockFeature& bf : features) {
    CMFea* fea = CMDataLayer::CreateFea(m_eFeaType);
    if (!fea) return;
    if (annotate) {
      CMFieldDefs* values = CMDataLayer::CreateFields();
      CMFieldDef* value = CMDataLayer::CreateField(FieldTypeOf(annotationKind));
      if (values && value) {
        values->SetFieldCount(1);
        const uint8_t* s = bf.header + slot;
        bool set = true;
        switch (annotationKind) {
          case kText: {
            const uint32_t len = U32(s);
            // An empty text still gives the feature its field data, but no annotation.
            if (len == 0) {
              set = false;
              break;
            }
            // A text slot holds the length and then an offset counted from the start of the block.
            // The stored text has no terminator, so the length must bound the copy.
            std::string text(reinterpret_cast<const char*>(block.data() + U32(s + 4)), len);
            static_cast<CMStringFieldDef*>(value)->SetFieldValue(text.c_str());
            break;
          }
          case kInteger:
            static_cast<CMIntegerFieldDef*>(value)->SetFieldValue(I32(s));
            break;
          case kNumeric:
            static_cast<CMNumFieldDef*>(value)->SetFieldValue(F64(s));
            break;
          default:
            static_cast<CMLogicalFieldDef*>(value)->SetFieldValue(static_cast<char>(s[0]));
            break;
        }
        if (values->AddField(value)) {
          // Setting value and then values to null marks them as handed over, so the two destroy
          // calls below act only on what the feature did not get.
          value = nullptr;
          fea->SetData(values);
          values = nullptr;
          if (set) fea->SetAnnotation((*fea->GetData())[0]);
        }
      }
      CMDataLayer::DestroyField(value);
      CMDataLayer::DestroyFields(values);
    }
    const uint32_t n = bf.pointCount;
    pts.resize(n);
    const uint8_t* p = block.data() + bf.pointOffset;
    const uint8_t* d = block.data() + bf.deltaOffset;
    for (uint32_t k = 0; k < n; ++k) {
      pts[k] = ST_GEO_PTXY{I32(p + 8 * k), I32(p + 8 * k + 4)};
      if (m_bEncrypt) {
        // The delta is signed and must be narrowed to 16 bits before it is added: a stored 65534
        // moves the point by -2, not by 65534.
        pts[k].x += static_cast<int16_t>(U16(d + 4 * k));
        pts[k].y += static_cast<int16_t>(U16(d + 4 * k + 2));
      }
    }
    z.resize(hasZ ? n : 0);
    for (uint32_t k = 0; k < z.size(); ++k) z[k] = F32(block.data() + bf.zOffset + 4 * k);
    parts.resize(bf.partCount);
    // Entries are part sizes, not start indexes: 5 and 7 mean points 0 to 4 and points 5 to 11.
    for (uint32_t k = 0; k < bf.partCount; ++k) parts[k] = I32(block.data() + bf.partOffset + 4 * k);
    const int count = static_cast<int>(n);
    switch (m_eFeaType) {
      case MFEA_POINT:
      case MFEA_POINTZ:
        if (n) static_cast<CMFeaPoint*>(fea)->SetPosition(pts[0]);
        if (n && m_eFeaType == MFEA_POINTZ) static_cast<CMFeaPointZ*>(fea)->SetZValue(z[0]);
        break;
      case MFEA_MPOINT:
        static_cast<CMFeaPointList*>(fea)->SetPosition(pts.data(), count);
        break;
      case MFEA_MPOINTZ:
        static_cast<CMFeaMPointZ*>(fea)->SetPosition(pts.data(), count);
        static_cast<CMFeaMPointZ*>(fea)->SetZValue(z.data(), count);
        break;
      case MFEA_MLINEZ:
        static_cast<CMFeaMLineZ*>(fea)->SetPosition(pts.data(), parts.data(), static_cast<int>(parts.size()));
        static_cast<CMFeaMLineZ*>(fea)->SetZValue(z.data(), count);
        break;
      case MFEA_MPOLYGONZ:
        static_cast<CMFeaMPolygonZ*>(fea)->SetPosition(pts.data(), parts.data(),
                                                       static_cast<int>(parts.size()));
        static_cast<CMFeaMPolygonZ*>(fea)->SetZValue(z.data(), count);
        break;
      default:  // lines and polygons without Z
        static_cast<CMFeaPartList*>(fea)->SetPosition(pts.data(), parts.data(),
                                                      static_cast<int>(parts.size()));
        break;
    }
    if (!m_pLayer->AddObject(fea, id)) {
      CMDataLayer::DestroyFea(fea);
      return;
    }
  }
}

CMShpDataMng::CMShpDataMng(CSDEControler* control, CMDataLayerMng* layers)
    : m_pControl(control), m_pLayers(layers) {}

// Looks only at the bytes before the layer record and at the last two; the layout itself is parsed
// later, in CMShpDataLoader::Open.
int CMShpDataMng::CheckFile(const char* mbkPath) {
  CVlFile f;
  if (!f.Open(mbkPath)) return 0;
  const unsigned long length = f.GetFileLength();
  uint8_t head[kLayerOffset] = {}, tail[2] = {};
  if (length < static_cast<unsigned long>(kFieldsOffset) + 2) return 0;
  if (f.ReadFile(0, head, kLayerOffset) != kLayerOffset || f.ReadFile(length - 2, tail, 2) != 2) return 0;
  return IsComplete(head, kLayerOffset, tail, length) ? 1 : 0;
}

CMDataLayer* CMShpDataMng::SetFilePath(const char* shpPath) {
  if (!shpPath || !MCmpRStr(shpPath, ".shp") || !m_pLayers) return nullptr;
  std::string shp(shpPath);
  std::string mbk = shp.substr(0, shp.size() - 4) + ".mbk";
  // For roads.shp this looks at roads.mbk beside it. A file that passes the check is used without
  // converting again; a missing or incomplete one is built first.
  if (!CheckFile(mbk.c_str()) && ConvertShpFile(&shp[0], &mbk[0]) != 0) return nullptr;
  CMShpDataLoader* loader = new CMShpDataLoader(m_pControl ? m_pControl->GetMapEncrypt() : 0);
  if (!loader->Open(mbk.c_str())) {
    delete loader;
    return nullptr;
  }
  std::vector<char> name(shp.size() + 1, '\0');
  GetFileNameByPath(shpPath, name.data());
  CMDataLayer* layer = m_pLayers->CreateLayer(name.data(), LayerTypeOf(loader->GetFeaType()));
  if (!layer) {
    delete loader;
    return nullptr;
  }
  // From here on the loader goes with the layer and is no longer deleted by this function.
  layer->SetDataLoader(loader);
  loader->AttachLayer(layer);
  return layer;
}

int CMShpDataMng::SetFileFolder(const char* folder) {
  if (!folder) return 1;
  MFINDDATA state;
  if (!MFindFirst(folder, &state)) return 1;
  std::string base(folder);
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += "/";
  do {
    // The result is ignored on purpose of the loop: a name that does not end in .shp yields null,
    // and a file that fails does not stop the ones after it.
    SetFilePath((base + state.szName).c_str());
  } while (MFindNext(&state));
  MFindClose(&state);
  return 1;
}

}  // namespace sde

/*
 * SyntheticBlocks.h — display blocks made in memory for the view's tests:
 * records of the base map (POIs, roads, areas, lines) built from plain
 * descriptions with the memory the loader would use, and a display loader
 * that serves one block over a rectangle.
 */
#ifndef VIEW_TESTS_SYNTHETICBLOCKS_H
#define VIEW_TESTS_SYNTHETICBLOCKS_H

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "sde/CBlockMemPool.h"
#include "sde/CDspLayer.h"
#include "sde/EngineHeap.h"
#include "sde/GeoBase.h"
#include "view/basemap/DspBlockData.h"

namespace viewtest {

using sde::ST_GEO_PTXY;
using Points = std::vector<ST_GEO_PTXY>;

// Builds display blocks directly in memory, so drawing code can be tested without loading map
// data. Each Make function turns a list of plain descriptions into one CDspBlockData: Create fixes
// the kind and the record count, then a loop fills the records, copying geometry and texts into
// memory of their own so that the descriptions may go away afterwards. OneBlockLoader reports a
// single block id to the layer, and ShownEverywhere makes the style entry to which the block is
// attached under that id.
inline wchar_t* PoolText(const std::wstring& text) {
  // An empty text becomes a null pointer; the callers store a length of 0 beside it.
  if (text.empty()) return nullptr;
  wchar_t* out = static_cast<wchar_t*>(sde::BlockMemAlloc(sizeof(wchar_t) * (text.size() + 1)));
  // The count takes in the terminator, so the copy can be read as a C string as well as by its
  // stored length.
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Points carry no end mark: a reader depends on the nPoints stored in the same record.
inline ST_GEO_PTXY* PoolPoints(const Points& points) {
  ST_GEO_PTXY* out = static_cast<ST_GEO_PTXY*>(sde::BlockMemAlloc(sizeof(ST_GEO_PTXY) * points.size()));
  std::memcpy(out, points.data(), sizeof(ST_GEO_PTXY) * points.size());
  return out;
}

inline sde::ST_GEO_RECT RectOf(const Points& points) {
  sde::ST_GEO_RECT r;
  sde::CalcRect(points.data(), static_cast<int>(points.size()), r);
  return r;
}

struct PoiDesc {
  ST_GEO_PTXY at;
  std::wstring name;
  uint32_t icon = sde::kDspNoIcon;
  int level = 0;
  int id = -1;
};

struct RoadDesc {
  Points points;
  std::wstring name;     // upright form (first name)
  std::wstring rotated;  // rotated form (second name); the upright one when empty
  std::wstring route;    // route number
};

struct AreaDesc {
  Points points;
  std::wstring name;
};

inline sde::CDspBlockData* MakePois(const std::vector<PoiDesc>& descs) {
  sde::CDspBlockData* data = sde::CDspBlockData::Create(sde::EN_DSPDATA_POI, static_cast<uint32_t>(descs.size()));
  for (size_t i = 0; i < descs.size(); ++i) {
    sde::ST_DSP_POI& poi = data->GetPois()[i];
    poi.x = descs[i].at.x;
    poi.y = descs[i].at.y;
    poi.nIconKey = descs[i].icon;
    poi.nDataLevel = static_cast<uint8_t>(descs[i].level);
    poi.nPoiId = descs[i].id;
    poi.pName = PoolText(descs[i].name);
    // The length is kept in one byte, so names must stay within 255 characters; 256 would be
    // stored as 0.
    poi.nNameLen = static_cast<uint8_t>(descs[i].name.size());
  }
  return data;
}

// Gives each road at most one name, in a long and a short form, and a route label that does not
// depend on the name. With name "Landstrasse", no rotated form and route "B5", both forms hold the
// 11 letters of the name and the label has length 2.
inline sde::CDspBlockData* MakeRoads(const std::vector<RoadDesc>& descs) {
  sde::CDspBlockData* data = sde::CDspBlockData::Create(sde::EN_DSPDATA_ROAD, static_cast<uint32_t>(descs.size()));
  for (size_t i = 0; i < descs.size(); ++i) {
    const RoadDesc& s = descs[i];
    sde::ST_DSP_ROAD& road = data->GetRoads()[i];
    road.rect = RectOf(s.points);
    road.nPoints = static_cast<uint16_t>(s.points.size());
    road.pPoints = PoolPoints(s.points);
    // Without an upright name the name fields stay as Create left them, and a rotated form given
    // alone is ignored.
    if (!s.name.empty()) {
      const std::wstring rotated = s.rotated.empty() ? s.name : s.rotated;
      road.nNameCount = 1;
      // The names are arrays of pointers with a parallel array of lengths, so even a single name
      // needs a one-element array for each.
      road.pLongNames = static_cast<wchar_t**>(sde::BlockMemAlloc(sizeof(wchar_t*)));
      road.pLongLens = static_cast<uint8_t*>(sde::BlockMemAlloc(1));
      road.pLongNames[0] = PoolText(s.name);
      road.pLongLens[0] = static_cast<uint8_t>(s.name.size());
      road.pShortNames = static_cast<wchar_t**>(sde::BlockMemAlloc(sizeof(wchar_t*)));
      road.pShortLens = static_cast<uint8_t*>(sde::BlockMemAlloc(1));
      // Short names come from the engine heap, as the road-name loader's.
      road.pShortNames[0] = static_cast<wchar_t*>(EngineHeapAlloc(sizeof(wchar_t) * (rotated.size() + 1)));
      std::wmemcpy(road.pShortNames[0], rotated.c_str(), rotated.size() + 1);
      road.pShortLens[0] = static_cast<uint8_t>(rotated.size());
    }
    road.pLabel = PoolText(s.route);
    road.nLabelLen = static_cast<uint8_t>(s.route.size());
  }
  return data;
}

inline sde::CDspBlockData* MakeAreas(const std::vector<AreaDesc>& descs) {
  sde::CDspBlockData* data = sde::CDspBlockData::Create(sde::EN_DSPDATA_AREA, static_cast<uint32_t>(descs.size()));
  for (size_t i = 0; i < descs.size(); ++i) {
    sde::ST_DSP_AREA& area = data->GetAreas()[i];
    area.rect = RectOf(descs[i].points);
    area.nPoints = static_cast<uint16_t>(descs[i].points.size());
    area.pPoints = PoolPoints(descs[i].points);
    area.pName1 = PoolText(descs[i].name);
    area.nName1Len = static_cast<uint8_t>(descs[i].name.size());
  }
  return data;
}

inline sde::CDspBlockData* MakeLines(const std::vector<Points>& lines) {
  sde::CDspBlockData* data = sde::CDspBlockData::Create(sde::EN_DSPDATA_LINE, static_cast<uint32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    sde::ST_DSP_LINE& line = data->GetLines()[i];
    line.rect = RectOf(lines[i]);
    // The point count is 16 bits wide, which limits a line to 65535 points.
    line.nPoints = static_cast<uint16_t>(lines[i].size());
    line.pPoints = PoolPoints(lines[i]);
  }
  return data;
}

/* Serves block `id` over `rect` (and nothing else). */
class OneBlockLoader : public sde::IDspLoader {
 public:
  OneBlockLoader(unsigned id, sde::ST_GEO_RECT rect) : m_id(id), m_rect(rect) {}
  // Gives the same answer to every request: the list is emptied first, so repeated loads do not
  // pile up ids, and the second list is left alone.
  int Load(const sde::CDspLoadRequest&, sde::CMPtrList& blocks, sde::CMPtrList&, sde::EnSysErrorCode&) override {
    blocks.RemoveAll();
    // The list holds the id itself in the pointer's place, not an address; a drawer has to cast it
    // back to an integer and never follow it.
    blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(m_id)));
    return 1;
  }
  // Outside the rectangle the answer is -1, so the id given to the constructor should not be -1
  // when converted to int.
  int GetBlockIdAt(const ST_GEO_PTXY& p) override { return sde::IsPointInRect(p, m_rect) ? static_cast<int>(m_id) : -1; }

 private:
  unsigned m_id;
  sde::ST_GEO_RECT m_rect;
};

/* A style entry of a layer id shown at every level. */
inline sde::CDspStyleEntry* ShownEverywhere(int layerId) {
  // Both ranges are opened from 0 to 255. The style stays reachable through the entry's GetStyle,
  // so colours and font can still be set after this returns.
  sde::CDspLayerStyle* style = new sde::CDspLayerStyle(layerId);
  style->SetGStartAll(0);
  style->SetGEndAll(255);
  style->SetAStartAll(0);
  style->SetAEndAll(255);
  return new sde::CDspStyleEntry(style);
}

}  // namespace viewtest

#endif  // VIEW_TESTS_SYNTHETICBLOCKS_H

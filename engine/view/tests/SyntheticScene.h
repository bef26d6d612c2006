/*
 * SyntheticScene.h — a small base map for whole frames in tests and
 * benchmarks: one display block with areas, a river line, named roads (one
 * with a route number) and POIs with icons, around Vaduz, drawn by a
 * display drawer of the scene's own (areas filled, roads stroked, lines,
 * then road names and POIs through the per-block drawing).  The objects
 * are laid out in view pixels of the view the scene is built for.
 */
#ifndef VIEW_TESTS_SYNTHETICSCENE_H
#define VIEW_TESTS_SYNTHETICSCENE_H

#include <cstdint>
#include <vector>

#include "sde/CDspLayerMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/features/BlockFeatures.h"
#include "view/tests/SyntheticBlocks.h"

namespace viewtest {

const int kSceneBlock = 1;
const int kScenePoiIcon = (10 << 16) | 1;

/* Draws the scene's display layer in the order a base-map drawer does. */
class SceneDrawer : public sde::IDspDrawer {
 public:
  int Draw(void* target, sde::CMPtrList& blocks, sde::CMPtrList& drawList, int) override {
    sde::CMapView& view = *static_cast<sde::CMapView*>(target);
    sde::CMapViewDrawer* d = view.GetDrawer();
    std::vector<sde::tagMPOINT> ring;
    std::vector<int> pairs;
    for (int pass = 0; pass < 2; ++pass) {
      for (sde::MPOSITION pos = drawList.GetHeadPosition(); pos;) {
        sde::CDspStyleEntry* entry = static_cast<sde::CDspStyleEntry*>(drawList.GetNext(pos));
        sde::CDspLayerStyle* style = entry->GetStyle();
        const int id = style->GetLayerId();
        if (pass == 1) {
          if (id >= 4 && id <= 10) sde::DrawBlockRoadNames(view, blocks, *entry, 0);
          if (id >= 11) sde::DrawBlockPOIs(view, blocks, *entry);
          continue;
        }
        if (id == 3) {
          sde::DrawBlockLines(view, blocks, *entry);
          continue;
        }
        for (sde::MPOSITION b = blocks.GetHeadPosition(); b;) {
          sde::CDspBlockData* data = entry->GetBlockData(static_cast<unsigned>(reinterpret_cast<uintptr_t>(blocks.GetNext(b))));
          if (!data) continue;
          for (uint32_t i = 0; data->GetAreas() && i < data->GetCount(); ++i) {
            const sde::ST_DSP_AREA& area = data->GetAreas()[i];
            ring.clear();
            for (int k = 0; k < area.GetPointCount(); ++k) ring.push_back(d->MapToViewDraw(area.GetPoints()[k]));
            d->FillViewPolygon(ring.data(), static_cast<int>(ring.size()), style->GetBrush().clrFill, 255);
          }
          for (uint32_t i = 0; data->GetRoads() && i < data->GetCount(); ++i) {
            const sde::ST_DSP_ROAD& road = data->GetRoads()[i];
            pairs.clear();
            for (int k = 0; k < road.GetPointCount(); ++k) {
              pairs.push_back(road.GetPoints()[k].x);
              pairs.push_back(road.GetPoints()[k].y);
            }
            d->StrokeMapPolylineOnTarget(pairs.data(), road.GetPointCount(), style->GetPen().clrBorder, 7.0f);
            d->StrokeMapPolylineOnTarget(pairs.data(), road.GetPointCount(), style->GetPen().clrLine, 5.0f);
          }
        }
      }
    }
    return 1;
  }
};

/* Registry with display layer 0 holding the scene, laid out for `view`
 * (its scale and centre set). */
class Scene {
 public:
  explicit Scene(sde::CMapView& view) : m_view(view) {
    m_layer = new sde::CDspLayer(sde::EN_DSPMAP_A11,
                                 new OneBlockLoader(kSceneBlock, {At(-400, -400).x, At(-400, -400).y,
                                                                  At(400, 400).x, At(400, 400).y}),
                                 new SceneDrawer);
    registry.AddLayer(m_layer);
    const sde::ST_GEO_FONT font = {0x202020, 0xFFFFFF, 12, 0};
    Add(1, 0xA0D8A0, 0, 0, font)->SetBlockData(
        kSceneBlock, MakeAreas({{Ring({{-130, -40}, {-10, -60}, {20, 30}, {-90, 70}, {-140, 20}}), L"Park"},
                                {Ring({{30, 60}, {130, 50}, {140, 170}, {40, 180}}), L"Wald"}}));
    sde::CDspStyleEntry* river = Add(3, 0, 0, 0xE0A040, font);
    river->GetStyle()->GetPen().byWidth[4] = 2;
    river->SetBlockData(kSceneBlock, MakeLines({Ring({{-130, 120}, {-60, 100}, {0, 130}, {70, 110}, {130, 140}})}));
    Add(5, 0, 0x606060, 0x40C0F0, font)
        ->SetBlockData(kSceneBlock,
                       MakeRoads({{Ring({{-130, -100}, {-40, -90}, {30, -110}, {130, -95}}), L"Landstrasse", L"", L"B5"},
                                  {Ring({{-20, -170}, {-10, -60}, {0, 60}, {-15, 170}}), L"Feldweg", L"", L""},
                                  {Ring({{40, -20}, {130, 10}}), L"", L"", L"28"}}));
    Add(20, 0, 0, 0, font)
        ->SetBlockData(kSceneBlock, MakePois({{At(-60, -20), L"Rathaus", kScenePoiIcon, 0, 1},
                                              {At(80, -50), L"Museum", kScenePoiIcon, 0, 2},
                                              {At(90, 100), L"H\u00fctte", sde::kDspNoIcon, 0, 3}}));
    view.GetDrawer()->SetLayerRegistry(&registry);
  }
  ~Scene() { m_view.GetDrawer()->SetLayerRegistry(nullptr); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  /* The map point dx, dy pixels from the view's centre. */
  sde::ST_GEO_PTXY At(int dx, int dy) const {
    const sde::tagRECT_I plot = m_view.GetViewPlot();
    return m_view.GetDrawer()->ViewToMapDraw({plot.right / 2 + dx, plot.bottom / 2 + dy});
  }

  sde::CDspLayerMng registry;

 private:
  Points Ring(std::initializer_list<std::pair<int, int>> pixels) const {
    Points out;
    for (auto& p : pixels) out.push_back(At(p.first, p.second));
    return out;
  }
  sde::CDspStyleEntry* Add(int id, uint32_t fill, uint32_t border, uint32_t line, const sde::ST_GEO_FONT& font) {
    sde::CDspStyleEntry* entry = ShownEverywhere(id);
    sde::CDspLayerStyle* style = entry->GetStyle();
    style->SetBrush({fill});
    style->GetPen().clrBorder = border;
    style->GetPen().clrLine = line;
    style->SetFont(font);
    m_layer->AddStyleEntry(entry);
    return entry;
  }

  sde::CMapView& m_view;
  sde::CDspLayer* m_layer;
};

}  // namespace viewtest

#endif  // VIEW_TESTS_SYNTHETICSCENE_H

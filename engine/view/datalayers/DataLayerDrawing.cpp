/*
 * DataLayerDrawing.cpp — the data layers of a frame: point icons and
 * labels, lines, areas and raster tiles, block by block.
 */
#include <vector>

#include "sde/CMDataLayer.h"
#include "sde/CMFea.h"
#include "sde/CMGeoRender.h"
#include "sde/CMString.h"
#include "sde/CMapView.h"
#include "view/datalayers/LayerDrawing.h"
#include "view/labels2/CMLabelMng.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

constexpr int kPointPriority = 10;
constexpr int kLinePriority = 5;

/* The blocks the layer's loader reports as loaded; block 0 without one. */
std::vector<int> LoadedBlocks(const CMDataLayer* layer) {
  // A layer without a loader keeps its features under block 0. With a loader that leaves the array
  // null or the count at zero, the list is empty and the layer draws nothing.
  CMDataLoader* loader = layer->GetDataLoader();
  if (!loader) return {0};
  int* blocks = nullptr;
  int count = 0;
  loader->GetLoadBlock(blocks, count);
  std::vector<int> out;
  for (int i = 0; blocks && i < count; ++i) out.push_back(blocks[i]);
  return out;
}

/* Calls f for every feature of every loaded block. */
template <class F>
void ForEachFeature(const CMDataLayer* layer, F f) {
  // GetNext moves pos on before the feature is looked at, so a null entry is skipped without
  // stalling the walk. A return inside f ends the work on one feature, not the walk.
  for (int block : LoadedBlocks(layer)) {
    CMPtrList* list = layer->GetObjects(block);
    if (!list) continue;
    for (MPOSITION pos = list->GetHeadPosition(); pos;) {
      CMFea* fea = static_cast<CMFea*>(list->GetNext(pos));
      if (fea) f(fea);
    }
  }
}

// Null while the view has no label manager; the callers test for it.
CMLabelMng* Labels(CMapView* view) { return view->GetState()->m_pLabelMng; }

bool Visible(CMapView* view, const ST_GEO_RECT& r) { return GeoRectsMeet(r, view->GetNewDrawRect()); }

CMString Annotation(const CMFea* fea, bool annotate) {
  // The annotation is asked for only when the feature has data. Otherwise the text is empty, and a
  // point still gets its icon.
  if (!annotate || !fea->GetData() || !fea->GetAnnotation()) return CMString();
  return CMString(fea->GetAnnotation());
}

}  // namespace

int DrawDataLayer(CMapView* view, CMDataLayer* layer) {
  // A layer with nothing to show counts as done and gives 1, as does a kind the switch does not
  // know.
  if (!view || !layer || !layer->GetVisible()) return 1;
  if (!Visible(view, layer->GetLayerRange())) return 1;
  // The casts rely on the layer type matching the class of the object; nothing else checks it.
  switch (layer->GetLayerType()) {
    case MLAYER_POINT:
      return DrawDataPoints(view, static_cast<CMDataPtLayer*>(layer));
    case MLAYER_LINE:
      return DrawDataLines(view, static_cast<CMDataLineLayer*>(layer));
    case MLAYER_AREA:
      return DrawDataAreas(view, static_cast<CMDataAreaLayer*>(layer));
    case MLAYER_GRID:
      return DrawDataGrid(view, static_cast<CMDataGridLayer*>(layer));
  }
  return 1;
}

int DrawDataPoints(CMapView* view, CMDataPtLayer* layer) {
  if (!view || !layer) return 0;
  const float scale = static_cast<float>(view->GetCurScale());
  // The geometry range g decides whether points appear at all, and the annotation range a only
  // whether they carry text. With g alone the icons are drawn bare; with a alone nothing is.
  const bool a = layer->InLayerAScale(scale) != 0, g = layer->InLayerGScale(scale) != 0;
  CMLabelMng* labels = Labels(view);
  // Without the geometry range not even the icons are drawn.
  if (!g || !labels) return 1;
  labels->SetFont(*layer->GetFont());
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  // Icons go through the label manager along with the text, so this routine draws nothing itself.
  // A single point is handed over without a range test.
  ForEachFeature(layer, [&](CMFea* fea) {
    const CMString text = Annotation(fea, a);
    switch (fea->GetFeaType()) {
      case MFEA_POINT:
      case MFEA_POINTZ: {
        const ST_GEO_PTXY p = static_cast<CMFeaPoint*>(fea)->GetPosition();
        labels->AddPointLabel(p.x, p.y, text, layer->GetIconId(), layer->GetIcon(), kPointPriority);
        break;
      }
      // The rectangle is tested for the feature as a whole. Once it meets the frame, each of its
      // points is handed over with the same text, also those outside.
      case MFEA_MPOINT:
      case MFEA_MPOINTZ: {
        CMFeaPointList* mp = static_cast<CMFeaPointList*>(fea);
        ST_GEO_RECT r;
        mp->GetMBR(r);
        if (!GeoRectsMeet(r, dr)) break;
        for (int i = 0; i < mp->GetPtCount(); ++i) {
          const ST_GEO_PTXY p = mp->GetPosition()[i];
          labels->AddPointLabel(p.x, p.y, text, layer->GetIconId(), layer->GetIcon(), kPointPriority);
        }
        break;
      }
      default:
        break;
    }
  });
  return 1;
}

int DrawDataLines(CMapView* view, CMDataLineLayer* layer) {
  if (!view || !layer) return 0;
  const float scale = static_cast<float>(view->GetCurScale());
  const bool a = layer->InLayerAScale(scale) != 0;
  // Strokes and labels are gated apart: a layer with opacity 0 still gets its labels while the
  // annotation range holds the scale.
  const bool geometry = layer->GetOpacity() != 0 && layer->InLayerGScale(scale) != 0;
  if (!geometry && !a) return 1;
  // Null stands both for a missing manager and for a scale outside the annotation range, so the
  // later tests of labels cover both, and Annotation can be called with true.
  CMLabelMng* labels = a ? Labels(view) : nullptr;
  if (labels) labels->SetFont(*layer->GetFont());
  CMGeoRender render;
  render.Attach(view->GetState()->m_pCurTarget);
  render.AttachView(view);
  render.AttachPen(layer->GetPen());
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  ForEachFeature(layer, [&](CMFea* fea) {
    const enMFeaType type = fea->GetFeaType();
    if (type == MFEA_LINE) {
      CMFeaLine* line = static_cast<CMFeaLine*>(fea);
      // Fewer than two points make no segment to stroke or to label along.
      if (line->GetPtCount() < 2) return;
      ST_GEO_RECT r;
      line->GetMBR(r);
      if (!GeoRectsMeet(r, dr)) return;
      if (geometry) render.AddLine(line->GetPosition(), line->GetPtCount());
      if (labels) labels->AddLineLabel(line->GetPosition(), line->GetPtCount(), Annotation(fea, true), kLinePriority);
    } else if (type == MFEA_MLINE || type == MFEA_MLINEZ) {
      CMFeaPartList* ml = static_cast<CMFeaPartList*>(fea);
      ST_GEO_RECT r;
      ml->GetMBR(r);
      if (!GeoRectsMeet(r, dr)) return;
      if (geometry) render.AddMLine(ml->GetPosition(), ml->GetPart(), ml->GetPartCount());
      if (labels)
        labels->AddMultiLineLabel(ml->GetPosition(), ml->GetPart(), ml->GetPartCount(), Annotation(fea, true),
                                  kLinePriority);
    }
  });
  // The walk has only collected the lines; this one call strokes them with the layer's pen and
  // opacity.
  if (geometry) render.DrawLine(layer->GetOpacity());
  return 1;
}

int DrawDataAreas(CMapView* view, CMDataAreaLayer* layer) {
  if (!view || !layer) return 0;
  const float scale = static_cast<float>(view->GetCurScale());
  // Areas have no labels, so opacity 0 or a scale outside the geometry range leaves nothing to do.
  if (layer->GetOpacity() == 0 || !layer->InLayerGScale(scale)) return 1;
  // Fills and outlines are gathered in one walk but in separate renderers. Drawing all fills
  // before all outlines keeps a neighbour's fill from covering a border.
  CMGeoRender fill, outline;
  for (CMGeoRender* r : {&fill, &outline}) {
    r->Attach(view->GetState()->m_pCurTarget);
    r->AttachView(view);
  }
  fill.AttachBrush(layer->GetBrush());
  outline.AttachPen(layer->GetPen());
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  ForEachFeature(layer, [&](CMFea* fea) {
    const enMFeaType type = fea->GetFeaType();
    if (type == MFEA_POLYGON) {
      CMFeaPolygon* p = static_cast<CMFeaPolygon*>(fea);
      ST_GEO_RECT r;
      p->GetMBR(r);
      if (!GeoRectsMeet(r, dr)) return;
      fill.AddPolygon(p->GetPosition(), p->GetPtCount());
      outline.AddPolygonLine(p->GetPosition(), p->GetPtCount());
    } else if (type == MFEA_MPOLYGON || type == MFEA_MPOLYGONZ) {
      CMFeaPartList* p = static_cast<CMFeaPartList*>(fea);
      ST_GEO_RECT r;
      p->GetMBR(r);
      if (!GeoRectsMeet(r, dr)) return;
      fill.AddMPolygon(p->GetPosition(), p->GetPart(), p->GetPartCount());
      outline.AddMPolygonLine(p->GetPosition(), p->GetPart(), p->GetPartCount());
    }
  });
  fill.DrawPolygon(layer->GetOpacity());
  outline.DrawLine(layer->GetOpacity());
  return 1;
}

int DrawDataGrid(CMapView* view, CMDataGridLayer* layer) {
  // Unlike the other kinds, a grid needs a loader, and its tiles are taken from block 0 alone.
  // These tests come before the scale test, so a grid without data gives 0 at any scale.
  if (!view || !layer || !layer->GetDataLoader()) return 0;
  CMPtrList* list = layer->GetObjects(0);
  if (!list) return 0;
  const float scale = static_cast<float>(view->GetCurScale());
  // Either range is enough for a raster; it is left out only when both exclude the scale.
  if (!layer->InLayerAScale(scale) && !layer->InLayerGScale(scale)) return 1;
  CMGeoRender render;
  render.Attach(view->GetState()->m_pCurTarget);
  render.AttachView(view);
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CMFea* fea = static_cast<CMFea*>(list->GetNext(pos));
    if (!fea || fea->GetFeaType() != MFEA_GRID) continue;
    CMFeaGrid* grid = static_cast<CMFeaGrid*>(fea);
    // GetBlockData fills length, which is then held against three bytes a pixel: a tile of 256 by
    // 256 needs 196608. The limit of 16384 a side keeps that product at 805306368 or less, which
    // fits 32 bits.
    unsigned long length = 0, w = 0, h = 0;
    unsigned char* pixels = grid->GetBlockData(length);
    grid->GetBlockSize(w, h);
    // A tile whose bytes do not cover its size would be read past its end.
    if (!pixels || w == 0 || h == 0 || w > 16384 || h > 16384 || length < w * h * 3) continue;
    // Tiles are drawn at once in list order, not collected as lines and areas are.
    render.DrawGrid(pixels, static_cast<int>(w), static_cast<int>(h), grid->GetBlockRange());
  }
  return 1;
}

}  // namespace sde

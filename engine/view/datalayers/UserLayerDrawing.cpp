/*
 * UserLayerDrawing.cpp — the user map layers of a frame: polygons, lines,
 * polylines and points with their alarm circles, each layer under its lock;
 * and the drawer of display layer 8.
 */
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapLayerInfo.h"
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
constexpr unsigned long kLockWaitMs = 1;

CMLabelMng* Labels(CMapView* view) { return view->GetState()->m_pLabelMng; }

// An unnamed feature gives an empty text, not a null.
CMString Name(const CGIS_BaseFea* fea) { return fea->GetName() ? CMString(fea->GetName()) : CMString(); }

// Target and view are the same for every renderer here; the caller adds the brush or pen.
void Bind(CMGeoRender& r, CMapView* view) {
  r.Attach(view->GetState()->m_pCurTarget);
  r.AttachView(view);
}

/* Polygons of one feature type: features with their own view settings at
 * once, the others collected and filled with the layer brush at the end. */
int DrawUserAreas(CMapView* view, CGIS_MapLayer* layer, tagENGEOOBJECTTYPE type) {
  if (!view || !layer) return 0;
  CGIS_MapLayerInfo* info = layer->GetLayerInfo();
  const int opacity = layer->GetOpacity();
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  CMGeoRender collected;
  Bind(collected, view);
  collected.AttachBrush(info->GetBrush());
  CMPtrList* list = layer->GetDataList();
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CGIS_BaseFea* base = static_cast<CGIS_BaseFea*>(list->GetNext(pos));
    // The walk covers only the leading run of one type. In a list of polygon, polygon, line,
    // polygon the fourth feature is not reached, and a list that starts with a line gives no
    // polygons at all.
    if (!base || base->GetFeatureType() != type) break;
    CGIS_BaseFeaMultiPoint* fea = static_cast<CGIS_BaseFeaMultiPoint*>(base);
    // A polygon outside the frame is skipped, but the walk goes on.
    if (!GeoRectsMeet(*fea->GetRect(), dr)) continue;
    // Features with their own settings are filled and outlined during the walk. The others get a
    // fill without an outline after it, and so lie above them whatever the list order.
    tagFEAVIEWSET* own = fea->GetViewSet();
    if (!own) {
      collected.AddPolygon(fea->GetPointList(), fea->GetPointCount());
      continue;
    }
    CMGeoRender now;
    Bind(now, view);
    now.AttachBrush(&own->brush);
    now.AttachPen(&own->pen);
    now.AddPolygon(fea->GetPointList(), fea->GetPointCount());
    // The fill comes first, so the outline stays visible on top of it.
    now.DrawPolygon(opacity);
    now.AddPolygonLine(fea->GetPointList(), fea->GetPointCount());
    now.DrawLine(opacity);
  }
  // Whatever ended the walk, what was collected is filled.
  collected.DrawPolygon(opacity);
  return 1;
}

/* Lines (single part) or polylines (parts). */
int DrawUserLineKinds(CMapView* view, CGIS_MapLayer* layer, bool polylines) {
  if (!view || !layer) return 0;
  CGIS_MapLayerInfo* info = layer->GetLayerInfo();
  const int opacity = layer->GetOpacity();
  // The ranges are scale levels, as for points and the layer itself.
  const float level = static_cast<float>(view->GetCurSLevel());
  // Labels follow a and strokes follow g, independently. DrawUserLayer makes the same annotation
  // test before it calls this.
  const bool a = info->EstimateARDrawCondition(level) != 0, g = info->EstimateGRDrawCondition(level) != 0;
  CMLabelMng* labels = Labels(view);
  if (labels) labels->SetFont(*info->GetFont());
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  CMGeoRender collected;
  Bind(collected, view);
  collected.AttachPen(info->GetPen());
  CMPtrList* list = layer->GetDataList();
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CGIS_BaseFea* base = static_cast<CGIS_BaseFea*>(list->GetNext(pos));
    if (!base || base->GetFeatureBaseType() != EN_GEOBASE_LINE) break;
    // Lines and polylines share a base type, so this test separates them. For a list of line,
    // polyline the line pass draws the first and stops, and the polyline pass stops at once.
    if ((base->GetFeatureType() == EN_GEOOBJ_POLYLINE) != polylines) break;
    CGIS_BaseFeaMultiPoint* fea = static_cast<CGIS_BaseFeaMultiPoint*>(base);
    const int count = fea->GetPointCount();
    if (count < 2 || !GeoRectsMeet(*fea->GetRect(), dr)) continue;
    const ST_GEO_PTXY* pts = fea->GetPointList();
    // Null for a single-part line; both lambdas below choose the call with or without parts by it.
    CGIS_BaseFeaPolyLine* poly = polylines ? static_cast<CGIS_BaseFeaPolyLine*>(base) : nullptr;
    auto addGeometry = [&](CMGeoRender& r) {
      if (poly)
        r.AddMLine(pts, poly->GetPartList(), poly->GetPartCount());
      else
        r.AddLine(pts, count);
    };
    auto addLabel = [&]() {
      if (!labels) return;
      if (poly)
        labels->AddMultiLineLabel(pts, poly->GetPartList(), poly->GetPartCount(), Name(fea), kLinePriority);
      else
        labels->AddLineLabel(pts, count, Name(fea), kLinePriority);
    };
    tagFEAVIEWSET* own = fea->GetViewSet();
    if (own) {
      if (g) {
        CMGeoRender now;
        Bind(now, view);
        now.AttachPen(&own->pen);
        addGeometry(now);
        now.DrawLine(opacity);
      }
      if (a && labels) {
        // The label manager holds one current font. The layer's font is set again after the label,
        // or the following features without settings of their own would be labelled in this one.
        labels->SetFont(own->font);
        addLabel();
        labels->SetFont(*info->GetFont());
      }
    } else {
      if (a) addLabel();
      if (g) addGeometry(collected);
    }
  }
  // Strokes the lines without settings of their own, after those that have them.
  collected.DrawLine(opacity);
  return 1;
}

}  // namespace

int DrawUserPolygons(CMapView* view, CGIS_MapLayer* layer) { return DrawUserAreas(view, layer, EN_GEOOBJ_POLY); }

int DrawUserDoublePolygons(CMapView* view, CGIS_MapLayer* layer) {
  return DrawUserAreas(view, layer, EN_GEOOBJ_DPOLYGON);
}

int DrawUserLines(CMapView* view, CGIS_MapLayer* layer) { return DrawUserLineKinds(view, layer, false); }

int DrawUserPolylines(CMapView* view, CGIS_MapLayer* layer) { return DrawUserLineKinds(view, layer, true); }

int DrawUserPoints(CMapView* view, CGIS_MapLayer* layer) {
  if (!view || !layer) return 0;
  CGIS_MapLayerInfo* info = layer->GetLayerInfo();
  const float level = static_cast<float>(view->GetCurSLevel());
  const bool a = info->EstimateARDrawCondition(level) != 0, g = info->EstimateGRDrawCondition(level) != 0;
  CMLabelMng* labels = Labels(view);
  if (labels) labels->SetFont(*info->GetFont());
  const ST_GEO_RECT dr = view->GetNewDrawRect();
  const tagRECT_I plot = view->GetViewPlot();
  // Metres per pixel at the zoom centre: the alarm circle shows the alarm
  // distance on the ground.
  const double metresPerPixel = view->GetGroundDisFromPixel(1);
  CMGeoRender render;
  Bind(render, view);
  // The user's points are symbols: thinned where they would overlap, each
  // named beside its symbol (CMLabelMng).
  if (labels) labels->SetSymbolLabels(true);
  // Every way out of this loop leads to the line that switches symbol labels off again. A return
  // inside it would leave the mode on for later layers.
  CMPtrList* list = layer->GetDataList();
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CGIS_BaseFea* base = static_cast<CGIS_BaseFea*>(list->GetNext(pos));
    // The cast gives null for a null entry as well as for a feature that is no point, and both end
    // the walk.
    CGIS_BaseFeaPoint* fea = dynamic_cast<CGIS_BaseFeaPoint*>(base);
    if (!fea || fea->GetFeatureType() != EN_GEOOBJ_BASE) break;
    const ST_GEO_PTXY p = fea->GetPoint();
    // Outside the geometry range neither symbol nor circle is drawn; points on the edge of the
    // rectangle count as inside.
    if (p.x < dr.left || p.x > dr.right || p.y < dr.bottom || p.y > dr.top || !g) continue;
    const int radius = fea->GetPoiAlarmRadius();
    if (radius > 0 && metresPerPixel > 0) {
      // An alarm radius of 300 m at 2 m a pixel gives 150 pixels. At 100 m a pixel it would be 3,
      // too small to draw. A circle is also left out when its radius reaches both plot.right and
      // plot.bottom: with 240 and 320, a radius of 300 is drawn and 350 is not.
      const double r = radius / metresPerPixel;
      if (r > 5 && (r < plot.right || r < plot.bottom)) render.DrawEllipse(p, r, info->GetPen(), 255);
    }
    if (labels) {
      // Outside the annotation range the symbol is still handed over, with an empty text.
      labels->AddPointLabel(p.x, p.y, a ? Name(fea) : CMString(), fea->GetIcon(), nullptr, kPointPriority);
    }
  }
  if (labels) labels->SetSymbolLabels(false);
  return 1;
}

int DrawUserLayer(CMapView* view, CGIS_MapLayer* layer) {
  if (!view || !layer) return 0;
  if (!layer->GetVisible()) return 1;
  // This test and the one for visibility come before the lock, so their early returns have nothing
  // to release.
  if (!layer->GetLayerInfo()->EstimateARDrawCondition(static_cast<float>(view->GetCurSLevel()))) return 0;
  if (!layer->LockWait(kLockWaitMs)) return 0;
  int result = 0;
  // The lock is held across all five passes, and there is no return before Unlock. Areas come
  // first, so strokes drawn by the later passes lie over the fills.
  result |= DrawUserPolygons(view, layer);
  result |= DrawUserDoublePolygons(view, layer);
  result |= DrawUserLines(view, layer);
  result |= DrawUserPolylines(view, layer);
  result |= DrawUserPoints(view, layer);
  layer->Unlock();
  return result;
}

int CUserMapDrawer::Draw(void* target, CMPtrList&, CMPtrList& drawList, int) {
  CMapView* view = static_cast<CMapView*>(target);
  if (!view) return 0;
  bool anyVisible = false;
  int result = 0;
  // A layer that cannot be drawn this frame (busy, out of range) leaves the
  // others drawn.
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CGIS_MapLayer* layer = static_cast<CGIS_MapLayer*>(drawList.GetNext(pos));
    if (!layer || !layer->GetVisible()) continue;
    anyVisible = true;
    // The call stands on the right of |=, so it is made even when an earlier layer has already set
    // the result. With one busy layer and one drawn, the result is 1.
    result |= DrawUserLayer(view, layer);
  }
  // A list without visible layers counts as done, not as a failure.
  return anyVisible ? result : 1;
}

}  // namespace sde

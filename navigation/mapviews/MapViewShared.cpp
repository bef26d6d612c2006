/*
 * MapViewShared.cpp — see MapViewShared.h.
 */
#include "mapviews/MapViewShared.h"

#include <cstdint>

#include "sde/CMapView.h"

namespace mapviews {

namespace {

const uint8_t kSmallBackward[5] = {26, 25, 24, 23, 22};           // then 20
const uint8_t kLargeBackward[7] = {60, 60, 50, 50, 40, 30, 20};   // then 10

}  // namespace

sde::ST_GEO_ROUTE StyledRoutePen(sde::ST_GEO_ROUTE pen, bool large) {
  pen.clrInner = 0x00FF71FF;
  pen.clrOuter = 0x00C400C4;
  // byWidth is indexed by level, so the loop covers 1 to 26 and slot 0 keeps the value it came
  // with.
  for (int level = 1; level <= 26; ++level) pen.byWidth[level] = large ? 10 : 8;
  return pen;
}

sde::ST_ROUTE_ARROW StyledRouteArrow(sde::ST_ROUTE_ARROW arrow, bool large) {
  arrow.byMaxLevel = 9;
  arrow.bySpare = 9;
  for (int i = 0; i < 15; ++i) {
    arrow.byForward[i] = 20;
    // The bounds equal the table lengths, and a constant fills the slots after them: small slots 4
    // and 5 get 22 and 20, large slots 6 and 7 get 20 and 10.
    if (large)
      arrow.byBackward[i] = i < 7 ? kLargeBackward[i] : 10;
    else
      arrow.byBackward[i] = i < 5 ? kSmallBackward[i] : 20;
    arrow.byHeadLength[i] = large ? 12 : 8;
    arrow.byHeadWidth[i] = large ? 14 : 10;
    arrow.byBodyWidth[i] = large ? 12 : 8;
  }
  return arrow;
}

void RegistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer) {
  if (view && layer) view->RegistUserMapLayer(layer);
}

void UnregistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer) {
  // RegistLayer skips the same null cases, so there is no registration to undo here.
  if (!view || !layer) return;
  // The engine waits for frames still drawing the layer.
  view->UnregistUserMapLayer(layer);
}

}  // namespace mapviews

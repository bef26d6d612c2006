/*
 * MapViewTypes.h — the records and enumerations a map view takes and hands
 * out by value: view and move modes, grid label formats, the route pens, the
 * turn-arrow style and the guide-line pen.
 *
 * The route records cross the library boundary by value, so their field
 * order and widths are fixed (sizes pinned below).  Colours are 0x00BBGGRR.
 */
#ifndef SDE_MAPVIEWTYPES_H
#define SDE_MAPVIEWTYPES_H

#include <cstdint>

namespace sde {

enum enViewMode {
  EN_VIEW_NORTHUP = 0,      // flat, map not turned; the only mode with a grid
  EN_VIEW_HEADUP = 1,       // flat, map turned so the heading points up
  EN_VIEW_PERSPECTIVE = 2,  // heading up through the perspective mapping
};

enum enMapMoveMode {
  EN_MOVE_DRAG = 0,         // a pen drag pans, a tap places the cursor
  EN_MOVE_TAPCENTER = 1,    // a pen-up brings the tapped point to the zoom centre
};

enum EN_GridLabelMode {
  EN_GRID_DMS = 0,          // degrees, minutes and seconds
  EN_GRID_DM = 1,           // degrees and decimal minutes
  EN_GRID_DEG = 2,          // decimal degrees
};

/* Route pens.  byWidth[level] is the route width at a 1-based scale level
 * (entry 0 is not a level). */
struct ST_GEO_ROUTE {
  uint32_t clrInner;
  uint32_t clrOuter;
  uint32_t clrPathInner[4];  // one per path slot 0..3
  uint32_t clrPathOuter[4];
  uint8_t byWidth[51];
  uint8_t bySpare;
};

/* Turn-arrow style; every table has one entry per scale level (level - 1). */
struct ST_ROUTE_ARROW {
  uint8_t byMaxLevel;  // highest scale level with an arrow
  uint8_t bySpare;
  uint8_t byForward[50];
  uint8_t byBackward[50];
  uint8_t byHeadLength[50];
  uint8_t byHeadWidth[50];
  uint8_t byBodyWidth[50];
};

/* Guide-line pen: colour, width in pixels, style (low byte 1 = dashed). */
struct ST_GEO_SPEN {
  uint32_t clrLine;
  float fWidth;
  uint32_t nStyle;
};

static_assert(sizeof(ST_GEO_ROUTE) == 92, "route pens are 40 bytes of colours and 52 of widths");
static_assert(sizeof(ST_ROUTE_ARROW) == 252, "arrow style is two bytes and five tables of 50");
static_assert(sizeof(ST_GEO_SPEN) == 12, "guide-line pen is three words");

/* The notification a view's draw thread calls after a frame: the frame
 * picture, the registered user data and a flag (0 after a quick frame, the
 * stop flag after a full one). */
struct tagUIDRAW;
typedef void (*PFN_MAPVIEW_NOTIFY)(tagUIDRAW* picture, void* userData, int flag);

}  // namespace sde

#endif  // SDE_MAPVIEWTYPES_H

/*
 * GeoStyle.h — the drawing-style records of user layers, data layers and
 * features: brush, font, pen and the per-feature view settings.  Filled by
 * the navigation library and the map-data loaders, read by the map view
 * when it draws user and data layers.
 *
 * Colours are 32-bit 0x00BBGGRR (red in the low byte).  Sizes and widths are
 * pixels.  The records are plain data with fixed sizes: they are copied
 * whole (SetFont, SetPen, SetViewSet copy 16, 60 and 80 bytes).
 *
 * Threads: plain data, no locks.
 */
#ifndef SDE_GEOSTYLE_H
#define SDE_GEOSTYLE_H

#include <cstdint>

namespace sde {

/* A fill colour. */
struct ST_GEO_BRUSH {
  uint32_t clrFill;
};

/* A text style, applied by CSdeFont::SetFont (size as width and height,
 * style, text colour, outline colour). */
struct ST_GEO_FONT {
  uint32_t clrText;
  uint32_t clrOutline;  // colour of the glyph outline
  int32_t nSize;        // character size in pixels
  int32_t nStyle;       // style bits of the text renderer
};

/* A line style.  byWidth[n - 1] is the width at scale level n (1-based).
 * byStyle: 0 bordered line (a stroke of width w + b in the border colour
 * under one of w - b in the line colour, b = w / 6 + 1, when w >= 2b; else
 * one stroke of w), 4 plain line in the line colour, 1-3 and 5-7 the other
 * line kinds of the line renderer, anything else no line. */
struct ST_GEO_PEN {
  uint32_t clrBorder;
  uint32_t clrLine;
  uint8_t byWidth[50];
  uint8_t byScaleCount;  // scale levels described (50 in every default)
  uint8_t byStyle;
};

/* The drawing style of one feature, replacing its layer's settings. */
struct tagFEAVIEWSET {
  ST_GEO_FONT font;
  ST_GEO_BRUSH brush;
  ST_GEO_PEN pen;
};

static_assert(sizeof(ST_GEO_BRUSH) == 4, "brush is one colour word");
static_assert(sizeof(ST_GEO_FONT) == 16, "font is four 32-bit fields");
static_assert(sizeof(ST_GEO_PEN) == 60, "pen is 60 bytes");
static_assert(sizeof(tagFEAVIEWSET) == 80, "view settings are font, brush and pen");

/* The default font of user layers and data layers. */
constexpr ST_GEO_FONT kDefaultGeoFont = {0x000000, 0xFFFFFF, 22, 32};

/* A pen of one width at all 50 levels. */
inline ST_GEO_PEN MakeGeoPen(uint32_t border, uint32_t line, uint8_t width, uint8_t style) {
  ST_GEO_PEN pen;
  pen.clrBorder = border;
  pen.clrLine = line;
  for (uint8_t& w : pen.byWidth) w = width;
  pen.byScaleCount = 50;
  pen.byStyle = style;
  return pen;
}

}  // namespace sde

#endif  // SDE_GEOSTYLE_H

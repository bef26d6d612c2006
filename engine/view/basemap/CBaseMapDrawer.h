/*
 * CBaseMapDrawer.h — the drawer of the base map's display layers 0..3
 * (data.a11, data.a10, data.a8, data.a6): it paints the records that the
 * display-block loader placed in the style entries of its layer into the
 * view's current 24-bit target, through AGG.  The frame calls Draw for a
 * full redraw and DrawSecond for the quick pictures of a map being moved.
 *
 *   layer id       Draw                               DrawSecond
 *   0 .. 2,        areas, one fill per layer          the same areas
 *   102 .. 110
 *   3              solid line with a dash over it     nothing
 *   4 .. 10,       roads: casing and fill (flat:      every road as plain
 *   111 .. 127     outline renderer; perspective:     thick pixel lines
 *                  strokes), one-way arrows, names    (CRgb24Canvas)
 *   11 .. 101      the view's POI pass                nothing
 *
 * The layers are painted in a fixed order of their kinds (DrawRank):
 * land use under woods and open land, water and buildings over them,
 * trails under railways and roads, major roads over minor ones.
 *
 * Style: first colour = pen.clrBorder, second colour = pen.clrLine, area
 * fill = brush.clrFill (0x00BBGGRR words, drawn opaque); the width at
 * scale level L (1-based) is pen.byWidth[L - 1], in pixels.  A road pen's
 * line style 1, 2 or 3 draws the flat view's fill as dashes, dots or short
 * dashes (trails, steps) over the casing.
 *
 * Units: records in map units (1e-5 degree); AGG takes view pixels as
 * doubles (16.16 values divided by 65536 at the boundary), the outline
 * renderer 24.8 integers.  Block lists hold block ids (CMPtrList entries
 * are the ids themselves).  The target argument is the CMapView.
 *
 * Batches: dashed lines are collected in a CDspVertexArray of 1000
 * vertices; a full array is rendered and refilled, so every line of the
 * layer is drawn however many vertices the view holds.
 *
 * Road names (flat view): the first long name along the longest clipped
 * piece of the road, where the style shows annotations at the level.
 *
 * One-way arrows: placed along each segment by great-circle metres and
 * shaped in view pixels: the wings stand w / 2 pixels either side of the
 * segment as drawn, so an arrow looks the same in every direction and at
 * every latitude.
 *
 * Threads: on the frame's drawing thread, inside the view's frame; the
 * scratch buffers make one drawer serve one frame at a time.
 */
#ifndef VIEW_BASEMAP_CBASEMAPDRAWER_H
#define VIEW_BASEMAP_CBASEMAPDRAWER_H

#include <agg_basics.h>

#include <vector>

#include "sde/CDspLayer.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;
class CMapViewDrawer;
struct ST_DSP_ROAD;

/* A fixed run of AGG vertices: added in order, handed out in order, then
 * the stop command. */
class CDspVertexArray {
 public:
  static const int kCapacity = 1000;

  /* False when the array is full (nothing added). */
  bool Add(double x, double y, unsigned cmd) {
    if (m_nCount >= kCapacity) return false;
    m_v[m_nCount++] = {x, y, cmd};
    return true;
  }
  void Clear() { m_nCount = m_nRead = 0; }
  int Count() const { return m_nCount; }
  bool IsFull() const { return m_nCount >= kCapacity; }

  /* AGG vertex source. */
  void rewind(unsigned) { m_nRead = 0; }
  unsigned vertex(double* x, double* y) {
    if (m_nRead >= m_nCount) return agg::path_cmd_stop;
    const Vertex& v = m_v[m_nRead++];
    *x = v.x;
    *y = v.y;
    return v.cmd;
  }

 private:
  struct Vertex {
    double x, y;
    unsigned cmd;
  };
  Vertex m_v[kCapacity];
  int m_nCount = 0;
  int m_nRead = 0;
};

/* The five points (16.16 view pixels) of one one-way arrow: base, wing,
 * tip, other wing, base again. */
struct ST_ONEWAY_ARROW {
  tagMPOINT pt[5];
};

/* The arrows of one road: for direction 2 from the first point to the
 * last, for 3 backwards; none for other directions.  s: the arrow step in
 * metres (half the ground size of the road's width); wing: the wing offset
 * in pixels.  An arrow stands 6s into each segment, then every 25s while
 * its end (3.5s on) stays inside the segment; it is kept when its anchor
 * lies in `rect`.  Appends to out and returns how many were added. */
int BuildOneWayArrows(const CMapViewDrawer& d, const ST_GEO_RECT& rect, const ST_DSP_ROAD& road, double s,
                      double wing, std::vector<ST_ONEWAY_ARROW>& out);

class CBaseMapDrawer : public IDspDrawer {
 public:
  CBaseMapDrawer() = default;
  ~CBaseMapDrawer() override = default;

  /* target: the CMapView.  Draws every style entry of the list in order
   * and stops after an entry when the view's stop flag is set; pyMap goes
   * to the perspective road-name pass (1: turned characters).  1, also
   * when stopped or when there is nothing to draw. */
  int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int pyMap) override;
  /* Areas and the quick road lines; 1. */
  int DrawSecond(void* target, CMPtrList& blocks, CMPtrList& drawList) override;

 private:
  void DrawAreas(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  void DrawDashedLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  void DrawRoadsFlat(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  void DrawRoadsPerspective(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  void DrawOneWayArrows(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  void DrawQuickRoads(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);

  // Scratch reused across records and calls.
  std::vector<ST_GEO_PTXY> m_kept;
  std::vector<size_t> m_stack;  // Douglas-Peucker's open stretches
  std::vector<char> m_keep;
  std::vector<tagMPOINT> m_view;
  std::vector<int> m_pieces;  // x, y pairs; kClipBreak pairs end a piece
  std::vector<ST_ONEWAY_ARROW> m_arrows;
  std::vector<tagMPOINT> m_name;
};

/* The drawer factory of display maps 0..3. */
IDspDrawer* CreateBaseMapDrawer(IDspLoader* loader);

}  // namespace sde

#endif  // VIEW_BASEMAP_CBASEMAPDRAWER_H

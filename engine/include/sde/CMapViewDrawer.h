/*
 * CMapViewDrawer.h — the map view drawer's point conversions: map points to
 * flat view pixels, to 16.16 view positions and through the perspective
 * mapping to the screen, as every drawing step of a frame uses them.
 *
 * Units: map points in 1e-5 degree; view positions in pixels, y downwards;
 * "16.16" positions are pixels × 65536.  All conversions read the
 * transform's draw set (taken by Commit at the start of the frame) unless
 * their name says otherwise, so they need no lock per point.
 *
 * Threads: reads only; the view's locks order changes of the transform.
 */
#ifndef SDE_CMAPVIEWDRAWER_H
#define SDE_CMAPVIEWDRAWER_H

#include <agg_rendering_buffer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/CMPtrList.h"
#include "sde/CMString.h"
#include "sde/CMapViewTransform.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"
#include "sde/ViewClip.h"

namespace sde {

class CMapViewState;
class CGIS_LoadForMapIcon;
class CGIS_LoadForViewConfig;
class CDspLayerMng;

/* One icon of the frame's icon list: drawn after the base-map layers.
 * box is the icon's picture (both edges belonging to it; the point (x, y)
 * when its size is unknown).  rank, group and bound serve the ranked
 * placement (AddRankedPoi): rank 0 for an icon added with AddFrameIcon,
 * group the POI whose name it carries (0 none), bound set when the icon
 * goes with its name. */
struct ST_FRAME_ICON {
  int x;
  int y;
  int nIconId;
  tagRECT_I box;
  int rank;
  int group;
  int bound;
};

/* Ranks of the base map's names and icons in the ranked placement: a
 * label or icon of a higher rank takes the room of lower ones, and one of
 * an equal or lower rank gives way.  POIs and places rank below their band
 * by their data level (0 the most important), so a town outranks a hamlet
 * and a hotel a bench.  A named summit with its height ranks between the
 * towns and the lesser places (hamlets, localities). */
const int kLabelRankRoadName = 100;
const int kLabelRankPoi = 200;
const int kLabelRankPlace = 300;
const int kLabelRankSummit = kLabelRankPlace - 1;
/* What AddRankedPoi placed. */
const int kPlacedIcon = 1;
const int kPlacedName = 2;

/* One label of the frame: a point label has one rectangle (its whole
 * text), a line label one square per character.  Rectangles are screen
 * pixels {left, top, right, bottom}, both edges belonging to it.  Owned by
 * its list; rectangles and angles (count each, angles may be null) are
 * engine-heap blocks freed with the entry. */
struct ST_VIEW_LABEL : public CMHeapObject {
  CMString text;
  int count = 0;
  tagRECT_I* rects = nullptr;
  int* angles = nullptr;
  ST_GEO_FONT font = {0, 0, 0, 0};
  /* Ranked placement: the label's rank (0 placed by AddPointLabel or
   * AddLineLabel) and the POI whose icon it names (0 none). */
  int rank = 0;
  int group = 0;
  /* Not drawn this frame: a user's point or its name stands there. */
  int hidden = 0;

  ST_VIEW_LABEL() = default;
  ~ST_VIEW_LABEL();
  ST_VIEW_LABEL(const ST_VIEW_LABEL&) = delete;
  ST_VIEW_LABEL& operator=(const ST_VIEW_LABEL&) = delete;
};

class CMapViewDrawer {
 public:
  /* Both objects belong to the view state and outlive the drawer. */
  CMapViewDrawer(const CMapViewTransform& transform, const CMapViewPerspective& perspective)
      : m_t(transform), m_p(perspective) {}
  /* The drawer of a view: converts with the state's transform and may
   * change the state (SetSlidePosition). */
  explicit CMapViewDrawer(CMapViewState* state);
  /* Frees the frame icons and labels of a drawer made without a view
   * state. */
  ~CMapViewDrawer();
  CMapViewDrawer(const CMapViewDrawer&) = delete;
  CMapViewDrawer& operator=(const CMapViewDrawer&) = delete;

  /* Flat position with the current set, truncated. */
  tagMPOINT MapToView(const ST_GEO_PTXY& m) const { return m_t.MapToViewInt(m.x, m.y); }
  /* Flat position with the draw set, truncated. */
  tagMPOINT MapToViewDraw(const ST_GEO_PTXY& m) const { return m_t.MapToViewDrawInt(m.x, m.y); }
  ST_GEO_PTXY ViewToMapDraw(const tagMPOINT& v) const;
  /* Flat position × 65536, truncated. */
  tagMPOINT MapToView16(const ST_GEO_PTXY& m) const;
  /* Flat position through the perspective mapping, rounded to pixels. */
  tagMPOINT MapToViewPerspective(const ST_GEO_PTXY& m) const;
  /* 0 when the flat position lies outside the view plot grown by 5 pixels;
   * else *out is the perspective position (rounded) and the result is 1
   * when it lies inside the plot grown by 2 pixels, 2 when not. */
  int MapToViewOnScreen(const ST_GEO_PTXY& m, tagMPOINT* out) const;
  /* A flat view position through the perspective mapping, rounded down. */
  tagMPOINT MapToView3D(const tagMPOINT& v) const;
  /* Corners (left, top), (right, top), (right, bottom), (left, bottom) of a
   * map rectangle as flat 16.16 positions, rounded half away from zero. */
  void ProjectRect16(const ST_GEO_RECT& r, tagMPOINT out[4]) const;
  /* (left, top) and (right, bottom) in 16.16, and in doubles. */
  void ProjectCorners16(const ST_GEO_RECT& r, tagMPOINT out[2]) const;
  void ProjectCorners(const ST_GEO_RECT& r, double out[4]) const;
  /* n × scale value, in map units. */
  double GetDisFromPixel(double n) const { return m_t.PixelsToDistance(n); }

  /* One map-slide step of the view's draw thread: the vehicle goes to
   * point (1e-5 degree); heading (degrees) turns the vehicle in view mode
   * 0, the map (360 - heading) in the others; the map is centred on the
   * point at the current scale and marked for a full redraw.  Takes the
   * view mutex.  Nothing for a drawer made without a view state. */
  void SetSlidePosition(const ST_GEO_PTXY& point, double heading);

  /* ---- Grid step, degree labels, arrows, compass needle ---------------- */

  /* Grid line step (map units, 1e-5 degree) for a span min..max cut into
   * `divisions` parts, by the view's grid label mode (degrees, minutes,
   * seconds for the mode's finest unit).  Fewer than 1 division counts as
   * 1; the span's direction does not matter. */
  double GridStep(int min, int max, int divisions) const;
  static double GridStepForMode(int min, int max, int divisions, EN_GridLabelMode mode);
  /* From a table of `count` steps in descending order: the entry before the
   * first entry (from the second on) that `value` exceeds; the last entry
   * when it exceeds none. */
  static double PickStep(double value, const double* table, int count);
  /* The label of a coordinate (1e-5 degree) by the view's grid label mode,
   * NUL-terminated in text (size characters, cut when short).  A negative
   * value gets one "-" in front of the label of its magnitude.  Result 0
   * only for the seconds form with a fraction, else 1. */
  int FormatDegreeLabel(int value, wchar_t* text, size_t size) const;
  static int FormatDegreeLabelForMode(int value, wchar_t* text, size_t size, EN_GridLabelMode mode);

  /* Direction-arrow positions along a view polyline: one every 40 pixels
   * of drawn length, the first 40 pixels from its start; (0x7FFFFFFF,
   * 0x7FFFFFFF) ends a part and the next point starts a new one, the
   * distance carrying over.  `draw` gets the position and the direction of
   * the segment in whole degrees (CalcAngleV2). */
  using ArrowSink = std::function<void(int x, int y, int angle)>;
  static void WalkArrowsAlongLine(const tagMPOINT* points, int count, const ArrowSink& draw);
  /* The compass needle (four points, in its 42 x 42 box) turned about the
   * box centre by angle degrees, clockwise on the screen. */
  static void RotateCompassNeedle(double angle, tagMPOINT out[4]);

  /* ---- Background and icons -------------------------------------------
   * Icons come from the map icon loader and the background colour from the
   * style loader of the started engine's map data; SetIconLoader,
   * SetStyleLoader and SetLayerRegistry put others in their place (a null
   * argument returns to the engine's). */
  void SetIconLoader(CGIS_LoadForMapIcon* icons) { m_pIcons = icons; }
  void SetStyleLoader(CGIS_LoadForViewConfig* style) { m_pStyle = style; }
  void SetLayerRegistry(CDspLayerMng* layers) { m_pLayers = layers; }
  /* The icon loader put in place, else the engine's, or null. */
  CGIS_LoadForMapIcon* GetIconLoader() const { return IconLoader(); }
  /* The registry put in place, else the engine's (tool 6), or null. */
  CDspLayerMng* GetLayerRegistry() const;

  /* Fills the whole target with the style's background colour; 0 when
   * there is no style loader or no 24-bit target with pixels. */
  int ClearTarget(tagUIDRAW* target);
  /* Fills the whole target with a colour word 0x00BBGGRR: the first pixel
   * takes its bytes of bits 16-23, 8-15 and 0-7, then the first row is
   * copied into every row.  0 for no 24-bit target with pixels. */
  static int FillTarget(tagUIDRAW* target, unsigned long colour);
  /* The icon of an id at a view position of the current target; nothing
   * for a negative id.  1 when drawn. */
  int DrawIcon(int x, int y, int iconId);
  /* The cursor icon (0x40000) at the cursor's map point, when the cursor
   * is shown and its flat position lies in the view plot. */
  int DrawCursor();
  /* The box (edges inclusive) DrawCursor draws the cursor icon in; false
   * where it draws none. */
  bool CursorBox(tagRECT_I* box);
  /* The centre mark (0x70000) at the zoom centre, when it is shown. */
  int DrawCenterMark();
  /* Marker icon (3 << 16 | marker) at a map point inside the draw
   * rectangle whose perspective position lies in the view plot; markers 3
   * and 4 move left by half their width.  0 when not drawn. */
  int DrawMarkerAt(const ST_GEO_PTXY& point, int marker);
  /* The frame icon list (the view state's, else the drawer's own).  While
   * a keep-out is set (SetLabelKeepOut) an icon whose box meets it is
   * refused (0). */
  int AddFrameIcon(int x, int y, int iconId);
  void ShiftFrameIcons(int clear);
  int GetFrameIconCount() const;
  void DrawFrameIcons();
  /* Draw(view) of display layers 0..4 of the registry in this order, then,
   * unless the view's stop flag is set, the frame icons. */
  void DrawLayersSecondPass(void* view);

  /* ---- Point and line labels of the frame -----------------------------
   * Two lists, filled while the base map draws and drawn after the map
   * layers: point labels (names beside POI icons) and line labels (road
   * names, one character per square).  The lists are the view state's, or
   * the drawer's own for a drawer made without one.  Placement keeps
   * labels apart: a point label tries seven places around its icon, a line
   * label is refused when it meets an earlier one, unless forced, when it
   * removes what it meets. */

  /* A point label for an icon drawn at view position (x, y).  The text is
   * measured in `font`; with the icon's size known (icon loader) the
   * label goes centred above the icon, else centred on the point, and a
   * few place names keep a fixed side.  Unless fixed is set (or the name
   * has a fixed side, or the icon size is unknown) a free place must be
   * found (FindFreeLabelPlace with the icon width as step).  1 when
   * placed; 0 for an empty text, no free place or no memory. */
  int AddPointLabel(int x, int y, const CMString& text, const ST_GEO_FONT& font, int iconId, int fixed);
  /* A line label with character i in a square of half-side font size
   * around a view position: positions first to last when inOrder is set,
   * else last to first (angles, degrees, stay in their order; null for
   * upright characters).  Unless force is set, refused (0) when a square
   * meets a square of an earlier line label (point labels are not
   * consulted) or a character's own box (the middle half of its square)
   * meets the keep-out or a covered part; with force, every label of either list that meets a
   * square is removed.  1 when placed; 0 also for no positions or no
   * memory. */
  int AddLineLabel(const tagMPOINT* positions, const int* angles, int count, const CMString& text,
                   const ST_GEO_FONT& font, int inOrder, int force);
  /* The ranked placement of the base map: POI icons, POI and place names
   * and road names share one collision test, so that none is drawn over
   * another.  A new icon, name or road name whose room holds an item of a
   * lower rank removes that item (an icon removed takes its name with it,
   * a name removed takes an icon bound to it); one whose room holds an
   * item of an equal or higher rank is refused.  Icons and names keep 2
   * pixels apart (a name never tests its own icon); road names test each
   * other by their squares, as AddLineLabel does, and icons and names by
   * each character's own box (the middle half of its square).  Labels and
   * icons placed by AddFrameIcon, AddPointLabel and AddLineLabel take part
   * with rank 0.  The frame's keep-out holds for all, and the covered parts
   * (SetLineLabelCovered) for road names. */

  /* A POI's icon at view position (x, y), placed where nothing of its
   * rank or above is (and off the keep-out).  With `bound` set the icon
   * goes when its name goes.  Returns the POI's group (> 0) for its name,
   * 0 when refused. */
  int AddRankedIcon(int x, int y, int iconId, int rank, int bound);
  /* A POI's name for its icon of iconId at (x, y) placed with `group`
   * (iconId < 0 and group 0: no icon).  It starts centred above the icon
   * (centred on the point without one) and takes the first of the seven
   * places of FindFreeLabelPlace (the icon width as step) and the four
   * above and below the icon with an end under its side whose room is
   * free, else the first whose room only lower ranks hold.  1 when placed. */
  int AddRankedName(int x, int y, int iconId, const CMString& text, const ST_GEO_FONT& font, int rank, int group);
  /* 1 when an icon of the group is in the frame's icon list. */
  int HasIconOfGroup(int group) const;
  /* Removes the icon and the name of a group. */
  void RemoveRankedGroup(int group);
  /* Icon and name in one call (iconId < 0: no icon; empty text: no name).
   * With `together` set (a place: its symbol means nothing without its
   * name) the icon stays only with its name.  Returns kPlacedIcon |
   * kPlacedName for what was placed, 0 for nothing. */
  int AddRankedPoi(int x, int y, int iconId, const CMString& text, const ST_GEO_FONT& font, int rank, int together);
  /* A line label placed as AddLineLabel without force, tested against
   * every item of the ranked placement; 1 when placed. */
  int AddRankedLineLabel(const tagMPOINT* positions, const int* angles, int count, const CMString& text,
                         const ST_GEO_FONT& font, int inOrder, int rank);

  /* Tries the rectangle at up to seven places around its start (offsets
   * of its left-top corner, with dx = (w + step) / 2, dy = (h + step) / 2:
   * (0, 0), (dx, dy), (0, 2dy), (-dx, dy), (w + step - dx, 0),
   * (w + step - dx, h + step), (-dx, h + step)); 1 with the rectangle moved
   * to the first free one (IsLabelFree), 0 and unchanged when none is. */
  int FindFreeLabelPlace(tagRECT_I& rect, int step) const;
  /* 1 when the rectangle meets no rectangle of either list grown by 2
   * pixels on every side (touching counts as meeting). */
  int IsLabelFree(const tagRECT_I& rect) const;
  /* 1 when none of the squares meets a square of a line label already
   * placed (no margin). */
  int IsLineLabelFree(const tagRECT_I* squares, int count) const;
  /* 1 when a line label with an equal text exists in this frame. */
  int HasLineLabel(const CMString& text) const;
  /* Draws both lists into the current target under the font mutex: line
   * labels of more than one character (each character centred in its
   * square, turned by its angle), then point labels centred in their
   * rectangles. */
  void DrawLabels();
  /* Free every entry and empty the list. */
  void FreePointLabels();
  void FreeLineLabels();
  /* Frees every entry (ST_VIEW_LABEL*) of a label list and empties it. */
  static void FreeLabels(CMPtrList& list);
  /* The lists (entries are ST_VIEW_LABEL*), in placement order. */
  const CMPtrList& PointLabels() const;
  const CMPtrList& LineLabels() const;
  /* The frame's keep-out while its layers draw: up to four boxes (view
   * pixels; the compass, the scale bar) that no label, no character of a
   * line label and no frame icon may meet, and with `inside` set, a margin
   * of `inside` pixels along the target's edges that they must keep to.
   * Set by the frame before its layers draw and cleared (count 0, inside
   * 0) after; without one, placement is as described above. */
  void SetLabelKeepOut(const tagRECT_I* boxes, int count, int inside);
  /* 1 when the rectangle is clear of the keep-out (always without one). */
  int IsClearOfKeepOut(const tagRECT_I& rect) const;
  /* The parts of the view the screen covers with its own (a header, data
   * cells, the vehicle marker it paints; CMapView::SetCoveredParts): up to
   * four boxes (view pixels) that no character of a line label comes
   * within two pixels of, as it would be hidden or cut there.  Set by the
   * frame with its keep-out and cleared (count 0) with it. */
  void SetLineLabelCovered(const tagRECT_I* boxes, int count);
  /* 1 when a line label character's own box (the middle half of its
   * square) is clear of the keep-out and of the covered parts. */
  int IsLineCharClear(const tagRECT_I& box) const;

  /* ---- Line and area primitives ----------------------------------------
   * Anti-aliased drawing into the current target (24-bit B, G, R): the
   * view state's current target for a drawer of a view, else the one given
   * to SetTarget.  Every primitive attaches the rendering buffer to that
   * target first, so nothing is drawn into a buffer of an earlier frame,
   * and clips to the pixel box.  Map points are thinned (a point is kept
   * when it moves more than 2 pixels in x or y) and clipped to the view
   * rectangle; (0x7FFFFFFF, 0x7FFFFFFF) breaks a polyline into parts.
   * Colours 0x00BBGGRR; the scanline primitives pass their vertices
   * through the perspective mapping, the outline line does not.  Each
   * returns 1 when it drew, 0 when there was nothing to draw or no target. */

  /* Target of a drawer made without a view state. */
  void SetTarget(tagUIDRAW* target) { m_pOwnTarget = target; }
  /* Receives the direction arrows of the icons flag (the view's direction
   * marker draws them). */
  void SetArrowSink(ArrowSink sink) { m_arrowSink = std::move(sink); }
  /* Arrows every 40 pixels along view points, through the arrow sink. */
  void DrawIconsAlongLine(const tagMPOINT* points, int count) const;

  /* The compass rose in its 42 x 42 box at the view state's compass
   * position, turned by the drawn map angle in steps of 15 degrees: a
   * translucent needle (white by day, black by night, alpha 76) with an
   * opaque outline and the letter N.  Nothing when the compass is off.
   * DrawCompassAt draws it for a given box corner, angle and day flag. */
  int DrawCompass();
  int DrawCompassAt(tagMPOINT pos, double mapAngle, int day);
  /* Needle index 0..23 (steps of 15 degrees) of a map angle. */
  static int CompassNeedleIndex(double mapAngle);

  /* Route forms: map points with breaks.  Outline rasteriser (24.8
   * subpixels, round joins and caps, no perspective) and round stroke. */
  int DrawOutlineLine(const CMPointBVector& points, int count, unsigned long colour, float width, int icons);
  int DrawStrokedLine(const CMPointBVector& points, int count, unsigned long colour, float width, int icons);
  /* Map points without breaks; the last point is always kept. */
  int StrokeMapPolyline(const int* pairs, int count, unsigned long colour, float width);
  int StrokeMapPolylineOnTarget(const int* pairs, int count, unsigned long colour, float width);
  /* Map points with breaks kept. */
  int StrokeGeoPolyline(const ST_GEO_PTXY* points, int count, unsigned long colour, float width);
  /* View points, not thinned. */
  int StrokeViewPolyline(const tagMPOINT* points, int count, unsigned long colour, float width);
  /* A closed view polygon filled at the given alpha. */
  int FillViewPolygon(const tagMPOINT* points, int count, unsigned long colour, int alpha);
  /* Dash pattern: dash1 on, gap off, dash2 on, gap off.  Map points are
   * clipped to the draw rectangle first; the fine form keeps view
   * positions in doubles and skips the perspective mapping. */
  int DrawDashedLine(int width, unsigned long colour, int dash1, int dash2, int gap,
                     const ST_GEO_PTXY* points, int count);
  int DrawDashedLineFine(int width, unsigned long colour, int dash1, int dash2, int gap,
                         const ST_GEO_PTXY* points, int count);

 private:
  const CMapViewTransform& m_t;
  const CMapViewPerspective& m_p;
  CMapViewState* m_pState = nullptr;
  tagUIDRAW* m_pOwnTarget = nullptr;
  agg::rendering_buffer m_ownBuf;
  ArrowSink m_arrowSink;
  CGIS_LoadForMapIcon* m_pIcons = nullptr;
  CGIS_LoadForViewConfig* m_pStyle = nullptr;
  CDspLayerMng* m_pLayers = nullptr;
  CMPtrList m_ownFrameIcons{10};
  CMPtrList m_ownPointLabels{10};
  CMPtrList m_ownLineLabels{10};
  tagRECT_I m_keepOut[4] = {};
  int m_nKeepOut = 0;
  tagRECT_I m_covered[4] = {};
  int m_nCovered = 0;
  int m_nKeepInside = 0;
  int m_nLastGroup = 0;

  CGIS_LoadForMapIcon* IconLoader() const;
  CMPtrList& FrameIcons();
  const CMPtrList& FrameIcons() const;
  CMPtrList& PointLabelList();
  CMPtrList& LineLabelList();
  tagUIDRAW* CurrentTarget() const;
  /* Ranked placement: the highest rank among the items that meet `rect`
   * grown by `margin` (line labels by their characters' own boxes), leaving
   * out the labels and icons of `group`; -1 when none meets it. */
  int HighestRankMeeting(const tagRECT_I& rect, int margin, int group) const;
  /* Ranked placement: removes every item that meets `rect` grown by
   * `margin` (as HighestRankMeeting finds them), with the names of the
   * icons removed and the icons bound to the names removed. */
  void RemoveRankedMeeting(const tagRECT_I& rect, int margin, int group);
  /* Appends a point label with one rectangle; false (nothing added) when
   * memory runs out. */
  bool AppendPointLabel(const CMString& text, const ST_GEO_FONT& font, const tagRECT_I& rect, int rank, int group);
  /* Removes the labels of the groups, and the bound icons of the groups. */
  void RemoveGroups(const std::vector<int>& labelGroups, const std::vector<int>& iconGroups);

  /* Attaches the rendering buffer to the current target; null when there
   * is no 24-bit target with pixels. */
  agg::rendering_buffer* AttachTarget();
  /* Maps and thins map points into view points. */
  void ThinMapPoints(const ST_GEO_PTXY* in, int count, bool keepBreaks, bool lastAlways,
                     CMPointBVector& out) const;
  int StrokeClipped(const CMPointBVector& view, int count, unsigned long colour, double width);
  int DrawRoute(const CMPointBVector& points, int count, unsigned long colour, float width, int icons,
                bool outline);
  int DrawDashed(int width, unsigned long colour, int dash1, int dash2, int gap, const ST_GEO_PTXY* points,
                 int count, bool fine);
};

}  // namespace sde

#endif  // SDE_CMAPVIEWDRAWER_H

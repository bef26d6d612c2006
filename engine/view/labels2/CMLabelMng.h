/*
 * CMLabelMng.h — the map view's label manager for data layers and user
 * layers.  Layer drawers add point labels (an icon with an optional text)
 * and line labels (a text spread along a line) while a frame is drawn; at
 * the end of the frame Place puts them, highest priority first, so that no
 * two texts share a 16 × 16-pixel cell of the occupancy grid, then
 * DrawIcons and DrawTexts draw them.  No text meets a keep-out box (the
 * frame's compass, scale bar and cursor, and the base map's names and
 * icons) or comes within two pixels of a part the screen covers.
 *
 *   occupancy grid over the view plot (one byte a cell, 1 = taken)
 *
 *      0   16  32  48        columns = plot right / 16 (truncated)
 *    0 +---+---+---+--
 *      |   | 1 | 1 |         a text rectangle marks every cell from
 *   16 +---+---+---+--       (left / 16, top / 16) to (right / 16,
 *      |   | 1 | 1 |         bottom / 16); a rectangle reaching a
 *   32 +---+---+---+--       negative or the last partial cell is
 *                            never free
 *
 * Point label text candidates around the icon (text w × h, icon iw × ih),
 * tried in this order: above, below, beside (right of the icon's left
 * edge), left.  A line label is centred on its point of the line, else on
 * the nearest free one of the points along the line beside it (a
 * character's length apart, up to half the spacing to the next label
 * either way), so a label whose point lies under a covered part or
 * another label takes another place along its line.
 *
 * Symbol labels (the user's points: SetSymbolLabels) are placed first and
 * to the pixel, as the base map places its POIs: of symbols whose icons
 * would overlap only the one drawn on top (the last in drawing order) is
 * drawn, the others wait for a closer scale; then each drawn symbol's name,
 * the top one first, takes the first free place around its icon, clear of
 * every drawn symbol and name, the keep-out boxes and the plot's 2-pixel
 * edge, tried in this order:
 *
 *    15                 13    1 right of the icon, 2 left, centred on its row
 *         7   3   8           3 above, 4 below, centred
 *     9  +-------+  5         5, 6 right, half a row up and down; 9, 10 left
 *     2  |  icon |  1         7, 8 above, 11, 12 below, the name reaching
 *    10  +-------+  6           left from the icon's right side or right
 *        11   4   12            from its left side
 *    16                 14    13, 14 right, a row further up and down;
 *                               15, 16 left
 *
 * The places lie inside the part of the plot the screen shows: clear of
 * the parts it covers with its own (SetCovered: a title bar, a header,
 * data cells, a marker, the frame's cursor tip), two pixels off them; a
 * symbol whose icon they cover, whole or in part, is not drawn, as what
 * is drawn there over it would cut it.  A place reads as its symbol's
 * name: it lies a quarter row nearer its own icon's middle than any other
 * drawn icon's (a name on another icon's row a few pixels off it read as
 * that one's).  Where the first free places leave a symbol unnamed
 * though one of its places would be free, the names before it go back
 * over their later places (a bounded search, in the same order of
 * preference) for an assignment that names every symbol.
 *
 * A name keeps its place from one frame to the next (the symbol known by
 * its map point and name, the place by its corner from the symbol's
 * pixel) while that place is free, so names do not jump while the map
 * moves or turns a little: before the search, each name of the last
 * frame, the top symbol's first, takes its place again where the plot's
 * edge, the covered parts, the keep-out boxes, the drawn icons, the names
 * already kept and the reading rule leave it free (the base map's soft
 * labels yield to it; a firm one only where it lay over one then too).
 *
 * A name none of the 16 places takes looks farther, within its reach:
 * along the icon's rows beside it and a name's length left and right
 * above and below it, and up to half a row (h / 2) farther out than the 16
 * places, the nearest ring first (the rings are drawn in CMLabelMng.cpp),
 * a quarter row nearer its own icon than any other drawn symbol's, so it
 * does not read as that symbol's name (a symbol whose icon's middle lies
 * off the plot does not look farther: its name would stand alone).
 * Where the names before it take every such place, one of them (the last
 * placed first) moves to another place within its own reach to make
 * room.  Who yields to whom, in order:
 *   1. the plot's edge, the covered parts, the keep-out boxes and the
 *      drawn symbols yield to nothing, nor does the rule that a name
 *      reads as its own symbol's;
 *   2. a name that had its place in the last frame keeps it: where two
 *      names compete, the one placed then stays, the top one of two such;
 *   3. a name placed before (a symbol drawn on top) keeps its place where
 *      moving it would leave it none; it moves where it has another;
 *   4. the base map's labels (SetBaseBoxes) yield to the user's names:
 *      a name takes a place clear of them where there is one, else one
 *      over the soft ones (minor names, icons), over the firm ones (towns
 *      and summits where no street names show) only where nothing else
 *      is left; the base labels under the drawn symbols and names
 *      (GetSymbolBoxes) are not drawn.
 * So a symbol on the plot is drawn unnamed only where every place within
 * its reach is taken by 1 to 3: its name is what yields.  The search
 * beyond the 16 places is bounded, for the frame's time: at most
 * kReachNames names a frame (the top ones), each asking at most
 * kYieldTries names to move.  The other labels' texts keep off
 * the symbols and their names; symbols are drawn above the other icons.
 *
 * Two generations of labels: base labels (added after ClearAll, on a full
 * redraw) live until the next ClearAll and are placed again by frames that
 * reuse the cached base picture; overlay labels (after ClearOverlay) live
 * until the next ClearOverlay.  Keys: line labels y × 4096 + (x >> 4);
 * point labels by key mode 0: y × 32768 + (x >> 1), 1: y × 16384 +
 * (x >> 2), 2: y × 4096 + (x >> 4) (view pixels).  One key holds one label
 * of a generation: the higher priority stays, the later on ties, and a
 * point label drives a line label of its key out.
 *
 * Threads: the thread that draws the view, under the view's mutex; text is
 * measured and drawn under the process-wide font lock (CSdeFont::SetEvent).
 */
#ifndef VIEW_LABELS2_CMLABELMNG_H
#define VIEW_LABELS2_CMLABELMNG_H

#include <cstdint>
#include <utility>
#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/CMPtrList.h"
#include "sde/CMString.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;
class CMImage;
class CGIS_LoadForMapIcon;

struct ST_MPOINT_LABEL {
  int x, y;  // view pixels
  CMString strText;
  int nIconId;
  CMImage* pIcon;  // not owned; may be null
  int nPriority;
  int bPlaced;
  tagRECT_I rcText;
  ST_GEO_FONT font;
  int nKey;
  int bSymbol = 0;  // a user point: thinned, named to the pixel
  int bShown = 1;   // 0: a symbol that waits for a closer scale, or is covered
  tagRECT_I rcIcon = {0, 0, 0, 0};  // a symbol's icon box, edges inclusive (Place)
  int bPlaceable = 0;  // a symbol with a place free of all but the other names (Place)
  int nNameW = 0, nNameH = 0;  // a symbol's name's size (its box spans nNameW + 1 columns) (Place)
  int mx = 0, my = 0;  // the map point (1e-5 degree): a symbol is known by it from frame to frame
};

struct ST_MLINE_LABEL {
  CMString strText;
  int nRectCount;  // 0 until placed, then 1
  tagRECT_I rects[1];
  int x, y;  // view pixels
  ST_GEO_FONT font;
  int nPriority;
  int nKey;
  /* Other points of its line (view pixels) the label may be centred on
   * where its own is not free, the nearest first: a character's length
   * apart, up to half the spacing to the next label either way. */
  static constexpr int kMaxAlong = 16;
  int nAlong = 0;
  tagMPOINT along[kMaxAlong] = {};
};

class CMLabelMng : public CMHeapObject {
 public:
  CMLabelMng();
  ~CMLabelMng();
  CMLabelMng(const CMLabelMng&) = delete;
  CMLabelMng& operator=(const CMLabelMng&) = delete;

  /* Remembers the view; rebuilds the grid when the plot's size in cells
   * changed. */
  void Attach(CMapView* view);
  /* Base state: grid cleared, every label freed, result lists emptied. */
  void ClearAll();
  /* Overlay state: grid cleared, overlay labels freed, result lists
   * emptied; base labels stay. */
  void ClearOverlay();
  /* Font of the labels added from now on. */
  void SetFont(const ST_GEO_FONT& font) { m_font = font; }
  /* Point labels added from now on are symbol labels (see above). */
  void SetSymbolLabels(bool on) { m_bSymbols = on; }
  void SetKeyMode(int mode) { m_nKeyMode = (mode >= 0 && mode <= 2) ? mode : 0; }
  void SetLineMethod(int method) { m_nLineMethod = (method >= 0 && method <= 2) ? method : 0; }
  /* The icon loader for icon sizes and icons (default: the engine's). */
  void SetIconLoader(CGIS_LoadForMapIcon* icons) { m_pIcons = icons; }

  /* A point label at a map point (1e-5 degree); false when the point lies
   * outside the view's draw rectangle. */
  bool AddPointLabel(int x, int y, const CMString& text, int iconId, CMImage* icon, int priority);
  /* Labels spread along a map polyline: the first half a label length in,
   * then every label length plus half the smaller plot side. */
  void AddLineLabel(const ST_GEO_PTXY* points, int count, const CMString& text, int priority);
  void AddMultiLineLabel(const ST_GEO_PTXY* points, const int* partSizes, int partCount, const CMString& text,
                         int priority);

  /* Boxes (view pixels) no text placed by Place may meet: the frame's
   * compass and scale bar; none until set. */
  void SetKeepOut(const tagRECT_I* boxes, int count) { m_keepOut.assign(boxes, boxes + (count > 0 ? count : 0)); }
  /* The base map's names and icons (view pixels): no text of the other
   * labels meets them.  A symbol's name keeps off them too where it finds
   * a place so, else over the soft ones, and only where neither gives
   * one over the firm ones too (the frame makes towns and summits firm
   * where no street names show).
   * None until set. */
  void SetBaseBoxes(const tagRECT_I* soft, int softCount, const tagRECT_I* firm, int firmCount) {
    m_baseBoxes.assign(soft, soft + (softCount > 0 ? softCount : 0));
    m_firmBoxes.assign(firm, firm + (firmCount > 0 ? firmCount : 0));
  }
  /* The parts of the view the screen covers (view pixels, edges
   * inclusive): all texts keep two pixels off them, and a symbol whose
   * icon one covers, whole or in part, is not drawn.  None until set. */
  void SetCovered(const tagRECT_I* boxes, int count) { m_covered.assign(boxes, boxes + (count > 0 ? count : 0)); }
  /* The boxes of the symbols Place drew and of their names: no base label
   * drawn over them may be shown. */
  const std::vector<tagRECT_I>& GetSymbolBoxes() const { return m_symbolBoxes; }

  /* Point labels, then line labels. */
  void Place();
  void DrawIcons(tagUIDRAW* target);
  void DrawTexts(tagUIDRAW* target);

  /* ---- State for the drawing and the tests ---- */
  bool IsOverlay() const { return m_bOverlay; }
  int GetGridWidth() const { return m_nGridW; }
  int GetGridHeight() const { return m_nGridH; }
  const std::vector<uint8_t>& GetGrid() const { return m_grid; }
  /* Entries ST_MPOINT_LABEL* in placement order / ST_MLINE_LABEL* placed. */
  const CMPtrList& GetPlacedIcons() const { return m_placedIcons; }
  const CMPtrList& GetPlacedTexts() const { return m_placedTexts; }
  const CMPtrList& GetBasePoints() const { return m_basePoints; }
  const CMPtrList& GetOverlayPoints() const { return m_overlayPoints; }
  const CMPtrList& GetBaseLines() const { return m_baseLines; }
  const CMPtrList& GetOverlayLines() const { return m_overlayLines; }

  /* Grid test and marking of a pixel rectangle (see the drawing above). */
  bool IsTaken(const tagRECT_I& r) const;
  void Mark(const tagRECT_I& r);

 private:
  int PointKey(int x, int y) const;
  bool ToPixel(int mx, int my, tagMPOINT* out) const;
  void AddOneLineLabel(int px, int py, const CMString& text, int priority, const tagMPOINT* along, int alongCount);
  void ClearGrid();
  void PlaceSymbols(const std::vector<ST_MPOINT_LABEL*>& symbols);
  void NameWithinReach(const std::vector<ST_MPOINT_LABEL*>& symbols, const std::vector<tagRECT_I>& kept,
                       const std::vector<size_t>& order, const std::vector<char>& stays,
                       std::vector<tagRECT_I>* names, std::vector<char>* named) const;
  void MarkClipped(const tagRECT_I& r);
  static void FreePoints(CMPtrList& list);
  static void FreeLines(CMPtrList& list);
  bool IconSize(const ST_MPOINT_LABEL& l, int* w, int* h) const;
  CGIS_LoadForMapIcon* Icons() const;

  ST_GEO_FONT m_font;
  bool m_bOverlay = false;
  CMPtrList m_basePoints{1000};
  CMPtrList m_overlayPoints{1000};
  CMPtrList m_baseLines{1000};
  CMPtrList m_overlayLines{1000};
  CMPtrList m_placedIcons{100};
  CMPtrList m_placedTexts{100};
  int m_nKeyMode = 0;
  int m_nLineMethod = 0;
  CMapView* m_pView = nullptr;
  std::vector<uint8_t> m_grid;
  int m_nGridW = 0, m_nGridH = 0;
  CGIS_LoadForMapIcon* m_pIcons = nullptr;
  CGIS_LoadForMapIcon* m_pEngineIcons = nullptr;  // looked up by Attach
  std::vector<tagRECT_I> m_keepOut;
  std::vector<tagRECT_I> m_baseBoxes;
  std::vector<tagRECT_I> m_firmBoxes;
  std::vector<tagRECT_I> m_covered;
  bool m_bSymbols = false;
  std::vector<tagRECT_I> m_symbolBoxes;
  /* A symbol's name as the last Place put it: the symbol's map point and
   * its name's key, the name's top-left corner from the symbol's pixel,
   * its size, and the pass it was placed at (0 clear of the base map's
   * labels, 1 over soft ones, 2 over firm ones). */
  struct ST_NAME_PLACE {
    int mx, my;
    uint64_t text;
    int dx, dy, w, h, pass;
  };
  std::vector<ST_NAME_PLACE> m_lastNames;
  /* Space PlaceSymbols keeps from frame to frame. */
  std::vector<tagRECT_I> m_readOthers, m_nearOthers;
  std::vector<std::pair<size_t, size_t>> m_othersOf;
  std::vector<size_t> m_drawnOf, m_stayed;
  std::vector<char> m_stays;
  std::vector<int> m_passOf;
  std::vector<uint64_t> m_keys;
};

}  // namespace sde

#endif  // VIEW_LABELS2_CMLABELMNG_H

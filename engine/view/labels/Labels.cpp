/*
 * Labels.cpp — the frame's point and line labels: placement without
 * overlaps and drawing through the engine's text renderer.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "sde/EngineHeap.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

/* Margin kept around every placed label when a point label looks for room. */
constexpr int64_t kPointMargin = 2;
/* Pixels a line label's character keeps from a part the screen covers. */
constexpr int64_t kCoveredMargin = 2;
/* Text renderer alignment: centred both ways. */
constexpr unsigned long kCentred = 12;

// Values beyond the int range stick at its ends instead of wrapping, so a label far off the view
// cannot reappear inside it.
int Clamp(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// right and bottom are left + width and top + height. As Meets counts shared edges, a box 10 wide
// at 0 still meets one starting at 10 with no margin.
tagRECT_I MakeRect(int64_t left, int64_t top, int64_t width, int64_t height) {
  return {Clamp(left), Clamp(top), Clamp(left + width), Clamp(top + height)};
}

/* a and b share a point once b is grown by `margin` on every side. */
inline bool Meets(const tagRECT_I& a, const tagRECT_I& b, int64_t margin) {
  // The 64-bit margin widens the sums, so clamped edges cannot overflow here. With a.right = 10
  // and b.left = 12, a margin of 2 meets (10 < 10 is false) and a margin of 1 does not (10 < 11).
  return !(a.right < b.left - margin || b.right + margin < a.left || a.bottom < b.top - margin ||
           b.bottom + margin < a.top);
}

bool EntryMeets(const ST_VIEW_LABEL* e, const tagRECT_I& r, int64_t margin) {
  for (int i = 0; i < e->count; ++i)
    if (Meets(r, e->rects[i], margin)) return true;
  return false;
}

/* Where a fixed label's left and top edges go, from the point (x, y), the
 * icon size (iw, ih) and the text size (w, h). */
enum class Across { kRightOfIcon, kCentred, kLeftOfIcon };
enum class Down { kTopAtPoint, kTopAtIconTop, kBelowIcon };

struct FixedPlacement {
  const wchar_t* text;
  Across across;
  Down down;
};

/* Place names whose labels always take one side of their icon, whatever
 * else is there. */
const FixedPlacement kFixedPlacements[] = {
    {L"\u9999\u6E2F", Across::kRightOfIcon, Down::kTopAtPoint},          // 香港
    {L"\u6FB3\u95E8", Across::kCentred, Down::kBelowIcon},               // 澳门
    {L"\u9ED1\u6CB3\u5E02", Across::kLeftOfIcon, Down::kTopAtIconTop},   // 黑河市
    {L"\u6D77\u53E3\u5E02", Across::kCentred, Down::kBelowIcon},         // 海口市
    {L"\u5357\u4EAC\u5E02", Across::kRightOfIcon, Down::kTopAtIconTop},  // 南京市
};
/* The two region names drawn without an icon size. */
const wchar_t kHongKongRegion[] = L"\u9999\u6E2F\u7279\u522B\u884C\u653F\u533A";  // 香港特别行政区
const wchar_t kMacauRegion[] = L"\u6FB3\u95E8\u7279\u522B\u884C\u653F\u533A";     // 澳门特别行政区

// The whole text must match; a longer name that merely contains one of these is placed like any
// other. The result points into the static table and is not to be freed.
const FixedPlacement* FindFixed(const CMString& text) {
  for (const FixedPlacement& f : kFixedPlacements)
    if (text == f.text) return &f;
  return nullptr;
}

// For a point at (100, 100), a 20 by 20 icon and a 40 by 16 text, left is 110 right of the icon,
// 50 left of it and 80 when centred; top is 100 at the point, 90 at the icon's top and 110 below
// it.
tagRECT_I PlaceFixed(const FixedPlacement& f, int64_t x, int64_t y, int64_t iw, int64_t ih, int64_t w, int64_t h) {
  int64_t left = x - w / 2;
  if (f.across == Across::kRightOfIcon) left = x + iw / 2;
  if (f.across == Across::kLeftOfIcon) left = x - iw / 2 - w;
  int64_t top = y;
  if (f.down == Down::kTopAtIconTop) top = y - ih / 2;
  if (f.down == Down::kBelowIcon) top = y + ih / 2;
  return MakeRect(left, top, w, h);
}

/* A rectangle whose text can leave ink on the target: glyphs stay within
 * their rectangle give or take a little, so a font size of slack. */
bool CanReach(const tagUIDRAW* target, const tagRECT_I& r, const ST_GEO_FONT& font) {
  // A size of zero or less adds nothing beyond the fixed 2 pixels; size 16 gives 18. The result
  // only skips hopeless draws, so erring towards true costs time and not ink.
  const int64_t slack = 2 + (font.nSize > 0 ? font.nSize : 0);
  const tagRECT_I box = {0, 0, target->width - 1, target->height - 1};
  return Meets(r, box, slack);
}

template <typename T>
T* CopyBlock(const T* from, int count) {
  // With a null source the block comes back uninitialised, for the caller to fill. The count must
  // be positive, which the public methods check first, and T must be copyable by memcpy.
  T* to = static_cast<T*>(EngineHeapAlloc(sizeof(T) * static_cast<size_t>(count)));
  if (to && from) std::memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
  return to;
}

/* Appends an entry to a list; false (entry freed) when memory runs out. */
bool Append(CMPtrList& list, ST_VIEW_LABEL* e) {
  // The list owns the entry from here on. Either way the caller must not use e after a false
  // result.
  if (list.AddTail(e)) return true;
  delete e;
  return false;
}

/* Removes and frees every entry of the list that meets one of the squares. */
void RemoveMeeting(CMPtrList& list, const tagRECT_I* squares, int count) {
  for (MPOSITION pos = list.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    // GetNext moves pos on before anything is removed, so taking out the node at `at` leaves the
    // walk intact.
    ST_VIEW_LABEL* e = static_cast<ST_VIEW_LABEL*>(list.GetNext(pos));
    for (int i = 0; i < count; ++i) {
      if (EntryMeets(e, squares[i], 0)) {
        list.RemoveAt(at);
        delete e;
        // e is gone by now; testing it against another square would read freed memory.
        break;
      }
    }
  }
}

/* The width and height of text in font, measured under the font lock. */
void MeasureLabel(const CMString& text, const ST_GEO_FONT& font, int64_t* w, int64_t* h) {
  tagRECT_I measured = {0, 0, 0, 0};
  // The renderer's font is shared state, so setting, measuring and resetting stay inside one
  // SetEvent pair. The size is taken as a difference of edges because the measured rectangle need
  // not start at zero.
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(font);
  CSdeFont::GetTextRect(text, measured);
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  *w = static_cast<int64_t>(measured.right) - measured.left;
  *h = static_cast<int64_t>(measured.bottom) - measured.top;
}

/* A line label's entry: character i in a square of half-side size around
 * its position (first to last when inOrder is set, else last to first),
 * the angles copied; null when out of memory. */
ST_VIEW_LABEL* NewLineEntry(const tagMPOINT* positions, const int* angles, int count, int64_t size, int inOrder) {
  ST_VIEW_LABEL* e = new ST_VIEW_LABEL;
  if (!e) return nullptr;
  e->rects = CopyBlock<tagRECT_I>(nullptr, count);
  e->angles = angles ? CopyBlock(angles, count) : nullptr;
  // Null angles are valid and mean an unturned label; only a failed copy of given angles is an
  // error.
  if (!e->rects || (angles && !e->angles)) {
    delete e;
    return nullptr;
  }
  e->count = count;
  for (int i = 0; i < count; ++i) {
    // With three characters and inOrder 0, square 0 comes from positions[2]. The angles are not
    // turned round with them: angles[i] always belongs to square i.
    const tagMPOINT& p = positions[inOrder ? i : count - 1 - i];
    // Size 16 at (100, 50) gives the square 84, 34, 116, 66, twice the font size across.
    e->rects[i] = MakeRect(p.x - size, p.y - size, 2 * size, 2 * size);
  }
  return e;
}

}  // namespace

// The two blocks come from the engine heap, the entry itself from new. Labels are therefore freed
// with delete, unlike frame icons, which are plain engine heap blocks.
ST_VIEW_LABEL::~ST_VIEW_LABEL() {
  EngineHeapFree(rects);
  EngineHeapFree(angles);
}

// With a view state attached its lists are used, otherwise the drawer's own. The const versions
// below choose the same way, so adding, testing and drawing see the same labels.
CMPtrList& CMapViewDrawer::PointLabelList() { return m_pState ? m_pState->m_pointLabels : m_ownPointLabels; }
CMPtrList& CMapViewDrawer::LineLabelList() { return m_pState ? m_pState->m_lineLabels : m_ownLineLabels; }
const CMPtrList& CMapViewDrawer::PointLabels() const {
  return m_pState ? m_pState->m_pointLabels : m_ownPointLabels;
}
const CMPtrList& CMapViewDrawer::LineLabels() const { return m_pState ? m_pState->m_lineLabels : m_ownLineLabels; }

tagUIDRAW* CMapViewDrawer::CurrentTarget() const { return m_pState ? m_pState->m_pCurTarget : m_pOwnTarget; }

// The entries go first and RemoveAll then drops the nodes, which by that time hold dangling
// pointers; nothing may walk the list in between.
void CMapViewDrawer::FreeLabels(CMPtrList& list) {
  for (MPOSITION pos = list.GetHeadPosition(); pos;) delete static_cast<ST_VIEW_LABEL*>(list.GetNext(pos));
  list.RemoveAll();
}

void CMapViewDrawer::FreePointLabels() { FreeLabels(PointLabelList()); }
void CMapViewDrawer::FreeLineLabels() { FreeLabels(LineLabelList()); }

// Line labels count here with their full squares, which is stricter than the ranked placement,
// where only the inked middle of each square is in the way.
int CMapViewDrawer::IsLabelFree(const tagRECT_I& rect) const {
  for (const CMPtrList* list : {&PointLabels(), &LineLabels()}) {
    for (MPOSITION pos = list->GetHeadPosition(); pos;)
      if (EntryMeets(static_cast<const ST_VIEW_LABEL*>(list->GetNext(pos)), rect, kPointMargin)) return 0;
  }
  return 1;
}

// Looks at line labels alone, so an unranked line label may be laid over a point label. Squares
// that merely touch already count as meeting.
int CMapViewDrawer::IsLineLabelFree(const tagRECT_I* squares, int count) const {
  const CMPtrList& list = LineLabels();
  for (MPOSITION pos = list.GetHeadPosition(); pos;) {
    const ST_VIEW_LABEL* e = static_cast<const ST_VIEW_LABEL*>(list.GetNext(pos));
    for (int i = 0; i < count; ++i)
      if (EntryMeets(e, squares[i], 0)) return 0;
  }
  return 1;
}

// Replaces the previous set. Boxes beyond the array's size are dropped, and null boxes or a count
// of zero or less clear the set; the edge distance is stored independently of that.
void CMapViewDrawer::SetLabelKeepOut(const tagRECT_I* boxes, int count, int inside) {
  const int most = static_cast<int>(sizeof m_keepOut / sizeof m_keepOut[0]);
  m_nKeepOut = boxes && count > 0 ? (count < most ? count : most) : 0;
  for (int i = 0; i < m_nKeepOut; ++i) m_keepOut[i] = boxes[i];
  m_nKeepInside = inside > 0 ? inside : 0;
}

int CMapViewDrawer::IsClearOfKeepOut(const tagRECT_I& rect) const {
  // On a target 480 wide with an inside distance of 4, left must be at least 4 and right at most
  // 476. Without a usable target the edge test is skipped, while the boxes below still apply.
  if (m_nKeepInside > 0) {
    const tagUIDRAW* target = CurrentTarget();
    if (target && target->width > 0 && target->height > 0 &&
        (rect.left < m_nKeepInside || rect.top < m_nKeepInside || rect.right > target->width - m_nKeepInside ||
         rect.bottom > target->height - m_nKeepInside))
      return 0;
  }
  for (int i = 0; i < m_nKeepOut; ++i)
    if (Meets(rect, m_keepOut[i], 1)) return 0;
  return 1;
}

// Kept apart from the keep-out boxes because only line label characters are tested against these;
// point labels and icons may sit in a covered part.
void CMapViewDrawer::SetLineLabelCovered(const tagRECT_I* boxes, int count) {
  const int most = static_cast<int>(sizeof m_covered / sizeof m_covered[0]);
  m_nCovered = boxes && count > 0 ? (count < most ? count : most) : 0;
  for (int i = 0; i < m_nCovered; ++i) m_covered[i] = boxes[i];
}

int CMapViewDrawer::IsLineCharClear(const tagRECT_I& box) const {
  for (int i = 0; i < m_nCovered; ++i)
    if (Meets(box, m_covered[i], kCoveredMargin)) return 0;
  return IsClearOfKeepOut(box);
}

// On success rect is moved to the place found; on failure it is left alone. It must start out
// centred above the icon, since the other six places are offsets from there.
int CMapViewDrawer::FindFreeLabelPlace(tagRECT_I& rect, int step) const {
  const int64_t w = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
  const int64_t a = step;
  // step is the icon width and serves both axes. For a 40 by 16 text above a 20-pixel icon at
  // (100, 100), rect starts at (80, 74) with dx = 30 and dy = 18: the second place is (110, 92),
  // right of the icon and level with the point, the third (80, 110), just below.
  const int64_t dx = (w + a) / 2, dy = (h + a) / 2;
  const int64_t offsets[7][2] = {{0, 0},           {dx, dy},         {0, 2 * dy},     {-dx, dy},
                                 {w + a - dx, 0}, {w + a - dx, h + a}, {-dx, h + a}};
  for (const auto& o : offsets) {
    const tagRECT_I r = MakeRect(rect.left + o[0], rect.top + o[1], w, h);
    if (IsLabelFree(r) && IsClearOfKeepOut(r)) {
      rect = r;
      return 1;
    }
  }
  return 0;
}

// Compares the exact text, and hidden labels count as well.
int CMapViewDrawer::HasLineLabel(const CMString& text) const {
  const CMPtrList& list = LineLabels();
  for (MPOSITION pos = list.GetHeadPosition(); pos;)
    if (static_cast<const ST_VIEW_LABEL*>(list.GetNext(pos))->text == text) return 1;
  return 0;
}

int CMapViewDrawer::AddPointLabel(int x, int y, const CMString& text, const ST_GEO_FONT& font, int iconId,
                                  int fixed) {
  if (text.IsEmpty()) return 0;
  int iw = 0, ih = 0;
  CGIS_LoadForMapIcon* icons = IconLoader();
  // An absent loader and an unknown icon are treated alike: the label is placed by the point
  // alone.
  const bool iconKnown = icons && icons->GetIconSize(iw, ih, iconId);

  int64_t w = 0, h = 0;
  MeasureLabel(text, font, &w, &h);

  // Sums in 64 bits: positions far off the view must not wrap round.
  const int64_t px = x, py = y, icw = iw, ich = ih;
  tagRECT_I rect;
  bool test = false;
  if (!iconKnown) {
    // No icon to keep clear of: centred on the point, never moved.
    if (text == kHongKongRegion)
      rect = MakeRect(px, py - h, w, h);
    else if (text == kMacauRegion)
      rect = MakeRect(px - w / 2, py, w, h);
    else
      rect = MakeRect(px - w / 2, py - h / 2, w, h);
  } else if (const FixedPlacement* f = FindFixed(text)) {
    rect = PlaceFixed(*f, px, py, icw, ich, w, h);
  } else {
    // The text's bottom edge lands on the icon's top edge, the start FindFreeLabelPlace expects. A
    // nonzero `fixed` keeps it there without looking at other labels.
    rect = MakeRect(px - w / 2, py - ich / 2 - h, w, h);
    test = !fixed;
  }
  // The search covers both other labels and the keep-out boxes, so a tested label needs no second
  // check.
  if (test && !FindFreeLabelPlace(rect, iw)) return 0;
  // Untested placements (no icon, a fixed side) still keep off the frame's
  // compass, scale bar and edge.
  if (!test && !IsClearOfKeepOut(rect)) return 0;
  // Rank 0 and group 0: ranked items above 0 may push this label out, and it belongs to no icon.
  return AppendPointLabel(text, font, rect, 0, 0) ? 1 : 0;
}

bool CMapViewDrawer::AppendPointLabel(const CMString& text, const ST_GEO_FONT& font, const tagRECT_I& rect, int rank,
                                      int group) {
  ST_VIEW_LABEL* e = new ST_VIEW_LABEL;
  if (!e) return false;
  e->text = text;
  e->font = font;
  e->rank = rank;
  e->group = group;
  // A point label is an entry with a single rectangle. count is set only once that exists, so a
  // half-built entry never claims one.
  e->rects = CopyBlock(&rect, 1);
  if (!e->rects) {
    delete e;
    return false;
  }
  e->count = 1;
  return Append(PointLabelList(), e);
}

int CMapViewDrawer::AddLineLabel(const tagMPOINT* positions, const int* angles, int count, const CMString& text,
                                 const ST_GEO_FONT& font, int inOrder, int force) {
  if (!positions || count <= 0) return 0;
  // The entry is built before the tests because they need its squares; each refusal below must
  // delete it.
  ST_VIEW_LABEL* e = NewLineEntry(positions, angles, count, font.nSize, inOrder);
  if (!e) return 0;
  if (!force && !IsLineLabelFree(e->rects, count)) {
    delete e;
    return 0;
  }
  // Each character's own box (the middle half of its square) keeps off the
  // frame's compass, scale bar and edge and the parts the screen covers.
  const int64_t s = font.nSize;
  for (int i = 0; !force && i < count; ++i) {
    const tagRECT_I& q = e->rects[i];
    // For size 16 the square 84, 34, 116, 66 shrinks to the box 92, 42, 108, 58, the part the
    // glyph fills.
    if (!IsLineCharClear(MakeRect(q.left + s / 2, q.top + s / 2, s, s))) {
      delete e;
      return 0;
    }
  }
  if (force) {
    // Done while the new entry is still outside the list; after Append it would meet its own
    // squares and be deleted. A forced label clears both lists and skips the keep-out tests.
    RemoveMeeting(LineLabelList(), e->rects, count);
    RemoveMeeting(PointLabelList(), e->rects, count);
  }
  e->text = text;
  e->font = font;
  return Append(LineLabelList(), e) ? 1 : 0;
}

/* ---- Ranked placement ---------------------------------------------------- */

namespace {

/* The box a character of a line label inks: the middle half of its square. */
tagRECT_I LineCharInkBox(const tagRECT_I& square) {
  // Half the square's width is the font size again, so the ink box can be found from a stored
  // entry without its font.
  const int64_t s = (static_cast<int64_t>(square.right) - square.left) / 2;
  return MakeRect(square.left + s / 2, square.top + s / 2, s, s);
}

bool CharactersMeet(const ST_VIEW_LABEL* e, const tagRECT_I& r, int64_t margin) {
  for (int i = 0; i < e->count; ++i)
    if (Meets(r, LineCharInkBox(e->rects[i]), margin)) return true;
  return false;
}

// Group 0 means no group and never matches, otherwise all ungrouped items would be removed
// together.
bool InGroups(const std::vector<int>& groups, int group) {
  return group != 0 && std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

// Returns -1 when nothing is met. Items of the given nonzero group are passed over: asking for
// group 7 where an icon of rank 5 in group 7 and a label of rank 3 in group 2 lie gives 3. With
// group 0 nothing is exempt.
int CMapViewDrawer::HighestRankMeeting(const tagRECT_I& rect, int margin, int group) const {
  int highest = -1;
  auto see = [&](int rank, int of) {
    if ((group == 0 || of != group) && rank > highest) highest = rank;
  };
  const CMPtrList& icons = FrameIcons();
  for (MPOSITION pos = icons.GetHeadPosition(); pos;) {
    const ST_FRAME_ICON* icon = static_cast<const ST_FRAME_ICON*>(icons.GetNext(pos));
    if (Meets(rect, icon->box, margin)) see(icon->rank, icon->group);
  }
  const CMPtrList& points = PointLabels();
  for (MPOSITION pos = points.GetHeadPosition(); pos;) {
    const ST_VIEW_LABEL* e = static_cast<const ST_VIEW_LABEL*>(points.GetNext(pos));
    if (EntryMeets(e, rect, margin)) see(e->rank, e->group);
  }
  const CMPtrList& lines = LineLabels();
  for (MPOSITION pos = lines.GetHeadPosition(); pos;) {
    const ST_VIEW_LABEL* e = static_cast<const ST_VIEW_LABEL*>(lines.GetNext(pos));
    if (CharactersMeet(e, rect, margin)) see(e->rank, e->group);
  }
  return highest;
}

void CMapViewDrawer::RemoveGroups(const std::vector<int>& labelGroups, const std::vector<int>& iconGroups) {
  if (!labelGroups.empty()) {
    CMPtrList& points = PointLabelList();
    for (MPOSITION pos = points.GetHeadPosition(); pos;) {
      const MPOSITION at = pos;
      ST_VIEW_LABEL* e = static_cast<ST_VIEW_LABEL*>(points.GetNext(pos));
      if (InGroups(labelGroups, e->group)) {
        points.RemoveAt(at);
        delete e;
      }
    }
  }
  if (!iconGroups.empty()) {
    CMPtrList& icons = FrameIcons();
    for (MPOSITION pos = icons.GetHeadPosition(); pos;) {
      const MPOSITION at = pos;
      ST_FRAME_ICON* icon = static_cast<ST_FRAME_ICON*>(icons.GetNext(pos));
      // A bound icon may not stand without its name and goes with it; an unbound one stays.
      if (icon->bound && InGroups(iconGroups, icon->group)) {
        icons.RemoveAt(at);
        EngineHeapFree(icon);
      }
    }
  }
}

// Ranks are not looked at here. The caller must already know, from HighestRankMeeting or its own
// tests, that all it meets ranks lower.
void CMapViewDrawer::RemoveRankedMeeting(const tagRECT_I& rect, int margin, int group) {
  // Partners are only noted during the walks and removed at the end, since the name of a removed
  // icon, or the icon of a removed name, may lie outside rect.
  std::vector<int> labelGroups, iconGroups;
  auto mine = [&](int of) { return group != 0 && of == group; };
  CMPtrList& icons = FrameIcons();
  for (MPOSITION pos = icons.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    ST_FRAME_ICON* icon = static_cast<ST_FRAME_ICON*>(icons.GetNext(pos));
    if (mine(icon->group) || !Meets(rect, icon->box, margin)) continue;
    if (icon->group) labelGroups.push_back(icon->group);
    icons.RemoveAt(at);
    EngineHeapFree(icon);
  }
  CMPtrList& points = PointLabelList();
  for (MPOSITION pos = points.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    ST_VIEW_LABEL* e = static_cast<ST_VIEW_LABEL*>(points.GetNext(pos));
    if (mine(e->group) || !EntryMeets(e, rect, margin)) continue;
    if (e->group) iconGroups.push_back(e->group);
    points.RemoveAt(at);
    delete e;
  }
  CMPtrList& lines = LineLabelList();
  for (MPOSITION pos = lines.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    ST_VIEW_LABEL* e = static_cast<ST_VIEW_LABEL*>(lines.GetNext(pos));
    if (mine(e->group) || !CharactersMeet(e, rect, margin)) continue;
    lines.RemoveAt(at);
    delete e;
  }
  RemoveGroups(labelGroups, iconGroups);
}

int CMapViewDrawer::AddRankedIcon(int x, int y, int iconId, int rank, int bound) {
  if (iconId < 0) return 0;
  // An icon of unknown size takes up just its point and is not tested against the keep-out boxes.
  tagRECT_I box = {x, y, x, y};
  int iw = 0, ih = 0;
  CGIS_LoadForMapIcon* icons = IconLoader();
  if (icons && icons->GetIconSize(iw, ih, iconId) && iw > 0 && ih > 0) {
    const int64_t left = static_cast<int64_t>(x) - iw / 2, top = static_cast<int64_t>(y) - ih / 2;
    // One less than the size because Meets includes the edges: a 20-pixel icon at x = 100 covers
    // pixels 90 to 109.
    box = MakeRect(left, top, iw - 1, ih - 1);
    if (!IsClearOfKeepOut(MakeRect(left, top, iw, ih))) return 0;
  }
  // An equal rank already in place wins, so among equals the first one added stays.
  if (HighestRankMeeting(box, kPointMargin, 0) >= rank) return 0;
  RemoveRankedMeeting(box, kPointMargin, 0);
  ST_FRAME_ICON* icon = static_cast<ST_FRAME_ICON*>(EngineHeapAlloc(sizeof(ST_FRAME_ICON)));
  if (!icon) return 0;
  // Group numbers are kept positive because 0 is the answer for a refused icon and the mark of an
  // ungrouped item.
  if (++m_nLastGroup <= 0) m_nLastGroup = 1;
  *icon = {x, y, iconId, box, rank, m_nLastGroup, bound ? 1 : 0};
  if (!FrameIcons().AddTail(icon)) {
    EngineHeapFree(icon);
    return 0;
  }
  return m_nLastGroup;
}

int CMapViewDrawer::AddRankedName(int x, int y, int iconId, const CMString& text, const ST_GEO_FONT& font, int rank,
                                  int group) {
  if (text.IsEmpty()) return 0;
  int iw = 0, ih = 0;
  CGIS_LoadForMapIcon* icons = iconId >= 0 ? IconLoader() : nullptr;
  // A partly usable size counts as none; both values go to zero, and the name is then centred on
  // its point.
  if (!icons || !icons->GetIconSize(iw, ih, iconId) || iw <= 0 || ih <= 0) iw = ih = 0;

  int64_t w = 0, h = 0;
  MeasureLabel(text, font, &w, &h);
  const int64_t px = x, py = y;
  tagRECT_I start = MakeRect(px - w / 2, py - h / 2, w, h);
  if (iw > 0) {
    const FixedPlacement* f = FindFixed(text);
    // A fixed side is only the first place tried here; unlike in AddPointLabel, the name can still
    // move on if that is taken.
    start = f ? PlaceFixed(*f, px, py, iw, ih, w, h) : MakeRect(px - w / 2, py - ih / 2 - h, w, h);
  }
  // The seven places of FindFreeLabelPlace, then above and below the icon
  // with the name's end under the icon's far side (so a point near the
  // edge with neighbours on its inner side still finds room): the first
  // whose room is free, else the first whose room only lower ranks hold.
  // The POI's own icon (its group) is never in the way.
  const int64_t a = iw, dx = (w + a) / 2, dy = (h + a) / 2;
  constexpr int kPlaces = 11;
  // The last four places line up ends: with a 20-pixel icon at x = 100 and an 80-pixel name, start
  // is 60, so (20 - 80) / 2 = -30 puts the name at 30 to 110, ending at the icon's right side, and
  // +30 puts it at 90 to 170.
  const int64_t offsets[kPlaces][2] = {{0, 0},           {dx, dy},          {0, 2 * dy},       {-dx, dy},
                                       {w + a - dx, 0},  {w + a - dx, h + a}, {-dx, h + a},    {(a - w) / 2, 0},
                                       {(a - w) / 2, h + a}, {(w - a) / 2, 0}, {(w - a) / 2, h + a}};
  int highest[kPlaces];
  tagRECT_I places[kPlaces];
  for (int i = 0; i < kPlaces; ++i) {
    places[i] = MakeRect(start.left + offsets[i][0], start.top + offsets[i][1], w, h);
    // INT32_MAX marks a place on the keep-out area; no rank is above it, so neither pass below can
    // choose it.
    highest[i] = IsClearOfKeepOut(places[i]) ? HighestRankMeeting(places[i], kPointMargin, group) : INT32_MAX;
  }
  int chosen = -1;
  // Free places come first even if they are later in the list. With rank 3 and highest ranks 5, 2,
  // -1 the third place is taken, which spares the item of rank 2 in the second.
  for (int i = 0; i < kPlaces && chosen < 0; ++i)
    if (highest[i] < 0) chosen = i;
  for (int i = 0; i < kPlaces && chosen < 0; ++i)
    if (highest[i] < rank) chosen = i;
  if (chosen < 0) return 0;
  // Passing the group keeps the POI's own icon, which the name may touch.
  RemoveRankedMeeting(places[chosen], kPointMargin, group);
  return AppendPointLabel(text, font, places[chosen], rank, group) ? 1 : 0;
}

int CMapViewDrawer::HasIconOfGroup(int group) const {
  const CMPtrList& icons = FrameIcons();
  for (MPOSITION pos = icons.GetHeadPosition(); pos;)
    if (static_cast<const ST_FRAME_ICON*>(icons.GetNext(pos))->group == group) return 1;
  return 0;
}

// Takes the icon whether bound or not, then the name through RemoveGroups, whose empty second list
// leaves the other icons alone.
void CMapViewDrawer::RemoveRankedGroup(int group) {
  if (group == 0) return;
  CMPtrList& icons = FrameIcons();
  for (MPOSITION pos = icons.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    ST_FRAME_ICON* icon = static_cast<ST_FRAME_ICON*>(icons.GetNext(pos));
    if (icon->group == group) {
      icons.RemoveAt(at);
      EngineHeapFree(icon);
    }
  }
  RemoveGroups({group}, {});
}

int CMapViewDrawer::AddRankedPoi(int x, int y, int iconId, const CMString& text, const ST_GEO_FONT& font, int rank,
                                 int together) {
  const bool hasName = !text.IsEmpty();
  if (iconId < 0 && !hasName) return 0;
  // An icon that must appear together with a name is refused when there is no name. A name without
  // an icon is still accepted.
  if (together && iconId >= 0 && !hasName) return 0;
  int group = 0;
  if (iconId >= 0) {
    group = AddRankedIcon(x, y, iconId, rank, together);
    // A refused icon takes its name with it.
    if (!group) return 0;
  }
  if (!hasName) return kPlacedIcon;
  // The result is a set of flags. The group is 0 when no icon was asked for, and then only the
  // name's flag is set.
  if (AddRankedName(x, y, iconId, text, font, rank, group)) return (group ? kPlacedIcon : 0) | kPlacedName;
  if (!together) return group ? kPlacedIcon : 0;
  // The name found no room, so the icon just placed is taken back and neither shows.
  RemoveRankedGroup(group);
  return 0;
}

int CMapViewDrawer::AddRankedLineLabel(const tagMPOINT* positions, const int* angles, int count, const CMString& text,
                                       const ST_GEO_FONT& font, int inOrder, int rank) {
  if (!positions || count <= 0) return 0;
  ST_VIEW_LABEL* e = NewLineEntry(positions, angles, count, font.nSize, inOrder);
  if (!e) return 0;
  // Against other line labels by the squares; against icons and point
  // labels by each character's own box.
  bool clear = true;
  // The tests only read the lists; nothing is removed until the whole label is known to fit, so a
  // refused label leaves the frame as it was.
  const CMPtrList& lines = LineLabels();
  for (MPOSITION pos = lines.GetHeadPosition(); clear && pos;) {
    const ST_VIEW_LABEL* other = static_cast<const ST_VIEW_LABEL*>(lines.GetNext(pos));
    for (int i = 0; i < count; ++i) {
      if (EntryMeets(other, e->rects[i], 0)) {
        if (other->rank >= rank) clear = false;
        // Rank belongs to the whole entry, so one meeting square settles it and the others need no
        // test.
        break;
      }
    }
  }
  for (int i = 0; clear && i < count; ++i) {
    const tagRECT_I box = LineCharInkBox(e->rects[i]);
    if (!IsLineCharClear(box)) clear = false;
    // Line labels were tested by their squares above.
    const CMPtrList* lists[2] = {&FrameIcons(), &PointLabels()};
    for (int l = 0; clear && l < 2; ++l) {
      for (MPOSITION pos = lists[l]->GetHeadPosition(); pos;) {
        void* item = lists[l]->GetNext(pos);
        // The two lists hold different types: l = 0 is the icon list, with one box each, and l = 1
        // the point labels. The casts must follow that order.
        const bool meets = l == 0 ? Meets(box, static_cast<const ST_FRAME_ICON*>(item)->box, kPointMargin)
                                  : EntryMeets(static_cast<const ST_VIEW_LABEL*>(item), box, kPointMargin);
        const int r = l == 0 ? static_cast<const ST_FRAME_ICON*>(item)->rank
                             : static_cast<const ST_VIEW_LABEL*>(item)->rank;
        if (meets && r >= rank) {
          clear = false;
          break;
        }
      }
    }
  }
  if (!clear) {
    delete e;
    return 0;
  }
  // Lower ranks in its way go.
  RemoveMeeting(LineLabelList(), e->rects, count);
  // Also runs before Append, so the new label cannot remove itself. Names of removed icons and
  // bound icons of removed names go along.
  for (int i = 0; i < count; ++i) RemoveRankedMeeting(LineCharInkBox(e->rects[i]), kPointMargin, 0);
  e->text = text;
  e->font = font;
  e->rank = rank;
  return Append(LineLabelList(), e) ? 1 : 0;
}

void CMapViewDrawer::DrawLabels() {
  tagUIDRAW* target = CurrentTarget();
  // Checked before the font lock is taken, so this early return leaves nothing held.
  if (!target || !target->pixels || target->width <= 0 || target->height <= 0) return;
  CSdeFont::SetEvent(1);
  const CMPtrList& lines = LineLabels();
  for (MPOSITION pos = lines.GetHeadPosition(); pos;) {
    const ST_VIEW_LABEL* e = static_cast<const ST_VIEW_LABEL*>(lines.GetNext(pos));
    // Skipped before SetFont, so each SetFont stays paired with the ResetFont at the end of the
    // loop. Hidden labels still keep their place in the overlap tests.
    if (e->hidden) continue;
    CSdeFont::SetFont(e->font);
    // A one-character label only keeps its place free.
    if (e->count > 1) {
      const wchar_t* chars = e->text;
      // The shorter of the two counts rules: a three-character text with five squares draws three
      // characters, and spare characters have no square.
      const int n = e->count < e->text.GetLength() ? e->count : e->text.GetLength();
      for (int i = 0; i < n; ++i) {
        // Stands before the angle is set, so that SetFontAngle and PrevFontAngle stay balanced.
        if (!CanReach(target, e->rects[i], e->font)) continue;
        if (e->angles) CSdeFont::SetFontAngle(e->angles[i]);
        // A copy, because the renderer takes a rectangle it may write to and the entry is read
        // only here.
        tagRECT_I square = e->rects[i];
        CSdeFont::DrawTextW(target, chars[i], &square, kCentred);
        if (e->angles) CSdeFont::PrevFontAngle();
      }
    }
    CSdeFont::ResetFont();
  }
  // Point labels come after the line labels and so lie on top where the two overlap.
  const CMPtrList& points = PointLabels();
  for (MPOSITION pos = points.GetHeadPosition(); pos;) {
    const ST_VIEW_LABEL* e = static_cast<const ST_VIEW_LABEL*>(points.GetNext(pos));
    if (e->hidden || !CanReach(target, e->rects[0], e->font)) continue;
    CSdeFont::SetFont(e->font);
    tagRECT_I r = e->rects[0];
    CSdeFont::DrawTextW(target, e->text, &r, kCentred);
    CSdeFont::ResetFont();
  }
  // The lock has been held across both loops, so the only way out past SetEvent(1) has to come
  // through here.
  CSdeFont::SetEvent(0);
}

}  // namespace sde

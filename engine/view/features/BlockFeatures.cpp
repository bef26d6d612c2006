/*
 * BlockFeatures.cpp — see BlockFeatures.h.
 */
#include "view/features/BlockFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "sde/CDspLayer.h"
#include "sde/CMString.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CRgb24Canvas.h"
#include "sde/CSdeFont.h"
#include "sde/GeoBase.h"
#include "sde/GeoLine.h"
#include "sde/ViewClip.h"
#include "view/basemap/DspBlockData.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

constexpr double kPi = 3.14159265358979323846;

unsigned BlockId(void* entry) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry)); }

/* Appends a wide text, cut to the road text's room. */
int Append(wchar_t* out, int len, const wchar_t* text, int textLen) {
  for (int i = 0; i < textLen && text[i] && len < kRoadTextMax; ++i) out[len++] = text[i];
  out[len] = 0;
  return len;
}

/* A road's points as a path measured along its length (view pixels). */
class RoadPath {
 public:
  struct Spot {
    double x, y;
  };

  RoadPath(const tagMPOINT* p, int count) : p_(p), from_(static_cast<size_t>(count), 0.0) {
    for (int i = 0; i + 1 < count; ++i)
      from_[i + 1] = from_[i] + std::hypot(static_cast<double>(p[i + 1].x) - p[i].x,
                                           static_cast<double>(p[i + 1].y) - p[i].y);
  }
  double Length() const { return from_.back(); }
  const tagMPOINT& Point(int i) const { return p_[i]; }
  /* The point `at` along the path, held to its ends. */
  Spot At(double at) const {
    const int last = static_cast<int>(from_.size()) - 2;
    int i = static_cast<int>(std::upper_bound(from_.begin(), from_.end(), at) - from_.begin()) - 1;
    i = std::min(std::max(i, 0), last);
    while (i < last && from_[i + 1] <= from_[i]) ++i;
    while (i > 0 && from_[i + 1] <= from_[i]) --i;
    const double length = from_[i + 1] - from_[i];
    const double t = length > 0 ? std::min(std::max((at - from_[i]) / length, 0.0), 1.0) : 0;
    const tagMPOINT& a = p_[i];
    const tagMPOINT& b = p_[i + 1];
    return {a.x + (static_cast<double>(b.x) - a.x) * t, a.y + (static_cast<double>(b.y) - a.y) * t};
  }

 private:
  const tagMPOINT* p_;
  std::vector<double> from_;  // length along the path at each point
};

/* One letter of a name laid along a road: its centre (whole pixels), the
 * road's direction under it in the path's order (a unit vector), its width,
 * and the angle it is drawn at (whole degrees, 0 upright) with that
 * angle's unit vector. */
struct Letter {
  double x, y;
  double ux, uy;
  double width;
  int angle;
  double ax, ay;
};

/* Whether two letters' boxes (their width by the font size, turned by
 * their angles) share more than an edge. */
bool LettersOverlap(const Letter& a, const Letter& b, double size) {
  const double ax = a.ax, ay = a.ay, bx = b.ax, by = b.ay;
  const double axes[4][2] = {{ax, ay}, {-ay, ax}, {bx, by}, {-by, bx}};
  const double cx = b.x - a.x, cy = b.y - a.y;
  for (const auto& n : axes) {
    // Half of each box measured across the axis n.
    const double ra =
        a.width / 2 * std::fabs(ax * n[0] + ay * n[1]) + size / 2 * std::fabs(-ay * n[0] + ax * n[1]);
    const double rb =
        b.width / 2 * std::fabs(bx * n[0] + by * n[1]) + size / 2 * std::fabs(-by * n[0] + bx * n[1]);
    if (std::fabs(cx * n[0] + cy * n[1]) >= ra + rb - 1e-6) return false;
  }
  return true;
}

/* A road name spread along the road at the text's own spacing: each
 * character's centre one half-width after the previous one's, upright
 * characters on a steep road spaced by their height instead, so that the
 * letters read as a word.  Only where the road is longer than the text,
 * and only where it bends gently under the name and no letter comes over
 * another (BlockFeatures.h): centred, else a quarter of the spare length
 * in from either end, else the stretch nearest the middle where it lies
 * so. */
int PlaceRoadName(CMapView& view, const tagMPOINT* points, int first, int count, const ST_GEO_FONT& font,
                  const wchar_t* text, bool rotated) {
  if (!points || !text || count < 2 || first < 0) return 1;
  const int n = static_cast<int>(std::wcslen(text) > static_cast<size_t>(kRoadTextMax) ? kRoadTextMax : std::wcslen(text));
  const double s = font.nSize;
  if (n == 0 || s <= 0) return 1;
  const RoadPath path(points + first, count);

  double widths[kRoadTextMax];
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(font);
  for (int i = 0; i < n; ++i) {
    const int w = CSdeFont::GetTextWidth(text + i, 1);
    widths[i] = w > 0 ? w : s / 2;
  }
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  const double gap = 1;
  const double length = path.Length();
  // Centre to centre of characters i and i + 1 along a stretch whose
  // direction has the cosine c and sine sn (absolute): half of each width
  // and the gap; upright characters on a steep stretch need their height.
  auto step = [&](int i, double c, double sn) {
    const double along = (widths[i] + widths[i + 1]) / 2 + gap;
    if (rotated) return along;
    const double across = c > 1e-6 ? along / c : 1e30, down = sn > 1e-6 ? (s + gap) / sn : 1e30;
    return across < down ? across : down;
  };
  // The text's length along the road's overall direction.
  const tagMPOINT& p0 = path.Point(0);
  const tagMPOINT& pn = path.Point(count - 1);
  const double ex = static_cast<double>(pn.x) - p0.x, ey = static_cast<double>(pn.y) - p0.y;
  const double whole = std::hypot(ex, ey);
  const double oc = whole > 0 ? std::fabs(ex) / whole : 1, os = whole > 0 ? std::fabs(ey) / whole : 0;
  double label = (widths[0] + widths[n - 1]) / 2;
  for (int i = 0; i + 1 < n; ++i) label += step(i, oc, os);
  if (length < label + s) return 1;

  CMapViewDrawer* d = view.GetDrawer();
  const CMString name(text, n);
  if (d->HasLineLabel(name)) return 1;

  // The name laid from `start` along the road, in the path's order (the
  // last character first where the road runs against the reading
  // direction, dir 0); false where it runs past the road's end, doubles
  // back under a letter, turns more than the limit between neighbouring
  // letters (their drawn centres, and the road under each) or more than a
  // right angle from the reading direction or the first letter (it would
  // read backwards), or a letter cannot be set clear of the ones before it
  // within a font size.
  Letter letters[kRoadTextMax];
  int dir = 1;
  // The name's length along the road where nothing spreads its letters.
  double shortest = (widths[0] + widths[n - 1]) / 2;
  for (int i = 0; i + 1 < n; ++i) shortest += (widths[i] + widths[i + 1]) / 2 + gap;
  const double cosLimit = std::cos(kRoadNameMaxTurn * kPi / 180);
  auto layOut = [&](double start) {
    // The reading direction: the road's from the name's start to its end.
    const RoadPath::Spot a = path.At(start), b = path.At(start + shortest);
    const double ax = b.x - a.x, ay = b.y - a.y;
    dir = IsForwardDir(static_cast<int>(std::lround(a.x * 16)), static_cast<int>(std::lround(a.y * 16)),
                       static_cast<int>(std::lround(b.x * 16)), static_cast<int>(std::lround(b.y * 16)));
    double at = start + widths[dir ? 0 : n - 1] / 2;
    double way[2] = {0, 0};
    for (int placed = 0; placed < n; ++placed) {
      const int k = dir ? placed : n - 1 - placed;
      Letter& l = letters[placed];
      for (double pushed = 0;; ++pushed, ++at) {
        if (at > length || pushed > s) return false;
        // The road's direction under the letter: across a font size at
        // least, so that the road's small wiggles do not count.
        const double r = std::max(widths[k], s) / 2;
        const RoadPath::Spot c = path.At(at), lo = path.At(at - r), hi = path.At(at + r);
        const double vx = hi.x - lo.x, vy = hi.y - lo.y, v = std::hypot(vx, vy);
        if (v < r) return false;
        l = {std::round(c.x), std::round(c.y), vx / v, vy / v, widths[k], 0, 1, 0};
        if (l.ux * ax + l.uy * ay <= 0 || (placed > 0 && l.ux * letters[0].ux + l.uy * letters[0].uy <= 0))
          return false;
        // Off the compass, the scale bar, the edge and the parts the screen
        // covers (the letter's own box, as the label tests it), so that
        // only other names and icons can refuse the name.
        const int x = static_cast<int>(l.x) - font.nSize + font.nSize / 2;
        const int y = static_cast<int>(l.y) - font.nSize + font.nSize / 2;
        if (!d->IsLineCharClear({x, y, x + font.nSize, y + font.nSize})) return false;
        if (rotated) {
          // Turned with the reading direction (view y downwards).
          const int degrees =
              static_cast<int>(std::lround(std::atan2(dir ? l.uy : -l.uy, dir ? l.ux : -l.ux) * 180 / kPi));
          l.angle = degrees < 0 ? degrees + 360 : degrees;
          l.ax = std::cos(l.angle * kPi / 180), l.ay = std::sin(l.angle * kPi / 180);
        }
        bool clear = true;
        for (int j = 0; clear && j < placed; ++j) clear = !LettersOverlap(letters[j], l, s);
        if (clear) break;
      }
      if (placed > 0) {
        // Within the limit: the turn from the letter before, the way from
        // its centre to this one against both letters and against the way
        // before.
        const Letter& e = letters[placed - 1];
        if (e.ux * l.ux + e.uy * l.uy < cosLimit) return false;
        const double cx = l.x - e.x, cy = l.y - e.y, cl = std::hypot(cx, cy);
        if (cl <= 0) return false;
        const double wx = cx / cl, wy = cy / cl;
        if (wx * e.ux + wy * e.uy < cosLimit || wx * l.ux + wy * l.uy < cosLimit) return false;
        if (placed > 1 && wx * way[0] + wy * way[1] < cosLimit) return false;
        way[0] = wx, way[1] = wy;
      }
      if (placed + 1 < n) at += step(dir ? placed : n - 2 - placed, std::fabs(l.ux), std::fabs(l.uy));
    }
    return true;
  };

  // Centred; where icons or other names hold that room (and the road has
  // room to spare), a quarter of the spare length in from either end; where
  // the road bends too much there or lies under a covered part, the start
  // nearest the middle where it does not, at most three placements tried.
  const double spare = length - label;
  std::vector<double> starts = {spare / 2};
  if (spare >= 2 * s) starts.insert(starts.end(), {spare / 4, spare * 3 / 4});
  // The rest of the road, in steps of half a font size (fewer on a long
  // road), as far as the name's shortest length leaves room.
  const double last = length - shortest, stride = std::max(s / 2, last / 64);
  const size_t planned = starts.size();
  for (double start = 0; start <= last; start += stride) starts.push_back(start);
  std::stable_sort(starts.begin() + planned, starts.end(),
                   [&](double a, double b) { return std::fabs(a - spare / 2) < std::fabs(b - spare / 2); });
  tagMPOINT positions[kRoadTextMax];
  int angles[kRoadTextMax];
  int tried = 0;
  for (const double start : starts) {
    if (!layOut(start)) continue;
    for (int i = 0; i < n; ++i) {
      positions[i] = {static_cast<int32_t>(letters[i].x), static_cast<int32_t>(letters[i].y)};
      // The angles go in reading order, as the label keeps its characters.
      angles[dir ? i : n - 1 - i] = letters[i].angle;
    }
    if (d->AddRankedLineLabel(positions, rotated ? angles : nullptr, n, name, font, dir, kLabelRankRoadName))
      return 1;
    if (++tried == 3 || spare < 2 * s) return 1;
  }
  return 1;
}

/* Flat view positions of map points, a point kept only when it moves more
 * than a pixel; the last point always. */
void ToViewThinned(CMapViewDrawer* d, const ST_GEO_PTXY* in, int n, std::vector<tagMPOINT>& out) {
  out.clear();
  for (int i = 0; i < n; ++i) {
    const tagMPOINT v = d->MapToViewDraw(in[i]);
    if (!out.empty() && i + 1 < n && std::llabs(static_cast<long long>(v.x) - out.back().x) <= 1 &&
        std::llabs(static_cast<long long>(v.y) - out.back().y) <= 1)
      continue;
    out.push_back(v);
  }
}

/* The longest part (most points, the earlier on a tie) of a clipped list
 * with breaks. */
void LongestPart(const CMPointBVector& list, int count, std::vector<tagMPOINT>& out) {
  out.clear();
  std::vector<tagMPOINT> part;
  for (int i = 0; i <= count; ++i) {
    const bool end = i == count || IsClipBreak(list[i].x, list[i].y);
    if (!end) {
      part.push_back({list[i].x, list[i].y});
      continue;
    }
    if (part.size() > out.size()) out = part;
    part.clear();
  }
}

}  // namespace

int MakeRoadText(ST_DSP_ROAD& road, int rotated, int layerId, wchar_t* out) {
  out[0] = 0;
  int len = 0;
  if (road.GetNameCount() > 0) {
    wchar_t** names = rotated ? road.GetShortNames() : road.GetLongNames();
    uint8_t* lens = rotated ? road.GetShortNameLens() : road.GetLongNameLens();
    if (names && lens && names[0]) len = Append(out, len, names[0], lens[0]);
  }
  const bool hasRoute = road.pLabel && road.nLabelLen > 0 && road.pLabel[0];
  if (hasRoute && (len == 0 || layerId > 8)) {
    const bool named = len > 0;
    if (named) len = Append(out, len, L"(", 1);
    len = Append(out, len, road.pLabel, road.nLabelLen);
    if (named) len = Append(out, len, L")", 1);
  }
  return len;
}

int DrawBlockPOIs(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  CDspStyleEntry* one = &entry;
  return DrawBlockPOIGroup(view, blocks, &one, 1);
}

int DrawBlockPOIGroup(CMapView& view, CMPtrList& blocks, CDspStyleEntry* const* entries, int count) {
  CMapViewDrawer* d = view.GetDrawer();
  const int level = view.GetCurSLevel();
  if (level < 0 || level > 255 || !entries) return 1;
  const unsigned char l = static_cast<unsigned char>(level);
  const ST_GEO_RECT draw = view.GetNewDrawRect();
  const bool perspective = view.GetViewDir() == EN_VIEW_PERSPECTIVE;

  struct Candidate {
    tagMPOINT at;
    int icon;  // -1 none
    CMString name;
    const ST_GEO_FONT* font;
    int rank;
    bool place;
    bool bound;  // the icon goes with its name (places, named summits)
    int group;
    int height;  // a named summit's height in metres, -1 else
  };
  std::vector<Candidate> candidates;
  for (int e = 0; e < count; ++e) {
    if (!entries[e] || !entries[e]->GetStyle()) continue;
    const CDspLayerStyle* style = entries[e]->GetStyle();
    // A place's symbol and name are one label; other POIs keep an icon
    // whose name finds no room.
    const bool place = style->GetLayerId() == kDspPlaceLayer;
    const int band = place ? kLabelRankPlace : kLabelRankPoi;
    for (MPOSITION pos = blocks.GetHeadPosition(); pos;) {
      CDspBlockData* data = entries[e]->GetBlockData(BlockId(blocks.GetNext(pos)));
      ST_DSP_POI* pois = data ? data->GetPois() : nullptr;
      for (uint32_t i = 0; pois && i < data->GetCount(); ++i) {
        ST_DSP_POI& poi = pois[i];
        const ST_GEO_PTXY at = poi.GetPos();
        if (!IsPointInRect(at, draw)) continue;
        const bool icon = style->InGLevelAt(l, poi.GetDataLevel()) && poi.GetIconKey() != kDspNoIcon;
        const wchar_t* name = style->InALevelAt(l, poi.GetDataLevel()) ? poi.GetName() : nullptr;
        if (name && !name[0]) name = nullptr;
        if ((!icon && !name) || (place && !name)) continue;
        Candidate c = {perspective ? d->MapToViewPerspective(at) : d->MapToViewDraw(at),
                       icon ? static_cast<int>(poi.GetIconKey()) : -1,
                       CMString(),
                       &style->GetFont(),
                       band - static_cast<int>(poi.GetDataLevel()),
                       place,
                       place,
                       0,
                       -1};
        if (name) {
          c.name = name;
          if (poi.GetHeight() >= 0) {
            // A summit with its height: "Mittagspitze 1858".  It outranks
            // every other POI, the road names and the places but the
            // towns, and its triangle is drawn only with its name.
            wchar_t height[16];
            std::swprintf(height, 16, L" %d", poi.GetHeight());
            c.name += height;
            c.rank = kLabelRankSummit;
            c.bound = true;
            c.height = poi.GetHeight();
          }
        }
        candidates.push_back(std::move(c));
      }
    }
  }
  // The highest rank first; icons before names, so that no name takes the
  // room of an icon of its rank.
  // A summit comes before the hamlets of its rank, which then give way,
  // and the higher of two summits too close for both keeps its place.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.height != b.height) return a.height > b.height;
    return !a.place && b.place;
  });
  for (Candidate& c : candidates) {
    if (c.icon < 0) continue;
    c.group = d->AddRankedIcon(c.at.x, c.at.y, c.icon, c.rank, c.bound);
    // A refused icon takes its name with it.
    if (!c.group) c.name = CMString();
  }
  for (const Candidate& c : candidates) {
    if (c.name.IsEmpty()) continue;
    // An icon that a higher rank has taken the room of since.
    if (c.group && !d->HasIconOfGroup(c.group)) continue;
    if (!d->AddRankedName(c.at.x, c.at.y, c.group ? c.icon : -1, c.name, *c.font, c.rank, c.group) && c.bound)
      d->RemoveRankedGroup(c.group);
  }
  return 1;
}

int DrawBlockRoadNames(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry, int rotated) {
  CMapViewDrawer* d = view.GetDrawer();
  const CDspLayerStyle* style = entry.GetStyle();
  const int level = view.GetCurSLevel();
  if (level < 0 || level > 255 || !style->InALevel(static_cast<unsigned char>(level))) return 1;
  const ST_GEO_RECT draw = view.GetNewDrawRect();
  const tagRECT_I plot = view.GetViewPlot();
  const int layerId = style->GetLayerId();
  std::vector<tagMPOINT> flat, part;
  CMPointBVector clipped;
  wchar_t text[kRoadTextMax + 1];
  for (MPOSITION pos = blocks.GetHeadPosition(); pos;) {
    CDspBlockData* data = entry.GetBlockData(BlockId(blocks.GetNext(pos)));
    ST_DSP_ROAD* roads = data ? data->GetRoads() : nullptr;
    for (uint32_t i = 0; roads && i < data->GetCount(); ++i) {
      ST_DSP_ROAD& road = roads[i];
      if (road.GetPointCount() < 2 || !road.GetPoints() || !IntersectRectGeo(&road.GetRect(), &draw)) continue;
      if (MakeRoadText(road, rotated, layerId, text) == 0) continue;
      ToViewThinned(d, road.GetPoints(), road.GetPointCount(), flat);
      int count = 0;
      if (!ClipLineArrayScr(flat.data(), static_cast<int>(flat.size()), plot.left, plot.top, plot.right, plot.bottom,
                            clipped, &count) ||
          count <= 1)
        continue;
      // Through the perspective mapping (the identity in the flat modes),
      // then clipped again.
      std::vector<tagMPOINT> mapped;
      for (int k = 0; k < count; ++k) {
        const tagMPOINT v = {clipped[k].x, clipped[k].y};
        mapped.push_back(IsClipBreak(v.x, v.y) ? v : d->MapToView3D(v));
      }
      CMPointBVector again;
      CMPointBVector in;
      for (const tagMPOINT& v : mapped) in.add(ClipPoint(v.x, v.y));
      if (!ClipLineScr(in, count, plot.left, plot.top, plot.right, plot.bottom, again, &count)) continue;
      LongestPart(again, count, part);
      if (part.size() < 2) continue;
      if (rotated)
        PlaceRoadNameRotated(view, part.data(), 0, static_cast<int>(part.size()), layerId, style->GetFont(), text);
      else
        PlaceRoadNameUpright(view, part.data(), 0, static_cast<int>(part.size()), layerId, style->GetFont(), text);
    }
  }
  return 1;
}

int PlaceRoadNameUpright(CMapView& view, const tagMPOINT* points, int first, int count, int,
                         const ST_GEO_FONT& font, const wchar_t* text) {
  return PlaceRoadName(view, points, first, count, font, text, false);
}

int PlaceRoadNameRotated(CMapView& view, const tagMPOINT* points, int first, int count, int,
                         const ST_GEO_FONT& font, const wchar_t* text) {
  return PlaceRoadName(view, points, first, count, font, text, true);
}

int DrawBlockLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  tagUIDRAW* target = view.GetState()->m_pCurTarget;
  if (!target || !target->pixels || target->bpp != 24) return 1;
  CRgb24Canvas canvas;
  canvas.Init(target->pixels, target->width, target->height, target->pitch);
  const ST_GEO_PEN& pen = entry.GetStyle()->GetPen();
  const int level = view.GetCurSLevel();
  const int width = (level >= 1 && level <= static_cast<int>(sizeof pen.byWidth) ? pen.byWidth[level - 1] : 0) + 1;
  const unsigned long colour = pen.clrLine;
  const double step = view.GetDisFromPixel(2);
  const ST_GEO_RECT draw = view.GetNewDrawRect();
  const tagRECT_I plot = view.GetViewPlot();
  CMapViewDrawer* d = view.GetDrawer();
  std::vector<ST_GEO_PTXY> kept;
  std::vector<tagMPOINT> flat;
  CMPointBVector clipped, onScreen;
  for (MPOSITION pos = blocks.GetHeadPosition(); pos;) {
    CDspBlockData* data = entry.GetBlockData(BlockId(blocks.GetNext(pos)));
    ST_DSP_LINE* lines = data ? data->GetLines() : nullptr;
    for (uint32_t i = 0; lines && i < data->GetCount(); ++i) {
      const ST_DSP_LINE& line = lines[i];
      const int n = line.GetPointCount();
      const ST_GEO_PTXY* pts = line.GetPoints();
      if (n < 2 || !pts || !IntersectRectGeo(&line.GetRect(), &draw)) continue;
      kept.assign(1, pts[0]);
      for (int k = 1; k < n; ++k) {
        const double moved = std::fabs(static_cast<double>(pts[k].x) - kept.back().x) +
                             std::fabs(static_cast<double>(pts[k].y) - kept.back().y);
        if (moved >= step || k == n - 1) kept.push_back(pts[k]);
      }
      int count = 0;
      if (!ClipLineArrayGeo(kept.data(), static_cast<int>(kept.size()), draw.left, draw.top, draw.right, draw.bottom,
                            clipped, &count) ||
          count < 2)
        continue;
      flat.clear();
      for (int k = 0; k < count; ++k) {
        const ST_GEO_PTXY m = {clipped[k].x, clipped[k].y};
        flat.push_back(IsClipBreak(m.x, m.y) ? tagMPOINT{m.x, m.y} : d->MapToViewDraw(m));
      }
      if (!ClipLineArrayScr(flat.data(), count, plot.left, plot.top, plot.right, plot.bottom, onScreen, &count))
        continue;
      for (int k = 1; k < count; ++k) {
        const ClipPoint& a = onScreen[k - 1];
        const ClipPoint& b = onScreen[k];
        if (IsClipBreak(a.x, a.y) || IsClipBreak(b.x, b.y)) continue;
        canvas.DrawThickLine(a.x, a.y, b.x, b.y, colour, width);
      }
    }
  }
  return 1;
}

}  // namespace sde

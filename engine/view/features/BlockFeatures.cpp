/*
 * BlockFeatures.cpp — see BlockFeatures.h.
 */
#include "view/features/BlockFeatures.h"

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

/* × 180 / pi of a 16.16 radian value, shifted down by 32. */
const int64_t kFixToDegrees = 3754936;

unsigned BlockId(void* entry) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry)); }

int Degrees(int32_t fix) { return static_cast<int>((static_cast<int64_t>(fix) * kFixToDegrees) >> 32); }

/* Appends a wide text, cut to the road text's room. */
int Append(wchar_t* out, int len, const wchar_t* text, int textLen) {
  for (int i = 0; i < textLen && text[i] && len < kRoadTextMax; ++i) out[len++] = text[i];
  out[len] = 0;
  return len;
}

/* A road name spread along the road at the text's own spacing: each
 * character's centre one half-width after the previous one's, upright
 * characters on a steep road spaced by their height instead, so that the
 * letters read as a word.  Only where the road is longer than the text;
 * where the road turns against the reading direction the text starts
 * again after the turn. */
int PlaceRoadName(CMapView& view, const tagMPOINT* points, int first, int count, const ST_GEO_FONT& font,
                  const wchar_t* text, bool rotated) {
  if (!points || !text || count < 2 || first < 0) return 1;
  const int n = static_cast<int>(std::wcslen(text) > static_cast<size_t>(kRoadTextMax) ? kRoadTextMax : std::wcslen(text));
  const double s = font.nSize;
  if (n == 0 || s <= 0) return 1;
  const tagMPOINT* p = points + first;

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
  std::vector<double> lengths(static_cast<size_t>(count - 1));
  double length = 0;
  for (int i = 0; i + 1 < count; ++i) {
    lengths[i] = std::hypot(static_cast<double>(p[i + 1].x) - p[i].x, static_cast<double>(p[i + 1].y) - p[i].y);
    length += lengths[i];
  }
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
  const double ex = static_cast<double>(p[count - 1].x) - p[0].x, ey = static_cast<double>(p[count - 1].y) - p[0].y;
  const double whole = std::hypot(ex, ey);
  const double oc = whole > 0 ? std::fabs(ex) / whole : 1, os = whole > 0 ? std::fabs(ey) / whole : 0;
  double label = (widths[0] + widths[n - 1]) / 2;
  for (int i = 0; i + 1 < n; ++i) label += step(i, oc, os);
  if (length < label + s) return 1;

  tagMPOINT positions[kRoadTextMax];
  int angles[kRoadTextMax];
  CMapViewDrawer* d = view.GetDrawer();
  const CMString name(text, n);
  if (d->HasLineLabel(name)) return 1;
  // The name set from `start` along the road: 1 placed, 0 refused (its
  // room is taken), -1 when it does not fit from there.
  auto setFrom = [&](double start) {
    int placed = 0, dir = 0;
    // Distance along the road of the next character's centre.
    double at = start;
    bool centreSet = false;
    double from = 0;  // distance at the start of segment i
    for (int i = 0; i + 1 < count;) {
      const tagMPOINT& a = p[i];
      const tagMPOINT& b = p[i + 1];
      if (!centreSet) {
        // The first character's centre half its width in; its width is
        // known once the reading direction is.
        const int forward = IsForwardDir(a.x, a.y, b.x, b.y);
        at += widths[forward ? 0 : n - 1] / 2;
        centreSet = true;
      }
      if (at > from + lengths[i] || lengths[i] <= 0) {
        from += lengths[i];
        ++i;
        continue;
      }
      const int forward = IsForwardDir(a.x, a.y, b.x, b.y);
      if (placed == 0) {
        dir = forward;
      } else if (forward != dir) {
        placed = 0;
        at += s;
        centreSet = false;
        continue;
      }
      const double t = (at - from) / lengths[i];
      positions[placed] = {static_cast<int32_t>(std::lround(a.x + (b.x - a.x) * t)),
                           static_cast<int32_t>(std::lround(a.y + (b.y - a.y) * t))};
      const int degrees = Degrees(FixAngle(a.x, a.y, b.x, b.y));
      if (rotated) angles[placed] = dir == 1 ? Degrees(FixAngle(b.x, b.y, a.x, a.y)) : degrees;
      ++placed;
      if (placed == n)
        return d->AddRankedLineLabel(positions, rotated ? angles : nullptr, n, name, font, dir, kLabelRankRoadName);
      // The next character's centre, by this stretch's direction.
      const int k = dir ? placed - 1 : n - 1 - placed;
      at += step(k, std::fabs(b.x - a.x) / lengths[i], std::fabs(b.y - a.y) / lengths[i]);
    }
    return -1;
  };
  // Centred; where icons or other names hold that room, a quarter of the
  // spare length in from either end.
  const double spare = length - label;
  if (setFrom(spare / 2) != 0 || spare < 2 * s) return 1;
  if (setFrom(spare / 4) != 0) return 1;
  setFrom(spare * 3 / 4);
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

/*
 * BlockFeatures.h — the base map's points of interest, road names and
 * simplified lines, drawn per display block for the base-map drawer: POI
 * icons go to the frame's icon list and their names to the point labels;
 * road names are set character by character along the roads as line
 * labels (upright, or turned with the road under them); lines are drawn as
 * plain thick lines of the style's pen.  Labels and icons are drawn later
 * in the frame, above every map layer.  All of them take part in the
 * drawer's ranked placement (places over POIs over road names), so none
 * is drawn over another.
 *
 * Block lists hold block ids (CMPtrList entries are the ids themselves);
 * the records of a block come from the style entry (GetBlockData).
 *
 * Road names: a name is placed only where the road's length on screen
 * holds it and only where it reads as a word: the name turns at most
 * kRoadNameMaxTurn from one letter to the next (the road under each
 * letter, over a font size at least, and the way from one letter's centre
 * to the next), never more than a right angle from its reading direction
 * or its first letter, and no letter's box (its width by the font size,
 * turned with the letter) comes over another's; a letter that would is
 * moved on along the road, by up to a font size.  Every letter keeps off
 * the frame's keep-out and the parts the screen covers
 * (CMapViewDrawer::IsLineCharClear).  The name is centred on the road;
 * where icons or other names hold that room (and the road has room to
 * spare), it is set a quarter of the spare length in from either end
 * instead; where the road bends too much there or lies under a covered
 * part, on the stretch nearest the middle where it does not, or not at
 * all.  The same text is placed once per frame.  Road texts are cut to
 * kRoadTextMax characters.
 *
 * Threads: inside the frame, on the drawing thread.
 */
#ifndef VIEW_FEATURES_BLOCKFEATURES_H
#define VIEW_FEATURES_BLOCKFEATURES_H

#include "sde/CMPtrList.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;
class CDspStyleEntry;
struct ST_DSP_ROAD;

/* Longest road text (name, parentheses and route number). */
const int kRoadTextMax = 199;
/* The most, in degrees, a road may turn between neighbouring letters of
 * its name: beyond it the letters no longer read as one word. */
const double kRoadNameMaxTurn = 45;

int DrawBlockPOIs(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
/* The POIs of several style entries placed together by rank (places
 * first, then by data level): every icon, then every name, so that a name
 * gives way to the icons of its rank.  A place's symbol is kept only with
 * its name. */
int DrawBlockPOIGroup(CMapView& view, CMPtrList& blocks, CDspStyleEntry* const* entries, int count);
/* rotated: the second name form with per-character angles. */
int DrawBlockRoadNames(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry, int rotated);
/* One name along points[first .. first + count) (view pixels); layerId is
 * not used by the placement.  1. */
int PlaceRoadNameUpright(CMapView& view, const tagMPOINT* points, int first, int count, int layerId,
                         const ST_GEO_FONT& font, const wchar_t* text);
int PlaceRoadNameRotated(CMapView& view, const tagMPOINT* points, int first, int count, int layerId,
                         const ST_GEO_FONT& font, const wchar_t* text);
int DrawBlockLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);

/* The text a road is labelled with into out (kRoadTextMax + 1 characters):
 * the name form (second when rotated), and the route number in
 * parentheses after it when the road has no name or the style's layer id
 * is above 8 (alone when there is no name).  Returns its length. */
int MakeRoadText(ST_DSP_ROAD& road, int rotated, int layerId, wchar_t* out);

}  // namespace sde

#endif  // VIEW_FEATURES_BLOCKFEATURES_H

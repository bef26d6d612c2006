/*
 * CLineNaviOverlay.h — what straight-line navigation shows on both map
 * views: the current leg (position → target) and the route points still
 * ahead (target → last point), two lines in layer 0 of user map 1005 of the
 * engine's map manager.
 *
 * CLineNavi creates the overlay in its constructor and attaches it as its
 * first observer; SetPoint and SetLine rebuild the lines for a new
 * destination, the navigator's codes shorten them (2), drop the route ahead
 * (3) or empty both (5), and every code of a handled fix moves the leg's
 * start to the position.
 *
 * The map views are reached through a table of functions (the navigation
 * map view first, then the browse map view) that the views install with
 * SetMapViews; a view without an entry is skipped.  The overlay registers
 * its layer with both and hands them the points ahead
 * (SetLineRouteDst, null and 0 when emptied).
 *
 * Without a running engine (no map-data tool) there is no map manager: the
 * overlay then holds no layer and no lines, and every operation does
 * nothing.
 *
 * Units: map points in 1e-5 degree; colours 0x00BBGGRR.
 *
 * Threads: the GUI thread changes the lines, always under the layer's lock
 * (CGIS_MapLayer::Lock), while each view's draw thread reads them under the
 * same lock.
 */
#ifndef NAVIGATION_NAVI_CLINENAVIOVERLAY_H
#define NAVIGATION_NAVI_CLINENAVIOVERLAY_H

#include "IObserver.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/GeoTypes.h"

class CGeoLine;

/* What the overlay asks of one map view; any entry may be null. */
struct ST_LINE_NAVI_VIEW {
  void (*RegistUserMapLayer)(sde::CGIS_MapLayer* layer);
  void (*UnregistUserMapLayer)(sde::CGIS_MapLayer* layer);
  /* The straight-line destination points (null and 0 clear them); the view
   * copies them. */
  void (*SetLineRouteDst)(sde::ST_GEO_PTXY* points, int count);
};

class CLineNaviOverlay : public IObserver {
 public:
  /* The user map and its layer. */
  static constexpr int kUserMapId = 1005;
  static constexpr int kLayerId = 0;
  /* Line identifiers and colours. */
  static constexpr int kLegLineId = 0;
  static constexpr int kAheadLineId = 1;
  static constexpr unsigned kLegColour = 0xF020A0;
  static constexpr unsigned kAheadColour = 0xFA83FF;

  CLineNaviOverlay();
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;
  virtual ~CLineNaviOverlay();
  CLineNaviOverlay(const CLineNaviOverlay&) = delete;
  CLineNaviOverlay& operator=(const CLineNaviOverlay&) = delete;

  /* Leg start → dest; route ahead: dest. */
  void SetPoint(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest);
  /* Route ahead: the line's points from index on; leg: start → point
   * index (nothing of the line when index is outside it). */
  void SetLine(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index);

  /* Shows (nonzero) or hides (0) the layer in both views, when the layer
   * exists; user map 1005 is made when missing, the layer never. */
  static void SetLayerVisible(int visible);
  /* Installs the two views' functions (copied; null removes a view). */
  static void SetMapViews(const ST_LINE_NAVI_VIEW* naviView, const ST_LINE_NAVI_VIEW* browView);
  /* One view's functions alone (each map view installs itself when made and
   * removes itself when released). */
  static void SetNaviMapView(const ST_LINE_NAVI_VIEW* view);
  static void SetBrowMapView(const ST_LINE_NAVI_VIEW* view);

  sde::CGIS_MapLayer* GetLayer() const { return m_layer; }
  sde::CGIS_BaseFeaDLine* GetLegLine() const { return m_leg; }
  sde::CGIS_BaseFeaDLine* GetAheadLine() const { return m_ahead; }

 private:
  /* Hands the route-ahead points to both views (null and 0 when empty). */
  void TellViewsAhead();

  sde::CGIS_BaseFeaDLine* m_leg;
  sde::CGIS_BaseFeaDLine* m_ahead;
  sde::CGIS_MapLayer* m_layer;
};

#endif  // NAVIGATION_NAVI_CLINENAVIOVERLAY_H

/*
 * CTmcDataMng.h — the traffic data tool (engine tool 3): traffic events
 * given as TMC location references, pulled from a provider through two
 * callbacks, resolved to roads and geometry with the map data set's TMC
 * location tables (loader 6), kept in a de-duplicated table of at most
 * 5000 located events, and asked about the active route.  The route
 * calculation reads the events' roads through ITmcBlockSource (the road's
 * block value is the event class).
 *
 * Without callbacks every provider-based question answers empty.  Records
 * from the provider are checked: a null record, a null entry list or a
 * negative count count as no locations, and the sum of entry counts is
 * bounded before anything is allocated.
 *
 * The events are drawn into two layers of user map 100, which the tool
 * makes in the map data manager's map manager (tool 5) when it is made and
 * deletes when it goes: layer 0 (data layer) holds one line per located
 * table entry of class 1 to 7, layer 1 (event layer) the chained line of
 * one event with an arrow at its end.  The tool owns the features of both
 * layers.  A host that registers the layers with a map view unregisters
 * them before the tool is deleted.  The map manager has no lock: the map
 * is made on the thread that first asks for tool 3, so the host asks for
 * it at start-up on the GUI thread (the thread that makes and deletes the
 * other user maps), before the route worker's first calculation can.
 *
 * Units: positions map units (1e-5 degree), lengths and distances metres,
 * colours 0x00BBGGRR.  Location codes: code A is the table's breadth key,
 * code B the location (or link) code in it.
 *
 * Threads: no lock of its own apart from the layer locks, held while
 * features are added or removed (a drawing thread never sees a half-built
 * layer); the provider questions run on the caller's thread (the route
 * worker for GetCalcBlockData).  The route questions read the guidance
 * position and take the navigation lock for it.
 */
#ifndef SDE_CTMCDATAMNG_H
#define SDE_CTMCDATAMNG_H

#include <cstdint>
#include <vector>

#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CGIS_NetworkRoute;
class CGIS_LoadForTmcLoc;
class CGIS_GeoMap;
class CGIS_MapManager;
class CGIS_MapLayer;
class CGIS_BaseFeaLine;

/* One location of a provider event (32 bytes). */
struct stTmcLocEntry {
  uint32_t nCodeA;
  uint32_t nCodeB;
  char chDirect;  // '1' along the location's point order, '0' against it
  char reserved[3];
  int32_t x1, y1;  // first end point
  int32_t x2, y2;  // second end point
  uint32_t unused;
};

/* A provider event record (owned by the provider until released). */
struct stTmcProviderEvent {
  uint32_t nEventId;
  uint32_t nClass;  // 0 ignored, 1..7 drawn
  uint32_t nColor;  // red in the low byte
  uint32_t reserved;
  const stTmcLocEntry* pEntries;
  int32_t nEntries;
};

/* One located event location of the table. */
struct stTMCData {
  int nPtNum;
  ST_GEO_PTXY* pPoints;  // engine heap, owned; null until loaded
  uint32_t nCodeA;
  uint8_t byLevel;
  uint32_t nCodeB;
  char chDirect;
  uint8_t byClass;
  uint8_t byState;  // 0 current, 1 duplicate, 2 taken over in the running refresh
  uint32_t nColor;
};

/* An event on the route as callers get it. */
struct stTmcRouteEvent {
  uint32_t nEventId;
  uint8_t byLevel;  // 255: behind the vehicle
  uint8_t byClass;
  uint8_t reserved[2];
  float fLength;    // metres
  float fDistance;  // metres from the vehicle
};

/* The provider's two callbacks: fetch hands out an array of event record
 * pointers (each a stTmcProviderEvent*) and their number, nonzero on
 * success; release gives the array back. */
typedef int (*PFN_TMC_FETCH)(unsigned long*& records, int& count);
typedef int (*PFN_TMC_RELEASE)(unsigned long*& records);

class CTmcDataMng : public IGIS_Tool, public ITmcBlockSource {
 public:
  static const int kTableCapacity = 5000;
  static const int kRetiredLimit = 300;
  static const int kUserMapId = 100;
  static const int kDataLayerId = 0;
  static const int kEventLayerId = 1;
  // Points of the event layer's line at most.
  static const int kMaxEventPoints = 10000;
  // Pixel width of a traffic line at every scale level.
  static const uint8_t kLineWidth = 8;

  CTmcDataMng();
  ~CTmcDataMng() override;
  CTmcDataMng(const CTmcDataMng&) = delete;
  CTmcDataMng& operator=(const CTmcDataMng&) = delete;

  int SetRegister(PFN_TMC_FETCH fetch);
  int SetRelease(PFN_TMC_RELEASE release);

  /* The traffic road records (block id, road number, class) of the
   * provider's current events: a new engine-heap array the caller frees
   * with EngineHeapFree (null when count is 0). */
  void GetCalTmcData(ST_TMC_BLOCK*& records, int& count);
  /* The same kept in the tool until the next call (ITmcBlockSource). */
  int GetCalcBlockData(const ST_TMC_BLOCK*& data, int& count) override;

  /* The located event table, refreshed from the provider when the refresh
   * flag is set; the tool owns it. */
  void GetTmcData(stTMCData**& table, int& count);
  /* Sets the refresh flag, refreshes the table and rebuilds the data layer:
   * the geometry of the entries of class 1 to 7 is loaded, and each entry
   * with geometry becomes one line, by class 1 to 7, within a class by
   * style 4 to 10 (StyleOfLevel), within a style in table order. */
  void RefreshTmcData();
  /* Points, count and road level of an entry from the location table;
   * 0 when the location has none. */
  int LoadTmcRutData(stTMCData* entry);

  /* Total metre length of the event's locations and the road level of the
   * last; 0 when a location has no geometry. */
  int GetEventRange(const stTmcProviderEvent* event, float& length, uint8_t& level);
  /* Metres from (x, y) to the start of the event's chained locations and
   * the eight-sector direction of that start seen from (x, y) (0 east,
   * counter-clockwise); 0 without locations. */
  int GetCarToEvent(int x, int y, const stTmcProviderEvent* event, float& distance, char& sector);
  /* 1 when a location of the event (words 0 and 1 read as block id and
   * road number) lies on the route ahead of the guidance position. */
  int IsRouteEvent(const stTmcProviderEvent* event, CGIS_NetworkRoute* route);
  /* Draws one event on the event layer (what it held before goes): its
   * locations chained in the direction of travel as one line with an arrow
   * at its last point, at most kMaxEventPoints points.  x, y: the start of
   * the chain.  0, with x, y = 0 and the layer empty, for an event without
   * locations or with a location that has no geometry. */
  int SetTmcEventLayer(const stTmcProviderEvent* event, int& x, int& y);
  /* The provider's events on the route, sorted by path distance from the
   * vehicle as the guidance last placed it (x, y: the vehicle's position,
   * not needed for that); the tool owns the array.  Events behind the
   * vehicle have level 255 and distance 0. */
  int GetEventOnRoute(CGIS_NetworkRoute* route, int x, int y, stTmcRouteEvent*& events);

  /* Layers 0 and 1 of user map 100; null without the map data manager. */
  CGIS_MapLayer* GetTmcDataLayer() const { return m_pDataLayer; }
  CGIS_MapLayer* GetTmcEventLayer() const { return m_pEventLayer; }
  /* The display style of a road level: 0 or 1 → 10, 2 → 9, 3 → 8, 4 → 7,
   * 5 or 6 → 6, 7 or 8 → 5, higher → 4. */
  static int StyleOfLevel(uint8_t level);

  /* Table entries retired by refreshes, kept for reuse (tests). */
  int GetRetiredCount() const { return static_cast<int>(m_retired.size()); }

 private:
  struct Fetched {
    unsigned long* records = nullptr;
    int count = 0;
  };
  bool Fetch(Fetched& f);
  void Release(Fetched& f);
  static const stTmcProviderEvent* EventAt(const Fetched& f, int i);
  static int EntryCount(const stTmcProviderEvent* e);
  CGIS_LoadForTmcLoc* Loader() const;
  int RoadOf(uint32_t a, uint32_t b, uint32_t& road) const;

  void RefreshTMCData(uint32_t a, uint32_t b, const stTmcProviderEvent& e, char direct,
                      std::vector<stTMCData*>& fresh);
  static void FreeEntry(stTMCData* entry);
  void ClearTable();
  void ClearRetired();

  void CreateUserMap();
  bool UserMapAlive() const;
  void DeleteUserMap();
  void SetTmcDataLayer();
  void RenderTmcRut(const std::vector<stTMCData*>& entries, int style);
  CGIS_BaseFeaLine* MakeLine(const ST_GEO_PTXY* points, int count, uint32_t colour, int style) const;
  static void EmptyLayer(CGIS_MapLayer* layer);
  void ReleseaDataLayerData() { EmptyLayer(m_pDataLayer); }
  void ReleseaEventLayerData() { EmptyLayer(m_pEventLayer); }
  void ClearDrawEvent();
  static void SortDrawEvent(std::vector<stTMCData*>& list);

  void SetRute(CGIS_NetworkRoute* route);
  bool RoadOnRoute(uint32_t road) const;
  /* 1 ahead, 2 behind (d reached first, r reached first), 0 neither. */
  int Ahead(uint32_t road, uint32_t d) const;
  int GetRouteEvent(const stTmcProviderEvent* event, CGIS_NetworkRoute* route);
  static float LocationLength(const stTMCData& entry);

  PFN_TMC_FETCH m_pfnFetch = nullptr;
  PFN_TMC_RELEASE m_pfnRelease = nullptr;
  std::vector<stTMCData*> m_drawEvents;  // the event last put on the event layer, owned
  std::vector<stTMCData*> m_retired;
  stTMCData** m_pTable;
  int m_nCount = 0;
  int m_bRefresh = 1;
  std::vector<ST_TMC_BLOCK> m_blocks;
  std::vector<stTmcRouteEvent> m_routeEvents;
  // The route's roads (the road leaving each guidance node) in path order,
  // a sorted copy, and the route and point list they were built for.
  std::vector<uint32_t> m_routeRoads;
  std::vector<uint32_t> m_routeIndex;
  CGIS_NetworkRoute* m_pRoute = nullptr;
  const void* m_pRoutePoints = nullptr;
  int m_nRoutePointCount = 0;
  ST_GEO_PTXY m_ptGuide = {0, 0};
  // User map 100 in the map manager it was made in, and its two layers.
  CGIS_GeoMap* m_pMap = nullptr;
  CGIS_MapManager* m_pMapOwner = nullptr;
  CGIS_MapLayer* m_pDataLayer = nullptr;
  CGIS_MapLayer* m_pEventLayer = nullptr;
};

}  // namespace sde

#endif  // SDE_CTMCDATAMNG_H

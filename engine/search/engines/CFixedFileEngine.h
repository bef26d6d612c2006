/*
 * CFixedFileEngine.h — the search engine over the fixed search files of one
 * map data set (second layout, not a base map with blocks), and the base of
 * the two other engines, which change some of its steps.
 *
 * One pass of the task's frame collects candidates for the current search
 * object into the task's results: list objects (provinces, cities, towns,
 * classes) at once; POI searches by name, initials, words or phone through
 * the search indexes, nearest breadths first when there are many hits;
 * keyless POI searches breadth by breadth in a square around the near point
 * that widens from pass to pass; roads by name (grouped per road), and the
 * crossings and house numbers of a road.  Order settles the results that
 * are final for the pass.
 *
 * Pseudo-layers: besides the POI layers of the data, 0xFD stands for road
 * names, 0xFE house numbers, 0xFF crossings (the low byte of the street
 * records' layers 0xFFFD..0xFFFF; their records carry the classes 40000,
 * 30000, 20000).
 *
 * Distances that order results are ground distances (GroundDistance.h);
 * the around cut-off stays squared 1e-5 degree units, as it is given.
 *
 * State: everything kept across passes lives in the task (ST_EngineState
 * and the task's hit lists and breadth marks), so one engine object serves
 * every task.  Collect runs with the data lock held and tests the stop flag
 * before every record it decodes.
 */
#ifndef SEARCH_ENGINES_CFIXEDFILEENGINE_H
#define SEARCH_ENGINES_CFIXEDFILEENGINE_H

#include <cstdint>
#include <string>

#include "sde/CMString.h"
#include "search/task/CQueryTask.h"

namespace sde {

class CPoiIdList;
class CPoiObject;
class CQueryBlockReader;

class CFixedFileEngine : public IQueryEngine {
 public:
  static const uint32_t kFirstRadius = 4165;
  static const uint32_t kRadiusStep = 8330;
  static const uint32_t kAllHitsRadius = 6200000;
  static const uint32_t kMaxNearResults = 10000;
  static const uint32_t kMaxRadius = 0x40000000;  // beyond any map
  enum : unsigned char { LAYER_ROAD = 0xFD, LAYER_HOUSE = 0xFE, LAYER_CROSS = 0xFF };

  int MultiWord(CQueryTask& task, CMString& key) override;
  bool Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) override;
  uint32_t Order(CQueryTask& task, bool finished) override;
  bool ReportsProgress() const override { return true; }

  /* The layer of a record: its POI class, or a pseudo-layer. */
  static unsigned char LayerOf(CPoiObject& poi);
  /* True when the name holds every key word, each after the previous one
   * (compared without case and accents); with marks, each found word is
   * marked in the result's name. */
  static bool MatchWordsInName(IQueryResultObject& result, const vector<CMString>& words, bool mark);
  /* True when every key word begins a word of the name (any order; compared
   * without case and accents): the word search, not letters anywhere. */
  static bool MatchWordStarts(IQueryResultObject& result, const vector<CMString>& words, bool mark);
  /* A key folded for comparing whole names: no case, no accents, single
   * spaces, none at the ends. */
  static std::wstring FoldPhrase(const wchar_t* text);
  /* Whether some record's name holds the whole key as typed (folded), from
   * the start of one of its words: the key is a name, not words to take
   * apart. */
  static bool IsNameOfSomeRecord(CQueryTask& task, const CMString& key);
  /* Keeps in `target` the values also in `other`. */
  static void IntersectBreadthSets(set<unsigned long>& target, const set<unsigned long>& other);

 protected:
  // ---- steps the other engines replace ----
  /* Marks and returns the unsearched breadths with POI data of the square
   * of half-size radius around the near point; false when the breadth
   * index cannot be read. */
  virtual bool CollectNearBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out);
  /* Decodes the records of the breadths whose layer the task searches. */
  virtual bool AddPoisOfBreadths(CQueryTask& task, const set<unsigned long>& breadths);
  /* Every breadth of the data searched. */
  virtual bool AllBreadthsDone(CQueryTask& task);
  /* The around radius (0: off) this engine applies. */
  virtual int64_t AroundRadius(CQueryTask& task);
  /* A province the list searches show (blocks: only those present). */
  virtual bool ProvinceListed(CQueryTask& task, uint32_t code) {
    (void)task;
    (void)code;
    return true;
  }
  /* Road-name results settle whatever their distance. */
  virtual bool RoadNamesSettleAtOnce() const { return true; }
  virtual bool ListProvinces(CQueryTask& task);
  virtual bool ListCities(CQueryTask& task, const CMString& key);
  /* Road search by name (object 8). */
  virtual bool AddRoadsByName(CQueryTask& task, const CMString& key);
  /* Crossings (object 9) or addresses (10) of the road base object. */
  virtual bool CollectRoadPoints(CQueryTask& task, int pass, const CMString& key, bool& finished);

  // ---- shared steps ----
  bool CollectPoi(CQueryTask& task, int pass, const CMString& key);
  /* The breadth ids of the square around the near point. */
  static bool BreadthsOfSquare(CQueryTask& task, uint32_t radius, vector<int>& ids);
  static void Widen(ST_EngineState& st);
  static void Skip(ST_EngineState& st);
  /* A breadth table sized for the POI header now loaded (made anew, all
   * clear, when there is none or its size differs). */
  static bool EnsureBreadthTable(CQueryTask& task);
  bool CollectRouteBreadths(CQueryTask& task);
  /* Appends a result for every name hit (then deletes the hits); with a
   * group map the road-name records are grouped per road. */
  bool AddNameHits(CQueryTask& task, uint32_t area, CPoiIdList* hits, bool group);
  bool AddNameHitsNear(CQueryTask& task, uint32_t radius);
  bool AddPoisById(CQueryTask& task, const uint32_t* ids, uint32_t count);
  bool AddRoadPoints(CQueryTask& task, IQueryResultObject* road, const CMString& key, unsigned char layer);
  /* Drops hits of layers the task does not search. */
  bool FilterLayers(CQueryTask& task, CPoiIdList& hits, const vector<unsigned char>& layers, bool allLayers);
  /* The hits of a name, initials or saved lookup; null with ok true when
   * none. */
  CPoiIdList* LookupName(CQueryTask& task, const CMString& key, uint32_t kind, const vector<unsigned char>& layers,
                         bool& ok);
  bool LayerWanted(CQueryTask& task, unsigned char layer) const;
  /* The task's square breadths, intersected with the route and area sets. */
  bool CollectKeylessBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out);
  bool KeylessPass(CQueryTask& task, int pass);
  bool NameHitsPass(CQueryTask& task, int pass);
  bool StartNameHits(CQueryTask& task, const CMString& key);
  /* The hits whose whole name is the key (folded) become the first results,
   * settled at once and nearest first, and leave the hit list. */
  bool AddExactNames(CQueryTask& task, const CMString& key, CPoiIdList& hits);
  /* Results [from, end) whose whole name is the key (folded) go first,
   * nearest first, and are settled. */
  void SettleExactNames(CQueryTask& task, const CMString& key, size_t from);
  /* One letter of initials: the records whose initials start with it (from
   * the pair index, as a hit list; null with ok true when none). */
  CPoiIdList* InitialStarts(CQueryTask& task, wchar_t letter, bool& ok);
  /* The records whose initials are that letter alone become the first
   * results, settled at once and nearest first (they have no letter pair:
   * found through the words that start with the letter). */
  bool AddSingleInitials(CQueryTask& task, wchar_t letter, const CPoiIdList* starts);
  virtual bool InArea(CQueryTask& task, uint32_t code, uint32_t area) const;
  bool ListClasses(CQueryTask& task, const CMString& key);
  /* The word searches (multi-word keys). */
  int QueryByWords(CQueryTask& task, CMString& key, bool inBlocks);
  uint32_t ClassifyWord(CQueryTask& task, const CMString& word, uint32_t classes, CMString (&words)[3],
                        CMString& free1, CMString& more);
  bool TakeAreaWord(CQueryTask& task, const CMString& word);
  /* Before the anchor's results are dropped (blocks: the breadth state of
   * the loaded block is made anew). */
  virtual void ResetAfterAnchor(CQueryTask& task, uint32_t keep);
};

/* The three engines of the search task, one object each (fill the task's
 * engine table). */
IQueryEngine* FixedFileEngine();
IQueryEngine* BlockEngine();
IQueryEngine* FirstLayoutEngine();

}  // namespace sde

#endif  // SEARCH_ENGINES_CFIXEDFILEENGINE_H

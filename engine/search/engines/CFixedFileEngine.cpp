/*
 * CFixedFileEngine.cpp — see CFixedFileEngine.h.
 */
#include "search/engines/CFixedFileEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "search/GroundDistance.h"
#include "search/SearchText.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CAreaObjects.h"
#include "search/results/CCrossAddrObjects.h"
#include "search/results/CPoiObject.h"
#include "search/results/CRoadObjects.h"

namespace sde {

namespace {

/* The POI and name tables of the task's block held open on this thread
 * while a run of candidate records is loaded and compared, so that each
 * load does not fetch, lock and measure them again.  A run made while
 * another of the same data and block is active on the thread (a pass's
 * run around the runs of its parts) acts through that one.  The tables
 * are let go every so many records and while the task is paused, so other
 * threads reach them between. */
class PoiReadRun {
 public:
  PoiReadRun(CQueryDataMng* mng, int block)
      : m_pOuter(Active(mng, block)),
        m_pMng(mng),
        m_nBlock(block),
        m_poi(m_pOuter ? nullptr : Records(mng), 22, block),
        m_names(m_pOuter ? nullptr : Records(mng), 20, block) {
    if (m_pOuter) return;
    m_pPrev = t_pActive;
    t_pActive = this;
  }
  ~PoiReadRun() {
    if (m_pOuter) return;
    Release();
    t_pActive = m_pPrev;
  }
  PoiReadRun(const PoiReadRun&) = delete;
  PoiReadRun& operator=(const PoiReadRun&) = delete;

  /* Before a record is loaded. */
  void Next() {
    if (m_pOuter) return m_pOuter->Next();
    if (++m_nLoads % kRun == 0) Release();
    m_poi.Open();
    m_names.Open();
  }
  void Release() {
    if (m_pOuter) return m_pOuter->Release();
    m_names.Release();
    m_poi.Release();
  }

 private:
  static const unsigned kRun = 256;
  static CRecordDataMng* Records(CQueryDataMng* mng) { return mng ? mng->GetRecordService() : nullptr; }
  static PoiReadRun* Active(CQueryDataMng* mng, int block) {
    return t_pActive && t_pActive->m_pMng == mng && t_pActive->m_nBlock == block ? t_pActive : nullptr;
  }
  static thread_local PoiReadRun* t_pActive;

  PoiReadRun* m_pOuter;
  PoiReadRun* m_pPrev = nullptr;
  CQueryDataMng* m_pMng;
  int m_nBlock;
  CRecordTableHold m_poi;
  CRecordTableHold m_names;
  unsigned m_nLoads = 0;
};
thread_local PoiReadRun* PoiReadRun::t_pActive = nullptr;

int64_t Dist2(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  const int64_t dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
  return dx * dx + dy * dy;
}

/* The folded text of a key word into `out` (its storage reused). */
void FoldInto(const wchar_t* text, std::wstring& out) {
  out.clear();
  for (const wchar_t* p = text; p && *p; ++p) {
    wchar_t two[2];
    out.append(two, static_cast<size_t>(FoldChar(*p, two)));
  }
}

/* Whether a folded name holds the folded key words as kind 2 (in order,
 * anywhere) or kind 1 (each at a word start) matches them; the same test
 * as MatchWordsInName and MatchWordStarts, without marking. */
bool FoldedNameMatches(std::wstring_view name, const std::vector<std::wstring>& words, uint32_t kind) {
  size_t from = 0;
  for (const std::wstring& w : words) {
    if (w.empty()) continue;
    if (kind == 1) {
      if (FindWordStart(name, w, 0) < 0) return false;
      continue;
    }
    const size_t at = name.find(w, from);
    if (at == std::wstring_view::npos) return false;
    from = at + w.size();
  }
  return true;
}

/* Marks the source characters of folded[at, at + n) in the result's name. */
void MarkFolded(IQueryResultObject& result, const FoldedText& f, size_t at, size_t n) {
  if (n == 0) return;
  const int s = f.source[at], e = f.source[at + n - 1] + 1;
  result.SetNameMatchVec(s, e - s, 0);
}

/* A province's centre: its own, else that of its data set's centres table,
 * else the middle of its cities' centres; (0, 0) when none is known. */
ST_GEO_PTXY ProvinceCentre(CQueryDataMng& mng, uint32_t code) {
  unsigned bucket;
  auto* prov = mng.m_mapProvinceN.GetAssocAt(code, bucket);
  if (prov && (prov->value.ptCentre.x || prov->value.ptCentre.y)) return prov->value.ptCentre;
  ST_GEO_PTXY pt = {0, 0};
  if (mng.m_mapProvinceCentre.Lookup(code, pt) && (pt.x || pt.y)) return pt;
  if (!prov) return ST_GEO_PTXY{0, 0};
  int64_t sx = 0, sy = 0, n = 0;
  for (unsigned long c : prov->value.setCity) {
    auto* city = mng.m_mapCityN.GetAssocAt(c, bucket);
    if (!city || (!city->value.ptCentre.x && !city->value.ptCentre.y)) continue;
    sx += city->value.ptCentre.x;
    sy += city->value.ptCentre.y;
    ++n;
  }
  return n ? ST_GEO_PTXY{static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)} : ST_GEO_PTXY{0, 0};
}

/* Results [from, end) nearest the point first; ties keep their order. */
void SortByGround(vector<IQueryResultObject*>& results, size_t from, ST_GEO_PTXY near, size_t to = SIZE_MAX) {
  to = std::min(to, results.size());
  if (from >= to) return;
  std::vector<std::pair<double, IQueryResultObject*>> keyed;
  keyed.reserve(to - from);
  for (size_t i = from; i < to; ++i) keyed.emplace_back(GroundMetres(results[i]->GetGeoPtXy(), near), results[i]);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) results[from + i] = keyed[i].second;
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------

unsigned char CFixedFileEngine::LayerOf(CPoiObject& poi) {
  switch (poi.GetClassCode()) {
    case CPoiObject::CLASS_ROAD:
      return LAYER_ROAD;
    case CPoiObject::CLASS_ADDRESS:
      return LAYER_HOUSE;
    case CPoiObject::CLASS_CROSS:
      return LAYER_CROSS;
    default:
      return static_cast<unsigned char>(poi.GetClassCode() & 0xFFu);
  }
}

bool CFixedFileEngine::MatchWordsInName(IQueryResultObject& result, const vector<CMString>& words, bool mark) {
  const wchar_t* name = result.GetName();
  if (!name) return words.empty();
  thread_local FoldedText f;
  thread_local std::wstring w;
  FoldWithSource(name, f);
  size_t from = 0;
  for (const CMString& word : words) {
    FoldInto(word, w);
    if (w.empty()) continue;
    const size_t at = f.text.find(w, from);
    if (at == std::wstring::npos) return false;
    if (mark) MarkFolded(result, f, at, w.size());
    from = at + w.size();
  }
  return true;
}

bool CFixedFileEngine::MatchWordStarts(IQueryResultObject& result, const vector<CMString>& words, bool mark) {
  const wchar_t* name = result.GetName();
  if (!name) return words.empty();
  thread_local FoldedText f;
  thread_local std::wstring w;
  FoldWithSource(name, f);
  for (const CMString& word : words) {
    FoldInto(word, w);
    if (w.empty()) continue;
    const int at = FindWordStart(f.text, w, 0);
    if (at < 0) return false;
    if (mark) MarkFolded(result, f, static_cast<size_t>(at), w.size());
  }
  return true;
}

std::wstring CFixedFileEngine::FoldPhrase(const wchar_t* text) {
  const std::wstring folded = FoldText(text);
  std::wstring out;
  for (wchar_t c : folded) {
    const bool space = c == L' ' || c == L'\t' || c == 0x3000;
    if (space) {
      if (!out.empty() && out.back() != L' ') out.push_back(L' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == L' ') out.pop_back();
  return out;
}

namespace {

/* The longest word of a folded phrase, cut as the word index cuts names:
 * the word whose records are looked up for the whole phrase. */
std::wstring LongestWord(const std::wstring& phrase, bool lastWhole) {
  std::wstring best;
  for (size_t i = 0; i < phrase.size();) {
    while (i < phrase.size() && !IsWordChar(phrase[i])) ++i;
    size_t j = i;
    while (j < phrase.size() && IsWordChar(phrase[j])) ++j;
    // The last word of a phrase being typed may be a word's start only.
    const bool last = j >= phrase.size();
    if (j - i > best.size() && (lastWhole || !last)) best = phrase.substr(i, j - i);
    i = j;
  }
  return best;
}

}  // namespace

bool CFixedFileEngine::IsNameOfSomeRecord(CQueryTask& task, const CMString& key) {
  const std::wstring phrase = FoldPhrase(key);
  const std::wstring first = LongestWord(phrase, false);
  if (first.size() < 2 || !task.m_pDataMng) return false;
  CQueryBlockReader reader(task.m_pDataMng);
  reader.SetBlock(task.m_nBlock);
  CPoiIdList* candidates = reader.GetFoldedWordList(first);
  if (!candidates) return false;
  bool found = false;
  PoiReadRun run(task.m_pDataMng, task.m_nBlock);
  for (uint32_t i = 0; i < candidates->GetCount() && !found && !task.IsStopped(); ++i) {
    run.Next();
    CPoiObject poi;
    poi.SetBlockId(task.m_nBlock);
    task.CountDecodedRecord();
    if (!poi.LoadPoiData(candidates->GetItems()[i], task.m_pDataMng) || !poi.GetName()) continue;
    const std::wstring name = FoldPhrase(poi.GetName());
    found = FindWordStart(name, phrase, 0) >= 0;
  }
  delete candidates;
  return found;
}

bool CFixedFileEngine::AddExactNames(CQueryTask& task, const CMString& key, CPoiIdList& hits) {
  const std::wstring phrase = FoldPhrase(key);
  const std::wstring first = LongestWord(phrase, true);
  if (first.size() < 2) return true;
  CQueryBlockReader reader(task.m_pDataMng);
  reader.SetBlock(task.m_nBlock);
  CPoiIdList* candidates = reader.GetFoldedWordList(first);
  if (!candidates) return true;
  const size_t from = task.m_vecResults.size();
  std::vector<ST_RecRange> taken;
  bool ok = true;
  PoiReadRun run(task.m_pDataMng, task.m_nBlock);
  for (uint32_t i = 0; ok && i < candidates->GetCount() && !task.IsStopped(); ++i) {
    const uint32_t id = candidates->GetItems()[i];
    const uint32_t at = hits.LowerBound(id, 0);
    if (at >= hits.GetCount() || hits.GetItems()[at] != id) continue;  // filtered out: layer, area
    run.Next();
    CPoiObject* poi = new CPoiObject();
    if (!poi) {
      ok = false;
      break;
    }
    poi->SetBlockId(task.m_nBlock);
    task.CountDecodedRecord();
    if (!poi->LoadPoiData(id, task.m_pDataMng)) {
      delete poi;
      ok = false;
      break;
    }
    if (!poi->GetName() || FoldPhrase(poi->GetName()) != phrase ||
        (task.GetMatchKind() != 3 && !InArea(task, poi->GetSubCityID(), task.m_nAreaRange))) {
      delete poi;
      continue;
    }
    const ST_GEO_PTXY pt = poi->GetGeoPtXy();
    if (!task.m_engine.seen.insert(std::make_tuple(poi->GetClassCode(), poi->GetNameOff(), pt.x, pt.y)).second) {
      delete poi;  // the same record twice
      taken.push_back(ST_RecRange{id, id + 1});
      continue;
    }
    if (task.GetMatchKind() == 2)
      MatchWordsInName(*poi, task.m_vecKeyWords, !(task.m_nFlags & CQueryMng::FLAG_NO_NAME_KEY));
    ok = task.AddResult(poi);
    taken.push_back(ST_RecRange{id, id + 1});
  }
  delete candidates;
  if (!ok) return false;
  if (taken.empty()) return true;
  SortByGround(task.m_vecResults, from, task.m_ptNear);
  task.m_nSettled = static_cast<uint32_t>(task.m_vecResults.size());
  return hits.RemoveRanges(taken.data(), static_cast<uint32_t>(taken.size()));
}

void CFixedFileEngine::IntersectBreadthSets(set<unsigned long>& s, const set<unsigned long>& other) {
  for (auto it = s.begin(); it != s.end();) {
    if (other.find(*it) == other.end())
      it = s.erase(it);
    else
      ++it;
  }
}

bool CFixedFileEngine::InArea(CQueryTask& task, uint32_t code, uint32_t area) const {
  if (area == 0) return true;
  if (task.m_pOwner) return task.m_pOwner->AreaRangeContains(code, area);
  CQueryDataMng* mng = task.m_pDataMng;
  for (int up = 0; up < 3 && code != 0 && code != 0xFFFFFFFFu; ++up) {
    if (code == area) return true;
    code = mng ? mng->GetUpCityIDBySubCityId(code) : 0;
  }
  return false;
}

bool CFixedFileEngine::LayerWanted(CQueryTask& task, unsigned char layer) const {
  const vector<unsigned char>& layers = task.m_vecLayers;
  if (task.m_engine.allLayers && layer < LAYER_ROAD) return true;
  return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

bool CFixedFileEngine::FilterLayers(CQueryTask& task, CPoiIdList& hits, const vector<unsigned char>& layers,
                                    bool allLayers) {
  CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
  if (allLayers) {
    // Every POI layer stays; of the pseudo-layers only those listed.
    vector<unsigned char> out;
    for (unsigned char pseudo : {LAYER_ROAD, LAYER_HOUSE, LAYER_CROSS})
      if (std::find(layers.begin(), layers.end(), pseudo) == layers.end() && !out.push_back(pseudo)) return false;
    for (unsigned char code : out) {
      vector<unsigned char> one;
      if (!one.push_back(code) || !reader.RestrictByClasses(hits, one, nullptr, true)) return false;
    }
    return true;
  }
  if (layers.empty()) return true;
  // One class at a time: a class without records must not hide the others.
  CRangeList merged;
  for (unsigned char code : layers) {
    vector<unsigned char> one;
    if (!one.push_back(code)) return false;
    CRangeList* ranges = reader.GetClassRanges(one);
    if (!ranges) return false;
    bool ok = true;
    for (uint32_t i = 0; ok && i < ranges->GetCount(); ++i) {
      const ST_RecRange r = ranges->GetRanges()[i];
      if (r.nEnd > r.nStart) ok = merged.Merge(&r, 1);
    }
    delete ranges;
    if (!ok) return false;
  }
  if (merged.GetCount() == 0) {
    ST_RecRange none = {0xFFFFFFFFu, 0xFFFFFFFFu};
    return hits.KeepRanges(&none, 0);
  }
  return hits.KeepRanges(merged.GetRanges(), merged.GetCount());
}

// ---- the pass --------------------------------------------------------------------

bool CFixedFileEngine::Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) {
  ST_EngineState& st = task.m_engine;
  if (pass == 0) {
    st = ST_EngineState();
    st.entry = static_cast<uint32_t>(task.m_vecResults.size());
    if (task.m_nCurObject == EN_OBJ_ROAD && key.GetLength() == 0) {
      // All road names around the near point.
      task.m_nCurObject = EN_OBJ_POI;
      task.m_nFlags &= ~CQueryMng::FLAG_MATCH_MASK;
      task.m_vecLayers.clear();
      if (!task.m_vecLayers.push_back(LAYER_ROAD)) return false;
    }
  }
  bool ok = true;
  switch (task.m_nCurObject) {
    case EN_OBJ_PROVINCE:
      ok = ListProvinces(task);
      break;
    case EN_OBJ_CITY:
    case EN_OBJ_TOWN:
      ok = ListCities(task, key);
      break;
    case EN_OBJ_BIGCLASS:
    case EN_OBJ_SUBCLASS:
      ok = ListClasses(task, key);
      break;
    case EN_OBJ_POI: {
      // One run of record loads for the pass: its parts hold the tables
      // through it.
      PoiReadRun run(task.m_pDataMng, task.m_nBlock);
      ok = CollectPoi(task, pass, key);
      break;
    }
    case EN_OBJ_ROAD:
      if (pass == 0) ok = AddRoadsByName(task, key);
      st.final = true;
      break;
    case EN_OBJ_CROSS:
    case EN_OBJ_ADDRESS:
      return CollectRoadPoints(task, pass, key, finished);
    case EN_OBJ_JPINDEX: {
      if (pass == 0) {
        CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
        CJpIndexList* list = reader.SearchInitials(key, task.m_nAreaRange, &task.m_vecLayers, nullptr, false);
        if (list) {
          CJpIndexObject* node = new CJpIndexObject(list);
          if (!node) delete list;
          ok = node && task.AddResult(node);
        }
      }
      st.final = true;
      break;
    }
    default:
      st.final = true;
      break;
  }
  finished = st.final;
  return ok;
}

bool CFixedFileEngine::CollectRoadPoints(CQueryTask& task, int pass, const CMString& key, bool& finished) {
  ST_EngineState& st = task.m_engine;
  const int32_t object = task.m_nCurObject;
  const unsigned char layer = object == EN_OBJ_CROSS ? LAYER_CROSS : LAYER_HOUSE;
  IQueryResultObject* base = task.m_pBaseObject;
  if (base && base->GetObjectType() == EN_OBJ_ROAD) {
    bool ok = true;
    if (pass == 0) ok = AddRoadPoints(task, base, key, layer);
    if (object == EN_OBJ_CROSS) task.m_nCurObject = EN_OBJ_POI;
    st.final = true;
    finished = true;
    return ok;
  }
  // No road: a POI search over the crossing (house-number) records.
  task.m_nCurObject = EN_OBJ_POI;
  task.m_vecLayers.clear();
  if (!task.m_vecLayers.push_back(layer)) return false;
  const bool ok = CollectPoi(task, 0, key);
  finished = st.final;
  return ok;
}

bool CFixedFileEngine::CollectPoi(CQueryTask& task, int pass, const CMString& key) {
  ST_EngineState& st = task.m_engine;
  const uint32_t kind = task.GetMatchKind();
  if (pass == 0) {
    // 1. Layers: all of them, and the pseudo-layers the caller does not search by an object of its own.
    const ST_PoiHeader* header = task.m_pDataMng ? task.m_pDataMng->GetPoiHeader() : nullptr;
    if (task.m_vecLayers.empty() || (header && task.m_vecLayers.size() >= header->nLayerCount)) {
      task.m_vecLayers.clear();
      st.allLayers = true;
      const uint32_t flags = task.m_nFlags;
      if (!(flags & CQueryMng::FLAG_POI_AND_ROAD) && !task.m_vecLayers.push_back(LAYER_ROAD)) return false;
      if (!(flags & CQueryMng::FLAG_POI_AND_HOUSE) && !task.m_vecLayers.push_back(LAYER_HOUSE)) return false;
      if (!(flags & CQueryMng::FLAG_POI_AND_ARC) && !task.m_vecLayers.push_back(LAYER_CROSS)) return false;
    }
    // 2. Children of a POI, or the points of a road.
    if (task.m_nFlags & CQueryMng::FLAG_BASE_OBJECT) {
      st.final = true;
      IQueryResultObject* base = task.m_pBaseObject;
      const bool house = (task.m_nFlags & CQueryMng::FLAG_POI_AND_HOUSE) != 0;
      const bool cross = (task.m_nFlags & CQueryMng::FLAG_POI_AND_ARC) != 0;
      if (!house && !cross) {
        CPoiObject* parent = base && base->GetObjectType() == EN_OBJ_POI ? dynamic_cast<CPoiObject*>(base) : nullptr;
        if (!parent) return false;
        return AddPoisById(task, parent->GetChildPoiOffsets(), static_cast<uint32_t>(parent->GetChildPoiNum()));
      }
      CRoadGroupObject* road = dynamic_cast<CRoadGroupObject*>(base);
      if (!road) return false;
      CPoiIdList* hits = road->MakeChildList();
      if (!hits) return false;
      vector<unsigned char> layers;
      if (!layers.push_back(house ? LAYER_HOUSE : LAYER_CROSS) || !FilterLayers(task, *hits, layers, false)) {
        delete hits;
        return false;
      }
      if (house) task.m_nCurObject = EN_OBJ_ADDRESS;
      return AddNameHits(task, task.m_nAreaRange, hits, false);
    }
    // 3. Name, words, initials.
    if (kind >= 1 && kind <= 3) return StartNameHits(task, key);
    // 5. Phone.
    if (kind == 4) {
      st.final = true;
      CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
      vector<uint32_t>* ids = reader.SearchPhone(key);
      if (!ids) return true;
      const bool ok = AddPoisById(task, ids->data(), static_cast<uint32_t>(ids->size()));
      delete ids;
      return ok;
    }
    // 7. Hits left by a word search.
    if (task.m_pNameHits) {
      task.m_nFlags = (task.m_nFlags & ~CQueryMng::FLAG_MATCH_MASK) | (CQueryMng::MATCH_TEXT << 8);
      return StartNameHits(task, key);
    }
    // 6. No key.
    return KeylessPass(task, 0);
  }
  if (st.final) return true;
  // Later passes only while no more than a page waits.
  if (task.m_nSettled - task.m_nDelivered > task.m_nPageSize) return true;
  if (kind >= 1 && kind <= 3) return NameHitsPass(task, pass);
  return KeylessPass(task, pass);
}

bool CFixedFileEngine::StartNameHits(CQueryTask& task, const CMString& key) {
  ST_EngineState& st = task.m_engine;
  const uint32_t kind = task.GetMatchKind();
  if (!task.m_pNameHits) {
    bool ok = true;
    task.m_pNameHits = LookupName(task, key, kind, task.m_vecLayers, ok);
    if (!ok) return false;
  }
  CPoiIdList* hits = task.m_pNameHits;
  const bool oneInitial = kind == 3 && key.GetLength() == 1 && !task.m_pSavedHits;
  if (!hits) {
    st.final = true;
    return !oneInitial || AddSingleInitials(task, key[0], nullptr);
  }
  CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
  if (!FilterLayers(task, *hits, task.m_vecLayers, st.allLayers) ||
      !reader.RestrictByArea(*hits, task.m_nAreaRange, nullptr))
    return false;
  const uint32_t limit = 20u * task.m_nPageSize;  // a 32-bit product: no pages, no limit
  const bool many = hits->GetCount() > limit && hits->GetCount() > 200;
  if (oneInitial && !AddSingleInitials(task, key[0], hits)) return false;
  // The name exactly as typed comes first, whatever its distance: among
  // many hits found through the word index, else among the results.
  const bool byName = (kind == 1 || kind == 2) && key.GetLength() > 0;
  if (byName && many && !AddExactNames(task, key, *hits)) return false;
  if (many) {
    int64_t around = AroundRadius(task);
    // Names compared without case match more records: the first square
    // shrinks with the hits beyond the limit, so a first page decodes
    // about as many records as a page needs.
    uint32_t first = kFirstRadius;
    for (uint32_t n = hits->GetCount(); n > 2 * std::max<uint32_t>(limit, 200) && first > kFirstRadius / 16; n /= 4)
      first /= 2;
    st.radius = around > 0 ? static_cast<uint32_t>(around) : first;
    st.final = false;
    return AddNameHitsNear(task, st.radius);
  }
  st.final = true;
  task.m_pNameHits = nullptr;
  const size_t from = task.m_vecResults.size();
  if (!AddNameHits(task, task.m_nAreaRange, hits, false)) return false;
  if (byName) SettleExactNames(task, key, from);
  return true;
}

void CFixedFileEngine::SettleExactNames(CQueryTask& task, const CMString& key, size_t from) {
  const std::wstring phrase = FoldPhrase(key);
  vector<IQueryResultObject*>& results = task.m_vecResults;
  if (from >= results.size() || from != task.m_nSettled) return;
  const auto exactEnd = std::stable_partition(results.begin() + from, results.end(), [&](IQueryResultObject* r) {
    return r->GetName() && FoldPhrase(r->GetName()) == phrase;
  });
  const size_t exact = static_cast<size_t>(exactEnd - results.begin());
  if (exact == from) return;
  SortByGround(results, from, task.m_ptNear, exact);
  task.m_nSettled = static_cast<uint32_t>(exact);
}

CPoiIdList* CFixedFileEngine::InitialStarts(CQueryTask& task, wchar_t letter, bool& ok) {
  ok = true;
  letter = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
  if (letter < L'A' || letter > L'Z' || !task.m_pDataMng) return nullptr;
  std::vector<uint32_t> ids;
  for (wchar_t second = L'A'; second <= L'Z'; ++second) {
    CJpIndexList* pair = task.m_pDataMng->CreateInitialsNode(letter, second);
    if (!pair) continue;  // a pair list that cannot be read adds nothing
    for (uint32_t i = 0; i < pair->GetCount(); ++i)
      if ((pair->GetWords()[i] & 0x3F) == 1) ids.push_back(pair->GetItems()[i]);  // the pair that starts the initials
    delete pair;
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return nullptr;
  uint32_t* items = static_cast<uint32_t*>(EngineHeapAlloc(ids.size() * sizeof(uint32_t)));
  CPoiIdList* list = items ? new CPoiIdList(items, static_cast<uint32_t>(ids.size()), nullptr) : nullptr;
  if (!list) {
    EngineHeapFree(items);
    ok = false;
    return nullptr;
  }
  std::memcpy(items, ids.data(), ids.size() * sizeof(uint32_t));
  return list;
}

bool CFixedFileEngine::AddSingleInitials(CQueryTask& task, wchar_t letter, const CPoiIdList* starts) {
  wchar_t folded[2];
  if (FoldChar(letter, folded) != 1) return true;
  const char upper = static_cast<char>(std::towupper(static_cast<wint_t>(folded[0])));
  CQueryBlockReader reader(task.m_pDataMng);
  reader.SetBlock(task.m_nBlock);
  CPoiIdList* candidates = reader.GetFoldedWordList(std::wstring(1, folded[0]), true);
  if (!candidates) return true;
  if (!FilterLayers(task, *candidates, task.m_vecLayers, task.m_engine.allLayers) ||
      !reader.RestrictByArea(*candidates, task.m_nAreaRange, nullptr)) {
    delete candidates;
    return false;
  }
  const size_t from = task.m_vecResults.size();
  bool ok = true;
  for (uint32_t i = 0; ok && i < candidates->GetCount() && !task.IsStopped(); ++i) {
    const uint32_t id = candidates->GetItems()[i];
    if (starts) {
      const uint32_t at = starts->LowerBound(id, 0);
      if (at < starts->GetCount() && starts->GetItems()[at] == id) continue;  // two initials or more
    }
    CPoiObject* poi = new CPoiObject();
    if (!poi) {
      ok = false;
      break;
    }
    poi->SetBlockId(task.m_nBlock);
    task.CountDecodedRecord();
    if (!poi->LoadPoiData(id, task.m_pDataMng)) {
      delete poi;
      ok = false;
      break;
    }
    const char* initials = poi->GetPinyin();
    if (!initials || initials[0] != upper || initials[1] != '\0') {
      delete poi;
      continue;
    }
    poi->SetKeyJPStartPos(0);
    const ST_GEO_PTXY pt = poi->GetGeoPtXy();
    if (!task.m_engine.seen.insert(std::make_tuple(poi->GetClassCode(), poi->GetNameOff(), pt.x, pt.y)).second) {
      delete poi;
      continue;
    }
    ok = task.AddResult(poi);
  }
  delete candidates;
  if (!ok) return false;
  if (task.m_vecResults.size() == from) return true;
  SortByGround(task.m_vecResults, from, task.m_ptNear);
  task.m_nSettled = static_cast<uint32_t>(task.m_vecResults.size());
  return true;
}

bool CFixedFileEngine::NameHitsPass(CQueryTask& task, int pass) {
  (void)pass;
  ST_EngineState& st = task.m_engine;
  if (!task.m_pNameHits || task.m_pNameHits->GetCount() == 0) {
    st.final = true;
    return true;
  }
  Widen(st);
  if (!AddNameHitsNear(task, st.radius)) return false;
  if (task.m_vecResults.size() <= task.m_nDelivered) Skip(st);
  return true;
}

CPoiIdList* CFixedFileEngine::LookupName(CQueryTask& task, const CMString& key, uint32_t kind,
                                         const vector<unsigned char>& layers, bool& ok) {
  ok = true;
  if (kind == 3) {
    if (task.m_pSavedHits) {
      CPoiIdList* copy = task.m_pSavedHits->Duplicate();
      ok = copy != nullptr;
      return copy;
    }
    if (key.GetLength() == 1) return InitialStarts(task, key[0], ok);
    CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
    // Classes are filtered afterwards (the pseudo-layers by their own rule).
    CJpIndexList* state = reader.SearchInitials(key, task.m_nAreaRange, nullptr, nullptr, false);
    (void)layers;
    if (!state) return nullptr;
    CPoiIdList* hits = state->MakeFullMatchList();
    delete state;
    ok = hits != nullptr;
    if (hits && hits->GetCount() == 0) {
      delete hits;
      return nullptr;
    }
    return hits;
  }
  if (kind == 1 || kind == 2) {
    if (task.m_pSavedHits) {
      CPoiIdList* copy = task.m_pSavedHits->Duplicate();
      ok = copy != nullptr;
      return copy;
    }
    CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
    CPoiIdList* hits = reader.GetCharIndexList(key);
    if (hits && hits->GetCount() == 0) {
      delete hits;
      return nullptr;
    }
    return hits;
  }
  ok = false;
  return nullptr;
}

bool CFixedFileEngine::KeylessPass(CQueryTask& task, int pass) {
  ST_EngineState& st = task.m_engine;
  const uint32_t area = task.m_nAreaRange;
  const bool alongRoute = (task.m_nFlags & CQueryMng::FLAG_ABOUT_LINE) != 0;
  set<unsigned long> breadths;
  if (pass == 0) {
    if (alongRoute && !CollectRouteBreadths(task)) return false;
    if (area >= 10000) {
      CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
      reader.CollectAreaBlocks(area, task.m_setAreaBreadths);
    }
    const int64_t around = AroundRadius(task);
    st.radius = around > 0 ? static_cast<uint32_t>(around) : kFirstRadius;
    if (!CollectKeylessBreadths(task, st.radius, breadths)) return false;
    if (breadths.empty() && area >= 10000 && !task.m_setAreaBreadths.empty()) {
      CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
      const ST_GEO_PTXY centre = reader.GetNearestBlockPoint(task.m_ptNear, task.m_setAreaBreadths);
      if (centre.x || centre.y) task.m_ptNear = centre;
    }
    if (!AddPoisOfBreadths(task, breadths)) return false;
    st.final = around > 0;
    return true;
  }
  if (AllBreadthsDone(task) || task.m_vecResults.size() > kMaxNearResults) {
    st.final = true;
    return true;
  }
  Widen(st);
  if (!CollectKeylessBreadths(task, st.radius, breadths) || !AddPoisOfBreadths(task, breadths)) return false;
  if ((alongRoute || area >= 10000) && task.m_vecResults.size() <= task.m_nDelivered) Skip(st);
  return true;
}

bool CFixedFileEngine::CollectKeylessBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out) {
  if (!CollectNearBreadths(task, radius, out)) return false;
  if (task.m_nFlags & CQueryMng::FLAG_ABOUT_LINE) IntersectBreadthSets(out, task.m_setRouteBreadths);
  if (task.m_nAreaRange >= 10000) IntersectBreadthSets(out, task.m_setAreaBreadths);
  return true;
}

// ---- collection steps ------------------------------------------------------------

bool CFixedFileEngine::CollectRouteBreadths(CQueryTask& task) {
  CGIS_NetworkRoute* route = task.m_pRoute;
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  if (!path || path->GetPathPointCount() < 2 || !path->GetPathPointList()) return false;
  int from = 0;
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (CMiniLocation* location =
          control ? static_cast<CMiniLocation*>(control->PeekSysTool(EN_TOOL_LOCATION)) : nullptr) {
    const int at = location->GetPathPtPos();
    if (at > 0 && at < path->GetPathPointCount()) from = at;
  }
  CGIS_Pathpoint** points = path->GetPathPointList();
  for (int i = from; i < path->GetPathPointCount(); ++i) {
    if (task.IsStopped()) return true;
    CGIS_Pathpoint* p = points[i];
    if (!p) continue;
    switch (p->GetPathpointType()) {
      case EN_PATHPT_NODE: {
        CGIS_PathpointNode* node = static_cast<CGIS_PathpointNode*>(p);
        if (node->GetRutID()->nValue != 0xFFFFFFFFu) task.m_setRouteBreadths.insert(node->GetRutID()->nValue & 0x1FFFFu);
        if (_tagOUID* ids = node->GetRutIdList())
          for (int k = 0; k < node->GetRutIdNum(); ++k) task.m_setRouteBreadths.insert(ids[k].nValue & 0x1FFFFu);
        break;
      }
      case EN_PATHPT_START:
      case EN_PATHPT_VIA: {
        // A way point's own road.
        const CGIS_WayPoint* wp = static_cast<CGIS_PathpointMark*>(p)->GetWayPoint();
        if (wp && wp->GetRutID().nValue != 0xFFFFFFFFu) task.m_setRouteBreadths.insert(wp->GetRutID().nValue & 0x1FFFFu);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

bool CFixedFileEngine::EnsureBreadthTable(CQueryTask& task) {
  const ST_PoiHeader* header = task.m_pDataMng ? task.m_pDataMng->GetPoiHeader() : nullptr;
  if (!header) return false;
  if (task.m_pBreadthTable && header->nBreadthCount == task.m_nBreadthTableSize) return true;
  const size_t size = header->nBreadthCount ? header->nBreadthCount : 1;
  uint8_t* table = static_cast<uint8_t*>(EngineHeapAlloc(size));
  if (!table) return false;
  std::memset(table, 0, size);
  EngineHeapFree(task.m_pBreadthTable);
  task.m_pBreadthTable = table;
  task.m_nBreadthTableSize = header->nBreadthCount;
  task.m_nBreadthsDone = 0;
  return true;
}

bool CFixedFileEngine::BreadthsOfSquare(CQueryTask& task, uint32_t radius, vector<int>& ids) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  auto* index =
      container ? static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX)) : nullptr;
  if (!index) return false;
  const int capacity = index->GetBreadthCount();
  if (capacity < 0) return false;
  if (capacity == 0) return true;
  if (!ids.resize(static_cast<size_t>(capacity), 0)) return false;
  const ST_GEO_PTXY c = task.m_ptNear;
  const int64_t r = radius;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
  };
  const ST_GEO_RECT rect = {clamp(c.x - r), clamp(c.y + r), clamp(c.x + r), clamp(c.y - r)};
  int count = 0;
  EnSysErrorCode error = EN_ERR_NONE;
  const bool ok = index->GetBreadthId(rect, ids.data(), capacity, count, error);
  ids.resize(ok ? static_cast<size_t>(count) : 0, 0);
  return ok;
}

bool CFixedFileEngine::CollectNearBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out) {
  if (!EnsureBreadthTable(task)) return false;
  vector<int> ids;
  if (!BreadthsOfSquare(task, radius, ids)) return false;
  const CQueryDataMng* mng = task.m_pDataMng;
  const ST_BreadthDirEntry* dir = mng->GetBreadthDir();
  for (int id : ids) {
    unsigned short pos = 0;
    if (!mng->m_mapBreadthIndex.Lookup(static_cast<unsigned long>(id), pos)) continue;
    if (pos >= task.m_nBreadthTableSize || task.m_pBreadthTable[pos]) continue;
    if (!dir || dir[pos].nPoiOffset == 0) continue;
    task.m_pBreadthTable[pos] = 1;
    ++task.m_nBreadthsDone;
    out.insert(static_cast<unsigned long>(id));
  }
  return true;
}

bool CFixedFileEngine::AllBreadthsDone(CQueryTask& task) {
  // Breadths without POI data are never marked: count only those with data.
  const ST_BreadthDirEntry* dir = task.m_pDataMng->GetBreadthDir();
  uint32_t withData = 0;
  for (uint32_t i = 0; dir && i < task.m_nBreadthTableSize; ++i) withData += dir[i].nPoiOffset != 0;
  return task.m_nBreadthsDone >= withData;
}

int64_t CFixedFileEngine::AroundRadius(CQueryTask& task) {
  if (task.m_nAroundCutoff < 0 || !task.m_pOwner) return 0;
  bool on = false;
  int32_t range = 0;
  task.m_pOwner->GetQueryAroundRangePara(on, range);
  return on && range > 0 ? range : 0;
}

bool CFixedFileEngine::AddPoisOfBreadths(CQueryTask& task, const set<unsigned long>& breadths) {
  if (breadths.empty()) return true;
  CQueryDataMng* mng = task.m_pDataMng;
  CQueryBlockReader reader(mng);
  reader.SetBlock(task.m_nBlock);
  CRangeList* ranges = reader.GetBlockRanges(breadths);
  CRecordDataMng* svc = mng->GetRecordService();
  if (!ranges || !svc) {
    delete ranges;
    return false;
  }
  std::map<uint32_t, CRoadGroupObject*> groups;  // road key: the name offset
  vector<CRoadGroupObject*> order;
  bool ok = true;
  {
    CRecordTable table = svc->GetTable(22, task.m_nBlock);
    ok = table.Open() != 0;
    const int fileLength = ok ? table.GetLength() : -1;
    for (uint32_t i = 0; ok && i < ranges->GetCount() && !task.IsStopped(); ++i) {
      const ST_RecRange r = ranges->GetRanges()[i];
      if (r.nEnd <= r.nStart) continue;
      if (fileLength < 0 || r.nEnd > static_cast<uint32_t>(fileLength)) {
        ok = false;
        break;
      }
      // The breadth's section: its layer lists, each a count, a size and the records.
      CRecordSet set;
      table.OpenSetAt(set, 1013, static_cast<int>(r.nEnd - r.nStart), static_cast<int>(r.nStart), FALSE);
      const unsigned char* data = set.IsEmpty() ? nullptr : static_cast<const unsigned char*>(set.GetData());
      if (!data) {
        ok = false;
        break;
      }
      const uint32_t size = r.nEnd - r.nStart;
      uint32_t pos = 0;
      uint16_t lists = 0;
      ok = mng->ReadBytes(data, size, pos, &lists, 2);
      for (uint16_t l = 0; ok && l < lists && !task.IsStopped(); ++l) {
        uint16_t layer16 = 0;
        uint32_t listOffset = 0, count = 0, bytes = 0;
        ok = mng->ReadBytes(data, size, pos, &layer16, 2) && mng->ReadBytes(data, size, pos, &listOffset, 4);
        if (!ok) break;
        const unsigned char layer = static_cast<unsigned char>(layer16 >= 0xFFFD ? (layer16 & 0xFFu) : layer16);
        if (!LayerWanted(task, layer)) continue;
        if (listOffset < r.nStart) {
          ok = false;
          break;
        }
        uint32_t cursor = listOffset - r.nStart;
        ok = mng->ReadBytes(data, size, cursor, &count, 4) && mng->ReadBytes(data, size, cursor, &bytes, 4) &&
             bytes <= size - cursor;
        if (!ok || count == 0) continue;
        CRecordSet records;
        table.OpenSetAt(records, 1016, static_cast<int>(bytes), static_cast<int>(listOffset + 8), FALSE);
        ok = !records.IsEmpty();
        for (uint32_t k = 0; ok && k < count && !records.IsEOF(); ++k) {
          if (task.IsStopped()) break;
          CPoiObject* poi = new CPoiObject();
          if (!poi) {
            ok = false;
            break;
          }
          poi->SetBlockId(task.m_nBlock);
          task.CountDecodedRecord();
          if (!poi->LoadPoiData(records, mng)) {
            delete poi;
            ok = false;
            break;
          }
          // A breadth of the area may hold records of the district next door.
          if (!InArea(task, poi->GetSubCityID(), task.m_nAreaRange)) {
            delete poi;
          } else if (layer == LAYER_ROAD) {
            CRoadGroupObject*& group = groups[poi->GetNameOff()];
            if (!group) {
              group = new CRoadGroupObject();
              if (!group || !order.push_back(group)) {
                delete group;
                group = nullptr;
                delete poi;
                ok = false;
                break;
              }
            }
            if (!group->AddMember(poi)) {
              delete poi;
              ok = false;
            }
          } else {
            ok = task.AddResult(poi);
          }
          if (ok && !records.NextRecord()) break;
        }
      }
      EngineHeapFree(const_cast<unsigned char*>(data));
    }
  }
  delete ranges;
  size_t k = 0;
  for (; ok && k < order.size(); ++k) ok = task.AddResult(order[k]);
  for (size_t j = ok ? order.size() : k; j < order.size(); ++j) delete order[j];
  return ok;
}

bool CFixedFileEngine::AddNameHits(CQueryTask& task, uint32_t area, CPoiIdList* hits, bool group) {
  if (!hits) return true;
  const uint32_t kind = task.GetMatchKind();
  const bool mark = !(task.m_nFlags & CQueryMng::FLAG_NO_NAME_KEY);
  std::map<uint32_t, CRoadGroupObject*> groups;
  vector<CRoadGroupObject*> order;
  // Names compared by words: a record whose folded name is known from an
  // earlier key is rejected without being read again.
  CQueryDataMng* mng = task.m_pDataMng;
  const bool byName = (kind == 1 || kind == 2) && mng;
  std::vector<std::wstring> folded;
  if (byName)
    for (const CMString& word : task.m_vecKeyWords) folded.push_back(FoldText(word));
  std::wstring_view known;
  thread_local std::wstring peeked;
  bool ok = true;
  PoiReadRun run(task.m_pDataMng, task.m_nBlock);
  for (uint32_t i = 0; ok && i < hits->GetCount(); ++i) {
    if (task.IsPaused()) run.Release();
    while (task.IsPaused() && !task.IsStopped()) Sleep(1);
    if (task.IsStopped()) break;
    const uint32_t id = hits->GetItems()[i];
    if (byName && mng->GetFoldedName(task.m_nBlock, id, known) && !FoldedNameMatches(known, folded, kind)) continue;
    run.Next();
    // A name not seen yet is read alone first: most candidates are
    // rejected by it, and only the others are decoded whole.
    if (byName && !mng->GetFoldedName(task.m_nBlock, id, known) &&
        CPoiObject::PeekName(id, task.m_nBlock, mng, peeked)) {
      mng->KeepFoldedName(task.m_nBlock, id, peeked.c_str());
      if (mng->GetFoldedName(task.m_nBlock, id, known) && !FoldedNameMatches(known, folded, kind)) continue;
    }
    CPoiObject* poi = new CPoiObject();
    if (!poi) {
      ok = false;
      break;
    }
    poi->SetBlockId(task.m_nBlock);
    if (hits->GetBytes() && hits->GetBytes()[i] > 0) poi->SetKeyJPStartPos(static_cast<uint8_t>(hits->GetBytes()[i] - 1));
    task.CountDecodedRecord();
    if (!poi->LoadPoiData(hits->GetItems()[i], task.m_pDataMng)) {
      delete poi;
      ok = false;
      break;
    }
    bool keep = true;
    if (kind == 2) keep = MatchWordsInName(*poi, task.m_vecKeyWords, mark);
    if (kind == 1) keep = MatchWordStarts(*poi, task.m_vecKeyWords, mark);
    if (byName) mng->KeepFoldedName(task.m_nBlock, hits->GetItems()[i], poi->GetName());
    if (keep && kind != 3) keep = InArea(task, poi->GetSubCityID(), area);
    if (keep && !group && task.m_nCurObject == EN_OBJ_POI) {
      const ST_GEO_PTXY pt = poi->GetGeoPtXy();
      keep = task.m_engine.seen.insert(std::make_tuple(poi->GetClassCode(), poi->GetNameOff(), pt.x, pt.y)).second;
      if (keep && LayerOf(*poi) == LAYER_ROAD) {
        // A road is one result, however many road-name records it has.
        // (Its later records are left out, not added to a result the
        // screen may be reading already.)
        CRoadGroupObject*& road = task.m_engine.roads[poi->GetNameOff()];
        if (road) {
          delete poi;
          continue;
        }
        road = new CRoadGroupObject();
        if (!road || !road->AddMember(poi)) {
          delete road;
          delete poi;
          road = nullptr;
          ok = false;
          break;
        }
        ok = task.AddResult(road);
        continue;
      }
    }
    if (!keep) {
      delete poi;
      continue;
    }
    if (group) {
      CRoadGroupObject*& g = groups[poi->GetNameOff()];
      if (!g) {
        g = new CRoadGroupObject();
        if (!g || !order.push_back(g)) {
          delete g;
          g = nullptr;
          delete poi;
          ok = false;
          break;
        }
      }
      if (!g->AddMember(poi)) {
        delete poi;
        ok = false;
      }
    } else {
      ok = task.AddResult(poi);
    }
  }
  delete hits;
  if (task.m_pNameHits == hits) task.m_pNameHits = nullptr;
  size_t k = 0;
  for (; ok && k < order.size(); ++k) ok = task.AddResult(order[k]);
  for (size_t j = ok ? order.size() : k; j < order.size(); ++j) delete order[j];
  return ok;
}

bool CFixedFileEngine::AddNameHitsNear(CQueryTask& task, uint32_t radius) {
  set<unsigned long> breadths;
  if (!CollectNearBreadths(task, radius, breadths)) return false;
  CPoiIdList* hits = task.m_pNameHits;
  if (!hits) return true;
  if (breadths.empty()) {
    if (radius > kAllHitsRadius || AllBreadthsDone(task)) {
      task.m_pNameHits = nullptr;
      return AddNameHits(task, task.m_nAreaRange, hits, false);
    }
    return true;
  }
  CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
  CRangeList* ranges = reader.GetBlockRanges(breadths);
  if (!ranges) return false;
  bool ok = true;
  for (uint32_t i = 0; ok && i < ranges->GetCount() && !task.IsStopped(); ++i) {
    CPoiIdList* part = hits->SplitOff(ranges->GetRanges()[i]);
    if (part) ok = AddNameHits(task, task.m_nAreaRange, part, false);
  }
  delete ranges;
  return ok;
}

bool CFixedFileEngine::AddPoisById(CQueryTask& task, const uint32_t* ids, uint32_t count) {
  for (uint32_t i = 0; ids && i < count; ++i) {
    if (task.IsStopped()) return true;
    CPoiObject* poi = new CPoiObject();
    if (!poi) return false;
    poi->SetBlockId(task.m_nBlock);
    task.CountDecodedRecord();
    if (!poi->LoadPoiData(ids[i], task.m_pDataMng)) {
      delete poi;
      return false;
    }
    if (!task.AddResult(poi)) return false;
  }
  return true;
}

bool CFixedFileEngine::AddRoadPoints(CQueryTask& task, IQueryResultObject* road, const CMString& key,
                                     unsigned char layer) {
  CRoadGroupObject* group = dynamic_cast<CRoadGroupObject*>(road);
  if (!group || group->GetChildPoiNum() == 0) return true;
  CPoiIdList* hits = group->MakeChildList();
  if (!hits) return false;
  vector<unsigned char> layers;
  bool ok = layers.push_back(layer) && FilterLayers(task, *hits, layers, false);
  if (ok && key.GetLength() > 0) {
    const uint32_t kind = task.GetMatchKind();
    if (kind < 1 || kind > 3) {
      ok = false;
    } else {
      CPoiIdList* named = nullptr;
      CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
      if (kind == 3) {
        CJpIndexList* state = reader.SearchInitials(key, 0, nullptr, nullptr, false);
        if (state) named = state->MakeFullMatchList();
        delete state;
      } else {
        named = reader.GetCharIndexList(key);
      }
      if (named)
        ok = hits->Intersect(named->GetItems(), named->GetCount());
      else {
        ST_RecRange none = {0, 0};
        ok = hits->KeepRanges(&none, 0);
      }
      delete named;
    }
  }
  if (!ok) {
    delete hits;
    return false;
  }
  // Kept when the name holds the key words in order and the point lies in the area.
  for (uint32_t i = 0; i < hits->GetCount(); ++i) {
    if (task.IsStopped()) break;
    CPoiObject* poi = new CPoiObject();
    if (!poi) {
      ok = false;
      break;
    }
    poi->SetBlockId(task.m_nBlock);
    task.CountDecodedRecord();
    if (!poi->LoadPoiData(hits->GetItems()[i], task.m_pDataMng)) {
      delete poi;
      ok = false;
      break;
    }
    const bool keep = (task.GetMatchKind() == 3 || MatchWordsInName(*poi, task.m_vecKeyWords, false)) &&
                      InArea(task, poi->GetSubCityID(), task.m_nAreaRange);
    if (!keep) {
      delete poi;
      continue;
    }
    if (!task.AddResult(poi)) {
      ok = false;
      break;
    }
  }
  delete hits;
  return ok;
}

bool CFixedFileEngine::AddRoadsByName(CQueryTask& task, const CMString& key) {
  uint32_t area = task.m_nAreaRange;
  const bool more = !task.m_vecObjects.empty();
  if (more && area < 10000 && task.m_pOwner && task.m_pDataMng) {
    const uint32_t sub = task.m_pOwner->GetSubCityIdByPt(task.m_pOwner->GetAnearPt());
    if (sub) {
      const uint32_t up = task.m_pDataMng->IsSubCity(sub) ? task.m_pDataMng->GetUpCityIDBySubCityId(sub) : sub;
      area = up != 0xFFFFFFFFu ? up : sub;
      task.m_nAreaRange = area;
    }
  }
  vector<unsigned char> layers;
  if (!layers.push_back(LAYER_ROAD)) return false;
  CQueryBlockReader reader(task.m_pDataMng);
    reader.SetBlock(task.m_nBlock);
  CPoiIdList* hits = nullptr;
  if (key.GetLength() > 0) {
    const uint32_t kind = task.GetMatchKind();
    if (kind < 1 || kind > 3) return false;
    bool ok = true;
    hits = LookupName(task, key, kind, layers, ok);
    if (!ok) return false;
    if (hits && kind != 3 && more && task.m_vecKeyWords.size() <= 1) {
      CPoiIdList* copy = hits->Duplicate();
      if (!copy) {
        delete hits;
        return false;
      }
      task.SetSavedHits(copy);
    }
    if (!hits) return true;
    if (!FilterLayers(task, *hits, layers, false) || !reader.RestrictByArea(*hits, area, nullptr)) {
      delete hits;
      return false;
    }
  } else {
    hits = reader.GetRoadList(area);
    if (!hits) return false;
  }
  return AddNameHits(task, area, hits, true);
}

bool CFixedFileEngine::ListProvinces(CQueryTask& task) {
  CQueryDataMng* mng = task.m_pDataMng;
  for (unsigned long code : mng->m_vecProvinceCodeN) {
    if (task.IsStopped()) return true;
    if (!ProvinceListed(task, static_cast<uint32_t>(code))) continue;
    const wchar_t* name = mng->GetProvNameByProvID(static_cast<uint32_t>(code));
    CProvinceObject* p = new CProvinceObject(static_cast<uint32_t>(code), name ? name : L"");
    if (!p) return false;
    p->SetCentre(ProvinceCentre(*mng, static_cast<uint32_t>(code)));
    if (!task.AddResult(p)) return false;
  }
  return true;
}

bool CFixedFileEngine::ListCities(CQueryTask& task, const CMString& key) {
  (void)key;
  CQueryDataMng* mng = task.m_pDataMng;
  const bool town = task.m_nCurObject == EN_OBJ_TOWN;
  const bool counties = town || (task.m_nFlags & CQueryMng::FLAG_CITY_SECOND);
  const bool match = task.GetMatchKind() == 2;
  auto add = [&](uint32_t code, ST_GEO_PTXY pt, const CMString& name) -> bool {
    IQueryResultObject* r = nullptr;
    if (town) {
      r = new CTownObject(code, pt, name);
    } else if (CCityObject* city = new CCityObject(code, name)) {
      city->SetCentre(pt);
      r = city;
    }
    if (!r) return false;
    if (match && !MatchWordsInName(*r, task.m_vecKeyWords, !(task.m_nFlags & CQueryMng::FLAG_NO_NAME_KEY))) {
      delete r;
      return true;
    }
    return task.AddResult(r);
  };
  for (unsigned long pcode : mng->m_vecProvinceCodeN) {
    if (task.IsStopped()) return true;
    if (task.m_nProvFilter && pcode != task.m_nProvFilter) continue;
    if (!ProvinceListed(task, static_cast<uint32_t>(pcode))) continue;
    unsigned bucket;
    auto* prov = mng->m_mapProvinceN.GetAssocAt(pcode, bucket);
    if (!prov) continue;
    CMString shortName = prov->value.strName;
    if (shortName.GetLength() > 4) shortName = CMString(static_cast<const wchar_t*>(shortName), 2);
    bool anyCounties = false;
    for (unsigned long c : prov->value.setCity) {
      auto* city = mng->m_mapCityN.GetAssocAt(c, bucket);
      if (city && !city->value.setSubCity.empty()) anyCounties = true;
    }
    const ST_GEO_PTXY pc = prov->value.ptCentre;
    if (!anyCounties && (pc.x || pc.y) && !add(static_cast<uint32_t>(pcode), pc, shortName)) return false;
    for (unsigned long c : prov->value.setCity) {
      if (task.IsStopped()) return true;
      if (task.m_nCityFilter && c != task.m_nCityFilter) continue;
      auto* city = mng->m_mapCityN.GetAssocAt(c, bucket);
      if (!city) continue;
      CMString full = shortName;
      if (city->value.strName.GetLength() > 0) {
        full += L"- ";
        full += city->value.strName;
      }
      const ST_GEO_PTXY cc = city->value.ptCentre;
      if ((!town || cc.x || cc.y) && !add(static_cast<uint32_t>(c), cc, full)) return false;
      if (!counties) continue;
      for (unsigned long s : city->value.setSubCity) {
        auto* sub = mng->m_mapSubCityN.GetAssocAt(s, bucket);
        if (!sub) continue;
        CMString name = full;
        name += L"- ";
        name += sub->value.strName;
        const ST_GEO_PTXY sc = sub->value.ptCentre;
        if ((!town || sc.x || sc.y) && !add(static_cast<uint32_t>(s), sc, name)) return false;
      }
    }
  }
  return true;
}

bool CFixedFileEngine::ListClasses(CQueryTask& task, const CMString& key) {
  CQueryDataMng* mng = task.m_pDataMng;
  const bool all = (task.m_nFlags & CQueryMng::FLAG_ALL_CLASS) != 0;
  if (task.m_nCurObject == EN_OBJ_BIGCLASS) {
    if (all) {
      CBigClassObject* r = new CBigClassObject(static_cast<int8_t>(0xFF), key);
      if (!r || !task.AddResult(r)) return false;
    }
    std::map<unsigned char, const ST_BigClassEntry*> sorted;
    MPOSITION pos = mng->m_mapBigClass.GetStartPosition();
    while (pos) {
      unsigned char id = 0;
      ST_BigClassEntry e;
      mng->m_mapBigClass.GetNextAssoc(pos, id, e);
      unsigned bucket;
      if (auto* node = mng->m_mapBigClass.GetAssocAt(id, bucket)) sorted[id] = &node->value;
    }
    for (auto& [id, e] : sorted) {
      const uint8_t* first = e->vecSubClass.empty() ? nullptr : &e->vecSubClass[0];
      CBigClassObject* r = new CBigClassObject(static_cast<int8_t>(id), e->strName, first,
                                               first ? first + e->vecSubClass.size() : nullptr);
      if (!r || !task.AddResult(r)) return false;
    }
    return true;
  }
  if (all) {
    const vector<unsigned char>& l = task.m_vecLayers;
    const uint8_t* first = l.empty() ? nullptr : &l[0];
    CBigClassObject* r = new CBigClassObject(0, key, first, first ? first + l.size() : nullptr);
    if (!r || !task.AddResult(r)) return false;
  }
  for (unsigned char layer : task.m_vecLayers) {
    unsigned bucket;
    auto* e = mng->m_mapSubClass.GetAssocAt(layer, bucket);
    if (!e) continue;
    CSubClassObject* r = new CSubClassObject(layer, e->value.strName);
    if (!r || !task.AddResult(r)) return false;
  }
  return true;
}

// ---- ordering ----------------------------------------------------------------------

void CFixedFileEngine::Widen(ST_EngineState& st) {
  st.radius = st.radius > kMaxRadius - kRadiusStep ? kMaxRadius : st.radius + kRadiusStep;
}

void CFixedFileEngine::Skip(ST_EngineState& st) {
  // The square doubles at once; nothing settles before it has been searched.
  st.radius = st.radius > kMaxRadius / 2 ? kMaxRadius : st.radius * 2;
  st.skipOrder = true;
}

uint32_t CFixedFileEngine::Order(CQueryTask& task, bool finished) {
  vector<IQueryResultObject*>& results = task.m_vecResults;
  const uint32_t from = task.m_nSettled;
  if (task.m_engine.skipOrder) {
    task.m_engine.skipOrder = false;
    return from;
  }
  const ST_GEO_PTXY near = task.m_ptNear;
  const int32_t object = task.m_nCurObject;
  if (object == EN_OBJ_TOWN && (task.m_nFlags & CQueryMng::FLAG_TOWN)) {
    SortByGround(results, from, near);
    return static_cast<uint32_t>(results.size());
  }
  if (object == EN_OBJ_ADDRESS) {
    std::stable_sort(results.begin() + from, results.end(), [](IQueryResultObject* a, IQueryResultObject* b) {
      CPoiObject* pa = dynamic_cast<CPoiObject*>(a);
      CPoiObject* pb = dynamic_cast<CPoiObject*>(b);
      return (pa ? pa->GetRecordValue() : 0) < (pb ? pb->GetRecordValue() : 0);
    });
    return static_cast<uint32_t>(results.size());
  }
  if (object != EN_OBJ_POI) return static_cast<uint32_t>(results.size());
  const uint32_t radius = task.m_engine.radius;
  const int64_t cutoff = task.m_nAroundCutoff;
  size_t inside = results.size();
  if (radius != 0 && cutoff >= 0) {
    // What lies beyond the around range is never delivered: it goes behind
    // what lies within, which alone is ordered and settled.
    inside = static_cast<size_t>(
        std::stable_partition(results.begin() + from, results.end(),
                              [&](IQueryResultObject* r) { return Dist2(r->GetGeoPtXy(), near) <= cutoff; }) -
        results.begin());
  }
  SortByGround(results, from, near, inside);
  if (radius == 0) return static_cast<uint32_t>(results.size());
  // Distance-limited: settled up to the circle inscribed in the square
  // searched (all when final), never beyond the around cut-off.  The square
  // is `radius` units of longitude and of latitude, so on the ground its
  // inscribed circle is the shorter of the two half-sizes.
  // (Road names alone: a search over all layers lists 0xFD first as well,
  // and is still ordered.)
  const bool roads = RoadNamesSettleAtOnce() && !task.m_engine.allLayers && !task.m_vecLayers.empty() &&
                     task.m_vecLayers[0] == LAYER_ROAD;
  double eastWest = 0, northSouth = 0;
  GroundMetresPerUnit(near, eastWest, northSouth);
  const double limit = static_cast<double>(radius) * std::min(eastWest, northSouth);
  const bool all = finished || task.m_engine.final;
  uint32_t settled = from;
  for (; settled < inside; ++settled)
    if (!roads && !all && GroundMetres(results[settled]->GetGeoPtXy(), near) >= limit) break;
  return settled;
}

}  // namespace sde

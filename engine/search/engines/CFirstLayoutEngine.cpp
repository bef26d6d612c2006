/*
 * CFirstLayoutEngine.cpp — the search engine over the first layout of the
 * search data: provinces by 8-bit and cities by 16-bit numbers, roads,
 * crossings and house numbers through the road-name tables, a plain
 * distance order (no around cut-off, road names no exception) and no
 * progress reports.  Everything else as the fixed-file engine.
 */
#include "sde/AdminDivision.h"
#include "search/data/CQueryDataMng.h"
#include "search/engines/CFixedFileEngine.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CAreaObjects.h"
#include "search/results/CCrossAddrObjects.h"
#include "search/results/CRoadObjects.h"

namespace sde {

class CFirstLayoutEngine : public CFixedFileEngine {
 public:
  bool Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) override {
    if (pass == 0) task.m_nAroundCutoff = -1;
    if (task.m_nCurObject == EN_OBJ_ROAD) {
      // Roads come from the road reader only, an empty key included: this
      // layout has no road-name records to search around a point.
      if (pass == 0) {
        task.m_engine = ST_EngineState();
        task.m_engine.entry = static_cast<uint32_t>(task.m_vecResults.size());
        if (!AddRoadsByName(task, key)) return false;
      }
      task.m_engine.final = true;
      finished = true;
      return true;
    }
    return CFixedFileEngine::Collect(task, pass, key, finished);
  }
  bool ReportsProgress() const override { return false; }

 protected:
  int64_t AroundRadius(CQueryTask& task) override {
    (void)task;
    return 0;
  }
  bool RoadNamesSettleAtOnce() const override { return false; }
  /* By the codes themselves: the table-based test of the search manager
   * reads the second layout's dictionaries, which this layout leaves empty,
   * and would drop every hit of a province or city range. */
  bool InArea(CQueryTask& task, uint32_t code, uint32_t area) const override {
    (void)task;
    return CityInAreaRange(code, area);
  }
  bool ListProvinces(CQueryTask& task) override;
  bool ListCities(CQueryTask& task, const CMString& key) override;
  bool AddRoadsByName(CQueryTask& task, const CMString& key) override;
  bool CollectRoadPoints(CQueryTask& task, int pass, const CMString& key, bool& finished) override;

 private:
  static bool Append(CQueryTask& task, vector<IQueryResultObject*>& made);
};

bool CFirstLayoutEngine::Append(CQueryTask& task, vector<IQueryResultObject*>& made) {
  size_t i = 0;
  bool ok = true;
  for (; ok && i < made.size(); ++i) ok = task.AddResult(made[i]);  // AddResult deletes on failure
  for (; i < made.size(); ++i) delete made[i];
  made.clear();
  return ok;
}

bool CFirstLayoutEngine::ListProvinces(CQueryTask& task) {
  CQueryDataMng* mng = task.m_pDataMng;
  for (unsigned char id : mng->m_vecProvinceCode) {
    if (task.IsStopped()) return true;
    const wchar_t* name = mng->GetProvNameByProvID(id);
    CProvinceObject* p = new CProvinceObject(id, name ? name : L"");
    if (!p || !task.AddResult(p)) return false;
  }
  return true;
}

bool CFirstLayoutEngine::ListCities(CQueryTask& task, const CMString& key) {
  (void)key;
  CQueryDataMng* mng = task.m_pDataMng;
  const bool town = task.m_nCurObject == EN_OBJ_TOWN;
  const uint32_t area = task.m_nAreaRange;
  const uint32_t provinceFilter = area ? area / 10000 : 0;
  const uint32_t cityFilter = area % 10000 ? area / 100 : 0;
  for (unsigned char id : mng->m_vecProvinceCode) {
    if (task.IsStopped()) return true;
    if (provinceFilter && id != provinceFilter) continue;
    unsigned bucket;
    auto* prov = mng->m_mapProvince.GetAssocAt(id, bucket);
    if (!prov) continue;
    CMString prefix = prov->value.strName;
    if (prefix.GetLength() > 4) prefix = CMString(static_cast<const wchar_t*>(prefix), 2);
    // By the province id: the data manager's own test reads the second layout's dictionaries.
    const bool municipality = sde::IsZhixiaCity(id);
    for (unsigned long c : prov->value.setCity) {
      if (cityFilter && c != cityFilter) continue;
      auto* city = mng->m_mapCity.GetAssocAt(static_cast<unsigned short>(c), bucket);
      if (!city) continue;
      CMString name;
      if (!municipality) {
        name = prefix;
        name += L"- ";
      }
      name += city->value.strName;
      const uint32_t code = static_cast<uint32_t>(c) * 100;
      IQueryResultObject* r = town ? static_cast<IQueryResultObject*>(new CTownObject(code, city->value.ptCentre, name))
                                   : static_cast<IQueryResultObject*>(new CCityObject(code, name));
      if (!r || !task.AddResult(r)) return false;
    }
  }
  return true;
}

bool CFirstLayoutEngine::AddRoadsByName(CQueryTask& task, const CMString& key) {
  vector<IQueryResultObject*> made;
  if (!CollectRoadsByName(*task.m_pDataMng, task.m_nAreaRange, key, nullptr, made)) return false;
  return Append(task, made);
}

bool CFirstLayoutEngine::CollectRoadPoints(CQueryTask& task, int pass, const CMString& key, bool& finished) {
  finished = true;
  task.m_engine.final = true;
  IQueryResultObject* base = task.m_pBaseObject;
  CRoadNameObject* road = base && base->GetObjectType() == EN_OBJ_ROAD ? dynamic_cast<CRoadNameObject*>(base) : nullptr;
  if (!road) return false;
  if (pass != 0) return true;
  vector<IQueryResultObject*> made;
  if (task.m_nCurObject == EN_OBJ_CROSS) {
    if (!BuildCrossOrAddrResults(*task.m_pDataMng, *road, EN_OBJ_CROSS, key, nullptr, made)) return false;
    return Append(task, made);
  }
  // Addresses: the road's name joins the key, searched in the crossing layer of the road's area.
  const uint32_t savedFlags = task.m_nFlags;
  const vector<unsigned char> savedLayers(task.m_vecLayers);
  const uint32_t savedArea = task.m_nAreaRange;
  task.m_nFlags = (task.m_nFlags & ~CQueryMng::FLAG_MATCH_MASK) | (CQueryMng::MATCH_TEXT << 8);
  const wchar_t* roadName = road->GetName();
  CMString full = key;
  if (roadName) full += roadName;
  // A key of one word (or none) also lists every crossing of the road: the
  // count is of the key's own words, before the road's name joins them.
  const size_t keyWords = task.m_vecKeyWords.size();
  if (roadName && !task.m_vecKeyWords.insert(task.m_vecKeyWords.begin(), CMString(roadName))) return false;
  task.m_nCurObject = EN_OBJ_POI;
  task.m_vecLayers.clear();
  bool ok = task.m_vecLayers.push_back(LAYER_CROSS);
  task.m_nAreaRange = road->GetCommonArea();
  if (ok) {
    bool looked = true;
    CPoiIdList* hits = LookupName(task, full, 2, task.m_vecLayers, looked);
    ok = looked && (!hits || FilterLayers(task, *hits, task.m_vecLayers, false));
    if (ok) ok = AddNameHits(task, task.m_nAreaRange, hits, false);
    else delete hits;
  }
  if (ok && keyWords < 2) {
    ok = BuildCrossOrAddrResults(*task.m_pDataMng, *road, EN_OBJ_CROSS, L"", nullptr, made) && Append(task, made);
  }
  task.m_nCurObject = EN_OBJ_ADDRESS;
  task.m_nFlags = savedFlags;
  task.m_vecLayers = savedLayers;
  task.m_nAreaRange = savedArea;
  return ok;
}

IQueryEngine* FirstLayoutEngine() {
  static CFirstLayoutEngine engine;
  return &engine;
}

IQueryEngine* FixedFileEngine() {
  static CFixedFileEngine engine;
  return &engine;
}

}  // namespace sde

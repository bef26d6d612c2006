/*
 * CBlockEngine.cpp — the search engine over a base map with blocks: the
 * data manager holds the search tables of one province's data set (a
 * block) at a time.  It follows the fixed-file engine; what differs: the
 * block of the area (or of a child search's parent) is loaded first, only
 * provinces whose block is present are listed, breadths searched are kept
 * in a map (the breadth table belongs to one block), no around cut-off and
 * no progress reports.
 */
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/engines/CFixedFileEngine.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"

namespace sde {

class CBlockEngine : public CFixedFileEngine {
 public:
  int MultiWord(CQueryTask& task, CMString& key) override { return QueryByWords(task, key, true); }
  bool Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) override;
  bool ReportsProgress() const override { return false; }

  /* Loads the block of the area range when it is not the task's; false
   * when loading fails. */
  static bool LoadAreaBlock(CQueryTask& task);
  static bool LoadBlockOf(CQueryTask& task, int32_t block);
  /* The province's block is listed present in the map's block table. */
  static bool IsBlockPresent(CQueryTask& task, uint32_t province);

 protected:
  bool ProvinceListed(CQueryTask& task, uint32_t code) override { return IsBlockPresent(task, code); }
  int64_t AroundRadius(CQueryTask& task) override {
    (void)task;
    return 0;
  }
  bool CollectNearBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out) override;
  bool AllBreadthsDone(CQueryTask& task) override {
    const int count = task.m_pDataMng->GetMapBreadthCount();
    return count <= 0 || task.m_nBreadthsDone >= static_cast<uint32_t>(count);
  }
  void ResetAfterAnchor(CQueryTask& task, uint32_t keep) override;
};

bool CBlockEngine::LoadBlockOf(CQueryTask& task, int32_t block) {
  CQueryDataMng* mng = task.m_pDataMng;
  if (block >= 0 && block != task.m_nBlock) {
    mng->ReleaseBlock();
    task.m_nBlock = -1;
    if (task.m_pOwner) task.m_pOwner->SetBlockId(-1);
    if (!mng->LoadBlock(block)) return false;
    task.m_nBlock = block;
    if (task.m_pOwner) task.m_pOwner->SetBlockId(block);
  }
  return true;
}

bool CBlockEngine::LoadAreaBlock(CQueryTask& task) {
  if (!CQueryTask::IsBaseMapMode()) return true;
  const uint32_t word = task.m_nAreaRange ? task.m_pDataMng->GetBlockWordByCode(task.m_nAreaRange) : 0xFFFFFFFFu;
  return LoadBlockOf(task, word == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(word));
}

bool CBlockEngine::IsBlockPresent(CQueryTask& task, uint32_t province) {
  const uint32_t word = task.m_pDataMng->GetProvinceBlockWord(province);
  if (word == 0xFFFFFFFFu) return false;
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  const ST_BLOCK_MAPINFO* info = data ? data->GetBlockMapInfo() : nullptr;
  for (int i = 0; info && i < data->GetBlockMapCount(); ++i)
    if (static_cast<uint32_t>(info[i].id) == word) return info[i].bFolderExists != 0;
  return false;
}

bool CBlockEngine::Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) {
  if (pass == 0) {
    task.m_nAroundCutoff = -1;
    // A block that cannot be loaded fails the search (code 4).
    if (!LoadAreaBlock(task)) return false;
    if (task.m_nCurObject == EN_OBJ_POI && (task.m_nFlags & CQueryMng::FLAG_BASE_OBJECT) &&
        !(task.m_nFlags & (CQueryMng::FLAG_POI_AND_HOUSE | CQueryMng::FLAG_POI_AND_ARC))) {
      CPoiObject* parent = dynamic_cast<CPoiObject*>(task.m_pBaseObject);
      if (parent && !LoadBlockOf(task, parent->GetBlockId())) return false;
    }
  }
  return CFixedFileEngine::Collect(task, pass, key, finished);
}

bool CBlockEngine::CollectNearBreadths(CQueryTask& task, uint32_t radius, set<unsigned long>& out) {
  // Every breadth of the square counts as searched once (the map of
  // breadths seen spans the blocks); those with POI data in the loaded
  // block are searched.
  vector<int> ids;
  if (!BreadthsOfSquare(task, radius, ids)) return false;
  const CQueryDataMng* mng = task.m_pDataMng;
  const ST_BreadthDirEntry* dir = mng->GetBreadthDir();
  for (int id : ids) {
    unsigned long seen;
    if (task.m_mapBreadthsSeen.Lookup(static_cast<unsigned long>(id), seen)) continue;
    task.m_mapBreadthsSeen[static_cast<unsigned long>(id)] = 1;
    ++task.m_nBreadthsDone;
    unsigned short pos = 0;
    if (!dir || !mng->m_mapBreadthIndex.Lookup(static_cast<unsigned long>(id), pos)) continue;
    if (mng->GetPoiHeader() && pos < mng->GetPoiHeader()->nBreadthCount && dir[pos].nPoiOffset != 0)
      out.insert(static_cast<unsigned long>(id));
  }
  return true;
}

void CBlockEngine::ResetAfterAnchor(CQueryTask& task, uint32_t keep) {
  task.ResetForNextObject(keep);
  // The breadth table anew for the block now loaded.
  EnsureBreadthTable(task);
}

IQueryEngine* BlockEngine() {
  static CBlockEngine engine;
  return &engine;
}

}  // namespace sde

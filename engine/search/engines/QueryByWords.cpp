/*
 * QueryByWords.cpp — a POI key of two or more words taken apart: each word
 * is an area name, a road name, a class name or a free word, and their
 * combination decides which single-key searches run and around which
 * point.  Runs once per task (the searches it starts do not split again),
 * and only for a text that is not itself (part of) a name.
 */
#include "search/SearchText.h"
#include "search/data/CQueryDataMng.h"
#include "search/engines/CFixedFileEngine.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"

namespace sde {

namespace {

const uint32_t kAreaWord = 1, kRoadWord = 2, kClassWord = 4, kFreeWord = 0x40, kMoreWords = 0x80;

}  // namespace

bool CFixedFileEngine::TakeAreaWord(CQueryTask& task, const CMString& word) {
  CQueryDataMng* mng = task.m_pDataMng;
  uint32_t code = mng->GetProvinceCodeByName(word);
  if (!code) code = mng->GetCityCodeByName(word);
  if (!code) code = mng->GetSubCityCodeByName(word);
  if (!code) return false;
  task.m_nAreaRange = code;
  return true;
}

uint32_t CFixedFileEngine::ClassifyWord(CQueryTask& task, const CMString& word, uint32_t classes,
                                        CMString (&words)[3], CMString& free1, CMString& more) {
  CQueryDataMng* mng = task.m_pDataMng;
  if (!(classes & kAreaWord) && TakeAreaWord(task, word)) {
    words[0] = word;
    return kAreaWord;
  }
  if (!(classes & kRoadWord)) {
    CQueryBlockReader reader(mng);
    reader.SetBlock(task.m_nBlock);
    // A road word is a whole word of some road name.
    CPoiIdList* hits = reader.GetFoldedWordList(FoldText(word));
    if (hits && hits->GetCount()) {
      uint32_t area = task.m_nAreaRange;
      if (area < 10000 && task.m_pOwner) {
        const uint32_t county = task.m_pOwner->GetSubCityIdByPt(task.m_pOwner->GetAnearPt());
        area = county;
        if (county && !mng->IsAreaCity(county)) {
          const uint32_t city = mng->GetUpCityIDBySubCityId(county);
          if (city != 0xFFFFFFFFu && mng->IsAreaCity(city)) area = city;
        }
      }
      vector<unsigned char> roads;
      const bool ok = roads.push_back(LAYER_ROAD) && FilterLayers(task, *hits, roads, false) &&
                      reader.RestrictByArea(*hits, area, nullptr);
      if (ok && hits->GetCount()) {
        if (!task.m_pNameHits) {
          task.m_pNameHits = hits;
        } else {
          task.m_pNameHits->Intersect(hits->GetItems(), hits->GetCount());
          delete hits;
        }
        words[1] = word;
        return kRoadWord;
      }
    }
    delete hits;
  }
  if (!(classes & kClassWord)) {
    vector<unsigned char> codes;
    if (mng->GetClassCodesByName(word, codes) && !codes.empty()) {
      // A list of every layer would stay every layer: the class takes its place.
      const ST_PoiHeader* header = mng->GetPoiHeader();
      if (header && task.m_vecLayers.size() >= header->nLayerCount) task.m_vecLayers.clear();
      for (unsigned char c : codes) task.m_vecLayers.push_back(c);
      words[2] = word;
      return kClassWord;
    }
  }
  if (free1.GetLength() == 0) {
    free1 = word;
    return kFreeWord;
  }
  if (more.GetLength() > 0) more += L" ";
  more += word;
  return kMoreWords;
}

int CFixedFileEngine::QueryByWords(CQueryTask& task, CMString& key, bool inBlocks) {
  (void)inBlocks;
  task.m_bWordsAllowed = false;
  // A name of several words is searched as the name it is: the words are
  // taken apart only when no name holds the whole text.
  if (IsNameOfSomeRecord(task, key)) return -1;
  CMString filed[3], free1, more;
  uint32_t c = 0;
  const vector<CMString> pieces(task.m_vecKeyWords);
  for (const CMString& word : pieces) c |= ClassifyWord(task, word, c, filed, free1, more);
  const vector<unsigned char> savedLayers(task.m_vecLayers);
  const uint32_t savedFlags = task.m_nFlags;
  auto setKind = [&task](uint32_t kind) {
    task.m_nFlags = (task.m_nFlags & ~CQueryMng::FLAG_MATCH_MASK) | (kind << 8);
  };
  CMString run = key;
  const bool freeWithClass = (c & kFreeWord) && !(c & kMoreWords) && (c & kClassWord);
  if (c == (kAreaWord | kRoadWord) || ((c & ~7u) == 0 && (c & kClassWord) && (c & 3u))) {
    run = L"";
    setKind(CQueryMng::MATCH_ALL);
  } else if ((c & ~3u) == kFreeWord && (c & 3u)) {
    run = free1;
  } else if (freeWithClass || (c & kMoreWords)) {
    // The anchor: the first free word by its name, its first hit the new near point.
    const uint32_t keep = static_cast<uint32_t>(task.m_vecResults.size());
    setKind(CQueryMng::MATCH_TEXT);
    task.m_vecKeyWords.clear();
    if (freeWithClass) task.m_vecLayers.clear();
    const int anchored = task.RunQueryTask(free1, true);
    if (anchored == 0) return 0;
    if (task.IsStopped()) return 1;
    const bool found = task.m_vecResults.size() > keep;
    if (found) task.m_ptNear = task.m_vecResults[keep]->GetGeoPtXy();
    task.m_nFlags = savedFlags;
    if (found) {
      if (freeWithClass) {
        run = L"";
        setKind(CQueryMng::MATCH_ALL);
      } else {
        run = more;
      }
    } else if (freeWithClass) {
      run = key;
    } else {
      run = free1;
      run += L" ";
      run += more;
    }
    ResetAfterAnchor(task, keep);
    // The anchor's run leaves the task's layers as its first pass made them
    // (all layers become the pseudo-layers alone): the words after it search
    // the layers the key asked for.
    task.m_vecLayers = savedLayers;
  }
  task.m_vecKeyWords.clear();
  const int result = task.RunQueryTask(run, false);
  task.m_nFlags = savedFlags;
  task.m_vecLayers = savedLayers;
  return result;
}

void CFixedFileEngine::ResetAfterAnchor(CQueryTask& task, uint32_t keep) { task.ResetForNextObject(keep); }

int CFixedFileEngine::MultiWord(CQueryTask& task, CMString& key) { return QueryByWords(task, key, false); }

}  // namespace sde

// The POI records of a compiled set walked class range by class range,
// each decoded into a POI result: what the scans of the search tests and
// benches read.
#ifndef SEARCH_TESTS_POIRECORDWALK_H
#define SEARCH_TESTS_POIRECORDWALK_H

#include <cstdint>
#include <functional>
#include <memory>

#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CPoiObject.h"

/* Every POI record of the set, decoded, handed to `each` (a false return
 * stops the walk).  False when the class ranges or the record table cannot
 * be read or a record does not decode. */
inline bool ForEachRecord(sde::CQueryDataMng* mng, const std::function<bool(sde::CPoiObject&)>& each) {
  sde::CQueryBlockReader reader(mng);
  sde::vector<unsigned char> codes;
  sde::MPOSITION pos = mng->m_mapSubClass.GetStartPosition();
  while (pos) {
    unsigned char code;
    sde::ST_SubClassEntry e;
    mng->m_mapSubClass.GetNextAssoc(pos, code, e);
    if (e.nRecCount) codes.push_back(code);
  }
  std::unique_ptr<sde::CRangeList> ranges(reader.GetClassRanges(codes));
  if (!ranges) return false;
  sde::CRecordTable table = mng->GetRecordService()->GetTable(22, -1);
  if (!table.Open()) return false;
  for (uint32_t i = 0; i < ranges->GetCount(); ++i) {
    const sde::ST_RecRange r = ranges->GetRanges()[i];
    if (r.nEnd <= r.nStart || r.nEnd > static_cast<uint32_t>(table.GetLength())) continue;
    sde::CRecordSet set;
    table.OpenSetAt(set, 1016, static_cast<int>(r.nEnd - r.nStart), static_cast<int>(r.nStart), FALSE);
    while (!set.IsEmpty() && !set.IsEOF()) {
      sde::CPoiObject poi;
      if (!poi.LoadPoiData(set, mng)) return false;
      if (!each(poi)) return true;
      if (!set.NextRecord()) break;
    }
  }
  return true;
}

#endif  // SEARCH_TESTS_POIRECORDWALK_H

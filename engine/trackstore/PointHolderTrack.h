/*
 * PointHolderTrack.h — a track that only holds copies of points, freed with
 * it: what an archive or a simplified copy is built in before it is written.
 */
#ifndef VALDRIN_TRACKSTORE_POINTHOLDERTRACK_H
#define VALDRIN_TRACKSTORE_POINTHOLDERTRACK_H

#include <cstddef>

#include "sde/CSTrackBase.h"
#include "sde/EngineUtil.h"

namespace sde {

class CPointHolderTrack : public CSTrackBase {
 public:
  ~CPointHolderTrack() override { UnloadTrackData(); }
  bool LoadTrackData() override { return false; }
  void GetName(wchar_t*) override {}
  bool SetName(const wchar_t*) override { return true; }
  tagSTrackInfo& Info() { return m_info; }
  bool Add(const tagSTrackPoint* p) {
    auto* q = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    if (!q) return false;
    CopyTrackPoint(q, p);
    if (m_points.push_back(q)) return true;
    EngineHeapFree(q);
    return false;
  }
  size_t Size() const { return m_points.size(); }
};

}  // namespace sde

#endif  // VALDRIN_TRACKSTORE_POINTHOLDERTRACK_H

/*
 * CPathMemoryManage_bench.cpp — building and releasing a calculated path
 * from the path's own pool against the same records from new/delete.
 *
 * Work per iteration: a path of 20 000 points (start and end marks, 2 000
 * guidance nodes each with its voice node record, the rest shape points),
 * its pointer array and a turn list of 2 000 entries with their pointer
 * array; then the path is released.  /Pool builds it in a CGIS_NetworkPath
 * through the typed allocations of CPathMemoryManage and releases it with
 * ReleasePathData (the pool's chunks stay for the next path, as a route's
 * slots do); /NewDelete makes the same records with new and frees each
 * with delete.  Items are path records (points, voice records, turn
 * entries).  Target: the pool at least as fast (ratio at most 1).
 */
#include <benchmark/benchmark.h>

#include "PeerRatio.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CRouteMemoryPools.h"

namespace {

using namespace sde;

constexpr int kPoints = 20000;
constexpr int kNodes = 2000;
constexpr int kTurns = 2000;
constexpr int kNodeEvery = kPoints / kNodes;
constexpr int64_t kRecords = kPoints + kNodes + kTurns;

bool IsNode(int i) { return i % kNodeEvery == kNodeEvery / 2; }

void BM_BuildAndReleasePath_Pool(benchmark::State& state) {
  CGIS_NetworkPath path;
  for (auto _ : state) {
    CPathMemoryManage* pool = path.GetPathMemoryManage();
    auto** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(kPoints * sizeof(CGIS_Pathpoint*)));
    for (int i = 0; i < kPoints; ++i) {
      CGIS_Pathpoint* p;
      if (i == 0 || i == kPoints - 1) {
        CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(i == 0 ? EN_PATHPT_START : EN_PATHPT_DEST);
        p = mark;
      } else if (IsNode(i)) {
        CGIS_PathpointNode* node = pool->AllocPathpointNode();
        node->GetVNodeInfo(pool);
        p = node;
      } else {
        p = pool->AllocPathpoint();
      }
      p->SetPathpointPosition({i, -i});
      points[i] = p;
    }
    auto** turns = static_cast<ST_TURN_INFO**>(pool->Alloc(kTurns * sizeof(ST_TURN_INFO*)));
    for (int i = 0; i < kTurns; ++i) {
      turns[i] = pool->AllocTurnInfo();
      turns[i]->nIndex = i * kNodeEvery + kNodeEvery / 2;
    }
    path.SetPathPoint(points, kPoints);
    path.SetTurnInfo(turns, kTurns);
    path.SetPathEffective(1);
    benchmark::DoNotOptimize(points[kPoints / 2]);
    path.ReleasePathData();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildAndReleasePath_Pool)->Unit(benchmark::kMicrosecond);

void BM_BuildAndReleasePath_NewDelete(benchmark::State& state) {
  for (auto _ : state) {
    auto** points = new CGIS_Pathpoint*[kPoints];
    auto** voices = new ST_VOICE_NODE*[kNodes];
    int nodes = 0;
    for (int i = 0; i < kPoints; ++i) {
      CGIS_Pathpoint* p;
      if (i == 0 || i == kPoints - 1) {
        CGIS_PathpointMark* mark = new CGIS_PathpointMark;
        mark->Init();
        mark->SetPathpointType(i == 0 ? EN_PATHPT_START : EN_PATHPT_DEST);
        p = mark;
      } else if (IsNode(i)) {
        CGIS_PathpointNode* node = new CGIS_PathpointNode;
        node->Init();
        ST_VOICE_NODE* voice = new ST_VOICE_NODE;
        voice->Init();
        voices[nodes++] = voice;
        p = node;
      } else {
        p = new CGIS_Pathpoint;
        p->Init();
      }
      p->SetPathpointPosition({i, -i});
      points[i] = p;
    }
    auto** turns = new ST_TURN_INFO*[kTurns];
    for (int i = 0; i < kTurns; ++i) {
      turns[i] = new ST_TURN_INFO;
      turns[i]->Init();
      turns[i]->nIndex = i * kNodeEvery + kNodeEvery / 2;
    }
    benchmark::DoNotOptimize(points[kPoints / 2]);
    for (int i = 0; i < kPoints; ++i) {
      if (i == 0 || i == kPoints - 1)
        delete static_cast<CGIS_PathpointMark*>(points[i]);
      else if (IsNode(i))
        delete static_cast<CGIS_PathpointNode*>(points[i]);
      else
        delete points[i];
    }
    for (int i = 0; i < nodes; ++i) delete voices[i];
    for (int i = 0; i < kTurns; ++i) delete turns[i];
    delete[] points;
    delete[] voices;
    delete[] turns;
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildAndReleasePath_NewDelete)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Pool", "_NewDelete"}}); }

/*
 * RoadNetwork_bench.cpp — the road network readers next to a plain pread
 * of the same bytes, and the search node tables next to std::unordered_map
 * with the same keys, in the same run.
 *
 * Input: a national "data.a12" of 16 blocks (4 × 4) laid out by the test
 * builder, each block with 300 roads and 240 nodes in every one of the
 * five levels (roads of 4 points; nodes listing 2–4 roads), in a temporary
 * device root.
 * - LoadNetRut: every level of every block through CGIS_LoadForRut
 *   (records into an arena reset per block) against a hand-written decoder
 *   making the same reads (pread of each block's block entry, level headers
 *   and network sections) and decoding the same fields (road ends, length,
 *   attributes; node position, partner, road list) into plain arrays.
 *   Before timing both decode every block once and must give the same sum
 *   of the decoded fields, else both runs fail.  The reads alone
 *   (LoadNetRut_Pread) are timed too, as the floor.  Items: roads.
 *   Target: within 2× the hand-written decoder.
 * - LevelRun: level 4 of all 16 blocks (one group) into the network
 *   container, released again, against one pread of the same run.  Items:
 *   roads.  Target: within 3×.
 * - SearchNode: 20,000 lookups (two per road and direction, the first
 *   making the node) in the per-block tables against an unordered_map of
 *   the same keys; both emptied per iteration.  Items: lookups.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "routing/tests/NetworkFixture.h"
#include "sde/CBlockMemoryMng.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace {

using namespace network_test;

constexpr int kSide = 4;
constexpr int kBlocks = kSide * kSide;
constexpr int kRoads = 300;
constexpr int kNodes = 240;

std::vector<NetBlock> MakeBlocks() {
  std::vector<NetBlock> blocks(kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    const int x0 = (b % kSide) * 1000, y0 = (b / kSide) * 1000;
    blocks[b].id = static_cast<uint16_t>(b);
    blocks[b].rect = Rect(x0, y0, x0 + 1000, y0 + 1000);
    for (int level = 4; level >= 0; --level) {
      const int firstRoad = (4 - level) * kRoads, firstNode = (4 - level) * kNodes;
      NetLevel& l = blocks[b].level[level];
      for (int r = 0; r < kRoads; ++r) {
        const uint16_t a = static_cast<uint16_t>(firstNode + r % kNodes);
        const uint16_t z = static_cast<uint16_t>(firstNode + (r + 1) % kNodes);
        NetRoad road{static_cast<uint16_t>(firstRoad + r), a, z, W6(level, 5 - level, 3, 3, r % 3), W8(100 + r), 1u << 30,
                     r % 2 ? RoadVar({Conn(0, 1)}, {Conn(1, 0, 2)}, {Conn(0, 0)}, {Conn(1, 1, 3, 1)}) : "",
                     {{x0 + r, y0}, {x0 + r + 3, y0 + 4}, {x0 + r + 6, y0 + 2}, {x0 + r + 9, y0 + 9}}, -1, "", 0, ""};
        l.roads.push_back(road);
      }
      for (int n = 0; n < kNodes; ++n) {
        std::vector<uint16_t> list;
        for (int k = 0; k < 2 + n % 3; ++k) list.push_back(static_cast<uint16_t>(firstRoad + (n + k * 37) % kRoads));
        l.nodes.push_back(Node(static_cast<uint16_t>(firstNode + n), {x0 + n, y0 + n}, list, n % 5 ? 0 : 2));
      }
    }
  }
  return blocks;
}

std::vector<TreeNode> MakeTree() {
  // One root over four inner nodes of four blocks each.
  std::vector<TreeNode> tree(5);
  tree[0] = {Rect(0, 0, 4000, 4000), 0, {1, 2, 3, 4}};
  for (int q = 0; q < 4; ++q) {
    const int bx = (q % 2) * 2, by = (q / 2) * 2;
    TreeNode& t = tree[q + 1];
    t.rect = Rect(bx * 1000, by * 1000, bx * 1000 + 2000, by * 1000 + 2000);
    t.leafMask = 0xF;
    for (int c = 0; c < 4; ++c) t.child[c] = static_cast<uint32_t>((by + c / 2) * kSide + bx + c % 2);
  }
  return tree;
}

struct Fixture {
  Fixture() : root("corvane-bench-network-") {
    FileSpec spec;
    spec.tree = MakeTree();
    std::vector<uint16_t> each;
    for (int b = 0; b < kBlocks; ++b) each.push_back(static_cast<uint16_t>(b));
    spec.groups = NationalGroups({each, each, each, each, {kBlocks - 1}});
    file = BuildFile(spec, MakeBlocks(), &layout);
    root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
    root.Put("SDMMC/Map/data.a12", file);
    sde::RegisterMapDataTools();
    control = sde::CSDEControler::GetSDEControl();
    control->SetMapPath("\\SDMMC\\Map", 1);
    mng = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
    loader = static_cast<sde::CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_RUT));
    fd = ::open(root.Host("SDMMC/Map/data.a12").c_str(), O_RDONLY);
  }
  ~Fixture() {
    if (fd >= 0) ::close(fd);
    sde::CRouteMemoryPools::DeleteInstance();
    control->UninitSDE();
  }
  platform::testing::TempDeviceRoot root;
  std::string file;
  Layout layout;
  sde::CSDEControler* control = nullptr;
  sde::CMapDataMng* mng = nullptr;
  sde::CGIS_LoadForRut* loader = nullptr;
  int fd = -1;
};

// Made on first use and deleted at the end of main, before the platform's
// thread data goes away.
Fixture* s_fixture = nullptr;

Fixture& Shared() {
  if (!s_fixture) s_fixture = new Fixture;
  return *s_fixture;
}


/* A sum over the decoded fields every decoder must agree on: per road its
 * end node numbers and length, per node its position and road numbers. */
struct FieldSum {
  long long value = 0;
  void Road(uint32_t start, uint32_t end, uint32_t length) { value += start + end + length; }
  void Node(int32_t x, int32_t y) { value += static_cast<long long>(x) * 3 + y; }
  void NodeRoad(uint32_t road) { value += road * 7; }
};

long long OursSum(Fixture& f) {
  FieldSum sum;
  sde::CBlockMemoryMng arena;
  arena.Create(8 << 20);
  for (int b = 0; b < kBlocks; ++b) {
    int roadCount = 0, nodeCount = 0;
    sde::CNetRutForMatch* roads = nullptr;
    sde::CNetVtxForMatch* nodes = nullptr;
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    if (!f.loader->LoadNetRut(b, roadCount, roads, nodeCount, nodes, &arena, error)) return -1;
    for (int i = 0; i < roadCount; ++i)
      sum.Road(roads[i].GetRutStartVtxID(), roads[i].GetRutEndVtxID(), roads[i].GetRutLength());
    for (int j = 0; j < nodeCount; ++j) {
      sum.Node(nodes[j].GetPosition().x, nodes[j].GetPosition().y);
      for (int k = 0; k < nodes[j].GetVRutNum(); ++k) sum.NodeRoad(nodes[j].GetRutID(k));
    }
    arena.Reset();
  }
  return sum.value;
}

uint16_t Le16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32At(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

/* The hand-written decoder's records. */
struct HandRoad {
  uint32_t number, start, end, length, attr, direction;
};
struct HandNode {
  uint32_t number;
  int32_t x, y;
  uint32_t partner, firstRoad, roadCount;
};
struct HandBlock {
  std::vector<HandRoad> roads;
  std::vector<HandNode> nodes;
  std::vector<uint32_t> nodeRoads;
  std::vector<unsigned char> section;
};

/* Block b's five levels, read and decoded by hand; false on a short read. */
bool HandDecode(int fd, int b, HandBlock& out) {
  out.roads.clear(), out.nodes.clear(), out.nodeRoads.clear();
  unsigned char head[60], entry[40], level[20];
  if (::pread(fd, head, sizeof head, 128) != sizeof head) return false;
  if (::pread(fd, entry, sizeof entry, Le32At(head + 52) + 40 * b) != sizeof entry) return false;
  for (int l = 0; l < 5; ++l) {
    if (::pread(fd, level, sizeof level, Le32At(entry + 20 + 4 * l)) != sizeof level) return false;
    const uint32_t roads = Le16At(level), nodes = Le16At(level + 2), size = Le32At(level + 8);
    out.section.resize(size);
    if (size && ::pread(fd, out.section.data(), size, Le32At(level + 4)) != static_cast<ssize_t>(size)) return false;
    const unsigned char* s = out.section.data();
    if (size < 20ull * roads + 16ull * nodes) return false;
    for (uint32_t i = 0; i < roads; ++i) {
      const unsigned char* r = s + 20 * i;
      const uint32_t w6 = Le16At(r + 6), w8 = Le32At(r + 8), w12 = Le32At(r + 12);
      out.roads.push_back({Le16At(r), Le16At(r + 2), Le16At(r + 4), w8 & 0x3FFFFu, (w12 >> 3) & 0xFFFFFFu, (w6 >> 12) & 3u});
    }
    for (uint32_t j = 0; j < nodes; ++j) {
      const unsigned char* r = s + 20 * roads + 16 * j;
      const uint32_t flags = Le16At(r + 2), count = (flags >> 2) & 31u;
      HandNode n = {Le16At(r), static_cast<int32_t>(Le32At(r + 4)), static_cast<int32_t>(Le32At(r + 8)), 0xFFFFFFFFu,
                    static_cast<uint32_t>(out.nodeRoads.size()), count};
      uint64_t at = Le32At(r + 12);
      if (flags & (1u << 11)) at += 4;
      if (flags & (1u << 10)) at += at < size ? 1 + 2ull * s[at] : 1;
      if (flags & 1u) {
        if (at + 4 > size) return false;
        n.partner = Le32At(s + at);
        at += 4;
      }
      if (count && at + 2ull * count > size) return false;
      for (uint32_t k = 0; k < count; ++k) out.nodeRoads.push_back(Le16At(s + at + 2 * k));
      out.nodes.push_back(n);
    }
  }
  return true;
}

long long HandSum(int fd) {
  FieldSum sum;
  HandBlock block;
  for (int b = 0; b < kBlocks; ++b) {
    if (!HandDecode(fd, b, block)) return -1;
    for (const HandRoad& r : block.roads) sum.Road(r.start, r.end, r.length);
    for (const HandNode& n : block.nodes) {
      sum.Node(n.x, n.y);
      for (uint32_t k = 0; k < n.roadCount; ++k) sum.NodeRoad(block.nodeRoads[n.firstRoad + k]);
    }
  }
  return sum.value;
}

/* Empty when both decoders agree, else how they differ. */
const std::string& DecodersDiffer() {
  static const std::string differ = [] {
    Fixture& f = Shared();
    const long long ours = OursSum(f), hand = HandSum(f.fd);
    std::printf("decoder check: the sum of the decoded fields is %lld (ours) and %lld (by hand)\n", ours, hand);
    if (ours >= 0 && ours == hand) return std::string();
    return "the sum of the decoded fields is " + std::to_string(ours) + " (ours), " + std::to_string(hand) + " (by hand)";
  }();
  return differ;
}

void BM_LoadNetRut_Ours(benchmark::State& state) {
  Fixture& f = Shared();
  if (!DecodersDiffer().empty()) return peerratio::Mismatch(state, DecodersDiffer());
  sde::CBlockMemoryMng arena;
  arena.Create(8 << 20);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      int roadCount = 0, nodeCount = 0;
      sde::CNetRutForMatch* roads = nullptr;
      sde::CNetVtxForMatch* nodes = nullptr;
      sde::EnSysErrorCode error = sde::EN_ERR_NONE;
      if (!f.loader->LoadNetRut(b, roadCount, roads, nodeCount, nodes, &arena, error)) state.SkipWithError("load");
      benchmark::DoNotOptimize(roads);
      arena.Reset();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * 5 * kRoads);
}
BENCHMARK(BM_LoadNetRut_Ours)->Unit(benchmark::kMicrosecond);

void BM_LoadNetRut_Pread(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<unsigned char> buffer(1 << 20);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      unsigned char head[60], entry[40], level[20];
      ::pread(f.fd, head, sizeof head, 128);
      ::pread(f.fd, entry, sizeof entry, Le32At(head + 52) + 40 * b);
      for (int l = 0; l < 5; ++l) {
        ::pread(f.fd, level, sizeof level, Le32At(entry + 20 + 4 * l));
        ::pread(f.fd, buffer.data(), Le32At(level + 8), Le32At(level + 4));
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * 5 * kRoads);
}
BENCHMARK(BM_LoadNetRut_Pread)->Unit(benchmark::kMicrosecond);

void BM_LoadNetRut_HandDecoder(benchmark::State& state) {
  Fixture& f = Shared();
  if (!DecodersDiffer().empty()) return peerratio::Mismatch(state, DecodersDiffer());
  HandBlock block;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      if (!HandDecode(f.fd, b, block)) return state.SkipWithError("a block did not decode");
      benchmark::DoNotOptimize(block.roads.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * 5 * kRoads);
}
BENCHMARK(BM_LoadNetRut_HandDecoder)->Unit(benchmark::kMicrosecond);

void BM_LevelRun_Ours(benchmark::State& state) {
  Fixture& f = Shared();
  sde::CGIS_NetworkLoadForRPData dir(f.mng);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  for (auto _ : state) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    if (!net.LoadLevelRun(0, 4, error)) state.SkipWithError("run");
    net.ReleaseAll();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * kRoads);
}
BENCHMARK(BM_LevelRun_Ours)->Unit(benchmark::kMicrosecond);

void BM_LevelRun_Pread(benchmark::State& state) {
  Fixture& f = Shared();
  // Level 4 sections of all blocks, one after the other.
  const uint32_t begin = f.layout.netAt[4 * kBlocks];
  const uint32_t end = f.layout.netAt[4 * kBlocks + kBlocks - 1] +
                       static_cast<uint32_t>(NetworkSection(MakeBlocks()[kBlocks - 1].level[4]).size());
  std::vector<unsigned char> buffer(end - begin);
  for (auto _ : state) {
    ::pread(f.fd, buffer.data(), buffer.size(), begin);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * kRoads);
}
BENCHMARK(BM_LevelRun_Pread)->Unit(benchmark::kMicrosecond);

constexpr int kLookups = 20000;

void BM_SearchNode_Table(benchmark::State& state) {
  Fixture& f = Shared();
  sde::CGIS_NetworkLoadForRPData dir(f.mng);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  sde::CRouteMemoryPools* pools = sde::CRouteMemoryPools::Instance();
  for (auto _ : state) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    for (int i = 0; i < kLookups / 2; ++i) {
      const int block = i % kBlocks, road = (i / kBlocks) % 1500;
      benchmark::DoNotOptimize(net.GetSearchNode(block, road, 1, i & 1, error));
      benchmark::DoNotOptimize(net.GetSearchNode(block, road, 0, (i & 1) ^ 1, error));
    }
    net.ReleaseAll();
    pools->Reset(1);
    pools->Reset(2);
    pools->Reset(3);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SearchNode_Table)->Unit(benchmark::kMicrosecond);

void BM_SearchNode_UnorderedMap(benchmark::State& state) {
  struct Node {
    void* parent;
    uint16_t block, road;
    uint32_t cost, roadWord, attr;
    int heap;
  };
  std::unordered_map<uint64_t, Node> nodes;
  for (auto _ : state) {
    for (int i = 0; i < kLookups / 2; ++i) {
      const uint64_t block = i % kBlocks, road = (i / kBlocks) % 1500;
      const uint64_t t1 = (1u != static_cast<unsigned>(i & 1)) ? 1 : 0, t0 = (0u != static_cast<unsigned>((i & 1) ^ 1)) ? 1 : 0;
      benchmark::DoNotOptimize(&nodes[block << 32 | (road * 2 + t1)]);
      benchmark::DoNotOptimize(&nodes[block << 32 | (road * 2 + t0)]);
    }
    nodes.clear();
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SearchNode_UnorderedMap)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // LoadNetRut beside the hand-written decoder; the level run beside the
  // read of its bytes (it decodes into the search's container: no decoder by
  // hand does that work).
  const int result = peerratio::Main(argc, argv,
                                     {{"LoadNetRut_Ours", "LoadNetRut_HandDecoder"},
                                      {"LevelRun_Ours", "LevelRun_Pread"},
                                      {"_Table", "_UnorderedMap"}});
  delete s_fixture;
  return result;
}

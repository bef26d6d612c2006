/*
 * RutQueryLiechtenstein_test.cpp — the road queries on the compiled set of
 * Liechtenstein against the compiler's own road geometry (dump --graph
 * --geometry): for seeded points on roads, between roads and at the
 * country's edge and radii of 10 to 500 m, the roads whose nearest point
 * lies below the radius (and, by the query's rule, within the radius in
 * units on both axes), nearest first, with distances from GeographicLib's
 * geodesic on the engine's sphere; the same roads with their network
 * records and end nodes; every block's roads by index; and four threads
 * querying at once answering as one does.
 *
 * The oracle projects the point on each segment in the coordinate plane as
 * the query does, but keeps the exact foot point; the query measures to its
 * foot point cut to whole units (up to one unit on each axis, 1.35 m at
 * this latitude), so distances agree within kSlack.  Roads within kSlack of
 * the bound, or whose foot point lies within two units of the axis bound,
 * may fall either way and are not held to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sde/CMiniLocation.h"
#include "sde/CRutObject.h"
#include "search/queries/tests/RutQuerySupport.h"

namespace {

using rutquerytest::FullAnswer;
using rutquerytest::GreatCircle;
using sde::CRutObject;
using sde::ST_GEO_PTXY;

const double kSlack = 1.4;

struct Road {
  uint32_t id;
  std::vector<ST_GEO_PTXY> pts;
  ST_GEO_PTXY start, end;
  int32_t x0, y0, x1, y1;  // bounding box
};

/* What the oracle expects of one road at one point and radius. */
struct Expected {
  double dist = 1e18;      // nearest point under the axis rule
  double freeDist = 1e18;  // nearest point without it
  bool unsure = false;
};

Expected Measure(const Road& r, ST_GEO_PTXY p, int tol) {
  Expected e;
  for (size_t i = 0; i + 1 < r.pts.size(); ++i) {
    const ST_GEO_PTXY a = r.pts[i], b = r.pts[i + 1];
    if (std::max(a.x, b.x) < int64_t{p.x} - tol || std::min(a.x, b.x) > int64_t{p.x} + tol ||
        std::max(a.y, b.y) < int64_t{p.y} - tol || std::min(a.y, b.y) > int64_t{p.y} + tol)
      continue;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2 : 0.0;
    // The line's foot point decides the axis rule; the nearest point of the
    // segment is that foot or the nearer end.
    const double fx = a.x + t * dx, fy = a.y + t * dy;
    const double off = std::max(std::fabs(fx - p.x), std::fabs(fy - p.y));
    // As the query, a foot point up to 3 units beyond the segment's box
    // still counts as on the segment; within a unit of that edge the
    // query's whole-unit foot point may decide either way.
    auto within = [&](double m) {
      return fx >= std::min(a.x, b.x) - m && fx <= std::max(a.x, b.x) + m && fy >= std::min(a.y, b.y) - m &&
             fy <= std::max(a.y, b.y) + m;
    };
    const double toFoot = rutquerytest::GreatCircle(p.x * 1e-5, p.y * 1e-5, fx * 1e-5, fy * 1e-5);
    const double toEnd = std::min(GreatCircle(p, a), GreatCircle(p, b));
    double d = within(3.0) ? toFoot : toEnd;
    if (within(2.0) != within(4.0) && std::min(toFoot, toEnd) < tol + kSlack) {
      e.unsure = true;
      d = std::min(toFoot, toEnd);
    }
    if (std::fabs(off - tol) <= 2.0 && d < tol + kSlack) e.unsure = true;
    e.freeDist = std::min(e.freeDist, d);
    if (off <= tol) e.dist = std::min(e.dist, d);
  }
  if (std::fabs(e.dist - tol) < kSlack) e.unsure = true;
  return e;
}

class RutQueryLiechtenstein : public rutquerytest::RutQueryDevice {
 public:
  RutQueryLiechtenstein() : rutquerytest::RutQueryDevice("corvane-rutquery-li-") {}
  void SetUp() override {
    rutquerytest::RutQueryDevice::SetUp();
    Start(compiledset::Extract());
    const nlohmann::json graph = nlohmann::json::parse(compiledset::ReadFile(graphFile_), nullptr, false);
    ASSERT_FALSE(graph.is_discarded());
    ASSERT_TRUE(graph.contains("geometry"));
    for (const auto& g : graph["geometry"]) {
      Road r;
      r.id = g["id"].get<uint32_t>();
      for (const auto& q : g["points"]) r.pts.push_back({q[0].get<int32_t>(), q[1].get<int32_t>()});
      r.start = {g["start"][0].get<int32_t>(), g["start"][1].get<int32_t>()};
      r.end = {g["end"][0].get<int32_t>(), g["end"][1].get<int32_t>()};
      r.x0 = r.x1 = r.pts.at(0).x;
      r.y0 = r.y1 = r.pts.at(0).y;
      for (const ST_GEO_PTXY& q : r.pts) {
        r.x0 = std::min(r.x0, q.x), r.x1 = std::max(r.x1, q.x);
        r.y0 = std::min(r.y0, q.y), r.y1 = std::max(r.y1, q.y);
      }
      byId_[r.id] = roads_.size();
      roads_.push_back(std::move(r));
    }
    ASSERT_GT(roads_.size(), 1000u);
  }

  /* 500 seeded points: on roads, anywhere in the roads' box, and along the
   * box's edge (inside and out). */
  std::vector<ST_GEO_PTXY> Points() const {
    std::mt19937 rng(48);
    auto uni = [&](int64_t lo, int64_t hi) { return lo + int64_t(rng() % uint64_t(hi - lo + 1)); };
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Road& r : roads_)
      x0 = std::min(x0, r.x0), y0 = std::min(y0, r.y0), x1 = std::max(x1, r.x1), y1 = std::max(y1, r.y1);
    std::vector<ST_GEO_PTXY> out;
    for (int i = 0; i < 200; ++i) {
      const Road& r = roads_[uni(0, roads_.size() - 1)];
      const size_t s = r.pts.size() > 1 ? uni(0, r.pts.size() - 2) : 0;
      const ST_GEO_PTXY a = r.pts[s], b = r.pts[std::min(s + 1, r.pts.size() - 1)];
      const double t = uni(0, 1000) / 1000.0;
      out.push_back(
          {int32_t(std::lround(a.x + t * (b.x - a.x))), int32_t(std::lround(a.y + t * (b.y - a.y)))});
    }
    for (int i = 0; i < 200; ++i) out.push_back({int32_t(uni(x0, x1)), int32_t(uni(y0, y1))});
    for (int i = 0; i < 100; ++i) {
      const int side = i % 4;
      const int32_t off = int32_t(uni(-400, 400));
      out.push_back(side == 0   ? ST_GEO_PTXY{x0 + off, int32_t(uni(y0, y1))}
                    : side == 1 ? ST_GEO_PTXY{x1 + off, int32_t(uni(y0, y1))}
                    : side == 2 ? ST_GEO_PTXY{int32_t(uni(x0, x1)), y0 + off}
                                : ST_GEO_PTXY{int32_t(uni(x0, x1)), y1 + off});
    }
    return out;
  }

  /* The oracle's answer: sure roads by id with distances, the unsure ones,
   * and how many roads the axis rule dropped. */
  void Oracle(ST_GEO_PTXY p, double radius, std::map<uint32_t, double>& sure, std::set<uint32_t>& unsure,
              int& axisDrops) const {
    const int tol = int(radius);
    const int64_t d = int64_t(radius * 1.6);
    for (const Road& r : roads_) {
      if (r.x1 < p.x - d || r.x0 > p.x + d || r.y1 < p.y - d || r.y0 > p.y + d) continue;
      const Expected e = Measure(r, p, tol);
      if (e.unsure)
        unsure.insert(r.id);
      else if (e.dist < tol)
        sure[r.id] = e.dist;
      else if (e.freeDist < tol)
        ++axisDrops;
    }
  }

  std::vector<Road> roads_;
  std::map<uint32_t, size_t> byId_;
};

TEST_F(RutQueryLiechtenstein, NearRoadsMatchTheCompiledGeometry) {
  const std::vector<ST_GEO_PTXY> points = Points();
  int answered = 0, axisDrops = 0, unsureSeen = 0;
  for (double radius : {10.0, 50.0, 100.0, 500.0}) {
    for (size_t i = 0; i < points.size(); ++i) {
      const ST_GEO_PTXY p = points[i];
      SCOPED_TRACE(testing::Message()
                   << "point " << i << " (" << p.x << ", " << p.y << ") radius " << radius);
      std::map<uint32_t, double> sure;
      std::set<uint32_t> unsure;
      Oracle(p, radius, sure, unsure, axisDrops);
      unsureSeen += int(unsure.size());
      uint32_t count = 0;
      CRutObject** got = query_->QueryRut(p, radius, count);
      ASSERT_TRUE(got || count == 0);
      std::set<uint32_t> ids;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t id = got[k]->GetRutIDValue().nValue;
        ids.insert(id);
        if (k > 0) {
          EXPECT_LE(got[k - 1]->GetDis(), got[k]->GetDis());
        }
        auto s = sure.find(id);
        if (s != sure.end()) {
          EXPECT_NEAR(got[k]->GetDis(), s->second, kSlack) << "road " << id;
        } else {
          EXPECT_TRUE(unsure.count(id)) << "road " << id << " at " << got[k]->GetDis() << " m is not near";
        }
      }
      for (const auto& [id, dist] : sure)
        EXPECT_TRUE(ids.count(id)) << "road " << id << " at " << dist << " m missing";
      answered += int(count);

      // The same roads with their network records and end nodes.
      if (radius == 50.0) {
        FullAnswer full;
        ASSERT_TRUE(query_->QueryRutFullInfo(p, radius, full.roads, full.nodes));
        ASSERT_EQ(full.roads.size(), count);
        ASSERT_EQ(full.nodes.size(), 2 * count);
        for (uint32_t k = 0; k < count; ++k) {
          sde::CRutFullInfo* r = full.roads[k];
          EXPECT_EQ(r->GetRutIDValue().nValue, got[k]->GetRutIDValue().nValue);
          EXPECT_EQ(r->GetDis(), got[k]->GetDis());
          ASSERT_NE(r->GetNetRut(), nullptr);
          EXPECT_EQ(r->GetNetRut()->GetID(), r->GetRutIDValue().nValue);
        }
        // Node pairs come in the order the roads were found: pair them by
        // the network road's start node.
        for (uint32_t k = 0; k < count; ++k) {
          const sde::CNetVtxForMatch* s = full.nodes[2 * k];
          const sde::CNetVtxForMatch* e = full.nodes[2 * k + 1];
          const sde::CRutFullInfo* owner = nullptr;
          for (sde::CRutFullInfo* r : full.roads)
            if (r->GetNetRut()->GetStartVtxIDValue() == s->GetID() &&
                r->GetNetRut()->GetEndVtxIDValue() == e->GetID())
              owner = r;
          ASSERT_NE(owner, nullptr);
          const Road& dumped = roads_[byId_.at(owner->GetRutIDValue().nValue)];
          EXPECT_EQ(s->GetPosition().x, dumped.start.x);
          EXPECT_EQ(s->GetPosition().y, dumped.start.y);
          EXPECT_EQ(e->GetPosition().x, dumped.end.x);
          EXPECT_EQ(e->GetPosition().y, dumped.end.y);
        }
      }
      query_->ReleaseQueryRut();
      if (HasFatalFailure() || testing::Test::HasFailure()) return;
    }
  }
  std::printf("road queries: %d roads answered, %d dropped by the axis rule, %d left unsure\n", answered,
              axisDrops, unsureSeen);
  EXPECT_GT(answered, 1000);
}

TEST_F(RutQueryLiechtenstein, EveryBlockByIndexInRecordOrder) {
  std::map<uint32_t, std::vector<const Road*>> blocks;
  for (const Road& r : roads_) blocks[r.id & 0x1FFFFu].push_back(&r);
  for (auto& [block, list] : blocks) {
    SCOPED_TRACE(block);
    std::sort(list.begin(), list.end(),
              [](const Road* a, const Road* b) { return a->id >> 17 < b->id >> 17; });
    uint32_t count = 0;
    CRutObject** got = query_->QueryRutByID(int32_t(block), -1, count);
    ASSERT_EQ(count, list.size());
    for (uint32_t k = 0; k < count; ++k) {
      ASSERT_NE(got[k], nullptr);
      EXPECT_EQ(got[k]->GetRutIDValue().nValue, list[k]->id);
      ASSERT_EQ(got[k]->GetPtNum(), list[k]->pts.size());
      for (size_t j = 0; j < list[k]->pts.size(); ++j) {
        EXPECT_EQ(got[k]->GetPtList()[j].x, list[k]->pts[j].x);
        EXPECT_EQ(got[k]->GetPtList()[j].y, list[k]->pts[j].y);
      }
    }
    query_->ReleaseQueryRut();
    FullAnswer full;
    ASSERT_TRUE(query_->QueryRutFullInfoByID(int32_t(block), -1, full.roads));
    ASSERT_EQ(full.roads.size(), list.size());
    // The first index past the block takes nothing.
    EXPECT_FALSE(query_->QueryRutFullInfoByID(int32_t(block), int32_t(list.size()), full.roads));
    EXPECT_EQ(full.roads.size(), list.size());
  }
}

TEST_F(RutQueryLiechtenstein, FourThreadsAnswerAsOne) {
  std::vector<ST_GEO_PTXY> points = Points();
  points.resize(120);
  auto answer = [&](const ST_GEO_PTXY& p, double radius) {
    FullAnswer full;
    std::vector<uint32_t> ids;
    if (!query_->QueryRutFullInfo(p, radius, full.roads, full.nodes))
      return std::vector<uint32_t>{0xFFFFFFFFu};
    for (sde::CRutFullInfo* r : full.roads) ids.push_back(r->GetRutIDValue().nValue);
    for (sde::CNetVtxForMatch* n : full.nodes) ids.push_back(n->GetID());
    return ids;
  };
  std::vector<std::vector<uint32_t>> alone;
  for (const ST_GEO_PTXY& p : points) alone.push_back(answer(p, 100.0));
  std::vector<std::vector<std::vector<uint32_t>>> together(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < points.size(); ++i) {
        const size_t k = (i + 30 * t) % points.size();  // each thread starts elsewhere
        together[t].resize(points.size());
        together[t][k] = answer(points[k], 100.0);
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(together[t], alone) << "thread " << t;
}

/* The block cache: a second pass over the same points reads no block and
 * answers as the first; a cache that keeps only the newest block answers
 * the same while reading again; a reloaded map set is read anew. */
TEST_F(RutQueryLiechtenstein, BlockCacheAnswersAsReadingDoes) {
  std::vector<ST_GEO_PTXY> points = Points();
  points.resize(150);
  typedef std::vector<std::pair<uint32_t, double>> Answer;
  auto pass = [&](sde::CRutQuery& q) {
    std::vector<Answer> out;
    for (const ST_GEO_PTXY& p : points) {
      Answer a;
      uint32_t count = 0;
      CRutObject** got = q.QueryRut(p, 100.0, count);
      for (uint32_t k = 0; k < count; ++k) a.push_back({got[k]->GetRutIDValue().nValue, got[k]->GetDis()});
      q.ReleaseQueryRut();
      FullAnswer full;
      a.push_back({q.QueryRutFullInfo(p, 100.0, full.roads, full.nodes), 0.0});
      for (sde::CRutFullInfo* r : full.roads) a.push_back({r->GetRutIDValue().nValue, r->GetDis()});
      for (sde::CNetVtxForMatch* n : full.nodes) a.push_back({n->GetID(), 0.0});
      out.push_back(a);
    }
    return out;
  };
  const std::vector<Answer> first = pass(*query_);
  const unsigned reads = query_->GetBlockReads();
  ASSERT_GT(reads, 0u);
  EXPECT_EQ(pass(*query_), first);
  EXPECT_EQ(query_->GetBlockReads(), reads);

  sde::CRutQuery small;
  small.SetCacheCapacity(0);
  EXPECT_EQ(pass(small), first);
  EXPECT_GT(small.GetBlockReads(), reads);

  control_->SetMapPath("\\SDMMC\\Map", 1);
  EXPECT_EQ(pass(*query_), first);
  EXPECT_GT(query_->GetBlockReads(), reads);
}

}  // namespace

namespace {

TEST_F(RutQueryLiechtenstein, DamagedNetworkFilesGiveAnswersOrFailures) {
  const std::string copies = device_.base() + "/mutated";
  compiledset::Shell(std::string(CORVANE_BIN_DIR) + "/mapmaker mutate " + device_.Host("SDMMC/Map/data.a12") +
                     " " + copies + " >/dev/null");
  std::vector<ST_GEO_PTXY> points = Points();
  points.resize(4);  // each damaged copy goes through every query
  std::set<uint32_t> blocks;
  for (const Road& r : roads_) blocks.insert(r.id & 0x1FFFFu);
  int files = 0, failures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(copies)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    device_.Put("SDMMC/Map/data.a12", compiledset::ReadFile(entry.path().string()));
    control_->SetMapPath("\\SDMMC\\Map", 1);
    for (const ST_GEO_PTXY& p : points)
      for (double radius : {100.0, 1000.0}) {
        uint32_t count = 0;
        CRutObject** got = query_->QueryRut(p, radius, count);
        for (uint32_t k = 0; k < count; ++k) ASSERT_NE(got[k], nullptr);
        FullAnswer full;
        failures += !query_->QueryRutFullInfo(p, radius, full.roads, full.nodes);
        EXPECT_EQ(full.nodes.size(), 2 * full.roads.size());
        query_->ReleaseQueryRut();
      }
    for (uint32_t block : blocks) {
      uint32_t count = 0;
      query_->QueryRutByID(int32_t(block), -1, count);
      FullAnswer full;
      failures += !query_->QueryRutFullInfoByID(int32_t(block), -1, full.roads);
      query_->ReleaseQueryRut();
    }
  }
  EXPECT_GT(files, 30);
  EXPECT_GT(failures, 0);
}

/* Map matching's one-shot match at points on roads takes a nearest road
 * (by the compiled geometry, within the query's slack) and hands the
 * position once to the smoothing callback. */
TEST_F(RutQueryLiechtenstein, OnePointMatchTakesTheNearestRoad) {
  ASSERT_NE(control_->GetSysTool(sde::EN_TOOL_QUERY), nullptr) << "the search manager on this set";
  struct Seen {
    std::vector<std::pair<unsigned long, ST_GEO_PTXY>> calls;
    static void Record(unsigned long n, const ST_GEO_PTXY* p, const double*, void* user) {
      static_cast<Seen*>(user)->calls.emplace_back(n, p[0]);
    }
  } seen;
  sde::CMiniLocation loc;
  loc.SetSmoothPointUseProc(Seen::Record, &seen);
  std::vector<ST_GEO_PTXY> points = Points();
  points.resize(200);  // the points on roads
  for (const ST_GEO_PTXY& p : points) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    seen.calls.clear();
    ASSERT_EQ(loc.MatchOnePointForRut(p), sde::MATCH_ONROAD);
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.calls[0].first, 1u);
    EXPECT_EQ(seen.calls[0].second.x, p.x);
    EXPECT_EQ(seen.calls[0].second.y, p.y);
    std::unique_ptr<CRutObject, void (*)(CRutObject*)> road(loc.GetCurrentRouteCopy(), CRutObject::DeleteRutObj);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(loc.GetCarDirect(), 0);
    EXPECT_EQ(loc.GetCarRunNextPt(), -1);
    double best = 1e18;
    for (const Road& r : roads_) best = std::min(best, Measure(r, p, 10).freeDist);
    const auto it = byId_.find(road->GetRutIDValue().nValue);
    ASSERT_NE(it, byId_.end());
    EXPECT_LE(Measure(roads_[it->second], p, 10).freeDist, best + kSlack);
  }
  // Far from every road: no road, the callback still called.
  seen.calls.clear();
  EXPECT_EQ(loc.MatchOnePointForRut(ST_GEO_PTXY{0, 0}), sde::MATCH_NONE);
  EXPECT_EQ(loc.GetCurrentRoute(), nullptr);
  EXPECT_EQ(seen.calls.size(), 1u);
}

}  // namespace

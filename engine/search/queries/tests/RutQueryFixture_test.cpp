/*
 * RutQueryFixture_test.cpp — the road queries' rules on a small network
 * built by the compiler's fixture front end: the radius bound (a road just
 * inside 100 m is found, one at 100 m is not), equal distances (the road
 * found later first), answers collected until released and merged by
 * distance, the block limit of a square, and indexes into a block.
 *
 * One row of 201 sheets: three roads in the first sheet, one in each of
 * the last two, so that a square from the first sheet meets exactly 200 or
 * 201 blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sde/CRutObject.h"
#include "search/queries/tests/RutQuerySupport.h"

namespace {

using rutquerytest::FullAnswer;
using sde::CRutObject;
using sde::ST_GEO_PTXY;

const char* kFixture = R"({
  "extent": [9.0, 47.0, 25.74, 47.08],
  "roads": [
    {"id": 1, "highway": "residential", "name": "Gerade",
     "nodes": [[1, 9.010, 47.040], [2, 9.020, 47.040]]},
    {"id": 2, "highway": "residential", "name": "West",
     "nodes": [[3, 9.0295, 47.030], [4, 9.0295, 47.050]]},
    {"id": 3, "highway": "residential", "name": "Ost",
     "nodes": [[5, 9.0305, 47.030], [6, 9.0305, 47.050]]},
    {"id": 4, "highway": "residential", "name": "Vorletzt",
     "nodes": [[7, 25.62, 47.040], [8, 25.63, 47.040]]},
    {"id": 5, "highway": "residential", "name": "Letzt",
     "nodes": [[9, 25.70, 47.040], [10, 25.71, 47.040]]}
  ]
})";

const ST_GEO_PTXY kGeradeStart = {901000, 4704000};
const ST_GEO_PTXY kBetween = {903000, 4704000};  // 50 units from West and from Ost

double Metres(ST_GEO_PTXY a, ST_GEO_PTXY b) { return rutquerytest::GreatCircle(a, b); }

/* A point south-west of Gerade's start whose distance to it lies in
 * [lo, hi) metres (the start is then the road's nearest point). */
ST_GEO_PTXY SouthWestAt(double lo, double hi) {
  for (int dy = 60; dy <= 90; ++dy)
    for (int dx = 10; dx <= 90; ++dx) {
      const ST_GEO_PTXY p = {kGeradeStart.x - dx, kGeradeStart.y - dy};
      const double d = Metres(p, kGeradeStart);
      if (d >= lo && d < hi) return p;
    }
  ADD_FAILURE() << "no point in [" << lo << ", " << hi << ")";
  return kGeradeStart;
}

std::string Name(CRutObject* road) {
  const char* a = road ? road->GetAnnotation() : nullptr;
  return a ? a : "?";
}

class RutQueryFixture : public rutquerytest::RutQueryDevice {
 public:
  RutQueryFixture() : rutquerytest::RutQueryDevice("corvane-rutquery-") {}
  void SetUp() override {
    rutquerytest::RutQueryDevice::SetUp();
    const std::string input = device_.base() + "/fixture.json";
    std::ofstream(input) << kFixture;
    Start(input);
  }

  /* Names of the answer of one QueryRut (after earlier ones unless
   * released), with their distances. */
  std::vector<std::string> Near(ST_GEO_PTXY p, double radius, std::vector<double>* dists = nullptr) {
    uint32_t count = 99;
    CRutObject** roads = query_->QueryRut(p, radius, count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
      names.push_back(Name(roads[i]));
      if (dists) dists->push_back(roads[i]->GetDis());
    }
    return names;
  }
  /* The radius whose search square reaches `blocks` blocks east from the
   * point (the west edge of the next block just outside). */
  double RadiusFor(ST_GEO_PTXY p, int blocks) {
    std::vector<int32_t> lefts;
    for (int b = 0; b < dir_->GetBlockCount(); ++b) lefts.push_back(dir_->GetBlockRect(b).left);
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts.size(), 201u);
    const int64_t d = blocks < static_cast<int>(lefts.size()) ? lefts[blocks] - p.x - 1 : 4000000;
    return (static_cast<double>(d) + 0.5) / 1.6;
  }
};

TEST_F(RutQueryFixture, NearRoadsByRadiusDistanceAndCollection) {
  const ST_GEO_PTXY inside = SouthWestAt(99.92, 99.98), atRadius = SouthWestAt(100.01, 100.08);
  struct Case {
    const char* what;
    std::vector<std::pair<ST_GEO_PTXY, double>> queries;  // answered one after the other
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"99.9 m at radius 100", {{inside, 100.0}}, {"Gerade"}},
      {"100.0 m at radius 100", {{atRadius, 100.0}}, {}},
      {"100.0 m at radius 101", {{atRadius, 101.0}}, {"Gerade"}},
      {"below the truncated radius only", {{inside, 99.99}}, {}},
      {"equal distances: the later road first", {{kBetween, 100.0}}, {"Ost", "West"}},
      {"two answers merged by distance", {{kBetween, 100.0}, {inside, 100.0}}, {"Ost", "West", "Gerade"}},
      {"merged the other way round", {{inside, 100.0}, {kBetween, 100.0}}, {"Ost", "West", "Gerade"}},
      {"nothing near", {{{905000, 4706000}, 100.0}}, {}},
      {"radius 0", {{kBetween, 0.0}}, {}},
      {"negative radius", {{kBetween, -5.0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    std::vector<double> dists;
    for (const auto& [p, r] : c.queries) {
      dists.clear();
      names = Near(p, r, &dists);
    }
    EXPECT_EQ(names, c.names);
    for (size_t i = 1; i < dists.size(); ++i) EXPECT_LE(dists[i - 1], dists[i]);
    query_->ReleaseQueryRut();
  }
  std::vector<double> d;
  Near(kBetween, 100.0, &d);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], d[1]);
  EXPECT_NEAR(d[0], Metres(kBetween, {902950, 4704000}), 0.05);
  query_->ReleaseQueryRut();
  Near(atRadius, 101.0, &(d = {}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_GE(d[0], 100.0);
  EXPECT_NEAR(d[0], Metres(atRadius, kGeradeStart), 0.05);
}

TEST_F(RutQueryFixture, SquareOfMoreThan200BlocksFailsWithNoNewResult) {
  uint32_t count = 0;
  ASSERT_NE(query_->QueryRut(kBetween, 100.0, count), nullptr);
  ASSERT_EQ(count, 2u);
  // 200 blocks are searched: the three roads of the first sheet.
  ASSERT_NE(query_->QueryRut(kBetween, RadiusFor(kBetween, 200), count), nullptr);
  EXPECT_EQ(count, 5u);
  FullAnswer full;
  EXPECT_TRUE(query_->QueryRutFullInfo(kBetween, RadiusFor(kBetween, 200), full.roads, full.nodes));
  EXPECT_EQ(full.roads.size(), 3u);
  // 201 blocks: the query fails and adds nothing.
  CRutObject** roads = query_->QueryRut(kBetween, RadiusFor(kBetween, 201), count);
  ASSERT_NE(roads, nullptr);
  EXPECT_EQ(count, 5u);
  EXPECT_FALSE(query_->QueryRutFullInfo(kBetween, RadiusFor(kBetween, 201), full.roads, full.nodes));
  EXPECT_EQ(full.roads.size(), 3u);
  EXPECT_EQ(full.nodes.size(), 6u);
}

TEST_F(RutQueryFixture, FullInformationCarriesNetworkRoadsAndEndNodes) {
  FullAnswer full;
  ASSERT_TRUE(query_->QueryRutFullInfo(kBetween, 100.0, full.roads, full.nodes));
  ASSERT_EQ(full.roads.size(), 2u);
  ASSERT_EQ(full.nodes.size(), 4u);
  // The roads go in by distance, their node pairs in the order found.
  for (sde::CRutFullInfo* r : full.roads) {
    ASSERT_NE(r->GetNetRut(), nullptr);
    EXPECT_EQ(r->GetNetRut()->GetID(), r->GetRutIDValue().nValue);
    size_t k = 0;
    while (k < 2 && full.nodes[2 * k]->GetID() != r->GetNetRut()->GetStartVtxIDValue()) ++k;
    ASSERT_LT(k, 2u);
    EXPECT_EQ(full.nodes[2 * k + 1]->GetID(), r->GetNetRut()->GetEndVtxIDValue());
    const ST_GEO_PTXY first = r->GetPtList()[0], last = r->GetPtList()[r->GetPtNum() - 1];
    const ST_GEO_PTXY s = full.nodes[2 * k]->GetPosition(), e = full.nodes[2 * k + 1]->GetPosition();
    EXPECT_TRUE(s.x == first.x && s.y == first.y && e.x == last.x && e.y == last.y);
  }
  EXPECT_STREQ(full.roads[0]->GetAnnotation(), "Ost");
  EXPECT_EQ(full.roads[0]->GetDis(), full.roads[1]->GetDis());
  // The same answer from the road objects.
  uint32_t count = 0;
  CRutObject** roads = query_->QueryRut(kBetween, 100.0, count);
  ASSERT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i)
    EXPECT_EQ(roads[i]->GetRutIDValue().nValue, full.roads[i]->GetRutIDValue().nValue);
}

TEST_F(RutQueryFixture, RoadsOfABlockByIndex) {
  const int32_t block = 0;
  uint32_t count = 0;
  CRutObject** all = query_->QueryRutByID(block, -1, count);
  ASSERT_EQ(count, 3u);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_NE(all[i], nullptr);
    EXPECT_EQ(all[i]->GetRutID(), i);  // record order
    EXPECT_EQ(all[i]->GetBreadthID(), 0u);
  }
  FullAnswer full;
  ASSERT_TRUE(query_->QueryRutFullInfoByID(block, -1, full.roads));
  ASSERT_EQ(full.roads.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(full.roads[i]->GetRutIDValue().nValue, all[i]->GetRutIDValue().nValue);

  // One index appends that road; indexes outside the block (they come from
  // map data) append nothing and fail the full form.
  all = query_->QueryRutByID(block, 1, count);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(all[3]->GetRutID(), 1u);
  for (int32_t bad : {3, 4, 0x7FFF, -2}) {
    SCOPED_TRACE(bad);
    query_->QueryRutByID(block, bad, count);
    EXPECT_EQ(count, 4u);
    EXPECT_FALSE(query_->QueryRutFullInfoByID(block, bad, full.roads));
    EXPECT_EQ(full.roads.size(), 3u);
  }
  EXPECT_TRUE(query_->QueryRutFullInfoByID(block, 2, full.roads));
  EXPECT_EQ(full.roads.size(), 4u);
  // A block the file does not hold.
  query_->QueryRutByID(0x1FFFF, -1, count);
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(query_->QueryRutFullInfoByID(0x1FFFF, -1, full.roads));
  query_->ReleaseQueryRut();
  query_->QueryRutByID(block, 0, count);
  EXPECT_EQ(count, 1u);
}

}  // namespace

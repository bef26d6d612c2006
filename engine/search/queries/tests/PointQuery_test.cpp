/*
 * PointQuery_test.cpp — the nearby and point queries on the Liechtenstein
 * set the compiler writes, against a scan of the compiler's dump of data.p4
 * by squared distance in map units: the POIs of layer sets around seeded
 * points for radii 0 to large, nearest first; the nearest crossing and
 * house number; every named POI found again at its position by its name
 * and not one unit off; damaged copies of data.p4 and data.p2 answering 0
 * or null; and on a base map of two sets, each query reading the block that
 * owns its breadths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CRutFullInfo.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/queries/CPointQuery.h"
#include "search/results/CPoiObject.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sde::CQueryMng;
using sde::IQueryResultObject;
using sde::ST_GEO_PTXY;

struct Poi {
  uint32_t layer;  // 16-bit layer id
  int x, y;
  uint32_t nameOffset;
  std::wstring name;
  size_t section;  // index into sections_
};

int64_t Dis2(ST_GEO_PTXY a, int x, int y) {
  const int64_t dx = int64_t{a.x} - x, dy = int64_t{a.y} - y;
  return dx * dx + dy * dy;
}

class PointQueryTest : public platform::testing::DeviceRootTest {
 public:
  PointQueryTest() : platform::testing::DeviceRootTest("corvane-point-query-") {}
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    const std::string stage = CORVANE_TEST_SEARCH_LI;
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage + "/out/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    const json dump = json::parse(compiledset::ReadFile(stage + "/dump.json"), nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const json& files = dump["files"];
    std::map<uint32_t, std::wstring> names;
    for (auto& e : files["map/data.p2"]["entries"])
      names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
    for (auto& s : files["map/data.p4"]["sections"]) {
      sections_.push_back({s["offset"].get<uint32_t>(), {}});
      for (auto& l : s["layers"]) {
        sections_.back().second.push_back({l["layer"].get<uint32_t>(), l["offset"].get<uint32_t>()});
        for (auto& p : l["pois"]) {
          const uint32_t name = p["name"].get<uint32_t>();
          pois_.push_back({l["layer"].get<uint32_t>(), p["x"].get<int>(), p["y"].get<int>(), name,
                           names.count(name) ? names[name] : std::wstring(), sections_.size() - 1});
        }
      }
    }
    ASSERT_GT(pois_.size(), 600u);
    Start();
  }
  void TearDown() override {
    delete q_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  void Start() {
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }

  /* The oracle's answer: the POIs of the layers within the radius, as
   * (squared distance, x, y, name offset), nearest first. */
  using Hit = std::tuple<int64_t, int, int, uint32_t>;
  std::vector<Hit> Near(ST_GEO_PTXY p, const std::set<uint8_t>& layers, uint32_t radius) const {
    std::vector<Hit> hits;
    for (const Poi& poi : pois_) {
      const int64_t d = Dis2(p, poi.x, poi.y);
      if (layers.count(poi.layer & 0xFF) && static_cast<uint64_t>(d) <= uint64_t{radius} * radius)
        hits.emplace_back(d, poi.x, poi.y, poi.nameOffset);
    }
    std::sort(hits.begin(), hits.end());
    return hits;
  }
  /* The nearest POI of a 16-bit layer, or null. */
  const Poi* Nearest(ST_GEO_PTXY p, uint32_t layer) const {
    const Poi* best = nullptr;
    for (const Poi& poi : pois_)
      if (poi.layer == layer && (!best || Dis2(p, poi.x, poi.y) < Dis2(p, best->x, best->y))) best = &poi;
    return best;
  }

  std::vector<Poi> pois_;
  // Section offset, and (layer, list offset) of each entry.
  std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> sections_;
  sde::CSDEControler* control_ = nullptr;
  CQueryMng* q_ = nullptr;
};

TEST_F(PointQueryTest, NearPoisAreTheScansNearestFirst) {
  std::set<uint8_t> allLayers;
  for (const Poi& p : pois_) allLayers.insert(static_cast<uint8_t>(p.layer & 0xFF));
  ASSERT_TRUE(allLayers.count(0xFF) && allLayers.count(0xFE)) << "crossings and house numbers in the set";
  std::mt19937 rng(120);
  auto anyPoi = [&]() -> const Poi& { return pois_[rng() % pois_.size()]; };
  auto someLayers = [&]() {
    std::vector<uint8_t> all(allLayers.begin(), allLayers.end());
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(1 + rng() % all.size());
    return std::set<uint8_t>(all.begin(), all.end());
  };
  struct Case {
    ST_GEO_PTXY at;
    std::set<uint8_t> layers;
    uint32_t radius;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 60; ++i) {
    const Poi& p = anyPoi();
    const ST_GEO_PTXY at{p.x, p.y};
    cases.push_back({at, {static_cast<uint8_t>(p.layer & 0xFF)}, 0});  // only what lies exactly there
    cases.push_back({at, allLayers, static_cast<uint32_t>(300 + rng() % 3000)});
    cases.push_back({ST_GEO_PTXY{p.x + static_cast<int>(rng() % 2001) - 1000,
                                 p.y + static_cast<int>(rng() % 2001) - 1000},
                     someLayers(), static_cast<uint32_t>(rng() % 1500)});
    // A POI exactly at the radius (squared distance r²) is in.
    const uint32_t r = 1 + rng() % 800;
    cases.push_back({ST_GEO_PTXY{p.x + static_cast<int>(r), p.y}, {static_cast<uint8_t>(p.layer & 0xFF)}, r});
  }
  cases.push_back({ST_GEO_PTXY{anyPoi().x, anyPoi().y}, allLayers, 40000});
  int nonEmpty = 0, emptyButRead = 0, noneAround = 0;
  for (const Case& c : cases) {
    const std::vector<uint8_t> layers(c.layers.begin(), c.layers.end());
    IQueryResultObject** out = reinterpret_cast<IQueryResultObject**>(&nonEmpty);  // must stay when empty
    IQueryResultObject** const untouched = out;
    uint32_t count = 99;
    const int32_t rc =
        q_->QueryNearPoi(c.at, layers.data(), static_cast<int32_t>(layers.size()), c.radius, out, count);
    const std::vector<Hit> want = Near(c.at, c.layers, c.radius);
    SCOPED_TRACE(::testing::Message()
                 << c.at.x << "," << c.at.y << " r " << c.radius << " layers " << layers.size());
    if (rc == 0) {
      // The breadths around hold no POI of these layers.
      EXPECT_TRUE(want.empty());
      EXPECT_EQ(count, 0u);
      ++noneAround;
      continue;
    }
    ASSERT_EQ(rc, 1);
    ASSERT_EQ(count, want.size());
    if (want.empty()) {
      EXPECT_EQ(out, untouched);
      ++emptyButRead;
      continue;
    }
    ++nonEmpty;
    std::vector<Hit> got;
    for (uint32_t i = 0; i < count; ++i) {
      auto* poi = static_cast<sde::CPoiObject*>(out[i]);
      const ST_GEO_PTXY pt = poi->GetGeoPtXy();
      got.emplace_back(Dis2(c.at, pt.x, pt.y), pt.x, pt.y, poi->GetNameOff());
      if (i) EXPECT_LE(std::get<0>(got[i - 1]), std::get<0>(got[i])) << "nearest first";
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
  EXPECT_GT(nonEmpty, 100);
  EXPECT_GT(emptyButRead, 5);
  EXPECT_LT(noneAround, 30);
  q_->ReleaseForQueryNearPoi();
  EXPECT_EQ(q_->GetPointQuery()->GetNearCount(), 0u);
}

TEST_F(PointQueryTest, NearPoisAnswerNothingWhereNothingIsRead) {
  const uint8_t layers[] = {0xFF};
  uint8_t unused = 1;
  std::set<uint32_t> used;
  for (const Poi& p : pois_) used.insert(p.layer & 0xFF);
  while (used.count(unused)) ++unused;
  const Poi& p = pois_.front();
  const struct {
    const char* legend;
    ST_GEO_PTXY at;
    const uint8_t* layers;
    int32_t count;
  } cases[] = {
      {"no layers", {p.x, p.y}, layers, 0},
      {"a null layer list", {p.x, p.y}, nullptr, 1},
      {"a layer the set does not have", {p.x, p.y}, &unused, 1},
      {"far from every breadth", {1000000, 1000000}, layers, 1},
  };
  for (const auto& c : cases) {
    IQueryResultObject** out = nullptr;
    uint32_t count = 7;
    EXPECT_EQ(q_->QueryNearPoi(c.at, c.layers, c.count, 5000, out, count), 0) << c.legend;
    EXPECT_EQ(count, 0u) << c.legend;
    EXPECT_EQ(out, nullptr) << c.legend;
  }
}

TEST_F(PointQueryTest, NearestCrossingAndHouseNumber) {
  std::mt19937 rng(27);
  const struct {
    const char* legend;
    std::function<void(ST_GEO_PTXY, IQueryResultObject*&, uint32_t)> query;
    uint32_t layer;
  } kinds[] = {
      {"crossing", [&](ST_GEO_PTXY p, IQueryResultObject*& o, uint32_t r) { q_->QueryCrossInfo(p, o, r); },
       0xFFFF},
      {"house number",
       [&](ST_GEO_PTXY p, IQueryResultObject*& o, uint32_t r) { q_->QueryHouseNumberInfo(p, o, r); },
       0xFFFE}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.legend);
    int found = 0;
    for (int i = 0; i < 80; ++i) {
      const Poi& near = pois_[rng() % pois_.size()];
      const ST_GEO_PTXY at{near.x + static_cast<int>(rng() % 601) - 300,
                           near.y + static_cast<int>(rng() % 601) - 300};
      const uint32_t radius = 200 + rng() % 3000;
      const Poi* want = Nearest(at, k.layer);
      ASSERT_NE(want, nullptr);
      IQueryResultObject* out = nullptr;
      k.query(at, out, radius);
      const bool inSquare = std::abs(want->x - at.x) <= static_cast<int>(radius) &&
                            std::abs(want->y - at.y) <= static_cast<int>(radius);
      // The nearest of all lies in a breadth that meets the square when it
      // lies inside the square itself; otherwise the breadths searched may
      // hold a farther one or none.
      if (inSquare) ASSERT_NE(out, nullptr) << at.x << "," << at.y;
      if (!out) continue;
      ++found;
      const ST_GEO_PTXY pt = out->GetGeoPtXy();
      if (inSquare) {
        EXPECT_EQ(Dis2(at, pt.x, pt.y), Dis2(at, want->x, want->y)) << at.x << "," << at.y;
      } else {
        EXPECT_GE(Dis2(at, pt.x, pt.y), Dis2(at, want->x, want->y));
      }
      auto* poi = static_cast<sde::CPoiObject*>(out);
      const Poi* same = nullptr;
      for (const Poi& p : pois_)
        if (p.layer == k.layer && p.x == pt.x && p.y == pt.y && p.nameOffset == poi->GetNameOff()) same = &p;
      ASSERT_NE(same, nullptr) << "a record of the layer";
      EXPECT_EQ(std::wstring(out->GetName() ? out->GetName() : L""), same->name);
      q_->ReleaseResultObject(out);
    }
    EXPECT_GT(found, 40);
    IQueryResultObject* far = nullptr;
    k.query(ST_GEO_PTXY{1000000, 1000000}, far, 1000);
    EXPECT_EQ(far, nullptr);
  }
}

TEST_F(PointQueryTest, EveryNamedPoiIsFoundAtItsPositionAndNotOneUnitOff) {
  int named = 0;
  for (const Poi& p : pois_) {
    if (p.name.empty()) continue;
    ++named;
    IQueryResultObject* hit = q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x, p.y}, p.name.c_str());
    ASSERT_NE(hit, nullptr) << p.x << "," << p.y;
    EXPECT_EQ(hit->GetGeoPtXy().x, p.x);
    EXPECT_EQ(hit->GetGeoPtXy().y, p.y);
    EXPECT_EQ(std::wstring(hit->GetName()), p.name);
    q_->ReleaseResultObject(hit);
    bool twinOff = false;
    for (const Poi& o : pois_) twinOff |= o.x == p.x + 1 && o.y == p.y && o.name == p.name;
    if (!twinOff) EXPECT_EQ(q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x + 1, p.y}, p.name.c_str()), nullptr);
  }
  EXPECT_GT(named, 300);
  const Poi& p = pois_.front();
  EXPECT_EQ(q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x, p.y}, L"no such name"), nullptr);
}

// A map cursor's record keeps 39 UTF-16 units of a name: a longer name
// arrives cut and still finds its POI at the point; a name cut shorter
// than a record would cut it finds nothing.
TEST_F(PointQueryTest, ANameCutAsTheCursorCutsItFindsItsPoi) {
  int longNames = 0;
  for (const Poi& p : pois_) {
    if (p.name.size() <= 39) continue;
    ++longNames;
    const std::wstring cut = p.name.substr(0, 39);
    IQueryResultObject* hit = q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x, p.y}, cut.c_str());
    ASSERT_NE(hit, nullptr) << p.x << "," << p.y;
    EXPECT_EQ(std::wstring(hit->GetName()).compare(0, 39, cut), 0);
    q_->ReleaseResultObject(hit);
    const std::wstring shorter = p.name.substr(0, 30);
    bool whole = false;
    for (const Poi& o : pois_) whole |= o.x == p.x && o.y == p.y && o.name == shorter;
    if (!whole) {
      EXPECT_EQ(q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x, p.y}, shorter.c_str()), nullptr);
    }
  }
  EXPECT_GT(longNames, 0) << "the set holds names longer than a cursor's record";
}

/* Damaged copies of data.p4, each at a crossing list or the section that
 * holds it: the nearby query and the crossing query, which read it, fail;
 * the search by name never reads outside what it was given. */
TEST_F(PointQueryTest, DamagedSectionsFailTheQueries) {
  size_t s = 0, e = 0;
  while (s < sections_.size()) {
    const auto& entries = sections_[s].second;
    for (e = 0; e < entries.size() && entries[e].first != 0xFFFF; ++e) {
    }
    if (e < entries.size()) break;
    ++s;
  }
  ASSERT_LT(s, sections_.size()) << "a section with crossings";
  const uint32_t section = sections_[s].first, list = sections_[s].second[e].second;
  const size_t field = section + 2 + 6 * e + 2;  // the entry's list offset
  const Poi* inside = nullptr;
  for (const Poi& p : pois_)
    if (!inside && p.section == s && !p.name.empty()) inside = &p;
  ASSERT_NE(inside, nullptr);
  const std::string path = device_.Host("SDMMC/Map/data.p4");
  const std::string original = compiledset::ReadFile(path);
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  const struct {
    const char* legend;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"entry count beyond the section", [&](std::string& b) { b[section] = b[section + 1] = '\xFF'; }},
      {"list offset before the section", [&](std::string& b) { put32(b, field, section - 1); }},
      {"list offset past the file", [&](std::string& b) { put32(b, field, 0xFFFFFFF0u); }},
      {"record count beyond the bytes", [&](std::string& b) { put32(b, list, 0x7FFFFFFFu); }},
      {"record bytes beyond the section", [&](std::string& b) { put32(b, list + 4, 0xFFFFFFF0u); }},
      {"no records", [&](std::string& b) { put32(b, list, 0); }},
      {"records cut short", [&](std::string& b) { put32(b, list + 4, 30); }},
      {"file cut inside the list", [&](std::string& b) { b.resize(list + 20); }},
  };
  std::vector<uint8_t> every(256);
  for (int i = 0; i < 256; ++i) every[i] = static_cast<uint8_t>(i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string bytes = original;
    c.damage(bytes);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    delete q_;
    q_ = nullptr;
    control_->UninitSDE();
    Start();
    const ST_GEO_PTXY at{inside->x, inside->y};
    IQueryResultObject** out = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(q_->QueryNearPoi(at, every.data(), 256, 100, out, count), 0);
    EXPECT_EQ(count, 0u);
    IQueryResultObject* cross = nullptr;
    q_->QueryCrossInfo(at, cross, 100);
    EXPECT_EQ(cross, nullptr);
    q_->ReleaseResultObject(q_->QueryPoiByXyAndName(at, inside->name.c_str()));
  }
}

/* The compiler's damaged copies of data.p4 and data.p2 (truncations, bit
 * flips, counts and offsets past the file) through every query: answers,
 * 0 or null, each answer's POIs inside its radius. */
TEST_F(PointQueryTest, CompilerMutationsGiveAnswersOrFailures) {
  std::vector<uint8_t> every(256);
  for (int i = 0; i < 256; ++i) every[i] = static_cast<uint8_t>(i);
  std::vector<const Poi*> named;
  for (const Poi& p : pois_)
    if (!p.name.empty() && named.size() < 3) named.push_back(&p);
  ASSERT_EQ(named.size(), 3u);
  int copies = 0, failures = 0;
  for (const char* file : {"data.p4", "data.p2"}) {
    const std::string path = device_.Host(std::string("SDMMC/Map/") + file);
    const std::string original = compiledset::ReadFile(path);
    const std::string dir = device_.base() + "/mutated-" + file;
    compiledset::Shell(std::string(CORVANE_BIN_DIR) + "/mapmaker mutate " + path + " " + dir + " >/dev/null");
    for (const auto& entry : fs::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().filename().string());
      ++copies;
      device_.Put(std::string("SDMMC/Map/") + file, compiledset::ReadFile(entry.path().string()));
      delete q_;
      q_ = nullptr;
      control_->UninitSDE();
      Start();
      for (const Poi* p : named) {
        const ST_GEO_PTXY at{p->x, p->y};
        IQueryResultObject** out = nullptr;
        uint32_t count = 0;
        if (!q_->QueryNearPoi(at, every.data(), 256, 2000, out, count)) ++failures;
        for (uint32_t k = 0; k < count; ++k) {
          ASSERT_NE(out[k], nullptr);
          EXPECT_LE(Dis2(at, out[k]->GetGeoPtXy().x, out[k]->GetGeoPtXy().y), int64_t{2000} * 2000);
          out[k]->GetName();  // a damaged name file answers null, no more
        }
        for (int kind = 0; kind < 2; ++kind) {
          IQueryResultObject* one = nullptr;
          if (kind == 0)
            q_->QueryCrossInfo(at, one, 2000);
          else
            q_->QueryHouseNumberInfo(at, one, 2000);
          failures += one == nullptr;
          q_->ReleaseResultObject(one);
        }
        IQueryResultObject* hit = q_->QueryPoiByXyAndName(at, p->name.c_str());
        failures += hit == nullptr;
        q_->ReleaseResultObject(hit);
      }
    }
    device_.Put(std::string("SDMMC/Map/") + file, original);
  }
  EXPECT_GT(copies, 30);
  EXPECT_GT(failures, 0);
}

/* Road queries on three threads while this thread asks for nearby POIs,
 * crossings and POIs by name of the same manager: every answer is the one
 * each gives alone. */
TEST_F(PointQueryTest, RoadQueriesOnOtherThreadsLeaveTheAnswersAlone) {
  std::vector<ST_GEO_PTXY> points;
  for (size_t i = 0; i < pois_.size() && points.size() < 40; i += pois_.size() / 40)
    points.push_back({pois_[i].x, pois_[i].y});
  const uint8_t layers[] = {0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50};
  // One text per point: the nearby POIs' positions, the crossing's, the
  // POI by name (when the point has one).
  auto pointAnswers = [&](size_t i) {
    std::string a;
    IQueryResultObject** out = nullptr;
    uint32_t count = 0;
    a += std::to_string(q_->QueryNearPoi(points[i], layers, sizeof layers, 800, out, count)) + ":";
    for (uint32_t k = 0; k < count; ++k)
      a += std::to_string(out[k]->GetGeoPtXy().x) + "," + std::to_string(out[k]->GetGeoPtXy().y) + " ";
    IQueryResultObject* cross = nullptr;
    q_->QueryCrossInfo(points[i], cross, 800);
    if (cross) a += "x" + std::to_string(cross->GetGeoPtXy().x) + "," + std::to_string(cross->GetGeoPtXy().y);
    q_->ReleaseResultObject(cross);
    for (const Poi& p : pois_)
      if (p.x == points[i].x && p.y == points[i].y && !p.name.empty()) {
        IQueryResultObject* hit = q_->QueryPoiByXyAndName(points[i], p.name.c_str());
        a += hit ? " named" : " unnamed";
        q_->ReleaseResultObject(hit);
        break;
      }
    return a;
  };
  auto roadAnswers = [&](size_t i) {
    sde::vector<sde::CRutFullInfo*> roads;
    sde::vector<sde::CNetVtxForMatch*> nodes;
    std::string a = q_->QueryRutFullInfo(points[i], 150, roads, nodes) ? "ok:" : "failed:";
    for (sde::CRutFullInfo* r : roads) {
      a += std::to_string(r->GetRutIDValue().nValue) + " ";
      delete r;
    }
    for (sde::CNetVtxForMatch* n : nodes) delete n;
    return a;
  };
  std::vector<std::string> pointAlone, roadAlone;
  for (size_t i = 0; i < points.size(); ++i) {
    pointAlone.push_back(pointAnswers(i));
    roadAlone.push_back(roadAnswers(i));
  }
  std::vector<std::vector<std::string>> roadTogether(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < points.size(); ++i)
        roadTogether[t].push_back(roadAnswers((i + 13 * t) % points.size()));
    });
  std::vector<std::string> pointTogether;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < points.size(); ++i) pointTogether.push_back(pointAnswers(i));
  for (std::thread& th : threads) th.join();
  for (size_t i = 0; i < pointTogether.size(); ++i)
    EXPECT_EQ(pointTogether[i], pointAlone[i % points.size()]);
  for (int t = 0; t < 3; ++t)
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(roadTogether[t][i], roadAlone[(i + 13 * t) % points.size()]) << "thread " << t;
}

/* The base map of two data sets (Oberland and Unterland, sharing three
 * sheets) through the manager: each breadth is read from the set that owns
 * it, whatever block and near point the manager had before. */
class BaseMapPointQueryTest : public platform::testing::DeviceRootTest {
 public:
  BaseMapPointQueryTest() : platform::testing::DeviceRootTest("corvane-point-query-basemap-") {}
  static void SetUpTestSuite() {
    const std::string input = "--profile li-basemap --input " + compiledset::Extract();
    stage_ = compiledset::Set(input);
    dumpFile_ = compiledset::Dump(input);
  }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage_ + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    // One read of the whole dump: a character-wise read of its 14 MB costs
    // seconds in the sanitizer build.
    std::ifstream in(dumpFile_, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0).read(&text[0], static_cast<std::streamsize>(text.size()));
    const json dump = json::parse(text, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const json& files = dump["files"];
    // A sheet belongs to the first set (in file order) that lists it; a
    // shared sheet's POIs are in both sets, read from its owner.
    std::map<int, int> owner;
    for (auto& set : files["map/basemap/data.f1"]["sets"])
      for (auto& sheet : set["levels"].back()) owner.emplace(sheet.get<int>(), set["id"].get<int>());
    for (auto& set : files["map/basemap/data.f1"]["sets"]) {
      const int block = set["id"].get<int>();
      const std::string folder = "map/" + set["folder"].get<std::string>() + "/";
      std::map<uint32_t, std::wstring> names;
      for (auto& e : files[folder + "data.p2"]["entries"])
        names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
      for (auto& sec : files[folder + "data.p4"]["sections"]) {
        if (owner[sec["sheet"].get<int>()] != block) continue;
        for (auto& l : sec["layers"])
          for (auto& p : l["pois"]) {
            const uint32_t name = p["name"].get<uint32_t>();
            pois_.push_back({l["layer"].get<uint32_t>(), p["x"].get<int>(), p["y"].get<int>(), name,
                             names.count(name) ? names[name] : std::wstring(), static_cast<size_t>(block)});
          }
      }
    }
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 0);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  void TearDown() override {
    delete q_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  static std::string stage_, dumpFile_;
  std::vector<Poi> pois_;  // of the sheets each set owns; `section` holds the set's block
  sde::CSDEControler* control_ = nullptr;
  CQueryMng* q_ = nullptr;
};
std::string BaseMapPointQueryTest::stage_, BaseMapPointQueryTest::dumpFile_;

TEST_F(BaseMapPointQueryTest, ManagerQueriesAnswerTheDumpOfBothBlocks) {
  std::map<size_t, int> perBlock;
  for (const Poi& p : pois_) ++perBlock[p.section];
  ASSERT_EQ(perBlock.size(), 2u);
  ASSERT_GT(perBlock[1], 10) << "POIs in a sheet only the second set owns";
  // (squared distance, x, y, name offset, block): the name offset alone is
  // ambiguous, each set has its own name file.
  using Hit = std::tuple<int64_t, int, int, uint32_t, int>;
  std::vector<uint8_t> every(256);
  for (int i = 0; i < 256; ++i) every[i] = static_cast<uint8_t>(i);
  std::mt19937 rng(48);
  const Poi* firstOf[2] = {nullptr, nullptr};
  for (const Poi& p : pois_)
    if (!firstOf[p.section] && !p.name.empty()) firstOf[p.section] = &p;
  ASSERT_TRUE(firstOf[0] && firstOf[1]);

  // The manager starts with no block loaded and no near point; then the
  // points alternate between the sets, so each step starts with the other
  // block current and the near point in the other set.
  int nonEmpty = 0, crossings = 0, houses = 0;
  for (int k = 0; k < 16; ++k) {
    const size_t block = static_cast<size_t>(k % 2);
    std::vector<const Poi*> of;
    for (const Poi& p : pois_)
      if (p.section == block) of.push_back(&p);
    const Poi& near = *of[rng() % of.size()];
    const ST_GEO_PTXY at{near.x + static_cast<int>(rng() % 401) - 200,
                         near.y + static_cast<int>(rng() % 401) - 200};
    const uint32_t radius = k < 2 ? 3000 : 300 + rng() % 3000;
    SCOPED_TRACE(::testing::Message() << "step " << k << " at " << at.x << "," << at.y << " r " << radius);

    std::vector<Hit> want, got;
    for (const Poi& o : pois_)
      if (Dis2(at, o.x, o.y) <= int64_t{radius} * radius)
        want.emplace_back(Dis2(at, o.x, o.y), o.x, o.y, o.nameOffset, static_cast<int>(o.section));
    std::sort(want.begin(), want.end());
    IQueryResultObject** out = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(q_->QueryNearPoi(at, every.data(), 256, radius, out, count), 1);
    for (uint32_t i = 0; i < count; ++i) {
      auto* poi = static_cast<sde::CPoiObject*>(out[i]);
      const ST_GEO_PTXY pt = poi->GetGeoPtXy();
      got.emplace_back(Dis2(at, pt.x, pt.y), pt.x, pt.y, poi->GetNameOff(), poi->GetBlockId());
      if (i) {
        EXPECT_LE(std::get<0>(got[i - 1]), std::get<0>(got[i])) << "nearest first";
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    nonEmpty += !got.empty();
    // A name loads from the set the POI was read from.
    for (uint32_t i = 0; i < count && i < 3; ++i) {
      auto* poi = static_cast<sde::CPoiObject*>(out[i]);
      for (const Poi& o : pois_)
        if (o.x == poi->GetGeoPtXy().x && o.y == poi->GetGeoPtXy().y && o.nameOffset == poi->GetNameOff() &&
            static_cast<int>(o.section) == poi->GetBlockId()) {
          EXPECT_EQ(std::wstring(out[i]->GetName() ? out[i]->GetName() : L""), o.name);
          break;
        }
    }

    // The nearest crossing and house number of both sets: found whenever
    // it lies inside the square, whichever set owns its sheet.
    const struct {
      uint32_t layer;
      int* found;
    } kinds[] = {{0xFFFF, &crossings}, {0xFFFE, &houses}};
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.layer == 0xFFFF ? "crossing" : "house number");
      const Poi* best = nullptr;
      for (const Poi& o : pois_)
        if (o.layer == kind.layer && (!best || Dis2(at, o.x, o.y) < Dis2(at, best->x, best->y))) best = &o;
      ASSERT_NE(best, nullptr);
      const bool inSquare = std::abs(best->x - at.x) <= 3000 && std::abs(best->y - at.y) <= 3000;
      IQueryResultObject* one = nullptr;
      if (kind.layer == 0xFFFF)
        q_->QueryCrossInfo(at, one, 3000);
      else
        q_->QueryHouseNumberInfo(at, one, 3000);
      if (!inSquare) {
        if (one) {
          EXPECT_GE(Dis2(at, one->GetGeoPtXy().x, one->GetGeoPtXy().y), Dis2(at, best->x, best->y));
        }
        q_->ReleaseResultObject(one);
        continue;
      }
      ASSERT_NE(one, nullptr);
      ++*kind.found;
      EXPECT_EQ(Dis2(at, one->GetGeoPtXy().x, one->GetGeoPtXy().y), Dis2(at, best->x, best->y));
      auto* poi = static_cast<sde::CPoiObject*>(one);
      const Poi* same = nullptr;
      for (const Poi& o : pois_)
        if (o.layer == kind.layer && o.x == one->GetGeoPtXy().x && o.y == one->GetGeoPtXy().y &&
            o.nameOffset == poi->GetNameOff() && static_cast<int>(o.section) == poi->GetBlockId())
          same = &o;
      ASSERT_NE(same, nullptr) << "a record of the layer in its owner's set";
      EXPECT_EQ(std::wstring(one->GetName() ? one->GetName() : L""), same->name);
      q_->ReleaseResultObject(one);
    }
    q_->SetAnearPt(at);
  }
  EXPECT_GT(nonEmpty, 12);
  EXPECT_GT(crossings, 12);
  EXPECT_GT(houses, 4);

  // Named POIs by position and name, a share of each set in turn and the
  // two sets' first ones alternately: found, and not one unit off.
  int named = 0;
  auto findBack = [&](const Poi& p) {
    ++named;
    IQueryResultObject* hit = q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x, p.y}, p.name.c_str());
    ASSERT_NE(hit, nullptr) << p.x << "," << p.y;
    EXPECT_EQ(std::wstring(hit->GetName()), p.name);
    EXPECT_EQ(static_cast<sde::CPoiObject*>(hit)->GetBlockId(), static_cast<int>(p.section));
    q_->ReleaseResultObject(hit);
    bool twinOff = false;
    for (const Poi& o : pois_) twinOff |= o.x == p.x + 1 && o.y == p.y && o.name == p.name;
    if (!twinOff) {
      EXPECT_EQ(q_->QueryPoiByXyAndName(ST_GEO_PTXY{p.x + 1, p.y}, p.name.c_str()), nullptr);
    }
  };
  for (int k = 0; k < 4; ++k) findBack(*firstOf[k % 2]);
  for (size_t i = 0; i < pois_.size(); i += 4)
    if (!pois_[i].name.empty()) findBack(pois_[i]);
  EXPECT_GT(named, 80);
}

}  // namespace

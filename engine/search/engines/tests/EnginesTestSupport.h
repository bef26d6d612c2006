/*
 * EnginesTestSupport.h — what the engine tests on compiled sets share: the
 * POI records of a set read from the compiler's dump (names and initials
 * joined in), result keys that a record and a result have in common, and a
 * fixture that opens the set on a device root and runs search tasks to
 * their end or first page.
 */
#ifndef SEARCH_ENGINES_TESTS_ENGINESTESTSUPPORT_H
#define SEARCH_ENGINES_TESTS_ENGINESTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSDEControler.h"
#include "search/GroundDistance.h"
#include "search/SearchText.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"
#include "search/results/CRoadObjects.h"
#include "search/task/tests/QueryTaskTestSupport.h"

namespace enginestest {

namespace fs = std::filesystem;
using nlohmann::json;
using querytask_test::Events;
using sde::CQueryMng;
using sde::IQueryResultObject;

struct Record {
  uint32_t id = 0, area = 0, cls = 0, nameOff = 0, phone = 0, value = 0, sheet = 0;
  int x = 0, y = 0;
  std::vector<uint32_t> children;
  std::wstring name;
  std::string initials;
  uint32_t District() const { return area & 0x3FFFFFu; }
};

/* What identifies a decoded record among the results. */
inline std::string KeyOf(uint32_t cls, uint32_t nameOff, int x, int y) {
  return std::to_string(cls) + ":" + std::to_string(nameOff) + ":" + std::to_string(x) + ":" +
         std::to_string(y);
}
inline std::string KeyOf(const Record& r) { return KeyOf(r.cls, r.nameOff, r.x, r.y); }
inline std::string KeyOf(IQueryResultObject* result) {
  auto* poi = dynamic_cast<sde::CPoiObject*>(result);
  if (!poi) return "?";
  return KeyOf(poi->GetClassCode(), poi->GetNameOff(), poi->GetGeoPtXy().x, poi->GetGeoPtXy().y);
}

/* What one multiset lacks and has too many of, against another ("" when equal). */
inline std::string Diff(const std::multiset<std::string>& got, const std::multiset<std::string>& want) {
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::string out;
  for (size_t i = 0; i < missing.size() && i < 8; ++i) out += " -" + missing[i];
  for (size_t i = 0; i < extra.size() && i < 8; ++i) out += " +" + extra[i];
  if (!out.empty())
    out += " (" + std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) + " extra)";
  return out;
}

/* Each key once: a keyed search lists a record once, and a road once
 * (its road-name records, class 40000, are one result: "40000:name"). */
inline std::multiset<std::string> Once(const std::multiset<std::string>& keys) {
  std::set<std::string> once;
  for (const std::string& k : keys)
    once.insert(k.compare(0, 6, "40000:") == 0 ? k.substr(0, k.find(':', 6)) : k);
  return std::multiset<std::string>(once.begin(), once.end());
}

#define EXPECT_EQ_KEYS(got, ...) EXPECT_EQ(Diff((got), (__VA_ARGS__)), "")

inline int64_t Dist2(IQueryResultObject* r, sde::ST_GEO_PTXY at) {
  const int64_t dx = r->GetGeoPtXy().x - at.x, dy = r->GetGeoPtXy().y - at.y;
  return dx * dx + dy * dy;
}
/* The ground distance that orders results, in millimetres. */
inline int64_t GroundMm(sde::ST_GEO_PTXY a, sde::ST_GEO_PTXY b) { return std::llround(sde::GroundMetres(a, b) * 1000.0); }
inline int64_t GroundMm(IQueryResultObject* r, sde::ST_GEO_PTXY at) { return GroundMm(r->GetGeoPtXy(), at); }
inline int64_t Dist2(const Record& r, sde::ST_GEO_PTXY at) {
  const int64_t dx = r.x - at.x, dy = r.y - at.y;
  return dx * dx + dy * dy;
}

struct TaskRun {
  sde::CQueryTask* task = nullptr;
  std::vector<IQueryResultObject*> results;
  uint32_t end = 99;  // 0, 3 or 4; 99: no end seen
  std::vector<intptr_t> progress;
  std::multiset<std::string> Keys() const {
    std::multiset<std::string> out;
    for (auto* r : results) {
      // A road stands for the road-name records it groups.
      if (auto* road = dynamic_cast<sde::CRoadGroupObject*>(r))
        for (size_t i = 0; i < road->GetMemberCount(); ++i) out.insert(KeyOf(road->GetMember(i)));
      else
        out.insert(KeyOf(r));
    }
    return out;
  }
};

/* A compiled set (its map folder and the compiler's dump of it) opened as
 * "\SDMMC\Map" of a fresh device root, with a search manager over it. */
class CompiledSetTest : public platform::testing::DeviceRootTest {
 public:
  /* `national`: the set is one national map; otherwise a base map with
   * one data set per block, whose records stay in the dump. */
  CompiledSetTest(const char* prefix, std::string mapFolder, std::string dumpFile, size_t minRecords,
                  bool national = true)
      : platform::testing::DeviceRootTest(prefix),
        mapFolder_(std::move(mapFolder)),
        dumpFile_(std::move(dumpFile)),
        minRecords_(minRecords),
        national_(national) {}
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(mapFolder_, device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    // No dump: a large set whose records only the Python oracle reads.
    if (!dumpFile_.empty()) dump_ = json::parse(compiledset::ReadFile(dumpFile_), nullptr, false);
    ASSERT_FALSE(dump_.is_discarded());
    const json& files = dump_.is_object() ? dump_["files"] : json::object();
    std::map<uint32_t, std::wstring> names;
    std::map<uint32_t, std::string> initials;
    if (files.contains("map/data.p4")) {
      for (auto& e : files["map/data.p2"]["entries"])
        names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
      for (auto& e : files["map/data.p2"]["initials"])
        initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
      for (auto& s : files["map/data.p4"]["sections"])
        for (auto& l : s["layers"])
          for (auto& p : l["pois"]) {
            Record r;
            r.id = p["id"].get<uint32_t>();
            r.sheet = s["sheet"].get<uint32_t>();
            r.area = p["area"].get<uint32_t>();
            r.cls = p["class"].get<uint32_t>();
            r.nameOff = p["name"].get<uint32_t>();
            r.phone = p["phone"].get<uint32_t>();
            r.value = p["value"].get<uint32_t>();
            r.x = p["x"].get<int>();
            r.y = p["y"].get<int>();
            r.children = p["children"].get<std::vector<uint32_t>>();
            if (names.count(r.nameOff)) r.name = names[r.nameOff];
            const uint32_t letters = p["initials"].get<uint32_t>();
            if (initials.count(letters)) r.initials = initials[letters];
            records_[r.id] = r;
          }
    }
    ASSERT_GE(records_.size(), minRecords_);
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", national_ ? 1 : 0);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  void TearDown() override {
    delete q_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* A file of the map folder given new bytes (a new file in place of the
   * old one, never one cut under a mapping) and the set opened again. */
  void ReplaceMapFile(const std::string& name, const std::string& bytes) {
    const std::string path = device_.Host("SDMMC/Map/" + name);
    std::ofstream(path + ".new", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    delete q_;
    fs::rename(path + ".new", path);
    control_->SetMapPath("\\SDMMC\\Map", national_ ? 1 : 0);
    q_ = new CQueryMng();
    q_->InitQuery(nullptr);
  }

  /* Conditions reset, set by `setup`, one task run to its end (or its
   * first page); the task
   * stays (its results valid) until Stop. */
  TaskRun Start(const std::function<void(CQueryMng&)>& setup, uint32_t pageSize = 0) {
    q_->ReleaseCondition();
    q_->SetQueryAllLayers();
    q_->SetQueryAreaRange(0u);
    q_->SetSearchObject(sde::EN_OBJ_POI);
    setup(*q_);
    Events().Clear();
    TaskRun run;
    run.task = q_->StartNewQueryTask(querytask_test::RecordCallback, pageSize);
    // The end, or a full first page when there are pages (code 2 also
    // follows a part of a page).
    EXPECT_TRUE(Events().WaitFor([pageSize](const auto& e) {
      size_t results = 0;
      for (auto& ev : e) {
        results += ev.first == 1;
        if (ev.first == 0 || ev.first == 3 || ev.first == 4 ||
            (pageSize && ev.first == 2 && results >= pageSize))
          return true;
      }
      return false;
    })) << "the task never ended";
    for (auto& ev : Events().Snapshot()) {
      if (ev.first == 1) run.results.push_back(reinterpret_cast<IQueryResultObject*>(ev.second));
      if (ev.first == 5) run.progress.push_back(ev.second);
      if ((ev.first == 0 || ev.first == 3 || ev.first == 4) && run.end == 99) run.end = ev.first;
    }
    return run;
  }
  void Stop(TaskRun& run) {
    if (run.task) q_->StopQuery(run.task);
    run.task = nullptr;
  }
  std::multiset<std::string> Scan(const std::function<bool(const Record&)>& keep) const {
    std::multiset<std::string> out;
    for (const auto& [id, r] : records_)
      if (keep(r)) out.insert(KeyOf(r));
    return out;
  }
  /* Each exact name (of one word: a key of several words is the word
   * search's) finds every record whose name holds it, each initials key
   * exactly the records whose initials hold it (one letter: start with
   * it, a one-letter initials through a word that starts with it), each
   * word every record
   * holding it (every result holding each of its characters), each phone
   * (dialled as `dial` writes it) exactly the records with that number;
   * the near point at a record of the key. */
  void ExpectKeysFindTheirPois(const std::set<std::wstring>& names, const std::set<std::string>& initials,
                               const std::set<std::wstring>& words,
                               const std::set<std::pair<uint32_t, uint32_t>>& phones,
                               const std::function<std::string(uint32_t area, uint32_t number)>& dial) {
    auto firstWith = [&](const std::function<bool(const Record&)>& keep) -> const Record& {
      for (const auto& [id, r] : records_)
        if (keep(r)) return r;
      return records_.begin()->second;
    };
    for (const std::wstring& name : names) {
      if (name.find(L' ') != std::wstring::npos) continue;
      const Record& sample = firstWith([&](const Record& r) { return r.name == name; });
      TaskRun run = Start([&](CQueryMng& q) {
        q.SetQueryMatchText(name.c_str());
        Near(q, sample);
      });
      // Without case or accents, and each record once.
      const std::wstring folded = sde::FoldText(name.c_str());
      EXPECT_EQ_KEYS(Once(run.Keys()), Once(Scan([&](const Record& r) {
                       return sde::FoldText(r.name.c_str()).find(folded) != std::wstring::npos;
                     })))
          << platform::WideToUtf8(name);
      EXPECT_EQ(run.end, 3u) << platform::WideToUtf8(name);
      Stop(run);
    }
    for (const std::string& key : initials) {
      const Record& sample = firstWith([&](const Record& r) { return r.initials == key; });
      TaskRun run = Start([&](CQueryMng& q) {
        q.SetQueryJianPin(std::wstring(key.begin(), key.end()).c_str());
        Near(q, sample);
      });
      // One letter: the initials that start with it; initials of that one
      // letter alone are found through a word that starts with it (not a
      // house number "21a").
      const std::wstring letter(1, static_cast<wchar_t>(std::towlower(static_cast<wint_t>(key[0]))));
      EXPECT_EQ_KEYS(Once(run.Keys()), Once(Scan([&](const Record& r) {
                       if (key.size() > 1) return r.initials.find(key) != std::string::npos;
                       return r.initials.compare(0, 1, key) == 0 &&
                              (r.initials.size() > 1 || sde::FindWordStart(sde::FoldText(r.name.c_str()), letter, 0) >= 0);
                     })))
          << key;
      Stop(run);
    }
    // The word search: exactly the records with a word that starts with
    // the key (folded).
    for (const std::wstring& word : words) {
      const std::wstring folded = sde::FoldText(word.c_str());
      auto starts = [&](const std::wstring& name) {
        return sde::FindWordStart(sde::FoldText(name.c_str()), folded, 0) >= 0;
      };
      const Record& sample = firstWith([&](const Record& r) { return starts(r.name); });
      TaskRun run = Start([&](CQueryMng& q) {
        q.SetQuerySeveralWords(word.c_str());
        Near(q, sample);
      });
      EXPECT_EQ_KEYS(Once(run.Keys()), Once(Scan([&](const Record& r) { return starts(r.name); })))
          << platform::WideToUtf8(word);
      Stop(run);
    }
    for (const auto& phone : phones) {
      // Named copies: lambdas may not capture structured bindings in C++17.
      const uint32_t area = phone.first, number = phone.second;
      const std::string digits = dial(area, number);
      TaskRun run =
          Start([&](CQueryMng& q) { q.SetQueryPhone(std::wstring(digits.begin(), digits.end()).c_str()); });
      EXPECT_EQ_KEYS(run.Keys(),
                     Scan([&](const Record& r) { return r.phone == number && (r.area >> 22) == area; }))
          << digits;
      Stop(run);
    }
  }
  /* Runs a paged task page by page to its end; every result collected. */
  void RunToEnd(TaskRun& run) {
    for (int pages = 0; run.end == 99 && pages < 1000; ++pages) {
      const size_t seen = Events().Snapshot().size();
      q_->ContinueQuery(run.task);
      Events().WaitFor([seen](const auto& e) { return e.size() > seen && (e.back().first != 1); });
      run.results.clear();
      run.progress.clear();
      for (auto& ev : Events().Snapshot()) {
        if (ev.first == 1) run.results.push_back(reinterpret_cast<IQueryResultObject*>(ev.second));
        if (ev.first == 5) run.progress.push_back(ev.second);
        if (ev.first == 0 || ev.first == 3) run.end = ev.first;
      }
    }
  }
  /* A seeded table of searches (keys, classes, areas, near points, around
   * ranges, page sizes) whose first page must be what a Python scan of the
   * dump by the result rules gives; equal distances may come in either
   * order. */
  void ExpectFirstPagesOfTheOracle(const std::string& dump, int seed, int count, int minNonEmpty) {
    std::istringstream lines(Oracle(dump, seed, count, ""));
    std::string line;
    int queries = 0, nonEmpty = 0;
    while (std::getline(lines, line)) {
      const json q = json::parse(line);
      SCOPED_TRACE(line.substr(0, line.find("\"want\"")));
      const sde::ST_GEO_PTXY near = {q["near"][0].get<int>(), q["near"][1].get<int>()};
      TaskRun run = RunOracleQuery(q);
      const json& want = q["want"];
      ASSERT_EQ(run.results.size(), want.size());
      // The distances in order; below the last distance the records themselves.
      std::multiset<std::string> got, expected;
      const int64_t last = want.empty() ? 0 : want.back()[0].get<int64_t>();
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(GroundMm(run.results[i], near), want[i][0].get<int64_t>(), 1) << i;
        if (want[i][0].get<int64_t>() < last) {
          got.insert(KeyOf(run.results[i]));
          expected.insert(want[i][1].get<std::string>());
        }
      }
      EXPECT_EQ_KEYS(got, expected);
      Stop(run);
      ++queries;
      nonEmpty += !want.empty();
    }
    q_->SetQueryAroundRangePara(false, CQueryMng::kDefaultAroundRange);
    EXPECT_EQ(queries, count);
    EXPECT_GT(nonEmpty, minNonEmpty);
  }
  /* The same table for a large set: the oracle gives the queries alone, the
   * delivered pages go to a file (a line a query, "distance key" pairs
   * separated by tabs) and the oracle compares them with its answers, so
   * no long answer is parsed here; keyed searches only (the oracle's
   * narrow table). */
  void ExpectDeliveredPagesAgreeWithTheOracle(const std::string& dump, int seed, int count) {
    const std::string cache = " --cache " + device_.Host("oracle-records.pickle");
    std::istringstream lines(Oracle(dump, seed, count, " --narrow" + cache + " --queries"));
    const std::string delivered = device_.Host("delivered.txt");
    {
      std::ofstream out(delivered, std::ios::binary);
      std::string line;
      int queries = 0;
      while (std::getline(lines, line)) {
        const json q = json::parse(line);
        const sde::ST_GEO_PTXY near = {q["near"][0].get<int>(), q["near"][1].get<int>()};
        TaskRun run = RunOracleQuery(q);
        for (IQueryResultObject* r : run.results) out << GroundMm(r, near) << ' ' << KeyOf(r) << '\t';
        out << '\n';
        Stop(run);
        ++queries;
      }
      q_->SetQueryAroundRangePara(false, CQueryMng::kDefaultAroundRange);
      ASSERT_EQ(queries, count);
    }
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand(std::string("/usr/bin/python3 ") + CORVANE_SOURCE_DIR +
                                                   "/engine/search/engines/tests/results_oracle.py " + dump + " " +
                                                   std::to_string(seed) + " " + std::to_string(count) +
                                                   " --narrow" + cache + " --check " + delivered,
                                               &out))
        << out;
  }
  /* What the oracle prints for the seeded table (`mode`: its flags). */
  std::string Oracle(const std::string& dump, int seed, int count, const std::string& mode) {
    std::string out;
    EXPECT_TRUE(platform::testing::HaveTool("python3"));
    EXPECT_EQ(0, platform::testing::RunCommand(std::string("/usr/bin/python3 ") + CORVANE_SOURCE_DIR +
                                                   "/engine/search/engines/tests/results_oracle.py " + dump +
                                                   " " + std::to_string(seed) + " " + std::to_string(count) + mode,
                                               &out))
        << out;
    return out;
  }
  /* One query of the oracle's table run to its first page. */
  TaskRun RunOracleQuery(const json& q) {
    const std::wstring key = platform::Utf8ToWide(q["key"].get<std::string>());
    return Start(
        [&](CQueryMng& m) {
          switch (q["kind"].get<int>()) {
            case 2:
              m.SetQueryMatchText(key.c_str());
              break;
            case 3:
              m.SetQueryJianPin(key.c_str());
              break;
            default:
              m.SetQueryAllText();
          }
          if (q["layer"].get<int>() >= 0) m.SetQueryLayer(static_cast<uint8_t>(q["layer"].get<int>()));
          m.SetQueryPoiAndRoad(true);  // road names come grouped per road: left out
          m.SetQueryAreaRange(q["area"].get<uint32_t>());
          m.SetQueryAroundRangePara(q["around"].get<int>() != 0, q["around"].get<int>()
                                                                     ? q["around"].get<int>()
                                                                     : CQueryMng::kDefaultAroundRange);
          m.SetAnearPt(sde::ST_GEO_PTXY{q["near"][0].get<int>(), q["near"][1].get<int>()});
        },
        q["page"].get<uint32_t>());
  }
  static void Near(CQueryMng& q, const Record& r) { q.SetAnearPt(sde::ST_GEO_PTXY{r.x, r.y}); }

  const std::string mapFolder_, dumpFile_;
  const size_t minRecords_;
  const bool national_;
  json dump_;
  std::map<uint32_t, Record> records_;
  sde::CSDEControler* control_ = nullptr;
  CQueryMng* q_ = nullptr;
};

inline bool IsStreetRecord(const Record& r) { return r.cls >= 20000; }

}  // namespace enginestest

#endif  // SEARCH_ENGINES_TESTS_ENGINESTESTSUPPORT_H

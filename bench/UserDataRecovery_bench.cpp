// The start-up's recovery of a damaged "User.data" on the worst files of up
// to 64 MiB: each file is laid in a device root, and a child process
// forked for it loads the user database as the start-up does (the damaged
// file found, its rows copied page by page into the new file that takes
// its place).  The figures are the child's time from fork to exit and its
// peak resident memory above that of a child that does nothing; the
// recovery must hold under 200 MB and 10 s on each (Release tree).
//   Wide128K   64 KiB pages: a leaf of 16,380 pointers to one record of
//              32,757 NULL values after the schema page;
//   Wide448K   500 waypoints and such a leaf;
//   Wide64M    1,023 such leaves;
//   Nulls64M   1,023 leaves of 32 records of 2,000 NULL values each (the
//              widest record SQLite writes), all pointers distinct;
//   Note17M    20 waypoints, one with a note of 17 MiB, the routes' root
//              overwritten;
//   Note60M    a waypoint whose note of 60 MiB spills over 940 pages, and
//              60 leaves of cells that all lead into that chain;
//   Points64M  390,000 waypoints over 4 KiB pages, their root
//              overwritten: every leaf found page by page and copied.
// The program fails when a start-up does not end, or keeps another number
// of waypoints than its file holds.
// Run: build-rel/bin/UserDataRecovery_bench (Release build for figures).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CWptPersistence.h"
#include "ChildPeak.h"
#include "PeerRatio.h"
#include "platform/Cp936.h"
#include "platform/testing/TempDeviceRoot.h"
#include "userdata/UserDataSchema.h"
#include "userdata/tests/DbPageBytes.h"

namespace {

constexpr size_t kBig = 65536;

platform::testing::TempDeviceRoot& Root() {
  static auto* root = new platform::testing::TempDeviceRoot("corvane-recovery-bench-");
  return *root;
}

std::string Scratch() {
  const std::string path = Root().base() + "/scratch.db";
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
  return path;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The user tables made by SQLite at a page size, then sql.
std::string Make(size_t pageSize, const std::string& sql) {
  const std::string path = Scratch();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string script = "PRAGMA page_size=" + std::to_string(pageSize) +
                             "; PRAGMA journal_mode=OFF; PRAGMA secure_delete=0;" +
                             platform::WideToUtf8(kUserDataSchema) + sql;
  sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return Read(path);
}

int Root(const std::string& file, const char* table) {
  sqlite3* db = nullptr;
  const std::string path = Scratch();
  std::ofstream(path, std::ios::binary) << file;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
  const int root = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return root;
}

void Overwrite(std::string& file, int page, size_t pageSize) {
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < pageSize; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    file[(page - 1) * pageSize + i] = static_cast<char>(x);
  }
  file[(page - 1) * pageSize] = '\x6b';  // no page type
}

// A 64 KiB table leaf: its records as rowids 1, 2 … and `pointers`
// pointers, the ones beyond the records repeating them.
std::string Leaf(const std::vector<std::string>& records, size_t pointers) {
  std::vector<std::pair<int64_t, std::string>> cells;
  for (const std::string& r : records) cells.emplace_back(static_cast<int64_t>(cells.size() + 1), r);
  return dbpagebytes::LeafPage(kBig, cells, pointers);
}

// The header counts every page of the file.
void CountPages(std::string& file, size_t pageSize) {
  const size_t pages = file.size() / pageSize;
  for (int i = 0; i < 4; ++i) file[28 + static_cast<size_t>(i)] = static_cast<char>(pages >> (24 - 8 * i));
}

std::string Waypoints(int n, const std::string& then = "") {
  return "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<" + std::to_string(n) +
         ") INSERT INTO wpt(name,icon,latitude,longitude,note) SELECT 'point '||i, 7, 47+i/1e6, 9.5, "
         "printf('%.120c','n') FROM k;" +
         then;
}

struct Case {
  const char* name;
  int waypoints;     // the waypoints the recovery keeps
  std::string file;  // its bytes while it is made, then its path
};

Case Wide(size_t leaves, int waypoints) {
  std::string file = waypoints ? Make(kBig, Waypoints(waypoints)) : Make(kBig, "").substr(0, kBig);
  const std::string leaf = Leaf({dbpagebytes::NullRecord(32757)}, 16380);
  for (size_t i = 0; i < leaves; ++i) file += leaf;
  CountPages(file, kBig);
  return {"", waypoints, file};
}

Case Nulls() {
  std::string file = Make(kBig, "").substr(0, kBig);
  for (int i = 0; i < 1023; ++i) {
    std::vector<std::string> records;
    for (int r = 0; r < 32; ++r) records.push_back(dbpagebytes::NullRecord(2000));
    file += Leaf(records, 32);
  }
  CountPages(file, kBig);
  return {"", 0, file};
}

Case Note(size_t bytes, int waypoints) {
  std::string file = Make(4096, Waypoints(waypoints, "UPDATE wpt SET note=printf('%." + std::to_string(bytes) +
                                                         "c','n') WHERE id=1;"));
  Overwrite(file, Root(file, "route"), 4096);
  return {"", waypoints, file};
}

// The bytes a cell of a 64 KiB page keeps of a payload (the rest spills).
size_t LocalSize(size_t payload) {
  const size_t u = kBig, maxLocal = u - 35, minLocal = (u - 12) * 32 / 255 - 23;
  if (payload <= maxLocal) return payload;
  const size_t k = minLocal + (payload - minLocal) % (u - 4);
  return k <= maxLocal ? k : minLocal;
}

Case SharedChain() {
  // The note's cell lies alone on the waypoints' leaf, its chain after it;
  // the leaves appended hold copies of that cell, all leading into the
  // chain's first page.
  std::string file = Make(kBig, Waypoints(1, "UPDATE wpt SET note=printf('%.62914560c','n') WHERE id=1;"));
  const size_t at = (Root(file, "wpt") - 1) * kBig;
  const size_t pointer = static_cast<unsigned char>(file[at + 8]) << 8 | static_cast<unsigned char>(file[at + 9]);
  uint64_t payload = 0;
  size_t head = 0;
  do payload = payload << 7 | (file[at + pointer + head] & 0x7F);
  while (file[at + pointer + head++] & 0x80);
  ++head;  // the rowid, 1
  const std::string cell = file.substr(at + pointer, head + LocalSize(payload) + 4);
  const size_t copies = std::min<size_t>(7, (kBig - 8) / (cell.size() + 2));
  std::string leaf(kBig, '\0');
  leaf[0] = 0x0D;
  leaf[4] = static_cast<char>(copies);
  for (size_t c = 0; c < copies; ++c) {
    const size_t to = kBig - (c + 1) * cell.size();
    leaf.replace(to, cell.size(), cell);
    leaf[8 + 2 * c] = static_cast<char>(to >> 8);
    leaf[9 + 2 * c] = static_cast<char>(to);
  }
  for (int i = 0; i < 60; ++i) file += leaf;
  CountPages(file, kBig);
  return {"", 1, file};
}

Case Points() {
  std::string file = Make(4096, Waypoints(390000));
  Overwrite(file, Root(file, "wpt"), 4096);
  return {"", 390000, file};
}

// One start-up on the file: the waypoints it keeps, -1 when it found no
// damage or has no database.
long long StartUp() {
  CGisDataDB::Instance();
  if (!CGisDataDB::GetDB() || CGisDataDB::GetDamagedPath().empty()) return -1;
  return CWptPersistence().GetCount();
}

// The peak resident memory of a child that does nothing, forked from this
// process as it is now: a child counts the pages it shares with its parent.
long IdleKb() {
  long long answer = 0;
  long kb = 0;
  double seconds = 0;
  return childpeak::InChild([] { return 0LL; }, answer, kb, seconds) ? kb : 0;
}

void Run(benchmark::State& state, const Case& c) {
  const std::string folder = Root().Host("ResidentFlash/UserData");
  const double fileMb = static_cast<double>(std::filesystem::file_size(c.file)) / (1 << 20);
  const long idle = IdleKb();
  long peak = 0;
  double slowest = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(c.file, folder + "/User.data");
    long long answer = 0;
    long kb = 0;
    double seconds = 0;
    if (!childpeak::InChild(StartUp, answer, kb, seconds)) {
      state.SkipWithError("the start-up did not end");
      return;
    }
    if (answer != c.waypoints) {
      peerratio::Mismatch(state, std::string(c.name) + ": " + std::to_string(answer) + " waypoints kept, " +
                                     std::to_string(c.waypoints) + " expected");
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, kb);
    slowest = std::max(slowest, seconds);
  }
  const double mb = static_cast<double>(peak - idle) / 1024.0;
  state.counters["file_MB"] = fileMb;
  state.counters["peak_MB"] = mb;
  state.counters["slowest_s"] = slowest;
  std::printf("recovery of %-9s (%5.1f MiB): peak %6.1f MB above an idle child, slowest %.2f s, %d waypoints kept\n",
              c.name, fileMb, mb, slowest, c.waypoints);
}

// Each case's file is made once, kept on disk (not in this process, whose
// pages every child would count) and copied in place for each start-up.
#define RECOVERY_CASE(Name, make)                                    \
  void BM_Recovery_##Name(benchmark::State& state) {                 \
    static const Case c = [] {                                       \
      Case made = make;                                              \
      made.name = #Name;                                             \
      const std::string path = Root().base() + "/" #Name ".data";    \
      std::ofstream(path, std::ios::binary) << made.file;            \
      made.file = path;                                              \
      return made;                                                   \
    }();                                                             \
    Run(state, c);                                                   \
  }                                                                  \
  BENCHMARK(BM_Recovery_##Name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)

RECOVERY_CASE(Wide128K, Wide(1, 0));
RECOVERY_CASE(Wide448K, Wide(1, 500));
RECOVERY_CASE(Wide64M, Wide(1023, 0));
RECOVERY_CASE(Nulls64M, Nulls());
RECOVERY_CASE(Note17M, Note(17u << 20, 20));
RECOVERY_CASE(Note60M, SharedChain());
RECOVERY_CASE(Points64M, Points());

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {}); }

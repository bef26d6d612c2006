/*
 * RouteFile_test.cpp — the route text file: write, read into a fresh
 * route and write again gives the same bytes; the documented example
 * decodes as documented; the Python reader (tools/routefile) reads what the
 * engine writes; damaged files (one table) are refused with the route left
 * as it was; stream errors are reported.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CRouteMemoryPools.h"

namespace sde {
namespace {

const wchar_t kChinese[] = L"\u4e2d\u6587\u8def\u540d";  // four characters, 8 bytes in code page 936

/* A route described by plain values. */
struct RouteSpec {
  // Both values are plain integers that Build casts to the engine's enums, so a case can be
  // compared directly with what the getters return after a read.
  int vehicle = 0;
  int preference = 0;
  std::vector<ST_GEO_PTXY> wayPoints;
  std::string kinds;  // 's' shape point, 'n' node, 'm' mark; positions (i, -i)
  // Each inner vector must hold four texts in the order of the file's lines: route name, far, mid,
  // near. Build indexes 0 to 3 without checking the size.
  std::vector<std::vector<std::wstring>> turns;  // "<null>" for an absent text
};

// The copy lives in the path's own pool, so nothing here frees it. The size counts the terminator,
// which wmemcpy copies along with the text; the "<null>" marker becomes a null pointer instead of
// a text.
wchar_t* PoolText(CPathMemoryManage* pool, const std::wstring& text) {
  if (text == L"<null>") return nullptr;
  wchar_t* copy = static_cast<wchar_t*>(pool->Alloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The route keeps the pointer to info, and a later read stores its settings through it, so info
// has to outlive the route. The tests declare info first for that reason.
void Build(CGIS_NetworkRoute& route, CGIS_NetworkPathInfo& info, const RouteSpec& spec) {
  info.SetVehicleType(static_cast<tagENVEHICLETYPE>(spec.vehicle));
  info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(spec.preference));
  route.SetNetworkPathInfo(&info);
  for (const ST_GEO_PTXY& p : spec.wayPoints) {
    // Way points come from new, unlike path points and turns, which come from the path's pool. The
    // tests hand them to the route and never delete them.
    CGIS_WayPoint* wp = new CGIS_WayPoint;
    wp->SetWPPosition(p);
    route.AddWayPoint(wp);
  }
  CGIS_NetworkPath* path = route.GetNetworkPath();
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  // With no kinds the path gets no list at all, which is how the case without a path is made; the
  // turns below work the same way.
  if (!spec.kinds.empty()) {
    auto** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(spec.kinds.size() * sizeof(CGIS_Pathpoint*)));
    for (size_t i = 0; i < spec.kinds.size(); ++i) {
      CGIS_Pathpoint* p = spec.kinds[i] == 'n'   ? pool->AllocPathpointNode()
                          : spec.kinds[i] == 'm' ? pool->AllocPathpointMark()
                                                 : pool->AllocPathpoint();
      // The position encodes the index, so a node can be recognised after other points are
      // dropped. Index 3 gives (903000, 4699997).
      p->SetPathpointPosition({static_cast<int>(i) * 1000 + 900000, 4700000 - static_cast<int>(i)});
      points[i] = p;
    }
    path->SetPathPoint(points, static_cast<int>(spec.kinds.size()));
  }
  if (!spec.turns.empty()) {
    auto** turns = static_cast<ST_TURN_INFO**>(pool->Alloc(spec.turns.size() * sizeof(ST_TURN_INFO*)));
    for (size_t i = 0; i < spec.turns.size(); ++i) {
      ST_TURN_INFO* t = pool->AllocTurnInfo();
      t->pRutName = PoolText(pool, spec.turns[i][0]);
      t->pFarText = PoolText(pool, spec.turns[i][1]);
      t->pMidText = PoolText(pool, spec.turns[i][2]);
      t->pNearText = PoolText(pool, spec.turns[i][3]);
      turns[i] = t;
    }
    path->SetTurnInfo(turns, static_cast<int>(spec.turns.size()));
  }
}

/* Writes through a temporary stream; the bytes, or "<failed>". */
std::string Write(CGIS_NetworkRoute& route) {
  // The stream already holds text and stands at its end, so a writer that appends or keeps the
  // current position is caught by the callers' comparisons.
  FILE* f = std::tmpfile();
  std::fputs("old contents that the writer must start over", f);
  if (!CGIS_NetworkRoute::WriteNetworkRouteToFile(f, &route)) {
    std::fclose(f);
    return "<failed>";
  }
  // The length is the position the writer leaves behind, so it has to be taken before the rewind.
  // The rewind is also needed because C allows no read directly after a write on the same stream.
  const long n = std::ftell(f);
  std::string bytes(static_cast<size_t>(n), '\0');
  std::rewind(f);
  const size_t got = std::fread(&bytes[0], 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

// Returns the loader's own result, 1 for a file taken and 0 for one refused, so that tests can
// check both.
int Read(CGIS_NetworkRoute& route, const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);  // left at the end: the reader seeks
  const int result = CGIS_NetworkRoute::LoadNetworkRouteFromFile(f, &route);
  std::fclose(f);
  return result;
}

// Uses the same marker as the specs, so a null text and an empty text compare as different.
std::wstring Text(const wchar_t* t) { return t ? t : L"<null>"; }

TEST(RouteFile, WriteReadWriteGivesTheSameBytes) {
  const std::wstring long300(300, L'a');
  // Two bytes per character in code page 936: 129 characters take 258 bytes, and a 130th would
  // need 260, over the limit of 259. The cut therefore falls at 258.
  const std::wstring chinese200(200, L'\u4e2d');
  // The single-byte letter shifts the pairs by one: 1 + 129 * 2 = 259 bytes, so 130 characters
  // fill the limit exactly.
  const std::wstring mixed = L"a" + chinese200;
  struct {
    const char* legend;
    RouteSpec spec;
    // Kept apart from the spec because the file can't tell an absent text from an empty one, and
    // because long texts come back cut.
    std::vector<std::vector<std::wstring>> readTurns;  // what the read gives
  } cases[] = {
      {"no nodes, no turns", {0, 1, {{847500, 4710300}, {952100, 4725000}}, "msssm", {}}, {}},
      {"several nodes among other points",
       {2, 3, {{1, 2}, {3, 4}, {5, 6}}, "msnssnmnsm", {{L"Landstrasse", L"far", L"mid", L"near"}}},
       {{L"Landstrasse", L"far", L"mid", L"near"}}},
      {"empty and absent texts",
       {0, 0, {{1, 2}, {3, 4}}, "mnm", {{L"<null>", L"", L"<null>", L"x"}, {L"", L"", L"", L""}}},
       {{L"", L"", L"", L"x"}, {L"", L"", L"", L""}}},
      {"Chinese texts",
       {1, 2, {{-5, -6}, {7, 8}}, "mnnm", {{kChinese, L"\u524d\u65b9\u53f3\u8f6c", L"b", L"\u5230\u8fbe"}}},
       {{kChinese, L"\u524d\u65b9\u53f3\u8f6c", L"b", L"\u5230\u8fbe"}}},
      {"texts cut at 259 bytes, never inside a character",
       {0, 1, {{1, 1}, {2, 2}}, "mnm", {{long300, chinese200, mixed, L"ok"}}},
       {{long300.substr(0, 259), chinese200.substr(0, 129), mixed.substr(0, 130), L"ok"}}},
      {"no way points, no path", {0, 0, {}, "", {}}, {}},
  };
  for (const auto& c : cases) {
    CGIS_NetworkPathInfo info;
    CGIS_NetworkRoute route;
    Build(route, info, c.spec);
    const std::string first = Write(route);
    ASSERT_NE(first, "<failed>") << c.legend;
    EXPECT_EQ(first.find("old contents"), std::string::npos) << c.legend << ": written from the start";

    CGIS_NetworkPathInfo info2;
    // A type set beforehand, so a reader that leaves the settings alone shows up wherever the case
    // uses another type.
    info2.SetVehicleType(EN_VEHICLE_WALK);
    CGIS_NetworkRoute fresh;
    fresh.SetNetworkPathInfo(&info2);
    ASSERT_EQ(Read(fresh, first), 1) << c.legend << "\n" << first;
    // Because the texts read back are the cut ones, equal bytes also show that the first write had
    // already cut them.
    EXPECT_EQ(Write(fresh), first) << c.legend;

    EXPECT_EQ(info2.GetVehicleType(), c.spec.vehicle) << c.legend;
    EXPECT_EQ(info2.GetRoutePreference(), c.spec.preference) << c.legend;
    ASSERT_EQ(fresh.GetWayPointCount(), static_cast<int>(c.spec.wayPoints.size())) << c.legend;
    for (size_t i = 0; i < c.spec.wayPoints.size(); ++i) {
      EXPECT_EQ(fresh.GetWayPointList()[i]->GetWPPosition().x, c.spec.wayPoints[i].x) << c.legend;
      EXPECT_EQ(fresh.GetWayPointList()[i]->GetWPPosition().y, c.spec.wayPoints[i].y) << c.legend;
    }
    CGIS_NetworkPath* path = fresh.GetNetworkPath();
    // Only nodes go into the file, so the list read back is denser than the spec. For "msnssnmnsm"
    // the nodes at 2, 5 and 7 come back as entries 0, 1 and 2, with x 902000, 905000 and 907000.
    size_t node = 0;
    for (size_t i = 0; i < c.spec.kinds.size(); ++i) {
      if (c.spec.kinds[i] != 'n') continue;
      ASSERT_LT(node, static_cast<size_t>(path->GetPathPointCount())) << c.legend;
      CGIS_Pathpoint* p = path->GetPathPointList()[node++];
      EXPECT_EQ(p->GetPathpointType(), EN_PATHPT_NODE) << c.legend;
      EXPECT_EQ(p->GetPathpointPosition().x, static_cast<int>(i) * 1000 + 900000) << c.legend;
      // The file carries nothing but a node's position, so this value, like nIndex of a turn
      // below, has to come from the initialisation of the new object.
      EXPECT_EQ(static_cast<CGIS_PathpointNode*>(p)->GetRType(), 6) << c.legend << ": initialised";
    }
    EXPECT_EQ(static_cast<size_t>(path->GetPathPointCount()), node) << c.legend;
    // Fatal on a mismatch, since the loop below indexes the list by the expected count.
    ASSERT_EQ(static_cast<size_t>(path->GetTurnInfoCount()), c.readTurns.size()) << c.legend;
    for (size_t i = 0; i < c.readTurns.size(); ++i) {
      const ST_TURN_INFO* t = path->GetTurnInfoList()[i];
      EXPECT_EQ(t->nIndex, -1) << c.legend << ": initialised";
      EXPECT_EQ(Text(t->pRutName), c.readTurns[i][0]) << c.legend;
      EXPECT_EQ(Text(t->pFarText), c.readTurns[i][1]) << c.legend;
      EXPECT_EQ(Text(t->pMidText), c.readTurns[i][2]) << c.legend;
      EXPECT_EQ(Text(t->pNearText), c.readTurns[i][3]) << c.legend;
    }
    // This matters for later reads: a route with an effective path refuses a file, as the last
    // test shows.
    EXPECT_EQ(path->GetPathEffective(), 0) << c.legend << ": the effective flag is left alone";
  }
}

// A turn takes four lines, and the blank one here is its mid text. The damage cases look up pieces
// of this text and cut it at fixed bytes, so a change here has to be carried over to them.
const char kExample[] =
    "cartype=0\n"
    "caltype=1\n"
    "waypoint_count=2\n"
    " 847500,4710300\n"
    " 952100,4725000\n"
    "pathpointnode_count=1\n"
    " 900000, 4711000\n"
    "turn_count=1\n"
    "Landstrasse\n"
    "far\n"
    "\n"
    "near\n";

TEST(RouteFile, TheDocumentedExampleDecodes) {
  // Three spellings of the same route: as documented, with a space before the turn_count key, and
  // without the space after the comma in the node line. The reader takes all three, and writing
  // gives the documented form each time.
  for (const std::string& file :
       {std::string(kExample), std::string(kExample).replace(std::string(kExample).find("turn_count"), 0, " "),
        std::string(kExample).replace(std::string(kExample).find(" 4711000"), 1, "")}) {
    CGIS_NetworkPathInfo info;
    CGIS_NetworkRoute route;
    route.SetNetworkPathInfo(&info);
    ASSERT_EQ(Read(route, file), 1) << file;
    EXPECT_EQ(info.GetVehicleType(), 0);
    EXPECT_EQ(info.GetRoutePreference(), 1);
    ASSERT_EQ(route.GetWayPointCount(), 2);
    EXPECT_EQ(route.GetWayPointList()[1]->GetWPPosition().x, 952100);
    EXPECT_EQ(route.GetWayPointList()[1]->GetWPPosition().y, 4725000);
    CGIS_NetworkPath* path = route.GetNetworkPath();
    ASSERT_EQ(path->GetPathPointCount(), 1);
    EXPECT_EQ(path->GetPathPointList()[0]->GetPathpointPosition().x, 900000);
    EXPECT_EQ(path->GetPathPointList()[0]->GetPathpointPosition().y, 4711000);
    ASSERT_EQ(path->GetTurnInfoCount(), 1);
    EXPECT_STREQ(path->GetTurnInfoList()[0]->pRutName, L"Landstrasse");
    EXPECT_STREQ(path->GetTurnInfoList()[0]->pMidText, L"") << "an empty line is an empty text";
    EXPECT_STREQ(path->GetTurnInfoList()[0]->pNearText, L"near");
    EXPECT_EQ(Write(route), kExample);
  }
}

// Covers one to three bytes, enough for code points up to U+FFFF, which the texts used here stay
// within. U+4E2D becomes E4 B8 AD.
std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    const uint32_t c = static_cast<uint32_t>(w);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(RouteFile, ThePythonReaderReadsWhatTheEngineWrites) {
  // The nodes stand at indexes 1 and 3, hence (901000, 4699999) and (903000, 4699997) in the
  // expected output. The absent text is expected as an empty string.
  RouteSpec spec{3, 2, {{847500, 4710300}, {-1, -2}, {952100, 4725000}}, "mnsnm",
                 {{kChinese, L"<null>", L"mid", L"near"}, {L"", L"f", L"m", L"\u5230\u8fbe"}}};
  CGIS_NetworkPathInfo info;
  CGIS_NetworkRoute route;
  Build(route, info, spec);
  // The process id keeps test runs going on at the same time from writing to one file.
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-route_file_test.txt";
  FILE* f = std::fopen(path.c_str(), "wb+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(CGIS_NetworkRoute::WriteNetworkRouteToFile(f, &route), 1);
  // Closing flushes the buffered lines; the Python process would otherwise open a file that may
  // still be empty.
  std::fclose(f);
  const std::string reader = std::string(CORVANE_SOURCE_DIR) + "/tools/routefile/route_file.py";
  const std::string json = platform::testing::Capture("python3 " + reader + " " + path);
  // The output is compared as text, not parsed, so key order and spacing count too.
  const std::string expected = "{\"cartype\": 3, \"caltype\": 2, \"waypoints\": [[847500, 4710300], [-1, -2], "
                               "[952100, 4725000]], \"nodes\": [[901000, 4699999], [903000, 4699997]], "
                               "\"turns\": [[\"" + Utf8(kChinese) + "\", \"\", \"mid\", \"near\"], "
                               "[\"\", \"f\", \"m\", \"" + Utf8(L"\u5230\u8fbe") + "\"]]}";
  EXPECT_EQ(json, expected);
}

TEST(RouteFile, DamagedFilesAreRefusedAndTheRouteStaysAsItWas) {
  const std::string good = kExample;
  // Pairs of a legend and the file's bytes. The loop below stops before the final line feed, since
  // a cut there would give the undamaged file.
  std::vector<std::pair<std::string, std::string>> cases;
  // Cut after every line, and inside the last one.
  for (size_t at = good.find('\n'); at + 1 < good.size(); at = good.find('\n', at + 1))
    cases.push_back({"cut after byte " + std::to_string(at + 1), good.substr(0, at + 1)});
  // Even with all its characters present, a text line counts only once its line feed is there.
  cases.push_back({"last line without its line feed", good.substr(0, good.size() - 1)});
  // Changes the first match in a copy of the good file. The piece must occur in it, otherwise
  // replace throws on the npos position.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Several numbers are picked for their limits. One node plus two way points allow 3 turns, so 4
  // is the first count too many. 2^64 would wrap to 0 in 64 bits, and 4294967296 to 0 in 32 bits,
  // and both would then pass as valid.
  const struct {
    const char* legend;
    std::string file;
  } edits[] = {
      {"empty file", ""},
      {"way-point count -1", with("waypoint_count=2", "waypoint_count=-1")},
      {"way-point count 2^31", with("waypoint_count=2", "waypoint_count=2147483648")},
      {"way-point count above the cap", with("waypoint_count=2", "waypoint_count=1001")},
      {"way-point count beyond the lines", with("waypoint_count=2", "waypoint_count=900")},
      {"node count -1", with("pathpointnode_count=1", "pathpointnode_count=-1")},
      {"node count 2^31", with("pathpointnode_count=1", "pathpointnode_count=2147483648")},
      {"node count far beyond the lines", with("pathpointnode_count=1", "pathpointnode_count=1000000")},
      {"turn count -1", with("turn_count=1", "turn_count=-1")},
      {"turn count above nodes plus way points", with("turn_count=1", "turn_count=4")},
      {"turn count 2^31", with("turn_count=1", "turn_count=2147483648")},
      {"turn count 2^64", with("turn_count=1", "turn_count=18446744073709551616")},
      {"a 10 KB line for a position", with(" 900000, 4711000", std::string(10240, '7'))},
      {"a position with text after it", with(" 900000, 4711000", " 900000, 4711000x")},
      {"a position beyond 32 bits", with(" 900000, 4711000", " 900000, 4294967296")},
      {"a key misspelt", with("caltype", "caltipe")},
      {"a preference outside 0..3", with("caltype=1", "caltype=4")},
      {"a count without its number", with("waypoint_count=2", "waypoint_count=")},
  };
  for (const auto& e : edits) cases.push_back({e.legend, e.file});
  // The fixed seed gives the same noise in every run, so a failing round can be repeated.
  std::mt19937 rng(38);
  for (int round = 0; round < 8; ++round) {
    // Sizes run from 64 to 3648 bytes.
    std::string noise(64 + round * 512, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());
    cases.push_back({"binary noise " + std::to_string(round), noise});
    // 40 bytes cover the two settings, the way-point count and the first three bytes of the first
    // way point, so the noise starts in the middle of a position.
    cases.push_back({"binary noise after the header " + std::to_string(round), good.substr(0, 40) + noise});
  }

  for (const auto& c : cases) {
    CGIS_NetworkPathInfo info;
    // A file cut late still has good cartype and caltype lines, so the reader may store them only
    // after the whole file has passed.
    info.SetVehicleType(EN_VEHICLE_TRUCK);
    info.SetRoutePreference(EN_RUTPREF_ECONOMIC);
    CGIS_NetworkRoute route;
    route.SetNetworkPathInfo(&info);
    CGIS_WayPoint* kept = new CGIS_WayPoint;
    route.AddWayPoint(kept);
    EXPECT_EQ(Read(route, c.second), 0) << c.first;
    EXPECT_EQ(route.GetWayPointCount(), 1) << c.first;
    // One way point was added, and the capacity must stay what it was: a refused file may not even
    // grow the list.
    EXPECT_EQ(route.GetWayPointCapacity(), 2) << c.first;
    EXPECT_EQ(route.GetWayPointList()[0], kept) << c.first;
    EXPECT_EQ(info.GetVehicleType(), EN_VEHICLE_TRUCK) << c.first;
    EXPECT_EQ(info.GetRoutePreference(), EN_RUTPREF_ECONOMIC) << c.first;
    // Nodes read before the damage was met must not become visible through the path.
    EXPECT_EQ(route.GetNetworkPath()->GetPathPointList(), nullptr) << c.first;
    EXPECT_EQ(route.GetNetworkPath()->GetTurnInfoList(), nullptr) << c.first;
  }
}

TEST(RouteFile, ALongTextLineIsCutAndTheRestDropped) {
  std::string file = kExample;
  // Replaces three characters and keeps the line feed, so the file still has the right number of
  // lines.
  file.replace(file.find("far\n"), 3, std::string(10240, 'f'));
  CGIS_NetworkPathInfo info;
  CGIS_NetworkRoute route;
  route.SetNetworkPathInfo(&info);
  ASSERT_EQ(Read(route, file), 1);
  // The same limit of 259 bytes as in writing. An overlong text is shortened, whereas an overlong
  // position line makes the file refused.
  EXPECT_EQ(std::wstring(route.GetNetworkPath()->GetTurnInfoList()[0]->pFarText), std::wstring(259, L'f'));
  EXPECT_STREQ(route.GetNetworkPath()->GetTurnInfoList()[0]->pNearText, L"near") << "the next line is the next text";
}

TEST(RouteFile, ArgumentsRouteStateAndStreamErrors) {
  CGIS_NetworkPathInfo info;
  CGIS_NetworkRoute route;
  EXPECT_EQ(Write(route), "<failed>") << "no settings";
  EXPECT_EQ(Read(route, kExample), 0) << "no settings";
  // From here on the settings are present, so the failures below come from the null arguments and
  // the stream.
  route.SetNetworkPathInfo(&info);
  EXPECT_EQ(CGIS_NetworkRoute::WriteNetworkRouteToFile(nullptr, &route), 0);
  EXPECT_EQ(CGIS_NetworkRoute::LoadNetworkRouteFromFile(nullptr, &route), 0);
  FILE* f = std::tmpfile();
  EXPECT_EQ(CGIS_NetworkRoute::WriteNetworkRouteToFile(f, nullptr), 0);
  EXPECT_EQ(CGIS_NetworkRoute::LoadNetworkRouteFromFile(f, nullptr), 0);
  std::fclose(f);

  // A stream open for reading only cannot take the lines.
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-route_file_readonly.txt";
  // Creates an empty file, because opening with "rb" fails if there is none.
  std::fclose(std::fopen(path.c_str(), "wb"));
  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(CGIS_NetworkRoute::WriteNetworkRouteToFile(f, &route), 0);
  std::fclose(f);

  // A route with a calculated path does not take a file, nor does one whose
  // active path already holds a read.
  route.GetNetworkALLPath()[2].SetPathEffective(1);
  EXPECT_EQ(Read(route, kExample), 0);
  EXPECT_EQ(route.GetWayPointCount(), 0);
  // With the flag cleared the same route takes the file, so the refusal before left nothing behind
  // that blocks it.
  route.GetNetworkALLPath()[2].SetPathEffective(0);
  ASSERT_EQ(Read(route, kExample), 1);
  // The count below stays at 2 instead of growing to 4, so the second file is refused before its
  // way points are added.
  EXPECT_EQ(Read(route, kExample), 0);
  EXPECT_EQ(route.GetWayPointCount(), 2);
}

}  // namespace
}  // namespace sde

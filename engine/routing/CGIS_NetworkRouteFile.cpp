/*
 * CGIS_NetworkRouteFile.cpp — the route text file of CGIS_NetworkRoute
 * (layout in sde/CGIS_NetworkRoute.h).
 *
 * The reader trusts nothing in the file: lines are read into a bounded
 * buffer, every count is checked against a cap before anything is made, a
 * line that does not parse fails the read, and the whole file is parsed
 * aside before the route is touched, so a short, damaged or hostile file
 * leaves the route as it was.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

const int kLineBuffer = CGIS_NetworkRoute::kMaxFileText + 1;  // 260 bytes with the NUL

/* ---- Writing ---------------------------------------------------------- */

/* The text in code page 936, at most 259 bytes and cut between characters;
 * a line break inside the text would split the line and becomes a blank. */
void WriteText(FILE* f, const wchar_t* text) {
  char buffer[kLineBuffer] = {};
  if (text) UnicodeToChar(text, buffer, kLineBuffer);
  for (char* p = buffer; *p; ++p)
    if (*p == '\n' || *p == '\r') *p = ' ';
  std::fprintf(f, "%s\n", buffer);
}

/* ---- Reading ---------------------------------------------------------- */

/* One line without its line end, at most 259 bytes (the rest of a longer
 * line is dropped).  False at the end of the stream, on a read error or
 * for a last line without its line feed (a cut file). */
bool ReadLine(FILE* f, char* line) {
  size_t n = 0;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n')
    if (n < kLineBuffer - 1) line[n++] = static_cast<char>(c);
  line[n] = '\0';
  if (c != '\n' || std::ferror(f)) return false;
  n = std::strlen(line);  // a NUL inside the line ends its text
  if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
  return true;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

/* A decimal integer in [low, high] at p; p moves past it. */
bool ParseInt(const char*& p, long long low, long long high, long long& value) {
  p = SkipBlanks(p);
  if (!((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9'))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(p, &end, 10);
  if (errno == ERANGE || value < low || value > high) return false;
  p = end;
  return true;
}

bool AtEnd(const char* p) { return *SkipBlanks(p) == '\0'; }

/* "key=<int>" with blanks allowed around the parts. */
bool ParseKey(const char* line, const char* key, long long low, long long high, long long& value) {
  const char* p = SkipBlanks(line);
  const size_t n = std::strlen(key);
  if (std::strncmp(p, key, n) != 0) return false;
  p = SkipBlanks(p + n);
  if (*p++ != '=') return false;
  return ParseInt(p, low, high, value) && AtEnd(p);
}

/* " x,y" or " x, y". */
bool ParsePoint(const char* line, ST_GEO_PTXY& pt) {
  const char* p = line;
  long long x = 0;
  long long y = 0;
  if (!ParseInt(p, INT32_MIN, INT32_MAX, x)) return false;
  p = SkipBlanks(p);
  if (*p++ != ',') return false;
  if (!ParseInt(p, INT32_MIN, INT32_MAX, y) || !AtEnd(p)) return false;
  pt.x = static_cast<int32_t>(x);
  pt.y = static_cast<int32_t>(y);
  return true;
}

/* What a file holds, parsed before the route is touched. */
struct RouteFileData {
  long long vehicle = 0;
  long long preference = 0;
  std::vector<ST_GEO_PTXY> wayPoints;
  std::vector<ST_GEO_PTXY> nodes;
  std::vector<std::wstring> texts;  // 4 per turn entry
};

bool ParseFile(FILE* f, RouteFileData& data) {
  char line[kLineBuffer];
  long long n = 0;
  if (!ReadLine(f, line) || !ParseKey(line, "cartype", INT32_MIN, INT32_MAX, data.vehicle)) return false;
  if (!ReadLine(f, line) || !ParseKey(line, "caltype", 0, kRoutePreferenceCount - 1, data.preference)) return false;
  if (!ReadLine(f, line) || !ParseKey(line, "waypoint_count", 0, CGIS_NetworkRoute::kMaxFileWayPoints, n))
    return false;
  for (long long i = 0; i < n; ++i) {
    ST_GEO_PTXY pt;
    if (!ReadLine(f, line) || !ParsePoint(line, pt)) return false;
    data.wayPoints.push_back(pt);
  }
  if (!ReadLine(f, line) || !ParseKey(line, "pathpointnode_count", 0, CGIS_NetworkRoute::kMaxFileNodes, n))
    return false;
  for (long long i = 0; i < n; ++i) {
    ST_GEO_PTXY pt;
    if (!ReadLine(f, line) || !ParsePoint(line, pt)) return false;
    data.nodes.push_back(pt);
  }
  const long long maxTurns = static_cast<long long>(data.nodes.size() + data.wayPoints.size());
  if (!ReadLine(f, line) || !ParseKey(line, "turn_count", 0, maxTurns, n)) return false;
  for (long long i = 0; i < 4 * n; ++i) {
    if (!ReadLine(f, line)) return false;
    wchar_t text[kLineBuffer];
    if (CharToUnicode(line, text, kLineBuffer) < 0) return false;
    data.texts.emplace_back(text);
  }
  return true;
}

/* A pool copy of the text. */
wchar_t* PoolText(CPathMemoryManage* pool, const std::wstring& text) {
  wchar_t* copy = static_cast<wchar_t*>(pool->Alloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

/* The path's share of a file, made from its pool; everything made is
 * handed back when a part fails. */
class PathBuild {
 public:
  explicit PathBuild(CPathMemoryManage* pool) : m_pool(pool) {}
  ~PathBuild() {
    if (m_committed) return;
    for (void* block : m_blocks) m_pool->Free(block);
  }
  void* Keep(void* block) {
    if (block) m_blocks.push_back(block);
    return block;
  }
  bool Make(const RouteFileData& data) {
    const size_t m = data.nodes.size();
    if (m) {
      points = static_cast<CGIS_Pathpoint**>(Keep(m_pool->Alloc(m * sizeof(CGIS_Pathpoint*))));
      if (!points) return false;
      for (size_t i = 0; i < m; ++i) {
        CGIS_PathpointNode* node = static_cast<CGIS_PathpointNode*>(Keep(m_pool->AllocPathpointNode()));
        if (!node) return false;
        node->SetPathpointPosition(data.nodes[i]);
        points[i] = node;
      }
    }
    const size_t t = data.texts.size() / 4;
    if (t) {
      turns = static_cast<ST_TURN_INFO**>(Keep(m_pool->Alloc(t * sizeof(ST_TURN_INFO*))));
      if (!turns) return false;
      for (size_t i = 0; i < t; ++i) {
        ST_TURN_INFO* turn = static_cast<ST_TURN_INFO*>(Keep(m_pool->AllocTurnInfo()));
        if (!turn) return false;
        wchar_t** slots[4] = {&turn->pRutName, &turn->pFarText, &turn->pMidText, &turn->pNearText};
        for (int k = 0; k < 4; ++k) {
          *slots[k] = static_cast<wchar_t*>(Keep(PoolText(m_pool, data.texts[4 * i + k])));
          if (!*slots[k]) return false;
        }
        turns[i] = turn;
      }
    }
    return true;
  }
  void Commit() { m_committed = true; }

  CGIS_Pathpoint** points = nullptr;
  ST_TURN_INFO** turns = nullptr;

 private:
  CPathMemoryManage* m_pool;
  std::vector<void*> m_blocks;
  bool m_committed = false;
};

}  // namespace

int CGIS_NetworkRoute::WriteNetworkRouteToFile(void* file, CGIS_NetworkRoute* route) {
  FILE* f = static_cast<FILE*>(file);
  if (!f || !route || !route->m_pPathInfo) return 0;
  if (std::fseek(f, 0, SEEK_SET) != 0) return 0;
  CGIS_NetworkPathInfo* info = route->m_pPathInfo;
  std::fprintf(f, "cartype=%d\n", static_cast<int>(info->GetVehicleType()));
  std::fprintf(f, "caltype=%d\n", static_cast<int>(info->GetRoutePreference()));
  std::fprintf(f, "waypoint_count=%d\n", route->m_nWpCount);
  for (int i = 0; i < route->m_nWpCount; ++i) {
    const ST_GEO_PTXY pt = route->m_pWayPoints[i]->GetWPPosition();
    std::fprintf(f, " %d,%d\n", pt.x, pt.y);
  }
  CGIS_NetworkPath* path = route->GetNetworkPath();
  CGIS_Pathpoint** points = path ? path->GetPathPointList() : nullptr;
  const int count = points ? path->GetPathPointCount() : 0;
  int nodes = 0;
  for (int i = 0; i < count; ++i)
    if (points[i]->GetPathpointType() == EN_PATHPT_NODE) ++nodes;
  std::fprintf(f, "pathpointnode_count=%d\n", nodes);
  for (int i = 0; i < count; ++i) {
    if (points[i]->GetPathpointType() != EN_PATHPT_NODE) continue;
    const ST_GEO_PTXY pt = points[i]->GetPathpointPosition();
    std::fprintf(f, " %d, %d\n", pt.x, pt.y);
  }
  ST_TURN_INFO** turns = path ? path->GetTurnInfoList() : nullptr;
  const int turnCount = turns ? path->GetTurnInfoCount() : 0;
  std::fprintf(f, "turn_count=%d\n", turnCount);
  for (int i = 0; i < turnCount; ++i) {
    WriteText(f, turns[i]->pRutName);
    WriteText(f, turns[i]->pFarText);
    WriteText(f, turns[i]->pMidText);
    WriteText(f, turns[i]->pNearText);
  }
  if (std::fflush(f) != 0 || std::ferror(f)) return 0;
  return 1;
}

int CGIS_NetworkRoute::LoadNetworkRouteFromFile(void* file, CGIS_NetworkRoute* route) {
  FILE* f = static_cast<FILE*>(file);
  if (!f || !route || !route->m_pPathInfo || !route->m_pPaths) return 0;
  // Only a route without calculated paths takes a file; an active path that
  // already holds points or turns (an earlier read) is kept as it is.
  CGIS_NetworkPath* path = route->GetNetworkPath();
  if (route->GetNetworkPathCount() != 0 || path->GetPathPointList() || path->GetTurnInfoList()) return 0;
  if (std::fseek(f, 0, SEEK_SET) != 0) return 0;

  RouteFileData data;
  if (!ParseFile(f, data)) return 0;

  CPathMemoryManage* pool = path->GetPathMemoryManage();
  if (!pool) return 0;
  PathBuild build(pool);
  if (!build.Make(data)) return 0;

  // The way-point array as len(N) AddWayPoint calls leave it, made before
  // any way point is appended.
  const int n = static_cast<int>(data.wayPoints.size());
  int capacity = route->m_nWpCapacity;
  for (int count = route->m_nWpCount; count < route->m_nWpCount + n; ++count)
    if (count == capacity) capacity += 2;
  std::vector<CGIS_WayPoint*> made;
  for (const ST_GEO_PTXY& pt : data.wayPoints) {
    CGIS_WayPoint* wp = new CGIS_WayPoint;
    if (!wp) break;
    wp->SetWPPosition(pt);
    made.push_back(wp);
  }
  const bool grow = capacity != route->m_nWpCapacity;
  CGIS_WayPoint** array = route->m_pWayPoints;
  if (grow)
    array = static_cast<CGIS_WayPoint**>(EngineHeapAlloc(static_cast<size_t>(capacity) * sizeof(CGIS_WayPoint*)));
  if (static_cast<int>(made.size()) != n || (grow && !array)) {
    for (CGIS_WayPoint* wp : made) delete wp;
    if (array != route->m_pWayPoints) EngineHeapFree(array);
    return 0;
  }

  // Commit: nothing below can fail.
  if (grow) {
    for (int i = 0; i < capacity; ++i) array[i] = i < route->m_nWpCount ? route->m_pWayPoints[i] : nullptr;
    EngineHeapFree(route->m_pWayPoints);
    route->m_pWayPoints = array;
    route->m_nWpCapacity = capacity;
  }
  for (CGIS_WayPoint* wp : made) route->m_pWayPoints[route->m_nWpCount++] = wp;
  route->m_pPathInfo->SetVehicleType(static_cast<tagENVEHICLETYPE>(data.vehicle));
  route->m_pPathInfo->SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(data.preference));
  build.Commit();
  path->SetPathPoint(build.points, static_cast<int>(data.nodes.size()));
  path->SetTurnInfo(build.turns, static_cast<int>(data.texts.size() / 4));
  return 1;
}

}  // namespace sde

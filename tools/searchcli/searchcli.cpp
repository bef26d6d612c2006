// searchcli — one search over the map data set of a device root, run
// through the engine's search manager as the screens run it.
//
//   searchcli [--device-root DIR] [--near X,Y] [--limit N] [--json] KIND [KEY]
//
// KIND is one of
//   name KEY       names holding the key's words in order (the name search)
//   words KEY      names with a word starting with each key word
//   initials KEY   pinyin initials (one letter or more)
//   phone DIGITS   telephone number
//   near [LAYER]   every POI (or those of one class) nearest first
//   road [KEY]     roads by name (all of them without a key)
//   city [KEY]     cities and their districts
//   province       provinces
// Positions are map units (1e-5 degree); --near sets the reference point
// (default: the middle of the data set's first province).  Every result is
// printed with its kind, name, position, ground distance in metres and
// compass bearing from the reference point; --json writes one object a line:
//
//   {"i":0,"type":7,"name":"..","x":..,"y":..,"m":12.5,"deg":270.0}
//
// Exit status: 0 results found, 1 none, 2 bad usage or no map data set,
// 3 the search data are damaged (the file is named on stderr).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"
#include "search/GroundDistance.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"

namespace {

using namespace sde;

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<IQueryResultObject*> g_results;
int g_end = -1;  // the code that ended the search

void OnQuery(uint32_t code, intptr_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (code == EN_QUERY_RESULT)
    g_results.push_back(reinterpret_cast<IQueryResultObject*>(value));
  else if (code == EN_QUERY_DONE || code == EN_QUERY_NONE || code == EN_QUERY_FAILED)
    g_end = static_cast<int>(code);
  g_changed.notify_all();
}

int Usage() {
  std::fprintf(stderr,
               "usage: searchcli [--device-root DIR] [--near X,Y] [--limit N] [--json] KIND [KEY]\n"
               "       KIND: name, words, initials, phone, near [LAYER], road, city, province\n");
  return 2;
}

bool ParsePosition(const char* text, ST_GEO_PTXY& at) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* y0 = end + 1;
  const long y = std::strtol(y0, &end, 10);
  if (end == y0 || *end) return false;
  at = ST_GEO_PTXY{static_cast<int>(x), static_cast<int>(y)};
  return true;
}

std::wstring Wide(const char* utf8) {
  std::wstring out;
  std::mbstate_t state{};
  const char* p = utf8;
  const size_t n = std::mbsrtowcs(nullptr, &p, 0, &state);
  if (n == static_cast<size_t>(-1)) return out;
  out.resize(n);
  p = utf8;
  state = std::mbstate_t{};
  std::mbsrtowcs(&out[0], &p, n, &state);
  return out;
}

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; p && *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

/* Degrees clockwise from north of the direction from a to b (flat, ground-scaled). */
double Bearing(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  double ew = 0, ns = 0;
  GroundMetresPerUnit(a, ew, ns);
  const double dx = (static_cast<double>(b.x) - a.x) * ew, dy = (static_cast<double>(b.y) - a.y) * ns;
  double deg = std::atan2(dx, dy) * 180.0 / M_PI;
  return deg < 0 ? deg + 360.0 : deg;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  platform::ParseCommandLine(argc, argv);  // --device-root
  bool json = false, nearSet = false;
  long limit = 50;
  ST_GEO_PTXY nearPt = {0, 0};
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--device-root" && i + 1 < argc) {
      ++i;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--near" && i + 1 < argc) {
      if (!ParsePosition(argv[++i], nearPt)) return Usage();
      nearSet = true;
    } else if (a == "--limit" && i + 1 < argc) {
      limit = std::strtol(argv[++i], nullptr, 10);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty() || args.size() > 2) return Usage();
  const std::string kind = args[0];
  const std::wstring key = args.size() > 1 ? Wide(args[1].c_str()) : std::wstring();

  CSDEControler* control = CSDEControler::GetSDEControl();
  EnSysErrorCode code = EN_ERR_NONE;
  if (!control || !control->InitSDE("\\APP\\cfg2", code)) {
    std::fprintf(stderr, "searchcli: the map engine cannot start\n");
    return 2;
  }
  control->SetMapPath("\\SDMMC\\Map", 1);
  CQueryMng* q = static_cast<CQueryMng*>(control->GetSysTool(EN_TOOL_QUERY));
  if (!q || !q->GetDataMng()) {
    std::fprintf(stderr, "searchcli: no search data in the map data set\n");
    control->UninitSDE();
    return 2;
  }
  if (*q->GetDamagedSearchFile()) {
    std::fprintf(stderr, "searchcli: the search data are damaged: %s\n", q->GetDamagedSearchFile());
    control->UninitSDE();
    return 3;
  }
  if (!nearSet) {
    // The middle of the cities' centres: somewhere inside the data set.
    CQueryDataMng* mng = q->GetDataMng();
    int64_t sx = 0, sy = 0, n = 0;
    MPOSITION pos = mng->m_mapCityN.GetStartPosition();
    while (pos) {
      unsigned long code = 0;
      ST_CityEntryN city;
      mng->m_mapCityN.GetNextAssoc(pos, code, city);
      if (!city.ptCentre.x && !city.ptCentre.y) continue;
      sx += city.ptCentre.x;
      sy += city.ptCentre.y;
      ++n;
    }
    if (n) nearPt = ST_GEO_PTXY{static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)};
  }
  q->SetAnearPt(nearPt);
  q->SetQueryAboutAnear();
  q->SetAnearPt(nearPt);
  q->SetQueryAreaRange(0u);
  q->SetQueryAllLayers();
  bool ok = true;
  if (kind == "name" || kind == "words" || kind == "initials" || kind == "phone") {
    if (key.empty()) return Usage();
    q->SetSearchObject(EN_OBJ_POI);
    if (kind == "name") q->SetQueryMatchText(key.c_str());
    if (kind == "words") q->SetQuerySeveralWords(key.c_str());
    if (kind == "initials") q->SetQueryJianPin(key.c_str());
    if (kind == "phone") q->SetQueryPhone(key.c_str());
  } else if (kind == "near") {
    q->SetSearchObject(EN_OBJ_POI);
    q->SetQueryAllText();
    if (!key.empty()) q->SetQueryLayer(static_cast<uint8_t>(std::wcstol(key.c_str(), nullptr, 10)));
  } else if (kind == "road") {
    q->SetSearchObject(EN_OBJ_ROAD);
    if (key.empty())
      q->SetQueryAllText();
    else
      q->SetQueryMatchText(key.c_str());
  } else if (kind == "city") {
    q->SetSearchObject(EN_OBJ_CITY);
    q->SetQueryCity(true, true);
    if (key.empty())
      q->SetQueryAllText();
    else
      q->SetQueryMatchText(key.c_str());
  } else if (kind == "province") {
    q->SetSearchObject(EN_OBJ_PROVINCE);
    q->SetQueryAllText();
  } else {
    ok = false;
  }
  if (!ok) {
    control->UninitSDE();
    return Usage();
  }
  const auto start = std::chrono::steady_clock::now();
  CQueryTask* task = q->StartNewQueryTask(&OnQuery, 0);
  {
    std::unique_lock<std::mutex> hold(g_lock);
    g_changed.wait(hold, [&] { return g_end >= 0 || (limit > 0 && static_cast<long>(g_results.size()) >= limit); });
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (task) q->PauseQuery(task);
  std::vector<IQueryResultObject*> results;
  int end = -1;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    results = g_results;
    end = g_end;
  }
  if (end == EN_QUERY_FAILED) std::fprintf(stderr, "searchcli: the search failed\n");
  std::string out;
  for (size_t i = 0; i < results.size() && (limit <= 0 || static_cast<long>(i) < limit); ++i) {
    IQueryResultObject* r = results[i];
    const ST_GEO_PTXY pt = r->GetGeoPtXy();
    const bool placed = pt.x != 0 || pt.y != 0;
    const std::string name = Utf8(r->GetName());
    char line[512];
    if (json) {
      if (placed)
        std::snprintf(line, sizeof line, "{\"i\":%zu,\"type\":%d,\"name\":%s,\"x\":%d,\"y\":%d,\"m\":%.1f,\"deg\":%.1f}\n",
                      i, static_cast<int>(r->GetObjectType()), JsonText(name).c_str(), pt.x, pt.y,
                      GroundMetres(nearPt, pt), Bearing(nearPt, pt));
      else
        std::snprintf(line, sizeof line, "{\"i\":%zu,\"type\":%d,\"name\":%s}\n", i,
                      static_cast<int>(r->GetObjectType()), JsonText(name).c_str());
    } else if (placed) {
      std::snprintf(line, sizeof line, "%3zu  %2d  %-40s %9d %9d %10.1f m %5.1f°\n", i,
                    static_cast<int>(r->GetObjectType()), name.c_str(), pt.x, pt.y, GroundMetres(nearPt, pt),
                    Bearing(nearPt, pt));
    } else {
      std::snprintf(line, sizeof line, "%3zu  %2d  %s\n", i, static_cast<int>(r->GetObjectType()), name.c_str());
    }
    out += line;
  }
  std::fputs(out.c_str(), stdout);
  if (!json) std::fprintf(stderr, "%zu results, %.1f ms\n", results.size(), ms);
  std::fflush(stdout);
  if (task) q->StopQuery(task);
  q->ResetQuery();
  control->UninitSDE();
  if (end == EN_QUERY_FAILED) return 3;
  return results.empty() ? 1 : 0;
}

// SearchPanel.cpp — see SearchPanel.h.
#include "SearchPanel.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "StatusBand.h"
#include "platform/Platform.h"
#include "sde/CMapView.h"
#include "sde/CSdeFont.h"
#include "search/manager/CQueryMng.h"

namespace searchpanel {

namespace {

// Runs a search panel that takes over the keys while it is open. OnKey edits the key held in s,
// Refine keeps the initials node in step with it, Search starts a task and blocks until the first
// page is in, and DrawOver paints whatever these left in s. Results come in on the search thread
// through OnQuery, which writes to inbox under its lock; s has no lock and must stay out of that
// callback. Each edit of the key ends the task first, so a shown list belongs to the shown key.
const uint32_t kPageSize = 8;
const int kLineHeight = 14;
const int kListTop = mapdemo::kStatusHeight;

struct Hit {
  std::wstring name;
  sde::ST_GEO_PTXY at;
};

/* What the search task reports, from its thread. */
struct Inbox {
  // Guards hits and pageDone; changed is signalled under it.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Hit> hits;
  bool pageDone = false;
} inbox;

struct State {
  bool open = false;
  std::wstring key;
  sde::CQueryMng* query = nullptr;
  // Obtained from query and released through it, so it must go before the manager is deleted.
  sde::IQueryResultObject* node = nullptr;  // the manager's initials node
  sde::CQueryTask* task = nullptr;
  std::wstring follow;  // letters that can follow the key
  uint32_t count = 0;   // names whose initials hold the key
  std::vector<Hit> hits;
  sde::ST_GEO_PTXY from = {0, 0};  // where the distances are measured from
  size_t selected = 0;
} s;

// Copies name and position out of the result, with an empty name for a null one, and ignores
// results past the page size. A finished page, an empty search, the end of the task and a failure
// all set pageDone; a code left out here would keep Search waiting until its timeout.
void OnQuery(uint32_t code, intptr_t value) {
  std::lock_guard<std::mutex> hold(inbox.lock);
  if (code == sde::EN_QUERY_RESULT && inbox.hits.size() < kPageSize) {
    auto* result = reinterpret_cast<sde::IQueryResultObject*>(value);
    inbox.hits.push_back({result->GetName() ? result->GetName() : L"", result->GetGeoPtXy()});
  }
  if (code == sde::EN_QUERY_PAGE || code == sde::EN_QUERY_NONE || code == sde::EN_QUERY_DONE ||
      code == sde::EN_QUERY_FAILED)
    inbox.pageDone = true;
  inbox.changed.notify_all();
}

// Clears the hits even when no task runs, so DrawOver stops painting the list and its marker.
void EndTask() {
  if (s.task && s.query) s.query->StopQuery(s.task);
  s.task = nullptr;
  s.hits.clear();
  s.selected = 0;
}

// Creates the manager on first use. A failed start leaves query null, so the next call tries again
// and prints the message again.
bool EnsureQuery() {
  if (s.query) return true;
  s.query = new sde::CQueryMng();
  if (s.query && s.query->InitQuery(nullptr)) return true;
  delete s.query;
  s.query = nullptr;
  std::printf("search: no search data\n");
  return false;
}

/* The initials node for the key: narrowed or widened by one letter when
 * it follows the last key, built anew otherwise. */
void Refine(bool appended, bool removed) {
  s.follow.clear();
  s.count = 0;
  if (!EnsureQuery()) return;
  // The index is asked from two letters on. Dropping from two letters to one releases the node,
  // and the next letter builds a new one.
  if (s.key.size() < 2) {
    if (s.node) s.query->JpIndexRelease(s.node);
    s.node = nullptr;
    return;
  }
  bool ok = false;
  if (s.node && appended)
    ok = s.query->JpIndexQueryAppendChar(s.node, s.key.back());
  else if (s.node && removed)
    ok = s.query->JpIndexQueryBackspace(s.node);
  // Reached when there is no node yet or the one-letter step failed. Typing B, J, N builds the
  // node at "BJ" and appends N to it; if the append fails, "BJN" is queried whole.
  if (!ok) ok = s.query->JpIndexReQuery(s.key.c_str(), s.node);
  if (!ok) {
    s.node = nullptr;
    return;
  }
  // The node carries its answers in the general result getters: the name holds the letters that
  // can follow, the object id holds the count of names.
  s.follow = s.node->GetName() ? s.node->GetName() : L"";
  s.count = static_cast<uint32_t>(s.node->GetObjId_Or_PoiICon());
}

void Search(sde::CMapView* view) {
  EndTask();
  if (s.key.size() < 2 || !EnsureQuery()) return;
  {
    // The inbox is emptied before the task starts, since OnQuery may run before StartNewQueryTask
    // has returned.
    std::lock_guard<std::mutex> hold(inbox.lock);
    inbox.hits.clear();
    inbox.pageDone = false;
  }
  // Kept with the hits, so the listed distances stay measured from the search's own centre after
  // the map moves to a result.
  s.from = view->GetCenterMapPt();
  sde::CQueryMng& q = *s.query;
  q.ReleaseCondition();
  q.SetQueryAllLayers();
  q.SetQueryAreaRange(0u);
  q.SetSearchObject(sde::EN_OBJ_POI);
  q.SetQueryJianPin(s.key.c_str());
  q.SetAnearPt(s.from);
  s.task = q.StartNewQueryTask(OnQuery, kPageSize);
  if (!s.task) return;
  std::unique_lock<std::mutex> hold(inbox.lock);
  // The wait gives up the lock while it sleeps, so OnQuery can get in, and it returns at once if
  // the page is already done. After 10 seconds the hits received so far are taken.
  inbox.changed.wait_for(hold, std::chrono::seconds(10), [] { return inbox.pageDone; });
  s.hits = inbox.hits;
  std::printf("search: %ls, %zu results\n", s.key.c_str(), s.hits.size());
  std::fflush(stdout);
}

void CentreSelected(sde::CMapView* view, void (*redraw)()) {
  if (s.selected < s.hits.size()) view->MoveToCenter(s.hits[s.selected].at);
  redraw();
}

/* Metres between two points in 1e-5 degree, on the sphere's local plane. */
double Metres(sde::ST_GEO_PTXY a, sde::ST_GEO_PTXY b) {
  // One unit is about 1.112 m along a meridian. East-west distances shrink with the cosine of the
  // mean latitude: at 60 degrees, 1000 units of x are about 556 m.
  const double kPerUnit = 6371000.0 * 3.14159265358979 / 180.0 / 1e5;
  const double lat = (a.y + b.y) / 2.0 / 1e5 * 3.14159265358979 / 180.0;
  const double dx = (a.x - b.x) * kPerUnit * std::cos(lat), dy = (a.y - b.y) * kPerUnit;
  return std::sqrt(dx * dx + dy * dy);
}

void FillRows(sde::tagUIDRAW* screen, int top, int bottom, uint16_t colour) {
  for (int y = top; y < bottom && y < screen->height; ++y) {
    // The pitch counts bytes, so the row is found on the byte pointer before it is read as 16-bit
    // pixels.
    uint16_t* row = reinterpret_cast<uint16_t*>(screen->pixels + static_cast<ptrdiff_t>(y) * screen->pitch);
    for (int x = 0; x < screen->width; ++x) row[x] = colour;
  }
}

void Line(sde::tagUIDRAW* screen, int top, const std::wstring& text, int align = sde::CSdeFont::kAlignLeft) {
  sde::tagRECT_I r = {3, top, screen->width - 3, top + kLineHeight};
  sde::CSdeFont::DrawTextW(screen, text.c_str(), &r, align | sde::CSdeFont::kAlignTop);
}

}  // namespace

bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)()) {
  if (!s.open) {
    if (key != 'Q') return false;
    s.open = true;
    s.key.clear();
    // With the key empty this releases a node left from the last time the panel was open.
    Refine(false, false);
    redraw();
    return true;
  }
  // Tested before the letters, so Q closes the panel and never enters the key.
  if (key == 'Q' || key == VK_ESCAPE) {
    EndTask();
    s.open = false;
    redraw();
    return true;
  }
  if (key >= 'A' && key <= 'Z') {
    EndTask();
    s.key += static_cast<wchar_t>(key);
    Refine(true, false);
  } else if (key == VK_BACK && !s.key.empty()) {
    EndTask();
    s.key.pop_back();
    Refine(false, true);
  } else if (key == VK_RETURN) {
    Search(view);
    s.selected = 0;
    CentreSelected(view, redraw);
    return true;
  } else if ((key == VK_DOWN || key == VK_UP) && !s.hits.empty()) {
    // Wraps at both ends: with 8 hits, Down from 7 gives 0 and Up from 0 gives (0 + 8 - 1) % 8 =
    // 7. Adding the size first keeps the unsigned index from going below zero.
    s.selected =
        key == VK_DOWN ? (s.selected + 1) % s.hits.size() : (s.selected + s.hits.size() - 1) % s.hits.size();
    CentreSelected(view, redraw);
    return true;
  } else {
    return true;  // the map's keys wait until the panel is closed
  }
  redraw();
  return true;
}

void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen) {
  if (!s.open || !view || !screen || !screen->pixels) return;
  if (s.selected < s.hits.size()) {
    // The marker goes in before the band and the list, which cover it where they overlap.
    int x = 0, y = 0;
    view->XyMapToView(s.hits[s.selected].at.x, s.hits[s.selected].at.y, x, y);
    mapdemo::MarkPosition(screen, x, y);
  }
  mapdemo::FillStatusBand(screen);
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFontSize(12, 12);
  sde::CSdeFont::SetTextColor(0x000000);
  Line(screen, 1, L"Find: " + s.key + L"_");
  wchar_t status[64];
  if (s.key.size() < 2)
    std::swprintf(status, 64, L"type the initials of a name");
  else if (!s.count)
    std::swprintf(status, 64, L"no names");
  else
    std::swprintf(status, 64, L"%u names, next: %ls", s.count, s.follow.c_str());
  Line(screen, 15, status);
  if (!s.hits.empty()) {
    // The page, under the band: the selected row in blue.
    const int bottom = kListTop + 2 + kLineHeight * static_cast<int>(s.hits.size());
    // Three hits fill rows 30 to 73: one pixel above, three lines of 14 from 31, and one pixel
    // below.
    FillRows(screen, kListTop, bottom, 0xFFFF);
    for (size_t i = 0; i < s.hits.size(); ++i) {
      const int top = kListTop + 1 + kLineHeight * static_cast<int>(i);
      if (i == s.selected) FillRows(screen, top, top + kLineHeight, 0xC69F);
      const double m = Metres(s.hits[i].at, s.from);
      wchar_t distance[32];
      if (m < 1000)
        std::swprintf(distance, 32, L"%.0f m", m);
      else
        std::swprintf(distance, 32, L"%.1f km", m / 1000);
      // The name's box ends 56 pixels from the right edge, which leaves room for the distance on
      // the same line.
      sde::tagRECT_I r = {3, top, screen->width - 56, top + kLineHeight};
      sde::CSdeFont::DrawTextW(screen, s.hits[i].name.c_str(), &r,
                               sde::CSdeFont::kAlignLeft | sde::CSdeFont::kAlignTop);
      Line(screen, top, distance, sde::CSdeFont::kAlignRight);
    }
  }
  sde::CSdeFont::SetEvent(0);
}

void Stop() {
  EndTask();
  // The node goes back to the manager before the manager is deleted.
  if (s.query && s.node) s.query->JpIndexRelease(s.node);
  delete s.query;
  s = State();
}

}  // namespace searchpanel

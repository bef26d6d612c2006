// The list of damaged files found while the program runs.

#include "platform/DamagedFiles.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace platform {
namespace damaged {
namespace {

std::mutex g_lock;
std::vector<Report> g_all;  // every report of the process
size_t g_taken = 0;         // g_all[0, g_taken) were taken
std::vector<std::wstring> g_settled;  // saved whole since their last report
std::atomic<Listener> g_listener{nullptr};

// Device paths compare as the device's file system does: without case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

bool IsMapAction(Action a) { return a == Action::MapNotShown; }

}  // namespace

bool Add(const std::wstring& path, Action action, const std::wstring& keptAs, Subject subject) {
  return Add(Report{path, action, keptAs, subject, {}});
}

bool Add(const Report& report) {
  const std::wstring& path = report.path;
  const Action action = report.action;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // A file is listed once; but a store's save that ends otherwise than
    // its last one (trimmed, then refused) is news.
    // A file saved whole since its last report starts afresh.
    const auto settled = std::find_if(g_settled.begin(), g_settled.end(),
                                      [&path](const std::wstring& s) { return SamePath(s, path); });
    const bool fresh = settled != g_settled.end() && IsSaveAction(action);
    if (settled != g_settled.end()) g_settled.erase(settled);
    for (auto r = g_all.rbegin(); r != g_all.rend() && !fresh; ++r) {
      if (!SamePath(r->path, path)) continue;
      if (!IsSaveAction(action) || r->action == action) return false;
      break;
    }
    g_all.push_back(report);
  }
  if (Listener l = g_listener.load()) l();
  return true;
}

bool AddA(const char* path, Action action, Subject subject) {
  if (!path) return false;
  // The map engine joins its paths with '/': shown as device paths.
  std::wstring wide = Cp936ToWide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return Add(wide, action, L"", subject);
}

std::wstring AsideName(const std::wstring& path, const wchar_t* tag) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  const std::wstring stamped = path + tag + FormatW(L"-%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
                                                    now.wHour, now.wMinute, now.wSecond);
  std::wstring name = stamped;
  for (int n = 2; GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) name = stamped + FormatW(L"-%d", n);
  return name;
}

std::wstring SetAside(const std::wstring& path, Action action) {
  const std::wstring aside = AsideName(path);
  if (!MoveFile(path.c_str(), aside.c_str())) {
    Add(path, Action::DefaultsOnly);
    return std::wstring();
  }
  Add(path, action, aside);
  return aside;
}

std::vector<Report> Take() {
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<Report> out(g_all.begin() + static_cast<std::ptrdiff_t>(g_taken), g_all.end());
  g_taken = g_all.size();
  return out;
}

bool Pending() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_taken < g_all.size();
}

bool MapSetDamaged() {
  std::lock_guard<std::mutex> g(g_lock);
  return std::any_of(g_all.begin(), g_all.end(), [](const Report& r) { return IsMapAction(r.action); });
}

std::vector<std::wstring> MapFiles() {
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<std::wstring> out;
  for (const Report& r : g_all)
    if (IsMapAction(r.action)) out.push_back(r.path);
  return out;
}

void Settled(const std::wstring& path) {
  std::lock_guard<std::mutex> g(g_lock);
  for (const std::wstring& s : g_settled)
    if (SamePath(s, path)) return;
  g_settled.push_back(path);
}

void SetListener(Listener listener) { g_listener = listener; }

void Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_all.clear();
  g_settled.clear();
  g_taken = 0;
}

}  // namespace damaged
}  // namespace platform

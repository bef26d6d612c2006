// Window classes, windows, focus and activation, painting, window slots,
// keys and screen metrics.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cwctype>

#include "GdiObjects.h"
#include "UiState.h"
#include "platform/Display.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"

namespace platform {
namespace ui {

namespace {

// Keeps windows and their classes in one process-wide table and builds the windowing calls on it.
// A call typically looks the window up, changes its fields under the table lock, releases the lock
// and then sends the resulting messages, because handlers call back into these same functions.
// Drawing is driven by an invalid rectangle per window: invalidating grows it and wakes the
// owner's queue, and BeginPaint takes and clears it. Activation hands on to focus, and injected
// keys go to the focus window or, failing that, the active one. Key states live outside the table
// in atomics.
std::wstring Lower(LPCWSTR s) {
  std::wstring r = s ? s : L"";
  for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
  return r;
}

// Indexed by virtual key code, 0 to 255. InjectKey writes it and GetKeyState and TranslateMessage
// read it, without the table lock, so the entries are atomic.
std::array<std::atomic<bool>, 256> g_keyDown{};

// Adds a window that can be found and measured but has no procedure, queue or owning thread. Its
// class object hangs only on the window and is not entered in t.classes, so FindWindow matches the
// name while GetClassInfo does not.
void AddStub(WindowTableData& t, const wchar_t* cls, const wchar_t* title, RECT r) {
  auto c = std::make_shared<WindowClass>();
  c->name = cls;
  auto w = std::make_shared<Window>();
  w->hwnd = reinterpret_cast<HWND>(t.next);
  t.next += 4;
  w->cls = c;
  w->title = title;
  w->rect = r;
  w->visible = true;
  w->stub = true;
  t.windows[reinterpret_cast<uintptr_t>(w->hwnd)] = w;
}

}  // namespace

WindowTableData& WindowTable() {
  // The static initialiser runs once even when several threads arrive together. The stubs go in
  // before the table is handed out, so they take handles 0x20000 and 0x20004 and the first created
  // window gets 0x20008. On a 240 × 320 screen the bar is {0, 294, 240, 320} and the button {216,
  // 294, 240, 320}.
  static WindowTableData* t = [] {
    auto* d = new WindowTableData;  // never destroyed: windows may go away during exit
    int w = display::ScreenWidth(), h = display::ScreenHeight();
    AddStub(*d, L"HHTaskBar", L"", RECT{0, h - 26, w, h});
    AddStub(*d, L"MS_SIPBUTTON", L"MS_SIPBUTTON", RECT{w - 24, h - 26, w, h});
    return d;
  }();
  return *t;
}

// The caller holds the table lock. The returned pointer keeps the Window object alive even if it
// is erased from the table later, but its changing fields still need the lock.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  auto& t = WindowTable();
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == t.windows.end() ? nullptr : it->second;
}

// Takes the table lock itself, so it must not be called with that lock held: the mutex is not
// recursive. By the time it returns, the window may already have left the table.
std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  return FindWindowLocked(hwnd);
}

// Adds the origin of each ancestor in turn: a child at (5, 5) in a parent at (10, 20) starts at
// (15, 25) on the screen. *r is left untouched when hwnd is unknown.
bool ScreenRectLocked(HWND hwnd, RECT* r) {
  auto w = FindWindowLocked(hwnd);
  if (!w) return false;
  RECT rr = w->rect;
  for (HWND p = w->parent; p;) {
    auto pw = FindWindowLocked(p);
    // A parent that has left the table ends the walk, and the offsets summed so far are the
    // answer.
    if (!pw) break;
    OffsetRect(&rr, pw->rect.left, pw->rect.top);
    p = pw->parent;
  }
  *r = rr;
  return true;
}

bool WindowScreenRect(HWND hwnd, RECT* rect) {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  return ScreenRectLocked(hwnd, rect);
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto win = LookupWindow(hwnd);
  if (!win || win->stub) return 0;
  WNDPROC proc;
  {
    // The procedure can be replaced through GWL_WNDPROC, so it is read under the lock. The call
    // itself comes after the lock is released, since a handler may use any function that takes it.
    std::lock_guard<std::mutex> g(WindowTable().lock);
    proc = win->proc;
  }
  return proc ? proc(hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

// Removes the windows without sending WM_DESTROY or any other message. Focus and activation are
// cleared in the same locked pass, so neither is left naming an erased window.
void ForgetThreadWindows(DWORD tid) {
  auto& t = WindowTable();
  std::vector<HWND> gone;
  {
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.windows.begin(); it != t.windows.end();) {
      if (!it->second->stub && it->second->owner == tid) {
        gone.push_back(it->second->hwnd);
        if (t.focus == it->second->hwnd) t.focus = nullptr;
        if (t.active == it->second->hwnd) t.active = nullptr;
        // erase returns the next element; advancing the old iterator after the erase would be
        // undefined.
        it = t.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HWND h : gone) KillWindowTimers(h);
}

}  // namespace ui
}  // namespace platform

using namespace platform::ui;

namespace {

std::shared_ptr<Window> WindowOrFail(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The caller holds the table lock. The rectangle is in client coordinates, so a window at {10, 20,
// 110, 70} gets {0, 0, 100, 50}. An erase request already pending is kept even when this call asks
// for none.
void InvalidateWhole(Window& w, bool erase) {
  w.invalid = true;
  w.erase = w.erase || erase;
  w.invalidRect = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

// Takes the queue's lock, and is called here after the table lock is released. A stub or a window
// whose queue has gone has nothing to lock, and the call does nothing.
void WakeOwner(const std::shared_ptr<Window>& w) {
  if (auto q = w->queue.lock()) q->Wake();
}

}  // namespace

/* ---- Classes ---------------------------------------------------------------- */

WORD RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::wstring key = Lower(wc->lpszClassName);
  if (t.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->wc = *wc;
  c->name = wc->lpszClassName;
  // The stored structure must not point at the caller's string, which may not outlive this call.
  // It points at the class's own copy, which stays put because the object is held by shared_ptr.
  // GetClassInfo hands out this same pointer, valid only while the class exists.
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = nullptr;
  c->background = wc->hbrBackground;
  t.classes[key] = c;
  return static_cast<WORD>(0xC000 + t.classes.size());
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE) {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::wstring key = Lower(className);
  auto it = t.classes.find(key);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Classes are compared by object, not by name. A refusal here leaves the last error unchanged.
  for (auto& kv : t.windows)
    if (kv.second->cls == it->second) return FALSE;  // still in use
  t.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCWSTR className, LPWNDCLASS wc) {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.classes.find(Lower(className));
  if (it == t.classes.end() || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = it->second->wc;
  return TRUE;
}

/* ---- Windows ---------------------------------------------------------------- */

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Fetched before the table lock is taken, since creating the queue may need locks of its own and
  // the queue's lock comes second in the order.
  auto q = ThisQueue();
  auto& t = WindowTable();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.classes.find(Lower(className));
    if (it == t.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    if (parent && !FindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A default x also sets y to 0, and a default width replaces the height too, whatever the
    // caller passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = platform::display::ScreenWidth();
      height = platform::display::ScreenHeight();
    }
    w->hwnd = reinterpret_cast<HWND>(t.next);
    t.next += 4;
    w->cls = it->second;
    w->title = windowName ? windowName : L"";
    // Visibility is kept in the visible flag, not in style. The window starts hidden and the
    // ShowWindow call at the end makes it visible, so that showing it runs the usual invalidation
    // and activation.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    // Only a WS_CHILD window records its parent, and for it the menu argument is the control id.
    // For other windows the parent is checked and passed on in CREATESTRUCT, but the window counts
    // as top level.
    w->parent = (style & WS_CHILD) ? parent : nullptr;
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->owner = q->tid;
    w->queue = q;
    w->proc = it->second->wc.lpfnWndProc;
    w->extra.assign(static_cast<size_t>(it->second->wc.cbWndExtra), 0);
    w->enabled = !(style & WS_DISABLED);
    // The window enters the table before WM_CREATE is sent: CallProc looks it up there, and the
    // handler may already use its handle.
    t.windows[reinterpret_cast<uintptr_t>(w->hwnd)] = w;
  }
  HWND hwnd = w->hwnd;
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Size and position come from the stored rectangle, so the handler sees defaults resolved and
  // negative sizes as 0.
  cs.cx = w->rect.right - w->rect.left;
  cs.cy = w->rect.bottom - w->rect.top;
  cs.x = w->rect.left;
  cs.y = w->rect.top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A result of -1 refuses the creation. The window is already in the table, so it goes through
  // DestroyWindow and its procedure still receives WM_DESTROY.
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed itself while being created
  CallProc(hwnd, WM_SIZE, 0, MAKELPARAM(cs.cx, cs.cy));
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

// Only the owning thread may destroy a window. The window stays in the table until the end, so
// that its procedure can still be reached for WM_KILLFOCUS and WM_DESTROY. The parent hears
// WM_DESTROY before its children do.
BOOL DestroyWindow(HWND hwnd) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  if (w->stub || w->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto& t = WindowTable();
  bool hadFocus, wasActive;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> g(t.lock);
    hadFocus = t.focus == hwnd;
    wasActive = t.active == hwnd;
    w->visible = false;
    // Handles are collected first because destroying a child erases from this map, which would
    // upset a running loop, and needs the lock held here.
    for (auto& kv : t.windows)
      if (kv.second->parent == hwnd) children.push_back(kv.second->hwnd);
  }
  if (hadFocus) {
    CallProc(hwnd, WM_KILLFOCUS, 0, 0);
    std::lock_guard<std::mutex> g(t.lock);
    // Checked again, because the WM_KILLFOCUS handler may have moved the focus to another window,
    // which must keep it.
    if (t.focus == hwnd) t.focus = nullptr;
  }
  if (wasActive) {
    std::lock_guard<std::mutex> g(t.lock);
    if (t.active == hwnd) t.active = nullptr;
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  for (HWND c : children)
    if (IsWindow(c)) DestroyWindow(c);
  KillWindowTimers(hwnd);
  std::lock_guard<std::mutex> g(t.lock);
  t.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LookupWindow(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  // A window counts as visible only if it and each ancestor are. The walk succeeds at a window
  // without a parent; an unknown handle or a vanished ancestor gives FALSE.
  for (auto w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent)) {
    if (!w->visible) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w && w->enabled;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> g(WindowTable().lock);
    wasDisabled = !w->enabled;
    w->enabled = enable != FALSE;
  }
  // True exactly when the state changed: a disabled window being enabled compares true with true,
  // an enabled one being disabled false with false. Repeating the current state sends nothing.
  if (wasDisabled == (enable != FALSE)) SendMessage(hwnd, WM_ENABLE, enable != FALSE, 0);
  return wasDisabled;
}

// Returns whether the window was visible before. SW_MINIMIZE is handled as hiding. WM_SHOWWINDOW
// is sent only on a change, but a top-level window that is already visible is still activated
// unless the command is one of the two non-activating ones.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  bool show = cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE;
  bool was;
  {
    std::lock_guard<std::mutex> g(WindowTable().lock);
    was = w->visible;
    w->visible = show;
    if (show && !was && !w->stub) InvalidateWhole(*w, true);
  }
  if (w->stub) return was;
  if (was != show) SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
  if (show && !w->parent && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE) SetActiveWindow(hwnd);
  if (!show) {
    auto& t = WindowTable();
    bool lostFocus = false;
    {
      std::lock_guard<std::mutex> g(t.lock);
      // A hidden window must not go on receiving keys, and InjectKey picks its target from these
      // two fields. Here the focus is cleared before WM_KILLFOCUS is sent, so the handler sees no
      // focus window.
      if (t.focus == hwnd) {
        t.focus = nullptr;
        lostFocus = true;
      }
      if (t.active == hwnd) t.active = nullptr;
    }
    if (lostFocus) SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
  }
  WakeOwner(w);
  return was;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  bool need;
  {
    std::lock_guard<std::mutex> g(WindowTable().lock);
    need = w->invalid && w->visible && !w->stub;
  }
  // Sends WM_PAINT directly instead of waiting for the message loop to reach it.
  if (need) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto& t = WindowTable();
  if (!hwnd) {
    std::vector<std::shared_ptr<Window>> all;
    {
      std::lock_guard<std::mutex> g(t.lock);
      for (auto& kv : t.windows)
        if (!kv.second->stub) {
          InvalidateWhole(*kv.second, erase != FALSE);
          all.push_back(kv.second);
        }
    }
    // The wakes come after the table lock is dropped; the shared pointers keep the windows alive
    // until then.
    for (auto& w : all) WakeOwner(w);
    return TRUE;
  }
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  if (w->stub) return TRUE;
  {
    std::lock_guard<std::mutex> g(t.lock);
    RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = client;
    // A rectangle wholly outside the client area changes nothing and still counts as success. A
    // null rect leaves r as the full client area.
    if (rect && !IntersectR(*rect, client, &r)) return TRUE;
    if (!w->invalid) {
      w->invalidRect = r;
    } else {
      // One bounding rectangle is kept, so separate areas also take in the space between them: {0,
      // 0, 10, 10} and {20, 20, 30, 30} become {0, 0, 30, 30}.
      UnionRect(&w->invalidRect, &w->invalidRect, &r);
    }
    w->invalid = true;
    w->erase = w->erase || erase;
  }
  WakeOwner(w);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  if (!rect) {
    w->invalid = false;
    w->erase = false;
    return TRUE;
  }
  // The invalid area is kept as one rectangle: validating a part that covers
  // it entirely clears it; a smaller part leaves it as it was.
  RECT& ir = w->invalidRect;
  if (rect->left <= ir.left && rect->top <= ir.top && rect->right >= ir.right && rect->bottom >= ir.bottom) {
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  // Only reports the area; it stays invalid until BeginPaint or ValidateRect clears it.
  if (rect) *rect = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
  return w->invalid;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = WindowOrFail(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  if (!ScreenRectLocked(hwnd, rect)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  bool moved = false, sized = false;
  RECT r;
  {
    std::lock_guard<std::mutex> g(WindowTable().lock);
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      // Moving keeps the size, and the size step below then works from the new corner. {10, 10,
      // 110, 60} moved to (30, 20) becomes {30, 20, 130, 70}; a size of 50 × 40 then makes it {30,
      // 20, 80, 60}.
      OffsetRect(&r, x - r.left, y - r.top);
    }
    if (!(flags & SWP_NOSIZE)) {
      int nw = std::max(0, cx), nh = std::max(0, cy);
      sized = nw != r.right - r.left || nh != r.bottom - r.top;
      r.right = r.left + nw;
      r.bottom = r.top + nh;
    }
    w->rect = r;
    if (!(flags & SWP_NOREDRAW) && !w->stub) InvalidateWhole(*w, true);
  }
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (sized) SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(r.right - r.left, r.bottom - r.top));
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  WakeOwner(w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

HWND GetParent(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w ? w->parent : nullptr;
}

HWND SetFocus(HWND hwnd) {
  auto& t = WindowTable();
  if (hwnd) {
    auto w = WindowOrFail(hwnd);
    if (!w || w->stub) return nullptr;
  }
  HWND old;
  {
    std::lock_guard<std::mutex> g(t.lock);
    old = t.focus;
    // Setting the focus where it already is sends no messages. Otherwise the new value is stored
    // first, so a WM_KILLFOCUS handler calling GetFocus sees the new window.
    if (old == hwnd) return old;
    t.focus = hwnd;
  }
  if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus(void) {
  std::lock_guard<std::mutex> g(WindowTable().lock);
  return WindowTable().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  auto& t = WindowTable();
  if (hwnd) {
    auto w = WindowOrFail(hwnd);
    if (!w || w->stub) return nullptr;
  }
  HWND old;
  {
    std::lock_guard<std::mutex> g(t.lock);
    old = t.active;
    t.active = hwnd;
  }
  if (old != hwnd) {
    if (old) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  // Runs even when the window was already active, which brings the focus back from a child to the
  // window itself.
  if (hwnd) SetFocus(hwnd);
  return old;
}

HWND GetActiveWindow(void) {
  std::lock_guard<std::mutex> g(WindowTable().lock);
  return WindowTable().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow(void) { return GetActiveWindow(); }

// Looks at top-level windows only and returns the match with the lowest handle, as the map is
// ordered by it. A null argument matches everything; class names ignore case, titles do not.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::wstring cls = Lower(className);
  for (auto& kv : t.windows) {
    const Window& w = *kv.second;
    if (w.parent) continue;
    if (className && Lower(w.cls->name.c_str()) != cls) continue;
    if (windowName && w.title != windowName) continue;
    return w.hwnd;
  }
  return nullptr;
}

BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  auto w = WindowOrFail(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  w->title = text ? text : L"";
  return TRUE;
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int maxCount) {
  auto w = WindowOrFail(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  // One place is kept for the terminator: with maxCount 5, an eight-character title is cut to
  // four. The returned length does not count the terminator.
  size_t n = std::min(w->title.size(), static_cast<size_t>(maxCount - 1));
  std::wmemcpy(buffer, w->title.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->owner;
}

namespace {

// Reads or writes one slot; size 4 or 8 for extra bytes.  False when the
// index names no slot.
bool Slot(HWND hwnd, int index, size_t size, LONG_PTR* value, bool write) {
  auto w = WindowOrFail(hwnd);
  if (!w) return false;
  std::lock_guard<std::mutex> g(WindowTable().lock);
  LONG_PTR old = 0;
  switch (index) {
    case GWL_USERDATA: old = w->userData; if (write) w->userData = *value; break;
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (write) w->proc = reinterpret_cast<WNDPROC>(*value);
      break;
    // WS_VISIBLE is merged in from the visible flag on reading and dropped on writing, so changing
    // the style never shows or hides a window.
    case GWL_STYLE: old = static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0)); if (write) w->style = static_cast<DWORD>(*value) & ~static_cast<DWORD>(WS_VISIBLE); break;
    case GWL_EXSTYLE: old = static_cast<LONG>(w->exStyle); if (write) w->exStyle = static_cast<DWORD>(*value); break;
    case GWL_ID: old = w->id; if (write) w->id = *value; break;
    case GWL_HWNDPARENT: old = reinterpret_cast<LONG_PTR>(w->parent); if (write) { SetLastError(ERROR_NOT_SUPPORTED); return false; } break;
    default:
      // The whole slot must lie inside the extra bytes: with 8 bytes and size 4, index 4 fits (4 +
      // 4 = 8) and index 5 does not. The test for a negative index comes first because the cast
      // would turn it into a huge number.
      if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      if (size == 4) {
        int32_t v;
        // memcpy, because an index need not be a multiple of the slot size and a direct access
        // could be misaligned.
        std::memcpy(&v, &w->extra[index], 4);
        old = v;
        if (write) {
          v = static_cast<int32_t>(*value);
          std::memcpy(&w->extra[index], &v, 4);
        }
      } else {
        std::memcpy(&old, &w->extra[index], sizeof old);
        if (write) std::memcpy(&w->extra[index], value, sizeof *value);
      }
  }
  *value = old;
  return true;
}

}  // namespace

LONG GetWindowLong(HWND hwnd, int index) {
  LONG_PTR v = 0;
  return Slot(hwnd, index, 4, &v, false) ? static_cast<LONG>(v) : 0;
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  LONG_PTR v = value;
  if (index == GWL_WNDPROC) {  // a pointer does not fit in 32 bits
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Slot(hwnd, index, 4, &v, true) ? static_cast<LONG>(v) : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  LONG_PTR v = 0;
  return Slot(hwnd, index, sizeof(LONG_PTR), &v, false) ? v : 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR v = value;
  return Slot(hwnd, index, sizeof(LONG_PTR), &v, true) ? v : 0;
}

// Calls the given procedure without consulting the window's own, so a replacement procedure can
// pass messages on to the one SetWindowLongPtr returned.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty paint cycle is what marks the window valid; without it the window would stay
      // invalid after an unhandled WM_PAINT.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      auto w = LookupWindow(hwnd);
      if (!w || !w->cls->background) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      return FillRect(reinterpret_cast<HDC>(wParam), &rc, w->cls->background) ? 1 : 0;
    }
  }
  return 0;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = WindowOrFail(hwnd);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  bool erase;
  {
    std::lock_guard<std::mutex> g(WindowTable().lock);
    ps->rcPaint = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
    erase = w->invalid && w->erase;
    // The area is cleared before any drawing, so an invalidation made during the paint is kept for
    // the next one instead of being lost.
    w->invalid = false;
    w->erase = false;
  }
  ps->hdc = GetDC(hwnd);
  // fErase is TRUE only when an erase was due and the handler returned 0, which leaves the
  // background to the caller. DefWindowProc returns 0 if the class has no brush.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  wchar_t ch = 0;
  bool shift = g_keyDown[VK_SHIFT] || g_keyDown[VK_LSHIFT] || g_keyDown[VK_RSHIFT];
  if (vk >= '0' && vk <= '9') ch = static_cast<wchar_t>(vk);
  else if (vk >= 'A' && vk <= 'Z') ch = static_cast<wchar_t>(shift ? vk : vk + 32);
  else if (vk == VK_SPACE) ch = L' ';
  else if (vk == VK_RETURN) ch = L'\r';
  else if (vk == VK_BACK) ch = 8;
  else if (vk == VK_ESCAPE) ch = 27;
  else if (vk == VK_TAB) ch = 9;
  if (!ch) return FALSE;
  auto q = ThisQueue();
  std::lock_guard<std::mutex> g(q->lock);
  // The copy keeps the window and lParam of the key message; only the message and the character
  // differ.
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = static_cast<WPARAM>(ch);
  q->posted.push_front(c);  // next in line, ahead of later keys
  q->WakeLocked();
  return TRUE;
}

SHORT GetKeyState(int vk) {
  // Guards the array index. The high bit alone reports a pressed key; no toggle state is kept.
  if (vk < 0 || vk > 255) return 0;
  return g_keyDown[vk] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return platform::display::ScreenWidth();
    case SM_CYSCREEN: return platform::display::ScreenHeight();
  }
  return 0;
}

BOOL MessageBeep(UINT) { return TRUE; }

namespace platform {
namespace window {

bool InjectKey(UINT vk, bool down, bool repeat) {
  if (vk > 255) return false;
  // The state is recorded even when no window can take the key, so GetKeyState stays right.
  // exchange also tells whether the key was already down.
  bool was = g_keyDown[vk].exchange(down);
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return false;
  // Bits of a key message's lParam: repeat count 1, bit 30 for a key that was down before, bit 31
  // for a release. A first press gives 1, a held key 0x40000001 and a release 0xC0000001.
  LPARAM l = 1;
  if (!down) l |= (1L << 30) | (1L << 31);
  else if (repeat || was) l |= 1L << 30;
  return PostMessage(target, down ? WM_KEYDOWN : WM_KEYUP, vk, l) != FALSE;
}

// Stubs are left out, so the count is 0 when no created window remains.
size_t WindowCount() {
  auto& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  size_t n = 0;
  for (auto& kv : t.windows) n += kv.second->stub ? 0 : 1;
  return n;
}

DWORD WindowThread(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w ? w->owner : 0;
}

}  // namespace window
}  // namespace platform

/*
 * CWndMng.cpp — see CWndMng.h.
 */
#include "CWndMng.h"

#include <algorithm>

#include "CControlCenter.h"
#include "TextInput.h"

namespace {

// Keeps the screens alive and in order by counting uses: the page list and the window stack each
// add a use for an entry, and DropUse deletes a window when the last one goes. Opening looks on
// the stack, then among the pages, and only then asks the creator table; closing unwinds from the
// top and shows what lies beneath, or the next page. m_bForward and m_bPlain, set by the opening
// and closing steps, tell PresentWnd how to redraw.
constexpr int kLastType = 58;

WndCreator s_creators[kLastType + 1] = {};
CWndMng::RecentreFn s_recentre = nullptr;

bool HasScreen(int type) { return type >= 1 && type <= kLastType && type != 42 && type != 56; }

}  // namespace

bool RegisterWndCreator(int type, WndCreator creator) {
  if (!HasScreen(type)) return false;
  s_creators[type] = creator;
  return true;
}

CBaseWnd* CreateWndByType(int type, CUWnd* parent) {
  if (!HasScreen(type) || !s_creators[type]) return nullptr;
  return s_creators[type](parent, type);
}

void CWndMng::SetRecentreHook(RecentreFn fn) { s_recentre = fn; }

CWndMng::DispatchScope::~DispatchScope() {
  // Nested scopes only count down; the outermost one deletes.
  if (--m_mng.m_nDispatchDepth > 0) return;
  std::vector<CBaseWnd*> doomed;
  // The list is emptied first and the depth is already 0, so a destructor that closes another
  // window deletes it directly and never alters the list being walked.
  doomed.swap(m_mng.m_pendingDelete);
  for (CBaseWnd* w : doomed) delete w;
}

CWndMng::~CWndMng() {
  // A window that is both a page and on the stack loses one use in each loop and is deleted at the
  // last.
  for (const Entry& e : m_pages) DropUse(e.wnd);
  for (const Entry& e : m_stack) DropUse(e.wnd);
  m_pages.clear();
  m_stack.clear();
  for (CBaseWnd* w : m_pendingDelete) delete w;
}

void CWndMng::DropUse(CBaseWnd* w) {
  if (!w || w->Release() > 0) return;
  if (m_nDispatchDepth > 0)
    m_pendingDelete.push_back(w);
  else
    delete w;
}

CUWnd* CWndMng::GetActiveWnd() { return m_stack.empty() ? nullptr : m_stack.back().wnd; }

CBaseWnd* CWndMng::AddWindow(int type) {
  for (const Entry& e : m_pages)
    if (e.type == type && e.wnd) return e.wnd;
  CBaseWnd* w = CreateWndByType(type, nullptr);
  if (!w) return nullptr;
  // The list holds one use, taken below; asking again for an existing page returns it without
  // adding another.
  m_pages.push_back({type, w, (type == WND_ID_MAIN || type == WND_ID_EPHEMERIS) ? 1 : 0});
  w->AddRef();
  return w;
}

void CWndMng::ApplyPageOrder() {
  CControlCenter* cc = CControlCenter::Instance();
  struct Ordered {
    int order;
    Entry e;
  };
  std::vector<Ordered> sorted;
  std::vector<Entry> rest;
  for (Entry e : m_pages) {
    int order = -1;
    if (cc->GetPageOrder(e.type, order) && order >= 0) {
      e.inCycle = 1;
      sorted.push_back({order, e});
    } else {
      rest.push_back(e);
    }
  }
  // Stable, so pages with equal stored orders keep their creation order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Ordered& a, const Ordered& b) { return a.order < b.order; });
  std::vector<Entry> pages;
  for (const Ordered& o : sorted) pages.push_back(o.e);
  // Pages without a stored order follow the sorted ones in reverse: A, B, C are appended as C, B,
  // A.
  pages.insert(pages.end(), rest.rbegin(), rest.rend());
  m_pages.swap(pages);
  for (const Entry& e : m_pages) {
    if (e.inCycle) {
      m_nCurPage = e.type;
      break;
    }
  }
}

int CWndMng::SavePageOrder() {
  CControlCenter* cc = CControlCenter::Instance();
  int c = 0;
  // Only pages in the cycle use up a number, so stored orders run 0, 1, 2 without gaps.
  for (const Entry& e : m_pages) cc->SetPageOrder(e.type, e.inCycle ? c++ : -1);
  return cc->SaveConfig();
}

int CWndMng::GetFirstPage() const {
  for (const Entry& e : m_pages)
    if (e.inCycle) return e.type;
  return WND_ID_MAIN;
}

int CWndMng::NextPageIndex() const {
  const int n = static_cast<int>(m_pages.size());
  // If the current page isn't listed, at ends at n, the first scan is skipped and the second
  // starts from the front. The second scan may return the current page itself when it is the only
  // one in the cycle; n means the cycle is empty.
  int at = 0;
  while (at < n && m_pages[at].type != m_nCurPage) ++at;
  for (int i = at + 1; i < n; ++i)
    if (m_pages[i].inCycle) return i;
  for (int i = 0; i < n; ++i)
    if (m_pages[i].inCycle) return i;
  return n;
}

CBaseWnd* CWndMng::FindWnd(int type, bool toTop) {
  if (type == WND_ID_RESERVED) return nullptr;
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].type != type) continue;
    // A copy, because Push may reallocate the stack and leave a reference dangling.
    const Entry found = m_stack[i];
    // Adds a second entry on top and keeps the older one, with a use for each; OpenWnd's dropOlder
    // removes the older.
    if (toTop && i + 1 != m_stack.size()) Push({found.type, found.wnd, 0});
    if (found.wnd) return found.wnd;
    break;
  }
  for (const Entry& e : m_pages) {
    if (e.type == type) {
      // Pages are pushed whatever toTop says.
      Push(e);
      return e.wnd;
    }
  }
  return nullptr;
}

CBaseWnd* CWndMng::OpenWnd(int type, CUWnd* parent, bool dropOlder) {
  // A window change leaves an open text entry as its back key does, before
  // a new screen's fields take the shared entry.
  CTextInput::LeaveShown();
  CBaseWnd* w = FindWnd(type, true);
  m_bForward = 1;
  m_bPlain = 0;
  if (!w) {
    w = CreateWndByType(type, parent);
    if (!w) return nullptr;
    Push({type, w, 0});
    // FindWnd found no such window, so there is no older entry to drop.
    dropOlder = false;
  }
  w->SetOwner(parent);
  if (dropOlder && m_stack.size() >= 2) {
    // Starts just below the top, so the entry in use is never the one removed.
    for (size_t i = m_stack.size() - 1; i-- > 0;) {
      if (m_stack[i].type == type) {
        // The top entry still holds the window.
        m_stack[i].wnd->Release();
        m_stack.erase(m_stack.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  return w;
}

CBaseWnd* CWndMng::ShowWnd(int type, CUWnd* parent, bool animate) {
  CBaseWnd* w = OpenWnd(type, parent, false);
  PresentWnd(w, animate);
  return w;
}

void CWndMng::PresentWnd(CUWnd* window, bool animate) {
  if (!window) return;
  CTextInput::LeaveShown();
  window->PreShow();
  if (!animate) return;
  if (m_bPlain)
    window->Invalidate(1);
  else
    window->DynamicInvalid(1, m_bForward ? 4 : 3);
}

void CWndMng::CloseDownTo(size_t index) {
  if (m_stack.size() > index) CTextInput::LeaveShown();
  while (m_stack.size() > index) {
    const Entry e = m_stack.back();
    // Popped before the hide calls, so code they run no longer sees this window on the stack.
    m_stack.pop_back();
    if (!e.wnd) continue;
    e.wnd->SetStateVisable(0);
    e.wnd->OnHide(0);
    // The qualified name runs the base version, so no override in a screen class takes part.
    e.wnd->CUWnd::CloseWnd();
    DropUse(e.wnd);
  }
}

CBaseWnd* CWndMng::CloseWndAndGetActive(unsigned int widgetId) {
  size_t found = m_stack.size();
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].wnd && m_stack[i].wnd->GetWidgetID() == widgetId) {
      found = i;
      break;
    }
  }
  if (found == m_stack.size()) return nullptr;
  // Makes PresentWnd use the returning transition instead of the opening one.
  m_bForward = 0;
  m_bPlain = 0;
  CloseDownTo(found);
  if (m_stack.empty()) {
    const int next = NextPageIndex();
    if (next >= 0 && next < static_cast<int>(m_pages.size())) {
      m_bPlain = 1;
      const Entry& page = m_pages[next];
      Push(page);
      m_nCurPage = page.type;
      if (page.type == WND_ID_MAP && s_recentre) s_recentre(page.wnd);
    }
  }
  if (m_stack.empty()) return nullptr;
  CBaseWnd* top = m_stack.back().wnd;
  // The entry beneath may have changed, so the owner is set again from the stack.
  top->SetOwner(m_stack.size() >= 2 ? m_stack[m_stack.size() - 2].wnd : nullptr);
  PresentWnd(top, true);
  return top;
}

CBaseWnd* CWndMng::GoToPage(int type, bool animate) {
  size_t keep = 0;
  // Keeps the topmost match and all below it. For a stack of 1, 45, 28, going to 45 closes only
  // 28; going to 16 stops at 1 and closes both others. Without a match the whole stack is closed.
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].type == type || m_stack[i].type == WND_ID_MAIN) {
      keep = i + 1;
      break;
    }
  }
  CloseDownTo(keep);
  if (type == WND_ID_MAIN) m_nCurPage = WND_ID_MAIN;
  CBaseWnd* w = OpenWnd(type, nullptr, false);
  PresentWnd(w, animate);
  return w;
}

/*
 * CBaseWnd.cpp — see CBaseWnd.h.
 */
#include "CBaseWnd.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <vector>

#include "CWndMng.h"
#include "PopupMenu.h"

#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"

namespace {
// Supplies the plumbing screens share: access to the window manager and the navigation session,
// switching between screens, popup menu marking and the title bar. The switching helpers look up
// the manager, hide the current screen, let the manager produce the next one and pass it through
// Finish, which makes it visible. The session is one pointer for the whole program, with an idle
// object standing in while none is installed.
INaviSession g_idleSession;
INaviSession* g_session = nullptr;
}  // namespace

double INaviSession::GetSpeed() { return CGpsDataHub::Instance()->GetFix().speed; }

// wcsncpy fills the rest of the buffer with zeros, so this short title is terminated.
CBaseWnd::CBaseWnd(CUWnd* parent, int type) : CUWnd(parent), m_pTitle(new wchar_t[kTitleChars]), m_nType(type) {
  wcsncpy(m_pTitle, L"No Name", kTitleChars);
}

CBaseWnd::~CBaseWnd() { delete[] m_pTitle; }

void CBaseWnd::SetNaviSession(INaviSession* session) { g_session = session; }

// Returns a reference in either case, so callers need no null check.
INaviSession& CBaseWnd::NaviSession() { return g_session ? *g_session : g_idleSession; }

CWndMng* CBaseWnd::Manager() {
  IUMainFrame* frame = GetMainFrame();
  // The cast also yields null when the frame's manager is not a CWndMng.
  return frame ? dynamic_cast<CWndMng*>(frame->GetWndMng()) : nullptr;
}

bool CBaseWnd::IsDeleteCommand(int commandId) {
  // Menu commands are the ids of their texts: delete (170, 642, 1189),
  // clear all (172), delete current (401, 677), delete all (402, 643,
  // 678), clear data (761).
  static const int kDeletes[] = {170, 172, 401, 402, 642, 643, 677, 678, 761, 1189};
  return std::find(std::begin(kDeletes), std::end(kDeletes), commandId) != std::end(kDeletes);
}

void CBaseWnd::SetMenuData(const MenuItem* items, int count) {
  // The caller's rows are const, so the marks go on a copy. Null items or a count of 0 or less
  // give an empty menu.
  std::vector<MenuItem> marked(items, items + (items && count > 0 ? count : 0));
  for (MenuItem& item : marked)
    if (IsDeleteCommand(item.commandId)) item.destructive = 1;
  CUWnd::SetMenuData(marked.data(), static_cast<int>(marked.size()));
}

CBaseWnd* CBaseWnd::OpenWnd(int type, bool dropOlder) {
  CWndMng* mng = Manager();
  return mng ? mng->OpenWnd(type, this, dropOlder) : nullptr;
}

CBaseWnd* CBaseWnd::Finish(CBaseWnd* shown) {
  if (shown) {
    // The screen finishes its preparation before it becomes visible; null passes straight through.
    shown->OnFinishShowWnd();
    shown->SetStateVisable(1);
  }
  return shown;
}

CBaseWnd* CBaseWnd::SwitchToWnd(int type, bool animate) {
  CWndMng* mng = Manager();
  if (!mng) return nullptr;
  // Hidden only after the manager is known to exist, otherwise the current screen would vanish
  // with nothing to replace it.
  SetStateVisable(0);
  return Finish(type == WND_ID_NAVIMAP ? mng->GoToPage(WND_ID_NAVIMAP, animate) : mng->ShowWnd(type, this, animate));
}

CBaseWnd* CBaseWnd::OpenCompassOrNaviMap(bool animate) {
  CWndMng* mng = Manager();
  if (!mng) return nullptr;
  SetStateVisable(0);
  const bool navigating = NaviSession().GetState() == 1;
  return Finish(navigating ? mng->GoToPage(WND_ID_NAVIMAP, animate) : mng->ShowWnd(WND_ID_COMPASS, this, animate));
}

void CBaseWnd::CloseWnd(unsigned int widgetId) {
  IUMainFrame* frame = GetMainFrame();
  if (IUWndMng* mng = frame ? frame->GetWndMng() : nullptr) mng->CloseWnd(widgetId);
}

namespace {
constexpr int kTitleBarBmp = 119;
}

void CBaseWnd::SetTitleBarText(CMultiText* bar, int stringId) {
  if (!bar) return;
  // Room for 32 characters and the terminator; zeroed so that the text starts out empty.
  wchar_t text[33] = {};
  CReskeeper::Instance()->RequestString(stringId, text, 33);
  const wchar_t* lines[1] = {text};
  const RECT rects[1] = {{4, 0, 240, 26}};
  const unsigned formats[1] = {9};
  bar->SetTexts(lines, 1);
  bar->SetRects(rects, 1);
  bar->SetFormats(formats, 1);
  bar->SetTextColor(0xFFFFFF);
}

void CBaseWnd::CreateTitleBar(CUWnd* parent, CMultiText* bar, int stringId) {
  // Returning before the bitmap request means a null bar takes no reference.
  if (!bar) return;
  bar->Create(parent, RECT{0, 0, 240, 26});
  if (HBITMAP back = CReskeeper::Instance()->RequestBmp(kTitleBarBmp)) bar->SetBackBMP(back, nullptr);
  SetTitleBarText(bar, stringId);
}

void CBaseWnd::ReleaseTitleBarBmp() { CReskeeper::Instance()->ReleaseBmp(kTitleBarBmp); }

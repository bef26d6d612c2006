/*
 * CWndMng.h — the window manager: the pages (a fixed set of screens made at
 * start-up that the user cycles through, in the configured order) and the
 * window stack, whose top is the active screen; the window factory that
 * makes a screen from its window type.
 *
 * Ownership: every page entry and every stack entry holds one use of its
 * window (CBaseWnd::AddRef); the window is deleted when its last entry
 * goes.  A window closed while a message is being dispatched (a screen that
 * closes itself from its own handler) leaves the stack at once but is
 * deleted when that dispatch ends (DispatchScope).
 *
 * A window opened, shown or closed first leaves the text entry open on the
 * screen as its back key does (CTextInput::LeaveShown).
 *
 * Threads: the GUI thread only.
 */
#ifndef PROGRAM_SHELL_CWNDMNG_H
#define PROGRAM_SHELL_CWNDMNG_H

#include <vector>

#include "CBaseWnd.h"
#include "UApplication.h"

/* Window types (the screens of each type are made by their folders). */
enum EnWndType : int {
  WND_ID_MAIN = 1,
  WND_ID_MAP = 16,
  WND_ID_EPHEMERIS = 18,
  WND_ID_NAVIMAP = 27,
  WND_ID_SET = 28,
  WND_ID_TOOL = 45,
  WND_ID_COMPASS = 47,
  WND_ID_RESERVED = 59,
  WND_ID_PROGRESS = -1
};

/* Makes the screen of one type with (parent, type). */
using WndCreator = CBaseWnd* (*)(CUWnd* parent, int type);
/* Installs the creator of a type (each screen folder at start); false for
 * the types that have no screen (42, 56, outside 1-58).  Null removes it. */
bool RegisterWndCreator(int type, WndCreator creator);
/* A new screen of that type, or null for a type without a screen. */
CBaseWnd* CreateWndByType(int type, CUWnd* parent);

class CWndMng : public IUWndMng {
 public:
  struct Entry {
    int type;
    CBaseWnd* wnd;
    int inCycle;
  };

  CWndMng() = default;
  virtual ~CWndMng();
  CWndMng(const CWndMng&) = delete;
  CWndMng& operator=(const CWndMng&) = delete;

  // IUWndMng
  /* Closes the stack entry of that widget id and every entry above it; an
   * emptied stack takes the next page of the cycle.  The new active
   * window (shown), or null. */
  void CloseWnd(unsigned int widgetId) override { CloseWndAndGetActive(widgetId); }
  CUWnd* GetActiveWnd() override;

  CBaseWnd* CloseWndAndGetActive(unsigned int widgetId);
  /* The page of that type, made when missing; types 1 and 18 are always
   * in the cycle. */
  CBaseWnd* AddWindow(int type);
  /* Orders the pages by their stored page orders (once, at start-up). */
  void ApplyPageOrder();
  /* Stores the order of the pages in the cycle (-1 for the others) and
   * saves the settings; the save's result. */
  int SavePageOrder();
  int GetFirstPage() const;
  /* Index into the page list of the page after the current one. */
  int NextPageIndex() const;
  /* The window of that type on the stack (brought to the top when toTop)
   * or among the pages (pushed); null when neither holds one. */
  CBaseWnd* FindWnd(int type, bool toTop);
  /* The window of that type on top of the stack (made when missing), not
   * shown; dropOlder removes an older entry of the same type. */
  CBaseWnd* OpenWnd(int type, CUWnd* parent, bool dropOlder);
  CBaseWnd* ShowWnd(int type, CUWnd* parent, bool animate);
  /* Unwinds the stack down to an entry of that type or the main menu, then
   * opens and shows the type. */
  CBaseWnd* GoToPage(int type, bool animate);
  void PresentWnd(CUWnd* window, bool animate);

  std::vector<Entry>& GetPages() { return m_pages; }
  const std::vector<Entry>& GetStack() const { return m_stack; }
  int GetCurrentPage() const { return m_nCurPage; }

  /* Called after the map browse page comes back as the next page of the
   * cycle, to re-centre it on the position; none until the browse screen
   * installs it. */
  using RecentreFn = void (*)(CBaseWnd* mapPage);
  static void SetRecentreHook(RecentreFn fn);

  /* Wraps the dispatch of one message: windows closed meanwhile are
   * deleted when the outermost scope ends. */
  class DispatchScope {
   public:
    explicit DispatchScope(CWndMng& mng) : m_mng(mng) { ++m_mng.m_nDispatchDepth; }
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    CWndMng& m_mng;
  };

 private:
  /* Drops one use of w; deletes it (now or after the dispatch) at 0. */
  void DropUse(CBaseWnd* w);
  /* Hides, closes and drops the entries from the top down to index. */
  void CloseDownTo(size_t index);
  /* Every stack entry holds one use of its window, whoever pushed it. */
  void Push(const Entry& e) {
    m_stack.push_back(e);
    if (e.wnd) e.wnd->AddRef();
  }

  std::vector<Entry> m_pages;
  std::vector<Entry> m_stack;
  int m_nCurPage = WND_ID_MAIN;
  int m_bForward = 1;
  int m_bPlain = 0;
  int m_nDispatchDepth = 0;
  std::vector<CBaseWnd*> m_pendingDelete;
};

#endif  // PROGRAM_SHELL_CWNDMNG_H

/*
 * CSearchMenuWnd.h — the search menu (window type 20), the entry to every
 * search: a grid of search categories under the status bar, reached from
 * the main menu.  The full table of 19 categories is offered when the map
 * data set is of the newest format (g_bMapDataA11), else the reduced one
 * of waypoints, city and recent searches.  A category's index is the one
 * every later search screen keeps (its title is string index + 374).
 *
 * Choosing opens: 0 the waypoint list (6), 1 the POI search (23), 5 and 6
 * the address search (22), the others the class search (21).  The next
 * screen reads GetChosen() of its parent when it is made.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CSEARCHMENUWND_H
#define PROGRAM_MAPNAV_SEARCH_CSEARCHMENUWND_H

#include "CBaseWnd.h"

class CListCtrl;
class CStatusBarCtrl;

class CSearchMenuWnd : public CBaseWnd {
 public:
  enum : int { kType = 20 };
  static constexpr int kFullEntries = 19, kReducedEntries = 3;
  struct Category {
    int bitmap;
    int text;  // string id, = index + 374
  };
  static const Category kFull[kFullEntries];
  static const Category kReduced[kReducedEntries];

  CSearchMenuWnd(CUWnd* parent, int type);
  ~CSearchMenuWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int CreateMenu() override { return 0; }

  /* The category of the last choice (0 before any). */
  int GetChosen() const { return m_nChosen; }
  /* The window type that opens for a category. */
  static int TargetOf(int category);
  /* The grid's entries: 19 or 3. */
  int GetEntryCount() const { return m_nEntries; }

 private:
  const Category* Table() const { return m_nEntries == kFullEntries ? kFull : kReduced; }

  CListCtrl* m_pGrid;
  CStatusBarCtrl* m_pStatus;
  int m_nChosen = 0;
  int m_nEntries;
  int m_bCreated = 0;
};

#endif  // PROGRAM_MAPNAV_SEARCH_CSEARCHMENUWND_H

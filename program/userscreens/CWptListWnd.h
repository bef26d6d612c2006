/*
 * CWptListWnd.h — the waypoint list (window type 6): the waypoint
 * manager's cached waypoints with icon, name and distance from the
 * position, filtered by a typed name search and sorted by name, distance
 * or time.  In browse mode (1) Enter edits the row's waypoint; in pick
 * mode (3) Enter hands the row's index to the parent (1048, p2 a pointer to
 * the index, valid during the call) and closes the list.  The menu adds,
 * edits, sets an alarm radius, shows on the map, navigates, sorts and
 * deletes.
 *
 * The rows are the manager's shared cache, sorted in place: other users of
 * the manager see this order until it reloads.  The sort order belongs to
 * the program run (by name at start) and outlives the screen.
 * Distances come from the current fix; without one the column reads "N/A"
 * and the first usable fix refreshes them.
 *
 * Every bitmap requested (the list's skin, the icons of the rows drawn) is
 * released when the screen goes.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CWPTLISTWND_H
#define PROGRAM_USERSCREENS_CWPTLISTWND_H

#include <map>
#include <string>

#include "BaseList.h"
#include "CBaseWnd.h"

class CMultiText;
class CNameInputBtn;
class CText;
class CWayPt;

class CWptListWnd : public CBaseWnd, public CallbackObject<void*, int> {
 public:
  enum : int { kBrowse = 1, kPick = 3 };
  enum : int { kSortName = 0, kSortDistance = 1, kSortTime = 2 };
  /* Menu commands (their string ids). */
  enum : int {
    kCmdAdd = 1183,
    kCmdEdit = 1184,
    kCmdAlarm = 126,
    kCmdMap = 1187,
    kCmdNavigate = 1188,
    kCmdSortDistance = 1186,
    kCmdSortName = 1185,
    kCmdSortTime = 1190,
    kCmdDeleteOne = 401,
    kCmdDeleteAll = 402
  };
  static constexpr int kMenuEntries = 10;

  CWptListWnd(CUWnd* parent, int type);
  ~CWptListWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;
  void SetWndMode(int mode) override { m_nMode = mode; }

  /* Row callback: cell 0 the icon bitmap, 1 the name, 2 the distance. */
  void* Invoke(int row, int cell) override;

  /* The row count follows the manager's cached count. */
  void UpdateItemCount();
  /* The menu as it would open now: commands and disabled flags. */
  void MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]);

  int GetMode() const { return m_nMode; }
  CVirtualList* GetList() const { return m_pList; }
  CNameInputBtn* GetSearch() const { return m_pSearch; }
  bool DistancesStale() const { return m_bStale; }
  static int GetSortOrder() { return s_nSortOrder; }
  /* Back to the program's start (by name); tests. */
  static void ResetSortOrder() { s_nSortOrder = kSortName; }

  /* The name order: text part (UTF-16 units), then trailing number, then
   * the whole name. */
  static bool NameLess(const CWayPt* a, const CWayPt* b);
  /* Sorts the manager's cache by order. */
  static void SortCache(int order);

 private:
  bool FixUsable();
  void RecomputeDistances();
  void Sort(int order);
  CWayPt* Selected();
  void EditSelected();
  void OpenAlarmRadius();
  void DeleteOne();
  void DeleteAll();
  void Repaint();

  CMultiText* m_pTitle;
  CText* m_pFindLabel;
  CNameInputBtn* m_pSearch;
  CVirtualList* m_pList;
  int m_nMode = kBrowse;
  std::wstring m_search;
  bool m_bStale = false;
  bool m_bCreated = false;
  std::map<int, HBITMAP> m_icons;  // icon bitmaps requested for rows, one reference each
  std::wstring m_cellName, m_cellDistance;
  int m_nPicked = -1;

  static int s_nSortOrder;
};

#endif  // PROGRAM_USERSCREENS_CWPTLISTWND_H

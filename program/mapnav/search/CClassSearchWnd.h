/*
 * CClassSearchWnd.h — the class search screen (window type 21): every
 * search-menu category that is not waypoints, all POIs, addresses or
 * crossings.  For a class (towns, a POI big class, the exit layers) it
 * lists at once everything of the class around the search reference point
 * and narrows the list on request by a name or by pinyin initials (the
 * quick-spell screen); for the recent searches (category 3) it lists the
 * history records, newest first, which the user can delete one by one or
 * all at once.  A chosen row opens the detail screen (window type 26).
 *
 * The screen owns its search proxy and its list; the history records of
 * the rows belong to the history list.  The search callback runs on the
 * search task's thread and only posts message 1065 to the main frame; it
 * reaches the screen through a process-wide pointer that destruction
 * clears after it has released the query (so no callback runs afterwards).
 *
 * Threads: the GUI thread, except the callback.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CCLASSSEARCHWND_H
#define PROGRAM_MAPNAV_SEARCH_CCLASSSEARCHWND_H

#include <cstdint>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "PopupMenu.h"

class CButton;
class CMultiText;
class CNameInputBtn;
class CQueryProxy;
class CResultListCtrl;
struct StUserWayPoint;

class CClassSearchWnd : public CBaseWnd {
 public:
  static constexpr int kType = 21;
  static constexpr int kCategoryTowns = 2, kCategoryHistory = 3;
  static constexpr uint8_t kClassTowns = 255, kClassExits = 254;
  // Menu commands (each the id of its title string).
  enum : int {
    kCmdDeleteOne = 677,
    kCmdDeleteAll = 678,
    kCmdPickRef = 681,
    kCmdRefHere = 682,
    kCmdByName = 684
  };
  static constexpr UINT kMsgSearch = 1065;  // search progress, as the POI search

  /* The category is the search menu's last choice when the parent is the
   * search menu, else the one given (0 by default). */
  CClassSearchWnd(CUWnd* parent, int type, int category = 0);
  ~CClassSearchWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long how) override;
  void OnFinishShowWnd() override;
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* The class code of a search-menu category: 255 towns, 254 the exit
   * layers 17-19, a POI big class, or 0 (none: the recent searches and
   * unknown categories). */
  static uint8_t ClassCode(int category);
  /* The entries of the screen's menu as they stand. */
  std::vector<MenuItem> MenuItems();

  // ---- Read by tests
  int GetCategory() const { return m_nCategory; }
  CResultListCtrl* GetList() const { return m_pList; }
  CQueryProxy* GetProxy() const { return m_pProxy; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CButton* GetSearchButton() const { return m_pSearch; }
  CButton* GetInitialsButton() const { return m_pInitials; }
  bool IsInputShown() const { return m_bInputShown; }
  const std::vector<StUserWayPoint*>& GetRecords() const { return m_records; }

 private:
  void RunSearch(const std::wstring& text, int kind);
  void OnSearchProgress(LPARAM status);
  void AppendRow(int index);
  void LoadHistory();
  void ShowList();
  void ShowInput();
  void OpenDetail();
  void DeleteRecords(bool all);
  bool MenuOpen();

  int m_nCategory;
  uint8_t m_nClass;
  CMultiText* m_pTitle;
  CResultListCtrl* m_pList = nullptr;
  CButton* m_pSearch;
  CButton* m_pInitials;
  CNameInputBtn* m_pName;
  bool m_bInputShown = false;
  bool m_bPageSeen = false;
  CQueryProxy* m_pProxy = nullptr;
  std::vector<StUserWayPoint*> m_records;  // newest first, owned by the history list
  bool m_bCreated = false;
};

/* Registers the screen as window type 21. */
void RegisterClassSearchWnd();

#endif  // PROGRAM_MAPNAV_SEARCH_CCLASSSEARCHWND_H

/*
 * CRouteListWnd.h — the saved-route list (window type 8): the route
 * manager's routes with name and point count, a mark on the route being
 * navigated.  From here routes are made (the route edit screen, type 9),
 * edited, navigated forwards or backwards, copied, measured (length and
 * area), shown on the map and deleted, and the route design screen
 * (type 10) is opened.
 *
 * Every store result is checked: a copy, delete or delete-all the store
 * refuses shows the saving-failed notice; the edit screen is not opened
 * and the map is not touched then.  A route the engine heap cannot hold
 * whole is neither edited nor copied: a box names it and nothing stored
 * changes.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CROUTELISTWND_H
#define PROGRAM_USERSCREENS_CROUTELISTWND_H

#include <string>

#include "BaseList.h"
#include "CBaseWnd.h"

class CButton;
class CMultiText;
class CRoute;

class CRouteListWnd : public CBaseWnd, public CallbackObject<void*, int> {
 public:
  /* Menu commands (their string ids), in menu order. */
  enum : int {
    kCmdAdd = 1251,
    kCmdEdit = 1252,
    kCmdMeasure = 782,
    kCmdMap = 1187,
    kCmdNavigate = 1188,
    kCmdReverse = 128,
    kCmdCopy = 129,
    kCmdDeleteOne = 401,
    kCmdDeleteAll = 402,
    kCmdDesign = 1560
  };
  static constexpr int kMenuEntries = 10;

  CRouteListWnd(CUWnd* parent, int type);
  ~CRouteListWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Row callback: cell 0 the navigation mark, 1 the name, 2 the count. */
  void* Invoke(int row, int cell) override;
  /* The menu as it would open now: commands and disabled flags. */
  void MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]);
  /* The length-and-area text of the selected route (empty without). */
  std::wstring MeasureText();

  CVirtualList* GetList() const { return m_pList; }
  CButton* GetNewButton() const { return m_pNew; }
  CButton* GetCloseButton() const { return m_pClose; }

 private:
  CRoute* Selected();
  /* The selected route with its points read; null without one, and after
   * the too-large box when the engine heap cannot hold its points. */
  CRoute* SelectedWithPoints();
  void Refresh();
  void NewRoute();
  void Edit();
  void Measure();
  void Copy();
  void DeleteOne();
  void DeleteAll();
  void Repaint();

  CMultiText* m_pTitle;
  CVirtualList* m_pList;
  CButton* m_pNew;
  CButton* m_pClose;
  bool m_bCreated = false;
  HBITMAP m_naviMark = nullptr;
  std::wstring m_cellName, m_cellCount;
};

#endif  // PROGRAM_USERSCREENS_CROUTELISTWND_H

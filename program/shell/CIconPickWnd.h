/*
 * CIconPickWnd.h — the icon picker (window type 7): a 7 x 7 grid of the
 * waypoint icons of one icon group under the group's title; the menu (F4)
 * switches the group.  Return tells the parent the chosen resource icon id
 * (1048, p1 a pointer to it, valid during the call) and closes the screen
 * (1029).  The waypoint screens preselect their current symbol with
 * SelectIcon.
 *
 * Groups 0-7 and their icons come from CIconManage; the icons' bitmaps
 * from the resource pack, held while they are in the grid.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CICONPICKWND_H
#define PROGRAM_SHELL_CICONPICKWND_H

#include <vector>

#include "CBaseWnd.h"

class CListCtrl;
class CText;

enum : uint32_t { NM_ICON_CHOSEN = 1048, NM_CLOSE_SCREEN = 1029 };

class CIconPickWnd : public CBaseWnd {
 public:
  static constexpr int kGroups = 8;
  /* Title string of each group; also the group's menu command. */
  static const int kGroupTitles[kGroups];

  CIconPickWnd(CUWnd* parent, int type);
  ~CIconPickWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Shows the group holding the icon with it selected; group 0 and its
   * first icon when no group holds it. */
  void SelectIcon(int resourceIconId);
  int GetGroup() const { return m_nGroup; }
  CListCtrl* GetList() const { return m_pList; }
  CText* GetTitleText() const { return m_pTitle; }

 private:
  void Fill(int group, int selected);
  void DropIcons();

  CListCtrl* m_pList;
  CText* m_pTitle;
  int m_nGroup = 0;
  int m_nChosen = -1;
  std::vector<int> m_held;  // icon bitmaps requested for the grid
  HBITMAP m_normal = nullptr, m_active = nullptr, m_titleBack = nullptr;
};

#endif  // PROGRAM_SHELL_CICONPICKWND_H

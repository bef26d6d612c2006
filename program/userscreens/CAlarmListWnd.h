/*
 * CAlarmListWnd.h — the alarm-point list (window type 53): the stored
 * waypoints with an alarm radius, as the alarm-point manager holds them
 * (by name), with icon, name and radius in the distance unit.  Enter and
 * the menu's first entry edit the row's point (the alarm-point edit
 * screen); the menu also shows it on the map, navigates to it and takes
 * the alarm off one point or all of them (no question asked).  Taking the
 * alarm off keeps the waypoint stored.
 *
 * Every row is read from the manager when drawn; the row count follows the
 * manager on every show.  A removal the store refuses shows the
 * saving-failed notice and leaves list and map as they were.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CALARMLISTWND_H
#define PROGRAM_USERSCREENS_CALARMLISTWND_H

#include <map>
#include <string>

#include "BaseList.h"
#include "CBaseWnd.h"

class CMultiText;

class CAlarmListWnd : public CBaseWnd, public CallbackObject<void*, int> {
 public:
  /* Menu commands (their string ids). */
  enum : int { kCmdEdit = 130, kCmdMap = 1187, kCmdNavigate = 1188, kCmdRemoveOne = 401, kCmdRemoveAll = 402 };
  static constexpr int kMenuEntries = 5;

  CAlarmListWnd(CUWnd* parent, int type);
  ~CAlarmListWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Row callback: cell 0 the icon bitmap, 1 the name, 2 the radius. */
  void* Invoke(int row, int cell) override;
  /* The menu as it would open now: commands and disabled flags. */
  void MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]);

  CVirtualList* GetList() const { return m_pList; }

 private:
  void UpdateItemCount();
  void Edit();
  void RemoveOne();
  void RemoveAll();
  void Repaint();

  CMultiText* m_pTitle;
  CVirtualList* m_pList;
  bool m_bCreated = false;
  std::map<int, HBITMAP> m_icons;  // icon bitmaps requested for rows, one reference each
  std::wstring m_cellName, m_cellRadius;
};

#endif  // PROGRAM_USERSCREENS_CALARMLISTWND_H

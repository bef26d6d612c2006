/*
 * CAreaRecordWnd.h — the saved area records (window type 55, from the area
 * menu's "读取"): the stored records newest first; the menu views one on
 * the collection screen, deletes one or all, or writes one to the memory
 * card as a KML file.
 *
 * The list is read again each time the screen is shown (which also fills
 * the store's name cache) and emptied when the screen is closed.  A row
 * goes only when the store deleted its record.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREARECORDWND_H
#define PROGRAM_MAPNAV_AREA_CAREARECORDWND_H

#include <memory>
#include <string>
#include <vector>

#include "CBaseWnd.h"

class CBaseList;
class CMultiText;

class CAreaRecordWnd : public CBaseWnd {
 public:
  static constexpr int kWndType = 55;
  enum : int { kCmdView = 641, kCmdDelete = 642, kCmdDeleteAll = 643, kCmdToCard = 644 };

  CAreaRecordWnd(CUWnd* parent, int type);
  ~CAreaRecordWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  void OnShow(unsigned long flags) override;
  void OnHide(unsigned long flags) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Shows the record of row index on the collection screen. */
  void ViewRecord(int index);
  /* Whether a file can be made in the card root now (the probe file is
   * removed again). */
  static bool CardWritable();

  /* The menu's entries: command ids, and which are disabled. */
  std::vector<int> MenuCommands() const;
  std::vector<int> MenuDisabled() const;
  CBaseList* GetList() const { return m_pList; }

 private:
  std::wstring CurrentName() const;

  std::unique_ptr<CMultiText> m_pTitleBar;
  CBaseList* m_pList;
  int m_bCreated = 0;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREARECORDWND_H

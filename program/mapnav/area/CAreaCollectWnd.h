/*
 * CAreaCollectWnd.h — the area collection screen (window type 54): the
 * satellite or point count, the position accuracy, the length and the area
 * of the current record, the area map and two buttons (record / start /
 * pause / continue / add point, and save, which saves a record that has
 * a point and does nothing else; while a walk is measured the focus is on
 * save once the record has a point, on pause before).  Live fixes drive
 * the collection; the menu starts a new task, continues a stopped record,
 * switches the collection method and, for a stopped record, changes its
 * area unit.
 *
 * The keys are always the buttons': Left and Right move between them and
 * Return acts on the one drawn selected.  A stopped record (saved, or
 * shown from the records) has the focus on continue, which continues it
 * as the menu does; F1 and F2 then zoom its map.  A save that succeeds
 * says so in a box naming the record.
 *
 * The screen takes the receiver's raw fix message (0x40B); the fix filter
 * (CFixHistory) decides which fixes count as movement.  A save that the
 * store refuses says "保存失败!" and leaves the record as it was, so the
 * save can be tried again.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREACOLLECTWND_H
#define PROGRAM_MAPNAV_AREA_CAREACOLLECTWND_H

#include <memory>
#include <string>
#include <vector>

#include "CAreaMapOverlay.h"
#include "CBaseWnd.h"
#include "CFixHistory.h"
#include "CGeoPt.h"

class CButton;
class CMultiText;
class CText;

class CAreaCollectWnd : public CBaseWnd {
 public:
  static constexpr int kWndType = 54;
  enum : int {
    kCmdNewTask = 620,
    kCmdContinue = 621,
    kCmdTrack = 622,
    kCmdFeature = 623,
    kCmdUnit = 627
  };

  CAreaCollectWnd(CUWnd* parent, int type);
  ~CAreaCollectWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long flags) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Loads a stored record and shows it (state 3). */
  void ShowRecord(const wchar_t* name);
  /* The tip shows string id (visible), or is hidden for 0. */
  void ShowTip(int stringId);
  void Refresh(bool withButtons);
  void UpdateButtons();

  /* The menu's entries in order: command ids, and which are disabled. */
  std::vector<int> MenuCommands() const;
  std::vector<int> MenuDisabled() const;

  CAreaMapOverlay* GetOverlay() const { return m_pMap; }
  CText* GetTip() const { return m_pTip; }
  CButton* GetRecordButton() const { return m_pRecord; }
  CButton* GetSaveButton() const { return m_pSave; }

 private:
  struct Reading {
    CGeoPt pt;
    double heading = 0;
    bool valid = false;
    bool moving = false;
  };
  Reading ReadFix();
  /* The fix message; false when the filter took the fix for standing
   * still (the message then goes on). */
  bool OnFixMessage();
  void OnButton(bool save);
  void ShowSaveFailed();
  void ShowSaved();

  std::unique_ptr<CMultiText> m_pTitleBar;
  CText* m_pCount;
  CText* m_pAccuracy;
  CText* m_pLengthCaption;
  CText* m_pLength;
  CText* m_pAreaCaption;
  CText* m_pArea;
  CAreaMapOverlay* m_pMap;
  CButton* m_pRecord;
  CButton* m_pSave;
  CText* m_pTip;
  int m_bFirstShow = 1;
  CFixHistory m_history;
  int m_bCreated = 0;
  // The last valid fix seen (time, position), so that a fix no speed could
  // reach from it (time back, a leap) is left out of the outline.
  bool m_bHavePrevious = false;
  int64_t m_prevTime = 0;
  double m_prevLatitude = 0, m_prevLongitude = 0;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREACOLLECTWND_H

/*
 * CTrackMgrWnd.h — the track manager (window type 12): live recording on
 * and off, the fill gauge of the live-track log, the saved tracks with
 * their show-on-map flag; Save runs the slices screen (13) modally, Clear
 * empties the live track, Enter on a row opens that track's settings (14),
 * and the menu opens the recording settings (15), navigates along a track,
 * exports it as GPX to the storage card and deletes one or all tracks.
 * The menu opens on its first enabled entry, as every menu does; Up from
 * the soft keys enters the list at its last row.  On the recording switch
 * the option drawn selected is the one Return checks: Left and Right move
 * between the two; Up on "On" stays there, Down from "Off" enters the list.
 *
 * The screen holds no track data: it reads the track library on every
 * refresh; the map layers follow every change through the user-data proxy.
 * An export that fails or is refused (a name the library will not make a
 * file name of) says so with string 9002 and the path; an older file at
 * that path stays.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CTRACKMGRWND_H
#define PROGRAM_USERSCREENS_CTRACKMGRWND_H

#include <string>

#include "TrackScreenKit.h"

class CBaseList;
class CProgress;
class CRadioGroup;

class CTrackMgrWnd : public userscreens::CTrackScreen {
 public:
  /* Menu commands (their string ids). */
  enum : int { kCmdSettings = 1179, kCmdNavigate = 1188, kCmdExport = 188, kCmdDeleteOne = 401, kCmdDeleteAll = 402 };
  static constexpr int kMenuEntries = 5;

  CTrackMgrWnd(CUWnd* parent, int type);
  ~CTrackMgrWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* The menu as it would open now: commands and disabled flags. */
  void MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]);
  /* Writes the selected track as GPX to the external track folder; the
   * path written (or refused) in *path.  Shows the outcome. */
  bool ExportSelected(std::string* path);

  CBaseList* GetList() const { return m_pList; }
  CRadioGroup* GetRadio() const { return m_pRadio; }
  CProgress* GetGauge() const { return m_pGauge; }
  CButton* GetSaveButton() const { return m_pSave; }
  CButton* GetClearButton() const { return m_pClear; }
  int GetRemembered() const { return m_nRemembered; }

 private:
  void FullRefresh();
  void RowRefresh();
  void SetRow(int row, CTrackProxy* track);
  void SetGauge();
  void SwitchRecording(int radio);
  /* Draws option index of the recording switch, and only it, selected and
   * puts the switch's keys on it. */
  void ShowRadioFocus(int index);
  void SaveSlices();
  void ClearLive();
  void OpenTrack(int index);
  CTrackProxy* Selected();
  void DeleteOne();
  void DeleteAll();

  CRadioGroup* m_pRadio = nullptr;
  CProgress* m_pGauge = nullptr;
  CBaseList* m_pList = nullptr;
  CButton* m_pSave = nullptr;
  CButton* m_pClear = nullptr;
  int m_nRemembered = -1;
  bool m_bFullRefresh = true;
};

#endif  // PROGRAM_USERSCREENS_CTRACKMGRWND_H

/*
 * CTrackSetWnd.h — the settings of one saved track (window type 14): its
 * point count, length and area, its name (13 characters at most, typed in
 * the shared text entry), one of the 17 track colours and whether it is
 * shown on the map; Navigate follows it, Map saves and shows its start on
 * the map, OK saves and closes.  F3 leaves without saving.
 *
 * A save checks the name first (empty 184, illegal character 185, the name
 * of another track ignoring letter case 186) and reloads the fields when it
 * fails.  A track file without the owner's write permission asks (1452)
 * before anything is written; after OK the file keeps its mode.  More than
 * 10 shown tracks (189) hides this one and saves nothing else.  A file
 * that cannot be written keeps what it held, the track and the fields
 * take its values back, and the failure is reported (SaveReports.h: the
 * save-failure box names the file).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CTRACKSETWND_H
#define PROGRAM_USERSCREENS_CTRACKSETWND_H

#include <string>

#include "TrackScreenKit.h"

class CNameInputBtn;

class CTrackSetWnd : public userscreens::CTrackScreen {
 public:
  static constexpr int kNameChars = 13;

  CTrackSetWnd(CUWnd* parent, int type);
  ~CTrackSetWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  void SetTrackIndex(int index) { m_nIndex = index; }
  int GetTrackIndex() const { return m_nIndex; }

  /* The fields from the track. */
  void Load();
  /* Checks the fields; shows the failure and reloads on one. */
  bool Check();
  /* Writes what changed (after Check). */
  void Save();

  CNameInputBtn* GetName() const { return m_pName; }
  CText* GetCount() const { return m_pCount; }
  CText* GetLength() const { return m_pLength; }
  CText* GetArea() const { return m_pArea; }
  CText* GetSwatch() const { return m_pSwatch; }
  CCombox* GetColour() const { return m_pColour; }
  CCheckBox* GetShow() const { return m_pShow; }
  CButton* GetNavigate() const { return m_pNavigate; }
  CButton* GetMap() const { return m_pMap; }
  CButton* GetOk() const { return m_pOk; }

 private:
  CTrackProxy* Track();
  void ShowOnMap();

  CNameInputBtn* m_pName = nullptr;
  CText* m_pCount = nullptr;
  CText* m_pLength = nullptr;
  CText* m_pArea = nullptr;
  CText* m_pSwatch = nullptr;
  CCombox* m_pColour = nullptr;
  CCheckBox* m_pShow = nullptr;
  CButton* m_pNavigate = nullptr;
  CButton* m_pMap = nullptr;
  CButton* m_pOk = nullptr;
  int m_nIndex = 0;
};

#endif  // PROGRAM_USERSCREENS_CTRACKSETWND_H

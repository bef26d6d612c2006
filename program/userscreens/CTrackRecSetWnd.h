/*
 * CTrackRecSetWnd.h — the track recording settings (window type 15):
 * overwrite when the live-track log is full, the colour of the live track
 * and of new saved tracks, the recording mode (by distance, by time,
 * automatic) with its interval, and thinning on save.  The values live in
 * the track library's settings (read when recording next starts) and in
 * Config.xml section TrackSet; the screen keeps both equal.  Leaving the
 * screen saves without a question; the menu restores the defaults at once.
 *
 * A switch key holding 2 (missing from Config.xml) shows as on; saving
 * writes 0 or 1.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CTRACKRECSETWND_H
#define PROGRAM_USERSCREENS_CTRACKRECSETWND_H

#include "TrackScreenKit.h"

class CUnitDecimalInput;

class CTrackRecSetWnd : public userscreens::CTrackScreen {
 public:
  enum : int { kCmdRestore = 763 };
  enum : int { kModeDistance = 0, kModeTime = 1, kModeAuto = 2 };

  CTrackRecSetWnd(CUWnd* parent, int type);
  ~CTrackRecSetWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnHide(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* The controls from Config.xml. */
  void Load();
  /* The controls into the track library and Config.xml. */
  void Save();

  CCheckBox* GetOverwrite() const { return m_pOverwrite; }
  CCheckBox* GetThinning() const { return m_pThin; }
  CCombox* GetColour() const { return m_pColour; }
  CCombox* GetMode() const { return m_pMode; }
  CText* GetSwatch() const { return m_pSwatch; }
  CText* GetIntervalLabel() const { return m_pIntervalLabel; }
  CUnitDecimalInput* GetInterval() const { return m_pInterval; }

 private:
  void LayoutInterval();
  /* The track library's values into Config.xml, saved. */
  static void CopyToConfig();

  CCheckBox* m_pOverwrite = nullptr;
  CText* m_pSwatch = nullptr;
  CCombox* m_pColour = nullptr;
  CCombox* m_pMode = nullptr;
  CText* m_pIntervalLabel = nullptr;
  CUnitDecimalInput* m_pInterval = nullptr;
  CCheckBox* m_pThin = nullptr;
};

#endif  // PROGRAM_USERSCREENS_CTRACKRECSETWND_H

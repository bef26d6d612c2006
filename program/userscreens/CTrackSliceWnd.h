/*
 * CTrackSliceWnd.h — the track slices screen (window type 13), run
 * modally by the track manager: the slices of the live-track log (runs of
 * points split at gaps of 1800 s or more) with their start and end times
 * and point counts, the selected slice's details, and a menu that saves
 * the selected slice or all slices as a new saved track (all slices: one
 * track, each slice a segment of it) or deletes one or all slices.  Any
 * menu command ends the modal run with 1.
 *
 * A new track takes the name of the current local time ("T" and
 * yymmddhhmmss); when a saved track already has that name the time steps
 * on by a second until the name is free, so two saves within one second
 * give two tracks.  A save the library refuses says so (string 9001).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CTRACKSLICEWND_H
#define PROGRAM_USERSCREENS_CTRACKSLICEWND_H

#include <string>

#include "TrackScreenKit.h"

class CBaseList;
class CTrack;
class CTrackEx;

class CTrackSliceWnd : public userscreens::CTrackScreen {
 public:
  enum : int { kCmdSaveOne = 399, kCmdSaveAll = 400, kCmdDeleteOne = 401, kCmdDeleteAll = 402 };
  static constexpr int kMenuEntries = 4;

  CTrackSliceWnd(CUWnd* parent, int type);
  ~CTrackSliceWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Lists the slices again and shows the selected one's details. */
  void Fill();
  /* Adds one row per slice of log to list (start, end, point count). */
  static void ListSlices(CTrackEx* log, CBaseList* list);
  /* The disabled flag of the menu's entries (all alike). */
  bool MenuDisabled();
  /* The name a new track gets now: the local time's, stepped on by a
   * second while a saved track has it. */
  static std::string FreeTimeName();

  CBaseList* GetList() const { return m_pList; }
  const std::wstring& GetDetails() const { return m_details; }

 private:
  void ShowDetails();
  void SaveOne();
  void SaveAll();
  /* Names, colours and adds the track (shown while fewer than 10 are). */
  void Store(CTrack& track);
  /* A slice row's name in the delete question: its start and end times. */
  std::wstring RowName(int row);
  /* Each asks first, naming the slice or the count of them. */
  void DeleteOne();
  void DeleteAll();

  CBaseList* m_pList = nullptr;
  CText* m_pDetails = nullptr;
  std::wstring m_details;
};

#endif  // PROGRAM_USERSCREENS_CTRACKSLICEWND_H

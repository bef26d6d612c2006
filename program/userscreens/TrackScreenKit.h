/*
 * TrackScreenKit.h — what the track screens share: their window types and
 * strings, the 17 track colours as a combo box, navigation along a saved
 * track, and the shared title-bar and skin bookkeeping.
 *
 * Navigation along a track needs a session that can follow a line of
 * points; such a session implements ILineNaviSession (INaviSession.h)
 * beside INaviSession.
 * Without it a one-point track falls back to INaviSession::NaviToPoint and
 * a longer track starts nothing.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_TRACKSCREENKIT_H
#define PROGRAM_USERSCREENS_TRACKSCREENKIT_H

#include <memory>
#include <string>
#include <vector>

#include "CBaseWnd.h"

class CButton;
class CCheckBox;
class CControl;
class CCombox;
class CGeoLine;
class CText;
class CTrackProxy;

namespace userscreens {

/* Window types of the track screens. */
enum : int { kWndTrackMgr = 12, kWndTrackSlice = 13, kWndTrackSet = 14, kWndTrackRecSet = 15 };

/* Strings the track screens share. */
enum : int {
  kStrTrack = 350,
  kStrTrackSettings = 1032,
  kStrColour = 1031,
  kStrShow = 411,
  kStrTrackFull = 254,
  kStrExportFailed = 9002,
  kStrTrackTooLarge = 2440,
  // Why an export wrote nothing, below the file's name.
  kStrExportTooLarge = 2472,    // more points than a file takes (%d: the most)
  kStrExportNotWritten = 2473,  // the folder or the file could not be written
  kStrExportUnreadable = 2474,  // the track's own file cannot be read
  kStrExportBadName = 2475      // the name gives no file name
};

/* Saved tracks shown on the map at most. */
constexpr int kMaxShownTracks = 10;

/* The line-following session of the shell, by its old name here. */
using ::ILineNaviSession;

/* Index in trackColor of the first entry equal to colour, -1 for none. */
int TrackColorIndex(unsigned long colour);
/* Fills the combo box with the 17 colour names. */
void FillColorCombo(CCombox* combo);
/* Selects colour's entry; an unknown colour keeps the selection. */
void SelectColor(CCombox* combo, unsigned long colour);
/* Paints the swatch in colour (0x00BBGGRR). */
void PaintSwatch(CText* swatch, unsigned long colour);

/* The base of the track screens: keeps the controls it is given (deleted
 * with the screen), the bitmaps it requests and the skins it applies, and
 * gives every one back when the screen goes. */
class CTrackScreen : public CBaseWnd {
 public:
  CTrackScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  ~CTrackScreen() override;

 protected:
  /* Adds the created control to the screen; the screen deletes it. */
  template <class T>
  T* Keep(T* control) {
    m_owned.push_back(control);
    AddControl(control);
    return control;
  }
  /* The pack's bitmap, given back when the screen goes. */
  HBITMAP Bmp(int id);
  /* The title bar of string stringId. */
  void AddTitleBar(int stringId);
  /* A label of the pack's text stringId. */
  CText* AddLabel(const RECT& rect, int stringId);
  /* A text with the value background (bitmap 586). */
  CText* AddValue(const RECT& rect);
  /* A button with the two button backgrounds and white text. */
  CButton* AddButton(const RECT& rect, int stringId);
  /* A skinned combo box, empty. */
  CCombox* AddCombo(const RECT& rect);
  /* A skinned combo box of the 17 colour names, entry 0 selected. */
  CCombox* AddColorCombo(const RECT& rect, bool dropAbove);
  CCheckBox* AddCheck(const RECT& rect, int stringId);
  /* Repaints the screen when it is shown. */
  void Repaint();

 private:
  std::vector<CControl*> m_owned;
  std::vector<int> m_bitmaps;
  bool m_bTitle = false;
  int m_nCombos = 0, m_nChecks = 0;
};

/* Navigation along the saved track: asks first when a navigation runs
 * (1188, 768), then follows its points (simplified) — one point straight
 * to it, more along the line — with destination kind 3, and leaves for the
 * navigation map or the compass.  A line the engine heap cannot hold is
 * thinned again as one line; one that still does not fit is refused with
 * a box naming the track as too large (2440), the session unchanged.  A
 * track without points starts nothing and leaves only when a navigation
 * already runs.  setId also gives the session the track's id first.  True
 * when a navigation was started.  The track's file is only read. */
bool NavigateAlongTrack(CBaseWnd* from, CTrackProxy* track, bool setId);

}  // namespace userscreens

/* Registers the track screens with the window factory. */
void RegisterTrackScreens();

#endif  // PROGRAM_USERSCREENS_TRACKSCREENKIT_H

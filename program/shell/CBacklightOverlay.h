/*
 * CBacklightOverlay.h — the backlight-level overlay that keys F1 and F2
 * open: a column of up to ten bars over the top screen, x 85-154, y
 * 45-275.  While it is up it runs its own loop: Up/F1 and Down/F2 change
 * the level within 2-10 (applied to the backlight and stored), F6 still
 * takes a screenshot, F7 and the exit message end it and go on to the
 * frame, any other key-up ends it, and so do 16 timer ticks without a key
 * (about 8 s).  Other messages reach the frame with the overlay's area
 * locked on screen.
 *
 * Bitmaps (background 645, lowest bar 641, other bars 642) come from the
 * resource pack while the overlay lives.  Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CBACKLIGHTOVERLAY_H
#define PROGRAM_SHELL_CBACKLIGHTOVERLAY_H

#include "Widget.h"
#include "platform/Window.h"

class CBacklightOverlay : public CControl {
 public:
  static constexpr RECT kArea{85, 45, 155, 276};
  static constexpr int kIdleTicks = 16;

  explicit CBacklightOverlay(int level);
  ~CBacklightOverlay() override;
  CBacklightOverlay(const CBacklightOverlay&) = delete;
  CBacklightOverlay& operator=(const CBacklightOverlay&) = delete;

  int Paint(HDC hdc) override;
  /* One message of the overlay's loop: 1 ends the loop, 0 lets it be
   * translated and dispatched. */
  int Filter(const MSG& msg);
  int GetLevel() const { return m_nLevel; }

 private:
  void ChangeLevel(int delta);

  int m_nLevel;
  int m_nTicks = 0;
  HBITMAP m_back, m_first, m_bar;
  HDC m_hCopyDC = nullptr;
  HBITMAP m_hCopy = nullptr;
  HGDIOBJ m_hCopyOld = nullptr;
};

/* Shows the overlay over the top screen and runs its loop; 1 when shown,
 * 0 when one is shown already (or there is no screen). */
int ShowBacklightOverlay(int level);

#endif  // PROGRAM_SHELL_CBACKLIGHTOVERLAY_H

/*
 * ScreenGlobalInfo.h — design-to-screen scaling of the GUI.
 *
 * Screens are laid out for a 240 × 320 design size; CScreenGlobalInfo maps
 * those coordinates to the pixels of the actual screen.  The main frame
 * sets the current size when it is built, the program sets the design size
 * at start-up, and every widget rectangle set through CWidget::SetRect goes
 * through ClientToScreen.  With equal sizes, as on the device, rectangles
 * pass unchanged.  GUI thread only.
 */
#ifndef GUI_SCREENGLOBALINFO_H
#define GUI_SCREENGLOBALINFO_H

#include "platform/Types.h"

class CScreenGlobalInfo {
 public:
  /* The one instance, created at the first call. */
  static CScreenGlobalInfo* Instance();
  /* Deletes the instance; the next Instance makes a fresh one. */
  static void Release();

  void SetCurrentSize(int width, int height);
  void SetDesignSize(int width, int height);
  /* 1 when the current size equals the design size (both axes), else 0. */
  int GetScreenMask() const;
  /* Unchanged when GetScreenMask is 1; else each edge scaled and truncated
   * toward zero. */
  void ClientToScreen(const RECT& in, RECT& out) const;
  /* Always scaled (also when the sizes are equal), truncated toward zero. */
  int ClientToScreenX(int x) const;
  int ClientToScreenY(int y) const;

  int GetCurrentWidth() const { return m_nCurWidth; }
  int GetCurrentHeight() const { return m_nCurHeight; }
  int GetDesignWidth() const { return m_nDesignWidth; }
  int GetDesignHeight() const { return m_nDesignHeight; }
  double GetScaleX() const { return m_dScaleX; }
  double GetScaleY() const { return m_dScaleY; }

 protected:
  CScreenGlobalInfo() = default;
  ~CScreenGlobalInfo() = default;

 private:
  void Recompute();

  int m_nCurWidth = 0;
  int m_nCurHeight = 0;
  int m_nDesignWidth = 0;
  int m_nDesignHeight = 0;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;

  static CScreenGlobalInfo* s_inst;
};

#endif  // GUI_SCREENGLOBALINFO_H

/*
 * CImageItemCtrl.h — an icon-grid item that is one picture: its background,
 * then the bitmap of style 14 over the whole rectangle with magenta as the
 * transparent colour.  The bitmap belongs to the screen that set it.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CIMAGEITEMCTRL_H
#define PROGRAM_SHELL_CIMAGEITEMCTRL_H

#include "BaseList.h"

class CImageItemCtrl : public IItem {
 public:
  int Paint(HDC hdc) override;
};

#endif  // PROGRAM_SHELL_CIMAGEITEMCTRL_H

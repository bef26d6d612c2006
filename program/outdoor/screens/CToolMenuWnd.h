/*
 * CToolMenuWnd.h — the tool menu (window type 45), one of the pages made at
 * start-up: an icon grid of the tools (compass, trip computer, dual
 * coordinates, barometer, calendar, sun and moon, calculator, alarm points
 * and the GNSS status page), reached from the main menu's tools entry and
 * by paging.  Nine icons fill one page, so the grid has no scroll bar; the
 * reduced models without barometer and compass leave out the barometer.
 * The screen has no menu of its own.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CTOOLMENUWND_H
#define PROGRAM_OUTDOOR_SCREENS_CTOOLMENUWND_H

#include <vector>

#include "CIconGridWnd.h"

class CToolMenuWnd : public CIconGridWnd {
 public:
  /* The rows of the full and of the reduced model. */
  static std::vector<IconGridRow> Rows(bool reducedModel);

  CToolMenuWnd(CUWnd* parent, int type);
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CTOOLMENUWND_H

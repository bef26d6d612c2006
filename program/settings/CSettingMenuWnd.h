/*
 * CSettingMenuWnd.h — the settings menu (window type 28), one of the pages
 * made at start-up: an icon grid of the settings screens (thirteen icons;
 * eleven on the reduced models without barometer and compass, which lack
 * the compass and barometer calibration rows), reached from the main
 * menu's settings entry and by paging.  Its menu offers the whole-device
 * reset after the restore question.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CSETTINGMENUWND_H
#define PROGRAM_SETTINGS_CSETTINGMENUWND_H

#include <vector>

#include "CIconGridWnd.h"

class CSettingMenuWnd : public CIconGridWnd {
 public:
  /* The rows of the full and of the reduced model. */
  static std::vector<IconGridRow> Rows(bool reducedModel);

  CSettingMenuWnd(CUWnd* parent, int type);

  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;
};

#endif  // PROGRAM_SETTINGS_CSETTINGMENUWND_H

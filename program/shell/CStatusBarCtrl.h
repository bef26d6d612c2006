/*
 * CStatusBarCtrl.h — the bar at the top of the main screens: battery
 * level, external power or charging, the fix state (with the differential
 * mark), the course sector and the clock.  Screens repaint it on every
 * application tick.
 *
 * Bitmaps come from the resource pack: requested at construction, given
 * back at destruction (one reference each).  Icons are 26 pixels high;
 * battery icons 30 wide (40 for a lithium-ion battery), the differential
 * mark 15, the others 30.  Course in degrees; sector 0-7 from (course +
 * 25.5) / 45, 0 outside.  Battery percentage 0-100, 255 unknown.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CSTATUSBARCTRL_H
#define PROGRAM_SHELL_CSTATUSBARCTRL_H

#include "Widget.h"

struct _SYSTEM_POWER_STATUS_EX2;

class CStatusBarCtrl : public CControl {
 public:
  void Describe(TWidgetTexts& out) override { out.kind = "status-bar"; }
  static constexpr int kHeight = 26;
  /* Battery chemistry of the lithium-ion set; 255 unknown (no icon). */
  static constexpr int kLithiumIon = 4, kUnknownChemistry = 255;
  /* The power status's first reserved byte when no charging icon is due. */
  static constexpr int kNoChargeMark = 121;

  CStatusBarCtrl();
  ~CStatusBarCtrl() override;
  CStatusBarCtrl(const CStatusBarCtrl&) = delete;
  CStatusBarCtrl& operator=(const CStatusBarCtrl&) = delete;

  int Paint(HDC hdc) override;

  /* Entry 0 (full) to 4 (empty) of a battery set for a percentage. */
  static int BatteryEntry(int percent);
  /* Course sector 0-7 of the arrow table. */
  static int CourseSector(double course);

 private:
  /* Battery sets: 0-4 full to empty, 5 the external-power or charging icon. */
  HBITMAP m_other[6] = {};
  HBITMAP m_lithium[6] = {};
  HBITMAP m_arrows[8] = {};
  /* No fix, 2-D, 3-D, simulated, differential mark. */
  HBITMAP m_fix[5] = {};
};

#endif  // PROGRAM_SHELL_CSTATUSBARCTRL_H

/*
 * CTripComputerWnd.h — the trip computer (window type 46): eight data
 * fields, by default the trip figures (odometer, maximum speed, moving
 * time, moving average, stopped time, overall average, altitude, final
 * navigation distance), refreshed on every 500 ms tick.  The user picks
 * each field's kind (0-18) in edit mode, which freezes the values; saving
 * (menu or F3) stores the kinds packed one byte a field in the trip
 * computer's setting, where a value of 0 or a byte of 19 and above means
 * the field's default.  "Reset data" clears the trip figures after a
 * question; the current speed is not a trip figure and stays.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CTRIPCOMPUTERWND_H
#define PROGRAM_OUTDOOR_SCREENS_CTRIPCOMPUTERWND_H

#include <cstdint>
#include <memory>
#include <vector>

#include "CBaseWnd.h"

class CDataFieldCtrl;
class CMultiText;

class CTripComputerWnd : public CBaseWnd {
 public:
  static constexpr int kFields = 8;
  enum : int { kCmdEdit = 777, kCmdSave = 778, kCmdReset = 853 };

  CTripComputerWnd(CUWnd* parent, int type);
  ~CTripComputerWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* The kind of field i from the packed setting. */
  static int KindOf(int64_t packed, int i);
  /* The kinds packed one byte a field, field 0 in the low byte. */
  static int64_t Pack(const int kinds[kFields]);
  /* The menu's commands in order (string ids). */
  std::vector<int> MenuCommands() const;
  /* Stores the fields' kinds. */
  void SaveKinds();

  int IsEditing() const { return m_bEdit; }
  CDataFieldCtrl* GetField(int i) const { return m_fields[i].get(); }

 private:
  void OnTick();
  void SetEditFlags(int on);

  std::unique_ptr<CDataFieldCtrl> m_fields[kFields];
  std::unique_ptr<CMultiText> m_pTitleBar;
  int m_bEdit = 0;
  int m_bCreated = 0;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CTRIPCOMPUTERWND_H

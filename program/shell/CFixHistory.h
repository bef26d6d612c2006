/*
 * CFixHistory.h — whether the device moves steadily, judged over its last
 * five fixes; area measurement records a point only while it does.  While
 * it stands, the last moving position is held.
 *
 * Also CopyFix, the one whole copy of a receiver record the shell makes.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CFIXHISTORY_H
#define PROGRAM_SHELL_CFIXHISTORY_H

#include "GPSInfo.h"

/* A fix as the screens see it: the record and whether it holds a fix. */
struct ST_DisplayFix {
  GPSInfo info;
  int valid;
};

/* Copies a whole receiver record. */
void CopyFix(const GPSInfo& source, GPSInfo& destination);

class CFixHistory {
 public:
  CFixHistory();

  /* Takes the newest display fix; returns whether the device moves.  An
   * invalid fix empties the history and keeps the answer.  Moving: the
   * earlier fixes lie ever farther from the new one (in the local grid)
   * and the speed is above 0.1 m/s, unless five fixes share one course
   * exactly while one of the last four stood (a receiver holding its
   * course).  receiverCourse false: the fix's course is the compass's (the
   * hub takes it below the switch speed, a constant 0 on a device without
   * a compass), which says nothing of the receiver, so that rule is left
   * out. */
  int AddFix(const ST_DisplayFix& fix, bool receiverCourse = true);

  int GetCount() const { return m_nCount; }
  /* Slot 0: the held fix (the last moving position while standing);
   * slots 1-4: the newest to the oldest earlier fix. */
  const GPSInfo& GetSlot(int i) const { return m_slots[i]; }

 private:
  static constexpr int kSlots = 5;

  GPSInfo m_slots[kSlots];
  int m_nCount = 0;
  int m_bMoving = 1;
  int m_slotMoving[kSlots] = {1, 1, 0, 0, 0};
};

#endif  // PROGRAM_SHELL_CFIXHISTORY_H

/*
 * UTimer.h — CTimer, software timers over one platform timer.
 *
 * A timer is named by a pair of 32-bit ids and fires either by posting the
 * timer message 0x432 (wParam, lParam = the ids) to the application window
 * or by calling a widget's OnNotify with {0x432, widget id, id, 0}.  The
 * program's 500 ms tick is the pair (0xFFFFFFFF, 0x433) repeated without
 * end.  Repeat counts: negative repeats without end, 0 and 1 fire once,
 * N > 1 fires N times.
 *
 * Threads: any thread may start or stop timers.  The platform timer is
 * armed and killed only on the GUI thread — the thread that initialised the
 * service (the library's load entry runs on the program's main thread) —
 * so a call from another thread changes the list and asks the GUI thread
 * to re-arm (served inside MyGetMessage).  Widget notifications run on the
 * GUI thread inside the service's lock, which is re-entrant: a notified
 * widget may start and stop timers.  Time already elapsed since the last
 * arming is charged to every timer before re-arming, so restarting one
 * timer often never starves the others.
 */
#ifndef GUI_UTIMER_H
#define GUI_UTIMER_H

#include <cstdint>
#include <list>

#include "platform/Kernel.h"
#include "platform/Types.h"

class CWidget;

class CTimer {
 public:
  struct stTimeData {
    CWidget* widget;  // null for a posted timer; not owned
    uint32_t id1;     // the widget's id for widget timers
    uint32_t id2;
    uint32_t remaining;  // ms
    uint32_t interval;   // ms
    int32_t repeat;
  };

  /* Private request a thread posts to the GUI thread to re-arm. */
  static const UINT kRearmRequest = 0x7F3A;

  static int Initlize();
  static int Finalize();
  /* 1 when added; 0 when the pair exists (the existing timer is kept). */
  static int StartTimer(uint32_t id1, uint32_t id2, uint32_t interval, int32_t repeat);
  /* A widget timer: the pair (widget id, id); 0 for a null widget. */
  static int StartTimer(CWidget* widget, uint32_t id, uint32_t interval, int32_t repeat);
  /* 1 when a timer of that pair was removed. */
  static int StopTimer(uint32_t id1, uint32_t id2);
  /* Stops every timer of the widget (its destructor calls this). */
  static void StopWidgetTimers(CWidget* widget);

  /* The platform timer armed now, 0 when none. */
  static UINT_PTR ArmedTimer() { return s_timer; }
  /* Timers in the list now. */
  static size_t Count();
  /* The thread that arms the platform timer. */
  static DWORD GuiThread() { return s_guiThread; }
  /* Called by MyGetMessage for kRearmRequest. */
  static void ServeRearmRequest();

 private:
  CTimer() = delete;

  static int StartTimer(const stTimeData& data);
  static std::list<stTimeData>::iterator Find(uint32_t id1, uint32_t id2);
  static void ReSetTimer();
  static void ChargeElapsed();
  static void Arm();
  static void TimerProc(HWND, UINT, UINT_PTR, DWORD);

  static std::list<stTimeData> s_timeDatas;
  static CRITICAL_SECTION s_cs;
  static UINT_PTR s_timer;
  static int s_bInit;
  static DWORD s_guiThread;
  static uint64_t s_armedAt;
  static bool s_rearmPosted;
  static bool s_inPass;
};

#endif  // GUI_UTIMER_H

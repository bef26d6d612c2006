/*
 * CUsbMonitor.h — ends the program when the USB cable is plugged in: a
 * thread waits for the platform's named event "USB_PLUGIN_EVENT" (the
 * desktop emulator sets it on SIGUSR1, the key script with "event"), then
 * posts 1086 with lParam 1 (restart into the USB program) to the frame and
 * sets the USB flag.  The event "EXIT_MONITOR_EVENT" ends the thread.
 *
 * The flag is written by the monitor's thread and read by the shutdown
 * after Stop returns, whatever Stop's wait gave: it is atomic.
 * Threads: Start, Stop and the destructor on the GUI thread.
 */
#ifndef PROGRAM_SHELL_CUSBMONITOR_H
#define PROGRAM_SHELL_CUSBMONITOR_H

#include <atomic>

#include "platform/Types.h"

class CUsbMonitor {
 public:
  static constexpr DWORD kStopWaitMs = 1000;

  CUsbMonitor();
  ~CUsbMonitor();
  CUsbMonitor(const CUsbMonitor&) = delete;
  CUsbMonitor& operator=(const CUsbMonitor&) = delete;

  /* Starts the thread once; false when it cannot be started. */
  bool Start();
  /* Ends the thread: signals the exit event, waits at most 1000 ms. */
  void Stop();
  bool IsRunning() const { return m_hThread != nullptr; }
  /* The cable was plugged in. */
  bool IsUsbPlugged() const { return m_bUsb.load(); }

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Run();

  HANDLE m_hUsbEvent;
  HANDLE m_hExitEvent;
  HANDLE m_hThread = nullptr;
  std::atomic<bool> m_bUsb{false};
};

#endif  // PROGRAM_SHELL_CUSBMONITOR_H

/*
 * CUsbMonitor.cpp — see CUsbMonitor.h.
 */
#include "CUsbMonitor.h"

#include "CSysMonitor.h"
#include "platform/Kernel.h"

// Waits on a worker thread for either of two named auto-reset events, both created here and closed
// only after Stop has dealt with the thread. A USB signal sets the flag and posts the exit
// message; the exit signal just ends the loop.
CUsbMonitor::CUsbMonitor()
    : m_hUsbEvent(CreateEvent(nullptr, FALSE, FALSE, L"USB_PLUGIN_EVENT")),
      m_hExitEvent(CreateEvent(nullptr, FALSE, FALSE, L"EXIT_MONITOR_EVENT")) {}

CUsbMonitor::~CUsbMonitor() {
  if (m_hThread) Stop();
  if (m_hUsbEvent) CloseHandle(m_hUsbEvent);
  if (m_hExitEvent) CloseHandle(m_hExitEvent);
}

bool CUsbMonitor::Start() {
  if (m_hThread) return true;
  if (!m_hUsbEvent || !m_hExitEvent) return false;
  m_hThread = CreateThread(nullptr, 0, &CUsbMonitor::ThreadMain, this, 0, nullptr);
  return m_hThread != nullptr;
}

void CUsbMonitor::Stop() {
  if (!m_hThread) return;
  SetEvent(m_hExitEvent);
  WaitForSingleObject(m_hThread, kStopWaitMs);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

DWORD WINAPI CUsbMonitor::ThreadMain(LPVOID self) {
  static_cast<CUsbMonitor*>(self)->Run();
  return 0;
}

void CUsbMonitor::Run() {
  const HANDLE events[2] = {m_hUsbEvent, m_hExitEvent};
  for (;;) {
    // With both events signalled the lower index is reported, so a USB plug-in wins over a stop
    // request.
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0) {
      // The wait took the auto-reset signal; the USB program is told by its
      // "waitusb" argument, not by the event.
      m_bUsb.store(true);
      CSysMonitor::Post(UM_EXIT_PROGRAM, 0, 1);
      return;
    }
    if (r == WAIT_OBJECT_0 + 1) return;
  }
}

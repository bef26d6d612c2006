/*
 * CThreadBridge.cpp — see sde/CThreadBridge.h.
 */
#include "sde/CThreadBridge.h"

#include "platform/Kernel.h"
#include "sde/COSThread.h"

namespace sde {

// Carries the caller's function and argument to the new thread. Run reads it there, so it must
// outlive the thread.
struct CThreadBridge::StartRecord : public CMHeapObject {
  PFN_THREAD_PROC function;
  void* argument;
};

CThreadBridge::~CThreadBridge() { Destroy(); }

unsigned int CThreadBridge::Run(void* record) {
  const StartRecord* start = static_cast<const StartRecord*>(record);
  start->function(start->argument);
  return 0;
}

int CThreadBridge::Create(PFN_THREAD_PROC function, void* argument) {
  if (m_pThread || !function) return 0;
  StartRecord* start = new StartRecord;
  COSThread* thread = new COSThread;
  if (!start || !thread) {
    delete start;
    delete thread;
    return 0;
  }
  start->function = function;
  start->argument = argument;
  // A Create whose thread failed to start leaves its record here; it is freed now or in Destroy.
  delete m_pStart;
  m_pStart = start;
  if (!thread->Start(&CThreadBridge::Run, start)) {
    delete thread;
    return 0;
  }
  m_pThread = thread;
  return 1;
}

void CThreadBridge::Priority(int level) {
  if (m_pThread) m_pThread->SetPriority(level);
}

void CThreadBridge::SleepThread(unsigned long milliseconds) {
  // INFINITE would sleep forever, so it is lowered to the longest finite wait.
  Sleep(milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds));
}

void CThreadBridge::Destroy() {
  if (m_pThread) {
    // Close waits for the thread to end. Only then may the COSThread and the record that Run reads
    // be deleted.
    m_pThread->Close();
    delete m_pThread;
    m_pThread = nullptr;
  }
  delete m_pStart;
  m_pStart = nullptr;
}

}  // namespace sde

/*
 * COSThread.cpp — see sde/COSThread.h.
 */
#include "sde/COSThread.h"

#include "platform/Kernel.h"

namespace sde {

COSThread::~COSThread() { Close(); }

// An object runs one thread at a time: a second Start returns 0 until Close has cleared the
// handle.
int COSThread::Start(PFN_THREAD function, void* argument) {
  if (m_hThread || !function) return 0;
  m_hThread =
      CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(function), argument, 0, nullptr);
  return m_hThread ? 1 : 0;
}

int COSThread::SetPriority(int level) {
  if (m_hThread) {
    // Levels other than -1 and 1 give normal priority, so 5 acts like 0.
    const int priority = level == -1 ? THREAD_PRIORITY_BELOW_NORMAL
                                     : (level == 1 ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL);
    SetThreadPriority(m_hThread, priority);
  }
  return 1;
}

// Waits without limit, so the thread function must be able to finish. Clearing the handle makes a
// second Close do nothing.
void COSThread::Close() {
  if (!m_hThread) return;
  if (WaitForSingleObject(m_hThread, INFINITE) == WAIT_OBJECT_0) CloseHandle(m_hThread);
  m_hThread = nullptr;
}

}  // namespace sde

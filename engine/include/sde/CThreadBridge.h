/*
 * CThreadBridge.h — the exported thread of the engine: runs a function
 * taking one untyped pointer on a COSThread.  Used by the map views' draw
 * threads and the search tasks.
 *
 * Ending is cooperative: make the function return, then Destroy waits for it
 * without time-out.
 *
 * Units: milliseconds.  Threads: Create, Priority and Destroy belong to the
 * owning thread.
 */
#ifndef SDE_CTHREADBRIDGE_H
#define SDE_CTHREADBRIDGE_H

#include "sde/EngineHeap.h"

namespace sde {

class COSThread;

class CThreadBridge : public CMHeapObject {
 public:
  typedef void (*PFN_THREAD_PROC)(void* argument);

  CThreadBridge() : m_pThread(nullptr), m_pStart(nullptr) {}
  /* Destroy. */
  ~CThreadBridge();
  CThreadBridge(const CThreadBridge&) = delete;
  CThreadBridge& operator=(const CThreadBridge&) = delete;

  /* Starts function(argument) on a new thread; non-zero on success, 0 when
   * memory runs out, the thread cannot start or a thread is already held. */
  int Create(PFN_THREAD_PROC function, void* argument);
  /* COSThread::SetPriority of the thread when there is one. */
  void Priority(int level);
  /* Sleeps the calling thread. */
  static void SleepThread(unsigned long milliseconds);
  /* When a thread exists: waits for its end and deletes it; frees the start
   * record.  Nothing when Create was never called. */
  void Destroy();

 private:
  struct StartRecord;
  static unsigned int Run(void* record);

  COSThread* m_pThread;
  StartRecord* m_pStart;
};

}  // namespace sde

#endif  // SDE_CTHREADBRIDGE_H

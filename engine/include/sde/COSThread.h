/*
 * COSThread.h — one platform thread and its handle.
 *
 * Used by the draw-request dispatcher and, through CThreadBridge, by the map
 * views' draw threads and the search tasks.  Ending a thread is cooperative:
 * the owner makes the thread function return (for example by clearing a
 * running flag), then Close waits for it without time-out.
 *
 * Threads: Start, SetPriority and Close belong to the owning thread; the
 * started function runs on the new thread.
 */
#ifndef SDE_COSTHREAD_H
#define SDE_COSTHREAD_H

#include "sde/EngineHeap.h"

namespace sde {

class COSThread : public CMHeapObject {
 public:
  typedef unsigned int (*PFN_THREAD)(void* argument);

  COSThread() : m_hThread(nullptr) {}
  /* Close: waits for the thread to end. */
  virtual ~COSThread();
  COSThread(const COSThread&) = delete;
  COSThread& operator=(const COSThread&) = delete;

  /* Starts function(argument) on a new running thread with the default
   * stack; 1 on success, 0 on failure or while a thread is still held. */
  int Start(PFN_THREAD function, void* argument);
  /* -1 below normal, 1 above normal, any other level normal; returns 1. */
  int SetPriority(int level);
  /* When a thread exists: waits without time-out for its end and closes the
   * handle (a failed wait leaves the handle open); the handle is cleared
   * either way. */
  void Close();

  /* The platform thread handle, null when there is none. */
  void* GetHandle() const { return m_hThread; }

 private:
  void* m_hThread;
};

}  // namespace sde

#endif  // SDE_COSTHREAD_H

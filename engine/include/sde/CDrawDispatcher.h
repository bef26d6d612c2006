/*
 * CDrawDispatcher.h — engine tool 9: one background thread that takes
 * queued events and hands each to the handlers registered for its key.
 *
 * Map views register their redraw handler for {view, 2}, post that key to
 * draw asynchronously and cancel it before changing their mode.  Posting a
 * key that is already queued queues nothing, so bursts of draw requests
 * collapse into one redraw.
 *
 * Dispatch, once per round: the oldest key is offered to the handlers in
 * registration order.  A handler matches when its code equals the key's and
 * the key's sender is null (a broadcast, every match is called) or equals
 * the handler's sender (only the first match is called).  A handler
 * returns non-zero when it dealt with the event, 0 to have it offered again
 * 100 ms later (events behind it wait).  A key nobody handles is dropped.
 *
 * Locks and threads: one recursive mutex guards both lists.  Any thread may
 * post, cancel, register and unregister.  Handlers run on the dispatcher
 * thread with the mutex held, so other threads wait for them; a handler may
 * itself post and cancel events (also its own) and register or unregister
 * handlers without harming the round in progress.
 *
 * Invariants:
 *  1. No two equal keys are queued; no two equal handler records exist.
 *  2. Every queued key and handler record is an engine-heap block owned by
 *     the dispatcher and freed exactly once (on removal or destruction).
 *  3. The key being served is removed after its round only if it is still
 *     queued (a handler may have cancelled it).
 */
#ifndef SDE_CDRAWDISPATCHER_H
#define SDE_CDRAWDISPATCHER_H

#include <atomic>

#include "sde/CMPtrList.h"
#include "sde/COSMutex.h"
#include "sde/COSThread.h"
#include "sde/IGIS_Tool.h"

namespace sde {

/* An event key: sender and code; equal when both fields are. */
struct tagEventKey {
  void* sender = nullptr;
  int code = 1;
  tagEventKey() = default;
  tagEventKey(void* s, int c) : sender(s), code(c) {}
  bool operator==(const tagEventKey& o) const { return sender == o.sender && code == o.code; }
};

/* Called with the handler's own registered sender and code; non-zero when
 * the event was dealt with. */
typedef int (*PFN_EVENT_HANDLER)(void* sender, int code);

class CDrawDispatcher : public IGIS_Tool {
 public:
  /* Empty lists; starts the dispatch thread at the default priority. */
  CDrawDispatcher();
  /* Stops the thread (waits for the round in progress) and frees every
   * queued key and handler record. */
  ~CDrawDispatcher() override;

  /* Queues a copy of the key unless an equal key is queued. */
  void PostEvent(const tagEventKey& key);
  /* Removes every queued key equal to it. */
  void CancelEvent(const tagEventKey& key);
  /* Adds a handler record unless the same function with an equal key is
   * registered. */
  void RegisterHandler(PFN_EVENT_HANDLER handler, const tagEventKey& key);
  /* Removes the first record with that function and an equal key. */
  void UnregisterHandler(PFN_EVENT_HANDLER handler, const tagEventKey& key);

  /* False when the dispatch thread could not be started. */
  bool IsRunning() const { return m_running.load() != 0; }
  /* Queued keys and registered handlers, for diagnostics and tests. */
  int GetEventCount();
  int GetHandlerCount();

 private:
  struct HandlerRecord;
  static unsigned int ThreadProc(void* self);
  void Run();
  /* One round; true when the next round may follow at once. */
  bool DispatchOne();

  CMPtrList m_events;
  COSMutex m_mutex;
  CMPtrList m_handlers;
  COSThread m_thread;
  std::atomic<int> m_running;
  void* m_hStop;              // manual-reset event that ends the thread's waits
  void* m_hWake;              // auto-reset event set by every post
  tagEventKey* m_pInService;  // the key of the round in progress, cleared when cancelled
};

}  // namespace sde

#endif  // SDE_CDRAWDISPATCHER_H

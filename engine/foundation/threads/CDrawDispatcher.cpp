/*
 * CDrawDispatcher.cpp — see sde/CDrawDispatcher.h.
 */
#include "sde/CDrawDispatcher.h"

#include <new>
#include <vector>

#include "platform/Kernel.h"
#include "sde/CAutoOSMutex.h"

namespace sde {

namespace {

// A kept event (its handler busy) is offered again after a nap; with none
// queued the thread sleeps until a post, looking anyway once a second.
constexpr DWORD kNapMs = 100;
constexpr DWORD kIdleMs = 1000;

tagEventKey* NewKey(const tagEventKey& key) {
  void* block = EngineHeapAlloc(sizeof(tagEventKey));
  return block ? new (block) tagEventKey(key) : nullptr;
}

// Frees the block without running a destructor, so tagEventKey must not come to own anything.
void FreeKey(tagEventKey* key) { EngineHeapFree(key); }

}  // namespace

struct CDrawDispatcher::HandlerRecord : public CMHeapObject {
  PFN_EVENT_HANDLER handler;
  tagEventKey key;
};

// The stop event is manual-reset and stays signalled once set. The wake event is auto-reset, so
// each wait that it ends uses it up.
CDrawDispatcher::CDrawDispatcher()
    : m_events(10),
      m_handlers(10),
      m_running(1),
      m_hStop(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_hWake(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_pInService(nullptr) {
  // The thread starts last because Run uses the mutex, both lists and both events at once. Any
  // failure clears m_running.
  if (!m_hStop || !m_hWake || !m_mutex.IsValid() || !m_thread.Start(&CDrawDispatcher::ThreadProc, this)) m_running = 0;
}

CDrawDispatcher::~CDrawDispatcher() {
  // The flag is cleared before the event is set, so the woken thread sees it and leaves its loop.
  // Close then waits for the thread, and only after that may the lists and handles go.
  m_running = 0;
  if (m_hStop) SetEvent(m_hStop);
  m_thread.Close();
  {
    CAutoOSMutex lock(&m_mutex);
    while (!m_events.IsEmpty()) FreeKey(static_cast<tagEventKey*>(m_events.RemoveHead()));
    while (!m_handlers.IsEmpty()) delete static_cast<HandlerRecord*>(m_handlers.RemoveHead());
  }
  if (m_hStop) CloseHandle(m_hStop);
  if (m_hWake) CloseHandle(m_hWake);
}

// A key equal to a queued one is dropped. The key being served stays in the list until its round
// ends, so a handler that posts its own key adds nothing.
void CDrawDispatcher::PostEvent(const tagEventKey& key) {
  CAutoOSMutex lock(&m_mutex);
  for (MPOSITION pos = m_events.GetHeadPosition(); pos;)
    if (*static_cast<tagEventKey*>(m_events.GetNext(pos)) == key) return;
  tagEventKey* copy = NewKey(key);
  if (copy && !m_events.AddTail(copy)) FreeKey(copy);
  if (m_hWake) SetEvent(m_hWake);
}

void CDrawDispatcher::CancelEvent(const tagEventKey& key) {
  CAutoOSMutex lock(&m_mutex);
  for (MPOSITION pos = m_events.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the entry's own position is kept for RemoveAt and the walk
    // continues from an entry that still exists.
    const MPOSITION at = pos;
    tagEventKey* queued = static_cast<tagEventKey*>(m_events.GetNext(pos));
    if (*queued == key) {
      // Tells DispatchOne that the key it is serving is gone, so that it doesn't touch the freed
      // block.
      if (queued == m_pInService) m_pInService = nullptr;
      m_events.RemoveAt(at);
      FreeKey(queued);
    }
  }
}

void CDrawDispatcher::RegisterHandler(PFN_EVENT_HANDLER handler, const tagEventKey& key) {
  CAutoOSMutex lock(&m_mutex);
  for (MPOSITION pos = m_handlers.GetHeadPosition(); pos;) {
    const HandlerRecord* r = static_cast<HandlerRecord*>(m_handlers.GetNext(pos));
    if (r->handler == handler && r->key == key) return;
  }
  HandlerRecord* record = new HandlerRecord;
  if (!record) return;
  record->handler = handler;
  record->key = key;
  if (!m_handlers.AddTail(record)) delete record;
}

void CDrawDispatcher::UnregisterHandler(PFN_EVENT_HANDLER handler, const tagEventKey& key) {
  CAutoOSMutex lock(&m_mutex);
  for (MPOSITION pos = m_handlers.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    HandlerRecord* r = static_cast<HandlerRecord*>(m_handlers.GetNext(pos));
    if (r->handler == handler && r->key == key) {
      m_handlers.RemoveAt(at);
      delete r;
      // RegisterHandler stores a handler and key pair once, so there is no second match to look
      // for.
      return;
    }
  }
}

int CDrawDispatcher::GetEventCount() {
  CAutoOSMutex lock(&m_mutex);
  return m_events.GetCount();
}

int CDrawDispatcher::GetHandlerCount() {
  CAutoOSMutex lock(&m_mutex);
  return m_handlers.GetCount();
}

unsigned int CDrawDispatcher::ThreadProc(void* self) {
  static_cast<CDrawDispatcher*>(self)->Run();
  return 0;
}

void CDrawDispatcher::Run() {
  while (m_running.load()) {
    if (DispatchOne()) continue;
    HANDLE waits[2] = {m_hStop, m_hWake};
    // The result is not needed: after a stop the loop condition ends the thread, and after a wake
    // or a time-out the queue is tried again.
    WaitForMultipleObjects(2, waits, FALSE, GetEventCount() > 0 ? kNapMs : kIdleMs);
  }
}

// Returns true when the head event has left the queue, so Run goes straight on, and false when the
// queue is empty or the event is kept. The mutex stays held while handlers run. They can call back
// into the dispatcher because it is recursive, but they must not wait for another thread that
// needs it.
bool CDrawDispatcher::DispatchOne() {
  CAutoOSMutex lock(&m_mutex);
  if (m_events.IsEmpty()) return false;
  tagEventKey* served = static_cast<tagEventKey*>(m_events.GetHead());
  // Copied because a handler may cancel the event and free the queued key.
  const tagEventKey key = *served;
  m_pInService = served;

  // The matching handlers are chosen before any is called: a handler that
  // registers or unregisters must not disturb this round's walk.
  struct Call {
    PFN_EVENT_HANDLER handler;
    tagEventKey key;
  };
  std::vector<Call> calls;
  for (MPOSITION pos = m_handlers.GetHeadPosition(); pos;) {
    const HandlerRecord* r = static_cast<HandlerRecord*>(m_handlers.GetNext(pos));
    // The code must match, and the sender too unless the event has none. An event (null, 2)
    // selects the handlers for (A, 2) and (B, 2), but not (A, 3).
    if (r->key.code != key.code || (key.sender && key.sender != r->key.sender)) continue;
    calls.push_back(Call{r->handler, r->key});
    if (key.sender) break;
  }
  bool kept = false;
  for (const Call& c : calls)
    if (c.handler(c.key.sender, c.key.code) == 0) kept = true;

  // A handler may have cancelled the key (m_pInService is then null) or
  // posted others behind it; only the served key itself is removed.
  if (!kept && m_pInService) {
    // Looked up again because handlers may have changed the list since the round began.
    const MPOSITION at = m_events.Find(m_pInService);
    if (at) {
      m_events.RemoveAt(at);
      FreeKey(m_pInService);
    }
  }
  // A cancelled event counts as finished even if a handler returned 0, since nothing is left to
  // retry.
  const bool cancelled = m_pInService == nullptr;
  m_pInService = nullptr;
  return !kept || cancelled;
}

}  // namespace sde

// Critical sections: a recursive host mutex behind the opaque pointer, so an
// uncontended enter costs one atomic operation.

#include <pthread.h>

#include "platform/Kernel.h"

namespace {

pthread_mutex_t* Impl(LPCRITICAL_SECTION cs) { return static_cast<pthread_mutex_t*>(cs->opaque); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  lpCriticalSection->opaque = m;
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_t* m = Impl(lpCriticalSection);
  if (!m) return;
  pthread_mutex_destroy(m);
  delete m;
  lpCriticalSection->opaque = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { pthread_mutex_lock(Impl(lpCriticalSection)); }

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // A leave by a thread that does not hold the section is refused by the
  // host mutex (EPERM) and changes nothing.
  pthread_mutex_unlock(Impl(lpCriticalSection));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(Impl(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

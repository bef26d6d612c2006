/*
 * Kernel.h — threads, synchronisation objects, waits, interlocked operations
 * and the tick count of the device platform layer.
 *
 * Every part of the system uses these: the GUI thread, the GNSS reader, the
 * services, the engine's draw and search threads.  All functions may be
 * called from any thread.  Times are milliseconds; INFINITE waits forever.
 *
 * Handles are opaque ids of the process-wide handle table; CloseHandle works
 * for every kind (threads, events, mutexes, semaphores and the files, find
 * searches and serial ports of other areas).  A closed handle fails with
 * ERROR_INVALID_HANDLE; the object itself lives on while other handles or
 * waiters hold it.  Object names (events, mutexes, semaphores) share one
 * case-sensitive namespace.
 *
 * How this layer differs from the device:
 *  - Thread priorities are recorded and read back, never applied to the host
 *    scheduler.
 *  - TerminateThread cannot kill a thread safely on this host; it records a
 *    stop request and the exit code and returns at once.  The thread sees the
 *    request through platform::ThreadStopRequested() (a Sleep in that thread
 *    returns early once it is set) and should leave its loop; when it ends its
 *    exit code is the one given to TerminateThread.
 *  - SuspendThread only works on a thread created with CREATE_SUSPENDED that
 *    has not started yet; a running thread cannot be frozen
 *    (ERROR_NOT_SUPPORTED).
 *  - PulseEvent releases threads already waiting for that one event through a
 *    wait-any wait; wait-all waits do not see pulses.
 *  - Thread ids are small numbers given out by this layer, never reused in a
 *    process; GetCurrentThreadId of any thread (also ones not made by
 *    CreateThread) is stable for the thread's life.
 *  - A mutex whose owner thread ends (any thread, however it ends) is
 *    abandoned: the next thread to get it sees WAIT_ABANDONED.
 *  - Waits and Sleep use real time, also while the platform clock runs in
 *    manual mode (Clock.h); GetTickCount follows the platform clock.
 *  - QueryPerformanceCounter counts host monotonic nanoseconds
 *    (frequency 1 000 000 000) and ignores the manual clock.
 */
#ifndef PLATFORM_KERNEL_H
#define PLATFORM_KERNEL_H

#include "platform/Types.h"

/* ---- Errors ---------------------------------------------------------------- */

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif

/* ---- Wait results ---------------------------------------------------------- */

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

/* ---- Threads --------------------------------------------------------------- */

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

/* Relative priority levels; 0 is the highest. CeSetThreadPriority takes the
   absolute priority 0–255, where level n is 248 + n. */
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define CE_THREAD_PRIO_256_BASE 248

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

/* ---- Events, mutexes, semaphores ------------------------------------------- */

#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1u)
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)

/* A critical section: recursive, for threads of this process only. The
   structure only holds the implementation; initialise before use, delete
   once no thread holds or waits for it. */
typedef struct _CRITICAL_SECTION {
  void* opaque;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

/* ---- Errors of the calling thread ------------------------------------------ */

PLATFORM_API DWORD GetLastError(void);
PLATFORM_API void SetLastError(DWORD dwErrCode);

/* Closes one handle of any kind. FALSE with ERROR_INVALID_HANDLE when the
   handle is not open (closing twice fails the second time). The
   GetCurrentThread pseudo-handle is accepted and ignored. */
PLATFORM_API BOOL CloseHandle(HANDLE hObject);

/* ---- Threads --------------------------------------------------------------- */

/* Starts lpStartAddress(lpParameter) on a new thread. dwStackSize is a hint
   (0 = default). dwCreationFlags: CREATE_SUSPENDED holds the thread until
   ResumeThread. lpThreadId (may be null) receives the thread id. Returns a
   waitable handle, signalled when the thread ends; null on failure. */
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);

/* Suspend counts: both return the count before the call, or 0xFFFFFFFF on
   failure. Resuming a thread whose count reaches 0 lets it start. */
PLATFORM_API DWORD ResumeThread(HANDLE hThread);
PLATFORM_API DWORD SuspendThread(HANDLE hThread);

PLATFORM_API DWORD GetCurrentThreadId(void);
PLATFORM_API DWORD GetCurrentProcessId(void);
/* Pseudo-handles that stand for the calling thread / the process in the
   thread functions; not in the handle table, need no CloseHandle. */
PLATFORM_API HANDLE GetCurrentThread(void);
PLATFORM_API HANDLE GetCurrentProcess(void);

/* Priorities (recorded only). Levels THREAD_PRIORITY_TIME_CRITICAL (0) …
   THREAD_PRIORITY_IDLE (7); absolute priorities 0–255. A new thread has level
   THREAD_PRIORITY_NORMAL (absolute 251). */
PLATFORM_API BOOL SetThreadPriority(HANDLE hThread, int nPriority);
PLATFORM_API int GetThreadPriority(HANDLE hThread);
PLATFORM_API BOOL CeSetThreadPriority(HANDLE hThread, int nPriority);
PLATFORM_API int CeGetThreadPriority(HANDLE hThread);

/* STILL_ACTIVE while the thread runs (or has not started). */
PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
/* Ends the calling thread at once with dwExitCode (the stack is unwound, so
   destructors run). Mutexes the thread still owns are abandoned. */
PLATFORM_API __attribute__((noreturn)) void ExitThread(DWORD dwExitCode);
/* Cooperative stop: see the notes at the top of this file. Returns TRUE for
   a live thread handle (also when the thread has already ended). */
PLATFORM_API BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);

/* Sleeps dwMilliseconds of real time; 0 yields; INFINITE sleeps until the
   thread is asked to stop (TerminateThread). */
PLATFORM_API void Sleep(DWORD dwMilliseconds);

/* ---- Waits ----------------------------------------------------------------- */

/* Waits until the object is signalled or dwMilliseconds pass (0 = poll,
   INFINITE = forever). Returns WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose
   owner ended; the caller now owns it), WAIT_TIMEOUT, or WAIT_FAILED with
   ERROR_INVALID_HANDLE for a handle that is not waitable. Taking an
   auto-reset event resets it, a semaphore is counted down, a mutex is owned. */
PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
/* nCount 1–MAXIMUM_WAIT_OBJECTS handles. Wait-any: WAIT_OBJECT_0 + the lowest
   index signalled (only that object is taken), or WAIT_ABANDONED_0 + index.
   Wait-all: all objects are taken together, in one step; WAIT_OBJECT_0, or
   WAIT_ABANDONED_0 when one of them was an abandoned mutex. The same object
   twice in a wait-all fails with ERROR_INVALID_PARAMETER. */
PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);

/* ---- Events ---------------------------------------------------------------- */

/* lpName null = unnamed. With a name already in use by an event, opens that
   event (bManualReset and bInitialState are ignored) and sets
   ERROR_ALREADY_EXISTS; in use by another kind of object: null,
   ERROR_INVALID_HANDLE. Otherwise last error 0. */
PLATFORM_API HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                BOOL bInitialState, LPCWSTR lpName);
/* Null with ERROR_FILE_NOT_FOUND when no event has that name. */
PLATFORM_API HANDLE OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
PLATFORM_API BOOL SetEvent(HANDLE hEvent);
PLATFORM_API BOOL ResetEvent(HANDLE hEvent);
/* Releases the threads waiting now (manual-reset: all; auto-reset: one) and
   leaves the event reset. */
PLATFORM_API BOOL PulseEvent(HANDLE hEvent);
/* A 32-bit value kept with the event object (0 when made), shared by every
   handle of it: a signaller sets it before SetEvent, the waiter reads it
   after its wait.  GetEventData returns 0 with ERROR_INVALID_HANDLE for a
   handle that is no event. */
PLATFORM_API BOOL SetEventData(HANDLE hEvent, DWORD dwData);
PLATFORM_API DWORD GetEventData(HANDLE hEvent);
/* func: EVENT_SET, EVENT_RESET or EVENT_PULSE. */
PLATFORM_API BOOL EventModify(HANDLE hEvent, DWORD func);

/* ---- Mutexes --------------------------------------------------------------- */

/* Recursive kernel mutex. bInitialOwner: the caller owns it at once (not
   when an existing named mutex is opened). Names as for CreateEvent. */
PLATFORM_API HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                LPCWSTR lpName);
PLATFORM_API HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
/* Gives up one level of ownership. FALSE with ERROR_NOT_OWNER when the caller
   does not own the mutex. */
PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex);

/* ---- Semaphores ------------------------------------------------------------ */

/* 0 <= lInitialCount <= lMaximumCount, lMaximumCount > 0, else
   ERROR_INVALID_PARAMETER. Names as for CreateEvent. */
PLATFORM_API HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                    LONG lMaximumCount, LPCWSTR lpName);
/* Adds lReleaseCount (> 0); FALSE with ERROR_TOO_MANY_POSTS when the count
   would pass the maximum (the count is then unchanged). lpPreviousCount may
   be null. */
PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

/* ---- Critical sections ----------------------------------------------------- */

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
/* TRUE when the section was entered (free, or already held by the caller). */
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

/* ---- Interlocked operations (sequentially consistent) ---------------------- */

/* Increment/Decrement return the new value; Exchange, CompareExchange and
   ExchangeAdd return the value before. */
static inline LONG InterlockedIncrement(LONG volatile* lpAddend) {
  return __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedDecrement(LONG volatile* lpAddend) {
  return __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}
static inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
static inline PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
static inline PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                                      PVOID Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}

/* ---- Time counters --------------------------------------------------------- */

/* Milliseconds since the process started, from the platform clock (Clock.h);
   wraps after 49.7 days, so compare with unsigned differences. */
PLATFORM_API DWORD GetTickCount(void);
/* Host monotonic nanoseconds; frequency 1 000 000 000. Always TRUE. */
PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

#ifdef __cplusplus
namespace platform {

/* TRUE when TerminateThread was called for the calling thread. Long-running
   thread loops check it and return. */
PLATFORM_API bool ThreadStopRequested();

}  // namespace platform
#endif

#endif /* PLATFORM_KERNEL_H */

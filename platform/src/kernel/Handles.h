/*
 * Handles.h — the process-wide handle table of the platform layer (internal).
 *
 * Every HANDLE the layer gives out (threads, events, mutexes, semaphores,
 * files, find searches, serial ports …) is an opaque number that maps to a
 * shared KernelObject.  A closed or never-issued handle is looked up as null,
 * so a stale handle fails with ERROR_INVALID_HANDLE instead of touching freed
 * memory.  Named objects (events, mutexes) keep their own name tables.
 *
 * Thread safety: all functions may be called from any thread.
 */
#ifndef PLATFORM_SRC_KERNEL_HANDLES_H
#define PLATFORM_SRC_KERNEL_HANDLES_H

#include <memory>

#include "platform/Types.h"

namespace platform {

class KernelObject {
 public:
  enum class Kind { Thread, Event, Mutex, Semaphore, File, Find, Serial, Registry, Device, Other };

  explicit KernelObject(Kind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  Kind kind() const { return kind_; }

  // Called when one handle to the object is closed (the object itself lives
  // on while other handles or waiters still hold it).
  virtual void OnHandleClosed() {}

 private:
  Kind kind_;
};

// Issues a new handle for obj (never null, never INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> obj);

// The object behind h, or null when h is not an open handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);

// The object behind h when it is of kind k, else null.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h, KernelObject::Kind k) {
  std::shared_ptr<KernelObject> obj = LookupHandle(h);
  if (!obj || obj->kind() != k) return nullptr;
  return std::static_pointer_cast<T>(obj);
}

// Removes h from the table; false when h was not open.
bool RemoveHandle(HANDLE h);

// Number of open handles (for leak checks in tests).
size_t OpenHandleCount();

}  // namespace platform

#endif  // PLATFORM_SRC_KERNEL_HANDLES_H

/*
 * ISubject.h — the publishing half of the system's one publish-and-subscribe
 * mechanism.  The GNSS data hub, the navigation classes, the track manager
 * and some screens derive from it; observers (IObserver.h) attach to it.
 *
 * An event is a 32-bit code and an untyped data pointer.  Notify calls every
 * attached observer synchronously on the calling thread, in attach order.
 * The subject does not own its observers.  Layout: the table of virtual
 * operations (destructor, Attach, Detach, Notify), then the list.
 *
 * Re-entrancy: an observer may attach or detach observers (itself included)
 * from inside OnSubNotify.  Notify walks a snapshot of the list taken when it
 * starts, so an observer attached during the walk is first called by the next
 * Notify, and an observer detached during the walk is not called after its
 * detachment.
 *
 * Threads: nothing is locked; attaching, detaching and notifying one subject
 * from two threads at once is the callers' business to prevent.
 */
#ifndef COMMON_ISUBJECT_H
#define COMMON_ISUBJECT_H

#include <list>

#include "IObserver.h"

class ISubject {
 public:
  ISubject();
  // The copy notifies the same observers.
  ISubject(const ISubject& other);
  ISubject& operator=(const ISubject& other);
  // Frees the list; the observers are not told.
  virtual ~ISubject();

  // Appends the observer (null is ignored; no duplicate check: an observer
  // attached twice is called twice).
  virtual void Attach(IObserver* observer);
  // Removes every entry equal to the observer; not attached: nothing.
  virtual void Detach(IObserver* observer);
  // Calls OnSubNotify(this, code, data) on each observer in attach order.
  virtual void Notify(unsigned long code, void* data);

 private:
  bool IsAttached(const IObserver* observer) const;

  std::list<IObserver*> m_observers;
};

#endif  // COMMON_ISUBJECT_H

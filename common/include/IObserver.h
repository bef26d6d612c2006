/*
 * IObserver.h — the receiving half of the system's one publish-and-subscribe
 * mechanism (see ISubject.h).
 *
 * Implemented by the user-data proxy, the alarm-point manager, the screens'
 * navigation controller and some screens; called by ISubject::Notify on the
 * notifying thread, synchronously.
 *
 * The destructor is not virtual (the published layout has one virtual
 * operation); it is protected so an observer cannot be deleted through this
 * interface.  Implementations own their lifetime and must detach themselves
 * (or outlive their subjects).
 */
#ifndef COMMON_IOBSERVER_H
#define COMMON_IOBSERVER_H

class ISubject;

class IObserver {
 public:
  // subject: the notifying subject (tells several subjects apart);
  // code and data: the event, their meaning is the subject's.
  virtual void OnSubNotify(ISubject* subject, unsigned long code, void* data) = 0;

 protected:
  IObserver() = default;
  IObserver(const IObserver&) = default;
  IObserver& operator=(const IObserver&) = default;
  ~IObserver() = default;
};

#endif  // COMMON_IOBSERVER_H

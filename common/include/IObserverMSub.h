/*
 * IObserverMSub.h — an observer that remembers the subjects it was added to,
 * so that it detaches itself from all of them when destroyed.
 *
 * Derived from by observers of several subjects in the navigation library
 * and the program.  Virtual operations in order: OnSubNotify (pure, from
 * IObserver), destructor; then the list of subjects.  The subjects are not
 * owned; each must outlive this observer or be removed from it first.
 *
 * Threads: nothing is locked; the same rules as ISubject.
 */
#ifndef COMMON_IOBSERVERMSUB_H
#define COMMON_IOBSERVERMSUB_H

#include <list>

#include "IObserver.h"

class ISubject;

class IObserverMSub : public IObserver {
 public:
  IObserverMSub();
  // Copies the list of subjects (the copy is not attached to them).
  IObserverMSub(const IObserverMSub& other);
  IObserverMSub& operator=(const IObserverMSub& other);
  // Detaches itself from every remembered subject, in list order.
  virtual ~IObserverMSub();

  // Null or already remembered: nothing.  Otherwise remembers the subject
  // and attaches itself to it.
  void AddSubject(ISubject* subject);
  // Null or not remembered: nothing.  Otherwise forgets the subject and
  // detaches itself from it.
  void RemoveSubject(ISubject* subject);

 private:
  std::list<ISubject*> m_subjects;
};

#endif  // COMMON_IOBSERVERMSUB_H

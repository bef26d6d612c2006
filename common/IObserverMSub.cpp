/*
 * IObserverMSub.cpp — observer of several subjects.  See IObserverMSub.h.
 */
#include "IObserverMSub.h"

#include <algorithm>

#include "ISubject.h"

IObserverMSub::IObserverMSub() = default;

IObserverMSub::IObserverMSub(const IObserverMSub& other) : IObserver(other), m_subjects(other.m_subjects) {}

IObserverMSub& IObserverMSub::operator=(const IObserverMSub& other) {
  if (this != &other) m_subjects = other.m_subjects;
  return *this;
}

IObserverMSub::~IObserverMSub() {
  // Detach edits the subject's own list, not m_subjects, so the loop's iterators stay valid. The
  // subjects must still be alive here.
  for (ISubject* subject : m_subjects) subject->Detach(this);
}

void IObserverMSub::AddSubject(ISubject* subject) {
  if (subject == nullptr) return;
  // Attach does not check for duplicates, so without this test a subject added twice would notify
  // this observer twice per event.
  if (std::find(m_subjects.begin(), m_subjects.end(), subject) != m_subjects.end()) return;
  m_subjects.push_back(subject);
  subject->Attach(this);
}

void IObserverMSub::RemoveSubject(ISubject* subject) {
  if (subject == nullptr) return;
  if (std::find(m_subjects.begin(), m_subjects.end(), subject) == m_subjects.end()) return;
  m_subjects.remove(subject);
  subject->Detach(this);
}

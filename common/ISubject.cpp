/*
 * ISubject.cpp — subject of the observer pair.  See ISubject.h.
 */
#include "ISubject.h"

#include <algorithm>
#include <vector>

ISubject::ISubject() = default;

ISubject::ISubject(const ISubject& other) : m_observers(other.m_observers) {}

ISubject& ISubject::operator=(const ISubject& other) {
  if (this != &other) m_observers = other.m_observers;
  return *this;
}

ISubject::~ISubject() = default;

void ISubject::Attach(IObserver* observer) {
  if (observer != nullptr) m_observers.push_back(observer);
}

void ISubject::Detach(IObserver* observer) { m_observers.remove(observer); }

bool ISubject::IsAttached(const IObserver* observer) const {
  return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

void ISubject::Notify(unsigned long code, void* data) {
  // Walk a snapshot: observers may change the list from inside OnSubNotify.
  // An entry detached meanwhile is skipped, so a detached (possibly deleted)
  // observer is never called.
  const std::vector<IObserver*> snapshot(m_observers.begin(), m_observers.end());
  for (IObserver* observer : snapshot) {
    if (IsAttached(observer)) observer->OnSubNotify(this, code, data);
  }
}

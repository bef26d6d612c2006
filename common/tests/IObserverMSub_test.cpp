// Tests of the observer that remembers its subjects.
#include "IObserverMSub.h"

#include <gtest/gtest.h>

#include "ISubject.h"

namespace {

class Counter : public IObserverMSub {
 public:
  explicit Counter(int& calls) : m_calls(calls) {}
  void OnSubNotify(ISubject*, unsigned long, void*) override { ++m_calls; }

 private:
  int& m_calls;
};

}  // namespace

TEST(IObserverMSub, AddSubjectAttachesOnceAndIgnoresNull) {
  int calls = 0;
  ISubject subject;
  Counter counter(calls);
  counter.AddSubject(nullptr);
  counter.AddSubject(&subject);
  counter.AddSubject(&subject);
  subject.Notify(1, nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(IObserverMSub, RemoveSubjectDetachesOnlyFromThatSubject) {
  int calls = 0;
  ISubject first, second, stranger;
  Counter counter(calls);
  counter.AddSubject(&first);
  counter.AddSubject(&second);
  counter.RemoveSubject(&stranger);  // not remembered: nothing
  counter.RemoveSubject(nullptr);
  counter.RemoveSubject(&first);
  first.Notify(1, nullptr);
  second.Notify(1, nullptr);
  EXPECT_EQ(calls, 1);
  // Forgotten: adding it again attaches again.
  counter.AddSubject(&first);
  first.Notify(1, nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(IObserverMSub, DestructionDetachesFromEverySubject) {
  int calls = 0;
  ISubject first, second;
  int otherCalls = 0;
  Counter bystander(otherCalls);
  bystander.AddSubject(&first);
  {
    Counter counter(calls);
    counter.AddSubject(&first);
    counter.AddSubject(&second);
  }
  // A call to the destroyed observer would be a use after free.
  first.Notify(1, nullptr);
  second.Notify(1, nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(otherCalls, 1);
}

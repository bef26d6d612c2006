// Tests of the subject of the observer pair.
#include "ISubject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string who;
  ISubject* subject;
  unsigned long code;
  void* data;
};

// Records each notification in a shared log; runs an optional action inside.
class Recorder : public IObserver {
 public:
  Recorder(std::string name, std::vector<Call>& log) : m_name(std::move(name)), m_log(log) {}
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override {
    m_log.push_back({m_name, subject, code, data});
    if (action) action(subject);
  }
  std::function<void(ISubject*)> action;

 private:
  std::string m_name;
  std::vector<Call>& m_log;
};

std::string Names(const std::vector<Call>& log) {
  std::string s;
  for (const Call& c : log) s += c.who;
  return s;
}

}  // namespace

TEST(ISubject, NotifiesInAttachOrderWithItselfCodeAndData) {
  std::vector<Call> log;
  Recorder a("a", log), b("b", log);
  ISubject subject;
  subject.Notify(1, nullptr);  // no observers: nothing happens
  EXPECT_TRUE(log.empty());

  subject.Attach(&b);
  subject.Attach(nullptr);
  subject.Attach(&a);
  int payload = 7;
  subject.Notify(0x80000001ul, &payload);
  ASSERT_EQ(Names(log), "ba");
  for (const Call& c : log) {
    EXPECT_EQ(c.subject, &subject);
    EXPECT_EQ(c.code, 0x80000001ul);
    EXPECT_EQ(c.data, &payload);
  }
}

TEST(ISubject, DuplicatesAreCalledTwiceAndOneDetachRemovesAll) {
  std::vector<Call> log;
  Recorder a("a", log), b("b", log);
  ISubject subject;
  subject.Attach(&a);
  subject.Attach(&b);
  subject.Attach(&a);
  subject.Notify(1, nullptr);
  EXPECT_EQ(Names(log), "aba");

  log.clear();
  subject.Detach(&a);
  subject.Detach(&a);  // not attached any more: nothing
  subject.Notify(1, nullptr);
  EXPECT_EQ(Names(log), "b");
}

TEST(ISubject, CopyNotifiesTheSameObservers) {
  std::vector<Call> log;
  Recorder a("a", log), b("b", log);
  ISubject original;
  original.Attach(&a);
  ISubject copy(original);
  ISubject assigned;
  assigned.Attach(&b);
  assigned = original;
  copy.Notify(1, nullptr);
  assigned.Notify(2, nullptr);
  ASSERT_EQ(Names(log), "aa");
  EXPECT_EQ(log[0].subject, &copy);
  EXPECT_EQ(log[1].subject, &assigned);
}

// Observers that change the list while Notify walks it.
TEST(ISubject, ChangesDuringNotifyDoNotCorruptTheWalk) {
  std::vector<Call> log;
  ISubject subject;
  auto victim = std::make_unique<Recorder>("v", log);
  Recorder killer("k", log), adder("+", log), late("l", log), self("s", log), tail("t", log);

  // k detaches and deletes v, which comes after it: v must not be called
  // (AddressSanitizer reports the use after free if it were).
  killer.action = [&](ISubject* s) {
    s->Detach(victim.get());
    victim.reset();
  };
  // + attaches l: l is called from the next Notify on.
  adder.action = [&](ISubject* s) {
    s->Attach(&late);
    adder.action = nullptr;
  };
  // s detaches itself; t after it is still called.
  self.action = [&](ISubject* s) { s->Detach(&self); };

  subject.Attach(&killer);
  subject.Attach(victim.get());
  subject.Attach(&adder);
  subject.Attach(&self);
  subject.Attach(&tail);
  subject.Notify(1, nullptr);
  EXPECT_EQ(Names(log), "k+st");

  log.clear();
  killer.action = nullptr;
  subject.Notify(2, nullptr);
  EXPECT_EQ(Names(log), "k+tl");
}

TEST(ISubject, NestedNotifyFromAnObserver) {
  std::vector<Call> log;
  ISubject subject;
  Recorder a("a", log), b("b", log);
  a.action = [&](ISubject* s) {
    a.action = nullptr;
    s->Notify(2, nullptr);
  };
  subject.Attach(&a);
  subject.Attach(&b);
  subject.Notify(1, nullptr);
  ASSERT_EQ(Names(log), "aabb");
  EXPECT_EQ(log[1].code, 2ul);
  EXPECT_EQ(log[3].code, 1ul);
}

/*
 * QueryTaskTestSupport.h — what the search task and manager tests share: a
 * result that records its name marks, an engine the tests put into the
 * engine table (results per pass, a failing pass, a long collection step
 * that waits for the stop flag), and a callback recorder that the tests
 * wait on by condition.
 */
#ifndef SEARCH_TASK_TESTS_QUERYTASKTESTSUPPORT_H
#define SEARCH_TASK_TESTS_QUERYTASKTESTSUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/task/CQueryTask.h"

namespace querytask_test {

class FakeResult : public sde::IQueryResultObject {
 public:
  FakeResult(int id, int32_t object, sde::ST_GEO_PTXY pt) : id_(id), object_(object), pt_(pt) {}
  const wchar_t* GetName() override { return L"name"; }
  sde::EN_SearchObject GetObjectType() override { return static_cast<sde::EN_SearchObject>(object_); }
  sde::ST_GEO_PTXY GetGeoPtXy() override { return pt_; }
  int32_t GetObjId_Or_PoiICon() override { return id_; }
  bool SetNameMatchVecByWords(const wchar_t* key) override {
    marks_ += "words:" + std::string(key, key + std::wcslen(key)) + ";";
    return true;
  }
  bool SetNameMatchVecByJianPin(const char* key) override {
    marks_ += std::string("initials:") + key + ";";
    return true;
  }
  const std::string& marks() const { return marks_; }

 private:
  int id_;
  int32_t object_;
  sde::ST_GEO_PTXY pt_;
  std::string marks_;
};

/* Callback events, recorded for the test thread. */
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, intptr_t>> events;
  std::function<void(uint32_t, intptr_t)> onEvent;  // runs on the task thread, outside the lock

  void Add(uint32_t code, intptr_t value) {
    if (onEvent) onEvent(code, value);
    std::lock_guard<std::mutex> hold(lock);
    events.push_back({code, value});
    changed.notify_all();
  }
  /* Waits until pred holds for the events (two minutes at most). */
  bool WaitFor(const std::function<bool(const std::vector<std::pair<uint32_t, intptr_t>>&)>& pred) {
    std::unique_lock<std::mutex> hold(lock);
    // Ends as soon as pred holds; the limit only ends a task that hangs, and
    // a whole-set search under the sanitizers on a loaded machine can take
    // tens of seconds.
    return changed.wait_for(hold, std::chrono::seconds(120), [&] { return pred(events); });
  }
  bool WaitForCount(size_t n) {
    return WaitFor([n](const std::vector<std::pair<uint32_t, intptr_t>>& e) { return e.size() >= n; });
  }
  std::vector<std::pair<uint32_t, intptr_t>> Snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return events;
  }
  /* The codes, "1 1 2 3". */
  std::string Codes() {
    std::string out;
    for (const auto& e : Snapshot()) out += (out.empty() ? "" : " ") + std::to_string(e.first);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    events.clear();
    onEvent = nullptr;
  }
};

inline Recorder& Events() {
  static Recorder recorder;
  return recorder;
}
inline void RecordCallback(uint32_t code, intptr_t value) { Events().Add(code, value); }

/* An engine whose passes add `perPass` results each until `total` results
 * of the current object are found (objects 2-6 take `listTotal`). */
class FakeEngine : public sde::IQueryEngine {
 public:
  int total = 3;
  int perPass = 100;
  int listTotal = 2;
  int failOnPass = -1;          // Collect fails on this pass
  bool pauseInCollect = false;  // raises the task's pause flag in its first step
  std::atomic<bool> paused{false};
  bool progress = false;
  // A collection step over longRecords records that waits, at record 100,
  // until the stop flag is raised.
  int longRecords = 0;
  std::atomic<int> readAfterStop{0};
  std::atomic<bool> waitingForStop{false};
  std::vector<int32_t> objectsRun;
  std::vector<std::wstring> keys;
  // Called with the data lock held, at the start of each collection step.
  std::function<void(sde::CQueryTask&, int)> onCollect;

  bool Collect(sde::CQueryTask& task, int pass, const sde::CMString& key, bool& finished) override {
    if (onCollect) onCollect(task, pass);
    if (pass == 0) {
      objectsRun.push_back(task.GetCurrentObject());
      keys.push_back(std::wstring(static_cast<const wchar_t*>(key), key.GetLength()));
      found_ = 0;
    }
    if (pass == failOnPass) return false;
    if (pauseInCollect && !paused) {
      task.Pause();
      paused = true;
    }
    if (longRecords) {
      for (int r = 0; r < longRecords; ++r) {
        if (task.IsStopped()) return true;
        // "Read" record r.
        if (task.IsStopped()) ++readAfterStop;
        if (r == 100) {
          waitingForStop = true;
          while (!task.IsStopped()) std::this_thread::yield();
        }
      }
      finished = true;
      return true;
    }
    const int32_t object = task.GetCurrentObject();
    const int limit = object >= sde::EN_OBJ_PROVINCE && object <= sde::EN_OBJ_SUBCLASS ? listTotal : total;
    for (int i = 0; i < perPass && found_ < limit; ++i, ++found_) {
      if (task.IsStopped()) return true;
      // Farther first, so the ordering has something to do.
      const int id = object * 100 + found_;
      if (!task.AddResult(new FakeResult(id, object, sde::ST_GEO_PTXY{1000 - found_, 0}))) return false;
    }
    finished = found_ >= limit;
    return true;
  }
  bool ReportsProgress() const override { return progress; }

 private:
  int found_ = 0;
};

}  // namespace querytask_test

#endif  // SEARCH_TASK_TESTS_QUERYTASKTESTSUPPORT_H

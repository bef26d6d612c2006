/*
 * RecordingFrame.h — a frame for the map view tests: records every call
 * with the view state it saw, can hold a full frame until released, and
 * installs itself for the lifetime of the object.  Waits take time-outs.
 */
#ifndef VIEW_MAPVIEW_TESTS_RECORDINGFRAME_H
#define VIEW_MAPVIEW_TESTS_RECORDINGFRAME_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "view/mapview/IMapFrame.h"
#include "view/state/CMapViewState.h"

namespace viewtest {

struct FrameCall {
  std::string kind;  // "full", "quick", "preview", "scale"
  int redrawAll = -1;
  int drawCursor = -1, drawCentre = -1;
  int stopAtEnd = -1;
  bool targetIsCurrent = false;
  bool sameAsFramePicture = false;
};

class RecordingFrame : public sde::IMapFrame {
 public:
  RecordingFrame() : m_previous(sde::SetMapFrame(this)) {}
  ~RecordingFrame() override { sde::SetMapFrame(m_previous); }

  void DrawFull(sde::CMapView& view, sde::tagUIDRAW* target, int redrawAll) override {
    FrameCall call = Base(view, target, "full");
    call.redrawAll = redrawAll;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_inFull = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return !m_hold; });
      m_inFull = false;
    }
    call.stopAtEnd = view.GetState()->m_bStop.load();
    Add(call);
  }
  void DrawQuick(sde::CMapView& view, sde::tagUIDRAW* target) override { Add(Base(view, target, "quick")); }
  void DrawPreview(sde::CMapView& view, sde::tagUIDRAW* target, int cursor, int centre) override {
    FrameCall call = Base(view, target, "preview");
    call.drawCursor = cursor;
    call.drawCentre = centre;
    Add(call);
  }
  void DrawScaleAndCompass(sde::CMapView& view, sde::tagUIDRAW* target) override {
    Add(Base(view, target, "scale"));
  }

  /* Full frames wait in DrawFull while held. */
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hold = on;
    m_changed.notify_all();
  }
  bool WaitInFull(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_inFull; });
  }
  /* Waits until the calls satisfy pred. */
  bool WaitFor(const std::function<bool(const std::vector<FrameCall>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return pred(m_calls); });
  }
  std::vector<FrameCall> Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
  }

 private:
  static FrameCall Base(sde::CMapView& view, sde::tagUIDRAW* target, const char* kind) {
    FrameCall call;
    call.kind = kind;
    call.targetIsCurrent = view.GetState()->m_pCurTarget == target;
    call.sameAsFramePicture = target == &view.GetState()->m_framePicture;
    return call;
  }
  void Add(const FrameCall& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
    m_changed.notify_all();
  }

  sde::IMapFrame* m_previous;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<FrameCall> m_calls;
  bool m_hold = false;
  bool m_inFull = false;
};

/* The engine parts a view needs: the frame mutex and the map-data tools
 * that hold the scale table (other tests may have removed them). */
inline void PrepareEngine() {
  sde::CMapView::Init();
  sde::RegisterMapDataTools();
}

/* Polls a condition (flags of the view state) until it holds or the limit
 * passes. */
inline bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace viewtest

#endif  // VIEW_MAPVIEW_TESTS_RECORDINGFRAME_H

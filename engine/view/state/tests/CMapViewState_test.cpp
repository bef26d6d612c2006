/*
 * CMapViewState_test.cpp — the view state's defaults, the redraw handler,
 * the map-slide callback and the draw thread: notifications of DrawMap,
 * no drawing without a notification, a view destroyed during a frame,
 * setters racing the draw thread, and slide steps applied by the thread.
 * Every wait has a time-out; none is a fixed sleep.
 */
#include "view/state/CMapViewState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sde/CMapView.h"
#include "view/mapview/tests/RecordingFrame.h"

namespace {

using sde::CMapView;
using sde::CMapViewState;
using sde::ST_GEO_PTXY;
using viewtest::Eventually;
using viewtest::RecordingFrame;

// In units of 1e-5 degree: x is 9.521 and y is 47.141 degrees.
const ST_GEO_PTXY kVaduz = {952100, 4714100};

// Collects what the draw thread reports, for the test thread to read. Entry i of flags and entry i
// of times belong to the same notification, and both are guarded by lock.
struct Notes {
  std::mutex lock;
  std::vector<int> flags;
  std::vector<std::chrono::steady_clock::time_point> times;
  // Runs on the draw thread. Both pushes happen under one lock, so a reader holding it finds the
  // vectors equally long.
  void Add(int flag) {
    std::lock_guard<std::mutex> hold(lock);
    flags.push_back(flag);
    times.push_back(std::chrono::steady_clock::now());
  }
  // Returns a copy, so a test can index the result while the draw thread goes on adding.
  std::vector<int> Get() {
    std::lock_guard<std::mutex> hold(lock);
    return flags;
  }
  // Static so that it fits a plain callback pointer; the Notes object comes back through the user
  // pointer given to RegisterNotify, and so must live as long as the view can notify.
  static void Notify(sde::tagUIDRAW*, void* user, int flag) { static_cast<Notes*>(user)->Add(flag); }
};

// Builds a 240 × 320 view whose zoom centre (120, 160) is the middle of the plot. Heading-up mode
// matters to the slide test, where the map turns and the vehicle's own angle stays 0. No receiver
// is registered, so the draw thread paints nothing yet.
std::unique_ptr<CMapView> MakeView() {
  viewtest::PrepareEngine();
  std::unique_ptr<CMapView> view(new CMapView);
  sde::tagRECT_I plot = {0, 0, 240, 320};
  view->AdjustBuf(&plot);
  view->SetViewDir(sde::EN_VIEW_HEADUP);
  view->SetZoomCenter({120, 160});
  view->SetScale(kVaduz, 6);
  return view;
}

TEST(CMapViewState, Defaults) {
  CMapViewState s;
  // Values of different types are widened to long long so that one loop can compare them all. Two
  // numbers can share a row, as with the grid: 6 × 10 + 3 = 63.
  struct Row {
    const char* legend;
    long long got, want;
  } rows[] = {
      {"view mode", s.m_viewMode, 2},
      {"scale level", s.m_nScaleLevel, 3},
      {"vehicle x", s.m_curPt.x, 2147483647},
      {"centre map point y", s.m_centerMapPt.y, 2147483647},
      {"redraw all", s.m_bRedrawAll.load(), 1},
      {"thread running", s.m_bThreadRunning.load(), 1},
      {"pen-down x", s.m_penDown.x, -1},
      {"cursor shown", s.m_bShowCursor, 1},
      {"cursor font size", s.m_cursorFont.nSize, 15},
      {"grid across, down", s.m_nGridAcross * 10 + s.m_nGridDown, 63},
      {"grid label size", s.m_nGridLabelSize, 12},
      {"turn list index", s.m_nTurnListIndex, -1},
      {"compass shown", s.m_bShowCompass, 1},
      {"direction line colour", static_cast<long long>(s.m_dirLineColour), 0xFF8080},
      {"line to destination width", s.m_nNavToDestWidth, 2},
      {"roundabout exits up to level", s.m_nRAExitMaxLevel, 5},
      {"roundabout font style", s.m_raExitFont.nStyle, 0x21},
      {"route pen outer", s.m_routePen.clrOuter, 0xC400C4},
      {"route path inner 3", s.m_routePen.clrPathInner[3], 0xFCFC08},
      {"route path outer 3", s.m_routePen.clrPathOuter[3], 0x959502},
      {"route width entry 0", s.m_routePen.byWidth[0], 24},
      {"route width level 50", s.m_routePen.byWidth[50], 6},
      {"arrow level limit", s.m_routeArrow.byMaxLevel, 9},
      {"arrow forward level 50", s.m_routeArrow.byForward[49], 25},
      {"arrow head width level 1", s.m_routeArrow.byHeadWidth[0], 10},
      {"arrow body width level 50", s.m_routeArrow.byBodyWidth[49], 8},
      {"guide pen style", static_cast<long long>(s.m_guidePen.nStyle), 1},
      {"no picture yet", s.m_framePicture.pixels != nullptr, 0},
  };
  // EXPECT rather than ASSERT, so one run lists every default that differs, each with its legend.
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.legend;
}

// Calls both callbacks directly. With no receiver registered the draw thread cannot finish a frame
// and clear the pending flag, so the values checked here hold still.
TEST(CMapViewState, RedrawHandlerAndSlideCallback) {
  auto view = MakeView();
  CMapViewState* s = view->GetState();
  EXPECT_EQ(sde::MapViewRedrawEventProc(view.get(), 1), 1) << "other codes are consumed";
  EXPECT_EQ(s->m_bRedrawPending.load(), 0);
  // Pretends a frame is in progress. The handler must then return 0 and leave the pending flag
  // alone.
  s->m_bDrawing.store(1);
  EXPECT_EQ(sde::MapViewRedrawEventProc(view.get(), 2), 0) << "kept while drawing";
  EXPECT_EQ(s->m_bRedrawPending.load(), 0);
  s->m_bDrawing.store(0);
  // Without a notification nothing draws the frame, so the flag stays.
  EXPECT_EQ(sde::MapViewRedrawEventProc(view.get(), 2), 1);
  EXPECT_EQ(s->m_bRedrawPending.load(), 1);

  // Six entries, one more than kSlideMax, so the oversized case still passes arrays of the stated
  // length.
  const ST_GEO_PTXY pts[6] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
  const double heads[6] = {10, 20, 30, 40, 50, 60};
  struct Case {
    const char* legend;
    int count, wantCount;
  } cases[] = {
      {"three points are taken", 3, 3},
      {"six are ignored", 6, 3},
      {"negative is ignored", -1, 3},
      {"zero ends the slide", 0, 0},
      {"five is the most", 5, 5},
  };
  // The cases build on one another: counts 6 and -1 are expected to leave the 3 stored by the
  // first case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Moved off zero first, so that the reset by an accepted batch can be seen.
    s->m_nSlideIndex = 2;
    sde::MapSlideStepProc(c.count, pts, heads, view.get());
    EXPECT_EQ(s->m_nSlideCount, c.wantCount);
    if (c.count >= 0 && c.count <= 5) {
      EXPECT_EQ(s->m_nSlideIndex, 0);
    }
  }
  // The last case stored five points, so slot 4 holds the fifth one, with heading 50.
  EXPECT_EQ(s->m_slidePts[4].x, 5);
  EXPECT_EQ(s->m_slideHeadings[4], 50);
}

// Goes through three stages: a request without a receiver, the same request drawn once a receiver
// is set, and a request with a quick frame first.
TEST(CMapViewState, DrawMapNotifiesQuickThenFull) {
  RecordingFrame frame;
  Notes notes;
  auto view = MakeView();
  CMapViewState* s = view->GetState();
  // Without a notification the request is marked and nothing is drawn.
  view->DrawMap(0);
  ASSERT_TRUE(Eventually([&] { return s->m_bRedrawPending.load() == 1; }));
  // The thread needs a receiver as well as a pending request before it calls any drawing method.
  EXPECT_TRUE(frame.Calls().empty());

  view->RegisterNotify(Notes::Notify, &notes);
  // No second DrawMap is needed, because the request stayed pending until the receiver arrived.
  ASSERT_TRUE(Eventually([&] { return notes.Get().size() == 1; })) << "the pending frame is drawn";
  EXPECT_EQ(notes.Get()[0], 0);
  // Forgets the first frame, so the calls counted below come from DrawMap(1) alone, while the
  // notes keep their first entry.
  frame.Clear();

  view->DrawMap(1);
  // One earlier notification plus the quick and the full one make three.
  ASSERT_TRUE(Eventually([&] { return notes.Get().size() == 3; }));
  EXPECT_EQ(notes.Get()[1], 0) << "quick frame";
  EXPECT_EQ(notes.Get()[2], 0) << "full frame, not stopped";
  auto calls = frame.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "quick");
  EXPECT_EQ(calls[1].kind, "full");
  EXPECT_TRUE(calls[1].sameAsFramePicture);
  // Polled, because the thread clears both flags only after the last notification has returned.
  EXPECT_TRUE(Eventually([&] { return s->m_bRedrawPending.load() == 0 && s->m_bDrawing.load() == 0; }));
}

// Holds a full frame open, starts the view's destruction on another thread, and checks that it
// finishes only after the frame is let go.
TEST(CMapViewState, DestroyingAViewDuringAFrameWaitsForIt) {
  RecordingFrame frame;
  Notes notes;  // outlives the view's draw thread
  auto view = MakeView();
  view->RegisterNotify(Notes::Notify, &notes);
  // Set before the request; otherwise the frame could be over before the test begins to wait for
  // it.
  frame.Hold(true);
  view->DrawMap(0);
  ASSERT_TRUE(frame.WaitInFull());

  std::atomic<bool> destroyed{false};
  // Fetched before the other thread resets the view pointer. The state stays alive while the held
  // frame keeps the destructor waiting.
  CMapViewState* s = view->GetState();
  // The reset blocks until the frame ends, so on the test's own thread Hold(false) would never be
  // reached.
  std::thread killer([&] {
    view.reset();
    destroyed = true;
  });
  // The destructor's cancel step has told the frame to stop and now waits.
  ASSERT_TRUE(Eventually([&] { return s->m_bStop.load() == 1; }));
  // The frame is still held here, so the stop flag alone must not have let the destructor finish.
  EXPECT_FALSE(destroyed.load());
  frame.Hold(false);
  killer.join();
  EXPECT_TRUE(destroyed.load());
  // Exactly one note: the stopped frame is reported once and no further frame follows it.
  ASSERT_EQ(notes.Get().size(), 1u);
  EXPECT_EQ(notes.Get()[0], 1) << "the stopped frame reports its stop flag";
  EXPECT_EQ(frame.Calls().back().stopAtEnd, 1);
}

// Runs requests and setters on one thread against the draw thread's frames, then checks that the
// view still draws and still answers.
TEST(CMapViewState, SettersRacingTheDrawThreadNeverDeadlock) {
  RecordingFrame frame;
  Notes notes;  // outlives the view's draw thread
  auto view = MakeView();
  view->RegisterNotify(Notes::Notify, &notes);
  CMapViewState* s = view->GetState();

  // The async policy forces a real second thread; a deferred task would not run until get().
  auto setters = std::async(std::launch::async, [&] {
    // Each of the eight setters runs 37 or 38 times, while DrawMap alternates between requests
    // with and without a quick frame.
    for (int i = 0; i < 300; ++i) {
      view->DrawMap(i % 2);
      switch (i % 8) {
        case 0: view->SetScale(kVaduz, 4 + i % 5); break;
        case 1: view->SetMapAng(i); break;
        case 2: view->ZoomIn(); break;
        case 3: view->MoveToCenter({kVaduz.x + i, kVaduz.y}); break;
        case 4: view->SetCurPt({kVaduz.x, kVaduz.y + i}); break;
        case 5: view->SetbDay(i % 2); break;
        case 6: view->StopDrawMap(); break;
        case 7: view->MoveMap({1, 1}); break;
      }
    }
  });
  // The minute is a limit for detecting a deadlock, not a demand on speed.
  ASSERT_EQ(setters.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
  // Passes on any exception thrown in the setter thread.
  setters.get();
  view->SetMapAng(123);
  EXPECT_EQ(s->m_bRedrawAll.load(), 1);
  // Let the thread settle, then the next frame must redraw everything.
  ASSERT_TRUE(Eventually([&] { return s->m_bRedrawPending.load() == 0 && s->m_bDrawing.load() == 0; }));
  view->SetScale(kVaduz, 5);
  frame.Clear();
  // Draws directly on the test thread, so the check does not depend on when the draw thread runs.
  view->DrawMapThread(&s->m_framePicture);
  ASSERT_FALSE(frame.Calls().empty());
  EXPECT_EQ(frame.Calls().back().redrawAll, 1);
  // The draw thread still answers requests.
  const size_t before = notes.Get().size();
  view->DrawMap(0);
  // Requests made during a frame can merge, so the total is not known beforehand and only growth
  // is tested.
  EXPECT_TRUE(Eventually([&] { return notes.Get().size() > before; }));
}

// Feeds two points through the callback and checks the position, the angles, the map centre and
// the timing after both steps.
TEST(CMapViewState, DrawThreadAppliesSlideSteps) {
  RecordingFrame frame;
  Notes notes;  // outlives the view's draw thread
  auto view = MakeView();
  view->RegisterNotify(Notes::Notify, &notes);
  // Without this the thread leaves the slide buffer unused.
  view->SetUseMapSlide(1);
  CMapViewState* s = view->GetState();
  const ST_GEO_PTXY pts[2] = {{kVaduz.x + 100, kVaduz.y}, {kVaduz.x + 200, kVaduz.y + 50}};
  const double heads[2] = {30.0, 90.5};
  sde::MapSlideStepProc(2, pts, heads, view.get());
  // Both conditions are needed: the index reaches 2 before the second frame is drawn, and the
  // pending flag falls only after that frame's notification. Holding the redraw mutex keeps the
  // check out of a running frame.
  ASSERT_TRUE(Eventually([&] {
    sde::CAutoMutexBridge hold(&s->m_redrawMutex);
    return s->m_nSlideIndex == 2 && s->m_bRedrawPending.load() == 0;
  }));
  // The vehicle must end on the last point of the batch, not on the first.
  EXPECT_EQ(view->GetCurPt().x, pts[1].x);
  EXPECT_EQ(view->GetCurPt().y, pts[1].y);
  EXPECT_EQ(view->GetMapAng(), 270) << "heading up: 360 - 90";
  EXPECT_EQ(view->GetCarAng(), 0);
  const ST_GEO_PTXY centre = view->GetCenterMapPt();
  EXPECT_NEAR(centre.x, pts[1].x, 2);
  EXPECT_NEAR(centre.y, pts[1].y, 2);
  // ASSERT, because times[1] is read below.
  ASSERT_GE(notes.Get().size(), 2u) << "one frame per step";
  // Two steps of one fix are spread over a second: the second frame comes
  // 500 ms after the first less the first frame's drawing time (a loose
  // bound, for loaded machines; without the pause it would be a few ms).
  std::lock_guard<std::mutex> hold(notes.lock);
  EXPECT_GE(notes.times[1] - notes.times[0], std::chrono::milliseconds(250));
}

}  // namespace

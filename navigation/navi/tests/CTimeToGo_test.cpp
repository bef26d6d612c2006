// The time to go the arrival time is made of: the route's own time for the
// share still to drive, the navigator's from its speed only before any
// route was timed and while moving, else the last one.
#include "CTimeToGo.h"

#include <gtest/gtest.h>

namespace {

// A navigator that says what it is told.
class Told : public INavigation {
 public:
  Told() : INavigation(NAVI_TYPE_ROAD) {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, CGeoLine*, int) override {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, const sde::ST_GEO_PTXY&, const wchar_t*) override {}
  void HandleData(const GPSInfo&) override {}
  void Pause() override {}
  void Stop() override {}
  void Start() override {}
  int isStart() override { return 1; }
  int GetNaviTo() override { return 0; }
  const wchar_t* GetCurDesName() override { return nullptr; }
  bool GetRouteSummary(double& metres, int& seconds) override {
    metres = length;
    seconds = whole;
    return length > 0;
  }
  bool GetRouteToGo(double& metres) override {
    metres = toGo;
    return toGo >= 0;
  }
  void Own(double speed, int ete) {
    m_data.Speed = speed;
    if (ete >= 0) m_data.ETE.Set(static_cast<std::uint32_t>(ete));
    else m_data.ETE.Invalidate();
  }
  double length = 0, toGo = -1;
  int whole = 0;
};

TEST(CTimeToGo, RouteShareThenOwnOnlyBeforeARouteThenTheLast) {
  Told navi;
  CTimeToGo t;
  struct Step {
    const char* what;
    double length, toGo;
    int whole;
    double speed;
    int ete;
    int shown;  // -1: none
  } steps[] = {
      {"standing, no route: none", 0, -1, 0, 0.6, 500, -1},
      {"moving, no route: its own", 0, -1, 0, 0.7, 500, 500},
      {"a route: its time for the share left", 4000, 1000, 800, 10, 90, 200},
      {"more left than its length: all of it", 4000, 4500, 800, 10, 90, 800},
      {"off the route: the last stays, not its own", 0, -1, 0, 10, 30, 800},
      {"a new route", 2000, 2000, 300, 10, 30, 300},
  };
  for (const Step& s : steps) {
    navi.length = s.length;
    navi.toGo = s.toGo;
    navi.whole = s.whole;
    navi.Own(s.speed, s.ete);
    t.Update(navi);
    EXPECT_EQ(s.shown >= 0, t.Seconds().IsValid() != 0) << s.what;
    if (s.shown >= 0) EXPECT_EQ(static_cast<std::uint32_t>(s.shown), t.Seconds().GetValue()) << s.what;
  }
  t.Reset();
  EXPECT_FALSE(t.Seconds().IsValid());
  navi.length = 0;
  t.Update(navi);
  EXPECT_EQ(30u, t.Seconds().GetValue()) << "a new navigation takes its own again";
}

}  // namespace

// mapdemo headless over Vaduz with the route keys: R puts the start at the
// map centre, the map is panned, E puts the destination there and
// calculates; the status line carries the progress and the error code, and
// the frame shows the route (it differs from the same frame without E).  A
// destination on a road cut off from the network gives error 7 and no route.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "DemoDeviceRoot.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;

/* The demo's standard output for a key script ending with a shot. */
std::string RunDemo(const std::string& dir, const std::string& name, const std::string& keys) {
  WriteTextFile(dir + "/" + name + ".keys",
                "wait 200\n" + keys + "wait 300\nshot " + dir + "/" + name + ".png\npress ESCAPE\n");
  return Capture("CORVANE_DEVICE_ROOT=" + dir + "/device " + kBin + "/mapdemo --headless --keys " + dir +
                 "/" + name + ".keys 2>&1");
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MapDemoRoute, KeysCalculateAndShowARoute) {
  ScratchDir scratch("mapdemo_route_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir));
  const std::string moves = "press R\npress DOWN\npress DOWN\npress LEFT\n";
  const std::string routed = RunDemo(dir, "routed", moves + "press E\n");
  EXPECT_NE(routed.find("route: start 952100,4714100"), std::string::npos) << routed;
  EXPECT_NE(routed.find("route: progress "), std::string::npos) << routed;
  EXPECT_NE(routed.find("%, error 0, "), std::string::npos) << routed;
  const std::string plain = RunDemo(dir, "plain", moves);
  const std::string a = Bytes(dir + "/routed.png"), b = Bytes(dir + "/plain.png");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b) << "the route is drawn";

  const std::string cut = RunDemo(dir, "cut", "press R\npress UP\npress UP\npress RIGHT\npress E\n");
  EXPECT_NE(cut.find("error 7"), std::string::npos) << cut;
  EXPECT_EQ(RunDemo(dir, "early", "press E\n").find("error"), std::string::npos)
      << "no start yet: nothing calculated";
}

}  // namespace

/*
 * NavigationMemory_bench.cpp — resident memory of one program run that
 * drives ten road navigations in a row, each followed by a track save and
 * an export, as a user does on the device.  What a navigation leaves behind
 * (route, matcher and guidance state, map pictures, speech) must level off:
 * the resident set after the tenth round is compared with the one after
 * the second.
 *
 * The program runs headless on the manual clock, on a private copy of the
 * demo device (CORVANE_DEVICE_ROOT or the source tree's ./device, which
 * ./run lays out) with the waypoint "0 Ziel" on the replayed drive and road
 * navigation chosen.  One round, from the main menu: the waypoint list,
 * its menu's "navigate" entry, the drive to the arrival (115 s of the
 * replay), the arrival box closed, the main menu; the track manager's Save
 * (the current slice saved as a new track); the first track exported to
 * the storage card; the main menu again.  After each round the key script
 * writes the screen's texts into a pipe; the moment they arrive the
 * benchmark reads the program's VmRSS from /proc.
 *
 * Counters: rss_MB_<n> after round n, and the ratio of the tenth to the
 * second.  A smoke run (ctest -L bench) drives three rounds.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PeerRatio.h"

#include "ProgramBench.h"

namespace {

namespace fs = std::filesystem;

bool g_failed = false;

const std::string& Scratch() {
  static const std::string path = "/tmp/corvane_navigation_memory_bench_" + std::to_string(getpid());
  return path;
}

int Rounds() { return peerratio::Smoke() ? 3 : 10; }

// The private device: the demo device with the destination waypoint and
// road navigation; empty when it could not be made.
std::string MakeDevice() {
  const std::string to = Scratch() + "/device";
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  fs::create_directories(Scratch(), ec);
  fs::copy(programbench::DeviceRoot(), to, fs::copy_options::recursive, ec);
  if (ec) return "";
  // The destination: the replayed drive's position 100 s after its start.
  const std::string insert =
      "sqlite3 " + to +
      "/ResidentFlash/UserData/User.data \"INSERT INTO wpt(name, icon, latitude, longitude, elevation, note, "
      "time, distance, range, precision) VALUES('0 Ziel', 0, 47.143856569, 9.517255462, 455, '', 1780000000, 0, "
      "0, 0)\"";
  if (std::system(insert.c_str()) != 0) return "";
  const std::string config = to + "/ResidentFlash/UserData/Config/Config.xml";
  std::ifstream in(config);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  const size_t end = xml.rfind("</config>");
  if (end == std::string::npos) return "";
  xml.insert(end,
             "<Alarm><Closeto>1</Closeto><Close>0</Close></Alarm>\n<System><NaviType>1</NaviType></System>\n");
  std::ofstream(config, std::ios::trunc) << xml;
  return to;
}

std::string Keys(int rounds, const std::string& pipe) {
  std::string s = "wait 3000\n";
  auto press = [&s](const char* key, int times = 1) {
    for (int i = 0; i < times; ++i) s += std::string("press ") + key + "\n";
  };
  for (int round = 0; round < rounds; ++round) {
    // The main menu's focus: on its first icon at boot, on the track
    // manager's after a round.
    if (round) press("UP");
    press("RIGHT");  // the waypoint list
    press("RETURN");
    s += "wait 500\n";
    press("F4");
    s += "wait 300\n";
    press("DOWN", 4);  // "navigate"
    press("RETURN");
    s += "wait 115000\n";
    press("RETURN");  // the arrival box
    s += "wait 500\n";
    press("F4");  // the map's menu, then its footer: the main menu
    s += "wait 300\n";
    press("F4");
    s += "wait 1000\n";
    press("LEFT");  // the track manager
    press("DOWN");
    press("RETURN");
    s += "wait 1000\n";
    // Save: past the recording switch and the list's rows (three tracks
    // and one more each round).
    press("DOWN", 2 + 3 + round);
    press("RETURN");
    s += "wait 1000\n";
    press("F4");  // save the current slice
    s += "wait 300\n";
    press("RETURN");
    s += "wait 1000\n";
    press("F3");  // out and in again: the focus back on the switch
    s += "wait 500\n";
    press("RETURN");
    s += "wait 1000\n";
    press("DOWN", 2);  // the first track; its menu opens on its second entry
    press("F4");
    s += "wait 300\n";
    press("DOWN");  // export to the storage card
    press("RETURN");
    s += "wait 500\n";
    press("RETURN");
    s += "wait 1000\n";
    press("F4");
    s += "wait 300\n";
    press("F4");
    s += "wait 1000\ntexts " + pipe + "\n";
  }
  return s + "press F7\n";
}

void BM_RoadNavigationRounds(benchmark::State& state) {
  const std::string device = MakeDevice();
  if (device.empty()) {
    state.SkipWithError("the demo device could not be copied (is it laid out? ./run does it)");
    g_failed = true;
    return;
  }
  const int rounds = Rounds();
  const std::string pipe = Scratch() + "/texts", keys = Scratch() + "/keys.txt";
  unlink(pipe.c_str());
  mkfifo(pipe.c_str(), 0600);
  std::ofstream(keys) << Keys(rounds, pipe);
  std::vector<long> rss;
  for (auto _ : state) {
    std::vector<programbench::Mark> marks;
    const int status = programbench::RunMarked({programbench::BinDir() + "/Corvane", "--device-root", device,
                                                "--headless", "--manual-clock", "--keys", keys},
                                               pipe, &marks);
    for (const programbench::Mark& m : marks) rss.push_back(m.rssKb);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || static_cast<int>(rss.size()) != rounds) {
      state.SkipWithError(("the run ended with status " + std::to_string(status) + " after " +
                           std::to_string(rss.size()) + " of " + std::to_string(rounds) + " rounds")
                              .c_str());
      g_failed = true;
      return;
    }
  }
  for (size_t i = 0; i < rss.size(); ++i)
    state.counters["rss_MB_" + std::to_string(i + 1)] = static_cast<double>(rss[i]) / 1024.0;
  if (rss.size() >= 2)
    state.counters["last_to_second"] = static_cast<double>(rss.back()) / static_cast<double>(rss[1]);
  std::printf("\nResident memory after each round (MB):");
  for (size_t i = 0; i < rss.size(); ++i) std::printf(" %zu: %.1f", i + 1, static_cast<double>(rss[i]) / 1024.0);
  if (rss.size() >= 2)
    std::printf("\nAfter round %zu against round 2: %.3f\n", rss.size(),
                static_cast<double>(rss.back()) / static_cast<double>(rss[1]));
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
}

BENCHMARK(BM_RoadNavigationRounds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}

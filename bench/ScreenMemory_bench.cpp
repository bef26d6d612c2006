/*
 * ScreenMemory_bench.cpp — the program's resident memory while every screen
 * of the main menu and of the tool grid is opened and closed in turn, in one
 * run, as a user looking round the device does.  What a screen loads must
 * go with it or stay small: the peer is the resident set at boot, and the
 * ratio of the round's end to it is printed (the round must end within
 * 10 MB of the boot).
 *
 * The program runs headless on the manual clock on a private copy of the
 * demo device (CORVANE_DEVICE_ROOT or the source tree's ./device, which
 * ./run lays out).  The round, from the main menu: each entry's screen
 * opened with Return and closed with F3; on the waypoint list, Return on
 * its first waypoint opens the waypoint editor and F3 closes it first; on
 * the tools entry each tool of the grid is opened and closed the same
 * way before the grid is closed.  At every step the key script writes the
 * screen's texts into a pipe; the moment they arrive the benchmark reads
 * the program's VmRSS from /proc.  The run fails (exit 1) when a step does
 * not show the screen it should: a menu after each close (its cursor on
 * the entry just left), another screen after each open.
 *
 * /EveryScreenOpenedAndClosed prints each screen's name with the resident
 * set while it is shown and once it is closed, the boot, the end and their
 * ratio.  /WaypointEditorFromBoot is the editor alone in a run of its own
 * (the list, the editor over it, both closed): what it costs shown and
 * what stays once it is closed.  Counters: rss_MB_boot, rss_MB_end,
 * end_to_boot; editor_MB, kept_MB.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PeerRatio.h"

#include "ProgramBench.h"

namespace {

namespace fs = std::filesystem;

bool g_failed = false;

constexpr int kMainEntries = 9, kTools = 9, kToolsEntry = 5, kWaypointsEntry = 1;
constexpr double kAllowedGrowthMB = 10;

const std::string& Scratch() {
  static const std::string path = "/tmp/corvane_screen_memory_bench_" + std::to_string(getpid());
  return path;
}

// What one step should show.
enum class Expect { kMainMenu, kToolGrid, kScreen };

struct Step {
  Expect expect = Expect::kScreen;
  int current = -1;  // a menu: the entry under its cursor
  int depth = 0;     // a shown screen: 1 when opened from the tool grid or the waypoint list
  int menu = -1;     // a shown screen: the step showing the menu it was opened from (-1: a list row)
  int entry = -1;    // and the entry
  int closes = -1;   // a step after F3: the step that showed the screen closed
  long rssKb = 0;
  std::string texts;
};

// A key script and the steps it marks, in order.  Both menus are 3 x 3
// grids whose Right wraps within a row.
class Script {
 public:
  explicit Script(const std::string& pipe) : m_pipe(pipe), m_keys("wait 3000\n") {}
  void Mark(Expect expect, int current) {
    m_keys += "texts " + m_pipe + "\n";
    Step step;
    step.expect = expect;
    step.current = current;
    m_steps.push_back(step);
  }
  // Return on the entry `entry` of the menu shown at step `menu` (-1: a
  // list row), the new screen `depth` screens deep.
  void Open(int depth, int menu, int entry) {
    m_keys += "press RETURN\nwait 1500\n";
    Mark(Expect::kScreen, -1);
    m_steps.back().depth = depth;
    m_steps.back().menu = menu;
    m_steps.back().entry = entry;
    m_shown.push_back(static_cast<int>(m_steps.size()) - 1);
  }
  // F3, back on what lies under the innermost screen.
  void Close(Expect under, int current) {
    m_keys += "press F3\nwait 1000\n";
    Mark(under, current);
    m_steps.back().closes = m_shown.back();
    m_shown.pop_back();
  }
  void Next(int index) { m_keys += index % 3 == 2 ? "press RIGHT\npress DOWN\n" : "press RIGHT\n"; }
  int Last() const { return static_cast<int>(m_steps.size()) - 1; }
  std::vector<Step>& Steps() { return m_steps; }
  std::string Keys() const { return m_keys + "press F7\n"; }

 private:
  std::string m_pipe, m_keys;
  std::vector<Step> m_steps;
  std::vector<int> m_shown;  // the steps of the screens open, innermost last
};

// The list's first waypoint in its editor, both closed again.
void WaypointEditor(Script& s) {
  s.Open(0, 0, kWaypointsEntry);
  s.Open(1, -1, -1);
  s.Close(Expect::kScreen, -1);
}

void Round(Script& s) {
  s.Mark(Expect::kMainMenu, 0);
  for (int entry = 0; entry < kMainEntries; ++entry) {
    if (entry == kWaypointsEntry) {
      WaypointEditor(s);
    } else {
      s.Open(0, 0, entry);
    }
    if (entry == kToolsEntry) {
      const int grid = s.Last();
      for (int tool = 0; tool < kTools; ++tool) {
        s.Open(1, grid, tool);
        s.Close(Expect::kToolGrid, tool);
        s.Next(tool);
      }
    }
    s.Close(Expect::kMainMenu, entry);
    s.Next(entry);
  }
}

void EditorFromBoot(Script& s) {
  s.Mark(Expect::kMainMenu, 0);
  s.Next(0);  // the waypoint list's entry
  WaypointEditor(s);
  s.Close(Expect::kMainMenu, kWaypointsEntry);
}

// The first string of the first "texts" array after `from` in a texts dump.
std::string FirstText(const std::string& json, size_t from = 0) {
  const std::string key = "\"texts\":[\"";
  const size_t at = json.find(key, from);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return json.substr(start, json.find('"', start) - start);
}

// The caption of a menu's entry (its icon items in order); empty when the
// dump is not a menu's.
std::string Caption(const std::string& json, int entry) {
  const std::string item = "{\"kind\":\"icon-item\"";
  size_t at = json.find(item);
  for (int i = 0; i < entry && at != std::string::npos; ++i) at = json.find(item, at + 1);
  return at == std::string::npos ? "" : FirstText(json, at);
}

// The name of a shown screen: the caption of the menu entry it was opened
// from, else its title bar's text.
std::string Title(const std::vector<Step>& steps, const Step& st) {
  if (st.menu >= 0) return Caption(steps[static_cast<size_t>(st.menu)].texts, st.entry);
  const size_t title = st.texts.find("{\"kind\":\"title\"");
  return title != std::string::npos ? FirstText(st.texts, title) : FirstText(st.texts);
}

// The text left-aligned in `width` columns (a CJK character takes two).
std::string Padded(const std::string& text, int width) {
  int columns = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    columns += bytes >= 3 ? 2 : 1;
    i += static_cast<size_t>(bytes);
  }
  return text + std::string(columns < width ? static_cast<size_t>(width - columns) : 0, ' ');
}

// The menu's cursor ("current" of its icon list), -1 without one.
int MenuCursor(const std::string& json) {
  const size_t list = json.find("{\"kind\":\"list\"");
  if (list == std::string::npos) return -1;
  const size_t at = json.find("\"current\":", list);
  return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + 10);
}

// Empty when every step showed what it should, else what went wrong.
std::string CheckSteps(const std::vector<Step>& steps) {
  const std::string mainTitle = FirstText(steps.front().texts);
  std::string toolTitle;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& st = steps[i];
    const std::string title = FirstText(st.texts);
    if (st.expect == Expect::kToolGrid && toolTitle.empty()) toolTitle = title;
    const std::string& menu = st.expect == Expect::kMainMenu ? mainTitle : toolTitle;
    const bool ok = st.expect == Expect::kScreen ? title != mainTitle && title != toolTitle && !title.empty()
                                                 : title == menu && MenuCursor(st.texts) == st.current;
    if (!ok) return "step " + std::to_string(i) + " shows \"" + title + "\": " + st.texts.substr(0, 300);
  }
  return "";
}

double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// Runs the program with the script on a fresh copy of the device and
// fills in the steps; false (the run ended with an error) when it could
// not, or when a step showed another screen than it should.
bool Run(benchmark::State& state, Script& script) {
  const std::string device = Scratch() + "/device";
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  fs::create_directories(Scratch(), ec);
  fs::copy(programbench::DeviceRoot(), device, fs::copy_options::recursive, ec);
  if (ec) {
    state.SkipWithError("the demo device could not be copied (is it laid out? ./run does it)");
    g_failed = true;
    return false;
  }
  const std::string pipe = Scratch() + "/texts", keys = Scratch() + "/keys.txt";
  mkfifo(pipe.c_str(), 0600);
  std::ofstream(keys) << script.Keys();
  std::vector<Step>& steps = script.Steps();
  for (auto _ : state) {
    std::vector<programbench::Mark> marks;
    const int status = programbench::RunMarked({programbench::BinDir() + "/Corvane", "--device-root", device,
                                                "--headless", "--manual-clock", "--keys", keys},
                                               pipe, &marks);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || marks.size() != steps.size()) {
      state.SkipWithError(("the run ended with status " + std::to_string(status) + " after " +
                           std::to_string(marks.size()) + " of " + std::to_string(steps.size()) + " steps")
                              .c_str());
      g_failed = true;
      return false;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i].rssKb = marks[i].rssKb;
      steps[i].texts = marks[i].texts;
    }
  }
  fs::remove_all(Scratch(), ec);
  const std::string wrong = CheckSteps(steps);
  if (!wrong.empty()) {
    peerratio::Mismatch(state, "the script lost its way: " + wrong);
    g_failed = true;
    return false;
  }
  return true;
}

void BM_EveryScreenOpenedAndClosed(benchmark::State& state) {
  Script script(Scratch() + "/texts");
  Round(script);
  if (!Run(state, script)) return;
  const std::vector<Step>& steps = script.Steps();
  std::printf("\nResident memory (MB): each screen shown, and once it is closed\n");
  std::printf("  %s %7.1f\n", Padded("boot (main menu)", 26).c_str(), Mb(steps.front().rssKb));
  std::vector<long> closedKb(steps.size(), 0);
  for (const Step& st : steps)
    if (st.closes >= 0) closedKb[static_cast<size_t>(st.closes)] = st.rssKb;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].expect != Expect::kScreen || steps[i].closes >= 0) continue;
    const int indent = 2 * steps[i].depth;
    std::printf("  %s%s %7.1f %7.1f\n", std::string(static_cast<size_t>(indent), ' ').c_str(),
                Padded(Title(steps, steps[i]), 26 - indent).c_str(), Mb(steps[i].rssKb), Mb(closedKb[i]));
  }
  const long boot = steps.front().rssKb, end = steps.back().rssKb;
  const double ratio = static_cast<double>(end) / static_cast<double>(boot);
  std::printf("Round: boot %.1f MB, end %.1f MB, end / boot %.3f (%+.1f MB; allowed %+.0f)\n", Mb(boot), Mb(end),
              ratio, Mb(end - boot), kAllowedGrowthMB);
  state.counters["rss_MB_boot"] = Mb(boot);
  state.counters["rss_MB_end"] = Mb(end);
  state.counters["end_to_boot"] = ratio;
}

void BM_WaypointEditorFromBoot(benchmark::State& state) {
  Script script(Scratch() + "/texts");
  EditorFromBoot(script);
  if (!Run(state, script)) return;
  // Steps: the main menu, the list, the editor, the list again, the menu.
  const std::vector<Step>& st = script.Steps();
  const long editor = st[2].rssKb - st[1].rssKb, kept = st[4].rssKb - st[0].rssKb;
  std::printf("\nWaypoint editor from boot (MB): main menu %.1f, list %.1f, editor %.1f (%+.1f), list %.1f, "
              "main menu %.1f (%+.1f kept)\n",
              Mb(st[0].rssKb), Mb(st[1].rssKb), Mb(st[2].rssKb), Mb(editor), Mb(st[3].rssKb), Mb(st[4].rssKb),
              Mb(kept));
  state.counters["editor_MB"] = Mb(editor);
  state.counters["kept_MB"] = Mb(kept);
}

BENCHMARK(BM_WaypointEditorFromBoot)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EveryScreenOpenedAndClosed)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}

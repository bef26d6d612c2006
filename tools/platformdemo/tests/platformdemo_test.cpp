// End-to-end runs of platformdemo: headless with a key script against a
// golden screenshot, and on a virtual X server through the desktop backend.
//
// Regenerate the golden with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew as <build>/test-output/<name>_err.png (never in
// the source tree).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Imaging.h"

namespace {

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/platformdemo/tests/data/";
// Pictures of failed comparisons, in the build tree.
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// A scratch folder for one test, removed at the end unless the test failed
// (then its screenshots stay for inspection).
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/platformdemo_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "";
  }
  ~ScratchDir() {
    if (path_.empty() || ::testing::Test::HasFailure()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  operator std::string() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool ReadPng(const std::string& path, platform::Image* img) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return img->LoadMemory(s.data(), s.size());
}

struct Child {
  pid_t pid = -1;
  // Starts argv with extra environment entries ("NAME=value").
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }
  // Exit status, or -1 when it has not ended within the time-out (then killed).
  int Wait(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
  }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~Child() { Kill(); }
};

// Polls cond every 50 ms until it holds or timeoutMs passes.
template <class F>
bool WaitFor(F cond, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

// Number of pixels whose channels differ by more than tolerance.
int Mismatches(const platform::Image& a, const platform::Image& b, int tolerance) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int bad = 0;
  for (size_t i = 0; i < a.rgba().size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgba()[i + c] - b.rgba()[i + c]) > tolerance) {
        ++bad;
        break;
      }
  return bad;
}

const char kScript[] =
    "# the progress bar fills in 1 s; then move the marker and switch colours\n"
    "wait 1200\n"
    "press RIGHT\n"
    "press RIGHT\n"
    "press VK_UP\n"
    "press 0x0D\n"
    "shot %s\n"
    "quit\n";

std::string Script(const std::string& shot) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kScript, shot.c_str());
  return buf;
}

TEST(PlatformDemo, HeadlessKeyScriptMatchesGolden) {
  ScratchDir scratch;
  const std::string dir = scratch;
  std::string shot = dir + "/keys.png", script = dir + "/keys.txt";
  WriteFile(script, Script(shot));
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/platformdemo", "--headless", "--keys", script}, {}));
  ASSERT_EQ(demo.Wait(60000), 0);

  platform::Image got, want;
  ASSERT_TRUE(ReadPng(shot, &got)) << got.error();
  EXPECT_EQ(got.width(), 240);
  EXPECT_EQ(got.height(), 320);
  std::string golden = kData + "platformdemo_keys.png";
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(golden, std::ios::binary) << src.rdbuf();
  }
  ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
  int bad = Mismatches(got, want, 0);
  if (bad != 0) {
    std::filesystem::create_directories(kOutput);
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(kOutput + "platformdemo_keys_err.png", std::ios::binary) << src.rdbuf();
  }
  EXPECT_EQ(bad, 0) << "see " << kOutput << "platformdemo_keys_err.png";
}

TEST(PlatformDemo, BadKeyScriptIsRefused) {
  ScratchDir scratch;
  const std::string dir = scratch;
  WriteFile(dir + "/bad.txt", "press NOSUCHKEY\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/platformdemo", "--headless", "--keys", dir + "/bad.txt"}, {}));
  EXPECT_EQ(demo.Wait(30000), 1);
}

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(PlatformDemo, DesktopWindowShowsPatternAndTakesKeys) {
  ScratchDir scratch;
  const std::string dir = scratch;
  // Reference pictures from the headless backend: before and after one key.
  std::string before = dir + "/before.png", after = dir + "/after.png";
  WriteFile(dir + "/ref.txt", "wait 1200\nshot " + before + "\npress RIGHT\nshot " + after + "\nquit\n");
  {
    Child ref;
    ASSERT_TRUE(ref.Start({kBin + "/platformdemo", "--headless", "--keys", dir + "/ref.txt"}, {}));
    ASSERT_EQ(ref.Wait(60000), 0);
  }
  platform::Image wantBefore, wantAfter;
  ASSERT_TRUE(ReadPng(before, &wantBefore));
  ASSERT_TRUE(ReadPng(after, &wantAfter));

  int display = 90 + getpid() % 100;
  std::string disp = ":" + std::to_string(display);
  Child xvfb;
  if (!xvfb.Start({"/usr/bin/Xvfb", disp, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}))
    GTEST_SKIP() << "Xvfb cannot start";
  std::string sock = "/tmp/.X11-unix/X" + std::to_string(display);
  struct stat st;
  if (!WaitFor([&] { return stat(sock.c_str(), &st) == 0; }, 10000)) GTEST_SKIP() << "Xvfb did not come up";

  std::string envDisplay = "DISPLAY=" + disp;
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/platformdemo", "--desktop", "--scale", "1"},
                         {envDisplay, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}));
  std::string x = "DISPLAY=" + disp + " ";
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = Capture(x + "xdotool search --name '^platformdemo$' 2>/dev/null")).empty(); },
                      20000))
      << "no window";
  id = id.substr(0, id.find('\n'));
  std::string grab = dir + "/grab.png";
  auto shows = [&](const platform::Image& want) {
    platform::Image img;
    return Shell(x + "import -window " + id + " " + grab + " 2>/dev/null") && ReadPng(grab, &img) &&
           Mismatches(img, want, 8) == 0;
  };
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore); }, 20000)) << "test pattern not shown";
  Shell(x + "xdotool windowfocus --sync " + id + " key Right");
  EXPECT_TRUE(WaitFor([&] { return shows(wantAfter); }, 20000)) << "key not taken";
  Shell(x + "xdotool key --window " + id + " Escape; " + x + "xdotool windowfocus " + id + " key Escape");
  EXPECT_EQ(demo.Wait(20000), 0) << "Escape ends the program";
}

}  // namespace

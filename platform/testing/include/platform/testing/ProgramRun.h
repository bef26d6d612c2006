// Test support for end-to-end runs of the demo programs: a scratch folder, a
// child process with a time-out, polling for a condition, reading PNG
// screenshots and counting the pixels in which two pictures differ.
//
// Callers: the tests of the platform demonstration, the widget gallery and
// the icon demonstration.
// Nothing here takes a lock; use it from the test's main thread.
#ifndef PLATFORM_TESTING_PROGRAMRUN_H
#define PLATFORM_TESTING_PROGRAMRUN_H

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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Imaging.h"

namespace platform {
namespace testing {

// A scratch folder for one test, removed at the end unless the test failed
// (then its screenshots stay for inspection).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem = "demo_") {
    std::string tmpl = "/tmp/" + stem + "XXXXXX";
    const char* d = mkdtemp(&tmpl[0]);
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

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file's bytes, or "" when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool ReadPng(const std::string& path, platform::Image* img) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  return img->LoadMemory(s.data(), s.size());
}

// A child process: started with extra environment entries ("NAME=value"),
// waited for with a time-out, killed when the object goes.
struct Child {
  pid_t pid = -1;
  int exitStatus = -1;  // once reaped
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    exitStatus = -1;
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
    for (;;) {  // looks at least once, so Wait(0) tells whether it has ended
      int status = 0;
      if (Ended(&status)) return status;
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
  }
  // Whether it has ended (its exit status, or 128 + signal, in *status);
  // a running child is left running.
  bool Ended(int* status) {
    if (pid <= 0) {
      *status = exitStatus;
      return exitStatus != -1;
    }
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    pid = -1;
    exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    *status = exitStatus;
    return true;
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

// Number of pixels whose channels differ by more than tolerance; -1 for
// pictures of different sizes.  skip(x, y) leaves pixels out.
inline int Mismatches(const platform::Image& a, const platform::Image& b, int tolerance,
                      const std::function<bool(int, int)>& skip = nullptr) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int bad = 0;
  for (size_t i = 0; i < a.rgba().size(); i += 4) {
    const int p = static_cast<int>(i / 4);
    if (skip && skip(p % a.width(), p / a.width())) continue;
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgba()[i + c] - b.rgba()[i + c]) > tolerance) {
        ++bad;
        break;
      }
  }
  return bad;
}

// A screenshot against its committed golden, pixel for pixel (skip leaves
// pixels out).  With CORVANE_UPDATE_GOLDEN set the shot becomes the golden
// first.  A mismatch copies the shot to <output>/<name>_err.png and writes
// <output>/<name>_diff.ppm: changed pixels red over a grey copy of the golden.
inline void ExpectMatchesGolden(const std::string& shot, const std::string& golden, const std::string& output,
                                const std::string& name, const std::function<bool(int, int)>& skip = nullptr) {
  SCOPED_TRACE(name);
  platform::Image got, want;
  ASSERT_TRUE(ReadPng(shot, &got)) << got.error();
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(golden, std::ios::binary) << src.rdbuf();
  }
  ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
  const int bad = Mismatches(got, want, 0, skip);
  if (bad != 0) {
    std::filesystem::create_directories(output);
    std::filesystem::copy_file(shot, output + "/" + name + "_err.png",
                               std::filesystem::copy_options::overwrite_existing);
    if (bad > 0) {
      std::ofstream diff(output + "/" + name + "_diff.ppm", std::ios::binary);
      diff << "P6\n" << want.width() << " " << want.height() << "\n255\n";
      for (size_t i = 0; i < want.rgba().size(); i += 4) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && got.rgba()[i + c] == want.rgba()[i + c];
        const int grey = (want.rgba()[i] + want.rgba()[i + 1] + want.rgba()[i + 2]) / 6 + 64;
        const unsigned char px[3] = {static_cast<unsigned char>(same ? grey : 255),
                                     static_cast<unsigned char>(same ? grey : 0),
                                     static_cast<unsigned char>(same ? grey : 0)};
        diff.write(reinterpret_cast<const char*>(px), 3);
      }
    }
  }
  EXPECT_EQ(bad, 0) << "see " << output << "/" << name << "_err.png and _diff.ppm";
}

inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Standard output of a shell command, trailing blanks and line ends removed.
inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A private X server (Xvfb) for the tests of a demo's desktop window.
// Start() is false when it cannot run; such a test skips.
class VirtualDisplay {
 public:
  // The server chooses a free display number itself (-displayfd) and takes
  // its lock, so tests running side by side never share a server.
  bool Start() {
    char tmpl[] = "/tmp/xvfb_display_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    const std::string numberFile = tmpl;
    const std::string cmd =
        "exec /usr/bin/Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>" + numberFile + " 2>/dev/null";
    bool ok = server_.Start({"/bin/sh", "-c", cmd}, {});
    std::string number;
    ok = ok && WaitFor(
                   [&] {
                     std::ifstream in(numberFile);
                     std::string line;
                     if (!std::getline(in, line) || in.eof())
                       return false;  // the number ends with a line end
                     number = line;
                     return !number.empty();
                   },
                   20000);
    std::remove(numberFile.c_str());
    if (!ok) return false;
    name_ = ":" + number;
    const std::string sock = "/tmp/.X11-unix/X" + number;
    struct stat st;
    return WaitFor([&] { return stat(sock.c_str(), &st) == 0; }, 10000);
  }
  // "DISPLAY=:n", for a child's environment.
  std::string Env() const { return "DISPLAY=" + name_; }
  // The start of a shell command that talks to this display.
  std::string Prefix() const { return Env() + " "; }
  // The id of the first window titled exactly `title`, or (pid given) of a
  // window that process shows; "" when none appears in time.
  std::string FindWindow(const std::string& title, int timeoutMs, int pid = 0) const {
    std::string id;
    WaitFor(
        [&] {
          id = Capture(Prefix() + "xdotool search --name '^" + title + "$' 2>/dev/null");
          if (id.empty() && pid > 0)
            id = Capture(Prefix() + "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
          return !id.empty();
        },
        timeoutMs);
    return id.substr(0, id.find('\n'));
  }

  // Starts a program on this display (its DISPLAY added to env) and returns
  // the id of its window titled `title`.  A program that shows none within
  // timeoutMs has its threads' stacks printed (gdb, when present) and is
  // started once more: seen rarely on heavily loaded machines, so the
  // report stays in the test's log for finding the cause while the test
  // goes on.  "" when the second start shows no window either; *why then
  // says what happened.
  std::string StartWithWindow(Child& child, const std::vector<std::string>& argv, std::vector<std::string> env,
                              const std::string& title, int timeoutMs, std::string* why) const {
    env.push_back(Env());
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!child.Start(argv, env)) {
        *why = "the program cannot start";
        return "";
      }
      const std::string id = FindWindow(title, timeoutMs, child.pid);
      if (!id.empty()) return id;
      // What the server shows, for finding the cause in the test's log.
      std::fprintf(stderr, "the display's windows:\n%s\n",
                   Capture(Prefix() + "timeout 10 xwininfo -root -tree 2>&1 | head -40").c_str());
      const std::string stacks =
          Capture("gdb -p " + std::to_string(child.pid) +
                  " -batch -ex 'thread apply 1 bt' -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)' | head -160");
      const int status = child.Wait(0);  // stops it when it still runs
      *why = "no window; the program " + (status == -1 ? std::string("still ran") : "ended with " + std::to_string(status));
      std::fprintf(stderr, "%s (start %d of 2); its threads:\n%s\n", why->c_str(), attempt + 1, stacks.c_str());
    }
    return "";
  }

  // Window id's picture, grabbed through the PNG file grab; false when the
  // grab fails.
  bool Grab(const std::string& id, const std::string& grab, platform::Image* img) const {
    return std::system((Prefix() + "timeout 30 import -window " + id + " " + grab + " 2>/dev/null").c_str()) == 0 &&
           ReadPng(grab, img);
  }
  // Whether window id shows want (channels within 8; skip leaves pixels
  // out); the window is grabbed into the PNG file grab.
  bool Shows(const std::string& id, const platform::Image& want, const std::string& grab,
             const std::function<bool(int, int)>& skip = nullptr) const {
    platform::Image img;
    return Grab(id, grab, &img) && Mismatches(img, want, 8, skip) == 0;
  }
  // Waits up to timeoutMs for window id of program to show want; false at
  // once when the program has ended.  On false *why says what was seen: the
  // program's end, a grab that failed (and which windows have names now),
  // or a picture that differs.
  bool ShowsWhileRunning(Child& program, const std::string& id, const platform::Image& want, const std::string& grab,
                         const std::function<bool(int, int)>& skip, int timeoutMs, std::string* why) const {
    int status = 0;
    bool ended = false;
    const bool shown = WaitFor([&] { return (ended = program.Ended(&status)) || Shows(id, want, grab, skip); },
                               timeoutMs) && !ended;
    if (shown) return true;
    if (ended) {
      *why = "the program ended with status " + std::to_string(status);
    } else if (std::system((Prefix() + "timeout 30 import -window " + id + " " + grab + " 2>/dev/null").c_str()) != 0) {
      *why = "window " + id + " cannot be grabbed; named windows now: '" +
             Capture(Prefix() + "xdotool search --name . 2>/dev/null") + "'";
    } else {
      *why = "the window shows another picture";
    }
    return false;
  }
  // Focuses window id and types keys (xdotool key names, blank-separated).
  // Without a window manager the focus is not always confirmed: a wait for
  // it that does not end in time types the keys after a plain focus.
  void PressKeys(const std::string& id, const std::string& keys) const {
    std::system((Prefix() + "timeout 10 xdotool windowfocus --sync " + id + " key " + keys + " || " + Prefix() +
                 "xdotool windowfocus " + id + " key " + keys)
                    .c_str());
  }
  // Escape to window id, sent to the window and typed with it focused, so
  // it arrives even when the window has lost the focus.
  void SendEscape(const std::string& id) const {
    std::system((Prefix() + "xdotool key --window " + id + " Escape; " + Prefix() + "xdotool windowfocus " + id +
                 " key Escape").c_str());
  }

 private:
  std::string name_;
  Child server_;
};

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_PROGRAMRUN_H

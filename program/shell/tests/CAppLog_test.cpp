/*
 * CAppLog_test.cpp — the start-up trace log: a fresh file with its banner,
 * the line format, messages and lines over their limits, code page 936
 * text, eight threads writing at once, and a process killed while writing.
 */
#include "CAppLog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

const std::regex kLine(R"(^\d\d:\d\d:\d\d\(-?\d+\),thr 0x[0-9A-F]{8} : ( *)([\s\S]*)$)");

class AppLogTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("APP/.keep", "");
    CAppLog::Instance()->Finish();  // the singleton may be open from a test before
    CAppLog::SetFileName(L"\\APP\\Corvanelog12.txt");
  }
  void TearDown() override {
    CAppLog::Instance()->Finish();
    CAppLog::SetFileName(nullptr);
    ShellTest::TearDown();
  }
  std::string File() {
    std::ifstream in(device_.Host("APP/Corvanelog12.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The lines of the file, each checked to end in CR LF (the CR removed).
  std::vector<std::string> Lines() {
    const std::string text = File();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "a line without its end: " << text.substr(at);
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The message part of a log line (after the indentation).
  static std::string Message(const std::string& line, size_t* indent = nullptr) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return "<not a log line: " + line + ">";
    if (indent) *indent = m[1].length();
    return m[2];
  }
};

TEST_F(AppLogTest, StartsAFreshFileWithSeparatorAndBanner) {
  device_.Put("APP/Corvanelog12.txt", "a previous run's lines\r\n");
  CAppLog* log = CAppLog::Instance();
  ASSERT_TRUE(log->IsOpen());
  log->WriteA("step %d", 1);
  log->WriteA("ends in a line feed\n");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u) << File();
  EXPECT_EQ(Message(lines[0]), "=============================================");
  EXPECT_TRUE(std::regex_match(Message(lines[1]),
                               std::regex(R"(Log is started on \d\d\.\d\d\.\d{4}, at \d\d:\d\d:\d\d:\d{3}, )"
                                          R"(executable: .*\(ProcID: 0x[0-9a-f]{8}\), )"
                                          R"(compile time : [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d)")))
      << lines[1];
  EXPECT_EQ(Message(lines[2]), "step 1");
  // The line feed stays and CR LF follows: an empty line in a viewer.
  EXPECT_EQ(Message(lines[3]), "ends in a line feed\n");
  log->Finish();
  EXPECT_EQ(Message(Lines().back()), "Log finished");
  log->WriteA("after the end");
  EXPECT_EQ(Message(Lines().back()), "Log finished") << "a closed log writes nothing";
}

TEST_F(AppLogTest, OverLongMessagesAndLinesAreNotWritten) {
  CAppLog* log = CAppLog::Instance();
  const size_t before = Lines().size();
  log->WriteA("%s", std::string(1024, 'a').c_str());                         // message over 1023 bytes
  log->WriteW(L"%s", std::wstring(1024, L'b').c_str());                      // message over 1023 characters
  log->WriteA("%s", std::string(1000, 'c').c_str());                         // the line passes 1024 bytes
  log->WriteW(L"%s", std::wstring(600, L'中').c_str());                      // 1200 bytes in code page 936
  EXPECT_EQ(Lines().size(), before);
  log->WriteA("%s", std::string(900, 'd').c_str());
  ASSERT_EQ(Lines().size(), before + 1);
  EXPECT_EQ(Message(Lines().back()), std::string(900, 'd'));
}

// A message of any length through WriteLongW is never dropped: one that
// fits is one line; a longer one (a report naming a long path twice) goes
// on over as many lines as it needs, each within the limit, the later ones
// starting with two blanks, cut between the two bytes of no character.  So
// also inside the deepest indentation, whose blanks the lines hold too.
TEST_F(AppLogTest, ALongMessageIsWrittenWholeOverSeveralLines) {
  CAppLog* log = CAppLog::Instance();
  const std::wstring shortOne = L"damaged files 1/2: \\SDMMC\\a.gpx";
  std::wstring longOne = L"damaged files 2/2: \\SDMMC\\";
  for (int i = 0; i < 700; ++i) longOne += i % 3 ? L'中' : L'a';  // 1166 bytes in code page 936
  for (const size_t indent : {0u, 100u}) {
    SCOPED_TRACE("indentation " + std::to_string(indent));
    CAppLog::SetIndent(static_cast<int>(indent));
    const size_t before = Lines().size();
    log->WriteLongW(shortOne);
    log->WriteLongW(longOne);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_EQ(Message(lines[before]), platform::WideToCp936(shortOne));
    size_t firstIndent = 999, secondIndent = 999;
    const std::string first = Message(lines[before + 1], &firstIndent);
    const std::string second = Message(lines[before + 2], &secondIndent);
    // Each piece reads on its own: no character is cut in two.
    for (const std::string& piece : {first, second})
      EXPECT_EQ(platform::WideToCp936(platform::Cp936ToWide(piece)), piece);
    EXPECT_EQ(firstIndent, indent);
    EXPECT_EQ(secondIndent, indent + 2) << "the later line starts with two blanks";
    EXPECT_EQ(first + second, platform::WideToCp936(longOne)) << "whole, cut between characters";
    for (size_t i = before + 1; i < lines.size(); ++i) EXPECT_LT(lines[i].size() + 2, 1024u);
  }
  CAppLog::SetIndent(0);
}

TEST_F(AppLogTest, WideMessagesReachTheFileInCodePage936) {
  if (!platform::testing::HaveTool("iconv")) GTEST_SKIP() << "iconv missing";
  CAppLog* log = CAppLog::Instance();
  log->WriteW(L"启动 %s：%d", L"地图引擎", 3);
  const std::string last = Message(Lines().back());
  EXPECT_NE(last.find('\xC6'), std::string::npos) << "not code page 936: " << last;  // 启 is C6 F4
  std::ofstream(device_.Host("last.txt"), std::ios::binary) << last;
  std::string utf8;
  ASSERT_EQ(platform::testing::RunCommand("iconv -f CP936 -t UTF-8 '" + device_.Host("last.txt") + "'", &utf8), 0);
  EXPECT_EQ(utf8, "启动 地图引擎：3");
}

TEST_F(AppLogTest, EightThreadsWriteWholeLinesInTheirOwnOrderAndIndentation) {
  CAppLog* log = CAppLog::Instance();
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([log, k] {
      CAppLog::SetIndent(2 * k);
      for (int i = 0; i < 1000; ++i) log->WriteA("thread %d line %d %s", k, i, std::string(k * 10, 'x').c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 8002u);
  std::map<int, int> next;
  const std::regex body(R"(thread (\d) line (\d+) x*)");
  for (size_t n = 2; n < lines.size(); ++n) {
    size_t indent = 0;
    const std::string msg = Message(lines[n], &indent);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(msg, m, body)) << lines[n];
    const int k = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[k]++) << "thread " << k << " out of order";
    EXPECT_EQ(indent, static_cast<size_t>(2 * k));
    EXPECT_EQ(msg.size() - msg.find_last_not_of('x') - 1, static_cast<size_t>(k * 10));
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(next[k], 1000);
}

// What a kill in the middle of a write leaves: the next line starts where
// the last whole line ended.
TEST_F(AppLogTest, ALineCutByAKillIsDroppedByTheNextWrite) {
  CAppLog* log = CAppLog::Instance();
  log->WriteA("whole line");
  {
    std::ofstream out(device_.Host("APP/Corvanelog12.txt"), std::ios::binary | std::ios::app);
    out << "00:00:01(1),thr 0x00000001 : cut in the mid";
  }
  log->WriteA("after the cut");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u) << File();
  EXPECT_EQ(Message(lines[2]), "whole line");
  EXPECT_EQ(Message(lines[3]), "after the cut");
}

// A child writes lines and acknowledges each on a pipe; it is killed at
// seeded random moments, mostly in the middle of a line.
TEST_F(AppLogTest, KilledWhileWritingLeavesOnlyWholeLines) {
  CAppLog* log = CAppLog::Instance();
  std::mt19937 rng(12109);
  for (int round = 0; round < 8; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (int i = 0;; ++i) {
        log->WriteA("child line %d %s", i, std::string(300 + i % 500, 'z').c_str());
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
      }
    }
    close(fds[1]);
    const int target = 1 + static_cast<int>(rng() % 40);
    for (int i = 0, v = 0; i < target; ++i)
      if (read(fds[0], &v, sizeof v) != sizeof v) break;
    usleep(rng() % 2000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
  }
  // As the next start would: a line written after the last kill.
  log->WriteA("child line %d %s", 0, std::string(300, 'z').c_str());
  const std::vector<std::string> lines = Lines();
  EXPECT_GT(lines.size(), 10u);
  const std::regex body(R"(child line (\d+) (z+))");
  for (size_t n = 2; n < lines.size(); ++n) {
    std::smatch m;
    const std::string msg = Message(lines[n]);
    ASSERT_TRUE(std::regex_match(msg, m, body)) << lines[n].substr(0, 80);
    EXPECT_EQ(m[2].length(), static_cast<size_t>(300 + std::stoi(m[1]) % 500));
  }
}

}  // namespace

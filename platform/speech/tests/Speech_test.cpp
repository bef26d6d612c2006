// Speech_test.cpp — prompts synthesised to WAV files and measured with
// sox: 16-bit mono at the voice's rate, audible, longer for longer texts;
// an empty prompt writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "parlance/Speech.h"
#include "platform/testing/ProgramRun.h"

namespace parlance {
namespace {

double Stat(const std::string& wav, const std::string& field) {
  // sox writes its statistics to standard error.
  const std::string out = platform::testing::Capture("sox '" + wav + "' -n stat 2>&1");
  const size_t at = out.find(field);
  if (at == std::string::npos) return -1;
  return std::atof(out.c_str() + out.find(':', at) + 1);
}

TEST(Speech, PromptsBecomeAudibleWavFiles) {
  const std::string dir = ::testing::TempDir() + "speech-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  SetWavFolder(dir);
  Pcm probe;
  ASSERT_TRUE(Synthesize(L"", probe)) << "espeak-ng with the voice cmn";
  ASSERT_GT(probe.sampleRate, 0);
  // The fixed texts, then a prompt of each kind of manoeuvre text.
  const std::wstring texts[] = {
      L"目的地已到达",
      L"在听到下一提示前请直行",
      L"开始导航，行驶40公里到达目的地",
      L"前方500米后左转驶入 长安街",
      L"请向右急转驶入 道路",
      L"前方300米后掉头",
      L"前方1.5公里后进入环岛，从第2出口驶出",
      L"前方200米后右转进入隧道",
      L"前方100米后到达目的地,位于右侧",
      L"前方2公里后直行驶入 建国路、然后请左转",
  };
  double previous = 0;
  int n = 0;
  for (const std::wstring& text : texts) {
    ASSERT_TRUE(Speak(text));
    char name[32];
    std::snprintf(name, sizeof(name), "/prompt-%04d.wav", ++n);
    const std::string wav = dir + name;
    ASSERT_TRUE(std::filesystem::exists(wav)) << wav;
    EXPECT_EQ(platform::testing::Capture("soxi -b '" + wav + "'"), "16");
    EXPECT_EQ(platform::testing::Capture("soxi -c '" + wav + "'"), "1");
    EXPECT_EQ(platform::testing::Capture("soxi -r '" + wav + "'"), std::to_string(probe.sampleRate));
    const double seconds = Stat(wav, "Length (seconds)");
    EXPECT_GT(seconds, 0.5) << wav;
    EXPECT_GT(Stat(wav, "RMS     amplitude"), 0.02) << wav << ": well above silence";
    if (n == 2) {
      EXPECT_GT(seconds, previous) << "the longer fixed text takes longer";
    }
    previous = seconds;
  }
  const std::wstring longer = L"前方2公里后直行驶入 建国路、然后请左转、通过隧道后前方300米后右转驶入 长安街";
  Pcm shortPcm, longPcm;
  ASSERT_TRUE(Synthesize(texts[0], shortPcm));
  ASSERT_TRUE(Synthesize(longer, longPcm));
  EXPECT_GT(longPcm.samples.size(), shortPcm.samples.size() * 2);

  EXPECT_FALSE(Speak(L"")) << "an empty prompt";
  EXPECT_FALSE(std::filesystem::exists(dir + "/prompt-0011.wav")) << "writes nothing";
  std::filesystem::remove_all(dir);
  SetWavFolder("");
}

// A prompt of the English interface is spoken with the English voice, one
// with Chinese characters with the Mandarin voice, whatever came before.
TEST(Speech, VoiceFollowsThePromptsLanguage) {
  const struct {
    const wchar_t* text;
    const char* voice;
  } cases[] = {{L"请左转驶入 Altenbach", "cmn"},
               {L"In 850 feet, turn left onto Altenbach", "en"},
               {L"到达目的地,位于右侧", "cmn"},
               {L"Ａ", "cmn"},
               {L"", "en"}};
  for (const auto& c : cases) EXPECT_EQ(VoiceFor(c.text), c.voice);
  // The voices switch both ways: each text synthesises after the other.
  Pcm english, chinese;
  ASSERT_TRUE(Synthesize(L"In 850 feet, turn left onto Altenbach", english));
  ASSERT_TRUE(Synthesize(L"请左转驶入 Altenbach", chinese));
  ASSERT_TRUE(Synthesize(L"In 850 feet, turn left onto Altenbach", english));
  EXPECT_GT(english.samples.size(), static_cast<size_t>(english.sampleRate)) << "over a second of speech";
  EXPECT_GT(chinese.samples.size(), 0u);
}

}  // namespace
}  // namespace parlance

/*
 * ImeFacade_bench.cpp — the text entry's full fill of the candidate bar
 * through the input-method facade: six keys typed one by one (each key
 * queries the engine), the composition text, then pages of ten until the
 * engine has no more or 60 candidates are taken.  Pinyin with letter keys
 * ("zhongg", "beijin", "xiansh") and digit keys ("946464", "234546") over
 * the Chinese dictionary, English prediction by letters ("naviga") and
 * digit keys ("628442"), and a two-letter initial alone ("sh", "zh": its
 * characters and the words of two initials).
 *
 * Peer (Chinese only): the same queries answered by the brute-force search
 * (ImeChineseOracle.h) over every character and every phrase record: one
 * page for every key prefix, then the pages of the full keys until a short
 * page or 60 candidates.
 * Prints the memory of the loaded dictionaries, the two contexts, the
 * Chinese syllable index and the two user buffers.
 * Run: build/bin/ImeFacade_bench (Release build for figures).
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImeChineseOracle.h"
#include "ImeEngine.h"
#include "ImeFacade.h"
#include "PeerRatio.h"
#include "ftcore/ImeContext.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

const char* const kKeys[] = {"zhongg", "beijin", "xiansh", "946464", "234546", "naviga", "628442", "sh", "zh"};

// The device root holding the Chinese dictionary where the facade reads it.
void OpenFacade() {
  static platform::testing::TempDeviceRoot* root = [] {
    auto* r = new platform::testing::TempDeviceRoot("imefacade-bench-");
    std::filesystem::create_directories(r->Host("APP/Ime"));
    std::filesystem::copy_file(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd", r->Host("APP/Ime/chinese.ftd"));
    ImeInit();
    ImeFacadeStatus s = ImeGetFacadeStatus();
    if (s.englishResult != IME_OK || s.chineseResult != IME_OK) {
      std::fprintf(stderr, "the built-in dictionaries did not open (%d, %d)\n", s.englishResult, s.chineseResult);
      std::abort();
    }
    return r;
  }();
  (void)root;
}

int Mode(int64_t which) { return which == 5 || which == 6 ? IME_MODE_ENGLISH : IME_MODE_PINYIN; }

void Fill(benchmark::State& state) {
  OpenFacade();
  const char* keys = kKeys[state.range(0)];
  ImeSetMode(Mode(state.range(0)));
  std::wstring text;
  int taken = 0;
  for (auto _ : state) {
    ImeReset();
    for (int i = 0; keys[i]; ++i) ImeAddKey(uint16_t(keys[i]));
    ImeGetComposition(&text);
    taken = 0;
    for (;;) {
      const int count = ImeGetCandidateCount();
      if (count <= 0) break;
      for (int i = 0; i < count; ++i) ImeGetCandidate(i, &text);
      taken += count;
      ImeSetCandidateStart(taken);
      if (!ImeHasMoreCandidates(taken) || taken > 59) break;
    }
    benchmark::DoNotOptimize(text);
  }
  state.counters["candidates"] = taken;
  state.SetLabel(keys);
  state.SetItemsProcessed(state.iterations());
}

void Brute(benchmark::State& state) {
  OpenFacade();
  auto* c = static_cast<ImeChineseContext*>(ImeGetFacadeStatus().chinese);
  const char* text = kKeys[state.range(0)];
  uint16_t keys[32];
  uint32_t n = 0;
  for (; text[n]; ++n) keys[n] = uint16_t(text[n]);
  imeoracle::Scratch scratch;
  scratch.hits.reserve(c->entries);
  uint32_t taken = 0;
  for (auto _ : state) {
    for (uint32_t k = 1; k <= n; ++k) benchmark::DoNotOptimize(imeoracle::Page(c, keys, k, 0, scratch, true));
    taken = 0;
    for (;;) {
      const uint32_t got = imeoracle::Page(c, keys, n, taken, scratch, true);
      taken += got;
      if (got < 10 || taken > 59) break;
    }
  }
  state.counters["candidates"] = taken;
  state.SetLabel(text);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Fill)->DenseRange(0, 8);
BENCHMARK(Brute)->DenseRange(0, 4);

}  // namespace

int main(int argc, char** argv) {
  OpenFacade();
  ImeFacadeStatus s = ImeGetFacadeStatus();
  const auto* c = static_cast<const ImeChineseContext*>(s.chinese);
  uint32_t english = 0;
  ImeBuiltinEnglishDictionary(&english);
  const size_t chinese = std::filesystem::file_size(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd");
  const size_t index = (2 * c->indexSyllables + 2) * sizeof(uint32_t) + c->entries * sizeof(uint16_t) +
                       2 * c->indexSyllables * sizeof(ImeRunCursor) + (129 + c->indexSyllables) * sizeof(uint16_t);
  std::printf("dictionaries: English %u bytes (in the library), Chinese %zu bytes (read from the device)\n", english,
              chinese);
  std::printf("contexts: English %zu bytes, Chinese %zu bytes + syllable index %zu bytes\n",
              sizeof(ImeEnglishContext), sizeof(ImeChineseContext), c->indexFirst ? index : 0);
  std::printf("user buffers: English 16384 bytes, Chinese 65536 bytes\n");
  return peerratio::Main(argc, argv, {{"Fill", "Brute"}});
}

/*
 * ImeEngine_bench.cpp — English word prediction over the built-in
 * dictionary: a first page (10 words) for 2 to 6 digit keys ("therapy"
 * typed on the digit keys) and for 2 to 6 letter keys, beside the peer: a
 * brute-force filter over the decoded word list (every word matched against
 * the keys' letter sets, ranked with the same key, the best 11 kept).
 * Prints the dictionary's bytes and the English context's size.
 * Run: build/bin/ImeEngine_bench (Release build for figures).
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ImeEngine.h"
#include "PeerRatio.h"
#include "ftcore/ImeContext.h"

namespace {

const char kDigits[] = "8437279";  // "therapy"
const char kLetters[] = "therapy";

ImeHandle Engine() {
  static ImeHandle h = [] {
    ImeCreateParams p{};
    p.kind = IME_KIND_ENGLISH;
    p.dictionary = ImeBuiltinEnglishDictionary(&p.dictionarySize);
    ImeHandle e = nullptr;
    if (ImeEngineCreate(&e, &p) != IME_OK) std::abort();
    return e;
  }();
  return h;
}

struct Word {
  std::string text;
  uint32_t frequency;
};

const std::vector<Word>& Words() {
  static std::vector<Word> words = [] {
    std::vector<Word> w;
    std::ifstream in(std::string(CORVANE_FTCORE_DATA) + "/english-words.txt");
    std::string t;
    uint32_t f;
    while (in >> t >> f) w.push_back({t, f});
    return w;
  }();
  return words;
}

std::string LetterSet(char key) {
  static const char* sets[] = {"abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
  return key >= '2' && key <= '9' ? sets[key - '2'] : std::string(1, key);
}

/* The peer: filter, rank, keep the best 11, in stream order at equal keys. */
size_t BruteForce(const std::string& keys, std::vector<std::pair<uint32_t, uint32_t>>& hits) {
  hits.clear();
  std::string sets[31];
  for (size_t i = 0; i < keys.size(); ++i) sets[i] = LetterSet(keys[i]);
  const std::vector<Word>& words = Words();
  const size_t n = keys.size();
  for (uint32_t w = 0; w < words.size(); ++w) {
    const std::string& t = words[w].text;
    if (t.size() < n) continue;
    size_t i = 0;
    while (i < n && sets[i].find(t[i]) != std::string::npos) ++i;
    if (i < n) continue;
    uint32_t key = (t.size() == n ? 1u << 28 : 0) | uint32_t(n) << 23 | (words[w].frequency * 4095 / 2047) * 64;
    hits.push_back({~key, w});
  }
  size_t keep = std::min<size_t>(11, hits.size());
  std::partial_sort(hits.begin(), hits.begin() + keep, hits.end());
  return keep;
}

void Query(benchmark::State& state, const char* source) {
  ImeEnglishRequest q{};
  q.mode = 6;
  q.count = 10;
  for (int i = 0; i < state.range(0); ++i) q.keys[i] = uint16_t(source[i]);
  ImeEnglishResult r{};
  for (auto _ : state) {
    ImeEngineQueryEnglish(Engine(), &q, &r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());  // queries, for the peer ratio
}

void Brute(benchmark::State& state, const char* source) {
  std::string keys(source, size_t(state.range(0)));
  std::vector<std::pair<uint32_t, uint32_t>> hits;
  hits.reserve(Words().size());
  for (auto _ : state) benchmark::DoNotOptimize(BruteForce(keys, hits));
  state.SetItemsProcessed(state.iterations());
}

void EngineDigits(benchmark::State& s) { Query(s, kDigits); }
void BruteDigits(benchmark::State& s) { Brute(s, kDigits); }
void EngineLetters(benchmark::State& s) { Query(s, kLetters); }
void BruteLetters(benchmark::State& s) { Brute(s, kLetters); }

BENCHMARK(EngineDigits)->DenseRange(2, 6);
BENCHMARK(BruteDigits)->DenseRange(2, 6);
BENCHMARK(EngineLetters)->DenseRange(2, 6);
BENCHMARK(BruteLetters)->DenseRange(2, 6);

}  // namespace

int main(int argc, char** argv) {
  uint32_t size = 0;
  ImeBuiltinEnglishDictionary(&size);
  std::printf("built-in English dictionary: %u bytes; English context: %zu bytes; %zu words\n", size,
              sizeof(ImeEnglishContext), Words().size());
  return peerratio::Main(argc, argv, {{"EngineDigits", "BruteDigits"}, {"EngineLetters", "BruteLetters"}});
}

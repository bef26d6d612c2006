/*
 * ImeChinese_bench.cpp — 6-key pinyin queries over the built-in Chinese
 * dictionary, letter keys ("zhongg", "beijin", "xiansh") and digit keys
 * ("946464", "234546"), first page and page 3 (start 20), characters and
 * phrases (Query), and single characters alone (Characters), each beside
 * its peer: the same analysis, then every entry (and every phrase record)
 * scored (no letter buckets), all hits kept and fully sorted, then the
 * same suppression, the page decoded.
 * Query/k/0 and Characters/k/0 time the first page after a key change;
 * Query/k/20 and Characters/k/20 time page 3 as a user reaches it, after
 * pages 1 and 2 of the same keys (those are not timed), so it reads on from
 * the list they left; QueryAnew and CharactersAnew time page 3 asked
 * straight after a key change.  The engine's kept list is dropped before
 * each timed first query by setting the options again, as a key change
 * drops it.
 * Prints the sizes of both built-in dictionaries, both contexts, the
 * candidate list and what the Chinese instance makes at opening.
 * Run: build/bin/ImeChinese_bench (Release build for figures).
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ImeEngine.h"
#include "ImeChineseOracle.h"
#include "PeerRatio.h"
#include "ftcore/ImeContext.h"

namespace {

const char* const kKeys[] = {"zhongg", "beijin", "xiansh", "946464", "234546"};

/* The built-in Chinese instance with its default options (phrases on), or
 * with single characters only. */
ImeChineseContext* Engine(bool phrases = true) {
  auto open = [](bool withPhrases) {
    ImeCreateParams p{};
    p.kind = IME_KIND_CHINESE;
    p.dictionary = ImeBuiltinChineseDictionary(&p.dictionarySize);
    ImeHandle e = nullptr;
    if (ImeEngineCreate(&e, &p) != IME_OK) std::abort();
    if (!withPhrases) ImeEngineSetOptions(e, 0x800);
    return e;
  };
  static ImeHandle withPhrases = open(true), charactersOnly = open(false);
  return static_cast<ImeChineseContext*>(phrases ? withPhrases : charactersOnly);
}

/* The page from range(1); with `readOn` the earlier pages are asked first
 * and only the last query is timed (manual time). */
void Run(benchmark::State& state, bool phrases, bool readOn) {
  ImeChineseContext* c = Engine(phrases);
  const uint32_t options = c->common.options;
  ImeChineseRequest q{};
  q.mode = 1;
  q.count = 10;
  const uint32_t start = uint32_t(state.range(1));
  const char* keys = kKeys[state.range(0)];
  for (int i = 0; keys[i]; ++i) q.keys[i] = uint16_t(keys[i]);
  ImeChineseResult r{};
  for (auto _ : state) {
    ImeEngineSetOptions(c, options);  // as after a key change: nothing kept
    if (readOn) {
      for (q.start = 0; q.start < start; q.start += 10)
        if (ImeEngineQueryChinese(c, &q, &r) != IME_OK) state.SkipWithError("query failed");
    }
    q.start = start;
    const auto begin = std::chrono::steady_clock::now();
    if (ImeEngineQueryChinese(c, &q, &r) != IME_OK) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(r);
    if (readOn) state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  state.SetLabel(keys);
  state.SetItemsProcessed(state.iterations());
}

/* The peer: every entry (and phrase) scored, full sort, suppression, then the page. */
void RunBrute(benchmark::State& state, bool phrases) {
  ImeChineseContext* c = Engine(phrases);
  const char* text = kKeys[state.range(0)];
  uint16_t keys[31];
  uint32_t n = 0;
  for (; text[n]; ++n) keys[n] = uint16_t(text[n]);
  const uint32_t start = uint32_t(state.range(1));
  imeoracle::Scratch scratch;
  scratch.hits.reserve(c->entries);
  for (auto _ : state) benchmark::DoNotOptimize(imeoracle::Page(c, keys, n, start, scratch, phrases));
  state.SetLabel(text);
  state.SetItemsProcessed(state.iterations());
}

void Query(benchmark::State& state) { Run(state, true, state.range(1) > 0); }
void QueryAnew(benchmark::State& state) { Run(state, true, false); }
void Brute(benchmark::State& state) { RunBrute(state, true); }
void Characters(benchmark::State& state) { Run(state, false, state.range(1) > 0); }
void CharactersAnew(benchmark::State& state) { Run(state, false, false); }
void CharactersPeer(benchmark::State& state) { RunBrute(state, false); }

BENCHMARK(Query)->ArgsProduct({{0, 1, 2, 3, 4}, {0}});
BENCHMARK(Query)->ArgsProduct({{0, 1, 2, 3, 4}, {20}})->UseManualTime();
BENCHMARK(QueryAnew)->ArgsProduct({{0, 1, 2, 3, 4}, {20}});
BENCHMARK(Brute)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 20}});
BENCHMARK(Characters)->ArgsProduct({{0, 1, 2, 3, 4}, {0}});
BENCHMARK(Characters)->ArgsProduct({{0, 1, 2, 3, 4}, {20}})->UseManualTime();
BENCHMARK(CharactersAnew)->ArgsProduct({{0, 1, 2, 3, 4}, {20}});
BENCHMARK(CharactersPeer)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 20}});

}  // namespace

int main(int argc, char** argv) {
  uint32_t chinese = 0, english = 0;
  ImeBuiltinChineseDictionary(&chinese);
  ImeBuiltinEnglishDictionary(&english);
  std::printf("built-in dictionaries: Chinese %u bytes (%u entries), English %u bytes\n", chinese,
              Engine()->entries, english);
  std::printf("contexts: Chinese %zu bytes (candidate list %zu bytes), English %zu bytes\n",
              sizeof(ImeChineseContext), sizeof(ImeChineseContext::list), sizeof(ImeEnglishContext));
  const ImeChineseContext* c = Engine();
  // Run starts, entries and their frequency scores by run, two merge heaps, syllables by letter.
  const size_t index = (2 * c->indexSyllables + 2) * sizeof(uint32_t) + 2 * c->entries * sizeof(uint16_t) +
                       4 * c->indexSyllables * sizeof(ImeRunCursor) + (129 + c->indexSyllables) * sizeof(uint16_t);
  std::printf("Chinese syllable index made at opening: %zu bytes beside the context\n", c->indexFirst ? index : 0);
  std::printf("Chinese record of a query's user-word and phrase offers: %zu bytes beside the context\n",
              c->offerLog ? kOfferLogMax * sizeof(ImeOffer) : 0);
  // Group starts and letter masks, one tag per phrase.
  size_t phrases = 0, groups = 0;
  if (c->phraseTags) {
    groups = c->common.tables[kTab100c].e.count - 1;
    phrases = c->phraseFirst[groups];
  }
  std::printf("Chinese phrase tags made at opening (%zu phrases): %zu bytes beside the context\n", phrases,
              c->phraseTags ? 2 * (groups + 1) * sizeof(uint32_t) + phrases * sizeof(uint16_t) : 0);
  std::printf("Chinese syllables read at opening: %zu bytes beside the context\n",
              c->syllableFacts ? c->common.tables[kTab1002].e.count * sizeof(ImeSyllableFacts) : 0);
  std::printf("Chinese syllable match rows: %zu bytes beside the context\n",
              c->matchCache ? sizeof(ImeMatchCache) + kMatchRows * c->matchCache->syllables * sizeof(uint32_t) : 0);
  return peerratio::Main(argc, argv,
                         {{"Query/", "Brute/"}, {"QueryAnew/", "Brute/"}, {"Characters/", "CharactersPeer/"},
                          {"CharactersAnew/", "CharactersPeer/"}});
}

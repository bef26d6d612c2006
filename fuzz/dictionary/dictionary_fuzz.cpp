/*
 * dictionary_fuzz.cpp — the input method's dictionary container (the
 * Chinese dictionary file "\APP\Ime\chinese.ftd" on the device, and the same
 * container form of the English words) on any bytes.
 *
 * Each input is opened as a Chinese and as an English dictionary.  An
 * instance that opens is queried with spellings, strokes and English keys
 * over a few pages, and learns a word into its user dictionary; whatever
 * it answers must be within the result's bounds.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "ImeEngine.h"

namespace {

using fuzzharness::Check;

void Keys(uint16_t (&out)[32], const char* keys) {
  std::memset(out, 0, sizeof out);
  for (size_t i = 0; keys[i] && i < 31; ++i) out[i] = static_cast<uint8_t>(keys[i]);
}

void QueryChinese(ImeHandle h) {
  static const struct {
    uint32_t mode;
    const char* keys;
  } queries[] = {{1, "zhong"}, {1, "ni'hao"}, {1, "a"}, {1, "zhonghuarenmingongheguo"}, {3, "zhong1"},
                 {2, "1234"},  {2, "5"},      {1, "v"}};
  for (const auto& q : queries) {
    for (uint32_t start = 0; start < 30; start += 10) {
      ImeChineseRequest request{};
      request.mode = q.mode;
      Keys(request.keys, q.keys);
      request.start = start;
      request.count = 10;
      ImeChineseResult result{};
      if (ImeEngineQueryChinese(h, &request, &result) != IME_OK) break;
      Check(result.count <= 10 && result.suggestionCount <= 32, "a page larger than asked");
      if (!result.more) break;
    }
  }
  const uint16_t word[] = {0x4E2D, 0x6587, 0};
  ImeEngineAddUserWord(h, word);
}

void QueryEnglish(ImeHandle h) {
  for (const char* keys : {"th", "hello", "a", "qzx", "44"}) {
    ImeEnglishRequest request{};
    request.mode = 6;
    Keys(request.keys, keys);
    request.count = 10;
    ImeEnglishResult result{};
    if (ImeEngineQueryEnglish(h, &request, &result) == IME_OK) Check(result.count <= 10, "a page larger than asked");
  }
  const uint16_t word[] = {'c', 'o', 'r', 'v', 0};
  ImeEngineAddUserWord(h, word);
}

}  // namespace

// The Chinese container is 400 kB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 1 << 20); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine wants its container 4-byte aligned, as the program loads it.
  std::unique_ptr<uint32_t[]> container(new uint32_t[size / 4 + 1]());
  std::memcpy(container.get(), data, size);
  static uint32_t user[64 * 1024 / 4];
  for (uint32_t kind : {uint32_t{IME_KIND_CHINESE}, uint32_t{IME_KIND_CHINESE2}, uint32_t{IME_KIND_ENGLISH}}) {
    std::memset(user, 0, sizeof user);
    ImeCreateParams params{};
    params.kind = kind;
    params.dictionary = container.get();
    params.dictionarySize = static_cast<uint32_t>(size);
    params.userBuffer = user;
    params.userBufferSize = kind == IME_KIND_ENGLISH ? 16 * 1024 : sizeof user;
    ImeHandle h = nullptr;
    if (ImeEngineCreate(&h, &params) != IME_OK) continue;
    fuzzharness::Reached();
    if (kind == IME_KIND_ENGLISH)
      QueryEnglish(h);
    else
      QueryChinese(h);
    ImeEngineDestroy(h);
  }
  return 0;
}

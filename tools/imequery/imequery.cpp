/*
 * imequery — prints the English engine's pages for a key string.
 *
 *   imequery [--mode 5|6|7|8] [--neighbour | --neighbour-exact] [--pages N] KEYS
 *
 * Creates an English instance over the built-in dictionary (with a 16 KB
 * user buffer, as the text entry does), optionally installs the keyboard
 * neighbour map (with or without bit 0 of its first word, which counts
 * neighbour letters as substitutions), and prints up to N pages of ten
 * words: "page k: word word …", a user word marked "/8" or "/64".
 * Digits 2 to 9 are the digit keys of the dictionary's own map.  Exits 1
 * with the engine's error code when the query is refused.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImeEngine.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: imequery [--mode 5|6|7|8] [--neighbour | --neighbour-exact] [--pages N] KEYS\n");
  std::exit(2);
}

ImeKeyMap NeighbourMap(uint32_t first) {
  static const char* sets[] = {"as",  "bvn", "cxv", "dsf", "ewr", "fdg", "gfh", "hgj", "iuo",
                               "jhk", "kjl", "lk",  "mn",  "nbm", "oip", "po",  "qw",  "ret",
                               "sad", "try", "uyi", "vcb", "wqe", "xzc", "ytu", "zx"};
  ImeKeyMap m{};
  m.first = first;
  m.second = 6;
  m.count = 26;
  for (int i = 0; i < 26; ++i) {
    m.records[i].key = uint16_t('a' + i);
    for (int j = 0; sets[i][j]; ++j) m.records[i].letters[j] = uint16_t(sets[i][j]);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t mode = 6, pages = 3;
  int neighbour = -1;
  const char* keys = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
      mode = uint32_t(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--pages") && i + 1 < argc)
      pages = uint32_t(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--neighbour"))
      neighbour = 0;
    else if (!std::strcmp(argv[i], "--neighbour-exact"))
      neighbour = 1;
    else if (argv[i][0] == '-' && argv[i][1] == '-')
      Usage();
    else
      keys = argv[i];
  }
  if (keys == nullptr || std::strlen(keys) > 31) Usage();

  static uint32_t user[16384 / 4];
  ImeCreateParams p{};
  p.kind = IME_KIND_ENGLISH;
  p.dictionary = ImeBuiltinEnglishDictionary(&p.dictionarySize);
  p.userBuffer = user;
  p.userBufferSize = sizeof user;
  ImeHandle h = nullptr;
  int rc = ImeEngineCreate(&h, &p);
  if (rc != IME_OK) {
    std::fprintf(stderr, "imequery: the engine refused the built-in dictionary (%d)\n", rc);
    return 1;
  }
  if (neighbour >= 0) {
    ImeKeyMap m = NeighbourMap(uint32_t(neighbour));
    ImeEngineSetFuzzyKeys(h, &m);
  }
  ImeEnglishRequest q{};
  q.mode = mode;
  for (size_t i = 0; keys[i]; ++i) q.keys[i] = uint16_t(uint8_t(keys[i]));
  q.count = 10;
  for (uint32_t page = 0; page < pages; ++page) {
    q.start = page * 10;
    ImeEnglishResult r{};
    rc = ImeEngineQueryEnglish(h, &q, &r);
    if (rc != IME_OK) {
      std::fprintf(stderr, "imequery: query refused (%d)\n", rc);
      ImeEngineDestroy(h);
      return 1;
    }
    std::string line = "page " + std::to_string(page) + ":";
    for (uint32_t i = 0; i < r.count; ++i) {
      line += ' ';
      for (const uint16_t* c = r.words[i].text; *c; ++c) line += char(*c);  // the alphabets are ASCII
      if (r.words[i].flags) line += "/" + std::to_string(r.words[i].flags);
    }
    std::printf("%s\n", line.c_str());
    if (!r.more) break;
  }
  ImeEngineDestroy(h);
  return 0;
}

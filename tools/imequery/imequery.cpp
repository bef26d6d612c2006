/*
 * imequery — prints the engine's pages for a key string.
 *
 *   imequery [--mode 1|2|3|5|6|7|8] [--neighbour | --neighbour-exact] [--pages N] KEYS
 *
 * Modes 1 to 3 query a Chinese instance over the built-in character
 * dictionary (1 pinyin, 2 strokes, 3 pinyin with tone marks); KEYS is UTF-8,
 * and in stroke mode the digits 1 to 5 stand for the five stroke symbols as
 * on the keypad.  Each page prints "page k: 中(zhong) …", then the spelling
 * suggestions.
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
#include "ftcore/ImeContext.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: imequery [--mode 1|2|3|5|6|7|8] [--neighbour | --neighbour-exact] [--pages N] KEYS\n");
  std::exit(2);
}

std::u16string FromUtf8(const char* s) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    uint32_t c = *p++;
    int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    out += char16_t(c);
  }
  return out;
}

std::string ToUtf8(const uint16_t* s) {
  std::string out;
  for (; *s; ++s) {
    uint32_t c = *s;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// An engine of the kind over the dictionary, with a user buffer; null (with
// a message) when the engine refuses the dictionary.
ImeHandle OpenEngine(uint32_t kind, const void* dictionary, uint32_t size, uint32_t* user, uint32_t userBytes) {
  ImeCreateParams p{};
  p.kind = kind;
  p.dictionary = dictionary;
  p.dictionarySize = size;
  p.userBuffer = user;
  p.userBufferSize = userBytes;
  ImeHandle h = nullptr;
  const int rc = ImeEngineCreate(&h, &p);
  if (rc != IME_OK) {
    std::fprintf(stderr, "imequery: the engine refused the built-in dictionary (%d)\n", rc);
    return nullptr;
  }
  return h;
}

int QueryChinese(uint32_t mode, const char* text, uint32_t pages) {
  static uint32_t user[65536 / 4];
  uint32_t size = 0;
  const void* dictionary = ImeBuiltinChineseDictionary(&size);
  ImeHandle h = OpenEngine(IME_KIND_CHINESE, dictionary, size, user, sizeof user);
  if (!h) return 1;
  int rc = IME_OK;
  static const char16_t strokes[] = u"\u4e00\u4e28\u4e3f\u4e36\u4e5b";
  std::u16string keys = FromUtf8(text);
  ImeChineseRequest q{};
  q.mode = mode;
  for (size_t i = 0; i < keys.size() && i < 31; ++i)
    q.keys[i] = uint16_t(mode == 2 && keys[i] >= u'1' && keys[i] <= u'5' ? strokes[keys[i] - u'1'] : keys[i]);
  q.count = 10;
  for (uint32_t page = 0; page < pages; ++page) {
    q.start = page * 10;
    ImeChineseResult r{};
    rc = ImeEngineQueryChinese(h, &q, &r);
    if (rc != IME_OK) {
      std::fprintf(stderr, "imequery: query refused (%d)\n", rc);
      ImeEngineDestroy(h);
      return 1;
    }
    std::string line = "page " + std::to_string(page) + ":";
    for (uint32_t i = 0; i < r.count; ++i)
      line += " " + ToUtf8(r.candidates[i].text) + "(" + ToUtf8(r.candidates[i].spelling) + ")";
    std::printf("%s\n", line.c_str());
    if (page == 0 && r.suggestionCount) {
      std::string s = "suggestions:";
      for (uint32_t i = 0; i < r.suggestionCount; ++i) s += " " + ToUtf8(r.suggestions[i].text);
      std::printf("%s\n", s.c_str());
    }
    if (!r.more) break;
  }
  ImeEngineDestroy(h);
  return 0;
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
  if (keys == nullptr || std::strlen(keys) > 93) Usage();
  if (mode >= 1 && mode <= 3) return QueryChinese(mode, keys, pages);
  if (std::strlen(keys) > 31) Usage();

  static uint32_t user[16384 / 4];
  uint32_t size = 0;
  const void* dictionary = ImeBuiltinEnglishDictionary(&size);
  ImeHandle h = OpenEngine(IME_KIND_ENGLISH, dictionary, size, user, sizeof user);
  if (!h) return 1;
  int rc = IME_OK;
  if (neighbour >= 0) {
    ImeKeyMap m = ImeNeighbourKeyMap(uint32_t(neighbour));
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

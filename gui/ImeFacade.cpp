/*
 * ImeFacade.cpp — the composition state of the text entry over the English
 * and Chinese engine instances (see ImeFacade.h).
 *
 * A composition is the raw keys (at most 31) cut into at most 10 segments:
 * a run of keyboard keys (kind 2 Chinese or 3 English, queried by the engine)
 * or a run of characters typed directly (kind 1, shown as they are).  Only
 * the current segment is queried; its page of candidates and its display
 * (the part of the composition text it shows) are rebuilt with every key.
 *
 * Invariants:
 *  1. status 0 ⇔ no raw key and no segment; segment count ≥ 1 while composing.
 *  2. A segment's keys hold only codes below 256 (lower-cased); a direct
 *     segment's keys stay empty and its characters live in its display.
 *  3. The current segment is below the segment count while composing.
 */
#include "ImeFacade.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "SaveReports.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

const wchar_t kImeChineseDictionaryPath[] = L"\\APP\\Ime\\chinese.ftd";
const wchar_t kImeEnglishUserPath[] = L"\\ResidentFlash\\UserData\\Ime\\english.udb";
const wchar_t kImeChineseUserPath[] = L"\\ResidentFlash\\UserData\\Ime\\chinese.udb";

namespace {

constexpr int kMaxRawKeys = 31;
constexpr int kMaxSegments = 10;
constexpr int kMaxDisplay = 64;
constexpr int kPageSize = 10;
constexpr uint32_t kEnglishUserBytes = 16384;
constexpr uint32_t kChineseUserBytes = 65536;
// A Chinese container larger than this is refused unread.
constexpr DWORD kMaxChineseDictionaryBytes = 16u << 20;
// Flag of the one English "word" that stands for typed keys matching nothing.
constexpr uint32_t kTypedKeysFlag = 0x2000;

enum SegmentKind : uint32_t { kDirect = 1, kChineseKeys = 2, kEnglishKeys = 3 };

struct Segment {
  uint32_t kind;
  char keys[kMaxRawKeys + 1];
  wchar_t display[kMaxDisplay + 1];
};

struct EnglishWord {
  wchar_t text[33];
  uint32_t flags;
};

struct Composition {
  uint16_t status;  // 0 empty, 1 composing, 2 full
  uint16_t raw[kMaxRawKeys + 1];
  int rawCount;
  Segment segments[kMaxSegments];
  int segmentCount;
  int current;
  // Chinese page.
  uint16_t chineseStart;
  ImeCandidate candidates[kPageSize];
  int candidateCount;
  uint8_t chineseMore;
  int chinesePageEnd;
  // English page.
  uint16_t englishStart;
  EnglishWord words[kPageSize];
  int wordCount;
  uint8_t englishMore;
  int englishPageEnd;
};

struct Facade {
  uint8_t mode;
  bool created;
  ImeHandle english;
  ImeHandle chinese;
  int englishResult;
  int chineseResult;
  bool fuzzy;
  bool englishFuzzyInstalled;
  bool chineseFuzzyInstalled;
  int candidateOption;
  int option;
  Composition comp;
};

Facade g_ime;
alignas(4) uint8_t g_englishUser[kEnglishUserBytes];
alignas(4) uint8_t g_chineseUser[kChineseUserBytes];
std::unique_ptr<uint32_t[]> g_chineseDictionary;

// Stroke key map of stroke-mode queries: 1–5 the strokes, 6–9 components,
// 0 any stroke; other keys pass unchanged.
uint16_t StrokeKey(uint16_t k) {
  static const uint16_t kStrokes[10] = {'?', 0x4E00, 0x4E28, 0x4E3F, 0x4E36, 0x4E5B, 0x6C35, 0x53E3, 0x8279, 0x8BA0};
  return k >= '0' && k <= '9' ? kStrokes[k - '0'] : k;
}

// Keypad label of a pinyin digit key: the key's first letter in capitals.
wchar_t KeypadLabel(wchar_t k) {
  static const wchar_t kLabels[] = L"ADGJMPTW";
  return k >= L'2' && k <= L'9' ? kLabels[k - L'2'] : k;
}

bool IsLetter(uint16_t k) { return (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z'); }

void SetDisplay(Segment& s, const wchar_t* text, size_t length) {
  length = std::min<size_t>(length, kMaxDisplay);
  std::wmemcpy(s.display, text, length);
  s.display[length] = 0;
}

void DisplayKeys(Segment& s) {
  size_t n = std::strlen(s.keys);
  for (size_t i = 0; i < n; ++i) s.display[i] = wchar_t(uint8_t(s.keys[i]));
  s.display[n] = 0;
}

// Reads the Chinese container into a 4-byte-aligned buffer; null when the
// file is missing, unreadable or implausibly large.
std::unique_ptr<uint32_t[]> LoadChineseDictionary(uint32_t* size, bool* present) {
  *size = 0;
  *present = GetFileAttributes(kImeChineseDictionaryPath) != INVALID_FILE_ATTRIBUTES;
  HANDLE f = CreateFile(kImeChineseDictionaryPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  DWORD bytes = GetFileSize(f, &high);
  std::unique_ptr<uint32_t[]> data;
  if (bytes != INVALID_FILE_SIZE && high == 0 && bytes > 0 && bytes <= kMaxChineseDictionaryBytes) {
    data.reset(new uint32_t[(bytes + 3) / 4]());
    DWORD done = 0;
    while (done < bytes) {
      DWORD got = 0;
      if (!ReadFile(f, reinterpret_cast<uint8_t*>(data.get()) + done, bytes - done, &got, nullptr) || got == 0) break;
      done += got;
    }
    if (done == bytes)
      *size = bytes;
    else
      data.reset();
  }
  CloseHandle(f);
  return data;
}

// Fills buffer with the saved user dictionary when the file holds exactly
// that many bytes; otherwise leaves it zeroed (the engine then lays out an
// empty one, and checks whatever it reads).
void LoadUserDictionary(const wchar_t* path, uint8_t* buffer, uint32_t size) {
  HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD high = 0;
  if (GetFileSize(f, &high) == size && high == 0) {
    DWORD done = 0;
    while (done < size) {
      DWORD got = 0;
      if (!ReadFile(f, buffer + done, size - done, &got, nullptr) || got == 0) break;
      done += got;
    }
    if (done != size) std::memset(buffer, 0, size);
  }
  CloseHandle(f);
}

bool SaveUserDictionary(const wchar_t* path, const uint8_t* buffer, uint32_t size) {
  CreateDirectory(L"\\ResidentFlash", nullptr);
  CreateDirectory(L"\\ResidentFlash\\UserData", nullptr);
  CreateDirectory(L"\\ResidentFlash\\UserData\\Ime", nullptr);
  // A word learnt but not kept is told as a failed settings save is.
  if (!platform::ReplaceFileAtomically(path, buffer, size)) {
    savereports::Report(path, platform::damaged::Action::NotWritten);
    return false;
  }
  savereports::Saved(path);
  return true;
}

void InstallFuzzyKeys(ImeHandle h, uint32_t second, bool* installed) {
  if (*installed) return;
  ImeKeyMap map = ImeNeighbourKeyMap(1);
  map.second = second;
  if (ImeEngineSetFuzzyKeys(h, &map) == IME_OK) *installed = true;
}

void RemoveFuzzyKeys(ImeHandle h, bool* installed) {
  if (!*installed) return;
  ImeEngineClearFuzzyKeys(h);
  *installed = false;
}

void InstallFuzzyKeysBoth() {
  InstallFuzzyKeys(g_ime.english, 6, &g_ime.englishFuzzyInstalled);
  InstallFuzzyKeys(g_ime.chinese, 1, &g_ime.chineseFuzzyInstalled);
}

void RemoveFuzzyKeysBoth() {
  RemoveFuzzyKeys(g_ime.english, &g_ime.englishFuzzyInstalled);
  RemoveFuzzyKeys(g_ime.chinese, &g_ime.chineseFuzzyInstalled);
}

// Run with the first key of a composition and of each later keyed segment.
void UpdateFuzzyKeys(uint16_t k) {
  if ((g_ime.mode == IME_MODE_PINYIN || g_ime.mode == IME_MODE_ENGLISH) && g_ime.fuzzy && IsLetter(k))
    InstallFuzzyKeysBoth();
  else
    RemoveFuzzyKeysBoth();
}

void OpenEngines() {
  std::memset(g_englishUser, 0, sizeof g_englishUser);
  std::memset(g_chineseUser, 0, sizeof g_chineseUser);
  LoadUserDictionary(kImeEnglishUserPath, g_englishUser, kEnglishUserBytes);
  LoadUserDictionary(kImeChineseUserPath, g_chineseUser, kChineseUserBytes);

  ImeCreateParams english{};
  english.kind = IME_KIND_ENGLISH;
  english.dictionary = ImeBuiltinEnglishDictionary(&english.dictionarySize);
  english.userBuffer = g_englishUser;
  english.userBufferSize = kEnglishUserBytes;
  g_ime.english = nullptr;
  g_ime.englishResult = ImeEngineCreate(&g_ime.english, &english);
  InstallFuzzyKeys(g_ime.english, 6, &g_ime.englishFuzzyInstalled);

  ImeCreateParams chinese{};
  chinese.kind = IME_KIND_CHINESE;
  bool present = false;
  g_chineseDictionary = LoadChineseDictionary(&chinese.dictionarySize, &present);
  chinese.dictionary = g_chineseDictionary.get();
  chinese.userBuffer = g_chineseUser;
  chinese.userBufferSize = kChineseUserBytes;
  g_ime.chinese = nullptr;
  g_ime.chineseResult =
      g_chineseDictionary ? ImeEngineCreate(&g_ime.chinese, &chinese) : int(IME_ERR_BAD_DICTIONARY);
  if (g_ime.chineseResult != IME_OK && present) {
    // There but empty, oversized, unreadable or refused: the user is told
    // the dictionary is damaged, and pinyin input offers no candidates.
    platform::damaged::Add(kImeChineseDictionaryPath, platform::damaged::Action::NotUsed);
  }
  if (g_ime.chineseResult != IME_OK) g_chineseDictionary.reset();
  InstallFuzzyKeys(g_ime.chinese, 1, &g_ime.chineseFuzzyInstalled);
  g_ime.created = true;
}

void ClearComposition() { std::memset(&g_ime.comp, 0, sizeof g_ime.comp); }

void ClearPages() {
  Composition& c = g_ime.comp;
  c.chineseStart = c.englishStart = 0;
  c.candidateCount = c.wordCount = 0;
}

uint32_t KeyedKind() { return g_ime.mode == IME_MODE_ENGLISH ? kEnglishKeys : kChineseKeys; }

void AssembleEnglish(Segment& s) {
  Composition& c = g_ime.comp;
  ImeEnglishRequest rq{};
  rq.mode = 6;
  size_t n = std::strlen(s.keys);
  for (size_t i = 0; i < n; ++i) rq.keys[i] = uint8_t(s.keys[i]);
  rq.start = c.englishStart;
  rq.count = kPageSize;
  ImeEnglishResult rs;
  if (ImeEngineQueryEnglish(g_ime.english, &rq, &rs) != IME_OK) {
    c.englishPageEnd = 0;
    c.englishMore = 0;
    c.wordCount = 0;
    DisplayKeys(s);
    return;
  }
  if (rs.count == 0) {
    c.wordCount = 1;
    for (size_t i = 0; i <= n; ++i) c.words[0].text[i] = wchar_t(uint8_t(s.keys[i]));
    c.words[0].flags = kTypedKeysFlag;
  } else {
    c.wordCount = int(std::min<uint32_t>(rs.count, kPageSize));
    for (int w = 0; w < c.wordCount; ++w) {
      for (int i = 0; i < 32; ++i) c.words[w].text[i] = rs.words[w].text[i];
      c.words[w].text[32] = 0;
      c.words[w].flags = rs.words[w].flags;
    }
  }
  // The first word cut to the keys typed; the typed keys follow a shorter word.
  wchar_t display[kMaxDisplay];
  size_t len = 0;
  for (; len < n && c.words[0].text[len]; ++len) display[len] = c.words[0].text[len];
  for (size_t i = len; i < n; ++i) display[len++] = wchar_t(uint8_t(s.keys[i]));
  SetDisplay(s, display, len);
  c.englishMore = uint8_t(rs.more != 0);
  c.englishPageEnd = int(c.englishStart) + int(rs.count);
}

void AssembleChinese(Segment& s) {
  Composition& c = g_ime.comp;
  ImeChineseRequest rq{};
  rq.mode = g_ime.mode;
  size_t n = std::strlen(s.keys);
  for (size_t i = 0; i < n; ++i) {
    uint16_t k = uint8_t(s.keys[i]);
    rq.keys[i] = g_ime.mode == IME_MODE_STROKE ? StrokeKey(k) : k;
  }
  rq.start = c.chineseStart;
  rq.count = kPageSize;
  static ImeChineseResult rs;  // large; GUI thread only
  int r = ImeEngineQueryChinese(g_ime.chinese, &rq, &rs);
  if (r != IME_OK) {
    c.chineseMore = 0;
    c.chinesePageEnd = 0;
    c.candidateCount = 0;
  } else {
    c.chineseMore = uint8_t(rs.more != 0);
    c.candidateCount = int(std::min<uint32_t>(rs.count, kPageSize));
    std::memcpy(c.candidates, rs.candidates, sizeof(ImeCandidate) * size_t(c.candidateCount));
    c.chinesePageEnd = int(c.chineseStart) + int(rs.count);
  }
  if (g_ime.mode == IME_MODE_STROKE) {
    for (size_t i = 0; i < n; ++i) s.display[i] = wchar_t(rq.keys[i]);
    s.display[n] = 0;
    return;
  }
  // Pinyin: the first candidate's spelling, then the keys beyond it.
  wchar_t display[kMaxDisplay];
  size_t len = 0;
  if (r == IME_OK && c.candidateCount > 0)
    for (; len < 32 && c.candidates[0].spelling[len]; ++len) display[len] = c.candidates[0].spelling[len];
  for (size_t i = len; i < n; ++i) display[len++] = wchar_t(uint8_t(s.keys[i]));
  SetDisplay(s, display, len);
}

void AssembleCandidates() {
  Composition& c = g_ime.comp;
  if (c.segmentCount == 0 || c.current >= c.segmentCount || c.segments[c.current].kind == kDirect) {
    ClearPages();
    return;
  }
  Segment& s = c.segments[c.current];
  if (g_ime.mode == IME_MODE_ENGLISH)
    AssembleEnglish(s);
  else
    AssembleChinese(s);
}

void OpenSegment(uint32_t kind) {
  Composition& c = g_ime.comp;
  Segment& s = c.segments[c.segmentCount++];
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
}

// Removes the last key (or direct character) of segment s; true when it had one.
bool DropLastKey(Segment& s, bool fromDisplay) {
  if (s.kind == kDirect) {
    size_t d = std::wcslen(s.display);
    if (d == 0) return false;
    s.display[d - 1] = 0;
    return true;
  }
  size_t n = std::strlen(s.keys);
  if (n == 0) return false;
  s.keys[n - 1] = 0;
  if (fromDisplay) {
    size_t d = std::wcslen(s.display);
    if (d > 0) s.display[d - 1] = 0;
  }
  return true;
}

bool SegmentEmpty(const Segment& s) { return s.kind == kDirect ? s.display[0] == 0 : s.keys[0] == 0; }

}  // namespace

int ImeInit() {
  if (g_ime.created) return 0;
  std::memset(&g_ime, 0, sizeof g_ime);
  OpenEngines();
  return 0;
}

int ImeSetMode(int mode) {
  if (!g_ime.created) OpenEngines();
  g_ime.mode = uint8_t(mode);
  ClearComposition();
  return 0;
}

int ImeAddKey(uint16_t k) {
  Composition& c = g_ime.comp;
  if (c.rawCount >= kMaxRawKeys) c.status = 2;
  if (c.status == 2) return 1;
  const bool direct = k >= 256;
  if (c.status != 0) {
    // A key that needs a new segment when ten are open is refused unchanged.
    const bool lastDirect = c.segments[c.segmentCount - 1].kind == kDirect;
    if (direct != lastDirect && c.segmentCount >= kMaxSegments) return 1;
  }
  if (c.status == 0) {
    ClearComposition();
    c.status = 1;
    c.current = 0;
    c.segmentCount = 0;
    if (direct) {
      RemoveFuzzyKeysBoth();
      OpenSegment(kDirect);
    } else {
      UpdateFuzzyKeys(k);
      OpenSegment(KeyedKind());
    }
  } else if (!direct && c.segments[c.segmentCount - 1].kind == kDirect) {
    if (c.segments[c.current].kind == kDirect) ++c.current;
    OpenSegment(KeyedKind());
    UpdateFuzzyKeys(k);
  } else if (direct && c.segments[c.segmentCount - 1].kind != kDirect) {
    OpenSegment(kDirect);
  }
  c.raw[c.rawCount++] = k;
  c.raw[c.rawCount] = 0;

  Segment& last = c.segments[c.segmentCount - 1];
  size_t d = std::wcslen(last.display);
  if (direct) {
    if (d < kMaxDisplay) last.display[d] = wchar_t(k), last.display[d + 1] = 0;
  } else {
    if (k >= 'A' && k <= 'Z') k = uint16_t(k - 'A' + 'a');
    size_t n = std::strlen(last.keys);
    last.keys[n] = char(uint8_t(k));
    last.keys[n + 1] = 0;
    if (d < kMaxDisplay) last.display[d] = wchar_t(k), last.display[d + 1] = 0;
  }

  if (c.segments[c.current].kind == kDirect) return 0;
  ClearPages();
  AssembleCandidates();
  return 0;
}

int ImeGetCandidateCount() {
  Composition& c = g_ime.comp;
  switch (g_ime.mode) {
    case IME_MODE_PINYIN:
    case IME_MODE_STROKE:
      if (c.status != 0 && c.segmentCount == 1 && c.segments[0].kind == kDirect) {
        // Characters typed directly are offered as they are.
        std::memset(&c.candidates[0], 0, sizeof c.candidates[0]);
        const wchar_t* t = c.segments[0].display;
        for (int i = 0; i < 10 && t[i]; ++i) c.candidates[0].text[i] = uint16_t(t[i]);
        c.chineseMore = 0;
        c.chinesePageEnd = 0;
        c.candidateCount = 1;
      }
      return c.candidateCount;
    case IME_MODE_ENGLISH:
      return c.wordCount;
    default:
      return 0;
  }
}

int ImeGetCandidate(int index, std::wstring* text) {
  text->clear();
  const Composition& c = g_ime.comp;
  switch (g_ime.mode) {
    case IME_MODE_PINYIN:
    case IME_MODE_STROKE:
      if (index < 0 || index >= c.candidateCount) return -1;
      for (int i = 0; i < 11 && c.candidates[index].text[i]; ++i) text->push_back(wchar_t(c.candidates[index].text[i]));
      return 0;
    case IME_MODE_ENGLISH:
      if (index < 0 || index >= c.wordCount) return -1;
      text->assign(c.words[index].text);
      return 0;
    default:
      return 0;
  }
}

int ImeGetComposition(std::wstring* text) {
  text->clear();
  Composition& c = g_ime.comp;
  const int mode = g_ime.mode;
  if (mode != IME_MODE_PINYIN && mode != IME_MODE_STROKE && mode != IME_MODE_ENGLISH) return 0;
  if (mode == IME_MODE_PINYIN)
    for (int s = c.current + 1; s < c.segmentCount; ++s)
      if (c.segments[s].kind == kChineseKeys) DisplayKeys(c.segments[s]);
  for (int s = 0; s < c.segmentCount; ++s) {
    const Segment& seg = c.segments[s];
    for (const wchar_t* p = seg.display; *p; ++p) {
      wchar_t ch = *p;
      if (mode == IME_MODE_PINYIN) ch = KeypadLabel(ch);
      if (mode == IME_MODE_STROKE && ch >= L'1' && ch <= L'9') ch = wchar_t(StrokeKey(uint16_t(ch)));
      text->push_back(ch);
    }
  }
  return 0;
}

int ImeBackspace() {
  Composition& c = g_ime.comp;
  if (c.status == 0) return -1;
  if (c.status == 2) c.status = 1;
  if (g_ime.mode == IME_MODE_ENGLISH) {
    Segment& s = c.segments[c.current];
    DropLastKey(s, true);
    if (c.rawCount > 0) c.raw[--c.rawCount] = 0;
    c.englishStart = 0;
    if (!SegmentEmpty(s)) {
      AssembleCandidates();
    } else if (c.current == c.segmentCount - 1 && c.segmentCount > 1) {
      // An emptied last segment goes; the one before it becomes current.
      --c.segmentCount;
      --c.current;
      while (c.current > 0 && c.segments[c.current].kind == kDirect) --c.current;
      AssembleCandidates();
    } else {
      ClearComposition();
    }
    return 0;
  }
  if (c.current <= 1) {
    Segment& last = c.segments[c.segmentCount - 1];
    DropLastKey(last, g_ime.mode == IME_MODE_PINYIN);
    if (c.rawCount > 0) c.raw[--c.rawCount] = 0;
    if (SegmentEmpty(last)) {
      std::memset(&last, 0, sizeof last);
      --c.segmentCount;
    }
    c.chineseStart = 0;
    c.candidateCount = 0;
    if (c.segmentCount == 0) {
      ClearComposition();
      return 0;
    }
    if (c.current >= c.segmentCount) c.current = c.segmentCount - 1;
    AssembleCandidates();
    return 0;
  }
  // The current segment lies further on: step back to an earlier keyed one.
  do --c.current;
  while (c.current > 0 && c.segments[c.current].kind == kDirect);
  c.chineseStart = 0;
  AssembleCandidates();
  return 0;
}

int ImeReset() {
  ClearComposition();
  return 0;
}

bool ImeHasMoreCandidates(int collected) {
  const Composition& c = g_ime.comp;
  switch (g_ime.mode) {
    case IME_MODE_PINYIN:
    case IME_MODE_STROKE:
      return c.chineseMore != 0 || collected < c.chinesePageEnd;
    case IME_MODE_ENGLISH:
      return c.englishMore != 0 || collected < c.englishPageEnd;
    default:
      return false;
  }
}

int ImeSetCandidateStart(int start) {
  Composition& c = g_ime.comp;
  const uint16_t s = uint16_t(std::clamp(start, 0, 0xFFFF));
  switch (g_ime.mode) {
    case IME_MODE_PINYIN:
    case IME_MODE_STROKE:
      c.chineseStart = s;
      break;
    case IME_MODE_ENGLISH:
      c.englishStart = s;
      break;
    default:
      return 0;
  }
  AssembleCandidates();
  return 0;
}

int ImeSetFuzzy(int on) {
  if (on) {
    g_ime.fuzzy = true;
  } else {
    RemoveFuzzyKeysBoth();
    g_ime.fuzzy = false;
  }
  return 0;
}

int ImeHasInput() { return 0; }

int ImeLearn(const wchar_t* text) {
  if (text == nullptr || !g_ime.created) return IME_ERR_BAD_ARGUMENT;
  uint16_t word[33] = {};
  size_t n = 0;
  for (; n < 32 && text[n]; ++n) {
    if (text[n] > 0xFFFF) return IME_ERR_BAD_ARGUMENT;
    word[n] = uint16_t(text[n]);
  }
  if (text[n] != 0) return IME_ERR_BAD_ARGUMENT;
  const bool english = g_ime.mode == IME_MODE_ENGLISH;
  if (!english && g_ime.mode != IME_MODE_PINYIN && g_ime.mode != IME_MODE_STROKE) return IME_ERR_NOT_OFFERED;
  ImeHandle h = english ? g_ime.english : g_ime.chinese;
  if (h == nullptr) return IME_ERR_NOT_OFFERED;
  if (english)
    for (size_t i = 0; i < n; ++i)
      if (word[i] >= 'A' && word[i] <= 'Z') word[i] = uint16_t(word[i] - 'A' + 'a');
  const int r = ImeEngineAddUserWord(h, word);
  if (r != IME_OK) return r;
  return SaveUserDictionary(english ? kImeEnglishUserPath : kImeChineseUserPath, english ? g_englishUser : g_chineseUser,
                            english ? kEnglishUserBytes : kChineseUserBytes)
             ? 0
             : 1;
}

bool ImeModeAvailable() {
  switch (g_ime.mode) {
    case IME_MODE_PINYIN:
    case IME_MODE_STROKE:
      return g_ime.chinese != nullptr;
    case IME_MODE_ENGLISH:
      return g_ime.english != nullptr;
    default:
      return true;
  }
}

int ImeSetCandidateOption(int flag) {
  g_ime.candidateOption = flag;
  return 0;
}

int ImeSetOption(int flag) {
  g_ime.option = flag;
  return 0;
}

ImeFacadeStatus ImeGetFacadeStatus() {
  return {g_ime.created, g_ime.englishResult, g_ime.chineseResult, g_ime.english, g_ime.chinese};
}

void ImeShutdown() {
  if (g_ime.english) ImeEngineDestroy(g_ime.english);
  if (g_ime.chinese) ImeEngineDestroy(g_ime.chinese);
  std::memset(&g_ime, 0, sizeof g_ime);
  g_chineseDictionary.reset();
}

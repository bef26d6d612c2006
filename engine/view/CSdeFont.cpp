/*
 * CSdeFont.cpp — the engine's text renderer over the font library.
 *
 * Invariants (under the font mutex):
 *   1. s_font is non-null exactly when s_state is kLoaded; then s_library
 *      is the FreeType library the font was created on and s_fontData holds
 *      the font file, which lives as long as the font.
 *   2. s_library, once started, stays until UnInit; a failed load keeps it
 *      for the next attempt (the memory pool can be installed only once per
 *      process).
 *   3. s_path holds the path of the last load attempt, NUL-terminated and at
 *      most kMaxPath - 1 bytes; lazy retries use it.
 *   4. The font mutex, once created, is never closed: threads may be waiting
 *      on it whatever the renderer's state.
 * s_state and s_font are atomics so that the cheap "is a font loaded" test
 * at the top of every operation needs no lock.
 */
#include "sde/CSdeFont.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "fonts/FtFont.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/TableTrig.h"

namespace sde {

namespace {

enum EnFontState {
  kNotTried = 0,  // nothing attempted yet: the first operation loads the default font
  kFailed,        // the last attempt failed: retried (rate-limited) by operations
  kLoaded,        // a font is in use
  kClosed         // UnInit ran: only an explicit InitFontRender loads again
};

constexpr int kMaxPath = 260;                    // engine paths: 259 bytes and a NUL
constexpr unsigned kPoolSize = 0x80000;          // FreeType's memory pool, 512 KB
constexpr unsigned kRetryIntervalMs = 1000;      // lazy retries after a failure
constexpr const char kDefaultFontName[] = "/YH2312E.ttf";

std::atomic<int> s_state{kNotTried};
std::atomic<FT_Font> s_font{nullptr};
FT_Library s_library = nullptr;
unsigned char* s_fontData = nullptr;
long s_fontSize = 0;
char s_path[kMaxPath] = {};
DWORD s_lastFailTick = 0;
uint32_t s_prevTextColor = 0xFF000000u;
uint32_t s_prevCrochetColor = 0xFFFFFFFFu;

alignas(16) unsigned char s_pool[kPoolSize];
bool s_poolOffered = false;

HANDLE FontMutex() {
  static const HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  return mutex;
}

/* Holds the font mutex for one scope (loading and unloading). */
class FontLock {
 public:
  FontLock() { WaitForSingleObject(FontMutex(), INFINITE); }
  ~FontLock() { ReleaseMutex(FontMutex()); }
  FontLock(const FontLock&) = delete;
  FontLock& operator=(const FontLock&) = delete;
};

/* 0x00BBGGRR → opaque 0xFFRRGGBB. */
uint32_t ToArgb(unsigned long bgr) {
  const uint32_t c = static_cast<uint32_t>(bgr);
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

FT_Font Font() { return s_font.load(std::memory_order_acquire); }

/* Reads the whole file into an engine-heap block; null on any failure. */
unsigned char* ReadWholeFile(const char* path, long& size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  // A font held in memory is addressed with a long; anything near 2 GB is no font.
  if (low == INVALID_FILE_SIZE || high != 0 || low == 0 || low > 0x7FFFFFFFu) {
    CloseHandle(file);
    return nullptr;
  }
  auto* data = static_cast<unsigned char*>(EngineHeapAlloc(low));
  DWORD done = 0;
  while (data && done < low) {
    DWORD got = 0;
    if (!ReadFile(file, data + done, low - done, &got, nullptr) || got == 0) {
      EngineHeapFree(data);  // shorter than its size said, or a read error
      data = nullptr;
      break;
    }
    done += got;
  }
  CloseHandle(file);
  size = static_cast<long>(low);
  return data;
}

/* Loads s_path; the caller holds the font mutex and no font is loaded. */
int LoadLocked() {
  if (!s_library) {
    if (!s_poolOffered) {
      // Installs the pool once; when another user of the font library in
      // this process installed one already, FreeType runs on that pool.
      ft_sinit(s_pool, kPoolSize);
      s_poolOffered = true;
    }
    if (FT_Font_Init_FreeType(&s_library) != 0) s_library = nullptr;
  }
  long size = 0;
  unsigned char* data = s_library ? ReadWholeFile(s_path, size) : nullptr;
  FT_Font font = nullptr;
  if (data && !FT_Font_Create_From_Memory(&font, s_library, data, size)) {
    EngineHeapFree(data);
    data = nullptr;
    font = nullptr;
  }
  if (!font) {
    s_state.store(kFailed, std::memory_order_release);
    s_lastFailTick = GetTickCount();
    return 0;
  }
  FT_Font_Set_Font_Style(font, 0);
  FT_Font_Set_Pixel_Size(font, 15, 15);
  FT_Font_Set_Back_Mode(font, 1);
  FT_Font_Set_Text_Color(font, 0xFF000000u);
  FT_Font_Set_Back_Color(font, 0xFFFFFFFFu);
  FT_Font_Set_Smooth(font, 1);
  FT_Font_Set_No_Hinting(font, 1);
  s_fontData = data;
  s_fontSize = size;
  s_prevTextColor = FT_Font_Get_Text_Color(font);
  s_prevCrochetColor = FT_Font_Get_Crochet_Color(font);
  s_font.store(font, std::memory_order_release);
  s_state.store(kLoaded, std::memory_order_release);
  return 1;
}

/* Builds <configuration folder>/YH2312E.ttf into s_path; 0 when the engine
 * has no configuration folder or the path does not fit. */
int BuildDefaultPath() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  const char* folder = control ? control->GetCfgPath() : nullptr;
  if (!folder) return 0;
  const size_t n = std::strlen(folder);
  if (n + sizeof kDefaultFontName > sizeof s_path) return 0;
  std::memcpy(s_path, folder, n);
  std::memcpy(s_path + n, kDefaultFontName, sizeof kDefaultFontName);
  return 1;
}

/* Engine start: the trigonometry table is built, and a renderer that the
 * last engine shutdown unloaded may load its default font lazily again. */
void OnEngineInit() {
  InitTableTrig();
  FontLock lock;
  if (s_state.load(std::memory_order_relaxed) == kClosed) {
    s_path[0] = 0;
    s_state.store(kNotTried, std::memory_order_release);
  }
}

/* Engine shutdown, after the tools and before the engine heap goes: the
 * font buffer lives on that heap. */
void OnEngineReleaseLate() { CSdeFont::UnInit(); }

const ST_ENGINE_MODULE s_engineModule = {OnEngineInit, nullptr, OnEngineReleaseLate};
const int s_engineModuleRegistered = CSDEControler::RegisterEngineModule(&s_engineModule);

/* The y of a text of `height` pixels in r: bottom (wins), top or centred. */
int AlignY(const tagRECT_I& r, int height, unsigned long flags) {
  if (flags & CSdeFont::kAlignBottom) return r.bottom - height;
  if (flags & CSdeFont::kAlignTop) return r.top;
  return (r.top + r.bottom - height) / 2;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------

int CSdeFont::InitFontRender(const char* path) {
  if (!path) return 0;
  if (s_state.load(std::memory_order_acquire) == kLoaded) return 1;
  const size_t n = std::strlen(path);
  if (n >= sizeof s_path) return 0;  // refused rather than cut to another file's name
  FontLock lock;
  if (s_state.load(std::memory_order_relaxed) == kLoaded) return 1;
  std::memcpy(s_path, path, n + 1);
  return LoadLocked();
}

void CSdeFont::InitFontPara() {
  const int state = s_state.load(std::memory_order_acquire);
  if (state == kLoaded || state == kClosed) return;
  FontLock lock;
  switch (s_state.load(std::memory_order_relaxed)) {
    case kNotTried:
      if (!BuildDefaultPath()) {
        s_state.store(kFailed, std::memory_order_release);
        s_lastFailTick = GetTickCount();
        return;
      }
      break;
    case kFailed:
      if (GetTickCount() - s_lastFailTick < kRetryIntervalMs) return;
      if (!s_path[0] && !BuildDefaultPath()) {
        s_lastFailTick = GetTickCount();
        return;
      }
      break;
    default:
      return;
  }
  LoadLocked();
}

void CSdeFont::UnInit() {
  FontLock lock;
  s_state.store(kClosed, std::memory_order_release);
  FT_Font font = s_font.exchange(nullptr, std::memory_order_acq_rel);
  if (font) FT_Font_Delete(font);
  if (s_library) FT_Font_Done_FreeType(s_library);
  s_library = nullptr;
  EngineHeapFree(s_fontData);
  s_fontData = nullptr;
  s_fontSize = 0;
}

void CSdeFont::SetEvent(int on) {
  if (on)
    WaitForSingleObject(FontMutex(), INFINITE);
  else
    ReleaseMutex(FontMutex());
}

// ---- Settings --------------------------------------------------------------

void CSdeFont::SetFontSize(int width, int height) {
  InitFontPara();
  int w = 0, h = 0;
  FT_Font_Get_Pixel_Size(Font(), &w, &h);
  if (w != width || h != height) FT_Font_Set_Pixel_Size(Font(), width, height);
}

void CSdeFont::GetFontSize(int& width, int& height) {
  InitFontPara();
  width = height = 0;
  FT_Font_Get_Pixel_Size(Font(), &width, &height);
}

void CSdeFont::SetTextColor(unsigned long color) {
  InitFontPara();
  if (!Font()) return;
  s_prevTextColor = FT_Font_Get_Text_Color(Font());
  FT_Font_Set_Text_Color(Font(), ToArgb(color));
}

void CSdeFont::PrevTextColor() {
  InitFontPara();
  FT_Font_Set_Text_Color(Font(), s_prevTextColor);
}

void CSdeFont::SetTextCrochetColor(unsigned long color) {
  InitFontPara();
  if (!Font()) return;
  s_prevCrochetColor = FT_Font_Get_Crochet_Color(Font());
  FT_Font_Set_Crochet_Color(Font(), ToArgb(color));
}

void CSdeFont::PrevTextCrohetColor() {
  InitFontPara();
  FT_Font_Set_Crochet_Color(Font(), s_prevCrochetColor);
}

void CSdeFont::SetFontStyle(int style) {
  InitFontPara();
  FT_Font_Set_Font_Style(Font(), style);
}

void CSdeFont::PrevFontStyle() {
  InitFontPara();
  FT_Font_Set_Font_Style(Font(), 0);
}

void CSdeFont::SetFontAngle(int degrees) {
  InitFontPara();
  FT_Font_Set_Text_Angle(Font(), degrees * 64);
}

void CSdeFont::PrevFontAngle() {
  InitFontPara();
  FT_Font_Set_Text_Angle(Font(), 0);
}

void CSdeFont::ResetFont() {
  PrevFontStyle();
  PrevTextColor();
  PrevTextCrohetColor();
}

void CSdeFont::SetFont(ST_GEO_FONT font) {
  SetFontSize(font.nSize, font.nSize);
  SetFontStyle(font.nStyle);
  SetTextColor(font.clrText);
  SetTextCrochetColor(font.clrOutline);
}

void CSdeFont::SetFontInternal(ST_GEO_FONT font) { SetFont(font); }

// ---- Measuring -------------------------------------------------------------

int CSdeFont::GetTextWidth(const wchar_t* text, int n) {
  InitFontPara();
  return FT_Font_Get_Text_Width(Font(), text, n);
}

int CSdeFont::GetTextWidth(const CMString& text) { return GetTextWidth(static_cast<const wchar_t*>(text), -1); }

int CSdeFont::GetTextHeight() {
  InitFontPara();
  return FT_Font_Get_Text_Height(Font());
}

int CSdeFont::GetTextLineGap() {
  InitFontPara();
  return FT_Font_Get_Text_LineGap(Font());
}

void CSdeFont::GetTextRect(const wchar_t* text, tagRECT_I& r) {
  r.left = 0;
  r.top = 0;
  r.right = GetTextWidth(text, -1);
  r.bottom = GetTextHeight() - GetTextLineGap();
}

void CSdeFont::GetTextRect(const CMString& text, tagRECT_I& r) {
  GetTextRect(static_cast<const wchar_t*>(text), r);
}

void CSdeFont::GetCharRect(wchar_t ch, tagRECT_I& r) {
  const wchar_t text[2] = {ch, 0};
  r.left = 0;
  r.top = 0;
  r.right = GetTextWidth(text, 1);
  r.bottom = GetTextHeight() - GetTextLineGap();
}

void CSdeFont::GetRect(const CMString& text, tagRECT_I* r) {
  if (!r) return;
  *r = tagRECT_I{0, 0, 0, 0};
  const wchar_t* p = text;
  const int gap = GetTextLineGap();
  for (;;) {
    const wchar_t* end = std::wcschr(p, L'\n');
    const int len = end ? static_cast<int>(end - p) : static_cast<int>(std::wcslen(p));
    tagRECT_I line;
    GetTextRect(CMString(p, len), line);
    if (line.right > r->right) r->right = line.right;
    r->bottom += line.bottom;
    if (!end) break;
    r->bottom += gap;
    p = end + 1;
  }
}

// ---- Drawing ---------------------------------------------------------------

void CSdeFont::DrawTextW(tagUIDRAW* target, const CMString& text, tagRECT_I* r, unsigned long flags) {
  if (text.IsEmpty() || !r) return;
  InitFontPara();
  tagRECT_I whole;
  GetRect(text, &whole);
  const int gap = GetTextLineGap();
  int y = AlignY(*r, whole.bottom, flags);
  const wchar_t* p = text;
  for (;;) {
    const wchar_t* end = std::wcschr(p, L'\n');
    const int len = end ? static_cast<int>(end - p) : static_cast<int>(std::wcslen(p));
    const CMString line(p, len);
    tagRECT_I lr;
    GetRect(line, &lr);
    int x;
    if (flags & kAlignRight)
      x = r->right - lr.right;
    else if (flags & kAlignLeft)
      x = r->left;
    else
      x = (r->left + r->right - lr.right) / 2;
    if (len > 0) FT_Font_Text_Out(Font(), target, x, y, line, len);
    y += lr.bottom + gap;
    if (!end) break;
    p = end + 1;
  }
}

void CSdeFont::DrawTextW(tagUIDRAW* target, const wchar_t* text, tagRECT_I* r, unsigned long flags) {
  if (!text || !*text) return;
  DrawTextW(target, CMString(text), r, flags);
}

void CSdeFont::DrawTextW(tagUIDRAW* target, wchar_t ch, tagRECT_I* r, unsigned long flags) {
  if (ch == L'\n' || !r) return;
  InitFontPara();
  const wchar_t text[2] = {ch, 0};
  const int w = GetTextWidth(text, 1);
  const int h = GetTextHeight();
  const int g = GetTextLineGap();
  int x;
  if (flags & kAlignRight)
    x = r->right - w;
  else if (flags & kAlignLeft)
    x = r->left;
  else
    x = (r->left + r->right - w) / 2;
  int y;
  if (flags & kAlignBottom)
    y = r->bottom + g - h;
  else if (flags & kAlignTop)
    y = r->top;
  else
    y = (r->top + r->bottom + g - h) / 2;
  if ((flags & kDrawBeyond) || x <= r->right) FT_Font_Text_Out(Font(), target, x, y, text, 1);
}

void CSdeFont::DrawTextW(tagUIDRAW* target, const wchar_t* text, tagMPOINT p) {
  if (!text || !*text) return;
  tagRECT_I box;
  GetTextRect(text, box);
  const int halfW = box.right / 2;
  const int halfH = box.bottom / 2;
  int angle = 0;
  FT_Font_Get_Text_Angle(Font(), &angle);
  int x, y;
  if (angle > -64 && angle < 64) {
    x = p.x - halfW;
    y = p.y - halfH;
  } else {
    // Clockwise angles turn the same way as counter-clockwise ones: left
    // unturned, a label at -90° would hang below the point.
    const double theta = -(angle >> 6) * (3.14159265358979323846 / 180.0);
    const double s = TableSin(theta);
    const double c = TableCos(theta);
    // The top-left corner of the box turned about p.
    x = static_cast<int>(-halfW * c - (-halfH) * s + p.x);
    y = static_cast<int>(-halfH * c + (-halfW) * s + p.y);
    // The font library hangs the glyphs from a baseline straight below
    // (x, y) whatever the angle; turn that drop with the text, or turned
    // labels land off the point by up to two ascenders (at 180°).
    const int drop = FT_Font_Get_Baseline_Offset(Font());
    x += static_cast<int>(std::lround(-drop * s));
    y += static_cast<int>(std::lround(drop * c)) - drop;
  }
  FT_Font_Text_Out(Font(), target, x, y, text, -1);
}

}  // namespace sde

// Speech.cpp — see parlance/Speech.h.
//
// espeak-ng runs synchronously: espeak_Synth hands the samples to the
// callback before it returns, so one call under the lock gives one
// prompt's PCM.  The synthesiser is set up on first use and kept.
#include "parlance/Speech.h"

#include <SDL.h>
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace parlance {

namespace {

std::mutex g_lock;
int g_rate = 0;        // 0: not set up yet, -1: set-up failed
Pcm* g_target = nullptr;  // where the callback appends, under g_lock
std::string g_folder;
bool g_folderSet = false;
int g_next = 1;
SDL_AudioDeviceID g_device = 0;
int g_deviceRate = 0;

int Collect(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0 && g_target) g_target->samples.insert(g_target->samples.end(), wav, wav + count);
  return 0;
}

std::string g_voice;  // the voice set, under g_lock

bool SetUp() {
  if (g_rate > 0) return true;
  if (g_rate < 0) return false;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
  if (rate <= 0 || espeak_SetVoiceByName("cmn") != EE_OK) {
    g_rate = -1;
    return false;
  }
  g_voice = "cmn";
  espeak_SetSynthCallback(Collect);
  g_rate = rate;
  return true;
}

/* The voice for text, set when it is not the current one. */
bool UseVoice(const std::wstring& text) {
  const std::string voice = VoiceFor(text);
  if (voice == g_voice) return true;
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
  g_voice = voice;
  return true;
}

void Put16(std::FILE* f, uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void Put32(std::FILE* f, uint32_t v) {
  Put16(f, static_cast<uint16_t>(v));
  Put16(f, static_cast<uint16_t>(v >> 16));
}

std::string FolderLocked() {
  if (g_folderSet) return g_folder;
  const char* env = std::getenv("CORVANE_SPEECH_DIR");
  return env ? env : "";
}

/* Plays through SDL2 audio, clearing what is still queued. */
bool Play(const Pcm& pcm) {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (g_device && g_deviceRate != pcm.sampleRate) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
  }
  if (!g_device) {
    SDL_AudioSpec want{}, have{};
    want.freq = pcm.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_device) return false;
    g_deviceRate = pcm.sampleRate;
  }
  SDL_ClearQueuedAudio(g_device);
  if (SDL_QueueAudio(g_device, pcm.samples.data(), static_cast<Uint32>(pcm.samples.size() * sizeof(int16_t))) != 0)
    return false;
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

}  // namespace

bool Synthesize(const std::wstring& text, Pcm& out) {
  std::lock_guard<std::mutex> hold(g_lock);
  out.samples.clear();
  if (!SetUp()) return false;
  out.sampleRate = g_rate;
  if (text.empty()) return true;
  if (!UseVoice(text)) return false;
  g_target = &out;
  const espeak_ERROR e = espeak_Synth(text.c_str(), (text.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                                      espeakCHARS_WCHAR | espeakENDPAUSE, nullptr, nullptr);
  espeak_Synchronize();
  g_target = nullptr;
  return e == EE_OK;
}

std::string VoiceFor(const std::wstring& text) {
  // CJK radicals, punctuation, kana and ideographs up to the Hangul
  // syllables, and the full-width forms.
  for (wchar_t c : text)
    if ((c >= 0x2E80 && c < 0xD7B0) || (c >= 0xFF00 && c < 0xFFF0)) return "cmn";
  return "en";
}

bool WriteWav(const std::string& path, const Pcm& pcm) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t bytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  Put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);  // PCM
  Put16(f, 1);  // mono
  Put32(f, static_cast<uint32_t>(pcm.sampleRate));
  Put32(f, static_cast<uint32_t>(pcm.sampleRate) * 2);
  Put16(f, 2);
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, bytes);
  for (int16_t s : pcm.samples) Put16(f, static_cast<uint16_t>(s));
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

bool Speak(const std::wstring& text) {
  if (text.empty()) return false;
  Pcm pcm;
  if (!Synthesize(text, pcm) || pcm.samples.empty()) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string folder = FolderLocked();
  if (folder.empty()) return Play(pcm);
  char name[32];
  std::snprintf(name, sizeof(name), "/prompt-%04d.wav", g_next++);
  return WriteWav(folder + name, pcm);
}

void SetWavFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_folder = folder;
  g_folderSet = true;
  g_next = 1;
}

std::string GetWavFolder() {
  std::lock_guard<std::mutex> hold(g_lock);
  return FolderLocked();
}

}  // namespace parlance

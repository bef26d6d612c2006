// Speech.h — the platform's speech stand-in: turns a prompt text into
// speech with libespeak-ng and plays it, one prompt at a time, a new
// prompt cutting the one still playing.  The voice follows the prompt's
// language: "cmn" (Mandarin) for a text with Chinese characters, "en"
// for one without (the prompts of the English interface).
//
// Callers: the map demo and the navigation library, which speak the
// guidance snapshot's prompt whenever one was made.  Output goes to SDL2
// audio when a WAV folder is not set and an audio device opens; headless
// runs and tests set a folder (SetWavFolder, or the environment variable
// CORVANE_SPEECH_DIR) and each prompt is written there as
// "prompt-NNNN.wav" (16-bit mono PCM at the voice's rate).
//
// Text: wchar_t Unicode.  Samples: signed 16-bit, mono.
//
// Threads: every function may be called from any thread; one lock
// serialises the synthesiser (espeak-ng keeps global state).
#ifndef PARLANCE_SPEECH_H
#define PARLANCE_SPEECH_H

#include <cstdint>
#include <string>
#include <vector>

namespace parlance {

struct Pcm {
  int sampleRate = 0;  // samples per second
  std::vector<int16_t> samples;
};

// Synthesises `text`; false when the synthesiser or its voice is missing.
// An empty text gives true with no samples.
bool Synthesize(const std::wstring& text, Pcm& out);

// The voice a text is spoken with: "cmn" when it holds a Chinese (CJK)
// character, else "en".
std::string VoiceFor(const std::wstring& text);

// Writes a RIFF WAV file (PCM, 16-bit, mono) at a host path; false when
// it cannot be written.
bool WriteWav(const std::string& path, const Pcm& pcm);

// Speaks `text`: synthesises it, then writes the next WAV file into the
// folder when one is set, otherwise plays it (stopping the one before).
// An empty text does nothing and gives false; false also when nothing
// could be produced.
bool Speak(const std::wstring& text);

// The folder the prompts are written to ("" plays them instead); the
// numbering starts again at 1.
void SetWavFolder(const std::string& folder);
std::string GetWavFolder();

}  // namespace parlance

#endif  // PARLANCE_SPEECH_H

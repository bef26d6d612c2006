/*
 * ImeFacade.h — the text entry's one composition state and the only caller
 * of the input-method engine.
 *
 * The input-mode adapters of the text entry feed it one key at a time, take
 * the composition text for the edit line and pages of candidates for the
 * candidate bar, and reset it once a candidate is taken.  Behind it stand two
 * engine instances made at the first `ImeInit`: an English one (word
 * prediction) on the dictionary compiled into the library, and a Chinese one
 * (pinyin and strokes) on the Chinese dictionary read from the device file
 * "\APP\Ime\chinese.ftd" (its stroke data may not be compiled into a library).
 * Each instance has a RAM user dictionary (16 KB English, 64 KB Chinese)
 * of the words the user took, read at creation from the device files
 * "\ResidentFlash\UserData\Ime\english.udb" and "chinese.udb" (a missing
 * or damaged file gives an empty one) and written back whenever a word is
 * learnt.
 *
 * Keys are 16-bit codes: below 256 keyboard keys (letters, digit keys 0–9,
 * the apostrophe separator) that go to the engine, lower-cased; 256 and above
 * characters typed directly, kept whole in the composition text and never
 * queried.  Text comes out as wchar_t Unicode.
 *
 * Module-level state, no locks: GUI thread only.
 */
#ifndef GUI_IMEFACADE_H
#define GUI_IMEFACADE_H

#include <cstdint>
#include <string>

#include "ImeEngine.h"

/* Facade modes. */
enum { IME_MODE_NONE = 0, IME_MODE_PINYIN = 1, IME_MODE_STROKE = 2, IME_MODE_ENGLISH = 6 };

/* Device path of the Chinese dictionary container the facade loads. */
extern const wchar_t kImeChineseDictionaryPath[];
/* Device paths of the two user dictionaries. */
extern const wchar_t kImeEnglishUserPath[];
extern const wchar_t kImeChineseUserPath[];

/* First call only: clears the state and creates both instances (later calls
 * do nothing).  Returns 0. */
int ImeInit();
/* Creates the instances if needed, sets the mode (IME_MODE_*) and discards
 * the composition.  Returns 0. */
int ImeSetMode(int mode);
/* Adds one key; 1 when the composition is full (31 keys, or an eleventh
 * segment) and the key was refused, else 0. */
int ImeAddKey(uint16_t key);
/* Candidates on the current page: Chinese in modes 1 and 2 (a composition of
 * one direct segment offers that text as its one candidate), English words in
 * mode 6, else 0. */
int ImeGetCandidateCount();
/* Empties *text and copies candidate `index` of the page; -1 when index is
 * outside the page, 0 otherwise (mode 0 copies nothing). */
int ImeGetCandidate(int index, std::wstring* text);
/* Empties *text and writes the composition text: the segments' displays in
 * order, pinyin digit keys as their keypad letters (2 as "A" … 9 as "W") and
 * stroke keys as their stroke characters.  Returns 0. */
int ImeGetComposition(std::wstring* text);
/* Removes one key; -1 when nothing is composed, else 0. */
int ImeBackspace();
/* Discards the composition.  Returns 0. */
int ImeReset();
/* Whether more candidates follow once the caller has collected `collected`. */
bool ImeHasMoreCandidates(int collected);
/* Moves the current mode's page start and queries the current segment again. */
int ImeSetCandidateStart(int start);
/* Fuzzy (keyboard-neighbour) matching: on installs the neighbour map with the
 * next first letter key; off removes it from both instances at once. */
int ImeSetFuzzy(int on);
int ImeHasInput();
/* A candidate the user took: the current mode's instance learns it (English
 * words of 2 to 31 letters; Chinese words of 1 to 8 characters), so it ranks
 * higher for the same keys from now on, and its user dictionary is saved.
 * 0 when learnt and saved, 1 when learnt but the file could not be written
 * (reported as a failed save, SaveReports.h), negative when the word cannot be learnt (the engine's code; -9 in a mode
 * without an engine or when that engine is not open). */
int ImeLearn(const wchar_t* text);
/* Whether the current mode's engine is usable: false in modes 1, 2 and 6
 * when its dictionary is missing or damaged; true in mode 0. */
bool ImeModeAvailable();
/* Stored only; nothing depends on them. */
int ImeSetCandidateOption(int flag);
int ImeSetOption(int flag);

/* Creation results of the two instances (0 when open; a failed instance
 * answers every query with -10), and the handles, for the caller that must
 * show or check that both dictionaries opened. */
struct ImeFacadeStatus {
  bool created;
  int englishResult;
  int chineseResult;
  ImeHandle english;
  ImeHandle chinese;
};
ImeFacadeStatus ImeGetFacadeStatus();
/* Destroys both instances and frees the loaded Chinese dictionary; the next
 * `ImeInit` creates them afresh.  For program end and for tests. */
void ImeShutdown();

#endif  // GUI_IMEFACADE_H

/*
 * PromptText.h — the prompt texts of guidance: the one placeholder
 * substitution every prompt goes through, and the data set's prompt-text
 * table "data.v1" (data-file slot 34).
 *
 * Prompt texts come from the map data and hold road names from the road
 * network, so neither is ever used as a printf format.  A text's
 * placeholders are "%s" (a distance or a name) and "%d" (an exit number);
 * SubstitutePrompt puts the arguments in as literal text.
 *
 * data.v1 is code page 936 text, one entry a line, "<key>:<text>", e.g.
 *
 *   3-1-4:前方%s后向右转，进入%s
 *   3-3-4:请向右转，进入%s
 *
 * The keys are those of ClassifyManoeuvre (ManoeuvreKeys.h).  At most
 * kMaxLines lines are kept, each cut to kMaxLineBytes bytes (the rest of a
 * longer line is dropped, never read as a line of its own), trailing
 * carriage returns and line feeds removed.
 *
 * Every text exists in two languages: the Chinese table "data.v1" and the
 * English table beside it, the same file name with ".en" appended
 * ("data.v1.en", same keys and placeholders, the names entered written
 * " onto %s").  The turn list keeps the texts of both, so the language of
 * the interface (VL_CFG_GetLanguage) picks one at each prompt.  The few
 * words the guidance adds itself (joints, sides, fixed prompts) are the
 * PromptWords of each language.
 *
 * Threads: a table is used by one thread (the route calculation builds it
 * per turn list); SubstitutePrompt is pure.
 */
#ifndef SDE_ROUTING_PROMPTTEXT_H
#define SDE_ROUTING_PROMPTTEXT_H

#include <string>
#include <vector>

#include "sde/CGIS_Pathpoint.h"

namespace sde {

/* The prompt languages: the index of a language's texts. */
enum { kPromptChinese = 0, kPromptEnglish = 1, kPromptLanguages = 2 };

/* The language of the next prompt: the engine's setting. */
int PromptLanguage();

/* The words the guidance puts into prompts itself, in one language. */
struct PromptWords {
  const wchar_t* then;         // joins a close second manoeuvre
  const wchar_t* afterTunnel;  // joins the manoeuvre after a tunnel
  const wchar_t* leftSide;     // an arrival's side of the road, appended
  const wchar_t* rightSide;
  const wchar_t* sideMark;     // what both sides start with, after the joint
  const wchar_t* anyRoad;      // the road entered when it has no name
  const wchar_t* enterRoad;    // the table's "enter the road" part, cut when there is no road to name
  const wchar_t* roundabout;   // the current road's name inside a roundabout without one
  const wchar_t* fixed[3];     // start ("%s": the way to go), arrived, keep straight
  const wchar_t* uTurnNow;     // a route that sets out by turning round where the vehicle is
  const wchar_t* uTurnAhead;   // the same U-turn at a place ahead ("%s": the distance)
};
const PromptWords& PromptWordsOf(int language);

/* text with a joint before it, as one manoeuvre said after another: an
 * English text starts in lower case there. */
std::wstring JoinPrompt(int language, const wchar_t* joint, const std::wstring& text);

/* The far (0), mid (1) or near (2) text of a turn entry in a language:
 * the English text when the entry has one, else the Chinese (a route
 * made without the English table, or read from a file). */
const wchar_t* TurnText(const ST_TURN_INFO& entry, int slot, int language);

/* The path of the English table of the Chinese table at `path`. */
std::string EnglishTablePath(const char* path);

/* Replaces each "%s" and "%d" of `text`, in order, with the next of the
 * `count` arguments as literal text (a missing or null argument gives an
 * empty text); "%%" and every other '%' sequence are copied as they stand.
 * A null text gives an empty result. */
std::wstring SubstitutePrompt(const wchar_t* text, const wchar_t* const* args, int count);
std::wstring SubstitutePrompt(const std::wstring& text, std::initializer_list<std::wstring> args);

/* A name made safe to put into a prompt text: each '%' becomes the
 * full-width '％', so a road name never adds a placeholder. */
std::wstring PromptLiteral(const wchar_t* name);

class CPromptTextTable {
 public:
  static constexpr int kMaxLines = 800;
  static constexpr int kMaxLineBytes = 499;
  static constexpr int kTextSlot = 34;  // data-file slot of "data.v1"

  /* Reads the table from `path` (a device path, code page 936); false,
   * with an empty table, when the file cannot be opened. */
  bool Load(const char* path);
  /* Reads the file of slot 34 of the engine's data-file path table, or
   * for English the English table beside it. */
  bool LoadFromMapData(int language = kPromptChinese);
  bool IsLoaded() const { return m_bLoaded; }
  int GetLineCount() const { return static_cast<int>(m_lines.size()); }

  /* The texts of three keys: a line serves a key when it starts with the
   * key followed by ':'; the first such line of each key counts.  Keys
   * not found give empty texts. */
  void Lookup(const char* farKey, const char* midKey, const char* nearKey, std::wstring texts[3]) const;

 private:
  bool m_bLoaded = false;
  std::vector<std::wstring> m_lines;
};

}  // namespace sde

#endif  // SDE_ROUTING_PROMPTTEXT_H

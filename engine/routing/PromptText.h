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
 * Threads: a table is used by one thread (the route calculation builds it
 * per turn list); SubstitutePrompt is pure.
 */
#ifndef SDE_ROUTING_PROMPTTEXT_H
#define SDE_ROUTING_PROMPTTEXT_H

#include <string>
#include <vector>

namespace sde {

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
  /* Reads the file of slot 34 of the engine's data-file path table. */
  bool LoadFromMapData();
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

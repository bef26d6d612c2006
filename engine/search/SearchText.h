/*
 * SearchText.h — how the search compares what the user types with names:
 * without case and without accents, so "muhle", "Mühle" and "MÜHLE" are
 * the same text.  A letter of Latin-1 or Latin Extended-A folds to its base
 * letter in lower case (ä → a, é → e, ø → o), a few to two letters
 * (ß → ss, æ → ae, œ → oe, þ → th, ĳ → ij); other letters are lower-cased;
 * CJK and digits stay as they are.
 *
 * The folded text keeps, for each of its characters, the position of the
 * character of the original text it came from, so a match found in the
 * folded text marks the right characters of the name.
 */
#ifndef SEARCH_SEARCHTEXT_H
#define SEARCH_SEARCHTEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace sde {

/* The folded form of one character: up to two characters in out; gives
 * how many (0 for a NUL). */
int FoldChar(wchar_t c, wchar_t out[2]);

/* A text folded, with the source position of every folded character. */
struct FoldedText {
  std::wstring text;
  std::vector<int> source;  // text.size() + 1 entries; the last is the source length
};

FoldedText FoldWithSource(const wchar_t* text);
/* The same into `out`, whose storage is reused (no allocation once it is
 * large enough: the search folds every candidate's name). */
void FoldWithSource(const wchar_t* text, FoldedText& out);
std::wstring FoldText(const wchar_t* text);

/* Whether a folded name holds a whole word starting with the folded word
 * `word` at or after `from`: gives the position or -1.  A word starts at
 * the text's start or after a character that is not a letter or digit. */
int FindWordStart(std::wstring_view name, std::wstring_view word, size_t from);

/* Letters and digits are the parts of words; everything else separates. */
bool IsWordChar(wchar_t c);

}  // namespace sde

#endif  // SEARCH_SEARCHTEXT_H

/*
 * DeleteQuestion.cpp — see DeleteQuestion.h.
 */
#include "DeleteQuestion.h"

#include "CReskeeper.h"
#include "platform/Format.h"

namespace deletequestion {

namespace {

// Per kind: the one thing's question, all of them.
constexpr int kTexts[][2] = {{2520, 2521}, {2522, 2523}, {2524, 2525}, {2530, 2531},
                             {2532, 2533}, {2534, 2535}, {2536, 2537}, {2538, 2539}};

// A lookup that returns zero or less gives an empty text.
std::wstring Text(int id) {
  wchar_t buffer[260] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer) : std::wstring();
}

std::wstring WithNote(std::wstring text, int noteId) {
  if (noteId > 0) text += L"\n" + Text(noteId);
  return text;
}

}  // namespace

// The name is passed as an argument and the note is added after formatting, so a percent sign in
// either stays literal.
std::wstring DeleteOneQuestion(DeleteKind kind, const std::wstring& name, int noteId) {
  return WithNote(platform::FormatW(Text(kTexts[kind][0]).c_str(), name.c_str()), noteId);
}

// The kind picks the kTexts row directly, so both orders must match: kDeleteRoute with count 3
// formats text 2525, with count 1 text 2524. A count of 0 still takes the plural text.
std::wstring DeleteAllQuestion(DeleteKind kind, int count, const std::wstring& onlyName, int noteId) {
  if (count == 1) return DeleteOneQuestion(kind, onlyName, noteId);
  return WithNote(platform::FormatW(Text(kTexts[kind][1]).c_str(), count), noteId);
}

}  // namespace deletequestion

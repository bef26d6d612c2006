/*
 * SearchAsk.cpp — see SearchAsk.h.
 */
#include "SearchAsk.h"

#include "Messagebox.h"

namespace searchscreens {

namespace {
// Ask tests g_ask on every call, so a change through SetAskHook takes effect from the next
// question.
AskFn g_ask;
}

int Ask(const std::wstring& title, const std::wstring& text, int buttons) {
  if (g_ask) return g_ask(title, text, buttons);
  return CMessagebox::ShowMessagebox(title, text, buttons, -1, 1, 1);
}

void SetAskHook(AskFn fn) { g_ask = std::move(fn); }

}  // namespace searchscreens

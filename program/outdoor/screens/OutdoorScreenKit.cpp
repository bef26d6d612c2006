/*
 * OutdoorScreenKit.cpp — see OutdoorScreenKit.h.
 */
#include "OutdoorScreenKit.h"

#include <utility>

#include "CReskeeper.h"
#include "Messagebox.h"

namespace outdoorscreens {

namespace {
// Routes both kinds of message box through one function, which passes the request to the installed
// hook or, while the hook is empty, to the GUI's own box. The hook sits in a function-local
// static, so it exists from its first use.
BoxHook& Hook() {
  static BoxHook hook;
  return hook;
}
}  // namespace

namespace {
int Show(int titleId, int textId, const std::wstring& text, int buttons) {
  if (Hook()) return Hook()(titleId, textId, text, buttons);
  return CMessagebox::ShowMessagebox(PackText(titleId), text, buttons, -1, 1, 1);
}
}  // namespace

int ShowBox(int titleId, int textId, int buttons) { return Show(titleId, textId, PackText(textId), buttons); }

int ShowBox(int titleId, const std::wstring& text, int buttons) { return Show(titleId, 0, text, buttons); }

void SetBoxHook(BoxHook hook) { Hook() = std::move(hook); }

std::wstring PackText(int id) {
  wchar_t buffer[260] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  // No keeper, or a result of zero or less, gives the empty text.
  return keeper && keeper->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer) : std::wstring();
}

}  // namespace outdoorscreens

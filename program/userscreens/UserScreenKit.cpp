/*
 * UserScreenKit.cpp — see UserScreenKit.h.
 */
#include "UserScreenKit.h"

#include "CReskeeper.h"
#include "ControlContainer.h"
#include "Text.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "CWndMng.h"
#include "Messagebox.h"
#include "platform/Format.h"

namespace userscreens {

std::wstring PackText(int id) {
  wchar_t buffer[260] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer) : std::wstring();
}

void Warn(int textId) {
  CMessagebox::ShowMessagebox(PackText(kStrWarning), PackText(textId), MB_BUTTON_OK, -1, 1, 1);
}

bool AskOkCancel(const std::wstring& title, const std::wstring& text) {
  return CMessagebox::ShowMessagebox(title, text, MB_BUTTON_OK | MB_BUTTON_CANCEL, -1, 1, 1) == MB_BUTTON_OK;
}

void SetupLabel(CText* label, CUWnd* owner, const RECT& rect, int stringId) {
  label->Create(owner, rect);
  label->SetTitle(PackText(stringId).c_str());
  label->SetStyle(STYLE_NO_BACKGROUND, 1);
  label->SetStateVisable(1);
}

void SetupButton(CButton* button, CUWnd* owner, const RECT& rect, int textId, HBITMAP normal,
                 HBITMAP active) {
  button->Create(owner, rect);
  button->SetBackBMP(normal, active);
  button->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  if (textId > 0) button->SetTitle(PackText(textId).c_str());
  button->SetStateVisable(1);
  button->SetStorFocus(1);
}

void ShowHeldIcon(CButton* button, int* held, int resIcon) {
  CReskeeper* keeper = CReskeeper::Instance();
  if (*held) keeper->ReleaseBmp(*held);
  *held = 0;
  HBITMAP bmp = resIcon > 0 ? keeper->RequestBmp(resIcon) : nullptr;
  if (bmp) *held = resIcon;
  if (button) button->SetStyle(STYLE_BUTTON_ICON, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bmp)));
}

bool OpenWptEditWnd(CBaseWnd* from, int mode, const CWayPt* wpt) {
  if (!from || (mode == 1 && !wpt)) return false;
  const CWayPt copy = wpt ? CWayPt(*wpt) : CWayPt();
  auto* receiver = dynamic_cast<IWptReceiver*>(from->OpenWnd(kWndWptEdit, false));
  if (!receiver) return false;
  receiver->SetWaypoint(copy, mode);
  from->SwitchToWnd(kWndWptEdit, true);
  return true;
}

bool NavigateToWaypoint(CBaseWnd* from, const CWayPt& wpt) {
  INaviSession& session = CBaseWnd::NaviSession();
  if (session.IsStarted()) {
    const std::wstring text =
        platform::FormatW(PackText(kStrNaviRunning).c_str(), session.GetDestName().c_str());
    if (CMessagebox::ShowMessagebox(PackText(kStrNavigate), text, MB_BUTTON_YES | MB_BUTTON_NO, -1, 1, 1) !=
        MB_BUTTON_YES)
      return false;
  }
  double latitude = 0, longitude = 0;
  wpt.GetGpsPos(latitude, longitude);
  const wchar_t* name = wpt.GetName();
  session.SetDestId(wpt.GetId());
  session.SetDestKind(1);
  if (!session.NaviToPoint(latitude, longitude, name ? name : L"") || !session.Start()) return false;
  if (from) from->OpenCompassOrNaviMap(true);
  return true;
}

void ShowWaypointOnMap(CBaseWnd* from, CWayPt& wpt) {
  if (!from) return;
  CUserDataProxy::Instance()->CenterMap(&wpt);
  from->SwitchToWnd(WND_ID_MAP, true);
}

}  // namespace userscreens

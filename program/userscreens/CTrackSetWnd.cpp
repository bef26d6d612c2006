/*
 * CTrackSetWnd.cpp — see CTrackSetWnd.h.
 */
#include "CTrackSetWnd.h"

#include <vector>

#include "CBusyAnimation.h"
#include "CGeoPt.h"
#include "CNameInputBtn.h"
#include "CTrack.h"
#include "CTrackMan.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "CWndMng.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "Messagebox.h"
#include "SaveReports.h"
#include "Text.h"
#include "TextUtil.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

constexpr int kStrName = 333, kStrCount = 1030, kStrDistance = 334, kStrArea = 1033, kStrMap = 1187,
              kStrOk = 1256, kStrNameEmpty = 184, kStrNameIllegal = 185, kStrNameTaken = 186, kStrShownFull = 189,
              kStrReadOnly = 1452;
constexpr int kBmpField = 581, kBmpFieldActive = 580;

}  // namespace

CTrackSetWnd::CTrackSetWnd(CUWnd* parent, int type) : CTrackScreen(parent, type) {}

CTrackSetWnd::~CTrackSetWnd() = default;

// Lays out the fields from top to bottom with the three soft keys as columns 0 to 2 of tab row 3.
// The focus starts on the navigate key, not on the name. Load comes last because it writes into
// the controls made above.
int CTrackSetWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  AddTitleBar(kStrTrackSettings);
  AddLabel(RECT{6, 26, 234, 46}, kStrName);
  m_pName = new CNameInputBtn();
  m_pName->Create(this, RECT{6, 46, 234, 72});
  m_pName->SetMaxLength(kNameChars);
  m_pName->SetBackBMP(Bmp(kBmpField), Bmp(kBmpFieldActive));
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 0);
  Keep(m_pName);
  AddLabel(RECT{6, 72, 234, 92}, kStrCount);
  m_pCount = AddValue(RECT{6, 92, 234, 118});
  AddLabel(RECT{6, 118, 234, 138}, kStrDistance);
  m_pLength = AddValue(RECT{6, 138, 234, 164});
  AddLabel(RECT{6, 164, 234, 184}, kStrArea);
  m_pArea = AddValue(RECT{6, 184, 234, 210});
  AddLabel(RECT{6, 210, 234, 230}, kStrColour);
  m_pSwatch = Keep(new CText());
  m_pSwatch->Create(this, RECT{6, 230, 118, 256});
  m_pSwatch->SetStateVisable(1);
  m_pColour = AddColorCombo(RECT{122, 230, 234, 256}, true);
  m_pColour->SetTabOrder(1, 0);
  m_pShow = AddCheck(RECT{6, 261, 150, 287}, kStrShow);
  m_pShow->SetTabOrder(2, 0);
  m_pNavigate = AddButton(RECT{0, 294, 80, 320}, kStrNavigate);
  m_pNavigate->SetTabOrder(3, 0);
  m_pMap = AddButton(RECT{80, 294, 160, 320}, kStrMap);
  m_pMap->SetTabOrder(3, 1);
  m_pOk = AddButton(RECT{160, 294, 240, 320}, kStrOk);
  m_pOk->SetTabOrder(3, 2);
  EndUpdateControls();
  SetActiveControl(m_pNavigate, 0);
  Load();
  return 1;
}

// Looks the track up by index on each call, so no pointer is kept between messages. A negative
// index means no track; Load, Check, Save and ShowOnMap return early on null.
CTrackProxy* CTrackSetWnd::Track() {
  return m_nIndex < 0 ? nullptr : CTrackMan::Instance()->GetTrack(static_cast<unsigned long>(m_nIndex));
}

// Fills the fields from the library's track. Check and Save also call it after a failure, where it
// throws away what the user entered and shows the track's own values again.
void CTrackSetWnd::Load() {
  CTrackProxy* track = Track();
  if (!track) return;
  m_pName->SetText(platform::Cp936ToWide(track->GetName()).c_str());
  m_pCount->SetTitle(platform::FormatW(L"%d", static_cast<int>(track->GetPtCount())).c_str());
  std::wstring text;
  CUnitFormat* format = CUnitFormat::Instance();
  format->FormatDistance(text, track->GetLength(), true);
  m_pLength->SetTitle(text.c_str());
  format->FormatArea(text, track->GetArea(), 0, true, 0);
  m_pArea->SetTitle(text.c_str());
  const unsigned long colour = track->GetColor();
  PaintSwatch(m_pSwatch, colour);
  SelectColor(m_pColour, colour);
  m_pShow->SetChecked(track->GetVisible() ? 1 : 0);
  Repaint();
}

// Tests the name for being empty, then illegal, then used by another track; the first failure is
// reported. Finding the track itself under the name is allowed, otherwise an unchanged name would
// be refused. After a failure Load resets the colour and the show mark too, not just the name.
bool CTrackSetWnd::Check() {
  CTrackProxy* track = Track();
  if (!track) return false;
  const std::wstring& name = m_pName->GetText();
  int failure = 0;
  if (name.empty())
    failure = kStrNameEmpty;
  else if (!CheckName(name))
    failure = kStrNameIllegal;
  else if (CTrackProxy* other = CTrackMan::Instance()->GetTrack(platform::WideToCp936(name)); other && other != track)
    failure = kStrNameTaken;
  if (!failure) return true;
  Warn(failure);
  Load();
  return false;
}

// Puts the changed fields into the track in memory, then writes its file. The name is not tested
// here, so Check has to pass first, as both callers arrange.
void CTrackSetWnd::Save() {
  CTrackProxy* track = Track();
  if (!track) return;
  const std::string name = platform::WideToCp936(m_pName->GetText());
  const DWORD attributes = GetFileAttributesA(track->GetTrackPath());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a file that can't be
  // queried would look read-only and raise the question.
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly && !AskOkCancel(L"", PackText(kStrReadOnly))) return;
  // The old values are kept before the first change so that a failed write can put all three back.
  const std::string oldName = track->GetName();
  const unsigned long oldColour = track->GetColor();
  const int oldShow = track->GetVisible();
  bool changed = false;
  const int show = m_pShow->GetChecked() ? 1 : 0;
  // Both sides are reduced to 0 or 1, so another non-zero value in the track does not count as a
  // change.
  if (show != (track->GetVisible() ? 1 : 0)) {
    track->SetVisible(show);
    changed = true;
  }
  // Tested after the flag is set, so the count is taken with the new state. Exactly
  // kMaxShownTracks is still allowed.
  if (CTrackMan::Instance()->GetVisibleTrkCnt() > kMaxShownTracks) {
    Warn(kStrShownFull);
    track->SetVisible(0);
    return;
  }
  if (name != track->GetName()) {
    track->SetName(name.c_str());
    changed = true;
  }
  const int entry = m_pColour->GetSelected();
  // An index outside the table, as when no entry is selected, leaves the colour alone.
  if (entry >= 0 && entry < kTrackColorCount && trackColor[entry] != track->GetColor()) {
    track->SetColor(trackColor[entry]);
    changed = true;
  }
  // Nothing differs, so the file is not rewritten and the proxy is not told.
  if (!changed) return;
  StartBusyAnimation(0, 0);
  // The user agreed to change a read-only file: it is written and stays
  // read-only.
  const std::wstring path = platform::Cp936ToWide(track->GetTrackPath());
  // The read-only bit is taken off for the write alone. The full original attributes go back
  // before the result is looked at, so a failed write restores them as well.
  if (readOnly) SetFileAttributes(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const bool saved = track->SaveTrackData() != 0;
  if (readOnly) SetFileAttributes(path.c_str(), attributes);
  if (saved) {
    // The user-data proxy hears of the change after the file has been written, not before.
    savereports::Saved(path);
    CUserDataProxy::Instance()->OnTrackSetChange(track);
  } else {
    // The file keeps what it held, and so do the list, the map and these
    // fields; the user is told which file could not be written.
    track->SetName(oldName.c_str());
    track->SetColor(oldColour);
    track->SetVisible(oldShow);
    savereports::Report(path, platform::damaged::Action::NotWritten);
    Load();
  }
  StopBusyAnimation();
}

// Shows the map at the first of the track's key points. A track that gives no key points leaves
// the screen as it is; the test also protects the access to element 0.
void CTrackSetWnd::ShowOnMap() {
  CTrackProxy* track = Track();
  if (!track) return;
  std::vector<TckPt> keys;
  track->GetKeyPtList(keys);
  if (keys.empty()) return;
  CGeoPt start;
  start.SetGpsPos(keys[0].latitude, keys[0].longitude, true);
  userscreens::ShowPointOnMap(this, start);
}

int CTrackSetWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pColour->GetWidgetID()) {
    // Previews the chosen colour in the swatch; the track itself changes in Save.
    const int entry = static_cast<int>(msg->p2);
    if (entry >= 0 && entry < kTrackColorCount) PaintSwatch(m_pSwatch, trackColor[entry]);
    Repaint();
    return 1;
  }
  // The show mark is consumed without action, because Save reads the check box itself.
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pShow->GetWidgetID()) return 1;
  if (msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pNavigate->GetWidgetID()) {
      // Navigation uses the track as stored: this branch neither checks nor saves the fields.
      NavigateAlongTrack(this, Track(), true);
      return 1;
    }
    if (msg->sender == m_pMap->GetWidgetID()) {
      // A refused name ends the command before Save and the map; the message still counts as
      // handled.
      if (!Check()) return 1;
      Save();
      ShowOnMap();
      return 1;
    }
    if (msg->sender == m_pOk->GetWidgetID()) {
      if (!Check()) return 1;
      Save();
      // The pointer is converted to CUWnd before it becomes a number, so the parent can turn it
      // back into a CUWnd pointer. With several base classes the two addresses could differ.
      NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
      return 1;
    }
  }
  return CUWnd::OnNotify(msg);
}

/*
 * CAreaCollectWnd.cpp — see CAreaCollectWnd.h.
 */
#include "CAreaCollectWnd.h"

#include "AreaScreenKit.h"
#include "CAppMainFrame.h"
#include "CAreaMenuWnd.h"
#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CTrack.h"
#include "CUnitFormat.h"
#include "ControlContainer.h"
#include "GuiDraw.h"
#include "ITrackSaveStragy.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Format.h"

using areascreens::PackText;

namespace {

// All but kTitle are text ids read through PackText alone. kTitle is also requested from the
// keeper as the window's own title and handed to CreateTitleBar.
constexpr int kTitle = 688, kStrSatellites = 610, kStrAccuracy = 611, kStrLength = 612, kStrArea = 613,
              kStrRecord = 614, kStrStart = 615, kStrPause = 616, kStrSave = 617, kStrAddPoint = 618,
              kStrContinue = 619, kStrDiscardAsk = 624, kStrPoints = 626, kStrNoFix = 1400, kStrFull = 1402,
              kStrSaveFailed = 646, kStrSavedAs = 2691;
// Create requests the text background once and the button pair once per button. The destructor
// releases the same numbers, so a new request here needs its release there.
constexpr int kBmpText = 581, kBmpButton = 562, kBmpButtonActive = 563;
constexpr unsigned long kFlagsCaption = 9, kFlagsValue = 12;
// Stands in for the count and the accuracy while the record is stopped, when live receiver values
// say nothing about it.
constexpr wchar_t kNoValue[] = L"___";

// Falls back to 2 when there is no control centre or the mode cannot be read. SatellitesInUse has
// no case for 2, so the GPS count alone is then shown.
int GpsMode() {
  enSystemGPSMode mode{};
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc || !cc->GetSystemGPSMode(mode)) return 2;
  return static_cast<int>(mode);
}

// Satellites in use of the constellations the positioning mode uses.
int SatellitesInUse(const GPSInfo& info) {
  // The combined modes add two counts: in mode 0, 5 BeiDou and 7 GPS satellites in use give 12.
  switch (GpsMode()) {
    case 3: return info.beidou.usedCount;
    case 0: return info.beidou.usedCount + info.gps.usedCount;
    case 1: return info.glonass.usedCount + info.gps.usedCount;
    default: return info.gps.usedCount;
  }
}

// A null back gives a text without a background, as the two captions use. The caller owns the
// returned control; here the destructor deletes it through the member that holds it.
CText* MakeText(CUWnd* owner, const RECT& rect, unsigned long flags, HBITMAP back) {
  auto* text = new CText();
  text->Create(owner, rect);
  text->SetStyle(STYLE_TEXT_FLAGS, flags);
  if (back)
    text->SetBackBMP(back, nullptr);
  else
    text->SetStyle(STYLE_NO_BACKGROUND, 1);
  text->SetStateVisable(1);
  return text;
}

}  // namespace

// The controls that Create makes start as null, so a window destroyed before Create passes the
// destructor's checks. The map, the buttons and the tip exist from here on.
CAreaCollectWnd::CAreaCollectWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pCount(nullptr),
      m_pAccuracy(nullptr),
      m_pLengthCaption(nullptr),
      m_pLength(nullptr),
      m_pAreaCaption(nullptr),
      m_pArea(nullptr),
      m_pMap(new CAreaMapOverlay()),
      m_pRecord(new CButton()),
      m_pSave(new CButton()),
      m_pTip(new CText()) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// The controls are taken out of the window by widget id before they are freed, so the window does
// not keep an entry for a deleted control.
CAreaCollectWnd::~CAreaCollectWnd() {
  CControl* controls[] = {m_pTitleBar.get(), m_pCount, m_pAccuracy, m_pLengthCaption, m_pLength, m_pAreaCaption,
                          m_pArea, m_pMap, m_pRecord, m_pSave, m_pTip};
  for (CControl* c : controls)
    if (c) DeleteControl(c->GetWidgetID());
  // Starts at 1 because entry 0 is the title bar, which its unique_ptr frees; deleting it here
  // would free it twice. Entries still null are harmless to delete.
  for (size_t i = 1; i < sizeof controls / sizeof controls[0]; ++i) delete controls[i];
  // The bitmaps are requested in Create, so a window that was never created has none to give back.
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    keeper->ReleaseBmp(kBmpText);
    for (int i = 0; i < 2; ++i) {
      keeper->ReleaseBmp(kBmpButton);
      keeper->ReleaseBmp(kBmpButtonActive);
    }
  }
}

int CAreaCollectWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  HBITMAP textBack = keeper ? keeper->RequestBmp(kBmpText) : nullptr;
  // From here on the destructor gives the bitmaps back.
  m_bCreated = 1;

  m_pCount = MakeText(this, RECT{6, 33, 118, 59}, kFlagsValue, textBack);
  m_pCount->SetTitle(PackText(kStrSatellites).c_str());
  m_pAccuracy = MakeText(this, RECT{122, 33, 234, 59}, kFlagsValue, textBack);
  m_pAccuracy->SetTitle(PackText(kStrAccuracy).c_str());
  m_pLengthCaption = MakeText(this, RECT{6, 62, 60, 88}, kFlagsCaption, nullptr);
  m_pLengthCaption->SetTitle(PackText(kStrLength).c_str());
  m_pLength = MakeText(this, RECT{60, 62, 234, 87}, kFlagsValue, textBack);
  m_pAreaCaption = MakeText(this, RECT{6, 88, 60, 114}, kFlagsCaption, nullptr);
  m_pAreaCaption->SetTitle(PackText(kStrArea).c_str());
  m_pArea = MakeText(this, RECT{60, 89, 234, 114}, kFlagsValue, textBack);

  m_pMap->Create(this, RECT{6, 117, 235, 290});
  m_pMap->SetStateVisable(1);
  m_pMap->SetStorFocus(0);

  CButton* buttons[2] = {m_pRecord, m_pSave};
  const RECT buttonRects[2] = {{6, 294, 120, 320}, {120, 294, 234, 320}};
  const int buttonTexts[2] = {kStrRecord, kStrSave};
  for (int i = 0; i < 2; ++i) {
    buttons[i]->Create(this, buttonRects[i]);
    // Both buttons show the same two bitmaps, yet each makes its own request, which is why the
    // destructor releases the pair twice.
    HBITMAP normal = keeper ? keeper->RequestBmp(kBmpButton) : nullptr;
    HBITMAP active = keeper ? keeper->RequestBmp(kBmpButtonActive) : nullptr;
    buttons[i]->SetBackBMP(normal, active);
    buttons[i]->SetTitle(PackText(buttonTexts[i]).c_str());
    buttons[i]->SetTabOrder(0, i);
    buttons[i]->SetStateVisable(1);
    buttons[i]->SetStorFocus(1);
  }

  // The tip is as large as its text at size 25, centred on the screen.
  const std::wstring noFix = PackText(kStrNoFix);
  RECT extent{0, 0, 0, 0};
  // The text must be measured at the size the tip is drawn with, set as STYLE_FONT_SIZE below.
  // FT_PrevFontSize then undoes the change for later drawing.
  FT_SetFontSize(25, 25);
  FT_GetTextRect(noFix.c_str(), extent);
  FT_PrevFontSize();
  const int tw = extent.right - extent.left, th = extent.bottom - extent.top;
  // For a 240 by 320 window and a text of 100 by 30, left is 70 and top is 145. The box below then
  // runs from 67 to 173 across and from 148 to 172 down: 3 wider on each side and 3 shorter at top
  // and bottom.
  const int left = (rect.left + rect.right - tw) / 2, top = (rect.top + rect.bottom - th) / 2;
  m_pTip->Create(this, RECT{left - 3, top + 3, left + tw + 3, top + th - 3});
  m_pTip->SetTitle(noFix.c_str());
  m_pTip->SetStyle(STYLE_TEXT_COLOR, 0);
  m_pTip->SetStyle(STYLE_FONT_SIZE, 25);
  m_pTip->SetStyle(STYLE_FILL_OPACITY, 180);
  m_pTip->SetStyle(STYLE_FILL_COLOR, 0xFFFF);
  m_pTip->SetStateVisable(0);

  CControl* order[] = {m_pTitleBar.get(), m_pCount, m_pAccuracy, m_pLengthCaption, m_pLength, m_pAreaCaption,
                       m_pArea, m_pMap, m_pRecord, m_pSave, m_pTip};
  for (CControl* c : order) AddControl(c);
  EndUpdateControls();
  SetActiveControl(m_pRecord, 0);

  // The map starts from the hub's fix as it stands; when that fix is not valid, OnShow puts up the
  // no-fix tip.
  const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
  CGeoPt at;
  at.SetGpsPos(fix.latitude, fix.longitude, false);
  m_pMap->InitMap(at.GetPoint());
  Refresh(true);
  return 1;
}

// Not a plain read: each call also adds the display fix to m_history, and moving is the filter's
// answer to that call. The position comes from the hub's fix, while heading and validity come from
// its display fix.
CAreaCollectWnd::Reading CAreaCollectWnd::ReadFix() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  Reading r;
  r.pt.SetGpsPos(fix.latitude, fix.longitude, fix.altitude, false);
  const ST_DisplayFix& display = hub->GetDisplayFix();
  r.heading = display.info.course;
  r.valid = display.valid != 0;
  // Below the switch speed the course is the compass's: no sign of a
  // receiver holding its course after a stop.
  r.moving = m_history.AddFix(display, !hub->CourseFromCompass()) != 0;
  return r;
}

// Returns true when the fix was dealt with here. False, for a leap or for standing still, lets
// MessageDispatch pass the message on to the base class.
bool CAreaCollectWnd::OnFixMessage() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  if (hub->IsGpsOn() && hub->IsFixValid()) {
    // A fix that could not follow the last one (its time went back, or it
    // leapt farther than any speed) is left out, as the track recorder
    // starts a new segment there: the outline never takes the leap.
    const GPSInfo& fix = hub->GetFix();
    const int64_t t = ITrackSaveStragy::FixTime(fix);
    const bool leap = m_bHavePrevious && StartsNewSegment(m_prevTime, m_prevLatitude, m_prevLongitude, t,
                                                          fix.latitude, fix.longitude);
    // The new fix becomes the previous one even after a leap. Otherwise the fixes that follow at
    // the new place would be measured against the old one and left out too.
    m_bHavePrevious = true;
    m_prevTime = t;
    m_prevLatitude = fix.latitude;
    m_prevLongitude = fix.longitude;
    // Tested before ReadFix, so a leap does not enter m_history either.
    if (leap) return false;
    // A fix the filter takes for standing still changes nothing.
    Reading r = ReadFix();
    if (!r.moving) return false;
    // The last argument is 0 for fixes that arrive by themselves and 1 for those taken by a button
    // press in OnButton.
    const int result = m_pMap->OnFix(r.pt, r.heading, 0);
    // While the point list is full the tip blinks with each fix.
    if (result == CAreaCollectMethod::kFull && !m_pTip->GetStateVisable())
      ShowTip(kStrFull);
    else
      ShowTip(0);
  } else {
    // The previous fix is kept while there is no reception, so the first valid fix afterwards is
    // compared with the last one before the gap.
    ShowTip(kStrNoFix);
  }
  // The buttons are left out because UpdateButtons sets the active control, and a passing fix
  // would then move the user's selection.
  Refresh(false);
  Invalidate(1);
  return true;
}

int CAreaCollectWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYUP && wParam == VK_F3) || message == UM_GO_MAIN_PAGE) {
    if (m_pMap->GetState() == AREA_STATE_COLLECTING && m_pMap->GetPtCount() > 0) {
      const int answer = CMessagebox::ShowMessagebox(PackText(kTitle), PackText(kStrDiscardAsk),
                                                     MB_BUTTON_YES | MB_BUTTON_NO, -1, 1, 1);
      // Returning 1 keeps the message from the base class, so the record goes on collecting.
      // Anything but Yes counts as a refusal.
      if (answer != MB_BUTTON_YES) return 1;
    }
    return CBaseWnd::MessageDispatch(message, wParam, lParam);
  }
  if (message == UM_GPS_FIX && OnFixMessage()) return 1;
  // A stopped record's keys are the buttons'; the map keeps its zoom keys.
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_F1 || wParam == VK_F2) &&
      m_pMap->GetState() == AREA_STATE_STOPPED)
    return m_pMap->MessageDispatch(message, wParam, lParam);
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

void CAreaCollectWnd::ShowSaveFailed() {
  CMessagebox::ShowMessagebox(L"", PackText(kStrSaveFailed), MB_BUTTON_OK, -1, 1, 1);
}

// The pack's text serves as the format string, so its placeholder must fit the single argument,
// the record name.
void CAreaCollectWnd::ShowSaved() {
  CMessagebox::ShowMessagebox(PackText(kTitle),
                              platform::FormatW(PackText(kStrSavedAs).c_str(), m_pMap->GetRecordName()),
                              MB_BUTTON_OK, -1, 1, 1);
}

void CAreaCollectWnd::OnButton(bool save) {
  if (save) {
    // Save only saves: with no point yet there is nothing to save, and the
    // press must not start, pause or add a point, which the record button
    // does.  A refused save keeps the record as it is, so it can be saved
    // again.
    if (m_pMap->GetPtCount() == 0) return;
    const bool saved = m_pMap->SaveRecord() != 0;
    // Stop follows a successful save only; it turns the count and accuracy into blanks and the
    // record button into "continue".
    if (saved) m_pMap->Stop();
    // The fields and buttons are brought up to date before the message box, which waits for the
    // user.
    Refresh(true);
    Invalidate(1);
    if (saved)
      ShowSaved();
    else
      ShowSaveFailed();
    return;
  }
  Reading r = ReadFix();
  // While standing still, the press takes the position and course of history slot 0 instead of the
  // latest fix, so receiver jitter does not shift the point. The validity remains that of the
  // current display fix.
  if (!r.moving && m_history.GetCount() > 0) {
    const GPSInfo& anchor = m_history.GetSlot(0);
    r.pt.SetGpsPos(anchor.latitude, anchor.longitude, anchor.altitude, false);
    r.heading = anchor.course;
  }
  switch (m_pMap->GetState()) {
    case AREA_STATE_IDLE:
      // The record gets its name before its first point. Without a valid fix the name is still
      // made, and no point is added.
      m_pMap->MakeAreaRecordName();
      if (r.valid) m_pMap->OnFix(r.pt, r.heading, 1);
      break;
    case AREA_STATE_COLLECTING:
      // In the track method the point goes in before the pause, so the outline reaches the place
      // of the press. In the feature method the press adds a point and collecting goes on.
      if (r.valid) m_pMap->OnFix(r.pt, r.heading, 1);
      if (m_pMap->GetMethod() == AREA_METHOD_TRACK) m_pMap->Pause();
      break;
    case AREA_STATE_PAUSED:
    case AREA_STATE_STOPPED:
      // A stopped record (saved, or shown from the records) is continued
      // as the menu's "continue" does, and saved again under its name.
      m_pMap->Resume();
      // The point follows Resume, so that OnFix meets a record already continued.
      if (r.valid) m_pMap->OnFix(r.pt, r.heading, 1);
      break;
    default:
      break;
  }
  Refresh(true);
  Invalidate(1);
}

int CAreaCollectWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED &&
      (msg->sender == m_pRecord->GetWidgetID() || msg->sender == m_pSave->GetWidgetID())) {
    OnButton(msg->sender == m_pSave->GetWidgetID());
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// The no-fix check is made on the first showing only; after that OnFixMessage shows and hides the
// tip.
void CAreaCollectWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  if (!m_bFirstShow) return;
  m_bFirstShow = 0;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  if (!(hub->IsGpsOn() && hub->IsFixValid())) ShowTip(kStrNoFix);
}

void CAreaCollectWnd::ShowRecord(const wchar_t* name) {
  m_pMap->LoadRecord(name);
  Refresh(true);
}

// An id of 0 hides the tip and leaves its text alone. No new size is set here: the box was
// measured in Create for the no-fix text.
void CAreaCollectWnd::ShowTip(int stringId) {
  if (stringId) m_pTip->SetTitle(PackText(stringId).c_str());
  m_pTip->SetStateVisable(stringId ? 1 : 0);
}

// Works out the record button's label and the active control from the map's method and state. It
// has to run after whatever changes either of them, which callers do through Refresh(true).
void CAreaCollectWnd::UpdateButtons() {
  const int state = m_pMap->GetState();
  const bool track = m_pMap->GetMethod() == AREA_METHOD_TRACK;
  // This label stands for a paused or stopped track; the other cases replace it.
  int label = kStrContinue;
  CControl* active = nullptr;
  if (!track) {
    label = m_pMap->GetPtCount() == 0 ? kStrRecord : kStrAddPoint;
    // A paused record in the feature method leaves active null, so the selection stays where it
    // is.
    if (state != AREA_STATE_PAUSED) active = m_pRecord;
  } else {
    switch (state) {
      case AREA_STATE_IDLE:
        label = kStrStart;
        active = m_pRecord;
        break;
      case AREA_STATE_COLLECTING:
        // Save is offered once there is something to save; until then
        // Return goes to the button it pauses with.
        label = kStrPause;
        active = m_pMap->GetPtCount() > 0 ? m_pSave : m_pRecord;
        break;
      default:
        // Paused or stopped: Return continues.
        active = m_pRecord;
        break;
    }
  }
  m_pRecord->SetTitle(PackText(label).c_str());
  if (active) SetActiveControl(active, 0);
}

void CAreaCollectWnd::Refresh(bool withButtons) {
  if (withButtons) UpdateButtons();
  CUnitFormat* format = CUnitFormat::Instance();
  if (m_pMap->GetState() == AREA_STATE_STOPPED) {
    m_pCount->SetTitle(kNoValue);
    m_pAccuracy->SetTitle(kNoValue);
  } else {
    const ST_DisplayFix& display = CGpsDataHub::Instance()->GetDisplayFix();
    const bool track = m_pMap->GetMethod() == AREA_METHOD_TRACK;
    // The first field has two meanings: a track shows the satellites in use, the feature method
    // the number of points taken so far.
    const int count = track ? SatellitesInUse(display.info) : m_pMap->GetPtCount();
    m_pCount->SetTitle(platform::FormatW(L"%s%d", PackText(track ? kStrSatellites : kStrPoints).c_str(), count).c_str());
    std::wstring accuracy;
    format->FormatAccuracy(accuracy, static_cast<double>(display.info.horizontalAccuracy));
    m_pAccuracy->SetTitle(platform::FormatW(L"%s %s", PackText(kStrAccuracy).c_str(), accuracy.c_str()).c_str());
  }
  // Length and area come from the map in every state, so a stopped or loaded record still shows
  // its totals.
  std::wstring length, area;
  format->FormatDistance(length, m_pMap->GetLength(), true);
  format->FormatArea(area, m_pMap->GetArea(), 0, false, static_cast<int>(m_pMap->GetAreaUnit()));
  m_pLength->SetTitle(length.c_str());
  m_pArea->SetTitle(area.c_str());
}

// CreateMenu pairs this list with MenuDisabled by index, so both must keep the same order and add
// the unit entry under the same condition.
std::vector<int> CAreaCollectWnd::MenuCommands() const {
  std::vector<int> commands = {kCmdNewTask, kCmdContinue, kCmdTrack, kCmdFeature};
  if (m_pMap->GetState() == AREA_STATE_STOPPED) commands.push_back(kCmdUnit);
  return commands;
}

std::vector<int> CAreaCollectWnd::MenuDisabled() const {
  const int state = m_pMap->GetState();
  const bool track = m_pMap->GetMethod() == AREA_METHOD_TRACK;
  // A track can be continued when paused or stopped. In the feature method only an idle record,
  // which has not begun, rules it out.
  const bool noContinue =
      track ? (state == AREA_STATE_IDLE || state == AREA_STATE_COLLECTING) : state == AREA_STATE_IDLE;
  // 1 disables an entry, and the method already in use is disabled. An idle track gives 0, 1, 1,
  // 0; a stopped feature record gives 0, 0, 0, 1 and then 0 for the unit.
  std::vector<int> disabled = {0, noContinue ? 1 : 0, track ? 1 : 0, track ? 0 : 1};
  if (state == AREA_STATE_STOPPED) disabled.push_back(0);
  return disabled;
}

int CAreaCollectWnd::CreateMenu() {
  const std::vector<int> commands = MenuCommands();
  const std::vector<int> disabled = MenuDisabled();
  std::vector<MenuItem> items;
  // Each command number is also the pack id of its text, so changing a command's value changes its
  // label.
  for (size_t i = 0; i < commands.size(); ++i)
    items.push_back(MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CAreaCollectWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdNewTask:
      // Only a new name is made here; unlike the record button on an idle record, the menu entry
      // adds no point.
      m_pMap->MakeAreaRecordName();
      break;
    case kCmdContinue:
      m_pMap->Resume();
      break;
    case kCmdTrack:
      m_pMap->SetMethod(AREA_METHOD_TRACK);
      break;
    case kCmdFeature:
      m_pMap->SetMethod(AREA_METHOD_FEATURE);
      break;
    case kCmdUnit: {
      CAreaUnitDlg dialog;
      dialog.SetUnit(m_pMap->GetAreaUnit());
      const int result = dialog.DoModal();
      // -1 means the dialog ended without a choice and the unit stays; other results are the
      // unit's own enum value.
      if (result != -1) m_pMap->SetAreaUnit(static_cast<enUnitArea>(result));
      break;
    }
    default:
      break;
  }
  // Every command ends here, since a new method, state or unit can change the labels, the active
  // button and the area text.
  Refresh(true);
  Invalidate(1);
}

/*
 * CGnssStatusWnd.cpp — see CGnssStatusWnd.h.
 */
#include "CGnssStatusWnd.h"

#include "CControlCenter.h"
#include "CGnssControls.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "CUnitFormat.h"
#include "CWndMng.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "GuiDraw.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Format.h"

namespace {

constexpr int kBackBmp = 125;
constexpr int kTitle = 1000, kNoFix = 1400, kOff = 1401;
constexpr int kStrGpsPlus = 1593, kStrBeidou = 1590, kStrGlonass = 1591, kStrGps = 1589, kStrSim = 136;
constexpr int kMultiSystemModule = 2;

int LibraryStart() { return GPSStart(); }
int LibraryClose() { return CloseGps(); }
// SetReceiverOps puts the library function back in place of a null, so neither pointer is ever
// null and the menu code calls them without a check.
CGnssStatusWnd::ReceiverFn g_start = &LibraryStart;
CGnssStatusWnd::ReceiverFn g_close = &LibraryClose;

// Acts on every second timer notification, whichever screen shows.
int g_bannerToggle = 0;

// Reads the stored setting on each call instead of a cached copy, so a StoreMode takes effect at
// the next call. Without a control centre or a readable setting the answer is 2, GPS alone. The
// value is not range-checked here; ShowSystems does that.
int GpsMode() {
  enSystemGPSMode mode{};
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc || !cc->GetSystemGPSMode(mode)) return 2;
  return static_cast<int>(mode);
}

}  // namespace

void CGnssStatusWnd::SetReceiverOps(ReceiverFn start, ReceiverFn close) {
  g_start = start ? start : &LibraryStart;
  g_close = close ? close : &LibraryClose;
}

CGnssStatusWnd::CGnssStatusWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pBars(new CGnssSignalBars()),
      m_pCoord(new CUnitDecimalInput()),
      m_pSky(new CGnssSkyPlot()),
      m_pStatus(new CGnssStatusLine()),
      m_pBanner(new CText()),
      m_pSystem1(new CText()),
      m_pSystem2(new CText()) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// All seven controls are taken off the window by id before the first is deleted, since the ids
// come from the live objects. The bitmap goes back only if Create ran, because the constructor
// does not request it.
CGnssStatusWnd::~CGnssStatusWnd() {
  CControl* controls[] = {m_pCoord, m_pStatus, m_pSky, m_pBars, m_pBanner, m_pSystem1, m_pSystem2};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  if (m_bCreated)
    if (CReskeeper* keeper = CReskeeper::Instance()) keeper->ReleaseBmp(kBackBmp);
}

int CGnssStatusWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  if (CReskeeper* keeper = CReskeeper::Instance()) SetBackBMP(keeper->RequestBmp(kBackBmp), nullptr);
  m_bCreated = 1;

  m_pCoord->Create(this, RECT{0, 5, 240, 75});
  m_pCoord->SetMethod(7);
  const unsigned long coordStyles[][2] = {{17, 33}, {15, 10}, {20, 24}, {28, 3}, {25, 20}, {24, 1}, {6, 1}};
  for (const auto& s : coordStyles) m_pCoord->SetStyle(s[0], s[1]);
  m_pCoord->SetStorFocus(0);
  m_pCoord->SetStateEnable(0);
  m_pCoord->SetStateVisable(1);

  m_pStatus->Create(this, RECT{0, 70, 240, 95});
  m_pStatus->SetStyle(STYLE_FONT_SIZE, 15);
  m_pStatus->SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
  m_pStatus->SetStateEnable(1);
  m_pStatus->SetStateVisable(1);

  m_pSky->Create(this, RECT{80, 96, 200, 216});
  m_pSky->SetStateVisable(1);
  m_pBars->Create(this, RECT{0, 220, 240, 320});
  m_pBars->SetStateVisable(1);

  // The banner is as large as its text at size 25, centred on the screen.
  const std::wstring noFix = gnssstatus::PackText(kNoFix);
  RECT extent{0, 0, 0, 0};
  FT_SetFontSize(25, 25);
  FT_GetTextRect(noFix.c_str(), extent);
  FT_PrevFontSize();
  const int tw = extent.right - extent.left, th = extent.bottom - extent.top;
  const int left = (rect.left + rect.right - tw) / 2, top = (rect.top + rect.bottom - th) / 2;
  m_pBanner->Create(this, RECT{left - 3, top - 3, left + tw + 3, top + th + 3});
  m_pBanner->SetTitle(noFix.c_str());
  m_pBanner->SetStyle(STYLE_TEXT_COLOR, 0);
  m_pBanner->SetStyle(STYLE_FONT_SIZE, 25);
  m_pBanner->SetStyle(STYLE_FILL_OPACITY, 180);
  m_pBanner->SetStyle(STYLE_FILL_COLOR, 0xFFFF);
  m_pBanner->SetStateVisable(0);

  const RECT systemRects[2] = {{2, 130, 75, 160}, {2, 160, 75, 190}};
  CText* systems[2] = {m_pSystem1, m_pSystem2};
  for (int i = 0; i < 2; ++i) {
    systems[i]->Create(this, systemRects[i]);
    systems[i]->SetTitle(L"GPS");
    systems[i]->SetStyle(STYLE_TEXT_COLOR, gnssstatus::kLabelInk);
    systems[i]->SetStyle(STYLE_FONT_SIZE, 16);
    systems[i]->SetStyle(STYLE_NO_BACKGROUND, 1);
    systems[i]->SetStyle(STYLE_FILL_OPACITY, 0);
    systems[i]->SetStateVisable(i == 0);
  }

  CControl* order[] = {m_pCoord, m_pStatus, m_pSky, m_pBars, m_pBanner, m_pSystem1, m_pSystem2};
  for (CControl* c : order) AddControl(c);
  EndUpdateControls();
  // The status line is made active so that the arrow keys reach it and switch its page; the
  // coordinate box was disabled above and only displays.
  SetActiveControl(m_pStatus, 0);
  return 1;
}

// The page reacts first, then the base class gets every message as well and its answer is
// returned, so neither reaction here consumes the message.
int CGnssStatusWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_GPS_FIX) UpdateCoordinates();
  if (message == UM_TIMER) CheckBanner();
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

void CGnssStatusWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  ShowSystems();
  UpdateCoordinates();
}

// Zeros replace the last position so that a lost fix leaves no stale coordinates behind. It does
// not repaint; both callers do that afterwards.
void CGnssStatusWnd::ClearCoordinates() {
  double zeros[2] = {0, 0};
  m_pCoord->SetCoordInputs(zeros, 2, UNIT_COORD);
  m_pCoord->SetVal(0, 0);
  m_pCoord->SetVal(1, 0);
}

void CGnssStatusWnd::UpdateCoordinates() {
  const ST_DisplayFix& display = CGpsDataHub::Instance()->GetDisplayFix();
  if (display.valid) {
    // Longitude goes first, latitude second: a fix at 47.15 north, 9.51 east is passed as {9.51,
    // 47.15}.
    double pair[2] = {display.info.longitude, display.info.latitude};
    m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  } else {
    ClearCoordinates();
  }
  Invalidate(1);
}

void CGnssStatusWnd::CheckBanner() {
  // The toggle starts at 0, so the first call sets it to 1 and acts, the second sets it to 0 and
  // returns: calls 1, 3, 5 act. It is shared by all instances, so a new page continues the count.
  g_bannerToggle = g_bannerToggle ? 0 : 1;
  if (!g_bannerToggle) return;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const bool on = GpsMode() != gnssstatus::kModeOff;
  const bool fix = hub->IsFixValid();
  if (m_pBanner->GetStateVisable() && on && fix) {
    m_pBanner->SetStateVisable(0);
  } else if (on && fix) {
    // Nothing changed while the banner is hidden and the fix holds, so the repaint below is
    // skipped.
    return;
  } else {
    // Title and state are set again at each acting call, so a banner already up changes its text
    // when the receiver goes from no fix to off. Off wins over a fix: mode 5 shows the kOff text
    // even while the hub reports a valid one.
    m_pBanner->SetTitle(gnssstatus::PackText(on ? kNoFix : kOff).c_str());
    ClearCoordinates();
    m_pBanner->SetStateVisable(1);
  }
  Invalidate(1);
}

void CGnssStatusWnd::ShowSystems() {
  const int mode = GpsMode();
  // A value off the table leaves the texts, m_nMode and the controls' modes as they were.
  if (mode < 0 || mode > 5) return;
  m_nMode = mode;
  switch (mode) {
    case gnssstatus::kModeGpsBeidou:
    case gnssstatus::kModeGpsGlonass:
      m_pSystem1->SetTitle(gnssstatus::PackText(kStrGpsPlus).c_str());
      m_pSystem2->SetTitle(gnssstatus::PackText(mode == 0 ? kStrBeidou : kStrGlonass).c_str());
      m_pSystem2->SetStateVisable(1);
      break;
    // Empty titles blank both texts; the second one's visibility stays as the former mode left it,
    // and the other cases set it again.
    case gnssstatus::kModeOff:
      m_pSystem1->SetTitle(L"");
      m_pSystem2->SetTitle(L"");
      break;
    default:
      m_pSystem1->SetTitle(gnssstatus::PackText(mode == 2   ? kStrGps
                                                : mode == 3 ? kStrBeidou
                                                            : kStrSim)
                               .c_str());
      m_pSystem2->SetStateVisable(0);
      break;
  }
  m_pBars->SetMode(mode);
  m_pSky->SetMode(mode);
  m_pStatus->SetMode(mode);
}

// GPS pairs are tested before single systems, and BeiDou before GLONASS. No mode names three
// systems or BeiDou with GLONASS, so mask 7 gives mode 0 and mask 6 gives mode 3, GLONASS dropped
// in both. Mask 4 gives mode 1, mask 0 mode 2.
int CGnssStatusWnd::ModeOfMask(int mask) {
  const bool gps = mask & 1, beidou = mask & 2, glonass = mask & 4;
  if (gps && beidou) return gnssstatus::kModeGpsBeidou;
  if (gps && glonass) return gnssstatus::kModeGpsGlonass;
  if (gps) return gnssstatus::kModeGps;
  if (beidou) return gnssstatus::kModeBeidou;
  // The receiver was just started: a mask not read back yet, or GLONASS
  // alone, must not count it as off.
  return glonass ? gnssstatus::kModeGpsGlonass : gnssstatus::kModeGps;
}

void CGnssStatusWnd::StoreMode(int mode) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return;
  cc->SetSystemGPSMode(static_cast<enSystemGPSMode>(mode));
  cc->SaveConfig();
}

void CGnssStatusWnd::ApplySystemMask() { StoreMode(ModeOfMask(CGpsDataHub::SystemMask())); }

// The order matters: the mask is read after the start, and ShowSystems comes last because it takes
// the mode from the setting just stored.
void CGnssStatusWnd::StartReceiver() {
  g_start();
  if (g_gnssModuleKind == kMultiSystemModule)
    ApplySystemMask();
  else
    StoreMode(gnssstatus::kModeGps);
  ShowSystems();
}

std::vector<int> CGnssStatusWnd::MenuCommands() const {
  std::vector<int> commands;
  commands.push_back(GpsMode() != gnssstatus::kModeOff ? kCmdClose : kCmdStart);
  commands.push_back(m_bCourseUp ? kCmdNorthUp : kCmdCourseUp);
  if (!IsReducedModel()) commands.push_back(kCmdAltitude);
  commands.push_back(kCmdRestart);
  return commands;
}

int CGnssStatusWnd::CreateMenu() {
  std::vector<MenuItem> items;
  for (int id : MenuCommands()) {
    // Command ids double as string ids in the resource pack, so a new command needs a text under
    // its own number.
    std::wstring title = gnssstatus::PackText(id);
    if (id == kCmdAltitude) {
      std::wstring altitude;
      CUnitFormat::Instance()->FormatAltitude(CGpsDataHub::Instance()->GetFix().altitude2, altitude);
      title = platform::FormatW(L"%s:%s", title.c_str(), altitude.c_str());
    }
    items.push_back(MenuItem{nullptr, title, id, 0});
  }
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CGnssStatusWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdNorthUp:
    case kCmdCourseUp:
      m_bCourseUp = command == kCmdCourseUp;
      m_pSky->SetCourseUp(m_bCourseUp);
      break;
    case kCmdStart:
      StartReceiver();
      break;
    case kCmdClose:
      g_close();
      StoreMode(gnssstatus::kModeOff);
      ShowSystems();
      break;
    // Off is not stored between the two steps, since StartReceiver stores the new mode at once.
    case kCmdRestart:
      g_close();
      StartReceiver();
      break;
    // The altitude entry lands here: its value is already in the menu title, so choosing it only
    // repaints.
    default:
      break;
  }
  Invalidate(1);
}

void RegisterGnssScreens() {
  RegisterWndCreator(WND_ID_EPHEMERIS,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CGnssStatusWnd(parent, type); });
}

/*
 * CCompassWnd.cpp — see CCompassWnd.h.
 */
#include "CCompassWnd.h"

#include <cmath>

#include "CCompassService.h"
#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "DeviceProfile.h"
#include "ImageRotate.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "UApplication.h"

namespace {

// Draws a turning compass rose with data fields and, during a navigation, a pointer to the target.
// UpdateHeadings derives two angles, m_nHeading for the rose and m_nPointer for the pointer, and
// painting uses only these stored values. OnTick refreshes them, then decides between redrawing
// the whole screen and redrawing single fields. The field kinds and the two-or-four choice are
// read from the settings in Create and go back through SaveDataFields, which menu commands, F3 and
// the destructor call.
constexpr int kRoseBmp = 610, kFieldBack = 604, kBackground = 640;
constexpr int kCompassCalib = 38, kCompassSet = 44;
constexpr int kCmdStopNavi = 850, kCmdFour = 694, kCmdTwo = 695, kCmdEdit = 777, kCmdSave = 778,
              kCmdSettings = 1528, kCmdCalibrate = 713;
constexpr int kKindCount = 19;  // kinds 0-18 on this screen
constexpr int kFirstDefaultKind = 9;
constexpr double kRadPerDegree = 0.017453292519943278;
const RECT kFieldRects[CCompassWnd::kFields] = {
    {4, 4, 118, 56}, {117, 4, 231, 56}, {4, 54, 118, 106}, {117, 54, 231, 106}};

// The kind of field i from the packed setting.
int FieldKind(int packed, int i) {
  // Field 0 is the lowest byte. A packed value of 0 gives the defaults 9, 10, 11 and 12; otherwise
  // only a byte above 18 falls back, and just for its own field. With 0x0C0B1405 field 0 gets kind
  // 5, while field 1 has 0x14 (20) and gets 10.
  const int kind = (static_cast<unsigned>(packed) >> (8 * i)) & 255;
  return packed == 0 || kind >= kKindCount ? kFirstDefaultKind + i : kind;
}

}  // namespace

CCompassWnd::CCompassWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    keeper->RequestString(1126, GetTitle(), kTitleChars);
    m_hRose = keeper->RequestBmp(kRoseBmp);
  }
}

CCompassWnd::~CCompassWnd() {
  // Must come before the fields are deleted, because the kinds are read from them.
  if (m_bCreated) SaveDataFields();
  for (CDataFieldCtrl*& field : m_fields) {
    if (!field) continue;
    DeleteControl(field->GetWidgetID());
    delete field;
    field = nullptr;
  }
  if (!m_hRose) return;
  CReskeeper* keeper = CReskeeper::Instance();
  keeper->ReleaseBmp(kRoseBmp);
  // The rose is requested in the constructor, the other bitmaps in Create, so a screen that was
  // never created gives back the rose alone. The field background goes back once per field, as it
  // was requested.
  if (!m_bCreated) return;
  for (int i = 0; i < kFields; ++i) keeper->ReleaseBmp(kFieldBack);
  keeper->ReleaseBmp(kBackground);
}

double CCompassWnd::SinDeg(int degrees) { return std::sin(degrees * 3.14159265358979 * (1.0 / 180)); }
double CCompassWnd::CosDeg(int degrees) { return std::cos(degrees * 3.14159265358979 * (1.0 / 180)); }

int CCompassWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  SetBackBMP(keeper->RequestBmp(kBackground), nullptr);
  UpdateHeadings();
  // Starts equal, so the first tick does not take the initial bearing for a change.
  m_nLastPointer = m_nPointer;
  CControlCenter* cc = CControlCenter::Instance();
  int hide = 0, packed = 0;
  // m_bFour starts at 1, so a failed read leaves all four fields shown.
  if (cc && cc->GetCompassHide2DataRect(hide) && hide) m_bFour = 0;
  if (cc) cc->GetCompassNaviDataType(packed);
  int kinds[kKindCount];
  for (int k = 0; k < kKindCount; ++k) kinds[k] = k;
  for (int i = 0; i < kFields; ++i) {
    auto* field = new CDataFieldCtrl();
    m_fields[i] = field;
    field->SetBackBMP(keeper->RequestBmp(kFieldBack), nullptr);
    field->Create(this, kFieldRects[i]);
    field->SetTabOrder(i / 2, i % 2);
    field->SetKind(FieldKind(packed, i), false);
    field->SetKindList(kinds, kKindCount);
    field->SetStateVisable(1);
    field->SetStateEnable(1);
    AddControl(field);
  }
  EndUpdateControls();
  // All four fields are created even when two are shown. SaveDataFields reads the kind of each
  // one, so the hidden pair keeps its choice.
  if (!m_bFour) ShowLowerFields(0);
  m_bCreated = 1;
  return 1;
}

void CCompassWnd::UpdateHeadings() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  // Fix mode 1 counts as having no course and gives 0. The cast cuts the fraction: 359.6 becomes
  // 359.
  const int course = fix.fixMode == 1 ? 0 : static_cast<int>(fix.course);
  m_nPointer = course;
  if (IsReducedModel()) {
    m_nHeading = course;
  } else if (hub->CourseFromCompass()) {
    // Slow, by the compass switch rule: the compass, while it answers.
    int heading = 0;
    // When the compass does not answer, the last heading stays. The same happens below when the
    // compass is not in use and the fix mode is 1.
    if (CCompassService::GetHeading(heading)) m_nHeading = heading;
  } else if (fix.fixMode != 1) {
    // Moving: the course over ground.
    m_nHeading = course;
  }
  INaviSession& navi = NaviSession();
  if (navi.IsStarted()) {
    // Replaces whatever the branches above chose, so the compass does not turn the rose during a
    // navigation.
    m_nHeading = course;
    double bearing = 0;
    // An invalid bearing leaves the pointer on the course.
    if (navi.GetTargetBearing(bearing)) m_nPointer = static_cast<int>(bearing);
  } else {
    // Keeping both equal lets OnTick notice a turn of the rose by comparing m_nPointer alone.
    m_nPointer = m_nHeading;
  }
}

void CCompassWnd::PointerPolygon(int heading, int bearing, int cx, int cy, int r, POINT out[4]) {
  // Angles here run counterclockwise from the right, so 90 is straight up. With heading 90 and
  // bearing 90, a is 90 and the tip points up; with heading 0 and bearing 90, a is 0 and it points
  // right. The sine is subtracted because screen y grows downwards.
  const int a = heading - bearing + 90;
  // The tip lies at e, the two shoulders at g, 15 degrees to either side, and the fourth point is
  // the centre. For the radius 114 used in Paint, g is 34 and e is 79.
  const int g = static_cast<int>(r * 0.3), e = static_cast<int>(r * 0.7);
  out[0] = POINT{cx + static_cast<int>(g * CosDeg(a - 15)), cy - static_cast<int>(g * SinDeg(a - 15))};
  out[1] = POINT{cx + static_cast<int>(e * CosDeg(a)), cy - static_cast<int>(e * SinDeg(a))};
  out[2] = POINT{cx + static_cast<int>(g * CosDeg(a + 15)), cy - static_cast<int>(g * SinDeg(a + 15))};
  out[3] = POINT{cx, cy};
}

void CCompassWnd::DrawPointer(HDC hdc, int cx, int cy, int r) {
  POINT points[4];
  PointerPolygon(m_nHeading, m_nPointer, cx, cy, r, points);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  Polygon(hdc, points, 4);
  // The old brush goes back first, since a GDI object must not be deleted while it is selected
  // into a device context.
  SelectObject(hdc, oldBrush);
  DeleteObject(brush);
}

void CCompassWnd::DrawRose(HDC hdc, HBITMAP rose, int heading) {
  // Heading 90 gives 270 degrees, about 4.712 radians; heading 0 gives a full turn, which leaves
  // the rose upright.
  BlendRotatedBitmap(hdc, rose, kRoseX, kRoseY, (360 - heading) * kRadPerDegree);
}

void CCompassWnd::DrawLubberLine(HDC hdc) {
  // A fixed mark over the rose's top: the heading is the rose's figure
  // beneath it.
  const int cx = kRoseX + kRoseSize / 2;
  const POINT mark[3] = {{cx - 8, kRoseY + 7}, {cx + 8, kRoseY + 7}, {cx, kRoseY + 23}};
  FillOutlinedPolygon(hdc, mark, 3, kLubberColour, RGB(255, 255, 255), 1);
}

int CCompassWnd::Paint(HDC hdc) {
  DrawBackGround(hdc);
  // Painted from back to front: the mark and the pointer must follow the rose or it would cover
  // them, and the fields come last.
  DrawRose(hdc, m_hRose, m_nHeading);
  DrawLubberLine(hdc);
  if (NaviSession().IsStarted())
    DrawPointer(hdc, kRoseX + kRoseSize / 2, kRoseY + kRoseSize / 2, kRoseSize / 2);
  PaintControl(hdc);
  return 1;
}

void CCompassWnd::SetEditFlags(int on) {
  for (CDataFieldCtrl* field : m_fields)
    if (field) field->SetStorFocus(on);
}

void CCompassWnd::ShowLowerFields(int show) {
  for (int i = 2; i < kFields; ++i)
    if (m_fields[i]) m_fields[i]->SetStateVisable(show);
}

int CCompassWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_bEdit) {
    // In edit mode messages reach the base class only while the active control is visible, and
    // what it leaves unhandled ends here with 0.
    CControl* active = GetActiveControl();
    if (active && active->GetStateVisable()) {
      if (const int r = CBaseWnd::MessageDispatch(message, wParam, lParam)) return r;
    }
    // Reached only if the base class did not handle the key. F3 then stores the fields and leaves
    // edit mode, and returning 1 marks it as handled.
    if (message == WM_KEYUP && wParam == VK_F3) {
      SaveDataFields();
      m_bEdit = 0;
      SetEditFlags(0);
      Invalidate(1);
      return 1;
    }
    return 0;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CCompassWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) {
    OnTick();
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}

void CCompassWnd::OnTick() {
  UpdateHeadings();
  // The headings are already up to date here; the field values and the redraw wait for the menu to
  // close. m_nLastPointer is left alone, so a turn made meanwhile is still noticed afterwards.
  if (GetMenuWnd()) return;
  for (CDataFieldCtrl* field : m_fields)
    if (field) field->UpdateValue();
  if (m_bEdit) return;
  // The rose and pointer are part of the window's own painting, so a change needs the whole
  // window. A running navigation redraws on every such tick, even if no angle changed.
  if (NaviSession().IsStarted() || m_nPointer != m_nLastPointer) {
    m_nLastPointer = m_nPointer;
    Invalidate(1);
    return;
  }
  for (int i = 0; i < kFields; ++i)
    if (m_fields[i] && m_fields[i]->GetStateVisable()) m_fields[i]->Invalidate(i == kFields - 1 ? 1 : 0);
}

std::vector<int> CCompassWnd::MenuCommands() const {
  std::vector<int> commands;
  if (NaviSession().IsStarted()) commands.push_back(kCmdStopNavi);
  // Offers the opposite of the current state, as the next entry does for edit and save.
  commands.push_back(m_bFour ? kCmdTwo : kCmdFour);
  commands.push_back(m_bEdit ? kCmdSave : kCmdEdit);
  if (!IsReducedModel()) {
    commands.push_back(kCmdSettings);
    commands.push_back(kCmdCalibrate);
  }
  return commands;
}

int CCompassWnd::CreateMenu() {
  std::vector<MenuItem> items;
  // Stopping the navigation ends it at once, unasked: the menu never opens
  // on it (as on a delete entry), so stopping stays one key up.
  for (int id : MenuCommands())
    items.push_back(MenuItem{nullptr, outdoorscreens::PackText(id), id, 0, id == kCmdStopNavi ? 1 : 0});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CCompassWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdFour:
    case kCmdTwo:
      // Both commands share this branch: kCmdFour sets 1, kCmdTwo sets 0. The choice is stored at
      // once, without waiting for the screen to close.
      m_bFour = command == kCmdFour;
      ShowLowerFields(m_bFour);
      SaveDataFields();
      break;
    case kCmdCalibrate:
    case kCmdSettings:
      if (!IsReducedModel()) SwitchToWnd(command == kCmdCalibrate ? kCompassCalib : kCompassSet, true);
      return;
    case kCmdEdit:
      m_bEdit = 1;
      SetEditFlags(1);
      if (m_fields[0]) {
        // Editing starts on the first field, which is visible in both layouts.
        SetActiveControl(m_fields[0], 0);
        m_fields[0]->OnFocus();
      }
      break;
    case kCmdSave:
      SaveDataFields();
      m_bEdit = 0;
      SetEditFlags(0);
      break;
    case kCmdStopNavi:
      NaviSession().Stop();
      break;
    default:
      SetEditFlags(m_bEdit);
      break;
  }
  Invalidate(1);
}

void CCompassWnd::SaveDataFields() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc || !m_fields[0]) return;
  unsigned packed = 0;
  // The reverse of FieldKind: kinds 9, 10, 11 and 12 pack to 0x0C0B0A09. The mask keeps a kind
  // from spilling into its neighbour's byte.
  for (int i = 0; i < kFields; ++i) packed |= static_cast<unsigned>(m_fields[i]->GetKind() & 255) << (8 * i);
  cc->SetCompassNaviDataType(static_cast<int>(packed));
  // The setting says "hide two", the reverse of m_bFour.
  cc->SetCompassHide2DataRect(m_bFour ? 0 : 1);
  cc->SaveConfig();
}

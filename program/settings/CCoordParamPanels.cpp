/*
 * CCoordParamPanels.cpp — see CCoordParamPanels.h.
 */
#include "CCoordParamPanels.h"

#include <cmath>
#include <string>

#include "CReskeeper.h"
#include "Combox.h"
#include "DecimalInput.h"
#include "Text.h"
#include "UApplication.h"

namespace {

// Labels: left and top aligned at size 16, in the whole gap above their
// field (19 pixels: the letters start 2 below its top and their
// descenders end on the field's edge, never under it).
constexpr unsigned long kLabelFlags = 3, kTitleFlags = 9;
constexpr int kLabelSize = 16, kTitleSize = 17;
constexpr unsigned long kGrey = 0x505050;
constexpr int kFieldBmp = 581, kFieldBmpActive = 580, kTitleBmp = 119;
constexpr int kFirstProjectionName = 209, kProjectionCount = 10;
constexpr int kUtm = 8, kUserUtm = 9, kBonne = 1;
constexpr int kStrLatitudeOfOrigin = 238, kStrStandardParallel = 2690;

// Gives an empty string when there is no resource keeper or the request returns 0 or less, so
// callers can take c_str() without a check.
std::wstring PackString(int id) {
  wchar_t buffer[64] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring();
}

// The application is tested before the main frame is asked for, and either may be missing; callers
// must handle null, as this also runs from a destructor.
IUSkinStyler* Styler() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  return frame ? frame->GetSkinStyler() : nullptr;
}

/* The sub-panel of each projection type. */
enum SubPanel { kConic, kOrigin, kScale, kZone };
// Indexed by projection type, so the order of the entries is the order of the selector's rows.
// Type 1 (Bonne) gives the origin panel, 7 the scale panel, 8 (UTM) the zone panel. A new
// projection needs an entry here, a higher kProjectionCount and a name string directly after the
// existing ones.
constexpr SubPanel kSubPanelOf[kProjectionCount] = {kConic, kOrigin, kConic, kScale, kConic,
                                                    kScale, kOrigin, kScale, kZone,  kScale};

}  // namespace

// The value goes under its own key first and the north base is looked at afterwards. A base that
// reads as 4000000, say, becomes 0, while 0, 1 or 2 stays as it is. When the base cannot be read
// it is left alone.
void CCoordFieldPanel::StoreFalseNorthing(CControlCenter* cc, double value) {
  cc->SetCordinateProjectionNorth(value);
  enCordinateNorthBase base{};
  if (cc->GetCordinateNorthBase(base) && (base < 0 || base > 2))
    cc->SetCordinateNorthBase(static_cast<enCordinateNorthBase>(0));
}

/* ---- CCoordFieldPanel ------------------------------------------------------------ */

CCoordFieldPanel::~CCoordFieldPanel() {
  // The fields and labels go first because they were given handles of these bitmaps; the bitmaps
  // are released once no control is left to draw with them.
  DestroyControls();
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : m_bitmaps) keeper->ReleaseBmp(id);
}

// The controls are taken out of the container before they are deleted, so that it keeps no pointer
// to a dead one. The bindings are cleared too, since they point to the same fields; FieldAt must
// not be called after this.
void CCoordFieldPanel::DestroyControls() {
  RemoveAll();
  for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) delete *it;
  m_owned.clear();
  m_fields.clear();
}

// Notes the id once per request, so a bitmap asked for by several fields is released as many times
// as it was requested.
HBITMAP CCoordFieldPanel::Bitmap(int id) {
  CReskeeper* keeper = CReskeeper::Instance();
  if (!keeper) return nullptr;
  m_bitmaps.push_back(id);
  return keeper->RequestBmp(id);
}

// The text argument is used only with string id 0; callers with a resource string pass null. The
// label belongs to m_owned and is deleted by DestroyControls.
CText* CCoordFieldPanel::AddLabel(int stringId, const wchar_t* text, const RECT& rect, int grey) {
  auto* label = new CText();
  m_owned.push_back(label);
  label->SetStyle(STYLE_TEXT_FLAGS, kLabelFlags);
  label->SetStyle(STYLE_FONT_SIZE, kLabelSize);
  if (grey) label->SetStyle(STYLE_TEXT_COLOR, kGrey);
  label->SetStyle(STYLE_NO_BACKGROUND, 1);
  label->Create(this, rect);
  // The temporary string lives until SetTitle has returned, so the pointer is valid for the whole
  // call.
  label->SetTitle(stringId ? PackString(stringId).c_str() : text);
  label->SetStateVisable(1);
  AddControl(label);
  return label;
}

// Creates a field and appends its binding. The order of calls matters: it is the index FieldAt
// takes and the order in which StoreFields writes. Width and precision count for DM_DECIMAL alone,
// so degree fields pass 0 for both.
CDecimalInput* CCoordFieldPanel::AddField(const RECT& rect, int method, int width, int precision,
                                          double minimum, double maximum, Getter getter, Setter setter,
                                          int tabRow, int tabColumn, int grey) {
  auto* field = new CDecimalInput();
  m_owned.push_back(field);
  field->SetBackBMP(Bitmap(kFieldBmp), Bitmap(kFieldBmpActive));
  if (grey) field->SetStyle(STYLE_TEXT_COLOR, kGrey);
  field->Create(this, rect);
  field->SetMethod(method);
  if (method == DM_DECIMAL) field->SetWidthPrecision(width, precision);
  field->SetRange(minimum, maximum);
  field->SetTabOrder(tabRow, tabColumn);
  field->SetStorFocus(1);
  field->SetStateEnable(1);
  field->SetStateVisable(1);
  AddControl(field);
  m_fields.push_back({field, getter, setter});
  return field;
}

// Changes just the binding; the number shown in the field stays the one of the old key. A caller
// must rebind before LoadFields or StoreFields, or a value ends up under the wrong key. A field
// that is not bound here changes nothing.
void CCoordFieldPanel::Rebind(CDecimalInput* field, Getter getter, Setter setter) {
  for (Binding& b : m_fields)
    if (b.field == field) b.getter = getter, b.setter = setter;
}

// The caret is placed before the container sees the key, so that the editing which Return starts
// finds it already on the last cell: for a width of 11 that is cell 10. A field already being
// edited keeps its caret.
int CCoordFieldPanel::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    CControl* active = GetContainer()->GetActiveControl();
    for (const Binding& b : m_fields)
      if (b.field == active && !b.field->IsEditing())
        if (CDecimalEditor* e = b.field->GetEditor()) e->SetCaret(0, e->GetWidth() - 1);
  }
  return CContainerControl::MessageDispatch(message, wParam, lParam);
}

// Compares with the current binding, not the one the field was created with: after SetBonne(1) the
// origin panel's latitude field is found by the getter of Stand1 and no longer by that of
// LaitudeOrgin.
CDecimalInput* CCoordFieldPanel::FieldOf(Getter getter) const {
  for (const Binding& b : m_fields)
    if (b.getter == getter) return b.field;
  return nullptr;
}

// Reads from whichever reference is selected in the control centre at this moment, so the
// reference must be chosen before a panel is shown.
void CCoordFieldPanel::LoadFields() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return;
  for (const Binding& b : m_fields) {
    double v = 0.0;
    if ((cc->*b.getter)(v)) b.field->SetVal(v);
  }
}

void CCoordFieldPanel::StoreFields() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return;
  for (const Binding& b : m_fields) {
    double v = 0.0;
    // A field that yields no value is skipped and its key keeps what it had, rather than being
    // overwritten with 0.
    if (!b.field->GetVal(v)) continue;
    // The false northing takes the detour through StoreFalseNorthing, which also repairs the north
    // base; the other setters are called directly. The test is on the setter, so it holds for
    // whichever sub-panel the field sits in.
    if (b.setter == &CControlCenter::SetCordinateProjectionNorth)
      StoreFalseNorthing(cc, v);
    else
      (cc->*b.setter)(v);
  }
}

/* ---- CDatumParamPanel ------------------------------------------------------------ */

int CDatumParamPanel::Create(CWidget* owner, const RECT&) {
  // Always the whole screen, whatever the button asked for.
  CContainerControl::Create(owner, RECT{0, 0, 240, 320});
  // The title bar is an ordinary label restyled: AddLabel has set small, transparent text, so
  // these settings must follow it. The background is switched back on for the title bitmap.
  auto* title = AddLabel(224, nullptr, RECT{0, 0, 240, 26}, 0);
  title->SetStyle(STYLE_NO_BACKGROUND, 0);
  title->SetStyle(STYLE_TEXT_FLAGS, kTitleFlags);
  title->SetStyle(STYLE_FONT_SIZE, kTitleSize);
  title->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  title->SetBackBMP(Bitmap(kTitleBmp), nullptr);
  using C = CControlCenter;
  AddLabel(225, nullptr, RECT{6, 30, 234, 49}, 0);
  // Axis, inverse flattening and Dx must remain the first three fields created, because
  // GetAxisField, GetFlatteningField and GetDxField take them by index 0, 1 and 2.
  AddField(RECT{6, 49, 234, 75}, DM_DECIMAL, 11, 2, 0.0, 9999999.0, &C::GetCordinateEllipsoidLongAxle,
           &C::SetCordinateEllipsoidLongAxle, 0, 0, 0);
  AddLabel(226, nullptr, RECT{6, 75, 234, 94}, 0);
  AddField(RECT{6, 94, 234, 120}, DM_DECIMAL, 14, 9, 0.0, 999.0, &C::GetCordinateEllipsoidFlatRate,
           &C::SetCordinateEllipsoidFlatRate, 1, 0, 0);
  struct Row {
    const wchar_t* name;
    Getter get;
    Setter set;
    int shift;  // 1: Dx/Dy/Dz, 0: a rotation
  };
  // Shift and rotation alternate, so that i / 2 gives the row on the screen and the shift flag the
  // column. Reordering the entries breaks this pairing, and Dx must stay first for GetDxField.
  const Row rows[] = {
      {L"Dx", &C::GetCordinateEllipsoidDx, &C::SetCordinateEllipsoidDx, 1},
      {L"Rx", &C::GetCordinateEllipsoidRx, &C::SetCordinateEllipsoidRx, 0},
      {L"Dy", &C::GetCordinateEllipsoidDy, &C::SetCordinateEllipsoidDy, 1},
      {L"Ry", &C::GetCordinateEllipsoidRy, &C::SetCordinateEllipsoidRy, 0},
      {L"Dz", &C::GetCordinateEllipsoidDz, &C::SetCordinateEllipsoidDz, 1},
      {L"Rz", &C::GetCordinateEllipsoidRz, &C::SetCordinateEllipsoidRz, 0},
  };
  for (int i = 0; i < 6; ++i) {
    const Row& r = rows[i];
    // Three rows 45 pixels apart. For Rz, i is 5 and top is 123 + 45 * 2 = 213: its label covers
    // 210 to 229 and its field 229 to 255, where the label of K begins.
    const int left = r.shift ? 6 : 120, right = r.shift ? 120 : 234, top = 123 + 45 * (i / 2);
    AddLabel(0, r.name, RECT{left, top - 3, right, top + 16}, 0);
    // Shifts allow two decimals within 10000000 either way, rotations six decimals within 1000.
    // The tab rows 2 to 4 continue after the axis and the flattening, with the rotation in tab
    // column 1.
    if (r.shift)
      AddField(RECT{left, top + 16, right, top + 42}, DM_DECIMAL, 10, 2, -10000000.0, 10000000.0, r.get,
               r.set, 2 + i / 2, 0, 1);
    else
      AddField(RECT{left, top + 16, right, top + 42}, DM_DECIMAL, 11, 6, -1000.0, 1000.0, r.get, r.set,
               2 + i / 2, 1, 1);
  }
  AddLabel(0, L"K", RECT{6, 255, 234, 274}, 0);
  AddField(RECT{6, 274, 234, 300}, DM_DECIMAL, 11, 8, -10.0, 10.0, &C::GetCordinateEllipsoidK,
           &C::SetCordinateEllipsoidK, 5, 0, 1);
  // Both start closed to the focus; OnShow opens them when the stored ellipsoid is the
  // user-defined one.
  GetAxisField()->SetStorFocus(0);
  GetFlatteningField()->SetStorFocus(0);
  GetContainer()->EndUpdateControls();
  return 1;
}

void CDatumParamPanel::OnShow(unsigned long flags) {
  CContainerControl::OnShow(flags);
  CControlCenter* cc = CControlCenter::Instance();
  enCordinateEllipsoidType type{};
  // Without a control centre, or when the type cannot be read, this is 0 and the two ellipsoid
  // fields stay closed.
  const int user = cc && cc->GetCordinateEllipsoidType(type) && type == 4;
  GetAxisField()->SetStorFocus(user);
  GetFlatteningField()->SetStorFocus(user);
  // The first field that may take the focus: the axis for a user-defined ellipsoid, otherwise Dx,
  // since the axis has just been closed. The focus rights must therefore be set before this line.
  SetActiveControl(user ? GetAxisField() : GetDxField(), 0);
  LoadFields();
}

void CDatumParamPanel::OnHide(unsigned long flags) {
  // The values are taken from the fields before the base class carries out the hiding.
  StoreFields();
  CContainerControl::OnHide(flags);
}

/* ---- sub-panels ------------------------------------------------------------------ */

void CProjSubPanel::OnShow(unsigned long flags) {
  // CProjParamPanel::ShowSubPanel calls this directly, also for a panel that was on view before,
  // so it has to bear repetition: it drops the focus and reads the keys again.
  CContainerControl::OnShow(flags);
  DropFieldFocus();
  LoadFields();
}

void CProjSubPanel::OnLostFocus() {
  DropFieldFocus();
  CContainerControl::OnLostFocus();
}

void CProjSubPanel::DropFieldFocus() {
  // The container lets its focus go only in the directions it may leave
  // by: opened to all of them for this one step.
  CControlContainer* c = GetContainer();
  // The present directions are kept and put back after the step. After Finish they are
  // FOCUS_OUT_UP, so the last call restores (1, FOCUS_OUT_UP); a mask of 0 is restored with the
  // permission switched off.
  const unsigned int directions = c->GetFocusOut();
  c->SetbFocusOut(1, FOCUS_OUT_ALL);
  c->SetActiveControl(nullptr, 0);
  c->SetbFocusOut(directions ? 1 : 0, directions);
}

// Writes through the bindings in force now, which is why StoreSubPanel sets the Bonne binding
// before it calls this.
void CProjSubPanel::OnHide(unsigned long flags) {
  StoreFields();
  CContainerControl::OnHide(flags);
}

// The common last step of each sub-panel's Create, after its labels and fields are added. Upward
// is the one way out for the focus, because the selector lies above.
void CProjSubPanel::Finish() {
  SetStyle(STYLE_NO_BACKGROUND, 1);
  SetbFocusOut(1, FOCUS_OUT_UP);
  SetStorFocus(1);
  SetStateEnable(1);
  GetContainer()->EndUpdateControls();
}

// The zone number shares its key with the central meridian in degrees. A stored zone 50 would read
// as 50 degrees in another projection, so a change of projection must rewrite the key, as
// WriteProjectionDefaults does.
int CProjZonePanel::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  AddLabel(250, nullptr, RECT{6, 75, 234, 94}, 0);
  // Whole zones only, two digits after the sign cell: no conversion takes
  // a zone outside 1..60.
  AddField(RECT{6, 94, 234, 120}, DM_DECIMAL, 3, 0, 1.0, 60.0,
           &CControlCenter::GetCordinateProjectionCentralMeridian,
           &CControlCenter::SetCordinateProjectionCentralMeridian, 0, 0, 0);
  Finish();
  return 1;
}

int CProjOriginPanel::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  using C = CControlCenter;
  AddLabel(251, nullptr, RECT{6, 75, 234, 94}, 0);
  AddField(RECT{6, 94, 234, 120}, DM_DEGREES, 0, 0, -180.0, 180.0, &C::GetCordinateProjectionCentralMeridian,
           &C::SetCordinateProjectionCentralMeridian, 0, 0, 0);
  // Label and field of the latitude are kept in members, because SetBonne later changes the text
  // of one and the keys of the other. They start as the latitude of origin.
  m_pLatitudeLabel = AddLabel(kStrLatitudeOfOrigin, nullptr, RECT{6, 120, 234, 139}, 0);
  m_pLatitude =
      AddField(RECT{6, 139, 234, 165}, DM_DEGREES, 0, 0, -90.0, 90.0, &C::GetCordinateProjectionLaitudeOrgin,
               &C::SetCordinateProjectionLaitudeOrgin, 1, 0, 0);
  AddLabel(239, nullptr, RECT{6, 165, 234, 184}, 0);
  AddField(RECT{6, 184, 234, 210}, DM_DECIMAL, 13, 3, -100000000.0, 100000000.0,
           &C::GetCordinateProjectionEast, &C::SetCordinateProjectionEast, 2, 0, 0);
  AddLabel(240, nullptr, RECT{6, 210, 234, 229}, 0);
  AddField(RECT{6, 229, 234, 255}, DM_DECIMAL, 13, 3, -100000000.0, 100000000.0,
           &C::GetCordinateProjectionNorth, &C::SetCordinateProjectionNorth, 3, 0, 0);
  Finish();
  return 1;
}

// Moves no value itself: the field shows the new key after the next LoadFields. It may be called
// repeatedly with the same argument, and must not be called before Create, which makes the label
// and the field.
void CProjOriginPanel::SetBonne(int bonne) {
  using C = CControlCenter;
  if (bonne)
    Rebind(m_pLatitude, &C::GetCordinateProjectionStand1, &C::SetCordinateProjectionStand1);
  else
    Rebind(m_pLatitude, &C::GetCordinateProjectionLaitudeOrgin, &C::SetCordinateProjectionLaitudeOrgin);
  m_pLatitudeLabel->SetTitle(PackString(bonne ? kStrStandardParallel : kStrLatitudeOfOrigin).c_str());
}

// Five rows 45 pixels apart, the last field ending at 300. The scale factor has nine decimals, so
// 0.9996 is held without rounding.
int CProjScalePanel::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  using C = CControlCenter;
  AddLabel(239, nullptr, RECT{6, 75, 234, 94}, 0);
  AddField(RECT{6, 94, 234, 120}, DM_DECIMAL, 13, 3, -100000000.0, 100000000.0,
           &C::GetCordinateProjectionEast, &C::SetCordinateProjectionEast, 0, 0, 0);
  AddLabel(240, nullptr, RECT{6, 120, 234, 139}, 0);
  AddField(RECT{6, 139, 234, 165}, DM_DECIMAL, 13, 3, -100000000.0, 100000000.0,
           &C::GetCordinateProjectionNorth, &C::SetCordinateProjectionNorth, 1, 0, 0);
  AddLabel(251, nullptr, RECT{6, 165, 234, 184}, 0);
  AddField(RECT{6, 184, 234, 210}, DM_DEGREES, 0, 0, -180.0, 180.0, &C::GetCordinateProjectionCentralMeridian,
           &C::SetCordinateProjectionCentralMeridian, 2, 0, 0);
  AddLabel(238, nullptr, RECT{6, 210, 234, 229}, 0);
  AddField(RECT{6, 229, 234, 255}, DM_DEGREES, 0, 0, -90.0, 90.0, &C::GetCordinateProjectionLaitudeOrgin,
           &C::SetCordinateProjectionLaitudeOrgin, 3, 0, 0);
  AddLabel(241, nullptr, RECT{6, 255, 234, 274}, 0);
  AddField(RECT{6, 274, 234, 300}, DM_DECIMAL, 12, 9, -10.0, 10.0, &C::GetCordinateProjectionScaleFactor,
           &C::SetCordinateProjectionScaleFactor, 4, 0, 0);
  Finish();
  return 1;
}

int CProjConicPanel::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  using C = CControlCenter;
  // Six rows of 41 pixels from the selector's foot to the screen's: a
  // label's 19 and a field's 22.
  constexpr int kTop = 74, kPitch = 41, kLabel = 19;
  // Six rows at the 45 pixels of the other sub-panels would end at 75 + 270 = 345, below the
  // screen, hence the tighter pitch. Row 5 has its label from 279 to 298 and its field from 298 to
  // 320.
  auto label = [&](int row, int id) { AddLabel(id, nullptr, RECT{6, kTop + row * kPitch, 234, kTop + row * kPitch + kLabel}, 0); };
  auto field = [&](int row) { return RECT{6, kTop + row * kPitch + kLabel, 234, kTop + (row + 1) * kPitch}; };
  label(0, 235);
  AddField(field(0), DM_DEGREES, 0, 0, -90.0, 90.0, &C::GetCordinateProjectionStand1, &C::SetCordinateProjectionStand1,
           0, 0, 0);
  label(1, 236);
  AddField(field(1), DM_DEGREES, 0, 0, -90.0, 90.0, &C::GetCordinateProjectionStand2, &C::SetCordinateProjectionStand2,
           1, 0, 0);
  label(2, 251);
  AddField(field(2), DM_DEGREES, 0, 0, -180.0, 180.0, &C::GetCordinateProjectionCentralMeridian,
           &C::SetCordinateProjectionCentralMeridian, 2, 0, 0);
  label(3, 238);
  AddField(field(3), DM_DEGREES, 0, 0, -90.0, 90.0, &C::GetCordinateProjectionLaitudeOrgin,
           &C::SetCordinateProjectionLaitudeOrgin, 3, 0, 0);
  label(4, 239);
  AddField(field(4), DM_DECIMAL, 13, 3, -100000000.0, 100000000.0, &C::GetCordinateProjectionEast,
           &C::SetCordinateProjectionEast, 4, 0, 0);
  label(5, 240);
  AddField(field(5), DM_DECIMAL, 13, 3, -100000000.0, 100000000.0, &C::GetCordinateProjectionNorth,
           &C::SetCordinateProjectionNorth, 5, 0, 0);
  Finish();
  return 1;
}

/* ---- CProjParamPanel ------------------------------------------------------------- */

CProjParamPanel::~CProjParamPanel() {
  // The children are detached before they are deleted. If Create never ran the pointers are null
  // and the deletes do nothing.
  RemoveAll();
  delete m_pZone;
  delete m_pOrigin;
  delete m_pScale;
  delete m_pConic;
  delete m_pSelector;
  delete m_pLabel;
  // The skin is given back after the selector that used it is gone, and only if Create obtained
  // it. The styler is fetched anew, as the frame may no longer exist.
  if (m_bSkinned)
    if (IUSkinStyler* styler = Styler()) styler->ReleaseComboxSkin();
}

int CProjParamPanel::Create(CWidget* owner, const RECT&) {
  // Below the screen's title bar, whatever the button asked for.
  CContainerControl::Create(owner, RECT{0, 26, 240, 320});
  m_pLabel = new CText();
  m_pLabel->SetStyle(STYLE_TEXT_FLAGS, kLabelFlags);
  m_pLabel->SetStyle(STYLE_FONT_SIZE, kLabelSize);
  m_pLabel->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pLabel->Create(this, RECT{6, 30, 234, 49});
  m_pLabel->SetTitle(PackString(208).c_str());
  m_pLabel->SetStateVisable(1);
  AddControl(m_pLabel);

  m_pSelector = new CCombox();
  // The skin is applied before the selector is created. Without a styler the flag stays 0 and the
  // destructor releases nothing.
  if (IUSkinStyler* styler = Styler()) {
    styler->ApplyComboxSkin(m_pSelector);
    m_bSkinned = 1;
  }
  m_pSelector->Create(this, RECT{6, 49, 234, 75});
  // Row number and projection type are the same number: row 7 shows string 216 and is stored as
  // type 7. The rows must therefore not be sorted or filtered.
  for (int i = 0; i < kProjectionCount; ++i)
    m_pSelector->AddString(PackString(kFirstProjectionName + i).c_str());
  m_pSelector->SetTabOrder(0, 0);
  m_pSelector->SetStorFocus(1);
  m_pSelector->SetStateEnable(1);
  m_pSelector->SetStateVisable(1);
  AddControl(m_pSelector);

  // The four sub-panels share one rectangle and one tab position, so no more than one may be
  // visible at a time. ShowSubPanel sees to that.
  const RECT sub{6, 78, 234, 320};
  m_pZone = new CProjZonePanel();
  m_pOrigin = new CProjOriginPanel();
  m_pScale = new CProjScalePanel();
  m_pConic = new CProjConicPanel();
  for (CProjSubPanel* p : {static_cast<CProjSubPanel*>(m_pZone), static_cast<CProjSubPanel*>(m_pOrigin),
                           static_cast<CProjSubPanel*>(m_pScale), static_cast<CProjSubPanel*>(m_pConic)}) {
    p->Create(this, sub);
    p->SetTabOrder(1, 0);
    // Hidden until OnShow knows the stored type and has ShowSubPanel pick one.
    p->SetStateVisable(0);
    AddControl(p);
  }
  GetContainer()->EndUpdateControls();
  SetActiveControl(m_pSelector, 0);
  return 1;
}

CProjSubPanel* CProjParamPanel::SubPanelOf(int type) const {
  // Guards the table index; a selector without a selection passes -1 and gets null.
  if (type < 0 || type >= kProjectionCount) return nullptr;
  switch (kSubPanelOf[type]) {
    case kConic:
      return m_pConic;
    case kOrigin:
      return m_pOrigin;
    case kScale:
      return m_pScale;
    case kZone:
      return m_pZone;
  }
  return nullptr;
}

// Hiding comes first, so a type outside the list leaves the area below the selector empty.
void CProjParamPanel::ShowSubPanel(int type) {
  for (CProjSubPanel* p : {static_cast<CProjSubPanel*>(m_pZone), static_cast<CProjSubPanel*>(m_pOrigin),
                           static_cast<CProjSubPanel*>(m_pScale), static_cast<CProjSubPanel*>(m_pConic)})
    p->SetStateVisable(0);
  CProjSubPanel* shown = SubPanelOf(type);
  if (shown) {
    // Has to come before OnShow, which loads through the binding. It is done for every type in the
    // list, so the latitude field returns to the latitude of origin once Bonne is left.
    m_pOrigin->SetBonne(type == kBonne);
    shown->SetStateVisable(1);
    shown->OnShow(0);
  }
  Invalidate(1);
}

// Sets the binding again before storing, so that for type 1 the latitude goes to Stand1 and for
// type 6 to the latitude of origin.
void CProjParamPanel::StoreSubPanel(int type) {
  if (CProjSubPanel* p = SubPanelOf(type)) {
    m_pOrigin->SetBonne(type == kBonne);
    p->OnHide(0);
  }
}

int CProjParamPanel::UtmZoneOf(double longitude) {
  // Converting an infinite or undefined number to int has no defined result in C++, so it is
  // sorted out first.
  if (!std::isfinite(longitude)) return 1;
  // Longitude 117 gives 297 / 6 = 49.5, floor 49, zone 50. Longitude 180 gives 61, which the next
  // line brings back to 60; -180 gives zone 1.
  const int zone = static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1;
  return zone < 1 ? 1 : zone > 60 ? 60 : zone;
}

void CProjParamPanel::OnShow(unsigned long flags) {
  CContainerControl::OnShow(flags);
  CControlCenter* cc = CControlCenter::Instance();
  enCordinateProjectionType type{};
  // Stays -1 when the type cannot be read, which also selects nothing.
  int t = -1;
  if (cc && cc->GetCordinateProjectionType(type)) t = type;
  // A type outside the list (an edited file) selects nothing.
  m_pSelector->SetSelected(t >= 0 && t < kProjectionCount ? t : -1);
  SetActiveControl(m_pSelector, 0);
  // Uses the row the selector really holds, so the sub-panel on view agrees with the name above
  // it.
  ShowSubPanel(m_pSelector->GetSelected());
}

void CProjParamPanel::OnHide(unsigned long flags) {
  // The selector is the source of the type here: a choice made in OnNotify reaches the type key at
  // this point and not earlier. With no row selected, the stored type is left as it was.
  const int t = m_pSelector->GetSelected();
  CControlCenter* cc = CControlCenter::Instance();
  if (cc && t >= 0 && t < kProjectionCount) {
    cc->SetCordinateProjectionType(static_cast<enCordinateProjectionType>(t));
    StoreSubPanel(t);
  }
  CContainerControl::OnHide(flags);
}

// Static, because the settings screen also calls it with no panel on view. The common values are
// written first and the special cases then replace one of them, so the order must stay.
void CProjParamPanel::WriteProjectionDefaults(int type) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return;
  cc->SetCordinateProjectionStand1(40.0);
  cc->SetCordinateProjectionStand2(50.0);
  cc->SetCordinateProjectionCentralMeridian(117.0);
  cc->SetCordinateProjectionLaitudeOrgin(0.0);
  cc->SetCordinateProjectionEast(500000.0);
  CCoordFieldPanel::StoreFalseNorthing(cc, 0.0);
  cc->SetCordinateProjectionScaleFactor(1.0);
  if (type == kUtm) {
    // The zone of the last known position; zone 1 without one.
    double lat = 0.0, lon = 0.0;
    // With a last position at longitude 117 the central-meridian key gets 50, replacing the 117
    // written above. The latitude is fetched along with it but plays no part.
    const int zone = cc->GetLastPos(lat, lon) ? UtmZoneOf(lon) : 1;
    cc->SetCordinateProjectionCentralMeridian(static_cast<double>(zone));
  } else if (type == kUserUtm) {
    cc->SetCordinateProjectionScaleFactor(0.9996);
  }
}

int CProjParamPanel::OnNotify(TNotifyMessage* msg) {
  // Other messages and other senders return 0, meaning not handled here.
  if (!msg || msg->code != NM_VALUE_CHANGED || msg->sender != m_pSelector->GetWidgetID()) return 0;
  const int type = static_cast<int>(msg->p2);
  // The defaults must be in the keys before ShowSubPanel, which fills the fields from them. Values
  // the user had typed for the previous projection are replaced by this.
  WriteProjectionDefaults(type);
  ShowSubPanel(type);
  return 1;
}

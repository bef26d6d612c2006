/*
 * CDualCoordWnd.cpp — see CDualCoordWnd.h.
 */
#include "CDualCoordWnd.h"

#include <cmath>

#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "DecimalInput.h"
#include "OutdoorScreenKit.h"
#include "Text.h"

namespace {

// Shows the current position in several rows at once, each in its own coordinate reference. Row 0
// holds the fix as received; rows 1 to 4 belong to the stored references 0 to 3, so a reference's
// row is its number plus one throughout. LoadBases copies the references into m_kinds and m_params
// and sets each field's number form when the screen is shown. Refresh then converts the fix from
// those copies, on each GNSS epoch message, without reading the settings again.
constexpr UINT kGnssEpoch = 1035;
constexpr int kStrTitle = 1127, kStrFirstLabel = 1140;
constexpr int kFieldBack = 586, kFieldBackActive = 587;
constexpr int kRowTop = 33, kRowPitch = 57, kRowHeight = 50;

// The field's look: number font 20, margin 15, number format 24, the sign
// cell always shown in format 3 at size 13.
const unsigned long kFieldStyle[][2] = {{STYLE_FONT_SIZE, 20}, {STYLE_DEC_MARGIN_X, 15}, {STYLE_TEXT_FLAGS, 24},
                                        {STYLE_DEC_SIGN_FORMAT, 3}, {STYLE_DEC_SIGN_SIZE, 13},
                                        {STYLE_DEC_SHOW_SIGN, 1}};

}  // namespace

CDualCoordWnd::CDualCoordWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kStrTitle, GetTitle(), kTitleChars);
}

CDualCoordWnd::~CDualCoordWnd() {
  for (int i = 0; i < kRows; ++i) {
    for (CControl* c : {static_cast<CControl*>(m_pLabels[i]), static_cast<CControl*>(m_pFields[i])}) {
      if (!c) continue;
      // Taken out of the window's control list before the object is deleted, so that the list
      // holds no dead pointer.
      DeleteControl(c->GetWidgetID());
      delete c;
    }
  }
  if (m_pTitle) {
    DeleteControl(m_pTitle->GetWidgetID());
    delete m_pTitle;
  }
  if (!m_bCreated) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int i = 0; i < kRows; ++i) {
    keeper->ReleaseBmp(kFieldBack);
    keeper->ReleaseBmp(kFieldBackActive);
  }
  ReleaseTitleBarBmp();
}

int CDualCoordWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  m_bCreated = true;
  m_pTitle = new CMultiText();
  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);
  for (int i = 0; i < kRows; ++i) {
    // Rows start at 33, 90, 147 and so on; a height of 50 within a pitch of 57 leaves 7 pixels
    // between them.
    const int top = kRowTop + i * kRowPitch;
    CText* label = m_pLabels[i] = new CText();
    label->Create(this, RECT{6, top, 65, top + kRowHeight});
    // The label texts must have consecutive string ids in row order, from 1140 for row 0.
    label->SetTitle(outdoorscreens::PackText(kStrFirstLabel + i).c_str());
    label->SetStyle(STYLE_NO_BACKGROUND, 1);
    label->SetStyle(STYLE_TEXT_FLAGS, 9);
    label->SetStateVisable(1);
    AddControl(label);

    CDecimalInput* field = m_pFields[i] = new CDecimalInput();
    field->Create(this, RECT{65, top, 235, top + kRowHeight});
    // Row 0 keeps this form; LoadBases sets the form of the other rows.
    field->SetMethod(DM_LATLON_DMS);
    field->SetBackBMP(keeper->RequestBmp(kFieldBack), keeper->RequestBmp(kFieldBackActive));
    for (const auto& s : kFieldStyle) field->SetStyle(s[0], s[1]);
    // Shown only: the field never takes the focus.
    field->SetStateEnable(0);
    field->SetStorFocus(0);
    field->SetStateVisable(1);
    AddControl(field);
  }
  EndUpdateControls();
  return 1;
}

int CDualCoordWnd::MessageDispatch(UINT message, WPARAM, LPARAM) {
  if (message == kGnssEpoch) Refresh();
  // Reported not handled: the window then offers the message to the
  // controls and the keys keep their base meaning (F3 closes).
  return 0;
}

void CDualCoordWnd::OnShow(unsigned long param) {
  CBaseWnd::OnShow(param);
  // Loading on each show picks up references that were changed while the screen was hidden.
  LoadBases();
}

void CDualCoordWnd::FillParams(int base) {
  CControlCenter* c = CControlCenter::Instance();
  CoordRefParams& p = m_params[base + 1];
  // Cleared first, so that a getter which leaves its argument alone cannot keep a value from the
  // previous load.
  p = CoordRefParams();
  c->GetCordinateEllipsoidLongAxleOf(base, p.a);
  c->GetCordinateEllipsoidFlatRateOf(base, p.invFlattening);
  c->GetCordinateEllipsoidDxOf(base, p.dx);
  c->GetCordinateEllipsoidDyOf(base, p.dy);
  c->GetCordinateEllipsoidDzOf(base, p.dz);
  c->GetCordinateEllipsoidRxOf(base, p.rx);
  c->GetCordinateEllipsoidRyOf(base, p.ry);
  c->GetCordinateEllipsoidRzOf(base, p.rz);
  c->GetCordinateEllipsoidKOf(base, p.k);
  enCordinateProjectionType projection{};
  c->GetCordinateProjectionTypeOf(base, projection);
  p.projectionType = projection;
  c->GetCordinateProjectionStand1Of(base, p.standardParallel1);
  c->GetCordinateProjectionStand2Of(base, p.standardParallel2);
  c->GetCordinateProjectionCentralMeridianOf(base, p.centralMeridian);
  c->GetCordinateProjectionLaitudeOrginOf(base, p.latitudeOfOrigin);
  c->GetCordinateProjectionEastOf(base, p.falseEasting);
  c->GetCordinateProjectionNorthOf(base, p.falseNorthing);
  c->GetCordinateProjectionScaleFactorOf(base, p.scaleFactor);
}

void CDualCoordWnd::LoadBases() {
  if (!m_bCreated) return;
  CControlCenter* c = CControlCenter::Instance();
  for (int base = 0; base < 4; ++base) {
    const int row = base + 1;
    enCordinateType kind{};
    c->GetCordinateTypeOf(base, kind);
    m_kinds[row] = kind;
    FillParams(base);
    enUnitAngle angle{};
    c->GetCordinateUnitOf(base, angle);
    // Projected: two plain numbers; else latitude and longitude in the
    // reference's angle format (degrees, minutes, seconds).
    int method = DM_DECIMAL_PAIR;
    // Relies on the three latitude and longitude methods being consecutive, in the order of the
    // angle units: unit 1 gives DM_LATLON_DEG + 1. A unit outside 0 to 2 falls back to plain
    // degrees.
    if (kind != 1) method = angle >= 0 && angle <= 2 ? DM_LATLON_DEG + angle : DM_LATLON_DEG;
    m_pFields[row]->SetMethod(method);
  }
  // Needs the methods set above, since the values are entered in each field's current form.
  Refresh();
}

void CDualCoordWnd::Refresh() {
  if (!m_bCreated) return;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  // Without a usable fix no conversion runs and converted stays true, so the rows are given 0 and
  // 0.
  const bool usable = hub->IsGpsOn() && hub->IsFixValid();
  for (int row = 0; row < kRows; ++row) {
    double latitude = 0.0, longitude = 0.0;
    bool converted = true;
    if (usable) {
      // Each row starts again from the fix, because the conversions overwrite their arguments with
      // the result.
      latitude = fix.latitude;
      longitude = fix.longitude;
      // Handed on as the conversions take it; they do not use it.
      double altitude = static_cast<double>(fix.altitude);
      const bool projected = m_kinds[row] == 1;
      // Kind 1 is projected and kind 0 geographic. A row of another kind shows the fix
      // unconverted, as row 0 does.
      if (row > 0 && (m_kinds[row] == 0 || projected)) {
        converted = projected ? WgsToCustomProj(longitude, latitude, altitude, m_params[row])
                              : WgsToCustomGeog(longitude, latitude, altitude, m_params[row]);
        // The message is for settings that are themselves unusable. If they are usable and only
        // this position fails, the row just goes blank.
        if (!converted && !CustomGridUsable(m_params[row], projected))
          TellGridSettingsInvalid(m_params[row], projected);
      }
    }
    // A position the reference cannot express shows no number (never the
    // WGS 84 degrees), nor does one its form cannot hold.
    m_shown[row][0] = converted ? latitude : NAN;
    m_shown[row][1] = converted ? longitude : NAN;
    // SetVal is tried only after a successful conversion. Each half is handled alone, so a
    // latitude the field refuses does not blank the longitude.
    if (!converted || !m_pFields[row]->SetVal(0, latitude)) m_pFields[row]->SetNoValue(0);
    if (!converted || !m_pFields[row]->SetVal(1, longitude)) m_pFields[row]->SetNoValue(1);
  }
  // A hidden window gets its values updated but is not redrawn.
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

/*
 * CCoordSetWnd.cpp — see CCoordSetWnd.h.
 */
#include "CCoordSetWnd.h"

#include "CCoordParamPanels.h"
#include "CReskeeper.h"
#include "Combox.h"
#include "ListCtrl.h"
#include "Radio.h"
#include "Text.h"

namespace {

constexpr int kLinkBmp = 583, kLinkBmpActive = 584, kNameBmp = 581;
// The name of a type is the first name plus the type: 209 + 7 = 216, so kTmName and kTm must
// change together.
constexpr int kFirstProjectionName = 209, kTmName = 216, kTm = 7;
constexpr unsigned long kTopLeft = 3;

// Keeps no record of what it hands out, so each request made through it needs its entry in the
// destructor's list.
HBITMAP Bmp(int id) {
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper ? keeper->RequestBmp(id) : nullptr;
}

}  // namespace

// Indexed by the row of the ellipsoid list, which is also the stored type: semi-major axis in
// metres, then inverse flattening. Row 4, the user-defined ellipsoid, starts with the numbers of
// row 0.
const CCoordSetWnd::Ellipsoid CCoordSetWnd::kEllipsoids[5] = {{6378137.0, 298.2572236},
                                                              {6378137.0, 298.257222101},
                                                              {6378245.0, 298.3},
                                                              {6378140.0, 298.257},
                                                              {6378137.0, 298.2572236}};

CCoordSetWnd::CCoordSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 196) {}

CCoordSetWnd::~CCoordSetWnd() {
  // A window whose controls were not built has requested no bitmaps and must not release any. The
  // list below names the two link bitmaps twice, once for each link button, and the name bitmap
  // once.
  if (!m_bBitmaps) return;
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : {kLinkBmp, kLinkBmpActive, kNameBmp, kLinkBmp, kLinkBmpActive}) keeper->ReleaseBmp(id);
}

// Each call requests both link bitmaps; another button would need another pair in the destructor's
// list.
CLinkButton* CCoordSetWnd::AddLinkButton(const RECT& rect, int tabRow, int tabColumn) {
  auto* button = Keep(new CLinkButton());
  button->SetBackBMP(Bmp(kLinkBmp), Bmp(kLinkBmpActive));
  button->Create(this, rect);
  button->SetTabOrder(tabRow, tabColumn);
  button->SetStorFocus(1);
  button->SetStateEnable(1);
  button->SetStateVisable(1);
  AddControl(button);
  return button;
}

CText* CCoordSetWnd::AddTopLabel(int stringId, const RECT& rect) {
  CText* label = AddLabel(stringId, rect);
  label->SetStyle(STYLE_TEXT_FLAGS, kTopLeft);
  return label;
}

void CCoordSetWnd::BuildControls() {
  // Set before the first request, so that the destructor gives back what follows.
  m_bBitmaps = 1;
  // Each label fills the gap above its control, its letters from the top,
  // so that descenders end above the control rather than under it.
  AddTopLabel(243, RECT{16, 29, 234, 50});
  // The four rows stand in the order of the reference numbers 0 to 3, which are stored and loaded
  // as row indices.
  m_pBase = AddList(RECT{6, 50, 234, 78}, {244, 245, 246, 247}, 0);

  m_pKind = Keep(new CRadioGroup());
  for (int id : {248, 249}) {
    auto* radio = new CRadio();
    radio->SetTitle(PackText(id).c_str());
    m_pKind->AddRadio(radio);
  }
  m_pKind->Create(this, RECT{6, 87, 234, 133});
  m_pKind->GetRadioAt(0)->Create(this, RECT{6, 89, 204, 109});
  m_pKind->GetRadioAt(1)->Create(this, RECT{6, 111, 204, 131});
  // Index 1 means projected and index 0 not; ShowBase and StoreBase rely on this order of the two
  // radios.
  m_pKind->SetCheckIndex(0);
  m_pKind->SetTabOrder(1, 0);
  m_pKind->SetStorFocus(1);
  m_pKind->SetStateEnable(1);
  m_pKind->SetStateVisable(1);
  AddControl(m_pKind);

  CText* ellipsoidLabel = AddTopLabel(203, RECT{6, 140, 234, 161});
  ellipsoidLabel->SetStyle(STYLE_TEXT_COLOR, 0);
  m_pEllipsoid = AddList(RECT{6, 161, 200, 189}, {804, 805, 806, 807, 808}, 2);
  m_pDatumBtn = AddLinkButton(RECT{207, 161, 234, 189}, 2, 1);
  // Not passed to Keep, because the link button owns the panel it relays to. Just the rectangle is
  // set here; the panel's own Create makes the controls.
  m_pDatumPanel = new CDatumParamPanel();
  m_pDatumPanel->SetRect(RECT{0, 0, 240, 320});
  m_pDatumBtn->SetRelay(m_pDatumPanel, 1);

  m_pProjLabel = AddTopLabel(208, RECT{6, 195, 234, 216});
  m_pProjName = Keep(new CText());
  m_pProjName->SetStyle(STYLE_TEXT_FLAGS, 9);
  m_pProjName->SetBackBMP(Bmp(kNameBmp), nullptr);
  m_pProjName->Create(this, RECT{6, 216, 200, 244});
  m_pProjName->SetStateVisable(1);
  AddControl(m_pProjName);
  m_pProjBtn = AddLinkButton(RECT{207, 216, 234, 244}, 3, 0);
  m_pProjPanel = new CProjParamPanel();
  m_pProjPanel->SetRect(RECT{0, 26, 240, 320});
  m_pProjBtn->SetRelay(m_pProjPanel, 1);

  // Shares the place of the projection row, 195 to 244, so one of the two must be hidden. This one
  // starts hidden and ShowKind swaps them.
  m_pAngleLabel = AddTopLabel(242, RECT{6, 195, 234, 216});
  m_pAngleLabel->SetStateVisable(0);
  m_pAngle = AddList(RECT{6, 216, 234, 244}, {119, 120, 121}, 3);
  m_pAngle->SetStyle(STYLE_COMBO_DIRECTION, 1);  // opens upward
  m_pAngle->SetStateVisable(0);
}

void CCoordSetWnd::ShowKind(int projected) {
  m_pProjLabel->SetStateVisable(projected);
  m_pProjName->SetStateVisable(projected);
  m_pProjBtn->SetStateVisable(projected);
  m_pAngleLabel->SetStateVisable(!projected);
  m_pAngle->SetStateVisable(!projected);
}

// Selects the reference before reading anything else, since the coordinate getters answer for the
// selected one. The kind then decides whether the projection name or the angle unit is filled in.
void CCoordSetWnd::ShowBase(int index) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!m_pBase || !cc) return;
  SelectEntry(m_pBase, index);
  // Selecting the reference that is already active only selects its
  // section: an integer setter writes the whole file, and the doubles a
  // closed panel left in memory wait for the screen's own save.
  enCordinateBase active{};
  cc->GetCordinateBase(active);
  if (active != index) cc->SetCordinateBase(static_cast<enCordinateBase>(index));
  enCordinateType type{};
  cc->GetCordinateType(type);
  const int projected = type != 0;
  m_pKind->SetCheckIndex(projected ? 1 : 0);
  ShowKind(projected);
  if (projected) {
    enCordinateProjectionType projection{};
    cc->GetCordinateProjectionType(projection);
    // A type outside the list (an edited file) shows no name.
    const int p = projection;
    m_pProjName->SetTitle(p >= 0 && p <= 9 ? PackText(kFirstProjectionName + p).c_str() : L"");
  } else {
    LoadList(m_pAngle, &CControlCenter::GetCordinateUnit);
  }
  LoadList(m_pEllipsoid, &CControlCenter::GetCordinateEllipsoidType);
}

// The reference is selected first, because the three writes after it go to whichever reference is
// selected.
void CCoordSetWnd::StoreBase(int index) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!m_pBase || !cc) return;
  cc->SetCordinateBase(static_cast<enCordinateBase>(index));
  Write(&CControlCenter::SetCordinateType, m_pKind->GetCheckIndex() == 1 ? 1 : 0);
  Write(&CControlCenter::SetCordinateUnit, Selected(m_pAngle));
  Write(&CControlCenter::SetCordinateEllipsoidType, Selected(m_pEllipsoid));
}

void CCoordSetWnd::LoadValues() {
  int base = 0;
  Read(&CControlCenter::GetCordinateBase, base);
  // A stored reference outside 0 to 3 falls back to the first row.
  ShowBase(base >= 0 && base <= 3 ? base : 0);
}

// A panel still open holds its edits in its fields. Hiding it through its link makes its OnHide
// store them in the keys, which must happen before SaveValues writes the configuration.
void CCoordSetWnd::SaveAtExit() {
  for (CLinkButton* link : {m_pDatumBtn, m_pProjBtn}) {
    CControl* panel = link ? link->GetRelay() : nullptr;
    if (panel && panel->GetState(WS_STATE_VISIBLE)) link->HideInputWnd();
  }
  SaveValues();
}

void CCoordSetWnd::SaveValues() {
  // No list means the controls were not built, so there is nothing to store.
  if (!m_pBase) return;
  const int base = Selected(m_pBase);
  StoreBase(base);
  // Comes last, as it also takes the doubles that closed panels left in memory to the file.
  SaveConfig();
}

int CCoordSetWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && m_pBase) {
    if (msg->code == NM_BUTTON_PRESSED &&
        (msg->sender == m_pDatumBtn->GetWidgetID() || msg->sender == m_pProjBtn->GetWidgetID())) {
      // Stores the form when a panel's link is pressed. StoreBase selects the listed reference,
      // whose keys the panel then edits, and writes the ellipsoid type that decides whether the
      // axis may be changed.
      SaveValues();
      return 1;
    }
    if (msg->code == NM_VALUE_CHANGED) return OnSelChange(msg);
  }
  return CSettingsFormWnd::OnNotify(msg);
}

int CCoordSetWnd::OnSelChange(TNotifyMessage* msg) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  const int p2 = static_cast<int>(msg->p2);
  if (msg->sender == m_pKind->GetWidgetID()) {
    ShowKind(p2 != 0);
    // Switching to projected starts afresh with type 7 and its defaults, central meridian 117 and
    // scale 1, whatever projection was stored before. The kind itself is written later by
    // StoreBase.
    if (p2 != 0) {
      m_pProjName->SetTitle(PackText(kTmName).c_str());
      cc->SetCordinateProjectionType(static_cast<enCordinateProjectionType>(kTm));
      CProjParamPanel::WriteProjectionDefaults(kTm);
    } else {
      SelectEntry(m_pAngle, 0);
    }
  } else if (msg->sender == m_pBase->GetWidgetID()) {
    // The controls still show the reference being left, p1, so they are stored under it before
    // ShowBase loads p2 into them. In the other order the old reference's values would be lost.
    StoreBase(static_cast<int>(msg->p1));
    ShowBase(p2);
  } else if (msg->sender == m_pEllipsoid->GetWidgetID()) {
    // Checked before p2 is used as an index into the five ellipsoids; a row outside the table
    // counts as handled and changes nothing.
    if (p2 < 0 || p2 > 4) return 1;
    Write(&CControlCenter::SetCordinateEllipsoidType, p2);
    cc->SetCordinateEllipsoidLongAxle(kEllipsoids[p2].a);
    cc->SetCordinateEllipsoidFlatRate(kEllipsoids[p2].rf);
    // The datum shift belonged to the previous ellipsoid, so all seven parameters go back to 0.
    // Choosing row 2 leaves axis 6378245, inverse flattening 298.3 and no shift.
    for (auto setter : {&CControlCenter::SetCordinateEllipsoidDx, &CControlCenter::SetCordinateEllipsoidRx,
                        &CControlCenter::SetCordinateEllipsoidDy, &CControlCenter::SetCordinateEllipsoidRy,
                        &CControlCenter::SetCordinateEllipsoidDz, &CControlCenter::SetCordinateEllipsoidRz,
                        &CControlCenter::SetCordinateEllipsoidK})
      (cc->*setter)(0.0);
  } else {
    return 0;
  }
  Invalidate(1);
  return 1;
}

/*
 * TrackScreenKit.cpp — see TrackScreenKit.h.
 */
#include "TrackScreenKit.h"

#include <memory>
#include <vector>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CTrack.h"
#include "CTrackProxy.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "Messagebox.h"
#include "Text.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Format.h"

namespace userscreens {

namespace {

// The colour names, in the order of trackColor.
constexpr int kColorNames[kTrackColorCount] = {1094, 1096, 1048, 1095, 1091, 1081, 1082, 1083, 1084,
                                               1085, 1086, 1087, 1088, 1089, 1090, 1093, 1092};

constexpr int kBmpValueBack = 586, kBmpButton = 562, kBmpButtonActive = 563;

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}

// A combo box or check box in the main frame's skin, created, shown and
// focusable; the skins go back with ReleaseSkins.
CCombox* NewSkinnedCombo(CUWnd* owner, const RECT& rect) {
  auto* combo = new CCombox();
  if (IUSkinStyler* styler = Styler()) styler->ApplyComboxSkin(combo);
  combo->Create(owner, rect);
  combo->SetStateVisable(1);
  combo->SetStateEnable(1);
  combo->SetStorFocus(1);
  return combo;
}

CCheckBox* NewSkinnedCheck(CUWnd* owner, const RECT& rect, int stringId) {
  auto* box = new CCheckBox();
  if (IUSkinStyler* styler = Styler()) styler->ApplyCheckBoxSkin(box);
  box->Create(owner, rect);
  box->SetTitle(PackText(stringId).c_str());
  box->SetStateVisable(1);
  box->SetStateEnable(1);
  box->SetStorFocus(1);
  return box;
}

void ReleaseSkins(int combos, int checks) {
  IUSkinStyler* styler = Styler();
  if (!styler) return;
  for (int i = 0; i < combos; ++i) styler->ReleaseComboxSkin();
  for (int i = 0; i < checks; ++i) styler->ReleaseCheckBoxSkin();
}

// The points as a navigation line named name, each point named pointName;
// null when the engine heap cannot hold the line whole (a name it refused
// counts: the heap is spent).
std::unique_ptr<CGeoLine> NaviLine(const std::vector<TckPt>& points, const std::wstring& name,
                                   const std::wstring& pointName) {
  std::unique_ptr<CGeoLine> line = sde::HeapMake<CGeoLine>();
  if (line) line->SetName(name.c_str());
  const bool whole = line && line->GetName() && line->AppendEach(points.size(), [&](size_t i) {
    std::unique_ptr<CGeoPt> pt = sde::HeapMake<CGeoPt>();
    if (pt) {
      pt->SetGpsPos(points[i].latitude, points[i].longitude, true);
      pt->SetName(pointName.c_str());
      if (!pt->GetName()) pt.reset();
    }
    return pt;
  });
  return whole ? std::move(line) : nullptr;
}

// Thins the points as one line across the track's segments, as a saved
// track is thinned: the shape stays.
void ThinAsOneLine(std::vector<TckPt>& points) {
  CTrack joined;
  for (const TckPt& p : points) joined.AppendPt(p, 0);
  joined.SimplifyPt(1);
  joined.GetPtList(points);
}

}  // namespace

int TrackColorIndex(unsigned long colour) {
  for (int i = 0; i < kTrackColorCount; ++i)
    if (trackColor[i] == colour) return i;
  return -1;
}

void FillColorCombo(CCombox* combo) {
  for (int id : kColorNames) combo->AddString(PackText(id).c_str());
}

void SelectColor(CCombox* combo, unsigned long colour) {
  const int index = TrackColorIndex(colour);
  if (index >= 0) combo->SetSelected(index);
}

void PaintSwatch(CText* swatch, unsigned long colour) { swatch->SetStyle(STYLE_FILL_COLOR, colour); }

CTrackScreen::~CTrackScreen() {
  for (CControl* c : m_owned) DeleteControl(c->GetWidgetID());
  for (CControl* c : m_owned) delete c;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : m_bitmaps) keeper->ReleaseBmp(id);
  if (m_bTitle) ReleaseTitleBarBmp();
  ReleaseSkins(m_nCombos, m_nChecks);
}

HBITMAP CTrackScreen::Bmp(int id) {
  HBITMAP bmp = CReskeeper::Instance()->RequestBmp(id);
  if (bmp) m_bitmaps.push_back(id);  // a failed request counted nothing
  return bmp;
}

void CTrackScreen::AddTitleBar(int stringId) {
  auto* bar = new CMultiText();
  CreateTitleBar(this, bar, stringId);
  m_bTitle = true;
  bar->SetStateVisable(1);
  Keep(bar);
}

CText* CTrackScreen::AddLabel(const RECT& rect, int stringId) {
  auto* label = new CText();
  SetupLabel(label, this, rect, stringId);
  return Keep(label);
}

CText* CTrackScreen::AddValue(const RECT& rect) {
  auto* value = new CText();
  value->Create(this, rect);
  value->SetBackBMP(Bmp(kBmpValueBack), nullptr);
  value->SetStateVisable(1);
  return Keep(value);
}

CButton* CTrackScreen::AddButton(const RECT& rect, int stringId) {
  auto* button = new CButton();
  SetupButton(button, this, rect, stringId, Bmp(kBmpButton), Bmp(kBmpButtonActive));
  return Keep(button);
}

CCombox* CTrackScreen::AddCombo(const RECT& rect) {
  ++m_nCombos;
  return Keep(NewSkinnedCombo(this, rect));
}

CCombox* CTrackScreen::AddColorCombo(const RECT& rect, bool dropAbove) {
  CCombox* combo = AddCombo(rect);
  if (dropAbove) combo->SetStyle(STYLE_COMBO_DIRECTION, 1);
  FillColorCombo(combo);
  combo->SetSelected(0);
  return combo;
}

CCheckBox* CTrackScreen::AddCheck(const RECT& rect, int stringId) {
  CCheckBox* box = NewSkinnedCheck(this, rect, stringId);
  ++m_nChecks;
  return Keep(box);
}

void CTrackScreen::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

bool NavigateAlongTrack(CBaseWnd* from, CTrackProxy* track, bool setId) {
  if (!track) return false;
  INaviSession& session = CBaseWnd::NaviSession();
  if (session.IsStarted()) {
    const std::wstring text =
        platform::FormatW(PackText(kStrNaviRunning).c_str(), session.GetDestName().c_str());
    if (CMessagebox::ShowMessagebox(PackText(kStrNavigate), text, MB_BUTTON_YES | MB_BUTTON_NO, -1, 1, 1) !=
        MB_BUTTON_YES)
      return false;
  }
  track->SimplyTrack(1);
  std::vector<TckPt> points;
  track->GetPtList(points);
  const std::wstring name = platform::Cp936ToWide(track->GetName());
  auto* lines = dynamic_cast<ILineNaviSession*>(&session);
  // The line is made before anything of the session changes: a track the
  // engine heap cannot hold leaves a running navigation as it was.
  std::unique_ptr<CGeoLine> line;
  if (points.size() >= 2 && lines) {
    line = NaviLine(points, name, PackText(kStrTrack));
    // Thinned again as one line (the navigation joins its segments
    // anyway), when the heap has no room for the line as it is.
    if (!line) {
      ThinAsOneLine(points);
      if (points.size() >= 2) line = NaviLine(points, name, PackText(kStrTrack));
    }
    if (!line && points.size() >= 2) {
      CMessagebox::ShowMessagebox(PackText(kStrNavigate),
                                  platform::FormatW(PackText(kStrTrackTooLarge).c_str(), name.c_str()),
                                  MB_BUTTON_OK, -1, 1, 1);
      return false;
    }
  }
  // The point count decides before the line may be handed on or dropped.
  const size_t count = points.size();
  // A track without points changes nothing of a running navigation.
  if (count > 0) {
    if (setId) session.SetDestId(static_cast<int>(track->GetID()));
    session.SetDestKind(3);
  }
  bool started = false;
  if (line) {
    line->SetId(static_cast<int>(track->GetID()));
    started = lines->NaviToRouteLine(std::move(line));
  } else if (count == 1) {
    started = lines ? lines->NaviToPointLine(points[0].latitude, points[0].longitude, name)
                    : session.NaviToPoint(points[0].latitude, points[0].longitude, name);
  }
  if (started) {
    session.SetDestKind(3);
    started = session.Start();
  }
  if (from && (count > 0 || session.IsStarted())) from->OpenCompassOrNaviMap(true);
  return started;
}

}  // namespace userscreens

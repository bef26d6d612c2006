/*
 * CNaviInfoPanel.cpp — see CNaviInfoPanel.h.
 */
#include "CNaviInfoPanel.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "CBaseWnd.h"
#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "Combox.h"
#include "GuiDraw.h"
#include "Text.h"
#include "platform/Format.h"

namespace {

// The picture of each turn type, showing what its prompt says: 0-2
// straight on (1 and 2 keep a side of a motorway, still "straight on"),
// 3-5 slight, plain and sharp left, 6-8 the same right, 9 turning back, 10
// a roundabout (driven anticlockwise, as traffic keeps right), 11 a way
// point reached, 12 the destination.
constexpr int kTurnIds[CNaviInfoItem::kTurnTypes] = {636, 636, 636, 617, 620, 613, 621,
                                                     615, 612, 616, 619, 637, 638};
constexpr int kTitleHeight = 15;
// The cell's drop-down asks for its rows again.
constexpr uint32_t kNotifyRefill = 1047;
constexpr unsigned kWrap = 0x01 | 0x02 | 0x80;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kTipSize = 17;
// The smallest size a line is drawn at before it is cut, as the widgets'.
constexpr int kSmallestLineSize = 13;
// The turn cell's distance under the picture: this size, or a step or a
// few smaller when it is too wide.
constexpr int kTurnTextSize = 15;

std::wstring PackString(int id, const wchar_t* fallback) {
  wchar_t buffer[64] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring(fallback);
}

void DrawValue(HDC hdc, const std::wstring& text, const RECT& r, unsigned flags) {
  if (text.empty()) return;
  const COLORREF was = FT_SetTextColor(kWhite);
  FT_DrawText(hdc, text.c_str(), -1, r, flags);
  FT_SetTextColor(was);
}

// Lines text takes wrapped at width in the current font, as FT_DrawText
// breaks it.
int WrappedLines(const std::wstring& text, int width) {
  int lines = 0;
  for (size_t i = 0; i < text.size(); ++lines) i += static_cast<size_t>(std::max(1, FT_GetLineBreak(text.c_str() + i, width)));
  return lines;
}

// Where the manoeuvre itself ends in a prompt's words: after the word that
// leads to the road's name (" onto ", " into ", "驶入 "), else before a side
// or a second part set off by a comma ("Arrive at the destination, on the
// left"); the whole text when neither is there.  That much is never cut.
size_t FirstWordsEnd(const std::wstring& text, bool* roadFollows) {
  size_t end = std::wstring::npos;
  for (const wchar_t* lead : {L" onto ", L" into ", L"驶入 ", L"进入"}) {
    const size_t at = text.find(lead);
    if (at != std::wstring::npos) end = std::min(end, at + std::wcslen(lead));
  }
  *roadFollows = end != std::wstring::npos && end < text.size();
  if (end != std::wstring::npos) return std::min(end, text.size());
  for (const wchar_t* comma : {L", ", L",", L"，"}) {
    const size_t at = text.find(comma);
    if (at != std::wstring::npos && at > 0) end = std::min(end, at);
  }
  return end == std::wstring::npos ? text.size() : end;
}

// Drawn glyph by glyph, a line can come out a few pixels wider than
// measured whole: those are kept free.
constexpr int kGlyphSlack = 6;

// The words on one line of width at the current size with the manoeuvre
// whole: the road's name shortened in its middle, or a side part left out;
// empty when the manoeuvre does not fit with a few letters of the road.
std::wstring KeepFirstWords(const std::wstring& text, int width) {
  bool roadFollows = false;
  const size_t end = FirstWordsEnd(text, &roadFollows);
  std::wstring head = text.substr(0, end);
  if (WrappedLines(head, width - kGlyphSlack) != 1) return {};
  if (!roadFollows) {
    while (!head.empty() && head.back() == L' ') head.pop_back();
    return head;
  }
  // A name shortened to a few letters no longer names the road: then
  // nothing fits.
  constexpr size_t kFewestLetters = 6;
  const std::wstring road = text.substr(end);
  RECT measured{};
  FT_GetTextRect(head.c_str(), measured);
  for (int room = width - kGlyphSlack - (measured.right - measured.left); room > 0; room -= 2) {
    const std::wstring shortened = FT_ShortenMiddle(road.c_str(), room);
    const size_t letters = shortened.size() - (shortened.size() < road.size() ? 3 : 0);
    if (letters < std::min(road.size(), kFewestLetters)) break;
    const std::wstring line = head + shortened;
    if (WrappedLines(line, width - kGlyphSlack) == 1) return line;
  }
  return {};
}

// The prompt as it fits rect: whole, else its first instruction alone (a
// prompt for two manoeuvres close together joins them with "然后" or
// ", then"), each tried at the tip's size and a step or two smaller, on
// one line before it is wrapped (a road's name is not split off its
// manoeuvre for the sake of one step of size); else smaller, down to the
// smallest size, and then on one line with the road's name shortened in
// its middle.  The font size that fits stays set.  False when even that
// would cut the manoeuvre itself: shown is then the first instruction at
// the smallest size, shortened in its middle to one line, never a line
// below the cell.
bool FitTip(const std::wstring& text, const RECT& rect, std::wstring& shown) {
  std::vector<std::wstring> tries{text};
  for (const wchar_t* joint : {L"、然后", L"，然后", L"然后", L", then"}) {
    const size_t at = text.find(joint);
    if (at != std::wstring::npos && at > 0) {
      tries.push_back(text.substr(0, at));
      break;
    }
  }
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  auto fits = [&](const std::wstring& t, int from, int to, bool oneLine) {
    for (int size = from; size >= to; --size) {
      FT_SetFontSize(size, size);
      const int lines = WrappedLines(t, width);
      if (oneLine ? lines == 1 && FT_GetTextHeight() <= height : lines * FT_GetTextHeight() <= height) return true;
    }
    return false;
  };
  for (const std::wstring& t : tries) {
    shown = t;
    if (fits(t, kTipSize, kTipSize - 2, true) || fits(t, kTipSize, kTipSize - 2, false)) return true;
  }
  // Still too long (the room under a status line, a long English prompt).
  const std::wstring& last = tries.back();
  shown = last;
  if (fits(last, kTipSize - 3, kSmallestLineSize, true) || fits(last, kTipSize - 3, kSmallestLineSize, false))
    return true;
  for (int size = kTipSize - 3; size >= kSmallestLineSize; --size) {
    FT_SetFontSize(size, size);
    if (FT_GetTextHeight() > height) continue;
    shown = KeepFirstWords(last, width);
    if (!shown.empty()) return true;
  }
  FT_SetFontSize(kSmallestLineSize, kSmallestLineSize);
  shown = FT_ShortenMiddle(last.c_str(), width - kGlyphSlack);
  return false;
}

// Sets the largest size from the tip's down to the smallest fitting size
// at which text is one line of width.
void FitOneLine(const std::wstring& text, int width) {
  for (int size = kTipSize; size >= kSmallestLineSize; --size) {
    FT_SetFontSize(size, size);
    if (WrappedLines(text, width - kGlyphSlack) <= 1) return;
  }
}

}  // namespace

/* ---- CNaviInfoItem ---------------------------------------------------------- */

std::wstring CNaviInfoItem::TurnDistance(double distance) {
  // Short, without a space, to fit the turn cell under its picture.
  const int metres = static_cast<int>(distance);
  enUnitDisSpeed unit{};
  CControlCenter::Instance()->GetUnitDisSpeed(unit);
  switch (static_cast<int>(unit)) {
    case 1: {
      const double nm = metres / 1852.0;
      return platform::FormatW(nm < 10 ? L"%.2fnm" : L"%.0fnm", nm);
    }
    case 2: {
      const double feet = metres / 0.3048;
      if (feet < 1000) return platform::FormatW(L"%dft", static_cast<int>(feet));
      const double miles = feet / 5280;
      return platform::FormatW(miles < 10 ? L"%.1fmi" : L"%.0fmi", miles);
    }
    default:
      // Tenths of a kilometre from 1 km to below 10 km, cut rather than
      // rounded so the count never goes up to the next unit early.
      if (metres < 1000) return platform::FormatW(L"%dm", metres);
      if (metres < 10000) return platform::FormatW(L"%d.%dkm", metres / 1000, metres % 1000 / 100);
      return platform::FormatW(L"%dkm", metres / 1000);
  }
}

CNaviInfoItem* CNaviInfoItem::Create(int kind) {
  return kind >= 0 && kind < KIND_COUNT ? new CNaviInfoItem(kind) : nullptr;
}

CNaviInfoItem::CNaviInfoItem(int kind) : m_nKind(kind) {
  if (kind != TURN) return;
  for (int i = 0; i < kTurnTypes; ++i) m_turns[i] = CReskeeper::Instance()->RequestBmp(kTurnIds[i]);
}

CNaviInfoItem::~CNaviInfoItem() {
  for (int i = 0; i < kTurnTypes; ++i)
    if (m_turns[i]) CReskeeper::Instance()->ReleaseBmp(kTurnIds[i]);
}

std::wstring CNaviInfoItem::ReceiverStateText() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  if (!hub->IsGpsOn()) return PackString(1401, L"GPS未打开");
  if (!hub->IsFixValid()) return PackString(1400, L"GPS未定位");
  if (hub->GetDisplayFix().info.fixMode == 4) return PackString(1429, L"模拟GPS不可导航");
  return {};
}

std::wstring CNaviInfoItem::Title() const {
  switch (m_nKind) {
    case SPEED: return PackString(1100, L"速度");
    case TARGET: return PackString(1102, L"目标指示");
    case DISTANCE: return PackString(1103, L"距离");
    default: return {};
  }
}

std::wstring CNaviInfoItem::Text() const {
  INaviSession& session = CBaseWnd::NaviSession();
  CUnitFormat* units = CUnitFormat::Instance();
  std::wstring out;
  switch (m_nKind) {
    case SPEED: units->FormatSpeed(session.GetSpeed(), out); break;
    case TARGET: {
      out = ReceiverStateText();
      if (out.empty()) out = FT_OneRow(session.GetCurDesName());  // a track's name may hold a line break
      break;
    }
    case DISTANCE: {
      double metres = 0;
      if (session.IsStarted() && session.GetTargetDistance(metres)) units->FormatDistance(out, metres, true);
      break;
    }
    case ROAD: out = session.GetCurName(); break;
    case TURN: {
      const int turn = session.GetTurnType();
      if (!session.IsStarted() || turn < 0 || turn >= kTurnTypes) break;
      out = TurnDistance(session.GetTipDis());
      break;
    }
    case TIP: {
      out = ReceiverStateText();
      if (out.empty()) out = session.GetTipStr();
      break;
    }
    default: break;
  }
  return out;
}

bool CNaviInfoItem::Draw(HDC hdc, const RECT& rect, const NoteFn& note) {
  const std::wstring text = Text();
  const RECT below{rect.left, rect.top + (IsTitled() ? kTitleHeight : 0), rect.right, rect.bottom};
  switch (m_nKind) {
    case ROAD: DrawValue(hdc, text, below, kWrap); return FT_LastTextCut() != 0;
    case TIP: {
      int w = 0, h = 0;
      FT_GetFontSize(w, h);
      // A status line over the manoeuvre's words: the status on one line
      // (the route's summary must not wrap beside the turn picture), the
      // words in the room left below it.  Where that room would cut the
      // manoeuvre itself, the status gives way to the words.
      const size_t split = text.find(L'\n');
      const std::wstring words = split == std::wstring::npos ? text : text.substr(split + 1);
      std::wstring head = split == std::wstring::npos ? std::wstring() : text.substr(0, split);
      std::wstring shown;
      RECT rest = below;
      int headSize = 0;
      if (!head.empty()) {
        FitOneLine(head, below.right - below.left);
        FT_GetFontSize(headSize, headSize);
        rest.top = std::min(below.bottom, below.top + FT_GetTextHeight());
        if (!FitTip(words, rest, shown) && !words.empty()) head.clear();
      }
      if (head.empty()) {
        rest = below;
        FitTip(words, rest, shown);
      }
      int wordsW = 0, wordsH = 0;
      FT_GetFontSize(wordsW, wordsH);
      bool cut = false;
      if (!head.empty()) {
        FT_SetFontSize(headSize, headSize);
        DrawValue(hdc, head, RECT{below.left, below.top, below.right, rest.top}, kWrap);
        cut = FT_LastTextCut() != 0;
        if (note) note(head, cut);
        FT_SetFontSize(wordsW, wordsH);
      }
      DrawValue(hdc, shown, rest, kWrap);
      const bool wordsCut = !shown.empty() && FT_LastTextCut() != 0;
      if (note) note(shown, wordsCut);
      m_shown = head.empty() ? shown : head + L'\n' + shown;
      FT_SetFontSize(w, h);
      return cut || wordsCut;
    }
    case TURN: {
      if (text.empty()) return false;
      // The picture at its size, centred across the top of the cell; the
      // distance centred in the strip below it, a step smaller when it is
      // too wide.
      HBITMAP bmp = m_turns[CBaseWnd::NaviSession().GetTurnType()];
      int height = 0;
      BITMAP info{};
      if (bmp && GetObject(bmp, sizeof info, &info)) height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
      if (bmp) SafeAlphaBlend(bmp, hdc, rect.left, rect.top, rect.right - rect.left, height, 0x20);
      const RECT strip{rect.left, rect.top + height, rect.right, rect.bottom};
      int w = 0, h = 0;
      FT_GetFontSize(w, h);
      RECT measured{};
      for (int size = kTurnTextSize; size >= kTurnTextSize - 4; --size) {
        FT_SetFontSize(size, size);
        FT_GetTextRect(text.c_str(), measured);
        if (measured.right - measured.left <= strip.right - strip.left) break;
      }
      DrawValue(hdc, text, strip, 12);
      const bool cut = FT_LastTextCut() != 0;
      FT_SetFontSize(w, h);
      return cut;
    }
    default: DrawValue(hdc, text, below, 12); return false;
  }
}

/* ---- CNaviInfoCell ---------------------------------------------------------- */

CNaviInfoCell::CNaviInfoCell() : m_pTitle(new CText()), m_pCombo(new CCombox()) {
  SetStyle(STYLE_FILL_COLOR, 0);
  // Opaque: the map's labels must not show through the figures.
  SetStyle(STYLE_FILL_OPACITY, 255);
  SetStyle(STYLE_TEXT_COLOR, kWhite);
}

CNaviInfoCell::~CNaviInfoCell() {
  RemoveAll();
  delete m_pItem;
  delete m_pCombo;
  delete m_pTitle;
}

int CNaviInfoCell::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  GetRect(m_cellRect);
  const RECT strip{m_cellRect.left, m_cellRect.top, m_cellRect.right, m_cellRect.top + kTitleHeight};
  m_pTitle->Create(this, strip);
  m_pTitle->ReSetRect(strip);
  m_pTitle->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pTitle->SetStyle(STYLE_TEXT_COLOR, kWhite);
  m_pTitle->SetStateVisable(1);
  m_pCombo->Create(this, strip);
  m_pCombo->ReSetRect(strip);
  m_pCombo->SetStateVisable(0);
  AddControl(m_pTitle);
  AddControl(m_pCombo);
  return 1;
}

void CNaviInfoCell::SetItem(int kind) {
  delete m_pItem;
  m_pItem = CNaviInfoItem::Create(kind);
  const bool titled = m_pItem && m_pItem->IsTitled();
  m_pTitle->SetTitle(titled ? m_pItem->Title().c_str() : nullptr);
  m_pTitle->SetStateVisable(titled ? 1 : 0);
}

void CNaviInfoCell::Place(const RECT& rect) {
  RECT now{};
  GetRect(now);
  if (now.left == rect.left && now.top == rect.top && now.right == rect.right && now.bottom == rect.bottom) return;
  ReSetRect(rect);
  m_cellRect = rect;
  const RECT strip{rect.left, rect.top, rect.right, rect.top + kTitleHeight};
  m_pTitle->ReSetRect(strip);
  m_pCombo->ReSetRect(strip);
}

int CNaviInfoCell::Paint(HDC hdc) {
  if (!GetStateVisable()) return 1;
  CContainerControl::Paint(hdc);
  if (m_pItem) {
    const int kind = m_pItem->GetKind();
    if (kind == CNaviInfoItem::TIP) {
      // The tip notes each of its lines as it draws them, as parts of the
      // text shown.
      const std::wstring text = m_pItem->Text();
      bool cut = false;
      {
        const WholeTextScope whole(*this, text);
        cut = m_pItem->Draw(hdc, m_cellRect, [this](const std::wstring& part, bool c) { NoteTextFit(part, c); });
      }
      // A part cut is the text shown cut.
      NoteTextFit(text, cut);
    } else {
      const bool cut = m_pItem->Draw(hdc, m_cellRect);
      if (kind == CNaviInfoItem::ROAD || kind == CNaviInfoItem::TURN) NoteTextFit(m_pItem->Text(), cut);
    }
  }
  return 1;
}

void CNaviInfoCell::Describe(TWidgetTexts& out) {
  out.kind = "navicell";
  if (!m_pItem) return;
  const std::wstring text = m_pItem->Text();
  if (m_pItem->IsTitled()) out.texts.push_back(m_pItem->Title());
  if (m_pItem->GetKind() == CNaviInfoItem::TURN) {
    if (text.empty()) return;
    out.current = CBaseWnd::NaviSession().GetTurnType();
    out.texts.push_back(std::to_wstring(kTurnIds[out.current]));
  }
  out.texts.push_back(text);
}

int CNaviInfoCell::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN) return 1;
  if (msg->code == kNotifyRefill) {
    m_pCombo->RemoveAll(0);
    for (int i = 0; i < 6; ++i) m_pCombo->AddString(L"");
    return 1;
  }
  return CContainerControl::OnNotify(msg);
}

/* ---- CNaviInfoPanel --------------------------------------------------------- */

CNaviInfoPanel::CNaviInfoPanel() {
  SetStorFocus(0);
  SetStyle(STYLE_NO_BACKGROUND, 1);
  for (CNaviInfoCell*& c : m_cells) c = new CNaviInfoCell();
  for (CNaviInfoCell* c : m_cells) c->SetPanel(this);
}

CNaviInfoPanel::~CNaviInfoPanel() {
  RemoveAll();
  for (CNaviInfoCell* c : m_cells) delete c;
}

int CNaviInfoPanel::Create(CWidget* owner, const RECT& rect) {
  CContainerControl::Create(owner, rect);
  RECT r;
  GetRect(r);
  const RECT places[3] = {{r.left, r.top, r.right, r.top + 50},
                          {r.left, r.top, r.left + 60, r.top + 50},
                          {r.left + 60, r.top, r.right, r.top + 50}};
  for (int i = 0; i < 3; ++i) {
    m_cells[i]->Create(this, places[i]);
    m_cells[i]->ReSetRect(places[i]);
    AddControl(m_cells[i]);
  }
  m_cells[2]->GetRect(m_tipBeside);
  m_cells[0]->GetRect(m_tipAcross);
  return 1;
}

void CNaviInfoPanel::OnShow(unsigned long how) {
  CContainerControl::OnShow(how);
  Refresh();
}

void CNaviInfoPanel::Refresh() {
  static const int kItems[kCells] = {CNaviInfoItem::TARGET, CNaviInfoItem::TURN,  CNaviInfoItem::TIP,
                                     CNaviInfoItem::SPEED,  CNaviInfoItem::ROAD, CNaviInfoItem::DISTANCE};
  for (int i = 0; i < kCells; ++i) {
    CNaviInfoItem* item = m_cells[i]->GetItem();
    if (!item || item->GetKind() != kItems[i]) m_cells[i]->SetItem(kItems[i]);
  }
  // A navigator without turns (straight lines, saved routes, tracks) and a
  // road route still being calculated give no turn: an empty turn cell
  // would be a blank box hanging in the header, so it is not shown, the
  // prompt then takes the whole header, and with no prompt either the
  // title comes back.  Beside a turn the prompt's cell stays, so the header
  // is one band.
  const bool navigating = CBaseWnd::NaviSession().GetState() == 1;
  const bool turn = navigating && !m_cells[1]->GetItem()->Text().empty();
  const bool tip = navigating && (turn || !m_cells[2]->GetItem()->Text().empty());
  m_cells[0]->SetStateVisable(tip ? 0 : 1);
  m_cells[1]->SetStateVisable(turn ? 1 : 0);
  m_cells[2]->SetStateVisable(tip ? 1 : 0);
  if (m_tipAcross.right > m_tipAcross.left) m_cells[2]->Place(turn ? m_tipBeside : m_tipAcross);
}

int CNaviInfoPanel::Paint(HDC hdc) {
  Refresh();
  return CContainerControl::Paint(hdc);
}

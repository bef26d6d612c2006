/*
 * CMapDataStrip.cpp — see CMapDataStrip.h.
 */
#include "CMapDataStrip.h"

#include <algorithm>
#include <cwchar>

#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "Combox.h"
#include "CReskeeper.h"
#include "ImageRotate.h"
#include "UWnd.h"
#include "GuiDraw.h"
#include "platform/DamagedFiles.h"
#include "platform/Window.h"

namespace {

// Cell rectangles; the two columns overlap by one pixel.  Cells 2 and 3
// form the upper row, hidden with two areas.
const RECT kCellRects[CMapDataStrip::kCells] = {
    {0, 271, 121, 321}, {120, 271, 241, 321}, {0, 221, 121, 271}, {120, 221, 241, 271}};

constexpr int kComboRows = 7;

// The cell background drawn at the cells' size once, by the nearest-sample
// stretch the blend itself would do.  Blending the small bitmap stretched
// takes the slow per-pixel path on every paint; a bitmap of the cell's own
// size is blended one to one, with the same pixels.  Null when the bitmap is
// not a 32-bit one of another size, or the copy cannot be made.
HBITMAP CellSizedBack(HBITMAP bmp, int width, int height) {
  // A bitmap already of the wanted size also gives null, so null isn't just a failure: Setup then
  // keeps the bitmap it passed in.
  BITMAP info = {};
  if (!bmp || !GetObject(bmp, sizeof(info), &info) || info.bmBitsPixel != 32) return nullptr;
  if (info.bmWidth == width && info.bmHeight == height) return nullptr;
  const BITMAPINFO bmi = TopDownDibInfo(width, height, 32);
  void* bits = nullptr;
  HBITMAP sized = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!sized) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = from ? SelectObject(from, bmp) : nullptr;
  HGDIOBJ oldTo = to ? SelectObject(to, sized) : nullptr;
  // Either DC may have failed to open, so both selections must have worked before the stretch is
  // tried.
  const BOOL ok = oldFrom && oldTo &&
                  StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // The bitmaps are selected out before their DCs go. A bitmap still selected in one DC could not
  // be selected into another, nor deleted.
  if (oldFrom) SelectObject(from, oldFrom);
  if (oldTo) SelectObject(to, oldTo);
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  if (!ok) {
    DeleteObject(sized);
    return nullptr;
  }
  return sized;
}

}  // namespace

CMapDataStrip::~CMapDataStrip() { Release(); }

int CMapDataStrip::KindOf(uint32_t packed, int i) {
  // Cell 0 is the lowest byte: 0x0C0B0A09 gives cell 2 the byte 0x0B, kind 11. A zero byte in a
  // nonzero value is kind 0, while a byte of 20 or more falls back to 9 + i for that cell alone.
  const int kind = static_cast<int>((packed >> (8 * i)) & 0xFF);
  return packed == 0 || kind >= kKinds ? kFirstDefaultKind + i : kind;
}

uint32_t CMapDataStrip::Pack(const int kinds[kCells]) {
  uint32_t packed = 0;
  // The inverse of KindOf: kinds 9, 10, 11, 12 pack to 0x0C0B0A09. The cast to unsigned comes
  // before the shift so that the top byte cannot overflow a signed int.
  for (int i = 0; i < kCells; ++i) packed |= (static_cast<uint32_t>(kinds[i]) & 0xFF) << (8 * i);
  return packed;
}

void CMapDataStrip::Setup(CUBaseWin* screen) {
  // A second call does nothing until Release has cleared m_pScreen, so the cells are not created
  // twice.
  if (m_pScreen || !screen) return;
  m_pScreen = screen;
  // These zeros stand when there is no control center: kinds 9 to 12 and four areas shown.
  int packed = 0, hide = 0;
  if (CControlCenter* cc = CControlCenter::Instance()) {
    if (m_keys == Keys::Browse) {
      cc->GetMapNaviDataType(packed);
      cc->GetMapHide2DataRect(hide);
    } else {
      cc->GetNaviMapNaviDataType(packed);
      cc->GetNaviMapHide2DataRect(hide);
    }
  }
  m_bFour = hide ? 0 : 1;
  m_nHeight = hide ? kTwoHeight : kFourHeight;
  int offered[kKinds];
  for (int k = 0; k < kKinds; ++k) offered[k] = k;
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP back = keeper ? keeper->RequestBmp(kCellBack) : nullptr;
  if (back) {
    // Counts the request so that Release gives back as many as were made.
    ++m_nBitmaps;
    // Every cell has the size of the first.
    m_hSizedBack = CellSizedBack(back, kCellRects[0].right - kCellRects[0].left,
                                 kCellRects[0].bottom - kCellRects[0].top);
    // The cells take the sized copy, but the keeper's bitmap stays requested until Release.
    if (m_hSizedBack) back = m_hSizedBack;
  }
  for (int i = 0; i < kCells; ++i) {
    m_kinds[i] = KindOf(static_cast<uint32_t>(packed), i);
    auto* cell = new CDataFieldCtrl();
    m_cells[i] = cell;
    cell->Create(screen, kCellRects[i]);
    // Cells 2 and 3 get row 0, cells 0 and 1 get row 1; the column is 0 for the even cells and 1
    // for the odd.
    cell->SetTabOrder((3 - i) / 2, i % 2);  // the upper row comes first
    cell->SetComboStyle(kComboRows, 1);
    if (back) cell->SetBackBMP(back, nullptr);
    cell->SetKind(m_kinds[i], false);
    cell->SetKindList(offered, kKinds);
    cell->SetStateVisable(1);
    cell->SetStateEnable(1);
    cell->SetStorFocus(0);
    screen->AddControl(cell);
  }
  // All four cells exist even with two areas. The upper ones are just hidden, so switching creates
  // nothing and Save can still read four kinds.
  if (!m_bFour) ShowUpper(false);
}

void CMapDataStrip::Release() {
  m_memo.Forget();
  if (!m_pScreen) return;
  // Must come before the loop below: Save reads the kinds from the cells and needs m_pScreen.
  Save();
  for (CDataFieldCtrl*& cell : m_cells) {
    // The screen drops the cell before it is freed, or it would keep a dangling pointer.
    m_pScreen->DeleteControl(cell->GetWidgetID());
    delete cell;
    cell = nullptr;
  }
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (; m_nBitmaps > 0; --m_nBitmaps) keeper->ReleaseBmp(kCellBack);
  // Freed after the cells, which were given this handle as their background.
  if (m_hSizedBack) DeleteObject(m_hSizedBack);
  m_hSizedBack = nullptr;
  // Makes a further Release, such as the destructor's, return early, and lets Setup run again.
  m_pScreen = nullptr;
}

int CMapDataStrip::Save() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!m_pScreen || !cc) return 0;
  int kinds[kCells];
  // Read from the cells rather than m_kinds, which keeps the kinds as they were at Setup.
  for (int i = 0; i < kCells; ++i) kinds[i] = m_cells[i]->GetKind();
  const int packed = static_cast<int>(Pack(kinds));
  const int hide = m_bFour ? 0 : 1;
  if (m_keys == Keys::Browse) {
    cc->SetMapNaviDataType(packed);
    cc->SetMapHide2DataRect(hide);
  } else {
    cc->SetNaviMapNaviDataType(packed);
    cc->SetNaviMapHide2DataRect(hide);
  }
  // SaveConfig reports success as 0; this turns it into 1.
  return cc->SaveConfig() == 0 ? 1 : 0;
}

void CMapDataStrip::ShowUpper(bool show) {
  for (int i = 2; i < kCells; ++i)
    if (m_cells[i]) m_cells[i]->SetStateVisable(show ? 1 : 0);
}

void CMapDataStrip::SetEditing(bool on) {
  m_bEditing = on ? 1 : 0;
  for (CDataFieldCtrl* cell : m_cells)
    if (cell) {
      cell->SetStorFocus(m_bEditing);
      if (!on) cell->OnLostFocus();
    }
  // Editing starts on cell 0, in the lower row, which is shown with two areas as well as four.
  if (on && m_cells[0] && m_pScreen) {
    m_pScreen->SetActiveControl(m_cells[0], 0);
    m_cells[0]->OnFocus();
  }
}

bool CMapDataStrip::OnMenuCommand(unsigned int command) {
  if (!m_pScreen) return false;
  switch (static_cast<int>(command)) {
    case kCmdFour:
    case kCmdTwo:
      m_bFour = command == kCmdFour ? 1 : 0;
      // The height has to change along with m_bFour: the map band, the covered parts and the
      // damage message are all laid out from it.
      m_nHeight = m_bFour ? kFourHeight : kTwoHeight;
      ShowUpper(m_bFour != 0);
      Save();
      return true;
    case kCmdEdit:
      SetEditing(true);
      return true;
    case kCmdSave:
      Save();
      SetEditing(false);
      return true;
    default: return false;
  }
}

bool CMapDataStrip::OnEditingKey(UINT message, WPARAM wParam) {
  // The F3 key-down is not taken; the release alone ends editing, by the same path as the menu's
  // save command.
  if (!m_bEditing || message != WM_KEYUP || wParam != VK_F3) return false;
  OnMenuCommand(kCmdSave);
  return true;
}

void CMapDataStrip::UpdateValues() {
  for (CDataFieldCtrl* cell : m_cells)
    if (cell) cell->UpdateValue();
}

int CMapDataStrip::CopyMapBand(HDC hdc, const sde::tagUIDRAW& image, int dataHeight) {
  if (!image.pixels || image.bpp != 24 || image.width <= 0 || image.height <= 0) return 0;
  BITMAPINFO bmi = TopDownDibInfo(image.width, image.height, 24);
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(image.width * image.height * 3);
  // With a 320-row image and a strip of 100, half is 50 and 221 rows are copied: image rows 50 to
  // 270 land on screen rows 0 to 220, and the cells start at 221. Image row 160 lands on row 110,
  // the middle.
  const int half = dataHeight / 2;
  return SetDIBitsToDevice(hdc, 0, 0, static_cast<DWORD>(image.width),
                           static_cast<DWORD>(image.height - dataHeight + 1), 0, half, 0,
                           static_cast<UINT>(image.height - half + 1), image.pixels, &bmi, DIB_RGB_COLORS);
}

int CMapDataStrip::CoveredParts(const sde::tagUIDRAW& image, int headerHeight, sde::tagRECT_I out[2]) const {
  // CopyMapBand: image row half lands on screen row 0, and the screen
  // shows image.height - m_nHeight + 1 rows of the map above the cells.
  const int half = m_nHeight / 2, right = image.width - 1;
  // For 320 rows, a strip of 100 and a header of 50, this box is rows 0 to 99 and the next one
  // rows 271 to 319. A negative header counts as none.
  out[0] = {0, 0, right, half + std::max(headerHeight, 0) - 1};
  out[1] = {0, half + image.height - m_nHeight + 1, right, image.height - 1};
  return 2;
}

void CMapDataStrip::ClearUnderCells(HDC hdc) const {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Hidden cells are skipped, so with two areas the map stays visible where the upper row would
  // be.
  for (int i = 0; i < kCells; ++i)
    if (m_cells[i] && m_cells[i]->GetStateVisable()) FillRect(hdc, &kCellRects[i], black);
}

std::vector<std::wstring> CMapDataStrip::MapDamagedTexts() {
  const std::vector<std::wstring> paths = platform::damaged::MapFiles();
  if (paths.empty()) return {};
  wchar_t text[260] = {};
  if (CReskeeper::Instance()->RequestString(2457, text, 260) <= 0)
    std::wcsncpy(text, L"The map data is damaged; the map cannot be shown.", 259);
  std::wstring names;
  for (const std::wstring& p : paths) {
    // Cuts at the last separator of either kind; a path without one is shown whole.
    const size_t slash = p.find_last_of(L"\\/");
    names += (names.empty() ? L"" : L", ") + (slash == std::wstring::npos ? p : p.substr(slash + 1));
  }
  return {text, names};
}

void CMapDataStrip::PaintMapDamaged(HDC hdc) const {
  const std::vector<std::wstring> texts = MapDamagedTexts();
  if (texts.empty()) return;
  // Ends where the cells begin: row 220 for a strip of 100, which puts the message in rows 70 to
  // 150 and the file names in 154 to 194.
  const RECT band = {0, 0, 240, 320 - m_nHeight};
  FillRect(hdc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FT_SetFontSize(18, 18);
  const COLORREF was = FT_SetTextColor(RGB(255, 255, 255));
  FT_DrawText(hdc, texts[0].c_str(), -1, RECT{12, band.bottom / 2 - 40, 228, band.bottom / 2 + 40}, 0x80);
  FT_SetFontSize(14, 14);
  FT_DrawText(hdc, texts[1].c_str(), -1, RECT{12, band.bottom / 2 + 44, 228, band.bottom / 2 + 84}, 0x80);
  FT_SetTextColor(was);
}

void CMapDataStrip::PaintControls(HDC hdc) {
  if (!m_pScreen) return;
  // The key: every visible control must be a cell, shown as its state and
  // texts say; anything else on the screen paints the plain way.
  bool memo = !m_bEditing;
  RECT area{0, 0, 0, 0};
  m_memoKey.clear();
  for (int i = 0, n = m_pScreen->GetControlNum(); memo && i < n; ++i) {
    CControl* control = m_pScreen->GetControlAt(i);
    if (!control || !control->GetStateVisable()) continue;
    int cell = 0;
    while (cell < kCells && m_cells[cell] != control) ++cell;
    if (cell == kCells || m_cells[cell]->GetCombo()->IsOpen()) {
      memo = false;
      break;
    }
    RECT r;
    control->GetRect(r);
    UnionRect(&area, &area, &r);
    // Each cell adds its index, its active mark, its title and its value. The line breaks keep
    // title and value apart, so that "AB" with "C" differs from "A" with "BC".
    m_memoKey.push_back(static_cast<wchar_t>(L'0' + cell));
    m_memoKey.push_back(control->GetStateActive() ? L'A' : L'-');
    m_memoKey += m_cells[cell]->GetTitle();
    m_memoKey.push_back(L'\n');
    m_memoKey += m_cells[cell]->GetValue();
    m_memoKey.push_back(L'\n');
  }
  RECT screen;
  m_pScreen->GetRect(screen);
  // The right and bottom cells reach one pixel past a 240 by 320 screen, so the area is clipped to
  // it. With no visible control the area is empty and the plain paint is used.
  if (!memo || !IntersectRect(&area, &area, &screen)) {
    // Drops the kept picture, as the plain paint may leave something else on the screen.
    m_memo.Forget();
    m_pScreen->PaintControl(hdc);
    return;
  }
  m_memo.Paint(hdc, area, m_memoKey, [this, hdc] { m_pScreen->PaintControl(hdc); });
}

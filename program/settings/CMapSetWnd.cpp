/*
 * CMapSetWnd.cpp — see CMapSetWnd.h.
 */
#include "CMapSetWnd.h"

#include <algorithm>
#include <cstdio>

#include "CAdditionMap.h"
#include "CReskeeper.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "GuiDraw.h"
#include "platform/Cp936.h"
#include "platform/Window.h"

// Edits the map orientation, the detail level and the choice of additional maps. The choice lives
// in m_selected, one flag per map, and the few check boxes are a window onto it that starts at
// m_nFirst. ShowExtraMaps copies flags to boxes and StoreExtraMaps copies them back, so the boxes
// must be stored before m_nFirst moves. Arrow keys reach ScrollList through MessageDispatch, and
// SaveValues passes the result to the settings and the engine.
const char* const CMapSetWnd::kLevelNames[3] = {"NorMaxLevel", "NorNorLevel", "NorMinLevel"};

namespace {

constexpr int kTitle = 1520;
constexpr int kBmpThumb = 564, kBmpTrack = 574;
constexpr unsigned kBoxTextColor = 0x808080;
constexpr int kBoxTop = 168, kBoxStep = 20, kBoxHeight = 17;
constexpr unsigned kPlacement = 0x88;

}  // namespace

CMapSetWnd::CMapSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, kTitle) {}

CMapSetWnd::~CMapSetWnd() {
  // Set only when BuildControls requested the bitmaps, so a screen that was never built releases
  // nothing.
  if (!m_bBitmaps) return;
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    keeper->ReleaseBmp(kBmpThumb);
    keeper->ReleaseBmp(kBmpTrack);
  }
}

void CMapSetWnd::BuildControls() {
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    m_hThumb = keeper->RequestBmp(kBmpThumb);
    m_hTrack = keeper->RequestBmp(kBmpTrack);
    m_bBitmaps = true;
  }
  // The count is taken once and sizes m_selected; a negative count becomes 0, which leaves the
  // list out altogether.
  m_nMaps = std::max(0, CAdditionMap::GetMapCount());
  m_selected.assign(static_cast<size_t>(m_nMaps), 0);
  AddLabel(1521, RECT{16, 31, 234, 48});
  m_pDirection = AddList(RECT{6, 50, 234, 78}, {1522, 1523}, 0);
  AddLabel(1524, RECT{16, 87, 234, 104});
  m_pDetail = AddList(RECT{6, 106, 234, 134}, {1525, 1526, 1527}, 1);
  if (m_nMaps <= 0) return;
  AddLabel(1573, RECT{16, 145, 234, 162});
  const int visible = std::min(m_nMaps, kVisibleBoxes);
  for (int j = 0; j < visible; ++j) {
    const int top = kBoxTop + kBoxStep * j;
    CCheckBox* box = AddCheck(RECT{6, top, 220, top + kBoxHeight}, 0, L"", 2 + j, 0);
    box->SetStyle(STYLE_TEXT_COLOR, kBoxTextColor);
    m_boxes.push_back(box);
  }
}

void CMapSetWnd::ShowExtraMaps() {
  for (size_t j = 0; j < m_boxes.size(); ++j) {
    const int index = m_nFirst + static_cast<int>(j);
    char name[260] = {};
    std::wstring text;
    // Boxes past the last map keep an empty title and are cleared below, which happens once the
    // list has scrolled near its end.
    if (index < m_nMaps && CAdditionMap::GetMapName(index, name, sizeof name))
      text = platform::Cp936ToWide(name).substr(0, 260);
    m_boxes[j]->SetTitle(text.c_str());
    SetChecked(m_boxes[j], index < m_nMaps ? m_selected[static_cast<size_t>(index)] : 0);
  }
  if (GetStateVisable()) Invalidate(1);
}

void CMapSetWnd::StoreExtraMaps() {
  for (size_t j = 0; j < m_boxes.size(); ++j) {
    const int index = m_nFirst + static_cast<int>(j);
    if (index < m_nMaps) m_selected[static_cast<size_t>(index)] = Checked(m_boxes[j]);
  }
}

void CMapSetWnd::LoadValues() {
  if (!m_pDirection) return;
  LoadList(m_pDirection, &CControlCenter::GetMapDirection);
  LoadList(m_pDetail, &CControlCenter::GetMapDetail);
  CControlCenter* cc = CControlCenter::Instance();
  int count = 0;
  if (cc && Read(&CControlCenter::GetExtraMapCount, count) && count == m_nMaps && !m_boxes.empty()) {
    for (int i = 0; i < m_nMaps; ++i) {
      int shown = 0;
      cc->GetExtraMapSelect(i, shown);
      m_selected[static_cast<size_t>(i)] = shown ? 1 : 0;
    }
  }
  ShowExtraMaps();
}

void CMapSetWnd::SaveValues() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!m_pDirection || !cc) return;
  Write(&CControlCenter::SetMapDirection, Selected(m_pDirection));
  const int detail = Selected(m_pDetail);
  int stored = -1;
  // If the read fails, stored stays -1, so the selected level counts as changed and is sent.
  Read(&CControlCenter::GetMapDetail, stored);
  if (detail != stored) {
    Write(&CControlCenter::SetMapDetail, detail);
    sde::EnSysErrorCode error{};
    // A refusal by the engine is only reported on stderr; the level is already written and the
    // rest is still saved.
    if (detail >= 0 && detail < 3 && !cc->SetMapViewCfg(nullptr, kLevelNames[detail], error))
      std::fputs("error\n", stderr);
  }
  Write(&CControlCenter::SetExtraMapCount, m_nMaps);
  if (!m_boxes.empty()) {
    StoreExtraMaps();
    for (int i = 0; i < m_nMaps; ++i) {
      const int shown = m_selected[static_cast<size_t>(i)];
      cc->SetExtramapSelect(i, shown);
      CAdditionMap::SetMapShow(i, shown);
    }
  }
  SaveConfig();
}

// m_nCurrent is the map index the focus stands on, or -1 while it is above the list. The result is
// 1 only when moving up past the first box, where the names scroll and the focus stays; in the
// other cases the key goes on to the base class, which may move the focus.
int CMapSetWnd::ScrollList(WPARAM key) {
  const int before = m_nFirst;
  int kept = 0;
  if (key == VK_LEFT || key == VK_UP) {
    if (m_nCurrent <= 0) {
      m_nCurrent = -1;
    } else {
      StoreExtraMaps();
      --m_nCurrent;
      if (m_nCurrent < m_nFirst) {
        // The focus stays on the first box while the names move down.
        SetActiveControl(m_boxes.front(), 1);
        m_nFirst = std::max(0, m_nFirst - 1);
        kept = 1;
      }
    }
  } else if (key == VK_RIGHT || key == VK_DOWN) {
    if (m_nCurrent >= 0 && m_nCurrent < m_nMaps - 1) {
      StoreExtraMaps();
      // With 10 maps, first 0 and current 6, a step down finds 7 >= 7, so first becomes 1 and the
      // boxes show maps 1 to 7.
      if (m_nCurrent + 1 >= m_nFirst + kVisibleBoxes) m_nFirst = std::min(m_nFirst + 1, m_nMaps - 1);
      ++m_nCurrent;
    } else if (m_nCurrent == -1 && GetActiveControl() == m_pDetail) {
      // Entering from the detail list starts at the top again, so the ticks are stored under the
      // old m_nFirst before it is reset.
      StoreExtraMaps();
      m_nFirst = m_nCurrent = 0;
    }
  }
  if (m_nFirst != before) ShowExtraMaps();
  return kept;
}

int CMapSetWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool arrow = wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN;
  if (message == WM_KEYDOWN && arrow && !m_boxes.empty()) {
    CControl* active = GetActiveControl();
    // The active control is asked first; if it uses the arrow itself, the list must not scroll as
    // well.
    if (active && active->GetStateVisable() && active->MessageDispatch(message, wParam, lParam)) return 1;
    if (ScrollList(wParam)) return 1;
  }
  return CSettingsFormWnd::MessageDispatch(message, wParam, lParam);
}

// Needs n above kVisibleBoxes, or the step divides by zero. For n = 10 the step is 21: first 0
// gives 175 to 239 and first 3 gives 238 to 302. The thumb stays about 64 high for any n, since
// the steps always add up to 63.
void CMapSetWnd::ThumbSpan(int n, int first, int& top, int& bottom) {
  const float step = 63.0f / static_cast<float>(n - kVisibleBoxes);
  top = static_cast<int>(static_cast<float>(first) * step + 175.0f);
  bottom = static_cast<int>(309.0f - static_cast<float>(n - kVisibleBoxes - first) * step - 7.0f);
}

int CMapSetWnd::Paint(HDC hdc) {
  const int r = CSettingsFormWnd::Paint(hdc);
  // Also keeps ThumbSpan from being called with a count it cannot divide by.
  if (m_nMaps <= kVisibleBoxes) return r;
  RECT rect{};
  GetRect(rect);
  const int x = rect.right - 6;
  if (m_hTrack) SafeAlphaBlend(m_hTrack, hdc, x, kBoxTop, 6, 141, kPlacement);
  int top = 0, bottom = 0;
  ThumbSpan(m_nMaps, m_nFirst, top, bottom);
  if (m_hThumb) SafeAlphaBlend(m_hThumb, hdc, x, top, 5, bottom - top, kPlacement);
  return r;
}

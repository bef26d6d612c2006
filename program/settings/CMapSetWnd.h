/*
 * CMapSetWnd.h — the map settings (window type 43, opened from the map
 * screens' menus): orientation of the navigation map, detail level of the
 * map drawing, and which additional (terrain) maps the engine shows.
 *
 * The orientation is read by the map views when they draw.  A changed
 * detail level is pushed to the engine when the screen is left (nothing
 * is sent when it did not change).  The additional maps are listed as
 * check boxes, at most seven at once with a scroll bar beside them when
 * there are more; their selection reaches the engine (CAdditionMap) and
 * the settings when the screen is left.  The selections are stored with
 * the number of maps at that time: when the engine's count differs at the
 * next visit the stored flags are not trusted and all boxes start clear.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CMAPSETWND_H
#define PROGRAM_SETTINGS_CMAPSETWND_H

#include <vector>

#include "CSettingsFormWnd.h"

class CCheckBox;
class CCombox;

class CMapSetWnd : public CSettingsFormWnd {
 public:
  static constexpr int kVisibleBoxes = 7;
  /* Engine names of the detail levels 0 maximum, 1 normal, 2 minimum. */
  static const char* const kLevelNames[3];

  CMapSetWnd(CUWnd* parent, int type);
  ~CMapSetWnd() override;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void LoadValues() override;
  void SaveValues() override;

  /* Scroll thumb's top and bottom for map count n and first shown map. */
  static void ThumbSpan(int n, int first, int& top, int& bottom);

  CCombox* GetDirectionList() const { return m_pDirection; }
  CCombox* GetDetailList() const { return m_pDetail; }
  const std::vector<CCheckBox*>& GetBoxes() const { return m_boxes; }
  int GetMapCount() const { return m_nMaps; }
  int GetFirst() const { return m_nFirst; }
  int GetCurrent() const { return m_nCurrent; }

 protected:
  void BuildControls() override;

 private:
  /* Fills the boxes from the selection starting at first, repaints. */
  void ShowExtraMaps();
  /* Copies the boxes' states into the selection at first + j. */
  void StoreExtraMaps();
  /* The list's scrolling for a key-down; 1 when it keeps the key. */
  int ScrollList(WPARAM key);

  CCombox* m_pDirection = nullptr;
  CCombox* m_pDetail = nullptr;
  std::vector<CCheckBox*> m_boxes;
  std::vector<int> m_selected;
  int m_nMaps = 0;
  int m_nFirst = 0;
  int m_nCurrent = -1;
  HBITMAP m_hThumb = nullptr;
  HBITMAP m_hTrack = nullptr;
  bool m_bBitmaps = false;
};

#endif  // PROGRAM_SETTINGS_CMAPSETWND_H

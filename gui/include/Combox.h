/*
 * Combox.h — the combo box: a selector showing one text that opens a drop
 * list below or above itself on Return; choosing a row closes the list and
 * selects it, F3 or Escape closes it unchanged.  While open every key goes to the
 * drop list.  GUI thread only.
 */
#ifndef GUI_COMBOX_H
#define GUI_COMBOX_H

#include "BaseList.h"

enum : unsigned long {
  STYLE_COMBO_ARROW = 49,
  STYLE_COMBO_ARROW_FOCUSED = 50,
  STYLE_COMBO_HIGHLIGHT = 51,  // bitmap of the drop list's current row
  STYLE_COMBO_ROWS = 52,       // most rows shown, default 7
  STYLE_COMBO_ROW_HEIGHT = 53,  // pixels, default 28
  STYLE_COMBO_DIRECTION = 54   // 4 (default): below; anything else: above
};

/* State bit: the drop list must be placed again. */
constexpr unsigned long WS_STATE_COMBO_PLACE = 0x04;

class CCombox : public CControl {
 public:
  /* The chosen row's text. */
  void Describe(TWidgetTexts& out) override;
  CCombox();
  ~CCombox() override;
  CCombox(const CCombox&) = delete;
  CCombox& operator=(const CCombox&) = delete;

  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Null is ignored. */
  void AddString(const wchar_t* text);
  void RemoveAll(int update);
  void SetSelected(int index);
  int GetSelected() const { return m_nSelected; }
  int IsOpen() const { return m_bOpen; }
  CBaseList* GetDropList() const { return m_pList; }

 protected:
  int OnKeyReturn();
  int OnKeyBack();

 private:
  void CloseList();
  /* Repaints the window under the closed list. */
  void RepaintUnderList();
  /* Page rows and rect of the drop list from the row styles. */
  void PlaceList();

  int m_bOpen = 0;
  int m_nSelected = -1;
  int m_nOpenSelected = -1;
  CBaseList* m_pList;
};

#endif  // GUI_COMBOX_H

/*
 * PopupMenu.h — the popup menu a window opens with the menu key.
 *
 * The menu is a modal window (CPopupMenuWnd) holding one looping list
 * (CPopupMenuList) of rows (CPopupMenuItem) over a dimmed copy of the
 * screen: a box in the middle with up to six rows, scroll arrows when
 * there are more, and a footer inviting a second press of the menu key for
 * the main page: a dark bar across the box's foot with the key's sign and
 * a white caption, unlike the light rows (no arrow key reaches it).  The first paint slides the rows in from the right.  A
 * window fills the rows from MenuItem records in CUWnd::CreateMenu and
 * receives the chosen command in CUWnd::OnMenuCommand.  GUI thread only.
 */
#ifndef GUI_POPUPMENU_H
#define GUI_POPUPMENU_H

#include <memory>
#include <string>
#include <vector>

#include "ListCtrl.h"
#include "UWnd.h"

/* One row as the program gives it; the records are copied. */
namespace gui {
class FrameSurface;
}

struct MenuItem {
  HBITMAP icon;        // null for none; not owned
  std::wstring title;
  int commandId;       // what OnMenuCommand receives
  int disabled;        // grey, cannot be chosen
  int destructive = 0;  // deletes something: the menu never opens on it
};

/* Style keys of the menu list (set by the skin styler). */
enum : unsigned long {
  STYLE_MENU_BOX = 55,
  STYLE_MENU_UP_ARROW = 56,
  STYLE_MENU_DOWN_ARROW = 57,
  STYLE_MENU_ROW = 58,
  STYLE_MENU_ROW_FOCUSED = 59,
  STYLE_MENU_ROW_DISABLED = 60,
  STYLE_MENU_FOOTER = 61
};

/* The footer's caption colour and the menu key's sign drawn on it. */
constexpr COLORREF kFooterText = RGB(255, 255, 255);
constexpr COLORREF kMenuKeyFace = RGB(240, 244, 248);
constexpr COLORREF kMenuKeyEdge = RGB(138, 153, 166);
constexpr COLORREF kMenuKeyBars = RGB(27, 39, 51);
constexpr int kMenuKeyWidth = 24, kMenuKeyHeight = 16;

class CPopupMenuItem : public IItem {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "menu-item";
    out.texts = {m_title};
    out.current = m_bDisabled ? 0 : 1;
  }
  CPopupMenuItem(HBITMAP icon, const std::wstring& title, int commandId, int disabled);
  int Paint(HDC hdc) override;
  int GetCommandId() const { return m_nCommandId; }
  int IsDisabled() const { return m_bDisabled; }
  int IsDestructive() const { return m_bDestructive; }
  void SetDestructive(int on) { m_bDestructive = on ? 1 : 0; }

 private:
  HBITMAP m_hIcon;
  std::wstring m_title;
  int m_nCommandId;
  int m_bDisabled;
  int m_bDestructive = 0;
};

class CPopupMenuList : public CListCtrl {
 public:
  /* Six rows a page, one column, looping; styled by the skin styler. */
  CPopupMenuList();
  ~CPopupMenuList() override;

  /* Replaces the rows with copies of the records; fewer than six rows
   * shrink the page.  The first enabled row that deletes nothing is
   * current; without one no row is (Up or Down then picks one). */
  void SetMenuData(const MenuItem* items, int count);
  /* The first paint builds the backdrop and slides the rows in; later
   * paints restore the backdrop and draw the rows. */
  int Paint(HDC hdc) override;

  /* The box and the row rectangles of the last paint (screen pixels). */
  const RECT& GetBoxRect() const { return m_box; }
  const std::vector<RECT>& GetRowRects() const { return m_rowRects; }
  /* What the screen showed when the menu first painted; null before. */
  HDC GetCoveredDC() const;
  /* The footer bar across the box's foot (screen pixels, after a paint). */
  RECT FooterRect() const;
  /* "进入主菜单", or "Go to Main" in English (language id 1). */
  static std::wstring FooterCaption();

 protected:
  void PaintBackdrop();
  void PaintRows(HDC hdc);

 private:
  void Layout();

  std::vector<RECT> m_rowRects;
  std::unique_ptr<gui::FrameSurface> m_covered;
  RECT m_box = {0, 0, 0, 0};
  int m_nVisible = 0;
  int m_bFirstPaint = 1;
};

class CPopupMenuWnd : public CUWnd {
 public:
  explicit CPopupMenuWnd(CUWnd* parent);
  ~CPopupMenuWnd() override;

  /* The list over the same rectangle, the window's only control. */
  int Create(CWidget* owner, const RECT& rect) override;
  /* 0x415: ends with the current row's command id, 0 when it is disabled
   * or there is none. */
  int OnNotify(TNotifyMessage* msg) override;
  /* VK_F5 down ends the menu with -1, and so does Escape (as the back key
   * does); F5 always goes on. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* A menu never opens a menu. */
  int ShowMenu() override { return 0; }
  /* The window's, with the footer's caption as its text. */
  void Describe(TWidgetTexts& out) override;
  /* Puts back, into hdc, what the screen showed before the menu opened. */
  void RestoreCovered(HDC hdc);

  void SetMenuData(const MenuItem* items, int count) { m_pList->SetMenuData(items, count); }
  CPopupMenuList* GetList() const { return m_pList; }

 private:
  CPopupMenuList* m_pList;
};

#endif  // GUI_POPUPMENU_H

/*
 * Widget.h — CWidget, the root of everything on the screen, and CControl,
 * the base of focusable controls.
 *
 * A widget has an owner (who receives its notifications), an id from a
 * process-wide counter, a rectangle in screen pixels, state bits and a table
 * of style values (bitmaps, colours, numbers) keyed by small numbers.  It
 * draws its background and text from that table into the main frame's
 * drawing surface; nothing here is a platform window.  GUI thread only.
 */
#ifndef GUI_WIDGET_H
#define GUI_WIDGET_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Types.h"

/* A notification from a widget to its owner.  Code and sender are 32-bit
 * words; the two parameters are pointer-wide because senders pass
 * addresses in them. */
struct TNotifyMessage {
  uint32_t code;
  uint32_t sender;  // widget id of the sender
  uintptr_t p1;
  uintptr_t p2;
};

enum EnWidgetType { WIDGET_CONTROL = 0, WIDGET_WINDOW = 1 };

/* State bits. */
enum : unsigned long {
  WS_STATE_CREATED = 0x01,
  WS_STATE_ACTIVE = 0x02,
  WS_STATE_CONTROL_SPECIFIC = 0x04,
  WS_STATE_VISIBLE = 0x08,
  WS_STATE_ENABLED = 0x10,
  WS_STATE_FOCUSABLE = 0x40
};

/* The grey of what cannot be used, one look for menu rows, keys, buttons,
 * check boxes and radios: their text in it, their pictures washed pale. */
constexpr COLORREF kDisabledGrey = 0xA0A0A0;

/* Style keys shared by every widget (the defaults apply when a key is
 * absent). */
enum : unsigned long {
  STYLE_BACK_BMP = 0,          // background bitmap, normal
  STYLE_BACK_BMP_ACTIVE = 1,   // background bitmap, active
  STYLE_BACK_PLACEMENT = 2,    // placement code, default 136
  STYLE_FILL_COLOR = 3,        // default white
  STYLE_FILL_OPACITY = 4,      // default 255
  STYLE_FRAME = 5,             // non-zero: 2-pixel black frame
  STYLE_NO_BACKGROUND = 6,     // non-zero: no background at all
  STYLE_THREE_PIECE = 7,       // non-zero: left/middle/right pieces
  STYLE_PIECE_LEFT = 8,
  STYLE_PIECE_RIGHT = 9,
  STYLE_PIECE_MIDDLE = 10,
  STYLE_PIECE_LEFT_ACTIVE = 11,
  STYLE_PIECE_RIGHT_ACTIVE = 12,
  STYLE_PIECE_MIDDLE_ACTIVE = 13,
  STYLE_BUTTON_ICON = 14,
  STYLE_FONT_SIZE = 17,        // default 17
  STYLE_TEXT_COLOR = 18,       // default black
  STYLE_TEXT_COLOR_ACTIVE = 19,  // default white
  STYLE_TEXT_FLAGS = 20        // FT_DrawText flags, default 12
};

/* Notification codes. */
enum : uint32_t {
  NM_RELEASE_MENU = 0x403,
  NM_REQUEST_FOCUS = 0x404,
  NM_CLOSE_CHILD = 0x405,
  NM_BUTTON_PRESSED = 0x40D,
  NM_EDIT_REQUEST = 0x40E,
  NM_SYMBOL_CHOSEN = 0x40F,
  NM_DROPLIST_BACK = 0x411,
  NM_INPUT_MODE = 0x412,
  NM_ITEM_CHOSEN = 0x415,
  NM_ITEM_CHANGED = 0x416,
  NM_VALUE_CHANGED = 0x418,
  NM_EDIT_CHANGED = 0x419,
  NM_MODE_KEY = 0x41B,
  NM_TIMER = 0x432,
  NM_NUMBER_DONE = 0x43C
};

class CWidget;

/* What a widget shows, as the key script's "texts" dump reports it: its
 * kind, its texts in reading order, the rows of a list (each row's cells),
 * the current row or choice (-1: none) and the widgets it holds (each
 * described in turn when visible). */
struct TWidgetTexts {
  std::string kind = "widget";
  std::vector<std::wstring> texts;
  std::vector<std::vector<std::wstring>> rows;
  int current = -1;
  std::vector<CWidget*> children;
  CWidget* focus = nullptr;  // the child that takes the keys, when one does
  /* The row (or item) the widget's last paint drew selected, and where
   * (screen pixels); -1 when it drew none. */
  int shown = -1;
  RECT shownRect = {0, 0, 0, 0};
  /* A list's rows on its page: what each last drew, and of which text,
   * is told under "rowsDrawn", so a row drawn shortened can be found. */
  std::vector<CWidget*> rowWidgets;
};

class CWidget {
 public:
  CWidget();
  virtual ~CWidget();

  virtual int Invalidate(int updateScreen) = 0;
  virtual int Paint(HDC hdc) = 0;
  virtual int OnNotify(TNotifyMessage* msg) = 0;
  virtual int Create(CWidget* owner, const RECT& rect) = 0;
  virtual int NotifyParent(uint32_t code, uintptr_t p1, uintptr_t p2);
  virtual int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void OnShow(unsigned long) {}
  virtual void OnHide(unsigned long) {}
  virtual EnWidgetType GetWidgetType() = 0;
  /* Fills in what the widget shows; every widget type answers. */
  virtual void Describe(TWidgetTexts& out);

  unsigned int GetWidgetID() const { return m_nWidgetID; }
  void SetOwner(CWidget* owner) { m_pOwner = owner; }
  CWidget* GetOwner() const { return m_pOwner; }

  void GetRect(RECT& rect) const { rect = m_rect; }
  /* Stores the rectangle scaled from design to screen coordinates. */
  void SetRect(const RECT& rect);
  /* Stores the rectangle as given (screen coordinates). */
  void ReSetRect(const RECT& rect) { m_rect = rect; }

  int GetState(unsigned long mask) const { return (m_state & mask) ? 1 : 0; }
  void SetState(unsigned long mask, int on);
  void SetStateEnable(int on) { SetState(WS_STATE_ENABLED, on); }
  /* Own bit set and, for a control, every owner up to the nearest window
   * enabled too. */
  int GetStateEnable();
  void SetStateVisable(int on) { SetState(WS_STATE_VISIBLE, on); }
  int GetStateVisable();

  /* The value, 0 when absent; an absent key is then added with value 0. */
  unsigned long GetStyle(unsigned long key);
  /* 1 and the value when present; 0 when absent (nothing is added). */
  int GetStyle(unsigned long key, unsigned long& value) const;
  /* Returns the previous value (0 when absent). */
  unsigned long SetStyle(unsigned long key, unsigned long value);
  /* Key 0 := normal; key 1 := active, or normal when active is null. */
  void SetBackBMP(HBITMAP normal, HBITMAP active);
  /* Texts this widget's last drawing of each left partly out of its field
   * (at most kCutTextsKept, newest last). */
  const std::vector<std::wstring>& GetCutTexts() const { return m_cutTexts; }
  static constexpr size_t kCutTextsKept = 16;
  /* Where the widget's last paint drew each of its texts (a wrapped text
   * line by line), for the texts dump's overlap check; at most
   * kDrawnTextsKept. */
  struct DrawnText {
    std::wstring text;   // as drawn: a line of a wrapped text, a shortened one
    std::wstring whole;  // the text the widget shows, of which this is drawn
    RECT box;
  };
  const std::vector<DrawnText>& GetDrawnTexts() const { return m_drawnTexts; }
  void ForgetDrawnTexts() { m_drawnTexts.clear(); }
  static constexpr size_t kDrawnTextsKept = 32;
  /* 1 and the inside of the frame (screen pixels) that the widget's last
   * background drew around its plate, when that background has one: a rim
   * of another colour than the plate's, as a stretched plate picture with
   * an edge or the 2-pixel frame style draws it.  0 for a background
   * without a frame.  Texts belong inside it, kPlateMargin from it. */
  int GetPlate(RECT& plate) const;
  static constexpr int kPlateMargin = 3;
  /* A new paint begins (a window's or a control's repaint): each widget's
   * next text forgets the places of its earlier paint. */
  static void NextPaintPass() { ++s_paintPass; }

  /* Ids handed out so far; the next widget gets this one. */
  static unsigned int m_iCounter;

 protected:
  void DrawBackGround(HDC hdc);
  /* Measures the frame of the background just drawn in r (see GetPlate);
   * DrawBackGround calls it, widgets that draw their background themselves
   * call it after (with an empty r when they drew none). */
  void NotePlate(HDC hdc, const RECT& r);
  /* rect kept inside the plate, kPlateMargin from its frame, when the
   * background has a frame; rect itself otherwise. */
  RECT InsidePlate(const RECT& rect) const;
  /* The focus look of a field that has no focused picture of its own: a
   * frame in the list selection's blue just inside its rectangle. */
  void DrawFocusFrame(HDC hdc);
  /* Controls that can be disabled (buttons, check boxes, radios) call this
   * once: while disabled, their text is drawn in kDisabledGrey. */
  void ShowsDisabledLook() { m_bDisabledLook = true; }
  /* While such a control is disabled: its picture in r washed towards
   * white; drawn after the picture, before the text. */
  void DrawDisabledWash(HDC hdc, const RECT& r);
  /* One line in rect; one too wide for it at the widget's font size is
   * drawn at the largest size down to kSmallestFitSize that fits. */
  void DrawNormalText(HDC hdc, const wchar_t* text, const RECT& rect);
  static constexpr int kSmallestFitSize = 13;
  /* Wrapped over the lines that fit in rect from line firstLine on, "..."
   * ending the last when more is left: between words when atWords (labels),
   * else wherever a line is full (an edit field, whose caret counts so). */
  void DrawMultiText(HDC hdc, const wchar_t* text, const RECT& rect, int firstLine, bool atWords = false);
  void DrawTextSuspen(HDC hdc, const wchar_t* text, const RECT& rect);
  /* A field's text in rect at the widget's font size, never beyond rect:
   * where rect holds one line, drawn smaller down to kSmallestFitSize,
   * else its start and end around "..."; where it holds more, wrapped
   * between words, the last line ending in "..." when more is left. */
  void DrawFieldText(HDC hdc, const std::wstring& text, const RECT& rect);
  /* The font size at which one line of text fits width: size, or smaller
   * down to kSmallestFitSize. */
  static int FittingFontSize(const wchar_t* text, int width, int size);
  /* Records whether the last drawing of text left part of it out, and
   * where FT_DrawText drew it, for the texts dump; for widgets that draw
   * with FT_DrawText themselves. */
  void NoteTextFit(const std::wstring& text, bool cut);
  /* NoteTextFit for text just drawn with FT_DrawText: its shortened form
   * (a part of the text shown, never cut) where FT_DrawText drew one. */
  void NoteDrawnText(const std::wstring& text);
  /* One line of text in rect with FT_DrawText's flags, at size or at the
   * smaller size it fits (which stays set), its fit recorded. */
  void DrawFittedText(HDC hdc, const std::wstring& text, const RECT& rect, unsigned int flags, int size);
  /* While one lives, the widget's drawings are parts (lines, a shortened
   * form) of `whole`, the text it shows. */
  class WholeTextScope {
   public:
    WholeTextScope(CWidget& w, const std::wstring& whole) : m_w(w), m_was(w.m_wholeText) { w.m_wholeText = whole; }
    ~WholeTextScope() { m_w.m_wholeText = m_was; }
    WholeTextScope(const WholeTextScope&) = delete;
    WholeTextScope& operator=(const WholeTextScope&) = delete;

   private:
    CWidget& m_w;
    std::wstring m_was;
  };

  /* The style value of key, fallback when absent. */
  unsigned long StyleOr(unsigned long key, unsigned long fallback) const;

  unsigned long m_state;

 private:
  template <class F>
  int StateUpChain(unsigned long bit, F ownerQuery);
  void DrawTextW(HDC hdc, const wchar_t* text, int count, const RECT& rect);

  CWidget* m_pOwner;
  unsigned int m_nWidgetID;
  RECT m_rect;
  std::map<unsigned long, unsigned long> m_styles;
  std::vector<std::wstring> m_cutTexts;
  bool m_bDisabledLook = false;
  std::vector<DrawnText> m_drawnTexts;
  std::wstring m_wholeText;
  unsigned m_drawnPass = 0;
  RECT m_plate = {0, 0, 0, 0};
  bool m_hasPlate = false;
  static unsigned s_paintPass;
};

class CControl : public CWidget {
 public:
  CControl();
  ~CControl() override;

  int Invalidate(int updateScreen) override;
  int OnNotify(TNotifyMessage*) override { return 0; }
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT, WPARAM, LPARAM) override { return 0; }
  EnWidgetType GetWidgetType() override { return WIDGET_CONTROL; }

  virtual void OnFocus() { SetState(WS_STATE_ACTIVE, 1); }
  virtual void OnLostFocus() { SetState(WS_STATE_ACTIVE, 0); }
  virtual int IsStorFocus() { return GetState(WS_STATE_FOCUSABLE); }

  void SetTabOrder(int vertical, int horizontal) {
    m_nVTabOrder = vertical;
    m_nHTabOrder = horizontal;
  }
  int GetVTabOrder() const { return m_nVTabOrder; }
  int GetHTabOrder() const { return m_nHTabOrder; }
  void SetStateActive(int on) { SetState(WS_STATE_ACTIVE, on); }
  int GetStateActive() const { return GetState(WS_STATE_ACTIVE); }
  void SetStorFocus(int on) { SetState(WS_STATE_FOCUSABLE, on); }
  /* Asks the owner for the focus (notification 0x404 with this control). */
  void SetFocus();
  /* Before its owner paints it into the drawing surface hdc: keeps the
   * pixels under it when its picture lets them show through (rounded
   * corners, a soft edge), so that painted alone later (a focus move) it
   * starts from them, never from its own last look. */
  void KeepBackdrop(HDC hdc);

 private:
  struct Backdrop;
  // What lay under the control at the owner's last paint (see KeepBackdrop).
  std::unique_ptr<Backdrop> m_backdrop;
  int m_nVTabOrder = 0;
  int m_nHTabOrder = 0;
};

/* The widget and its visible children, as they describe themselves, as one
 * line of UTF-8 JSON: {"kind", "texts", "rows" (when any), "current" (when
 * set), "cut" (those of its texts and row cells that its last drawing left
 * partly out of their field, when any), "drawn" ([text, left, top, right,
 * bottom] for each text or line of one that its last paint drew, when any),
 * "plate" ([left, top, right, bottom] inside its background's frame, when
 * that has one), "children" (when any), "shown" and "shownRect" [left, top, right, bottom]
 * (the row its last paint drew selected, when any)}. */
std::string DescribeAsJson(CWidget& root);

#endif  // GUI_WIDGET_H

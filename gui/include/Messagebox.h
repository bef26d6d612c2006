/*
 * Messagebox.h — the full-screen message box of every confirmation,
 * warning and notice.
 *
 * ShowMessagebox puts the box over the topmost window as that window's
 * first control and runs its own message loop until a button is chosen:
 * 1 OK, 2 Yes, 4 No, 8 Cancel.  Cancel is also the answer to the back key,
 * the time-out (counted in the application's 500 ms ticks), the exit
 * request, VK_F7 and the quit message; the last three are handed on to
 * the outer loop.  While the box waits, timers, fix notifications and the
 * program's own messages reach the application under the screen lock, so
 * the program works on underneath.  A second request while a box is shown
 * replaces its texts.  GUI thread only.
 */
#ifndef GUI_MESSAGEBOX_H
#define GUI_MESSAGEBOX_H

#include <string>
#include <vector>

#include "Widget.h"
#include "platform/Window.h"

class CUWnd;

/* Style key of the title bar bitmap; keys 0 and 1 are the button bitmaps
 * (normal, focused). */
enum : unsigned long { STYLE_MSGBOX_TITLE = 63 };

/* Button ids, also the results. */
enum : int { MB_BUTTON_OK = 1, MB_BUTTON_YES = 2, MB_BUTTON_NO = 4, MB_BUTTON_CANCEL = 8 };

class CMessagebox : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "messagebox";
    out.texts = {m_title, m_text};
    for (const Button& b : m_buttons) out.texts.push_back(m_captions[CaptionIndex(b.id)]);
    out.current = m_nFocused;
  }
  struct Button {
    int id;
    int left, top, right, bottom;  // design coordinates
  };

  CMessagebox();
  ~CMessagebox() override;
  CMessagebox(const CMessagebox&) = delete;
  CMessagebox& operator=(const CMessagebox&) = delete;

  /* Shows the box and waits for the answer: the chosen button's id; 0 when
   * there is no active window or a box is shown already (which then takes
   * the new title, text and time-out).  Seconds <= 0 never time out. */
  static int ShowMessagebox(const std::wstring& title, const std::wstring& text, int buttons, int seconds, int dim,
                            int repaintOnClose);
  /* Removes a shown box (1) and deletes the box in any case. */
  static int HideMessagebox();
  /* The box, made and styled when there is none. */
  static CMessagebox* GetMessagebox();
  static void ReleaseMessagebox();
  static int IsVisible() { return m_bVisible; }
  static int IsMessageBoxPopuping() { return m_bPopuping; }
  static void SetMessageBoxPopupingState(int on) { m_bPopuping = on; }

  /* Returns 0: the window's later controls are not painted over it. */
  int Paint(HDC hdc) override;

  /* Where the text is drawn (design coordinates of the full-screen box),
   * wrapped between words, at kTextSize pixels: what a caller measures a
   * text against to know whether it fits. */
  static RECT TextRect();
  static constexpr int kTextSize = 17;

  /* The skin styler writes the captions of buttons 1, 2, 4 and 8 (at most
   * 29 characters each). */
  void SetCaption(int id, const wchar_t* caption);
  const std::vector<Button>& GetButtons() const { return m_buttons; }
  int GetFocusedButton() const { return m_nFocused; }
  int GetCountdown() const { return m_nCountdown; }
  const std::wstring& GetTitle() const { return m_title; }
  const std::wstring& GetText() const { return m_text; }

  static CMessagebox* m_pMessagebox;
  static int m_bVisible;
  static int m_bPopuping;

 protected:
  /* One message of the box's loop: > 0 ends it with that result. */
  int ProcessMessage(const MSG& msg);

 private:
  static int CaptionIndex(int id);
  void ReleaseBackdrop();

  wchar_t m_captions[4][30];
  CUWnd* m_pWnd = nullptr;
  std::wstring m_title;
  std::wstring m_text;
  std::vector<Button> m_buttons;
  int m_nFocused = 0;
  int m_bRepaintOnClose = 1;
  int m_nCountdown = 0;
  int m_bDim = 0;
  HDC m_hBackDC = nullptr;
  HBITMAP m_hBackBmp = nullptr;
  HGDIOBJ m_hBackOld = nullptr;
  bool m_bComposing = false;  // the window paints what lies under the box
};

#endif  // GUI_MESSAGEBOX_H

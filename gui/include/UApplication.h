/*
 * UApplication.h — the application, its main frame and the message loop.
 *
 * The whole user interface runs in one full-screen window on one thread.
 * The program derives its application from IUApplication and its main
 * frame from IUMainFrame and supplies, through pure virtual operations, the
 * frame itself, a window manager (IUWndMng) and a skin styler
 * (IUSkinStyler).  The frame owns the window's screen DC and three
 * off-screen 16-bit R5G6B5 surfaces of screen size: the scratch surface
 * (GetActiveDC; bitmaps are selected into it as blit sources), the drawing
 * surface (GetDC; every widget paints here) and the saved surface
 * (GetMemDC; transitions 16–19, the menu's backdrop, colour fills).  The
 * frame copies the drawing surface to the screen, at once or through one
 * of 20 transition effects.
 *
 * MyGetMessage is the message fetch of every loop of the system: after a
 * key-down or a fix notification it thins out a burst of queued input.
 *
 * Threads: everything runs on the GUI thread except PostUMessage, which any
 * thread may call.
 */
#ifndef GUI_UAPPLICATION_H
#define GUI_UAPPLICATION_H

#include <cstddef>

#include "platform/Gdi.h"
#include "platform/Types.h"
#include "platform/Window.h"

class CScreenGlobalInfo;
class CUWnd;
class CWidget;
class IUMainFrame;

/* Window messages the framework defines or relies on. */
enum : UINT {
  UM_GPS_FIX = 0x40B,        // fix notification from the receiver library
  UM_MAIN_PAGE = 0x425,      // back to the main page (menu key in a menu)
  UM_TIMER = 0x432,          // timer notification: wParam, lParam = its ids
  UM_APP_TICK_ID = 0x433,    // second id of the 500 ms application tick
  UM_EXIT_REQUEST = 0x43E    // the program's exit request
};

class IUApplication {
 public:
  IUApplication();
  virtual ~IUApplication();
  virtual IUMainFrame* CreateMainFrame() = 0;

  /* Registers the window class, creates the window, then the main frame.
   * 1 on success, 0 when the class or the window cannot be made. */
  int Create(HINSTANCE instance, const wchar_t* title, const wchar_t* className, HICON icon);
  /* Runs the loop until the quit message; returns its code. */
  int Run();
  /* Posts the quit message with the code. */
  void Exit(int code);
  HWND GetWnd() const { return m_hWnd; }

  /* Objects made with new are marked here, so ReleaseApplication deletes
   * only those and never an application of static storage. */
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  static IUApplication* s_instance;

 private:
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND m_hWnd = nullptr;
};

class IUWndMng {
 public:
  virtual void CloseWnd(unsigned int widgetId) = 0;
  virtual CUWnd* GetActiveWnd() = 0;

 protected:
  ~IUWndMng() = default;
};

/* Sets the style keys of a framework control when it is built and gives
 * back what it took when it goes.  The program implements it. */
class IUSkinStyler {
 public:
  virtual ~IUSkinStyler() = default;
  virtual void ApplyTextInputSkin(CWidget* w) = 0;
  virtual void ReleaseTextInputSkin() = 0;
  virtual void ApplyModePanelSkin(CWidget* w) = 0;
  virtual void ReleaseModePanelSkin() = 0;
  virtual void ApplySymbolKeySkin(CWidget* w) = 0;
  virtual void ReleaseSymbolKeySkin() = 0;
  virtual void ApplyComboxSkin(CWidget* w) = 0;
  virtual void ReleaseComboxSkin() = 0;
  virtual void ApplyCheckBoxSkin(CWidget* w) = 0;
  virtual void ReleaseCheckBoxSkin() = 0;
  virtual void ApplyPopupMenuSkin(CWidget* w) = 0;
  virtual void ReleasePopupMenuSkin() = 0;
  virtual void ApplyRadioSkin(CWidget* w) = 0;
  virtual void ReleaseRadioSkin() = 0;
  virtual void ApplyMessageboxSkin(CWidget* w) = 0;
  virtual void ReleaseMessageboxSkin() = 0;
};

/* A styler that gives nothing: controls keep their fill colours.  Programs
 * and tests derive from it to style only the controls they care about. */
class CEmptySkinStyler : public IUSkinStyler {
 public:
  void ApplyTextInputSkin(CWidget*) override {}
  void ReleaseTextInputSkin() override {}
  void ApplyModePanelSkin(CWidget*) override {}
  void ReleaseModePanelSkin() override {}
  void ApplySymbolKeySkin(CWidget*) override {}
  void ReleaseSymbolKeySkin() override {}
  void ApplyComboxSkin(CWidget*) override {}
  void ReleaseComboxSkin() override {}
  void ApplyCheckBoxSkin(CWidget*) override {}
  void ReleaseCheckBoxSkin() override {}
  void ApplyPopupMenuSkin(CWidget*) override {}
  void ReleasePopupMenuSkin() override {}
  void ApplyRadioSkin(CWidget*) override {}
  void ReleaseRadioSkin() override {}
  void ApplyMessageboxSkin(CWidget*) override {}
  void ReleaseMessageboxSkin() override {}
};

class IUMainFrame {
 public:
  explicit IUMainFrame(HWND hwnd);
  /* Releases the surfaces and the window DC. */
  virtual ~IUMainFrame();
  /* The framework's part of message routing: the active window first, then
   * the back key closes it.  The program's override calls this for what it
   * does not handle itself. */
  virtual int MainFrameProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual IUWndMng* GetWndMng() = 0;
  virtual IUSkinStyler* GetSkinStyler() = 0;

  HWND GetWnd() const { return m_hWnd; }
  HDC GetScreenDC() const { return m_hScreenDC; }
  HDC GetActiveDC() const { return m_hMemDC[0]; }
  HDC GetDC() const { return m_hMemDC[1]; }
  HDC GetMemDC() const { return m_hMemDC[2]; }
  int GetFrameWidth() const { return m_nWidth; }
  int GetFrameHeight() const { return m_nHeight; }
  /* The surfaces' header: 16-bit top-down, BI_BITFIELDS with the R5G6B5
   * masks following it. */
  const BITMAPINFO& GetBM() const { return m_bmi.info; }
  void SetLanguageID(int id) { m_nLanguageID = id; }
  int GetLanguageID() const { return m_nLanguageID; }

  /* The 16-bit pixels of the surface selected into that memory DC; null for
   * any other DC. */
  uint16_t* GetBufferByDC(HDC hdc) const;
  CScreenGlobalInfo* GetScreenGlobalInfo() const;
  /* Posts to the application window; any thread. */
  void PostUMessage(UINT message, WPARAM wParam, LPARAM lParam);
  CUWnd* GetActiveWnd();

  void LockScreen(const RECT* rect);
  void UnLockScreen();
  void ClearLock();
  /* Shows the drawing surface, honouring the screen lock. */
  void Invalidate();
  /* Shows the drawing surface, through transition `effect` when animate. */
  void UpdateScreen(int animate, int effect);
  /* Plays one transition from source onto screen. */
  void DynmicUpdate(HDC screen, HDC source, int effect);

  int GetLockCount() const { return m_nLockCount; }

 private:
  void CreateSreenDC();
  void DeleteSreenDC();

  HWND m_hWnd;
  HDC m_hScreenDC = nullptr;
  HDC m_hMemDC[3] = {nullptr, nullptr, nullptr};
  HBITMAP m_hDib[3] = {nullptr, nullptr, nullptr};
  HGDIOBJ m_hOldBmp[3] = {nullptr, nullptr, nullptr};
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLockCount = 0;
  RECT m_lockRect = {0, 0, 0, 0};
  uint16_t* m_pBits[3] = {nullptr, nullptr, nullptr};
  struct {
    BITMAPINFO info;     // its one colour entry holds the red mask
    RGBQUAD moreMasks[2];  // green and blue masks follow it
  } m_bmi;
  int m_nLanguageID = 0;
};

IUApplication* GetApplication();
/* The cached frame; made through the application's CreateMainFrame when
 * there is none yet. */
IUMainFrame* GetMainFrame();
/* Releases the application: deletes it when it was made with new, and
 * forgets it in any case. */
void ReleaseApplication();

/* Fetches the next message of the thread (the window and range arguments
 * are ignored).  After a key-down or a fix notification it drains what is
 * queued at that moment: of key-downs, key-ups, fix notifications and timer
 * notifications at most one more of the fetched number and two of any
 * other survive; every other message is kept, in order and with its
 * window. */
BOOL MyGetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last);

namespace gui {
/* The pause between transition steps; the platform's Sleep unless a test
 * installs its own (to see each step on the manual clock).  Null restores
 * Sleep. */
typedef void (*PauseFn)(DWORD ms);
void SetPauseHook(PauseFn fn);
}  // namespace gui

#endif  // GUI_UAPPLICATION_H

/*
 * Window.h — window classes, windows, thread message queues, timers, keys
 * and screen metrics of the device platform layer.
 *
 * The GUI framework runs the one full-screen application window and its
 * message loop on these; other threads post to it (the receiver's fix
 * notification, the services' requests).
 *
 * How this layer behaves:
 *  - Each thread gets a message queue on its first call of a message function
 *    (GetMessage, PeekMessage, CreateWindow …).  PostThreadMessage to a
 *    thread without one fails with ERROR_INVALID_THREAD_ID, as on the device.
 *  - Messages posted by one thread arrive in the order posted.  GetMessage
 *    and PeekMessage look, in this order, at: messages sent from other
 *    threads (handled inside the call), posted messages, the quit request of
 *    PostQuitMessage, WM_PAINT for an invalid window of the thread, due
 *    WM_TIMER messages.
 *  - SendMessage to a window of another thread posts the call to that thread
 *    and waits until its message loop has run it (handling messages sent to
 *    the waiting thread meanwhile); it returns 0 when the window or its
 *    thread goes away first.
 *  - Timers follow GetTickCount (the platform clock, Clock.h), so tests move
 *    them with platform::clock::AdvanceMs.  A timer is due once its interval
 *    has elapsed since it was set or last fetched; late timers fire once, not
 *    once per missed interval.  They belong to the thread that set them (the
 *    window's thread when a window is given) and come out of that thread's
 *    GetMessage/PeekMessage; DispatchMessage runs a TIMERPROC given to
 *    SetTimer.  KillTimer(NULL, id) finds a thread timer from any thread.
 *  - Windows have no frame or caption: the client area is the whole window.
 *    All top-level windows draw on the one screen surface (Display.h).
 *    CW_USEDEFAULT places a window over the whole screen.
 *  - Keys come from the display (Display.h: SDL keyboard or the key script)
 *    as WM_KEYDOWN/WM_KEYUP posted to the focus window (else the active
 *    window).  lParam: bits 0–15 repeat count 1, bit 30 previous state
 *    (set on auto-repeat and key-up), bit 31 set on key-up.
 *    TranslateMessage adds WM_CHAR for digits, letters (lower case unless
 *    Shift is down), space, VK_RETURN ('\r'), VK_BACK (8), VK_ESCAPE (27),
 *    VK_TAB (9).
 *  - A window is destroyed by its own thread only; DestroyWindow sends
 *    WM_DESTROY to it and its children, kills their timers and drops the
 *    focus and activation they held.
 *
 * Threads: every function may be called from any thread unless it names the
 * caller's thread.  Window procedures run on the window's thread.  Internal
 * state is guarded by one window-table lock and one lock per queue; no lock
 * is held while a window procedure, a TIMERPROC or a sent message runs.
 */
#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

#include "platform/Types.h"

/* ---- Records --------------------------------------------------------------- */

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time; /* GetTickCount when posted */
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASS, WNDCLASSW, *PWNDCLASS, *LPWNDCLASS;

typedef struct tagCREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

/* ---- Messages -------------------------------------------------------------- */

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HIBERNATE 0x03FF
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* ---- Styles, commands, indices ---------------------------------------------- */

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_EX_TOPMOST 0x00000008L

#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_BROADCAST ((HWND)0xFFFF)

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID
#define DWL_MSGRESULT 0
#define DWL_USER 8

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

/* ---- Virtual keys ----------------------------------------------------------- */

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
/* '0'–'9' are 0x30–0x39 and 'A'–'Z' 0x41–0x5A. */
#define VK_LWIN 0x5B
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3

/* ---- Window classes and windows --------------------------------------------- */

/* Returns a non-zero class atom; 0 when the name is registered already
   (ERROR_CLASS_ALREADY_EXISTS) or the record is incomplete. */
PLATFORM_API WORD RegisterClass(const WNDCLASS* wc);
PLATFORM_API BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, LPWNDCLASS wc);

/* Creates a window owned by the calling thread and sends it WM_CREATE
   (lParam: the CREATESTRUCT); a WM_CREATE result of -1 destroys it again and
   NULL is returned.  WS_VISIBLE shows (and activates) a top-level window. */
PLATFORM_API HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
PLATFORM_API HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                               int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);
/* Returns whether the window was visible before. */
PLATFORM_API BOOL ShowWindow(HWND hwnd, int cmdShow);
/* Sends WM_PAINT now when the window has an invalid area. */
PLATFORM_API BOOL UpdateWindow(HWND hwnd);
/* NULL rect: the whole client area.  NULL hwnd: every window. */
PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API HWND GetParent(HWND hwnd);
PLATFORM_API HWND SetFocus(HWND hwnd);
PLATFORM_API HWND GetFocus(void);
PLATFORM_API HWND SetActiveWindow(HWND hwnd);
PLATFORM_API HWND GetActiveWindow(void);
PLATFORM_API BOOL SetForegroundWindow(HWND hwnd);
PLATFORM_API HWND GetForegroundWindow(void);
/* By class name and/or title (either may be NULL).  Also finds the shell's
   recorded windows (Shell.h). */
PLATFORM_API HWND FindWindow(LPCWSTR className, LPCWSTR windowName);
PLATFORM_API BOOL SetWindowText(HWND hwnd, LPCWSTR text);
PLATFORM_API int GetWindowText(HWND hwnd, LPWSTR buffer, int maxCount);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
/* Slots: GWL_USERDATA, GWL_WNDPROC, GWL_STYLE, GWL_EXSTYLE, GWL_ID and byte
   offsets 0 … cbWndExtra−4 of the class's extra bytes.  SetWindowLong returns
   the previous value; GWL_STYLE changes only the stored bits. */
PLATFORM_API LONG GetWindowLong(HWND hwnd, int index);
PLATFORM_API LONG SetWindowLong(HWND hwnd, int index, LONG value);
/* Pointer-sized forms for GWLP_USERDATA, GWLP_WNDPROC and extra bytes
   (offsets 0 … cbWndExtra−8). */
PLATFORM_API LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
PLATFORM_API LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* WM_CLOSE → DestroyWindow; WM_PAINT → validates; WM_ERASEBKGND → fills with
   the class brush; everything else → 0. */
PLATFORM_API LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

PLATFORM_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

/* ---- Messages and queues ---------------------------------------------------- */

/* Posts to the window's thread (NULL: the calling thread's queue). */
PLATFORM_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* Asks the calling thread's loop to end: GetMessage returns 0 with a WM_QUIT
   whose wParam is exitCode once the posted messages are handled. */
PLATFORM_API void PostQuitMessage(int exitCode);
/* Blocks until a message arrives; 0 for WM_QUIT, -1 for a bad window. */
PLATFORM_API BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LRESULT DispatchMessage(const MSG* msg);
/* Blocks until a posted or sent message, or a due timer or paint, is waiting. */
PLATFORM_API BOOL WaitMessage(void);
/* The time (GetTickCount) of the message last fetched by this thread. */
PLATFORM_API DWORD GetMessageTime(void);

/* ---- Timers ----------------------------------------------------------------- */

/* With a window: the timer (hwnd, id), replacing one of that pair, returns id.
   Without: a new thread timer of the calling thread; returns its id.
   elapse is in milliseconds of the platform clock (0 counts as 1). */
PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

/* ---- Rectangles ------------------------------------------------------------ */

PLATFORM_API BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT r);
PLATFORM_API BOOL CopyRect(LPRECT dst, const RECT* src);
PLATFORM_API BOOL IsRectEmpty(const RECT* r);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);
PLATFORM_API BOOL PtInRect(const RECT* r, POINT pt);
PLATFORM_API BOOL OffsetRect(LPRECT r, int dx, int dy);
PLATFORM_API BOOL InflateRect(LPRECT r, int dx, int dy);
/* FALSE (and an empty *dst) when the rectangles do not overlap. */
PLATFORM_API BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
/* The smallest rectangle holding both; empty inputs are ignored. */
PLATFORM_API BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);

/* ---- Keys, metrics ----------------------------------------------------------- */

/* Bit 15 set while the key is down (from the display's key events). */
PLATFORM_API SHORT GetKeyState(int vk);
PLATFORM_API SHORT GetAsyncKeyState(int vk);
/* SM_CXSCREEN / SM_CYSCREEN: the screen size (240 × 320); others 0. */
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API BOOL MessageBeep(UINT type);

#ifdef __cplusplus
namespace platform {
namespace window {

/* Feeds one key event as the keypad driver would: updates the key state and
   posts WM_KEYDOWN (repeat: with the previous-state bit) or WM_KEYUP to the
   focus window, else the active window.  False when there is no window to
   take it. */
PLATFORM_API bool InjectKey(UINT vk, bool down, bool repeat = false);

/* Live windows (leak checks in tests); shell stubs not counted. */
PLATFORM_API size_t WindowCount();

/* The thread id (GetCurrentThreadId) that owns hwnd, 0 when none. */
PLATFORM_API DWORD WindowThread(HWND hwnd);

/* True when the calling thread's queue holds nothing to fetch now (no posted
   or sent message, no quit request, no invalid window, no due timer). */
PLATFORM_API bool QueueIdle();

}  // namespace window
}  // namespace platform
#endif

#endif /* PLATFORM_WINDOW_H */

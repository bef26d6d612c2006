// The end of a screen test's application, shared by the shell's and the
// screens' test fixtures.
#ifndef PROGRAM_SHELL_TESTS_APPTESTSUPPORT_H
#define PROGRAM_SHELL_TESTS_APPTESTSUPPORT_H

#include "UApplication.h"
#include "platform/Window.h"

namespace shelltest {

// An application whose main frame has no window manager and no skin: for
// tests of one control painted on its own.
class BareApp : public IUApplication {
  class Frame : public IUMainFrame {
   public:
    explicit Frame(HWND w) : IUMainFrame(w) {}
    IUWndMng* GetWndMng() override { return nullptr; }
    IUSkinStyler* GetSkinStyler() override { return nullptr; }
  };

 public:
  IUMainFrame* CreateMainFrame() override { return new Frame(GetWnd()); }
};

// Releases the application, deletes its main frame, destroys its window and
// empties the message queue; paints are validated as they are taken, so no
// window is left waiting to be painted.
inline void EndApplication(IUApplication* app, IUMainFrame* frame) {
  HWND w = app->GetWnd();
  ReleaseApplication();
  delete frame;
  if (w) DestroyWindow(w);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
  }
}

}  // namespace shelltest

#endif  // PROGRAM_SHELL_TESTS_APPTESTSUPPORT_H
